// The view object: its state when made on a window, the twips step at several screen
// resolutions, pixel rounding, line steps, the drawing context's nested saves, and the
// document's calls that connect it to its view.
#include "core/view/tests/view39fixture.h"

#include <gtest/gtest.h>

#include "core/layout/paintctx.h"

using namespace view39;

namespace {

// Each test starts and ends at 96 dpi, so a test that changes the resolution cannot affect the
// next one. The pixel figures in the tests rest on this: 1440 twips over 96 pixels make 15 twips
// to a pixel.
class ViewObject : public ::testing::Test {
protected:
    void SetUp() override { SetScreenDpi(96); }
    void TearDown() override { SetScreenDpi(96); }
};

} // namespace

TEST_F(ViewObject, StartsAtFullSizeWithAGapAboveTheFirstPage) {
    ViewHost h(nullptr, 400, 400);
    ViewWindow& v = *h.view;
    EXPECT_EQ(v.hwnd, h.window);
    EXPECT_NE(v.GetDC(), nullptr);
    // Asking for all the bits makes this fail on an extra option as well as on a missing one.
    EXPECT_EQ(v.TestOptions(0xFFFFFFFF), kViewFirstResetPending);
    EXPECT_EQ(v.twipsStep, 1440);
    EXPECT_EQ(v.rememberedStep, 1440);
    EXPECT_EQ(v.zoomKind, kZoomStep);
    EXPECT_EQ(v.rememberedKind, kZoomStep);
    EXPECT_EQ(v.lastMouseX, -1);
    EXPECT_EQ(v.lastMouseY, -1);
    EXPECT_EQ(v.scrollShift, 2);
    EXPECT_EQ(v.visibilitySlack, 100);
    EXPECT_EQ(v.pageBox, nullptr);
    // 400 pixels are 6000 twips; a fortieth is 150 (10 pixels).
    EXPECT_EQ(v.scrollY, -150);
    EXPECT_EQ(GetMapMode(v.GetDC()), MM_ANISOTROPIC);
    EXPECT_EQ(GetTextAlign(v.GetDC()), UINT(TA_BASELINE));
}

TEST_F(ViewObject, TheTwipsStepIsAWholeNumberOfScreenPixels) {
    // The step is the whole twips per pixel times the dpi. 96, 120 and 72 divide 1440 evenly (15,
    // 12 and 20), so the step stays 1440. At 100 dpi, 14.4 is cut to 14, which gives 1400.
    const struct { int dpi, step; } cases[] = {{96, 1440}, {120, 1440}, {72, 1440}, {100, 1400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        SetScreenDpi(c.dpi);
        // The view is made after the resolution is set, and anew for each case, so its step comes
        // from that resolution.
        ViewHost h(nullptr, 200, 200);
        EXPECT_EQ(h.view->twipsStep, c.step);
        // One pixel in logical units, through the view's own mapping.
        EXPECT_EQ(h.view->pixelHeight, c.step / c.dpi);
    }
}

TEST_F(ViewObject, PixelRoundingTruncatesTowardsZero) {
    ViewHost h(nullptr, 200, 200);
    // 1000 / 15 is 66.67, cut to 66, and 66 * 15 is 990. Rounding down instead would turn -1000
    // into -1005, which the negative case rules out.
    EXPECT_EQ(h.view->RoundToPixelY(1000), 990); // 66 pixels
    EXPECT_EQ(h.view->RoundToPixelY(-1000), -990);
    // 14 twips are less than one pixel and vanish; 15 are exactly one.
    EXPECT_EQ(h.view->RoundToPixelX(14), 0);
    EXPECT_EQ(h.view->RoundToPixelX(15), 15);
}

TEST_F(ViewObject, LineStepsFollowTheClientSize) {
    // The expected steps are a twentieth of the client size. The horizontal one does not go below
    // 8 pixels: a width of 100 would give 5 and yields 8, while 200 gives 10. A height of 20 still
    // gives a vertical step of 1.
    const struct {
        int width, height, hStepPixels, vStepPixels;
    } cases[] = {{100, 100, 8, 5}, {200, 400, 10, 20}, {20, 20, 8, 1}, {1000, 600, 50, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ViewHost h(nullptr, c.width, c.height);
        EXPECT_EQ(h.view->hLineStep, c.hStepPixels * 15);
        EXPECT_EQ(h.view->vLineStep, c.vStepPixels * 15);
        EXPECT_EQ(h.view->clientWidth, c.width * 15);
        EXPECT_EQ(h.view->clientHeight, c.height * 15);
        EXPECT_EQ(h.view->pageGap, 45); // three pixels
        EXPECT_EQ(h.view->borderWidth, (GetSystemMetrics(SM_CXBORDER) + 1) * 15);
    }
}

TEST_F(ViewObject, NestedSavesRestoreTheRecordExactly) {
    ViewHost h(nullptr, 100, 100);
    PAINTCTX& ctx = h.view->ctx;
    // The tuple holds copies of the fields, so later changes to the context do not alter a
    // snapshot already taken.
    auto snapshot = [&]() {
        return std::make_tuple(ctx.view, ctx.dc, ctx.fonts, ctx.textColour, ctx.flags,
                               ctx.savedIndex, ctx.saved, ctx.box, ctx.originX, ctx.originY,
                               ctx.twipsPerInch);
    };
    const auto before = snapshot();
    ctx.Save();
    ctx.SetColour(RGB(1, 2, 3));
    ctx.OffsetOrigin(1440, 0);
    // This save happens after the colour and origin have changed, so the two restores must unwind
    // two different states to get back to the first.
    ctx.Save();
    ctx.SetFlags(kPaintImmediate);
    ctx.Restore();
    ctx.Restore();
    EXPECT_EQ(snapshot(), before);
    // Without a save, a restore leaves the device context's saved states alone.
    const int level = SaveDC(ctx.dc);
    ctx.Restore();
    // SaveDC returns the new state's level. Had the restore popped the state saved just before,
    // this call would return the same level again instead of the next one.
    EXPECT_EQ(SaveDC(ctx.dc), level + 1);
    // Going back to the lower level drops both states saved here.
    RestoreDC(ctx.dc, level);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ViewObject, PageSizeComesFromTheDefaultMasterWithoutPages) {
    LoadedForm form("<nothing/>");
    ViewHost h(form.doc, 300, 300);
    // The expected size is read from the document's own master, so the test does not depend on
    // particular default measures.
    EXPECT_EQ(h.view->PageWidth(), form.doc->FindPageMaster(u"")->width);
    EXPECT_EQ(h.view->PageHeight(), form.doc->FindPageMaster(u"")->height);
}

TEST_F(ViewObject, TheDocumentFollowsFocusAndActivation) {
    LoadedForm form(GeneratedForm(3));
    ASSERT_TRUE(form.loaded);
    DOC* doc = form.doc;
    ViewHost h(doc, 400, 300);
    doc->SetAlive(false);
    EXPECT_FALSE(doc->TestStateFlags(kDocAlive));
    doc->SetAlive(true);
    EXPECT_TRUE(doc->TestStateFlags(kDocAlive));
    // The second argument drives the flag: 1 sets it, 2 clears it, and 0 leaves it clear even with
    // the focus set.
    doc->InvalidateSelection(h.view.get(), 1);
    EXPECT_TRUE(doc->IsStateFlag2());
    doc->InvalidateSelection(h.view.get(), 2);
    EXPECT_FALSE(doc->IsStateFlag2());
    doc->SetFocusState(true);
    doc->InvalidateSelection(h.view.get(), 0);
    EXPECT_FALSE(doc->IsStateFlag2());
    // Deactivated, the hot spots go; activated, the pages are painted again (and register
    // them anew).
    h.view->ResetZoomAndLayout();
    // Activation comes first so that there are hot spots to lose; otherwise the check after
    // deactivation would pass on an empty list.
    doc->OnFrameActivated(true);
    EXPECT_TRUE(h.view->hotSpots.HasRecords());
    doc->OnFrameActivated(false);
    EXPECT_FALSE(h.view->hotSpots.HasRecords());
}

TEST_F(ViewObject, OnlyBlocksOfTheTopPageAreShown) {
    LoadedForm form(GeneratedForm(3));
    ASSERT_TRUE(form.loaded);
    // The block on the second page is reached through NextPage, so the generated form must run to
    // at least two pages.
    ASSERT_GE(form.doc->PageCount(), 2);
    ViewHost h(form.doc, 400, 300);
    h.view->ResetZoomAndLayout();
    DOCPAGE* first = form.doc->FirstPage();
    BLOCK* onFirst = first->FirstChild();
    BLOCK* onSecond = first->NextPage()->FirstChild();
    ASSERT_NE(onFirst, nullptr);
    ASSERT_NE(onSecond, nullptr);
    EXPECT_TRUE(h.view->ShowsBlock(onFirst));
    EXPECT_FALSE(h.view->ShowsBlock(onSecond));
    EXPECT_FALSE(h.view->ShowsBlock(first)); // a page is no block
    EXPECT_FALSE(h.view->ShowsBlock(nullptr));
    // Moving on one page makes the second page the top one, so both answers must swap.
    h.view->ScrollCommand(kScrollNextPage, 0);
    EXPECT_TRUE(h.view->ShowsBlock(onSecond));
    EXPECT_FALSE(h.view->ShowsBlock(onFirst));
}

TEST_F(ViewObject, SelectionExtentComparesPages) {
    LoadedForm form(GeneratedForm(3));
    ASSERT_TRUE(form.loaded);
    DOC* doc = form.doc;
    BLOCK* second = doc->FirstPage()->NextPage()->FirstChild();
    SelectionExtent e;
    // A value other than the expected 1 shows that Compute writes the marker itself.
    e.marker = 5;
    e.Compute(doc, second);
    EXPECT_TRUE(e.afterActive); // nothing selected
    EXPECT_TRUE(e.afterOther);
    EXPECT_EQ(e.marker, 1);
    doc->SetRangeSelected(1);
    // The selection's ends lie on pages 1 and 3, with the block between them. For a block on page
    // 2, 2 > 1 puts it after the active end, but it is not after the other end on page 3.
    doc->ActivePos().pageNumber = 1;
    doc->OtherPos().pageNumber = 3;
    e.Compute(doc, second);
    EXPECT_EQ(e.afterActive, second->PageNumber() > 1);
    EXPECT_FALSE(e.afterOther);
    doc->SetRangeSelected(0);
}
