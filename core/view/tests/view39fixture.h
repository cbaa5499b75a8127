// A laid-out form in a view with its scroll bars, as the frame holds them: a host window,
// the view window (its own context, metrics renewed on every size message, paint messages
// paint the view: the drawing tests' plain view window), a vertical and a horizontal scroll bar and
// the corner button, hidden until the view shows them. Forms are generated (pages of paragraphs)
// and laid out with fixed widths; the screen's pixels per inch are set per test.
#pragma once

#include "core/automation/tests/documenthost.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/document/tests/fixedwidths.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/boxes.h"
#include "core/layout/doclayout.h"
#include "core/layout/drawing.h"
#include "core/layout/tests/plainview.h"
#include "core/layout/viewwindow.h"


#include <memory>
#include <string>

namespace view39 {

// A generated form of about `pages` A4 pages of paragraphs (the benchmarks' forms).
inline std::string GeneratedForm(int pages) {
    return benchforms::A4Form(benchforms::Paragraphs(pages, false, false), false);
}

// One page of text on a page of the given size in millimetres (the layout brings absurd
// sizes into its range).
inline std::string A4FormOfSize(const std::string& text, int widthMm, int heightMm) {
    return "<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master "
           "master-name='p' page-width='" +
           std::to_string(widthMm) + "mm' page-height='" + std::to_string(heightMm) +
           "mm'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
           "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
           "<fo:block>" +
           text + "</fo:block></fo:flow></fo:page-sequence></fo:root>";
}

inline void SetScreenDpi(int dpi) {
    ScreenResources().pixelsX = WORD(dpi);
    ScreenResources().pixelsY = WORD(dpi);
}

// The view window: the object is made on it once it exists (as its creation message does).
class ViewHost {
public:
    ViewHost(DOC* doc, int width, int height) {
        Register();
        host = CreateWindowExW(0, kHostClass, u"host", WS_POPUP | WS_VISIBLE, 0, 0, width + 40,
                               height + 40, nullptr, nullptr, CoreModule(), nullptr);
        window = CreateWindowExW(0, kViewClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                 host, nullptr, CoreModule(), nullptr);
        vBar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_VERT, width, 0, 16, height,
                               host, nullptr, CoreModule(), nullptr);
        hBar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_HORZ, 0, height, width, 16,
                               host, nullptr, CoreModule(), nullptr);
        corner = CreateWindowExW(0, kHostClass, u"", WS_CHILD, width, height, 16, 16, host, nullptr,
                                 CoreModule(), nullptr);
        view = std::make_unique<ViewWindow>(doc, window);
        view->vBar = vBar;
        view->hBar = hBar;
        view->corner = corner;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view.get()));
        if (doc != nullptr) doc->viewWindow = view.get();
        view->UpdateMetrics();
    }
    ~ViewHost() {
        if (view && view->document != nullptr && view->document->viewWindow == view.get())
            view->document->viewWindow = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        view.reset();
        DestroyWindow(host);
    }
    SCROLLINFO Bar(HWND bar) const {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(bar, SB_CTL, &info);
        return info;
    }
    RECT Client() const {
        RECT r{};
        GetClientRect(window, &r);
        return r;
    }

    HWND host = nullptr, window = nullptr, vBar = nullptr, hBar = nullptr, corner = nullptr;
    std::unique_ptr<ViewWindow> view;

private:
    static constexpr WCHAR kHostClass[] = u"View39Host";
    static constexpr WCHAR kViewClass[] = u"View39View";
    static void Register() {
        static bool done = false;
        if (done) return;
        done = true;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = CoreModule();
        wc.lpszClassName = kHostClass;
        RegisterClassW(&wc);
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = PlainViewProc;
        wc.lpszClassName = kViewClass;
        RegisterClassW(&wc);
    }
};

// A document of the application laid out with fixed widths.
class LoadedForm {
public:
    explicit LoadedForm(const std::string& xml) {
        owner.application.Put(27, 1); // laid out at once
        doc = owner.Make();
        LayoutOf(doc).measurer = &fixed;
        loaded = doc->LoadDocument(_variant_t(Expand(xml).c_str()));
    }
    ~LoadedForm() {
        if (doc != nullptr) DocumentHost::Destroy(doc);
    }
    DocumentHost owner;
    FixedMeasurer fixed;
    DOC* doc = nullptr;
    bool loaded = false;
};

// Beeps counted while it lives.
class BeepCounter {
public:
    BeepCounter() {
        current_ = this;
        previous_ = PlatformSetBeepHook([](UINT) { ++current_->count; });
    }
    ~BeepCounter() {
        PlatformSetBeepHook(previous_);
        current_ = nullptr;
    }
    int count = 0;

private:
    static inline BeepCounter* current_ = nullptr;
    PLATFORM_BEEP_HOOK previous_ = nullptr;
};

} // namespace view39
