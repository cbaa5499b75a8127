// The style-sheet helpers of the form functions through the XML layer's XSLT processor:
// expressions for a reference node (hostile ones included), and templates run with
// output methods, typed parameters, automation objects, a start mode and an input node,
// under the read policy of the form's style sheets.
#include "core/forms/tests/formsfixture.h"
#include "core/forms/tests/recordedboxes.h"
#include "core/forms/xslfunctions.h"
#include "platform/testing/case_name.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Runs style sheets against small forms built from strings. Sheet wraps templates into a complete
// style sheet, Form stores that as template "t" beside an element "act", and the fixture loads the
// form and calls the helpers with "act" as the starting node. Run goes through RunXsltWithParams,
// which takes its parameters and objects from the children of "act"; Call goes through
// CallXslFunction, which evaluates one expression at a reference node. Tests about file access
// load the form from a folder of their own, since that folder decides what a sheet may read.
std::string Sheet(const std::string& body,
                  const std::string& output = "<xsl:output method='text'/>",
                  const std::string& declarations = "") {
    // The msxsl prefix has to be bound for the script case to be well-formed XML. Excluding the
    // prefixes keeps their declarations off the result elements; otherwise r would carry extra
    // xmlns attributes and the exact text expected of the Xml case would not be found.
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
           "xmlns:fo='{fo}' xmlns:fm='{fm}' xmlns:msxsl='urn:schemas-microsoft-com:xslt' "
           "exclude-result-prefixes='fo fm msxsl'" +
           declarations + ">" + output + body + "</xsl:stylesheet>";
}

// A form with the template "t" whose element "act" has the children given.
std::string Form(const std::string& sheet, const std::string& children = "") {
    // Expected values depend on this layout: there are two fo:block elements, and the text of "b"
    // is "old" followed by the "kept" of its inline, together "oldkept".
    return FormText(
        "<fo:block id='b'>old<fo:inline>kept</fo:inline></fo:block><fo:block id='act'>" + children +
            "</fo:block>",
        "<fm:formparams><fm:template name='t'>" + sheet + "</fm:template></fm:formparams>");
}

// Starts with one empty part, so n separators give n + 1 parts and empty values keep their place:
// "a||b" becomes "a", "" and "b".
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts{""};
    // Both branches of the conditional must have the same type. push_back returns void, so the
    // result of the append is cast to void as well.
    for (char c : text)
        c == '|' ? parts.push_back("") : void(parts.back() += c);
    return parts;
}

} // namespace

class XslFunctionsTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "xslfunctions-XXXXXX").string();
        // mkdtemp creates the folder and writes its unique name over the six X characters in
        // place, so pattern is the real path only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        FormsTest::TearDown();
        // The error code overloads do not throw, and a secret file that a test never made is no
        // failure. That file lies beside the folder, so removing the folder does not reach it.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        fs::remove(folder_.string() + "-secret.xml", ignored);
    }
    // The form saved in the test's folder and opened from there (its style sheets read in
    // that folder).
    bool LoadFromFolder(const std::string& text) {
        // AutomationObjectsByName expects this file name back as the name of the document.
        const fs::path path = folder_ / "form.fo";
        WriteFileBytes(path, Narrow(Expand(text)));
        return Load(path.string());
    }
    // A file beside the test's folder, outside it.
    fs::path Secret() {
        // Shares its leading characters with the folder's path, so a comparison of prefixes alone
        // would count it as inside.
        const fs::path outside = folder_.string() + "-secret.xml";
        WriteFileBytes(outside, "<secret>never read</secret>");
        return outside;
    }
    IXMLDOMNodePtr Act() { return Node("//*[@id='act']"); }
    // Without arguments the input is the whole form and the templates without a mode run.
    std::string Run(const char* input = "", const char* mode = "", const char* modeUri = "") {
        return Narrow(RunXsltWithParams(doc, Act(), u"t", Wide(input), Wide(mode), Wide(modeUri)));
    }
    // The reference is resolved from "act", so "../fo:block[@id='b']" leads to its sibling; an
    // empty one stands for the root element.
    std::string Call(const std::u16string& expression, const char* reference) {
        return Narrow(CallXslFunction(doc, Act(), expression, Wide(reference)));
    }

    fs::path folder_;
    RecordedBoxes boxes_;
};

// ----- CallXslFunction

struct ExpressionCase {
    // Becomes part of the test's name, so it must be unique within its list and consist of letters
    // and digits.
    const char* name;
    std::u16string expression;
    const char* reference;
    std::string value;
};
PRINT_CASE_BY_NAME(ExpressionCase)

class ExpressionCallTest : public XslFunctionsTest,
                           public ::testing::WithParamInterface<ExpressionCase> {};

TEST_P(ExpressionCallTest, GivesTheValueForTheReferenceNode) {
    // The form's own sheet has no templates, so the value can come only from the expression.
    ASSERT_TRUE(Load(Form(Sheet(""))));
    const ExpressionCase& c = GetParam();
    EXPECT_EQ(Call(c.expression, c.reference), c.value);
    // Holds for the failing reference too: its message is returned as the value and not shown in a
    // box.
    EXPECT_TRUE(ShownBoxes().empty());
}

std::u16string Repeated(const std::u16string& part, size_t times, const std::u16string& end) {
    std::u16string text;
    for (size_t i = 0; i < times; ++i)
        text += part;
    return text + end;
}

// MarkupIsText would end a select attribute and open a new instruction if it were pasted into a
// sheet unescaped; it has to come back letter for letter. In the TenKilobytes case each part is a
// literal of the three characters '<' and takes 7 characters of source, so 1500 parts make 10500
// characters of expression and a result 4500 long. The final empty literal follows the last comma,
// which would otherwise be a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ExpressionCallTest,
    ::testing::Values(
        ExpressionCase{"TextOfTheNode", u"string(.)", "../fo:block[@id='b']", "oldkept"},
        ExpressionCase{"FormPrefixes", u"count(fo:inline)", "//fo:block[@id='b']", "1"},
        ExpressionCase{"EmptyReferenceIsTheRootElement", u"name()", "", "fo:root"},
        ExpressionCase{"EmptyExpression", u"", "//fo:block[@id='b']", ""},
        ExpressionCase{"ReferenceSelectsNothing", u"1", "//fo:nothing",
                       "the reference selects no node"},
        ExpressionCase{"Apostrophes", u"concat(\"it's \", \"Jana's\")", "", "it's Jana's"},
        ExpressionCase{"LessThanAndAmpersand", u"concat(string(1 < 2), ' & ', 2 > 1)", "",
                       "true & true"},
        ExpressionCase{"MarkupIsText", u"concat('\"/><xsl:value-of select=\"', 'x')", "",
                       "\"/><xsl:value-of select=\"x"},
        ExpressionCase{"TenKilobytesOfQuotesAndMarkup",
                       u"string-length(concat(" + Repeated(u"\"'<'\", ", 1500, u"''))"), "",
                       "4500"},
        ExpressionCase{"LongLiteral", u"string-length('" + std::u16string(10240, u'a') + u"')", "",
                       "10240"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XslFunctionsTest, AnExpressionTheProcessorRefusesGivesItsMessage) {
    ASSERT_TRUE(Load(Form(Sheet(""))));
    // An open parenthesis, an open literal and an unknown function: the first two break the
    // grammar, the third is well formed but names nothing callable.
    for (const std::u16string& bad : {std::u16string(u"count("), std::u16string(u"'unclosed"),
                                      std::u16string(u"no-such-function(1)")}) {
        const std::string value = Call(bad, "");
        EXPECT_FALSE(value.empty()) << Narrow(bad);
        // The empty reference selects fo:root, so that name in the value would mean content of the
        // form had come back in place of a message.
        EXPECT_EQ(value.find("fo:root"), std::string::npos);
    }
}

TEST_F(XslFunctionsTest, AnExpressionReadsOnlyInTheFormsFolder) {
    const fs::path outside = Secret();
    WriteFileBytes(folder_ / "inside.xml", "<list>inside</list>");
    ASSERT_TRUE(LoadFromFolder(Form(Sheet(""))));
    // Shows that document() works for a relative name in the form's folder, so the refusal that
    // follows is due to the location and not to the function.
    EXPECT_EQ(Call(u"string(document('inside.xml'))", ""), "inside");
    const std::string refused = Call(u"string(document('" + Wide(outside.string()) + u"'))", "");
    EXPECT_EQ(refused.find("never read"), std::string::npos) << refused;
    // The refusal must be visible to the caller as a message, not pass for a file without text.
    EXPECT_FALSE(refused.empty());
}

// ----- RunXsltWithParams

struct OutputCase {
    const char* name;
    std::string output;
    std::string body;
    std::string contains; // empty: the value is empty
};
PRINT_CASE_BY_NAME(OutputCase)

class OutputMethodTest : public XslFunctionsTest,
                         public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputMethodTest, GivesTheOutputOfItsKind) {
    ASSERT_TRUE(Load(Form(Sheet(GetParam().body, GetParam().output))));
    const std::string value = Run();
    // Searching for an empty text succeeds in any value, so the cases that expect nothing need a
    // comparison for equality.
    if (GetParam().contains.empty())
        EXPECT_EQ(value, "");
    else
        EXPECT_NE(value.find(GetParam().contains), std::string::npos) << "[" << value << "]";
}

// A sheet without an output element falls back to the xml method when its result is bare text.
// That result has no element, so the last case gives nothing, just like XmlWithoutAnElement,
// although its template writes a word.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputMethodTest,
    ::testing::Values(
        OutputCase{"Text", "<xsl:output method='text'/>",
                   "<xsl:template match='/'>blocks <xsl:value-of select='count(//fo:block)'/>"
                   "</xsl:template>",
                   "blocks 2"},
        OutputCase{"Html", "<xsl:output method='html'/>",
                   "<xsl:template match='/'><p>para</p></xsl:template>", "<p>para</p>"},
        OutputCase{"Xml", "<xsl:output method='xml'/>",
                   "<xsl:template match='/'><r a='1'><xsl:value-of select='count(//fo:block)'/>"
                   "</r></xsl:template>",
                   "<r a=\"1\">2</r>"},
        OutputCase{"XmlWithoutAnElement", "<xsl:output method='xml'/>", "<xsl:template match='/'/>",
                   ""},
        OutputCase{"WithoutOutputElement", "", "<xsl:template match='/'>text</xsl:template>", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XslFunctionsTest, ParametersOfBothTypesAndTheFixedOnes) {
    // The sheet joins eight values with seven bars, which Split takes apart again. The paths
    // $node/@id and $currentNode/@id and the call name($missing) accept only nodes, so a parameter
    // passed as text would make the whole run fail. The default 'default' shows where no value was
    // passed.
    const std::string sheet = Sheet(
        "<xsl:param name='plain'/><xsl:param name='node'/><xsl:param name='missing'/>"
        "<xsl:param name='odd' select=\"'default'\"/><xsl:param name='empty' "
        "select=\"'default'\"/><xsl:param name='p:spaced'/><xsl:param name='formNodeXPath'/>"
        "<xsl:param name='currentNode'/><xsl:template match='/'><xsl:value-of select=\"concat("
        "$plain, '|', $node/@id, '|', name($missing), '|', $odd, '|', $empty, '|', $p:spaced, '|', "
        "$formNodeXPath, '|', $currentNode/@id)\"/></xsl:template>",
        "<xsl:output method='text'/>", " xmlns:p='urn:p'");
    // The parameter "spaced" is matched by its namespace address: the form gives urn:p without a
    // prefix, while the sheet calls it p:spaced. The entry without a name must not disturb the
    // others.
    ASSERT_TRUE(
        Load(Form(sheet, "<fm:xslparam name='plain' value=\"it's &lt;plain&gt;\"/>"
                         "<fm:xslparam name='node' type='node' value=\"//fo:block[@id='b']\"/>"
                         "<fm:xslparam name='missing' type='node' value='//fo:nothing'/>"
                         "<fm:xslparam name='odd' type='other' value='x'/>"
                         "<fm:xslparam name='empty' type='node' value=''/>"
                         "<fm:xslparam name='spaced' namespaceuri='urn:p' value='in a namespace'/>"
                         "<fm:xslparam value='without a name'/>")));
    const std::vector<std::string> parts = Split(Run());
    ASSERT_EQ(parts.size(), 8u);
    EXPECT_EQ(parts[0], "it's <plain>");
    EXPECT_EQ(parts[1], "b") << "a node parameter is the node";
    EXPECT_EQ(parts[2], "fo:root") << "one that selects nothing is the root element";
    EXPECT_EQ(parts[3], "default") << "another type passes nothing";
    EXPECT_EQ(parts[4], "default") << "a node parameter without a value passes nothing";
    EXPECT_EQ(parts[5], "in a namespace");
    // The path may be spelled in any way, as long as it leads back to the same node in the
    // document.
    EXPECT_EQ(SelectSingle(doc->dom, Wide(parts[6]).c_str()), Act());
    EXPECT_EQ(parts[7], "act");
}

TEST_F(XslFunctionsTest, AutomationObjectsByName) {
    const std::string sheet =
        Sheet("<xsl:template match='/'><xsl:value-of select=\"concat(app:VersionMajor(), '|', "
              "doc:Name())\"/></xsl:template>",
              "<xsl:output method='text'/>", " xmlns:app='urn:app' xmlns:doc='urn:doc'");
    // Each entry ties a namespace address to an object, so app:VersionMajor() reaches the one
    // named application. An unknown object name and an entry without an address are passed over:
    // the run still gives both values and shows no box.
    ASSERT_TRUE(LoadFromFolder(Form(sheet, "<fm:xslobject objuri='urn:app' name='application'/>"
                                           "<fm:xslobject objuri='urn:doc' name='curdocument'/>"
                                           "<fm:xslobject objuri='urn:other' name='other'/>"
                                           "<fm:xslobject name='view'/>")));
    const std::vector<std::string> parts = Split(Run());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "1");
    EXPECT_EQ(parts[1], "form.fo");
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(XslFunctionsTest, StartModeAndInputNode) {
    // All three templates match the root and differ only in mode, so the text tells which one ran.
    // A mode is a qualified name: q:m is a different mode from m, and the caller names it by local
    // name and address.
    const std::string sheet =
        Sheet("<xsl:template match='/'>default <xsl:value-of select='name(*)'/></xsl:template>"
              "<xsl:template match='/' mode='m'>m <xsl:value-of select='name(*)'/></xsl:template>"
              "<xsl:template match='/' mode='q:m' xmlns:q='urn:q'>q:m</xsl:template>");
    ASSERT_TRUE(Load(Form(sheet)));
    EXPECT_EQ(Run(), "default fo:root");
    // The template for the root runs and finds fo:block as its only element, so the chosen input
    // is treated as a document of its own.
    EXPECT_EQ(Run("../fo:block[@id='b']", "m"), "m fo:block");
    EXPECT_EQ(Run("fo:nothing", "m"), "m fo:root")
        << "an input that selects nothing is the whole form";
    EXPECT_EQ(Run("", "m", "urn:q"), "q:m");
}

TEST_F(XslFunctionsTest, AMissingTemplateGivesNothing) {
    ASSERT_TRUE(Load(Form(Sheet("<xsl:template match='/'>x</xsl:template>"))));
    // The form does have a template "t" that writes x, so an empty result also shows that no other
    // template is used instead.
    EXPECT_EQ(Narrow(RunXsltWithParams(doc, Act(), u"none", u"", u"", u"")), "");
    EXPECT_EQ(Narrow(RunXsltWithParams(doc, Act(), u"", u"", u"", u"")), "");
    EXPECT_TRUE(ShownBoxes().empty());
}

struct RefusedCase {
    const char* name;
    std::string sheet;
};
PRINT_CASE_BY_NAME(RefusedCase)

class RefusedTemplateTest : public XslFunctionsTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTemplateTest, GivesNothingAndTellsTheUser) {
    // The file has to exist, otherwise the refusal could simply mean that nothing was found.
    const fs::path outside = Secret();
    std::string sheet = GetParam().sheet;
    // The path differs in each run, so the cases carry the word OUTSIDE, whose 7 characters are
    // replaced here. The search starts again from the front each time and ends only because the
    // path does not contain that word.
    for (size_t at; (at = sheet.find("OUTSIDE")) != std::string::npos;)
        sheet.replace(at, 7, outside.string());
    ASSERT_TRUE(LoadFromFolder(Form(sheet)));
    const std::string before = Narrow(NodeXml(doc->dom));
    EXPECT_EQ(Run(), "");
    // Unlike a missing template, which passes silently, a refused one is reported in a box; the
    // form itself must stay as it was.
    EXPECT_FALSE(ShownBoxes().empty());
    EXPECT_EQ(Narrow(NodeXml(doc->dom)), before);
}

// In the Script case no template calls the function, so the mere presence of a script block is
// enough for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Sheets, RefusedTemplateTest,
    ::testing::Values(
        RefusedCase{"Script", Sheet("<msxsl:script language='JScript'>function f(){}</msxsl:script>"
                                    "<xsl:template match='/'>x</xsl:template>")},
        RefusedCase{"FileOutsideTheFolder",
                    Sheet("<xsl:template match='/'><xsl:value-of select=\"document('OUTSIDE')\"/>"
                          "</xsl:template>")},
        RefusedCase{"ImportOutsideTheFolder",
                    Sheet("<xsl:import href='OUTSIDE'/><xsl:template match='/'>x</xsl:template>")}),
    [](const auto& info) { return std::string(info.param.name); });
