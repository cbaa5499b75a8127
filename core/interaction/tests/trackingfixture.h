// A real view of a form in an offscreen host with the helpers the tracking, barcode and
// panning tests share: logical points of a page as the view's client points, synthetic mouse
// messages, the host's status texts, and modes that count how many of them are alive.
#pragma once

#include "core/automation/events.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/modes.h"
#include "core/view/tests/win39fixture.h"
#include "platform/win32/user_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tracking {

using namespace win39;

// How many pixels differ between two images of a window.
inline size_t Differences(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n;
}

inline LPARAM At(POINT p) {
    return LPARAM(DWORD(uint16_t(p.x)) | (DWORD(uint16_t(p.y)) << 16));
}

// How many counted modes are alive (each counted mode adds one while it lives).
inline int& LiveModes() {
    static int live = 0;
    return live;
}

template <class Mode> class Counted : public Mode {
public:
    template <class... Args> explicit Counted(Args&&... args) : Mode(std::forward<Args>(args)...) {
        ++LiveModes();
    }
    ~Counted() override { --LiveModes(); }
};

// A page of 8 x 10 inches with 1-inch margins, a paragraph, and a frame 2 x 1 inches placed
// 1 inch from the body's top-left corner.
inline std::string FrameForm() {
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>"
           "<fo:simple-page-master master-name='p' page-width='8in' page-height='10in' "
           "margin='1in'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
           "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
           "<fo:block>Opening words of the form.</fo:block>"
           "<fo:block-container position='absolute' left='1in' top='1in' width='2in' "
           "height='1in'><fo:block>Frame</fo:block></fo:block-container>"
           "</fo:flow></fo:page-sequence></fo:root>";
}
constexpr const char16_t* kFramePath = u"//*[local-name()='block-container']";

class TrackingTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        LiveModes() = 0;
    }
    void TearDown() override {
        SetButtonTrackingFlag(false);
        platform::user::SetKeyDown(VK_SHIFT, false);
        platform::user::SetKeyDown(VK_CONTROL, false);
        FrameTest::TearDown();
        EXPECT_EQ(LiveModes(), 0) << "every mode is destroyed exactly once";
    }
    void Show() {
        FrameInWidget(700, 500);
        ASSERT_NE(View(), nullptr);
        PumpWindows();
        InstallMode();
        PumpWindows();
    }
    void OpenSample() {
        ASSERT_TRUE(LoadSample("market-stall-application.fo"));
        Show();
    }
    void OpenFrameForm() {
        owner.application.Put(15, 3); // lengths in points: exact twentieths
        ASSERT_TRUE(LoadText(FrameForm()));
        Show();
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
        return SendMessageW(ViewHwnd(), msg, wParam, lParam);
    }
    // A logical point of a page as a client point of the view.
    POINT ClientOf(POINT logical, int page = 0) {
        View()->SetPageOrigin(page);
        LPtoDP(View()->GetDC(), &logical, 1);
        return logical;
    }
    // The mode pushed and tracking from a logical point, as the view leaves a mode that a
    // click on its hot spot started: tracking begun, then attached (its overlay shown).
    template <class Mode> Mode* Start(Mode* mode, POINT at, int page = 0) {
        PushMode(doc, mode);
        View()->SetPageOrigin(page);
        mode->BeginTrack(View(), at, page, 1);
        SetButtonTrackingFlag(true);
        mode->AttachView(View(), true);
        return mode;
    }
    void DragTo(POINT logical, int page = 0) {
        Send(WM_MOUSEMOVE, MK_LBUTTON, At(ClientOf(logical, page)));
    }
    void Release(POINT logical, int page = 0) {
        Send(WM_LBUTTONUP, 0, At(ClientOf(logical, page)));
    }
    // The texts of the host's status events (111) of a kind, in order.
    std::vector<std::u16string> StatusTexts(UINT kind) {
        std::vector<std::u16string> texts;
        for (const auto& call : owner.Sink().CallsOf(kEventPositionChanging)) {
            if (call.args.size() != 2 || call.args[0].vt != VT_UINT || call.args[0].uintVal != kind)
                continue;
            texts.push_back(call.args[1].vt == VT_BSTR ? std::u16string(call.args[1].bstrVal)
                                                       : std::u16string());
        }
        return texts;
    }
    std::u16string Attribute(const char16_t* xpath, const char16_t* name) {
        IXMLDOMElementPtr element(SelectSingle(doc->dom, xpath));
        if (!element) return u"(none)";
        _variant_t value;
        if (element->getAttribute(_bstr_t(name), &value) != S_OK || value.vt != VT_BSTR) return u"";
        return std::u16string(value.bstrVal);
    }
};

} // namespace tracking
