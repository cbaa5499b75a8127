// The editor each kind of field gets, and the check-box, number and button editors: boxes
// and radio groups switched by a key, number fields that take only numbers and check their
// limits when left, and the push button beside a text field.
#include "core/automation/events.h"
#include "core/foundation/uitext.h"
#include "core/interaction/choiceeditors.h"
#include "core/interaction/dateeditor.h"
#include "core/interaction/fileeditor.h"
#include "core/interaction/listeditor.h"
#include "core/interaction/tests/editorfixture.h"
#include "core/layout/neighbours.h"

#include <typeinfo>

using namespace editors;

namespace {

const std::u16string kName = u"//*[@formVrn='name']";
const std::u16string kArea = u"//*[@formVrnnumber='area']";
const std::u16string kResident = u"//*[@formVrnchkbx='resident']";
// The parentheses make the index count over the matches in the whole document; without them [1]
// would mean the first match under each parent, and could select several nodes.
const std::u16string kPerson = u"(//*[@formVrnradio='kind'])[1]";
const std::u16string kCompany = u"(//*[@formVrnradio='kind'])[2]";

} // namespace

class ChoiceEditorTest : public EditorTest {};

struct KindCase {
    const char* name;
    std::u16string field;
    const WCHAR* extra; // an attribute added first ("1"), or null
    // A reference, because a type_info cannot be copied; the object it names lives as long as the
    // program, so a table built before the tests run may keep it.
    const std::type_info& editor;
};

class EditorKinds : public ChoiceEditorTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EditorKinds, EachKindOfFieldGetsItsOwnEditor) {
    const KindCase& c = GetParam();
    OpenSample();
    // Each extra attribute gets the value "1", so what decides the editor is that the attribute is
    // there, not a particular text in it.
    if (c.extra != nullptr) SetAttribute(c.field, c.extra, u"1");
    // Whatever editor the document holds goes first, after the attribute is set, so that the next
    // call chooses from the changed field.
    DestroyFieldEditor(doc);
    FFHANDLER* editor = CreateFieldEditor(doc, Node(c.field));
    ASSERT_NE(editor, nullptr);
    // typeid on the dereferenced pointer gives the type the object really has, so a derived editor
    // does not pass for FFHANDLER. Comparing the names as strings makes a failure print both of
    // them.
    EXPECT_EQ(std::string(typeid(*editor).name()), std::string(c.editor.name()));
}

// The rows with an extra attribute show which one wins: the name field given formVrnnumber still
// gets the plain text editor, while formVrnbutton turns the same field into one with a button. The
// attachment row marks the parent of the districts list, reached with "/..", and so shows that the
// mark works on an element that holds another field.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EditorKinds,
    ::testing::Values(
        KindCase{"Text", kName, nullptr, typeid(FFHANDLER)},
        KindCase{"TextWithButton", kName, u"formVrnbutton", typeid(FFCHANDLER)},
        KindCase{"TextBeforeNumber", kName, u"formVrnnumber", typeid(FFHANDLER)},
        KindCase{"Number", kArea, nullptr, typeid(FNHANDLER)},
        KindCase{"CheckBox", kResident, nullptr, typeid(CHBHANDLER)},
        KindCase{"Radio", kPerson, nullptr, typeid(CHBHANDLER)},
        KindCase{"List", u"//*[@formVrnlist='districts']", nullptr, typeid(LBHANDLER)},
        KindCase{"IndexList", u"//*[@formVrnindexlist='stalltype']", nullptr, typeid(LBHANDLER)},
        KindCase{"Date", u"//*[@formVrndate='birth']", nullptr, typeid(DTHANDLER)},
        KindCase{"Time", u"(//*[@formVrntime='arrival'])[1]", nullptr, typeid(DTHANDLER)},
        KindCase{"Attachment", u"//*[@formVrnlist='districts']/..", u"formVrnbinfile",
                 typeid(FFBINHANDLER)}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- check boxes and radio buttons

struct BoxCase {
    const char* name;
    std::u16string field;
    int key;         // a key, or 0 for Space typed
    bool movesOn;    // the editor went to another field
    const char* own; // the field's state afterwards
    std::u16string other;
    const char* otherState; // another member's state afterwards
};

class Boxes : public ChoiceEditorTest, public ::testing::WithParamInterface<BoxCase> {};

// The key goes to the editor just entered; then the states of the field and of one other field are
// read back from the form, so a switch that reached too far or not far enough shows up.
TEST_P(Boxes, AKeySwitchesTheBoxAndTheDeparturesLeaveItAsItIs) {
    const BoxCase& c = GetParam();
    OpenSample();
    auto* editor = Enter<CHBHANDLER>(c.field);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->UsesCaret());
    if (c.key == 0)
        Type(u" ");
    else
        Key(c.key);
    EXPECT_EQ(Attribute(c.field, u"formVrnstate"), c.own);
    EXPECT_EQ(Attribute(c.other, u"formVrnstate"), c.otherState);
    // The current editor is asked for again instead of using the pointer from Enter, since a key
    // that moves on leaves another editor in its place.
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(NodeRefDiffers(Editor()->Node(), Node(c.field)), c.movesOn);
}

// In the group row the second radio button becomes "checked" and the first goes from "1" to an
// empty state, while Space on the check box leaves that same radio button at "1". Left moves to
// another field and, unlike Space, chooses nothing: the company button stays empty.
INSTANTIATE_TEST_SUITE_P(
    Keys, Boxes,
    ::testing::Values(BoxCase{"SpaceChecksTheBox", kResident, 0, false, "checked", kPerson, "1"},
                      BoxCase{"TabLeavesTheBoxAlone", kResident, VK_TAB, true, "0", kPerson, "1"},
                      BoxCase{"SpaceChoosesTheRadioAndClearsItsGroup", kCompany, 0, false,
                              "checked", kPerson, ""},
                      BoxCase{"LeftGoesBackUnchanged", kCompany, VK_LEFT, true, "", kPerson, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChoiceEditorTest, SwitchingABoxIsOneUndoStep) {
    OpenSample();
    ASSERT_NE(Enter<CHBHANDLER>(kResident), nullptr);
    Type(u" ");
    ASSERT_EQ(Attribute(kResident, u"formVrnstate"), "checked");
    // A single Undo has to bring back the "0" the box had before Space.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Attribute(kResident, u"formVrnstate"), "0");
}

// ----- number fields

TEST_F(ChoiceEditorTest, ANumberFieldTakesOnlyNumberCharactersAndACommaAsThePoint) {
    OpenSample();
    // Cleared after the form is open, so the key event count at the end covers only what happens
    // from entering the field on.
    owner.Sink().Clear();
    auto* editor = Enter<FNHANDLER>(kArea);
    ASSERT_NE(editor, nullptr);
    // Entering selects the whole value, so the comma replaces it and the field holds just the
    // point.
    Type(u",");
    EXPECT_EQ(Narrow(editor->FieldText()), ".");
    EXPECT_TRUE(Modals().badKeys.empty());
    // A refused letter leaves the text as it was and gives exactly one message; the count is
    // asserted before the first message is read.
    Type(u"a");
    EXPECT_EQ(Narrow(editor->FieldText()), ".");
    ASSERT_EQ(Modals().badKeys.size(), 1u);
    EXPECT_EQ(Modals().badKeys[0], GetUIString("LHCS_DisabledCharacter"));
    EXPECT_TRUE(owner.Sink().CallsOf(kEventFormFieldKeyDown).empty())
        << "number keys are not announced";
}

struct TypedNumberCase {
    const char* name;
    const char16_t* before; // the field's value when entered
    int key;                // a key pressed first, or 0
    const char16_t* typed;
    const char* after;
    bool closed = false; // the editor is closed from outside instead of left by Tab
};

class TypedNumbers : public ChoiceEditorTest,
                     public ::testing::WithParamInterface<TypedNumberCase> {};

// The caret is checked while the editor is still open; the field is read only after leaving, when
// the typed text must have reached the form by either way out.
TEST_P(TypedNumbers, TypingGoesWhereTheCaretIsAndTheCaretFollows) {
    const TypedNumberCase& c = GetParam();
    OpenSample();
    // The value is written before the field is entered, so the editor starts with it and selects
    // it.
    doc->ReplaceElementText(Node(kArea), c.before);
    ASSERT_NE(Enter<FNHANDLER>(kArea), nullptr);
    if (c.key != 0) Key(c.key);
    Type(c.typed);
    EXPECT_TRUE(CaretAtFieldEnd(doc)) << "the caret stands after what was typed";
    if (c.closed)
        DestroyFieldEditor(doc);
    else
        Key(VK_TAB);
    EXPECT_EQ(Text(kArea), c.after);
}

// With "12.5" selected, typing "1,5" replaces it all and gives "1.5". End drops the selection and
// puts the caret behind the 5, so "3" is added and gives "12.53". The last row closes the editor
// without Tab and still expects the "42" to be kept.
INSTANTIATE_TEST_SUITE_P(
    Typing, TypedNumbers,
    ::testing::Values(TypedNumberCase{"OverTheSelectedValue", u"12.5", 0, u"1,5", "1.5"},
                      TypedNumberCase{"IntoAnEmptyField", u"", 0, u"42", "42"},
                      TypedNumberCase{"AfterEnd", u"12.5", VK_END, u"3", "12.53"},
                      TypedNumberCase{"ClosedFromOutside", u"12.5", 0, u"42", "42", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    const char16_t* min;
    const char16_t* max;
    const char16_t* value; // typed over the field's value
    bool leaves;
    const char* error;   // part of formVrnerror, "" for none
    bool stored = false; // the value came with the form: no key could type it
};

class Numbers : public ChoiceEditorTest, public ::testing::WithParamInterface<NumberCase> {};

// Tab asks to leave. A value within its limits lets the editor go on and the host gets one leave
// event; a value outside them keeps the editor on the field, sends no event and puts the limit
// into formVrnerror.
TEST_P(Numbers, ANumberFieldChecksItsLimitsWhenLeft) {
    const NumberCase& c = GetParam();
    OpenSample();
    // An empty limit in the table means that the attribute is not set by the test, which is not
    // the same as setting it to an empty text.
    if (*c.min != 0) SetAttribute(kArea, u"formVrnmin", c.min);
    if (*c.max != 0) SetAttribute(kArea, u"formVrnmax", c.max);
    // A stored value has to be in place before Enter, because "1e400" has a letter in it that
    // typing would refuse.
    if (c.stored) doc->ReplaceElementText(Node(kArea), c.value);
    owner.Sink().Clear();
    ASSERT_NE(Enter<FNHANDLER>(kArea), nullptr);
    if (!c.stored) Type(c.value);
    Key(VK_TAB);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(NodeRefDiffers(Editor()->Node(), Node(kArea)), c.leaves);
    EXPECT_EQ(owner.Sink().CallsOf(kEventLeaveFormField).size(), c.leaves ? 1u : 0u)
        << "the host is asked once the limits hold";
    const std::string error = Attribute(kArea, u"formVrnerror");
    if (*c.error == 0)
        EXPECT_EQ(error, "");
    else
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

// The limits are inclusive: 100 passes a maximum of 100. A lone point counts as 0 and so falls
// below a minimum of 1. "1e400" is beyond the range of a double, yet as a value it must still be
// above 100, and as a maximum it must still let 99999 through.
INSTANTIATE_TEST_SUITE_P(
    Limits, Numbers,
    ::testing::Values(NumberCase{"NoLimits", u"", u"", u"150", true, ""},
                      NumberCase{"AboveTheMaximum", u"", u"100", u"150", false, "100"},
                      NumberCase{"AtTheMaximum", u"", u"100", u"100", true, ""},
                      NumberCase{"BelowTheMinimum", u"10", u"", u"5", false, "10"},
                      NumberCase{"LimitsThatAreNoNumbersSetNone", u"--5", u"abc", u"150", true, ""},
                      NumberCase{"ALonePointIsZero", u"1", u"", u".", false, "1"},
                      NumberCase{"AHugeStoredValue", u"", u"100", u"1e400", false, "100", true},
                      NumberCase{"AHugeLimit", u"", u"1e400", u"99999", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first Tab is refused, as 150 is above 100, so the same editor stays and can go on taking
// keys. The second one, at 15, must both clear the old message and move on.
TEST_F(ChoiceEditorTest, AValueBackWithinItsLimitsLosesTheMessage) {
    OpenSample();
    SetAttribute(kArea, u"formVrnmax", u"100");
    ASSERT_NE(Enter<FNHANDLER>(kArea), nullptr);
    Type(u"150");
    Key(VK_TAB);
    ASSERT_FALSE(Attribute(kArea, u"formVrnerror").empty());
    ASSERT_FALSE(NodeRefDiffers(Editor()->Node(), Node(kArea)));
    // End puts the caret behind the last digit with nothing selected, so the backspace takes only
    // the 0 and leaves 15.
    Key(VK_END);
    Type(u"\b");
    Key(VK_TAB);
    EXPECT_EQ(Text(kArea), "15");
    EXPECT_EQ(Attribute(kArea, u"formVrnerror"), "");
    EXPECT_TRUE(NodeRefDiffers(Editor()->Node(), Node(kArea)));
}

// ----- the button beside a text field

namespace {

// The recorder is a plain function with no argument for a context, so the codes it gets are kept
// in one static list. The list outlives a test and has to be cleared before use.
std::vector<int>& ButtonCalls() {
    static std::vector<int> calls;
    return calls;
}

// Stands in for the evaluation: it notes the code it was called with and returns an empty text, so
// the expression itself is not worked out here.
std::u16string RecordEvaluation(DOC*, IXMLDOMNode*, int code) {
    ButtonCalls().push_back(code);
    return u"";
}

} // namespace

TEST_F(ChoiceEditorTest, TheButtonBesideATextFieldEvaluatesItsExpressionAndLeavesTheCaret) {
    OpenSample();
    const std::u16string street = u"//*[@formVrn='street']";
    SetAttribute(street, u"formVrnbutton", u"Look up");
    SetAttribute(street, u"formVrnbtnclick", u"'looked up'");
    auto* editor = Enter<FFCHANDLER>(street);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->UsesCaret());
    EXPECT_TRUE(editor->HasNoControl()) << "the field stays text-like";
    Refresh();
    HWND button = editor->Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(win39::ClassOf(button), u"BUTTON");
    WCHAR caption[32] = {};
    GetWindowTextW(button, caption, 32);
    EXPECT_EQ(std::u16string(caption), u"Look up");
    EXPECT_EQ(GetFocus(), ViewHwnd()) << "the caret stays in the text";
    ButtonCalls().clear();
    NEIGHBOURSERVICES record;
    record.evaluateAttributeExpression = RecordEvaluation;
    const NEIGHBOURSERVICES previous = SetNeighbourServices(record);
    // This is the message a button sends to its parent when clicked: control id in the low word,
    // notification in the high word, button handle in lParam. SendMessage returns only after it is
    // handled, so the recorder can be taken out on the next line.
    SendMessageW(ViewHwnd(), WM_COMMAND, MAKEWPARAM(kFieldEditorControlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    // Put back before the checks, so that a failing one cannot leave the recorder in place for
    // later tests.
    SetNeighbourServices(previous);
    EXPECT_EQ(ButtonCalls(), std::vector<int>{284}) << "formVrnbtnclick";
    EXPECT_EQ(Editor(), editor);
    EXPECT_EQ(GetFocus(), ViewHwnd());
    // Typing after the click shows that the keys still go to the text, and Tab that the field can
    // be left as usual.
    Type(u"Elm");
    Key(VK_TAB);
    EXPECT_EQ(Text(street), "Elm");
    EXPECT_FALSE(IsWindow(button)) << "the button went with the editor";
}
