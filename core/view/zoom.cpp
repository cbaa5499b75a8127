// Zoom: the twips step of the view's mapping from a zoom kind and the window's size,
// rounded to whole screen pixels; setting and re-applying it with the point at the centre
// kept in place; the reset to 100 percent at the first page.
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/boxes.h"
#include "core/layout/drawing.h"
#include "core/layout/viewwindow.h"

#include <algorithm>

namespace {

int DpiX() {
    return std::max<int>(1, ScreenResources().pixelsX);
}
// The floor of 1 matters because ComputeZoom divides by this value when it rounds the step.
int DpiY() {
    return std::max<int>(1, ScreenResources().pixelsY);
}

// width / room x dpi, one dpi more when the division leaves a remainder.
int64_t Fit(int64_t width, int64_t room, int dpi) {
    // Rounding up keeps the whole width inside the room. With width 12240, room 784 and dpi 96 the
    // quotient is 15 with a remainder, so the step is 15 x 96 + 96 = 1536, and 784 pixels then
    // show 12544 twips.
    return width / room * dpi + (width % room != 0 ? dpi : 0);
}

} // namespace

// The step is the number of twips mapped onto one logical inch of pixels, so 1440 is 100 percent
// and a larger step shows the document smaller. Display kind 0 overrides the request with 100
// percent.
void ViewWindow::ComputeZoom(int kind, int value, bool remember) {
    if (document != nullptr && document->DisplayKind() == 0) {
        kind = kZoomPercent;
        value = 100;
    }
    const int w = clientRect.right - clientRect.left, h = clientRect.bottom - clientRect.top;
    int64_t step = twipsStep;
    switch (kind) {
    case kZoomFitContent:
        // Sixteen pixels of the width are kept free; a window no wider than that keeps its step,
        // which also avoids a division by zero.
        if (w > 16) {
            int64_t content = 0;
            if (pageBox != nullptr && BoxIsLive(pageBox)) {
                RECT insets{};
                pageBox->Insets(document, insets);
                content = int64_t(pageBox->width) - insets.left - insets.right;
            } else {
                const PAGEMASTER* master =
                    document != nullptr ? document->FindPageMaster(u"") : nullptr;
                content = master != nullptr
                              ? int64_t(master->width) - master->marginLeft - master->marginRight
                              : PAGEMASTER::kDefaultWidth;
            }
            // Margins wider than the page make content negative; the floor of 1 then yields a step
            // of one dpi.
            step = Fit(std::max<int64_t>(content, 1), w - 16, DpiX());
        }
        break;
    case kZoomFitPage:
        if (w > 16) step = Fit(std::max(PageWidth(), 1), w - 16, DpiX());
        break;
    case kZoomWholePage: {
        const int64_t a = int64_t(DpiY()) * PageHeight() / std::max(h - 16, 1);
        const int64_t b = int64_t(DpiX()) * PageWidth() / std::max(w - 16, 1);
        // The larger step wins so that both height and width fit. A 12240 x 15840 page in an 816 x
        // 1016 window at 96 dpi gives 1520 by height and 1468 by width, hence 1520, which the
        // rounding below makes 1536.
        step = std::max(a, b);
        // A page that would come out below 25 percent is held at 5760; zero is tested first
        // because the step is a divisor.
        if (step <= 0 || 144000 / step < 25) step = 5760;
        break;
    }
    case kZoomStep:
        step = value;
        break;
    case kZoomPercent:
        // No percent below 1 exists: the step stays.
        if (value > 0) step = 144000 / value;
        break;
    case kZoomFitWidth:
        // Here value is the number of twips the window's width has to span: 12240 across 1020
        // pixels at 96 dpi gives 1152, or 125 percent.
        step = w > 0 ? int64_t(value) * DpiX() / w : 1;
        break;
    default:
        break;
    }
    // A percent has become a step by now, so it is kept as one and can be applied again with
    // rememberedStep as its value.
    zoomKind = kind == kZoomPercent ? kZoomStep : kind;
    // The step is a 16-bit word: at most 32767 (about 4.4 percent), at least one pixel.
    step = std::clamp<int64_t>(step, 0, 32767);
    if (remember) {
        rememberedStep = int16_t(step);
        rememberedKind = zoomKind;
    }
    const int dpi = DpiY();
    const int64_t rest = step % dpi;
    // Rounds to the nearest multiple of dpi, an exact half going down: at 96 dpi 1500 becomes 1536
    // and 1480 becomes 1440. Near the top, 32767 at 144 dpi rounds to 32832 and is taken back to
    // 32688.
    step = step - rest + (rest > dpi / 2 ? dpi : 0);
    if (step <= 0) step = dpi;
    if (step > 32767) step -= dpi;
    twipsStep = WORD(step);
    if (ctx.dc != nullptr) {
        SetWindowExtEx(ctx.dc, twipsStep, twipsStep, nullptr);
        SetViewportExtEx(ctx.dc, DpiX(), DpiY(), nullptr);
    }
}

void ViewWindow::SetZoomAndRedraw(int kind, int value, bool remember) {
    ComputeZoom(kind, value, remember);
    UpdateMetrics();
    UpdateScrollBars(this);
    SetRefreshFlag();
    if (hwnd != nullptr) InvalidateRect(hwnd, nullptr, TRUE);
}

// Mode 1 applies the given zoom, mode 2 goes back to the remembered one, and mode 3 spans value
// twips across the window without remembering it, so that a later mode 2 can return.
bool ViewWindow::SetZoom(int mode, int kind, int value) {
    DOC* doc = document;
    const bool active = doc != nullptr && doc->IsStateFlag2();
    if (active) doc->InvalidateSelection(this, 2);
    // The mode hears of the zoom first; its answer does not stop it.
    if (doc != nullptr && doc->CurrentMode() != nullptr)
        doc->CurrentMode()->BeforeScroll(1, mode, kind);
    // The point at the centre, in document coordinates.
    const int32_t centreY = VerticalPos() + clientHeight / 2;
    const int32_t centreX = scrollX + clientWidth / 2;
    switch (mode) {
    case 1:
        if (kind == kZoomFitWidth) value = 1440;
        if (kind == kZoomPercent && value == 100) {
            kind = kZoomStep;
            value = 1440;
        }
        SetZoomAndRedraw(kind, value, doc == nullptr || !doc->IsStateFlag8());
        break;
    case 2:
        // A fixed step does not depend on the window's size, so between two step zooms the scroll
        // bars alone are renewed; a fit kind is computed afresh.
        if (rememberedKind == kZoomStep && zoomKind == kZoomStep)
            UpdateScrollBars(this);
        else
            SetZoomAndRedraw(rememberedKind, rememberedStep, true);
        break;
    case 3:
        SetZoomAndRedraw(kZoomFitWidth, value, false);
        break;
    default:
        return false;
    }
    if (doc != nullptr && doc->FirstPage() != nullptr) {
        ScrollTo(1, centreY, centreX);
        PlaceDocCaret(doc);
        UpdateScrollBars(this);
    }
    if (active) doc->InvalidateSelection(this, 1);
    return true;
}

void ViewWindow::RepaintWindows(LONG displayKind, bool bars, bool resetColour) {
    if ((displayKind == 0 || displayKind == 1) && hwnd != nullptr) {
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    if (bars && resetColour) ScreenResources().offscreen.textColour = 0xFFFF;
    if (bars) {
        for (HWND w : {corner, vBar}) {
            // In Win32 a null handle would invalidate all windows, not none.
            if (w == nullptr) continue;
            InvalidateRect(w, nullptr, TRUE);
            UpdateWindow(w);
        }
    }
}

bool ViewWindow::ResetZoomAndLayout() {
    DOC* doc = document;
    if (doc != nullptr) {
        pageIndex = 0;
        selectedPage = 0;
        pageBox = doc->FirstPage();
        ctx.SetBox(pageBox);
    }
    SetZoomAndRedraw(kZoomStep, 1440, true);
    RepaintWindows(doc != nullptr ? doc->DisplayKind() : 1, true, true);
    if (doc != nullptr) {
        doc->LayoutFrame(-1, -1);
        doc->SetStateFlag(0x1000, true);
    }
    // Needed again because the layout ran after the update inside SetZoomAndRedraw.
    UpdateMetrics();
    if (pageBox != nullptr)
        ScrollTo(0, 0, 0);
    else if (doc != nullptr)
        doc->UpdateView(this, true, false);
    SetFlags(kViewFirstResetPending, false);
    return true;
}
