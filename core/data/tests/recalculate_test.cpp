// Recalculation and checks of a model form through the real style sheets and schemas:
// calculated values, read-only and required bits, type errors with their texts,
// constraints with their comments, the empty number text, and hostile bindings.
#include "core/data/recalculate.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"

#include <string>

namespace {

// The amounts come to 2 * 3.5 = 7 and 1 * 10 = 10, so the total is 17. That lies between the
// limits 10 and 20 of the discount binding, which therefore starts neither read-only nor required.
constexpr const char* kOrder =
    "<order><item><qty>2</qty><price>3.5</price><amount/></item>"
    "<item><qty>1</qty><price>10</price><amount/></item>"
    "<total/><discount>0</discount><note>n</note><code>00.0</code><label>00.0</label></order>";

// Each depends lists the Ids of other bindings, separated by bars. They form the chain qty and
// price, amount, total, then discount and note. The expression of note holds an apostrophe, a
// less-than sign and the end mark of a CDATA section, which must all survive the way through the
// style sheet.
constexpr const char* kOrderBinds =
    "<fm:bind Id='qty' nodeset='/order/item/qty' type='xs:integer'/>"
    "<fm:bind Id='price' nodeset='/order/item/price' type='xs:decimal'/>"
    "<fm:bind Id='amount' nodeset='/order/item/amount' calculate='../qty * ../price' "
    "depends='qty|price'/>"
    "<fm:bind Id='total' nodeset='/order/total' calculate='sum(../item/amount)' "
    "depends='amount'/>"
    "<fm:bind Id='discount' nodeset='/order/discount' readonly='../total &lt; 10' "
    "required='../total &gt; 20' depends='total' constraint='. &lt;= ../total' "
    "constraintcomment='Too much discount'/>"
    "<fm:bind Id='note' nodeset='/order/note' calculate='concat(../total, \"&apos;&lt;]]&gt;\")' "
    "readonly='false()' depends='total'/>"
    "<fm:bind Id='code' nodeset='/order/code' type='xs:decimal'/>"
    "<fm:bind Id='label' nodeset='/order/label' type='xs:string'/>";

// Only discount and total have controls, so a change of amount or note has none to queue.
constexpr const char* kOrderFlow =
    "<fo:block><fo:inline formVrn='discount'>d</fo:inline><fo:inline formVrn='total'>t</fo:inline>"
    "</fo:block>";

// Expected messages are fetched by key, so the tests do not depend on their wording.
std::string UI(const char* key) {
    return Utf8Of(GetUIString(key));
}

class RecalculateTest : public DataModelTest {
protected:
    std::string Value(const char* path) { return Utf8Of(GetDataNodeValue(InstanceNode(path))); }
    // SetDataNodeValue returns false when the value is already there, so callers must pass a
    // different one. A failed ASSERT leaves only this helper, and the test itself runs on.
    void SetValue(const char* path, const char* value) {
        ASSERT_TRUE(SetDataNodeValue(InstanceNode(path), Utf16Of(value))) << path;
    }
    // A missing state gives 0, which would satisfy a check that a bit is clear. The EXPECT in here
    // makes such a test fail all the same.
    DWORD Flags(const char* path) {
        BINDSTATE* state = State(path);
        EXPECT_TRUE(state != nullptr) << path;
        return state ? state->flags : 0;
    }
    // "(no state)" differs from an empty error text, so a node without a binding state cannot pass
    // for one without an error.
    std::string Error(const char* path) {
        BINDSTATE* state = State(path);
        return state ? Utf8Of(state->errorText) : "(no state)";
    }
    // Loading binds the form and so puts it in data-model mode, where only form filling
    // recalculates and every changed calculated value queues its control. These tests
    // drive the model as its build does, before that first binding.
    void BeforeFirstBinding() { doc->SetStatusBits(kStatusDataModelMode, false); }
    // The formVrn values of the queued controls, in order.
    std::string Queued() {
        std::string out;
        // Repeated entries are kept, so the text also shows how often a control was queued.
        for (const IXMLDOMElementPtr& control : Model()->refreshQueue)
            out += "[" + Utf8Of(AttributeText(control, u"formVrn")) + "]";
        return out;
    }
};

TEST_F(RecalculateTest, CalculatesInDependencyOrder) {
    ASSERT_TRUE(LoadModel(ModelForm(kOrder, kOrderBinds, kOrderFlow)));
    ASSERT_TRUE(Model() != nullptr);
    BeforeFirstBinding();
    // No Recalculate has been called yet: these values come from loading the form.
    EXPECT_EQ(Value("/order/item[1]/amount"), "7");
    EXPECT_EQ(Value("/order/item[2]/amount"), "10");
    EXPECT_EQ(Value("/order/total"), "17");
    EXPECT_EQ(Value("/order/note"), "17'<]]>");
    // Calculated nodes are read-only unless their readonly says otherwise.
    EXPECT_TRUE(Flags("/order/item[2]/amount") & kBindReadOnly);
    EXPECT_TRUE(Flags("/order/total") & kBindReadOnly);
    // A calculate alone would make note read-only, but its readonly='false()' takes precedence.
    EXPECT_FALSE(Flags("/order/note") & kBindReadOnly);

    // One changed quantity has to travel the whole chain in a single pass: 5 * 10 = 50, then 7 +
    // 50 = 57, then the note built from the total.
    SetValue("/order/item[2]/qty", "5");
    doc->Recalculate();
    EXPECT_EQ(Value("/order/item[2]/amount"), "50");
    EXPECT_EQ(Value("/order/total"), "57");
    EXPECT_EQ(Value("/order/note"), "57'<]]>");
}

TEST_F(RecalculateTest, ReadOnlyAndRequiredFollowTheirExpressions) {
    ASSERT_TRUE(LoadModel(ModelForm(kOrder, kOrderBinds, kOrderFlow)));
    ASSERT_TRUE(Model() != nullptr);
    BeforeFirstBinding();
    // With a total of 17 both expressions, below 10 and above 20, are false.
    DWORD flags = Flags("/order/discount");
    EXPECT_FALSE(flags & kBindReadOnly);
    EXPECT_FALSE(flags & kBindRequired);
    Model()->refreshQueue.clear();
    // Loading may have left these bits set. They are cleared together with the queue, so that what
    // is seen afterwards comes from the next pass.
    State("/order/discount")->flags &= ~(kBindRefreshPending | kBindRequiredChanged);

    // total 57: required; the control is queued.
    SetValue("/order/item[2]/qty", "5");
    doc->Recalculate();
    flags = Flags("/order/discount");
    EXPECT_TRUE(flags & kBindRequired);
    EXPECT_TRUE(flags & kBindRequiredChanged);
    EXPECT_FALSE(flags & kBindReadOnly);
    // The total has a control too and has changed from 17 to 57, but outside data-model mode a
    // changed value does not queue it. Only the new required bit queues a control.
    EXPECT_EQ(Queued(), "[discount]");

    // total 7: read-only, no longer required.
    Model()->refreshQueue.clear();
    // The second amount becomes 0, so the total falls to 7 and both verdicts on the discount turn
    // round in the same pass.
    SetValue("/order/item[2]/qty", "0");
    doc->Recalculate();
    flags = Flags("/order/discount");
    EXPECT_TRUE(flags & kBindReadOnly);
    EXPECT_TRUE(flags & kBindRefreshPending);
    EXPECT_FALSE(flags & kBindRequired);
    // Two bits changed, so the control stands in the queue twice; duplicates are not merged.
    EXPECT_EQ(Queued(), "[discount][discount]");

    // A verdict equal to the bits changes nothing and queues nothing.
    Model()->refreshQueue.clear();
    // The data is unchanged and the total is still 7, so both verdicts match the stored bits.
    doc->Recalculate();
    EXPECT_EQ(Queued(), "");
}

TEST_F(RecalculateTest, ChecksTypesConstraintsAndTheEmptyNumber) {
    ASSERT_TRUE(LoadModel(ModelForm(kOrder, kOrderBinds, kOrderFlow)));
    ASSERT_TRUE(Model() != nullptr);
    // Loading has already checked the model, so error bits can be read without calling CheckModel.
    EXPECT_FALSE(Flags("/order/item[1]/qty") & kBindError);
    // "00.0" is the empty number: not a decimal, but a fine string.
    EXPECT_TRUE(Flags("/order/code") & kBindError);
    EXPECT_EQ(Error("/order/code"), UI("pattern"));
    EXPECT_FALSE(Flags("/order/label") & kBindError);

    // 2.5 is a decimal but no integer, 100 is above the total of 17, and 12.25 replaces the empty
    // number with a proper decimal. The error bits are read only after CheckModel has run.
    SetValue("/order/item[1]/qty", "2.5");
    SetValue("/order/discount", "100");
    SetValue("/order/code", "12.25");
    doc->CheckModel(false);
    EXPECT_TRUE(Flags("/order/item[1]/qty") & kBindError);
    EXPECT_EQ(Error("/order/item[1]/qty"), UI("pattern"));
    // One binding covers both qty nodes, yet each node has its own state: the error of the first
    // must not show on the second.
    EXPECT_FALSE(Flags("/order/item[2]/qty") & kBindError);
    EXPECT_TRUE(Flags("/order/discount") & kBindError);
    // A failed constraint reports the binding's constraintcomment when it has one.
    EXPECT_EQ(Error("/order/discount"), "Too much discount");
    EXPECT_FALSE(Flags("/order/code") & kBindError);
    EXPECT_TRUE(Flags("/order/code") & kBindErrorChanged);
    EXPECT_EQ(Error("/order/code"), "");

    // Constraint met again, binding without a type: the error goes.
    SetValue("/order/item[1]/qty", "2");
    SetValue("/order/discount", "1");
    doc->CheckModel(false);
    EXPECT_FALSE(Flags("/order/item[1]/qty") & kBindError);
    EXPECT_FALSE(Flags("/order/discount") & kBindError);
    EXPECT_EQ(Error("/order/discount"), "");
}

TEST_F(RecalculateTest, ConstraintWithTypeKeepsTheTypeError) {
    // The text abc fails as a decimal, but its length of 3 meets the constraint below 9; a
    // constraint that holds must not wipe out the type error. The value 5 fails its own
    // constraint, and as that binding has no comment, the general text is used.
    ASSERT_TRUE(LoadModel(ModelForm(
        "<d><v>abc</v><w>5</w></d>",
        "<fm:bind Id='v' nodeset='/d/v' type='xs:decimal' constraint='string-length(.) &lt; 9'/>"
        "<fm:bind Id='w' nodeset='/d/w' constraint='. &gt; 10'/>")));
    ASSERT_TRUE(Model() != nullptr);
    EXPECT_TRUE(Flags("/d/v") & kBindError);
    EXPECT_EQ(Error("/d/v"), UI("pattern"));
    EXPECT_TRUE(Flags("/d/w") & kBindError);
    EXPECT_EQ(Error("/d/w"), UI("ConstraintFailedErrorStr"));
}

TEST_F(RecalculateTest, TypesOfTheFormsSchemaCheckNamespacedData) {
    const std::string schema =
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:shop' "
        "xmlns:s='urn:shop'><xs:simpleType name='code'><xs:restriction base='xs:string'>"
        "<xs:maxLength value='3'/></xs:restriction></xs:simpleType>"
        "<xs:simpleType name='count'><xs:restriction base='xs:integer'>"
        "<xs:minInclusive value='1'/></xs:restriction></xs:simpleType></xs:schema>";
    // The prefix s has to be resolved in the node sets, the type names and the calculation alike,
    // or the bindings would find neither their nodes nor their types.
    ASSERT_TRUE(LoadModel(
        ModelForm("<s:shop xmlns:s='urn:shop'><s:code>ABCD</s:code><s:code>AB</s:code><s:n>0</s:n>"
                  "<s:m>x</s:m><s:sum/></s:shop>",
                  "<fm:bind Id='code' nodeset='/s:shop/s:code' type='s:code'/>"
                  "<fm:bind Id='n' nodeset='/s:shop/s:n' type='s:count'/>"
                  "<fm:bind Id='m' nodeset='/s:shop/s:m' type='s:count'/>"
                  "<fm:bind Id='sum' nodeset='/s:shop/s:sum' calculate='count(../s:code) + ../s:n' "
                  "depends='code|n'/>",
                  "<fo:block/>", schema)));
    ASSERT_TRUE(Model() != nullptr);
    // Two code nodes plus the 0 in n make 2. A value that breaks its type, as n does, still takes
    // part in calculations.
    EXPECT_EQ(Value("/s:shop/s:sum"), "2");
    // ABCD has four characters where three are allowed, while AB fits.
    EXPECT_EQ(Error("/s:shop/s:code[1]"), UI("maxLength"));
    EXPECT_EQ(Error("/s:shop/s:code[2]"), "");
    EXPECT_EQ(Error("/s:shop/s:n"), UI("minInclusive"));
    // m has the same type as n, but x is no integer at all, so the pattern text is reported and
    // not the one for the minimum.
    EXPECT_EQ(Error("/s:shop/s:m"), UI("pattern"));
}

TEST_F(RecalculateTest, NothingIsRecalculatedWhileTheFormIsEditedOutsideFilling) {
    ASSERT_TRUE(LoadModel(ModelForm(kOrder, kOrderBinds, kOrderFlow)));
    ASSERT_TRUE(Model() != nullptr);
    SetValue("/order/item[2]/qty", "5");
    // The mode is set explicitly, so the test does not depend on the state that loading leaves
    // behind.
    doc->SetStatusBits(kStatusDataModelMode, true);
    doc->Recalculate();
    // The quantity of 5 would give 57, so the old 17 proves that the call did nothing.
    EXPECT_EQ(Value("/order/total"), "17");
    doc->SetStatusBits(kStatusDataModelMode, false);
    EXPECT_TRUE(doc->RecalculateAll());
    EXPECT_EQ(Value("/order/total"), "57");
}

// The sample model form: data in no namespace, typed by a schema without a target
// namespace whose types the bindings name without a prefix.
TEST_F(RecalculateTest, TheSampleFormRecalculatesAndChecks) {
    ASSERT_TRUE(LoadModel(SampleForm("stall-fees-model.fo")));
    ASSERT_TRUE(Model() != nullptr);
    // The form must start without errors on these nodes, so that each error found later comes from
    // a value set below.
    for (const char* path : {"/fees/holder", "/fees/email", "/fees/code", "/fees/days",
                             "/fees/rows/item[2]/price", "/fees/discount"})
        EXPECT_FALSE(Flags(path) & kBindError) << path << ": " << Error(path);
    EXPECT_EQ(Value("/fees/total"), "65.5");

    // The values are chosen to break different rules: too many days, a code of the wrong form and
    // a price with three decimals. The discount of 40 stays within the rent.
    SetValue("/fees/rows/item[3]/units", "30");
    SetValue("/fees/days", "20");
    SetValue("/fees/code", "MKT-17");
    SetValue("/fees/rows/item[2]/price", "6.125");
    SetValue("/fees/discount", "40");
    doc->RecalculateAll();
    doc->CheckModel(false);
    EXPECT_EQ(Value("/fees/rows/item[3]/amount"), "36");
    EXPECT_EQ(Value("/fees/goodstotal"), "58.25");
    EXPECT_EQ(Value("/fees/rent"), "250");
    // The total fits 58.25 for goods plus 250 rent less the discount of 40. The 20 days count in
    // the rent although they break their maximum, as checking does not hold back calculation.
    EXPECT_EQ(Value("/fees/total"), "268.25");
    EXPECT_TRUE(Flags("/fees/discount") & kBindRequired);
    EXPECT_EQ(Error("/fees/days"), UI("maxInclusive"));
    EXPECT_EQ(Error("/fees/code"), UI("pattern"));
    EXPECT_EQ(Error("/fees/rows/item[2]/price"), UI("fractionDigits"));
    EXPECT_EQ(Error("/fees/discount"), "");
    // Fewer days lower the rent while the discount stays at 40, so the error moves from the days
    // to the discount. RecalculateAll must come before CheckModel, or the constraint would be
    // compared with the old rent.
    SetValue("/fees/days", "1");
    doc->RecalculateAll();
    doc->CheckModel(false);
    EXPECT_EQ(Error("/fees/days"), "");
    EXPECT_EQ(Error("/fees/discount"), "The discount cannot exceed the rent.");
}

TEST_F(RecalculateTest, AResultIsTrueUnlessItIsFalse) {
    // The expressions give numbers, texts and booleans on purpose. XPath's own conversion would
    // make 0 and an empty text false, and the text 'false' true; the rule tested here differs in
    // all three.
    ASSERT_TRUE(LoadModel(ModelForm(
        "<d><s/><a/><b/><c/><e/></d>",
        "<fm:bind Id='s' nodeset='/d/s'/>"
        "<fm:bind Id='a' nodeset='/d/a' required='1' readonly='0' depends='s'/>"
        "<fm:bind Id='b' nodeset='/d/b' required='string(../none)' readonly='true()' "
        "depends='s'/>"
        "<fm:bind Id='c' nodeset='/d/c' required=\"'false'\" readonly='false()' depends='s'/>"
        "<fm:bind Id='e' nodeset='/d/e' required='1 = 2' readonly=\"'False'\" depends='s'/>")));
    ASSERT_TRUE(Model() != nullptr);
    // Both 1 and 0 count as true, so a readonly of 0 makes the node read-only.
    EXPECT_EQ(Flags("/d/a") & (kBindRequired | kBindReadOnly), kBindRequired | kBindReadOnly);
    // The path ../none selects nothing, so required is an empty text, and that counts as true as
    // well.
    EXPECT_EQ(Flags("/d/b") & (kBindRequired | kBindReadOnly), kBindRequired | kBindReadOnly);
    // The text 'false' and the boolean false() are treated alike.
    EXPECT_EQ(Flags("/d/c") & (kBindRequired | kBindReadOnly), 0u);
    // 1 = 2 is false, but 'False' with a capital is not the word false and so counts as true: case
    // matters.
    EXPECT_EQ(Flags("/d/e") & (kBindRequired | kBindReadOnly), kBindReadOnly);
}

TEST_F(RecalculateTest, ABindingWithoutResultIsSkippedAlone) {
    // The expression (( cannot be parsed. The bindings after it must still be worked out, among
    // them e, which needs the result of c.
    ASSERT_TRUE(
        LoadModel(ModelForm("<d><a>2</a><b/><c/><e/></d>",
                            "<fm:bind Id='a' nodeset='/d/a'/>"
                            "<fm:bind Id='b' nodeset='/d/b' calculate='((' depends='a'/>"
                            "<fm:bind Id='c' nodeset='/d/c' calculate='../a * 3' depends='a'/>"
                            "<fm:bind Id='e' nodeset='/d/e' calculate='../c + 1' depends='c'/>")));
    ASSERT_TRUE(Model() != nullptr);
    EXPECT_EQ(Value("/d/b"), "");
    // A calculated node is normally read-only, but this binding gave no result, so that default is
    // not applied either.
    EXPECT_FALSE(Flags("/d/b") & kBindReadOnly);
    // 2 * 3 gives 6 here, and the next binding adds 1 to reach 7.
    EXPECT_EQ(Value("/d/c"), "6");
    EXPECT_EQ(Value("/d/e"), "7");
}

TEST_F(RecalculateTest, HostileBindingsNeitherBreakNorInject) {
    const std::string longId(1000, 'i');
    // Three Ids or expressions hold quotes, markup or very long text. Unescaped, the calculation
    // of e would close an attribute and open an xsl:value-of that yields 1, if it were copied into
    // a style sheet as it stands.
    ASSERT_TRUE(LoadModel(ModelForm(
        "<d><a>2</a><b/><c/><e/></d>",
        "<fm:bind Id='a' nodeset='/d/a' type='xs:noSuchType'/>"
        "<fm:bind Id='q&apos;&quot;&lt;]]&gt;' nodeset='/d/b' "
        "calculate='concat(&quot;&apos;&quot;, &apos;&quot;&lt;]]&gt;&apos;, ../a)' "
        "readonly='../a &gt; 3' depends='a'/>"
        "<fm:bind Id='" +
            longId +
            "' nodeset='/d/c' calculate='../a + 1' readonly='../a &gt; 3' "
            "depends='a'/>"
            "<fm:bind Id='e' nodeset='/d/e' calculate='&apos;/&gt;&lt;xsl:value-of select=&apos;1' "
            "depends='a'/>",
        "<fo:block><fo:inline formVrn='q&apos;&quot;&lt;]]&gt;'>x</fo:inline><fo:inline formVrn='" +
            longId + "'>y</fo:inline></fo:block>")));
    ASSERT_TRUE(Model() != nullptr);
    BeforeFirstBinding();
    // concat joins an apostrophe, the four marks after it and the value 2 of a, and each character
    // arrives unchanged.
    EXPECT_EQ(Value("/d/b"), "'\"<]]>2");
    EXPECT_EQ(Value("/d/c"), "3");
    // Read as an expression, the text is a string followed by a stray 1, which is not valid XPath.
    // The node stays empty, where working markup would have put a 1.
    EXPECT_EQ(Value("/d/e"), "");
    EXPECT_TRUE(Flags("/d/a") & kBindError);
    // A type that does not exist counts as an error with some message; which one is left open.
    EXPECT_NE(Error("/d/a"), "");

    // Controls are found by their whole Id, whatever it holds.
    SetValue("/d/a", "5");
    Model()->refreshQueue.clear();
    doc->Recalculate();
    EXPECT_EQ(Value("/d/c"), "6");
    // With a at 5 the condition ../a > 3 turns true for both bindings, so each control is queued
    // once for its new read-only bit.
    EXPECT_EQ(Queued(), "[q'\"<]]>][" + longId + "]");
}

TEST(DataNodeValueTest, SetsTextsAndAttributes) {
    IXMLDOMDocument2Ptr dom = LoadDoc("<d a='1'><e/><f>x<g>y</g></f><!--c--></d>");
    IXMLDOMElementPtr root = DocumentElement(dom);
    // Writing the value that is already there reports false, meaning no change.
    EXPECT_FALSE(SetDataNodeValue(Select(root, u"@a"), u"1"));
    EXPECT_TRUE(SetDataNodeValue(Select(root, u"@a"), u"2"));
    EXPECT_TRUE(SetDataNodeValue(Select(root, u"e"), u"new"));
    // Only the text x in front of the child element is replaced; the element g and its text stay.
    EXPECT_TRUE(SetDataNodeValue(Select(root, u"f"), u"z"));
    // A comment is not a data node: it cannot be set, and it reads as empty below.
    EXPECT_FALSE(SetDataNodeValue(Select(root, u"comment()"), u"z"));
    EXPECT_EQ(XmlOf(root), "<d a=\"2\"><e>new</e><f>z<g>y</g></f><!--c--></d>");
    // Reading takes in the text of child elements, so f gives "zy" although "z" was written.
    // Setting and reading are not mirror images for mixed content.
    EXPECT_EQ(Narrow(GetDataNodeValue(Select(root, u"f"))), "zy");
    EXPECT_EQ(Narrow(GetDataNodeValue(Select(root, u"@a"))), "2");
    EXPECT_EQ(Narrow(GetDataNodeValue(Select(root, u"comment()"))), "");
}

} // namespace
