// Stand-ins, until the branches that own them are merged, for what the editing commands
// call of the stream steppers (core/view/motion.h) and of the view input (the button-held
// flag). Same names and signatures as there; this file and its source go at the merge.
#pragma once

#include "core/document/position.h"

// Step units of StepCursor used by the editing commands.
enum StepUnit : int {
    STEP_NEXT = 0,
    STEP_PREV = 1,
    STEP_WORDRIGHT = 2,
    STEP_WORDLEFT = 3,
    STEP_FORWARDTEXT = 4,
    STEP_BACKTEXT = 5,
    STEP_FORWARDITEM = 6,
    STEP_BACKITEM = 7,
};

constexpr int kStepOther = 0;
constexpr int kStepChar = 1;
constexpr int kStepBoundary = 5;
constexpr int kStepMarker = 6;
constexpr int kStepEnd = 7;

int StepCursor(DOC* doc, CharCursor& cursor, int unit, int* kind, bool flag);
int StepPosition(DOC* doc, DocPosition& position, int unit, int* kind, bool flag);

// The process-wide flag set while a mouse button drag is tracked.
bool IsButtonHeld();
void SetButtonHeld(bool held);
