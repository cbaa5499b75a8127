// Relayout after edits: the marks' text, the marks that edits leave and the restarts made
// from them (local, meeting the old layout; lazy past the page after the view), the entry
// points, and the oracle for all of it: after random edits, each followed by its
// incremental relayout, finishing the layout gives exactly the from-scratch layout.
#include "core/document/charstream.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chtext.h"
#include "core/layout/relayout.h"
#include "core/layout/tests/pagesfixture.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>

namespace {

// ----- the mark text

struct MarkCase {
    const char* name;
    const char16_t* text;
    bool valid;
    RelayoutMark mark;
};

void PrintTo(const MarkCase& c, std::ostream* out) {
    *out << c.name;
}

class MarkText : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkText, IsReadStrictly) {
    const MarkCase& c = GetParam();
    RelayoutMark mark{-1, -1, -1};
    EXPECT_EQ(ParseRelayoutMark(c.text, &mark), c.valid);
    if (!c.valid) return;
    EXPECT_EQ(mark.kind, c.mark.kind);
    EXPECT_EQ(mark.count, c.mark.count);
    EXPECT_EQ(mark.mode, c.mark.mode);
    EXPECT_EQ(FormatRelayoutMark(mark), std::u16string(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarkText,
    ::testing::Values(MarkCase{"TypingMark", u"1||3||b", true, {1, 3, 1}},
                      MarkCase{"EditingMark", u"2||0||c", true, {2, 0, 2}},
                      MarkCase{"LargestLineMode", u"3||123456789||l", true, {3, 123456789, 11}},
                      MarkCase{"RegionMode", u"0||1||m", false, {}},
                      MarkCase{"WholeDocumentMode", u"0||1||r", false, {}},
                      MarkCase{"ResumeAfterWholeDocument", u"0||1||s", false, {}},
                      MarkCase{"UpperCaseLetter", u"0||1||C", false, {}},
                      MarkCase{"KindFour", u"4||1||c", false, {}},
                      MarkCase{"NegativeKind", u"-1||1||c", false, {}},
                      MarkCase{"NegativeCount", u"0||-5||c", false, {}},
                      MarkCase{"CountTooLarge", u"0||99999999999||c", false, {}},
                      MarkCase{"MissingLetter", u"0||1||", false, {}},
                      MarkCase{"MissingCount", u"0||||c", false, {}},
                      MarkCase{"TrailingText", u"0||1||cc", false, {}},
                      MarkCase{"LeadingSpace", u" 0||1||c", false, {}},
                      MarkCase{"SingleBars", u"0|1|c", false, {}},
                      MarkCase{"Empty", u"", false, {}}, MarkCase{"Word", u"relayout", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- documents

// One-line headings, each with a space before it: the heading that starts the second page
// has its space discarded there.
FormSpec SpacedHeadings(int count) {
    FormSpec f;
    for (int i = 0; i < count; ++i)
        f.flow += "<fo:block font-size='12pt' space-before='12pt'>" + Words(2, char('a' + i % 26)) +
                  "</fo:block>";
    return f;
}

class RelayoutTest : public PagesTest {
protected:
    // The n-th element of the flow's blocks (1-based, document order).
    IXMLDOMNodePtr Block(int n) {
        return SelectSingle(doc->dom,
                            (u"(//fo:flow//fo:block)[" + Expand(std::to_string(n)) + u"]").c_str());
    }
    CHTEXT* FirstTextOf(IXMLDOMNode* node) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        if (element == nullptr) return nullptr;
        for (CHAROVERIDE* at = element->Next(); at && at != element->EndItem(); at = at->Next())
            if (at->IsTextItem()) return static_cast<CHTEXT*>(at);
        return nullptr;
    }
    // Types text into the element's first text as the typing record does: the text item
    // takes it and the element is marked with kind 1, its count and letter 1.
    void Type(IXMLDOMNode* node, int32_t offset, const char16_t* text) {
        CHTEXT* item = FirstTextOf(node);
        ASSERT_NE(item, nullptr);
        item->InsertText(text, offset);
        doc->MarkRelayout(PositionRecord{GetNodeXPath(node), offset, 1}, 1, 1);
    }
    std::string Scratch() {
        doc->FormatAll();
        return DumpAll();
    }
    // Everything is laid out (a layout that stopped early goes on to the end).
    void Finish() {
        if (doc->Status() & kStatusLazyStopped) doc->ResumeFormat(nullptr);
        ASSERT_FALSE(doc->Status() & kStatusLazyStopped);
    }
    std::u16string MarkOf(IXMLDOMNode* node) { return AttributeText(node, u"reffl"); }
};

} // namespace

TEST_F(RelayoutTest, AnEarlierMarkStaysAndEndsTheMarking) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(3))));
    IXMLDOMNodePtr block = Block(1);
    const STRHANDLE path = GetNodeXPath(block);
    doc->MarkRelayout(PositionRecord{path, 12, 0}, 0, 2);
    EXPECT_EQ(MarkOf(block), u"0||12||c");
    doc->MarkRelayout(PositionRecord{path, 20, 0}, 0, 2);
    EXPECT_EQ(MarkOf(block), u"0||12||c"); // the earlier place stays
    doc->MarkRelayout(PositionRecord{path, 8, 0}, 0, 1);
    EXPECT_EQ(MarkOf(block), u"0||8||b");
    // Before and inside from the end: the larger count is the earlier place.
    doc->MarkRelayout(PositionRecord{path, 5, 2}, 0, 2);
    EXPECT_EQ(MarkOf(block), u"2||5||c");
    doc->MarkRelayout(PositionRecord{path, 3, 2}, 0, 2);
    EXPECT_EQ(MarkOf(block), u"2||5||c");
    doc->MarkRelayout(PositionRecord{path, 9, 2}, 0, 2);
    EXPECT_EQ(MarkOf(block), u"2||9||c");
    // The marking stops at a node with an earlier mark: later nodes stay unmarked.
    IXMLDOMNodePtr second = Block(2);
    IXMLDOMElementPtr(second)->setAttribute(_bstr_t(u"reffl"), _variant_t(u"1||0||c"));
    doc->MarkRelayout(PositionRecord{STRHANDLE(u"(//fo:flow/fo:block)[position() > 1]"), 4, 1}, 0,
                      2);
    EXPECT_EQ(MarkOf(second), u"1||0||c");
    EXPECT_EQ(MarkOf(Block(3)), u"");
    // The caret request of the next restart follows the caret flag's low byte.
    doc->MarkRelayout(PositionRecord{path, 0, 2}, 0x101, 2);
    EXPECT_TRUE(doc->Status() & kStatusMarkCaret);
    doc->RelayoutFromMarks();
    EXPECT_FALSE(doc->Status() & kStatusMarkCaret);
    EXPECT_EQ(MarkOf(block), u"");
    EXPECT_TRUE(LayoutOf(doc).markedNodes.empty());
}

TEST_F(RelayoutTest, MarksThatWereNotWrittenByLayoutAreRemovedAndIgnored) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(12))));
    const std::string before = DumpAll();
    const DOCPAGE* first = doc->FirstPage();
    // Marks written by layout and then changed by someone else: wrong letters, kinds,
    // counts and texts. None restarts anything; all are gone afterwards.
    const char16_t* bad[] = {u"0||0||m",  u"0||0||r", u"0||0||s",    u"7||0||c",
                             u"0||-1||c", u"x",       u"0||0||c||c", u"%d||%d||%c"};
    int n = 1;
    for (const char16_t* text : bad) {
        IXMLDOMNodePtr block = Block(n++);
        doc->MarkRelayout(PositionRecord{GetNodeXPath(block), 0, 1}, 0, 2);
        IXMLDOMElementPtr(block)->setAttribute(_bstr_t(u"reffl"), _variant_t(text));
    }
    doc->RelayoutFromMarks();
    EXPECT_TRUE(SelectAll(doc->dom, u"//*[@reffl]").empty());
    EXPECT_EQ(doc->FirstPage(), first);
    EXPECT_EQ(FirstDifference(DumpAll(), before), "");
    // A mark the layout never wrote restarts nothing (marks are found among those the
    // layout wrote, never by searching the document).
    IXMLDOMElementPtr(Block(2))->setAttribute(_bstr_t(u"reffl"), _variant_t(u"0||0||r"));
    doc->RelayoutFromMarks();
    EXPECT_EQ(FirstDifference(DumpAll(), before), "");
    // Writing bad marks through MarkRelayout itself writes nothing.
    doc->MarkRelayout(PositionRecord{GetNodeXPath(Block(3)), -4, 1}, 0, 2);
    doc->MarkRelayout(PositionRecord{GetNodeXPath(Block(3)), 4, 1}, 0, 12);
    EXPECT_EQ(MarkOf(Block(3)), u"");
}

TEST_F(RelayoutTest, MarksCarriedByALoadedFormRestartNothing) {
    FormSpec f = Paragraphs(6);
    const char* bad[] = {"0||0||m", "0||0||r",    "9||1||c", "0||-7||c",
                         "0||0||c", "%d||%d||%c", "1||2||b"};
    std::string marked;
    for (int i = 0; i < 6; ++i)
        marked += "<fo:block font-size='12pt' space-after='6pt' reffl='" + std::string(bad[i]) +
                  "'>" + Words(30, char('a' + i)) + "</fo:block>";
    f.flow = "<fo:block reffl='" + std::string(bad[6]) + "'>" + marked + "</fo:block>";
    FormSpec plain = f;
    plain.flow = "<fo:block>" + Paragraphs(6).flow + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(plain)));
    const std::string expected = DumpAll();
    DocumentHost::Destroy(doc);
    doc = owner.Make();
    ASSERT_TRUE(Load(MakeForm(f)));
    EXPECT_EQ(FirstDifference(DumpAll(), expected), "");
    doc->RelayoutFromMarks();
    EXPECT_EQ(FirstDifference(DumpAll(), expected), "");
    EXPECT_TRUE(LayoutOf(doc).markedNodes.empty());
}

TEST_F(RelayoutTest, RelayoutEverythingRemovesEveryMarkAndLaysOutOnce) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(12))));
    const std::string before = DumpAll();
    for (int n = 1; n <= 4; ++n)
        doc->MarkRelayout(PositionRecord{GetNodeXPath(Block(n)), 0, 1}, 0, 2);
    doc->MarkRelayout(PositionRecord{STRHANDLE(u"all"), 0, 0}, 0, 2);
    EXPECT_TRUE(doc->Status() & kStatusRelayoutAll);
    owner.events.clear();
    doc->RelayoutFromMarks();
    EXPECT_FALSE(doc->Status() & kStatusRelayoutAll);
    EXPECT_TRUE(SelectAll(doc->dom, u"//*[@reffl]").empty());
    EXPECT_EQ(FirstDifference(DumpAll(), before), "");
    EXPECT_TRUE(LayoutOf(doc).markedNodes.empty());
}

TEST_F(RelayoutTest, TypingThatKeepsTheLineCountRelaysOnlyItsParagraph) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(40))));
    ASSERT_GT(Pages(), 6);
    IXMLDOMNodePtr block = Block(12);
    const int pages = Pages();
    DOCPAGE* last = Page(pages - 1);
    BLOCK* lastBox = last->FirstChild();
    BLOCK* nextBox = NodeLayoutElement(doc, Block(13))->Box();
    Type(block, 4, u"x");
    doc->RelayoutFromMarks();
    // The old layout after the paragraph stays: the same boxes, the same page count.
    EXPECT_EQ(Pages(), pages);
    EXPECT_EQ(Page(pages - 1), last);
    EXPECT_EQ(last->FirstChild(), lastBox);
    EXPECT_EQ(NodeLayoutElement(doc, Block(13))->Box(), nextBox);
    EXPECT_FALSE(doc->Status() & kStatusLazyStopped);
    const std::string incremental = DumpAll();
    EXPECT_EQ(FirstDifference(incremental, Scratch()), "");
}

TEST_F(RelayoutTest, ContentPushedOntoFollowingPagesIsLaidOutAsFarAsThePageAfterTheView) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(40))));
    const int pages = Pages();
    ASSERT_GT(pages, 8);
    // A paragraph on the third page gets two more lines.
    IXMLDOMNodePtr block;
    for (int n = 1; n <= 40 && !block; ++n) {
        CHELEMENT* element = NodeLayoutElement(doc, Block(n));
        if (element && element->Box() && element->Box()->PageNumber() == 2) block = Block(n);
    }
    ASSERT_TRUE(block);
    Type(block, 0, Expand(Words(14, 'q') + " ").c_str());
    owner.events.clear();
    doc->RelayoutFromMarks();
    // Pages up to the one after the edit's page are laid out again; the rest waits.
    EXPECT_TRUE(doc->Status() & kStatusLazyStopped);
    EXPECT_EQ(Pages(), 4);
    EXPECT_EQ(doc->PageCount(), 4);
    EXPECT_NE(std::find(owner.events.begin(), owner.events.end(), 6), owner.events.end());
    // Asking for a page continues the layout to it.
    EXPECT_TRUE(doc->FormatUntilPage(6));
    EXPECT_EQ(Pages(), 8);
    EXPECT_TRUE(doc->Status() & kStatusLazyStopped);
    // An edit before the stop point restarts locally and keeps what is laid out.
    Type(Block(2), 1, u"y");
    doc->RelayoutFromMarks();
    EXPECT_EQ(Pages(), 8);
    Finish();
    EXPECT_GE(Pages(), pages);
    const std::string incremental = DumpAll();
    EXPECT_EQ(FirstDifference(incremental, Scratch()), "");
}

TEST_F(RelayoutTest, MarksPastWhereLayoutStoppedAreLeftToItsContinuation) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(40))));
    ASSERT_GT(Pages(), 8);
    // An edit on the first page pushes everything on: layout stops after the second page.
    Type(Block(1), 0, Expand(Words(14, 'q') + " ").c_str());
    doc->RelayoutFromMarks();
    ASSERT_TRUE(doc->Status() & kStatusLazyStopped);
    const int pages = Pages();
    DOCPAGE* first = Page(0);
    BLOCK* firstBox = first->FirstChild();
    // Edits far past the stop: the continuation lays their text out, so nothing is
    // restarted now (the pages laid out stay as they are) and no mark is left.
    Type(Block(36), 2, u"late");
    Type(Block(39), 0, u"later");
    doc->RelayoutFromMarks();
    EXPECT_TRUE(SelectAll(doc->dom, u"//*[@reffl]").empty());
    EXPECT_TRUE(LayoutOf(doc).markedNodes.empty());
    EXPECT_EQ(Pages(), pages);
    EXPECT_EQ(Page(0), first);
    EXPECT_EQ(first->FirstChild(), firstBox);
    EXPECT_TRUE(doc->Status() & kStatusLazyStopped);
    Finish();
    const std::string incremental = DumpAll();
    EXPECT_EQ(FirstDifference(incremental, Scratch()), "");
    EXPECT_NE(incremental.find("late"), std::string::npos);
}

TEST_F(RelayoutTest, ARestartFromABlocksFirstLineLaysTheWholeBlockOutAgain) {
    FormSpec f;
    f.flow = "<fo:block>" + Words(12, 'p') +
             "</fo:block>"
             "<fo:block padding-top='3pt' border-style='solid' border-width='1pt'>"
             "<fo:block font-size='12pt'>" +
             Words(25) + "</fo:block><fo:block>" + Words(8, 'b') +
             "</fo:block></fo:block><fo:block>" + Words(40, 'c') + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    IXMLDOMNodePtr inner = Block(3);
    CHTEXT* text = FirstTextOf(inner);
    ASSERT_NE(text, nullptr);
    text->InsertText(u"zz ", 0);
    // An editing mark (mode 2) before the element: its first line, its block and the
    // enclosing block that it begins are laid out from their starts.
    doc->MarkRelayout(PlaceOf(inner), 0, 2);
    BLOCK* outer = NodeLayoutElement(doc, Block(2))->Box()->Parent()->Parent();
    ASSERT_TRUE(outer->IsCol());
    BLOCK* before = NodeLayoutElement(doc, Block(1))->Box();
    doc->RelayoutFromMarks();
    // The outer block is kept and placed again; what stands before it is not touched.
    EXPECT_EQ(NodeLayoutElement(doc, Block(3))->Box()->Parent()->Parent(), outer);
    EXPECT_EQ(NodeLayoutElement(doc, Block(1))->Box(), before);
    const std::string incremental = DumpAll();
    EXPECT_EQ(FirstDifference(incremental, Scratch()), "");
}

TEST_F(RelayoutTest, OnDemandLayoutContinuesTheFirstLayout) {
    owner.application.Put(27, 0);
    ASSERT_TRUE(Load(MakeForm(Paragraphs(40))));
    ASSERT_EQ(Pages(), 2);
    // To a place of the stream: laid out until it is passed.
    CHELEMENT* target = nullptr;
    for (CHAROVERIDE* at = static_cast<CHAROVERIDE*>(doc->BodyRoot()); at;
         at = BuildCharStream(doc, at))
        if (at->IsElementStart() && SameNode(at->Node(), Block(20)))
            target = static_cast<CHELEMENT*>(at);
    ASSERT_NE(target, nullptr);
    DocPosition place;
    place.cursor = CharCursor{target, 0, doc};
    EXPECT_TRUE(doc->FormatUntilItem(&place));
    EXPECT_TRUE(doc->Status() & kStatusLazyStopped);
    ASSERT_NE(target->Box(), nullptr);
    const int pages = Pages();
    EXPECT_GT(pages, 2);
    // Already laid out: nothing more.
    EXPECT_FALSE(doc->FormatUntilItem(&place));
    EXPECT_EQ(Pages(), pages);
    // ResumeFormat lays out the rest.
    EXPECT_TRUE(doc->ResumeFormat(nullptr));
    EXPECT_FALSE(doc->Status() & kStatusLazyStopped);
    const std::string resumed = DumpAll();
    EXPECT_EQ(FirstDifference(resumed, Scratch()), "");
}

TEST_F(RelayoutTest, UndoRecordsRelayOutFromTheirMarks) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(40))));
    const std::string original = DumpAll();
    const STRHANDLE path = GetNodeXPath(Block(6));
    // A change that moves nothing: the restart stays in the paragraph.
    BLOCK* far = NodeLayoutElement(doc, Block(30))->Box();
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Colour"), false);
        doc->RecordUndo(new UndoSetAttribute(doc, path, u"color", _variant_t(u"red")));
    }
    EXPECT_EQ(NodeLayoutElement(doc, Block(30))->Box(), far);
    EXPECT_EQ(FirstDifference(DumpAll(), original), "");
    EXPECT_TRUE(SelectAll(doc->dom, u"//*[@reffl]").empty());
    // A change that moves what follows: laid out on demand, the same as from scratch.
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Size"), false);
        doc->RecordUndo(new UndoSetAttribute(doc, path, u"font-size", _variant_t(u"20pt")));
    }
    Finish();
    std::string changed = DumpAll();
    EXPECT_EQ(FirstDifference(changed, Scratch()), "");
    changed = DumpAll();
    ASSERT_TRUE(doc->Undo());
    Finish();
    EXPECT_EQ(FirstDifference(DumpAll(), Scratch()), "");
    ASSERT_TRUE(doc->Undo());
    Finish();
    EXPECT_EQ(FirstDifference(DumpAll(), original), "");
    ASSERT_TRUE(doc->Redo());
    ASSERT_TRUE(doc->Redo());
    Finish();
    EXPECT_EQ(FirstDifference(DumpAll(), changed), "");
}

namespace {

constexpr UINT kAskMessage = WM_USER + 91;

// A window whose message runs the test's request from inside a running layout's pump.
struct AskWindow {
    static std::function<void()>& Handler() {
        static std::function<void()> handler;
        return handler;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == kAskMessage) {
            if (Handler()) Handler()();
            return 0;
        }
        return DefWindowProcW(hwnd, msg, w, l);
    }
    HWND hwnd = nullptr;
    AskWindow() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = u"RelayoutAskTest";
            RegisterClassW(&wc);
            registered = true;
        }
        hwnd = CreateWindowExW(0, u"RelayoutAskTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
    }
    ~AskWindow() {
        MSG m;
        while (PeekMessageW(&m, hwnd, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(hwnd);
        Handler() = nullptr;
    }
};

} // namespace

TEST_F(RelayoutTest, RequestsFromInsideARunningLayoutStepItOn) {
    ASSERT_TRUE(Load(MakeForm(Paragraphs(40))));
    const std::string full = DumpAll();
    AskWindow window;
    IXMLDOMNodePtr target = Block(30);
    const STRHANDLE path = GetNodeXPath(target);
    int askedAtPage = -1, pageAfter = -1;
    bool laidOut = false;
    // Asked for an element while the layout is on its first page: the running layout
    // goes on until the element is laid out, then the request returns.
    AskWindow::Handler() = [&] {
        if (!doc->HasFormatState() || askedAtPage >= 0) return;
        askedAtPage = doc->formatStack->pageIndex;
        doc->ResumeFormat(path.Text());
        CHELEMENT* element = NodeLayoutElement(doc, target);
        laidOut = element != nullptr && doc->formatStack != nullptr &&
                  ItemPrecedes(element, doc->formatStack->currentItem);
        pageAfter = doc->formatStack != nullptr ? doc->formatStack->pageIndex : -1;
    };
    PostMessageW(window.hwnd, kAskMessage, 0, 0);
    EXPECT_TRUE(doc->Format(nullptr, kFormatDocument, 0, 0));
    EXPECT_EQ(askedAtPage, 0);
    EXPECT_TRUE(laidOut);
    EXPECT_GT(pageAfter, askedAtPage);
    EXPECT_EQ(FirstDifference(DumpAll(), full), "");
    // Asked for a page and for a place: the same, to the page or past the place.
    for (int kind = 0; kind < 2; ++kind) {
        askedAtPage = -1;
        DocPosition place;
        place.cursor = CharCursor{NodeLayoutElement(doc, Block(20)), 0, doc};
        AskWindow::Handler() = [&] {
            if (!doc->HasFormatState() || askedAtPage >= 0) return;
            askedAtPage = doc->formatStack->pageIndex;
            EXPECT_TRUE(kind == 0 ? doc->FormatUntilPage(4) : doc->FormatUntilItem(&place));
            pageAfter = doc->formatStack->pageIndex;
            if (kind == 1) {
                EXPECT_FALSE(ItemPrecedes(doc->formatStack->currentItem,
                                          static_cast<CHAROVERIDE*>(place.cursor.Item())));
            }
        };
        PostMessageW(window.hwnd, kAskMessage, 0, 0);
        EXPECT_TRUE(doc->Format(nullptr, kFormatDocument, 0, 0));
        EXPECT_EQ(askedAtPage, 0) << kind;
        if (kind == 0) {
            EXPECT_EQ(pageAfter, 5);
        }
        EXPECT_EQ(FirstDifference(DumpAll(), full), "") << kind;
    }
}

// ----- the differential oracle

namespace {

// One random edit of the document, as the editing commands make it, with its mark.
class Editor {
public:
    // With `moves`, edits also remove, move and put back the element a record names.
    Editor(DOC* doc, unsigned seed, bool moves) : doc_(doc), random_(seed), moves_(moves) {}

    std::string Apply() {
        switch (Pick(moves_ ? 10 : 7)) {
        case 0:
        case 1:
            return TypeText();
        case 2:
            return DeleteText();
        case 3:
            return InsertCopy(
                u"//fo:flow//fo:block[not(ancestor::fo:table) and not(ancestor::fo:list-block)]");
        case 4:
            return InsertCopy(u"//fo:table-row");
        case 5:
            return InsertCopy(u"//fo:list-item");
        case 6:
            return ChangeAttribute();
        case 7:
        case 8:
            return TypeThroughRecordAcrossMove();
        default:
            return UndoTypingAcrossMove();
        }
    }

private:
    int Pick(int n) { return int(random_() % unsigned(n)); }

    std::vector<IXMLDOMNodePtr> Nodes(const WCHAR* path) { return SelectAll(doc_->dom, path); }

    // A text item of the flow (laid out or not).
    CHTEXT* AnyText() {
        std::vector<CHTEXT*> texts;
        for (CHAROVERIDE* at = static_cast<CHAROVERIDE*>(doc_->BodyRoot()); at;
             at = BuildCharStream(doc_, at))
            if (at->IsTextItem() && at->DisplayLength(doc_) > 0)
                texts.push_back(static_cast<CHTEXT*>(at));
        return texts.empty() ? nullptr : texts[size_t(Pick(int(texts.size())))];
    }

    void MarkTyping(CHAROVERIDE* item, int32_t offset) {
        CHELEMENT* owner = item->OwnerElement();
        doc_->MarkRelayout(PositionRecord{GetNodeXPath(owner->Node()), offset, 1}, 1, 1);
    }

    std::string TypeText() {
        CHTEXT* text = AnyText();
        if (text == nullptr) return "nothing to type into";
        const int32_t offset = Pick(text->DisplayLength(doc_) + 1);
        static const char16_t* kTyped[] = {u"x", u" ", u"wide words typed here ", u"W"};
        const char16_t* typed = kTyped[Pick(4)];
        text->InsertText(typed, offset);
        MarkTyping(text, offset);
        return "type at " + std::to_string(offset);
    }

    std::string DeleteText() {
        CHTEXT* text = AnyText();
        if (text == nullptr) return "nothing to delete";
        const int32_t length = text->DisplayLength(doc_);
        const int32_t from = Pick(length);
        const int32_t to = std::min(length, from + 1 + Pick(12));
        text->DeleteRange(from, to);
        MarkTyping(text, from);
        return "delete " + std::to_string(from) + ".." + std::to_string(to);
    }

    // A copy of a random node of the kind goes before or after it; the parent's items
    // are made again and layout restarts before the parent.
    std::string InsertCopy(const WCHAR* path) {
        std::vector<IXMLDOMNodePtr> nodes = Nodes(path);
        if (nodes.empty()) return "nothing to copy";
        IXMLDOMNodePtr node = nodes[size_t(Pick(int(nodes.size())))];
        IXMLDOMNodePtr parent = ParentNode(node);
        IXMLDOMNodePtr copy, added;
        XmlCall(node, node->cloneNode(VARIANT_TRUE, &copy));
        IXMLDOMElementPtr(copy)->removeAttribute(_bstr_t(u"di"));
        for (const IXMLDOMNodePtr& inner : SelectAll(copy, u".//*[@di]"))
            IXMLDOMElementPtr(inner)->removeAttribute(_bstr_t(u"di"));
        UndoLayout().writeBack(doc_, parent);
        const bool before = Pick(2) == 0;
        IXMLDOMNodePtr following = before ? node : IXMLDOMNodePtr(NextSibling(node));
        XmlCall(parent, parent->insertBefore(copy,
                                             following ? _variant_t(following.GetInterfacePtr())
                                                       : _variant_t(),
                                             &added));
        UndoLayout().rebuildElement(doc_, parent);
        doc_->MarkRelayout(PlaceOf(parent), 1, 2);
        return "copy " + Narrow(NodeName(node));
    }

    std::string ChangeAttribute() {
        std::vector<IXMLDOMNodePtr> blocks = Nodes(u"//fo:flow//fo:block");
        if (blocks.empty()) return "no block";
        IXMLDOMElementPtr block(blocks[size_t(Pick(int(blocks.size())))]);
        static const char16_t* kNames[] = {u"font-size", u"space-before", u"padding-left",
                                           u"text-align"};
        static const char16_t* kValues[][3] = {{u"7pt", u"14pt", u"20pt"},
                                               {u"0pt", u"9pt", u"30pt"},
                                               {u"0pt", u"12pt", u"40pt"},
                                               {u"center", u"end", u"justify"}};
        const int which = Pick(4);
        block->setAttribute(_bstr_t(kNames[which]), _variant_t(kValues[which][Pick(3)]));
        UndoLayout().attributeEffect(doc_, block, FoCodeOf(kNames[which]), PlaceOf(block));
        return "attribute " + Narrow(kNames[which]);
    }

    // A paragraph of the flow with text of its own (none of a table or a list).
    IXMLDOMNodePtr AnyParagraph() {
        std::vector<IXMLDOMNodePtr> blocks =
            Nodes(u"//fo:flow//fo:block[text() and not(fo:block) and not(ancestor::fo:table) and "
                  u"not(ancestor::fo:list-block)]");
        return blocks.empty() ? nullptr : blocks[size_t(Pick(int(blocks.size())))];
    }

    // The place of a few characters into the paragraph, the paragraph kept beside its path.
    PositionRecord PlaceIn(IXMLDOMNode* paragraph) {
        PositionRecord record;
        record.Name(paragraph);
        record.kind = PositionRecord::kInside;
        record.count = Pick(4);
        return record;
    }

    // The element a record names leaves its place: removed; moved before another
    // paragraph (under the same parent or another one); removed and put back where it
    // was; or replaced by a copy of itself. Each parent's items are made again and laid
    // out from their marks, so that a later mark of the record alone lays out its text.
    std::string MoveNamed(IXMLDOMNode* named) {
        IXMLDOMNodePtr parent = ParentNode(named);
        IXMLDOMNodePtr other = AnyParagraph();
        IXMLDOMNodePtr otherParent = other ? ParentNode(other) : nullptr;
        const int how = Pick(4);
        if (how == 1 && (!other || SameNode(other, named))) return "nothing to move before";
        UndoLayout().writeBack(doc_, parent);
        if (how == 1) UndoLayout().writeBack(doc_, otherParent);
        IXMLDOMNodePtr next = NextSibling(named), out;
        std::string what;
        switch (how) {
        case 0:
            XmlCall(parent, parent->removeChild(named, &out));
            what = "removed";
            break;
        case 1:
            XmlCall(parent, parent->removeChild(named, &out));
            XmlCall(otherParent,
                    otherParent->insertBefore(named, _variant_t(other.GetInterfacePtr()), &out));
            what = SameNode(parent, otherParent) ? "moved among its siblings" : "moved elsewhere";
            break;
        case 2:
            XmlCall(parent, parent->removeChild(named, &out));
            XmlCall(parent,
                    parent->insertBefore(
                        named, next ? _variant_t(next.GetInterfacePtr()) : _variant_t(), &out));
            what = "put back";
            break;
        default: {
            IXMLDOMNodePtr copy;
            XmlCall(named, named->cloneNode(VARIANT_TRUE, &copy));
            IXMLDOMElementPtr(copy)->removeAttribute(_bstr_t(u"di"));
            IXMLDOMElementPtr(copy)->removeAttribute(_bstr_t(u"reffl"));
            XmlCall(parent, parent->replaceChild(copy, named, &out));
            what = "replaced by a copy";
        }
        }
        UndoLayout().rebuildElement(doc_, parent);
        doc_->MarkRelayout(PlaceOf(parent), 1, 2);
        if (how == 1 && !SameNode(parent, otherParent)) {
            UndoLayout().rebuildElement(doc_, otherParent);
            doc_->MarkRelayout(PlaceOf(otherParent), 1, 2);
        }
        doc_->RelayoutFromMarks();
        return what;
    }

    // Text typed through a record whose element was moved: the text and the relayout
    // mark must both go where the record leads (the element while it stands under the
    // same parent, else what the path names now).
    std::string TypeThroughRecordAcrossMove() {
        IXMLDOMNodePtr named = AnyParagraph();
        if (!named) return "no paragraph";
        const PositionRecord record = PlaceIn(named);
        const std::string moved = MoveNamed(named);
        if (!UndoLayout().insertText(doc_, record, u"Q", 1))
            return "record leads nowhere after " + moved;
        doc_->MarkRelayout(record, 1, 1);
        return "typed through a record, its element " + moved;
    }

    // A character typed through the undo history, its paragraph then moved, and the
    // typing undone through the record that names the paragraph.
    std::string UndoTypingAcrossMove() {
        IXMLDOMNodePtr named = AnyParagraph();
        if (!named) return "no paragraph";
        DocPosition& active = doc_->ActivePos();
        active.record = PlaceIn(named);
        active.hasRecord = 1;
        {
            UndoGroupScope group(doc_, STRHANDLE(u"Typing"), false);
            doc_->InsertTypedChar(u'Z');
        }
        doc_->RelayoutFromMarks();
        const std::string moved = MoveNamed(named);
        doc_->Undo();
        doc_->ClearUndoHistory();
        return "undid typing, its element " + moved;
    }

    static IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
        IXMLDOMNodePtr next;
        node->get_nextSibling(&next);
        return next;
    }

    DOC* doc_;
    std::mt19937 random_;
    bool moves_;
};

struct DifferentialCase {
    const char* name;
    std::function<std::string()> form;
    unsigned seed;
    bool moves = false;
};

void PrintTo(const DifferentialCase& c, std::ostream* out) {
    *out << c.name;
}

std::string ReadForm(const char* file) {
    std::ifstream in(std::filesystem::path(SAMPLE_FORMS_DIR) / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Differential : public RelayoutTest, public ::testing::WithParamInterface<DifferentialCase> {};

} // namespace

TEST_P(Differential, IncrementalRelayoutEqualsLayoutFromScratch) {
    const DifferentialCase& c = GetParam();
    ASSERT_TRUE(Load(c.form()));
    ASSERT_GE(Pages(), 1);
    Editor editor(doc, c.seed, c.moves);
    for (int step = 0; step < 30; ++step) {
        const std::string edit = editor.Apply();
        doc->RelayoutFromMarks();
        ASSERT_TRUE(SelectAll(doc->dom, u"//*[@reffl]").empty()) << edit;
        if (step % 5 != 4) continue;
        Finish();
        const std::string incremental = DumpAll();
        const std::string scratch = Scratch();
        if (incremental != scratch && std::getenv("RELAYOUT_DUMP")) {
            std::ofstream(std::string(std::getenv("RELAYOUT_DUMP")) + ".got") << incremental;
            std::ofstream(std::string(std::getenv("RELAYOUT_DUMP")) + ".want") << scratch;
        }
        ASSERT_EQ(FirstDifference(incremental, scratch), "")
            << "after step " << step << ": " << edit;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Differential,
    ::testing::Values(
        DifferentialCase{"MarketStall", [] { return ReadForm("market-stall-application.fo"); }, 1},
        DifferentialCase{"MarketStallAgain", [] { return ReadForm("market-stall-application.fo"); },
                         7},
        DifferentialCase{"AddressNotice", [] { return ReadForm("address-notice.fo"); }, 3},
        DifferentialCase{"HeadingsWithSpaceBefore", [] { return MakeForm(SpacedHeadings(10)); }, 5},
        DifferentialCase{"GeneratedParagraphs", [] { return MakeForm(Paragraphs(30, 40)); }, 5},
        DifferentialCase{"FlatFormWithMoves", [] { return MakeForm(Paragraphs(60, 25)); }, 11,
                         true},
        DifferentialCase{"FlatFormWithMovesAgain", [] { return MakeForm(Paragraphs(60, 25)); }, 23,
                         true},
        DifferentialCase{"SectionedFormWithMoves", [] { return MakeForm(Paragraphs(60, 25, 6)); },
                         13, true},
        DifferentialCase{"SectionedFormWithMovesAgain",
                         [] { return MakeForm(Paragraphs(60, 25, 6)); }, 29, true},
        DifferentialCase{"MarketStallWithMoves",
                         [] { return ReadForm("market-stall-application.fo"); }, 17, true}),
    [](const auto& info) { return std::string(info.param.name); });
