// The frame window's procedure: the standard messages and the private messages that the
// rest of the core posts to a document's frame. The frame belongs to a host window: it
// never ends the host's message loop, and commands it does not know go on to the host.
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/imagedownload.h"
#include "core/layout/pagination.h"
#include "core/layout/viewwindow.h"
#include "core/view/find.h"
#include "core/view/frame.h"
#include "core/view/spelling.h"
#include "core/view/viewprocdispatch.h"
#include "core/view/tooltip.h"
#include "core/view/windowclasses.h"
#include "core/view/xmltree.h"

namespace {

ViewWindow* ViewOfFrame(DOC* doc) {
    return doc != nullptr ? doc->viewWindow : nullptr;
}

LRESULT OnCommand(HWND hwnd, DOC* doc, WPARAM wParam, LPARAM lParam) {
    return FrameCommand(hwnd, doc, wParam, lParam);
}

LRESULT OnSetFocus(HWND hwnd, DOC* doc, WPARAM wParam, LPARAM lParam) {
    RaiseNesting(doc);
    ViewWindow* view = ViewOfFrame(doc);
    if (view != nullptr && IsWindow(view->hwnd)) SetFocus(view->hwnd);
    const LRESULT result = DefWindowProcW(hwnd, WM_SETFOCUS, wParam, lParam);
    LowerNesting(doc);
    return result;
}

LRESULT OnActivate(HWND hwnd, DOC* doc, WPARAM wParam, LPARAM lParam) {
    if (doc == nullptr) return 0;
    RaiseNesting(doc);
    const bool activated = reinterpret_cast<HWND>(lParam) == hwnd;
    if (activated) {
        if (!IsIconic(hwnd)) {
            UpdateWindow(hwnd);
            doc->UpdateView(doc->viewWindow, true, false);
        }
        if (HWND other = reinterpret_cast<HWND>(wParam); IsWindow(other))
            PostMessageW(other, WM_NCACTIVATE, 0, 0);
    } else {
        DefWindowProcW(hwnd, WM_NCACTIVATE, 0, 0);
        if (HWND other = reinterpret_cast<HWND>(lParam); IsWindow(other))
            PostMessageW(other, WM_NCACTIVATE, 1, 0);
    }
    doc->OnFrameActivated(activated);
    LowerNesting(doc);
    return 0;
}

LRESULT OnSize(HWND hwnd, DOC* doc, WPARAM wParam, LPARAM lParam) {
    RaiseNesting(doc);
    const LRESULT result = DefWindowProcW(hwnd, WM_SIZE, wParam, lParam);
    if (doc != nullptr) doc->LayoutFrame(LOWORD(lParam), HIWORD(lParam));
    LowerNesting(doc);
    return result;
}

// A scroll-bar code of one of the frame's bars goes to the view (which tells the mode).
LRESULT Scroll(DOC* doc, WPARAM wParam, bool vertical) {
    ViewWindow* view = ViewOfFrame(doc);
    if (view == nullptr) return 0;
    RaiseNesting(doc);
    ScrollFromBar(view, vertical, wParam);
    LowerNesting(doc);
    return 0;
}

LRESULT OnVScroll(HWND, DOC* doc, WPARAM wParam, LPARAM) {
    return Scroll(doc, wParam, true);
}

LRESULT OnHScroll(HWND, DOC* doc, WPARAM wParam, LPARAM) {
    return Scroll(doc, wParam, false);
}

LRESULT OnCreate(HWND hwnd, DOC*, WPARAM, LPARAM lParam) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    DOC* doc = create != nullptr ? static_cast<DOC*>(create->lpCreateParams) : nullptr;
    if (!DOC::IsAlive(doc)) return 0;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(doc));
    doc->CreateViewWindows(hwnd);
    return 0;
}

LRESULT OnDestroy(HWND hwnd, DOC*, WPARAM, LPARAM) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return 0;
}

// The frame's own area is covered by its children and its class brush.
LRESULT OnPaint(HWND hwnd, DOC*, WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

// The frame is a child inside the host: closing a document is the host's and automation's
// business, and the host's message loop goes on.
LRESULT OnClose(HWND, DOC*, WPARAM, LPARAM) {
    return 0;
}

LRESULT OnSysColorChange(HWND, DOC* doc, WPARAM wParam, LPARAM lParam) {
    if (doc == nullptr) return 0;
    RaiseNesting(doc);
    if (doc->splitterWindow != nullptr)
        SendMessageW(doc->splitterWindow, WM_SYSCOLORCHANGE, wParam, lParam);
    LowerNesting(doc);
    return 0;
}

LRESULT OnTimer(HWND hwnd, DOC* doc, WPARAM wParam, LPARAM) {
    if (doc == nullptr) return 1;
    RaiseNesting(doc);
    if (wParam == TIMER_VIEWUPDATE &&
        doc->UpdateView(doc->viewWindow, doc->pendingRefresh != 0, true) && IsWindow(hwnd))
        KillTimer(hwnd, TIMER_VIEWUPDATE);
    LowerNesting(doc);
    return 1;
}

// The XML tree's notifications go to the tree.
LRESULT OnNotify(HWND, DOC* doc, WPARAM, LPARAM lParam) {
    if (doc == nullptr) return 0;
    return XmlTreeNotify(reinterpret_cast<NMHDR*>(lParam));
}

// ----- private messages

LRESULT OnRefreshView(HWND, DOC* doc, WPARAM, LPARAM) {
    ViewWindow* view = ViewOfFrame(doc);
    if (view == nullptr) return 0;
    RaiseNesting(doc);
    view->ResetZoomAndLayout();
    LowerNesting(doc);
    return 0;
}

// Posted by the validation worker (and the form lock): the worker's result is taken on
// this thread, then the host hears of the change.
LRESULT OnDocEvent(HWND, DOC* doc, WPARAM, LPARAM lParam) {
    if (doc == nullptr) return 0;
    doc->TakeValidationResult();
    doc->FireEvent(kEventUpdateDialog, _variant_t(long(lParam)));
    return 0;
}

// Image bytes go to the layout's own receiver window (a frame destroyed with the message
// queued would lose the block); anything posted here is left alone.
LRESULT OnImageData(HWND, DOC*, WPARAM, LPARAM) {
    return 0;
}

LRESULT OnRelayout(HWND, DOC* doc, WPARAM, LPARAM) {
    if (doc == nullptr) return 0;
    RaiseNesting(doc);
    doc->Format(nullptr, kFormatDocumentAgain, 0, 0);
    LowerNesting(doc);
    return 0;
}

LRESULT OnGetView(HWND, DOC* doc, WPARAM, LPARAM) {
    ViewWindow* view = ViewOfFrame(doc);
    return view != nullptr ? reinterpret_cast<LRESULT>(view->hwnd) : 0;
}

// Only the find dialog's own record is read: any other value of the message (a window of
// another program may send it) names nothing.
LRESULT OnFindReplace(HWND, DOC* doc, WPARAM, LPARAM lParam) {
    if (doc == nullptr || reinterpret_cast<FINDREPLACEW*>(lParam) != &FindReplaceBlock()) return 0;
    RaiseNesting(doc);
    const LRESULT result = FindReplaceNotify(doc, reinterpret_cast<const FINDREPLACEW*>(lParam));
    LowerNesting(doc);
    return result;
}

LRESULT OnSpellResults(HWND, DOC* doc, WPARAM, LPARAM) {
    ReceiveSpellResult(doc);
    return 0;
}

using FrameTable = DispatchTable<DOC, 13>;

FrameTable& StandardTable() {
    static FrameTable table({{
        {WM_COMMAND, OnCommand},
        {WM_SETFOCUS, OnSetFocus},
        {WM_ACTIVATE, OnActivate},
        {WM_SIZE, OnSize},
        {WM_VSCROLL, OnVScroll},
        {WM_CREATE, OnCreate},
        {WM_DESTROY, OnDestroy},
        {WM_PAINT, OnPaint},
        {WM_CLOSE, OnClose},
        {WM_HSCROLL, OnHScroll},
        {WM_SYSCOLORCHANGE, OnSysColorChange},
        {WM_TIMER, OnTimer},
        {WM_NOTIFY, OnNotify},
    }});
    return table;
}

// The sixth slot takes the registered find/replace message on the first call.
std::array<HandlerEntry<DOC>, 7>& PrivateTable() {
    static std::array<HandlerEntry<DOC>, 7> table{{
        {WM_FRAME_REFRESHVIEW, OnRefreshView},
        {WM_FRAME_DOCEVENT, OnDocEvent},
        {WM_IMAGEDATA, OnImageData},
        {WM_FRAME_RELAYOUT, OnRelayout},
        {WM_FRAME_GETVIEWHWND, OnGetView},
        {0, nullptr},
        {0, nullptr},
    }};
    static const bool filled = [] {
        table[5] = {RegisterWindowMessageW(u"commdlg_FindReplace"), OnFindReplace};
        table[6] = {WM_FRAME_SPELLRESULTS, OnSpellResults};
        return true;
    }();
    (void)filled;
    return table;
}

// The frame's document: null for a handle that is no longer a window and for a document
// that is gone (nothing of it is read then).
DOC* DocOfFrame(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    auto* doc = reinterpret_cast<DOC*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return DOC::IsAlive(doc) ? doc : nullptr;
}

} // namespace

std::vector<UINT> FrameDispatchOrder() {
    return StandardTable().Order();
}

LRESULT CALLBACK viewFrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The private table is completed on the first call, before any search.
    auto& privateTable = PrivateTable();
    LRESULT unhandled = 0;
    const WindowHandler<DOC> handler =
        LookUpHandler(StandardTable(), privateTable, hwnd, msg, wParam, lParam, unhandled);
    if (handler == nullptr) return unhandled;
    DOC* doc = DocOfFrame(hwnd);
    const int16_t entryNesting = NestingOf(doc);
    try {
        if (HandlersSuppressed(doc)) return 0;
        return handler(hwnd, doc, wParam, lParam);
    } catch (const LayoutAbort&) {
        ReattachAfterAbort(doc, entryNesting);
        return 0;
    } catch (...) {
        if (!DOC::IsAlive(doc)) {
            if (IsWindow(hwnd)) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return 0;
        }
        if (RecoverFromHandlerFailure(doc, "viewFrameWndProc", msg, entryNesting)) throw;
        return 0;
    }
}
