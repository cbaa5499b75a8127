// The core's way to Cascor: the library loaded by file name, `cssImport` bound by its
// decorated name.
#include "addins/cascor/cssimporter.h"
#include "platform/win32/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Supplies one fixed style sheet and logs what comes back, with "|" for the end of a selector.
class Collector : public cssImporter {
public:
    bool AppendSelector(const char* text) override { return Add(text); }
    bool Unused(const void*) override { return true; }
    const char* SourceName() override { return ""; }
    bool BeginProperty(const char* name) override { return Add(name); }
    // Kind and text are joined without a separator, so "310-1pt" is kind 310 with the text "-1pt".
    bool AddValue(int kind, const char* text) override { return Add(std::to_string(kind) + text); }
    bool EndSelector() override { return Add("|"); }
    const char* CssText() override { return "H1 { margin: -1pt }"; }
    std::vector<std::string> calls;

private:
    bool Add(const std::string& call) {
        calls.push_back(call);
        return true;
    }
};

// Global because the callbacks take no context argument.
std::vector<std::string> selectors;
bool OnSelector(const char* text) {
    selectors.push_back(text);
    return true;
}
bool Ignore(const char*) {
    return true;
}
bool IgnoreValue(int, const char*) {
    return true;
}

TEST(CascorLibrary, EntriesBoundByName) {
    HMODULE library = LoadLibraryW(u"Cascor.dll");
    // Without the library the lookups below make no sense, so the test stops here and prints the
    // system's error code.
    ASSERT_NE(library, nullptr) << GetLastError();
    using ImportProc = FILEERROR (*)(cssImporter*);
    auto import = reinterpret_cast<ImportProc>(
        GetProcAddress(library, "?cssImport@@YA?AW4FILEERROR@@PAVcssImporter@@@Z"));
    // decltype takes the signature from the header, so the cast follows when the declaration
    // changes.
    auto withCallback = reinterpret_cast<decltype(&cssImportWithCallback)>(
        GetProcAddress(library, "cssImportWithCallback"));
    ASSERT_TRUE(import && withCallback);

    Collector collector;
    EXPECT_EQ(import(&collector), FILEERROR_NONE);
    EXPECT_EQ(collector.calls, (std::vector<std::string>{"H1", "|", "margin", "310-1pt"}));
    selectors.clear();
    // An empty block still reports its selectors, and the two steps of "A B" arrive as one text.
    EXPECT_EQ(withCallback("A B, C {}", OnSelector, Ignore, IgnoreValue), 0);
    EXPECT_EQ(selectors, (std::vector<std::string>{"A B", "C"}));
    EXPECT_TRUE(FreeLibrary(library));
}

} // namespace
