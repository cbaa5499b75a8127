// The two primitive movers of a place: MoveLayoutPosition moves a layout position (a run,
// an offset in it and the page index beside it) by a motion unit over runs, lines,
// column containers and pages; StepCursor moves a character-stream cursor by a step unit
// over characters, words, blocks, element markers, table cells and form fields. The view
// commands, hit tests, find and replace and the interaction modes all move places through
// these two, and IsNoCaretStop tells where the caret may not rest.
#pragma once

#include "core/layout/positions.h"

// ----- motion units of MoveLayoutPosition
enum MoveUnit : int {
    MOVE_NEXTSTEP = 0,
    MOVE_PREVSTEP = 1,
    MOVE_NEXTSTOP = 2,
    MOVE_PREVSTOP = 3,
    MOVE_NEXTRUN = 4,
    MOVE_PREVRUN = 5,
    MOVE_NEXTLINE = 6,
    MOVE_PREVLINE = 7,
    MOVE_NEXTLINE1 = 8,
    MOVE_PREVLINEEND = 9,
    MOVE_NEXTPARA = 10,
    MOVE_PREVPARAEND = 11,
    MOVE_NEXTCOL = 12,
    MOVE_PREVCOL = 13,
    MOVE_NEXTOUTER = 14,
    MOVE_PREVOUTER = 15,
    MOVE_NEXTPAGE = 16,
    MOVE_PREVPAGE = 17,
    MOVE_MARKSTART = 20,
    MOVE_MARKEND = 21,
    MOVE_LINESTART = 22,
    MOVE_LINEEND = 23,
    MOVE_PARASTART = 24,
    MOVE_PARAEND = 25,
    MOVE_COLSTART = 26,
    MOVE_COLEND = 27,
    MOVE_OUTERSTART = 28,
    MOVE_OUTEREND = 29,
    MOVE_PAGETOP = 30,
    MOVE_PAGEBOTTOM = 31,
    MOVE_DOCSTART = 34,
    MOVE_DOCEND = 35,
    MOVE_ONTOSTOP = 36,
    MOVE_OTHERMARKER = 37,
};

// The result word of MoveLayoutPosition.
constexpr int kMovedStep = 0x0001;  // one caret step was consumed
constexpr int kMovedRun = 0x0002;   // onto another run
constexpr int kMovedLine = 0x0004;  // onto another line
constexpr int kMovedPara = 0x0008;  // the new line starts a block
constexpr int kMovedCol = 0x0010;   // into another column container
constexpr int kMovedOuter = 0x0020; // the container's parent changed as well
constexpr int kMovedPage = 0x0040;  // onto another page
constexpr int kMoveFailed = 0x8000; // no such place: nothing was changed
constexpr int kMoveRunFailed = -1;  // the run walks report failure with every bit set

inline bool MoveFailed(int result) {
    return (result & kMoveFailed) != 0;
}

// ----- step units of StepCursor
enum StepUnit : int {
    STEP_NEXT = 0,
    STEP_PREV = 1,
    STEP_WORDRIGHT = 2,
    STEP_WORDLEFT = 3,
    STEP_FORWARDTEXT = 4,
    STEP_BACKTEXT = 5,
    STEP_FORWARDITEM = 6,
    STEP_BACKITEM = 7,
    STEP_NEXTITEM = 9,
    STEP_PREVITEM = 10,
    STEP_STREAMSTART = 11,
    STEP_BLOCKSTART = 12,
    STEP_BLOCKEND = 13,
    STEP_WORDSTART = 14,
    STEP_WORDEND2 = 15,
    STEP_WORDEND = 18,
    STEP_NEXTBLOCK = 19,
    STEP_PREVBOUNDARY = 20,
    STEP_NEXTFIELD = 24,
    STEP_PREVFIELD = 25,
    STEP_NEXTFIELDEND = 26,
    STEP_PREVFIELDEND = 27,
    STEP_PREVFLAG40 = 28,
    STEP_BEFORENEXTFIELD = 29,
    STEP_PREVFLAG80 = 30,
    STEP_BEFORENEXTFIELDEND = 31,
    STEP_OTHERMARKER = 32,
    STEP_OWNERSTART = 33,
    STEP_ENDMARKER = 34,
    STEP_NEXTFIELDTEXT = 35,
    STEP_PREVFIELDTEXT = 36,
    STEP_FIELDSTART = 37,
    STEP_FIELDEND = 38,
    STEP_FIRSTFIELD = 39,
    STEP_LASTFIELD = 40,
};

// What a step met (StepCursor's out kind).
constexpr int kStepOther = 0;    // onto another item that is not text
constexpr int kStepChar = 1;     // over one character (answered)
constexpr int kStepBoundary = 5; // onto a block boundary item
constexpr int kStepMarker = 6;   // onto an element start or end marker
constexpr int kStepEnd = 7;      // the stream's start or end: the cursor is unchanged

// Moves the layout position (and the page index, when given) by the unit; answers the
// result word. On failure (bit 0x8000) the position and page are unchanged.
int MoveLayoutPosition(DOC* doc, LayoutPosition& position, int* pageIndex, int unit);
// Moves the cursor by the unit, writing what it met into kind; answers the character
// stepped over (kind 1), else 0. flag: the word units stop at block boundaries.
int StepCursor(DOC* doc, CharCursor& cursor, int unit, int* kind, bool flag);
// StepCursor on the position's cursor; the position's byte flag is cleared.
int StepPosition(DOC* doc, DocPosition& position, int unit, int* kind, bool flag);
// The item after an item in the stream (made from the DOM when needed) and the item before
// it, as the caret walks them: a collapsed element's content is passed whole, and the
// stream's root is no place. Null at the stream's ends.
CHAROVERIDE* NextCaretItem(DOC* doc, CHAROVERIDE* item);
CHAROVERIDE* PrevCaretItem(CHAROVERIDE* item);
// The caret may not rest at the layout position.
bool IsNoCaretStop(const LayoutPosition& position, DOC* doc);
// The caret-stop test of a run: in form filling the run belongs to a form field, else its
// item takes text.
bool CaretStopTest(DOC* doc, RUN* run);
// A layout that is still running (or stopped early) is brought to its end; a complete
// layout is left as it is.
void CompleteLayout(DOC* doc);
// The page whose number is index (laid out as far as needed), null when there is none.
DOCPAGE* PageByIndex(DOC* doc, int index, DOCPAGE* near = nullptr);
