// The view's mouse, wheel, key and character messages. The handlers decide nothing about
// editing: they find the page and the hot spot under the mouse, ask the current mode what
// a click means and act on its answer (push, replace or end a mode, run a hot spot's
// action, start tracking); keys go to the mode unchanged and characters become view
// commands.
#include "core/view/viewinput.h"

#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/caret.h"
#include "core/layout/preview.h"
#include "core/view/commands.h"
#include "core/view/idlethread.h"
#include "core/view/inputservices.h"
#include "core/view/tooltip.h"
#include "core/view/viewpages.h"

#include <algorithm>
#include <array>

namespace {

// The document's state bit: a left click is being processed.
constexpr DWORD kDocButtonDown = 0x1000;
// The zoom steps the wheel zooms between (twips per screen inch).
constexpr int kWheelZoomOutLimit = 5760;
constexpr int kWheelZoomInLimit = 360;
// The cursor shown where a hot spot refuses the current hover generation.
constexpr int kPlainViewCursor = 30;
constexpr int kCursorTypes = 38;

bool InputOff(ViewWindow* view) {
    return view->TestOptions(kViewInputOff) != 0;
}

bool HasLayout(DOC* doc) {
    return doc != nullptr && doc->FirstPage() != nullptr;
}

POINT ClientPoint(LPARAM lParam) {
    return POINT{int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))};
}

POINT ToLogical(ViewWindow* view, POINT p) {
    if (view->ctx.dc != nullptr) DPtoLP(view->ctx.dc, &p, 1);
    return p;
}

bool ButtonsHeldNow() {
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0 ||
           (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
}

ACTIVERECT HotSpotAt(ViewWindow* view, POINT device) {
    return InputServices().findActiveAreaAt(view, device);
}

void EndMode(DOC* doc, SELOBJ* mode) {
    if (mode != nullptr) CaretHooks().endMode(doc, mode);
}

// The current mode is deleted; the hot spot's mode (else the document's default one) takes
// its place over the modes below it. Answers the new mode.
SELOBJ* ReplaceMode(DOC* doc, ViewWindow* view, SELOBJ* mode, const ACTIVERECT& spot, int flag) {
    CaretHooks().attachView(doc, mode, view, false);
    SELOBJ* below = mode->Previous();
    doc->SetCurrentMode(below);
    mode->Clear();
    delete mode;
    SELOBJ* created = InputServices().createMode(doc, spot, flag, below);
    if (created != nullptr)
        doc->SetCurrentMode(created);
    else if (flag == 1)
        CaretHooks().resetModeStack(doc);
    if (doc->CurrentMode() != nullptr) CaretHooks().attachView(doc, doc->CurrentMode(), view, true);
    return created;
}

// Acts on a click code; answers whether tracking follows.
bool ActOnClick(DOC* doc, ViewWindow* view, SELOBJ* mode, const ACTIVERECT& spot, POINT at,
                int code) {
    const INPUTSERVICES& services = InputServices();
    switch (code) {
    case CLICK_NOTHANDLED:
        return false;
    case CLICK_HANDLED:
        return true;
    case CLICK_REPLACEMODE:
        ReplaceMode(doc, view, mode, spot, 1);
        return true;
    case CLICK_ENDMODE:
        EndMode(doc, mode);
        return true;
    case CLICK_PUSHMODE: {
        SELOBJ* pushed = services.matches(spot, view->hotSpots.Generation())
                             ? services.createMode(doc, spot, 1, mode)
                             : new SELSTOPPER(doc, mode);
        if (pushed != nullptr) doc->SetCurrentMode(pushed);
        return true;
    }
    case CLICK_MODEHOTSPOT:
        return mode->ClickOnHotSpot(spot, at);
    case CLICK_HOTSPOTACTION:
        services.action(doc, spot, at);
        return false;
    case CLICK_ENDNOTRACK:
        EndMode(doc, mode);
        return false;
    default:
        return true;
    }
}

void Click(ViewWindow* view, POINT p) {
    DOC* doc = view->document;
    if (!HasLayout(doc)) return;
    const INPUTSERVICES& services = InputServices();
    doc->SetStateFlags(kDocButtonDown);
    // The clicked hot spot stays valid while the mode it starts repaints the view.
    view->hotSpots.HoldForClick(true);
    HideCaret(view->hwnd);
    view->NotifyMode(false);
    const int page = view->PageAtPoint(p);
    view->SetPageOrigin(page);
    ACTIVERECT spot = HotSpotAt(view, p);
    const POINT at = ToLogical(view, p);
    bool track = true;
    if (SELOBJ* mode = doc->CurrentMode()) {
        int code = CLICK_NOTHANDLED;
        if (services.event(doc, spot, kHotSpotClick)) {
            spot = HotSpotAt(view, p);
            code = mode->Click(spot, at);
        }
        track = ActOnClick(doc, view, mode, spot, at, code);
        services.event(doc, HotSpotAt(view, p), kHotSpotClickDone);
    }
    if (doc->CurrentMode() == nullptr) CaretHooks().resetModeStack(doc);
    if (!ViewButtonHeld() && track) {
        SetViewButtonHeld(true);
        if (SELOBJ* mode = doc->CurrentMode()) mode->BeginTrack(view, at, page, 1);
        doc->InvalidateSelection(view, 1);
    }
    ShowCaret(view->hwnd);
    view->NotifyMode(true);
    view->hotSpots.HoldForClick(false);
    doc->ClearStateFlags(kDocButtonDown);
}

// Acts on a right-click code; answers the mode to offer the click again to (none: done).
SELOBJ* ActOnRightClick(DOC* doc, ViewWindow* view, SELOBJ* mode, const ACTIVERECT& spot, POINT at,
                        int code) {
    const INPUTSERVICES& services = InputServices();
    switch (code) {
    case 2: {
        SELOBJ* created = ReplaceMode(doc, view, mode, spot, 0);
        doc->InvalidateSelection(view, 1);
        return created;
    }
    case 3:
        EndMode(doc, mode);
        doc->InvalidateSelection(view, 1);
        return nullptr;
    case 4: {
        SELOBJ* pushed = services.createMode(doc, spot, 1, mode);
        if (pushed != nullptr) doc->SetCurrentMode(pushed);
        return pushed;
    }
    case 6:
        mode->ContextMenu(spot, view, at, 0);
        doc->InvalidateSelection(view, 1);
        return nullptr;
    case 8:
        services.contextAction(doc, spot, at);
        doc->InvalidateSelection(view, 1);
        return nullptr;
    case 5:
    case 7:
        doc->InvalidateSelection(view, 1);
        return nullptr;
    default:
        return nullptr;
    }
}

void RepaintFrameNow(DOC* doc) {
    if (doc != nullptr && doc->window != nullptr) UpdateWindow(doc->window);
}

// The cursor cache: one cursor per type, loaded on first use.
std::array<HCURSOR, kCursorTypes>& CursorCache() {
    static std::array<HCURSOR, kCursorTypes> cache{};
    return cache;
}

void ApplyViewCursor(ViewWindow* view) {
    const bool focused = view->document != nullptr && view->document->IsStateFlag2();
    SetCursor(focused && view->cursor != nullptr ? view->cursor : LoadCursorW(nullptr, IDC_ARROW));
}

// The hover evaluation shared by a move and a cursor update: unless the mode takes the
// point, the hot spot under it chooses the cursor (the plain view cursor when it refuses
// the current hover generation, or nothing with onlyMatching). Only a real move arms the
// idle thread's cursor countdown: the update that countdown posts must not arm it again.
void HoverAt(ViewWindow* view, SELOBJ* mode, POINT p, bool apply, bool onlyMatching,
             bool armCountdown) {
    const INPUTSERVICES& services = InputServices();
    ACTIVERECT spot = HotSpotAt(view, p);
    if (mode->Hover(view, p, spot)) return;
    spot = HotSpotAt(view, p);
    ACTIVERECTS& list = view->hotSpots;
    if (!SameHotSpot(spot, list.Current())) {
        list.RaiseGeneration();
        services.hoverChanged(view, list.Current(), false);
        list.SetCurrent(spot);
        services.hoverChanged(view, spot, true);
    }
    if (armCountdown) IdleThreadArmCursorUpdate(services.hoverDelay(spot));
    if (services.matches(spot, list.Generation()))
        view->SetCursorType(services.cursorId(spot), apply);
    else if (!onlyMatching)
        view->SetCursorType(kPlainViewCursor, apply);
}

} // namespace

LRESULT ForwardInputToHost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (HWND frame = GetParent(hwnd)) {
        if (HWND host = GetParent(frame)) PostMessageW(host, msg, wParam, lParam);
    }
    return 1;
}

// ----- the character and cursor tables

CharAction CharacterAction(WPARAM character) {
    switch (character) {
    case 8:
        return {CharAction::Command, VCMD_BACKSPACE, 0};
    case 9:
        return {CharAction::Command, VCMD_NEXTFIELD, 0};
    case 10:
        return {CharAction::Command, VCMD_LINEBREAK, 0};
    case 13:
        return {CharAction::Command, VCMD_ENTER, 0};
    case 27:
        return {CharAction::EndMode, 0, 0};
    default:
        if (character >= 32)
            return {CharAction::Command, VCMD_TYPECHAR, LPARAM(character & 0xFFFF)};
        return {};
    }
}

LPCWSTR CursorNameForType(int type) {
    switch (type) {
    case 1:
        return IDC_IBEAM;
    case 5:
        return IDC_SIZENESW;
    case 6:
        return IDC_SIZENWSE;
    case 7:
        return IDC_SIZENS;
    case 8:
        return IDC_SIZEWE;
    case 9:
        return IDC_SIZEALL;
    case 36:
        return IDC_ARROW;
    case 37:
        return IDC_CROSS;
    // The core's own cursors (2000 + type), shown by their kind: pointing at a link or an
    // action, moving and panning, drawing and inserting, refusing, and the plain view cursor.
    case 2:
    case 13:
        return IDC_HAND;
    case 10:
        return IDC_UPARROW;
    case 21:
    case 22:
    case 23:
    case 24:
        return IDC_SIZEALL;
    case 28:
    case 29:
        return IDC_CROSS;
    case 31:
    case 32:
        return IDC_NO;
    case 33:
        return IDC_HELP;
    case 34:
    case 35:
        return IDC_APPSTARTING;
    default:
        return IDC_ARROW;
    }
}

// ----- the view object's cursor and pages under the mouse

void ViewWindow::SetCursorType(int type, bool apply) {
    HCURSOR chosen = nullptr;
    if (type >= 0 && type < kCursorTypes) {
        HCURSOR& cached = CursorCache()[size_t(type)];
        if (cached == nullptr) cached = LoadCursorW(nullptr, CursorNameForType(type));
        chosen = cached;
    } else {
        chosen = LoadCursorW(nullptr, IDC_ARROW);
    }
    cursor = chosen;
    if (apply) ApplyViewCursor(this);
}

void ViewWindow::SetCursorByArea(int area) {
    if (const int type = CursorTypeForArea(area); type != 0) SetCursorType(type, true);
}

void ViewWindow::UpdateHoverCursor(bool apply) {
    if (!HasLayout(document) || hwnd == nullptr) return;
    SELOBJ* mode = document->CurrentMode();
    if (mode == nullptr) return;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    const int saved = ctx.dc != nullptr ? SaveDC(ctx.dc) : 0;
    HoverAt(this, mode, p, apply, true, false);
    if (saved != 0) RestoreDC(ctx.dc, saved);
}

int ViewWindow::PageAtPoint(POINT client) {
    if (document == nullptr) return pageIndex;
    // The first shown page is laid out before anything is measured from it.
    document->FormatUntilPage(pageIndex);
    if (document->DisplayKind() == 1 || ctx.dc == nullptr) return pageIndex;
    // The point's distance below the view's top, in logical units.
    const int32_t y = LogicalHeight(ctx.dc, client.y);
    int found = pageIndex;
    // Pages after the top page, as long as they start above the point (the visible ones).
    for (int n = pageIndex + 1; ViewPageAt(this, n) != nullptr; ++n) {
        if (LineOffset(n) > y) break;
        found = n;
    }
    return found;
}

// ----- the handlers

LRESULT OnViewLeftButtonDown(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_LBUTTONDOWN, wParam, lParam);
    SetCapture(hwnd);
    HDC dc = view->ctx.dc;
    const int rop = dc != nullptr ? SetROP2(dc, R2_NOT) : 0;
    Click(view, ClientPoint(lParam));
    if (dc != nullptr && DOC::IsAlive(view->document)) SetROP2(dc, rop);
    HWND focus = GetFocus();
    if (focus != hwnd && (focus == nullptr || !IsChild(hwnd, focus))) SetFocus(hwnd);
    return 0;
}

LRESULT OnViewLeftButtonUp(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_LBUTTONUP, wParam, lParam);
    ReleaseCapture();
    DOC* doc = view->document;
    HDC dc = view->ctx.dc;
    const int rop = dc != nullptr ? SetROP2(dc, R2_NOT) : 0;
    if (HasLayout(doc)) {
        const POINT p = ClientPoint(lParam);
        const int page = view->PageAtPoint(p);
        view->SetPageOrigin(page);
        if (InputServices().event(doc, HotSpotAt(view, p), kHotSpotButtonUp)) {
            if (SELOBJ* mode = doc->CurrentMode()) mode->ButtonUp(view, page);
        }
    }
    if (dc != nullptr) SetROP2(dc, rop);
    SetViewButtonHeld(false);
    RepaintFrameNow(doc);
    return 0;
}

LRESULT OnViewLeftDoubleClick(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_LBUTTONDBLCLK, wParam, lParam);
    DOC* doc = view->document;
    if (!HasLayout(doc)) return 0;
    const POINT p = ClientPoint(lParam);
    const int page = view->PageAtPoint(p);
    SetCapture(hwnd);
    const ACTIVERECT spot = HotSpotAt(view, p);
    view->SetPageOrigin(page);
    if (InputServices().event(doc, spot, kHotSpotDoubleClick))
        InputServices().doubleClickAction(doc, spot);
    return 0;
}

LRESULT OnViewRightButtonDown(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_RBUTTONDOWN, wParam, lParam);
    DOC* doc = view->document;
    if (doc == nullptr || !doc->IsStateFlag2()) return 0;
    if (ViewButtonHeld()) {
        if (SELOBJ* mode = doc->CurrentMode()) mode->CancelTrack();
    } else if (HasLayout(doc)) {
        const POINT p = ClientPoint(lParam);
        const int page = view->PageAtPoint(p);
        SetCapture(hwnd);
        if (SELOBJ* mode = doc->CurrentMode()) {
            view->SetPageOrigin(page);
            const POINT at = ToLogical(view, p);
            const ACTIVERECT spot = HotSpotAt(view, p);
            // Codes 2 and 4 offer the click again to the mode they made; a few rounds at
            // most, so that modes handing the click on forever cannot hang the view.
            for (int round = 0; mode != nullptr && round < 8; ++round) {
                const int code = InputServices().event(doc, spot, kHotSpotRightClick)
                                     ? mode->RightClick(spot, at, 0)
                                     : 0;
                mode = ActOnRightClick(doc, view, mode, spot, at, code);
            }
        }
        InputServices().event(doc, HotSpotAt(view, p), kHotSpotRightClickDone);
        ReleaseCapture();
    }
    RepaintFrameNow(doc);
    return 0;
}

LRESULT OnViewMiddleButtonDown(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_MBUTTONDOWN, wParam, lParam);
    DOC* doc = view->document;
    if (doc == nullptr) return 1;
    const INPUTSERVICES& services = InputServices();
    SELOBJ* mode = doc->CurrentMode();
    if (mode != nullptr && services.isPanning(mode)) {
        EndMode(doc, mode);
        return 1;
    }
    doc->InvalidateSelection(view, 2);
    if (SELOBJ* panning = services.createPanning(doc, mode)) {
        doc->SetCurrentMode(panning);
        doc->InvalidateSelection(view, 1);
        SetViewButtonHeld(true);
        SetCapture(hwnd);
    } else {
        doc->InvalidateSelection(view, 1);
    }
    return 1;
}

LRESULT OnViewMiddleButtonUp(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_MBUTTONUP, wParam, lParam);
    DOC* doc = view->document;
    if (doc == nullptr) return 1;
    const INPUTSERVICES& services = InputServices();
    SELOBJ* mode = doc->CurrentMode();
    // A short middle click leaves panning on until the next middle click.
    if (mode != nullptr && services.isPanning(mode) &&
        GetTickCount() - services.panningStart(mode) <= GetDoubleClickTime())
        return 1;
    EndMode(doc, mode);
    SetViewButtonHeld(false);
    ReleaseCapture();
    return 1;
}

void CALLBACK PanningTimerTick(HWND, UINT, UINT_PTR id, DWORD) {
    auto* mode = reinterpret_cast<SELOBJ*>(id);
    if (mode == nullptr) return;
    const int32_t speed = InputServices().panningSpeed(mode);
    DOC* doc = mode->Document();
    if (speed == 0 || !DOC::IsAlive(doc)) return;
    if (ViewWindow* view = ViewOf(doc)) view->ScrollVertically(4 * speed, false);
}

LRESULT OnViewMouseMove(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_MOUSEMOVE, wParam, lParam);
    SetViewButtonHeld((wParam & (MK_LBUTTON | MK_RBUTTON)) != 0);
    DOC* doc = view->document;
    if (InputServices().isDragSource(doc)) return 1;
    const POINT p = ClientPoint(lParam);
    if (!HasLayout(doc) || (p.x == view->lastMouseX && p.y == view->lastMouseY)) return 0;
    IdleThreadArmTooltip(hwnd);
    SELOBJ* mode = doc->CurrentMode();
    if (mode != nullptr && ViewButtonHeld() && (GetKeyState(VK_LBUTTON) & 0x8000) != 0 &&
        mode->DragStart(view, p) == 2) {
        InputServices().selectElements(doc, u"//*[@sel]");
        return 0;
    }
    HDC dc = view->ctx.dc;
    const int saved = dc != nullptr ? SaveDC(dc) : 0;
    if (dc != nullptr) SetROP2(dc, R2_NOT);
    if (mode != nullptr && ViewButtonHeld()) {
        const ACTIVERECT spot = HotSpotAt(view, p);
        if (!SameHotSpot(spot, view->hotSpots.Current())) {
            InputServices().hoverChanged(view, view->hotSpots.Current(), false);
            view->hotSpots.SetCurrent(spot);
            InputServices().hoverChanged(view, spot, true);
        }
        mode->DragTo(view, p);
    } else if (mode != nullptr) {
        HoverAt(view, mode, p, false, false, true);
    }
    view->lastMouseX = int16_t(p.x);
    view->lastMouseY = int16_t(p.y);
    if (saved != 0 && DOC::IsAlive(doc)) RestoreDC(dc, saved);
    return 0;
}

LRESULT OnViewMouseWheel(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return 1;
    DOC* doc = view->document;
    if (doc == nullptr) return 1;
    const int delta = int16_t(HIWORD(wParam));
    const WORD keys = LOWORD(wParam);
    if (doc->IsStateFlag8()) {
        HWND preview = PreviewWindowOf(doc);
        return preview != nullptr && preview != hwnd
                   ? SendMessageW(preview, WM_MOUSEWHEEL, wParam, lParam)
                   : 1;
    }
    SELOBJ* mode = doc->CurrentMode();
    if (mode != nullptr && mode->IsTracking()) {
        mode->ViewNotify2(2, delta < 0);
    } else if (keys == MK_CONTROL) {
        HDC screen = GetDC(nullptr);
        const int resolution = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
        const int step = view->twipsStep;
        if (delta < 0 && step < kWheelZoomOutLimit)
            view->SetZoom(1, kZoomStep, step + resolution);
        else if (delta >= 0 && step >= kWheelZoomInLimit)
            view->SetZoom(1, kZoomStep, step - resolution);
    } else if (keys != MK_SHIFT) {
        view->ScrollCommand(delta > 0 ? kScrollLineUp : kScrollLineDown, 0);
    }
    return 1;
}

LRESULT OnViewKeyDown(HWND, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return 1;
    const bool held = ButtonsHeldNow();
    SetViewButtonHeld(held);
    IdleThreadCancelTooltip();
    if (ScrollActionFlag() && held) return 0;
    DOC* doc = view->document;
    if (doc == nullptr) return 0;
    // As for a typed character: the default mode takes a key pressed before the view has
    // settled its mode.
    if (doc->CurrentMode() == nullptr) CaretHooks().resetModeStack(doc);
    if (!DOC::IsAlive(doc)) return 0;
    if (SELOBJ* mode = doc->CurrentMode()) mode->KeyDown(wParam, lParam);
    return 0;
}

LRESULT OnViewChar(HWND, ViewWindow* view, WPARAM wParam, LPARAM) {
    if (InputOff(view)) return 1;
    const bool held = ButtonsHeldNow();
    SetViewButtonHeld(held);
    if (ScrollActionFlag() && held) return 0;
    DOC* doc = view->document;
    if (doc == nullptr) return 0;
    // Surrogate halves go on one by one: the typing puts a pair together.
    const CharAction action = CharacterAction(wParam);
    switch (action.kind) {
    case CharAction::Command:
        doc->ModeCommand(reinterpret_cast<void*>(action.argument), WORD(action.code));
        break;
    case CharAction::EndMode:
        doc->EndCurrentMode(view);
        break;
    case CharAction::Ignore:
        break;
    }
    return 0;
}

namespace {

// The caret's calls for the hover cursor reach the document's view.
void HookUpdateHoverCursor(DOC* doc, int flag) {
    if (ViewWindow* view = ViewOf(doc)) view->UpdateHoverCursor(flag != 0);
}

const bool kHoverHookInstalled = [] {
    CARETHOOKS hooks = CaretHooks();
    hooks.updateHoverCursor = HookUpdateHoverCursor;
    SetCaretHooks(hooks);
    return true;
}();

} // namespace
