// Real frames over real documents: documents made by the application in this process, the
// frame that FrameWindow::Create puts into a host (a Qt widget, or a window of the layer
// whose procedure records what reaches it), a mode that records what the windows tell it,
// and the helpers that pump and read windows.
#pragma once

#include "core/automation/tests/documenthost.h"
#include "core/document/selobj.h"
#include "core/layout/doclayout.h"
#include "core/layout/drawing.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/frame.h"
#include "core/view/viewprocdispatch.h"
#include "core/view/windowclasses.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win39 {

inline void PumpWindows() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // As a host's loop does: the open modeless dialogs take their keys first.
        if (PlatformIsModelessDialogMessage(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    QApplication::processEvents();
}

// What a recording mode hears, and what its hooks do (kept outside the mode: a hook may
// run while the recovery from a failure ends the mode).
struct ModeHooks {
    std::vector<std::string> log;
    std::function<void(WPARAM)> notify1;
    bool query = true;
    bool childAnswer = true;
};
inline ModeHooks& Hooks() {
    static ModeHooks hooks;
    return hooks;
}

class RecordingMode : public SELOBJ {
public:
    explicit RecordingMode(DOC* doc) : SELOBJ(doc, nullptr) {}
    ~RecordingMode() override { Hooks().log.push_back("deleted"); }
    void ViewChanged(ViewWindow*, int phase) override {
        Hooks().log.push_back("ViewChanged " + std::to_string(phase));
    }
    void OnScroll(int flag) override { Hooks().log.push_back("OnScroll " + std::to_string(flag)); }
    // Says no: the view scrolls and zooms all the same.
    bool BeforeScroll(int kind, int code, int value) override {
        Hooks().log.push_back("BeforeScroll " + std::to_string(kind) + " " + std::to_string(code) +
                              " " + std::to_string(value));
        return false;
    }
    int RunContextCommand(ViewWindow*, int index) override {
        Hooks().log.push_back("RunContextCommand " + std::to_string(index));
        return 0;
    }
    bool ChildNotify(HWND, ViewWindow*, int code) override {
        Hooks().log.push_back("ChildNotify " + std::to_string(code));
        return Hooks().childAnswer;
    }
    void ViewNotify1(WPARAM value) override {
        Hooks().log.push_back("ViewNotify1 " + std::to_string(value));
        if (Hooks().notify1) Hooks().notify1(value);
    }
    void ViewNotify2(WPARAM value, bool flag) override {
        Hooks().log.push_back("ViewNotify2 " + std::to_string(value) + (flag ? " on" : " off"));
    }
    bool ViewQuery() override { return Hooks().query; }
    // As the text mode outside form filling: the view shows the hot spot's cursor.
    bool Hover(ViewWindow*, POINT, const ACTIVERECT&) override { return false; }
};

// A host window of the layer that records the messages it gets and answers commands with
// a value of its own.
struct HostRecord {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
inline std::vector<HostRecord>& HostLog() {
    static std::vector<HostRecord> log;
    return log;
}
constexpr LRESULT kHostAnswer = 4242;
inline LRESULT CALLBACK RecordingHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HostLog().push_back({msg, wParam, lParam});
    if (msg == WM_COMMAND) return kHostAnswer;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
inline HWND MakeRecordingHost(int w, int h) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingHostProc;
        wc.lpszClassName = u"Win39RecordingHost";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    HWND host = CreateWindowExW(0, u"Win39RecordingHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                                nullptr, nullptr, nullptr, nullptr);
    HostLog().clear();
    return host;
}

inline RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, GetParent(child), corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The class name in upper case (the layer spells the system classes its own way).
inline std::u16string ClassOf(HWND hwnd) {
    WCHAR name[64] = {};
    GetClassNameW(hwnd, name, 64);
    std::u16string upper(name);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return upper;
}

// The pixels of a window's image as they stand (0xRRGGBB).
inline std::vector<DWORD> WindowPixels(HWND hwnd) {
    int w = 0, h = 0;
    DWORD* pixels = nullptr;
    if (!GetWindowImagePixels(hwnd, &w, &h, &pixels)) return {};
    std::vector<DWORD> out(pixels, pixels + size_t(w) * size_t(h));
    for (DWORD& p : out)
        p &= 0xFFFFFF;
    return out;
}

class FrameTest : public ::testing::Test {
protected:
    DocumentHost owner;
    DOC* doc = nullptr;
    std::unique_ptr<QWidget> hostWidget;
    HWND host = nullptr;
    HWND recordingHost = nullptr;

    void SetUp() override {
        InitScreenResources(1288, 1032);
        ASSERT_TRUE(RegisterCoreWindowClasses(CoreModule()));
        owner.application.Put(27, 1); // laid out at once
        doc = owner.Make();
        Hooks() = ModeHooks();
    }
    void TearDown() override {
        if (DOC::IsAlive(doc)) {
            doc->DestroyView();
            DocumentHost::Destroy(doc);
        }
        if (recordingHost != nullptr) DestroyWindow(recordingHost);
        hostWidget.reset();
        PumpWindows();
    }
    bool LoadSample(const std::string& name) {
        const std::string path = std::string(SAMPLE_FORMS_DIR) + "/" + name;
        return doc->LoadDocument(_variant_t(path.c_str()));
    }
    bool LoadText(const std::string& xml) {
        return doc->LoadDocument(_variant_t(Expand(xml).c_str()));
    }
    // The document's frame in a shown host widget of w x h pixels.
    HWND FrameInWidget(int w, int h) {
        hostWidget = std::make_unique<QWidget>();
        hostWidget->resize(w, h);
        hostWidget->show();
        host = HwndFromWidget(hostWidget.get());
        EXPECT_TRUE(FrameWindow::Create(doc, host));
        PumpWindows();
        return doc->window;
    }
    // The document's frame in a recording host window of the layer.
    HWND FrameInRecordingHost(int w = 500, int h = 400) {
        recordingHost = MakeRecordingHost(w, h);
        host = recordingHost;
        EXPECT_TRUE(FrameWindow::Create(doc, host));
        PumpWindows();
        return doc->window;
    }
    ViewWindow* View() const { return doc->viewWindow; }
    HWND ViewHwnd() const { return doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr; }
    // Installs a recording mode as the current one.
    RecordingMode* InstallMode() {
        auto* mode = new RecordingMode(doc);
        doc->SetCurrentMode(mode);
        return mode;
    }
};

} // namespace win39
