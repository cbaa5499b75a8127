// The form's parameters, submissions and settings sections as the automation document
// hands them out, and model expressions written in quotes, which the form-expression
// language evaluates node by node.
#include "core/data/modelexpressions.h"
#include "core/data/modelparts.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/document/tests/tracecapture.h"
#include "core/foundation/utilities.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The types zip and phone have names at the top level, while the type inside element a is
// anonymous. A list of the schema's simple types therefore reads "zip|phone" and must pass over
// the nested one.
constexpr const char* kSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:simpleType name='zip'><xs:restriction base='xs:string'/></xs:simpleType>"
    "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:int'/></xs:simpleType>"
    "</xs:element>"
    "<xs:simpleType name='phone'><xs:restriction base='xs:string'/></xs:simpleType>"
    "</xs:schema>";

// Once parsed, the second id is it's "quoted", with both kinds of quote in it. No single pair of
// XPath quotes can enclose such a text, so a lookup that simply pastes the id into an expression
// would not find it.
constexpr const char* kSubmissions =
    "<fm:submit id='first'/><fm:submit id=\"it's &quot;quoted&quot;\"/><fm:submit id='third'/>";

class ModelPartsTest : public DataModelTest {
protected:
    // The instance has three a nodes, holding 1, 2 and nothing, so an expression run over the node
    // set a gives three results.
    bool LoadParts() {
        return LoadModel(ModelForm("<data><a>1</a><a>2</a><a></a></data>", kSubmissions,
                                   "<fo:block>form</fo:block>", kSchema));
    }
    // A null element becomes "(none)", so a submission that is not found can be compared as text,
    // without touching a null pointer.
    std::string Id(const IXMLDOMElementPtr& submit) {
        return submit ? Narrow(AttributeText(submit, u"id")) : "(none)";
    }
};

// When ModelResultTexts gives nothing, the list stays empty, just as for a result document without
// values. Tests that must tell the two apart look at the document pointer instead.
std::vector<std::string> Texts(const IXMLDOMDocument2Ptr& results) {
    std::vector<std::string> texts;
    if (auto values = ModelResultTexts(results))
        for (const std::u16string& value : *values)
            texts.push_back(Utf8Of(value));
    return texts;
}

} // namespace

TEST_F(ModelPartsTest, SimpleTypesAndSubmissions) {
    ASSERT_TRUE(LoadParts());
    EXPECT_EQ(Utf8Of(SchemaSimpleTypes(doc)), "zip|phone");
    ASSERT_TRUE(FindModelElement(doc) != nullptr);
    // Despite its name the function returns a count, and AddSubmission raises it from 3 to 4
    // further down.
    EXPECT_EQ(HasSubmission(doc), 3);
    // Positions count from one: with three submissions 1 and 3 are the ends, and 0 and 4 both fall
    // outside and give null.
    EXPECT_EQ(Id(FindSubmissionByIndex(doc, 1)), "first");
    EXPECT_EQ(Id(FindSubmissionByIndex(doc, 3)), "third");
    EXPECT_EQ(Id(FindSubmissionByIndex(doc, 0)), "(none)");
    EXPECT_EQ(Id(FindSubmissionByIndex(doc, 4)), "(none)");
    // Any id finds exactly its own submission: quotes, apostrophes and long texts included.
    const std::u16string quoted = u"it's \"quoted\"";
    EXPECT_EQ(Id(FindSubmissionById(doc, quoted)), "it's \"quoted\"");
    EXPECT_EQ(Id(FindSubmissionById(doc, u"third")), "third");
    // Between apostrophes in an XPath predicate this id would read as a condition that holds for
    // every submission, and the first would come back. "(none)" shows that it is compared as plain
    // text.
    EXPECT_EQ(Id(FindSubmissionById(doc, u"x' or '1'='1")), "(none)");
    const std::u16string longId(5000, u'z');
    // The long id must be missing before it is added, so that the later hit can only be the new
    // element.
    EXPECT_EQ(Id(FindSubmissionById(doc, longId)), "(none)");
    IXMLDOMElementPtr added = AddSubmission(doc, longId);
    ASSERT_TRUE(added != nullptr);
    EXPECT_EQ(HasSubmission(doc), 4);
    // This compares the elements themselves, not their ids: the lookup must return the very
    // element that AddSubmission handed out.
    EXPECT_TRUE(FindSubmissionById(doc, longId) == added);
}

TEST_F(ModelPartsTest, FormsWithoutParametersGiveNothing) {
    ASSERT_TRUE(LoadModel(FormText("<fo:block>plain</fo:block>")));
    EXPECT_EQ(Utf8Of(SchemaSimpleTypes(doc)), "");
    EXPECT_EQ(HasSubmission(doc), 0);
    EXPECT_TRUE(FindModelElement(doc) == nullptr);
    // AddSubmission does not build a missing model element; without one it gives null.
    EXPECT_TRUE(AddSubmission(doc, u"x") == nullptr);
    EXPECT_EQ(Utf8Of(FormParameter(doc, u"form-id")), "");
    EXPECT_FALSE(SetFormParameter(doc, u"updateurl", u"http://example.org"));
    EXPECT_TRUE(ReadFormSettings(doc, u"print", false) == nullptr);
}

TEST_F(ModelPartsTest, ParametersAreSetAndRemovedCountingAChange) {
    ASSERT_TRUE(LoadParts());
    // The counts are compared only for being different, so a setter may count more than one
    // change.
    const DWORD before = doc->ChangeCount();
    EXPECT_TRUE(SetFormParameter(doc, u"updateurl", u"http://example.org/form.fo"));
    EXPECT_EQ(Utf8Of(FormParameter(doc, u"updateurl")), "http://example.org/form.fo");
    EXPECT_NE(doc->ChangeCount(), before);
    const DWORD afterSet = doc->ChangeCount();
    // An empty value removes the parameter, which then reads as empty, like one that was never
    // there. The moved change count is what shows that the removal was recorded.
    EXPECT_TRUE(SetFormParameter(doc, u"updateurl", u""));
    EXPECT_EQ(Utf8Of(FormParameter(doc, u"updateurl")), "");
    EXPECT_NE(doc->ChangeCount(), afterSet);
    // A parameter name with spaces cannot be an XML name, so the call fails.
    EXPECT_FALSE(SetFormParameter(doc, u"not a name", u"x"));
}

TEST_F(ModelPartsTest, SettingsSectionsAreFoundOrMade) {
    ASSERT_TRUE(LoadParts());
    EXPECT_TRUE(ReadFormSettings(doc, u"print", false) == nullptr);
    // An empty section name asks for the settings element itself, which does not exist yet either.
    EXPECT_TRUE(ReadFormSettings(doc, u"", false) == nullptr);
    // Asking with true makes the section and, where needed, the settings element around it. That
    // is why the empty name finds something below although it gave null above.
    IXMLDOMElementPtr print = ReadFormSettings(doc, u"print", true);
    ASSERT_TRUE(print != nullptr);
    EXPECT_EQ(Narrow(NodeName(print)), "fm:print");
    // A second read must return the element already made, not another of the same name.
    EXPECT_TRUE(ReadFormSettings(doc, u"print", false) == print);
    IXMLDOMElementPtr settings = ReadFormSettings(doc, u"", false);
    ASSERT_TRUE(settings != nullptr);
    EXPECT_EQ(Narrow(NodeName(ParentNode(settings))), "fm:formparams");
    // Even with true, a name that cannot name an element makes nothing.
    EXPECT_TRUE(ReadFormSettings(doc, u"not a name", true) == nullptr);
}

TEST_F(ModelPartsTest, QuotedModelExpressionsRunTheFormLanguageForEveryNode) {
    ASSERT_TRUE(LoadParts());
    IXMLDOMNodePtr instance = Model()->InstanceRoot();
    ASSERT_TRUE(instance != nullptr);
    // The escaped quotes belong to the expression and choose the form language. The default node
    // set a selects three nodes, hence three results in each list below.
    auto evaluate = [&](const std::u16string& expression, const std::u16string& nodes = u"a") {
        return doc->EvaluateModelExpression(instance, nodes, expression, u"", u"");
    };
    using Texts_ = std::vector<std::string>;
    // The bare words a and b are texts here, not paths: the result is "ab" for each node, whatever
    // the node holds.
    EXPECT_EQ(Texts(evaluate(u"\"StrCat(a,b)\"")), (Texts_{"ab", "ab", "ab"}));
    EXPECT_EQ(Texts(evaluate(u"\"Round(2.456,2)\"")), (Texts_{"2.46", "2.46", "2.46"}));
    // The tree is evaluated afresh for every node.
    EXPECT_EQ(Texts(evaluate(u"\"If(IsEmpty(x),e,StrCat(x,y))\"")), (Texts_{"xy", "xy", "xy"}));
    // Functions outside the model's set yield their names, the misspelt aliases too.
    EXPECT_EQ(Texts(evaluate(u"\"Transform(t,x)\"")),
              (Texts_{"Transform", "Transform", "Transform"}));
    EXPECT_EQ(Texts(evaluate(u"\"GetNumSings()\"")),
              (Texts_{"GetNumSings", "GetNumSings", "GetNumSings"}));
    // The correctly spelt name does belong to the set and is really called, giving 0 for this
    // form.
    EXPECT_EQ(Texts(evaluate(u"\"GetNumSigns()\"")), (Texts_{"0", "0", "0"}));
    EXPECT_EQ(Texts(evaluate(u"\"Message-Box(x)\"")),
              (Texts_{"Message-Box", "Message-Box", "Message-Box"}));
    // A literal gives no document; an empty node set the empty results.
    EXPECT_TRUE(evaluate(u"\"abc\"") == nullptr);
    // A call that is never closed gives null, like the literal.
    EXPECT_TRUE(evaluate(u"\"StrCat(a\"") == nullptr);
    // The expression is valid and only the nodes are missing, so the result is a document with an
    // empty root, not null.
    IXMLDOMDocument2Ptr none = evaluate(u"\"StrCat(a,b)\"", u"missing");
    ASSERT_TRUE(none != nullptr);
    EXPECT_EQ(Narrow(NodeXml(DocumentElement(none))), "<results/>");
}

TEST_F(ModelPartsTest, ModelExpressionTracesHideTheirValues) {
    ASSERT_TRUE(LoadParts());
    // The capture has to exist before the evaluation, whose trace pieces it is to hold.
    TraceCapture trace;
    doc->EvaluateModelExpression(Model()->InstanceRoot(), u"a", u"\"StrCat({s3cret},b)\"", u"",
                                 u"");
    bool heardCall = false;
    for (const std::u16string& piece : trace.Posted()) {
        EXPECT_EQ(Utf8Of(piece).find("s3cret"), std::string::npos) << Utf8Of(piece);
        // Both arguments and the result are masked. Without this flag the test would also pass
        // when nothing was traced at all.
        heardCall = heardCall || Utf8Of(piece) == "StrCat(***,***) = '***'";
    }
    EXPECT_TRUE(heardCall);
}

TEST_F(ModelPartsTest, ModelExpressionsLookUpListItemsOfEnumerations) {
    const std::string params =
        "<fm:formparams><fm:enum name='colours'><fm:list><fm:listitem value='r' itemtext='Red'/>"
        "<fm:listitem value='g' itemtext='Green'/></fm:list></fm:enum><fm:model><fm:instance>"
        "<data><c>g</c><c>Red</c><c>x</c></data></fm:instance></fm:model></fm:formparams>";
    ASSERT_TRUE(LoadModel(FormText("<fo:block>form</fo:block>", params)));
    ASSERT_TRUE(Model() != nullptr);
    // The dot stands for each node's own text. g matches a listitem value and gives Green; Red
    // matches no value but an itemtext and gives Red; x matches neither and gives an empty text.
    IXMLDOMDocument2Ptr results = doc->EvaluateModelExpression(
        Model()->InstanceRoot(), u"c", u"\"GetListItemData(colours,.,@itemtext)\"", u"", u"");
    // By value, else by item text; nothing for a value that is neither.
    EXPECT_EQ(Texts(results), (std::vector<std::string>{"Green", "Red", ""}));
    // The misspelt name is not resolved to the real function: it comes back as text, even though
    // these arguments would find an item.
    EXPECT_EQ(
        Texts(doc->EvaluateModelExpression(Model()->InstanceRoot(), u"c",
                                           u"\"GelListItemData(colours,.,@value)\"", u"", u"")),
        (std::vector<std::string>{"GelListItemData", "GelListItemData", "GelListItemData"}));
}
