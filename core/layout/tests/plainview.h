// A view object on a plain window of its own, for the drawing tests: the frame makes the
// real view window; this one only paints the view on its paint messages and takes the
// "layout stopped on this page" command that drawing posts to the document's window. It is
// shown at once, as after the view's first reset (lines are drawn as layout makes them).
#pragma once

#include "core/document/doc.h"
#include "core/layout/boxes.h"
#include "core/layout/drawing.h"
#include "core/layout/viewwindow.h"

// The procedure of a plain view window: the view object it carries (GWLP_USERDATA)
// paints, follows size changes and takes the posted first line.
inline LRESULT CALLBACK PlainViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        if (view != nullptr && view->document != nullptr && view->document->FirstPage() != nullptr)
            PaintView(view->document, view);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        if (view != nullptr) view->UpdateMetrics();
        return 0;
    case WM_COMMAND:
        if (wParam == 0x00099C40 && view != nullptr) {
            view->postedLine = AsLine(BoxFromHandle(LIVEHANDLE::Unpack(ULONG_PTR(lParam))));
            ++view->postedLineCount;
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class PlainView : public ViewWindow {
public:
    PlainView(DOC* doc, HWND parent, int width, int height)
        : ViewWindow(doc, MakeWindow(parent, width, height)) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetFlags(kViewFirstResetPending, false);
        scrollY = 0; // the drawing tests place pages from the view's top
        if (doc != nullptr) {
            doc->viewWindow = this;
            doc->window = hwnd;
        }
        RefreshPageBox();
        UpdateMetrics(); // as its first size message would
    }
    ~PlainView() {
        HWND window = hwnd;
        if (document != nullptr && document->window == window) document->window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }

private:
    static HWND MakeWindow(HWND parent, int width, int height) {
        static bool registered = false;
        static const WCHAR kName[] = u"PlainTestView";
        if (!registered) {
            WNDCLASSW wc{};
            wc.style = CS_OWNDC;
            wc.lpfnWndProc = PlainViewProc;
            wc.hInstance = CoreModule();
            wc.lpszClassName = kName;
            RegisterClassW(&wc);
            registered = true;
        }
        return CreateWindowExW(0, kName, u"", parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_POPUP,
                               0, 0, width, height, parent, nullptr, CoreModule(), nullptr);
    }
};
