// The expression language against XPath 1.0: seeded random expressions over the functions
// that have an XPath counterpart, with literal texts holding braces, blanks, both quotes
// and non-ASCII letters, are evaluated in the sample form and, translated, by libxml2 on
// the same element. The texts must be equal; a failure names its seed.
#include "core/forms/expressioneval.h"

#include "core/document/tests/loadfixture.h"
#include "core/foundation/utilities.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kExpressions = 10000;
constexpr uint32_t kFirstSeed = 4000;
// The element both evaluate for: the fifth block of the form.
constexpr const char16_t* kContext = u"(//*[local-name()='block'])[5]";

// One random expression written twice: in the form language and in XPath, with the value
// the generator expects of a literal root.
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    // The root: mostly a call, sometimes a literal (whose value is its whole text).
    void Make(std::u16string& expression, std::u16string& xpath) {
        if (Chance(20)) {
            std::u16string value;
            expression = Blanks() + BraceLiteral(value) + Blanks();
            xpath = Quoted(expression);
            return;
        }
        Call(0, expression, xpath);
    }

private:
    bool Chance(int percent) { return int(random_() % 100) < percent; }
    size_t Below(size_t n) { return size_t(random_() % n); }

    // Blanks the parser drops (outside braces).
    std::u16string Blanks() {
        static const char16_t kBlanks[] = {u' ', u'\u00A0', u'\t'};
        std::u16string out;
        while (Chance(25))
            out += kBlanks[Below(3)];
        return out;
    }

    // A name with blanks that the parser drops.
    std::u16string Name(std::u16string_view name) {
        std::u16string out = Blanks();
        for (char16_t c : name) {
            out += c;
            out += Blanks();
        }
        return out;
    }

    // Letters of every kind: quotes, non-ASCII (a surrogate pair among them) and the
    // characters that mean something to the parser outside braces.
    std::u16string Letter(bool braced) {
        static const std::u16string kPlain[] = {u"a", u"Z", u"7", u"'",    u"\"",   u"é",
                                                u"ž", u"ß", u"Ω", u"語",   u"𝒜",    u"}",
                                                u".", u"/", u"-", u"true", u"false"};
        static const std::u16string kBracedOnly[] = {u" ", u"\u00A0", u"\t", u"{",
                                                     u"(", u")",      u","};
        if (braced && Chance(30)) return kBracedOnly[Below(std::size(kBracedOnly))];
        const std::u16string& letter = kPlain[Below(std::size(kPlain))];
        return braced && letter == u"}" ? u"{" : letter; // a '}' would end the braces
    }

    std::u16string BraceLiteral(std::u16string& value) {
        value.clear();
        if (Chance(20))
            value = Chance(50) ? u"true" : u"false";
        else
            for (size_t n = Below(6); n > 0; --n)
                value += Letter(true);
        return u"{" + value + u"}";
    }

    // A literal argument: in braces, or plain (its blanks dropped).
    std::u16string Literal(std::u16string& value) {
        if (Chance(50)) return Blanks() + BraceLiteral(value) + Blanks();
        value.clear();
        std::u16string written = Blanks();
        for (size_t n = 1 + Below(4); n > 0; --n) {
            const std::u16string letter = Letter(false);
            value += letter;
            written += letter + Blanks();
        }
        return written;
    }

    static std::u16string Quoted(const std::u16string& text) {
        if (text.find(u'\'') == std::u16string::npos) return u"'" + text + u"'";
        if (text.find(u'"') == std::u16string::npos) return u"\"" + text + u"\"";
        std::u16string out = u"concat('";
        for (char16_t c : text)
            out += c == u'\'' ? std::u16string(u"', \"'\", '") : std::u16string(1, c);
        return out + u"')";
    }

    static std::u16string Truth(const std::u16string& xpath) {
        return u"(" + xpath + u") = 'true'";
    }

    void Argument(int depth, std::u16string& expression, std::u16string& xpath) {
        if (depth >= 4 || Chance(45)) {
            std::u16string value;
            expression = Literal(value);
            xpath = Quoted(value);
            return;
        }
        Call(depth + 1, expression, xpath);
    }

    void Call(int depth, std::u16string& expression, std::u16string& xpath) {
        static const char16_t* const kNames[] = {u"StrCat", u"StrCmp", u"Not",     u"And",
                                                 u"Or",     u"If",     u"IsEmpty", u"LastParam"};
        const std::u16string name = kNames[Below(std::size(kNames))];
        size_t count = 1;
        if (name == u"StrCmp")
            count = 2;
        else if (name == u"If")
            count = 1 + Below(3);
        else if (name != u"Not" && name != u"IsEmpty")
            count = 1 + Below(4);
        std::vector<std::u16string> args(count);
        expression = Name(name) + u"(";
        for (size_t i = 0; i < count; ++i) {
            std::u16string written;
            Argument(depth, written, args[i]);
            expression += (i ? u"," : u"") + written;
        }
        expression += u")" + Blanks();

        std::u16string joined;
        if (name == u"StrCat") {
            xpath = u"concat(" + args[0] + u", ''";
            for (size_t i = 1; i < count; ++i)
                xpath += u", " + args[i];
            xpath += u")";
        } else if (name == u"StrCmp") {
            xpath = u"string(" + args[0] + u" = " + args[1] + u")";
        } else if (name == u"Not") {
            xpath = u"string(not(" + Truth(args[0]) + u"))";
        } else if (name == u"And" || name == u"Or") {
            xpath = u"string(" + Truth(args[0]);
            for (size_t i = 1; i < count; ++i)
                xpath += (name == u"And" ? u" and " : u" or ") + Truth(args[i]);
            xpath += u")";
        } else if (name == u"If") {
            // The branch whose start position is 1 is whole; the other starts at infinity.
            const std::u16string then = count > 1 ? args[1] : u"''";
            const std::u16string otherwise = count > 2 ? args[2] : u"''";
            xpath = u"concat(substring(" + then + u", 1 div (" + Truth(args[0]) +
                    u")), substring(" + otherwise + u", 1 div not(" + Truth(args[0]) + u")))";
        } else if (name == u"IsEmpty") {
            xpath = u"string(string-length(" + args[0] + u") = 0)";
        } else { // LastParam
            xpath = args[count - 1];
        }
    }

    std::mt19937 random_;
};

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};

} // namespace

class ExpressionDifferential : public LoadTest {};

TEST_F(ExpressionDifferential, RandomExpressionsAgreeWithXPath) {
    const std::string form = Sample("market-stall-application.fo");
    ASSERT_TRUE(Load(_variant_t(Utf16(form).c_str())));
    IXMLDOMNodePtr context = SelectSingle(doc_->dom, kContext);
    ASSERT_TRUE(context != nullptr);

    std::unique_ptr<xmlDoc, XmlDocFree> tree(xmlReadFile(form.c_str(), nullptr, XML_PARSE_NONET));
    ASSERT_TRUE(tree != nullptr);
    std::unique_ptr<xmlXPathContext, XPathContextFree> xpath(xmlXPathNewContext(tree.get()));
    xmlXPathObject* found = xmlXPathEval(BAD_CAST Utf8Of(kContext).c_str(), xpath.get());
    ASSERT_TRUE(found && found->nodesetval && found->nodesetval->nodeNr == 1);
    xmlNode* node = found->nodesetval->nodeTab[0];
    xmlXPathFreeObject(found);
    ASSERT_EQ(Narrow(NodeBaseName(context)), "block");
    ASSERT_STREQ(reinterpret_cast<const char*>(node->name), "block");

    int failures = 0;
    for (uint32_t seed = kFirstSeed; seed < kFirstSeed + kExpressions && failures < 10; ++seed) {
        std::u16string expression, translated;
        Generator(seed).Make(expression, translated);
        const std::string ours = Utf8Of(EvaluateExpression(doc_, context, expression));

        xpath->node = node;
        xmlXPathObject* result = xmlXPathEval(BAD_CAST Utf8Of(translated).c_str(), xpath.get());
        std::string theirs = "(no result)";
        if (result != nullptr) {
            xmlChar* text = xmlXPathCastToString(result);
            theirs = reinterpret_cast<const char*>(text);
            xmlFree(text);
            xmlXPathFreeObject(result);
        }
        if (ours != theirs) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << "\n  expression: " << Utf8Of(expression)
                          << "\n  XPath: " << Utf8Of(translated) << "\n  ours: " << ours
                          << "\n  XPath's: " << theirs;
        }
    }
}
