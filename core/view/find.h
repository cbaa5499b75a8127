// Find and replace on a document: finding the next match of a text and selecting it,
// replacing every match (each replacement taking the case pattern of the text it
// replaces), repeating a search with the find dialog's settings and telling the user when
// nothing more is found, and the frame's handling of the find/replace dialog's
// notifications.
#pragma once

#include "core/view/searchbuff.h"
#include "platform/win32/commdlg.h"

class DOC;

// Sets the four search options from bits 0-3 of flags and finds the text (the last
// searched text when none is given); false when both are empty or nothing is found (the
// selection is then unchanged).
bool FindText(DOC* doc, const WCHAR* text, DWORD flags);
// Finds the parameters' text from the selection on and selects the match.
bool FindNext(DOC* doc, SearchParams& params);
// Replaces every match of the parameters' text from the start of the document (from the
// caret with keep-caret, returning there afterwards); shows the count when asked and
// something was replaced. The caller opens the undo group. Answers the count.
int ReplaceAll(DOC* doc, SearchParams& params, bool showCount);
// The walk every replace-all shares: replaces every match of the parameters' text from
// `from` on (the document's start when it has no place) with the search options given,
// forward, inside an undo group of the name (joining the caller's); the process-wide
// options are restored afterwards. With caretReturns the caret goes back to its place,
// kept as a position record across the edits. Answers the count.
int ReplaceMatchesFrom(DOC* doc, SearchParams& params, const CharCursor& from, DWORD options,
                       const char* undoName, bool caretReturns);

// The process-wide find/replace record of the find dialog (buffers of 260 characters),
// and the dialog window showing it (null when none).
FINDREPLACEW& FindReplaceBlock();
HWND& FindDialogWindow();
// Searches again with a find/replace record's text and options (the process-wide record
// without one); when nothing is found, says so in a task-modal message box owned by the
// find dialog (else the document's view window). Answers 1 when found, else the message
// box's answer; while that message is open, a search does not run and 1 is answered.
int FindAgainOrReport(DOC* doc, const FINDREPLACEW* block);
// The frame's handling of a find/replace notification: Replace All inside one undo group;
// Replace of a selection whose text is the find text, then the next match; Find Next.
// Answers 1 after Replace and Find Next, else 0.
LRESULT FindReplaceNotify(DOC* doc, const FINDREPLACEW* block);
