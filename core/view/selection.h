// The two ends of a document's selection: which one is active, which one is the caret,
// keeping them ordered while a range is selected, collapsing and extending them, and the
// tests a placed end keeps cached (inside a table, holding form fields).
#pragma once

#include "core/document/position.h"
#include "platform/win32.h"

#include <string>

class DOC;

// The caret's side of a selection: true when the caret is at the active (earlier) end.
bool CaretAtStart(DOC* doc);
void SetCaretAtStart(DOC* doc, bool atStart);
// The end the caret is at: the active end without a range.
DocPosition& CaretEnd(DOC* doc);
// Orders the ends: the active end becomes the earlier one, the caret staying where it is.
void SwapSelectionEnds(DOC* doc);
// Collapses a selection onto its caret end; answers the active end.
DocPosition& EndSelection(DOC* doc);
// Starts a selection at the place: both ends there, the other end being the one that
// moves (answered).
DocPosition& StartExtending(DOC* doc, const DocPosition& place);
// Drops a selected range, the ends meeting at the caret (toCaret) or at the active end;
// false when no range was selected.
bool CollapseSelection(DOC* doc, bool toCaret);
// Lays the document out as far as the end that moves.
void FormatMovingEnd(DOC* doc);

// Puts a placed position on its line at the column x (mark runs left by MOVE_MARKEND
// with markEnd, else MOVE_MARKSTART).
bool PlaceAtGoalX(DOC* doc, DocPosition& position, int32_t x, bool markEnd);

// Moves an end that stands on an element boundary into the text next to it (in a form
// being filled in, only into text and date fields); true when it moved. The ends after a
// change of the document and before typing: the active one, and the other with a range.
bool ValidatePosition(DOC* doc, DocPosition& position);
bool ValidatePositions(DOC* doc);

// Re-attaches a placed position to its page and rebuilds its cached tests.
void RelocatePosition(DOC* doc, DocPosition& position);
// The position lies inside a table (cached while placed).
bool PositionAncestorTest(DOC* doc, DocPosition& position);
// The element at the position holds form fields (cached while placed).
bool PositionHoldsFormFields(DOC* doc, DocPosition& position);

// Whether a selection in a form being filled in may be treated as ordinary content: the
// node of the current mode's selection (its parent when the mode says the node lies inside
// the selected element) carries no non-empty field attribute. False outside form filling
// and without a mode; true without a node.
bool SelectionOutsideFormField(DOC* doc, IXMLDOMNode* selected, bool insideSelected);

// The key of the current place: the active end's element path, kind and count joined by
// '^' in a text mode; empty otherwise. Never cut: nested places keep distinct keys.
std::u16string PositionKey(DOC* doc);
