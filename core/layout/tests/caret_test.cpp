// Caret geometry and hit testing on laid-out runs, and the caret's hand-over after each
// formatting step through recording stand-ins of the view, caret and mode calls.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/selobj.h"
#include "core/document/tests/fakemode.h"
#include "core/layout/caret.h"
#include "core/layout/positions.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/layout/tests/plainview.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_calls = nullptr;
bool g_textMode = false;

void Log(const std::string& text) {
    if (g_calls != nullptr) g_calls->push_back(text);
}

class CaretTest : public PagesTest {
protected:
    std::vector<std::string> calls;
    std::unique_ptr<PlainView> view;
    CARETHOOKS savedCaret;
    LAYOUTHOOKS savedLayout;

    void SetUp() override {
        PagesTest::SetUp();
        g_calls = &calls;
        g_textMode = false;
        CARETHOOKS c;
        c.createCaret = [](DOC*, bool show) { Log(show ? "create shown" : "create"); };
        c.destroyCaret = [](DOC*) { Log("destroy"); };
        c.relocate = [](DOC*, DocPosition&) { Log("relocate"); };
        c.rewindFrame = [](DOC*) { Log("rewind"); };
        c.updateHoverCursor = [](DOC*, int) { Log("hover"); };
        c.modeCommand = [](DOC*, SELOBJ*, void*, WORD code) {
            Log("command " + std::to_string(code));
            return true;
        };
        c.resetModeStack = [](DOC*) { Log("reset modes"); };
        c.endMode = [](DOC*, SELOBJ*) { Log("end mode"); };
        c.attachView = [](DOC*, SELOBJ*, ViewWindow*, bool attach) {
            Log(attach ? "attach" : "detach");
        };
        savedCaret = SetCaretHooks(c);
        LAYOUTHOOKS l;
        l.isTextMode = [](DOC*) { return g_textMode; };
        savedLayout = SetLayoutHooks(l);
    }
    void TearDown() override {
        view.reset();
        SetCaretHooks(savedCaret);
        SetLayoutHooks(savedLayout);
        g_calls = nullptr;
        PagesTest::TearDown();
    }
    CHAROVERIDE* FirstText(const WCHAR* xpath) {
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        return element != nullptr ? element->FirstTextInElement() : nullptr;
    }
    bool Called(const std::string& text) {
        return std::find(calls.begin(), calls.end(), text) != calls.end();
    }
};

const WCHAR kB1[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]";

} // namespace

// Clicks on the run "abcde" (left 720, characters 120 wide).
TEST_F(CaretTest, ClicksPickTheNearerEdgeOfACharacter) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>abcde</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    RUN* run = AsRun(FirstText(kB1)->Box());
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->left, 720);
    struct Case {
        int32_t x;
        int index;
    } cases[] = {{0, 0},         {720, 0},       {720 + 59, 0},  {720 + 60, 1},  {720 + 130, 1},
                 {720 + 200, 2}, {720 + 599, 5}, {720 + 600, 5}, {720 + 5000, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(run->CharIndexAt(c.x), c.index) << "x " << c.x;
    EXPECT_EQ(run->XOfChar(nullptr, doc, 0), 720);
    EXPECT_EQ(run->XOfChar(nullptr, doc, 3), 1080);
    EXPECT_EQ(run->XOfChar(nullptr, doc, 99), 1320);
    // Point tests and the deepest box under a point.
    LINE* line = run->Line();
    EXPECT_EQ(run->PointTest(700, line->top), -1);
    EXPECT_EQ(run->PointTest(800, line->top - 1), -1);
    EXPECT_EQ(run->PointTest(1320, line->bottom), 0);
    EXPECT_EQ(run->PointTest(1321, line->top), 1);
    EXPECT_EQ(Page(0)->FindDeepestAt(900, line->top + 10), run);
    EXPECT_EQ(Page(0)->FindDeepestAt(-5, 10), nullptr);
    BLOCK* margin = Page(0)->FindDeepestAt(100, 100);
    EXPECT_EQ(margin, Page(0));
}

TEST_F(CaretTest, LeadersAnswerNoneOrAllAndShiftedRunsMoveTheCaret) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>ab<fo:leader leader-length='1in'/>cd"
             "<fo:inline baseline-shift='super'>up</fo:inline>"
             "<fo:inline baseline-shift='sub'>dn</fo:inline></fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    RUN* leader = nullptr;
    for (BLOCK* b = Page(0)->FirstChild()->FirstChild()->FirstChild(); b; b = b->NextBox())
        if (RUN* r = AsRun(b); r && r->SpecialKind() == 2) leader = r;
    ASSERT_NE(leader, nullptr);
    ASSERT_GT(leader->width, 0);
    leader->length = 1; // a leader counted as one piece
    EXPECT_EQ(leader->CharIndexAt(leader->left + leader->width / 2 - 1), 0);
    EXPECT_EQ(leader->CharIndexAt(leader->left + leader->width / 2 + 1), 1);
    EXPECT_EQ(leader->XOfChar(nullptr, doc, 1), leader->left + leader->width);
    leader->length = 0;

    RUN* up = AsRun(FirstText(u"//fo:inline[1]")->Box());
    RUN* down = AsRun(FirstText(u"//fo:inline[2]")->Box());
    RUN* plain = AsRun(FirstText(kB1)->Box());
    ASSERT_TRUE(up && down && plain);
    LINE* line = up->Line();
    const int32_t top = line->top, bottom = line->bottom;
    line->top = 0;
    line->bottom = 300;
    EXPECT_TRUE(up->HasBaselineShift(doc));
    EXPECT_EQ(up->BaselineShift(doc), -99);
    EXPECT_EQ(down->BaselineShift(doc), 51);
    EXPECT_FALSE(plain->HasBaselineShift(doc));
    EXPECT_EQ(plain->BaselineShift(doc), 0);
    line->top = top;
    line->bottom = bottom;
    // The caret of a raised run stands higher than that of a plain one on its line.
    DocPosition a, b;
    a.cursor.document = b.cursor.document = doc;
    a.Set(FirstText(u"//fo:inline[1]"), 1);
    b.Set(FirstText(kB1), 1);
    ASSERT_TRUE(a.AnchorToLayout(nullptr));
    ASSERT_TRUE(b.AnchorToLayout(nullptr));
    EXPECT_EQ(b.caretTop - a.caretTop, (bottom - top) * 33 / 100);
}

TEST_F(CaretTest, AnElementEndWithoutARunAnchorsToTheNextItem) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>abc</fo:block><fo:block font-size='12pt'>def</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    CHELEMENT* first = NodeLayoutElement(doc, SelectSingle(doc->dom, kB1));
    // The end shows nothing of its own (as an end that layout gave no run).
    first->EndItem()->ClearBox();
    DocPosition p;
    p.cursor.document = doc;
    p.Set(first->EndItem(), 0);
    ASSERT_TRUE(p.AnchorToLayout(nullptr));
    // The caret stands at the start of the next item's run (the second block's line);
    // the cursor keeps its place.
    EXPECT_EQ(p.cursor.Item(), first->EndItem());
    RUN* run = AsRun(p.HitRun());
    ASSERT_NE(run, nullptr);
    EXPECT_GT(CompareItemOrder(run->Item(), first->EndItem()), 0);
    EXPECT_EQ(p.hitOffset, 0);
    EXPECT_EQ(p.caretLeft, 720);
    EXPECT_TRUE(Called("relocate"));
    EXPECT_TRUE(Called("rewind"));
}

// A run freed under a placed position: the caret counts as not placed, never reads it.
TEST_F(CaretTest, ACaretWhoseRunWasFreedIsNotPlaced) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>abcde</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    DocPosition p;
    p.cursor.document = doc;
    p.Set(FirstText(kB1), 2);
    ASSERT_TRUE(p.AnchorToLayout(nullptr));
    BLOCK* run = p.HitRun();
    ASSERT_NE(run, nullptr);
    doc->RemoveBoxes(run, run); // freed; the memory goes back to the pool
    EXPECT_EQ(p.HitRun(), nullptr);
    EXPECT_EQ(CaretPos::Compute(p, nullptr), 0);
    EXPECT_FALSE(p.placed);
    EXPECT_EQ(p.Page(), nullptr);
}

// The caret settles after each step: it is anchored once layout reaches it, its page is
// selected and the caret made, the view scrolls to it and its page change is reported.
TEST_F(CaretTest, TheCaretSettlesAfterFormattingAndTheViewFollowsIt) {
    FormSpec f;
    for (int i = 0; i < 20; ++i)
        f.flow += "<fo:block font-size='12pt'>" + Words(7) + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    // A view showing the first page, a few lines high: the caret's page lies below it.
    view = std::make_unique<PlainView>(doc, nullptr, 400, 120);
    view->UpdateMetrics();
    g_textMode = true;
    doc->SetStateFlag(kDocState2, true);
    const WCHAR block20[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[20]";
    DocPosition& caret = doc->ActivePos();
    caret.cursor.document = doc;
    caret.Set(FirstText(block20), 2);
    caret.ToRecordNearest();
    calls.clear();
    owner.events.clear();
    doc->Format(nullptr, kFormatDocumentAgain, 1, 0);
    ASSERT_TRUE(caret.placed);
    EXPECT_EQ(caret.pageIndex, 1);
    EXPECT_TRUE(Called("create shown"));
    // The view scrolled to the caret's page, its context maps that page, and it paints
    // afresh.
    EXPECT_EQ(view->pageIndex, 1);
    EXPECT_EQ(view->selectedPage, 1);
    const int32_t rel = view->LineOffset(1) + caret.caretTop - caret.originY;
    EXPECT_GE(rel, 0);
    EXPECT_LE(rel + caret.caretHeight, view->clientHeight);
    EXPECT_EQ(view->paintState, kPaintFresh);
    EXPECT_NE(std::find(owner.events.begin(), owner.events.end(), 6), owner.events.end());
    // The other end follows the active one.
    EXPECT_TRUE(doc->OtherPos().Equals(caret));
    EXPECT_EQ(doc->OtherPos().caretTop, caret.caretTop);
    EXPECT_EQ(caret.caretExtra, 1);
    // Once placed, a later step leaves it.
    calls.clear();
    doc->SettleCaretAfterFormat(0);
    EXPECT_FALSE(Called("create shown"));

    // Not in a text mode: nothing happens.
    caret.placed = 0;
    std::vector<std::string> log;
    doc->SetCurrentMode(new FakeMode(doc, &log));
    g_textMode = false;
    doc->SettleCaretAfterFormat(1);
    EXPECT_FALSE(caret.placed);
    // The mode calls.
    calls.clear();
    EXPECT_TRUE(doc->ModeCommand(nullptr, 7));
    EXPECT_TRUE(Called("command 7"));
    EXPECT_TRUE(Called("hover"));
    doc->ReinstallMode(nullptr);
    EXPECT_TRUE(Called("detach"));
    EXPECT_TRUE(Called("end mode"));
    delete doc->CurrentMode();
    calls.clear();
    EXPECT_FALSE(doc->ModeCommand(nullptr, 7));
    EXPECT_TRUE(Called("reset modes"));
    EXPECT_TRUE(doc->SetViewKind(16));
    EXPECT_FALSE(doc->SetViewKind(16));
}
