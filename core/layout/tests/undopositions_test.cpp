// The undo records on a laid-out form: places through positions, typing and deleting in
// the items, a field's emptied run, block deletions with the selection's XML, and the
// caret moved out of a deleted element.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selectionxml.h"
#include "core/document/undorecords.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"
#include "core/layout/tests/pagesfixture.h"

namespace {

const WCHAR kP1[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]";
const WCHAR kP2[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[2]";

class UndoPositionsTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        FormSpec f;
        f.flow =
            "<fo:block font-size='12pt'>abcdef</fo:block>"
            "<fo:block font-size='12pt'>gh<fo:inline "
            "font-weight='bold'>ijk</fo:inline>lmn</fo:block>"
            "<fo:block font-size='12pt'>field: <fo:inline formVrn='t'>value</fo:inline></fo:block>";
        ASSERT_TRUE(Load(MakeForm(f)));
    }
    CHELEMENT* Element(const WCHAR* xpath) {
        return NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
    }
    CHAROVERIDE* Run(const WCHAR* xpath, int n = 0) {
        CHELEMENT* element = Element(xpath);
        CHAROVERIDE* run = element != nullptr ? element->FirstTextInElement() : nullptr;
        while (run != nullptr && n-- > 0)
            run = NextTextInElement(element, run);
        return run;
    }
    // The DOM text of an element after the items wrote back.
    std::u16string Text(const WCHAR* xpath) {
        doc->SyncTextToDom();
        return NodeText(SelectSingle(doc->dom, xpath));
    }
    std::u16string Xml(const WCHAR* xpath) {
        doc->SyncTextToDom();
        std::u16string xml = NodeXml(SelectSingle(doc->dom, xpath));
        // Without the working attributes' values, which vary.
        for (size_t at; (at = xml.find(u" di=\"")) != std::u16string::npos;)
            xml.erase(at, xml.find(u'"', at + 5) + 1 - at);
        const std::u16string declaration = u" xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"";
        for (size_t at; (at = xml.find(declaration)) != std::u16string::npos;)
            xml.erase(at, declaration.size());
        return xml;
    }
    void Caret(CHAROVERIDE* item, int32_t offset) {
        DocPosition& active = doc->ActivePos();
        active.cursor.document = doc;
        active.Set(item, offset);
        doc->SetRangeSelected(0);
    }
    void Select(CHAROVERIDE* from, int32_t a, CHAROVERIDE* to, int32_t b) {
        Caret(from, a);
        DocPosition& other = doc->OtherPos();
        other.cursor.document = doc;
        other.Set(to, b);
        doc->SetRangeSelected(1);
    }
};

} // namespace

TEST_F(UndoPositionsTest, TypedCharactersGoIntoTheRunAndUndoAsOneStep) {
    Caret(Run(kP1), 3);
    for (WCHAR c : std::u16string(u"XYZ")) {
        UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
        ASSERT_TRUE(doc->InsertTypedChar(c));
    }
    EXPECT_EQ(Text(kP1), u"abcXYZdef");
    // The caret stands after the typed text, in the stream and in its record.
    EXPECT_EQ(doc->ActivePos().cursor.Item(), Run(kP1));
    EXPECT_EQ(doc->ActivePos().cursor.offset, 6);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kP1), u"abcdef");
    EXPECT_FALSE(doc->CanUndo());
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Text(kP1), u"abcXYZdef");
    // Typing after an element's end goes into the text that follows it.
    Caret(Run(kP2, 1), 0);
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
        ASSERT_TRUE(doc->InsertTypedChar(u'!'));
    }
    EXPECT_EQ(Text(kP2), u"ghijk!lmn");
}

TEST_F(UndoPositionsTest, DeletingAFieldsWholeTextKeepsItsRun) {
    const WCHAR field[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[3]/fo:inline";
    auto* run = static_cast<CHTEXT*>(Run(field));
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->RunFlags() & kRunFieldText);
    Caret(run, 0);
    const PositionRecord place = doc->ActivePos().ToRecordNearest();
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Delete"), false);
        ASSERT_TRUE(doc->RecordUndo(new UndoDeleteText(doc, place, u"value")));
    }
    // The run stays (empty) and its node left the DOM.
    EXPECT_EQ(Run(field), run);
    EXPECT_EQ(Text(field), u"");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(field), u"value");

    // Plain text deleted whole loses its node and its item ("lmn", 3 characters back
    // from the end of its block).
    PositionRecord after;
    after.xpath = GetNodeXPath(SelectSingle(doc->dom, kP2));
    after.count = 3;
    after.kind = 3;
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Delete"), false);
        ASSERT_TRUE(doc->RecordUndo(new UndoDeleteText(doc, after, u"lmn")));
    }

    EXPECT_EQ(Run(kP2, 1), nullptr);
    EXPECT_EQ(Xml(kP2), u"<fo:block font-size=\"12pt\">gh<fo:inline "
                        u"font-weight=\"bold\">ijk</fo:inline></fo:block>");
    EXPECT_EQ(SelectAll(SelectSingle(doc->dom, kP2), u"text()").size(), 1u);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kP2), u"ghijklmn");
}

TEST_F(UndoPositionsTest, SelectionFragmentsCopyElementsWholeOrGiveOneText) {
    // Inside one paragraph, across its inline element: text, a copy of the element, text.
    Select(Run(kP2, 0), 1, Run(kP2, 1), 2);
    EXPECT_TRUE(doc->SelectionIsSimple());
    IXMLDOMDocumentFragmentPtr fragment = SelectionToXml(doc);
    ASSERT_TRUE(fragment);
    std::u16string xml = NodeXml(fragment);
    EXPECT_NE(xml.find(u"h<fo:inline"), std::u16string::npos) << Narrow(xml);
    EXPECT_NE(xml.find(u">ijk</fo:inline>lm"), std::u16string::npos) << Narrow(xml);
    // From the middle of one paragraph into the next: one text, a space for each boundary.
    Select(Run(kP1), 4, Run(kP2, 0), 1);
    EXPECT_FALSE(doc->SelectionIsSimple());
    fragment = SelectionToXml(doc);
    EXPECT_EQ(NodeXml(fragment), u"ef  g");
    // No range: empty.
    Caret(Run(kP1), 1);
    EXPECT_EQ(NodeXml(SelectionToXml(doc)), u"");
    // The node of each kind of item.
    CHELEMENT* inl = Element(u"//fo:inline[1]");
    EXPECT_EQ(NodeXml(NodeOfChar(inl)), NodeXml(SelectSingle(doc->dom, u"//fo:inline[1]")));
    EXPECT_EQ(NodeXml(NodeOfChar(inl->EndItem())), NodeXml(NodeOfChar(inl)));
    EXPECT_EQ(NodeXml(NodeOfChar(Run(kP1))), u"abcdef");
}

TEST_F(UndoPositionsTest, BlockDeletionsKeepTheRangeAndPutItBack) {
    const std::u16string before2 = Xml(kP2);
    // Within one paragraph, taking the inline element whole.
    Select(Run(kP2, 0), 1, Run(kP2, 1), 2);
    DocPosition& a = doc->ActivePos();
    DocPosition& b = doc->OtherPos();
    const PositionRecord start = a.ToRecordNearest(), end = b.ToRecordNearest();
    auto* record = new UndoDeleteBlock(doc, start, end);
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Delete"), false);
        ASSERT_TRUE(doc->RecordUndo(record));
    }
    EXPECT_EQ(Text(kP2), u"gn");
    EXPECT_FALSE(doc->HasTextSelection());
    EXPECT_EQ(Element(u"//fo:block[2]/fo:inline"), nullptr);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Xml(kP2), before2);
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Text(kP2), u"gn");
    ASSERT_TRUE(doc->Undo());
    doc->FormatAll();

    // From the middle of one paragraph to the middle of the next: the text of the range
    // is kept, and undo puts it back at the start of the range.
    Select(Run(kP1), 4, Run(kP2, 0), 1);
    const PositionRecord s2 = doc->ActivePos().ToRecordNearest(),
                         e2 = doc->OtherPos().ToRecordNearest();
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Delete"), false);
        ASSERT_TRUE(doc->RecordUndo(new UndoDeleteBlock(doc, s2, e2)));
    }
    EXPECT_EQ(Text(kP1), u"abcd");
    EXPECT_EQ(Text(kP2), u"hijklmn");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kP1).substr(0, 6), u"abcdef");
}

TEST_F(UndoPositionsTest, ACaretInsideADeletedElementIsPlacedBeforeIt) {
    Caret(Run(u"//fo:block[2]/fo:inline"), 2);
    const STRHANDLE path = GetNodeXPath(SelectSingle(doc->dom, u"//fo:block[2]/fo:inline"));
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Delete"), false);
        ASSERT_TRUE(doc->RecordUndo(new UndoDeleteElement(doc, path)));
    }
    // Closing the group re-formatted from the marks; the caret is settled again from its
    // record (and again after a whole layout): right after "gh".
    DocPosition& caret = doc->ActivePos();
    ASSERT_TRUE(caret.HasRecord());
    doc->FormatAll();
    ASSERT_NE(caret.cursor.Item(), nullptr);
    DocPosition& p = caret;
    auto* item = static_cast<CHAROVERIDE*>(p.cursor.Item());
    const WCHAR* text = item->DisplayText(doc);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text).substr(0, size_t(p.cursor.offset)), u"gh");
    EXPECT_TRUE(caret.placed);
}

TEST_F(UndoPositionsTest, TypingAtAKeptRecordUndoesAndRedoes) {
    // The caret is named by its kept record only (its cursor stands elsewhere).
    DocPosition& active = doc->ActivePos();
    active.record.xpath = GetNodeXPath(SelectSingle(doc->dom, kP1));
    active.record.count = 3;
    active.record.kind = 1;
    active.hasRecord = 1;
    {
        UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
        ASSERT_TRUE(doc->InsertTypedChar(u'x'));
    }
    EXPECT_EQ(Text(kP1), u"abcxdef");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(doc->Undo()) << i;
        EXPECT_EQ(Text(kP1), u"abcdef");
        ASSERT_TRUE(doc->Redo()) << i;
        EXPECT_EQ(Text(kP1), u"abcxdef");
    }
}
