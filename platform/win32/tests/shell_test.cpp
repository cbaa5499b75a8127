/*
 * Opening links, documents and programs is tested here by letting ShellExecuteW start small
 * scripts that stand in for the real programs. The fixture puts them first on PATH; each script
 * records its working folder and arguments, and Recorded waits for that record, reads it and
 * deletes it. A launch therefore has to be read back before the next one of the same name. Where
 * no process should start, a launch hook takes the call and its return value decides the outcome.
 * The last test checks folder lookup against environment variables and a user-dirs.dirs file.
 */
#include "platform/win32/shell.h"
#include "platform/com/hresult.h"
#include "platform/win32/kernel_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform_text::Wide;

// A fake xdg-open and a fake program first on PATH; each writes its arguments (NUL
// separated) and its working folder into a record file of its own.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "shell-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::create_directory(folder_ / "bin");
        Script("xdg-open");
        Script("fakeprog");
        // Building a string from a null pointer is undefined, so an unset PATH is held as an empty
        // string.
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The old PATH stays at the end because the scripts themselves still need mv.
        setenv("PATH", ((folder_ / "bin").string() + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        fs::remove_all(folder_);
    }
    // Each script writes the folder on the first line and then ends every argument with a NUL, the
    // one byte an argument cannot contain. It writes to a .tmp file and renames it, so a record
    // that exists is already complete.
    void Script(const std::string& name) {
        fs::path path = folder_ / "bin" / name;
        std::ofstream(path)
            << "#!/bin/sh\n"
               "out='"
            << (folder_ / (name + ".record")).string()
            << "'\n"
               "{ pwd; for a in \"$@\"; do printf '%s\\000' \"$a\"; done; } > \"$out.tmp\"\n"
               "mv \"$out.tmp\" \"$out\"\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // The working folder and the arguments a fake program recorded.
    std::vector<std::string> Recorded(const std::string& name, std::string* cwd = nullptr) {
        fs::path path = folder_ / (name + ".record");
        // The launched program runs on its own, so the record may come later. The wait lasts at
        // most 1000 times 10 ms, about ten seconds, after which the result is an empty list.
        for (int i = 0; i < 1000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path, std::ios::binary);
        std::string line;
        std::getline(in, line);
        if (cwd) *cwd = line;
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');)
            args.push_back(arg);
        // Removing the record makes the next call wait for a new launch instead of reading this
        // one again.
        fs::remove(path);
        return args;
    }
    intptr_t Open(const std::u16string& file, const char16_t* parameters = nullptr,
                  const std::string& folder = "") {
        // The wide copy needs a name of its own so that its characters live until ShellExecuteW
        // returns.
        std::u16string wideFolder = Wide(folder);
        // The returned handle is really a number: above 32 means success, and lower values are
        // SE_ERR codes.
        return reinterpret_cast<intptr_t>(
            ShellExecuteW(nullptr, u"open", file.c_str(), parameters,
                          folder.empty() ? nullptr : wideFolder.c_str(), SW_SHOWNORMAL));
    }

    fs::path folder_;
    std::string savedPath_;
};

} // namespace

TEST_F(ShellTest, LinksAndDocumentsOpenThroughXdgOpen) {
    // Blanks, &, $( ), | and ; would each mean something to a shell. Getting the text back as a
    // single unchanged argument shows that none has interpreted it.
    const char16_t* url = u"https://example.org/a b?q=1&r=$(touch x)|y;z";
    EXPECT_GT(Open(url), 32);
    EXPECT_EQ(Recorded("xdg-open"), std::vector<std::string>{platform_text::Utf8(url)});

    std::ofstream(folder_ / "my form.xml") << "<form/>";
    std::string document = (folder_ / "my form.xml").string();
    EXPECT_GT(Open(Wide(document)), 32);
    EXPECT_EQ(Recorded("xdg-open"), std::vector<std::string>{document});
    // Also with Windows separators and no verb.
    std::string windowsStyle = folder_.string() + "\\my form.xml";
    EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, nullptr, Wide(windowsStyle).c_str(),
                                                       u"", nullptr, SW_SHOWMINIMIZED)),
              32);
    EXPECT_EQ(Recorded("xdg-open"), std::vector<std::string>{document});
}

TEST_F(ShellTest, ProgramParametersArriveExactlyAsMeant) {
    struct Case {
        const char16_t* parameters;
        std::vector<std::string> expected;
    } cases[] = {
        {u"one two", {"one", "two"}},
        {u"\"with blanks\" plain", {"with blanks", "plain"}},
        {u"a;b $(rm -rf x) `id` | cat > out",
         {"a;b", "$(rm", "-rf", "x)", "`id`", "|", "cat", ">", "out"}},
        {u"\"$(id); echo | x\"", {"$(id); echo | x"}},
        {u"\\\"quoted\\\" back\\slash", {"\"quoted\"", "back\\slash"}},
        {u"\"a\\\\\" b", {"a\\", "b"}},
        {u"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {u"  ", {}},
        {u"'single quotes' stay", {"'single", "quotes'", "stay"}},
    };
    for (const Case& c : cases) {
        // The bare name is looked up on PATH and started directly; its own record, not that of
        // xdg-open, proves it.
        EXPECT_GT(Open(u"fakeprog", c.parameters), 32);
        EXPECT_EQ(Recorded("fakeprog"), c.expected) << platform_text::Utf8(c.parameters);
    }
}

TEST_F(ShellTest, ProgramByPathStartsInTheGivenFolder) {
    fs::create_directory(folder_ / "work");
    std::string cwd;
    std::string program = (folder_ / "bin" / "fakeprog").string();
    EXPECT_GT(Open(Wide(program), u"x", (folder_ / "work").string()), 32);
    EXPECT_EQ(Recorded("fakeprog", &cwd), std::vector<std::string>{"x"});
    // The temporary folder may be reached through a link, so the expected path is resolved before
    // it is compared with the script's pwd.
    EXPECT_EQ(fs::path(cwd), fs::canonical(folder_ / "work"));
}

TEST_F(ShellTest, FailuresGiveShellErrors) {
    EXPECT_EQ(Open(Wide((folder_ / "absent.xml").string())), SE_ERR_FNF);
    EXPECT_EQ(Open(u"no-such-program-anywhere"), SE_ERR_FNF);
    // A missing parent folder is told apart from a missing file in a folder that exists.
    EXPECT_EQ(Open(Wide((folder_ / "nofolder" / "x.xml").string())), SE_ERR_PNF);
    // The program can be found here; the missing working folder alone makes the call fail.
    EXPECT_EQ(Open(u"fakeprog", nullptr, (folder_ / "nofolder").string()), SE_ERR_PNF);
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  ShellExecuteW(nullptr, u"print", u"fakeprog", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    // A launch that fails is reported, not taken for success.
    PlatformLaunchHook previous =
        SetPlatformLaunchHook([](const auto&, const auto&) { return EACCES; });
    // One EACCES from the hook gives two results: a program started directly reports denied
    // access, while a link, which depends on xdg-open, reports that nothing is associated with it.
    EXPECT_EQ(Open(u"fakeprog"), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(Open(u"http://example.org/"), SE_ERR_NOASSOC);
    // The hook outlives the test unless the previous one is put back.
    SetPlatformLaunchHook(previous);
}

TEST_F(ShellTest, LaunchHookSeesWhatWouldStart) {
    std::vector<std::string> seen;
    // Returning 0 reports a successful start although nothing ran, so the argument list is checked
    // without a record file.
    PlatformLaunchHook previous = SetPlatformLaunchHook([&](const auto& argv, const auto&) {
        seen = argv;
        return 0;
    });
    EXPECT_GT(Open(u"mailto:someone@example.org"), 32);
    EXPECT_EQ(seen, (std::vector<std::string>{"xdg-open", "mailto:someone@example.org"}));
    SetPlatformLaunchHook(previous);
}

TEST_F(ShellTest, FoldersFollowTheXdgVariables) {
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // HOME points into the test folder because the $HOME in user-dirs.dirs is expanded from it.
    setenv("HOME", folder_.c_str(), 1);
    fs::create_directories(folder_ / "config");
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    std::ofstream(folder_ / "config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n";

    WCHAR path[MAX_PATH];
    // The data folder does not exist yet, and without CSIDL_FLAG_CREATE that is a failure; the
    // next call creates it.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_EQ(fs::path(platform_text::Utf8(path)), folder_ / "data");
    EXPECT_TRUE(fs::is_directory(folder_ / "data"));

    ASSERT_EQ(
        SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, path),
        S_OK);
    // The name comes from XDG_DESKTOP_DIR, with $HOME replaced by the test folder.
    EXPECT_EQ(fs::path(platform_text::Utf8(path)), folder_ / "Plocha");
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);

    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}
