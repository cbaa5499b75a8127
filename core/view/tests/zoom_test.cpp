// Zoom: the step of each zoom kind and its rounding to whole pixels, the point at the
// centre kept in place, re-applying the remembered zoom, the reset to page 1 at 100
// percent; and hostile input: absurd zooms, forms without pages or with absurd page sizes,
// windows of 0 x 0 and 32,767 x 32,767 pixels.
#include "core/view/tests/view39fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace view39;

namespace {

class Zoom : public ::testing::Test {
protected:
    void SetUp() override {
        SetScreenDpi(96);
        form = std::make_unique<LoadedForm>(GeneratedForm(3));
        ASSERT_TRUE(form->loaded);
        doc = form->doc;
    }
    void TearDown() override {
        host.reset();
        form.reset();
        SetScreenDpi(96);
    }
    ViewWindow* MakeView(int w, int h) {
        host = std::make_unique<ViewHost>(doc, w, h);
        host->view->ResetZoomAndLayout();
        return host->view.get();
    }
    std::unique_ptr<LoadedForm> form;
    DOC* doc = nullptr;
    std::unique_ptr<ViewHost> host;
};

} // namespace

TEST_F(Zoom, PercentagesRoundToWholePixels) {
    ViewWindow* v = MakeView(600, 400);
    const struct {
        int percent, step;
    } cases[] = {{400, 384}, {25, 5760}, {33, 4320}, {100, 1440}, {200, 672}, {50, 2880}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " percent");
        EXPECT_TRUE(v->SetZoom(1, kZoomPercent, c.percent));
        EXPECT_EQ(v->twipsStep, c.step);
        EXPECT_EQ(v->zoomKind, kZoomStep);
        SIZE extent{};
        GetWindowExtEx(v->GetDC(), &extent);
        EXPECT_EQ(extent.cx, c.step);
        // The reported percent, as automation reads it.
        EXPECT_NEAR(144000 / v->twipsStep, c.percent, c.percent / 8 + 1);
    }
}

TEST_F(Zoom, WholePageBelowAQuarterShowsAQuarter) {
    ViewWindow* v = MakeView(40, 40);
    v->SetZoom(1, kZoomWholePage, 0);
    EXPECT_EQ(v->twipsStep, 5760);
    EXPECT_EQ(v->zoomKind, kZoomWholePage);
    // A window that holds the page at a third or so.
    host.reset();
    v = MakeView(300, 400);
    v->SetZoom(1, kZoomWholePage, 0);
    EXPECT_LT(v->twipsStep, 5760);
    EXPECT_EQ(v->twipsStep % 96, 0);
    // The whole page fits: the page's height in device pixels is within the client.
    EXPECT_LE(int64_t(v->PageHeight()) * 96 / v->twipsStep, 400);
}

TEST_F(Zoom, FittingWidthsKeepTheStepOnATinyWindow) {
    ViewWindow* v = MakeView(16, 300);
    v->SetZoom(1, kZoomPercent, 200);
    const WORD step = v->twipsStep;
    v->SetZoom(1, kZoomFitPage, 0);
    EXPECT_EQ(v->twipsStep, step);
    v->SetZoom(1, kZoomFitContent, 0);
    EXPECT_EQ(v->twipsStep, step);
    host.reset();
    v = MakeView(816, 600);
    v->SetZoom(1, kZoomFitPage, 0);
    // 800 pixels for the page: its width in pixels fits them.
    EXPECT_LE(int64_t(v->PageWidth()) * 96 / v->twipsStep, 800 + 96 / 2);
    v->SetZoom(3, 0, 11906);
    EXPECT_EQ(v->zoomKind, kZoomFitWidth);
    EXPECT_EQ(v->rememberedKind, kZoomFitPage); // fitting a width is never remembered
}

TEST_F(Zoom, DisplayKindZeroIsAlwaysFullSize) {
    ViewWindow* v = MakeView(600, 400);
    doc->displayKind = 0;
    for (int kind : {kZoomFitContent, kZoomFitPage, kZoomWholePage, kZoomStep, kZoomPercent}) {
        SCOPED_TRACE(kind);
        v->SetZoom(1, kind, 400);
        EXPECT_EQ(v->twipsStep, 1440);
    }
    doc->displayKind = 1;
}

TEST_F(Zoom, TheCentreStays) {
    doc->displayKind = 2;
    ViewWindow* v = MakeView(600, 400);
    v->ScrollCommand(kScrollGoToPage, 1);
    v->ScrollVertically(3000, false);
    for (int percent : {200, 50, 100, 150}) {
        SCOPED_TRACE(percent);
        const int32_t y = v->VerticalPos() + v->clientHeight / 2;
        const int32_t x = v->scrollX + v->clientWidth / 2;
        v->SetZoom(1, kZoomPercent, percent);
        EXPECT_NEAR(v->VerticalPos() + v->clientHeight / 2, y, 2 * v->pixelHeight);
        if (v->PageWidth() > v->clientWidth) {
            EXPECT_NEAR(v->scrollX + v->clientWidth / 2, x, 2 * v->pixelWidth);
        }
    }
    doc->displayKind = 1;
}

TEST_F(Zoom, ReapplyingReturnsToTheRememberedZoom) {
    ViewWindow* v = MakeView(600, 400);
    v->SetZoom(1, kZoomPercent, 200);
    EXPECT_EQ(v->rememberedStep, 720);
    v->SetZoom(3, 0, 20000); // a width fitted for a moment
    EXPECT_NE(v->twipsStep, 672);
    v->SetZoom(2, 0, 0);
    EXPECT_EQ(v->twipsStep, 672);
    EXPECT_EQ(v->zoomKind, kZoomStep);
    // Both kinds explicit: only the bars follow, the step is not computed again.
    v->twipsStep = 1000;
    v->SetZoom(2, 0, 0);
    EXPECT_EQ(v->twipsStep, 1000);
}

TEST_F(Zoom, AResetShowsPageOneAtFullSize) {
    ViewWindow* v = MakeView(600, 400);
    EXPECT_FALSE(v->TestOptions(kViewFirstResetPending));
    v->SetZoom(1, kZoomPercent, 300);
    v->ScrollCommand(kScrollBottom, 0);
    ASSERT_GT(v->pageIndex, 0);
    v->SetFlags(kViewFirstResetPending, true);
    EXPECT_TRUE(v->ResetZoomAndLayout());
    EXPECT_EQ(v->pageIndex, 0);
    EXPECT_EQ(v->pageBox, doc->FirstPage());
    EXPECT_EQ(v->twipsStep, 1440);
    EXPECT_EQ(v->rememberedStep, 1440);
    EXPECT_EQ(v->zoomKind, kZoomStep);
    EXPECT_EQ(v->VerticalPos(), 0);
    EXPECT_FALSE(v->TestOptions(kViewFirstResetPending));
    EXPECT_TRUE(doc->TestStateFlags(0x1000)); // the bars follow at the next paint
}

// ----- hostile input

TEST_F(Zoom, AbsurdZoomsStayWithinTheStepsRange) {
    ViewWindow* v = MakeView(600, 400);
    for (int percent : {0, -5, 1, 100000, INT32_MAX}) {
        SCOPED_TRACE(percent);
        v->SetZoom(1, kZoomPercent, percent);
        EXPECT_GE(v->twipsStep, 96);
        EXPECT_LE(v->twipsStep, 32767);
        EXPECT_EQ(v->twipsStep % 96, 0);
        for (int code = 0; code < 16; ++code)
            v->ScrollCommand(code, 3);
    }
    for (int step : {0, -1440, 1, 40000, INT32_MIN}) {
        SCOPED_TRACE(step);
        v->SetZoom(1, kZoomStep, step);
        EXPECT_GE(v->twipsStep, 96);
        EXPECT_LE(v->twipsStep, 32767);
    }
    v->SetZoom(1, 77, 5); // an unknown kind keeps the step
    EXPECT_GE(v->twipsStep, 96);
}

namespace {

struct Hostile {
    const char* name;
    std::string form;
    int width, height;
};

void ExerciseView(DOC* doc, ViewWindow* v) {
    v->ResetZoomAndLayout();
    for (int kind :
         {kZoomFitContent, kZoomFitPage, kZoomWholePage, kZoomStep, kZoomPercent, kZoomFitWidth}) {
        for (int value : {0, 1, 100, 100000}) {
            v->SetZoom(1, kind, value);
            v->SetZoom(2, 0, 0);
            v->SetZoom(3, 0, value);
            for (int code = 0; code < 16; ++code)
                v->ScrollCommand(code, value);
        }
    }
    for (int bar : {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_THUMBTRACK,
                    SB_TOP, SB_BOTTOM, SB_ENDSCROLL, 77}) {
        ScrollFromBar(v, true, MAKEWPARAM(bar, 0xFFFF));
        ScrollFromBar(v, false, MAKEWPARAM(bar, 0xFFFF));
    }
    UpdateScrollBars(v);
    v->ScrollBy(INT32_MAX / 4, -INT32_MAX / 4);
    v->ScrollHorizontally(INT32_MAX);
    v->ScrollHorizontally(-INT32_MAX);
    RECT r{-100000, -100000, 100000, 100000};
    v->EnsureVisible(1000, r);
    v->ScrollTo(1, INT32_MAX / 2, INT32_MIN / 2);
    doc->ScrollCaretIntoView(v, nullptr);
    doc->DocumentHeight();
    doc->PageContentHeight(-1);
    doc->PageContentHeight(100000);
    EXPECT_GE(v->twipsStep, 1);
    EXPECT_LE(v->pageIndex, std::max(0, doc->PageCount() - 1));
}

void Exercise(DOC* doc, int w, int h) {
    if (int64_t(w) * h <= 4096 * 4096) {
        ViewHost host(doc, w, h);
        ExerciseView(doc, host.view.get());
        return;
    }
    // A window this large has no backing image the test could afford: the view has no
    // window and no device context (its geometry then counts in pixels), with the size as
    // its client area.
    ViewWindow v(doc, nullptr);
    v.clientRect = RECT{0, 0, w, h};
    doc->viewWindow = &v;
    v.UpdateMetrics();
    ExerciseView(doc, &v);
    doc->viewWindow = nullptr;
}

} // namespace

TEST(HostileView, NoCrashNoDivisionByZero) {
    SetScreenDpi(96);
    const Hostile cases[] = {
        {"no pages", "<nothing/>", 400, 300},
        {"tiny pages", view39::A4FormOfSize("x", 1, 1), 400, 300},
        {"huge pages", view39::A4FormOfSize("x", 100000, 100000), 400, 300},
        {"zero window", GeneratedForm(3), 0, 0},
        {"largest window", GeneratedForm(3), 32767, 32767},
        {"widest window", GeneratedForm(3), 32767, 1},
        {"highest window", GeneratedForm(3), 1, 32767},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedForm form(c.form);
        for (LONG display : {0L, 1L, 2L}) {
            form.doc->displayKind = display;
            Exercise(form.doc, c.width, c.height);
        }
    }
}
