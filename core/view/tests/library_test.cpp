// The library's attach and detach, and what the application object's end lets go: every
// library loaded for forms gets its clean-up call once, before it is freed; a library
// without one is freed silently; the CSS parser loaded for a form's style sheet is freed
// and loaded again by the next import.
#include "core/view/tests/upd39fixture.h"

#include "core/automation/appobject.h"
#include "core/layout/pluginlist.h"
#include "core/layout/preview.h"
#include "core/view/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One log serves the whole process, so SetUp has to clear it before each test.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// The plug-in takes a bare function pointer with no context argument, which is why this writes to
// the shared log.
void Record(const char* what) {
    Log().push_back(what);
}

// Each byte becomes one UTF-16 unit, so the result is right only for ASCII text.
std::u16string Wide(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Loads a test plug-in as a form would and hands it the log.
HMODULE LoadPlugin(const char* path) {
    // Every successful call takes a reference of its own, even when the library is already loaded.
    HMODULE module = LoadLibraryW(Wide(path).c_str());
    if (module == nullptr) return nullptr;
    using SetLog = void (*)(void (*)(const char*));
    // A library that doesn't export SetPluginLog is still added to the list; it just gets no log
    // to write to.
    if (auto set = reinterpret_cast<SetLog>(GetProcAddress(module, "SetPluginLog"))) set(Record);
    PluginList::Add(module);
    return module;
}

bool Mapped(const std::string& path) {
    // RTLD_NOLOAD finds the library only if it is already resident, but a hit still adds a
    // reference. Without the dlclose below, the probe itself would keep the library mapped.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

class LibraryTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        Log().clear();
    }
    void TearDown() override {
        // Runs even after a failed ASSERT, so modules left listed by one test don't upset the
        // counts in the next.
        PluginList::ReleaseAll();
        PagesTest::TearDown();
    }
};

TEST_F(LibraryTest, ACleanUpEntryIsCalledOnceBeforeItsLibraryIsFreed) {
    ASSERT_NE(LoadPlugin(VIEW_TEST_PLUGIN), nullptr);
    _ApplicationI::ReleaseResources();
    EXPECT_EQ(Log(), (std::vector<std::string>{"clean", "unload"}));
    EXPECT_TRUE(PluginList::Modules().empty());
    EXPECT_FALSE(Mapped(VIEW_TEST_PLUGIN));
}

TEST_F(LibraryTest, TwoFormsLoadingOneLibraryGiveOneEntry) {
    HMODULE first = LoadPlugin(VIEW_TEST_PLUGIN);
    HMODULE second = LoadPlugin(VIEW_TEST_PLUGIN);
    ASSERT_EQ(first, second);
    // Two loads hold two references but share one entry. The release gives back one of them, so
    // the log shows "clean" without "unload" until the FreeLibrary below drops the other.
    EXPECT_EQ(PluginList::Modules().size(), 1u);
    _ApplicationI::ReleaseResources();
    EXPECT_EQ(Log(), std::vector<std::string>{"clean"});
    // The second load's own reference keeps it until that is given back.
    FreeLibrary(second);
    EXPECT_EQ(Log(), (std::vector<std::string>{"clean", "unload"}));
}

TEST_F(LibraryTest, ALibraryWithoutTheEntryIsFreedSilently) {
    ASSERT_NE(LoadPlugin(VIEW_TEST_PLAIN_PLUGIN), nullptr);
    // A null module must add no entry: the release still logs a single "unload".
    PluginList::Add(nullptr);
    _ApplicationI::ReleaseResources();
    EXPECT_EQ(Log(), std::vector<std::string>{"unload"});
    EXPECT_TRUE(PluginList::Modules().empty());
}

TEST_F(LibraryTest, TheCssParserLoadedForAFormIsFreedAtReleaseAndLoadedAgainLater) {
    const std::string path = std::string(SAMPLE_DOCUMENTS_DIR) + "/field-guide.xml";
    ASSERT_TRUE(doc->LoadDocument(_variant_t(Wide(path.c_str()).c_str())));
    const std::vector<HMODULE> loaded = PluginList::Modules();
    ASSERT_EQ(loaded.size(), 1u) << "Cascor";
    WCHAR name[1024] = {};
    // The file name has to be read while the module is loaded, because the handle is no longer
    // valid after the release and Mapped needs the path then.
    ASSERT_GT(GetModuleFileNameW(loaded[0], name, 1024), 0u);
    std::string file;
    for (const WCHAR* c = name; *c; ++c)
        file.push_back(char(*c));
    ASSERT_NE(file.find("cascor"), std::string::npos) << file;
    _ApplicationI::ReleaseResources();
    EXPECT_TRUE(PluginList::Modules().empty());
    EXPECT_FALSE(Mapped(file));
    ASSERT_TRUE(doc->LoadDocument(_variant_t(Wide(path.c_str()).c_str())));
    EXPECT_EQ(PluginList::Modules().size(), 1u);
}

TEST_F(LibraryTest, AttachRegistersTheClassesAndDetachUnregistersThemAndThePreviews) {
    FormSpec form;
    form.flow = "<fo:block>" + Words(10) + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(form)));
    HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
    doc->window = host;
    ASSERT_TRUE(CoreLibraryAttach(CoreModule()));
    EXPECT_EQ(CoreLibraryInstance(), CoreModule());
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(CoreModule(), u"ttViewClass", &info));
    // Toggled twice so that no preview is left open: Windows refuses to unregister a class while a
    // window of it exists. The class itself outlives the preview, as the next check shows.
    doc->TogglePreview();
    doc->TogglePreview();
    EXPECT_TRUE(GetClassInfoW(CoreModule(), u"docPreview", &info));
    // Cleared first so the document doesn't keep the handle of a destroyed window.
    doc->window = nullptr;
    DestroyWindow(host);
    CoreLibraryDetach();
    EXPECT_FALSE(GetClassInfoW(CoreModule(), u"ttViewClass", &info));
    EXPECT_FALSE(GetClassInfoW(CoreModule(), u"docPreview", &info));
    EXPECT_EQ(CoreLibraryInstance(), nullptr);
}

} // namespace
