// Clearing form fields, page setup and the table selection's cell commands.
#include "core/document/editfields.h"
#include "core/document/pagesetup.h"
#include "core/document/selections.h"
#include "core/document/tests/editfixture.h"

namespace {

// The content is joined in before Expand runs, so a caller's field text passes through the same
// placeholder expansion as the frame around it. The field ends up inside the only fo:block of the
// flow, which is why tests can address it as //fo:block or by its id.
std::u16string Fields(const std::string& content) {
    return Expand(
        "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set/><fo:page-sequence "
        "master-reference='p'><fo:flow flow-name='xsl-region-body'><fo:block>" +
        content + "</fo:block></fo:flow></fo:page-sequence></fo:root>");
}

} // namespace

// Each case loads its own document, clears the one field with id 'f' and compares the field's text
// and attributes with the expected state. The kind is carried by the marker attribute of the
// field, and it decides whether the default ends up in the text, in the state or in the glyph.
TEST_F(EditTest, FieldsGoBackToTheirDefaultsKindByKind) {
    struct Case {
        const char* name;
        std::string field;                                            // the field element, id='f'
        std::string text;                                             // its text afterwards
        std::vector<std::pair<const WCHAR*, const char*>> attributes; // afterwards ("" absent)
    };
    // The second item carries formVrndefault='yes', so a reset must move from 'One' to 'Two'. An
    // index list also stores the item's value, 2, in formVrnstate and shows that value instead of
    // the text when formVrndisplaycode is set; a plain list leaves formVrnstate empty.
    const std::string list =
        "<fm:list><fm:listitem value='1' itemtext='One'/>"
        "<fm:listitem value='2' itemtext='Two' formVrndefault='yes'/></fm:list>";
    // Pairs of cases differ in one attribute to show which one wins. A check box checked by
    // default gets character 8864, but with characteron='x' it gets x. A number without default
    // falls back to 00.0, a text to nothing. A time keeps its default 10:00 in formVrntimevalue
    // and shows no text.
    const std::vector<Case> cases = {
        {"number without default",
         "<fo:inline id='f' formVrnnumber='n'>12</fo:inline>",
         "00.0",
         {}},
        {"number with default",
         "<fo:inline id='f' formVrnnumber='n' formVrndefault='3.5'>12</fo:inline>",
         "3.5",
         {}},
        {"text with default",
         "<fo:inline id='f' formVrn='t' formVrndefault='Smith &amp; Co'>x</fo:inline>",
         "Smith & Co",
         {}},
        {"markup as text",
         "<fo:inline id='f' formVrn='t' formVrndefault='&lt;b>x&lt;/b>'>x</fo:inline>",
         "<b>x</b>",
         {}},
        {"angle brackets",
         "<fo:inline id='f' formVrn='t' formVrndefault='&lt;none>'>x</fo:inline>",
         "<none>",
         {}},
        {"text without default", "<fo:inline id='f' formVrn='t'>typed</fo:inline>", "", {}},
        {"date",
         "<fo:inline id='f' formVrndate='d' formVrndatevalue='2020-01-01'>1.1.2020</fo:inline>",
         "",
         {{u"formVrndatevalue", ""}}},
        {"time",
         "<fo:inline id='f' formVrntime='t' formVrndefault='10:00'>09:00</fo:inline>",
         "",
         {{u"formVrntimevalue", "10:00"}}},
        {"check box checked by default",
         "<fo:character id='f' formVrnchkbx='c' formVrndefault='checked'/>",
         "",
         {{u"character", "8864"}, {u"formVrnstate", "checked"}}},
        {"check box own glyph",
         "<fo:character id='f' formVrnchkbx='c' formVrndefault='checked' characteron='x'/>",
         "",
         {{u"character", "x"}, {u"formVrnstate", "checked"}}},
        {"radio unchecked by default",
         "<fo:character id='f' formVrnradio='r' formVrnstate='checked' character='9673'/>",
         "",
         {{u"character", "9675"}, {u"formVrnstate", ""}}},
        {"index list",
         "<fo:inline id='f' formVrnindexlist='l'>One" + list + "</fo:inline>",
         "Two",
         {{u"formVrnstate", "2"}}},
        {"index list with display code",
         "<fo:inline id='f' formVrnindexlist='l' formVrndisplaycode='1'>One" + list +
             "</fo:inline>",
         "2",
         {{u"formVrnstate", "2"}}},
        {"list",
         "<fo:inline id='f' formVrnlist='l'>One" + list + "</fo:inline>",
         "Two",
         {{u"formVrnstate", ""}}},
        {"list without default",
         "<fo:inline id='f' formVrnlist='l' formVrnbindata='x'>One</fo:inline>",
         "",
         {{u"formVrnbindata", ""}}},
        {"binary file",
         "<fo:inline id='f' formVrnbinfile='b' formVrnbindata='AAAA'>a.pdf</fo:inline>",
         "",
         {{u"formVrnbindata", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(Fields(c.field));
        // Counted after Use, because Use replaces the document and the undo steps are read from
        // the current one.
        const int steps = Steps();
        EXPECT_TRUE(doc_->ClearFormFields(Node(u"//*[@id='f']")));
        // At most one step: a reset that touches text, glyph and state together must still undo as
        // a whole.
        EXPECT_LE(Steps(), steps + 1);
        // The field's own text (list items are no text of the field).
        std::string own;
        for (const IXMLDOMNodePtr& text : SelectAll(Node(u"//*[@id='f']"), u"text()"))
            own += Narrow(NodeText(text));
        // In the markup case the parser has already turned the escaped default into the characters
        // <b>x</b>. They must arrive as text: inserted as markup, they would form a child element
        // and text() would find nothing directly under the field.
        EXPECT_EQ(own, c.text);
        // Attr gives an empty string for an attribute that is absent, so "" in the table checks
        // that the reset removed or never wrote it.
        for (const auto& [name, value] : c.attributes)
            EXPECT_EQ(Attr(u"//*[@id='f']", name), value) << Narrow(name);
    }
}

TEST_F(EditTest, AFieldAtItsDefaultIsLeftAloneAndAFieldSelectionIsOneStep) {
    // State and default are both 'checked', while the character '1' is not the 8864 that a reset
    // writes for such a box. The field is still left alone, so a matching state is enough to skip
    // it, whatever glyph it shows.
    Use(Fields("<fo:character id='f' formVrnchkbx='c' formVrnstate='checked' "
               "formVrndefault='checked' character='1'/>"));
    NoStep("checked by default", [&] { doc_->ClearFormFields(Node(u"//*[@id='f']")); });
    EXPECT_EQ(FormFieldKind(doc_.get(), Node(u"//*[@id='f']")), kFieldCheckBox);
    EXPECT_EQ(FormFieldKind(doc_.get(), Node(u"//fo:block")), kFieldNone);

    // A text field and a number field, both without default: the first becomes empty and the
    // second 00.0, so the block reads "00.0" as a whole.
    Use(Fields("<fo:inline formVrn='a'>1</fo:inline><fo:inline formVrnnumber='b'>2</fo:inline>"));
    IXMLDOMNodeListPtr nodes;
    doc_->dom->selectNodes(_bstr_t(u"//fo:inline"), &nodes);
    SELELEMENTS selection(doc_.get(), nullptr, nodes);
    // Two fields change, yet OneStep demands exactly one new step, so the selection has to group
    // the resets of its fields.
    OneStep("a selection of fields", "CleanElementsUs", [&] {
        EXPECT_TRUE(selection.ClearFormFields());
        EXPECT_EQ(Text(u"//fo:block"), "00.0");
    });
}

// When the form parameters hold a model, form filling is on and the repeated-data service reports
// success, clearing is handed to that service. The scripted service only counts its call, so the
// text staying "1" proves that the ordinary reset did not run as well.
TEST_F(EditTest, WithADataModelInFormFillingTheModelClearsTheField) {
    Use(Expand("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fm:formparams><fm:model/></fm:formparams>"
               "<fo:block><fo:inline formVrn='a'>1</fo:inline></fo:block></fo:root>"));
    doc_->formParamsNode = Node(u"//fm:formparams");
    script_.formFillingMode = true;
    script_.repeatedData = true;
    EXPECT_TRUE(doc_->ClearFormFields(Node(u"//fo:inline")));
    EXPECT_EQ(script_.repeatedDataCalls, 1);
    EXPECT_EQ(Text(u"//fo:inline"), "1");
}

// ----- page setup

TEST_F(EditTest, MarginsAreKeptWithoutTheBodyRegionAndUndoRestoresTheMastersOwn) {
    // The XML and the PAGEMASTER record below describe the same page: 1in is 1440 and 0.25in is
    // 360. Requests give the distance to the text, master margin plus body margin, while the
    // record and the attribute hold the master's share alone.
    Use(Expand(
        "<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master master-name='p' "
        "margin-left='1in' margin-top='1in' margin-right='1in' margin-bottom='1in'>"
        "<fo:region-body "
        "margin='0.25in'/></fo:simple-page-master></fo:layout-master-set></fo:root>"));
    owner_.document.Put(15, 2); // inches
    auto* master = new PAGEMASTER();
    master->name = STRHANDLE(u"p");
    master->marginLeft = master->marginTop = master->marginRight = master->marginBottom = 1440;
    master->bodyLeft = master->bodyTop = master->bodyRight = master->bodyBottom = 360;
    doc_->masterList = master;
    DOC::MarginsRequest request;
    request.name = u"p";
    // The caller's old values include the body region: undo still restores 1440.
    request.oldLeft = request.oldTop = request.oldRight = request.oldBottom = 1800;
    // Less the body margin, 2160 - 360 = 1800, which is 1.25in at 1440 to the inch. That is the
    // value expected in both the record and the XML.
    request.newLeft = request.newTop = request.newRight = request.newBottom = 2160;
    OneStep("margins", "SetMarginUs", [&] {
        EXPECT_TRUE(doc_->SetMargins(request));
        EXPECT_EQ(master->marginLeft, 1800);
        EXPECT_EQ(Attr(u"//fo:simple-page-master", u"margin-left"), "1.25in");
    });
    // OneStep ends with an undo, so the record must be back at 1440 here. Undo has to cover the
    // record as well as the DOM, since the canonical XML compared by OneStep does not show it.
    EXPECT_EQ(master->marginLeft, 1440);
    EXPECT_EQ(master->marginBottom, 1440);
    EXPECT_TRUE(layout_.Has("mark all 1 0 2"));

    // Now 1800 - 360 = 1440. The attribute read '1in' after the undo, so '1.00in' shows that it
    // was written anew.
    request.oldLeft = request.oldTop = request.oldRight = request.oldBottom = 2160;
    request.newLeft = request.newTop = request.newRight = request.newBottom = 1800;
    EXPECT_TRUE(doc_->SetMargins(request));
    EXPECT_EQ(master->marginTop, 1440);
    EXPECT_EQ(Attr(u"//fo:simple-page-master", u"margin-top"), "1.00in");
}

TEST_F(EditTest, PageSizeChangesAreRecordedAlsoForTheOrientationAlone) {
    // The master name contains an apostrophe, which an XPath literal in single quotes cannot hold,
    // so finding the master by name has to cope with it.
    Use(Expand("<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master "
               "master-name=\"it's\" "
               "page-width='8.5in' page-height='11in'/></fo:layout-master-set></fo:root>"));
    owner_.document.Put(15, 2);
    auto* master = new PAGEMASTER();
    master->name = STRHANDLE(u"it's");
    master->width = 12240;
    master->height = 15840;
    master->orientation = 1;
    doc_->masterList = master;
    OneStep("landscape", "SetPageSizeUs", [&] {
        // The arguments are old width and height, new width and height, then old and new
        // orientation. 15840 / 1440 gives the 11.00in width, and orientation 2 is written as
        // reference-orientation 90.
        EXPECT_TRUE(doc_->SetPageSize(u"it's", 12240, 15840, 15840, 12240, 1, 2));
        EXPECT_EQ(Attr(u"//fo:simple-page-master", u"page-width"), "11.00in");
        EXPECT_EQ(Attr(u"//fo:simple-page-master", u"reference-orientation"), "90");
        EXPECT_EQ(master->orientation, 2);
    });
    // After the closing undo the record has its old size and orientation, and the attribute that
    // the command added is gone again.
    EXPECT_EQ(master->width, 12240);
    EXPECT_EQ(master->orientation, 1);
    EXPECT_EQ(Attr(u"//fo:simple-page-master", u"reference-orientation"), "");
    // Old and new size are equal here; only the orientation goes from 1 to 2, and that alone must
    // make a step.
    OneStep("orientation alone", "SetPageSizeUs",
            [&] { EXPECT_TRUE(doc_->SetPageSize(u"it's", 12240, 15840, 12240, 15840, 1, 2)); });
    // Equal sizes with a new orientation of 0 count as no change, although the old orientation is
    // 1.
    NoStep("nothing changes", [&] { EXPECT_FALSE(doc_->SetPageSize(u"it's", 1, 2, 1, 2, 1, 0)); });
}

// ----- table cells

class TableCellTest : public EditTest {
protected:
    // Counted from zero as Range does, row 0 holds a1 alone, row 1 b1, b2 and b3, row 2 c2 and c3,
    // row 3 d2 and d3. b1 covers column 0 of rows 1 to 3, so the first cell element of rows 2 and
    // 3 stands in column 1.
    void SetUp() override {
        EditTest::SetUp();
        // A 3 x 3 grid: a1 spans three columns of row 1, b1 two rows, the rest single.
        Use(Expand(
            "<fo:root xmlns:fo='{fo}'><fo:table><fo:table-body>"
            "<fo:table-row><fo:table-cell id='a1' "
            "number-columns-spanned='3'><fo:block>A</fo:block></fo:table-cell></fo:table-row>"
            "<fo:table-row><fo:table-cell id='b1' "
            "number-rows-spanned='3'><fo:block>B</fo:block></fo:table-cell>"
            "<fo:table-cell id='b2'><fo:block>b2</fo:block></fo:table-cell><fo:table-cell "
            "id='b3'><fo:block>b3</fo:block></fo:table-cell></fo:table-row>"
            "<fo:table-row><fo:table-cell "
            "id='c2'><fo:block>c2</fo:block></fo:table-cell><fo:table-cell "
            "id='c3'><fo:block>c3</fo:block></fo:table-cell></fo:table-row>"
            "<fo:table-row><fo:table-cell "
            "id='d2'><fo:block>d2</fo:block></fo:table-cell><fo:table-cell "
            "id='d3'><fo:block>d3</fo:block></fo:table-cell></fo:table-row>"
            "</fo:table-body></fo:table></fo:root>"));
        mode_ = new SELTABLE(doc_.get(), nullptr, Node(u"//fo:table"));
        doc_->SetCurrentMode(mode_);
    }
    // A test may have made the document drop this mode, and the reset service deletes the modes it
    // walks. The pointer is therefore only compared with the current mode, and deleted only when
    // it is still that one; otherwise it would be freed twice.
    void TearDown() override {
        if (doc_ && doc_->CurrentMode() == mode_) delete mode_;
    }
    // Rows and columns are zero-based and both ends are included: Range(2, 3, 1, 2) selects c2,
    // c3, d2 and d3.
    void Range(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn) {
        mode_->firstRow = firstRow;
        mode_->lastRow = lastRow;
        mode_->firstColumn = firstColumn;
        mode_->lastColumn = lastColumn;
    }
    void Cell(const char16_t* id) {
        mode_->currentCell = Node((u"//*[@id='" + std::u16string(id) + u"']").c_str());
    }
    SELTABLE* mode_ = nullptr;
};

TEST_F(TableCellTest, SplittingAColumnSpanLeavesOneLessAndAddsACellAfter) {
    Cell(u"a1");
    OneStep("horizontal", "SplitHorizontalUS", [&] {
        EXPECT_TRUE(mode_->SplitCellHorizontal());
        EXPECT_EQ(Attr(u"//*[@id='a1']", u"number-columns-spanned"), "2");
        EXPECT_EQ(SelectAll(doc_->dom, u"//fo:table-row[1]/fo:table-cell").size(), 2u);
        // The added cell has neither text nor a span of its own: it takes one column, which with
        // the 2 left on a1 makes up the old 3.
        IXMLDOMNodePtr added = Node(u"//fo:table-row[1]/fo:table-cell[2]");
        EXPECT_EQ(NodeText(added), u"");
        EXPECT_EQ(AttributeText(added, u"number-columns-spanned"), u"");
    });
    // OneStep has undone the first split, so the span is 3 again. The two splits here take it to 2
    // and then to 1, where the attribute is removed; the third finds nothing to split and fails,
    // leaving three cells in the row.
    EXPECT_TRUE(mode_->SplitCellHorizontal());
    EXPECT_TRUE(mode_->SplitCellHorizontal());
    EXPECT_FALSE(mode_->SplitCellHorizontal());
    EXPECT_EQ(Attr(u"//*[@id='a1']", u"number-columns-spanned"), "");
    EXPECT_EQ(SelectAll(doc_->dom, u"//fo:table-row[1]/fo:table-cell").size(), 3u);
}

TEST_F(TableCellTest, SplittingARowSpanPutsTheNewCellIntoTheLastRowItCovered) {
    Cell(u"b1");
    OneStep("vertical", "SplitVerticalUS", [&] {
        EXPECT_TRUE(mode_->SplitCellVertical());
        // After the split two cells carry the id b1. The single lookup still reads the original,
        // which comes first in document order, in row 2 of the XPath count.
        EXPECT_EQ(Attr(u"//*[@id='b1']", u"number-rows-spanned"), "2");
        // Row 4 was covered by b1 at column 0: the new cell stands there, before d2.
        IXMLDOMNodePtr added = Node(u"//fo:table-row[4]/fo:table-cell[1]");
        ASSERT_TRUE(added);
        EXPECT_EQ(AttributeText(added, u"id"), u"b1") << "a shallow copy of the cell";
        EXPECT_EQ(AttributeText(added, u"number-rows-spanned"), u"");
        EXPECT_EQ(NodeText(added), u"");
        EXPECT_EQ(SelectAll(doc_->dom, u"//fo:table-row[2]/fo:table-cell").size(), 3u);
    });
}

TEST_F(TableCellTest, OnlySpansOfTwoOrMoreSplit) {
    // None of these is a whole number of at least 2. "2x" is the telling one: reading only its
    // leading digits would give 2 and split the cell.
    for (const char* span : {"abc", "0", "-3", "1", "", "2x"}) {
        SCOPED_TRACE(span);
        // The span is written in an update of its own, before NoStep takes its baseline, so this
        // change does not count against the split.
        doc_->BeginDataUpdate();
        doc_->SetAttribute(IXMLDOMElementPtr(Node(u"//*[@id='b2']")), u"number-columns-spanned",
                           _variant_t(Wide(span).c_str()));
        doc_->EndDataUpdate();
        Cell(u"b2");
        NoStep("not split", [&] { EXPECT_FALSE(mode_->SplitCellHorizontal()); });
    }
    // With neither a current cell nor a table the split has to fail quietly instead of reaching
    // through a null pointer.
    mode_->currentCell = nullptr;
    mode_->table = nullptr;
    NoStep("no cell", [&] { EXPECT_FALSE(mode_->SplitCellVertical()); });
}

TEST_F(TableCellTest, ClearingTheSelectedCellsReportsProgressOverTheGrid) {
    // The selection is the lower right 2 x 2 block. b2 lies one row above it, so its text must
    // survive.
    Range(2, 3, 1, 2);
    OneStep("clear cells", "CleanElementsUs", [&] {
        // As the mode stack calls it: the mode takes the text over and frees it.
        SELOBJ* asMode = mode_;
        EXPECT_TRUE(asMode->ApplyElementCommand(SysAllocString(u""), 32));
        EXPECT_EQ(Text(u"//*[@id='c2']"), "");
        EXPECT_EQ(Text(u"//*[@id='d3']"), "");
        EXPECT_EQ(Text(u"//*[@id='b2']"), "b2");
    });
    // Command 31 is refused, while 32 clears the cells.
    EXPECT_FALSE(mode_->ApplyElementCommand(u"", 31));
    // 3 x 2: progress totals 6 with the counts 0 to 5 (one event each).
    mode_->firstRow = 1;
    mode_->lastRow = 3;
    // Earlier clearing in this test has logged events too, so the log is emptied to count those of
    // the next call alone.
    owner_.events.clear();
    EXPECT_TRUE(mode_->ApplyElementCommand(u"", 32));
    // Rows 1 to 3 by columns 1 to 2 make 6 cells: one event for the total and six for the counts
    // give 7.
    EXPECT_EQ(std::count(owner_.events.begin(), owner_.events.end(), DISPID(10)), 7);
}

TEST_F(TableCellTest, ACellSpanningDownFromARowAboveIsTheCellOfTheRowsItCovers) {
    // Row 3 has no cell of its own in column 0: b1 spans down into it.
    Range(2, 2, 0, 1);
    OneStep("clear cells", "CleanElementsUs", [&] {
        EXPECT_TRUE(mode_->ApplyElementCommand(u"", 32));
        EXPECT_EQ(Text(u"//*[@id='b1']"), "");
        EXPECT_EQ(Text(u"//*[@id='c2']"), "");
        EXPECT_EQ(Text(u"//*[@id='c3']"), "c3");
        EXPECT_EQ(Text(u"//*[@id='b2']"), "b2");
    });
}

TEST_F(TableCellTest, DeletingTheTableLeavesTheTableSelection) {
    OneStep("delete table", "DeteteTableUS", [&] {
        // Delete ends the mode it is called on, so mode_ must not be used after this; TearDown
        // only compares the pointer.
        EXPECT_TRUE(mode_->Delete());
        EXPECT_FALSE(Node(u"//fo:table"));
        EXPECT_EQ(doc_->CurrentMode(), nullptr);
    });
    // A lower bound, because OneStep has also run undo, redo and undo again before the count is
    // read.
    EXPECT_GE(script_.modeResets, 1);
}
