// The barcode creation mode.
#include "core/interaction/barcodemode.h"

#include "core/document/doc.h"
#include "core/layout/viewwindow.h"

#include <cstdlib>

namespace {

constexpr int kCursorCross = 37;
constexpr int kCursorObjectArrow = 2;

} // namespace

// Works in device pixels so that the lines are one pixel wide under any mapping. Inverting is its
// own undo: a second call with the same rectangle and mapping removes the outline, which is how
// CREATEBC moves and erases it.
void DrawInvertedRect(HDC dc, const RECT& rectangle) {
    if (dc == nullptr || rectangle.right == rectangle.left || rectangle.bottom == rectangle.top)
        return;
    POINT corners[2] = {{rectangle.left, rectangle.top}, {rectangle.right, rectangle.bottom}};
    LPtoDP(dc, corners, 2);
    int left = std::min(corners[0].x, corners[1].x), right = std::max(corners[0].x, corners[1].x);
    int top = std::min(corners[0].y, corners[1].y), bottom = std::max(corners[0].y, corners[1].y);
    // At least two pixels each way keep opposite edges apart and height - 2 from going negative.
    if (bottom - top < 2) bottom = top + 2;
    if (right - left < 2) right = left + 2;
    const int saved = SaveDC(dc);
    SetROP2(dc, R2_NOT);
    // The corners are already in pixels, so the mapping and origins are reset; RestoreDC brings
    // them back.
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    const int width = right - left, height = bottom - top;
    // The four strips share no pixel, since a corner inverted twice would vanish. For 10 by 5 at
    // the origin, top and bottom cover x 0 to 8, the left edge y 1 to 3, and the right edge x 9
    // with y 0 to 4.
    PatBlt(dc, left, top, width - 1, 1, DSTINVERT);
    PatBlt(dc, left, bottom - 1, width - 1, 1, DSTINVERT);
    PatBlt(dc, left, top + 1, 1, height - 2, DSTINVERT);
    PatBlt(dc, right - 1, top, 1, height, DSTINVERT);
    RestoreDC(dc, saved);
}

CREATEBC::CREATEBC(DOC* doc) : SELOBJ(doc) {
    if (ViewWindow* view = ViewOf(doc)) view->SetCursorType(kCursorCross, true);
}

CREATEBC::~CREATEBC() {
    DOC* doc = Document();
    // The document may have gone before the mode, so this comes before its view is asked for.
    if (!DOC::IsAlive(doc)) return;
    if (ViewWindow* view = ViewOf(doc)) view->SetCursorType(kCursorObjectArrow, true);
}

int CREATEBC::Click(const ACTIVERECT&, POINT) {
    return 1;
}

void CREATEBC::BeginTrack(ViewWindow*, POINT at, int, int) {
    // Equal points mean that no outline has been drawn yet; DragTo reads them that way.
    start_ = current_ = at;
    rect_ = RECT{at.x, at.y, at.x, at.y};
}

void CREATEBC::DragTo(ViewWindow* view, POINT client) {
    if (!ButtonTrackingFlag() || view == nullptr) return;
    // Erases the old outline while rect_ still holds it; after the change below its pixels could
    // not be inverted back.
    if (current_.x != start_.x || current_.y != start_.y) DrawRect(view);
    POINT at = client;
    if (HDC dc = view->GetDC()) DPtoLP(dc, &at, 1);
    current_ = at;
    rect_ = RECT{start_.x, start_.y, at.x, at.y};
    // A start at x 1000 and a pointer at 1050 give a right edge of 1144.
    if (std::abs(rect_.right - rect_.left) < minimum_) rect_.right = rect_.left + minimum_;
    if (std::abs(rect_.bottom - rect_.top) < minimum_) rect_.bottom = rect_.top + minimum_;
    Constrain(view);
    DrawRect(view);
    SetView(view);
}

void CREATEBC::ButtonUp(ViewWindow* view, int) {
    // A plain click or a straight line inserts nothing and leaves the mode running. Finish ends
    // the mode, so no member may be touched after it.
    if (ButtonTrackingFlag() && current_.x != start_.x && current_.y != start_.y)
        Finish(view, nullptr);
}

int CREATEBC::RightClick(const ACTIVERECT&, POINT, BYTE) {
    return 3;
}

void CREATEBC::EndMode() {
    SetButtonTrackingFlag(false);
    DOC* doc = Document();
    // The drawn outline goes with the mode.
    if (ViewWindow* view = View(); view != nullptr && current_.x != start_.x) DrawRect(view);
    if (doc != nullptr)
        doc->ResetModeStack(); // destroys this mode
    else
        delete this;
}

void CREATEBC::ViewAttached(ViewWindow* view) {
    if (current_.x != start_.x || current_.y != start_.y) DrawRect(view);
}

void CREATEBC::DrawRect(ViewWindow* view) {
    if (view != nullptr) DrawInvertedRect(view->GetDC(), rect_);
}

void CREATEBC::Constrain(ViewWindow* view) {
    int32_t width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
    if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        const int32_t side = std::max(width, height);
        rect_.right = rect_.left + side;
        rect_.bottom = rect_.top + side;
        // Kept in step so that the page limit below sees the side of the square: 300 by 200
        // becomes 300 by 300.
        width = side;
    }
    const int32_t pageWidth = view != nullptr ? view->PageWidth() : 0;
    if (pageWidth > 0 && width > pageWidth) rect_.right = rect_.left + pageWidth;
}

bool CREATEBC::Finish(ViewWindow* view, const RECT* rectangle) {
    if (rectangle != nullptr) rect_ = *rectangle;
    if (std::abs(rect_.right - rect_.left) < minimum_) {
        // A rectangle drawn leftwards stays so: left 1000 and right 950 give a left of 950 + 144 =
        // 1094.
        if (rect_.right >= rect_.left)
            rect_.right = rect_.left + minimum_;
        else
            rect_.left = rect_.right + minimum_;
    }
    if (std::abs(rect_.bottom - rect_.top) < minimum_) {
        if (rect_.bottom >= rect_.top)
            rect_.bottom = rect_.top + minimum_;
        else
            rect_.top = rect_.bottom + minimum_;
    }
    DOC* doc = Document();
    if (view != nullptr && View() == view) DrawRect(view); // the outline goes
    ClearView();
    // Taken before the insertion, because afterwards the mode, and life_ with it, may no longer
    // exist.
    const ModeLife::Watch watch = life_.Watcher();
    const bool inserted = doc != nullptr && doc->InsertBarcode(rect_);
    // Ended while the insertion ran (a host's handler): the stack was already dealt with.
    if (ModeLife::Ended(watch)) return inserted;
    if (inserted) {
        AfterCreate();
        return true;
    }
    // Nothing was inserted: the mode goes and the view shows the document as it stands.
    if (!DOC::IsAlive(doc)) return false;
    doc->ResetModeStack();
    // Only locals are used once the stack is reset, and view must still be the document's view to
    // be updated.
    if (view != nullptr && ViewOf(doc) == view) doc->UpdateView(view, true, false);
    return false;
}

void CREATEBC::AfterCreate() {
    // Held in a local because ResetModeStack destroys this mode and the relayout after it still
    // needs the document.
    DOC* doc = Document();
    if (!DOC::IsAlive(doc)) return;
    ViewWindow* view = ViewOf(doc);
    if (SELOBJ* current = doc->CurrentMode()) current->ClearView();
    if (view != nullptr) doc->InvalidateSelection(view, 1);
    // The stack goes with this mode: the default mode takes over, nothing beneath is lost.
    doc->ResetModeStack();
    doc->RelayoutFromMarks();
}
