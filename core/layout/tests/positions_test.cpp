// Cursors, position records and placing positions again after relayout, on generated
// forms laid out with the fixed measurer (12pt: characters 120 twips wide, lines 240
// twips high).
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/charstream.h"
#include "core/layout/caret.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"
#include "core/layout/tests/pagesfixture.h"

namespace {

class PositionsTest : public PagesTest {
protected:
    CHELEMENT* Element(const WCHAR* xpath) {
        return NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
    }
    std::u16string PathOf(const WCHAR* xpath) {
        return GetNodeXPath(SelectSingle(doc->dom, xpath)).Text();
    }
    // The n-th text run (0-based) of the element's own content.
    CHAROVERIDE* Run(const WCHAR* xpath, int n = 0) {
        CHELEMENT* element = Element(xpath);
        CHAROVERIDE* run = element != nullptr ? element->FirstTextInElement() : nullptr;
        while (run != nullptr && n-- > 0)
            run = NextTextInElement(element, run);
        return run;
    }
    DocPosition At(CHAROVERIDE* item, int32_t offset) {
        DocPosition p;
        p.cursor.document = doc;
        p.Set(item, offset);
        return p;
    }
    std::u16string TextAt(const DocPosition& p) {
        auto* item = static_cast<CHAROVERIDE*>(p.cursor.Item());
        const WCHAR* text = item != nullptr ? item->DisplayText(doc) : nullptr;
        return text != nullptr ? std::u16string(text).substr(size_t(p.cursor.offset)) : u"(none)";
    }
    void Relayout() { doc->Format(nullptr, kFormatDocumentAgain, 0, 0); }
};

const WCHAR kB1[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]";
const WCHAR kB2[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[2]";
const WCHAR kInline[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[2]/fo:inline";

// Block 1 "abcde", block 2 "xyz<inline>defgh</inline>ijk", block 3 "tail".
std::string MixedForm() {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>abcde</fo:block>"
             "<fo:block font-size='12pt'>xyz<fo:inline>defgh</fo:inline>ijk</fo:block>"
             "<fo:block font-size='12pt'>tail</fo:block>";
    return MakeForm(f);
}

} // namespace

TEST_F(PositionsTest, CursorStepsSetsAndAdvancesWithinAndAcrossItems) {
    ASSERT_TRUE(Load(MixedForm()));
    CHAROVERIDE* run = Run(kB1);
    ASSERT_NE(run, nullptr);
    CharCursor c;
    c.document = doc;
    c.Set(run, 5);
    c.StepForward();
    EXPECT_EQ(c.Item(), run->Next());
    EXPECT_EQ(c.offset, 0);
    c.Set(run, 3);
    c.StepForward();
    EXPECT_EQ(c.Item(), run);
    EXPECT_EQ(c.offset, 4);
    EXPECT_EQ(c.CurrentChar(), u'e');
    c.Set(run, 99);
    EXPECT_EQ(c.offset, 5);
    c.Advance(1);
    EXPECT_EQ(c.offset, 5); // would pass the end
    c.Set(run, 1);
    c.Advance(2);
    EXPECT_EQ(c.offset, 3);
    c.Set(run, 0);
    c.StepBack();
    EXPECT_EQ(c.Item(), run->Prev());
    c.Clear();
    EXPECT_EQ(c.Item(), nullptr);
    EXPECT_EQ(c.offset, 0);
    c.SetAt(doc);
    EXPECT_EQ(c.Item(), doc->StreamRoot());
}

// The records of the places of the mixed form, looking backward, forward and by the
// nearest element.
TEST_F(PositionsTest, RecordsNameThePlaceByTheNearbyElement) {
    ASSERT_TRUE(Load(MixedForm()));
    const std::u16string b1 = PathOf(kB1), b2 = PathOf(kB2), in = PathOf(kInline);
    struct Case {
        const char* name;
        const WCHAR* element;
        int run; // n-th own text run of the element
        int32_t offset;
        int kind; // -1: nearest
        std::u16string xpath;
        int32_t count;
        int32_t recordKind;
    };
    const Case cases[] = {
        {"third character, nearest", kB1, 0, 3, -1, b1, 3, 1},
        {"third character, backward", kB1, 0, 3, 1, b1, 3, 1},
        {"third character, forward to the end", kB1, 0, 3, 2, b1, 2, 3},
        {"after the inline's end, nearest", kB2, 1, 0, -1, in, 0, 0},
        {"after the inline's end, backward", kB2, 1, 2, 0, in, 2, 0},
        {"middle of a run before the inline, forward", kB2, 0, 1, 2, in, 2, 2},
        {"second run of the inline's parent, nearest", kB2, 1, 2, -1, b2, 5, 1},
        {"inside the inline, nearest", kInline, 0, 4, -1, in, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocPosition p = At(Run(c.element, c.run), c.offset);
        const PositionRecord r = c.kind < 0 ? p.ToRecordNearest() : p.ToRecord(c.kind);
        EXPECT_EQ(std::u16string(r.xpath.Text()), c.xpath);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.kind, c.recordKind);
        EXPECT_TRUE(p.HasRecord());
        // Placing a fresh position from the record finds the same place.
        DocPosition q;
        q.cursor.document = doc;
        ASSERT_TRUE(q.SetFromRecord(r));
        if (r.count > 0) {
            EXPECT_EQ(TextAt(q), TextAt(p));
        }
    }
    // Element boundaries: a caret on an element start at 0 is before it, on an end at 0
    // inside it from its end.
    CHELEMENT* inl = Element(kInline);
    DocPosition start = At(inl, 0);
    PositionRecord r = start.ToRecordNearest();
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(std::u16string(r.xpath.Text()), in);
    DocPosition end = At(inl->EndItem(), 0);
    r = end.ToRecordNearest();
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.count, 0);
    // Debug text in the record's words.
    EXPECT_NE(r.Describe().find(u"from its end"), std::u16string::npos);
}

TEST_F(PositionsTest, KeptRecordsAnswerTheirDirectionAndBoundariesFallAsTheKindSays) {
    ASSERT_TRUE(Load(MixedForm()));
    // A kept record of kind 0 answers a backward request unchanged; a forward request
    // walks anew.
    DocPosition p = At(Run(kB2, 1), 2);
    const PositionRecord after = p.ToRecord(0);
    ASSERT_EQ(after.kind, 0);
    const PositionRecord again = p.ToRecord(1);
    EXPECT_EQ(again.kind, 0);
    EXPECT_EQ(again.count, 2);
    const PositionRecord forward = p.ToRecord(2);
    EXPECT_TRUE(forward.kind == 2 || forward.kind == 3);
    EXPECT_EQ(forward.kind, 3);
    EXPECT_EQ(forward.count, 1);
    // Kind 1 {E, 5} with a first run of 5 ends that run; kind 3 on the same boundary
    // starts the next run.
    DocPosition q;
    q.cursor.document = doc;
    PositionRecord r;
    r.xpath = GetNodeXPath(SelectSingle(doc->dom, kInline));
    r.count = 5;
    r.kind = 1;
    ASSERT_TRUE(q.SetFromRecord(r));
    EXPECT_EQ(q.cursor.Item(), Run(kInline));
    EXPECT_EQ(q.cursor.offset, 5);
    // In block 2 (runs "xyz", "ijk"): kind 1 count 3 ends "xyz", kind 3 count 3 starts "ijk".
    r.xpath = GetNodeXPath(SelectSingle(doc->dom, kB2));
    r.count = 3;
    ASSERT_TRUE(q.SetFromRecord(r));
    EXPECT_EQ(q.cursor.Item(), Run(kB2, 0));
    EXPECT_EQ(q.cursor.offset, 3);
    r.kind = 3;
    ASSERT_TRUE(q.SetFromRecord(r));
    EXPECT_EQ(q.cursor.Item(), Run(kB2, 1));
    EXPECT_EQ(q.cursor.offset, 0);
    // A count beyond the element's text gives the start of its first run.
    r.count = 50;
    ASSERT_TRUE(q.SetFromRecord(r));
    EXPECT_EQ(q.cursor.Item(), Run(kB2, 0));
    EXPECT_EQ(q.cursor.offset, 0);
}

TEST_F(PositionsTest, BackwardWalkOfKindTwoStopsAtTheFirstElementStartItMeets) {
    ASSERT_TRUE(Load(MixedForm()));
    PositionRecord r;
    r.kind = 2;
    DocPosition q;
    q.cursor.document = doc;
    // Before "ijk"'s element... the inline: 2 characters back lands in "xyz".
    r.xpath = GetNodeXPath(SelectSingle(doc->dom, kInline));
    r.count = 2;
    ASSERT_TRUE(q.SetFromRecord(r));
    EXPECT_EQ(TextAt(q), u"yz");
    // More than the text before it: the walk stops just inside block 2.
    r.count = 40;
    ASSERT_TRUE(q.SetFromRecord(r));
    EXPECT_EQ(q.cursor.Item(), Element(kB2));
    // Before block 3: blocks 2 and 1 are passed over whole (uncounted), and the flow's
    // start ends the walk.
    r.xpath =
        GetNodeXPath(SelectSingle(doc->dom, u"/fo:root/fo:page-sequence/fo:flow/fo:block[3]"));
    r.count = 7;
    ASSERT_TRUE(q.SetFromRecord(r));
    EXPECT_EQ(q.cursor.Item(), Element(u"/fo:root/fo:page-sequence/fo:flow"));
}

TEST_F(PositionsTest, DeletedElementsLeaveThePositionWhereItWas) {
    ASSERT_TRUE(Load(MixedForm()));
    DocPosition p = At(Run(kB1), 2);
    PositionRecord r;
    r.xpath =
        GetNodeXPath(SelectSingle(doc->dom, u"/fo:root/fo:page-sequence/fo:flow/fo:block[3]"));
    r.count = 1;
    r.kind = 1;
    // Remove block 3 from the DOM: the record names nothing any more.
    IXMLDOMNodePtr gone = SelectSingle(doc->dom, u"/fo:root/fo:page-sequence/fo:flow/fo:block[3]");
    IXMLDOMNodePtr removed;
    ParentNode(gone)->removeChild(gone, &removed);
    EXPECT_FALSE(p.SetFromRecord(r));
    EXPECT_EQ(p.cursor.Item(), Run(kB1));
    EXPECT_EQ(p.cursor.offset, 2);
    EXPECT_FALSE(p.HasRecord());
}

TEST_F(PositionsTest, UnplacedPositionsOrderByDocumentOrder) {
    ASSERT_TRUE(Load(MixedForm()));
    auto unplaced = [&](const WCHAR* xpath, int32_t count, int32_t kind) {
        DocPosition p;
        p.cursor.document = doc;
        p.record.xpath = GetNodeXPath(SelectSingle(doc->dom, xpath));
        p.record.count = count;
        p.record.kind = kind;
        p.hasRecord = 1;
        return p;
    };
    DocPosition a = unplaced(kB1, 2, 1), b = unplaced(kB2, 0, 1);
    EXPECT_TRUE(b.FollowsPosition(a));
    EXPECT_TRUE(a.PrecedesPosition(b));
    EXPECT_FALSE(a.FollowsPosition(b));
    // Same element and kind: by count (backward kinds larger follows, forward smaller).
    DocPosition c = unplaced(kB1, 4, 1);
    EXPECT_TRUE(c.FollowsPosition(a));
    DocPosition d = unplaced(kB1, 1, 3), e = unplaced(kB1, 4, 3);
    EXPECT_TRUE(d.FollowsPosition(e));
    // The place after an element follows every place inside it, the place before it
    // precedes them; also for an element inside it.
    DocPosition after = unplaced(kB2, 0, 0), inside = unplaced(kB2, 9, 1),
                before = unplaced(kB2, 0, 2), nested = unplaced(kInline, 1, 1);
    EXPECT_TRUE(after.FollowsPosition(inside));
    EXPECT_TRUE(inside.PrecedesPosition(after));
    EXPECT_TRUE(before.PrecedesPosition(inside));
    EXPECT_TRUE(after.FollowsPosition(nested));
    EXPECT_TRUE(nested.FollowsPosition(before));
    // One placed, one not: compared by their records.
    DocPosition placed = At(Run(kB1), 1);
    EXPECT_TRUE(b.FollowsPosition(placed));
}

TEST_F(PositionsTest, EqualPlacesOrderOnlyByLinkedRuns) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    CHAROVERIDE* run = Run(kB1);
    RUN* first = AsRun(run->Box());
    ASSERT_NE(first, nullptr);
    // The run of the second line follows the first line's run directly.
    RUN* second = NextRunOfItem(first);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->PrevBox(), first);
    DocPosition early = At(run, 35), late = At(run, 35);
    early.SetHit(first, 35);
    late.SetHit(second, 0);
    early.placed = late.placed = 1;
    EXPECT_TRUE(late.FollowsPosition(early));
    EXPECT_TRUE(early.PrecedesPosition(late));
    EXPECT_FALSE(early.FollowsPosition(late));
    // Unrelated runs: neither.
    late.SetHit(first, 0);
    EXPECT_FALSE(late.FollowsPosition(early));
    EXPECT_FALSE(late.PrecedesPosition(early));
}

// A caret after the third character of a field is placed back there after a full
// relayout, after its element's items were rebuilt and after its run moved to the next
// page.
TEST_F(PositionsTest, CaretComesBackAfterRelayoutRebuildAndPageMove) {
    FormSpec f;
    // 17 one-line blocks and the field's block fill the first page.
    for (int i = 0; i < 17; ++i)
        f.flow += "<fo:block font-size='12pt'>" + Words(7) + "</fo:block>";
    f.flow += "<fo:block font-size='12pt'><fo:inline formVrn='t'>fieldtext</fo:inline></fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    const WCHAR field[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[18]/fo:inline";
    DocPosition& caret = doc->ActivePos();
    caret.cursor.document = doc;
    caret.Set(Run(field), 3);
    const PositionRecord kept = caret.ToRecordNearest();
    EXPECT_EQ(kept.kind, 1);
    EXPECT_EQ(kept.count, 3);
    ASSERT_TRUE(caret.AnchorToLayout(nullptr));
    EXPECT_EQ(caret.pageIndex, 0);
    const int32_t x = caret.caretLeft;
    EXPECT_EQ(x, 720 + 3 * 120);

    // 1. A full relayout: the run the caret knew is gone; the settled caret is back.
    Relayout();
    EXPECT_TRUE(caret.placed);
    EXPECT_EQ(caret.caretLeft, x);
    EXPECT_EQ(TextAt(caret), u"ldtext");

    // 2. The element's items are rebuilt: the caret's item is gone and comes back from
    // the record.
    CHELEMENT* element = Element(field);
    element->DropContent(doc);
    for (CHAROVERIDE* item = element; item != nullptr && item != element->EndItem();)
        item = BuildCharStream(doc, item);
    EXPECT_EQ(caret.cursor.Item(), nullptr);
    Relayout();
    EXPECT_TRUE(caret.placed);
    EXPECT_EQ(caret.cursor.Item(), Run(field));
    EXPECT_EQ(caret.cursor.offset, 3);

    // 3. Text added to the first block pushes the field's block down a page.
    auto* first = static_cast<CHTEXT*>(Run(kB1));
    first->InsertText(Expand(" " + Words(10)).c_str(), 0);
    caret.placed = 0;
    Relayout();
    ASSERT_TRUE(caret.placed);
    EXPECT_EQ(caret.cursor.offset, 3);
    EXPECT_EQ(caret.pageIndex, 1);
    EXPECT_EQ(caret.caretLeft, x);
    EXPECT_GT(caret.caretTop, Page(1)->viewOffset);
}

TEST_F(PositionsTest, RunsMapToCursorsAndBack) {
    FormSpec f;
    f.flow = "<fo:block font-size='12pt'>" + Words(10) +
             "</fo:block><fo:block "
             "font-size='12pt'>abc</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    CHAROVERIDE* run = Run(kB1);
    // Offset 37 lies in the second line (which starts at 35).
    CharCursor c(run, 37, doc);
    LayoutPosition at;
    ASSERT_TRUE(PositionToRun(doc, c, at, false));
    ASSERT_NE(at.run, nullptr);
    EXPECT_EQ(at.run->start, 35);
    EXPECT_EQ(at.offset, 2);
    EXPECT_EQ(RunPositionX(at), 1);
    // The end of a text item maps to the end of its run, not the next run.
    CharCursor end(Run(kB2), 3, doc);
    LayoutPosition atEnd;
    ASSERT_TRUE(PositionToRun(doc, end, atEnd, false));
    EXPECT_EQ(atEnd.run->Item(), Run(kB2));
    EXPECT_EQ(atEnd.offset, 3);
    // Back from the run.
    CharCursor back;
    ASSERT_TRUE(back.SetFromRun(doc, at.run, at.offset));
    EXPECT_EQ(back.Item(), run);
    EXPECT_EQ(back.offset, 37);
    // Ordering of layout positions.
    LayoutPosition first{AsRun(run->Box()), 3};
    EXPECT_TRUE(CharPosLess(at, first));
    EXPECT_FALSE(CharPosLess(first, at));
    EXPECT_TRUE(CharPosLess(atEnd, at));
    // The block of a node.
    BLOCK* block = FindBlockOfNode(doc, SelectSingle(doc->dom, kB2));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Item(), Element(kB2));
}
