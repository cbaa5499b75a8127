// What the layout prints, checked file by file: each fidelity/NAME.fo beside a NAME.expect is
// loaded, printed to the PDF printer through the print entry point (as bench_print does),
// and the PDF is read back with pdfinfo and pdftotext. The .expect file holds one check a
// line:
//   pages N              the PDF has N pages, and the document reports N pages
//   size W H             every page is W x H points (rounded); size@K W H for page K only
//   words w1 w2 ...      these words appear in this order as whole words of the text
//   absent w1 ...        none of these appears anywhere in the text
//   # comment
#include "core/automation/printentry.h"
#include "core/document/doc.h"
#include "platform/testing/command.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path FidelityFolder() {
    return fs::path(PROJECT_SOURCE_ROOT) / "core" / "layout" / "tests" / "fidelity";
}

// The fixtures that have their expectations beside them, by name.
std::vector<std::string> FidelityNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FidelityFolder(), error)) {
        const fs::path& path = entry.path();
        if (path.extension() == ".fo" && fs::exists(fs::path(path).replace_extension(".expect")))
            names.push_back(path.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Check {
    int line = 0;
    std::string kind; // pages, size, size@K, words, absent
    std::vector<std::string> args;
};

std::vector<Check> ReadChecks(const fs::path& file) {
    std::vector<Check> checks;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words(text);
        Check check;
        check.line = line;
        if (!(words >> check.kind) || check.kind[0] == '#') continue;
        for (std::string word; words >> word;)
            check.args.push_back(word);
        checks.push_back(check);
    }
    return checks;
}

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        tokens.push_back(word);
    return tokens;
}

// A word of the text matches an expected word as it stands, or with the punctuation at
// both ends of each taken off ("(xml)" and "xml," both match "xml"; "(xml)is" matches
// neither "xml" nor "is").
std::string Bare(const std::string& word) {
    const auto punctuation = [](unsigned char c) { return std::ispunct(c) != 0; };
    size_t from = 0, to = word.size();
    while (from < to && punctuation(word[from]))
        ++from;
    while (to > from && punctuation(word[to - 1]))
        --to;
    return word.substr(from, to - from);
}

bool SameWord(const std::string& printed, const std::string& expected) {
    return printed == expected || (!Bare(expected).empty() && Bare(printed) == Bare(expected));
}

// The page sizes pdfinfo reports, in points, rounded.
std::vector<std::pair<int, int>> PageSizes(const std::string& info) {
    std::vector<std::pair<int, int>> sizes;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        int page = 0;
        double w = 0, h = 0;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3)
            sizes.emplace_back(int(std::lround(w)), int(std::lround(h)));
    }
    return sizes;
}

class Fidelity : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { PlatformSetPdfPrinterOutput(nullptr); }
};

TEST_P(Fidelity, PrintsAsExpected) {
    const std::string name = GetParam();
    const fs::path form = FidelityFolder() / (name + ".fo");
    const std::vector<Check> checks = ReadChecks(FidelityFolder() / (name + ".expect"));
    ASSERT_FALSE(checks.empty()) << name << ".expect holds no check";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string pdf = QDir(dir.path()).filePath("out.pdf").toStdString();
    PlatformSetPdfPrinterOutput(QString::fromStdString(pdf).toStdU16String().c_str());

    // A document lives in zero-filled memory, as its automation owner makes it.
    DOC* doc = new (std::calloc(1, sizeof(DOC))) DOC(nullptr);
    const std::u16string path = QString::fromStdString(form.string()).toStdU16String();
    const bool loaded = doc->LoadDocument(_variant_t(path.c_str()));
    int reported = -1;
    bool printed = false;
    if (loaded) {
        doc->FormatAll();
        reported = doc->PageCount();
        printed = PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, -1, 1);
    }
    doc->~DOC();
    std::free(doc);
    ASSERT_TRUE(loaded) << form;
    ASSERT_TRUE(printed) << form;

    std::string info, text;
    ASSERT_EQ(
        testing_support::RunCommand("pdfinfo -f 1 -l 100000 '" + pdf + "' 2>/dev/null", &info), 0)
        << "pdfinfo (poppler-utils) could not read the printed " << name;
    ASSERT_EQ(testing_support::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", &text),
              0);
    const std::vector<std::pair<int, int>> sizes = PageSizes(info);
    const std::vector<std::string> tokens = Tokens(text);

    for (const Check& check : checks) {
        SCOPED_TRACE(name + ".expect line " + std::to_string(check.line) + ": " + check.kind);
        if (check.kind == "pages") {
            ASSERT_EQ(check.args.size(), 1u);
            const int pages = std::atoi(check.args[0].c_str());
            EXPECT_EQ(int(sizes.size()), pages) << "pages in the PDF";
            EXPECT_EQ(reported, pages) << "pages the document reports";
        } else if (check.kind.rfind("size", 0) == 0) {
            ASSERT_EQ(check.args.size(), 2u);
            const std::pair<int, int> want{std::atoi(check.args[0].c_str()),
                                           std::atoi(check.args[1].c_str())};
            if (check.kind == "size") {
                for (size_t i = 0; i < sizes.size(); ++i)
                    EXPECT_EQ(sizes[i], want) << "page " << i + 1 << " (width, height)";
            } else {
                const size_t page = size_t(std::atoi(check.kind.c_str() + 5));
                ASSERT_TRUE(page >= 1 && page <= sizes.size()) << "no page " << page;
                EXPECT_EQ(sizes[page - 1], want) << "page " << page << " (width, height)";
            }
        } else if (check.kind == "words") {
            size_t at = 0;
            for (const std::string& word : check.args) {
                while (at < tokens.size() && !SameWord(tokens[at], word))
                    ++at;
                if (at == tokens.size()) {
                    ADD_FAILURE() << "the word \"" << word
                                  << "\" is missing (or out of order); the printed text:\n"
                                  << text;
                    break;
                }
                ++at;
            }
        } else if (check.kind == "absent") {
            for (const std::string& word : check.args)
                if (text.find(word) != std::string::npos)
                    ADD_FAILURE() << "\"" << word << "\" is printed; the printed text:\n" << text;
        } else {
            ADD_FAILURE() << "unknown check";
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Fidelity, ::testing::ValuesIn(FidelityNames()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Fidelity);

} // namespace
