// Moving a layout position by a motion unit: over the characters of a run, from run to
// run in flow order, by lines, paragraphs, column containers and pages. Each unit works
// on a copy and writes it back only when it found its place; the walks go from box to
// neighbouring box, so a move costs what it passes, never the document's size.
#include "core/view/motion.h"

#include "core/document/doc.h"
#include "core/layout/chelement.h"
#include "core/view/hittest.h"

#include <algorithm>
#include <climits>

namespace {

// A run whose step counts as a caret step when it is left.
constexpr DWORD kBoxStepOnLeave = 0x400;

// A negative length counts as empty, so that an end offset taken from here is 0 or more.
int RunLength(const RUN* run) {
    return std::max<int>(0, run->length);
}

// The search begins with the box itself, so a page answers itself; a null box gives null, which
// the placeless units rely on.
DOCPAGE* PageOf(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr; at = at->Parent())
        if (DOCPAGE* page = AsPage(at)) return page;
    return nullptr;
}

// The result bits of going from one run to another in flow order (forward) or against it.
int Crossing(RUN* from, RUN* to, bool forward) {
    int bits = kMovedRun;
    // Of the two runs, the later one in flow is the one that can open a line: going back from a
    // line's first run sets the same line bits as going forward onto it.
    RUN* lineStart = forward ? to : from;
    if (lineStart->IsLine()) {
        bits |= kMovedStep | kMovedLine;
        if (IsBlockStartLine(lineStart)) bits |= kMovedPara;
    }
    if (from->Parent() != to->Parent()) {
        bits |= kMovedCol;
        // The outer bit compares the parents of the two containers, so a move between two
        // containers under one parent sets kMovedCol without kMovedOuter.
        BLOCK* a = from->Parent() != nullptr ? from->Parent()->Parent() : nullptr;
        BLOCK* b = to->Parent() != nullptr ? to->Parent()->Parent() : nullptr;
        if (a != b) bits |= kMovedOuter;
    }
    if (PageOf(from) != PageOf(to)) bits |= kMovedPage;
    // A mark run that continues its marker is no new place.
    if (forward && IsMarkRun(to) && to->start != 0) bits &= ~kMovedStep;
    return bits;
}

// The bits of a jump from one run to another that is no single flow step.
int Jump(RUN* from, RUN* to) {
    if (from == to) return 0;
    // Unlike Crossing, this sets neither kMovedStep nor kMovedOuter; a caller that wants such a
    // bit adds it, as NextLine does with kMovedStep. Both runs must be non-null, since their line
    // and parent are read.
    int bits = kMovedRun;
    if (from->Line() != to->Line()) bits |= kMovedLine;
    if (to->IsLine() && IsBlockStartLine(to)) bits |= kMovedPara;
    if (from->Parent() != to->Parent()) bits |= kMovedCol;
    if (PageOf(from) != PageOf(to)) bits |= kMovedPage;
    return bits;
}

int NextRun(LayoutPosition& p) {
    RUN* next = NextRunInFlow(p.run);
    if (next == nullptr) return kMoveRunFailed;
    // The bits are worked out before p is overwritten, because Crossing needs the run being left.
    const int bits = Crossing(p.run, next, true);
    p = {next, 0};
    return bits;
}

int PrevRun(LayoutPosition& p) {
    RUN* previous = PrevRunInFlow(p.run);
    if (previous == nullptr) return kMoveRunFailed;
    const int bits = Crossing(p.run, previous, false);
    // Lands behind the last character of the run before, so that a following PrevStep takes that
    // character.
    p = {previous, RunLength(previous)};
    return bits;
}

// Inside a run each character is one step, while passing from a run's end to the next run's start
// is normally none. In a text run of 5, offset 4 goes to 5 with kMovedStep; the next call goes to
// offset 0 of the following run without it, unless the run left carries kBoxStepOnLeave or the new
// one starts a line.
int NextStep(LayoutPosition& p) {
    RUN* run = p.run;
    if (IsMarkRun(run)) {
        // A marker is crossed whole.
        if (p.offset == 0 && RunLength(run) > 0) {
            p.offset = RunLength(run);
            RUN* next = NextRunInFlow(run);
            // A marker split over several runs counts as one step: an earlier piece answers 0
            // although the offset moved, and the piece followed by another item's run, or by none,
            // answers the step.
            return next == nullptr || next->Item() != run->Item() ? kMovedStep : 0;
        }
        return NextRun(p);
    }
    if (p.offset < RunLength(run)) {
        ++p.offset;
        return kMovedStep;
    }
    int bits = NextRun(p);
    if (MoveFailed(bits)) return bits;
    // Crossing's own step bit is dropped and decided anew, because leaving a flagged run counts as
    // a step too; a mark run that continues its marker then cancels it again.
    bits &= ~kMovedStep;
    if (run->TestFlags(kBoxStepOnLeave) || p.run->IsLine()) bits |= kMovedStep;
    if (IsMarkRun(p.run) && p.run->start != 0) bits &= ~kMovedStep;
    return bits;
}

int PrevStep(LayoutPosition& p) {
    RUN* run = p.run;
    if (IsMarkRun(run) && p.offset > 0) {
        p.offset = 0;
        return kMovedStep;
    }
    if (p.offset > 0) {
        // An offset past the run's end is first taken as the end: 9 in a run of 5 becomes 4.
        p.offset = std::min(p.offset, RunLength(run)) - 1;
        return kMovedStep;
    }
    int bits = PrevRun(p);
    if (MoveFailed(bits)) return bits;
    bits &= ~kMovedStep;
    // Going back, the run being left is the one that may start a line, and the run arrived at is
    // the one a forward move would leave, so the line test and the flag test fall on different
    // runs.
    if (run->IsLine() || p.run->TestFlags(kBoxStepOnLeave | kBoxObject)) bits |= kMovedStep;
    return bits;
}

// Steps until a step was consumed at a caret stop (or the walk fails).
int StepToStop(DOC* doc, LayoutPosition& p, bool forward) {
    int bits = 0;
    for (;;) {
        const int r = forward ? NextStep(p) : PrevStep(p);
        // p may already have moved over several places when the walk fails. MoveLayoutPosition
        // passes in a copy and drops it on failure; another caller must do the same.
        if (MoveFailed(r)) return r;
        bits |= r;
        if ((r & kMovedStep) && !IsNoCaretStop(p, doc)) break;
    }
    if (!forward) return bits;
    // Onto the start of what follows while that consumes no character.
    for (;;) {
        // With "abc" and "de" as plain text runs on one line, a step from offset 2 reaches 3 in
        // "abc"; the look-ahead then crosses to 0 in "de" without a step and is kept, and the next
        // one passes "d" and is dropped.
        LayoutPosition ahead = p;
        const int r = NextStep(ahead);
        if (MoveFailed(r) || (r & kMovedStep) || ahead.run->TestFlags(kBoxObject)) break;
        if (IsMarkRun(ahead.run) && ahead.run->start != 0) break;
        if (IsNoCaretStop(ahead, doc)) break;
        p = ahead;
        bits |= r & ~kMovedStep;
    }
    return bits;
}

// Runs forward until a crossing sets the bit (outside the table, when one is given).
int RunsUntil(LayoutPosition& p, int bit, BLOCK* leaving = nullptr) {
    LayoutPosition q = p;
    int bits = 0;
    for (;;) {
        const int r = NextRun(q);
        if (MoveFailed(r)) return r;
        bits |= r;
        // The latest crossing is tested, not the sum in bits: a line start met inside the table
        // being left must not end the walk at a later run that starts no line itself.
        if ((r & bit) && (leaving == nullptr || TableOf(q.run) != leaving)) break;
    }
    p = q;
    return bits;
}

int NextLine(DOC* doc, LayoutPosition& p) {
    RUN* run = p.run;
    BLOCK* cell = run->EnclosingCell();
    // On the last line of a cell the move goes to the first run of the cell in the row below
    // instead of following the flow. Without such a cell, or when it holds no run, the walk runs
    // on until a line starts outside the table.
    if (cell != nullptr && IsLastRunOfCell(run->LastOfSegment())) {
        if (BLOCK* below = CellInNeighbourRow(cell, false)) {
            if (RUN* first = FirstRunInside(below)) {
                const int bits = Jump(run, first) | kMovedStep | kMovedLine;
                p = {first, 0};
                return bits;
            }
        }
        // The table's last row: on to the first line after the table.
        return RunsUntil(p, kMovedLine, TableOf(cell));
    }
    (void)doc;
    return RunsUntil(p, kMovedLine);
}

int PrevLine(LayoutPosition& p) {
    LINE* line = p.run->Line();
    RUN* first = line != nullptr ? line : p.run;
    BLOCK* cell = first->EnclosingCell();
    if (cell != nullptr && FirstRunInside(cell) == first) {
        if (BLOCK* above = CellInNeighbourRow(cell, true)) {
            if (RUN* top = FirstRunInside(above)) {
                const int bits = Jump(p.run, top) | kMovedStep | kMovedLine;
                p = {top, 0};
                return bits;
            }
        }
    }
    // The walk starts from the line's head, whatever run p stood in, so that a single PrevRun
    // leaves the line and lands at the end of the run before it.
    LayoutPosition q{first, 0};
    const int r = PrevRun(q);
    if (MoveFailed(r)) return r;
    p = q;
    // The line bit is added by hand, since Crossing sets it only when the run being left is a line
    // start, which a run without a line need not be.
    return r | kMovedLine;
}

// A run that belongs to no line stands for the whole line. The answer reports a change of run
// alone: moving to offset 0 of the same run gives 0, which is success.
int LineStart(LayoutPosition& p) {
    RUN* first = p.run->Line() != nullptr ? p.run->Line() : p.run;
    const int bits = first != p.run ? kMovedRun : 0;
    p = {first, 0};
    return bits;
}

int LineEnd(LayoutPosition& p) {
    LINE* line = p.run->Line();
    RUN* last = line != nullptr ? line->LastRun() : p.run;
    const int bits = last != p.run ? kMovedRun : 0;
    p = {last, RunLength(last)};
    return bits;
}

int ParaStart(LayoutPosition& p) {
    LayoutPosition q = p;
    int bits = LineStart(q);
    // Each round steps back onto the line before and goes to its head, until that head starts a
    // block. Reaching the first run of the flow also ends the loop, so this unit does not fail.
    while (!IsBlockStartLine(q.run)) {
        LayoutPosition back = q;
        const int r = PrevRun(back);
        if (MoveFailed(r)) break;
        bits |= r;
        q = back;
        bits |= LineStart(q);
    }
    q.offset = 0;
    p = q;
    return bits;
}

int ParaEnd(LayoutPosition& p) {
    LayoutPosition q = p;
    int bits = LineEnd(q);
    for (;;) {
        // The next run is looked at before it is entered, so that the walk stays at the end of the
        // paragraph's last line instead of stepping onto the next block's first one.
        RUN* next = NextRunInFlow(q.run);
        if (next == nullptr || IsBlockStartLine(next)) break;
        bits |= Crossing(q.run, next, true);
        q = {next, 0};
        bits |= LineEnd(q);
    }
    p = q;
    return bits;
}

// The container's next (previous) sibling, climbing to the ancestors' siblings.
int NextCol(LayoutPosition& p, bool forward) {
    // Siblings of the nearest container are tried first, then those of each ancestor. The climb
    // stops below the page box, so the page's own siblings are not searched. Boxes that are no
    // column container, or hold no run, are passed over.
    for (BLOCK* at = p.run->Parent(); at != nullptr && !at->IsPage(); at = at->Parent()) {
        for (BLOCK* s = forward ? at->NextBox() : at->PrevBox(); s != nullptr;
             s = forward ? s->NextBox() : s->PrevBox()) {
            if (!s->IsCol()) continue;
            RUN* run = forward ? FirstRunInside(s) : LastRunInside(s);
            if (run == nullptr) continue;
            int bits = kMovedRun | kMovedLine | kMovedCol;
            if (run->Parent() == nullptr || p.run->Parent() == nullptr ||
                run->Parent()->Parent() != p.run->Parent()->Parent())
                bits |= kMovedOuter;
            if (PageOf(run) != PageOf(p.run)) bits |= kMovedPage;
            p = {run, forward ? 0 : RunLength(run)};
            return bits;
        }
    }
    return kMoveRunFailed;
}

int RepeatCol(LayoutPosition& p, bool forward) {
    LayoutPosition q = p;
    int bits = 0;
    for (;;) {
        const int r = NextCol(q, forward);
        if (MoveFailed(r)) return r;
        bits |= r;
        // Containers under the same parent are passed until one with a different parent is
        // reached; if the walk ends before that, p keeps its place.
        if (r & kMovedOuter) break;
    }
    p = q;
    return bits;
}

int OntoStop(LayoutPosition& p) {
    while (!IsMarkRun(p.run)) {
        LayoutPosition ahead = p;
        // The comparison is exact: the walk goes on only over a crossing that changes nothing but
        // the run. A consumed step, a new line, container or page, or a failure ends it with p at
        // the last accepted place.
        if (NextStep(ahead) != kMovedRun) break;
        p = ahead;
    }
    return kMovedRun;
}

int PageTop(DOC* doc, LayoutPosition& p, int pageIndex) {
    // The current page serves as the starting point for the search; with no run it is null and the
    // search begins at the first page.
    DOCPAGE* page = PageByIndex(doc, pageIndex, PageOf(p.run));
    RUN* first = page != nullptr ? FirstRunInside(page) : nullptr;
    if (first == nullptr) return kMoveFailed;
    const int bits = p.run != nullptr ? Jump(p.run, first) : kMovedRun;
    p = {first, 0};
    return bits;
}

int PageBottom(LayoutPosition& p) {
    DOCPAGE* page = PageOf(p.run);
    RUN* last = page != nullptr ? LastRunInside(page) : nullptr;
    if (last == nullptr) return kMoveFailed;
    const int bits = Jump(p.run, last);
    p = {last, std::min(RunLength(p.run), RunLength(last))};
    return bits;
}

int OtherMarker(DOC* doc, LayoutPosition& p) {
    CharCursor c;
    c.document = doc;
    if (!c.SetFromRun(doc, p.run, p.offset)) return kMoveFailed;
    int kind = 0;
    // The way leads through the character stream: the layout position becomes a cursor, the cursor
    // goes to the matching marker, and that item's box gives the new run. An item that is no
    // element marker yields kStepEnd.
    StepCursor(doc, c, STEP_OTHERMARKER, &kind, false);
    if (kind == kStepEnd) return kMoveFailed;
    DocPosition until;
    until.cursor = c;
    // Layout may not have reached the other marker yet, and without layout it would have no box to
    // land on.
    doc->FormatUntilItem(&until);
    auto* item = static_cast<CHAROVERIDE*>(c.Item());
    RUN* run = AsRun(ItemLiveBox(item));
    if (run == nullptr) return kMoveFailed;
    // Empty runs are skipped while the item has a further one, so an item with nothing but empty
    // runs still gives its last.
    while (run->RunIsEmpty() && NextRunOfItem(run) != nullptr)
        run = NextRunOfItem(run);
    const int bits = Jump(p.run, run);
    p = {run, 0};
    return bits;
}

// p is MoveLayoutPosition's copy. Its run is live for every unit but MOVE_DOCSTART, MOVE_DOCEND
// and MOVE_PAGETOP, where it may be null; those three test it before calling Jump.
int Move(DOC* doc, LayoutPosition& p, int page, int unit) {
    switch (unit) {
    case MOVE_NEXTSTEP:
        return NextStep(p);
    case MOVE_PREVSTEP:
        return PrevStep(p);
    case MOVE_NEXTSTOP:
        return StepToStop(doc, p, true);
    case MOVE_PREVSTOP:
        return StepToStop(doc, p, false);
    case MOVE_NEXTRUN:
        return NextRun(p);
    case MOVE_PREVRUN:
        return PrevRun(p);
    case MOVE_NEXTLINE:
    case MOVE_NEXTLINE1:
        return NextLine(doc, p);
    case MOVE_PREVLINE:
    case MOVE_PREVLINEEND:
        return PrevLine(p);
    case MOVE_NEXTPARA:
        return RunsUntil(p, kMovedPara);
    case MOVE_PREVPARAEND: {
        LayoutPosition q = p;
        int bits = ParaStart(q);
        // From the paragraph's start, one run back is the end of the previous paragraph; at the
        // start of the flow there is none and the unit fails.
        const int r = PrevRun(q);
        if (MoveFailed(r)) return r;
        p = q;
        return bits | r;
    }
    case MOVE_NEXTCOL:
        return NextCol(p, true);
    case MOVE_PREVCOL:
        return NextCol(p, false);
    case MOVE_NEXTOUTER:
        return RepeatCol(p, true);
    case MOVE_PREVOUTER:
        return RepeatCol(p, false);
    case MOVE_NEXTPAGE: {
        DOCPAGE* here = PageOf(p.run);
        // From page 4 the search begins with page 5 and passes pages without a run. Each page
        // found becomes the starting point of the next lookup, so a lookup costs one step; it ends
        // when PageByIndex finds no further page.
        for (int i = (here != nullptr ? here->PageNumber() : 0) + 1;; ++i) {
            DOCPAGE* next = PageByIndex(doc, i, here);
            if (next == nullptr) return kMoveFailed;
            if (RUN* first = FirstRunInside(next)) {
                const int bits = Jump(p.run, first) | kMovedPage;
                p = {first, 0};
                return bits;
            }
            here = next;
        }
    }
    case MOVE_PREVPAGE: {
        DOCPAGE* here = PageOf(p.run);
        for (DOCPAGE* back = here != nullptr ? here->PrevPage() : nullptr; back != nullptr;
             back = back->PrevPage())
            if (RUN* last = LastRunInside(back)) {
                const int bits = Jump(p.run, last) | kMovedPage;
                p = {last, RunLength(last)};
                return bits;
            }
        return kMoveFailed;
    }
    case MOVE_MARKSTART:
        if (!IsMarkRun(p.run)) return 0;
        // A non-zero start means that this run continues its marker, so the move goes to the
        // item's own box first.
        if (p.run->start != 0) {
            RUN* first = AsRun(ItemLiveBox(p.run->Item()));
            if (first != nullptr && first != p.run) {
                const int bits = Jump(p.run, first);
                p = {first, 0};
                return bits;
            }
        }
        p.offset = 0;
        return 0;
    case MOVE_MARKEND: {
        if (!IsMarkRun(p.run)) return 0;
        RUN* last = p.run;
        // Only direct siblings of the same item are followed; a box that is no run ends the walk
        // as well.
        for (RUN* s = AsRun(last->NextBox()); s != nullptr && s->Item() == p.run->Item();
             s = AsRun(s->NextBox()))
            last = s;
        const int bits = last != p.run ? kMovedRun : 0;
        p = {last, RunLength(last)};
        return bits;
    }
    case MOVE_LINESTART:
        return LineStart(p);
    case MOVE_LINEEND:
        return LineEnd(p);
    case MOVE_PARASTART:
        return ParaStart(p);
    case MOVE_PARAEND:
        return ParaEnd(p);
    case MOVE_COLSTART:
    case MOVE_OUTERSTART: {
        RUN* first = FirstRunInside(p.run->Parent());
        if (first == nullptr) return kMoveRunFailed;
        int bits = first != p.run ? kMovedRun : 0;
        if (first->Line() != p.run->Line()) bits |= kMovedLine;
        p = {first, 0};
        return bits;
    }
    case MOVE_COLEND:
    case MOVE_OUTEREND: {
        RUN* last = LastRunInside(p.run->Parent());
        if (last == nullptr) return kMoveRunFailed;
        const int bits = Jump(p.run, last);
        const int offset =
            unit == MOVE_COLEND ? RunLength(last) : std::min(RunLength(p.run), RunLength(last));
        p = {last, offset};
        return bits;
    }
    case MOVE_PAGETOP:
        return PageTop(doc, p, page);
    case MOVE_PAGEBOTTOM:
        return PageBottom(p);
    case MOVE_DOCSTART: {
        RUN* first = doc->FirstPage() != nullptr ? FirstRunInside(doc->FirstPage()) : nullptr;
        if (first == nullptr) return kMoveFailed;
        const int bits = p.run != nullptr ? Jump(p.run, first) : kMovedRun;
        p = {first, 0};
        return bits;
    }
    case MOVE_DOCEND: {
        // The last page is known only when layout is finished, so this comes before the walk along
        // the pages.
        CompleteLayout(doc);
        DOCPAGE* last = doc->FirstPage();
        while (last != nullptr && last->NextPage() != nullptr)
            last = last->NextPage();
        // Pages at the end without a run are passed backwards until one offers a place.
        for (; last != nullptr; last = last->PrevPage())
            if (RUN* run = LastRunInside(last)) {
                const int bits = p.run != nullptr ? Jump(p.run, run) : kMovedRun;
                p = {run, RunLength(run)};
                return bits;
            }
        return kMoveFailed;
    }
    case MOVE_ONTOSTOP:
        return OntoStop(p);
    case MOVE_OTHERMARKER:
        return OtherMarker(doc, p);
    default:
        return 0; // 18, 19, 32, 33 and anything unknown: no action
    }
}

} // namespace

DOCPAGE* PageByIndex(DOC* doc, int index, DOCPAGE* near) {
    if (doc == nullptr || index < 0) return nullptr;
    if (index >= doc->PageCount()) doc->FormatUntilPage(index);
    DOCPAGE* page = near != nullptr ? near : doc->FirstPage();
    if (page == nullptr) return nullptr;
    int at = page->PageNumber();
    // From the nearer end: a page close to the one at hand is reached in a few steps.
    if (near != nullptr && std::abs(at - index) > index) {
        page = doc->FirstPage();
        at = 0;
    }
    while (page != nullptr && at < index) {
        // Layout is asked for one more page where the chain ends; if none appears, page becomes
        // null and the loop ends with that answer.
        if (page->NextPage() == nullptr) doc->FormatUntilPage(at + 1);
        page = page->NextPage();
        ++at;
    }
    while (page != nullptr && at > index) {
        page = page->PrevPage();
        --at;
    }
    return page;
}

void CompleteLayout(DOC* doc) {
    // Asks for a page number beyond what a document reaches, so that layout runs until the content
    // ends.
    doc->FormatUntilPage(INT_MAX - 1);
}

bool CaretStopTest(DOC* doc, RUN* run) {
    CHAROVERIDE* item = run != nullptr ? run->Item() : nullptr;
    if (item == nullptr || !item->IsAlive()) return false;
    if (doc->IsFlag20Set()) {
        CharProps format;
        ItemCharFormat(item, doc, format);
        // An unset field kind reads as 0xFFFF, which lets the caret stop too.
        const int32_t kind =
            format.IsSet(kCharFieldKind) ? format.Get(kCharFieldKind) : int32_t(kPropAbsent);
        // A field kind that is set to 0 is the case that refuses the caret here.
        return kind > 0;
    }
    return item->AcceptsText();
}

bool IsNoCaretStop(const LayoutPosition& position, DOC* doc) {
    RUN* run = position.run;
    if (doc == nullptr || run == nullptr || !BoxIsLive(run)) return true;
    CHAROVERIDE* item = run->Item();
    if (!doc->IsFlag20Set() && item != nullptr) {
        // Outside form filling, the place before an element's start marker and the place behind
        // its end marker are stops even if the item takes no text. A start marker split over runs
        // offers it on its first piece, where start is 0.
        if (position.offset == 0 && item->IsElementStart() && run->start == 0) return false;
        if (position.offset >= RunLength(run) && item->IsElementEnd()) return false;
    }
    return !CaretStopTest(doc, run);
}

int MoveLayoutPosition(DOC* doc, LayoutPosition& position, int* pageIndex, int unit) {
    if (doc == nullptr) return kMoveFailed;
    // These units find their target from the document, so they work without a usable run; every
    // other unit needs a live one to start from.
    const bool placeless = unit == MOVE_DOCSTART || unit == MOVE_DOCEND || unit == MOVE_PAGETOP;
    if (!placeless && (position.run == nullptr || !BoxIsLive(position.run))) return kMoveRunFailed;
    // A run that is no longer live is dropped, so that the unit does not compare its target with a
    // dead box.
    if (position.run != nullptr && !BoxIsLive(position.run)) position.run = nullptr;
    LayoutPosition copy = position;
    const int page = pageIndex != nullptr ? *pageIndex : 0;
    const int result = Move(doc, copy, page, unit);
    // A unit that ends without a run counts as failed too. OR-ing the bit into -1 leaves it -1, so
    // kMoveRunFailed reaches the caller unchanged.
    if (MoveFailed(result) || copy.run == nullptr) return result | kMoveFailed;
    position = copy;
    // Whatever offset a unit left is brought into the new run's range, from 0 to its length.
    position.offset = std::clamp(position.offset, 0, RunLength(position.run));
    // The page index follows the run on each success, and a negative page number is stored as 0.
    if (pageIndex != nullptr) *pageIndex = std::max(0, position.run->PageNumber());
    return result;
}
