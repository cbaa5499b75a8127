// The caret on the laid-out pages: tying a position to the run that shows it, the caret's
// coordinates in the view, the hand-over of the caret after each formatting step, and the
// few calls into the interaction mode that the view makes. What the caret needs of the
// view window and the interaction modes (which come with their own parts of the core) is
// a table of calls with a plain behaviour, which tests replace to record them.
#pragma once

#include "core/document/position.h"
#include "core/layout/boxes.h"

class SELOBJ;
class ViewWindow;

struct CARETHOOKS {
    // DOC::CreateCaret (show), DOC::DestroyCaret, DOC::PlaceCaret.
    void (*createCaret)(DOC*, bool show) = nullptr;
    void (*destroyCaret)(DOC*) = nullptr;
    void (*placeCaret)(DOC*) = nullptr;
    // DocPosition::Relocate (the position's cached flags after it was anchored again).
    void (*relocate)(DOC*, DocPosition&) = nullptr;
    // FramePosition::Rewind (0).
    void (*rewindFrame)(DOC*) = nullptr;
    // ViewWindow::UpdateHoverCursor (flag).
    void (*updateHoverCursor)(DOC*, int flag) = nullptr;
    // MoveLayoutPosition (position, page, unit).
    void (*moveLayoutPosition)(DOC*, DocPosition&, int page, int unit) = nullptr;
    // The mode stack: SELOBJ::Command, SELOBJ::EndMode, SELOBJ::AttachView and
    // DOC::ResetModeStack (plain: those calls themselves; tests replace them to record).
    bool (*modeCommand)(DOC*, SELOBJ*, void* argument, WORD code) = nullptr;
    void (*endMode)(DOC*, SELOBJ*) = nullptr;
    void (*attachView)(DOC*, SELOBJ*, ViewWindow*, bool attach) = nullptr;
    void (*resetModeStack)(DOC*) = nullptr;
};
// Replaces the calls that are set (null members keep the plain behaviour); answers the
// previous set.
CARETHOOKS SetCaretHooks(const CARETHOOKS& hooks);
const CARETHOOKS& CaretHooks();

// The caret geometry of a position from its hit run.
struct CaretPos {
    // The caret's x in the run and its height.
    static void ComputeX(DocPosition& position, RUN* run, HDC dc);
    // Computes top, left, height and the page origin of a placed position; answers the
    // left. A run that is gone leaves the position not placed and answers 0.
    static int32_t Compute(DocPosition& position, HDC dc);
};

// Value 26 of the character format of the box's element (0xFFFF when it has none).
int32_t CharFormatProp26(BLOCK* box, DOC* doc);

// The view selects a page: remembers it and moves its window origin to the page's
// vertical offset in the view (the horizontal origin stays).
void SetViewPageOrigin(DOC* doc, int pageIndex);
