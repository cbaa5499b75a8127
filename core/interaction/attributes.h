// Attributes and border, margin and padding properties set on what a mode selects: the
// attribute name of a property kind and side, and the fixed order of changes that a side
// code (one side, all sides, or a pair or three of them) makes.
#pragma once

#include "platform/msxml.h"

#include <functional>
#include <string>

class DOC;
class SELELEMENTS;

// The text of a BSTR that the callee owns, which is freed.
std::u16string TakeBstrText(BSTR text);

// Property kinds: 0 border style, 1 border width, 2 border colour, 3 margin, 4 padding.
// Side codes 0 left, 1 top, 2 right, 3 bottom, 4 and 5 all sides. The attribute name, or
// the empty name for any other kind or side.
std::u16string BorderPropertyName(int kind, int side);

// Applies a property to an element for a side code (0 to 5, and 9 left and right, 10 top
// and bottom, 11 left, right and top, 12 left, right and bottom): a combined side first
// empties the all-sides attribute, then sets each side; all sides with an empty value
// empty the four single sides first. One undoable attribute change each; false for any
// other side code or kind (nothing changes).
bool ApplySideSequence(DOC* doc, IXMLDOMElement* element, int kind, int side,
                       const std::u16string& value);

// Runs the change on each selected element in order, telling the host the progress after
// each one (five or more elements) and stopping when it answers no; false without a
// selection.
bool EachSelectedWithProgress(SELELEMENTS* mode,
                              const std::function<void(IXMLDOMElement*)>& change);
