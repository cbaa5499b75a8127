// Deleting the selected range of a laid-out form: the range is widened to whole elements
// so that the element tree stays balanced, or, in form filling, kept inside one field;
// each deletion is one undo step.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/undoaction.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"
#include "core/layout/tests/pagesfixture.h"

namespace {

const WCHAR kP1[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[1]";
const WCHAR kP2[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[2]";
const WCHAR kP3[] = u"/fo:root/fo:page-sequence/fo:flow/fo:block[3]";

class DeleteRangeTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        FormSpec f;
        f.flow = "<fo:block>abcdef</fo:block>"
                 "<fo:block>gh<fo:inline font-weight='bold'>ijk</fo:inline>lmn</fo:block>"
                 "<fo:block>one <fo:inline formVrn='a'>first</fo:inline> two <fo:inline "
                 "formVrn='b'>second</fo:inline>"
                 " three</fo:block>";
        ASSERT_TRUE(Load(MakeForm(f)));
    }
    CHAROVERIDE* Run(const WCHAR* xpath, int n = 0) {
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        CHAROVERIDE* run = element != nullptr ? element->FirstTextInElement() : nullptr;
        while (run != nullptr && n-- > 0)
            run = NextTextInElement(element, run);
        return run;
    }
    CHAROVERIDE* FieldRun(const WCHAR* name) {
        CHELEMENT* field = NodeLayoutElement(
            doc, SelectSingle(doc->dom,
                              (u"//fo:inline[@formVrn='" + std::u16string(name) + u"']").c_str()));
        return field != nullptr ? field->FirstTextInElement() : nullptr;
    }
    std::u16string Flow() {
        doc->SyncTextToDom();
        std::u16string text;
        for (const IXMLDOMNodePtr& block : SelectAll(doc->dom, u"//fo:flow/fo:block"))
            text += NodeText(block) + u"|";
        return text;
    }
    void Select(CHAROVERIDE* from, int32_t a, CHAROVERIDE* to, int32_t b) {
        DocPosition& active = doc->ActivePos();
        active.cursor.document = doc;
        active.Set(from, a);
        DocPosition& other = doc->OtherPos();
        other.cursor.document = doc;
        other.Set(to, b);
        doc->SetRangeSelected(1);
    }
};

} // namespace

TEST_F(DeleteRangeTest, ARangeAcrossParagraphsTakesBothWholeInOneStep) {
    const std::u16string before = Flow();
    ASSERT_NE(Run(kP1), nullptr);
    Select(Run(kP1), 3, Run(kP2), 1);
    EXPECT_TRUE(doc->DeleteSelection());
    EXPECT_EQ(Flow(), u"one first two second three|");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Flow(), before);
    EXPECT_FALSE(doc->CanUndo());
}

TEST_F(DeleteRangeTest, AnEndInsideANestedInlineExtendsToTheInlinesEnd) {
    const std::u16string before = Flow();
    Select(Run(kP2), 1, Run(u"//fo:block[2]/fo:inline"), 1);
    EXPECT_TRUE(doc->DeleteSelection());
    EXPECT_EQ(Flow().substr(0, 12), u"abcdef|glmn|");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Flow(), before);
    EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//fo:block[2]/fo:inline")), u"ijk");
}

TEST_F(DeleteRangeTest, WithinOneRunTheCharactersGo) {
    Select(Run(kP1), 1, Run(kP1), 4);
    EXPECT_TRUE(doc->DeleteSelection());
    EXPECT_EQ(Flow().substr(0, 4), u"aef|");
    EXPECT_EQ(doc->ActivePos().cursor.offset, 1);
    EXPECT_FALSE(doc->HasTextSelection());
    // The same place at both ends, or the ends the wrong way round: nothing.
    Select(Run(kP1), 2, Run(kP1), 2);
    EXPECT_FALSE(doc->DeleteSelection());
    Select(Run(kP1), 2, Run(kP1), 1);
    EXPECT_FALSE(doc->DeleteSelection());
}

TEST_F(DeleteRangeTest, InFormFillingARangeStaysInsideItsField) {
    doc->SetFlags(kDocFormFilling);
    // From the first field into the second: cut at the end of the first.
    Select(FieldRun(u"a"), 2, FieldRun(u"b"), 3);
    DocPosition start, end;
    start.Assign(doc->ActivePos());
    end.Assign(doc->OtherPos());
    doc->BalanceRange(start, end);
    EXPECT_EQ(start.cursor.Item(), FieldRun(u"a"));
    EXPECT_EQ(end.cursor.Item(), FieldRun(u"a"));
    EXPECT_EQ(end.cursor.offset, 5);
    // Starting outside field text and ending on no text: the range becomes empty and
    // nothing goes.
    CHELEMENT* p3 = NodeLayoutElement(doc, SelectSingle(doc->dom, kP3));
    ASSERT_NE(p3, nullptr);
    Select(Run(kP3), 1, p3->EndItem(), 0);
    const std::u16string before = Flow();
    EXPECT_FALSE(doc->DeleteSelection());
    EXPECT_EQ(Flow(), before);
    // From outside into a field: the range begins at the field's start.
    Select(Run(kP3), 1, FieldRun(u"a"), 3);
    start.Assign(doc->ActivePos());
    end.Assign(doc->OtherPos());
    doc->BalanceRange(start, end);
    EXPECT_EQ(start.cursor.Item(), FieldRun(u"a"));
    EXPECT_EQ(start.cursor.offset, 0);
}

// The clipboard on a laid-out form: the selection's own fragment is copied and pasted.
TEST_F(DeleteRangeTest, CopiedTextOfARunIsPastedElsewhereAsOneStep) {
    Select(Run(kP1), 1, Run(kP1), 4);
    doc->CopySelection();
    Select(Run(kP2), 0, Run(kP2), 0);
    doc->SetRangeSelected(0);
    const std::u16string before = Flow();
    EXPECT_TRUE(doc->PasteFromClipboard());
    EXPECT_EQ(Flow().substr(0, 19), u"abcdef|bcdghijklmn|");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Flow(), before);
}

// A write-back that finds nothing typed must not keep the next one from writing.
TEST_F(DeleteRangeTest, TextTypedAfterAWriteBackIsWrittenByTheNext) {
    Flow();
    Flow();
    auto* run = static_cast<CHTEXT*>(Run(kP1));
    ASSERT_NE(run, nullptr);
    run->DisplayText(doc);
    ASSERT_TRUE(run->InsertText(u"X", 0));
    EXPECT_EQ(Flow().substr(0, 8), u"Xabcdef|");
    ASSERT_TRUE(run->InsertText(u"Y", 0));
    EXPECT_EQ(Flow().substr(0, 9), u"YXabcdef|");
}
