// The command entry and the caret motion dispatcher: choosing the end that moves, the
// motion of each command code, the normalisation of the place it reaches and the hand
// over to UpdatePositionView.
#include "core/view/commands.h"
#include "core/view/spellcheck.h"

#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selectionxml.h"
#include "core/document/selobj.h"
#include "core/document/undolayout.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/doclayout.h"
#include "core/layout/viewwindow.h"
#include "core/view/caret.h"
#include "core/view/commandsview.h"
#include "core/view/hittest.h"
#include "core/view/motion.h"

#include <algorithm>

namespace {

// The handler in force until SetEditCommandHandler installs another: the document's own edit
// command, with the code narrowed to a WORD.
bool PlainEditCommand(DOC* doc, int code, LPARAM argument, bool flag) {
    return doc->ExecuteEditCommand(WORD(code), argument, flag);
}

// A function-local static is built on first use, so a handler set while other files' globals are
// still being initialised is not overwritten later.
EditCommandHandler& EditHandler() {
    static EditCommandHandler handler = PlainEditCommand;
    return handler;
}

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
// negative.
bool KeyDown(int vk) {
    return GetKeyState(vk) < 0;
}

// A code with no Ctrl form comes back unchanged. ExecuteViewCommand remaps before it sorts the
// codes, so the remapped code decides whether Shift can extend the selection.
int RemapCtrl(int code) {
    switch (code) {
    case VCMD_LEFT:
        return VCMD_WORDLEFT;
    case VCMD_RIGHT:
        return VCMD_WORDRIGHT;
    case VCMD_UP:
        return VCMD_ELEMENTSTART;
    case VCMD_DOWN:
        return VCMD_ELEMENTEND;
    case VCMD_HOME:
        return VCMD_DOCSTART;
    case VCMD_END:
        return VCMD_DOCEND;
    case VCMD_FIELDSTART:
        return VCMD_FIRSTFIELD;
    case VCMD_FIELDEND:
        return VCMD_LASTFIELD;
    default:
        return code;
    }
}

// These codes go to the edit handler with the low 16 bits of the argument, and the handler's
// result becomes the command's result.
bool IsEditCode(int code) {
    switch (code) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 31:
    case 32:
    case 39:
    case 40:
    case 43:
    case 46:
        return true;
    default:
        return false;
    }
}

// The motion codes that Shift extends.
bool IsShiftCode(int code) {
    // ExecuteViewCommand reads Shift for these codes alone and passes them on with argument 0.
    // Other motion codes keep their argument and move without extending.
    switch (code) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
    case 22:
    case 23:
    case 33:
    case 34:
    case 37:
    case 38:
    case 45:
    case 49:
    case 50:
        return true;
    default:
        return false;
    }
}

// The cast is unchecked: the cursor must hold a CHAROVERIDE or nothing. A cursor without an item
// gives null, which callers have to test.
CHAROVERIDE* ItemOf(const DocPosition& p) {
    return static_cast<CHAROVERIDE*>(p.cursor.Item());
}

// Used as the offset of an item's far end; a missing item or a negative display length counts as
// 0.
int32_t Length(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? std::max<int32_t>(0, item->DisplayLength(doc)) : 0;
}

} // namespace

// The handler being replaced is returned so that the caller can put it back. Null restores the
// plain handler, so ExecuteViewCommand can call through without a test.
EditCommandHandler SetEditCommandHandler(EditCommandHandler handler) {
    EditCommandHandler previous = EditHandler();
    EditHandler() = handler != nullptr ? handler : PlainEditCommand;
    return previous;
}

// ----- placing a position

namespace motion {

// A position that is not placed gives a null run, whatever stale run it may still hold.
LayoutPosition HitOf(const DocPosition& p) {
    return LayoutPosition{p.placed ? AsRun(p.HitRun()) : nullptr, p.hitOffset};
}

// Goes from layout to cursor, the reverse of MapToRun. With a null run the position becomes
// unplaced but keeps its old cursor and page.
void TakeLayout(DOC* doc, DocPosition& p, const LayoutPosition& at) {
    p.SetHit(at.run, at.offset);
    p.placed = at.run != nullptr ? 1 : 0;
    if (at.run != nullptr) {
        p.cursor.SetFromRun(doc, at.run, at.offset);
        // The clamp matters because the page is stored as a WORD: a page number of -1 would
        // otherwise turn into 65535.
        p.pageIndex = WORD(std::max(0, at.run->PageNumber()));
    }
    // The position now stands somewhere else, so a record kept with it must not be used for the
    // new place.
    p.hasRecord = 0;
    p.SetFlag(0);
}

// Goes from cursor to layout. On failure the old run and page stay in the position and only
// `placed` is cleared, so test `placed` before using HitRun.
bool MapToRun(DOC* doc, DocPosition& p, bool resetCursor) {
    LayoutPosition at;
    const bool ok = PositionToRun(doc, p.cursor, at, resetCursor);
    if (ok) {
        p.SetHit(at.run, at.offset);
        p.pageIndex = WORD(std::max(0, at.run->PageNumber()));
        if (resetCursor) p.hasRecord = 0;
    }
    p.placed = ok ? 1 : 0;
    return ok;
}

// The position's layout place, mapped from its cursor when it has none.
bool EnsurePlaced(DOC* doc, DocPosition& p) {
    if (p.placed && p.HitRun() != nullptr) return true;
    return MapToRun(doc, p, false);
}

// The motion runs on a copy of the layout place. When it fails the position keeps its place, apart
// from the mapping EnsurePlaced may have done.
bool LayoutStep(DOC* doc, DocPosition& p, int unit) {
    if (!EnsurePlaced(doc, p)) return false;
    LayoutPosition at = HitOf(p);
    int page = p.pageIndex;
    if (MoveFailed(MoveLayoutPosition(doc, at, &page, unit))) return false;
    TakeLayout(doc, p, at);
    return true;
}

// The cursor moves through the character stream first and the layout place is then derived from
// it. A step reported as kind 7 counts as failed, and the cursor is not mapped again.
bool StreamStep(DOC* doc, DocPosition& p, int unit, bool flag) {
    int kind = 0;
    StepPosition(doc, p, unit, &kind, flag);
    if (kind == 7) return false;
    return MapToRun(doc, p, true);
}

} // namespace motion

using namespace motion;

// ----- the view update after a move

namespace {

// The edges are offset 0 on the first item and any non-zero offset on the item that nothing
// follows. UpdatePositionView sends a position found here back to where it came from.
bool OnStreamEdge(DOC* doc, DocPosition& p) {
    CHAROVERIDE* item = ItemOf(p);
    if (item == nullptr) return false;
    if (item->Prev() == nullptr && p.cursor.offset == 0) return true;
    return p.cursor.offset != 0 && BuildCharStream(doc, item) == nullptr;
}

// Where a place lies against an element's markers: -1 before its start marker, 0 inside,
// 1 after its end marker. A place on a marker at offset 0 is before it, else after it.
int AgainstElement(const DocPosition& p, CHAROVERIDE* start) {
    // For an element with both markers, the start marker gives -1 at offset 0 and 0 at offset 1;
    // the end marker gives 0 at offset 0 and 1 at offset 1. A position without an item counts as
    // inside.
    CHAROVERIDE* item = ItemOf(p);
    CHAROVERIDE* end = start->EndItem();
    if (item == nullptr) return 0;
    if (item == start) return p.cursor.offset == 0 ? -1 : 0;
    if (CompareItemOrder(item, start) < 0) return -1;
    // Without an end marker, whatever follows the start marker counts as inside.
    if (end == nullptr) return 0;
    if (item == end) return p.cursor.offset == 0 ? 0 : 1;
    return CompareItemOrder(item, end) > 0 ? 1 : 0;
}

// The element a place lies in: a place on a marker at offset 0 lies before it, at another
// offset after it.
CHAROVERIDE* Holder(const DocPosition& p) {
    // The position must have an item, as nothing here tests for null; ApplyExtensionRules checks
    // that before it calls.
    CHAROVERIDE* item = ItemOf(p);
    if (item->IsElementStart()) return p.cursor.offset > 0 ? item : item->ContainingElement();
    if (item->IsElementEnd()) {
        CHAROVERIDE* owner = item->OwnerElement();
        if (p.cursor.offset == 0 || owner == nullptr) return owner;
        return owner->ContainingElement();
    }
    return item->ContainingElement();
}

// The extension rules: an end that leaves the anchor's element, or reaches into a nested
// one, takes the element whole.
bool ApplyExtensionRules(DOC* doc, DocPosition& moving, DocPosition& anchor, bool movingIsStart,
                         bool forward) {
    // Works in two steps: the moving end is first held to the anchor's inline element, then pushed
    // out of any element nested in it. The caller must have ordered the ends, since movingIsStart
    // selects the marker used. Returns whether the cursor was changed.
    CHAROVERIDE* anchorItem = ItemOf(anchor);
    CHAROVERIDE* k = anchorItem != nullptr ? anchorItem->OwnerElement() : nullptr;
    if (k == nullptr || ItemOf(moving) == nullptr || k->EndItem() == nullptr) return false;
    CHAROVERIDE* kEnd = k->EndItem();
    const int anchorAt = AgainstElement(anchor, k);
    const int movingAt = AgainstElement(moving, k);
    const CharCursor before = moving.cursor;
    // An end keeps inside the anchor's inline element; a block lets the selection go on
    // into its neighbours (Ctrl+Shift+Home selects to the document's start).
    const bool confining = !k->TestFlags(kItemBlockLevel);
    // With the anchor inside K and the moving start before it (movingAt -1, anchorAt 0), the start
    // stops just after K's start marker. With the anchor already past K's end marker, the start
    // goes before the start marker and K is selected whole.
    if (confining && movingIsStart) {
        if (movingAt < 0 && anchorAt <= 0)
            moving.cursor.Set(k, Length(doc, k));
        else if (ItemOf(moving) == k && moving.cursor.offset == 0 && anchorAt == 0)
            moving.cursor.Set(k, Length(doc, k));
        else if (anchorAt > 0)
            moving.cursor.Set(k, 0);
    } else if (confining) {
        // The mirror case for a moving end: it stops before K's end marker while the anchor is
        // inside or after K, and goes past that marker when the anchor lies before K.
        if (movingAt > 0 && anchorAt >= 0)
            moving.cursor.Set(kEnd, 0);
        else if (ItemOf(moving) == kEnd && moving.cursor.offset != 0 && anchorAt >= 0)
            moving.cursor.Set(kEnd, 0);
        else if (anchorAt < 0 && movingAt <= 0)
            moving.cursor.Set(kEnd, Length(doc, kEnd));
    }
    // Reaching into an element nested in K: the nested element is taken whole, the end
    // going before it (backward) or after it (forward).
    CHAROVERIDE* child = Holder(moving);
    // Climbs to the direct child of K. If K holds B and B holds C, a place in C climbs to B, and B
    // is the element taken whole. A place outside K climbs to null and is left alone.
    while (child != nullptr && child != k && child->ContainingElement() != k)
        child = child->ContainingElement();
    if (child != nullptr && child != k && child->EndItem() != nullptr) {
        if (forward)
            moving.cursor.Set(child->EndItem(), Length(doc, child->EndItem()));
        else
            moving.cursor.Set(child, 0);
    }
    const bool moved =
        moving.cursor.Item() != before.Item() || moving.cursor.offset != before.offset;
    // The rules changed the cursor alone, so the layout place and the caret's coordinates have to
    // be worked out again from it.
    if (moved) {
        MapToRun(doc, moving, false);
        CaretPos::Compute(moving, LayoutOf(doc).measure.dc);
    }
    return moved;
}

} // namespace

// The position must be placed and hold an item. With `extend` it must also be one of the
// document's own two ends, not a copy, because it is recognised by address. False does not mean
// nothing happened: at a stream edge the position is put back to `previous`, and an extending call
// still brings the selection up to date.
bool UpdatePositionView(DOC* doc, DocPosition& position, DocPosition& previous, bool extend,
                        bool keepGoal) {
    BLOCK* box = position.placed ? position.HitRun() : nullptr;
    if (box == nullptr || ItemOf(position) == nullptr) return false;
    // The caret is computed on a run, so a place on a larger box is replaced by the start of the
    // first run inside it; a box without runs ends the update.
    if (!box->IsRun()) {
        RUN* first = FirstRunInside(box);
        if (first == nullptr) return false;
        position.SetHit(first, 0);
    }
    HDC dc = LayoutOf(doc).measure.dc;
    position.pageIndex = WORD(std::max(0, position.HitRun()->PageNumber()));
    CaretPos::Compute(position, dc);
    // The goal column is kept relative to originX: caretLeft 1500 with originX 300 stores 1200. Up
    // and Down arrive with keepGoal false, so the stored column survives a pass through a shorter
    // line.
    if (keepGoal) position.caretExtra = position.caretLeft - position.originX;
    CaretHooks().relocate(doc, position);
    bool result = true;
    if (OnStreamEdge(doc, position)) {
        position = previous;
        result = false;
    }
    if (!extend) return result;
    // Read before the range flag is set below; it tells whether this move starts a new range, in
    // which case the caret has to go.
    const bool hadRange = doc->HasTextSelection();
    SwapSelectionEnds(doc);
    // The position is one of the two ends: ordering them changes which one is active.
    DocPosition& moving = position;
    // `position` still refers to the same object after the ends are ordered, so comparing
    // addresses shows whether it is now the first or the second end.
    DocPosition& anchor = &moving == &doc->ActivePos() ? doc->OtherPos() : doc->ActivePos();
    const bool movingIsStart = &moving == &doc->ActivePos();
    // The direction is that of this step, not the side of the anchor: shrinking a selection from
    // its far end counts as backward.
    const bool forward = moving.FollowsPosition(previous);
    ApplyExtensionRules(doc, moving, anchor, movingIsStart, forward);
    if (!hadRange) CaretHooks().destroyCaret(doc);
    SELOBJ* mode = doc->CurrentMode();
    // When the ends meet, the range is given up and the caret comes back; otherwise the range is
    // marked and the caret is destroyed. The two are not shown together.
    if (EditServices().sameSpot(doc, doc->ActivePos(), doc->OtherPos())) {
        doc->SetRangeSelected(0);
        CaretHooks().createCaret(doc, true);
        SetCaretAtStart(doc, true);
        if (mode != nullptr) mode->ClearView();
    } else {
        doc->SetRangeSelected(1);
        CaretHooks().destroyCaret(doc);
        if (mode != nullptr) mode->SetView(ViewOf(doc));
    }
    if (ViewWindow* view = ViewOf(doc)) {
        // Only the stretch between the moving end's old and new places changes its look. The two
        // are sorted first so that the earlier one is passed first, whichever way the end moved.
        DocPosition a = moving, b = previous;
        if (a.FollowsPosition(b)) std::swap(a, b);
        view->InvalidateRange(a, b);
    }
    SwapSelectionEnds(doc);
    return result;
}

// ----- normalisation after every command

namespace {

bool CursorChanged(const CharCursor& a, const CharCursor& b) {
    return a.Item() != b.Item() || a.offset != b.offset;
}

// The cursor is corrected first and mapped to the layout once; after that the layout place is
// checked and may move to a neighbour. A place with no usable neighbour falls back to `previous`,
// which cancels the motion.
void Normalise(DOC* doc, DocPosition& p, const DocPosition& previous) {
    CHAROVERIDE* item = ItemOf(p);
    if (item == nullptr) return;
    const CharCursor before = p.cursor;
    // Steps inward from the two stream edges. Without this, a motion to the very start of the
    // document would be found by OnStreamEdge and put back as a whole.
    if (item->Prev() == nullptr && p.cursor.offset == 0)
        p.cursor.offset = Length(doc, item);
    else if (p.cursor.offset != 0 && BuildCharStream(doc, item) == nullptr)
        p.cursor.offset = 0;
    // The offset is cleared first so that the step back starts before the end marker and reaches
    // the end of the item preceding it.
    if (doc->IsFlag20Set() && ItemOf(p) != nullptr && ItemOf(p)->IsElementEnd()) {
        p.cursor.offset = 0;
        MoveToPrevItemEnd(doc, p);
    }
    // Read again, because the step above may have left the position on another item.
    item = ItemOf(p);
    // A shown placeholder is not the item's own text, so the caret is kept at its start.
    if (item != nullptr && item->IsTextItem() && p.cursor.offset != 0 &&
        static_cast<CHTEXT*>(item)->ShowsPlaceholder())
        p.cursor.offset = 0;
    // An unchanged cursor is not mapped again: the same cursor can belong to the end of one run
    // and the start of the next, and mapping could switch between them.
    if (CursorChanged(before, p.cursor)) MapToRun(doc, p, true);

    if (p.placed && p.HitRun() != nullptr) {
        LayoutPosition at = HitOf(p);
        // Only the edges of a run have a way out. In a run of length 5, offset 0 goes to the end
        // of the run before and offset 5 to the start of the run after, if that neighbour accepts
        // the caret; offset 3 returns to `previous`.
        if (IsNoCaretStop(at, doc)) {
            RUN* run = at.run;
            RUN* before2 = AsRun(run->PrevBox());
            RUN* after = AsRun(run->NextBox());
            if (at.offset == 0 && before2 != nullptr && !before2->IsLine() &&
                CaretStopTest(doc, before2))
                TakeLayout(doc, p, {before2, before2->length});
            else if (at.offset >= run->length && after != nullptr && !after->IsLine() &&
                     CaretStopTest(doc, after))
                TakeLayout(doc, p, {after, 0});
            else
                p = previous;
        }
    }
    if (p.placed && p.HitRun() != nullptr) {
        BLOCK* col = p.HitRun()->Parent();
        if (col != nullptr && col->TestFlags(kBoxCaretSkip)) {
            // The direction of travel picks the side: going forward the caret enters the next
            // unskipped box at its first run, going backward the previous one at the end of its
            // last run. Otherwise the caret would turn round at a skipped box.
            const bool after = p.FollowsPosition(const_cast<DocPosition&>(previous));
            BLOCK* other = after ? NextUnskippedCol(col) : PrevUnskippedCol(col);
            RUN* run =
                other == nullptr ? nullptr : (after ? FirstRunInside(other) : LastRunInside(other));
            if (run != nullptr)
                TakeLayout(doc, p, {run, after ? 0 : int32_t(run->length)});
            else
                p = previous;
        }
    }
}

// ----- the motion of each code

// Line up or down (4, 5) through table cells, else by the line units.
bool MoveVertically(DOC* doc, DocPosition& p, bool up) {
    // The goal column is read before the place changes, and PlaceAtGoalX applies it once the
    // target line is known.
    if (!EnsurePlaced(doc, p)) return false;
    const int32_t goal = p.caretExtra;
    RUN* run = AsRun(p.HitRun());
    BLOCK* cell = run->EnclosingCell();
    // The table route is taken only from the cell's first line going up or its last line going
    // down. Elsewhere in a cell the ordinary line motion below does the work.
    if (cell != nullptr && (up ? IsFirstLineOfCell(run) : IsLastRunOfCell(run->LastOfSegment()))) {
        // Through the table: the cell above or below in the same column; in the first
        // (last) row nothing moves.
        BLOCK* other = CellInNeighbourRow(cell, up);
        if (other == nullptr) return false;
        RUN* target = up ? LastRunInside(other) : FirstRunInside(other);
        // Going up, the last run serves to find the cell's last line. The place is then taken at
        // the line itself, offset 0, before the goal column is applied.
        if (target != nullptr && up && target->Line() != nullptr) target = target->Line();
        if (target != nullptr) {
            TakeLayout(doc, p, {target, 0});
            PlaceAtGoalX(doc, p, goal, false);
            return true;
        }
    }
    LayoutPosition at = HitOf(p);
    int page = p.pageIndex;
    if (up) {
        // Reaches the line above by its end and then goes to its start, so that the goal column is
        // applied from the start of the line.
        if (MoveFailed(MoveLayoutPosition(doc, at, &page, MOVE_PREVLINEEND))) {
            // No line above: the view scrolls to its top instead.
            if (ViewWindow* view = ViewOf(doc);
                view != nullptr && view->scrollY > 0 && run->EnclosingCell() == nullptr)
                ScrollViewBy(doc, -view->scrollY);
            return false;
        }
        MoveLayoutPosition(doc, at, &page, MOVE_LINESTART);
    } else if (MoveFailed(MoveLayoutPosition(doc, at, &page, MOVE_NEXTLINE1))) {
        return false;
    }
    TakeLayout(doc, p, at);
    PlaceAtGoalX(doc, p, goal, up);
    // The place found by column may not accept the caret, so it is moved onto a stop; a failure
    // here leaves the place as found.
    if (up) LayoutStep(doc, p, MOVE_ONTOSTOP);
    return true;
}

// Jumps to a line of the page and then returns to the column the caret had before the jump.
bool MoveOnPage(DOC* doc, DocPosition& p, int unit) {
    if (!EnsurePlaced(doc, p)) return false;
    const int32_t goal = p.caretExtra;
    if (!LayoutStep(doc, p, unit)) return false;
    PlaceAtGoalX(doc, p, goal, false);
    return true;
}

// The target is a point in the view, turned into a place by hit testing. The page is set before
// the hit test, so a miss restores the whole previous position.
bool MoveToViewPoint(DOC* doc, DocPosition& p, const DocPosition& previous, int code) {
    VIEWPOINT point;
    if (!ViewPointFor(doc, code, p.caretExtra, point)) return false;
    p.pageIndex = WORD(point.pageIndex);
    LayoutPosition at;
    if (!PointToRun(doc, point.at, at, point.page, false)) {
        p = previous;
        return false;
    }
    if (code == VCMD_PAGEUP) {
        RECT r{};
        at.run->OuterRect(r);
        // The line at the point may begin above it and be cut off. With the point at y 1000 and a
        // run from 900 that is 240 high, the second try is made at 1240, in the lines below. If
        // that finds nothing, the first hit stands.
        if (r.top < point.at.y) {
            POINT lower{point.at.x, point.at.y + at.run->Height()};
            LayoutPosition again;
            if (PointToRun(doc, lower, again, point.page, false)) at = again;
        }
    }
    TakeLayout(doc, p, at);
    // Paging takes its column from the view point; the jumps to the view's top and bottom keep the
    // column the caret had.
    const int32_t x =
        code == VCMD_PAGEUP || code == VCMD_PAGEDOWN ? point.left : previous.caretExtra;
    PlaceAtGoalX(doc, p, x, false);
    // A line's left edge may be an element's start mark: on to the first caret stop.
    if (IsNoCaretStop(HitOf(p), doc)) LayoutStep(doc, p, MOVE_NEXTSTOP);
    return true;
}

// The run-end rule of the word commands: at a run's end, onto the next run that shows
// the same item.
void RunEndRule(DocPosition& p) {
    // Only the layout place changes, not the cursor. When a word wraps at offset 12 of a run 12
    // long, the caret goes to offset 0 of the next run of that item instead of staying behind the
    // first.
    RUN* run = p.placed ? AsRun(p.HitRun()) : nullptr;
    if (run == nullptr || p.hitOffset != run->length) return;
    RUN* next = AsRun(run->NextBox());
    if (next != nullptr && next->Item() == p.cursor.Item()) p.SetHit(next, 0);
}

bool PlaceFromRecord(DOC* doc, DocPosition& p, const PositionRecord& record) {
    if (record.IsEmpty()) return false;
    // The record can name a place that is not laid out yet, and mapping needs its run, so the
    // layout is finished first.
    CompleteLayout(doc);
    const bool ok = p.SetFromRecord(record) && MapToRun(doc, p, false);
    // MapToRun sets this flag itself, but it is not reached when the record cannot be resolved;
    // the old flag must not survive then.
    p.placed = ok ? 1 : 0;
    return ok;
}

bool GoToElement(DOC* doc, DocPosition& p, bool start) {
    // The caret's place is turned into a record and the record is then forced to the element's
    // edge: kBefore with count 0 for the start, kAfter with count 0 for the end. For the start, a
    // record whose count is already 0 is used as it is.
    PositionRecord record = p.ToRecord(start ? PositionRecord::kAfter : PositionRecord::kBefore);
    if (start && record.kind != PositionRecord::kBefore && record.count != 0) {
        record.kind = PositionRecord::kBefore;
        record.count = 0;
    } else if (!start && record.kind != PositionRecord::kAfter) {
        record.kind = PositionRecord::kAfter;
        record.count = 0;
    }
    if (record.IsEmpty()) return false;
    return p.SetFromRecord(record) && MapToRun(doc, p, false);
}

// The element of an ID value: the DOM's ID lookup, else the element whose id attribute
// holds the value, compared here (the value never becomes part of a query).
IXMLDOMNodePtr ElementWithId(DOC* doc, const WCHAR* id) {
    if (!doc->dom || id == nullptr) return nullptr;
    IXMLDOMNodePtr node;
    // nodeFromID finds only attributes that a DTD or schema declares as IDs, so a plain `id`
    // attribute needs the search below.
    if (SUCCEEDED(doc->dom->nodeFromID(_bstr_t(id), &node)) && node) return node;
    const std::u16string wanted = id;
    for (const IXMLDOMNodePtr& candidate : SelectAll(doc->dom, u"//*[@id]"))
        if (AttributeText(candidate, u"id") == wanted) return candidate;
    return nullptr;
}

bool GoToPosition(DOC* doc, DocPosition& p, const PositionRecord* given, bool relative) {
    if (given == nullptr) return false;
    // Worked on as a copy, since the relative form renames the record and the caller's must stay
    // as given.
    PositionRecord record = *given;
    if (relative) {
        const PositionRecord here = p.ToRecord(PositionRecord::kInside);
        // A relative path is evaluated from the element that holds the caret: with the caret in
        // /form/a, the path "b" finds /form/a/b, and the record is renamed to that node.
        IXMLDOMNodePtr base = here.IsEmpty() ? nullptr : SelectSingle(doc->dom, here.xpath.Text());
        IXMLDOMNodePtr target =
            base && !record.IsEmpty() ? SelectSingle(base, record.xpath.Text()) : nullptr;
        if (!target) return false;
        record.Name(target);
    }
    // The element is looked up before PlaceFromRecord, so a path that names nothing does not cost
    // a complete layout.
    if (record.IsEmpty() || !SelectRecordElement(doc, record)) return false;
    return PlaceFromRecord(doc, p, record);
}

bool GoToLine(DOC* doc, DocPosition& p, LPARAM line, int column) {
    LayoutPosition at;
    int page = 0;
    if (MoveFailed(MoveLayoutPosition(doc, at, &page, MOVE_DOCSTART))) return false;
    for (LPARAM i = 1; i < line; ++i)
        if (MoveFailed(MoveLayoutPosition(doc, at, &page, MOVE_NEXTLINE))) break;
    // Columns count caret stops from 0, so column 0 stays where the line motion arrived.
    for (int i = 0; i < column; ++i)
        if (MoveFailed(MoveLayoutPosition(doc, at, &page, MOVE_NEXTSTOP))) break;
    TakeLayout(doc, p, at);
    return true;
}

bool NextMark(DOC* doc, DocPosition& p) {
    constexpr DWORD kItemMarked = 0x800;
    CHAROVERIDE* item = ItemOf(p);
    // The search begins after the current item, so repeating the command goes on to the next mark
    // instead of finding the same one.
    for (CHAROVERIDE* at = item != nullptr ? BuildCharStream(doc, item) : nullptr; at != nullptr;
         at = BuildCharStream(doc, at))
        if (at->TestFlags(kItemMarked)) {
            // The cursor is set in front of the marked item and then takes one step forward, which
            // yields a proper caret place there.
            p.cursor.Set(at, 0);
            int kind = 0;
            StepPosition(doc, p, STEP_NEXT, &kind, false);
            return MapToRun(doc, p, true);
        }
    return false;
}

// The code's motion on the moving position; false when nothing moved.
bool Dispatch(DOC* doc, DocPosition& p, const DocPosition& previous, int code, LPARAM argument,
              int flag, bool& extend, bool& keepGoal) {
    // MoveCaret ignores the result and compares the places itself, so a failed motion may leave
    // the position altered. A case may also clear `extend` or `keepGoal`, which changes how the
    // move is applied afterwards.
    switch (code) {
    case VCMD_LEFT:
        return LayoutStep(doc, p, MOVE_PREVSTOP);
    case VCMD_RIGHT:
        return LayoutStep(doc, p, MOVE_NEXTSTOP);
    case VCMD_UP:
    case VCMD_DOWN:
        keepGoal = false;
        return MoveVertically(doc, p, code == VCMD_UP);
    case VCMD_NEXTFIELD: {
        // For this command `extend` means backward, so it is read as the direction and then
        // cleared; otherwise moving to the previous field would also select.
        const bool back = extend;
        extend = false;
        return StreamStep(doc, p, back ? STEP_PREVFIELD : STEP_NEXTFIELD, true);
    }
    case VCMD_WORDLEFT:
        // The stream step is told whether the move is free or extends a selection. The two
        // corrections after it adjust the place and do not affect the result.
        if (!StreamStep(doc, p, STEP_WORDLEFT, !extend)) return false;
        LayoutStep(doc, p, MOVE_ONTOSTOP);
        RunEndRule(p);
        return true;
    case VCMD_WORDRIGHT:
        if (!StreamStep(doc, p, STEP_WORDRIGHT, !extend)) return false;
        RunEndRule(p);
        return true;
    case VCMD_WORDEND:
        return StreamStep(doc, p, STEP_WORDEND, !extend);
    case VCMD_HOME:
        if (!LayoutStep(doc, p, MOVE_LINESTART)) return false;
        LayoutStep(doc, p, MOVE_ONTOSTOP);
        return true;
    case VCMD_END:
        return LayoutStep(doc, p, MOVE_LINEEND);
    case VCMD_ELEMENTSTART:
    case VCMD_ELEMENTEND:
        return GoToElement(doc, p, code == VCMD_ELEMENTSTART);
    case VCMD_BLOCKSTART:
        return StreamStep(doc, p, STEP_BLOCKSTART, false);
    case VCMD_BLOCKEND:
        return StreamStep(doc, p, STEP_BLOCKEND, false);
    case VCMD_DOCSTART:
        // LayoutStep hands the position's page to the motion as its starting page, so it is reset
        // first.
        p.pageIndex = 0;
        return LayoutStep(doc, p, MOVE_DOCSTART);
    case VCMD_DOCEND:
        return LayoutStep(doc, p, MOVE_DOCEND);
    case VCMD_PAGESTART:
        return LayoutStep(doc, p, MOVE_PAGETOP);
    case VCMD_GOTOCURSOR: {
        const auto* at = reinterpret_cast<const LayoutPosition*>(argument);
        // The argument points to a LayoutPosition whose run may have been dropped by a new layout
        // since it was taken, hence the test that the box is live.
        if (at == nullptr || at->run == nullptr || !BoxIsLive(at->run)) return false;
        TakeLayout(doc, p, *at);
        return true;
    }
    case VCMD_GOTOITEM: {
        const auto* at = reinterpret_cast<const ItemPlace*>(argument);
        if (at == nullptr || at->item == nullptr) return false;
        p.Set(at->item, at->offset);
        return MapToRun(doc, p, false);
    }
    case VCMD_GOTOLINE:
        // `flag` holds the column here; for VCMD_GOTOPOSITION it says whether the record is
        // relative to the caret.
        return GoToLine(doc, p, argument, flag);
    case VCMD_GOTOPOSITION:
        return GoToPosition(doc, p, reinterpret_cast<const PositionRecord*>(argument), flag != 0);
    case VCMD_GOTOID: {
        IXMLDOMNodePtr element = ElementWithId(doc, reinterpret_cast<const WCHAR*>(argument));
        if (!element) return false;
        const PositionRecord record =
            MakePosition(GetNodeXPath(element).Text(), 0, PositionRecord::kBefore);
        return PlaceFromRecord(doc, p, record);
    }
    case VCMD_PAGEUP:
    case VCMD_PAGEDOWN:
    case VCMD_VIEWTOP:
    case VCMD_VIEWBOTTOM:
        return MoveToViewPoint(doc, p, previous, code);
    case VCMD_PAGEFIRSTLINE:
    case VCMD_PAGELASTLINE:
        // As with Up and Down, the goal column is left alone, so a later vertical move still aims
        // at it.
        keepGoal = false;
        return MoveOnPage(doc, p, code == VCMD_PAGEFIRSTLINE ? MOVE_PAGETOP : MOVE_PAGEBOTTOM);
    case VCMD_GOTOPAGE:
        // The page is stored as a WORD: 65536 would wrap to page 0, so anything outside the range
        // is refused.
        if (argument < 0 || argument > 0xFFFF) return false;
        p.pageIndex = WORD(argument);
        return LayoutStep(doc, p, MOVE_PAGETOP);
    case VCMD_NEXTMARK:
        return NextMark(doc, p);
    case VCMD_PREVFIELDTEXT:
    case VCMD_NEXTFIELDTEXT:
        extend = false;
        return StreamStep(
            doc, p, code == VCMD_NEXTFIELDTEXT ? STEP_NEXTFIELDTEXT : STEP_PREVFIELDTEXT, false);
    case VCMD_FIELDSTART:
        return StreamStep(doc, p, STEP_FIELDSTART, true);
    case VCMD_FIELDEND:
        return StreamStep(doc, p, STEP_FIELDEND, true);
    case VCMD_FIRSTFIELD:
        return StreamStep(doc, p, STEP_FIRSTFIELD, true);
    case VCMD_LASTFIELD:
        return StreamStep(doc, p, STEP_LASTFIELD, true);
    default:
        return false; // no action
    }
}

} // namespace

// Picks the end to move, runs the motion on it in place, normalises the result and passes it to
// UpdatePositionView. False means that nothing moved or that the move was put back.
bool MoveCaret(DOC* doc, int code, LPARAM argument, int flag, bool extend) {
    if (doc == nullptr) return false;
    const bool range = doc->HasTextSelection();
    FormatMovingEnd(doc);
    DocPosition* moving = &CaretEnd(doc);
    // A plain motion gives up an existing range and continues from the place EndSelection returns;
    // an extending one without a range starts one at the active end. With a range and `extend`,
    // the caret end chosen above goes on moving. VCMD_NEXTFIELD is left out because there `extend`
    // is a direction.
    if (range && !extend) {
        moving = &EndSelection(doc);
    } else if (!range && extend && code != VCMD_NEXTFIELD) {
        moving = &StartExtending(doc, doc->ActivePos());
    } else if (!range) {
        moving = &doc->ActivePos();
    }
    DocPosition& p = *moving;
    if (p.cursor.document == nullptr) p.cursor.document = doc;
    if (p.cursor.Item() == nullptr && doc->StreamRoot() == nullptr) return false;
    // The motion changes the position in place, so this copy is what a failed move is restored
    // from and what the result is compared with.
    const DocPosition previous = p;
    bool keepGoal = true;
    Dispatch(doc, p, previous, code, argument, flag, extend, keepGoal);
    Normalise(doc, p, previous);
    // Without a layout place there is nothing to show, so the old position comes back, provided it
    // was placed itself.
    if (!p.placed || p.HitRun() == nullptr) {
        if (!previous.placed) return false;
        p = previous;
        return false;
    }
    // Run and offset are compared as well as the cursor, since a step from a run's end to the next
    // run of the same item changes only those.
    const bool changed = p.HitRun() != previous.HitRun() || p.hitOffset != previous.hitOffset ||
                         CursorChanged(p.cursor, previous.cursor);
    // An extending move goes on even from an unchanged place, because the range flag and the caret
    // still have to be settled.
    if (!changed && !extend) return false;
    DocPosition before = previous;
    return UpdatePositionView(doc, p, before, extend, keepGoal);
}

// The caret is hidden before the work and settled by AfterCommandCaret afterwards, on all the
// branches between. Only edit codes and caret motions set the result; the other branches return
// false.
bool ExecuteViewCommand(DOC* doc, int code, LPARAM argument) {
    if (doc == nullptr) return false;
    HideCaretAndCursor(doc);
    if (KeyDown(VK_CONTROL)) code = RemapCtrl(code);
    bool result = false;
    if (code == VCMD_TYPECHAR) {
        // Only the low 16 bits, the character code, are passed on: 0x1E0041 becomes 0x0041.
        EditHandler()(doc, code, argument & 0xFFFF, true);
    } else if (code == VCMD_REPLACESEL) {
        EditHandler()(doc, code, argument, true);
    } else if (IsEditCode(code)) {
        result = EditHandler()(doc, code, argument & 0xFFFF, true);
    } else if (code == VCMD_SELECTTOSTART) {
        // The mode is notified before and after, around the whole change of selection.
        NotifyModeOfView(doc, false);
        SelectRange(doc, STEP_STREAMSTART, 21);
        NotifyModeOfView(doc, true);
    } else if (IsShiftCode(code)) {
        result = MoveCaret(doc, code, 0, 0, KeyDown(VK_SHIFT));
        // Called even when nothing moved. It hides the caret while scrolling, so it has to come
        // before AfterCommandCaret, which shows it again.
        UndoLayout().refreshCaret(doc, result);
    } else {
        result = MoveCaret(doc, code, argument, 0, false);
        UndoLayout().refreshCaret(doc, result);
    }
    AfterCommandCaret(doc);
    TellSpellDialogCaretMoved();
    return result;
}

// The near end is found from the active end and the far end from the near one. The caret is then
// put at the far end and extended to the near end, which is thus the end that moves last. On
// failure the old range is already cleared.
bool SelectRange(DOC* doc, int farUnit, int nearUnit) {
    InvalidateSelectionOfView(doc, 2);
    doc->SetRangeSelected(0);
    DocPosition& active = doc->ActivePos();
    if (active.cursor.Item() == nullptr) return false;
    DocPosition nearEnd = active;
    int kind = 0;
    StepPosition(doc, nearEnd, nearUnit, &kind, false);
    // Offset 0 of an item is the same spot as the end of the item before; taking that end keeps
    // the selection from touching the next item.
    if (nearEnd.cursor.offset == 0) MoveToPrevItemEnd(doc, nearEnd);
    if (!MapToRun(doc, nearEnd, false)) return false;
    DocPosition farEnd = nearEnd;
    StepPosition(doc, farEnd, farUnit, &kind, false);
    if (!MapToRun(doc, farEnd, false)) return false;
    LayoutPosition farAt = HitOf(farEnd);
    LayoutPosition nearAt = HitOf(nearEnd);
    // Moved onto a caret stop beforehand, so that Normalise does not shift or reject the far end
    // when the caret is put there.
    MoveLayoutPosition(doc, farAt, nullptr, MOVE_ONTOSTOP);
    // The locals are passed by address, which is sound because MoveCaret finishes with them before
    // it returns.
    MoveCaret(doc, VCMD_GOTOCURSOR, reinterpret_cast<LPARAM>(&farAt), 0, false);
    MoveCaret(doc, VCMD_GOTOCURSOR, reinterpret_cast<LPARAM>(&nearAt), 0, true);
    UndoLayout().refreshCaret(doc, true);
    InvalidateSelectionOfView(doc, 1);
    return doc->HasTextSelection();
}

bool SelectStreamRange(DOC* doc, const CharCursor& from, const CharCursor& to) {
    // Copies of the active end supply the remaining fields; only the cursors are replaced before
    // mapping.
    DocPosition fromEnd = doc->ActivePos();
    DocPosition toEnd = fromEnd;
    fromEnd.cursor = from;
    toEnd.cursor = to;
    // Both ends are mapped before the old selection is touched, so a range that cannot be placed
    // leaves it as it was.
    if (!MapToRun(doc, fromEnd, true) || !MapToRun(doc, toEnd, true)) return false;
    InvalidateSelectionOfView(doc, 2);
    doc->SetRangeSelected(0);
    LayoutPosition fromAt = HitOf(fromEnd);
    LayoutPosition toAt = HitOf(toEnd);
    MoveCaret(doc, VCMD_GOTOCURSOR, reinterpret_cast<LPARAM>(&fromAt), 0, false);
    // The second move extends, so `to` becomes the moving end. It may lie before `from`, as
    // UpdatePositionView orders the ends itself.
    MoveCaret(doc, VCMD_GOTOCURSOR, reinterpret_cast<LPARAM>(&toAt), 0, true);
    UndoLayout().refreshCaret(doc, true);
    InvalidateSelectionOfView(doc, 1);
    return doc->HasTextSelection();
}

// ----- the services

namespace {

// The position has already been moved by the caller, so it serves as its own previous place:
// nothing is extended, and only its caret point and goal column are brought up to date.
void ServiceUpdatePositionView(DOC* doc, DocPosition& position, bool, bool) {
    if (!MapToRun(doc, position, false)) return;
    DocPosition previous = position;
    UpdatePositionView(doc, position, previous, false, true);
}

// A position's layout place moved by a motion unit from the given page, its cursor
// following.
void HookMoveLayoutPosition(DOC* doc, DocPosition& position, int page, int unit) {
    // The motion starts from the page given, not from the position's own, and a failed motion
    // leaves the position where it was.
    if (!EnsurePlaced(doc, position)) return;
    LayoutPosition at = HitOf(position);
    if (!MoveFailed(MoveLayoutPosition(doc, at, &page, unit))) TakeLayout(doc, position, at);
}

} // namespace

void InstallCaretMotionServices() {
    // The current table is copied and only these entries are replaced, so services installed by
    // others stay in force.
    EDITSERVICES services = EditServices();
    services.updatePositionView = ServiceUpdatePositionView;
    services.findFrameAt = FindFrameAtPoint;
    SetEditServices(services);
    // The caret code fills other entries of the same table in the same way, so the two
    // installations can run in either order.
    CARETHOOKS hooks = CaretHooks();
    hooks.moveLayoutPosition = HookMoveLayoutPosition;
    SetCaretHooks(hooks);
}

namespace {

// The document engine's edit services use the real mapping as soon as the core is loaded.
const bool kServicesInstalled = (InstallCaretMotionServices(), true);

} // namespace
