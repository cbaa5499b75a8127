// The drag selection: from where the drag began to the pointer, widened to whole words
// unless Ctrl is held, kept inside the element where it began, the view scrolled (and the
// step repeated by a timer of the layer, the UI thread never waiting) while the pointer
// stays outside it.
#include "core/interaction/textmode.h"

#include "core/document/doc.h"
#include "core/interaction/modes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/llitem.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/hittest.h"
#include "core/view/motion.h"
#include "core/view/selection.h"
#include "core/view/windowclasses.h"

#include <algorithm>

namespace {

// The timer that repeats a step which scrolled the view (one per view at a time).
constexpr UINT_PTR kDragRepeatTimer = 0x7D46;

CHAROVERIDE* ItemOf(const DocPosition& p) {
    return static_cast<CHAROVERIDE*>(p.cursor.Item());
}

void CALLBACK RepeatDragStep(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    PostMessageW(hwnd, WM_VIEW_DRAGSTEP, 0, 0);
}

// The place moved to the start (backward) or the end of the word it stands in.
void ToUnitStart(DOC* doc, DocPosition& p) {
    int kind = 0;
    StepPosition(doc, p, STEP_WORDSTART, &kind, false);
}
void ToUnitEnd(DOC* doc, DocPosition& p) {
    int kind = 0;
    StepPosition(doc, p, STEP_WORDEND, &kind, false);
}

// The later place's word starts at or before the earlier one: both lie in one word.
bool InOneUnit(DOC* doc, const DocPosition& earlier, const DocPosition& later) {
    DocPosition start = later;
    ToUnitStart(doc, start);
    return !earlier.IsBefore(start);
}

bool SamePlace(const DocPosition& a, const DocPosition& b) {
    return a.cursor.ItemId() == b.cursor.ItemId() && a.cursor.offset == b.cursor.offset &&
           a.pageIndex == b.pageIndex;
}

// The place on the layout again after its cursor moved.
void Resolve(DOC* doc, DocPosition& p) {
    LayoutPosition at;
    if (PositionToRun(doc, p.cursor, at, false)) {
        p.SetHit(at.run, at.offset);
        p.pageIndex = WORD(std::max(0, at.run->PageNumber()));
        p.placed = 1;
    }
}

// The direct child of the element (its start item) that holds the item; null when the
// item is not inside the element at all.
CHAROVERIDE* ChildOfElementHolding(CHAROVERIDE* element, CHAROVERIDE* item) {
    CHAROVERIDE* child = item;
    for (CHAROVERIDE* up = item->ContainingElement(); up != nullptr;
         child = up, up = up->ContainingElement()) {
        if (up == element) return child;
    }
    return nullptr;
}

} // namespace

SELTEXTSELECTING::SELTEXTSELECTING(DOC* doc, POINT screen) : SELOBJ(doc), screen_(screen) {
    anchor_ = doc->ActivePos();
    target_ = anchor_;
    previousTarget_ = anchor_;
    previousAnchor_ = anchor_;
    CaretHooks().destroyCaret(doc);
    if (CHAROVERIDE* item = ItemOf(anchor_)) {
        CHAROVERIDE* owner =
            item->IsElementStart() ? item->ContainingElement() : item->OwnerElement();
        if (item->IsElementEnd()) owner = item->ContainingElement();
        if (owner != nullptr) startElement_ = CharCursor(owner, 0, doc);
    }
}

SELTEXTSELECTING::~SELTEXTSELECTING() {
    if (timerWindow_ != nullptr && IsWindow(timerWindow_))
        KillTimer(timerWindow_, kDragRepeatTimer);
}

void SELTEXTSELECTING::EndMode() {
    DOC* doc = Document();
    SetButtonTrackingFlag(false);
    if (GetCapture() != nullptr) ReleaseCapture();
    if (doc == nullptr || doc->CurrentMode() != this) {
        // Already replaced: it goes alone.
        Clear();
        delete this;
        return;
    }
    // The text mode beneath does not come back: the whole stack (this mode with it) makes
    // way for a fresh text mode, and the selection the drag made stays.
    ViewWindow* view = ViewOf(doc);
    doc->ResetModeStack(); // this mode is gone now
    if (view != nullptr && doc->CurrentMode() != nullptr)
        doc->CurrentMode()->AttachView(view, true);
}

void SELTEXTSELECTING::DragTo(ViewWindow* view, POINT client) {
    if (view == nullptr) return;
    view->SetCursorType(1, true);
    screen_ = client;
    ClientToScreen(view->hwnd, &screen_);
    DragAutoScroll(view);
}

void SELTEXTSELECTING::DragAutoScroll(ViewWindow* view) {
    POINT client = screen_;
    ScreenToClient(view->hwnd, &client);
    RECT area{};
    GetClientRect(view->hwnd, &area);
    // Outside the client area the view scrolls toward the pointer by a line step.
    const int32_t hStep = std::max<int32_t>(view->hLineStep, view->PixelsToTwips(16));
    const int32_t vStep = std::max<int32_t>(view->vLineStep, view->PixelsToTwips(16));
    const int32_t horizontal = client.x < area.left ? -hStep : client.x >= area.right ? hStep : 0;
    const int32_t vertical = client.y < area.top ? -vStep : client.y >= area.bottom ? vStep : 0;
    POINT inside{std::clamp<LONG>(client.x, area.left, std::max(area.left, area.right - 1)),
                 std::clamp<LONG>(client.y, area.top, std::max(area.top, area.bottom - 1))};
    const int page = view->PageAtPoint(inside);
    view->SetPageOrigin(page);
    POINT logical = inside;
    if (view->ctx.dc != nullptr) DPtoLP(view->ctx.dc, &logical, 1);
    DragStep(page, logical.x, logical.y, horizontal, vertical);
}

bool SELTEXTSELECTING::DragStep(int page, int x, int y, int horizontal, int vertical) {
    DOC* doc = Document();
    ViewWindow* view = ViewOf(doc);
    if (doc == nullptr || view == nullptr) return false;
    const bool exact =
        (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // The target: the character under the point.
    DOCPAGE* onPage = PageByIndex(doc, page);
    LayoutPosition hit;
    if (onPage == nullptr || !PointToRun(doc, POINT{x, y}, hit, onPage, true)) return false;
    DocPosition target = target_;
    motion::TakeLayout(doc, target, hit);
    if (!PlaceAtGoalX(doc, target, x, false)) return false;
    DocPosition anchor = anchor_;
    if (!exact) {
        // Whole words: the earlier end to its word's start, the later one to its word's end,
        // unless both lie in one word.
        if (target.IsBefore(anchor)) {
            if (!InOneUnit(doc, target, anchor)) {
                ToUnitStart(doc, target);
                ToUnitEnd(doc, anchor);
            }
        } else if (!InOneUnit(doc, anchor, target)) {
            ToUnitEnd(doc, target);
            ToUnitStart(doc, anchor);
        }
        Resolve(doc, target);
        Resolve(doc, anchor);
    }
    view->InvalidateRange(target, previousTarget_);
    view->InvalidateRange(anchor, previousAnchor_);
    KeepInsideStartElement(target, anchor);
    KeepInsideStartElement(anchor, target);
    doc->ActivePos() = anchor;
    doc->OtherPos() = target;
    SetCaretAtStart(doc, false);
    SELOBJ* current = doc->CurrentMode();
    if (SamePlace(anchor, target)) {
        doc->SetRangeSelected(0);
        if (current != nullptr) current->ClearView();
    } else {
        doc->SetRangeSelected(1);
        if (current != nullptr) current->SetView(view);
    }
    previousTarget_ = target;
    previousAnchor_ = anchor;
    target_ = target;
    if (horizontal != 0 || vertical != 0) {
        const LONG moved = view->ScrollBy(horizontal, vertical);
        if (moved != 0) {
            UpdateWindow(view->hwnd);
            // The step repeats at the pointer while it stays outside.
            if (SetTimer(view->hwnd, kDragRepeatTimer, kRepeatDelayMs, RepeatDragStep) != 0)
                timerWindow_ = view->hwnd;
        }
    }
    UpdateWindow(view->hwnd);
    return true;
}

void SELTEXTSELECTING::KeepInsideStartElement(DocPosition& end, const DocPosition& other) {
    auto* element = static_cast<CHAROVERIDE*>(startElement_.Item());
    CHAROVERIDE* item = ItemOf(end);
    if (element == nullptr || item == nullptr) return;
    CHAROVERIDE* endMark = element->EndItem();
    if (endMark == nullptr) return;
    Document()->FormatUntilItem(&end);
    bool moved = false;
    if (CompareItemOrder(item, element) <= 0) {
        // Before the element: just after its start mark.
        end.cursor.Set(element, element->DisplayLength(Document()));
        moved = true;
    } else if (CompareItemOrder(item, endMark) >= 0) {
        // After it: just before its end mark.
        end.cursor.Set(endMark, 0);
        moved = true;
    } else if (CHAROVERIDE* child = ChildOfElementHolding(element, item);
               child != nullptr && child != item && child->IsElementStart()) {
        // Inside a child element: the whole child, on the side away from the other end.
        if (end.IsAfter(other)) {
            CHAROVERIDE* childEnd = child->EndItem();
            if (childEnd != nullptr) end.cursor.Set(childEnd, childEnd->DisplayLength(Document()));
        } else {
            end.cursor.Set(child, 0);
        }
        moved = true;
    } else if (item->IsElementEnd() && item->ContainingElement() != nullptr &&
               ChildOfElementHolding(element, item) != nullptr && end.cursor.offset == 0) {
        // On a child's end mark: just after it.
        end.cursor.Set(item, item->DisplayLength(Document()));
        moved = true;
    }
    if (moved) Resolve(Document(), end);
}
