// Temporary bodies of what the view object, scrolling and zoom provide, until that work
// lands (this file goes then).
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/doclayout.h"
#include "core/layout/viewwindow.h"
#include "core/view/windowclasses.h"

namespace {

bool HookHasView(DOC* doc) {
    return doc->viewWindow != nullptr;
}

void HookDrawFreshLine(DOC* doc, LINE*) {
    // An end of the selection is reported only when there is a text selection and that end has
    // been placed.
    const bool selection = doc->HasTextSelection();
    doc->DrawFreshLine(selection && doc->ActivePos().placed, selection && doc->OtherPos().placed);
}

} // namespace

// Without a window, or when GetDC gives nothing, the view is built without a device context and
// its mapping and text modes are not set.
ViewWindow::ViewWindow(DOC* doc, HWND window) : document(doc), hwnd(window) {
    ctx.Init();
    if (HDC dc = window != nullptr ? ::GetDC(window) : nullptr) {
        ctx.SetDC(dc);
        ctx.Attach(this);
        ApplyMapping(ctx.dc);
        SetTextAlign(ctx.dc, TA_BASELINE);
        SetBkMode(ctx.dc, TRANSPARENT);
        hotSpots.viewDC = ctx.dc;
    }
    if (doc != nullptr) {
        // Starts from the present hooks, so the entries not set here are kept. Both functions get
        // the document as an argument, so the same pair serves each view.
        LAYOUTHOOKS hooks = LayoutHooks();
        hooks.hasView = HookHasView;
        hooks.drawFreshLine = HookDrawFreshLine;
        SetLayoutHooks(hooks);
    }
    RefreshPageBox();
}

ViewWindow::~ViewWindow() {
    // The back pointers are cleared only where they still name this view; another view that has
    // taken its place in the document or the offscreen buffer stays registered.
    if (document != nullptr && document->viewWindow == this) document->viewWindow = nullptr;
    SCREENRESOURCES& s = ScreenResources();
    if (s.offscreen.view == this) s.offscreen.view = nullptr;
    hwnd = nullptr;
    ctx.DetachDC();
}

void ViewWindow::UpdateMetrics() {}

LRESULT ViewWindow::ScrollCommand(int, int32_t) {
    return 0;
}

bool ViewWindow::ResetZoomAndLayout() {
    SetFlags(kViewFirstResetPending, false);
    return true;
}

void UpdateScrollBars(ViewWindow*) {}

void ScrollFromBar(ViewWindow*, bool, WPARAM) {}

bool& ScrollActionFlag() {
    static bool flag = false;
    return flag;
}

void DOC::InvalidateSelection(ViewWindow* view, int code) {
    // The mode hears of the change only when the document has a page. kDocState2 follows the code:
    // 1 sets it and requests an update, any other code clears it.
    if (CurrentMode() != nullptr && FirstPage() != nullptr) CurrentMode()->ViewChanged(view, code);
    SetStateFlag(kDocState2, code == 1);
    if (code == 1) UpdateView(view, true, false);
}

void DOC::OnFrameActivated(bool) {}

bool ViewWindow::SetZoom(int, int, int) {
    return true;
}
