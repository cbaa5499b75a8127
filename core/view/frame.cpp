// The frame and its children: made once per document inside the host window, laid out for
// each frame size, destroyed with the view; and the frame's commands.
#include "core/view/frame.h"
#include "core/view/xmltree.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/selobj.h"
#include "core/foundation/strtable.h"
#include "core/layout/boxes.h"
#include "core/layout/doclayout.h"
#include "core/layout/drawoptions.h"
#include "core/layout/pagination.h"
#include "core/layout/viewwindow.h"
#include "core/view/viewprocdispatch.h"
#include "core/view/openlink.h"
#include "core/view/windowclasses.h"
#include "platform/com/oledata.h"

#include <algorithm>

namespace {

constexpr int kSplitterWidth = 5;

// View scroll commands of the frame's page commands.
constexpr int kCommandPreviousPage = 0;
constexpr int kCommandNextPage = 1;
constexpr int kCommandScreenUp = 2;
constexpr int kCommandScreenDown = 3;

// Effective option 2: the view layout. 3 and 4 add the XML tree to the form view, 5 shows
// the tree alone.
int ViewLayout(DOC* doc) {
    const int32_t value = doc->GetEffectiveOptions().Get(2);
    return value == kPropAbsent ? 0 : value;
}

HWND PreviewOf(DOC* doc) {
    return doc->layout ? doc->layout->previewWindow : nullptr;
}

HWND MakeChild(const WCHAR* className, DWORD style, const RECT& r, HWND parent, int id,
               void* param) {
    return CreateWindowExW(0, className, u"", style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                           CoreModule(), param);
}

} // namespace

bool FrameWindow::Create(DOC* doc, HWND host) {
    if (!DOC::IsAlive(doc) || doc->window != nullptr) return false;
    RECT client{};
    GetClientRect(host, &client);
    HWND frame = CreateWindowExW(0, kFrameClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0,
                                 client.right - client.left, client.bottom - client.top, host,
                                 nullptr, CoreModule(), doc);
    if (frame == nullptr) return false;
    doc->window = frame;
    return true;
}

bool DOC::CreateViewWindows(HWND frame) {
    const int layout = ViewLayout(this);
    // Layouts 3 to 5 show the XML tree; 5 shows nothing else, 3 and 4 put the splitter
    // between the tree and the form.
    if (layout >= 3 && layout <= 5) treeWindow = AttachXmlTreeView(frame, this);
    if (layout == 5) return true;
    if (treeWindow != nullptr) {
        RECT frameRect{};
        GetClientRect(frame, &frameRect);
        splitterWindow = MakeChild(kSplitterClassName, WS_CHILD | WS_VISIBLE,
                                   RECT{0, 0, kSplitterWidth, frameRect.bottom}, frame,
                                   kSplitterControlId, this);
    }
    RECT client{};
    GetClientRect(frame, &client);
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    const RECT viewRect{0, 0, std::max(0, int(client.right) - barWidth),
                        std::max(0, int(client.bottom) - barHeight)};
    HWND viewHwnd =
        MakeChild(kViewClassName, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                  viewRect, frame, kViewControlId, this);
    auto* view = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(viewHwnd, GWLP_USERDATA));
    if (view == nullptr) return false;
    SetView(view);
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    HWND corner = MakeChild(u"button", common | BS_NOTIFY,
                            RECT{viewRect.right, viewRect.bottom, client.right, client.bottom},
                            frame, IDC_CORNER_BUTTON, nullptr);
    HWND vBar =
        corner != nullptr
            ? MakeChild(u"SCROLLBAR", common | SBS_VERT,
                        RECT{viewRect.right, 0, client.right, viewRect.bottom}, frame, 0, nullptr)
            : nullptr;
    HWND hBar = vBar != nullptr ? MakeChild(u"SCROLLBAR", common | SBS_HORZ,
                                            RECT{0, viewRect.bottom, viewRect.right, client.bottom},
                                            frame, 0, nullptr)
                                : nullptr;
    view->corner = corner;
    view->vBar = vBar;
    view->hBar = hBar;
    if (hBar != nullptr) {
        for (HWND child : {corner, vBar, hBar})
            SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    // Runs prepared before there was a view were not offered to background spelling.
    RecheckAllSpelling();
    return true;
}

void DOC::DestroyView() {
    ViewWindow* view = viewWindow;
    viewWindow = nullptr;
    if (view != nullptr) {
        for (HWND child : {view->hBar, view->vBar, view->corner})
            if (child != nullptr) DestroyWindow(child);
        view->hBar = view->vBar = view->corner = nullptr;
        HWND viewHwnd = view->hwnd;
        if (viewHwnd != nullptr) {
            // Late messages find no object.
            SetWindowLongPtrW(viewHwnd, GWLP_USERDATA, 0);
            RevokeDragDrop(viewHwnd);
            DragAcceptFiles(viewHwnd, FALSE);
        }
        view->hwnd = nullptr;
        delete view;
        if (viewHwnd != nullptr) DestroyWindow(viewHwnd);
    }
    treeWindow = nullptr;
    splitterWindow = nullptr;
    if (window != nullptr) {
        HWND frame = window;
        window = nullptr;
        if (timerWord != 0) KillTimer(frame, timerWord);
        timerWord = 0;
        // Only the document's own frame (a window a caller lent the document stays).
        if (GetWindowLongPtrW(frame, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
            DestroyWindow(frame);
    }
}

bool DOC::ResizeFrameWindow(UINT flags, int cx, int cy) {
    if (window == nullptr) return false;
    return SetWindowPos(window, nullptr, 0, 0, cx, cy, flags | SWP_NOMOVE | SWP_NOREDRAW) != 0;
}

int DOC::SetView(ViewWindow* view) {
    viewWindow = view;
    return 1;
}

void DOC::LayoutFrame(int cx, int cy) {
    if (cx < 0 || cy < 0) {
        if (window == nullptr) return;
        RECT client{};
        GetClientRect(window, &client);
        cx = client.right - client.left;
        cy = client.bottom - client.top;
    }
    ViewWindow* view = viewWindow;
    const bool noBars = OptionOn(this, 16);
    const int barWidth = noBars ? 0 : GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = noBars ? 0 : GetSystemMetrics(SM_CYHSCROLL);
    HWND viewHwnd = view != nullptr ? view->hwnd : nullptr;
    HWND vBar = view != nullptr ? view->vBar : nullptr;
    HWND hBar = view != nullptr ? view->hBar : nullptr;
    HWND corner = view != nullptr ? view->corner : nullptr;

    if (HWND preview = PreviewOf(this)) {
        SetWindowPos(preview, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_SHOWWINDOW);
        for (HWND child : {viewHwnd, vBar, hBar, corner, treeWindow, splitterWindow})
            if (child != nullptr) ShowWindow(child, SW_HIDE);
    } else {
        const bool formView = viewHwnd != nullptr;
        int treeWidth = treeWindow != nullptr ? int(cx * splitRatio) + kSplitterWidth : 0;
        int splitter = kSplitterWidth;
        if (treeWindow != nullptr && !formView) {
            treeWidth = cx + kSplitterWidth;
            splitter = 0;
        }
        const UINT show = SWP_NOZORDER | SWP_SHOWWINDOW;
        HDWP batch = BeginDeferWindowPos(6);
        auto place = [&](HWND child, int x, int y, int w, int h, UINT extra) {
            if (child != nullptr && batch != nullptr)
                batch = DeferWindowPos(batch, child, nullptr, x, y, std::max(0, w), std::max(0, h),
                                       show | extra);
        };
        place(treeWindow, 0, 0, treeWidth - kSplitterWidth, cy, 0);
        place(splitterWindow, treeWidth - kSplitterWidth, 0, splitter, cy, SWP_FRAMECHANGED);
        place(viewHwnd, treeWidth, 0, cx - barWidth - treeWidth, cy - barHeight, 0);
        place(vBar, cx - barWidth, 0, barWidth, cy - barHeight, 0);
        place(hBar, treeWidth, cy - barHeight, cx - barWidth - treeWidth, barHeight, 0);
        place(corner, cx - barWidth, cy - barHeight, barWidth, barHeight, 0);
        if (batch != nullptr) EndDeferWindowPos(batch);
    }

    // Once the view was reset, the window-size-dependent zoom kinds are applied again.
    if (FirstPage() == nullptr || view == nullptr || view->TestOptions(kViewFirstResetPending))
        return;
    // The bars follow the new size at once (the view takes back the room of a bar that
    // goes), so the first paint after a resize already shows the page where it belongs;
    // then a page narrower than the new client area is centred in it again.
    UpdateScrollBars(view);
    if (view->PageWidth() < view->clientWidth) view->ScrollHorizontally(0);
    if (IsStateFlag8()) return;
    SetFlags(kDocReapplyZoom);
    UpdateView(view, false, false);
}

POOLITEM* PostedLineStart(DOC* doc, LPARAM lParam) {
    if (!DOC::IsAlive(doc)) return nullptr;
    LINE* line = AsLine(BoxFromHandle(LIVEHANDLE::Unpack(ULONG_PTR(lParam))));
    if (line == nullptr) return nullptr;
    // The line must be one of this document's pages (a live line of another document is
    // foreign).
    PAGE* page = line->OwningPage();
    for (DOCPAGE* p = doc->FirstPage(); p != nullptr; p = p->NextPage())
        if (p == page) return line->GetItem();
    return nullptr;
}

namespace {

// Command 40005: lParam is a link record posted for this frame (core/view/openlink.h);
// the handler owns it from here on. A record of another document, or of one that is gone,
// is dropped.
void FollowLink(HWND frame, DOC* doc, WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<OpenLinkRecord> link = TakeOpenLink(lParam);
    if (!link || doc == nullptr || !DOC::IsAlive(link->document) ||
        DOC::FromHandle(link->document) != doc)
        return;
    // While a layout runs, it is told to stop and the link waits for the next turn (once:
    // a layout that stopped early and waits keeps its state without clearing the flag).
    if (doc->HasFormatState() && !doc->TestFlags(kDocStopLayout)) {
        doc->SetFlags(kDocStopLayout);
        RepostOpenLink(frame, wParam, std::move(link));
        return;
    }
    if (DOCOWNER* owner = doc->Owner()) {
        _bstr_t text(link->target.c_str());
        owner->FollowLink(text, HIWORD(wParam) == 1);
    }
}

// The page commands: a view scroll command (-1: none), then a command to the current mode
// (code 0: none) with its argument.
struct PageCommand {
    WORD id;
    int scroll;
    WORD modeCode;
    intptr_t argument;
};
constexpr PageCommand kPageCommands[] = {
    {40007, kCommandNextPage, 0, 0},
    {40008, kCommandPreviousPage, 0, 0},
    {40011, kCommandPreviousPage, 0, 0},
    {40009, kCommandScreenUp, 0, 0},
    {40010, kCommandScreenDown, 0, 0},
    {40012, kCommandScreenUp, 33, 1},
    {40013, kCommandScreenDown, 33, 1},
    {40014, kCommandScreenDown, 33, 1},
    {40015, -1, 37, 0},
    {40016, -1, 33, 1},
    {40017, -1, 38, 0},
    {40018, -1, 34, 1},
};

bool RunPageCommand(DOC* doc, WORD id) {
    for (const PageCommand& command : kPageCommands) {
        if (command.id != id) continue;
        if (command.scroll >= 0 && doc->viewWindow != nullptr)
            doc->viewWindow->ScrollCommand(command.scroll, 0);
        if (command.modeCode != 0)
            doc->ModeCommand(reinterpret_cast<void*>(command.argument), command.modeCode);
        return true;
    }
    return false;
}

} // namespace

LRESULT FrameCommand(HWND frame, DOC* doc, WPARAM wParam, LPARAM lParam) {
    const WORD id = LOWORD(wParam);
    RaiseNesting(doc);
    if ((id == IDC_CONTEXT_COMMAND1 || id == IDC_CONTEXT_COMMAND2) && doc != nullptr &&
        doc->CurrentMode() != nullptr)
        doc->CurrentMode()->RunContextCommand(doc->viewWindow, id - IDC_CONTEXT_COMMAND1);
    bool handled = doc != nullptr;
    if (doc != nullptr) {
        switch (id) {
        case IDC_FORMAT_FROM_LINE: {
            ReleaseCapture();
            POOLITEM* start = PostedLineStart(doc, lParam);
            doc->Format(start, start != nullptr ? kFormatResume : kFormatDocumentAgain, 0, 0);
            break;
        }
        case IDC_OPEN_LINK:
            FollowLink(frame, doc, wParam, lParam);
            break;
        case IDC_CORNER_BUTTON:
            if (HIWORD(wParam) == BN_CLICKED) {
                if (doc->viewWindow != nullptr) SetFocus(doc->viewWindow->hwnd);
                doc->FireEvent(kEventCornerButton, _variant_t());
            }
            break;
        case IDC_DOC_REFORMAT:
            doc->RelayoutFromMarks();
            break;
        default:
            handled = RunPageCommand(doc, id);
            break;
        }
    } else if (id == IDC_OPEN_LINK) {
        FollowLink(frame, nullptr, wParam, lParam);
        handled = true;
    }
    LowerNesting(doc);
    if (handled) return 0;
    return SendMessageW(GetParent(frame), WM_COMMAND, wParam, lParam);
}
