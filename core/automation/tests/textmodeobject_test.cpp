// The mode object's text face (XMLVrnTextMode) called by name as a script host calls it:
// its guards, inserting and typing at the caret, the selected text and the table commands
// on a three-row table.
#include "core/document/selections.h"
#include "core/automation/tests/modeobjectfixture.h"
#include "core/document/tests/canonicalxml.h"
#include "core/interaction/modes.h"

#include <string>

using modetests::SampleForm;

// Drives the text face by member name, so a test fails if a name or argument no longer resolves
// through IDispatch. The usual path is Show to load a form, CaretInto or SelectElements to set the
// mode, Do, Put or a property read to act, and Count, TextOf or Row to look at the DOM. The mode
// left by one step is the starting state of the next, so the order of calls within a test matters.
class TextModeTest : public ModeTest {
protected:
    IDispatch* TextFace() { return Face<XMLVrnTextMode>(); }
    // Returns the HRESULT of the call unchecked, so that refusals such as E_ACCESSDENIED can be
    // compared just like successes.
    HRESULT Do(const char16_t* name, std::vector<_variant_t> args = {}) {
        return Call(TextFace(), name, std::move(args));
    }
    // Invokes with DISPATCH_PROPERTYPUT, which the write-only style slots RowHeight and
    // ColumnWidth need; Do is for methods.
    HRESULT Put(IDispatch* face, const char16_t* name, const _variant_t& value) {
        return latebound::CallByName(face, name, DISPATCH_PROPERTYPUT, {value});
    }
    size_t Count(const WCHAR* xpath) { return SelectAll(Doc()->dom, xpath).size(); }
    // The element's text once typed text is written back to the DOM.
    std::u16string TextOf(const WCHAR* xpath) {
        // Typed text can still be waiting outside the DOM, so reading the node without this call
        // could give the text from before the edit.
        Doc()->SyncTextToDom();
        return NodeText(SelectSingle(Doc()->dom, xpath));
    }
};

// The first case succeeds and the others are refused for their names. E_INVALIDARG on those later
// cases also shows that the insertion left a text mode current outside a form field, because
// InsertElement tests that state before it looks at the name.
TEST_F(TextModeTest, InsertElementTakesQualifiedNamesAtTheCaretOnly) {
    Show(SampleForm());
    CaretInto(u"//*[@id='first']", 2);
    const struct {
        const char16_t* name;
        HRESULT expected;
    } cases[] = {{u"fo:inline", S_OK},
                 {u"1st", E_INVALIDARG},
                 {u"", E_INVALIDARG},
                 {u"a b", E_INVALIDARG},
                 {u"fo:", E_INVALIDARG}};
    for (const auto& c : cases)
        EXPECT_EQ(Do(u"InsertElement", {_variant_t(c.name)}), c.expected) << Narrow(c.name);
    // One element for five calls: the refused names have inserted nothing.
    EXPECT_EQ(Count(u"//*[@id='first']/fo:inline"), 1u);
    // Not in a form field, and not outside a text mode.
    CaretInto(u"//*[@formVrn='name']", 1);
    // The name is valid here, so the refusal comes from CaretInFormField.
    EXPECT_EQ(Do(u"InsertElement", {_variant_t(u"fo:inline")}), E_ACCESSDENIED);
    // Selecting an element makes a mode that is no text mode current, and the same valid name is
    // refused for that reason.
    SelectElements(Doc(), u"//*[@id='second']");
    EXPECT_EQ(Do(u"InsertElement", {_variant_t(u"fo:inline")}), E_ACCESSDENIED);
}

// The face object stays callable while elements are selected. Its methods have to detect the mode
// themselves, and Activate is the way back to typing.
TEST_F(TextModeTest, AnElementSelectionRefusesTypingUntilActivateEndsIt) {
    Show(SampleForm());
    SelectElements(Doc(), u"//*[@id='second']");
    EXPECT_EQ(Number(TextFace(), u"Active"), 0);
    EXPECT_EQ(Do(u"InsertText", {_variant_t(u"x")}), E_ACCESSDENIED);
    EXPECT_EQ(Do(u"MoveCaret", {_variant_t(LONG(VCMD_RIGHT)), _variant_t(false)}), E_ACCESSDENIED);
    EXPECT_EQ(Do(u"InsertLink", {_variant_t(u"t"), _variant_t(true), _variant_t(u"x")}),
              E_ACCESSDENIED);
    // The argument is ignored by Activate; it ends the current SELELEMENTS mode, after which
    // Active turns from 0 to 1.
    ASSERT_EQ(Do(u"Activate", {_variant_t(LONG(0))}), S_OK);
    EXPECT_EQ(dynamic_cast<SELELEMENTS*>(Doc()->CurrentMode()), nullptr);
    EXPECT_EQ(Number(TextFace(), u"Active"), 1);
}

TEST_F(TextModeTest, InsertTextIsOneUndoStepAtTheCaret) {
    Show(SampleForm());
    CaretInto(u"//*[@id='first']", 2);
    ASSERT_EQ(Do(u"InsertText", {_variant_t(u"XY")}), S_OK);
    // The caret stood at offset 2, after "He", so "XY" lands between "He" and "llo world".
    EXPECT_EQ(TextOf(u"//*[@id='first']"), u"HeXYllo world");
    // A single undo has to remove both characters. If the typing were split into several steps,
    // part of "XY" would remain.
    ASSERT_EQ(document->Undo(1), S_OK);
    EXPECT_EQ(TextOf(u"//*[@id='first']"), u"Hello world");
}

TEST_F(TextModeTest, LinksAndImagesAreFragmentsWithTheCaretInside) {
    Show(SampleForm());
    // The flag decides which element template InsertLink fills, and with it the attribute that
    // holds the target.
    const struct {
        bool internal;
        const char16_t* attribute;
    } links[] = {{true, u"internal-destination"}, {false, u"external-destination"}};
    for (const auto& link : links) {
        SCOPED_TRACE(Narrow(link.attribute));
        // Placed again in each round because the previous insertion moved the caret inside the new
        // link.
        CaretInto(u"//*[@id='first']", 2);
        // Markup in the arguments stays text.
        ASSERT_EQ(Do(u"InsertLink", {_variant_t(u"it's <here> & \"there\""),
                                     _variant_t(link.internal), _variant_t(u"a < b")}),
                  S_OK);
        // Looks for the marked link instead of the first one: in the second round the link of the
        // first round is still in the form, but has lost its mark.
        IXMLDOMNodePtr made = SelectSingle(Doc()->dom, u"//fo:basic-link[@sel='caret']");
        ASSERT_TRUE(made);
        EXPECT_EQ(AttributeText(made, link.attribute), u"it's <here> & \"there\"");
        EXPECT_EQ(NodeText(made), u"a < b");
        // A leftover mark would make the caret search ambiguous, so exactly one may exist even
        // after the second link.
        EXPECT_EQ(Count(u"//*[@sel]"), 1u);
    }
    CaretInto(u"//*[@id='first']", 1);
    ASSERT_EQ(Do(u"InsertImage", {_variant_t(u"picture.png")}), S_OK);
    EXPECT_EQ(Count(u"//fo:external-graphic[@src='picture.png'][@sel='caret']"), 1u);
    EXPECT_EQ(Count(u"//*[@sel]"), 1u);
    // InsertImage refuses a form field, as InsertElement does, although a text mode is current
    // there.
    CaretInto(u"//*[@formVrn='name']", 1);
    EXPECT_EQ(Do(u"InsertImage", {_variant_t(u"picture.png")}), E_ACCESSDENIED);
}

// Guards against a fixed-size buffer cutting the text off: the selection is far longer than an
// ordinary paragraph.
TEST_F(TextModeTest, TheSelectedTextIsTheWholeSelection) {
    std::string words;
    for (int i = 0; i < 20000; ++i)
        words += "abcd ";
    std::u16string form = SampleForm();
    const std::u16string mark = u"Hello world";
    // 20000 words of 5 characters are 100000; the last space is dropped and "!" takes its place,
    // so the length stays 100000 and the last character is recognisable.
    form.replace(form.find(mark), mark.size(),
                 std::u16string(words.begin(), words.end() - 1) + u"!");
    Show(form);
    CaretInto(u"//*[@id='first']");
    // Without a selection the property answers an empty string and no error.
    EXPECT_EQ(Text(TextFace(), u"SelectedText"), u"");
    // The second argument extends the selection from the caret at the start to the end of the
    // element.
    ASSERT_EQ(Do(u"MoveCaret", {_variant_t(LONG(VCMD_ELEMENTEND)), _variant_t(true)}), S_OK);
    const std::u16string selected = Text(TextFace(), u"SelectedText");
    EXPECT_EQ(selected.size(), 100000u);
    EXPECT_EQ(selected.substr(0, 5), u"abcd ");
    EXPECT_EQ(selected.back(), u'!');
}

// The state follows the position and the read-only flag without any command being run: 0 in a
// plain paragraph, the single-cell mask with the caret in a cell, and 0 again once the document is
// read-only.
TEST_F(TextModeTest, TheCommandStateFollowsTheTable) {
    Show(SampleForm());
    CaretInto(u"//*[@id='first']", 1);
    EXPECT_EQ(Number(TextFace(), u"CommandState"), 0);
    CaretInto(u"//fo:table-row[1]/fo:table-cell[2]/fo:block", 1);
    EXPECT_EQ(Number(TextFace(), u"CommandState"), LONG(SELTABLE::kSingleCellMask));
    ASSERT_EQ(document->put_ReadOnly(VARIANT_TRUE), S_OK);
    // The caret has not moved since the mask was read; get_CommandState leaves the state at 0
    // before it looks at the mode.
    EXPECT_EQ(Number(TextFace(), u"CommandState"), 0);
}

// ----- the table commands on the three-row table

class TableCommandTest : public TextModeTest {
protected:
    // The base fixture has to be ready before a form can be shown. Each test then starts from an
    // unchanged table of three rows and two columns.
    void SetUp() override {
        TextModeTest::SetUp();
        Show(SampleForm());
    }
    size_t Rows() { return Count(u"//fo:table-body/fo:table-row"); }
    // The texts of row r (1-based), cell by cell.
    std::u16string Row(int r) {
        // Each cell is put in brackets, so empty cells stay visible: a row of two empty cells
        // reads "[][]", not an empty string.
        std::u16string texts;
        const std::string path =
            "//fo:table-body/fo:table-row[" + std::to_string(r) + "]/fo:table-cell";
        // The path is plain ASCII, so widening it character by character is exact.
        for (const IXMLDOMNodePtr& cell :
             SelectAll(Doc()->dom, std::u16string(path.begin(), path.end()).c_str()))
            texts += u"[" + NodeText(cell) + u"]";
        return texts;
    }
    bool TableSelectionCurrent() {
        // The cast gives null for a text mode, which tells a table selection from a caret that
        // merely stands in a cell.
        return dynamic_cast<SELTABLE*>(Doc()->CurrentMode()) != nullptr;
    }
};

// The three commands run one after another on the same table, so each expected count builds on the
// one before: 3, 4, 5 and back to 4 rows.
TEST_F(TableCommandTest, RowsAreAppendedInsertedAndDeleted) {
    CaretInto(u"//fo:table-row[2]/fo:table-cell[1]/fo:block", 1);
    ASSERT_EQ(Do(u"AppendRow"), S_OK);
    EXPECT_EQ(Rows(), 4u);
    // The caret is in row 2, yet the new row is the fourth: AppendRow takes the last row of the
    // table, not the selected one.
    EXPECT_EQ(Row(4), u"[][]");
    // The table selection stays current for the next command.
    EXPECT_TRUE(TableSelectionCurrent());
    ASSERT_EQ(Do(u"InsertRow"), S_OK);
    EXPECT_EQ(Rows(), 5u);
    // InsertRow does follow the selection. The new row takes position 2 and pushes A2 and B2 down
    // to position 3.
    EXPECT_EQ(Row(2), u"[][]");
    EXPECT_EQ(Row(3), u"[A2][B2]");
    ASSERT_EQ(Do(u"DeleteRow"), S_OK);
    EXPECT_EQ(Rows(), 4u);
    // Deleting ends in the document's default mode.
    EXPECT_TRUE(IsTextModeObject(Doc()->CurrentMode()));
}

TEST_F(TableCommandTest, AColumnInsertedInTheFirstColumnGoesBeforeIt) {
    CaretInto(u"//fo:table-row[1]/fo:table-cell[1]/fo:block", 1);
    ASSERT_EQ(Do(u"InsertColumn"), S_OK);
    // The caret's column has index 0 and no column to its left, so InsertColumn takes its branch
    // that inserts before the first.
    EXPECT_EQ(Row(1), u"[][A1][B1]");
    EXPECT_EQ(Row(3), u"[][A3][B3]");
    // Starts again from the default mode, so that the caret placed next decides the column and not
    // the earlier table selection.
    Doc()->ResetModeStack();
    CaretInto(u"//fo:table-row[1]/fo:table-cell[3]/fo:block", 1);
    ASSERT_EQ(Do(u"InsertColumn"), S_OK);
    // The caret was in the third cell, B1, which has column index 2. The new column goes after
    // index 1, between A1 and B1.
    EXPECT_EQ(Row(1), u"[][A1][][B1]");
    ASSERT_EQ(Do(u"AppendColumn"), S_OK);
    // Four columns make 3 the last index, and the appended column follows it.
    EXPECT_EQ(Row(2), u"[][A2][][B2][]");
    ASSERT_EQ(Do(u"DeleteColumn"), S_OK);
    // DeleteColumn resets the mode stack, unlike the inserting commands.
    EXPECT_FALSE(TableSelectionCurrent());
}

// Checks both refusals and their order: E_ACCESSDENIED for a read-only document is decided before
// the search for a table, whose failure is E_FAIL.
TEST_F(TableCommandTest, GuardsOfTheTableCommands) {
    CaretInto(u"//*[@id='first']", 1);
    const char16_t* const commands[] = {
        u"AppendRow",           u"InsertRow",         u"DeleteRow",
        u"AppendColumn",        u"InsertColumn",      u"DeleteColumn",
        u"SplitCellHorizontal", u"SplitCellVertical", u"DeleteTableSelection"};
    // Outside any table there is no table selection to work on.
    for (const char16_t* command : commands)
        EXPECT_EQ(Do(command), E_FAIL) << Narrow(command);
    // Kept out of the list because ColumnWidthsDialog has no read-only test and would not answer
    // E_ACCESSDENIED in the second loop.
    EXPECT_EQ(Do(u"ColumnWidthsDialog"), E_FAIL);
    EXPECT_EQ(Rows(), 3u);
    // A read-only document refuses them before looking.
    CaretInto(u"//fo:table-row[1]/fo:table-cell[1]/fo:block", 1);
    ASSERT_EQ(document->put_ReadOnly(VARIANT_TRUE), S_OK);
    for (const char16_t* command : commands)
        EXPECT_EQ(Do(command), E_ACCESSDENIED) << Narrow(command);
    EXPECT_EQ(Rows(), 3u);
}

TEST_F(TableCommandTest, JoiningAndSizingSlotsAreOneUndoStepEach) {
    // One table drives methods and property puts alike. Each case names the DOM node that must
    // change and the value it must get.
    const struct {
        const char* name;
        const char16_t* slot;
        _variant_t argument; // none: a method without arguments; else its argument
        bool property;
        const WCHAR* cell; // where the caret stands (row 2, column 1 unless said)
        const WCHAR* changed;
        std::u16string expected;
    } cases[] = {
        {"join horizontal", u"JoinCellsHorizontal", _variant_t(true), false,
         u"//fo:table-row[2]/fo:table-cell[1]/fo:block",
         u"//fo:table-row[2]/fo:table-cell[1]/@number-columns-spanned", u"2"},
        {"join vertical", u"JoinCellsVertical", _variant_t(false), false,
         u"//fo:table-row[2]/fo:table-cell[1]/fo:block",
         u"//fo:table-row[2]/fo:table-cell[1]/@number-rows-spanned", u"2"},
        {"row height", u"RowHeight", _variant_t(u"2cm"), true,
         u"//fo:table-row[2]/fo:table-cell[1]/fo:block", u"//fo:table-row[2]/@height", u"2cm"},
        {"column width", u"ColumnWidth", _variant_t(u"3cm"), true,
         u"//fo:table-row[2]/fo:table-cell[2]/fo:block", u"//fo:table-column[2]/@column-width",
         u"3cm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc()->ResetModeStack();
        CaretInto(c.cell, 1);
        // The canonical text of the whole form is the yardstick for undo, so a change left behind
        // anywhere in it is noticed, not just in the node named by the case.
        const std::string before = CanonicalFormXml(Doc()->dom);
        // A property slot is reached with a property put and a method with a call; the names alone
        // do not tell which is which.
        if (c.property)
            ASSERT_EQ(Put(TextFace(), c.slot, c.argument), S_OK);
        else
            ASSERT_EQ(Do(c.slot, {c.argument}), S_OK);
        EXPECT_EQ(NodeText(SelectSingle(Doc()->dom, c.changed)), c.expected);
        EXPECT_TRUE(TableSelectionCurrent());
        // One undo has to restore the whole form, however many attributes and cells the command
        // touched.
        ASSERT_EQ(document->Undo(1), S_OK);
        EXPECT_EQ(CanonicalFormXml(Doc()->dom), before);
    }
    // The joined neighbour goes with its text; a cell spanning two columns takes in no
    // cell below that covers one of them.
    Doc()->ResetModeStack();
    CaretInto(u"//fo:table-row[1]/fo:table-cell[1]/fo:block", 1);
    ASSERT_EQ(Do(u"JoinCellsHorizontal", {_variant_t(true)}), S_OK);
    // Cell A1 now spans both columns, and the row has lost the cell B1 along with its text.
    EXPECT_EQ(Row(1), u"[A1]");
    const std::string joined = CanonicalFormXml(Doc()->dom);
    // Answers S_OK although nothing is joined: JoinCellsVertical does not report whether the table
    // changed, so the test compares the form instead.
    ASSERT_EQ(Do(u"JoinCellsVertical", {_variant_t(false)}), S_OK);
    EXPECT_EQ(CanonicalFormXml(Doc()->dom), joined);
    EXPECT_EQ(Row(2), u"[A2][B2]");
}

// The setters answer S_OK even for text they do not apply, so a host learns nothing from the
// result; the unchanged form is what counts. Besides empty text and words, negative lengths and
// percentages are refused.
TEST_F(TableCommandTest, SizesThatAreNoLengthsChangeNothing) {
    CaretInto(u"//fo:table-row[2]/fo:table-cell[1]/fo:block", 1);
    const std::string before = CanonicalFormXml(Doc()->dom);
    for (const char16_t* text : {u"", u"wide", u"-2cm", u"200%"}) {
        EXPECT_EQ(Put(TextFace(), u"RowHeight", _variant_t(text)), S_OK);
        EXPECT_EQ(Put(TextFace(), u"ColumnWidth", _variant_t(text)), S_OK);
    }
    EXPECT_EQ(CanonicalFormXml(Doc()->dom), before);
}
