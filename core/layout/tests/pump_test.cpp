// The driver between lines: the lazy stop after two pages, the message pump with its
// budget, stopping and closing from a pumped message, requests merged into the running
// layout, and the states always popped.
#include "core/layout/tests/pagesfixture.h"

#include <functional>

namespace {

FormSpec ManyBlocks(int blocks) {
    FormSpec f;
    for (int i = 0; i < blocks; ++i)
        f.flow += "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    return f;
}

constexpr UINT kTestMessage = WM_USER + 77;

// A window whose messages run the test's handler.
struct PumpWindow {
    static std::function<void(WPARAM)>& Handler() {
        static std::function<void(WPARAM)> handler;
        return handler;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == kTestMessage) {
            if (Handler()) Handler()(w);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, w, l);
    }
    HWND hwnd = nullptr;
    PumpWindow() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = u"LayoutPumpTest";
            RegisterClassW(&wc);
            registered = true;
        }
        hwnd = CreateWindowExW(0, u"LayoutPumpTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
    }
    ~PumpWindow() {
        MSG m;
        while (PeekMessageW(&m, hwnd, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(hwnd);
        Handler() = nullptr;
    }
    void Post(int count) {
        for (int i = 0; i < count; ++i)
            PostMessageW(hwnd, kTestMessage, WPARAM(i), 0);
    }
};

int Count(const std::vector<DISPID>& events, DISPID id) {
    return int(std::count(events.begin(), events.end(), id));
}

} // namespace

TEST_F(PagesTest, FirstLayoutStopsAfterTwoPagesUnlessAskedForAll) {
    owner.application.Put(27, 0);
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(30))));
    EXPECT_EQ(Pages(), 2);
    EXPECT_TRUE(doc->Status() & kStatusLazyStopped);
    EXPECT_EQ(doc->formatStack, nullptr);
    // Resuming lays out the rest and clears the bit.
    EXPECT_TRUE(doc->ResumeFormat(nullptr));
    EXPECT_EQ(Pages(), 4);
    EXPECT_FALSE(doc->Status() & kStatusLazyStopped);

    // With option 27 the whole document at once; the layout is the same.
    const std::string lazyThenResumed = DumpAll();
    owner.application.Put(27, 1);
    DocumentHost::Destroy(doc);
    doc = owner.Make();
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(30))));
    EXPECT_FALSE(doc->Status() & kStatusLazyStopped);
    EXPECT_EQ(DumpAll(), lazyThenResumed);
}

TEST_F(PagesTest, TheFlowEndingEarlierRemovesTheOldPages) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(30))));
    ASSERT_EQ(Pages(), 4);
    // The same document laid out again after its content shrank.
    IXMLDOMNodeListPtr blocks;
    doc->dom->selectNodes(_bstr_t(u"//fo:flow/fo:block[position() > 3]"), &blocks);
    LONG n = 0;
    blocks->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        IXMLDOMNodePtr node, parent, removed;
        blocks->get_item(i, &node);
        node->get_parentNode(&parent);
        parent->removeChild(node, &removed);
    }
    _bstr_t xml;
    BSTR text = nullptr;
    doc->dom->get_xml(&text);
    xml.Attach(text);
    ASSERT_TRUE(doc->LoadDocument(_variant_t(xml)));
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(doc->PageCount(), 1);
}

TEST_F(PagesTest, PumpHandlesAtMostNineteenMessagesPerPause) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(30))));
    PumpWindow window;
    std::vector<int> perPause;
    int lastPause = -1;
    PumpWindow::Handler() = [&](WPARAM) {
        // Each pause fires progress done (event 10) first.
        const int pause = Count(owner.events, 10);
        if (pause != lastPause) perPause.push_back(0), lastPause = pause;
        ++perPause.back();
    };
    window.Post(60);
    owner.events.clear();
    ASSERT_TRUE(doc->StartFormat());
    ASSERT_FALSE(perPause.empty());
    EXPECT_EQ(*std::max_element(perPause.begin(), perPause.end()), 19);
    int handled = 0;
    for (int n : perPause)
        handled += n;
    EXPECT_EQ(handled, 60);
    EXPECT_EQ(Pages(), 4);

    // With nothing waiting, no message is asked for (no background-process event).
    owner.events.clear();
    ASSERT_TRUE(doc->StartFormat());
    EXPECT_EQ(Count(owner.events, 11), 0);
}

TEST_F(PagesTest, StopCommandAbandonsTheLayoutAndKeepsWhatWasMade) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(60))));
    const int all = Pages();
    PumpWindow window;
    int seen = 0;
    PumpWindow::Handler() = [&](WPARAM) {
        if (++seen == 5) StopLayoutCommand(doc);
    };
    window.Post(100);
    EXPECT_FALSE(doc->StartFormat());
    EXPECT_EQ(doc->formatStack, nullptr);
    EXPECT_FALSE(doc->TestFlags(kDocStopLayout));
    EXPECT_GE(Pages(), 1);
    EXPECT_LT(Pages(), all);
    // A new layout finishes the document.
    PumpWindow::Handler() = nullptr;
    EXPECT_TRUE(doc->StartFormat());
    EXPECT_EQ(Pages(), all);
}

TEST_F(PagesTest, ClosingTheDocumentFromAPumpedMessageAbandonsTheLayout) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(60))));
    PumpWindow window;
    PumpWindow::Handler() = [&](WPARAM i) {
        if (i == 3 && doc != nullptr) {
            DocumentHost::Destroy(doc);
            doc = nullptr;
        }
    };
    window.Post(30);
    DOC* running = doc;
    EXPECT_FALSE(running->StartFormat());
    EXPECT_EQ(doc, nullptr);
}

TEST_F(PagesTest, LoadingAnotherFormFromAPumpedMessageAbandonsTheLayout) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(60))));
    PumpWindow window;
    bool reloaded = false;
    PumpWindow::Handler() = [&](WPARAM) {
        if (reloaded || doc->formatStack == nullptr) return;
        reloaded = true;
        ASSERT_TRUE(doc->LoadDocument(_variant_t(Expand(MakeForm(ManyBlocks(3))).c_str())));
    };
    window.Post(30);
    EXPECT_FALSE(doc->StartFormat());
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(doc->formatStack, nullptr);
    // The new form is laid out by the next layout.
    PumpWindow::Handler() = nullptr;
    EXPECT_TRUE(doc->StartFormat());
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(Lines().size(), 6u);
}

TEST_F(PagesTest, RestartRequestedFromAPumpedMessageMergesIntoTheRunningLayout) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(40))));
    const std::string whole = DumpAll();
    PumpWindow window;
    int requests = 0;
    int pageAfterMerge = -1;
    bool nested = false;
    PumpWindow::Handler() = [&](WPARAM) {
        FormatState* running = doc->formatStack;
        if (running == nullptr || running->pageIndex < 1 || requests > 0) return;
        ++requests;
        LINE* line = FindEnclosingLine(Page(0));
        RUN* second = AsRun(line->LastRun()->NextBox());
        ASSERT_TRUE(second);
        doc->Format(second, 2, 0, 0);
        nested = doc->formatStack != running || doc->formatStack->previous != nullptr;
        pageAfterMerge = doc->formatStack->pageIndex;
    };
    // Messages arrive over several pauses, so that one lands after page 2 exists.
    for (int round = 0; round < 120; ++round)
        window.Post(19);
    EXPECT_TRUE(doc->StartFormat());
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(nested);
    EXPECT_EQ(pageAfterMerge, 0); // the running layout moved back to the first page
    EXPECT_EQ(doc->formatStack, nullptr);
    EXPECT_EQ(DumpAll(), whole);
}

TEST_F(PagesTest, WholeDocumentRestartInsideARunningLayoutStartsItOver) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(40))));
    const std::string whole = DumpAll();
    PumpWindow window;
    int restarts = 0;
    int pageAfter = -1;
    PumpWindow::Handler() = [&](WPARAM) {
        FormatState* running = doc->formatStack;
        if (running == nullptr || running->pageIndex < 1 || restarts > 0) return;
        ++restarts;
        doc->Format(nullptr, kFormatDocumentAgain, 0, 0);
        pageAfter = doc->formatStack->pageIndex;
    };
    for (int round = 0; round < 120; ++round)
        window.Post(19);
    EXPECT_TRUE(doc->StartFormat());
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(pageAfter, 0);
    EXPECT_EQ(DumpAll(), whole);
}

TEST_F(PagesTest, NestedLayoutsArePoppedWhenAnAbortUnwindsThem) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(40))));
    PumpWindow window;
    bool nestedStarted = false;
    PumpWindow::Handler() = [&](WPARAM) {
        FormatState* running = doc->formatStack;
        if (running == nullptr) return;
        if (!nestedStarted && running->pageIndex >= 1) {
            nestedStarted = true;
            // A restart that runs its own loop, pumping; a later message stops layout.
            LINE* line = FindEnclosingLine(Page(0));
            doc->Format(line, kFormatOwnLoop, 0, 0);
        } else if (nestedStarted) {
            StopLayoutCommand(doc);
        }
    };
    for (int round = 0; round < 120; ++round)
        window.Post(19);
    EXPECT_FALSE(doc->StartFormat());
    EXPECT_TRUE(nestedStarted);
    EXPECT_EQ(doc->formatStack, nullptr);
}

TEST_F(PagesTest, RestartCalledDirectlyReplacesTheOldLines) {
    ASSERT_TRUE(Load(MakeForm(ManyBlocks(12))));
    const std::string before = DumpAll();
    // Restart from the second line of the fifth block: the line before is broken again.
    COL* flow = AsCol(Page(0)->FirstChild());
    BLOCK* block = flow->FirstChild();
    for (int i = 0; i < 4; ++i)
        block = block->NextBox();
    LINE* first = FindEnclosingLine(block);
    RUN* secondLine = AsRun(first->LastRun()->NextBox());
    ASSERT_TRUE(secondLine && secondLine->IsLine());
    const LIVEHANDLE kept = BoxHandle(secondLine);
    const LIVEHANDLE page = BoxHandle(Page(0));
    EXPECT_EQ(BoxFromHandle(kept), secondLine);
    EXPECT_TRUE(doc->Format(secondLine, 2, 0, 0));
    EXPECT_EQ(doc->formatStack, nullptr);
    EXPECT_EQ(DumpAll(), before);
    // The old line was replaced: its handle finds nothing, even if a new line now lives
    // in its memory; the page stayed.
    EXPECT_FALSE(BoxIsValid(kept));
    EXPECT_EQ(BoxFromHandle(kept), nullptr);
    EXPECT_EQ(BoxFromHandle(page), Page(0));
}
