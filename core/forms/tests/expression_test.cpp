// The form expression language: parsing, evaluation in the sample application form (with
// and without a data model), what the debug channel hears, stops, the attribute
// expressions the core evaluates, and hostile texts.
#include "core/forms/expressioneval.h"
#include "core/forms/formfunctions.h"

#include "core/document/tests/loadfixture.h"
#include "core/document/tests/tracecapture.h"
#include "core/foundation/utilities.h"
#include "core/foundation/fovocab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A tree as text: a literal as 'text', a call as name[arguments].
std::string Shape(const ExprNode& node) {
    // A literal is a leaf, so this returns before the children are asked for. Quotes inside the
    // text are not escaped, which is enough for the tables below.
    if (node.literal) return "'" + Utf8Of(node.text) + "'";
    std::string out = Utf8Of(node.text) + "[";
    // Recurses one level per nested call, so it suits the short texts of the parser tests. For
    // f(g(x),y) the first child adds g['x'] without a comma and the second adds a comma and 'y',
    // giving f[g['x'],'y'].
    for (size_t i = 0; i < node.Children().size(); ++i)
        out += (i ? "," : "") + Shape(node.Children()[i]);
    return out + "]";
}

// The tree of a text, and what the parser left of it; or the parse error.
std::string Parsed(const std::u16string& expression) {
    // StripExpressionBlanks edits its argument in place, so it works on a copy. The parser
    // therefore sees the text as it is after blanks outside braces are gone.
    std::u16string text = expression;
    StripExpressionBlanks(text);
    size_t cursor = 0;
    try {
        std::string shape = Shape(ParseExpression(text, cursor));
        // The rest is shown only when the cursor is neither the end mark nor at or past the
        // length, so substr gets a valid position. For f(a)g(b) the cursor stops at 4 and the
        // result ends in "rest g(b)".
        if (cursor != kExprEnd && cursor < text.size())
            shape += " rest " + Utf8Of(text.substr(cursor));
        return shape;
    } catch (const PARSEEXPRERROR& error) {
        // Errors come back as ordinary strings with a prefix, so one table can hold good trees and
        // failures side by side.
        return "error " + Utf8Of(error.message);
    }
}

// One row of a table test. The name appears only in failure messages, the text goes in as UTF-16,
// and the expected value is UTF-8 to match what the helpers return.
struct TextCase {
    const char* name;
    std::u16string text;
    std::string expected;
};

} // namespace

// Two rules show up across the rows. Surplus commas add no argument, so f(a,,b) has two, while {}
// does add an empty one. An unfinished call is reported from the start of the innermost open call:
// f(a,g(b complains about g(b, but f(g(x) complains about the outer call because g is closed.
TEST(ExpressionParser, TextsGiveTheirTreesOrTheirErrors) {
    // What is left behind depends on the delimiter. A comma that ends a top-level literal is
    // consumed, so a,b leaves b, while a closing parenthesis stays, so x),y(z) leaves ),y(z).
    const std::vector<TextCase> cases = {
        {"call without arguments", u"f()", "f[]"},
        {"a name alone is a literal", u"f", "'f'"},
        {"open call", u"f(", "error missing ')' in expresion: f("},
        {"open argument list", u"f(a", "error missing ')' in expresion: f(a"},
        {"two commas", u"f(a,,b)", "f['a','b']"},
        {"leading comma", u"f(,a)", "f['a']"},
        {"trailing comma", u"f(a,)", "f['a']"},
        {"braces keep commas and blanks", u"f({a, b},c)", "f['a, b','c']"},
        {"blanks outside braces go", u"f(a b)", "f['ab']"},
        {"unclosed brace", u"{abc", "error mising '}' in parameter {abc"},
        {"unclosed brace in a call", u"f({a)", "error mising '}' in parameter {a)"},
        {"only the first expression", u"f(a)g(b)", "f['a'] rest g(b)"},
        {"top-level literal ends at a comma", u"a,b", "'a' rest b"},
        {"nested calls", u"f(g(h(x)),y)", "f[g[h['x']],'y']"},
        {"missing comma tolerated", u"f(g(x)y)", "f[g['x'],'y']"},
        {"empty braces", u"f({})", "f['']"},
        {"opening brace inside braces", u"f({a{b},c)", "f['a{b','c']"},
        {"unfinished inner call", u"f(a,g(b", "error missing ')' in expresion: g(b"},
        {"unfinished outer call", u"f(g(x)", "error missing ')' in expresion: f(g(x)"},
        {"empty name", u"(a)", "['a']"},
        {"a ')' ends a literal also before a '('", u"f(a)b(c))", "f['a'] rest b(c))"},
        {"a ')' before a ',' ends the literal", u"x),y(z)", "'x' rest ),y(z)"},
        {"numbers and paths are literals", u"f(12.5,//fo:block[1])", "f['12.5','//fo:block[1]']"},
        {"hyphenated names", u"Is-Changed()", "Is-Changed[]"},
        {"non-ASCII text", u"f({žluťoučký kůň},ÿ)", "f['žluťoučký kůň','ÿ']"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Parsed(c.text), c.expected) << c.name;
}

// Braces survive stripping because the parser still needs them to tell where protected text begins
// and ends. Only space, tab and no-break space are tried as blanks; a line feed is kept, so a\nb c
// loses just the space before c.
TEST(ExpressionParser, BlanksGoOutsideBracesOnly) {
    const std::vector<TextCase> cases = {
        {"space, no-break space and tab", u"f( a ,\tb\u00A0)", "f(a,b)"},
        {"inside braces they stay", u"{ a }  b", "{ a }b"},
        {"line breaks stay", u"a\nb c", "a\nbc"},
        {"an unclosed brace keeps the rest", u"x {a b", "x{a b"},
        {"a closing brace alone", u"} a b", "}ab"},
    };
    for (const TextCase& c : cases) {
        // The rows are const and stripping changes its argument, hence the copy.
        std::u16string text = c.text;
        StripExpressionBlanks(text);
        EXPECT_EQ(Utf8Of(text), c.expected) << c.name;
    }
}

// Data expressions differ from form expressions in that the parser is also given a prefix and a
// URI, which must reach the nodes of the tree.
TEST(ExpressionParser, DataExpressionsShareTheGrammarAndCarryTheirContext) {
    // The double quote after the closing parenthesis lies beyond the root call and must not
    // disturb the tree. The blank after the comma is stripped, the one in {b c} is kept.
    std::u16string text = u"StrCat(a, {b c})\"";
    StripExpressionBlanks(text);
    size_t cursor = 0;
    const DataExprNode root = ParseDataExpression(text, cursor, u"fm", u"urn:forms");
    ASSERT_FALSE(root.literal);
    // Fatal on purpose: the lines below index the second child and would read out of bounds if it
    // were absent.
    ASSERT_EQ(root.Children().size(), 2u);
    EXPECT_EQ(Utf8Of(root.Children()[1].text), "b c");
    // The context is looked at on a child here and on the root below, so handing it to the root
    // alone would not pass.
    EXPECT_EQ(Utf8Of(root.Children()[1].context.prefix), "fm");
    EXPECT_EQ(Utf8Of(root.context.uri), "urn:forms");
    std::u16string broken = u"f(a";
    // The first parse has moved the cursor, so it must go back to 0 before another text is parsed
    // with it.
    cursor = 0;
    try {
        ParseDataExpression(broken, cursor, u"fm", u"urn:forms");
        // Reached only when nothing was thrown; without it a parser that accepts the open call
        // would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const PARSEEXPRERROR& error) {
        EXPECT_EQ(Utf8Of(error.message), "missing ')' in expresion: f(a");
    }
}

// Each node is written as a line feed, then blanks, then its text. With a starting depth of 1 the
// root f gets one blank, its children g and y z get two, and x gets three.
TEST(ExpressionParser, DumpWritesOneIndentedLineANode) {
    std::u16string out;
    // The sink holds a reference to the local string, so the earlier sink has to be put back
    // before this test returns.
    PlatformDebugSink previous =
        SetPlatformDebugSink([&](const std::u16string& text) { out += text; });
    // Parsed without stripping first; the one blank stands inside braces, so stripping would
    // change nothing.
    std::u16string text = u"f(g(x),{y z})";
    size_t cursor = 0;
    ParseExpression(text, cursor).Dump(1);
    SetPlatformDebugSink(previous);
    EXPECT_EQ(Utf8Of(out), "\n f\n  g\n   x\n  y z");
}

// The sample application form loaded through the application; expressions run for its
// applicant's name field.
class ExpressionTest : public LoadTest {
protected:
    // The base class has to run first because it provides the document. A fatal failure here makes
    // the test framework skip the test body, so tests can use field_ without checking it.
    void SetUp() override {
        LoadTest::SetUp();
        ASSERT_TRUE(Load(_variant_t(Utf16(Sample("market-stall-application.fo")).c_str())));
        field_ = SelectSingle(doc_->dom, u"//*[@formVrn='name']");
        ASSERT_TRUE(field_ != nullptr);
    }
    // The raw text is passed on, since the evaluator strips blanks itself: in the StrCat row with
    // { stánek} the bare " o" arrives as "o" while the braced blanks remain.
    std::string Evaluate(const std::u16string& expression) {
        return Utf8Of(EvaluateExpression(doc_, field_, expression));
    }
    // The applicant's name field, the context node for each expression run through Evaluate.
    IXMLDOMNodePtr field_;
};

// Failures are values here, not exceptions: a missing argument gives "invalid key" or the
// function's own name, and an outer call goes on with that text. A true Stop is different, as it
// throws away even the "a" already produced in StrCat(a,Stop(true),b). A text whose root is a
// literal comes back untouched, blanks, braces and commas included.
TEST_F(ExpressionTest, ValuesOfTheLanguage) {
    const std::vector<TextCase> cases = {
        {"empty", u"", ""},
        {"a literal gives itself", u"abc", "abc"},
        {"braces included", u"{a,b}", "{a,b}"},
        {"and what follows a comma", u"a,b", "a,b"},
        {"and its blanks", u" a b ", " a b "},
        {"If takes the first branch on true", u"If(true,{yes},StrCat(x,y))", "yes"},
        {"and the second otherwise", u"If(false,{yes},StrCat(x,y))", "xy"},
        {"truth is exactly true", u"If(TRUE,a,b)", "b"},
        {"a missing branch is empty", u"If(false,a)", ""},
        {"If needs its condition", u"If()", "invalid key"},
        {"And stops at false", u"And(true,false,Foo(a,b))", "false"},
        {"And of trues", u"And(true,true)", "true"},
        {"And without arguments", u"And()", "And"},
        {"Or finds a true", u"Or(false,true)", "true"},
        {"Or without a true", u"Or(x,TRUE)", "false"},
        {"Or without arguments", u"Or()", "Or"},
        {"Not of TRUE", u"Not(TRUE)", "true"},
        {"Not of true", u"Not(true)", "false"},
        {"Not without arguments", u"Not()", "Not"},
        {"IsEmpty needs its argument", u"IsEmpty()", "invalid key"},
        {"IsEmpty of braces", u"IsEmpty({})", "true"},
        {"IsEmpty of a word", u"IsEmpty(x)", "false"},
        {"StrCmp equal", u"StrCmp(a,a)", "true"},
        {"StrCmp is case-sensitive", u"StrCmp(a,A)", "false"},
        {"StrCmp of one argument", u"StrCmp(a)", "StrCmp"},
        {"StrCat keeps braced blanks", u"StrCat(a,{ b},c)", "a bc"},
        {"StrCat needs an argument", u"StrCat()", "invalid key"},
        {"LastParam", u"LastParam(a,b,c)", "c"},
        {"LastParam needs an argument", u"LastParam()", "invalid key"},
        {"a failure is the call's value only", u"StrCat(IsEmpty(),x)", "invalid keyx"},
        {"unknown names yield themselves", u"Foo(1,2)", "Foo"},
        {"names are case-sensitive", u"is-changed()", "is-changed"},
        {"a vocabulary word that is no function", u"display(x)", "display"},
        {"Round rounds to units", u"Round(1.5)", "2."},
        {"Stop ends the expression", u"StrCat(a,Stop(true),b)", ""},
        {"Stop of anything else does nothing", u"StrCat(a,Stop(false),b)", "aStopb"},
        {"Stop without a condition", u"Stop()", "Stop"},
        {"a parse error is the value", u"f(a", "missing ')' in expresion: f(a"},
        {"an unclosed brace too", u"StrCat({abc", "mising '}' in parameter {abc"},
        {"unchanged form", u"Is-Changed(x)", "false"},
        {"non-ASCII texts", u"StrCat({Žádost }, o,{ stánek})", "Žádost o stánek"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Evaluate(c.text), c.expected) << c.name;
}

TEST_F(ExpressionTest, WithADataModelTheRefusedFunctionsYieldTheirNames) {
    // This switch alone turns the refusals on. The base fixture's document sees it at once, with
    // no reload.
    later_.calls.hasDataModel = true;
    // A refused call gives its name to the call around it, as an unknown name does. In
    // StrCat(Round(IsEmpty()),x) the inner "invalid key" is dropped with Round's arguments and the
    // result is Roundx.
    const std::vector<TextCase> cases = {
        {"refused", u"Round(1.5)", "Round"},
        {"refused setter", u"SetAttribute(a,b)", "SetAttribute"},
        {"refused, arguments still run", u"StrCat(Round(IsEmpty()),x)", "Roundx"},
        {"allowed", u"StrCat(a,b)", "ab"},
        {"logic", u"If(Not(false),{yes},no)", "yes"},
        {"a name outside the vocabulary", u"Foo(1)", "Foo"},
        {"stop", u"StrCat(a,Stop(true))", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Evaluate(c.text), c.expected) << c.name;
    // With a model, 397, 399, 428, 441 and 454 are accepted and the other codes listed are
    // refused, among them -1 and 80.
    const std::vector<std::pair<int, bool>> codes = {
        {395, false}, {396, false}, {397, true},  {398, false}, {399, true},  {406, false},
        {407, false}, {411, false}, {412, false}, {420, false}, {423, false}, {424, false},
        {428, true},  {431, false}, {439, false}, {441, true},  {443, false}, {454, true},
        {455, false}, {456, false}, {-1, false},  {80, false}};
    for (const auto& [code, allowed] : codes)
        EXPECT_EQ(FormFunctionAllowed(doc_, code), allowed) << code;
    // The same codes again without a model: here the answer is yes for the whole table, even for
    // -1 and 80, so the check restricts nothing until a model is present.
    later_.calls.hasDataModel = false;
    for (const auto& [code, allowed] : codes)
        EXPECT_TRUE(FormFunctionAllowed(doc_, code)) << code;
}

// The same document is asked twice, so the answer must be read from the counter at each evaluation
// and not remembered.
TEST_F(ExpressionTest, IsChangedFollowsTheChangeCounter) {
    EXPECT_EQ(Evaluate(u"Is-Changed()"), "false");
    doc_->BumpChangeCount(false);
    EXPECT_EQ(Evaluate(u"Is-Changed()"), "true");
}

namespace {

// The texts the channel heard, one per post.
std::vector<std::string> Heard(TraceCapture& trace) {
    std::vector<std::string> lines;
    // Reading the posts does not clear them, so a second call returns the earlier lines again
    // along with new ones.
    for (const std::u16string& piece : trace.Posted())
        lines.push_back(Utf8Of(piece));
    return lines;
}

} // namespace

// The trace has the whole expression first and then one line per finished call, inner calls before
// the call that holds them. It also shows that arguments run before If chooses: the result is yes,
// yet the second branch's SendAppEvent and QueryTextDialog are both carried out.
TEST_F(ExpressionTest, TheTraceShowsEveryCallInOrderWithItsValuesHidden) {
    // The text box is cancelled at once.
    PLATFORM_DIALOG_HOOK previous =
        PlatformSetDialogHook([](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    TraceCapture trace;
    EXPECT_EQ(Evaluate(u"If(true,{yes},StrCat(x,SendAppEvent(url,user,{s3cret pass}),"
                       u"QueryTextDialog(PIN)))"),
              "yes");
    // The hook is global, so it is restored before the comparison and does not reach later tests.
    PlatformSetDialogHook(previous);
    const std::vector<std::string> expected = {
        "EvaluateExpresion: If(***,***,StrCat(***,SendAppEvent(***,***,***),QueryTextDialog(***)))",
        "SendAppEvent(***,***,***) = '***'",
        "QueryTextDialog(***) = '***'",
        "StrCat(***,***,***) = '***'",
        "If(***,***,***) = '***'",
    };
    EXPECT_EQ(Heard(trace), expected);
}

// Message-Box is an argument of the refused Round and still runs, so its line comes before the
// refusal. The refusal names the function and leaves out the argument values.
TEST_F(ExpressionTest, RefusedCallsAreTracedAfterTheirArguments) {
    later_.calls.hasDataModel = true;
    TraceCapture trace;
    EXPECT_EQ(Evaluate(u"Round(Message-Box(x))"), "Round");
    const std::vector<std::string> expected = {
        "EvaluateExpresion: Round(Message-Box(***))",
        "Message-Box(***) = '***'",
        "function 'Round' dissabled in data model 2",
    };
    EXPECT_EQ(Heard(trace), expected);
}

TEST_F(ExpressionTest, AStopEndsTheEvaluationBeforeTheCallsAfterIt) {
    TraceCapture trace;
    EXPECT_EQ(Evaluate(u"StrCat(a,Stop(true),Message-Box(b))"), "");
    const std::vector<std::string> heard = Heard(trace);
    // With no lines at all the loop below would check nothing and pass.
    ASSERT_FALSE(heard.empty());
    // The opening line prints the whole expression and so does contain Message-Box(***). Searching
    // for the text with " =" after it matches only the line of a call that was carried out.
    for (const std::string& line : heard)
        EXPECT_EQ(line.find("Message-Box(***) ="), std::string::npos) << line;
}

// The caller gets the message with the offending text in it, while the trace gets the same message
// with that text masked. As there is no tree to print, the opening line is masked whole.
TEST_F(ExpressionTest, ParseErrorsReachTheTraceWithoutTheirText) {
    TraceCapture trace;
    EXPECT_EQ(Evaluate(u"SaveData(url,{s3cret"), "mising '}' in parameter {s3cret");
    const std::vector<std::string> expected = {"EvaluateExpresion: ***",
                                               "mising '}' in parameter ***"};
    EXPECT_EQ(Heard(trace), expected);
    EXPECT_EQ(Evaluate(u""), "");
    EXPECT_EQ(Heard(trace), expected); // an empty expression posts nothing
}

// Attributes are addressed by numeric code, not by name, so the codes are looked up first. The
// third lookup below is for an attribute this test does not set, and it must give an empty text.
TEST_F(ExpressionTest, TheCoreEvaluatesItsAttributesAsExpressions) {
    const int kDefault = FoCodeOfExact(u"formVrndefault");
    const int kDisplay = FoCodeOfExact(u"display");
    IXMLDOMElementPtr field(field_);
    // Nested on purpose: the inner If yields Nováková and the braced blank survives, so StrCat
    // gives Jana Nováková.
    field->setAttribute(_bstr_t(u"formVrndefault"),
                        _variant_t(u"StrCat(Jana,{ },If(true,Nováková,x))"));
    field->setAttribute(_bstr_t(u"display"), _variant_t(u"If(Not(false),{noprint},auto)"));
    EXPECT_EQ(Utf8Of(EvaluateAttributeExpression(doc_, field_, kDisplay)), "noprint");
    EXPECT_EQ(Utf8Of(EvaluateAttributeExpression(doc_, field_, kDefault)), "Jana Nováková");
    EXPECT_EQ(Utf8Of(EvaluateAttributeExpression(doc_, field_, FoCodeOfExact(u"formVrnextern"))),
              "");
    // Clearing the field puts the default's value in.
    EXPECT_TRUE(doc_->ClearFormFields(field_));
    EXPECT_EQ(Utf8Of(NodeText(field_)), "Jana Nováková");
}

namespace {

// The full length is reserved up front, so building texts of a million units does not reallocate
// on the way.
std::u16string Repeat(std::u16string_view piece, size_t count) {
    std::u16string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

constexpr size_t kDeep = 100000;
// That is 1,048,576 UTF-16 units, or 2 MiB in memory at two bytes each.
constexpr size_t kLong = 1u << 20; // units of text

} // namespace

// Nesting of this depth would overflow the stack if parsing or evaluation took a sizeable stack
// frame per level, so changes to either must keep their depth off the call stack.
TEST_F(ExpressionTest, HostileTextsGiveValuesWithoutExhaustingTheStack) {
    // Expected values are UTF-16 here, unlike in TextCase, so the long results are compared
    // without converting them.
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string expected;
    };
    const std::u16string deepCalls = Repeat(u"StrCat(", kDeep) + u"x" + Repeat(u")", kDeep);
    // An odd number of negations, 100,001, turns true into false; an even number would give back
    // the input and could hide calls that were skipped.
    const std::u16string deepNots = Repeat(u"Not(", kDeep + 1) + u"true" + Repeat(u")", kDeep + 1);
    const std::u16string deepOpen = Repeat(u"f(", kDeep);
    // 524,288 pairs of "a," and a last b, so the joined value is 524,289 units long.
    const std::u16string longArguments = u"StrCat(" + Repeat(u"a,", kLong / 2) + u"b)";
    // Shortened to two levels this is f(f(x)a)a. The a after the inner call becomes a further
    // argument without a comma, the last a is left over behind the root call, and the unknown name
    // f is the value.
    const std::u16string closingTail = Repeat(u"f(", kDeep) + u"x" + Repeat(u")a", kDeep);
    const std::vector<Case> cases = {
        {"100,000 nested calls", deepCalls, u"x"},
        {"100,001 negations", deepNots, u"false"},
        {"100,000 unclosed calls", deepOpen, u"missing ')' in expresion: f("},
        {"a 1 MB argument list", longArguments, Repeat(u"a", kLong / 2) + u"b"},
        {"1 MB of opening braces", Repeat(u"{", kLong),
         u"mising '}' in parameter " + Repeat(u"{", kLong)},
        {"1 MB of closing braces", Repeat(u"}", kLong), Repeat(u"}", kLong)},
        {"1 MB of closing parentheses", Repeat(u")", kLong), Repeat(u")", kLong)},
        {"1 MB of opening parentheses", Repeat(u"(", kLong), u"missing ')' in expresion: ("},
        {"calls closed by literals", closingTail, u"f"},
        {"a 1 MB literal", u"StrCat({" + Repeat(u"z", kLong) + u"})", Repeat(u"z", kLong)},
        {"unbalanced braces", u"StrCat({a},{b,c)", u"mising '}' in parameter {b,c)"},
        {"a brace closed twice", u"StrCat({a}},b)", u"a}b"},
    };
    for (const Case& c : cases) {
        const std::u16string value = EvaluateExpression(doc_, field_, c.text);
        // Lengths are compared first because a wrong length says more than a bare mismatch. The
        // texts are compared with == inside EXPECT_TRUE so that a failure prints 80 units and not
        // a megabyte.
        EXPECT_EQ(value.size(), c.expected.size()) << c.name;
        EXPECT_TRUE(value == c.expected) << c.name << ": " << Utf8Of(value.substr(0, 80));
    }
}
