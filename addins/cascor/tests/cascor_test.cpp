/*
 * Checks the importer from outside, by the callbacks it makes. A Recorder hands over a style sheet
 * and logs each call as a short text, Calls runs one import, and the parameterised suite compares
 * the log with the expected list, order included. Further tests cover null input, the debug
 * channel, the entry that takes plain functions, the export table and the growth of parse time
 * with size. The plain callbacks write to globals, which a test has to reset before each
 * measurement or comparison.
 */
#include "addins/cascor/cssimporter.h"
#include "addins/cascor/tests/stylesheets.h"
#include "platform/win32/exports.h"
#include "platform/win32/text_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

// C linkage carries no type, so the linker will not notice when this declaration and the
// definition differ.
extern "C" const PLATFORM_EXPORT_ALIAS* PlatformExportAliasTable();

namespace {

// Records the calls as short texts: "S:text" AppendSelector, "E" EndSelector,
// "P:name" BeginProperty, "kind:text" AddValue.
class Recorder : public cssImporter {
public:
    // Keeps the pointer and not a copy, so the text has to outlive the recorder. It may be null,
    // which stands for an importer without text.
    explicit Recorder(const char* text) : text_(text) {}
    bool AppendSelector(const char* text) override { return Add("S:" + std::string(text)); }
    // No expected list contains "unused" or "source", so a call of this method or of SourceName
    // makes a case fail.
    bool Unused(const void*) override { return Add("unused"); }
    const char* SourceName() override {
        Add("source");
        return "";
    }
    bool BeginProperty(const char* name) override { return Add("P:" + std::string(name)); }
    bool AddValue(int kind, const char* text) override {
        return Add(std::to_string(kind) + ":" + text);
    }
    bool EndSelector() override { return Add("E"); }
    const char* CssText() override {
        // Counted apart from `calls`, so that the expected lists hold only what is reported and
        // Calls can still check that the text is asked for exactly once.
        ++textAsked;
        return text_;
    }

    std::vector<std::string> calls;
    int textAsked = 0;

private:
    bool Add(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }
    const char* text_;
};

std::vector<std::string> Calls(const char* text) {
    Recorder recorder(text);
    // These checks do not stop the test, so the caller still gets the list to compare when one of
    // them fails.
    EXPECT_EQ(cssImport(&recorder), FILEERROR_NONE);
    EXPECT_EQ(recorder.textAsked, 1);
    return recorder.calls;
}

using Calls_ = std::vector<std::string>;

// An empty list means that nothing at all may be reported for the style sheet.
struct Case {
    const char* css;
    Calls_ calls;
};

// What a failing case prints: its style sheet.
void PrintTo(const Case& c, std::ostream* out) {
    *out << '"' << c.css << '"';
}

// The case's number and the letters and digits of its style sheet ("3_A_link_color_blue").
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // Test names must be unique and hold only letters, digits and underscores. The index makes
    // them unique, and each run of other characters shrinks to one underscore: case 7 with "{
    // stray } Q { a: b }" becomes "7_stray_Q_a_b". An empty style sheet leaves just its number.
    std::string name = std::to_string(info.index) + "_";
    for (const char* c = info.param.css; *c && name.size() < 40; ++c) {
        bool plain =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (plain)
            name += *c;
        else if (name.back() != '_')
            name += '_';
    }
    if (name.back() == '_') name.pop_back();
    return name;
}

class CascorCallbacks : public ::testing::TestWithParam<Case> {};

TEST_P(CascorCallbacks, ReportsTheRuleSets) {
    EXPECT_EQ(Calls(GetParam().css), GetParam().calls) << GetParam().css;
}

// The numbers before the colons are the value kinds. Shorthands are expected as their separate
// properties, with defaults for what the style sheet leaves out: "bold 12pt Arial, serif" also
// reports normal for style, variant and line height. A shorthand whose values do not fit together,
// such as "red blue" for background, loses only its declaration, so "S:P" and "E" remain. A syntax
// error such as "x y" loses the whole rule set. A url is not reported as a value, which leaves
// "P:background-image" with nothing behind it.
INSTANTIATE_TEST_SUITE_P(
    Examples, CascorCallbacks,
    ::testing::Values(
        Case{"H1, H2.note { color: red; margin: 0 1pt }",
             {"S:H1", "E", "S:H2.note", "E", "P:color", "308:red", "P:margin", "304:0", "310:1pt"}},
        Case{"P { font: bold 12pt Arial, serif }",
             {"S:P", "E", "P:font-style", "308:normal", "P:font-variant", "308:normal",
              "P:font-weight", "308:bold", "P:font-size", "310:12pt", "P:line-height", "308:normal",
              "P:font-family", "308:Arial", "336:,", "308:serif"}},
        Case{"A:link { color: blue }", {"S:A.link", "E", "P:color", "308:blue"}},
        Case{":visited { x: y }", {"S:A.visited", "E", "P:x", "308:y"}},
        Case{".c:active { x: y }", {"S:c.active", "E", "P:x", "308:y"}},
        Case{"P:first-line { color: red }", {"E", "P:color", "308:red"}},
        Case{"DIV P:first-line { color: red }", {"S:DIV", "E", "P:color", "308:red"}},
        Case{"P EM.x #id .y { a: b }", {"S:P", "S:EM.x", "S:#id", "S:.y", "E", "P:a", "308:b"}},
        Case{"P { background: url(a.gif) no-repeat }",
             {"S:P", "E", "P:background-color", "308:transparent", "P:background-image",
              "P:background-repeat", "308:no-repeat", "P:background-attachment", "308:scroll",
              "P:background-position", "311:0% 0%"}},
        Case{"P { background: top left }",
             {"S:P", "E", "P:background-color", "308:transparent", "P:background-image", "308:none",
              "P:background-repeat", "308:repeat", "P:background-attachment", "308:scroll",
              "P:background-position", "308:top", "308:left"}},
        Case{"P { background: red blue }", {"S:P", "E"}},
        Case{"P { list-style: none }",
             {"S:P", "E", "P:list-style-type", "308:none", "P:list-style-image", "308:none",
              "P:list-style-position", "308:outside"}},
        Case{"P { list-style: none none none }", {"S:P", "E"}},
        Case{"P { border: 1px solid }",
             {"S:P", "E", "P:border-width", "310:1px", "P:border-style", "308:solid"}},
        Case{"P { border: 0 #fff }",
             {"S:P", "E", "P:border-width", "310:0", "P:border-style", "308:none", "P:border-color",
              "314:#fff"}},
        Case{"P { margin: -1pt; text-indent: +2em }",
             {"S:P", "E", "P:margin", "310:-1pt", "P:text-indent", "309:2em"}},
        Case{"@media print { P { x: y } } Q { a: b }", {"S:Q", "E", "P:a", "308:b"}},
        Case{"P { x y } R { a: b }", {"S:R", "E", "P:a", "308:b"}}, Case{"", {}},
        Case{"P { font: normal normal normal normal 10pt x }", {"S:P", "E"}},
        Case{"P { font: italic 80%/1.2 'Arial' }",
             {"S:P", "E", "P:font-style", "308:italic", "P:font-variant", "308:normal",
              "P:font-weight", "308:normal", "P:font-size", "311:80%", "P:line-height", "304:1.2",
              "P:font-family", "303:'Arial'"}},
        Case{"P { font-size: 12pt ! important; color: rgb(1, 2,3) }",
             {"S:P", "E", "P:font-size", "310:12pt", "P:color", "312:rgb(1, 2,3)"}},
        Case{"@import \"a.css\"; @fontdef url(f.ttf); <!-- P { a: 'x' 1.5ex/2 } -->",
             {"S:P", "E", "P:a", "303:'x'", "309:1.5ex", "336:/", "304:2"}},
        Case{"P { color: red;; ; }", {"S:P", "E", "P:color", "308:red"}},
        Case{"Nadpis.Příloha { font-family: Líšeň }",
             {"S:Nadpis.Příloha", "E", "P:font-family", "308:Líšeň"}}),
    CaseName);

// Each case damages one place and shows how much is lost. In "P { a: 'open } Q { a: b }" the
// string never closes, so the scanner gives up only the quote, the "}" still ends the block, and Q
// is reported. In "P { a: { b } c: d }" the inner braces are counted, so "c: d" is dropped with
// the rest of P. A block that is still open at the end of the text reports nothing. "*" is no
// error: it reports the end of a selector without any text.
INSTANTIATE_TEST_SUITE_P(
    Recovery, CascorCallbacks,
    ::testing::Values(Case{"P { color: red", {}}, // unterminated block
                      Case{"P { a: b } } Q { c: d }",
                           {"S:P", "E", "P:a", "308:b", "S:Q", "E", "P:c", "308:d"}},
                      Case{"P { a: { b } c: d } Q { e: f }", {"S:Q", "E", "P:e", "308:f"}},
                      Case{"P, { a: b } Q { c: d }", {"S:Q", "E", "P:c", "308:d"}},
                      Case{"@import foo; P { a: b }", {"S:P", "E", "P:a", "308:b"}},
                      Case{"P { background: 5 } Q { a: b }", {"S:Q", "E", "P:a", "308:b"}},
                      Case{"P { a: 'open } Q { a: b }", {"S:Q", "E", "P:a", "308:b"}},
                      Case{"{ stray } Q { a: b }", {"S:Q", "E", "P:a", "308:b"}},
                      Case{"P { a: b; c: ; } Q { a: b }", {"S:Q", "E", "P:a", "308:b"}},
                      Case{"* { a: b }", {"E", "P:a", "308:b"}},
                      Case{"/* unterminated comment P { a: b }", {}},
                      Case{"P\\41 x { a: b }", {"S:P\\41", "S:x", "E", "P:a", "308:b"}}),
    CaseName);

// With a null text not even SourceName may be called, since the recorder would log that too.
TEST(Cascor, NullImporterAndMissingTextDoNothing) {
    EXPECT_EQ(cssImport(nullptr), FILEERROR_NONE);
    Recorder recorder(nullptr);
    EXPECT_EQ(cssImport(&recorder), FILEERROR_NONE);
    EXPECT_TRUE(recorder.calls.empty());
}

// Everything written to standard output while fn runs.
std::string StandardOutputOf(const std::function<void()>& fn) {
    // Whatever is still buffered has to go to the real output first, or it would turn up in the
    // capture.
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    const int kept = dup(fileno(stdout));
    // The redirection works on the descriptor, so output that bypasses stdio is caught as well. fn
    // has to return normally, because the lines after it undo the redirection.
    dup2(fileno(capture), fileno(stdout));
    fn();
    // Writes fn's buffered output while the descriptor still leads to the capture file.
    std::fflush(stdout);
    dup2(kept, fileno(stdout));
    close(kept);
    std::string text;
    // Both descriptors share one file offset, which stands behind the captured text after the
    // writes.
    std::rewind(capture);
    // An int keeps a byte of 0xFF distinct from EOF.
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += char(c);
    std::fclose(capture);
    return text;
}

TEST(Cascor, DiagnosticsGoToTheDebugChannelNeverToStandardOutput) {
    std::vector<std::u16string> posted;
    // The sink refers to the local `posted`, so the previous sink has to be put back before this
    // test ends.
    PlatformDebugSink previous =
        SetPlatformDebugSink([&](const std::u16string& text) { posted.push_back(text); });
    const std::string printed = StandardOutputOf([] {
        // One style sheet with a rule and two without, so that both outcomes are checked for stray
        // output.
        for (const char* css : {"P { a: b }", "/* no rule */", "}}}"}) {
            Recorder recorder(css);
            cssImport(&recorder);
        }
    });
    SetPlatformDebugSink(previous);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(posted.empty()); // the sheets without rules are reported there
}

// The callbacks receive no context argument, so they can only record into a global.
std::vector<std::string> callbackCalls;
bool OnSelector(const char* text) {
    callbackCalls.push_back("S:" + std::string(text));
    return true;
}
bool OnProperty(const char* name) {
    callbackCalls.push_back("P:" + std::string(name));
    return true;
}
bool OnValue(int kind, const char* text) {
    callbackCalls.push_back(std::to_string(kind) + ":" + text);
    // Returns false where the other two return true. The test still expects both values of margin,
    // so a false from here must not stop the report.
    return false;
}

// Unlike cssImporter, which gets a contextual selector step by step, the callback receives it
// joined by blanks: "S:DIV P.x" is one call.
TEST(Cascor, CallbackEntryJoinsSelectorsAndCutsLongOnes) {
    callbackCalls.clear();
    EXPECT_EQ(
        cssImportWithCallback("DIV P.x, :link { margin: 0 1pt }", OnSelector, OnProperty, OnValue),
        0);
    EXPECT_EQ(callbackCalls, (Calls_{"S:DIV P.x", "S:A.link", "P:margin", "304:0", "310:1pt"}));

    std::string longSelector;
    // 300 names of 8 bytes, blank included, make 2400 bytes, well over the limit of 1023 that is
    // checked below. The 2 added there is the "S:" of the recorder.
    for (int i = 0; i < 300; ++i)
        longSelector += "ABCDEFG ";
    callbackCalls.clear();
    cssImportWithCallback((longSelector + "{ a: b }").c_str(), OnSelector, OnProperty, OnValue);
    // Stops the test here when nothing was reported, since the next line reads the first element.
    ASSERT_FALSE(callbackCalls.empty());
    EXPECT_EQ(callbackCalls[0].size(), 2u + 1023u);
    EXPECT_EQ(cssImportWithCallback("P { a: b }", nullptr, nullptr, nullptr), 0);
}

TEST(Cascor, DecoratedNameReachesTheEntry) {
    std::map<std::string, void*> expected = {
        {"?cssImport@@YA?AW4FILEERROR@@PAVcssImporter@@@Z", (void*)&cssImport},
        {"cssImportWithCallback", (void*)&cssImportWithCallback}};
    size_t count = 0;
    // The table ends at the entry with a null proc. A name that is not expected makes at() throw,
    // which fails the test, and the count afterwards shows when entries are absent.
    for (const PLATFORM_EXPORT_ALIAS* alias = PlatformExportAliasTable(); alias->proc;
         ++alias, ++count)
        EXPECT_EQ(expected.at(alias->name), alias->proc);
    EXPECT_EQ(count, expected.size());
}

// Counts callbacks instead of storing them, which keeps the recording out of the measured time.
long reports = 0;
bool Count(const char*) {
    return ++reports;
}
bool CountValue(int, const char*) {
    return ++reports;
}

// Parses and reports; the best processor time of a few runs, in seconds (processor
// time, so that a busy machine does not count; the best run, so that the first run's
// page faults on fresh memory do not either).
double TimeParse(const std::string& text, int runs) {
    // Larger than any real run, so the first measurement replaces it; `runs` has to be at least 1.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        cssImportWithCallback(text.c_str(), Count, Count, CountValue);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        // The nanosecond difference may be negative and the sum still holds: from 1.9 s to 2.1 s
        // it is 1 - 0.8 = 0.2 s.
        best = std::min(best,
                        double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9);
    }
    return best;
}

// The sizes are 262144 and 1048576 bytes, a ratio of 4. The limit of 10 times lies between the 4
// of linear and the 16 of quadratic growth, and the extra 0.05 s absorbs noise when the small time
// is tiny.
TEST(Cascor, LargeStyleSheetsParseInLinearTime) {
    std::string small = cascor_test::LargeStyleSheet(256 << 10);
    std::string large = cascor_test::LargeStyleSheet(1 << 20);
    reports = 0;
    double smallTime = TimeParse(small, 3);
    // `reports` adds up over all runs, so it is divided by the same count that TimeParse was
    // given: 3 here, 2 for the large sheet.
    long smallReports = reports / 3;
    reports = 0;
    double largeTime = TimeParse(large, 2);
    EXPECT_GT(smallReports, 10000);
    // Four times the text has to give about four times the callbacks; otherwise the times would
    // compare different work.
    EXPECT_NEAR(double(reports) / 2 / smallReports, 4.0, 0.1);
    EXPECT_LT(largeTime, 10.0);
    // Four times the text takes about four times as long (a quadratic parse would take
    // sixteen times as long).
    EXPECT_LT(largeTime, 10 * smallTime + 0.05) << smallTime << " s, " << largeTime << " s";
}

} // namespace
