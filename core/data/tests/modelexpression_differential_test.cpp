// Model expressions against XPath 1.0: seeded random expressions (arithmetic, comparisons,
// sum, count, string functions, relative paths with predicates, literals holding both
// quotes, '<' and "]]>") are evaluated for every node of a binding path through the
// generated style sheet and by libxml2 on the same instance node. The texts must be
// equal; a failure names its seed.
#include "core/data/modelexpressions.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/foundation/utilities.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Each seed yields one case: a Generator draws a binding path, then an expression, from a single
// random stream, so adding or moving a draw changes what a seed stands for. One instance text is
// parsed twice, into a DOM for the model's evaluator and into a libxml2 tree for TheirTexts. Both
// sides give a list with one text per matched node, and the lists are compared as wholes. The test
// body runs once with plain element names and once with prefixed ones, and the generator, the
// instance and the evaluator must agree on that prefix.
constexpr int kExpressions = 1500;
constexpr uint32_t kFirstSeed = 7000;
constexpr const char* kDataUri = "urn:example:differential";

// The instance, its elements under the prefix p ("" for none).
std::string Instance(const std::string& p) {
    // The prefix comes with its colon, which the declaration must not have: "d:" is cut to "d" and
    // gives xmlns:d='...'.
    const std::string declaration =
        p.empty() ? "" : " xmlns:" + p.substr(0, p.size() - 1) + "='" + kDataUri + "'";
    // Only the element names take the prefix. The attributes stay in no namespace, so @n and @k
    // are written alike in both runs.
    auto e = [&](const std::string& name, const std::string& attributes,
                 const std::string& content) {
        return "<" + p + name + attributes + ">" + content + "</" + p + name + ">";
    };
    // The values reach the edges of the conversions: the empty c of row 3 and the x of row 4 are
    // NaN as numbers, and row 4's b has outer and double spaces for normalize-space. The a values
    // add up to 3 - 4 + 0 + 12 = 11, the same as total.
    std::string rows =
        e("row", " n='1' k='a'", e("a", "", "3") + e("b", "", "x y") + e("c", "", "2.5")) +
        e("row", " n='2' k='b'", e("a", "", "-4") + e("b", "", "Ab'c") + e("c", "", "10")) +
        e("row", " n='3' k='c'",
          e("a", "", "0") + e("b", "", "&quot;q&quot; &lt;") + e("c", "", "")) +
        e("row", " n='4' k='d'", e("a", "", "12") + e("b", "", " lead  two ") + e("c", "", "x"));
    // The name is UTF-8 bytes in two literals because a hex escape takes every hex digit that
    // follows: joined, \x98 would also swallow the e of "eho".
    return e("data", declaration,
             rows + e("total", "", "11") +
                 e("name", "",
                   "\xC5\x98"
                   "eho\xC5\x99"));
}

// One random model expression and the binding path it is evaluated for.
class Generator {
public:
    // The prefix is "d:" with its colon, or empty, so that it can be put straight before a name.
    Generator(uint32_t seed, std::string prefix) : random_(seed), p_(std::move(prefix)) {}

    // A binding path, and the XPath that selects the nodes it matches (relative paths
    // match anywhere in the instance).
    std::pair<std::string, std::string> Pattern() {
        const std::string d = "/" + p_ + "data/";
        const std::string patterns[] = {
            d + p_ + "row/" + p_ + "a",
            d + p_ + "row/" + p_ + "b",
            d + p_ + "row/" + p_ + "c",
            d + p_ + "row",
            d + p_ + "row/@n",
            d + p_ + "total",
            d + p_ + "row[@n > 1]/" + p_ + "a",
            d + p_ + "row[" + p_ + "b != '']/" + p_ + "c",
            p_ + "row/" + p_ + "a",
            p_ + "row[last()]/@k",
            "//" + p_ + "b",
            d + p_ + "row/" + p_ + "c|" + d + p_ + "total",
        };
        const std::string& pattern = patterns[Below(std::size(patterns))];
        // A path without a leading slash gets "//" for libxml2, as in "//row/a" for "row/a". The
        // union starts with a slash and goes unchanged.
        return {pattern, pattern[0] == '/' ? pattern : "//" + pattern};
    }

    // Starts at depth 0 with a number, a string, a boolean or a bare path, each equally likely;
    // the bare path leaves the conversion of a node set to text to the two evaluators.
    std::string Expression() {
        switch (Below(4)) {
        case 0:
            return Number(0);
        case 1:
            return String(0);
        case 2:
            return Boolean(0);
        default:
            return Path();
        }
    }

private:
    // The range is 0 to n - 1, and n must not be 0. A plain remainder gives the same draw with
    // each standard library, which the standard distributions don't promise.
    size_t Below(size_t n) { return size_t(random_() % n); }
    bool Chance(int percent) { return int(random_() % 100) < percent; }
    std::string N(const char* name) { return p_ + name; }

    // Relative paths from the bound node, with predicates.
    std::string Path() {
        // The paths fit a child of a row best. From other nodes some select nothing: for total,
        // "../.." is the document node, which has no row child, so the text is empty and the
        // number NaN. The last path leads down from a bound row.
        const std::string paths[] = {
            ".",
            "..",
            "../" + N("a"),
            "../" + N("c"),
            "../@n",
            "../../" + N("total"),
            "../../" + N("row") + "[2]/" + N("a"),
            "../../" + N("row") + "[@n = 3]/" + N("b"),
            "../../" + N("row") + "[" + N("a") + " > 0][1]/" + N("c"),
            "../../" + N("row") + "[last()]/@k",
            "../../" + N("name"),
            "../*[2]",
            N("a"),
        };
        return paths[Below(std::size(paths))];
    }
    std::string NodeSet() {
        // count() and sum() accept nothing but node sets, so these are kept apart from the other
        // operands. As examples, the set with a > 2 holds rows 1 and 4, and the one with Ab'c
        // holds the -4 of row 2.
        const std::string sets[] = {
            "../../" + N("row"),
            "../*",
            "../../" + N("row") + "[" + N("a") + " > 2]",
            "../../" + N("row") + "/" + N("a"),
            "../../" + N("row") + "[@n < 3]/" + N("c"),
            "../../" + N("row") + "/@n",
            "..//text()",
            "../../" + N("row") + "[" + N("b") + " = \"Ab'c\"]/" + N("a"),
        };
        return sets[Below(std::size(sets))];
    }
    // A string literal, with both quotes, '<', "]]>" and non-ASCII letters among its
    // pieces (a concat() where it holds both quotes).
    std::string Literal() {
        static const char* const kPieces[] = {"a", "x",        " ",        "'", "\"",
                                              "<", "]]>",      "&",        "3", ".",
                                              "-", "\xC3\xA9", "\xC5\x99", "y", "Ab"};
        std::string text;
        // Takes zero to four pieces, so the empty literal occurs as well.
        for (size_t n = Below(5); n > 0; --n)
            text += kPieces[Below(std::size(kPieces))];
        // XPath 1.0 has no escape inside a literal: a text with one kind of quote has to be
        // enclosed in the other.
        if (text.find('\'') == std::string::npos) return "'" + text + "'";
        if (text.find('"') == std::string::npos) return "\"" + text + "\"";
        // Each apostrophe closes the running literal, is added as "'" and opens a new one: the
        // text a'" becomes concat('a', "'", '"'). At least one apostrophe is present here, so
        // concat() gets the two or more arguments it requires.
        std::string out = "concat('";
        for (char c : text)
            out += c == '\'' ? std::string("', \"'\", '") : std::string(1, c);
        return out + "')";
    }

    std::string Number(int depth) {
        // Nested calls pass depth + 1 and depth 3 yields only leaves, which ends the recursion
        // shared by Number, String and Boolean.
        if (depth >= 3)
            return Below(2) ? std::to_string(int(Below(20)) - 5) : "number(" + Path() + ")";
        switch (Below(9)) {
        case 0:
            return std::to_string(int(Below(200)) - 50) + (Chance(30) ? ".25" : "");
        case 1:
            return "number(" + Path() + ")";
        case 2:
            return "count(" + NodeSet() + ")";
        case 3:
            return "sum(" + NodeSet() + ")";
        case 4:
            return "string-length(" + String(depth + 1) + ")";
        case 5: {
            static const char* const kOps[] = {" + ", " - ", " * ", " div ", " mod "};
            // The brackets keep the drawn grouping inside a larger expression. The spaces matter
            // too: a hyphen may be part of an XPath name, so a-1 would be read as one name.
            return "(" + Number(depth + 1) + kOps[Below(5)] + Number(depth + 1) + ")";
        }
        case 6: {
            static const char* const kRound[] = {"round", "floor", "ceiling"};
            return std::string(kRound[Below(3)]) + "(" + Number(depth + 1) + ")";
        }
        case 7:
            // A negative operand gives a double sign such as --7, which XPath reads as 7.
            return "-" + Number(depth + 1);
        default:
            return Path();
        }
    }

    std::string String(int depth) {
        if (depth >= 3) return Below(2) ? Literal() : "string(" + Path() + ")";
        switch (Below(10)) {
        case 0:
            return Literal();
        case 1:
            return "string(" + Path() + ")";
        case 2: {
            std::string out = "concat(" + String(depth + 1);
            // One to three further arguments follow the first, two to four in all.
            for (size_t n = 1 + Below(3); n > 0; --n)
                out += ", " + String(depth + 1);
            return out + ")";
        }
        case 3:
            // Start and length can come out negative, fractional or NaN. Positions count from 1,
            // so substring('abcd', 0, 3) keeps positions 1 and 2 and gives "ab".
            return "substring(" + String(depth + 1) + ", " + Number(depth + 1) +
                   (Chance(50) ? ", " + Number(depth + 1) : "") + ")";
        case 4:
            return std::string(Chance(50) ? "substring-before(" : "substring-after(") +
                   String(depth + 1) + ", " + String(depth + 1) + ")";
        case 5:
            // The second list is shorter, so a becomes B, b becomes A, and x and y are dropped: "x
            // y" leaves a single space.
            return "translate(" + String(depth + 1) + ", 'abxy', 'BA')";
        case 6:
            return "normalize-space(" + String(depth + 1) + ")";
        case 7:
            return "string(" + Number(depth + 1) + ")";
        case 8:
            // The two functions differ only in the prefixed run, where an a element is d:a to
            // name() and a to local-name().
            return std::string(Chance(50) ? "name(" : "local-name(") + Path() + ")";
        default:
            return "string(" + Boolean(depth + 1) + ")";
        }
    }

    std::string Boolean(int depth) {
        if (depth >= 3) return Chance(50) ? "true()" : "boolean(" + Path() + ")";
        switch (Below(7)) {
        case 0: {
            static const char* const kCompare[] = {" = ", " != ", " < ", " > ", " <= ", " >= "};
            // No brackets are needed: comparisons bind tighter than "and" and "or", and the other
            // callers enclose the result in a function call. An operand may be a bare path, and
            // then the comparison holds if some node satisfies it.
            return Number(depth + 1) + kCompare[Below(6)] + Number(depth + 1);
        }
        case 1:
            return String(depth + 1) + (Chance(50) ? " = " : " != ") + String(depth + 1);
        case 2:
            return std::string(Chance(50) ? "contains(" : "starts-with(") + String(depth + 1) +
                   ", " + String(depth + 1) + ")";
        case 3:
            return "not(" + Boolean(depth + 1) + ")";
        case 4:
            return "(" + Boolean(depth + 1) + (Chance(50) ? " and " : " or ") + Boolean(depth + 1) +
                   ")";
        case 5:
            return "boolean(" + NodeSet() + ")";
        default:
            // True if some selected node has this text; an empty selection is false even against
            // the empty literal.
            return Path() + " = " + Literal();
        }
    }

    std::mt19937 random_;
    std::string p_;
};

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
// Frees the result and its node list but not the nodes, which belong to the tree.
struct XPathObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
using XPathResult = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

// libxml2's texts: the expression's string value for every node the path selects.
std::vector<std::string> TheirTexts(xmlXPathContext* xpath, xmlDoc* tree,
                                    const std::string& pattern, const std::string& expression) {
    // The context is shared by all seeds and still points at the last node of the previous case.
    xpath->node = reinterpret_cast<xmlNode*>(tree);
    XPathResult nodes(xmlXPathEval(BAD_CAST pattern.c_str(), xpath));
    std::vector<std::string> texts;
    if (!nodes || !nodes->nodesetval) return texts;
    for (int i = 0; i < nodes->nodesetval->nodeNr; ++i) {
        xpath->node = nodes->nodesetval->nodeTab[i];
        XPathResult value(xmlXPathEval(BAD_CAST expression.c_str(), xpath));
        if (!value) {
            // A failed evaluation keeps its place in the list, so the texts after it stay matched
            // to their nodes.
            texts.push_back("(no result)");
            continue;
        }
        // The cast applies XPath's own rules for numbers, booleans and node sets. Its string is
        // allocated by libxml2, so it is copied first and then released with xmlFree.
        xmlChar* text = xmlXPathCastToString(value.get());
        texts.emplace_back(reinterpret_cast<const char*>(text));
        xmlFree(text);
    }
    return texts;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    // The brackets make empty texts and outer spaces visible: an empty text followed by " a"
    // prints as [][ a].
    for (const std::string& text : texts)
        out += "[" + text + "]";
    return out;
}

class ModelExpressionDifferential : public DataModelTest,
                                    public ::testing::WithParamInterface<bool> {};

TEST_P(ModelExpressionDifferential, RandomExpressionsAgreeWithXPath) {
    const bool namespaced = GetParam();
    const std::string prefix = namespaced ? "d:" : "";
    const std::string text = Instance(prefix);
    // The form only supplies a document to evaluate with; the expressions run on the separate
    // instance below.
    ASSERT_TRUE(LoadModel(FormText("<fo:block>x</fo:block>")));
    IXMLDOMDocument2Ptr instance = NewSeparateDom();
    ASSERT_TRUE(LoadSeparateDom(instance, Utf16Of(text).c_str()));
    IXMLDOMElementPtr root = DocumentElement(instance);
    ASSERT_TRUE(root != nullptr);

    std::unique_ptr<xmlDoc, XmlDocFree> tree(
        xmlReadMemory(text.data(), int(text.size()), nullptr, "UTF-8", XML_PARSE_NONET));
    ASSERT_TRUE(tree != nullptr);
    // Declared after the tree so that it is destroyed before it, as the context points into the
    // tree.
    std::unique_ptr<xmlXPathContext, XPathContextFree> xpath(xmlXPathNewContext(tree.get()));
    // XPath looks prefixes up in the context, not in the document, so d:row can't be resolved
    // without this.
    if (namespaced) xmlXPathRegisterNs(xpath.get(), BAD_CAST "d", BAD_CAST kDataUri);

    int failures = 0, compared = 0;
    // Seeds 7000 to 8499, cut short at the tenth difference to keep the report readable.
    for (uint32_t seed = kFirstSeed; seed < kFirstSeed + kExpressions && failures < 10; ++seed) {
        Generator generator(seed, prefix);
        const auto [pattern, selection] = generator.Pattern();
        const std::string expression = generator.Expression();
        const std::vector<std::string> theirs =
            TheirTexts(xpath.get(), tree.get(), selection, expression);

        // The evaluator gets the bare prefix "d", while the generator needs "d:".
        auto texts = ModelResultTexts(doc->EvaluateModelExpression(
            root, Utf16Of(pattern), Utf16Of(expression), namespaced ? u"d" : u"",
            namespaced ? Utf16Of(kDataUri) : u""));
        std::vector<std::string> ours;
        if (texts)
            for (const std::u16string& item : *texts)
                ours.push_back(Utf8Of(item));
        else
            ours.push_back("(no result)");
        ++compared;
        if (ours != theirs) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << "\n  pattern: " << pattern
                          << "\n  expression: " << expression << "\n  ours: " << Joined(ours)
                          << "\n  XPath's: " << Joined(theirs);
        }
    }
    // Shows that the loop went through all seeds instead of stopping early at ten differences.
    EXPECT_EQ(compared, kExpressions);
}

INSTANTIATE_TEST_SUITE_P(Instances, ModelExpressionDifferential, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Namespaced" : "Plain"; });

} // namespace
