// The view window's procedure: every paint request and input event of a document's view
// enters the core here. Messages are found in a self-reordering table, run with the
// document's nesting counter raised, and a failing handler is recovered from without
// losing the document (see RecoverFromHandlerFailure).
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"
#include "core/layout/drawing.h"
#include "core/layout/pagination.h"
#include "core/layout/viewwindow.h"
#include "core/view/inputservices.h"
#include "core/view/viewprocdispatch.h"
#include "core/view/tooltip.h"
#include "core/view/viewinput.h"
#include "core/view/windowclasses.h"

#include <new>
#include <string>

namespace {

// State bit: the measuring context is to be renewed on the next focus gain.
constexpr DWORD kDocMeasuringToRenew = 0x20;

// With input off (the automation view's display flag switched off) the view takes no
// input: mouse messages go on to the host window (the view's grandparent).
bool InputOff(ViewWindow* view) {
    // Handlers ask this first and then either forward the message or answer it without acting.
    return view->TestOptions(kViewInputOff) != 0;
}

bool HasLayout(DOC* doc) {
    return doc != nullptr && doc->FirstPage() != nullptr;
}

LRESULT OnKillFocus(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM) {
    DOC* doc = view->document;
    if (DOC::IsAlive(doc)) {
        HWND gaining = reinterpret_cast<HWND>(wParam);
        // Focus moving to a child window, such as an in-place control, is told apart from a real
        // loss by code 2. A null gaining window counts as a real loss.
        doc->InvalidateSelection(view, gaining != nullptr && IsChild(hwnd, gaining) ? 2 : 0);
    }
    return 0;
}

LRESULT OnEraseBackground(HWND, ViewWindow* view, WPARAM, LPARAM) {
    // The answer 1 tells Windows that the background is taken care of, so it is not erased
    // separately, even when there is no layout yet.
    if (!HasLayout(view->document) || view->ctx.dc == nullptr) return 1;
    RECT clip{};
    GetClipBox(view->ctx.dc, &clip);
    // The clip box comes in logical units while RemoveRect is handed device units, hence the
    // conversion.
    view->hotSpots.RemoveRect(RectToDevice(view->ctx.dc, clip));
    view->RestoreOrigin();
    return 1;
}

LRESULT OnPaint(HWND hwnd, ViewWindow* view, WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a layout, because they validate the window;
    // otherwise Windows would keep sending WM_PAINT.
    BeginPaint(hwnd, &ps);
    if (HasLayout(view->document)) PaintView(view->document, view);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT OnSetFocus(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (InputOff(view)) return ForwardInputToHost(hwnd, WM_SETFOCUS, wParam, lParam);
    const bool held = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0 ||
                      (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
    HWND losing = reinterpret_cast<HWND>(wParam);
    // A pressed button counts as held unless another existing window is losing the focus, so a
    // press that belongs to that window does not start drag steps here. OnDragStep relies on this
    // state.
    SetViewButtonHeld(held && !(losing != nullptr && losing != hwnd && IsWindow(losing)));
    DOC* doc = view->document;
    if (doc == nullptr) return 0;
    // The event goes out even when no page is laid out yet; the selection work below needs a first
    // page.
    doc->FireEvent(kEventFocused, _variant_t(long(wParam)));
    if (HasLayout(doc)) {
        // The measuring context is dropped before the selection call, which itself updates the
        // view.
        if (doc->TestStateFlags(kDocMeasuringToRenew)) doc->SetMeasuringDC(nullptr);
        doc->InvalidateSelection(view, 1);
    }
    return 0;
}

LRESULT OnSetCursor(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM) {
    // Child windows pass this message up to their parent first; the answer 0 lets them set their
    // own cursor.
    if (reinterpret_cast<HWND>(wParam) != hwnd) return 0;
    const bool focused = view->document != nullptr && view->document->TestStateFlags(kDocState2);
    HCURSOR cursor = focused ? view->cursor : nullptr;
    // The view's own cursor is shown when the document has the state tested above. Otherwise, or
    // when no cursor is set, the arrow appears.
    SetCursor(cursor != nullptr ? cursor : LoadCursorW(nullptr, IDC_ARROW));
    return 1;
}

LRESULT OnCreate(HWND hwnd, ViewWindow*, WPARAM, LPARAM lParam) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // The document travels through the creation parameter of the window and may be null.
    DOC* doc = create != nullptr ? static_cast<DOC*>(create->lpCreateParams) : nullptr;
    ViewWindow* view = nullptr;
    try {
        view = new ViewWindow(doc, hwnd);
    } catch (...) {
        // The answer -1 makes the window creation fail, and no exception from the constructor
        // leaves the window procedure.
        return -1;
    }
    // From here on the procedure finds the view. Messages that arrive during the constructor, for
    // instance while its error box is open, still run as if there were no view.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    if (doc != nullptr) InputServices().registerDropTarget(doc, view);
    return 0;
}

LRESULT OnSize(HWND, ViewWindow* view, WPARAM, LPARAM) {
    DOC* doc = view->document;
    if (doc == nullptr) return 0;
    view->UpdateMetrics();
    if (doc->DisplayKind() == 0) {
        // The flag is set before the update so that the update already finds it. Other display
        // kinds get new metrics but no update from here.
        doc->SetFlags(kDocRecentreAfterResize);
        doc->UpdateView(view, true, false);
    }
    return 0;
}

LRESULT OnCommand(HWND hwnd, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    DOC* doc = view->document;
    // The low word is the control or command id, the high word the notification code that is
    // handed to the mode.
    switch (LOWORD(wParam)) {
    case kFieldEditorControlId: {
        SELOBJ* mode = doc != nullptr ? doc->CurrentMode() : nullptr;
        return mode != nullptr ? mode->ChildNotify(hwnd, view, HIWORD(wParam)) : 0;
    }
    case kLoadErrorCommandId:
        if (doc != nullptr && doc->loadErrorText.length() > 0) {
            // Taken out before the box opens, as in the view's constructor, so the text is shown
            // once even if the command arrives again while the box is up.
            const _bstr_t text = doc->loadErrorText;
            doc->loadErrorText = _bstr_t();
            MessageBoxW(hwnd, static_cast<const WCHAR*>(text), GetUIString("ParseError"), MB_OK);
        }
        return 0;
    default:
        // Unknown commands go to the parent synchronously, and its answer becomes the answer of
        // the view.
        return SendMessageW(GetParent(hwnd), WM_COMMAND, wParam, lParam);
    }
}

LRESULT OnDropFiles(HWND hwnd, ViewWindow*, WPARAM wParam, LPARAM lParam) {
    // The drop is passed to the root window; the test against hwnd keeps a view that is itself the
    // root from posting the message to itself forever.
    if (HWND top = GetAncestor(hwnd, GA_ROOT); top != nullptr && top != hwnd)
        PostMessageW(top, WM_DROPFILES, wParam, lParam);
    return 0;
}

LRESULT OnInputLanguageChange(HWND, ViewWindow*, WPARAM, LPARAM) {
    return 1;
}

// The in-place controls of the view take the window's colours; the read-only one (8336)
// greys its text.
LRESULT OnEditColours(HWND hwnd, ViewWindow*, WPARAM wParam, LPARAM lParam) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    if (id == 1001 || id == 8337) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    } else if (id == 8336) {
        const COLORREF background = GetSysColor(COLOR_WINDOW);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        SetBkColor(dc, background);
        // Where the system's shadow colour equals the window colour, shadow text would blend into
        // the background, so white is used.
        SetTextColor(dc, shadow == background ? RGB(255, 255, 255) : shadow);
    } else {
        return DefWindowProcW(hwnd, WM_CTLCOLOREDIT, wParam, lParam);
    }
    // This is a system brush: Windows owns it, and it must not be deleted.
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

LRESULT OnInitMenuPopup(HWND hwnd, ViewWindow*, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, WM_INITMENUPOPUP, wParam, lParam);
}

LRESULT OnKeyUp(HWND, ViewWindow* view, WPARAM wParam, LPARAM) {
    if (InputOff(view)) return 1;
    const bool buttonDown = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0 ||
                            (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
    if (ScrollActionFlag() && buttonDown) return 0;
    return wParam == VK_TAB ? 1 : 0;
}

LRESULT OnGetDialogCode(HWND, ViewWindow*, WPARAM, LPARAM) {
    // Asks a surrounding dialog to leave arrows, Tab and the other keys such as Enter and Escape
    // to the view instead of using them for navigation.
    return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
}

LRESULT OnNotify(HWND hwnd, ViewWindow* view, WPARAM, LPARAM lParam) {
    SELOBJ* mode = view->document != nullptr ? view->document->CurrentMode() : nullptr;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Common control codes take the same path into the mode as the command notifications in
    // OnCommand. The mode's answer is dropped and 0 is returned.
    if (mode != nullptr && header != nullptr) mode->ChildNotify(hwnd, view, int(header->code));
    return 0;
}

// ----- private messages

SELOBJ* ModeOf(ViewWindow* view) {
    return view->document != nullptr ? view->document->CurrentMode() : nullptr;
}

// A drag that scrolled the view repeats its step at the pointer while the button is held.
LRESULT OnDragStep(HWND hwnd, ViewWindow* view, WPARAM, LPARAM) {
    SELOBJ* mode = ModeOf(view);
    // A step that was still queued when the button came up ends here without moving anything.
    if (mode == nullptr || !ViewButtonHeld()) return 0;
    POINT p{};
    // The pointer is read now rather than taken from the message, so a late step uses the current
    // position. DragTo is given client coordinates.
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    mode->DragTo(view, p);
    return 0;
}

LRESULT OnModeNotify1(HWND, ViewWindow* view, WPARAM wParam, LPARAM) {
    if (SELOBJ* mode = ModeOf(view)) mode->ViewNotify1(wParam);
    return 0;
}

LRESULT OnModeNotify2(HWND, ViewWindow* view, WPARAM wParam, LPARAM lParam) {
    if (SELOBJ* mode = ModeOf(view)) mode->ViewNotify2(wParam, lParam != 0);
    return 0;
}

LRESULT OnModeQuery(HWND, ViewWindow* view, WPARAM, LPARAM) {
    SELOBJ* mode = ModeOf(view);
    // With no mode the answer is 1, the same as a mode that agrees.
    return mode == nullptr || mode->ViewQuery() ? 1 : 0;
}

LRESULT OnGetFrame(HWND, ViewWindow* view, WPARAM, LPARAM) {
    return view->document != nullptr ? reinterpret_cast<LRESULT>(view->document->window) : 0;
}

LRESULT OnHoverTip(HWND hwnd, ViewWindow* view, WPARAM, LPARAM) {
    OnViewHoverTip(hwnd, view);
    return 0;
}

LRESULT OnHoverCursor(HWND hwnd, ViewWindow* view, WPARAM, LPARAM) {
    OnViewHoverCursor(hwnd, view);
    return 0;
}

using ViewTable = DispatchTable<ViewWindow, 25>;

ViewTable& StandardTable() {
    // One table serves every view in the process, and its order changes with use, so the order
    // written here is just the starting order. An added entry needs the count in ViewTable raised
    // from 25.
    static ViewTable table({{
        {WM_MOUSEMOVE, OnViewMouseMove},
        {WM_KILLFOCUS, OnKillFocus},
        {WM_ERASEBKGND, OnEraseBackground},
        {WM_PAINT, OnPaint},
        {WM_SETFOCUS, OnSetFocus},
        {WM_SETCURSOR, OnSetCursor},
        {WM_CHAR, OnViewChar},
        {WM_KEYDOWN, OnViewKeyDown},
        {WM_LBUTTONDOWN, OnViewLeftButtonDown},
        {WM_LBUTTONUP, OnViewLeftButtonUp},
        {WM_LBUTTONDBLCLK, OnViewLeftDoubleClick},
        {WM_RBUTTONDOWN, OnViewRightButtonDown},
        {WM_MBUTTONDOWN, OnViewMiddleButtonDown},
        {WM_MBUTTONUP, OnViewMiddleButtonUp},
        {WM_MOUSEWHEEL, OnViewMouseWheel},
        {WM_CREATE, OnCreate},
        {WM_SIZE, OnSize},
        {WM_COMMAND, OnCommand},
        {WM_DROPFILES, OnDropFiles},
        {WM_INPUTLANGCHANGE, OnInputLanguageChange},
        {WM_CTLCOLOREDIT, OnEditColours},
        {WM_INITMENUPOPUP, OnInitMenuPopup},
        {WM_KEYUP, OnKeyUp},
        {WM_GETDLGCODE, OnGetDialogCode},
        {WM_NOTIFY, OnNotify},
    }});
    return table;
}

const std::array<HandlerEntry<ViewWindow>, 7> kPrivateTable{{
    {WM_VIEW_DRAGSTEP, OnDragStep},
    {WM_VIEW_MODENOTIFY1, OnModeNotify1},
    {WM_VIEW_MODENOTIFY2, OnModeNotify2},
    {WM_VIEW_MODEQUERY, OnModeQuery},
    {WM_VIEW_GETFRAMEHWND, OnGetFrame},
    {WM_VIEW_HOVERTIP, OnHoverTip},
    {WM_VIEW_HOVERCURSOR, OnHoverCursor},
}};

} // namespace

std::vector<UINT> ViewDispatchOrder() {
    return StandardTable().Order();
}

LRESULT CALLBACK rapViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT unhandled = 0;
    const WindowHandler<ViewWindow> handler =
        LookUpHandler(StandardTable(), kPrivateTable, hwnd, msg, wParam, lParam, unhandled);
    // Without a handler the lookup has already settled the message, and its result is in
    // unhandled.
    if (handler == nullptr) return unhandled;
    auto* view = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A view whose document is gone is treated as no view at all: nothing of it is read.
    if (view != nullptr && view->document != nullptr && !DOC::IsAlive(view->document))
        view = nullptr;
    if (view == nullptr) {
        // Creation is the one handler that runs without a view, since it is what makes one. It
        // runs outside the nesting count and the recovery below.
        if (msg == WM_CREATE) return OnCreate(hwnd, nullptr, wParam, lParam);
        if (msg == WM_ERASEBKGND) return 1;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    DOC* doc = view->document;
    // Handle and nesting are taken while the document is known to be alive. After the handler the
    // pointer may be stale, so the check below goes through the handle.
    const LIVEHANDLE handle = doc != nullptr ? doc->Handle() : LIVEHANDLE{};
    const int16_t entryNesting = NestingOf(doc);
    try {
        RaiseNesting(doc);
        // A suppressed message is answered with 0 and does not go to DefWindowProcW either.
        const LRESULT result = HandlersSuppressed(doc) ? 0 : handler(hwnd, view, wParam, lParam);
        // A handler that called out to the host may find the document closed.
        if (doc != nullptr && !DOC::IsAlive(handle)) return result;
        LowerNesting(doc);
        return result;
    } catch (const LayoutAbort&) {
        ReattachAfterAbort(doc, entryNesting);
        return 0;
    } catch (...) {
        // A true result means this call was nested: the exception goes on to the outer call, which
        // restores its own level.
        if (RecoverFromHandlerFailure(doc, "rapViewWndProc", msg, entryNesting)) throw;
        return 0;
    }
}

// ----- shared by the view and frame procedures

void RaiseNesting(DOC* doc) {
    if (doc != nullptr) ++doc->messageNesting;
}

void LowerNesting(DOC* doc) {
    // Stops at 0, so a counter that was reset during the handler does not turn negative.
    if (doc != nullptr && doc->messageNesting > 0) --doc->messageNesting;
}

bool HandlersSuppressed(DOC* doc) {
    // While a format step runs on top of the stack, incoming messages must not change the document
    // beneath it, so both procedures ask this before calling a handler.
    return doc != nullptr && doc->formatStack != nullptr &&
           (doc->formatStack->flags & kStateStepRunning) != 0;
}

void ReattachAfterAbort(DOC* doc, int16_t entryNesting) {
    if (!DOC::IsAlive(doc)) return;
    // The counter is set back to its entry value rather than lowered by one, because inner calls
    // cut short by the abort may have left it higher: entered at 1, raised to 3, it returns to 1.
    doc->messageNesting = entryNesting;
    doc->ReattachLayout();
}

int16_t NestingOf(const DOC* doc) {
    return doc != nullptr ? doc->messageNesting : 0;
}

bool RecoverFromHandlerFailure(DOC* doc, const char* procedure, UINT msg, int16_t entryNesting) {
    const std::string text =
        std::string("exception in ") + procedure + ", MSG = " + std::to_string(msg);
    // Each char is widened to one UTF-16 unit, which is correct for plain ASCII; procedure names
    // passed in should stay ASCII.
    PostDebugText(std::u16string(text.begin(), text.end()).c_str(), 0);
    // With the document gone there is nothing to restore, and false tells the caller to swallow
    // the exception.
    if (!DOC::IsAlive(doc)) return false;
    // Counted per level: a failure that passes through three nested calls adds three.
    ++doc->recoveryCount;
    if (SELOBJ* mode = doc->CurrentMode()) mode->EndMode();
    doc->messageNesting = entryNesting;
    // A full format waits for the outermost call. Entered at 2, this returns true and the caller
    // rethrows; the call entered at 0 formats everything anew and ends the exception there.
    // Formatting at an inner level would rebuild the layout under handlers still running.
    if (entryNesting > 0) return true;
    doc->FormatAll();
    return false;
}
