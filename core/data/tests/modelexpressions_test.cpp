// Model expressions through the generated style sheet: results per matched node in
// document order, the decimal format, hostile patterns and expressions, quoted
// expressions handed to the form-expression language.
#include "core/data/modelexpressions.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/foundation/utilities.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Two tables and one single test drive the evaluator and its helper. The expression cases run a
// pattern and an expression over a small instance, and ModelResultTexts turns the result document
// into an optional list: no value for a failed evaluation, an empty list for a pattern without
// matches. The quoted expression takes another way, through a replaceable evaluator that is shared
// state and is swapped for a recording one. The last table calls ReadsOnlyItsNode on the
// expression text alone, without a document.
constexpr const char* kPlainInstance =
    "<data><row n='1'><a>3</a><b>x</b></row><row n='2'><a>4</a><b>y'z</b></row>"
    "<total>7</total><note>not a number</note></data>";
constexpr const char* kNamespacedInstance =
    "<d:data xmlns:d='urn:example:data'><d:row n='1'><d:a>3</d:a></d:row>"
    "<d:row n='2'><d:a>4</d:a></d:row></d:data>";

struct ExpressionCase {
    const char* name;
    const char* instance;
    const char* pattern;
    std::u16string expression;
    // The results in order; nullopt: no result at all.
    std::optional<std::vector<std::string>> expected;
    // Both stay empty for an instance without a namespace; otherwise they name the prefix used in
    // pattern and expression and its URI.
    const char* prefix = "";
    const char* uri = "";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpressionCase. Without it a failing case would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const ExpressionCase& c) {
    return out << c.name;
}

using Texts = std::vector<std::string>;

std::u16string Repeated(const std::u16string& piece, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// SumAndCount compares 3 + 4 - 2 with 7 - 2, both 5. The pattern row|a matches four nodes but
// gives two results, because an a inside a matched row isn't visited. A note that is no number
// formats as 0, not NaN, while 7 div 2 still gives 3.50. The long expression joins 300 pieces of
// ten characters, so a cut would break its syntax or shorten the 3000. In the namespaced case the
// sums are 1 + 3 and 2 + 4.
const ExpressionCase kCases[] = {
    {"DotGivesEachValueInOrder", kPlainInstance, "/data/row/a", u".", Texts{"3", "4"}},
    {"AttributesMatch", kPlainInstance, "/data/row/@n", u". * 10", Texts{"10", "20"}},
    {"RelativePathsAndPredicates", kPlainInstance, "/data/row/b",
     u"concat(../a, '-', ../../row[a > 3]/b)", Texts{"3-y'z", "4-y'z"}},
    {"SumAndCount", kPlainInstance, "/data/total", u"sum(../row/a) - count(../row) = . - 2",
     Texts{"true"}},
    {"NotANumberFormatsAsZero", kPlainInstance, "/data/note", u"format-number(., '#,##0.00')",
     Texts{"0"}},
    {"NumbersStillFormat", kPlainInstance, "/data/total", u"format-number(. div 2, '0.00')",
     Texts{"3.50"}},
    {"NoMatchGivesEmptyResults", kPlainInstance, "/data/missing", u".", Texts{}},
    {"MatchedNodeHidesItsDescendants", kPlainInstance, "row|a", u"name()", Texts{"row", "row"}},
    {"ApostropheInExpression", kPlainInstance, "/data/total", u"concat(., \"'\", 'a\"b')",
     Texts{"7'a\"b"}},
    {"LessThanAndCdataEnd", kPlainInstance, "/data/total", u"concat(. < 8, ']]>', \"<x/>\")",
     Texts{"true]]><x/>"}},
    {"ApostropheInPattern", kPlainInstance, "/data/row[b = \"y'z\"]/a", u".", Texts{"4"}},
    {"LongExpressionIsNotCut", kPlainInstance, "/data/total",
     u"string-length(concat(''" + Repeated(u", 'abcdefghij'", 300) + u"))", Texts{"3000"}},
    {"NamespacedInstance", kNamespacedInstance, "/d:data/d:row/d:a", u"../@n + .", Texts{"4", "6"},
     "d", "urn:example:data"},
    {"ExpressionNotXPath", kPlainInstance, "/data/total", u"1 +", std::nullopt},
    {"UnknownFunction", kPlainInstance, "/data/total", u"no-such-function(.)", std::nullopt},
    {"PatternNotXPath", kPlainInstance, "/data/[", u".", std::nullopt},
    {"MarkupInExpressionIsText", kPlainInstance, "/data/total", u"'/><xsl:value-of select='1",
     std::nullopt},
    {"OnlyOpeningQuote", kPlainInstance, "/data/total", u"\"StrCat(a)", std::nullopt},
    {"EmptyExpression", kPlainInstance, "/data/total", u"", std::nullopt},
    {"NoFileIsRead", kPlainInstance, "/data/total",
     u"concat('[', string(document('/etc/hostname')), ']')", std::nullopt},
};

class ModelExpressionTest : public DataModelTest,
                            public ::testing::WithParamInterface<ExpressionCase> {};

// The results are compared as a whole list, so their number and order count as well as their
// texts.
TEST_P(ModelExpressionTest, GivesTheResultsOfEachMatchedNode) {
    const ExpressionCase& c = GetParam();
    ASSERT_TRUE(LoadModel(FormText("<fo:block>x</fo:block>")));
    IXMLDOMDocument2Ptr instance = LoadDoc(c.instance);
    IXMLDOMElementPtr root = DocumentElement(instance);
    ASSERT_TRUE(root != nullptr);
    IXMLDOMDocument2Ptr result = doc->EvaluateModelExpression(root, Wide(c.pattern), c.expression,
                                                              Wide(c.prefix), Wide(c.uri));
    std::optional<std::vector<std::u16string>> texts = ModelResultTexts(result);
    // A case that expects no result also accepts an empty list, whereas a case with an empty
    // expected list, such as NoMatchGivesEmptyResults, demands that a list be there.
    if (!c.expected) {
        // The message is built only when the expectation fails, and then the list has a first item
        // to show.
        EXPECT_FALSE(texts.has_value() && !texts->empty())
            << "unexpected result " << Utf8Of((*texts)[0]);
        return;
    }
    ASSERT_TRUE(texts.has_value());
    std::vector<std::string> got;
    for (const std::u16string& text : *texts)
        got.push_back(Utf8Of(text));
    EXPECT_EQ(got, *c.expected);
    // The instance is read, never changed.
    EXPECT_EQ(XmlOf(root), XmlOf(DocumentElement(LoadDoc(c.instance))));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelExpressionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the form-expression language was handed.
struct HandedOver {
    // Counted so that the test can tell one hand-over from several or none.
    int calls = 0;
    std::u16string nodeset, expression, prefix, uri;
};
// Kept outside the test because the evaluator is a free function and has no other place to leave
// its arguments.
HandedOver handedOver;

IXMLDOMDocument2Ptr RecordingEvaluator(DOC*, IXMLDOMNode*, const std::u16string& nodeset,
                                       const std::u16string& expression,
                                       const std::u16string& prefix, const std::u16string& uri) {
    // The right side is built before the assignment, so the count goes up by one from its old
    // value while the texts are replaced.
    handedOver = {handedOver.calls + 1, nodeset, expression, prefix, uri};
    // A document of the shape ModelResultTexts reads, with a single result whose text can't come
    // from the instance. Finding it in the outcome shows that the evaluator's answer was passed
    // on.
    return LoadDoc("<results><result>from the form language</result></results>");
}

TEST_F(DataModelTest, QuotedExpressionGoesToTheFormLanguage) {
    ASSERT_TRUE(LoadModel(FormText("<fo:block>x</fo:block>")));
    IXMLDOMElementPtr root = DocumentElement(LoadDoc(kNamespacedInstance));
    const std::u16string expression = u"\"StrCat({a},{b})\"";

    // Until the form language is there, a quoted expression gives no result.
    DataExpressionEvaluator previous = SetDataExpressionEvaluator(nullptr);
    EXPECT_FALSE(ModelResultTexts(
        doc->EvaluateModelExpression(root, u"/d:data", expression, u"d", u"urn:example:data")));

    SetDataExpressionEvaluator(RecordingEvaluator);
    // Cleared just before the call under test, so that the count of 1 belongs to this evaluation.
    handedOver = {};
    auto texts = ModelResultTexts(
        doc->EvaluateModelExpression(root, u"/d:data", expression, u"d", u"urn:example:data"));
    // Put back before the first ASSERT that follows: a failing ASSERT leaves the test at once, and
    // later tests would then run with the recording evaluator.
    SetDataExpressionEvaluator(previous);
    ASSERT_TRUE(texts.has_value());
    ASSERT_EQ(texts->size(), 1u);
    EXPECT_EQ(Utf8Of((*texts)[0]), "from the form language");
    EXPECT_EQ(handedOver.calls, 1);
    EXPECT_TRUE(handedOver.expression == expression); // with its quotes
    EXPECT_TRUE(handedOver.nodeset == u"/d:data");
    EXPECT_TRUE(handedOver.prefix == u"d");
    EXPECT_TRUE(handedOver.uri == u"urn:example:data");
}

// Which expressions the checks may take to read nothing but their own node.
struct OwnNodeCase {
    const char* name;
    std::u16string expression;
    // True is a promise that no other node is read. False promises nothing: self::node() = 1 and
    // .[. > 1] stay on their node and are still expected to be false.
    bool ownNodeOnly;
};

class ReadsOnlyItsNodeTest : public ::testing::TestWithParam<OwnNodeCase> {};

TEST_P(ReadsOnlyItsNodeTest, TellsExpressionsThatReadOtherNodes) {
    EXPECT_EQ(ReadsOnlyItsNode(GetParam().expression), GetParam().ownNodeOnly);
}

// Several pairs differ only by position. The star in ". * 2" multiplies but selects child elements
// in count(*), and div is an operator after an operand but an element name at the start. The dot
// of .5 belongs to a number. number() and string-length() without arguments work on the context
// node, so they count as its own, while position() depends on the surrounding node list. An empty
// expression reads nothing and is true; an unclosed literal is false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsOnlyItsNodeTest,
    ::testing::Values(
        OwnNodeCase{"Comparison", u". < 100000", true},
        OwnNodeCase{"Arithmetic", u"(. * 2 - 1) div 3 mod 2 != 0.5 and . >= .5", true},
        OwnNodeCase{"StringFunctions",
                    u"string-length(normalize-space(.)) < 4 or starts-with(., 'a\"b')", true},
        OwnNodeCase{"FunctionsOfTheContextNode", u"number() > 0 and string-length() = 3", true},
        OwnNodeCase{"Empty", u"", true}, OwnNodeCase{"AnAbsolutePath", u". < /data/limit", false},
        OwnNodeCase{"TheParent", u"../limit > .", false},
        OwnNodeCase{"AChild", u"code != ''", false}, OwnNodeCase{"AnAttribute", u"@max > .", false},
        OwnNodeCase{"AnyElementRatherThanMultiplication", u"count(*) > 0", false},
        OwnNodeCase{"APositionFunction", u"position() = 1", false},
        OwnNodeCase{"AVariable", u"$x = .", false}, OwnNodeCase{"APredicate", u".[. > 1]", false},
        OwnNodeCase{"AnAxis", u"self::node() = 1", false},
        OwnNodeCase{"APrefixedFunction", u"ex:f(.)", false},
        OwnNodeCase{"AnOperatorNameAsAnElement", u"div > 1", false},
        OwnNodeCase{"AnUnclosedLiteral", u". = 'abc", false},
        OwnNodeCase{"TheFormLanguage", u"\"StrLen({a})\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
