// The mode object's editing commands on documents opened through the application object
// and shown offscreen: every fragment insert giving its elements with one caret mark and
// the caret inside it, hostile arguments escaped or refused, ids and jumps, form-field
// marking and attribute names.
#include "core/automation/tests/modefixture.h"
#include "core/document/selections.h"
#include "core/document/tests/canonicalxml.h"
#include "core/interaction/barcodemode.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/trackingmodes.h"

#include <functional>
#include <string>

using modetest::FoForm;

namespace {

using Command = std::function<HRESULT(DOC*, HWND)>;

// A starting form: a plain block, a list with one item, and a block at the end.
std::u16string Designed() {
    // Alpha and Tail are direct children of the flow while Item sits inside the list, so
    // fo:flow/fo:block[1] is Alpha and fo:flow/fo:block[last()] is Tail. Changing the order or
    // adding a block here moves the carets of the tests that rely on those paths.
    return FoForm("<fo:block>Alpha</fo:block><fo:list-block><fo:list-item><fo:list-item-label>"
                  "1</fo:list-item-label><fo:list-item-body><fo:block>Item</fo:block>"
                  "</fo:list-item-body></fo:list-item></fo:list-block><fo:block>Tail</fo:block>");
}

// One row of the fragment table. The command is a std::function, so an insert that needs just the
// document and window is named directly, while one with further arguments is wrapped in a lambda
// that supplies them.
struct FragmentCase {
    const char* name;
    Command command;
    const char* caretIn; // where the caret stands before the command
    const char* marked;  // selects the new element that carries sel="caret"
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failure messages; without it the struct would be dumped as raw bytes.
void PrintTo(const FragmentCase& c, std::ostream* out) {
    *out << c.name;
}

// A real BSTR (length-prefixed) for the call's duration; null stays null.
_bstr_t B(const WCHAR* text) {
    // Null is told apart from the empty string because the commands are tested with both: a
    // default _bstr_t holds a null BSTR, while one made from u"" holds an empty text. The
    // temporary lives until the end of the full expression, which covers the call it is passed to.
    return text != nullptr ? _bstr_t(text) : _bstr_t();
}

// Adds the table row to the shared fixture, so a case gets a fresh document and window as well as
// its parameter.
class FragmentInsert : public ModeCommandsTest,
                       public ::testing::WithParamInterface<FragmentCase> {};

// Stays valid after most inserts, since new blocks go inside or behind Alpha and leave it the
// first block of the flow.
const char* const kAlpha = "//fo:flow/fo:block[1]";
// Finds the block inside the list item, which lets a case check what an insert does when the caret
// is already in a list.
const char* const kItem = "//fo:list-item-body/fo:block";

} // namespace

// Runs once for each table row. It first plants an older mark in Tail, then runs the command
// elsewhere and checks three things in turn: where the single mark is, where the caret is, and
// that one undo restores the form.
TEST_P(FragmentInsert, GivesItsElementsWithOneCaretMarkAndTheCaretInside) {
    const FragmentCase& c = GetParam();
    Show(Designed());
    // An earlier insert leaves a mark that must go.
    CaretIn(u"//fo:flow/fo:block[last()]");
    // The bold fragment goes into Tail, away from both caret places used by the table, so its mark
    // cannot be mistaken for the one the tested command makes.
    ASSERT_EQ(modecommands::InsertBold(doc, window), S_OK);
    // Proves the old mark is really there; otherwise the count of one after the command would say
    // nothing about its removal.
    ASSERT_EQ(Count(u"//*[@sel='caret']"), 1u);
    CaretIn(Wide(c.caretIn));
    // Taken after the bold insert, so the undo further down is expected to take back the tested
    // command alone and to leave the bold element in Tail.
    const std::string before = CanonicalFormXml(doc->dom);

    ASSERT_EQ(c.command(doc, window), S_OK);
    // Counts sel attributes of whatever value, not just "caret", so an old mark that was changed
    // to another value instead of being removed would make this two.
    EXPECT_EQ(Count(u"//@sel"), 1u) << Narrow(Xml());
    IXMLDOMNodePtr marked = Node(Wide(c.marked));
    ASSERT_TRUE(marked) << c.marked << "\n" << Narrow(Xml());
    EXPECT_EQ(AttributeText(marked, u"sel"), u"caret");
    // The caret stands inside the marked element (or on it, for an empty one).
    IXMLDOMNodePtr caret = CaretNode();
    ASSERT_TRUE(caret);
    // The walk starts at the caret node itself and goes up through the parents. With the caret in
    // a text node of a new fo:inline, the first step compares the text, the second the inline, and
    // the loop ends with a match; for an empty element the first step already matches.
    bool inside = false;
    for (IXMLDOMNodePtr at = caret; at && !inside; at = ParentNode(at))
        inside = at == marked;
    EXPECT_TRUE(inside) << "the caret is in " << Narrow(NodeName(caret));
    // One undo step takes the fragment out again.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(CanonicalFormXml(doc->dom), before);
}

// The path of each case carries [@sel], so it finds the new element by its mark and checks its
// attributes, content and place at the same time. The lambda at the end turns the case name into
// the test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryFragment, FragmentInsert,
    ::testing::Values(
        FragmentCase{
            "BulletedList", modecommands::InsertBulletedList, kAlpha,
            "//fo:flow/fo:block[1]/fo:list-block/fo:list-item[fo:list-item-label[not(node())]]"
            "/fo:list-item-body[@sel]"},
        // Inside a list item the new list follows the item instead of nesting in it.
        FragmentCase{"BulletedListAfterTheItem", modecommands::InsertBulletedList, kItem,
                     "//fo:list-item[.//fo:block='Item']/following-sibling::fo:list-block/"
                     "fo:list-item/fo:list-item-body[@sel]"},
        FragmentCase{"NumberedList", modecommands::InsertNumberedList, kAlpha,
                     "//fo:list-block[@provisional-distance-between-starts='8mm']/"
                     "fo:list-item[fo:list-item-label='*']/fo:list-item-body[@sel]"},
        FragmentCase{"ListItem", modecommands::InsertListItem, kItem,
                     "//fo:list-item[.//fo:block='Item']/following-sibling::fo:list-item"
                     "[@provisional-distance-between-starts='8mm'][fo:list-item-label='1']/"
                     "fo:list-item-body[@sel]"},
        FragmentCase{"Paragraph", modecommands::InsertParagraph, kAlpha,
                     "//fo:block[@sel][not(@font-size)][not(node())]"},
        FragmentCase{"Heading", modecommands::InsertHeading, kAlpha,
                     "//fo:flow/fo:block[.='Alpha']/following-sibling::fo:block[1]"
                     "[@sel][@font-size='larger']"},
        // A section goes in at the caret: the caret does not move first.
        FragmentCase{"Section", modecommands::InsertSection, kAlpha,
                     "//fo:flow/fo:block[1]/fo:block[@sel][@font-size='larger']"},
        FragmentCase{"Title", modecommands::InsertTitle, kAlpha,
                     "//fo:flow/fo:block[.='Alpha']/following-sibling::fo:block[1][@sel]"},
        FragmentCase{"Bold", modecommands::InsertBold, kAlpha,
                     "//fo:flow/fo:block[1]/fo:inline[@font-weight='bold'][@sel]"},
        FragmentCase{"Italic", modecommands::InsertItalic, kAlpha,
                     "//fo:flow/fo:block[1]/fo:inline[@font-style='italic'][@sel]"},
        FragmentCase{"InternalLink",
                     [](DOC* d, HWND w) {
                         // The first text becomes the destination attribute and the second the
                         // link's visible content.
                         return modecommands::InsertInternalLink(d, w, B(u"there"), B(u"go"));
                     },
                     kAlpha, "//fo:basic-link[@internal-destination='there'][.='go'][@sel]"},
        FragmentCase{"CheckBox",
                     [](DOC* d, HWND w) {
                         // The texts are the field name, the value when checked and the value when
                         // not, and the path expects them in three separate attributes in that
                         // order.
                         return modecommands::InsertCheckBox(d, w, B(u"c"), B(u"1"), B(u"0"));
                     },
                     kAlpha,
                     "//fo:character[@formVrnchkbx='c'][@formVrnon='1'][@formVrnoff='0']"
                     "[@character='9633'][@sel]"},
        FragmentCase{"ListField",
                     [](DOC* d, HWND w) { return modecommands::InsertListField(d, w, B(u"x"), 0); },
                     kAlpha, "//fo:inline[@formVrnlist='x'][not(@formVrnindexlist)][@sel]"},
        FragmentCase{"IndexedListField",
                     [](DOC* d, HWND w) {
                         // The last argument picks the attribute that takes the name: zero in the
                         // case above gives formVrnlist, VARIANT_TRUE gives formVrnindexlist. Both
                         // cases also check that the other attribute is absent.
                         return modecommands::InsertListField(d, w, B(u"x"), VARIANT_TRUE);
                     },
                     kAlpha, "//fo:inline[@formVrnindexlist='x'][not(@formVrnlist)][@sel]"},
        FragmentCase{"DateField",
                     [](DOC* d, HWND w) { return modecommands::InsertDateField(d, w, B(u"d")); },
                     kAlpha, "//fo:inline[@formVrndate='d'][@sel]"},
        FragmentCase{
            "RadioButton",
            [](DOC* d, HWND w) {
                // The first text goes to formVrnradio and the second to formVrnon; there is no
                // value for the unchecked state as there is for a check box.
                return modecommands::InsertRadioButton(d, w, B(u"g"), B(u"yes"));
            },
            kAlpha, "//fo:character[@formVrnradio='g'][@formVrnon='yes'][@character='9675'][@sel]"},
        FragmentCase{"NumberField",
                     [](DOC* d, HWND w) {
                         // The format is kept unchanged in the attribute, while the content is a
                         // sample made from it: "#0.0" is expected to show as "00.0".
                         return modecommands::InsertNumberField(d, w, B(u"n"), B(u"#0.0"));
                     },
                     kAlpha,
                     "//fo:inline[@formVrnnumber='n'][@formVrnformat='#0.0'][.='00.0'][@sel]"},
        FragmentCase{"Barcode",
                     [](DOC* d, HWND w) { return modecommands::InsertBarcode(d, w, B(u"12345")); },
                     kAlpha,
                     "//fo:instream-foreign-object/*[local-name()='barcode'][.='12345'][@sel]"}),
    [](const ::testing::TestParamInfo<FragmentCase>& info) { return info.param.name; });

// Values are read back from the parsed tree, not from the serialized text, so equality means the
// escaping was undone exactly once: neither markup breaking out nor an entity left standing in the
// value.
TEST_F(ModeCommandsTest, FragmentArgumentsWithMarkupCharactersAndTenKilobytesGoInWhole) {
    Show(Designed());
    CaretIn(Wide(kAlpha));
    // Holds both kinds of quote, an ampersand and both angle brackets, so no choice of quote marks
    // around the attribute could make up for missing escaping.
    const std::u16string target = u"a'b\"c<d&e>";
    std::u16string text;
    // Whole units of seven characters are added until the limit is reached: 1463 rounds give 10241
    // characters, so the text ends on a complete unit just above ten kilobytes.
    while (text.size() < 10240)
        text += u"x<&'\"y ";
    ASSERT_EQ(modecommands::InsertInternalLink(doc, window, B(target.c_str()), B(text.c_str())),
              S_OK);
    // Must hold before the next lines read the link, since they take the first match for the one
    // inserted.
    ASSERT_EQ(Count(u"//fo:basic-link"), 1u) << "no attribute or element was added by an argument";
    IXMLDOMNodePtr link = Node(u"//fo:basic-link");
    EXPECT_EQ(AttributeText(link, u"internal-destination"), target);
    EXPECT_EQ(NodeText(link), text);
    // A check box's values are attribute values as given, whatever they hold.
    ASSERT_EQ(modecommands::InsertCheckBox(doc, window, B(u"n' onclick='x"), B(u"<on>"), B(u"&")),
              S_OK);
    // Looked up by the presence of the attribute and not by its value, because the apostrophe in
    // the value would end a quoted XPath literal.
    IXMLDOMNodePtr box = Node(u"//fo:character[@formVrnchkbx]");
    ASSERT_TRUE(box);
    EXPECT_EQ(AttributeText(box, u"formVrnchkbx"), u"n' onclick='x");
    EXPECT_EQ(AttributeText(box, u"formVrnon"), u"<on>");
    EXPECT_EQ(AttributeText(box, u"formVrnoff"), u"&");
    // The name given above would start an attribute of its own if its apostrophe closed the value.
    // An absent attribute reads as empty text, which is what is expected here.
    EXPECT_EQ(AttributeText(box, u"onclick"), u"");
}

TEST_F(ModeCommandsTest, AFragmentThatDoesNotParseIsRefusedAndChangesNothing) {
    Show(Designed());
    CaretIn(u"//fo:flow/fo:block[last()]");
    // Leaves a mark in Tail, so the test also covers the order inside the command: the old mark
    // may not be taken away before the new fragment has proved to be well-formed.
    ASSERT_EQ(modecommands::InsertBold(doc, window), S_OK);
    CaretIn(Wide(kAlpha));
    const std::u16string before = Xml();
    // A control character cannot stand in XML, escaped or not.
    EXPECT_EQ(modecommands::InsertDateField(doc, window, B(u"bad\x01name")), E_INVALIDARG);
    // The comparison uses the serialized form, so even a moved or lost mark would show.
    EXPECT_EQ(Xml(), before) << "the earlier mark stays and nothing was inserted";
    EXPECT_EQ(Count(u"//*[@sel='caret']"), 1u);
}

// Both commands would succeed at a caret in a design, as other tests here show; what makes the
// difference is the form being filled in and the caret standing in one of its fields.
TEST_F(ModeCommandsTest, InAFormFieldLinksAndTablesAreRefused) {
    Show(FoForm("<fo:block>Name <fo:inline formVrn='name'>Ola</fo:inline></fo:block>", "root='r'"));
    // The root attribute passed to FoForm is what makes the document one being filled in. The
    // check stops the test early if that is not so, since the refusals below depend on it.
    ASSERT_TRUE(doc->IsFlag20Set());
    CaretIn(u"//fo:inline[@formVrn='name']");
    const std::u16string before = Xml();
    EXPECT_EQ(modecommands::InsertInternalLink(doc, window, B(u"t"), B(u"x")), E_ACCESSDENIED);
    EXPECT_EQ(modecommands::InsertTable(doc, window, 2, 2), E_ACCESSDENIED);
    EXPECT_EQ(Xml(), before);
}

TEST_F(ModeCommandsTest, ATableGoesInAtTheCaret) {
    Show(Designed());
    CaretIn(Wide(kAlpha));
    // The arguments are rows, then columns. They differ on purpose, so swapping them would give
    // two rows of three cells and fail both counts.
    ASSERT_EQ(modecommands::InsertTable(doc, window, 3, 2), S_OK);
    EXPECT_EQ(Count(u"//fo:table/fo:table-body/fo:table-row"), 3u);
    EXPECT_EQ(Count(u"//fo:table/fo:table-body/fo:table-row[1]/fo:table-cell"), 2u);
}

// ----- ids and jumps

TEST_F(ModeCommandsTest, IdsAreSetClearedAndUnknownIdsRefused) {
    // The second id holds an apostrophe, so a lookup that simply put the id between single quotes
    // in a query would fail on it.
    Show(FoForm("<fo:block id='a'>A</fo:block><fo:block id=\"it's\">B</fo:block>"
                "<fo:block>C</fo:block>"));
    // Asked before the snapshot is taken: an unknown id is an error here, whereas a jump to an
    // unknown id succeeds.
    EXPECT_EQ(modecommands::ClearElementId(doc, window, B(u"nobody")), E_ACCESSDENIED);
    const std::string before = CanonicalFormXml(doc->dom);
    ASSERT_EQ(modecommands::ClearElementId(doc, window, B(u"it's")), S_OK);
    // An empty value takes an attribute away in this document model.
    bool present = true;
    // The flag starts as true, so a false afterwards must have been written by the call. It is
    // needed because the returned text is empty for an absent attribute too.
    EXPECT_EQ(AttributeText(Node(u"//fo:block[.='B']"), u"id", &present), u"");
    EXPECT_FALSE(present);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(CanonicalFormXml(doc->dom), before) << "one undo step";

    CaretIn(u"//fo:block[.='C']");
    // Unlike ClearElementId, which finds its element by the id given, this one works on the
    // element where the caret stands.
    ASSERT_EQ(modecommands::SetElementId(doc, window, B(u"new")), S_OK);
    EXPECT_EQ(AttributeText(Node(u"//fo:block[.='C']"), u"id"), u"new");
}

TEST_F(ModeCommandsTest, AJumpInADesignSelectsTheElementWithTheId) {
    Show(FoForm("<fo:block id='a'>A</fo:block><fo:block id='b'>B</fo:block>"));
    ASSERT_EQ(modecommands::JumpToTarget(doc, window, B(u"b")), S_OK);
    // The cast gives null for a mode of another type, so it checks that the jump made an element
    // selection current before its contents are read.
    auto* selection = dynamic_cast<SELELEMENTS*>(doc->CurrentMode());
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->Count(), 1);
    EXPECT_EQ(selection->Item(0), Node(u"//fo:block[@id='b']"));
    // An id with both quotes selects nothing and does not break the query.
    EXPECT_EQ(modecommands::JumpToTarget(doc, window, B(u"x'\"]|//*[")), S_OK);
}

// The target is not a field itself, and there is one field on either side of it. That separates
// "the next field after the target" from "the first field of the form".
TEST_F(ModeCommandsTest, AJumpInAFormBeingFilledInOpensTheFieldAfterTheTarget) {
    Show(FoForm("<fo:block>Name <fo:inline formVrn='name'>Ola</fo:inline></fo:block>"
                "<fo:block id='where'>Address</fo:block>"
                "<fo:block>Town <fo:inline formVrn='town'>Oslo</fo:inline></fo:block>",
                "root='r'"));
    ASSERT_TRUE(doc->IsFlag20Set());
    ASSERT_EQ(modecommands::JumpToTarget(doc, window, B(u"where")), S_OK);
    ASSERT_NE(FieldEditorOf(doc), nullptr);
    // Town follows the target in document order; Name stands before it and must be passed over.
    EXPECT_EQ(IXMLDOMNodePtr(FieldEditorOf(doc)->Node()), Node(u"//*[@formVrn='town']"));
    // No such id: the form's first field.
    ASSERT_EQ(modecommands::JumpToTarget(doc, window, B(u"nowhere")), S_OK);
    ASSERT_NE(FieldEditorOf(doc), nullptr);
    EXPECT_EQ(IXMLDOMNodePtr(FieldEditorOf(doc)->Node()), Node(u"//*[@formVrn='name']"));
}

// ----- form-field marking and attributes

struct MarkCase {
    const char* name;
    // In the rows below, kind 2 writes the four attributes, kind 3 leaves formVrntype as it was,
    // and kind 5 changes nothing.
    LONG kind;
    // Null and the empty string both mean that the marking is to be cleared.
    const WCHAR* sectionName;
    // The four attributes afterwards ("-" for absent: an empty value takes an attribute
    // away): formVrnrepe, formVrntext, formVrntooltip, formVrntype.
    const char* expected[4];
};

void PrintTo(const MarkCase& c, std::ostream* out) {
    *out << c.name;
}

// Joins the shared fixture with one row of the marking table.
class FormFieldMarking : public ModeCommandsTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(FormFieldMarking, SetsTheAttributesOfItsKind) {
    const MarkCase& c = GetParam();
    // The four starting values differ from the arguments passed below, so an attribute that was
    // left alone, overwritten or removed can be told apart.
    Show(FoForm("<fo:block id='s' formVrnrepe='old' formVrntext='t0' formVrntooltip='p0' "
                "formVrntype='y0'>Section</fo:block>"));
    SelectElements(doc, u"//fo:block[@id='s']");
    // Works on the element selected just before. The text, tip and type are passed in the clearing
    // cases too, so an empty section name has to win over them.
    ASSERT_EQ(modecommands::SetAsFormFieldEx(doc, window, c.kind, B(c.sectionName), B(u"text"),
                                             B(u"tip"), B(u"type")),
              S_OK);
    IXMLDOMNodePtr section = Node(u"//fo:block[@id='s']");
    // The order must match that of the expected array in MarkCase, since both are read with the
    // same index.
    const WCHAR* names[4] = {u"formVrnrepe", u"formVrntext", u"formVrntooltip", u"formVrntype"};
    for (int i = 0; i < 4; ++i) {
        bool present = false;
        const std::u16string value = AttributeText(section, names[i], &present);
        // An attribute that is present but empty gives "" and not "-", so clearing counts as done
        // only when the attribute is gone.
        EXPECT_EQ(present ? Narrow(value) : "-", c.expected[i]) << Narrow(names[i]);
    }
}

// For EmptyNameClearsThree, kind 3 with a null name removes the first three attributes, while
// formVrntype keeps its starting "y0", although "type" was passed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormFieldMarking,
    ::testing::Values(MarkCase{"SectionWithType", 2, u"rows", {"rows", "text", "tip", "type"}},
                      MarkCase{"SectionWithoutType", 3, u"rows", {"rows", "text", "tip", "y0"}},
                      MarkCase{"EmptyNameClearsAllFour", 2, u"", {"-", "-", "-", "-"}},
                      MarkCase{"EmptyNameClearsThree", 3, nullptr, {"-", "-", "-", "y0"}},
                      MarkCase{"OtherKindsChangeNothing", 5, u"rows", {"old", "t0", "p0", "y0"}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

TEST_F(ModeCommandsTest, AttributeNamesThatAreNoQualifiedNamesAreRefused) {
    Show(FoForm("<fo:block id='s'>Section</fo:block>"));
    SelectElements(doc, u"//fo:block[@id='s']");
    const std::u16string before = Xml();
    // The names break the rules in different ways: a leading digit, no characters, a space, angle
    // brackets, a second colon, and null. The cast is needed because a bare nullptr would keep the
    // list from having one element type.
    for (const WCHAR* name :
         {u"1abc", u"", u"a b", u"<x>", u"a:b:c", static_cast<const WCHAR*>(nullptr)})
        EXPECT_EQ(modecommands::SetAttribute(doc, window, B(name), _variant_t(u"v")), E_INVALIDARG)
            << (name ? Narrow(name) : "null");
    EXPECT_EQ(Xml(), before);
    // The same call with a proper name succeeds on the same selection, which shows that the
    // refusals above came from the names.
    EXPECT_EQ(modecommands::SetAttribute(doc, window, B(u"role"), _variant_t(u"v")), S_OK);
    EXPECT_EQ(AttributeText(Node(u"//fo:block[@id='s']"), u"role"), u"v");
    EXPECT_FALSE(doc->TestFlags(kDocNoUpdateEvent)) << "the refresh bit is cleared again";
}

// ----- the clipboard and the modes

TEST_F(ModeCommandsTest, CutTextPastesBackAndAnElementSelectionPastesNothing) {
    Show(FoForm("<fo:block>one two</fo:block><fo:block>three</fo:block>"));
    // The search is how the test gets a text selection; Cut and Delete then act on what it
    // selected.
    ASSERT_EQ(modecommands::FindText(doc, window, B(u"two"), 0, 0), S_OK);
    ASSERT_EQ(modecommands::Cut(doc, window), S_OK);
    Xml();
    // Cutting "two" leaves the space before it, so the expected text ends in a blank.
    EXPECT_EQ(NodeText(Node(u"//fo:flow/fo:block[1]")), u"one ");
    CaretIn(u"//fo:flow/fo:block[2]");
    EXPECT_EQ(modecommands::Paste(doc, window), S_OK);
    Xml();
    // The caret was put at the start of the block, so the pasted text stands in front of "three"
    // with nothing between.
    EXPECT_EQ(NodeText(Node(u"//fo:flow/fo:block[2]")), u"twothree");

    // Back to the first block, so that the search runs forward to "three" in the second one.
    CaretIn(u"//fo:flow/fo:block[1]");
    ASSERT_EQ(modecommands::FindText(doc, window, B(u"three"), 0, 0), S_OK);
    ASSERT_EQ(modecommands::Delete(doc, window), S_OK);
    Xml();
    EXPECT_EQ(NodeText(Node(u"//fo:flow/fo:block[2]")), u"two");

    SelectElements(doc, u"//fo:flow/fo:block[1]");
    const std::u16string before = Xml();
    // S_FALSE counts as success for SUCCEEDED, so the exact code is compared.
    EXPECT_EQ(modecommands::Paste(doc, window), S_FALSE);
    EXPECT_EQ(Xml(), before);
}

TEST_F(ModeCommandsTest, TheRulerStacksOnTheModeAndTheBarcodeToolReplacesTheStack) {
    Show(Designed());
    CaretIn(Wide(kAlpha));
    ASSERT_EQ(modecommands::SetElementId(doc, window, B(u"settled")), S_OK);
    // Kept just to compare its address. It is read after the id is set, so that it is the mode
    // current when the ruler starts.
    SELOBJ* before = doc->CurrentMode();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(modecommands::StartRulerMode(doc, window), S_OK);
    ASSERT_NE(dynamic_cast<SELRULER*>(doc->CurrentMode()), nullptr);
    EXPECT_EQ(doc->CurrentMode()->Previous(), before);
    // This replaces the mode stack, so the pointer kept above must not be used from here on.
    ASSERT_EQ(modecommands::StartCreateBarcode(doc, window), S_OK);
    ASSERT_NE(dynamic_cast<CREATEBC*>(doc->CurrentMode()), nullptr);
    EXPECT_EQ(doc->CurrentMode()->Previous(), nullptr);
}

// ----- sections and form elements

TEST_F(ModeCommandsTest, SectionsAreMarkedClonedAndDeleted) {
    Show(FoForm("<fo:block>Head</fo:block><fo:block id='row'>Row</fo:block>"));
    CaretIn(u"//fo:block[@id='row']");
    ASSERT_EQ(modecommands::SetAsFormFieldNamed(doc, window, B(u"rows"), B(u"1"), B(u"3")), S_OK);
    // Searched over elements of whatever name, so the test does not fix which element around the
    // caret receives the marking.
    IXMLDOMNodePtr marked = Node(u"//*[@formVrnrepe='rows']");
    ASSERT_TRUE(marked) << Narrow(Xml());
    EXPECT_EQ(AttributeText(marked, u"formVrnminoccurs"), u"1");
    EXPECT_EQ(AttributeText(marked, u"formVrnmaxoccurs"), u"3");
    // A section with a field, filled in: copies up to the limit, then one goes again.
    Show(FoForm("<fo:block formVrnrepe='rows' formVrnmaxoccurs='2'>Row <fo:inline "
                "formVrn='item'>x</fo:inline></fo:block>",
                "root='r'"));
    // The caret stands in a field inside the section, not on the section itself, so the command
    // has to find the section around it.
    CaretIn(u"//fo:inline[@formVrn='item']");
    ASSERT_EQ(modecommands::CloneSection(doc, window), S_OK);
    EXPECT_EQ(Count(u"//*[@formVrnrepe='rows']"), 2u);
    // The parentheses make last() count over the whole document. Without them it would count
    // within each parent, and the field of the first section would match as well.
    CaretIn(u"(//fo:inline[@formVrn='item'])[last()]");
    // With formVrnmaxoccurs at 2 and two sections present, the call still returns S_OK but adds
    // nothing.
    ASSERT_EQ(modecommands::CloneSection(doc, window), S_OK);
    EXPECT_EQ(Count(u"//*[@formVrnrepe='rows']"), 2u) << "the limit holds";
    ASSERT_EQ(modecommands::DeleteSection(doc, window), S_OK);
    EXPECT_EQ(Count(u"//*[@formVrnrepe='rows']"), 1u);
}

TEST_F(ModeCommandsTest, SelectingAFormElementPutsTheCaretIntoItsField) {
    Show(FoForm("<fo:block>Name <fo:inline formVrn='name'>Ola</fo:inline></fo:block>"
                "<fo:block>Town <fo:inline formVrn='town'>Oslo</fo:inline></fo:block>",
                "root='r'"));
    XMLVrnFormElement* town = nullptr;
    // The argument is an XPath expression here, not a bare field name. The element comes back
    // through a raw pointer holding a reference, which the test releases after use.
    ASSERT_EQ(Document()->GetFormElementByName(B(u"//*[@formVrn='town']"), &town), S_OK);
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(modecommands::SelectFormElement(doc, window, town), S_OK);
    town->Release();
    EXPECT_EQ(CaretNode(), Node(u"//*[@formVrn='town']"));
    EXPECT_EQ(modecommands::SelectFormElement(doc, window, nullptr), E_INVALIDARG);
}

TEST_F(ModeCommandsTest, ADocumentFileGoesInAtTheCaret) {
    Show(Designed());
    CaretIn(Wide(kAlpha));
    // The file is a document of its own, so it has to declare the fo prefix itself and cannot lean
    // on the form it goes into.
    const auto file = Write(
        "part.fo", "<fo:block xmlns:fo='http://www.w3.org/1999/XSL/Format'>Inserted</fo:block>");
    ASSERT_EQ(modecommands::InsertDocument(doc, window, _variant_t(Wide(file.string()).c_str())),
              S_OK);
    EXPECT_EQ(Count(u"//fo:block[.='Inserted']"), 1u) << Narrow(Xml());
}

// ----- barcodes

namespace {

// The dialog hook is a plain function that gets nothing but the dialog window, so the count has to
// live outside the test. It outlasts the test, which is why the test sets it to zero first.
int& DialogsShown() {
    static int shown = 0;
    return shown;
}

// The barcode properties dialog answered: the text field gets a new text, then OK.
void AcceptNewBarcodeText(HWND dialog) {
    ++DialogsShown();
    // The text must be in place before OK is sent. SendMessageW returns after the message has been
    // handled, so the dialog has taken its answer by the time the hook ends.
    SetDlgItemTextW(dialog, 1029, u"NEW 7");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}

} // namespace

TEST_F(ModeCommandsTest, TheSelectedBarcodesPropertiesAreEditedAndWrittenBack) {
    Show(FoForm("<fo:block>Code <fo:instream-foreign-object><fm:barcode symbology='code128'>"
                "FORM</fm:barcode></fo:instream-foreign-object></fo:block>"));
    // Matching by local name avoids having to make the fm prefix known to the query.
    const WCHAR* barcode = u"//*[local-name()='barcode']";
    SelectElements(doc, barcode);
    DialogsShown() = 0;
    // From here until the hook is put back there are only EXPECT checks, which carry on after a
    // failure. An ASSERT would leave the test early with the hook still set for later tests.
    const PLATFORM_DIALOG_HOOK previous = PlatformSetDialogHook(AcceptNewBarcodeText);
    EXPECT_EQ(modecommands::EditBarcode(doc, window), S_OK);
    EXPECT_EQ(DialogsShown(), 1);
    EXPECT_EQ(NodeText(Node(barcode)), u"NEW 7");
    // With the caret in text nothing opens and nothing changes.
    doc->ResetModeStack();
    // The mode stack was reset first, so the barcode is no longer selected and the caret alone
    // decides what the command sees.
    CaretIn(u"//fo:block");
    const std::u16string before = Xml();
    EXPECT_EQ(modecommands::EditBarcode(doc, window), S_OK);
    PlatformSetDialogHook(previous);
    EXPECT_EQ(DialogsShown(), 1);
    EXPECT_EQ(Xml(), before);
}
