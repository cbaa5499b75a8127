// Caret geometry and anchoring: where a run's characters lie, which box holds a point,
// how a position is tied to its run and turned into view coordinates, and the caret's
// hand-over after each formatting step.
#include "core/layout/caret.h"

#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/selobj.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/pagination.h"
#include "core/layout/positions.h"
#include "core/layout/viewwindow.h"

#include <algorithm>

// ----- the view and mode calls

namespace {

void PlainCreateCaret(DOC*, bool) {}
void PlainDoc(DOC*) {}
void PlainPosition(DOC*, DocPosition&) {}
void PlainHover(DOC*, int) {}
void PlainMoveLayout(DOC*, DocPosition&, int, int) {}
bool PlainModeCommand(DOC*, SELOBJ* mode, void* argument, WORD code) {
    return mode->Command(code, LPARAM(reinterpret_cast<intptr_t>(argument)));
}
void PlainEndMode(DOC*, SELOBJ* mode) {
    if (mode != nullptr) mode->EndMode();
}
void PlainAttachView(DOC*, SELOBJ* mode, ViewWindow* view, bool attach) {
    if (mode != nullptr) mode->AttachView(view, attach);
}
void PlainResetModeStack(DOC* doc) {
    doc->ResetModeStack();
}

const CARETHOOKS kPlain{PlainCreateCaret, PlainDoc,        PlainDoc,           PlainPosition,
                        PlainDoc,         PlainHover,      PlainMoveLayout,    PlainModeCommand,
                        PlainEndMode,     PlainAttachView, PlainResetModeStack};

CARETHOOKS& Current() {
    static CARETHOOKS hooks = kPlain;
    return hooks;
}

template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

CARETHOOKS SetCaretHooks(const CARETHOOKS& given) {
    CARETHOOKS previous = Current();
    CARETHOOKS& h = Current();
    Take(h.createCaret, given.createCaret, kPlain.createCaret);
    Take(h.destroyCaret, given.destroyCaret, kPlain.destroyCaret);
    Take(h.placeCaret, given.placeCaret, kPlain.placeCaret);
    Take(h.relocate, given.relocate, kPlain.relocate);
    Take(h.rewindFrame, given.rewindFrame, kPlain.rewindFrame);
    Take(h.updateHoverCursor, given.updateHoverCursor, kPlain.updateHoverCursor);
    Take(h.moveLayoutPosition, given.moveLayoutPosition, kPlain.moveLayoutPosition);
    Take(h.modeCommand, given.modeCommand, kPlain.modeCommand);
    Take(h.endMode, given.endMode, kPlain.endMode);
    Take(h.attachView, given.attachView, kPlain.attachView);
    Take(h.resetModeStack, given.resetModeStack, kPlain.resetModeStack);
    return previous;
}

const CARETHOOKS& CaretHooks() {
    return Current();
}

// ----- run and box geometry

int RUN::SpecialKind() const {
    if (flags & kBoxLeader) return 2;
    if (flags & kBoxObject) return 3;
    return 0;
}

int32_t RUN::XOfChar(HDC, DOC*, int n) const {
    if (n <= 0) return left;
    if (SpecialKind() == 2) return left + width;
    const int32_t* widths = Widths();
    const int count = std::min<int>(n, length);
    int64_t x = left;
    for (int i = 0; widths != nullptr && i < count; ++i)
        x += widths[i];
    return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

int RUN::CharIndexAt(int32_t x) const {
    const int64_t d = int64_t(x) - left;
    if (d <= 0) return 0;
    if (SpecialKind() == 2) return d > width / 2 ? length : 0;
    const int32_t* widths = Widths();
    int64_t at = 0;
    for (int i = 0; widths != nullptr && i < length; ++i) {
        const int32_t w = std::max<int32_t>(0, widths[i]);
        if (d < at + w) return d - at < (w + 1) / 2 ? i : i + 1;
        at += w;
    }
    return length;
}

bool RUN::HasBaselineShift(DOC* doc) const {
    CharProps format;
    ItemCharFormat(format, doc);
    const int32_t shift = format.Get(kCharBaselineShift) & 0xFFFF;
    return shift == 1 || shift == 2;
}

int32_t RUN::BaselineShift(DOC* doc) const {
    if (!HasBaselineShift(doc)) return 0;
    CharProps format;
    ItemCharFormat(format, doc);
    const int32_t h = line_ != nullptr ? line_->bottom - line_->top : 0;
    // Lowered text moves down by 17 percent of the line, raised text up by 33 percent.
    if ((format.Get(kCharBaselineShift) & 0xFFFF) == 2) return h * 17 / 100;
    return h * 33 / -100;
}

int BLOCK::PointTest(int32_t x, int32_t y) {
    RECT r{};
    OuterRect(r);
    if (y < r.top || x < r.left) return -1;
    if (y > r.bottom || x > r.right) return 1;
    return 0;
}

BLOCK* BLOCK::FindDeepestAt(int32_t x, int32_t y) {
    if (PointTest(x, y) != 0) return nullptr;
    BLOCK* at = this;
    for (;;) {
        BLOCK* found = nullptr;
        for (BLOCK* child = at->FirstChild(); child != nullptr; child = child->NextBox()) {
            if (child->PointTest(x, y) == 0) {
                found = child;
                break;
            }
            if (child == at->LastChild()) break;
        }
        if (found == nullptr) return at;
        at = found;
    }
}

int32_t CharFormatProp26(BLOCK* box, DOC* doc) {
    CHAROVERIDE* item = box != nullptr ? box->Item() : nullptr;
    CHELEMENT* element = item != nullptr ? item->OwnerElement() : nullptr;
    if (element == nullptr) return 0xFFFF;
    CharProps format;
    if (!element->GetCharFormat(format, doc) || !format.IsSet(kCharClickAction)) return 0xFFFF;
    return format.Get(kCharClickAction);
}

// ----- the caret of a position

void CaretPos::ComputeX(DocPosition& position, RUN* run, HDC dc) {
    position.caretLeft = run->XOfChar(dc, position.cursor.document, position.hitOffset);
    position.caretHeight = run->Height();
}

int32_t CaretPos::Compute(DocPosition& position, HDC dc) {
    RUN* run = AsRun(position.HitRun());
    CHAROVERIDE* shown = run != nullptr ? run->Item() : nullptr;
    if (shown == nullptr || !shown->IsAlive() || !shown->IsLinked()) {
        // The run (or what it shows) went: the position is anchored again after the next
        // layout step.
        position.placed = 0;
        return 0;
    }
    DOC* doc = position.cursor.document;
    LINE* line = run->Line();
    const int32_t top =
        (line != nullptr ? line->baseline : 0) - run->ascent + run->BaselineShift(doc);
    ComputeX(position, run, dc);
    PAGE* page = run->OwningPage();
    position.originX = 0;
    position.originY = page != nullptr ? page->Top() : 0;
    position.caretTop = top + position.originY;
    position.caretLeft += position.originX;
    const int32_t number = page != nullptr ? std::max<int32_t>(0, page->PageNumber()) : 0;
    position.pageIndex = WORD(number);
    position.pageNumber = WORD(number);
    return position.caretLeft;
}

POOLITEM* DocPosition::Get(int32_t* at) const {
    if (at != nullptr) *at = cursor.offset;
    return cursor.Item();
}

BLOCK* DocPosition::HitRun() const {
    return hitRun.IsNull() ? nullptr : BoxFromHandle(hitRun);
}

void DocPosition::SetHit(BLOCK* run, int32_t at) {
    hitRun = BoxHandle(run);
    hitOffset = at;
}

PAGE* DocPosition::Page() const {
    BLOCK* run = placed ? HitRun() : nullptr;
    return run != nullptr ? run->OwningPage() : nullptr;
}

bool DocPosition::AnchorToLayout(HDC dc) {
    DOC* doc = cursor.document;
    auto* item = static_cast<CHAROVERIDE*>(cursor.Item());
    if (doc == nullptr || item == nullptr) return false;
    RUN* run = AsRun(RunShowing(doc, item));
    if (run == nullptr) {
        placed = 0;
        return false;
    }
    CHAROVERIDE* shown = run->Item();
    if (shown == nullptr || !shown->IsAlive() || !shown->IsLinked()) {
        // The run shows an item that went: laid out again before it can be anchored.
        placed = 0;
        return false;
    }
    int32_t inRun = 0;
    if (shown == item) {
        const int32_t at = cursor.offset;
        FormatState* state = TopState(doc);
        RUN* stop = state != nullptr ? state->lastRun : nullptr;
        while (run != stop) {
            RUN* next = NextRunOfItem(run);
            if (next == nullptr || next->start > at) break;
            run = next;
        }
        if (run->TestFlags(kBoxShowsSubstitute) && item->IsElementBoundary())
            inRun = at == 0 ? 0 : run->length;
        else
            inRun = std::clamp<int32_t>(at - run->start, 0, run->length);
    } else if (CompareItemOrder(shown, item) > 0) {
        // The item shows nothing of its own: the caret stands at the start of what
        // follows (the cursor keeps its item, the same place).
        inRun = 0;
    } else {
        cursor.Set(shown, shown->DisplayLength(doc));
        inRun = run->length;
    }
    SetHit(run, inRun);
    placed = 1;
    if (hasRecord &&
        std::u16string_view(record.xpath.Text()).find(u"@sel=") != std::u16string_view::npos) {
        // Named by the working selection mark: from now on by the node's own path.
        if (IXMLDOMNodePtr node = SelectSingle(doc->dom, record.xpath.Text()))
            record.xpath = GetNodeXPath(node);
    }
    CaretHooks().relocate(doc, *this);
    CaretPos::Compute(*this, dc);
    CaretHooks().rewindFrame(doc);
    return placed != 0;
}

// ----- the caret after formatting

namespace {

// The position's item left the chain: placed again from its kept record. False when it
// cannot be.
bool RestoreIfStale(DocPosition& position) {
    auto* item = static_cast<CHAROVERIDE*>(position.cursor.Item());
    if (item != nullptr && item->IsLinked()) return true;
    if (!position.HasRecord()) return item != nullptr || position.cursor.ItemId() == 0;
    return position.Refresh();
}

// Layout has got past the position (or finished).
bool LayoutReached(DOC* doc, const DocPosition& position) {
    FormatState* state = TopState(doc);
    if (state == nullptr || (state->flags & kStateComplete)) return true;
    auto* item = static_cast<CHAROVERIDE*>(position.cursor.Item());
    return item != nullptr && state->currentItem != nullptr &&
           CompareItemOrder(item, state->currentItem) < 0;
}

} // namespace

void SetViewPageOrigin(DOC* doc, int pageIndex) {
    if (ViewWindow* view = ViewOf(doc)) view->SetPageOrigin(pageIndex);
}

void DOC::SettleCaretAfterFormat(int caretRequest) {
    if (CurrentMode() != nullptr && !IsTextMode()) return;
    DocPosition& active = ActivePos();
    DocPosition& other = OtherPos();
    const bool selection = HasTextSelection();
    if (!RestoreIfStale(active)) return;
    if (selection && !RestoreIfStale(other)) return;
    const CARETHOOKS& caret = CaretHooks();
    ViewWindow* shown = ViewOf(this);
    const bool hasView = shown != nullptr;
    HDC dc = LayoutOf(this).measure.dc;
    if (!active.placed && active.cursor.Item() != nullptr && LayoutReached(this, active)) {
        const WORD pageBefore = active.pageIndex;
        if (!active.AnchorToLayout(dc)) {
            caret.destroyCaret(this);
            return;
        }
        if (!selection) {
            if (hasView && IsStateFlag2() && IsTextMode()) {
                shown->SetPageOrigin(active.pageIndex);
                caret.createCaret(this, true);
            }
            other = active;
        }
        LayoutPosition at{AsRun(active.HitRun()), active.hitOffset};
        active.caretExtra = RunPositionX(at);
        if (active.pageIndex != pageBefore) FireEvent(6, _variant_t(long(active.pageIndex)));
    }
    FormatState* state = TopState(this);
    if (caretRequest == 1 && active.placed && hasView) {
        ScrollCaretIntoView(shown, &active);
        shown->SetRefreshFlag();
    }
    if (selection) {
        if (!other.placed && other.cursor.Item() != nullptr && LayoutReached(this, other))
            other.AnchorToLayout(dc);
        if (caretRequest == 2 && other.placed && hasView) ScrollCaretIntoView(shown, &other);
    }
    // A request is answered once the end it names is on a page.
    const bool answered =
        caretRequest == 1 ? active.placed != 0 : (caretRequest == 2 ? other.placed != 0 : true);
    if (state != nullptr && answered) state->caretRequest = 0;
    if (caretRequest != 0 && answered && hasView) shown->SetRefreshFlag();
}

// ----- the interaction mode

bool DOC::ModeCommand(void* argument, WORD code) {
    const CARETHOOKS& hooks = CaretHooks();
    bool answer = false;
    const LIVEHANDLE handle = Handle();
    // A view that has not settled its mode yet (it does at its first update) gets its
    // default mode now, and the command goes to it: a key typed early is not lost.
    if (CurrentMode() == nullptr) hooks.resetModeStack(this);
    if (!IsAlive(handle)) return answer;
    if (SELOBJ* mode = CurrentMode()) answer = hooks.modeCommand(this, mode, argument, code);
    // The host may have closed the document while it heard about the command.
    if (!IsAlive(handle)) return answer;
    if (!IsStateFlag8()) hooks.updateHoverCursor(this, 0);
    return answer;
}

void DOC::ReinstallMode(ViewWindow* view) {
    const CARETHOOKS& hooks = CaretHooks();
    if (SELOBJ* mode = CurrentMode()) {
        if (IsStateFlag8()) TogglePreview();
        // The preview's own mode ends with the preview: nothing is left to end then.
        if (CurrentMode() == mode) {
            if (!IsTextMode()) hooks.attachView(this, mode, view, false);
            hooks.endMode(this, mode);
        }
    } else {
        hooks.resetModeStack(this);
    }
    if (SELOBJ* current = CurrentMode()) hooks.attachView(this, current, view, true);
    UpdateView(view, false, false);
}

bool DOC::SetViewKind(LONG value) {
    if (value == viewKind_) return false;
    viewKind_ = value;
    return true;
}
