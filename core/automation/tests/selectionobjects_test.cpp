// The mode object's selection faces (_XMLVrnElementSelection, XMLVrnFrameSelection,
// XMLVrnTableSelection) called by name as a script host calls them.
#include "core/document/selections.h"
#include "core/automation/tests/modeobjectfixture.h"
#include "core/interaction/modes.h"

using modetests::FourPages;
using modetests::SampleForm;

// Each helper asks the held mode object for the face anew and returns a borrowed pointer, so Show
// must have run first and the result must not be released.
class SelectionFacesTest : public ModeTest {
protected:
    IDispatch* Elements() { return Face<_XMLVrnElementSelection>(); }
    IDispatch* Frames() { return Face<XMLVrnFrameSelection>(); }
    IDispatch* Tables() { return Face<XMLVrnTableSelection>(); }
    LONG ShownPage() {
        LONG page = 0;
        EXPECT_EQ(view->get_CurrentPage(&page), S_OK);
        return page;
    }
};

TEST_F(SelectionFacesTest, OutsideAnElementSelectionNothingHappens) {
    Show(SampleForm());
    CaretInto(u"//*[@id='second']", 1);
    EXPECT_EQ(Number(Elements(), u"Count"), 0);
    _XMLVrnElementSelection* face = nullptr;
    ASSERT_EQ(mode->QueryInterface(_XMLVrnElementSelection::iid, reinterpret_cast<void**>(&face)),
              S_OK);
    // A marker and not a real string: the getters must succeed without writing to their argument.
    // It must never be read or freed.
    BSTR untouched = reinterpret_cast<BSTR>(0x1234);
    EXPECT_EQ(face->get_XPath(&untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1234));
    EXPECT_EQ(face->get_SelectedText(&untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1234));
    EXPECT_EQ(face->get_Enabled21(nullptr), DISP_E_BADVARTYPE);
    face->Release();
    EXPECT_EQ(Call(Elements(), u"Rename", {_variant_t(u"fo:inline")}), S_OK);
    // The one match is the sample's own inline around "Olga"; had Rename worked on the block at
    // the caret, there would be two.
    EXPECT_EQ(SelectAll(Doc()->dom, u"//fo:inline").size(), 1u);
    EXPECT_EQ(Call(Elements(), u"SelectNext"), S_OK);
    // Number passes a boolean on as stored, so VARIANT_TRUE would read as -1; the 1 expected here
    // is a plain number.
    EXPECT_EQ(Number(Elements(), u"Enabled24", {_variant_t(LONG(3))}), 1);
}

TEST_F(SelectionFacesTest, SelectTakesTheElementAtTheCaretOnce) {
    Show(SampleForm());
    CaretInto(u"//*[@id='second']", 1);
    ASSERT_EQ(Call(Elements(), u"Select", {_variant_t()}), S_OK);
    SELOBJ* selection = Doc()->CurrentMode();
    ASSERT_NE(dynamic_cast<SELELEMENTS*>(selection), nullptr);
    EXPECT_EQ(Number(Elements(), u"Active"), 1);
    EXPECT_EQ(Number(Elements(), u"Count"), 1);
    EXPECT_EQ(Text(Elements(), u"SelectedText"), u"Second block");
    _variant_t node = Get(Elements(), u"SelectedNode");
    ASSERT_EQ(node.vt, VT_DISPATCH);
    IXMLDOMNodePtr selected(node.pdispVal);
    EXPECT_TRUE(SameNode(selected, SelectSingle(Doc()->dom, u"//*[@id='second']")));
    ASSERT_EQ(Call(Elements(), u"Select", {_variant_t()}), S_OK);
    // The same object as before shows that a second Select keeps the selection and does not put a
    // new one in its place.
    EXPECT_EQ(Doc()->CurrentMode(), selection);
    // In the selection the commands reach the selected elements.
    ASSERT_EQ(Call(Elements(), u"Rename", {_variant_t(u"fo:inline")}), S_OK);
    // The path asks for a direct child of the flow. The sample's own inline lies inside a block,
    // so only the renamed block can match.
    EXPECT_EQ(NodeText(SelectSingle(Doc()->dom, u"//fo:flow/fo:inline")), u"Second block");
}

TEST_F(SelectionFacesTest, SelectFirstAndNextShowEachItemAndStopAtTheLast) {
    Show(FourPages());
    // Four blocks, each starting a page, let the shown page tell which item is current: item 0 is
    // on page 1 and item 3 on page 4.
    SelectElements(Doc(), u"//fo:block");
    ASSERT_EQ(Number(Elements(), u"Count"), 4);
    ASSERT_EQ(Call(Elements(), u"SelectFirst"), S_OK);
    EXPECT_EQ(ShownPage(), 1);
    for (LONG page = 2; page <= 4; ++page) {
        ASSERT_EQ(Call(Elements(), u"SelectNext"), S_OK);
        EXPECT_EQ(ShownPage(), page);
    }
    // Past the last item: nothing to show.
    EXPECT_EQ(Call(Elements(), u"SelectNext"), S_FALSE);
    // Asked twice because the first call past the end must not move the position, neither further
    // on nor back to the start.
    EXPECT_EQ(Call(Elements(), u"SelectNext"), S_FALSE);
    EXPECT_EQ(ShownPage(), 4);
    // An index outside the list shows nothing.
    _XMLVrnElementSelection* face = nullptr;
    ASSERT_EQ(mode->QueryInterface(_XMLVrnElementSelection::iid, reinterpret_cast<void**>(&face)),
              S_OK);
    // The valid indexes are 0 to 3, so -1 and 4 are the nearest ones outside. ShowItem is reached
    // through the implementation class, as it is called here directly and not by name.
    for (LONG index : {-1L, 4L, 1000L})
        static_cast<_ElementSelectionI*>(face)->ShowItem(index);
    face->Release();
    EXPECT_EQ(ShownPage(), 4);
    // SelectByXPath shows the new selection's first item.
    ASSERT_EQ(Call(Elements(), u"SelectByXPath", {_variant_t(u"(//fo:block)[2]")}), S_OK);
    EXPECT_EQ(Number(Elements(), u"Count"), 1);
    // The view stood on page 4, so page 2 can only come from showing the newly selected second
    // block.
    EXPECT_EQ(ShownPage(), 2);
}

TEST_F(SelectionFacesTest, TheFrameFaceKeepsItsXPathAcrossModes) {
    Show(SampleForm());
    CaretInto(u"//*[@id='first']", 1);
    // In a text mode this only stores the XPath: the mode stays a text mode, and the face gives
    // the path back.
    ASSERT_EQ(Call(Frames(), u"SelectNodes", {_variant_t(u"//*[@id='third']")}), S_OK);
    EXPECT_TRUE(IsTextModeObject(Doc()->CurrentMode()));
    EXPECT_EQ(Text(Frames(), u"XPath"), u"//*[@id='third']");
    ASSERT_EQ(Call(Frames(), u"Select", {_variant_t()}), S_OK);
    EXPECT_EQ(Number(Elements(), u"Count"), 1);
    // Select made an element selection, so the element face counts one item while the frame face
    // stays inactive.
    EXPECT_EQ(Number(Frames(), u"Active"), 0);
    // In a frame selection SelectNodes changes the selected nodes.
    SetFrameSelection(Doc(), u"//*[@id='first']");
    EXPECT_EQ(Number(Frames(), u"Active"), 1);
    ASSERT_EQ(Call(Frames(), u"SelectNodes", {_variant_t(u"//fo:block[@id]")}), S_OK);
    // Three blocks of the sample have an id; those in the table cells have none and are left out.
    EXPECT_EQ(Number(Frames(), u"Count"), 3);
    EXPECT_EQ(Call(Frames(), u"Reserved13"), S_OK);
}

TEST_F(SelectionFacesTest, TheTableFaceActivatesAndSpansTheTable) {
    Show(SampleForm());
    CaretInto(u"//fo:table-row[2]/fo:table-cell[2]/fo:block", 1);
    EXPECT_EQ(Number(Tables(), u"Active"), 0);
    ASSERT_EQ(Call(Tables(), u"Activate", {_variant_t()}), S_OK);
    EXPECT_EQ(Number(Tables(), u"Active"), 1);
    _variant_t cell = Get(Tables(), u"CursorCell");
    ASSERT_EQ(cell.vt, VT_DISPATCH);
    // The caret was put into the second row's second cell, whose text in the sample is B2, so
    // activation starts from the caret's cell.
    EXPECT_EQ(NodeText(IXMLDOMNodePtr(cell.pdispVal)), u"B2");
    EXPECT_EQ(Number(Face<XMLVrnTextMode>(), u"CommandState"), LONG(SELTABLE::kSingleCellMask));
    ASSERT_EQ(Call(Tables(), u"SelectSpan", {_variant_t(LONG(4))}), S_OK);
    auto* table = dynamic_cast<SELTABLE*>(Doc()->CurrentMode());
    ASSERT_NE(table, nullptr);
    // The whole table: from the first row and column past the last ones, whole columns.
    EXPECT_EQ(table->firstRow, 0);
    // Indexes count from 0, so three rows end at 2 and two columns at 1. A larger value is
    // accepted because the span may reach past the last ones.
    EXPECT_GE(table->lastRow, 2);
    EXPECT_EQ(table->firstColumn, 0);
    EXPECT_GE(table->lastColumn, 1);
    EXPECT_TRUE(table->Flags() & SELTABLE::kWholeColumns);
    EXPECT_EQ(Number(Face<XMLVrnTextMode>(), u"CommandState"), LONG(SELTABLE::kRangeMask));
    // Activating again keeps the selection.
    ASSERT_EQ(Call(Tables(), u"Activate", {_variant_t()}), S_OK);
    // The pointer is compared to show that no new table mode was made, which would have lost the
    // span.
    EXPECT_EQ(Doc()->CurrentMode(), table);
    // Outside any table nothing is activated.
    Doc()->ResetModeStack();
    CaretInto(u"//*[@id='first']", 1);
    // Finding no table is not an error: the call still answers S_OK, and only the state shows that
    // nothing happened.
    ASSERT_EQ(Call(Tables(), u"Activate", {_variant_t()}), S_OK);
    EXPECT_EQ(Number(Tables(), u"Active"), 0);
    EXPECT_TRUE(IsTextModeObject(Doc()->CurrentMode()));
}

TEST_F(SelectionFacesTest, AModeObjectMadeWithoutAWindowHasNoActiveTable) {
    Show(SampleForm(), false);
    // Empties the stack first, so the table mode pushed next is the only one and therefore the
    // current mode.
    DestroyModeStack(Doc());
    PushMode(Doc(), new SELTABLE(Doc(), nullptr, SelectSingle(Doc()->dom, u"//fo:table")));
    // The current mode is a table selection, yet the face says 0, because the mode was made with a
    // null window.
    EXPECT_EQ(Number(Tables(), u"Active"), 0);
    // Puts the document's usual modes back in place of the hand-made one before TearDown lets the
    // document go.
    Doc()->ResetModeStack();
}
