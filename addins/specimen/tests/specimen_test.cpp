// The sample plug-in through the plug-in call and the stand-in records-office client.
#include "addins/specimen/tests/plugin_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The platform hooks are plain functions without a context argument, so tests and hooks share this
// state through the global g_script: a test sets login beforehand and reads the rest afterwards.
struct Script {
    bool login = true; // the login dialog's answer
    int dialogs = 0;
    std::vector<std::u16string> boxes;
    std::vector<std::u16string> titles;
};
Script g_script;

// Stands in for the person at the login dialog. The count goes up before the answer is chosen, so
// a cancelled dialog counts as well.
void AnswerLogin(HWND dialog) {
    ++g_script.dialogs;
    char16_t title[100] = {};
    GetWindowTextW(dialog, title, 100);
    EXPECT_EQ(std::u16string(title), u"Přihlášení do spisovny");
    if (!g_script.login) {
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The first field takes the user and the second the password; the client's log line "login
    // úředník tajné" later proves that both arrived in that order.
    SetDlgItemTextW(dialog, 1001, u"úředník");
    SetDlgItemTextW(dialog, 1002, u"tajné");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// Records the box and answers OK at once, so a failing call cannot block the test run.
int AnswerBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    g_script.boxes.push_back(text);
    g_script.titles.push_back(caption);
    return IDOK;
}

class Specimen : public ::testing::Test {
protected:
    void SetUp() override {
        // Hooks and environment variables belong to the whole process, so whatever an earlier test
        // in it left behind has to be reset here.
        g_script = {};
        PlatformSetDialogHook(AnswerLogin);
        PlatformSetMessageBoxHook(AnswerBox);
        // Tests run in parallel processes: each has a log of its own.
        log = fs::path(::testing::TempDir()) /
              ("dis2epis-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
        // The client appends to its log, so a leftover file of the same name would spoil the exact
        // line counts.
        fs::remove(log);
        setenv("DIS2EPIS_LOG", log.c_str(), 1);
        // With these unset the client falls back to login result 0, registration result 0 and the
        // identifier REG-42, which is the successful course.
        unsetenv("DIS2EPIS_LOGIN");
        unsetenv("DIS2EPIS_RESULT");
        unsetenv("DIS2EPIS_ID");
        owner =
            CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        fs::remove(log);
        PlatformSetDialogHook(nullptr);
        PlatformSetMessageBoxHook(nullptr);
        DestroyWindow(owner);
    }

    // Writes the folder in which the plug-in looks for the client. A failed ASSERT_EQ leaves only
    // this helper, not the test that called it.
    void Install(const std::string& folder) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\DEZOZ", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Each byte becomes one UTF-16 unit, which is right for ASCII paths only. The size stored
        // below is in bytes and includes the terminator: the 20 characters of
        // "/nonexistent/folder/" give (20 + 1) * 2 = 42.
        std::u16string value(folder.begin(), folder.end());
        RegSetValueExW(key, u"dllpath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }

    plugin_call::Outcome Call(const char16_t* document, const char16_t* fileName = u"form.fo") {
        // The 28 in the decorated name is the stdcall argument size: seven parameters (window,
        // BSTR pointer, five texts) of 4 bytes each in a 32-bit build.
        return plugin_call::CallFiveTexts(u"Specimen.dll", "_fnSpecimen@28", owner, document,
                                          u"spis-A", u"B12", u"C1234", fileName);
    }

    // Returns no lines when the file does not exist, which is the case until the client is first
    // called.
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The parts of the registration line: A, folder, name, B, C, file size.
    std::vector<std::string> Registration() {
        // Only the first registration in the log is returned, so a test that registers repeatedly
        // must remove the log in between. Without one the result is empty, hence the size checks
        // before the parts are indexed.
        for (const auto& line : Log()) {
            if (line.rfind("register ", 0) != 0) continue;
            std::vector<std::string> parts;
            // Skips the 9 characters of "register ", blank included.
            std::stringstream in(line.substr(9));
            for (std::string part; std::getline(in, part, '|');)
                parts.push_back(part);
            return parts;
        }
        return {};
    }

    // GetModuleHandleW adds no reference, so asking does not itself keep the client loaded.
    static bool ClientLoaded() { return GetModuleHandleW(u"dis2epis.dll") != nullptr; }

    fs::path log;
    HWND owner = nullptr;
};

TEST_F(Specimen, RegistersTheDocumentAndReturnsTheIdentifier) {
    Install(RECORDS_OFFICE_DIR);
    auto outcome = Call(u"Dokument č. 1");
    // Stops here on failure, because the value is dereferenced below.
    ASSERT_TRUE(outcome.called);
    EXPECT_EQ(outcome.returned, 1);
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*outcome.value, u"REG-42");
    auto lines = Log();
    // One successful call makes exactly three client calls: login, register, logout.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "login úředník tajné");
    EXPECT_EQ(lines[2], "logout");
    auto parts = Registration();
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0], "spis-A");
    EXPECT_EQ(parts[2], "form.fo");
    EXPECT_EQ(parts[3], "B12");
    EXPECT_EQ(parts[4], "C1234");
    // n characters give 2n bytes of UTF-16, without mark or terminator.
    EXPECT_EQ(parts[5], std::to_string(2 * std::u16string(u"Dokument č. 1").size()));
    // The file lived in the user's private temporary folder and is gone.
    char16_t temp[300] = {};
    GetTempPathW(300, temp);
    std::string tempFolder(temp, temp + std::char_traits<char16_t>::length(temp));
    // A result of 0 from rfind with start 0 means that the path begins with the temporary folder.
    EXPECT_EQ(parts[1].rfind(tempFolder, 0), 0u) << parts[1];
    EXPECT_FALSE(fs::exists(fs::path(parts[1]) / parts[2]));
    EXPECT_FALSE(fs::exists(parts[1]));
    EXPECT_FALSE(ClientLoaded());
    EXPECT_TRUE(g_script.boxes.empty());
}

TEST_F(Specimen, FileNamesStayInThePrivateFolder) {
    Install(RECORDS_OFFICE_DIR);
    struct Case {
        const char16_t* given;
        const char* used;
    };
    // Only the part after the last slash or backslash counts; a null name, or one like ".." that
    // leaves no usable part, becomes "tmp.fo".
    for (const Case& c : {Case{nullptr, "tmp.fo"}, Case{u"../x", "x"}, Case{u"..", "tmp.fo"},
                          Case{u"a\\b\\c.fo", "c.fo"}}) {
        // Registration() reads the first matching line, so without this each later case would
        // check the first case's result again.
        fs::remove(log);
        auto outcome = Call(u"abc", c.given);
        EXPECT_TRUE(outcome.value);
        auto parts = Registration();
        ASSERT_EQ(parts.size(), 6u);
        EXPECT_EQ(parts[2], c.used);
        // The three characters of "abc" make 6 bytes of UTF-16.
        EXPECT_EQ(parts[5], "6");
        // Had "../x" been followed literally, the file would have landed one level above the
        // private folder.
        EXPECT_FALSE(fs::exists(fs::path(parts[1]).parent_path() / "x"));
    }
}

TEST_F(Specimen, LongValuesAreCutToTheirBuffers) {
    Install(RECORDS_OFFICE_DIR);
    std::u16string longA(150, u'a');
    // Calls the plug-in directly because Call() fixes the values A, B and C. Expected are 99 of
    // 150 characters for A, one "č" of five for B (each takes 2 bytes in UTF-8, so a second would
    // need 4) and 7 of 9 digits for C.
    auto outcome = plugin_call::CallFiveTexts(u"Specimen.dll", "_fnSpecimen@28", owner, u"x",
                                              longA.c_str(), u"ččččč", u"123456789", u"f.fo");
    EXPECT_TRUE(outcome.value);
    auto parts = Registration();
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0], std::string(99, 'a'));
    EXPECT_EQ(parts[3], "č"); // whole characters only: 3 bytes hold one
    EXPECT_EQ(parts[4], "1234567");
}

// The steps build on each other: the first needs the registry value still absent, and each later
// one clears g_script so that its box count starts from zero.
TEST_F(Specimen, FailuresShowOneBoxAndLeaveTheResultNull) {
    // No registry value.
    auto outcome = Call(u"doc");
    // The result is 1 here just as after a success, so only the missing value tells a caller of
    // the failure.
    EXPECT_EQ(outcome.returned, 1);
    EXPECT_FALSE(outcome.value);
    ASSERT_EQ(g_script.boxes.size(), 1u);
    EXPECT_EQ(g_script.boxes[0], u"Spisová správa není korektně nainstalována.");
    EXPECT_EQ(g_script.titles[0], u"Chyba při odesilani dokumntu do spisovny");
    EXPECT_EQ(g_script.dialogs, 0);

    // The library is missing.
    g_script = {};
    Install("/nonexistent/folder/");
    outcome = Call(u"doc");
    EXPECT_FALSE(outcome.value);
    ASSERT_EQ(g_script.boxes.size(), 1u);
    EXPECT_EQ(g_script.boxes[0], u"Nepodařilo se načíst knihovnu /nonexistent/folder/dis2epis.dll");

    // A failed login shows the client's error.
    g_script = {};
    Install(RECORDS_OFFICE_DIR);
    // Any login result other than the default 0 would do; the box then carries the client's own
    // error text under a different title from the one used above.
    setenv("DIS2EPIS_LOGIN", "3", 1);
    outcome = Call(u"doc");
    EXPECT_FALSE(outcome.value);
    ASSERT_EQ(g_script.boxes.size(), 1u);
    EXPECT_EQ(g_script.boxes[0], u"client says no");
    EXPECT_EQ(g_script.titles[0], u"Nastala chyba při odesilani dokumntu do spisovny");
    EXPECT_FALSE(ClientLoaded());

    // A failed registration returns no identifier, whatever the client left.
    g_script = {};
    unsetenv("DIS2EPIS_LOGIN");
    // The client still writes REG-42 into the identifier buffer here, so the plug-in has to go by
    // the result code.
    setenv("DIS2EPIS_RESULT", "5", 1);
    outcome = Call(u"doc");
    EXPECT_FALSE(outcome.value);
    ASSERT_EQ(g_script.boxes.size(), 1u);
    EXPECT_EQ(g_script.boxes[0], u"client says no");
    // An empty identifier is a failure too.
    g_script = {};
    unsetenv("DIS2EPIS_RESULT");
    setenv("DIS2EPIS_ID", "", 1);
    outcome = Call(u"doc");
    EXPECT_FALSE(outcome.value);
    EXPECT_EQ(g_script.boxes.size(), 1u);
    // The log has grown over the earlier steps; its last line shows that the session is closed
    // even when the identifier is empty.
    EXPECT_EQ(Log().back(), "logout");
}

TEST_F(Specimen, CancelledLoginUnloadsAndAsksAgainNextTime) {
    Install(RECORDS_OFFICE_DIR);
    g_script.login = false;
    auto outcome = Call(u"doc");
    EXPECT_FALSE(outcome.value);
    EXPECT_EQ(g_script.dialogs, 1);
    EXPECT_FALSE(ClientLoaded());
    // Cancelling ends the call before any client function is reached, so not even a login is
    // logged.
    EXPECT_TRUE(Log().empty());
    g_script.login = true;
    outcome = Call(u"doc");
    // g_script is not reset in between, so 2 means one dialog per call: the earlier cancel is not
    // remembered.
    EXPECT_EQ(g_script.dialogs, 2);
    EXPECT_TRUE(outcome.value);
}

} // namespace
