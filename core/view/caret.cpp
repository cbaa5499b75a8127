// The document's caret on the layer's caret, and the hooks through which the layout,
// the undo machinery and painting reach it.
#include "core/view/caret.h"

#include "core/document/doc.h"
#include "core/document/undolayout.h"
#include "core/layout/caret.h"
#include "core/layout/drawing.h"
#include "core/layout/viewwindow.h"
#include "core/view/selection.h"

#include <algorithm>

namespace {

// The layer's caret belongs to the thread: one visible flag for all documents, changed
// only by the document whose view owns the caret.
bool& CaretVisible() {
    static bool visible = false;
    return visible;
}

// Where the caret stands while its page is scrolled away.
constexpr int kOutOfSight = 0x8000;

bool OwnsCaret(DOC* doc) {
    return doc->TestStateFlags(kDocCaretExists) != 0;
}

// The active end's caret point in the view's device pixels.
POINT CaretPoint(ViewWindow* view, DocPosition& at) {
    view->ctx.Save();
    view->SetPageOrigin(at.pageIndex);
    POINT point{at.caretLeft, at.caretTop};
    LPtoDP(view->GetDC(), &point, 1);
    view->ctx.Restore();
    return point;
}

} // namespace

void DestroyDocumentCaret(DOC* doc) {
    if (doc == nullptr || !OwnsCaret(doc)) return;
    DestroyCaret();
    CaretVisible() = false;
    doc->ClearStateFlags(kDocCaretExists);
}

void ShowDocumentCaret(DOC* doc, bool visible) {
    if (doc == nullptr || visible == CaretVisible() || !OwnsCaret(doc)) return;
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr) return;
    CaretVisible() = visible;
    if (visible)
        ShowCaret(view->hwnd);
    else
        HideCaret(view->hwnd);
}

void PlaceDocumentCaret(DOC* doc) {
    if (doc == nullptr || !OwnsCaret(doc)) return;
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr || view->hwnd == nullptr) return;
    const bool visible = CaretVisible();
    if (visible) HideCaret(view->hwnd);
    DocPosition& active = doc->ActivePos();
    // The layer's caret takes device pixels: the point is mapped through the page's origin.
    if (!active.placed || view->PageVisibility(active.pageIndex) != 0) {
        SetCaretPos(kOutOfSight, kOutOfSight);
    } else {
        const POINT at = CaretPoint(view, active);
        SetCaretPos(at.x, at.y);
    }
    if (visible) ShowCaret(view->hwnd);
}

void CreateDocumentCaret(DOC* doc, bool show) {
    if (doc == nullptr) return;
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr || view->hwnd == nullptr || view->TestOptions(kViewInputOff)) return;
    DestroyDocumentCaret(doc);
    // A text mode wants the caret, and only the focused view shows one.
    if (doc->CurrentMode() == nullptr || !doc->IsTextMode() || !doc->IsStateFlag2()) return;
    DocPosition& active = doc->ActivePos();
    BLOCK* box = active.placed ? active.HitRun() : nullptr;
    if (box != nullptr && !box->IsRun()) active.placed = 0;
    if (!active.placed || box == nullptr) return;
    const int32_t height = ViewWindow::LogicalToDeviceY(view->GetDC(), box->Height()) -
                           ViewWindow::LogicalToDeviceY(view->GetDC(), 0);
    view->SetPageOrigin(active.pageIndex);
    // The border width is kept in logical units; the layer's caret takes device pixels.
    const int32_t width = ViewWindow::LogicalToDeviceX(view->GetDC(), view->borderWidth) -
                          ViewWindow::LogicalToDeviceX(view->GetDC(), 0);
    CreateCaret(view->hwnd, nullptr, std::max<int>(1, width), std::max(1, height));
    doc->SetStateFlags(kDocCaretExists);
    CaretVisible() = false;
    PlaceDocumentCaret(doc);
    if (show) {
        ShowCaret(view->hwnd);
        CaretVisible() = true;
    }
}

void HideCaretAndCursor(DOC* doc) {
    ShowDocumentCaret(doc, false);
    SetCursor(nullptr);
}

void RefreshCaret(DOC* doc, bool) {
    if (doc == nullptr) return;
    ShowDocumentCaret(doc, false);
    ViewWindow* view = ViewOf(doc);
    if (!doc->ActivePos().placed || view == nullptr) return;
    if (doc->HasTextSelection()) {
        doc->ScrollCaretIntoView(view, &CaretEnd(doc));
    } else {
        doc->ScrollCaretIntoView(view);
        PlaceDocumentCaret(doc);
    }
    doc->UpdateView(view, false, false);
}

void AfterCommandCaret(DOC* doc) {
    if (doc == nullptr || doc->HasTextSelection()) return;
    doc->OtherPos() = doc->ActivePos();
    if (!doc->ActivePos().placed) {
        DestroyDocumentCaret(doc);
    } else if (OwnsCaret(doc)) {
        PlaceDocumentCaret(doc);
        ShowDocumentCaret(doc, true);
    } else {
        CreateDocumentCaret(doc, true);
    }
}

void ShowCaretLocator(DOC* doc) {
    ViewWindow* view = doc != nullptr ? ViewOf(doc) : nullptr;
    if (view == nullptr || view->hwnd == nullptr || !doc->ActivePos().placed) return;
    doc->ScrollCaretIntoView(view, &doc->ActivePos());
    UpdateWindow(view->hwnd);
    const POINT centre = CaretPoint(view, doc->ActivePos());
    HDC dc = view->GetDC();
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    RECT ring{centre.x - 200, centre.y - 200, centre.x + 200, centre.y + 200};
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SetROP2(dc, R2_NOT);
    for (int step = 0; step < 10; ++step) {
        // Drawn with an inverting pen: the second stroke erases the first. Each ring is
        // put on the window before the pause so that it is seen.
        Arc(dc, ring.left, ring.top, ring.right, ring.bottom, 0, 0, 0, 0);
        GdiFlush();
        Sleep(100);
        Arc(dc, ring.left, ring.top, ring.right, ring.bottom, 0, 0, 0, 0);
        InflateRect(&ring, -20, -20);
    }
    RestoreDC(dc, saved);
}

// ----- the hooks

namespace {

void HookShowCaret(DOC* doc, bool show) {
    ShowDocumentCaret(doc, show);
}

void InstallCaret() {
    CARETHOOKS hooks = CaretHooks();
    hooks.createCaret = CreateDocumentCaret;
    hooks.destroyCaret = DestroyDocumentCaret;
    hooks.placeCaret = PlaceDocumentCaret;
    hooks.relocate = RelocatePosition;
    SetCaretHooks(hooks);
    UNDOLAYOUT layout{};
    layout.destroyCaret = DestroyDocumentCaret;
    layout.refreshCaret = RefreshCaret;
    SetUndoLayout(layout);
    SetShowCaretHook(HookShowCaret);
}

const bool kCaretInstalled = (InstallCaret(), true);

} // namespace
