// Changes of a model form's data: a field's value, loaded data and the cleared form, each
// one undo step that undo and redo take back and bring again exactly; the extracted data
// document; the colours of signed fields.
#include "core/data/datachanges.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <functional>
#include <random>

namespace {

// ----- the form of most tests: names, a calculated full name, a checked age, two rows

constexpr char kInstance[] =
    "<data><first>Jana</first><last>Novak</last><full>Jana Novak</full><age>30</age>"
    "<rows><row><v>1</v></row><row><v>2</v></row></rows><count>2</count></data>";

// The names feed full through depends, and rows feeds count. The age is in no depends list, which
// the cases about a field outside the recalculation rely on. The bind v is nested in row with a
// relative path, so one binding covers the value of both rows.
constexpr char kBinds[] =
    "<fm:bind Id='first' nodeset='/data/first'/>"
    "<fm:bind Id='last' nodeset='/data/last'/>"
    "<fm:bind Id='full' nodeset='/data/full' calculate=\"concat(/data/first, ' ', /data/last)\" "
    "depends='first|last'/>"
    "<fm:bind Id='age' nodeset='/data/age' type='xs:integer' constraint='. &lt; 150' "
    "constraintcomment='too old'/>"
    "<fm:bind Id='rows' nodeset='/data/rows'/>"
    "<fm:bind Id='row' nodeset='/data/rows/row'><fm:bind Id='v' nodeset='v'/></fm:bind>"
    "<fm:bind Id='count' nodeset='/data/count' calculate='count(/data/rows/row)' depends='rows'/>";

// The shown texts agree with kInstance from the start. Two elements carry formVrn='v', one in each
// formVrnrepe block, so a lookup by that name needs a copy number as well.
constexpr char kFlow[] =
    "<fo:block>First <fo:inline formVrn='first'>Jana</fo:inline></fo:block>"
    "<fo:block>Last <fo:inline formVrn='last'>Novak</fo:inline></fo:block>"
    "<fo:block>Name <fo:inline formVrn='full'>Jana Novak</fo:inline></fo:block>"
    "<fo:block>Age <fo:inline formVrn='age'>30</fo:inline></fo:block>"
    "<fo:block><fo:block formVrnrepe='row'>Row <fo:inline formVrn='v'>1</fo:inline></fo:block>"
    "<fo:block formVrnrepe='row'>Row <fo:inline formVrn='v'>2</fo:inline></fo:block></fo:block>"
    "<fo:block>Rows <fo:inline formVrn='count'>2</fo:inline></fo:block>";

// Builds the form's text, with optional attributes written into the start tag of fm:formparams.
// For example, "norecalcimmediately='1'" gives "<fm:formparams norecalcimmediately='1'>".
std::string Form(const std::string& formParamsAttributes = "") {
    std::string text = ModelForm(kInstance, kBinds, kFlow);
    // 15 is the length of "<fm:formparams>". The tag must stand in the text exactly so, without
    // attributes: otherwise find returns npos and replace throws std::out_of_range.
    if (!formParamsAttributes.empty())
        text.replace(text.find("<fm:formparams>"), 15,
                     "<fm:formparams " + formParamsAttributes + ">");
    return text;
}

// Canonical XML (C14N 1.0) of a node as text, the editor's working attributes left out.
std::string Canonical(IXMLDOMNode* node) {
    // Failures come back as bracketed texts rather than as test failures, so that a comparison
    // shows in its message what went wrong.
    if (node == nullptr) return "(none)";
    // The node is parsed into a document of its own, because the attributes are stripped below and
    // the form under test must keep them.
    IXMLDOMDocument2Ptr copy = NewDomFromTextChecked(NodeXml(node).c_str());
    if (!DocumentElement(copy)) return "(not well-formed)";
    StripEditorAttributes(copy);
    const std::string text = Narrow(NodeXml(copy));
    // XML_PARSE_NONET keeps libxml from fetching anything over the network while it parses.
    xmlDocPtr parsed =
        xmlReadMemory(text.data(), int(text.size()), "data.xml", nullptr, XML_PARSE_NONET);
    if (parsed == nullptr) return "(unreadable) " + text;
    xmlChar* out = nullptr;
    // The null node set takes in the whole document, and the 0 leaves XML comments out, so two
    // documents that differ only in comments give the same text. A negative length means failure;
    // the text that was not canonicalised is then returned.
    const int length = xmlC14NDocDumpMemory(parsed, nullptr, XML_C14N_1_0, nullptr, 0, &out);
    std::string canonical =
        length >= 0 ? std::string(reinterpret_cast<char*>(out), size_t(length)) : text;
    // Both the buffer and the parsed document were allocated by libxml and belong to the caller,
    // so each is released here after the text has been copied into the string.
    xmlFree(out);
    xmlFreeDoc(parsed);
    return canonical;
}

// Tells the two sides of a model form apart: Value reads the instance's data, Field and Type work
// on the controls that show it, and Take records both at once.
class DataChangesTest : public DataModelTest {
protected:
    // The instance and the form as canonical texts.
    struct Picture {
        // The instance is kept beside the whole form, so that a mismatch in the data can be read
        // without searching the form's XML.
        std::string instance, form;
        bool operator==(const Picture&) const = default;
        // GoogleTest finds this friend through argument-dependent lookup and prints the two texts
        // when a comparison of pictures fails.
        friend void PrintTo(const Picture& p, std::ostream* out) {
            *out << "instance " << p.instance << "\nform " << p.form;
        }
    };
    // The text is synced into the DOM first, because the form's half of the picture is read from
    // doc->dom. Without the sync, a typed value could be absent from it.
    Picture Take() {
        doc->SyncTextToDom();
        return {Canonical(Model()->InstanceRoot()), Canonical(doc->dom)};
    }
    // The control of the n-th (from 1) element whose formVrn is the name.
    FormElementPtr Field(const std::string& name, int n = 1) {
        return Control(("(//*[@formVrn='" + name + "'])[" + std::to_string(n) + "]").c_str());
    }
    // What typing into the field leaves behind before the field is committed: the form's
    // text only, no undo step of its own.
    void Type(FORMELEMENT* control, const std::u16string& text) {
        // ChangeFormField refuses to work between BeginDataUpdate and EndDataUpdate, so the
        // bracket has to be closed here before a test commits the field.
        doc->BeginDataUpdate();
        control->SetValue(text);
        doc->EndDataUpdate();
    }
    // Reads the instance, not the control: after Type alone it still gives the old value, and the
    // typed one appears only once ChangeFormField has run.
    std::string Value(const char* path) { return Narrow(NodeText(InstanceNode(path))); }
};

// ----- one undo step each

struct DataStep {
    // Becomes part of the GoogleTest name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // The field typed into before the step (with its copy number and the text), if any,
    // and whether that is committed before the step rather than by it.
    const char* field;
    // Counts from 1 in document order, as Field does; it is not read when field is null.
    int copy;
    const char16_t* typed;
    bool committedBefore;
    // Performs the step and returns whether it was carried out. The second argument is null for a
    // case that names no field.
    std::function<bool(DOC*, FORMELEMENT*)> apply;
};

// Shows the case's name in failure messages, where GoogleTest would otherwise print the raw bytes
// of the struct.
inline void PrintTo(const DataStep& c, std::ostream* out) {
    *out << c.name;
}

class DataStepTest : public DataChangesTest, public ::testing::WithParamInterface<DataStep> {};

// Takes a picture before and after the step, then walks undo, redo and undo again, comparing the
// whole instance and form each time. Comparing everything also catches a side effect outside the
// field, such as a calculated value that undo forgot.
TEST_P(DataStepTest, UndoAndRedoGiveTheInstanceAndTheFormBack) {
    const DataStep& c = GetParam();
    ASSERT_TRUE(LoadModel(Form(), true));
    ASSERT_NE(Model(), nullptr);
    FormElementPtr field = c.field ? Field(c.field, c.copy) : nullptr;
    // Here the typed value becomes part of the starting state. Clearing the form needs this: a
    // form that still holds its stored data would look the same before and after.
    if (field && c.committedBefore) {
        Type(field.get(), c.typed);
        ASSERT_TRUE(doc->ChangeFormField(field.get(), false));
    }
    // With an empty history, CanUndo must turn false after a single Undo, which proves that the
    // step was recorded as one and not as several.
    doc->ClearUndoHistory();
    const Picture before = Take();
    // Typed only after the first picture was taken, so undo has to take back the text in the
    // control too, and not just the value in the instance.
    if (field && !c.committedBefore) Type(field.get(), c.typed);
    ASSERT_TRUE(c.apply(doc, field.get()));
    const Picture after = Take();
    // Guards the comparisons that follow: if the step changed nothing, they would all hold without
    // undo or redo doing any work.
    EXPECT_NE(after, before);
    ASSERT_TRUE(doc->CanUndo());
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(doc->CanUndo()) << "one step";
    EXPECT_EQ(Take(), before);
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Take(), after);
    // The second undo shows that redo left behind a record that can be taken back again, with the
    // same result as the first time.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Take(), before);
}

// Gives ChangeFormField the signature of DataStep::apply. The false asks for the change with its
// refresh, so the controls are updated as well.
bool Commit(DOC* doc, FORMELEMENT* field) {
    return doc->ChangeFormField(field, false);
}

// The steps are a field outside the rows, a field in the second of two rows, a whole data
// document, and clearing. The copy number 2 matters for the row case: the value 2 becomes 7 and
// the first row's 1 must stay.
INSTANTIATE_TEST_SUITE_P(
    Steps, DataStepTest,
    ::testing::Values(
        DataStep{"ChangeFormField", "first", 1, u"Eva", false, Commit},
        DataStep{"ChangeFormFieldInTheSecondRow", "v", 2, u"7", false, Commit},
        DataStep{"LoadDataIntoModel", nullptr, 0, nullptr, false,
                 [](DOC* d, FORMELEMENT*) {
                     // The loaded data has neither full nor count, although the form binds both,
                     // so undo must also restore what the load dropped or computed anew.
                     return d->LoadDataIntoModel(NewDomFromTextChecked(
                         u"<data><first>Petr</first><last>Dvorak</last><age>41</age><rows><row>"
                         u"<v>5</v></row><row><v>6</v></row></rows></data>"));
                 }},
        DataStep{"CleanForm", "first", 1, u"Eva", true,
                 [](DOC* d, FORMELEMENT*) {
                     // The result of CleanForm is not used; whether it did anything shows in the
                     // pictures, which must differ.
                     CleanForm(d);
                     return true;
                 }}),
    [](const ::testing::TestParamInfo<DataStep>& info) { return std::string(info.param.name); });

// ----- a field's change

TEST_F(DataChangesTest, AFieldChangePutsTheValueIntoItsDataNode) {
    ASSERT_TRUE(LoadModel(Form(), true));
    FormElementPtr age = Field("age");
    Type(age.get(), u"31");
    EXPECT_TRUE(doc->ChangeFormField(age.get(), false));
    EXPECT_EQ(Value("/data/age"), "31");
    // Text() is asked for null first, since Narrow needs a string; an undo step without a name
    // then fails as an empty text rather than crashing the test.
    EXPECT_EQ(Narrow(doc->GetUndoText().Text() ? doc->GetUndoText().Text() : u""),
              "Change form field");
}

// Nothing is typed, so the control still shows the 30 that the instance holds. ChangeFormField
// must answer false and leave no record, or leaving a field untouched would fill the history with
// empty steps.
TEST_F(DataChangesTest, AnUnchangedValueIsNoStep) {
    ASSERT_TRUE(LoadModel(Form(), true));
    // Whatever loading may have recorded is dropped, so that CanUndo below speaks of the field
    // change alone.
    doc->ClearUndoHistory();
    FormElementPtr age = Field("age");
    EXPECT_FALSE(doc->ChangeFormField(age.get(), false));
    EXPECT_FALSE(doc->CanUndo());
}

// Both ways of changing the data, committing a field and loading a document, are tried while the
// update bracket is open.
TEST_F(DataChangesTest, WhileTheModelRewritesItselfAChangeIsRefusedAndNothingChanges) {
    ASSERT_TRUE(LoadModel(Form(), true));
    FormElementPtr age = Field("age");
    doc->BeginDataUpdate();
    // Written without Type, whose EndDataUpdate would close a bracket; here it must stay open
    // during the two calls below.
    age->SetValue(u"77");
    EXPECT_FALSE(doc->ChangeFormField(age.get(), false));
    IXMLDOMDocument2Ptr data = NewDomFromTextChecked(u"<data><age>1</age></data>");
    EXPECT_FALSE(doc->LoadDataIntoModel(data));
    // Closed before the check. The instance must still hold 30, neither the 77 from the control
    // nor the 1 from the refused document.
    doc->EndDataUpdate();
    EXPECT_EQ(Value("/data/age"), "30");
}

// Swaps the layout services for a recorder, changes the same field once without and once with
// refresh, and expects a single mark, from the second change.
TEST_F(DataChangesTest, WithoutRefreshTheParentIsNotMarkedForRelayout) {
    ASSERT_TRUE(LoadModel(Form(), false));
    std::vector<std::u16string> marked;
    UNDOLAYOUT services;
    // A lambda can use a static variable without capturing it, so markRelayout stays free of
    // captures. The pointer is aimed at this run's local vector and must not be used after the
    // test has ended.
    static std::vector<std::u16string>* record = nullptr;
    record = &marked;
    // Writes a mark as "path caret letter". Adding to '0' gives a readable digit only for numbers
    // from 0 to 9.
    services.markRelayout = [](DOC*, const PositionRecord& place, int caret, int letter) {
        record->push_back(std::u16string(place.xpath.Text()) + u" " + char16_t(u'0' + caret) +
                          u" " + char16_t(u'0' + letter));
    };
    // The services are shared beyond this test, so the previous ones are kept and put back below.
    const UNDOLAYOUT previous = SetUndoLayout(services);
    FormElementPtr first = Field("first");
    Type(first.get(), u"Eva");
    EXPECT_TRUE(doc->ChangeFormField(first.get(), true));
    EXPECT_TRUE(marked.empty());
    // Another value than the first time: committing Eva again would count as unchanged and return
    // false before anything could be marked.
    Type(first.get(), u"Iva");
    EXPECT_TRUE(doc->ChangeFormField(first.get(), false));
    // Reached even when an expectation above fails, because EXPECT does not leave the function. An
    // ASSERT between the two SetUndoLayout calls would, and the recorder would then stay in place
    // for later tests.
    SetUndoLayout(previous);
    const std::u16string parent = GetNodeXPath(ParentNode(first->Element())).Text();
    // The place marked is the element around the field, not the field itself, and it is marked
    // exactly once.
    EXPECT_EQ(marked, std::vector<std::u16string>{parent + u" 0 4"});
    EXPECT_EQ(Value("/data/first"), "Iva");
}

// The controls that recalculation and the checks find by a binding's Id are those the
// form holds after every edit: a copy that a section insert or a redo made is found, a
// copy that undo or a removal took away is not, nor a control that lost its name.
TEST_F(DataChangesTest, TheControlsOfABindingFollowTheFormsEdits) {
    ASSERT_TRUE(LoadModel(Form(), true));
    doc->SetEditState(true);
    // Compares the model's lookup with a fresh XPath search of the form, by node identity and in
    // document order. A failed ASSERT in here leaves only the lambda, so the later stages still
    // run.
    auto expectAsInTheForm = [this](const char* when) {
        SCOPED_TRACE(when);
        const auto inForm = SelectAll(doc->dom, u"//*[@formVrn='v']");
        const auto found = Model()->boundControls.Controls(doc, u"v");
        ASSERT_EQ(found.size(), inForm.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_TRUE(SameNode(found[i], inForm[i])) << "control " << i;
    };
    // Puts the caret into the v of the given row, with no range selected, since the section
    // commands work where the caret stands. The path is worked out anew on each call because
    // inserting and removing rows shifts it.
    auto caretInRow = [this](int row) {
        const STRHANDLE path = GetNodeXPath(Field("v", row)->Element());
        UndoLayout().placeActive(doc, MakePosition(path.Text(), 0, PositionRecord::kInside));
        doc->SetRangeSelected(0);
    };
    expectAsInTheForm("loaded");
    caretInRow(1);
    ASSERT_TRUE(doc->CloneFormSection(true));
    expectAsInTheForm("a copy inserted");
    // The new row must reach the data as well as the form: count is calculated from the row
    // elements of the instance, so it goes from 2 to 3.
    EXPECT_EQ(Value("/data/count"), "3");
    EXPECT_EQ(Narrow(Field("count")->GetValue()), "3") << "the recalculated field is shown";
    // Held by reference across the undo, so that the node stays valid and can be compared with
    // what the lookup finds afterwards.
    const IXMLDOMNodePtr third = Field("v", 3)->Element();
    ASSERT_TRUE(doc->Undo());
    expectAsInTheForm("the insert undone");
    // The sizes alone would not show a stale entry that took the place of a right one, so each
    // control found is compared with the removed element.
    for (const auto& control : Model()->boundControls.Controls(doc, u"v"))
        EXPECT_FALSE(SameNode(control, third));
    ASSERT_TRUE(doc->Redo());
    expectAsInTheForm("the insert redone");
    caretInRow(2);
    ASSERT_TRUE(doc->DeleteFormSection());
    expectAsInTheForm("a copy removed");
    EXPECT_EQ(Narrow(Field("count")->GetValue()), "2");
    // The attribute is taken off the DOM directly, by none of the document's own edits. The lookup
    // must notice this too and find one v of the remaining two.
    IXMLDOMElementPtr first(Field("v", 1)->Element());
    first->removeAttribute(_bstr_t(u"formVrn"));
    expectAsInTheForm("a control's name removed");
}

// After a field change a check runs again where it may give another verdict: a
// constraint that reads the changed field, one on an element around the changed node, and
// the changed field's own; the error marks follow each.
struct RecheckCase {
    // Part of the test's name, as in DataStep.
    const char* name;
    const char* field;      // the field changed
    const char16_t* typed;  // its new value
    // May name another field than the one changed, or the block around it, which is where the
    // effect of a dependent check shows.
    const char* errorField; // the field whose error mark is asked
    bool error;             // whether it has one afterwards
};

inline void PrintTo(const RecheckCase& c, std::ostream* out) {
    *out << c.name;
}

class RecheckTest : public DataChangesTest, public ::testing::WithParamInterface<RecheckCase> {};

// The starting data passes every check: 10 is below 100, 5 is below the limit of 10, and the
// group's text "ab" has 2 characters, fewer than 4. A mark found afterwards therefore comes from
// the change.
TEST_P(RecheckTest, AChangeChecksWhatReadsIt) {
    const RecheckCase& c = GetParam();
    const std::string form = ModelForm(
        "<data><limit>10</limit><amount>5</amount><group><code>ab</code></group></data>",
        "<fm:bind Id='limit' nodeset='/data/limit' type='xs:integer' constraint='. &lt; 100'/>"
        "<fm:bind Id='amount' nodeset='/data/amount' constraint='. &lt; /data/limit'/>"
        "<fm:bind Id='group' nodeset='/data/group' constraint='string-length(.) &lt; 4'>"
        "<fm:bind Id='code' nodeset='code'/></fm:bind>",
        "<fo:block>Limit <fo:inline formVrn='limit'>10</fo:inline></fo:block>"
        "<fo:block>Amount <fo:inline formVrn='amount'>5</fo:inline></fo:block>"
        "<fo:block formVrn='group'>Code <fo:inline formVrn='code'>ab</fo:inline></fo:block>");
    ASSERT_TRUE(LoadModel(form, true));
    doc->SetEditState(true);
    FormElementPtr field = Field(c.field);
    Type(field.get(), c.typed);
    ASSERT_TRUE(doc->ChangeFormField(field.get(), false));
    // Searched for as an element rather than as a control, because the group's binding sits on a
    // block around its field.
    const std::string path = std::string("//*[@formVrn='") + c.errorField + "']";
    IXMLDOMNodePtr marked = SelectSingle(doc->dom, Wide(path).c_str());
    ASSERT_TRUE(marked);
    // An element counts as marked when formVrnerror is present with a text; a missing and an empty
    // attribute both mean no error.
    EXPECT_EQ(!AttributeText(marked, u"formVrnerror").empty(), c.error);
}

// Traced through the constraints: 200 is not below 100; "ten" is no xs:integer; with a limit of 3
// the untouched amount of 5 is too large; "abcdef" makes the group's text 6 characters long, over
// its bound. The amount reads only the limit, so a new code leaves its verdict alone.
INSTANTIATE_TEST_SUITE_P(
    Checks, RecheckTest,
    ::testing::Values(
        RecheckCase{"TheChangedFieldsOwnConstraint", "limit", u"200", "limit", true},
        RecheckCase{"TheChangedFieldsOwnType", "limit", u"ten", "limit", true},
        RecheckCase{"AConstraintReadingTheChangedField", "limit", u"3", "amount", true},
        RecheckCase{"AConstraintOnTheElementAroundIt", "code", u"abcdef", "group", true},
        RecheckCase{"AnUnrelatedFieldKeepsItsVerdict", "code", u"abcdef", "amount", false}),
    [](const ::testing::TestParamInfo<RecheckCase>& info) { return std::string(info.param.name); });

// A check that reads only its own node runs again when that node's value is not the one it
// last checked: after the change of its field, after a write into the instance, and for
// each of two bindings of one node.
TEST_F(DataChangesTest, AnOwnNodeCheckFollowsTheValueItChecks) {
    const std::string form =
        ModelForm("<data><n>7</n><other>a</other></data>",
                  "<fm:bind Id='lo' nodeset='/data/n' constraint='. &gt; 5'/>"
                  "<fm:bind Id='hi' nodeset='/data/n' constraint='. &lt; 10'/>"
                  "<fm:bind Id='other' nodeset='/data/other'/>",
                  "<fo:block>N <fo:inline formVrn='lo'>7</fo:inline></fo:block>"
                  "<fo:block>Other <fo:inline formVrn='other'>a</fo:inline></fo:block>");
    ASSERT_TRUE(LoadModel(form, true));
    doc->SetEditState(true);
    // Looks the element up on every call, so the answer is the state after the latest change.
    auto marked = [&] {
        return !AttributeText(Node("//*[@formVrn='lo']"), u"formVrnerror").empty();
    };
    auto change = [&](const char* name, const char16_t* value) {
        FormElementPtr field = Field(name);
        Type(field.get(), value);
        return doc->ChangeFormField(field.get(), false);
    };
    ASSERT_TRUE(change("lo", u"20")); // too high for the second binding of the node
    EXPECT_TRUE(marked());
    // 8 satisfies both bindings, so the mark set by the 20 has to go again; a verdict that was
    // only ever added to would fail here.
    ASSERT_TRUE(change("lo", u"8"));
    EXPECT_FALSE(marked());
    ASSERT_TRUE(change("other", u"b")); // nothing of n changed: it stays as checked
    EXPECT_FALSE(marked());
    // This write passes by ChangeFormField, so no check runs for it yet. The change of the
    // unrelated field below starts one, and it must see that n is now 12 and no longer the 8 it
    // last checked.
    SetFirstTextValue(InstanceNode("/data/n"), u"12"); // too high, behind the model's back
    ASSERT_TRUE(change("other", u"c"));
    EXPECT_TRUE(marked());
}

// What a field change sets going: the recalculation (when the binding takes part in a
// dependency and the form recalculates at once), the check and the controls' binding.
struct ChangeEffect {
    const char* name;
    const char* formParams; // attributes of fm:formparams
    const char* field;
    const char16_t* typed;
    // Handed to ChangeFormField as its second argument. When true, the data is still recalculated
    // and checked, but the controls go on showing their old text.
    bool withoutRefresh;
    const char* full;  // the calculated full name's data afterwards
    const char* shown; // what the full name's field shows afterwards
    bool ageChecked;   // the age's state has its type error afterwards
};

inline void PrintTo(const ChangeEffect& c, std::ostream* out) {
    *out << c.name;
}

// Runs on the common form, with each case's attributes added to fm:formparams.
class ChangeEffectTest : public DataChangesTest,
                         public ::testing::WithParamInterface<ChangeEffect> {};

// Needs the recalculation, the checks and the binding of the controls.
TEST_P(ChangeEffectTest, RecalculationCheckAndBindingFollowTheForm) {
    const ChangeEffect& c = GetParam();
    ASSERT_TRUE(LoadModel(Form(c.formParams), true));
    doc->SetEditState(true); // the form is being filled in
    // An age that fails its type: the check marks it once it runs.
    Model()->InstanceRoot();
    // Written straight into the instance, so no check has seen it yet. The error flag on the age
    // then tells whether the change of the other field started the checks.
    SetFirstTextValue(InstanceNode("/data/age"), u"old");
    FormElementPtr field = Field(c.field);
    Type(field.get(), c.typed);
    EXPECT_TRUE(doc->ChangeFormField(field.get(), c.withoutRefresh));
    // Data and shown text are compared apart because they may rightly differ: without refresh the
    // instance says "Eva Novak" while the field still reads "Jana Novak".
    EXPECT_EQ(Value("/data/full"), c.full);
    doc->SyncTextToDom();
    EXPECT_EQ(Narrow(NodeText(Node("//*[@formVrn='full']"))), c.shown);
    FormElementPtr age = Field("age");
    // A missing state would hide whether a check ran, so it ends the test here instead of being
    // read as "no error".
    const BINDSTATE* state = GetControlBindState(age.get(), false);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ((state->flags & kBindError) != 0, c.ageChecked);
}

// In the first case Eva runs through concat to "Eva Novak" and on into the field. With
// norecalcimmediately neither full nor the age's flag moves, although the first name itself was
// committed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeEffectTest,
    ::testing::Values(ChangeEffect{"ASourceRecalculates", "", "first", u"Eva", false, "Eva Novak",
                                   "Eva Novak", true},
                      // Level -1: no recalculation, the check still runs.
                      ChangeEffect{"AnUnlinkedFieldOnlyChecks", "", "age", u"old2", false,
                                   "Jana Novak", "Jana Novak", true},
                      ChangeEffect{"NoImmediateRecalculationNeitherRecalculatesNorChecks",
                                   "norecalcimmediately='1'", "first", u"Eva", false, "Jana Novak",
                                   "Jana Novak", false},
                      ChangeEffect{"WithoutRefreshTheControlsAreNotBound", "", "first", u"Eva",
                                   true, "Eva Novak", "Jana Novak", true}),
    [](const ::testing::TestParamInfo<ChangeEffect>& info) {
        return std::string(info.param.name);
    });

// ----- random changes against a full rebuild

// The fields as a person sees them: each control's value with its error and required
// marks, and each section copy, in document order.
std::string FieldsPicture(DOC* d) {
    // Gives one line for each field, such as "first=Jana ! *" for one without marks; a row's copy
    // comes before its field, as in "[row] v=1 ! *". Paths and layout stay out, so two forms that
    // were built in different ways can be compared.
    std::string out;
    VisitDescendantElements(d->dom, [&](IXMLDOMNode* node) {
        // The flags report whether the attribute is there at all, so an element with an empty name
        // is still counted, unlike one without the attribute.
        bool field = false, section = false;
        const std::u16string name = AttributeText(node, u"formVrn", &field);
        const std::u16string repe = AttributeText(node, u"formVrnrepe", &section);
        if (section) out += "[" + Narrow(repe) + "] ";
        if (field)
            out += Narrow(name) + "=" + Narrow(NodeText(node)) + " !" +
                   Narrow(AttributeText(node, u"formVrnerror")) + " *" +
                   Narrow(AttributeText(node, u"formVrnpriority")) + "\n";
        // True lets the visit go on to the next element.
        return true;
    });
    return out;
}

// The values press on the form's rules: 149 and 150 lie on both sides of the age's constraint, abc
// is no integer, the empty text and 00.0 are special to the data, and the quotes, < and ]]> must
// survive being written as XML.
std::u16string RandomValue(std::mt19937& random) {
    static const char16_t* const kValues[] = {u"",    u"00.0", u"0",   u"7",           u"149",
                                              u"150", u"abc",  u"Eva", u"a'b\"c<d]]>", u"-3"};
    // The standard fixes the numbers that mt19937 gives for a seed, so a failing seed can be run
    // again and draws the same ones.
    return kValues[random() % std::size(kValues)];
}

// Makes data with no rows up to three, an age that is either valid or no integer, and neither full
// nor count, so that these have to come from the recalculation.
std::u16string RandomData(std::mt19937& random) {
    std::u16string rows;
    // The row count is drawn once, in the loop's start, while each row makes a draw of its own:
    // its v is empty when RandomValue gives the empty text, one of ten choices, and otherwise 5.
    for (unsigned n = random() % 4; n > 0; --n)
        rows +=
            u"<row><v>" + std::u16string(RandomValue(random) == u"" ? u"" : u"5") + u"</v></row>";
    return u"<data><first>F" + std::u16string(1, char16_t(u'a' + random() % 26)) +
           u"</first><last>L</last><age>" + (random() % 2 ? u"44" : u"x") + u"</age><rows>" + rows +
           u"</rows></data>";
}

// Runs 25 random steps for each of four seeds and then loads the resulting data into a fresh copy
// of the form. Both must show the same fields, marks and rows, so a step that updated the form
// only in part is found even if no other test names it.
TEST_F(DataChangesTest, AfterRandomChangesTheFormIsWhatAFullRebuildMakesOfItsData) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(LoadModel(Form(), true));
        doc->SetEditState(true); // the form is being filled in
        std::mt19937 random(seed);
        for (int step = 0; step < 25; ++step) {
            // Two of the eight numbers change a field, one each loads, undoes, redoes and clears,
            // and the remaining two copy or remove a row. The steps' results are not checked: an
            // undo with an empty history or an unchanged value is a legal step that does nothing.
            switch (random() % 8) {
            case 0:
            case 1: {
                const char* names[] = {"first", "last", "age", "v"};
                const char* name = names[random() % 4];
                // Counted at each step, because loads, undo and the row commands change how many v
                // fields there are.
                const int copies = int(
                    SelectAll(doc->dom, Wide("//*[@formVrn='" + std::string(name) + "']").c_str())
                        .size());
                // Loaded data may have no rows and so no v. Leaving here also avoids a modulo by
                // zero in the next line.
                if (copies == 0) break;
                // The draw from 0 to copies - 1 is moved up by one, since Field counts from 1.
                FormElementPtr field = Field(name, 1 + int(random() % unsigned(copies)));
                // A field with this flag is not typed into; the step is spent without a change.
                if (field->HasExternFlag()) break;
                Type(field.get(), RandomValue(random));
                doc->ChangeFormField(field.get(), false);
                break;
            }
            case 2:
                doc->LoadDataIntoModel(NewDomFromTextChecked(RandomData(random).c_str()));
                break;
            case 3:
                doc->Undo();
                break;
            case 4:
                doc->Redo();
                break;
            case 5:
                CleanForm(doc);
                break;
            default: {
                // A row copied after, or removed at, a row the caret stands in.
                const auto rows = SelectAll(doc->dom, u"//*[@formVrn='v']");
                // Without a row there is no place for the caret, and the modulo below would divide
                // by zero.
                if (rows.empty()) break;
                const STRHANDLE path = GetNodeXPath(rows[random() % rows.size()]);
                UndoLayout().placeActive(doc,
                                         MakePosition(path.Text(), 0, PositionRecord::kInside));
                doc->SetRangeSelected(0);
                if (random() % 2)
                    doc->CloneFormSection(true);
                else
                    doc->DeleteFormSection();
                break;
            }
            }
        }
        // Typed text has to be in the DOM before the fields are read from it, and the same is done
        // for the rebuilt form below, so that both are read in the same state.
        doc->SyncTextToDom();
        const std::string fields = FieldsPicture(doc);
        const std::string instance = Canonical(Model()->InstanceRoot());
        // The instance as the random steps left it becomes the input of the rebuild, so any
        // difference comes from the form and not from the data.
        IXMLDOMDocument2Ptr data = NewDomFromNodeChecked(Model()->InstanceRoot());

        // A second document beside doc, built from the same form text and put into the same edit
        // state, since the marks are part of what is compared.
        DOC* rebuilt = owner.Make();
        ASSERT_TRUE(rebuilt->LoadDocument(_variant_t(Expand(Form()).c_str())));
        rebuilt->SetEditState(true);
        ASSERT_TRUE(rebuilt->LoadDataIntoModel(data));
        rebuilt->SyncTextToDom();
        EXPECT_EQ(FieldsPicture(rebuilt), fields);
        // The data has to come through the load unchanged too: recalculating already calculated
        // values must give the same values again.
        EXPECT_EQ(Canonical(rebuilt->dataModel->InstanceRoot()), instance);
        // The document made for this seed is given up before the next seed makes another.
        DocumentHost::Destroy(rebuilt);
    }
}

// ----- loading data

struct Loading {
    // Part of the test's name, as in DataStep.
    const char* name;
    const char* instance; // the instance root as the form stores it
    const char* data;     // the data loaded
    const char* expected; // the instance root's local name and namespace afterwards, or
                          // null when the load is refused
};

inline void PrintTo(const Loading& c, std::ostream* out) {
    *out << c.name;
}

class LoadingTest : public DataModelTest, public ::testing::WithParamInterface<Loading> {};

// Loads a document into an instance and checks either that it arrived in the instance's namespace
// or that nothing at all was touched.
TEST_P(LoadingTest, DataTakesTheInstancesNamespaceOrIsRefused) {
    const Loading& c = GetParam();
    ASSERT_TRUE(LoadModel(ModelForm(c.instance, "<fm:bind Id='a' nodeset='/*/*[1]'/>")));
    ASSERT_NE(Model(), nullptr);
    const std::string before = InstanceXml();
    IXMLDOMDocument2Ptr data = NewDomFromTextChecked(Wide(c.data).c_str());
    // A typing error in the table would otherwise look like a refused load.
    ASSERT_TRUE(DocumentElement(data)) << c.data;
    const bool loaded = doc->LoadDataIntoModel(data);
    IXMLDOMElementPtr root = Model()->InstanceRoot();
    if (c.expected == nullptr) {
        EXPECT_FALSE(loaded);
        // A refusal must come before the first change: the instance is compared as a whole, not
        // just its root.
        EXPECT_EQ(InstanceXml(), before);
        return;
    }
    EXPECT_TRUE(loaded);
    // The name and the URI are joined by a space, so a root without a namespace reads "data " with
    // the space at its end.
    EXPECT_EQ(Narrow(NodeBaseName(root) + u" " + NodeNamespaceUri(root)), c.expected);
    // Changing the namespace must not lose content: in the case with a and b the text is still 23
    // afterwards.
    EXPECT_EQ(Narrow(NodeText(root)), Narrow(NodeText(DocumentElement(data))));
    // Every element of the loaded data is in the instance's namespace.
    for (const IXMLDOMNodePtr& element : SelectAll(root, u"descendant::*"))
        EXPECT_EQ(NodeNamespaceUri(element), NodeNamespaceUri(root)) << Narrow(NodeXml(root));
}

// The URI decides and not the prefix, so p:data fits d:data when both are bound to urn:d. Data
// without a namespace takes on the instance's. Data in a namespace of its own is refused when the
// instance has another one or none, and so is a root with another local name.
INSTANTIATE_TEST_SUITE_P(
    Namespaces, LoadingTest,
    ::testing::Values(
        Loading{"SameNamespace", "<d:data xmlns:d='urn:d'><d:a>1</d:a></d:data>",
                "<p:data xmlns:p='urn:d'><p:a>2</p:a></p:data>", "data urn:d"},
        Loading{"NoNamespaceIntoAPrefixedOne", "<d:data xmlns:d='urn:d'><d:a>1</d:a></d:data>",
                "<data><a>2</a><b>3</b></data>", "data urn:d"},
        Loading{"NoNamespaceIntoADefaultOne", "<data xmlns='urn:d'><a>1</a></data>",
                "<data><a>2</a></data>", "data urn:d"},
        Loading{"NoNamespaceIntoNone", "<data><a>1</a></data>", "<data><a>2</a></data>", "data "},
        Loading{"AnotherLocalName", "<data><a>1</a></data>", "<other><a>2</a></other>", nullptr},
        Loading{"AnotherNamespace", "<d:data xmlns:d='urn:d'><d:a>1</d:a></d:data>",
                "<e:data xmlns:e='urn:e'><e:a>2</e:a></e:data>", nullptr},
        Loading{"APrefixWithoutTheInstancesNamespace", "<data><a>1</a></data>",
                "<e:data xmlns:e='urn:e'><e:a>2</e:a></e:data>", nullptr},
        Loading{"ANamespaceIntoNone", "<data><a>1</a></data>",
                "<data xmlns='urn:e'><a>2</a></data>", nullptr}),
    [](const ::testing::TestParamInfo<Loading>& info) { return std::string(info.param.name); });

// Covers the size of a load and of its undo record; the small bound values beside the bulk show
// whether each direction worked.
TEST_F(DataChangesTest, ATenMegabyteInstanceLoadsAndUndoes) {
    ASSERT_TRUE(LoadModel(Form(), false));
    // Ten megabytes of data no field shows, beside the bound values.
    std::u16string text = u"<data><first>Big</first><rows><row><v>1</v></row><row><v>2</v></row>"
                          u"</rows><bulk>";
    // size() counts UTF-16 units of two bytes, so ten megabytes are 5,242,880 units. An item has
    // 60 of them, which makes about 87,000 items.
    while (text.size() < 10u * 1024 * 1024 / 2)
        text += u"<item><v>0123456789012345678901234567890123456789</v></item>";
    text += u"</bulk></data>";
    IXMLDOMDocument2Ptr data = NewDomFromTextChecked(text.c_str());
    ASSERT_TRUE(DocumentElement(data));
    // The undo below must take back the load, so nothing else is left in the history.
    doc->ClearUndoHistory();
    EXPECT_TRUE(doc->LoadDataIntoModel(data));
    EXPECT_EQ(Value("/data/first"), "Big");
    // Undo has to bring back the old name and also remove the bulk element, which the earlier
    // instance did not have.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Value("/data/first"), "Jana");
    EXPECT_FALSE(InstanceNode("/data/bulk"));
}

// ----- clearing

TEST_F(DataChangesTest, ClearingAModelFormGivesTheDataBackAsTheFormStoresIt) {
    ASSERT_TRUE(LoadModel(Form(), true));
    FormElementPtr first = Field("first");
    Type(first.get(), u"Eva");
    ASSERT_TRUE(doc->ChangeFormField(first.get(), false));
    // Makes sure that there is something to clear; otherwise Jana below could simply be the value
    // that never changed.
    ASSERT_EQ(Value("/data/first"), "Eva");
    CleanForm(doc);
    EXPECT_EQ(Value("/data/first"), "Jana");
    EXPECT_EQ(Narrow(doc->GetUndoText().Text() ? doc->GetUndoText().Text() : u""), "Clear form");
}

// ----- extraction

struct Extraction {
    const char* name;
    const char* formParams; // attributes of fm:formparams
    // Handed to ExtractData as it is; the case that sets it expects the unused declaration of q on
    // the root to stay where it was.
    bool keepNamespaces;
    const char* instance;
    const char* expected; // the data document's XML
};

inline void PrintTo(const Extraction& c, std::ostream* out) {
    *out << c.name;
}

class ExtractionTest : public DataModelTest, public ::testing::WithParamInterface<Extraction> {};

// Compares canonical texts, so the order of attributes, the kind of quotes and <n/> against
// <n></n> make no difference, while an element or attribute too many does.
TEST_P(ExtractionTest, TheDataDocumentLosesItsPlaceholders) {
    const Extraction& c = GetParam();
    std::string form = ModelForm(c.instance, "<fm:bind Id='a' nodeset='/*/*[1]'/>");
    // An empty text leaves the tag as ModelForm wrote it, which is the case without any
    // propdatarelevant.
    if (*c.formParams)
        form.replace(form.find("<fm:formparams>"), 15,
                     std::string("<fm:formparams ") + c.formParams + ">");
    ASSERT_TRUE(LoadModel(form));
    IXMLDOMDocument2Ptr data = doc->ExtractData(c.keepNamespaces);
    ASSERT_TRUE(data);
    EXPECT_EQ(Canonical(data), Canonical(NewDomFromTextChecked(Wide(c.expected).c_str())));
    // Canonical XML drops the XML declaration, so the comparison above cannot see it. It is looked
    // at here as the document's first node.
    IXMLDOMNodePtr first;
    data->get_firstChild(&first);
    EXPECT_EQ(Narrow(NodeName(first)), "xml");
    EXPECT_EQ(Narrow(NodeXml(first)), "<?xml version='1.0'?>");
    // The instance itself keeps everything.
    EXPECT_NE(InstanceXml().find("00.0"), std::string::npos);
}

// Sets near misses beside the real placeholder: only an element whose text is exactly 00.0 is
// emptied, so 0.0 and the 00.0 after a space stay, as does the attribute b in the cases without
// notEmpty.
constexpr char kPlaceholders[] =
    "<data a='' b='00.0' c='x'><n>00.0</n><z>0.0</z><s> 00.0</s><e/><keep>t</keep>"
    "<nest><inner/></nest></data>";

// Without notEmpty, n loses its text but stays as an element, and so does e. With notEmpty the
// attributes a and b go, and so do n, e and inner, while c, z, s and keep have content and stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractionTest,
    ::testing::Values(
        Extraction{"AllData", "", false, kPlaceholders,
                   "<data a='' b='00.0' c='x'><n/><z>0.0</z><s> 00.0</s><e/><keep>t</keep>"
                   "<nest><inner/></nest></data>"},
        Extraction{"OtherRelevance", "propdatarelevant='all'", false, kPlaceholders,
                   "<data a='' b='00.0' c='x'><n/><z>0.0</z><s> 00.0</s><e/><keep>t</keep>"
                   "<nest><inner/></nest></data>"},
        // One pass each: nest, emptied by the element removal, stays.
        Extraction{"NotEmpty", "propdatarelevant='notEmpty'", false, kPlaceholders,
                   "<data c='x'><z>0.0</z><s> 00.0</s><keep>t</keep><nest/></data>"},
        Extraction{"ARootThatBecomesEmptyStays", "propdatarelevant='notEmpty'", false,
                   "<data><n>00.0</n></data>", "<data/>"},
        Extraction{"KeepingNamespaces", "", true,
                   "<d:data xmlns:d='urn:d' xmlns:q='urn:q'><d:n>00.0</d:n><q:m>1</q:m></d:data>",
                   "<d:data xmlns:d='urn:d' xmlns:q='urn:q'><d:n/><q:m>1</q:m></d:data>"}),
    [](const ::testing::TestParamInfo<Extraction>& info) { return std::string(info.param.name); });

// With no model there is no data to give, and the result is a null document for either value of
// the namespace argument.
TEST_F(DataChangesTest, AFormWithoutModelGivesNoData) {
    ASSERT_TRUE(Load(FormText("<fo:block>plain</fo:block>"), false));
    EXPECT_FALSE(doc->ExtractData(false));
    EXPECT_FALSE(doc->ExtractData(true));
}

// A template named dataextract in the form is run over the data, and its output replaces the data
// document: from the whole instance only the first name is left, inside the template's own out
// element.
TEST_F(DataChangesTest, TheDataExtractTemplateShapesTheData) {
    const std::string params =
        "<fm:template name='dataextract'><xsl:stylesheet version='1.0' "
        "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template match='/'>"
        "<out><xsl:value-of select='/data/first'/></out></xsl:template></xsl:stylesheet>"
        "</fm:template>";
    std::string form = Form();
    // 10 is the length of "<fm:model>". The tag is written again after the template, so the
    // template ends up right before the model.
    form.replace(form.find("<fm:model>"), 10, params + "<fm:model>");
    ASSERT_TRUE(LoadModel(form));
    IXMLDOMDocument2Ptr data = doc->ExtractData(false);
    ASSERT_TRUE(data);
    EXPECT_EQ(Narrow(NodeXml(DocumentElement(data))), "<out>Jana</out>");
}

// ----- signers

struct SignerCase {
    // Kept as text because that is what GetSignerColour takes; the table also holds texts that are
    // no number.
    const char* signer;
    LONG signatures;
    // A COLORREF has red in its lowest byte, so 0xD8D8FC is a light red: red FC, green D8, blue
    // D8.
    COLORREF colour;
};

class SignerColourTest : public FormsTest, public ::testing::WithParamInterface<SignerCase> {};

TEST_P(SignerColourTest, TheSignerNumberCountsBackFromTheLastSignature) {
    ASSERT_TRUE(Load(FormText("<fo:block>signed</fo:block>"), false));
    // Set directly, so a plain form can stand for one with any number of signatures.
    doc->signatureCount = GetParam().signatures;
    EXPECT_EQ(doc->GetSignerColour(Wide(GetParam().signer).c_str()), GetParam().colour);
}

// The rows fit a distance of signatures - 1 - signer: 2 of 3 gives 0 and 0xD8D8FC, x of 2 counts
// as signer 0 and gives 1, and 0 of 3 gives 2. A distance of 10, from 1 of 12, has the colour of 0
// again. Distances of -1, 11, 12 and 20 give 0xFCFCD8, as do numbers too long for an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, SignerColourTest,
    ::testing::Values(SignerCase{"0", 3, 0xD8EAFC}, SignerCase{"2", 3, 0xD8D8FC},
                      SignerCase{"3", 3, 0xFCFCD8}, SignerCase{"1", 12, 0xD8D8FC},
                      SignerCase{"0", 12, 0xFCFCD8}, SignerCase{"0", 13, 0xFCFCD8},
                      SignerCase{"", 1, 0xD8D8FC}, SignerCase{"x", 2, 0xFCEAD8},
                      SignerCase{"-1", 1, 0xFCEAD8}, SignerCase{"-20", 1, 0xFCFCD8},
                      SignerCase{"99999999999999999999999", 5, 0xFCFCD8},
                      SignerCase{"-99999999999999999999999", 5, 0xFCFCD8}),
    [](const ::testing::TestParamInfo<SignerCase>& info) {
        std::string name = std::string("Signer") + info.param.signer + "Of" +
                           std::to_string(info.param.signatures);
        // A minus is not allowed in a GoogleTest name, so "-1" of 1 becomes SignerM1Of1. An empty
        // signer simply gives SignerOf1.
        for (char& c : name)
            if (c == '-') c = 'M';
        return name.size() > 40 ? name.substr(0, 12) + "Long" + std::to_string(info.index) : name;
    });

// Zero and negative indexes give an empty text rather than "0" or "-1"; 11 shows that more than
// one digit is written out.
TEST_F(DataChangesTest, TheSignerIndexIsGivenOnlyAboveZero) {
    ASSERT_TRUE(Load(FormText("<fo:block>signed</fo:block>"), false));
    const std::pair<LONG, const char*> cases[] = {{0, ""}, {-1, ""}, {1, "1"}, {11, "11"}};
    for (const auto& [index, text] : cases) {
        doc->signatureDataIndex = index;
        EXPECT_EQ(Narrow(doc->SignerIndexText()), text) << index;
    }
}

} // namespace
