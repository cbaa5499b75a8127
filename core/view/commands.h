// View commands: every keystroke, menu command and automation call that moves the caret
// or changes the selection becomes a command code (0-52) with one argument. The command
// entry remaps the Ctrl combinations, hands the editing codes to the editing commands and
// the rest to the caret motion, which moves the caret end by its unit, normalises the
// place, keeps the selection's two ends ordered and brings the caret and the view up to
// date.
#pragma once

#include "core/layout/positions.h"
#include "core/view/selection.h"

enum ViewCommand : int {
    VCMD_LEFT = 0,
    VCMD_RIGHT = 1,
    VCMD_UP = 4,
    VCMD_DOWN = 5,
    VCMD_DELETE = 6,
    VCMD_LINEBREAK = 7,
    VCMD_ENTER = 9,
    VCMD_ESCAPE = 10,
    VCMD_NEXTFIELD = 11,
    VCMD_TYPECHAR = 12,
    VCMD_WORDLEFT = 13,
    VCMD_WORDRIGHT = 14,
    VCMD_WORDEND = 15,
    VCMD_HOME = 16,
    VCMD_END = 17,
    VCMD_ELEMENTSTART = 18,
    VCMD_ELEMENTEND = 19,
    VCMD_BLOCKSTART = 20,
    VCMD_BLOCKEND = 21,
    VCMD_DOCSTART = 22,
    VCMD_DOCEND = 23,
    VCMD_PAGESTART = 24,
    VCMD_GOTOCURSOR = 25,
    VCMD_GOTOITEM = 27,
    VCMD_GOTOLINE = 28,
    VCMD_GOTOPOSITION = 29,
    VCMD_GOTOID = 30,
    VCMD_BACKSPACE = 31,
    VCMD_PAGEUP = 33,
    VCMD_PAGEDOWN = 34,
    VCMD_VIEWTOP = 35,
    VCMD_VIEWBOTTOM = 36,
    VCMD_PAGEFIRSTLINE = 37,
    VCMD_PAGELASTLINE = 38,
    VCMD_DELETEWORDRIGHT = 39,
    VCMD_DELETEWORDLEFT = 40,
    VCMD_GOTOPAGE = 41,
    VCMD_SELECTTOSTART = 42,
    VCMD_INSERTTIMESTAMP = 43,
    VCMD_REPLACESEL = 44,
    VCMD_NEXTMARK = 45,
    VCMD_ENTERALT = 46,
    VCMD_PREVFIELDTEXT = 47,
    VCMD_NEXTFIELDTEXT = 48,
    VCMD_FIELDSTART = 49,
    VCMD_FIELDEND = 50,
    VCMD_FIRSTFIELD = 51,
    VCMD_LASTFIELD = 52,
};

// The argument of VCMD_GOTOITEM: an item of the stream and an offset in it.
struct ItemPlace {
    POOLITEM* item = nullptr;
    int32_t offset = 0;
};

// The command entry (DOC::ExecuteCommand): Ctrl remaps, editing codes go to the editing
// commands, the rest moves the caret (Shift extends the codes that may). Answers the
// motion's or the edit's result.
bool ExecuteViewCommand(DOC* doc, int code, LPARAM argument);
// Moves the caret end by the command (DOC::MoveCaret); true when the place or the
// selection changed. flag: the column of VCMD_GOTOLINE, the relative-path switch of
// VCMD_GOTOPOSITION. extend keeps the other end as the anchor.
bool MoveCaret(DOC* doc, int code, LPARAM argument, int flag, bool extend);
// After an end moved: its caret point and goal column, the selection's extension rules,
// the caret and the repaint of what changed. False when the place was refused.
bool UpdatePositionView(DOC* doc, DocPosition& position, DocPosition& previous, bool extend,
                        bool keepGoal);
// Selects from the place the far unit steps the caret to, to the near one; whether a
// range is selected afterwards.
bool SelectRange(DOC* doc, int farUnit, int nearUnit);
// Selects the stream's text from `from` to `to`, the caret at `to` (a collapsed selection
// when they are the same place); whether a range is selected afterwards.
bool SelectStreamRange(DOC* doc, const CharCursor& from, const CharCursor& to);

namespace motion {
// The position takes a layout place: the run, its page and the cursor that it shows; the
// kept record and the byte flag are dropped.
void TakeLayout(DOC* doc, DocPosition& position, const LayoutPosition& at);
} // namespace motion

// The editing commands that the command entry hands on (codes 6-10, 12, 31, 32, 39, 40,
// 43, 44, 46): code, argument, flag; the answer is the edit's result. Plain:
// DOC::ExecuteEditCommand.
using EditCommandHandler = bool (*)(DOC*, int code, LPARAM argument, bool flag);
EditCommandHandler SetEditCommandHandler(EditCommandHandler handler);

// The document's edit services and the caret's motion call answer with the real place
// mapping: the view update after an edit, the frame under a point and the motion units.
void InstallCaretMotionServices();
