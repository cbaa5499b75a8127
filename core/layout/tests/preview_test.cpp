// The multi-page preview: its grid, page hits, the move commands, zooms, clicks, scrolling,
// thumbnails drawn at their scale, and grids for no pages or absurd page sizes.
#include "core/layout/tests/pagesfixture.h"
#include "core/layout/tests/plainview.h"

#include "core/foundation/strtable.h"
#include "core/layout/preview.h"
#include "core/layout/printing.h"
#include "core/view/idlethread.h"
#include "core/view/windowclasses.h"

#include <string>

namespace {

// Written by TipClock as a side effect of reading the time and checked by the pointer test, which
// clears it first so that an earlier tip's text can't satisfy the search.
std::u16string tooltip;

// The tooltip's clock: each reading takes the shown tip's text and a second passes, so that
// the tip's wait ends at once.
DWORD TipClock() {
    // Static, so the time keeps rising from one test to the next and never runs backward: readings
    // give 1000, 2000, 3000 and so on.
    static DWORD now = 0;
    // The tip window keeps an index to its text in its user data; while no such window exists, the
    // last text taken stays.
    if (HWND tip = FindWindowW(u"ttViewClass", nullptr)) {
        STRHANDLE text;
        text.FromIndex(HEAPHANDLE(GetWindowLongPtrW(tip, GWLP_USERDATA)));
        tooltip = text.Text();
    }
    return now += 1000;
}

// The page as a black square an inch from its top left, an inch wide.
void DrawSquare(DOC*, PAINTCTX* ctx, DOCPAGE*) {
    // In twips, 1440 to the inch, so the context must already be mapped to twips when the drawer
    // is called.
    RECT r{1440, 1440, 2880, 2880};
    FillRect(ctx->dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The clock, the page drawer and the default divisor are shared by the whole process, so each test
// installs its own values. The view records the current page and the host window carries the
// preview.
class Preview : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        view = std::make_unique<PlainView>(doc, nullptr, 400, 400);
        RegisterCoreWindowClasses(CoreModule());
        VIEWCLOCK clock;
        clock.tickCount = TipClock;
        previousClock = SetViewClock(clock);
        previousDrawer = SetPageDrawer(DrawSquare);
        // Set again for each test, because choosing 1/8 in the zoom test changes this default for
        // later previews.
        SetPreviewDefaultDivisor(4);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PreviewHost";
        // When several tests run in one process, later registrations fail because the name is
        // taken, and the window is made from the class registered first.
        RegisterClassW(&wc);
        host = CreateWindowExW(0, u"PreviewHost", u"host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                               nullptr, nullptr, nullptr, nullptr);
    }
    // The preview goes first, while its host, drawer and clock are still in place. The view goes
    // before the base fixture's teardown, because its destructor still looks at the document.
    void TearDown() override {
        if (PreviewWindowOf(doc)) doc->TogglePreview();
        DestroyWindow(host);
        SetPageDrawer(previousDrawer);
        SetViewClock(previousClock);
        view.reset();
        PagesTest::TearDown();
    }
    // A form of exactly n pages of the given size.
    void LoadPages(int n, int width = 5760, int height = 5760) {
        // Lengthens the text by 15 words a time until the layout has n pages. The step must stay
        // small enough not to jump over a page count; the check after the loop fails if it does.
        for (int words = 10; words < 5000; words += 15) {
            FormSpec form;
            form.width = width;
            form.height = height;
            form.flow = "<fo:block>" + Words(words) + "</fo:block>";
            ASSERT_TRUE(Load(MakeForm(form)));
            if (Pages() >= n) break;
        }
        ASSERT_EQ(Pages(), n);
        // PlainView's constructor pointed this at its own window; the preview tests need the
        // larger host instead.
        doc->window = host;
    }
    // Opens the preview, then sizes its window for the wanted cells, since the cell size is known
    // only once it exists. The 4 spare pixels keep the last cell from falling just short. The grid
    // can still be smaller than asked: 8 by 2 cells with three pages give 3 by 1. Returns null
    // when no preview opened.
    PreviewWindow* Open(int cellsAcross, int cellsDown) {
        doc->TogglePreview();
        HWND window = PreviewWindowOf(doc);
        PreviewWindow* p = PreviewOf(window);
        if (p == nullptr) return nullptr;
        MoveWindow(window, 0, 0, p->cellWidth * cellsAcross + 4, p->cellHeight * cellsDown + 4,
                   TRUE);
        return p;
    }
    std::unique_ptr<PlainView> view;
    VIEWCLOCK previousClock;
    PageDrawer previousDrawer = nullptr;
    HWND host = nullptr;
};

TEST_F(Preview, OpeningAndClosingFollowTheStateFlagAndTheMode) {
    LoadPages(3);
    doc->ResetModeStack();
    SELOBJ* before = doc->CurrentMode();
    ASSERT_NE(Open(8, 2), nullptr);
    EXPECT_TRUE(doc->IsStateFlag8());
    EXPECT_NE(dynamic_cast<SELMPPREVIEW*>(doc->CurrentMode()), nullptr);
    PreviewWindow* p = PreviewOf(PreviewWindowOf(doc));
    EXPECT_EQ(p->columns, 3); // more cells than pages: one row of three
    EXPECT_EQ(p->rows, 1);
    // The mode hands move commands to the preview.
    EXPECT_TRUE(doc->CurrentMode()->Command(1, 0));
    EXPECT_EQ(view->pageIndex, 1);
    doc->TogglePreview();
    EXPECT_FALSE(doc->IsStateFlag8());
    EXPECT_EQ(PreviewWindowOf(doc), nullptr);
    // Compared by pointer: closing must bring back the very mode object that was current before.
    EXPECT_EQ(doc->CurrentMode(), before);
}

TEST_F(Preview, MovesOnAGridOfFourCells) {
    LoadPages(4);
    PreviewWindow* p = Open(2, 2);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->columns, 2);
    ASSERT_EQ(p->rows, 2);
    // The grid shows pages 0 and 1 above 2 and 3. Code 5 goes down a row (1 to 3) and 4 up (3 to
    // 1); 16 and 17 go to the row's start and end, 22 and 23 to the first and last page. Code 1
    // steps forward but stays on 3, and the unknown 99 moves nothing.
    const struct {
        int from, code, to;
    } moves[] = {{0, 23, 3}, {3, 22, 0}, {0, 0, 0},  {0, 1, 1},  {3, 1, 3},  {1, 5, 3},
                 {3, 4, 1},  {3, 16, 2}, {2, 17, 3}, {0, 34, 0}, {3, 33, 3}, {2, 99, 2}};
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.from) + " code " + std::to_string(m.code));
        view->SetTopPage(m.from, 0);
        // The answer is 1 even where the page stays the same.
        EXPECT_EQ(p->MoveCommand(m.code), 1);
        EXPECT_EQ(view->pageIndex, m.to);
        EXPECT_EQ(p->firstPage, 0);
    }
}

TEST_F(Preview, RowEndInAShortLastRowIsTheLastPage) {
    LoadPages(5);
    PreviewWindow* p = Open(3, 2);
    ASSERT_EQ(p->columns, 3);
    ASSERT_EQ(p->rows, 2);
    view->SetTopPage(3, 0);
    // The second row holds only pages 3 and 4, so its third cell, which would be page 5, must not
    // be chosen.
    p->MoveCommand(17);
    EXPECT_EQ(view->pageIndex, 4);
}

TEST_F(Preview, ReinstallingTheModeClosesThePreviewWithItsMode) {
    LoadPages(2);
    ASSERT_NE(Open(1, 1), nullptr);
    ASSERT_NE(dynamic_cast<SELMPPREVIEW*>(doc->CurrentMode()), nullptr);
    doc->ReinstallMode(nullptr);
    EXPECT_EQ(PreviewWindowOf(doc), nullptr);
    EXPECT_FALSE(doc->IsStateFlag8());
    EXPECT_EQ(dynamic_cast<SELMPPREVIEW*>(doc->CurrentMode()), nullptr);
}

TEST_F(Preview, PagesUnderThePointer) {
    LoadPages(4);
    PreviewWindow* p = Open(2, 2);
    // One pixel past the margins is the first point that counts as the thumbnail; the margin pixel
    // itself gives -1.
    const int x0 = p->marginLeft + 1, y0 = p->marginTop + 1;
    EXPECT_EQ(p->PageAt(x0, y0), 0);
    EXPECT_EQ(p->PageAt(x0 + p->cellWidth, y0), 1);
    EXPECT_EQ(p->PageAt(x0, y0 + p->cellHeight), 2);
    EXPECT_EQ(p->PageAt(p->marginLeft, y0), -1);         // on the margin
    EXPECT_EQ(p->PageAt(x0 + p->thumb.right, y0), -1);   // in the gap
    EXPECT_EQ(p->PageAt(x0 + 2 * p->cellWidth, y0), -1); // beyond the columns
    // The tooltip names page 1 over the first thumbnail.
    POINT screen{x0 + 5, y0 + 5};
    // The hover message is sent without coordinates, so the real pointer is put over the thumbnail
    // first.
    ClientToScreen(PreviewWindowOf(doc), &screen);
    SetCursorPos(screen.x, screen.y);
    tooltip.clear();
    SendMessageW(PreviewWindowOf(doc), kHoverMessage, 0, 0);
    // Another window may cover the preview on the desktop, and then the tip's text proves nothing.
    if (WindowFromPoint(screen) == PreviewWindowOf(doc)) {
        EXPECT_NE(tooltip.find(u"1"), std::u16string::npos);
    }
}

TEST_F(Preview, ClicksAndZooms) {
    LoadPages(4);
    PreviewWindow* p = Open(4, 2);
    HWND window = PreviewWindowOf(doc);
    // A click on a thumbnail shows that page full size; a click there goes back.
    const int x = p->marginLeft + p->cellWidth + 3, y = p->marginTop + 3;
    SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    EXPECT_EQ(view->pageIndex, 1);
    EXPECT_EQ(p->divisor, 1);
    EXPECT_EQ(p->remembered, 4);
    // The margins are read again because the change to full size may have moved them.
    SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(p->marginLeft + 3, p->marginTop + 3));
    EXPECT_EQ(p->divisor, 4);
    // 1/8 becomes the default of later previews; the one-page mode does not.
    SendMessageW(window, WM_COMMAND, kPreviewZoom8, 0);
    SendMessageW(window, WM_COMMAND, kPreviewOnePage, 0);
    EXPECT_EQ(PreviewDefaultDivisor(), 8);
    // Closes and reopens, which makes a new preview; p belongs to the old one, so the window is
    // asked for its object again.
    doc->TogglePreview();
    doc->TogglePreview();
    EXPECT_EQ(PreviewOf(PreviewWindowOf(doc))->divisor, 8);
    // Leaving through the menu closes it.
    SendMessageW(PreviewWindowOf(doc), WM_COMMAND, kPreviewLeave, 0);
    EXPECT_EQ(PreviewWindowOf(doc), nullptr);
    EXPECT_FALSE(doc->IsStateFlag8());
}

TEST_F(Preview, ScrollingAndTheWheelMoveByRows) {
    LoadPages(5);
    // One row of two columns: the rows start at pages 0, 2 and 4, and the last holds a single
    // page.
    PreviewWindow* p = Open(2, 1);
    ASSERT_EQ(p->columns, 2);
    ASSERT_EQ(p->rows, 1);
    HWND window = PreviewWindowOf(doc);
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(p->firstPage, 2);
    SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(p->firstPage, 4);
    SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, 0); // nothing beyond the last row
    EXPECT_EQ(p->firstPage, 4);
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(p->firstPage, 2);
    SendMessageW(window, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(p->firstPage, 0);
    // Position 3 is a page inside the second row, so the view settles on that row's first page, 2.
    SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3), 0);
    EXPECT_EQ(p->firstPage, 2);
}

TEST_F(Preview, AThumbnailIsThePageAtItsScale) {
    LoadPages(2);
    PreviewWindow* p = Open(2, 1);
    p->Render();
    // The square of the first page: from an inch to two inches, at a quarter of the size.
    const int dpi = GetDeviceCaps(p->ctx.dc, LOGPIXELSX);
    const int left = p->gapX, top = p->gapY;
    auto pixel = [&](int x, int y) { return GetPixel(p->ctx.dc, x, y) & 0xFFFFFF; };
    // GetPixel takes logical coordinates, so the mapping and both origins are reset to make them
    // plain pixels of the bitmap.
    SetMapMode(p->ctx.dc, MM_TEXT);
    SetWindowOrgEx(p->ctx.dc, 0, 0, nullptr);
    SetViewportOrgEx(p->ctx.dc, 0, 0, nullptr);
    // At 96 dpi this is 24 pixels, so the square covers 24 to 48: the samples at 36 fall inside
    // it, those at 12 and 60 on paper.
    const int inch = dpi / 4;
    EXPECT_EQ(pixel(left + inch + inch / 2, top + inch + inch / 2), 0u); // inside
    EXPECT_EQ(pixel(left + inch / 2, top + inch / 2), 0xFFFFFFu);        // paper
    EXPECT_EQ(pixel(left + 2 * inch + inch / 2, top + inch + inch / 2), 0xFFFFFFu);
}

TEST_F(Preview, NoPagesAndAbsurdPageSizesGiveAUsableGrid) {
    // 300 inches wide and 100 twips high: at 96 dpi a quarter-size thumbnail is 7200 pixels wide
    // but under two high.
    LoadPages(1, 1440 * 300, 100);
    PreviewWindow* p = Open(1, 1);
    ASSERT_NE(p, nullptr);
    for (int size : {0, 1, 50, 5000}) {
        p->Layout(size, size);
        EXPECT_GE(p->columns, 1);
        EXPECT_GE(p->rows, 1);
        EXPECT_GE(p->cellWidth, 1);
        EXPECT_GE(p->cellHeight, 1);
        for (int code : {0, 1, 4, 5, 16, 17, 22, 23, 33, 34})
            p->MoveCommand(code);
        p->Scroll(SB_PAGEDOWN, 0);
    }
    doc->TogglePreview();
    doc->DiscardBoxes(); // no pages at all
    p = Open(1, 1);
    ASSERT_NE(p, nullptr);
    p->Layout(300, 300);
    EXPECT_EQ(p->PageAt(50, 50), -1);
    for (int code : {0, 1, 4, 5, 16, 17, 22, 23, 33, 34})
        p->MoveCommand(code);
    p->Scroll(SB_LINEDOWN, 0);
    // Paints at once instead of waiting for the message loop, so drawing without pages is
    // exercised too.
    UpdateWindow(PreviewWindowOf(doc));
}

} // namespace
