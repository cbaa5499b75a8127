// Drops into a view: the drop target, the drag modes and the auto-scroll of a drag.
#include "core/interaction/droptarget.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undolayout.h"
#include "core/interaction/dragdrop.h"
#include "core/interaction/modes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/llitem.h"
#include "core/layout/positions.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/hittest.h"
#include "core/view/inputservices.h"
#include "core/view/motion.h"
#include "core/view/selection.h"

#include <algorithm>

namespace {

// The document state that keeps the hot-spot records while a drag is over a view.
constexpr DWORD kDocDragOver = 0x1000;

// The place lies inside an element the drag marked as its source.
bool InsideMarkedSource(DocPosition& place) {
    auto* item = static_cast<CHAROVERIDE*>(place.cursor.Item());
    // The climb starts at the element that owns the item, so a place deep inside a marked element
    // is found too; without an item the loop does not run and the answer is false.
    for (CHELEMENT* element = item != nullptr ? item->OwnerElement() : nullptr; element != nullptr;
         element = element->ContainingElement()) {
        IXMLDOMNodePtr node = element->Node();
        bool marked = false;
        if (node) AttributeText(node, u"smaz", &marked);
        if (marked) return true;
    }
    return false;
}

// Inverts a rectangle of client pixels on the view's image (drawn twice, it is gone).
void InvertClientRect(HDC dc, const RECT& rectangle) {
    // MM_TEXT with both origins at zero makes one logical unit one client pixel, so the rectangle
    // needs no conversion; RestoreDC then gives the view's mapping back.
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    PatBlt(dc, rectangle.left, rectangle.top, rectangle.right - rectangle.left,
           rectangle.bottom - rectangle.top, DSTINVERT);
    RestoreDC(dc, saved);
}

// The caret of a placed position in client pixels: the view's caret width by the line's
// height; empty when its page is not in sight.
RECT CaretClientRect(ViewWindow* view, const DocPosition& place) {
    if (!place.placed || view->PageVisibility(place.pageIndex) != 0) return RECT{};
    view->ctx.Save();
    view->SetPageOrigin(place.pageIndex);
    POINT corners[2] = {{place.caretLeft, place.caretTop},
                        {place.caretLeft + view->borderWidth,
                         place.caretTop + std::max<int32_t>(1, place.caretHeight)}};
    LPtoDP(view->GetDC(), corners, 2);
    view->ctx.Restore();
    // Mapping can swap the corners when an axis points the other way, hence the min and max. Two
    // corners that both map to x = 40 give left 40 and right 41.
    const LONG left = std::min(corners[0].x, corners[1].x),
               top = std::min(corners[0].y, corners[1].y);
    // At least one pixel each way: a caret too thin to map to a pixel still shows.
    return RECT{left, top, std::max(left + 1, std::max(corners[0].x, corners[1].x)),
                std::max(top + 1, std::max(corners[0].y, corners[1].y))};
}

} // namespace

// ----- the drag modes

DRAGSELOBJ::DRAGSELOBJ(DOC* doc, POINT screen) : SELOBJ(doc) {
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr) return;
    marginX = ViewWindow::LogicalWidth(view->GetDC(), kEdgePixels);
    marginY = ViewWindow::LogicalHeight(view->GetDC(), kEdgePixels);
    POINT client = screen;
    ScreenToClient(view->hwnd, &client);
    page = view->PageAtPoint(client);
}

// Pointer and client area are both converted with the origin of the page under the pointer, so
// distances to the edges compare directly with the margins. This function only works out the
// amounts and times the delay; the mode's DragStep does the scrolling. The answer is false for a
// null mode, a mode that is no DRAGSELOBJ, or a document without a view.
bool DragAutoScroll(SELOBJ* mode, POINT screen) {
    auto* drag = dynamic_cast<DRAGSELOBJ*>(mode);
    ViewWindow* view = mode != nullptr ? ViewOf(mode->Document()) : nullptr;
    if (drag == nullptr || view == nullptr) return false;
    POINT at = screen;
    ScreenToClient(view->hwnd, &at);
    RECT client{};
    GetClientRect(view->hwnd, &client);
    const int page = view->PageAtPoint(at);
    view->SetPageOrigin(page);
    DPtoLP(view->GetDC(), &at, 1);
    DPtoLP(view->GetDC(), reinterpret_cast<POINT*>(&client), 2);
    // Logical y may grow upward or downward: the edges by their order.
    const LONG top = std::min(client.top, client.bottom),
               bottom = std::max(client.top, client.bottom);
    const LONG left = std::min(client.left, client.right),
               right = std::max(client.left, client.right);
    // The amount grows with the depth inside the margin. With bottom 1000, marginY 100 and the
    // pointer at 950, dy is 4 * (100 + 950 - 1000) = 200; with top 0 and the pointer at 30 it is 4
    // * (30 - 0 - 100) = -280. Between the margins both amounts stay 0.
    int32_t dy = 0, dx = 0;
    if (at.y > bottom - drag->marginY)
        dy = 4 * (drag->marginY + at.y - bottom);
    else if (at.y < top + drag->marginY)
        dy = 4 * (at.y - top - drag->marginY);
    if (at.x > right - drag->marginX)
        dx = 2 * (drag->marginX + at.x - right);
    else if (at.x < left + drag->marginX)
        dx = 2 * (at.x - left - drag->marginX);
    if (dx != 0 || dy != 0) {
        const DWORD now = GetTickCount();
        // The first step near an edge only notes the tick; a later one, more than kScrollDelayMs
        // after it, turns the scrolling on. A tick of 0 is stored as 1 because 0 means not near an
        // edge, and the unsigned difference stays right when the tick count wraps.
        if (drag->scrollStart == 0)
            drag->scrollStart = now == 0 ? 1 : now;
        else if (now - drag->scrollStart > DRAGSELOBJ::kScrollDelayMs)
            drag->flags |= DRAGSELOBJ::kAutoScrolling;
    } else {
        drag->flags &= ~DRAGSELOBJ::kAutoScrolling;
        drag->scrollStart = 0;
    }
    return mode->DragStep(page, at.x, at.y, dx, dy);
}

DRAGTEXT::DRAGTEXT(DOC* doc, POINT screen, int dataKind) : DRAGSELOBJ(doc, screen), kind(dataKind) {
    // Both places start as copies of the selection's ends, but placed stays false until a step
    // hits a run, and Drop refuses until then.
    hover = doc->ActivePos();
    drop = doc->OtherPos();
    flags |= kFirstStep;
}

// The mode deletes itself here, so a caller must not touch it afterwards. The drop caret is
// inverted away first, and the previous mode comes back only when this one is still current.
void DRAGTEXT::EndMode() {
    ShowDropCaret(false);
    SetButtonTrackingFlag(false);
    DOC* doc = Document();
    if (doc != nullptr && doc->CurrentMode() == this) doc->SetCurrentMode(Previous());
    SetPrevious(nullptr);
    delete this;
}

// Detach hands the node's reference to the caller through out; the returned pointer is the same
// one without a second reference. Until a drop place was found, out receives null.
IXMLDOMNode* DRAGTEXT::SelectionNode(IXMLDOMNode** out, BYTE* flag) {
    if (flag != nullptr) *flag = 0;
    if (out == nullptr) return nullptr;
    auto* item = static_cast<CHAROVERIDE*>(hover.cursor.Item());
    CHELEMENT* element = item != nullptr && placed ? item->OwnerElement() : nullptr;
    IXMLDOMNodePtr node = element != nullptr ? element->Node() : nullptr;
    *out = node.Detach();
    return *out;
}

bool DRAGTEXT::DragStep(int onPage, int x, int y, int horizontal, int vertical) {
    DOC* doc = Document();
    ViewWindow* view = ViewOf(doc);
    if (doc == nullptr || view == nullptr) return false;
    flags &= ~kFirstStep;
    if ((flags & kAutoScrolling) != 0 && (horizontal != 0 || vertical != 0)) {
        // The image moves under a drawn caret: it goes before the scroll.
        ShowDropCaret(false);
        // UpdateWindow paints the scrolled image at once, so the caret inverted later in this step
        // lands on finished pixels.
        if (view->ScrollBy(horizontal, vertical) != 0) UpdateWindow(view->hwnd);
    }
    LayoutPosition hit;
    if (DOCPAGE* shown = PageByIndex(doc, onPage);
        shown != nullptr && PointToRun(doc, POINT{x, y}, hit, shown, true)) {
        hover.cursor.document = doc;
        motion::TakeLayout(doc, hover, hit);
        // The place between the characters under the pointer, not the run's start.
        PlaceAtGoalX(doc, hover, x, false);
        CaretPos::Compute(hover, LayoutOf(doc).measure.dc);
        placed = true;
    }
    // A form being filled in takes text only inside its fields.
    const bool acceptable = placed && !(doc->IsFlag20Set() && !PositionHoldsFormFields(doc, hover));
    // A step that hits no run keeps the earlier hover, and drop follows hover only when the place
    // is acceptable, so drop holds the last place that may take text.
    if (acceptable) drop = hover;
    page = onPage;
    ShowDropCaret(acceptable && !OnDraggedSource(drop));
    return acceptable;
}

bool DRAGTEXT::OnDraggedSource(DocPosition& place) {
    DOC* doc = Document();
    // When this document is not the source of the drag, its own selection does not stand in the
    // way of a drop.
    if (!IsDragSource(doc)) return false;
    // The selected text or the marked elements.
    if (doc->HasTextSelection()) {
        // The two ends may stand in either order, so they are sorted first. Both ends count as
        // inside: with a selection from 5 to 9, drops at 5 and 9 are refused, while one at 10 goes
        // on to the test for marked elements.
        DocPosition& a = doc->ActivePos();
        DocPosition& b = doc->OtherPos();
        DocPosition& low = a.IsBefore(b) ? a : b;
        DocPosition& high = a.IsBefore(b) ? b : a;
        if (!place.IsBefore(low) && !place.IsAfter(high)) return true;
    }
    return InsideMarkedSource(place);
}

// Inverting the same rectangle twice restores the pixels, so kDropCaretDrawn and caret_ must
// describe exactly what is on the view. An unchanged rectangle is left alone; otherwise the old
// one is inverted away before the new one is drawn, and an empty one leaves nothing drawn.
void DRAGTEXT::ShowDropCaret(bool shown) {
    ViewWindow* view = ViewOf(Document());
    if (view == nullptr || view->GetDC() == nullptr) return;
    const RECT at = shown && (flags & kNoDropCaret) == 0 ? CaretClientRect(view, drop) : RECT{};
    const bool drawn = (flags & kDropCaretDrawn) != 0;
    if (drawn && EqualRect(&at, &caret_)) return;
    if (drawn) InvertClientRect(view->GetDC(), caret_);
    flags &= ~kDropCaretDrawn;
    if (IsRectEmpty(&at)) return;
    InvertClientRect(view->GetDC(), at);
    caret_ = at;
    flags |= kDropCaretDrawn;
}

bool DRAGTEXT::Drop(IDataObject* data, POINT) {
    DOC* doc = Document();
    if (doc == nullptr || !placed) return false;
    // Not onto what is being dragged.
    if (OnDraggedSource(drop)) return false;
    ShowDropCaret(false);
    if (doc->HasTextSelection()) CollapseSelection(doc, false);
    ViewWindow* view = ViewOf(doc);
    if (view != nullptr) SetFocus(view->hwnd);
    // Both ends of the selection go to the drop place, which leaves a bare caret for
    // PasteDataObject. The place comes from the last acceptable DragStep, not from the point
    // passed in.
    doc->ActivePos() = drop;
    doc->SetRangeSelected(0);
    doc->OtherPos() = drop;
    return PasteDataObject(data, doc, kind, true);
}

// ----- the drop target

CDropTarget::CDropTarget(DOC* doc, ViewWindow* view)
    : doc_(doc), handle_(doc != nullptr ? doc->Handle() : LIVEHANDLE{}), view_(view) {}

CDropTarget::~CDropTarget() {
    if (data_ != nullptr) data_->Release();
}

bool CDropTarget::Alive() const {
    // The order matters: the handle is tested before doc_ is read, because the document may be
    // gone. The view pointer is only compared, not followed.
    return DOC::IsAlive(handle_) && doc_->viewWindow == view_ && view_ != nullptr;
}

HRESULT CDropTarget::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IUnknown::iid || riid == IDropTarget::iid) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropTarget::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// The effect comes in as what the source allows and goes out as the choice. Text data is kept with
// a reference of its own, and a pushed DRAGTEXT follows the pointer until DragLeave or Drop ends
// it; for other data no mode is pushed.
HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    if (data_ != nullptr) data_->Release();
    data_ = nullptr;
    kind_ = 0;
    if (!Alive()) {
        if (effect != nullptr) *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    doc_->SetStateFlags(kDocDragOver);
    const DWORD allowed = effect != nullptr ? *effect : DROPEFFECT_COPY;
    if (ClipboardHasData(data, &kind_, nullptr)) {
        PushMode(doc_, new DRAGTEXT(doc_, POINT{point.x, point.y}, kind_));
        data_ = data;
        data_->AddRef();
        if (effect != nullptr) *effect = DropEffectFor(keyState, allowed);
    } else if (effect != nullptr) {
        *effect = DROPEFFECT_NONE;
    }
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    const DWORD allowed = effect != nullptr ? *effect : DROPEFFECT_COPY;
    // What is not text, or a place that takes nothing, shows the no-drop effect.
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    if (data_ == nullptr || kind_ == 0 || !Alive()) return S_OK;
    if (dynamic_cast<DRAGSELOBJ*>(doc_->CurrentMode()) != nullptr &&
        !DragAutoScroll(doc_->CurrentMode(), POINT{point.x, point.y}))
        return S_OK;
    if (effect != nullptr) *effect = DropEffectFor(keyState, allowed);
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    if (Alive()) {
        if (auto* drag = dynamic_cast<DRAGSELOBJ*>(doc_->CurrentMode())) drag->EndMode();
        doc_->ClearStateFlags(kDocDragOver);
    }
    if (data_ != nullptr) data_->Release();
    data_ = nullptr;
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    const DWORD allowed = effect != nullptr ? *effect : DROPEFFECT_COPY;
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    if (data_ == nullptr || data == nullptr || !Alive()) {
        if (data_ != nullptr) data_->Release();
        data_ = nullptr;
        return E_FAIL;
    }
    // The new reference is taken before the old one is given back, because both pointers may name
    // the same object.
    data->AddRef();
    data_->Release();
    data_ = data;
    SetButtonTrackingFlag(false);
    doc_->ClearStateFlags(kDocDragOver);
    // The target keeps itself while the paste runs: a view closed meanwhile is noticed.
    AddRef();
    auto* drag = dynamic_cast<DRAGSELOBJ*>(doc_->CurrentMode());
    const bool dropped = drag != nullptr && drag->Drop(data, POINT{point.x, point.y});
    if (Alive()) {
        // The current mode is looked up again, since the paste may have changed it and the earlier
        // pointer could be stale.
        if (auto* still = dynamic_cast<DRAGSELOBJ*>(doc_->CurrentMode())) still->EndMode();
        if (dropped && !doc_->IsTextMode()) doc_->ResetModeStack();
    }
    data_->Release();
    data_ = nullptr;
    HRESULT result = E_FAIL;
    // The effect stays DROPEFFECT_NONE and the result E_FAIL unless the paste succeeded and the
    // view still lives, so a source hears of a move only in that case.
    if (dropped && Alive()) {
        SetFocus(view_->hwnd);
        doc_->InvalidateSelection(view_, 1);
        doc_->BumpChangeCount(true);
        if (effect != nullptr) *effect = DropEffectFor(keyState, allowed);
        result = S_OK;
    }
    // This may delete the target, so the result sits in a local and no member is read afterwards.
    Release();
    return result;
}

void RegisterDropTarget(DOC* doc, ViewWindow* view) {
    if (doc == nullptr || view == nullptr || view->hwnd == nullptr) return;
    auto* target = new CDropTarget(doc, view);
    // The count starts at 0 and this makes it 1, so the target outlives the registration call. If
    // the registration fails, the Release below brings the count back to 0 and the target deletes
    // itself.
    target->AddRef();
    RegisterDragDrop(view->hwnd, target); // the registration holds it until the view goes
    target->Release();
}

namespace {

const bool kDropTargetInstalled = [] {
    // The whole table is read, one entry replaced and the table written back, so the other entries
    // stay as they were. This runs when the constant is initialised, without a call from
    // elsewhere.
    INPUTSERVICES services = InputServices();
    services.registerDropTarget = RegisterDropTarget;
    SetInputServices(services);
    return true;
}();

} // namespace
