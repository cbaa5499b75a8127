// Scrolling: the 16 scroll commands in page display and continuous display on generated
// forms of 1, 3 and 500 pages at 96 and 120 pixels per inch, the scroll bars read back
// through GetScrollInfo, the bar codes, beeps at the ends, and keeping a point in view.
#include "core/document/layoutlinks.h"
#include "core/layout/chelement.h"
#include "core/layout/pagination.h"
#include "core/view/typing.h"
#include "core/view/viewpages.h"
#include "core/view/tests/view39fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

using namespace view39;

namespace {

// One form per page count, laid out once for the process.
DOC* Form(int pages) {
    static std::map<int, LoadedForm*> forms;
    LoadedForm*& f = forms[pages];
    if (f == nullptr) f = new LoadedForm(GeneratedForm(pages));
    return f->loaded ? f->doc : nullptr;
}

int32_t PageTopIn(DOC* doc, int index) {
    return doc->PageTop(index);
}

struct Setup {
    int dpi;
    bool pageMode;
    int pages;
};

void PrintTo(const Setup& s, std::ostream* out) {
    *out << (s.pageMode ? "page display" : "continuous") << " at " << s.dpi << " dpi, " << s.pages
         << " pages";
}

std::string SetupName(const ::testing::TestParamInfo<Setup>& info) {
    return std::string(info.param.pageMode ? "PageDisplay" : "Continuous") +
           std::to_string(info.param.dpi) + "Dpi" + std::to_string(info.param.pages) + "Pages";
}

class Scrolling : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        SetScreenDpi(GetParam().dpi);
        doc = Form(GetParam().pages);
        ASSERT_NE(doc, nullptr);
        doc->displayKind = GetParam().pageMode ? 1 : 2;
        n = doc->PageCount();
        ASSERT_GE(n, 1);
        // A window narrower and lower than an A4 page.
        host = std::make_unique<ViewHost>(doc, 600, 400);
        v = host->view.get();
        Reset();
    }
    // Back to page 1 at 100 percent; the next paint brings the bars up to date.
    void Reset() {
        ASSERT_TRUE(v->ResetZoomAndLayout());
        InvalidateRect(host->window, nullptr, FALSE);
        UpdateWindow(host->window);
        EXPECT_FALSE(doc->TestStateFlags(0x1000));
    }
    void TearDown() override {
        host.reset();
        if (doc != nullptr) doc->displayKind = 1;
        SetScreenDpi(96);
    }
    // The view's bottom in the scroll model, relative to the page's top.
    int32_t BottomInPage(int page) const { return v->clientHeight - v->ScrollOffsetOf(page); }
    // The document y of page k's top, as the bar counts it.
    int32_t TopY(int k) const {
        if (!GetParam().pageMode) return v->RoundToPixelY(PageTopIn(doc, k) + k * v->pageGap);
        return PageTopIn(doc, k) + (k + 1) * v->topMargin;
    }
    void ExpectBarsFollow() {
        const SCROLLINFO bar = host->Bar(host->vBar);
        if (!IsWindowVisible(host->vBar)) return;
        EXPECT_EQ(bar.nMin, 0);
        EXPECT_EQ(bar.nMax, v->vMax >> v->scrollShift);
        EXPECT_EQ(int(bar.nPage), v->clientHeight >> v->scrollShift);
        EXPECT_LT(bar.nMax, 1 << 17); // the shift keeps the range to 16 bits and a bit
        const int pos = std::clamp(v->VerticalPos() >> v->scrollShift, bar.nMin, bar.nMax);
        EXPECT_EQ(bar.nPos, pos);
        const SCROLLINFO hbar = host->Bar(host->hBar);
        EXPECT_EQ(hbar.nPos, std::clamp<int>(v->scrollX, hbar.nMin, hbar.nMax));
    }

    DOC* doc = nullptr;
    int n = 0;
    std::unique_ptr<ViewHost> host;
    ViewWindow* v = nullptr;
};

} // namespace

TEST_P(Scrolling, TheSixteenCommands) {
    const bool pageMode = GetParam().pageMode;
    const int last = n - 1, middle = n / 2;
    struct Row {
        const char* name;
        int code;
        std::function<int32_t()> value;
        int startPage; // -1: the last page, at its bottom
        std::function<void(int32_t before, int beeps)> expect;
    };
    auto zero = [] { return 0; };
    const Row rows[] = {
        {"previous page on the first page beeps", kScrollPreviousPage, zero, 0,
         [&](int32_t before, int beeps) {
             EXPECT_EQ(beeps, 1);
             EXPECT_EQ(v->pageIndex, 0);
             EXPECT_EQ(v->VerticalPos(), before);
         }},
        {"previous page from the last", kScrollPreviousPage, zero, -1,
         [&](int32_t, int beeps) {
             EXPECT_EQ(beeps, n == 1 ? 1 : 0);
             EXPECT_EQ(v->pageIndex, std::max(0, last - 1));
         }},
        {"next page from the first", kScrollNextPage, zero, 0,
         [&](int32_t, int beeps) {
             EXPECT_EQ(beeps, n == 1 ? 1 : 0);
             EXPECT_EQ(v->pageIndex, std::min(1, last));
             if (n > 1) {
                 EXPECT_EQ(v->ScrollOffsetOf(1), -v->scrollY);
             }
         }},
        {"next page on the last page beeps", kScrollNextPage, zero, -1,
         [&](int32_t, int beeps) {
             EXPECT_EQ(beeps, 1);
             EXPECT_EQ(v->pageIndex, last);
         }},
        {"screen up from the bottom", kScrollScreenUp, zero, -1,
         [&](int32_t before, int beeps) {
             EXPECT_EQ(beeps, 0);
             EXPECT_LT(v->VerticalPos(), before);
             EXPECT_GE(v->VerticalPos(), before - v->clientHeight - v->pixelHeight);
         }},
        {"screen down from the top", kScrollScreenDown, zero, 0,
         [&](int32_t before, int) {
             EXPECT_GT(v->VerticalPos(), before);
             EXPECT_LE(v->VerticalPos(), before + v->clientHeight + v->topMargin);
         }},
        {"line up at the top stays", kScrollLineUp, zero, 0,
         [&](int32_t before, int) {
             EXPECT_EQ(v->VerticalPos(), before);
             EXPECT_EQ(v->pageIndex, 0);
         }},
        {"line down from the top moves one line step", kScrollLineDown, zero, 0,
         [&](int32_t before, int) {
             EXPECT_EQ(v->pageIndex, 0);
             EXPECT_GT(v->VerticalPos(), before);
             EXPECT_LE(v->VerticalPos(), before + v->vLineStep);
             EXPECT_GE(v->VerticalPos(), before + v->vLineStep - v->pixelHeight);
         }},
        {"thumb position on the middle page", kScrollThumbPosition,
         [&] { return (TopY(middle) >> v->scrollShift) + 1; }, 0,
         [&](int32_t, int) { EXPECT_EQ(v->pageIndex, middle); }},
        {"thumb tracking moves only in continuous display or on one page", kScrollThumbTrack,
         [&] { return (TopY(middle) >> v->scrollShift) + 1; }, 0,
         [&](int32_t before, int) {
             if (pageMode && n > 1) {
                 EXPECT_EQ(v->VerticalPos(), before);
             } else {
                 EXPECT_EQ(v->pageIndex, middle);
             }
         }},
        {"screen left stops at the left end", kScrollScreenLeft, zero, 0,
         [&](int32_t, int) {
             v->ScrollCommand(kScrollScreenLeft, 0);
             EXPECT_GE(v->scrollX, v->hMin);
             EXPECT_LT(v->scrollX, v->hMin + 2 * v->pixelWidth + 1);
         }},
        {"screen right stops at the right end", kScrollScreenRight, zero, 0,
         [&](int32_t, int) {
             for (int i = 0; i < 4; ++i)
                 v->ScrollCommand(kScrollScreenRight, 0);
             EXPECT_LE(v->scrollX + v->clientWidth, v->hMax);
             EXPECT_GT(v->scrollX + v->clientWidth, v->hMax - 2 * v->pixelWidth - 1);
         }},
        {"line left moves a line step of even pixels", kScrollLineLeft, zero, 0,
         [&](int32_t, int) {
             const int32_t x = v->scrollX;
             v->ScrollCommand(kScrollLineLeft, 0);
             const int32_t moved = x - v->scrollX;
             EXPECT_TRUE(moved == 0 || v->scrollX == v->hMin || (moved / v->pixelWidth) % 2 == 0)
                 << moved;
         }},
        {"line right moves a line step of even pixels", kScrollLineRight, zero, 0,
         [&](int32_t, int) {
             const int32_t x = v->scrollX;
             v->ScrollCommand(kScrollLineRight, 0);
             const int32_t moved = v->scrollX - x;
             EXPECT_GT(moved, 0);
             EXPECT_LE(moved, v->hLineStep);
             EXPECT_EQ((moved / v->pixelWidth) % 2, 0);
         }},
        {"horizontal thumb sets the origin", kScrollThumbHorizontal,
         [&] { return v->pixelWidth * 40; }, 0,
         [&](int32_t, int) { EXPECT_NEAR(v->scrollX, v->pixelWidth * 40, v->pixelWidth); }},
        {"go to the middle page", kScrollGoToPage, [&] { return middle; }, 0,
         [&](int32_t, int) {
             EXPECT_EQ(v->pageIndex, middle);
             EXPECT_EQ(v->ScrollOffsetOf(middle), -v->scrollY);
         }},
        {"go to a page past the last", kScrollGoToPage, [] { return 1000000; }, 0,
         [&](int32_t, int) { EXPECT_EQ(v->pageIndex, last); }},
        {"top from the bottom", kScrollTop, zero, -1,
         [&](int32_t, int) {
             EXPECT_EQ(v->pageIndex, 0);
             EXPECT_EQ(v->VerticalPos(), 0);
         }},
        {"bottom from the top", kScrollBottom, zero, 0,
         [&](int32_t, int) {
             EXPECT_EQ(v->pageIndex, last);
             const int32_t height =
                 pageMode ? v->PageHeight() : ViewPageAt(v, last)->ShownHeight(doc);
             // The view's bottom is the page's bottom (plus its margin) in page display, its
             // last line in continuous display.
             EXPECT_NEAR(BottomInPage(last), height + (pageMode ? v->topMargin : 0),
                         v->pixelHeight);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        if (row.startPage < 0) v->ScrollCommand(kScrollBottom, 0);
        const int32_t before = v->VerticalPos();
        BeepCounter beeps;
        EXPECT_EQ(v->ScrollCommand(row.code, row.value()), 0);
        row.expect(before, beeps.count);
        EXPECT_LE(v->pageIndex, last);
        ExpectBarsFollow();
    }
}

TEST_P(Scrolling, TheBarsShowTheDocument) {
    const SCROLLINFO bar = host->Bar(host->vBar);
    EXPECT_TRUE(IsWindowVisible(host->vBar));
    EXPECT_TRUE(IsWindowVisible(host->corner));
    EXPECT_EQ(v->vMax,
              doc->DocumentHeight() + (GetParam().pageMode ? v->topMargin : v->clientHeight));
    EXPECT_EQ(bar.nMax, v->vMax >> v->scrollShift);
    EXPECT_GE(v->scrollShift, 2);
    // A4 is wider than the view: the horizontal bar shows, with a margin either side.
    EXPECT_TRUE(IsWindowVisible(host->hBar));
    const SCROLLINFO hbar = host->Bar(host->hBar);
    EXPECT_EQ(hbar.nMin, -v->leftMargin);
    EXPECT_EQ(hbar.nMax, v->PageWidth() + v->leftMargin);
    EXPECT_EQ(int(hbar.nPage), v->clientWidth);
    // Both bars took their room from the view.
    EXPECT_EQ(host->Client().right, 600 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(host->Client().bottom, 400 - GetSystemMetrics(SM_CYHSCROLL));
    ExpectBarsFollow();
    // Frozen bars are left alone.
    v->SetFlags(kViewBarsFrozen, true);
    const int shift = v->scrollShift;
    v->vMax = 1;
    UpdateScrollBars(v);
    EXPECT_EQ(v->vMax, 1);
    EXPECT_EQ(v->scrollShift, shift);
    v->SetFlags(kViewBarsFrozen, false);
    UpdateScrollBars(v);
    EXPECT_GT(v->vMax, 1);
}

TEST_P(Scrolling, BarCodesRunTheirCommands) {
    const int32_t top = v->VerticalPos();
    ScrollFromBar(v, true, MAKEWPARAM(SB_LINEDOWN, 0));
    EXPECT_TRUE(ScrollActionFlag());
    EXPECT_GT(v->VerticalPos(), top);
    ScrollFromBar(v, true, MAKEWPARAM(SB_LINEUP, 0));
    EXPECT_EQ(v->VerticalPos(), top);
    ScrollFromBar(v, true, MAKEWPARAM(SB_ENDSCROLL, 0));
    EXPECT_FALSE(ScrollActionFlag());
    // SB_LEFT and SB_RIGHT of the horizontal bar do nothing, not even the flag.
    const int32_t x = v->scrollX;
    ScrollFromBar(v, false, MAKEWPARAM(SB_RIGHT, 0));
    ScrollFromBar(v, false, MAKEWPARAM(SB_LEFT, 0));
    EXPECT_FALSE(ScrollActionFlag());
    EXPECT_EQ(v->scrollX, x);
    ScrollFromBar(v, true, MAKEWPARAM(SB_BOTTOM, 0));
    EXPECT_EQ(v->pageIndex, n - 1);
    ScrollFromBar(v, true, MAKEWPARAM(SB_TOP, 0));
    EXPECT_EQ(v->pageIndex, 0);
    ScrollFromBar(v, true, MAKEWPARAM(SB_ENDSCROLL, 0));
}

INSTANTIATE_TEST_SUITE_P(Forms, Scrolling,
                         ::testing::Values(Setup{96, true, 1}, Setup{96, true, 3},
                                           Setup{96, true, 500}, Setup{120, true, 1},
                                           Setup{120, true, 3}, Setup{120, true, 500},
                                           Setup{96, false, 1}, Setup{96, false, 3},
                                           Setup{96, false, 500}, Setup{120, false, 1},
                                           Setup{120, false, 3}, Setup{120, false, 500}),
                         SetupName);

// A page that fits the window in page display: a wheel notch (a line) moves a whole page.
TEST(ScrollingFittingPages, ALineMovesAWholePage) {
    SetScreenDpi(96);
    DOC* doc = Form(3);
    ASSERT_NE(doc, nullptr);
    doc->displayKind = 1;
    ViewHost h(doc, 1000, 1300);
    ViewWindow* v = h.view.get();
    v->ResetZoomAndLayout();
    ASSERT_TRUE(v->TestOptions(kViewPageFits));
    ASSERT_GE(doc->PageCount(), 2);
    v->ScrollCommand(kScrollLineDown, 0);
    EXPECT_EQ(v->pageIndex, 1);
    EXPECT_EQ(v->scrollY, v->RoundToPixelY((v->PageHeight() - v->clientHeight) / 2));
    v->ScrollCommand(kScrollLineUp, 0);
    EXPECT_EQ(v->pageIndex, 0);
    // The page is narrower than the view: no horizontal bar, the page centred.
    EXPECT_FALSE(IsWindowVisible(h.hBar));
    v->ScrollCommand(kScrollLineRight, 0);
    EXPECT_EQ(v->scrollX, (v->PageWidth() - v->clientWidth) / 2);
}

// The caret's line is brought into view; a line already in view leaves the view alone.
TEST(ScrollingToTheCaret, TheCaretsPageComesIntoView) {
    SetScreenDpi(96);
    DOC* doc = Form(3);
    ASSERT_NE(doc, nullptr);
    doc->displayKind = 2;
    ViewHost h(doc, 600, 400);
    ViewWindow* v = h.view.get();
    v->ResetZoomAndLayout();
    DocPosition p;
    p.placed = 1;
    p.pageIndex = 2;
    p.originY = doc->PageTop(2);
    p.caretTop = p.originY + 3000;
    p.caretHeight = 240;
    EXPECT_TRUE(doc->ScrollCaretIntoView(v, &p));
    const int32_t rel = v->LineOffset(2) + 3000;
    EXPECT_GE(rel, 0);
    EXPECT_LE(rel + 240, v->clientHeight);
    const int32_t y = v->VerticalPos();
    EXPECT_FALSE(doc->ScrollCaretIntoView(v, &p));
    EXPECT_EQ(v->VerticalPos(), y);
    // With the option set the view never follows.
    v->SetFlags(kViewNoCaretScroll, true);
    p.pageIndex = 0;
    p.originY = 0;
    EXPECT_FALSE(doc->ScrollCaretIntoView(v, &p));
    EXPECT_FALSE(v->ShowPosition(&p));
    v->SetFlags(kViewNoCaretScroll, false);
    EXPECT_TRUE(v->ShowPosition(&p));
    EXPECT_EQ(v->pageIndex, 0);
    // A rectangle below the view.
    RECT below{720, 9000, 1440, 9240};
    EXPECT_TRUE(v->EnsureVisible(1, below));
    doc->displayKind = 1;
}

// How tall the continuous view shows a page: from its first column's top to its last
// line's bottom; 0 for a page that does not exist.
TEST(PageContent, HeightRunsFromTheFirstColumnToTheLastLine) {
    SetScreenDpi(96);
    LoadedForm form(view39::A4FormOfSize("a few words", 210, 297));
    ASSERT_TRUE(form.loaded);
    DOC* doc = form.doc;
    DOCPAGE* page = doc->FirstPage();
    ASSERT_NE(page, nullptr);
    const int32_t height = doc->PageContentHeight(0);
    // One line of text: more than nothing, less than an inch, far less than the page.
    EXPECT_GT(height, 0);
    EXPECT_LT(height, 1440);
    EXPECT_EQ(doc->PageContentHeight(1), 0);
    EXPECT_EQ(doc->PageContentHeight(-1), 0);
    // A full page of paragraphs reaches further down.
    DOC* full = Form(3);
    ASSERT_NE(full, nullptr);
    EXPECT_GT(full->PageContentHeight(0), 10 * 1440);
    EXPECT_LT(full->PageContentHeight(0), full->FirstPage()->Height());
    EXPECT_EQ(full->PageContentHeight(full->PageCount()), 0);
}

// Continuous display stacks every page right below the content of the one before, a
// page gap apart, and the document is as tall as the pages' contents and gaps.
TEST(PageContent, ContinuousDisplayStacksPagesByTheirContent) {
    SetScreenDpi(96);
    LoadedForm form(GeneratedForm(3));
    ASSERT_TRUE(form.loaded);
    DOC* doc = form.doc;
    doc->displayKind = 0;
    ASSERT_TRUE(doc->Format(nullptr, kFormatDocumentAgain, 0, 0));
    ASSERT_GE(doc->PageCount(), 3);
    ViewHost host(doc, 600, 400);
    ViewWindow* v = host.view.get();
    const int32_t first = doc->PageContentHeight(0);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, doc->FirstPage()->Height());
    EXPECT_EQ(v->PageY(ViewPageAt(v, 1), 1),
              v->RoundToPixelY(v->PageY(ViewPageAt(v, 0), 0) + first + v->pageGap));
    int64_t sum = 0;
    for (int k = 0; k < doc->PageCount(); ++k)
        sum += doc->PageContentHeight(k) + (k > 0 ? v->pageGap : 0);
    EXPECT_EQ(doc->DocumentHeight(), sum);
    doc->displayKind = 1;
}

// A form of `pages` A4 pages, each holding one line and breaking before the next; the
// region body gets the attributes given.
std::string OneLinePages(int pages, const std::string& bodyAttributes) {
    std::string flow;
    for (int k = 0; k < pages; ++k)
        flow += std::string(k > 0 ? "<fo:block break-before='page'>" : "<fo:block>") + "page " +
                std::to_string(k) + "</fo:block>";
    return "<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master "
           "master-name='p' page-width='210mm' page-height='297mm'><fo:region-body " +
           bodyAttributes +
           "/></fo:simple-page-master></fo:layout-master-set><fo:page-sequence "
           "master-reference='p'><fo:flow flow-name='xsl-region-body'>" +
           flow + "</fo:flow></fo:page-sequence></fo:root>";
}

// The form laid out again in the display kind given.
bool LaidOutIn(LoadedForm& form, int displayKind) {
    if (!form.loaded) return false;
    form.doc->displayKind = displayKind;
    return form.doc->Format(nullptr, kFormatDocumentAgain, 0, 0);
}

// Typing that makes a page's content taller without moving its page break leaves the
// pages after it in place in the layout, but the continuous view moves them down with it.
TEST(PageContent, PagesFollowAPageWhoseContentGrewByTyping) {
    SetScreenDpi(96);
    LoadedForm form(OneLinePages(3, ""));
    ASSERT_TRUE(LaidOutIn(form, 0));
    DOC* doc = form.doc;
    ASSERT_EQ(doc->PageCount(), 3);
    ViewHost host(doc, 600, 400);
    const auto follows = [&](int k) {
        return doc->PageTop(k + 1) == doc->PageTop(k) + doc->PageContentHeight(k);
    };
    ASSERT_TRUE(follows(0) && follows(1));
    const int32_t before = doc->PageContentHeight(0);

    CHELEMENT* block = NodeLayoutElement(doc, SelectSingle(doc->dom, u"//fo:block[1]"));
    ASSERT_NE(block, nullptr);
    CHAROVERIDE* run = block->Next();
    while (run != nullptr && !run->IsTextItem())
        run = run->Next();
    ASSERT_NE(run, nullptr);
    for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
        end->Set(run, 0);
        end->hasRecord = 0;
    }
    doc->SetRangeSelected(0);
    for (int k = 0; k < 400; ++k)
        doc->ExecuteEditCommand(kEditTypeChar, LPARAM(k % 7 == 6 ? u' ' : u'w'), true);
    doc->FormatUntilPage(INT_MAX / 2);

    ASSERT_EQ(doc->PageCount(), 3);
    EXPECT_GT(doc->PageContentHeight(0), before);
    EXPECT_TRUE(follows(0)) << doc->PageTop(1) << " against " << doc->PageContentHeight(0);
    EXPECT_TRUE(follows(1));
    doc->displayKind = 1;
}

// With the form's own masters (display kind 2) a body can start below the page's top:
// the page is shown down to its last line and the next page starts below that.
TEST(PageContent, ABodyStartingBelowThePageTopIsShownWhole) {
    SetScreenDpi(96);
    LoadedForm form(OneLinePages(2, "margin-top='40mm'"));
    ASSERT_TRUE(LaidOutIn(form, 2));
    DOC* doc = form.doc;
    ASSERT_EQ(doc->PageCount(), 2);
    DOCPAGE* page = doc->FirstPage();
    COL* column = AsCol(page->FirstChild());
    ASSERT_NE(column, nullptr);
    ASSERT_GT(column->outer.top, 0);
    LINE* line = nullptr;
    for (BLOCK* b = column; b != nullptr && line == nullptr; b = b->FirstChild())
        line = AsLine(b);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(page->ShownHeight(doc), line->bottom);
    EXPECT_EQ(doc->PageTop(1), line->bottom);
    doc->displayKind = 1;
}

// Drag scrolling moves both ways at once and reports the logical changes; a page
// narrower than the view stays centred.
TEST(ScrollingByDrag, BothChangesAreReported) {
    SetScreenDpi(96);
    DOC* doc = Form(3);
    ASSERT_NE(doc, nullptr);
    doc->displayKind = 2;
    ViewHost h(doc, 600, 400);
    ViewWindow* v = h.view.get();
    v->ResetZoomAndLayout();
    UpdateScrollBars(v);
    const int32_t x = v->scrollX, y = v->VerticalPos();
    const LONG moved = v->ScrollBy(300, 1500);
    EXPECT_EQ(int16_t(LOWORD(moved)), v->scrollX - x);
    EXPECT_EQ(int16_t(HIWORD(moved)), v->VerticalPos() - y);
    EXPECT_EQ(v->scrollX - x, 300);
    EXPECT_EQ(v->VerticalPos() - y, 1500);
    // Far to the left stops at the range's left end.
    v->ScrollBy(-1000000, 0);
    EXPECT_EQ(v->scrollX, v->hMin);
    doc->displayKind = 1;
}
