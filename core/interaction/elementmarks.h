// The hot spots of the element marks the view draws when it shows tags: the mark itself
// (selects the element, marks its range, a double click collapses it), the strips at its
// two ends and at line ends (the caret goes there), and the expand sign (collapses or
// expands through an element selection); and the element-name menu at the caret.
#pragma once

#include "core/layout/viewwindow.h"
#include "platform/msxml.h"

#include <string>

class CHELEMENT;
class DOC;
class SELOBJ;

namespace ElementMark {
// Whether the hot spot is one of the marks, line ends or the expand sign.
bool Handles(const ACTIVERECT& spot);
// The element a hot spot over an item stands for (the start of the element an end mark
// closes, the element that holds a picture); none when its item went.
CHELEMENT* ElementOf(const ACTIVERECT& spot, DOC* doc);
int CursorId(const ACTIVERECT& spot);
SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc);
void Action(const ACTIVERECT& spot, DOC* doc);
void DoubleClickAction(const ACTIVERECT& spot, DOC* doc);
// Tells the host the pointer arrived at or left the mark and draws the element's start
// and end marks again, highlighted while the pointer is over them.
void HoverChanged(const ACTIVERECT& spot, ViewWindow* view, bool entering);
// The host's answer to an event about the mark (the element's XPath with it); false for a
// mark whose item went.
bool Event(const ACTIVERECT& spot, DOC* doc, int code);
} // namespace ElementMark

// The element names the form's schema allows inside the node (inside its parent with
// `parent`) as a menu at the caret: the chosen name, the only one without a menu, or the
// empty text (none allowed, no node, dismissed).
std::u16string ElementContextMenu(DOC* doc, IXMLDOMNode* node, bool parent);
