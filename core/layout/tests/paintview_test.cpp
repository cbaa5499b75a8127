// The view painted through its paint messages: bands through the off-screen bitmap, the
// hot spots registered while drawing, lines drawn as layout makes them, and the posted
// first line of a page checked by its handle.
#include "core/layout/tests/drawfixture.h"

#include "core/document/undoaction.h"
#include "core/layout/chtext.h"
#include "core/view/frame.h"

#include <gtest/gtest.h>

namespace {

// A colour the forms here do not use: a pixel that still has it after painting was never drawn on.
constexpr COLORREF kMarker = RGB(1, 2, 3);

// Fills the client in device pixels whatever mapping the view has set on its DC. The mode and both
// origins are reset for the fill and put back by RestoreDC, so a DC that outlives ReleaseDC keeps
// its own mapping for the next paint.
void FillWindow(HWND hwnd, COLORREF colour) {
    HDC dc = GetDC(hwnd);
    SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    RECT client{};
    GetClientRect(hwnd, &client);
    GdiBrush brush(colour);
    FillRect(dc, &client, brush.Brush());
    RestoreDC(dc, -1);
    ReleaseDC(hwnd, dc);
}

// Empties the thread's queue and returns without waiting for more. The null window takes messages
// for every window of the thread, so posted commands reach a test's own windows too.
void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

std::string Form(const std::string& flow) {
    FormSpec f;
    f.flow = flow;
    return MakeForm(f);
}

TEST_F(DrawTest, ABandFromY13FillsTheClientAndLeavesThePaintIdle) {
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>" + Words(20) + "</fo:block>")));
    MakeView(600, 700);
    FillWindow(view->hwnd, kMarker);
    RECT from13{0, 13, 600, 700};
    // FALSE keeps the background from being erased, so the marker survives above the band. The
    // rectangle's right and bottom are exclusive: the last row it covers is 699.
    InvalidateRect(view->hwnd, &from13, FALSE);
    // Sends WM_PAINT straight to the window procedure, so the paint is over when the call returns
    // and no message has to be pumped.
    UpdateWindow(view->hwnd);
    EXPECT_EQ(view->paintState, kPaintIdle);
    EXPECT_EQ(WindowPixel(590, 5), kMarker);   // above the band: untouched
    EXPECT_NE(WindowPixel(590, 13), kMarker);  // the band starts at 13
    EXPECT_NE(WindowPixel(590, 699), kMarker); // and reaches the client's bottom
}

TEST_F(DrawTest, ABandTallerThanTheBitmapContinuesFromAMultipleOfEight) {
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>x</fo:block>")));
    // A bitmap 300 high for a client of 700. 300 is rounded down to a multiple of eight, 37 * 8 =
    // 296, so the bands start at 0, 296 and 592, and three calls of RepaintView are needed to get
    // past 700.
    InitScreenResources(1032, 300);
    MakeView(600, 700);
    // RepaintView is called directly here, so the state that starts a paint from the top is set by
    // hand.
    view->paintState = kPaintFresh;
    RepaintView(doc, view.get());
    EXPECT_EQ(view->paintState, kPaintRunning);
    EXPECT_EQ(view->paintY, 296);
    RepaintView(doc, view.get());
    RepaintView(doc, view.get());
    EXPECT_EQ(view->paintState, kPaintIdle);
}

TEST_F(DrawTest, RefreshPagesRepaintsTheWholeClientWithoutAPaintMessage) {
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>x</fo:block>")));
    InitScreenResources(1032, 200); // several bands
    MakeView(300, 500);
    FillWindow(view->hwnd, kMarker);
    // One call has to run through all the bands by itself: 200 rows at a time leave 300 of the 500
    // after the first, and this test handles no message that could finish the rest.
    doc->RefreshPages(true);
    EXPECT_EQ(view->paintState, kPaintIdle);
    EXPECT_EQ(WindowCount(kMarker, RECT{0, 0, 300, 500}), 0);
    EXPECT_TRUE(view->hotSpots.HasRecords());
}

TEST_F(DrawTest, PageDisplayPaintsOnePagePerBand) {
    std::string flow;
    // Nine of these blocks fill a page, so twelve give a full page and a second one with three.
    for (int i = 0; i < 12; ++i)
        flow += "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    ASSERT_TRUE(Load(Form(flow)));
    ASSERT_GE(Pages(), 2);
    for (LONG kind : {1L, 0L}) {
        // The view is made anew for each kind, after the kind is set, so nothing painted for the
        // first kind is left in the window for the second.
        doc->displayKind = kind;
        MakeView(600, 900);
        PaintAll();
        // Page 0 is 384 pixels high; what lies below it is the next page or the workspace.
        const COLORREF below = WindowPixel(200, 450);
        const COLORREF workspace = kind == 1 ? GetSysColor(COLOR_APPWORKSPACE) : RGB(255, 255, 255);
        // With kind 1 a single page is shown and the workspace lies below it. With kind 0 the
        // pages follow one another, and black pixels from row 400 down lie past page 0's 384, so
        // they belong to page 1.
        if (kind == 1)
            EXPECT_EQ(below, workspace);
        else
            EXPECT_GT(WindowCount(RGB(0, 0, 0), RECT{0, 400, 600, 800}), 0) << "page 1's text";
    }
}

TEST_F(DrawTest, ABandEqualsThePageDrawnDirectly) {
    owner.application.Put(3, 0); // no margin guides: the view shows the page as it is drawn
    // Set before Load because a page takes its height and margins from the display kind when it is
    // built.
    doc->displayKind = 0;
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt' background-color='#C0FFC0' "
                          "border-style='solid' border-width='1pt' border-color='#800000'>" +
                          Words(30) + "</fo:block>")));
    MakeView(400, 400);
    PaintAll();
    Canvas canvas(400, 400);
    // The canvas draws in twips, so its 400 pixels are given as 400 * kTwipsPerPixel. The
    // background goes in first; otherwise pixels that the page leaves alone would differ from the
    // view's.
    RECT all{0, 0, 400 * kTwipsPerPixel, 400 * kTwipsPerPixel};
    FillRect(canvas.dc, &all, doc->BackgroundBrush());
    DrawPageInto(canvas, 0);
    int differences = 0;
    // Compares the 280 by 280 pixels from 50 to 329, which stay inside the 384 of the page and
    // clear of its edges.
    for (int y = 50; y < 330; ++y)
        for (int x = 50; x < 330; ++x)
            differences += WindowPixel(x, y) != canvas.Pixel(x, y);
    EXPECT_EQ(differences, 0);
}

TEST_F(DrawTest, AnOpenUndoGroupLeavesTheWindowUntouched) {
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>x</fo:block>")));
    MakeView(300, 300);
    FillWindow(view->hwnd, kMarker);
    // The group is open only around the direct call of PaintView and is taken back before anything
    // else can use the document.
    doc->SetOpenGroup(reinterpret_cast<UndoGroupScope*>(&owner));
    PaintView(doc, view.get());
    doc->SetOpenGroup(nullptr);
    // All 90000 pixels must still be the marker, so a single painted one fails the test.
    EXPECT_EQ(WindowCount(kMarker, RECT{0, 0, 300, 300}), 300 * 300);
}

TEST_F(DrawTest, HotSpotsOfRunsFieldsTagsAndBorders) {
    owner.application.Put(1, 1); // line-end hot spots
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt' border-style='solid' border-width='2pt' "
                          "border-color='#000000'>text <fo:inline formVrn='f'>field</fo:inline>"
                          "</fo:block>")));
    doc->ShowElementTags();
    // The shown tags become part of the lines, so the document is laid out again before the view
    // paints and registers them.
    doc->FormatAll();
    MakeView(400, 400);
    PaintAll();
    auto kinds = Kinds();
    EXPECT_GT(kinds.count(HotSpotKind::Run), 0u);
    EXPECT_GT(kinds.count(HotSpotKind::Field), 0u);
    EXPECT_GT(kinds.count(HotSpotKind::LineEnd), 0u);
    // Each shown tag in three parts, element starts with their sign.
    EXPECT_GT(kinds.count(HotSpotKind::Element), 0u);
    EXPECT_GT(kinds.count(HotSpotKind::ElementPrev), 0u);
    EXPECT_GT(kinds.count(HotSpotKind::ElementNext), 0u);
    EXPECT_GT(kinds.count(HotSpotKind::ExpandSign), 0u);
    // Every block gets its four border bands.
    EXPECT_GE(kinds.count(HotSpotKind::Border), 4u);
    // A block registers all four bands or none; a remainder would mean that a side was lost.
    EXPECT_EQ(kinds.count(HotSpotKind::Border) % 4, 0u);
    // Painting again replaces the hot spots of the band instead of adding to them.
    const size_t count = view->hotSpots.spots.size();
    PaintAll();
    EXPECT_EQ(view->hotSpots.spots.size(), count);

    // None while printing.
    view->hotSpots.Clear();
    PAINTCTX ctx;
    ctx.Init();
    Canvas canvas(400, 400);
    ctx.SetDC(canvas.dc);
    ctx.Attach(view.get());
    ctx.SetPrinting();
    Page(0)->DrawPage(doc, &ctx, nullptr);
    // The view and the DC are taken off the context by hand: canvas was declared after ctx and is
    // destroyed before it, which would leave the context with a DC that is gone.
    ctx.view = nullptr;
    ctx.DetachDC();
    // The spots of the element tags and their signs are let through even when printing; any other
    // kind, such as a run or a border, fails.
    for (const ACTIVERECT& s : view->hotSpots.spots)
        EXPECT_TRUE(s.kind == HotSpotKind::Element || s.kind == HotSpotKind::ElementPrev ||
                    s.kind == HotSpotKind::ElementNext || s.kind == HotSpotKind::ExpandSign)
            << int(s.kind);
}

TEST_F(DrawTest, PageDisplayRegistersTheMarginsInOrder) {
    owner.application.Put(3, 1);
    doc->displayKind = 1;
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>x</fo:block>")));
    MakeView(500, 500);
    PaintAll();
    // A vector and not a set, so the order of registration counts and a margin registered twice
    // would show.
    std::vector<int> margins;
    for (const ACTIVERECT& s : view->hotSpots.spots)
        if (s.kind == HotSpotKind::PageMargin) margins.push_back(s.sub);
    EXPECT_EQ(margins, (std::vector<int>{5, 6, 10, 3, 11, 8}));
}

TEST_F(DrawTest, ASelectedFrameGetsEightHandles) {
    ASSERT_TRUE(Load(Form("<fo:block-container position='absolute' top='1in' left='1in' "
                          "width='1in' height='1in' border-style='solid' border-width='1pt'>"
                          "<fo:block font-size='12pt'>in</fo:block></fo:block-container>")));
    BLOCK* frame = nullptr;
    // Looks first among the page's own children. If no frame is there, the second loop goes down
    // from the page through first children only, and the test is skipped when that finds none
    // either.
    for (BLOCK* b = Page(0)->FirstChild(); b != nullptr && frame == nullptr; b = b->NextBox())
        if (IsBlockContainer(b)) frame = b;
    for (BLOCK* b = Page(0)->FirstChild(); b != nullptr && frame == nullptr; b = b->FirstChild())
        if (IsBlockContainer(b)) frame = b;
    if (frame == nullptr) GTEST_SKIP() << "no frame box laid out";
    // The selection is a flag of the item, not of its box, and is set before painting because the
    // handles are registered while drawing.
    frame->Item()->SetFlags(kItemSelected);
    MakeView(400, 400);
    PaintAll();
    EXPECT_EQ(Subs(HotSpotKind::ObjectHandle), (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Kinds().count(HotSpotKind::Frame), 4u);
}

TEST_F(DrawTest, LinesAppearAsLayoutMakesThem) {
    // The view has to exist before Load, since layout draws each line into it as soon as the line
    // is made.
    MakeView(400, 400);
    FillWindow(view->hwnd, kMarker);
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>" + Words(6) + "</fo:block>")));
    // No paint message was handled: the line was drawn straight into the window.
    EXPECT_GT(WindowCount(RGB(0, 0, 0), RECT{40, 40, 360, 80}), 0);
    view->options = kViewNoImmediateDrawing;
    // The marker covers the lines of the first load, so black pixels found afterwards could only
    // come from the second layout. The first line, 720 to 960 twips, is at rows 48 to 64, inside
    // the rectangle counted.
    FillWindow(view->hwnd, kMarker);
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>" + Words(6) + "</fo:block>")));
    EXPECT_EQ(WindowCount(RGB(0, 0, 0), RECT{40, 40, 360, 80}), 0);
}

TEST_F(DrawTest, ALineDrawnAtOnceLeavesTheGapBesideItAlone) {
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt' background-color='#00FF00'>ab</fo:block>")));
    MakeView(400, 400);
    PaintAll();
    LINE* line = FirstLine();
    ASSERT_TRUE(line);
    const size_t spots = view->hotSpots.spots.size();
    // The line ends in the middle of its block: the rest is a gap with a frame in it.
    line->limitRight = line->limitLeft + 1440;
    // 300 twips are 20 pixels, so gapX lies 20 pixels beyond the line's new right limit, and gapX
    // - 40 lies 20 pixels inside it.
    const int gapX = (line->limitRight + 300) / kTwipsPerPixel;
    const int y = (line->top + line->bottom) / 2 / kTwipsPerPixel;
    HDC dc = GetDC(view->hwnd);
    SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetPixel(dc, gapX, y, kMarker);
    SetPixel(dc, gapX - 40, y, kMarker); // inside the segment: painted over
    RestoreDC(dc, -1);
    ReleaseDC(view->hwnd, dc);
    line->DrawImmediate(doc, view.get());
    EXPECT_EQ(WindowPixel(gapX, y), kMarker);
    EXPECT_NE(WindowPixel(gapX - 40, y), kMarker);
    // Drawing one line registers no hot spot (those inside it are dropped).
    EXPECT_LE(view->hotSpots.spots.size(), spots);
}

TEST_F(DrawTest, MisspellingWavesStartInTheSamePhase) {
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>abcd efgh ijkl</fo:block>")));
    LINE* line = FirstLine();
    ASSERT_TRUE(line);
    // A line is itself the first run of its chain, so the search starts with it and passes over
    // runs whose item is not text, such as an element's start.
    RUN* run = line;
    while (run != nullptr && !IsTextItem(run->Item()))
        run = AsRun(run->NextBox());
    ASSERT_TRUE(run);
    auto* text = static_cast<CHTEXT*>(run->Item());
    // The first number of a range counts from the end of the range before it, not from the start
    // of the text: "abcd" ends at 4, and 4 + 6 = 10 is where "ijkl" begins.
    const MISSPELLED ranges[2] = {{0, 4}, {6, 4}}; // "abcd" and "ijkl"
    text->SetMisspelled(ranges, 2);
    MakeView(400, 400);
    PaintAll();
    const int base = line->baseline / kTwipsPerPixel;
    // Reads eight pixels of the baseline row and of the row below, "#" for red. The wave repeats
    // every four pixels, and each column is red in exactly one of the two rows.
    auto wave = [&](int x0) {
        std::string row0, row1;
        for (int x = x0; x < x0 + 8; ++x) {
            row0 += WindowPixel(x, base) == RGB(255, 0, 0) ? '#' : '.';
            row1 += WindowPixel(x, base + 1) == RGB(255, 0, 0) ? '#' : '.';
        }
        return row0 + "/" + row1;
    };
    const int first = run->left / kTwipsPerPixel;
    // Ten characters of 120 twips come before "ijkl": 1200 twips, or 80 pixels.
    const int third = (run->left + 10 * 120) / kTwipsPerPixel;
    EXPECT_EQ(wave(first), "#..##..#/.##..##.");
    EXPECT_EQ(wave(third), wave(first));
    int spell = 0;
    for (const ACTIVERECT& s : view->hotSpots.spots)
        spell += s.kind == HotSpotKind::Spell;
    EXPECT_EQ(spell, 2);
}

bool InTextMode(DOC*) {
    return true;
}

TEST_F(DrawTest, ASelectionInsideOneSegmentHatchesOnlyBetweenTheCarets) {
    owner.application.Put(9, RGB(0, 0, 255));
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>abcdefghij</fo:block>")));
    LINE* line = FirstLine();
    RUN* run = line;
    while (run != nullptr && !IsTextItem(run->Item()))
        run = AsRun(run->NextBox());
    ASSERT_TRUE(run);
    LAYOUTHOOKS hooks = LayoutHooks();
    // Kept before the change, because the hooks are not the test's own. They are put back right
    // after painting, ahead of the checks.
    const LAYOUTHOOKS kept = hooks;
    hooks.isTextMode = InTextMode;
    SetLayoutHooks(hooks);
    doc->SetRangeSelected(1);
    DocPosition& active = doc->ActivePos();
    DocPosition& other = doc->OtherPos();
    // Both ends start out alike, placed in the same run; only the offset and the caret's x set
    // below tell them apart.
    for (DocPosition* p : {&active, &other}) {
        p->placed = 1;
        p->SetHit(run, 0);
        p->originX = 0;
    }
    active.SetHit(run, 2);
    // The caret positions are worked out by hand at 120 twips a character: offsets 2 and 6 lie 240
    // and 720 twips into the run, so "cdef" is hatched, 32 pixels wide.
    active.caretLeft = run->left + 2 * 120;
    other.SetHit(run, 6);
    other.caretLeft = run->left + 6 * 120;
    MakeView(400, 400);
    PaintAll();
    SetLayoutHooks(kept);
    const int top = line->top / kTwipsPerPixel, bottom = line->bottom / kTwipsPerPixel;
    const int x1 = active.caretLeft / kTwipsPerPixel, x2 = other.caretLeft / kTwipsPerPixel;
    // The hatch ANDs the selection colour into the white paper.
    EXPECT_GT(WindowCount(RGB(0, 0, 255), RECT{x1, top, x2, bottom}), 0);
    EXPECT_EQ(WindowCount(RGB(0, 0, 255), RECT{0, top, x1, bottom}), 0);
    EXPECT_EQ(WindowCount(RGB(0, 0, 255), RECT{x2, top, 400, bottom}), 0);
    int selected = 0;
    for (const ACTIVERECT& s : view->hotSpots.spots)
        selected += s.kind == HotSpotKind::SelText;
    // The whole selection lies in one run, so it registers a single spot.
    EXPECT_EQ(selected, 1);
    doc->SetRangeSelected(0);
}

// The page's first line goes to the document's window as a handle and is checked when
// the command arrives (here a recording window stands in for the frame).
LRESULT CALLBACK RecordFirstLineCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && wParam == 0x00099C40) {
        // The document comes from the window's user data and the place for the answer from a
        // property, so both must be set before the command is dispatched. Messages sent during
        // creation go to DefWindowProcW and need neither.
        auto* doc = reinterpret_cast<DOC*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        auto* started = static_cast<POOLITEM**>(GetPropW(hwnd, u"started"));
        *started = PostedLineStart(doc, lParam);
        // Tells a command that arrived with a null answer from one that never came.
        SetPropW(hwnd, u"arrived", reinterpret_cast<HANDLE>(1));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(DrawTest, ThePostedFirstLineIsCheckedByItsHandle) {
    ASSERT_TRUE(Load(Form("<fo:block font-size='12pt'>x</fo:block>")));
    MakeView(300, 300);
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordFirstLineCommand;
    wc.lpszClassName = u"FirstLineRecorder";
    RegisterClassW(&wc);
    HWND recorder = CreateWindowExW(0, u"FirstLineRecorder", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
    SetWindowLongPtrW(recorder, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(doc));
    // Neither null nor an item, so a value the handler did not write cannot pass for either
    // expected answer.
    POOLITEM* started = reinterpret_cast<POOLITEM*>(1);
    SetPropW(recorder, u"started", &started);
    doc->window = recorder;
    // The turn that frees the boxes must come second: after it there is no first line left to
    // draw.
    for (bool freed : {false, true}) {
        // Drawing the page with this bit set clears it and posts the command, which then waits in
        // the queue until Pump.
        doc->SetStatusBits(kStatusLazyStopped, true);
        Canvas canvas(300, 300);
        DrawPageInto(canvas, 0);
        EXPECT_FALSE(doc->Status() & kStatusLazyStopped);
        LINE* line = FirstLine();
        // Read before the boxes are discarded, because the line is gone after that.
        POOLITEM* first = line->GetItem();
        // The command is already queued here, so its handle names a line that no longer exists
        // when it is handled; the answer must then be null.
        if (freed) doc->DiscardBoxes();
        started = reinterpret_cast<POOLITEM*>(1);
        RemovePropW(recorder, u"arrived");
        Pump();
        EXPECT_TRUE(GetPropW(recorder, u"arrived") != nullptr);
        EXPECT_EQ(started, freed ? nullptr : first);
    }
    // Cleared before the window is destroyed, so the document does not keep the handle of a dead
    // window.
    doc->window = nullptr;
    DestroyWindow(recorder);
}

TEST_F(DrawTest, InvalidatingAcrossPagesInvalidatesTheWholeView) {
    std::string flow;
    for (int i = 0; i < 12; ++i)
        flow += "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    ASSERT_TRUE(Load(Form(flow)));
    ASSERT_GE(Pages(), 2);
    MakeView(300, 300);
    PaintAll();
    DocPosition a, b;
    a.placed = b.placed = 1;
    a.SetHit(FirstLine(0), 0);
    b.SetHit(FirstLine(1), 0);
    // The page index is kept apart from the hit, so it has to be set to match the page of the line
    // given to SetHit.
    a.pageIndex = 0;
    b.pageIndex = 1;
    view->InvalidateRange(a, b);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(view->hwnd, &update, FALSE));
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.bottom, 300);
    // GetUpdateRect leaves the update region as it is. Without emptying it, the whole client would
    // still be invalid and hide what the second call adds.
    ValidateRect(view->hwnd, nullptr);
    // Now both ends are in the same line, one character apart, so only a part inside the client
    // may become invalid.
    b.SetHit(FirstLine(0), 1);
    b.pageIndex = 0;
    view->InvalidateRange(a, b);
    ASSERT_TRUE(GetUpdateRect(view->hwnd, &update, FALSE));
    EXPECT_GT(update.top, 0);
    EXPECT_LT(update.bottom, 300);
}

TEST_F(DrawTest, PageVisibilityAgainstTheClientArea) {
    std::string flow;
    // At nine blocks a page, thirty fill three pages and put three blocks on a fourth.
    for (int i = 0; i < 30; ++i)
        flow += "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    ASSERT_TRUE(Load(Form(flow)));
    ASSERT_GE(Pages(), 4);
    doc->displayKind = 0;
    MakeView(300, 500);
    view->SetTopPage(1, 0);
    // The answer is -1 for a page above the client, 0 for one in view and 1 for one below. With
    // page 1 at the top and 384 pixels a page, page 2 starts at 384 and is partly seen in the 500,
    // while page 3 starts at 768.
    EXPECT_EQ(view->PageVisibility(0), -1);
    EXPECT_EQ(view->PageVisibility(1), 0);
    EXPECT_EQ(view->PageVisibility(2), 0);
    EXPECT_EQ(view->PageVisibility(3), 1);
    doc->displayKind = 1;
    // Kind 1 shows only the top page, so page 2 now counts as below although it would have fitted
    // in part.
    EXPECT_EQ(view->PageVisibility(2), 1);
}

} // namespace
