// The caret of a document's view on the layer's caret: made when the view has the focus,
// input is on, the mode wants one and the active end is placed; kept out of sight while its
// page is scrolled away; hidden while a command runs and shown or dropped after it.
#pragma once

class DOC;

// Makes the caret for the active end (shown when asked); nothing without a view, with
// input off, without the focus or a text mode, or with the end not placed.
void CreateDocumentCaret(DOC* doc, bool show);
// Shows or hides the document's caret (only when its view owns the caret).
void ShowDocumentCaret(DOC* doc, bool visible);
// Moves the caret to the active end, or out of sight when its page is not visible.
void PlaceDocumentCaret(DOC* doc);
void DestroyDocumentCaret(DOC* doc);
// Hides the caret and sets the mouse cursor to none while a command runs.
void HideCaretAndCursor(DOC* doc);
// After a motion: the caret end scrolled into view, the caret placed and a deferred view
// update requested.
void RefreshCaret(DOC* doc, bool moved);
// At the end of every view command: without a range the ends meet and the caret shows
// when the active end is placed, else it is dropped.
void AfterCommandCaret(DOC* doc);
// Draws a shrinking ring around the caret, step by step, so that the user finds it.
void ShowCaretLocator(DOC* doc);
