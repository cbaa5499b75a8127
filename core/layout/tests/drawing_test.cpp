// The drawing primitives (colours, bitmaps, the drawing context, borders, justification)
// and pages drawn without a view, read back pixel by pixel.
#include "core/layout/tests/drawfixture.h"

#include "core/document/layoutlinks.h"
#include "core/layout/chtext.h"
#include "core/layout/fonts.h"
#include "core/layout/imageitems.h"
#include "core/layout/positions.h"
#include "core/layout/tables.h"
#include "platform/imaging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(DrawColours, HlsConversionsAndShades) {
    BYTE h, s, l;
    RgbToHls(255, 0, 0, h, s, l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 255);
    EXPECT_EQ(l, 127);
    RgbToHls(128, 128, 128, h, s, l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 128);
    RgbToHls(0, 0, 255, h, s, l);
    EXPECT_EQ(h, 170);
    BYTE r, g, b;
    for (BYTE hue : {0, 77, 200}) {
        HlsToRgb(hue, 0, 200, r, g, b);
        EXPECT_EQ(RGB(r, g, b), RGB(200, 200, 200)) << int(hue);
    }
    HlsToRgb(0, 255, 127, r, g, b); // back to (almost) pure red
    EXPECT_GE(r, 250);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);

    struct Case {
        const char* name;
        COLORREF got, want;
    } cases[] = {
        {"darker black stays black", DarkerShade(RGB(0, 0, 0)), RGB(0, 0, 0)},
        {"lighter of lightness 230 is white", LighterShade(RGB(230, 230, 230)), RGB(255, 255, 255)},
        {"lighter grey", LighterShade(RGB(100, 100, 100)), RGB(125, 125, 125)},
        {"darker grey", DarkerShade(RGB(100, 100, 100)), RGB(75, 75, 75)},
        {"half lighter of black", HalfShadeLighter(0x000000), 0x808080},
        {"half darker of white", HalfShadeDarker(0xFFFFFF), 0x7F7F7F},
        {"half darker of red", HalfShadeDarker(0x0000FF), 0x00007F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_TRUE(ColorIsNone(0xFF000000));
    EXPECT_TRUE(ColorIsNone(0xFFFFFFFF));
    EXPECT_FALSE(ColorIsNone(0x00FFFFFF));
}

// Each bitmap resource row by row: '#' black, '.' white.
TEST(DrawResources, BitmapsArePixelExact) {
    struct Case {
        const char* name;
        int id;
        std::vector<std::string> rows;
    } cases[] = {
        {"zigzag", kBitmapZigzag, {".##.", "#..#"}},
        {"guide checkerboard",
         kBitmapGuide,
         {".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#",
          "#.#.#.#."}},
        {"selection hatch",
         kBitmapHatch,
         {"#...#...", ".#...#..", "..#...#.", "...#...#", "#...#...", ".#...#..", "..#...#.",
          "...#...#"}},
        {"expand sign",
         kBitmapExpandSign,
         {"#########", "#.......#", "#...#...#", "#...#...#", "#.#####.#", "#...#...#", "#...#...#",
          "#.......#", "#########"}},
        {"collapse sign",
         kBitmapCollapseSign,
         {"#########", "#.......#", "#.......#", "#.......#", "#.#####.#", "#.......#", "#.......#",
          "#.......#", "#########"}},
        {"resize handle",
         kBitmapResizeHandle,
         {"#######", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#######"}},
    };
    for (const Case& c : cases) {
        LazyBitmap bitmap(c.id);
        ASSERT_TRUE(bitmap.Get()) << c.name;
        const SIZE size = bitmap.Size();
        EXPECT_EQ(size.cx, int(c.rows[0].size())) << c.name;
        EXPECT_EQ(size.cy, int(c.rows.size())) << c.name;
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, bitmap.Get());
        for (size_t y = 0; y < c.rows.size(); ++y)
            for (size_t x = 0; x < c.rows[y].size(); ++x)
                EXPECT_EQ(GetPixel(mem, int(x), int(y)), c.rows[y][x] == '#' ? kBlack : kWhite)
                    << c.name << " at " << x << ',' << y;
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    LazyBitmap missing(9999);
    EXPECT_EQ(missing.Get(), nullptr);
    EXPECT_EQ(missing.Size().cy, 0);
    LazyPatternBrush noBrush(9999);
    EXPECT_EQ(noBrush.Get(), nullptr);
}

TEST(DrawResources, ScreenResourcesHoldTheOffscreenBitmap) {
    ASSERT_TRUE(InitScreenResources(64, 808));
    SCREENRESOURCES& s = ScreenResources();
    EXPECT_EQ(s.height, 808);
    EXPECT_TRUE(s.guideBrush);
    EXPECT_TRUE(s.offscreen.dc);
    EXPECT_EQ(GetBkMode(s.offscreen.dc), TRANSPARENT);
    EXPECT_EQ(GetTextAlign(s.offscreen.dc) & TA_BASELINE, UINT(TA_BASELINE));
    EXPECT_GT(s.pixelsY, 0);
    EXPECT_TRUE(GetGuiFont());
    EXPECT_TRUE(SystemFixedFont());
}

TEST(DrawStrings, LookupCopyFindsTheValueUnderTheLock) {
    STRMAP<_bstr_t> map;
    map.Insert(u"fo", _bstr_t(u"urn:fo"));
    map.Insert(u"of", _bstr_t(u"urn:of")); // the same bucket
    EXPECT_EQ(std::u16string(map.LookupCopy(u"fo")), u"urn:fo");
    EXPECT_EQ(std::u16string(map.LookupCopy(u"of")), u"urn:of");
    EXPECT_EQ(map.LookupCopy(u"xx").length(), 0u);
}

TEST(DrawContext, SaveRestoreAndTheFontCache) {
    Canvas canvas(16, 16);
    PAINTCTX ctx;
    ctx.Init();
    EXPECT_EQ(ctx.textColour, 0xFFFFu);
    EXPECT_EQ(ctx.TwipsPerInch(), 1440);
    ctx.SetDC(canvas.dc);
    ASSERT_TRUE(ctx.fonts);
    EXPECT_EQ(ctx.fonts->Owner(), &ctx);
    EXPECT_EQ(ctx.SetPrinting(), 1);
    EXPECT_TRUE(ctx.IsPrinting());
    EXPECT_FALSE(ctx.OnScreen());
    ctx.ClearFlags(kPaintPrinting);
    EXPECT_TRUE(ctx.OnScreen());
    EXPECT_EQ(ctx.SetPreview(), 1);
    EXPECT_TRUE(ctx.IsPreview());

    ctx.SetColour(RGB(1, 2, 3));
    ctx.Save();
    ctx.SetColour(RGB(4, 5, 6));
    ctx.Save(); // nested: the outer record survives the inner restore
    ctx.Restore();
    ctx.Restore();
    EXPECT_EQ(ctx.textColour, RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(canvas.dc), RGB(1, 2, 3));

    ctx.ResetMapping();
    EXPECT_EQ(GetMapMode(canvas.dc), MM_TEXT);
    ctx.Restore();
    EXPECT_EQ(GetMapMode(canvas.dc), MM_ANISOTROPIC);
    ctx.OffsetOrigin(1440, 0); // one inch right: 96 pixels
    EXPECT_EQ(ctx.originX, 96);
    EXPECT_EQ(ctx.originY, 0);

    // A copy that does not own the cache leaves it alone when released.
    {
        PAINTCTX copy;
        copy.fonts = ctx.fonts;
        copy.Release();
    }
    EXPECT_EQ(ctx.fonts->Owner(), &ctx);
    EXPECT_EQ(ctx.fonts->Used(), 0);

    PlainView view(nullptr, nullptr, 20, 20);
    view.twipsStep = 720;
    ctx.Attach(&view);
    EXPECT_EQ(ctx.TwipsPerInch(), 720);
    ctx.view = nullptr;
    ctx.DetachDC();
}

TEST(DrawBorders, SidesColoursAndPieces) {
    BlockProps f;
    f.SetDefaults();
    for (int side = 0; side < 4; ++side) {
        f.Put(kBlockBorderWidthLeft + side, 20);
        f.Put(kBlockBorderStyleLeft + side, 8); // inset
        f.Put(kBlockBorderColourLeft + side, side == 0 ? 0x0000FF : 0x00FF00);
    }
    EXPECT_EQ(BorderSides(f), 15);
    // Inset and outset shade the left colour on every side.
    EXPECT_EQ(BorderColour(f, 17), 0x00007Fu);
    EXPECT_EQ(BorderColour(f, 18), 0x00007Fu);
    EXPECT_EQ(BorderColour(f, 19), 0x8080FFu);
    EXPECT_EQ(BorderColour(f, 20), 0x8080FFu);
    for (int side = 0; side < 4; ++side)
        f.Put(kBlockBorderStyleLeft + side, 9); // outset
    EXPECT_EQ(BorderColour(f, 18), 0x8080FFu);
    EXPECT_EQ(BorderColour(f, 20), 0x00007Fu);
    f.Put(kBlockBorderStyleLeft + 1, 4); // solid: the side's own colour
    EXPECT_EQ(BorderColour(f, 18), 0x00FF00u);
    f.Put(kBlockBorderStyleLeft + 2, 1); // hidden
    f.Put(kBlockBorderWidthLeft + 3, 0);
    EXPECT_EQ(BorderSides(f), 1 | 4);

    BOXGEOMETRY g;
    ComputeBoxGeometry(1000, 500, f, g);
    EXPECT_EQ(g.top.bottom - g.top.top, 20);
    EXPECT_EQ(g.inner.left, g.left.right);
    EXPECT_TRUE(IsRectEmpty(&g.right));
    EXPECT_TRUE(IsRectEmpty(&g.bottom));

    // A dotted top border 2 pixels thick over 13 pixels: pieces at 0-2, 6-8 and 12-13;
    // dashed: 4 pixels every 6.
    struct Case {
        int style;
        bool horizontal;
        const char* want;
    } cases[] = {{2, true, "##....##....#"},
                 {3, true, "####..####..#"},
                 {4, true, "#############"},
                 {2, false, "##....##....#"}};
    for (const Case& c : cases) {
        HDC mem = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(screen, 16, 16);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(mem, bm);
        RECT all{0, 0, 16, 16};
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        GdiBrush black(kBlack);
        const RECT r = c.horizontal ? RECT{0, 0, 13, 2} : RECT{0, 0, 2, 13};
        FillBorder(mem, r, black.Brush(), c.style, c.horizontal);
        std::string got;
        for (int i = 0; i < 14; ++i) {
            const COLORREF p = c.horizontal ? GetPixel(mem, i, 1) : GetPixel(mem, 1, i);
            got += i == 13 ? "" : (p == kBlack ? "#" : ".");
            if (i == 13) {
                EXPECT_EQ(p, kWhite) << "past the end, style " << c.style;
            }
        }
        EXPECT_EQ(got, c.want) << "style " << c.style << (c.horizontal ? " across" : " down");
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
    }
}

TEST(DrawJustification, CarryRunsAcrossTheSpaces) {
    int32_t extras[3] = {};
    EXPECT_EQ(JustifySpaces(10, 3, extras), 0);
    EXPECT_EQ(extras[0], 3);
    EXPECT_EQ(extras[1], 3);
    EXPECT_EQ(extras[2], 4);
    int32_t two[2] = {};
    EXPECT_EQ(JustifySpaces(7, 2, two), 0);
    EXPECT_EQ(two[0], 3);
    EXPECT_EQ(two[1], 4);
}

// ----- pages drawn without a view

TEST_F(DrawTest, JustifiedLinesFillTheSegmentAndTheLastLineStaysLeft) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt' text-align='justify'>" + Words(14) + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    Canvas canvas(400, 400);
    DrawPageInto(canvas, 0);
    LINE* first = FirstLine();
    ASSERT_TRUE(first);
    RUN* last = first->LastRun();
    int32_t right = last->left + last->width;
    // The trailing space is left out of the justified width.
    if (last->text != nullptr && last->length > 0 && last->text[last->length - 1] == u' ')
        right -= last->Widths()[last->length - 1];
    EXPECT_EQ(right, first->limitRight);
    EXPECT_NE(first->alignStamp, 0);
    auto* second = AsLine(first->LastRun()->NextBox());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->left, second->limitLeft);
    EXPECT_LT(second->LastRun()->left + second->LastRun()->width, second->limitRight);
}

TEST_F(DrawTest, CentredAndEndAlignedSegmentsShiftByTheirFreeSpace) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt' text-align='center'>ab</fo:block>"
             "<fo:block font-size='12pt' text-align='end'>ab</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    Canvas canvas(400, 400);
    DrawPageInto(canvas, 0);
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    const int32_t width = 2 * 120;
    const int32_t room = 5760 - 2 * 720;
    EXPECT_EQ(lines[0].left, 720 + (room - width) / 2);
    EXPECT_EQ(lines[1].left, 720 + room - width);
}

// Free space and space counts are 32-bit: a segment wider than 32,767 twips (large paper)
// still centres.
TEST_F(DrawTest, SegmentsWiderThanSixteenBitsAlignCorrectly) {
    FormSpec f;
    f.width = 40000;
    f.flow = "<fo:block font-size='12pt' text-align='center'>ab</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    Canvas canvas(40, 40);
    DrawPageInto(canvas, 0);
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 1u);
    const int32_t room = 40000 - 2 * 720;
    ASSERT_GT(room, 32767);
    EXPECT_EQ(lines[0].left, 720 + (room - 240) / 2);
    EXPECT_GT(lines[0].left, 16000);
}

TEST_F(DrawTest, UnderlinesRunUnderTheWholeDecoratedStretch) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>aaaa <fo:inline text-decoration='underline'>"
             "aaaa</fo:inline></fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    Canvas canvas(400, 400);
    DrawPageInto(canvas, 0);
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Height 240: 12 twips thick (one pixel at least), 18 twips under the baseline.
    const int y = (lines[0].baseline + 18) / kTwipsPerPixel;
    const int plainLeft = lines[0].left / kTwipsPerPixel;
    const int decoratedLeft = (lines[0].left + 5 * 120) / kTwipsPerPixel;
    EXPECT_EQ(canvas.Count(kBlack, RECT{decoratedLeft, y, decoratedLeft + 32, y + 1}), 32);
    EXPECT_EQ(canvas.Count(kBlack, RECT{plainLeft, y, plainLeft + 32, y + 1}), 0);
}

// Leaders by pattern: a rule is a bar from the baseline down, dots are written, space
// draws nothing.
TEST_F(DrawTest, LeadersDrawTheirPattern) {
    struct Case {
        const char* name;
        const char* leader;
        bool ink;
    } cases[] = {
        {"solid rule", "leader-pattern='rule' rule-style='solid' rule-thickness='3pt'", true},
        {"dotted rule", "leader-pattern='rule' rule-style='dotted' rule-thickness='3pt'", true},
        {"no rule", "leader-pattern='rule' rule-style='none' rule-thickness='3pt'", false},
        {"dots", "leader-pattern='dots'", true},
        {"space", "leader-pattern='space'", false},
    };
    for (const Case& c : cases) {
        FormSpec f;
        f.regions = false;
        f.flow = std::string("<fo:block font-size='12pt'><fo:leader leader-length='2in' ") +
                 c.leader + "/></fo:block>";
        ASSERT_TRUE(Load(MakeForm(f))) << c.name;
        Canvas canvas(400, 400);
        DrawPageInto(canvas, 0);
        EXPECT_EQ(canvas.Count(kWhite) < 400 * 400, c.ink) << c.name;
    }
}

// The line-break mark after a forced break: on screen with option 19, never when printing.
TEST_F(DrawTest, TheLineBreakMarkShowsWithFormattingMarks) {
    FormSpec f;
    f.regions = false;
    f.flow = "<fo:block font-size='12pt' linefeed-treatment='preserve'>ab&#10;cd</fo:block>";
    struct Case {
        const char* name;
        int option;
        WORD flags;
        bool mark;
    } cases[] = {{"marks on", 1, 0, true},
                 {"marks off", 0, 0, false},
                 {"printing", 1, kPaintPrinting, false}};
    for (const Case& c : cases) {
        owner.application.Put(19, c.option);
        ASSERT_TRUE(Load(MakeForm(f))) << c.name;
        const auto lines = Lines();
        ASSERT_GE(lines.size(), 2u) << c.name;
        Canvas canvas(400, 400);
        DrawPageInto(canvas, 0, c.flags);
        // Right of the first line's text.
        const RECT after{(lines[0].left + lines[0].width) / kTwipsPerPixel + 1,
                         lines[0].top / kTwipsPerPixel, 300, lines[0].bottom / kTwipsPerPixel};
        const int ink =
            (after.right - after.left) * (after.bottom - after.top) - canvas.Count(kWhite, after);
        EXPECT_EQ(ink > 0, c.mark) << c.name;
    }
}

TEST_F(DrawTest, AOneTwipBorderStillShowsOnePixel) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt' border-top-style='solid' border-top-width='0.05pt' "
             "border-top-color='#000000'>ab</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    Canvas canvas(400, 400);
    DrawPageInto(canvas, 0);
    // A column right of the text: exactly one black pixel, at the block's top.
    const int x = (5760 - 720) / kTwipsPerPixel - 4;
    int black = 0;
    for (int y = 0; y < 400; ++y)
        black += canvas.Pixel(x, y) == kBlack;
    EXPECT_EQ(black, 1);
}

TEST_F(DrawTest, DisplayDecidesWhatIsDrawnOnScreenAndWhenPrinting) {
    FormSpec f;
    f.flow = "<fo:block background-color='#00FF00' display='noprint'>a</fo:block>"
             "<fo:block background-color='#0000FF' display='hidden'>b</fo:block>"
             "<fo:block background-color='#FF0000'>c</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    const COLORREF green = RGB(0, 255, 0), blue = RGB(0, 0, 255), red = RGB(255, 0, 0);
    struct Case {
        const char* name;
        WORD flags;
        bool noprint;
    } cases[] = {{"screen", 0, true},
                 {"printing", kPaintPrinting, false},
                 {"preview", kPaintPreview, false}};
    for (const Case& c : cases) {
        Canvas canvas(400, 400);
        DrawPageInto(canvas, 0, c.flags);
        EXPECT_EQ(canvas.Count(green) > 0, c.noprint) << c.name;
        EXPECT_EQ(canvas.Count(blue), 0) << c.name;
        EXPECT_GT(canvas.Count(red), 0) << c.name;
    }
}

TEST_F(DrawTest, ButtonBordersDrawAPushButtonAndMixedStylesDrawFills) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt' background-color='#FFFF00' border-style='button' "
             "border-width='2pt' border-color='#FF0000'>push</fo:block>"
             "<fo:block font-size='12pt' space-before='12pt' background-color='#FFFF00' "
             "border-style='solid' border-top-style='button' border-width='2pt' "
             "border-color='#FF0000'>mixed</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    Canvas canvas(400, 400);
    DrawPageInto(canvas, 0);
    LINE* first = FirstLine();
    ASSERT_TRUE(first);
    const int firstBottom = first->bottom / kTwipsPerPixel;
    // The push button: no yellow background and no red border.
    EXPECT_EQ(canvas.Count(RGB(255, 255, 0), RECT{0, 0, 400, firstBottom + 2}), 0);
    EXPECT_EQ(canvas.Count(RGB(255, 0, 0), RECT{0, 0, 400, firstBottom + 2}), 0);
    EXPECT_GT(canvas.Count(RGB(255, 255, 0), RECT{0, firstBottom + 2, 400, 400}), 0);
    EXPECT_GT(canvas.Count(RGB(255, 0, 0), RECT{0, firstBottom + 2, 400, 400}), 0);
}

TEST_F(DrawTest, AnEmptyFieldIsCrossedOutWithOption30) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt' formVrn='name' background-color='#FFFF00'/>"
             "<fo:block font-size='12pt'>after</fo:block>";
    for (bool cross : {false, true}) {
        owner.application.Put(30, cross ? 1 : 0);
        ASSERT_TRUE(Load(MakeForm(f)));
        Canvas canvas(400, 400);
        DrawPageInto(canvas, 0);
        COL* field =
            FindCol([&](COL* c) { return !AttributeText(c->ItemNode(), u"formVrn").empty(); });
        ASSERT_TRUE(field);
        const RECT o = field->outer;
        const int left = o.left / kTwipsPerPixel, right = o.right / kTwipsPerPixel;
        const int top = o.top / kTwipsPerPixel, bottom = o.bottom / kTwipsPerPixel;
        ASSERT_GT(bottom - top, 2);
        // The cross runs from the bottom-left to the top-right corner.
        EXPECT_EQ(canvas.Count(kBlack, RECT{left, bottom - 3, left + 3, bottom}) > 0, cross);
        EXPECT_EQ(canvas.Count(kBlack, RECT{right - 3, top, right, top + 3}) > 0, cross);
    }
}

TEST_F(DrawTest, FieldColoursFollowTheirPriorities) {
    owner.application.Put(20, RGB(0, 255, 0));
    owner.application.Put(33, RGB(0, 0, 255));
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'><fo:inline formVrn='a'>plain</fo:inline></fo:block>"
             "<fo:block font-size='12pt'><fo:inline formVrn='b' "
             "formVrnpriority='1'>prio</fo:inline></fo:block>"
             "<fo:block font-size='12pt'><fo:inline formVrn='c' formVrnpriority='1' "
             "formVrnerror='bad'>error</fo:inline></fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    Canvas screen(400, 400), printed(400, 400);
    DrawPageInto(screen, 0);
    DrawPageInto(printed, 0, kPaintPrinting);
    EXPECT_GT(screen.Count(RGB(0, 255, 0)), 0);
    EXPECT_GT(screen.Count(RGB(0, 0, 255)), 0);
    EXPECT_GT(screen.Count(RGB(255, 0x64, 0x64)), 0); // 0x6464FF: the error wins
    for (COLORREF c : {RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0x64, 0x64)})
        EXPECT_EQ(printed.Count(c), 0);
}

TEST_F(DrawTest, TagsNarrowerThanElevenPixelsAreNotDrawn) {
    owner.application.Put(8, RGB(0, 200, 0));
    owner.application.Put(7, RGB(0, 0, 200));
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>text</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    doc->ShowElementTags();
    doc->FormatAll();
    Canvas full(400, 400), small(400, 400, 20);
    DrawPageInto(full, 0);
    DrawPageInto(small, 0);
    EXPECT_GT(full.Count(RGB(0, 200, 0)), 0);
    EXPECT_EQ(small.Count(RGB(0, 200, 0)), 0);
    EXPECT_EQ(small.Count(RGB(0, 0, 200)), 0);
}

// A list item's label is drawn right-aligned 50 twips left of its block, on the baseline
// of its first line (the sample article's numbered list, laid out by its style sheet).
TEST_F(DrawTest, AListLabelStandsFiftyTwipsLeftOfItsBlock) {
    const std::string path = std::string(SAMPLE_DOCUMENTS_DIR) + "/field-guide.xml";
    ASSERT_TRUE(doc->LoadDocument(_variant_t(Expand(path).c_str())));
    doc->FormatAll();
    IXMLDOMNodePtr node;
    doc->dom->selectSingleNode(_bstr_t(u"//orderedlist/listitem[3]"), &node);
    ASSERT_TRUE(node);
    CHELEMENT* element = NodeLayoutElement(doc, node);
    ASSERT_TRUE(element);
    COL* item = AsCol(FindBlockOfNode(doc, node));
    if (item == nullptr) GTEST_SKIP() << "list items are not laid out as blocks yet";
    ASSERT_FALSE(element->ListLabelText().empty());
    const int pageIndex = PageIndexOfBox(item);
    LINE* first = nullptr;
    for (BLOCK* b = item->FirstChild(); b != nullptr && first == nullptr;)
        if ((first = AsLine(b)) == nullptr)
            b = b->FirstChild() != nullptr ? b->FirstChild() : b->NextBox();
    ASSERT_TRUE(first);
    const int pageWidth = Page(pageIndex)->width / kTwipsPerPixel + 1;
    const int pageHeight = Page(pageIndex)->Height() / kTwipsPerPixel + 1;
    Canvas canvas(pageWidth, pageHeight);
    DrawPageInto(canvas, pageIndex);
    const int right = (item->outer.left - 50) / kTwipsPerPixel;
    const int base = first->baseline / kTwipsPerPixel;
    const RECT label{right - 12, base - 12, right + 1, base + 1};
    const RECT gap{right + 2, base - 12, item->outer.left / kTwipsPerPixel, base + 1};
    EXPECT_LT(canvas.Count(kWhite, label), (label.right - label.left) * (label.bottom - label.top));
    EXPECT_EQ(canvas.Count(kWhite, gap), (gap.right - gap.left) * (gap.bottom - gap.top));
}

// Grid guides: a one-pixel checkered column at each cell's right edge (and the first
// cell's left edge) and a row at each row's bottom, on screen with option 22 only.
TEST_F(DrawTest, TableGridGuidesOnScreenOnly) {
    FormSpec f;
    f.flow = "<fo:table><fo:table-column column-width='1in'/><fo:table-column column-width='1in'/>"
             "<fo:table-body><fo:table-row><fo:table-cell><fo:block font-size='12pt'>a</fo:block>"
             "</fo:table-cell><fo:table-cell><fo:block font-size='12pt'>b</fo:block>"
             "</fo:table-cell></fo:table-row></fo:table-body></fo:table>";
    ASSERT_TRUE(Load(MakeForm(f)));
    COL* cell = FindCol([](COL* c) { return IsCellBox(c); });
    ASSERT_TRUE(cell);
    const int x = cell->outer.right / kTwipsPerPixel - 1;
    const int top = cell->outer.top / kTwipsPerPixel + 1;
    const int bottom = cell->outer.bottom / kTwipsPerPixel - 1;
    ASSERT_GT(bottom - top, 4);
    struct Case {
        const char* name;
        int option;
        WORD flags;
        bool guides;
    } cases[] = {{"screen with guides", 1, 0, true},
                 {"screen without", 0, 0, false},
                 {"printing", 1, kPaintPrinting, false}};
    for (const Case& c : cases) {
        owner.application.Put(22, c.option);
        Canvas canvas(400, 400);
        DrawPageInto(canvas, 0, c.flags);
        const int black = canvas.Count(kBlack, RECT{x, top, x + 1, bottom});
        if (c.guides) {
            // Every other pixel of the column.
            EXPECT_NEAR(black, (bottom - top) / 2, 1) << c.name;
        } else {
            EXPECT_EQ(black, 0) << c.name;
        }
    }
}

// A picture item given a decoded picture (what loading does): through a pointer to the
// member, since the item is no PictureAccess to be cast to.
struct PictureAccess : CHIMAGE {
    static void Give(CHIMAGE* item, LONG picture) {
        LONG CHIMAGE::*const member = &PictureAccess::picture_;
        item->*member = picture;
    }
};

TEST_F(DrawTest, PicturesAreDrawnStretchedIntoTheirRun) {
    FormSpec f;
    f.regions = false;
    f.flow = "<fo:block font-size='12pt'>a<fo:external-graphic src='p.png' content-width='30px' "
             "content-height='30px'/>b</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    RUN* picture = nullptr;
    for (RUN* r = FirstLine(); r != nullptr && picture == nullptr; r = AsRun(r->NextBox()))
        if (r->Item() != nullptr && r->Item()->IsImageItem()) picture = r;
    ASSERT_TRUE(picture);
    // A 2 x 2 red bitmap made a picture.
    const DWORD red[4] = {0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000};
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, red);
    const LONG handle = ImgFromBitmap(bitmap, 0);
    DeleteObject(bitmap);
    ASSERT_GE(handle, 0);
    PictureAccess::Give(static_cast<CHIMAGE*>(picture->Item()), handle);
    for (WORD flags : {WORD(0), kPaintPrinting}) {
        Canvas canvas(400, 400);
        DrawPageInto(canvas, 0, flags);
        const int left = picture->left / kTwipsPerPixel;
        const int bottom = picture->Line()->baseline / kTwipsPerPixel;
        const int w = picture->width / kTwipsPerPixel, h = picture->height / kTwipsPerPixel;
        EXPECT_GT(w * h, 0);
        EXPECT_EQ(canvas.Count(RGB(255, 0, 0), RECT{left, bottom - h, left + w, bottom}), w * h)
            << w << 'x' << h;
        EXPECT_EQ(canvas.Count(RGB(255, 0, 0)), w * h);
    }
    PictureAccess::Give(static_cast<CHIMAGE*>(picture->Item()), -1);
    ImgRelease(handle);
}

} // namespace
