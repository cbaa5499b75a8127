// The hot spots over the text of the page: plain text runs, the selected text, form runs
// (check-box characters, transformation and click-expression runs, multi-toggles), form
// fields, misspelled words, table cells whose text is clipped and the button that adds a
// copy of a repeating section. They give the tool-tip (asking the host first), the mode a
// click starts, the form's click behaviour and the spelling suggestions of a right click.
// The fixed answers of these kinds are the kind table's (core/interaction/hotspots.h).
#pragma once

#include "core/layout/hotspotrecord.h"
#include "platform/msxml.h"

#include <string>

class DOC;
class SELOBJ;

namespace FormHotSpot {
// Whether the kind's own behaviour lives here.
bool Handles(HotSpotKind kind);
std::u16string Text(const ACTIVERECT& spot, DOC* doc);
SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc, bool push);
void Action(const ACTIVERECT& spot, DOC* doc, POINT at);
void ContextAction(const ACTIVERECT& spot, DOC* doc, POINT at);
// The host is told the kind and, for runs and fields, the XPath of the run's element.
bool Event(const ACTIVERECT& spot, DOC* doc, int code);
} // namespace FormHotSpot

// The DOM element of a run-like hot spot's item (its owning element), null when gone.
IXMLDOMNodePtr HotSpotElementNode(const ACTIVERECT& spot);

// The repeating-section button: a square above the section's top-left corner.
ACTIVERECT MakeSectionMark();

// Multi-case switching on the element of a multi-toggle: the switch shows the case that
// the toggle's `switch-to` names (its neighbour cases for "xsl-preceding" and
// "xsl-following", none for "xsl-any") and is laid out again.
void SwitchMultiCase(DOC* doc, IXMLDOMNode* toggleElement);
