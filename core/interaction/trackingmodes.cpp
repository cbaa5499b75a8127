// The rectangle tracking modes (page margins, frame handles, frame moves) and the ruler.
#include "core/interaction/trackingmodes.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/layoutlinks.h"
#include "core/document/undoaction.h"
#include "core/foundation/uitext.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kStatusFrame = 3;
constexpr int kStatusMargins = 5;
constexpr int kCursorCross = 37;
// Far enough to never clamp a value the mode does not track.
constexpr int32_t kUnlimited = 0x3FFFFFFF;

// The high bit of GetKeyState means the key is down. The low bit is only a toggle state, so the
// mask leaves it out.
bool ShiftHeld() {
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

// Index 0 gives the first page, and so does a negative index, because the loop never runs. An
// index past the last page gives null.
DOCPAGE* PageByIndex(DOC* doc, int index) {
    DOCPAGE* page = doc != nullptr ? doc->FirstPage() : nullptr;
    for (int i = 0; page != nullptr && i < index; ++i)
        page = page->NextPage();
    return page;
}

// Which edges of a frame a handle moves; the corners keep the frame's proportions.
bool MovesLeft(int kind) {
    return kind == kTrackTopLeft || kind == kTrackLeft || kind == kTrackBottomLeft;
}
bool MovesRight(int kind) {
    return kind == kTrackTopRight || kind == kTrackRight || kind == kTrackBottomRight;
}
bool MovesTop(int kind) {
    return kind == kTrackTopLeft || kind == kTrackTop || kind == kTrackTopRight;
}
bool MovesBottom(int kind) {
    return kind == kTrackBottomLeft || kind == kTrackBottom || kind == kTrackBottomRight;
}
// A corner needs one edge on each axis: kTrackLeft moves no top or bottom and fails, as does
// kTrackMove, which moves no single edge.
bool IsCorner(int kind) {
    return (MovesLeft(kind) || MovesRight(kind)) && (MovesTop(kind) || MovesBottom(kind));
}

// The index of a page of the document (0 when it is not one of them).
int PageIndexOf(DOC* doc, const PAGE* wanted) {
    // The fallback 0 is also the first page's index, so a caller cannot tell a missing page from
    // the first one.
    int index = 0;
    for (DOCPAGE* page = doc != nullptr ? doc->FirstPage() : nullptr; page != nullptr;
         page = page->NextPage(), ++index)
        if (page == wanted) return index;
    return 0;
}

// The conversion uses whatever mapping the view's device context has at that moment, so the page
// origin must be set beforehand. Without a context the point comes back unchanged, still in client
// pixels.
POINT ClientToLogical(ViewWindow* view, POINT client) {
    HDC dc = view != nullptr ? view->GetDC() : nullptr;
    if (dc != nullptr) DPtoLP(dc, &client, 1);
    return client;
}

// The frame element's box: from the element's first box up the chain of parents to the box
// that stands for the element itself.
BLOCK* FrameBox(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* element = node != nullptr ? NodeLayoutElement(doc, node) : nullptr;
    if (element == nullptr) return nullptr;
    for (BLOCK* box = element->GetLayoutBox(); box != nullptr; box = box->Parent())
        if (box->Item() == element) return box;
    return nullptr;
}

// The element is looked up by its path each time it is needed, so no node is held while a drag
// runs.
IXMLDOMElementPtr FrameElement(DOC* doc, const std::u16string& xpath) {
    if (doc == nullptr || !doc->dom || xpath.empty()) return nullptr;
    return IXMLDOMElementPtr(SelectSingle(doc->dom, xpath.c_str()));
}

} // namespace

int32_t SnapToGrid(int32_t value, bool increase, int32_t step) {
    if (step <= 0) return value;
    // Negative values are mirrored with the direction reversed: -200 increased by step 144 becomes
    // -(200 decreased), which is -144.
    if (value < 0) return -SnapToGrid(-value, !increase, step);
    const int32_t remainder = value % step;
    // With step 144 the tolerance is 28. Value 200 is 56 past 144 and 88 short of 288, so it goes
    // up to 288 or down to 144.
    const int32_t tolerance = step / 5;
    const int32_t below = value - remainder;
    // Both tests are strict, so a distance equal to the tolerance still counts as close: with step
    // 144, 173 decreases to 144 but 172 decreases to 0.
    if (remainder > tolerance && step - remainder > tolerance)
        return increase ? below + step : below;
    // Close to a grid line: a whole step from that line.
    const int32_t nearest = remainder * 2 >= step ? below + step : below;
    // Stepping from the nearest line avoids a barely visible move: 280 lies 8 short of 288, so it
    // increases to 432 instead of 288, and decreases to 144.
    return increase ? nearest + step : nearest - step;
}

std::u16string TrackingStatusText(const char* key, const std::u16string& value) {
    // The texts come from string sets: replaced as text, never used as a printf format.
    std::u16string text = GetUIString(key);
    // Only the first "%s" is replaced, and the inserted value is not searched again.
    const size_t place = text.find(u"%s");
    if (place == std::u16string::npos) return text.empty() ? value : text + u" " + value;
    return text.replace(place, 2, value);
}

// The event runs host code before this returns, and that code may end the calling mode or close
// the document. Callers must check both again before they touch a member.
void FireTrackingStatus(DOC* doc, int kind, const std::u16string& text) {
    if (!DOC::IsAlive(doc)) return;
    EVENTARGS args;
    doc->FireEventArgs(kEventPositionChanging, args.FromIntAndText(UINT(kind), text.c_str()));
}

// ----- SELRECT

SELRECT::SELRECT(DOC* doc, const RECT* rectangle, int kind) : SELOBJ(doc), kind_(kind) {
    // A null rectangle leaves all edges at zero; RESIZEDFRAME passes null and fills in both
    // rectangles itself once it has found the frame's box.
    if (rectangle != nullptr) rect_ = *rectangle;
    initial_ = rect_;
    if (ViewWindow* view = ViewOf(doc)) {
        // The size of a device pixel in logical units sets the thickness of the overlay bars. It
        // is kept at 1 or more so that the bars never get zero thickness.
        pixelWidth_ = std::max<int32_t>(1, view->pixelWidth);
        pixelHeight_ = std::max<int32_t>(1, view->pixelHeight);
    }
}

HDC SELRECT::ViewContext() const {
    ViewWindow* view = ViewOf(Document());
    if (view == nullptr) return nullptr;
    // Setting the origin is a needed side effect: rect_ is in the coordinates of page_, and
    // without it the overlay would land on whichever page was mapped last.
    view->SetPageOrigin(page_);
    return view->GetDC();
}

// Drawing inverts, so one call shows the rectangle and the next removes it, provided rect_ has not
// changed in between.
void SELRECT::ToggleOverlay() {
    if (HDC dc = ViewContext()) DrawOverlay(dc, 0);
}

void SELRECT::BeginTrack(ViewWindow* view, POINT at, int page, int) {
    page_ = WORD(page < 0 ? 0 : page);
    // The header and footer edges have kinds above kTrackBottomRight and borrow the cursor of
    // kTrackTop.
    if (view != nullptr) view->SetCursorByArea(kind_ <= kTrackBottomRight ? kind_ : kTrackTop);
    // TrackPoint measures the whole drag from this point, so it must be in the same logical units
    // as the converted pointer position.
    start_ = at;
}

void SELRECT::DragTo(ViewWindow* view, POINT client) {
    if (view == nullptr) return;
    // The origin comes first because both the conversion of the pointer and the drawing below
    // depend on it.
    view->SetPageOrigin(page_);
    const POINT at = ClientToLogical(view, client);
    // This removes the old overlay, so it must run while rect_ still has the position that was
    // drawn.
    DrawOverlay(view->GetDC(), 0);
    // Starting from the current values lets TrackPoint leave an axis alone when the handle does
    // not move it.
    int32_t h = h_.current, v = v_.current;
    TrackPoint(at, h, v);
    // The host's status handler may end the mode, or the document's view.
    DOC* doc = Document();
    const ModeLife::Watch watch = life_.Watcher();
    MoveEdges(h, v);
    // When this returns early the mode may already be destroyed, so no member is read. The old
    // overlay is already gone from the view by then.
    if (ModeLife::Ended(watch) || !DOC::IsAlive(doc) || ViewOf(doc) != view) return;
    DrawOverlay(view->GetDC(), 0);
}

// The base only removes the overlay. It neither applies a change nor ends the mode; the derived
// modes override it for that.
void SELRECT::ButtonUp(ViewWindow*, int) {
    ToggleOverlay();
}

int SELRECT::RightClick(const ACTIVERECT&, POINT, BYTE) {
    return 7;
}

void SELRECT::ViewAttached(ViewWindow*) {
    ToggleOverlay();
}

// Each bar is one device pixel thick and lies inside the rectangle. Inverting twice restores the
// image, so the same call draws and erases. Where two bars cross at a corner the pixels are
// inverted twice and look unchanged.
void SELRECT::DrawOverlay(HDC dc, int) {
    if (dc == nullptr) return;
    const int32_t width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
    const int saved = SaveDC(dc);
    SetROP2(dc, R2_NOT);
    PatBlt(dc, rect_.left, rect_.top, width, pixelHeight_, DSTINVERT);
    PatBlt(dc, rect_.left, rect_.bottom - pixelHeight_, width, pixelHeight_, DSTINVERT);
    PatBlt(dc, rect_.left, rect_.top, pixelWidth_, height, DSTINVERT);
    PatBlt(dc, rect_.right - pixelWidth_, rect_.top, pixelWidth_, height, DSTINVERT);
    RestoreDC(dc, saved);
}

int32_t SELRECT::Snap(int32_t value, bool increase) const {
    return SnapToGrid(value, increase, ShiftHeld() ? 14 : 144);
}

// ----- SELPAGEMARGINS

SELPAGEMARGINS::SELPAGEMARGINS(DOC* doc, const RECT& area, int kind, int page)
    : SELRECT(doc, &area, kind) {
    // The page is set here as well as in BeginTrack, so an overlay drawn before the press is
    // already mapped to the right page.
    page_ = WORD(page < 0 ? 0 : page);
    if (ViewWindow* view = ViewOf(doc)) {
        pageWidth_ = view->PageWidth();
        pageHeight_ = view->PageHeight();
    }
    // The tracked value is the margin's width, measured from the page edge on its own side. On a
    // page 12240 wide with the area from 1440 to 10800, the right margin starts at 1440 and may
    // grow to 10800, where it meets the left edge.
    switch (kind) {
    case kTrackTop:
    case kTrackHeaderEdge:
        // The fields are filled in the order current, start, lower, upper. The upper limit keeps
        // the top edge from passing the bottom one.
        v_ = {area.top, area.top, 1, area.bottom};
        break;
    case kTrackLeft:
        h_ = {area.left, area.left, 1, area.right};
        break;
    case kTrackRight:
        h_.start = h_.current = pageWidth_ - area.right;
        h_.lower = 1;
        h_.upper = pageWidth_ - area.left;
        break;
    case kTrackBottom:
    case kTrackFooterEdge:
        v_.start = v_.current = pageHeight_ - area.bottom;
        v_.lower = 1;
        v_.upper = pageHeight_ - area.top;
        break;
    default:
        break;
    }
}

void SELPAGEMARGINS::TrackPoint(POINT at, int32_t& horizontal, int32_t& vertical) {
    // Offsets are taken from the press point and not from the previous move, so a drag that was
    // stopped by a limit follows the pointer again without drift.
    const int32_t dx = at.x - start_.x, dy = at.y - start_.y;
    switch (kind_) {
    case kTrackTop:
    case kTrackHeaderEdge:
        vertical = v_.start + dy;
        break;
    case kTrackLeft:
        horizontal = h_.start + dx;
        break;
    case kTrackRight:
        // Moving right narrows the right margin, hence the minus: a start of 1440 and a drag of
        // 200 give 1240.
        horizontal = h_.start - dx;
        break;
    case kTrackBottom:
    case kTrackFooterEdge:
        vertical = v_.start - dy;
        break;
    default:
        break;
    }
}

void SELPAGEMARGINS::MoveEdges(int32_t horizontal, int32_t vertical) {
    const bool horizontalKind = kind_ == kTrackLeft || kind_ == kTrackRight;
    if (horizontalKind)
        h_.current = h_.Clamp(horizontal);
    else
        v_.current = v_.Clamp(vertical);
    const int32_t h = h_.current, v = v_.current;
    switch (kind_) {
    case kTrackTop:
    case kTrackHeaderEdge:
        rect_.top = v;
        break;
    case kTrackLeft:
        rect_.left = h;
        break;
    case kTrackRight:
        // The margin width is turned back into a page coordinate: 1240 on a page 12240 wide puts
        // the edge at 11000.
        rect_.right = pageWidth_ - h;
        break;
    case kTrackBottom:
    case kTrackFooterEdge:
        rect_.bottom = pageHeight_ - v;
        break;
    default:
        return;
    }
    DOC* doc = Document();
    // The status goes out last because the host's handler may end this mode; nothing after it uses
    // a member.
    FireTrackingStatus(
        doc, kStatusMargins,
        TrackingStatusText("ResizeMargins", LengthText(doc, horizontalKind ? h : v)));
}

void SELPAGEMARGINS::ButtonUp(ViewWindow* view, int) {
    ToggleOverlay();
    // Ending destroys the mode: what the change needs is kept aside first.
    DOC* doc = Document();
    const int kind = kind_;
    const int page = page_;
    DOC::MarginsRequest request;
    // The request takes all four margins as distances from their own page edges, so right and
    // bottom are converted from coordinates.
    request.oldLeft = initial_.left;
    request.oldTop = initial_.top;
    request.oldRight = pageWidth_ - initial_.right;
    request.oldBottom = pageHeight_ - initial_.bottom;
    request.newLeft = rect_.left;
    request.newTop = rect_.top;
    request.newRight = pageWidth_ - rect_.right;
    request.newBottom = pageHeight_ - rect_.bottom;
    const ModeLife::Watch watch = life_.Watcher();
    // An empty text clears the measure the host was showing during the drag.
    FireTrackingStatus(doc, kStatusMargins, u"");
    if (ModeLife::Ended(watch) || !DOC::IsAlive(doc)) return;
    EndMode();
    // The kind is read from its local copy, since the mode is gone by now.
    if (kind == kTrackHeaderEdge || kind == kTrackFooterEdge || !DOC::IsAlive(doc)) return;
    // The page is found by its index only now, so no page pointer is held across the event and the
    // end of the mode.
    const DOCPAGE* shown = PageByIndex(doc, page);
    // This handle stays in scope until SetMargins returns, which keeps the text that request.name
    // points to in place. A page without a master name passes null.
    const STRHANDLE master = shown != nullptr ? shown->masterName : STRHANDLE();
    request.name = master.IsEmpty() ? nullptr : master.Text();
    doc->SetMargins(request);
    // Changing the margins may close the document or replace its view, so the pointer is compared
    // with the current view before it is used.
    if (view != nullptr && DOC::IsAlive(doc) && ViewOf(doc) == view) view->SetZoom(2, 100, 0);
}

// ----- RESIZEDFRAME

RESIZEDFRAME::RESIZEDFRAME(DOC* doc, const std::u16string& frameXPath, int kind)
    : SELRECT(doc, nullptr, kind), xpath_(frameXPath) {
    IXMLDOMElementPtr element = FrameElement(doc, xpath_);
    BLOCK* box = element ? FrameBox(doc, element) : nullptr;
    if (box == nullptr) {
        // Nothing to track: every value stays where it is.
        h_ = {0, 0, 0, 0};
        v_ = {0, 0, 0, 0};
        return;
    }
    RECT outer{};
    box->OuterRect(outer);
    rect_ = initial_ = outer;
    // A box without a parent falls back to its own rectangle as the limit.
    parent_ = rect_;
    if (BLOCK* parent = box->Parent()) parent->ContentRect(doc, parent_);
    // A frame's parent column ends where its flowing content ends, while the frame may stand
    // anywhere on the page's body; and a frame already reaching beyond its parent is never
    // pulled back by the mere press on a handle.
    if (PAGE* page = box->OwningPage()) {
        // The overlay is drawn on the frame's page until a drag names another.
        page_ = WORD(PageIndexOf(doc, page));
        RECT body{};
        page->ContentRect(doc, body);
        parent_.bottom = std::max(parent_.bottom, body.bottom);
    }
    parent_.left = std::min(parent_.left, rect_.left);
    parent_.top = std::min(parent_.top, rect_.top);
    parent_.right = std::max(parent_.right, rect_.right);
    parent_.bottom = std::max(parent_.bottom, rect_.bottom);
    const int32_t width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
    // The tracked values mean different things by kind: for a move they are the frame's left and
    // top position, for a handle its width and height.
    if (kind == kTrackMove) {
        h_.start = rect_.left;
        v_.start = rect_.top;
    } else {
        h_.start = width;
        v_.start = height;
    }
    // The axis a handle does not track keeps its start value: the status shows the size.
    h_.current = h_.start;
    v_.current = v_.start;
    // Zero means that the proportions are free. It is used for side handles and moves, and for a
    // frame of zero height, which would otherwise be a divisor.
    aspect_ = height != 0 && IsCorner(kind) ? float(width) / float(height) : 0.0f;
    // The limits keep the frame inside its parent's content. They are measured on the same
    // origin as the values (the page), so a parent away from the page's corner counts.
    h_.upper = v_.upper = kUnlimited;
    h_.lower = v_.lower = 1;
    if (kind == kTrackMove) {
        h_.lower = parent_.left;
        v_.lower = parent_.top;
        // The limit applies to the left edge, so the frame's width is taken off: a parent ending
        // at 10000 lets a frame 3000 wide start at 7000 at most.
        h_.upper = parent_.right - width;
        v_.upper = parent_.bottom - height;
    }
    // A handle keeps the opposite edge fixed, so the largest size is the distance from that edge
    // to the parent's border on the dragged side.
    if (MovesLeft(kind)) h_.upper = rect_.right - parent_.left;
    if (MovesRight(kind)) h_.upper = parent_.right - rect_.left;
    if (MovesTop(kind)) v_.upper = rect_.bottom - parent_.top;
    if (MovesBottom(kind)) v_.upper = parent_.bottom - rect_.top;
    // A parent smaller than the frame: the frame may not move at all on that axis.
    h_.lower = std::min(h_.lower, h_.upper);
    v_.lower = std::min(v_.lower, v_.upper);
}

void RESIZEDFRAME::TrackPoint(POINT at, int32_t& horizontal, int32_t& vertical) {
    const int32_t dx = at.x - start_.x, dy = at.y - start_.y;
    if (kind_ == kTrackMove || MovesRight(kind_)) horizontal = h_.start + dx;
    // Dragging the left edge to the left gives a negative dx and must widen the frame, hence the
    // subtraction.
    if (MovesLeft(kind_)) horizontal = h_.start - dx;
    if (kind_ == kTrackMove || MovesBottom(kind_)) vertical = v_.start + dy;
    if (MovesTop(kind_)) vertical = v_.start - dy;
    // The axis that asks for the larger frame wins. With aspect 2 and a frame of 3000 by 1500, a
    // bottom right drag of 200 and 300 gives 3200 by 1800; 3200 is below 3600, so the width
    // becomes 3600. A drag of 600 and 100 gives 3600 by 1600, and the height becomes 1800.
    if (aspect_ != 0) {
        const int32_t d = int32_t(aspect_ * float(vertical));
        if (horizontal < d)
            horizontal = d;
        else
            vertical = int32_t(float(horizontal) / aspect_);
    }
}

void RESIZEDFRAME::MoveEdges(int32_t horizontal, int32_t vertical) {
    h_.current = h_.Clamp(horizontal);
    v_.current = v_.Clamp(vertical);
    const int32_t h = h_.current, v = v_.current;
    if (kind_ == kTrackMove) {
        // Each move starts again from the initial rectangle, so the offset is absolute and the
        // size cannot change through repeated moves.
        rect_ = initial_;
        OffsetRect(&rect_, h - initial_.left, v - initial_.top);
    } else {
        // The edge is placed from the fixed opposite one: an initial right edge of 5000 and a
        // width of 3600 put the left edge at 1400.
        if (MovesLeft(kind_)) rect_.left = initial_.right - h;
        if (MovesRight(kind_)) rect_.right = initial_.left + h;
        if (MovesTop(kind_)) rect_.top = initial_.bottom - v;
        if (MovesBottom(kind_)) rect_.bottom = initial_.top + v;
    }
    DOC* doc = Document();
    std::u16string text = u"x: " + LengthText(doc, h) + u" y: " + LengthText(doc, v);
    FireTrackingStatus(doc, kStatusFrame, text);
}

void RESIZEDFRAME::ApplyFrame() {
    DOC* doc = Document();
    // A press without a drag leaves the rectangles equal and so creates no undo step.
    if (EqualRect(&rect_, &initial_)) return;
    IXMLDOMElementPtr element = FrameElement(doc, xpath_);
    if (!element) return;
    UndoGroupScope scope(doc, kind_ == kTrackMove ? "MoveFrameUs" : "ResizeFrameUs", true);
    auto set = [&](const WCHAR* name, int32_t twips) {
        doc->SetAttribute(element, name, _variant_t(LengthText(doc, twips).c_str()));
    };
    // The attributes hold positions relative to parent_, not to the page: a left edge at 2000 with
    // parent_ starting at 1440 is written as 560.
    if (rect_.left != initial_.left) set(u"left", rect_.left - parent_.left);
    if (rect_.top != initial_.top) set(u"top", rect_.top - parent_.top);
    const int32_t height = rect_.bottom - rect_.top, width = rect_.right - rect_.left;
    // Only values that changed are written. A move sets just left and top, while the left handle
    // sets left and width.
    if (height != initial_.bottom - initial_.top) set(u"height", height);
    if (width != initial_.right - initial_.left) set(u"width", width);
}

void RESIZEDFRAME::ButtonUp(ViewWindow* view, int page) {
    if (view != nullptr) view->SetPageOrigin(page);
    ToggleOverlay();
    // Changing the document can itself end this mode, so the watch is taken before the attributes
    // are written and decides whether EndMode may still be called.
    const ModeLife::Watch watch = life_.Watcher();
    ApplyFrame();
    if (!ModeLife::Ended(watch)) EndMode();
}

void RESIZEDFRAME::EndMode() {
    // The flag is set first, because ending the mode destroys it and Document() could no longer be
    // asked.
    if (ViewWindow* view = ViewOf(Document())) view->SetRefreshFlag();
    SELRECT::EndMode();
}

void RESIZEDFRAME::DrawOverlay(HDC dc, int flags) {
    if (dc == nullptr) return;
    const int saved = SaveDC(dc);
    SELRECT::DrawOverlay(dc, flags);
    RestoreDC(dc, saved);
}

// ----- MOVEDFRAME

MOVEDFRAME::MOVEDFRAME(DOC* doc, const std::u16string& frameXPath)
    : RESIZEDFRAME(doc, frameXPath, kTrackMove) {}

int MOVEDFRAME::Click(const ACTIVERECT&, POINT) {
    return 3;
}

int MOVEDFRAME::RightClick(const ACTIVERECT&, POINT, BYTE) {
    return 1;
}

void MOVEDFRAME::Apply() {
    DOC* doc = Document();
    ViewWindow* view = ViewOf(doc);
    // This may destroy the mode, so from here on only the local document pointer is used. The view
    // is fetched again too, since applying the change may replace it.
    ButtonUp(view, view != nullptr ? view->GetPageIndex() : 0);
    if (!DOC::IsAlive(doc)) return;
    // The current mode is now whichever one followed the move, and that one is attached to the
    // view.
    if (SELOBJ* now = doc->CurrentMode(); now != nullptr && ViewOf(doc) != nullptr)
        now->AttachView(ViewOf(doc), true);
}

bool MOVEDFRAME::Command(int code, LPARAM) {
    // Keys step from the current position, and MoveEdges clamps the result. A frame at 1500 goes
    // right to 1584 or left to 1440; with Shift held it goes to 1512 or 1484.
    int32_t h = h_.current, v = v_.current;
    switch (code) {
    case VCMD_LEFT:
        h = Snap(h, false);
        break;
    case VCMD_RIGHT:
        h = Snap(h, true);
        break;
    case VCMD_UP:
        v = Snap(v, false);
        break;
    case VCMD_DOWN:
        v = Snap(v, true);
        break;
    case VCMD_ENTER:
        // Applying ends the mode, so the method returns at once without touching a member.
        Apply();
        return true;
    default:
        return true;
    }
    DOC* doc = Document();
    ViewWindow* view = ViewOf(doc);
    // The view is detached before rect_ changes and attached again only after scrolling and
    // repainting, so the overlay is not tied to an outdated position.
    if (view != nullptr) AttachView(view, false);
    const ModeLife::Watch watch = life_.Watcher();
    MoveEdges(h, v);
    if (ModeLife::Ended(watch) || !DOC::IsAlive(doc) || view == nullptr || ViewOf(doc) != view)
        return false;
    // The frame leaving the visible area takes the view along in the direction of the move.
    if (code == VCMD_DOWN) view->ScrollToShowBottom(page_, rect_.bottom);
    if (code == VCMD_UP) view->ScrollToShowTop(page_, rect_.top);
    if (code == VCMD_RIGHT) view->ScrollToShowRight(view->PageWidth(), rect_.right);
    if (code == VCMD_LEFT) view->ScrollToShowLeft(0, rect_.left);
    // UpdateWindow handles a pending paint at once, so the scrolled area is up to date before the
    // view is attached again.
    UpdateWindow(view->hwnd);
    AttachView(view, true);
    return false;
}

// A query from the view commits the move, unlike the base version, which only answers true. The
// mode may be gone afterwards.
bool MOVEDFRAME::ViewQuery() {
    Apply();
    return true;
}

void MOVEDFRAME::Paint(ViewWindow*, PAINTCTX* ctx) {
    // Painting the page wipes the inverted bars, so they are drawn again into the context being
    // painted.
    if (View() != nullptr && ctx != nullptr && ctx->dc != nullptr) DrawOverlay(ctx->dc, 0);
}

// ----- SELECTOBJECTS and SELRULER

int SELECTOBJECTS::Click(const ACTIVERECT&, POINT) {
    return 1;
}

int SELECTOBJECTS::RightClick(const ACTIVERECT&, POINT, BYTE) {
    return 3;
}

namespace {

// The documents whose host status is emptied when their timer runs out, by their live
// handles: a document closed meanwhile (or another made in its memory) hears nothing.
std::vector<std::pair<UINT_PTR, LIVEHANDLE>>& PendingStatusClears() {
    static std::vector<std::pair<UINT_PTR, LIVEHANDLE>> pending;
    return pending;
}

void CALLBACK ClearRulerStatus(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer from SetTimer repeats until it is killed, so this makes it fire once.
    KillTimer(nullptr, id);
    auto& pending = PendingStatusClears();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->first != id) continue;
        // The handle is copied and the entry erased before the event is sent. The host's handler
        // may end another ruler, whose new entry could move the vector's contents and invalidate
        // the iterator.
        const LIVEHANDLE handle = it->second;
        pending.erase(it);
        if (DOC::IsAlive(handle)) FireTrackingStatus(DOC::FromHandle(handle), kStatusFrame, u"");
        return;
    }
}

} // namespace

SELRULER::SELRULER(DOC* doc) : SELECTOBJECTS(doc) {
    if (ViewWindow* view = ViewOf(doc)) view->SetCursorType(kCursorCross, true);
}

SELRULER::~SELRULER() {
    // The UI thread never waits: a timer empties the status.
    DOC* doc = Document();
    if (doc == nullptr) return;
    // SetTimer returns 0 on failure; then nothing is queued and the last length stays in the
    // host's status.
    if (const UINT_PTR id = SetTimer(nullptr, 0, kRulerStatusDelay, ClearRulerStatus))
        PendingStatusClears().emplace_back(id, doc->Handle());
}

void SELRULER::BeginTrack(ViewWindow* view, POINT at, int, int) {
    start_ = current_ = at;
    line_ = RECT{at.x, at.y, at.x, at.y};
    if (view != nullptr) view->SetCursorType(kCursorCross, true);
}

void SELRULER::DragTo(ViewWindow* view, POINT client) {
    // A repeated mouse message at the same point is dropped, which avoids needless flicker and
    // status events.
    if (view == nullptr || (client.x == current_.x && client.y == current_.y)) return;
    HDC dc = view->GetDC();
    // The old line must be erased before line_ changes, as only the same line drawn again restores
    // the image.
    if (drawn_) DrawOverlay(dc, 0);
    current_ = client;
    const POINT at = ClientToLogical(view, client);
    line_ = RECT{start_.x, start_.y, at.x, at.y};
    DOC* doc = Document();
    const ModeLife::Watch watch = life_.Watcher();
    UpdateStatus();
    // After an early return the ruler may no longer exist. The old line was already erased, so
    // none is left on the view.
    if (ModeLife::Ended(watch) || !DOC::IsAlive(doc) || ViewOf(doc) != view) return;
    DrawOverlay(dc, 0);
}

void SELRULER::DrawOverlay(HDC dc, int) {
    if (dc == nullptr) return;
    const int saved = SaveDC(dc);
    SetROP2(dc, R2_NOT);
    // R2_NOT ignores the pen's colour. The width of 1 matters, because dashed styles of CreatePen
    // work only with thin pens.
    HPEN pen = CreatePen(PS_DASHDOT, 1, 0);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, line_.left, line_.top, nullptr);
    LineTo(dc, line_.right, line_.bottom);
    // The old pen goes back first, since a pen still selected into a device context must not be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
    RestoreDC(dc, saved);
    // Each drawing switches between shown and erased, and this flag records which one holds.
    drawn_ = !drawn_;
}

int32_t SELRULER::Length() const {
    // The squares are computed as doubles because a distance of 50000 squared already exceeds 32
    // bits. Offsets of 1000 and 1000 give 1414, with the fraction cut off.
    const double dx = double(line_.right) - line_.left, dy = double(line_.bottom) - line_.top;
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

void SELRULER::UpdateStatus() {
    DOC* doc = Document();
    FireTrackingStatus(doc, kStatusFrame,
                       TrackingStatusText("Distance", LengthText(doc, Length())));
}

// Releasing the button ends the ruler without changing the document. The last length stays
// readable until the timer started by the destructor clears it.
void SELRULER::ButtonUp(ViewWindow*, int) {
    EndMode();
}

void SELRULER::EndMode() {
    // The line goes with the ruler instead of staying behind on the window's image.
    if (drawn_) {
        if (ViewWindow* view = ViewOf(Document())) DrawOverlay(view->GetDC(), 0);
    }
    SELOBJ::EndMode();
}
