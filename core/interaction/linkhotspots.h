// The hot spots over links: a link's run (`fo:basic-link`, or the link element of the other
// vocabulary) and an include link, which pulls another document into this one. Resting on
// a link tells the host and shows its target as tool-tip; clicking an internal link moves
// the caret to its target, clicking any other link (or any link of a document a history
// shows) has the document's window follow it; clicking an include link inserts the linked
// document at the caret.
#pragma once

#include "core/layout/hotspotrecord.h"
#include "platform/msxml.h"

#include <string>

class DOC;
class ViewWindow;

// Whether the link node names a target inside its document.
bool LinkIsInternal(IXMLDOMNode* link, DOC* doc);
// The link's target: for an internal target the XPath of the element with that id
// (absolute: the document's path, '#' and that XPath); else the external target (absolute:
// resolved against the URL of the link's document). Empty for a link without a target.
std::u16string LinkTarget(IXMLDOMNode* link, DOC* doc, bool absolute);

// The caret goes to the first element the XPath selects; false when it selects none or
// the caret did not move.
bool MoveCaretToElement(DOC* doc, const std::u16string& xpath);

namespace LinkHotSpot {
bool Handles(HotSpotKind kind);
std::u16string Text(const ACTIVERECT& spot, DOC* doc);
void Action(const ACTIVERECT& spot, DOC* doc, POINT at);
void HoverChanged(const ACTIVERECT& spot, ViewWindow* view, bool entering);
// The host is told the kind and the link's target (not absolute); a link whose run is gone
// vetoes.
bool Event(const ACTIVERECT& spot, DOC* doc, int code);
} // namespace LinkHotSpot
