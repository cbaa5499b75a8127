/*
 * Drives send2URL end to end against loopback HTTP, HTTPS and proxy servers and checks the result
 * code, the answer text and the progress reports. The fixture builds a small string set, installs
 * a message box hook and clears the shared globals before a test. Post then makes the call, during
 * which Progress and AnswerQuestion fill or consume those globals. A test must queue its
 * certificate answers before calling Post, and clear the reports between two calls if it wants to
 * judge the second alone.
 */
#include "transfer/wirecall/wirecall.h"

#include "lang/strings/babelset.h"
#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// These three are declared by hand. C linkage does not encode parameter types, so a signature that
// drifts from the definition would still link and then fail at run time.
extern "C" HSTRINGSET WINAPI initStringSet(const char* path);
extern "C" void WINAPI freeStringSet(HSTRINGSET set);
extern "C" int WINAPI createHash(const char* sourcePath, const char* targetPath);

namespace {

// Shared state is global because the message box hook is a plain function pointer with no room for
// a fixture pointer. SetUp resets all three, so nothing leaks from one test into the next.
std::vector<std::string> g_reports;
std::deque<int> g_answers; // the user's answers to the certificate question
int g_questions = 0;

// The context must come back as the 77 that Post passes in. The text is copied into a std::string,
// so the list does not depend on how long the caller's pointer stays valid.
void WINAPI Progress(DWORD_PTR context, const char* text, DWORD reserved) {
    EXPECT_EQ(context, DWORD_PTR(77));
    EXPECT_EQ(reserved, 0u);
    g_reports.emplace_back(text);
}

// Stands in for the message box. The expected caption and text are the two strings that SetUp
// writes into caller.txt, so this also proves that the question is worded from the caller's set.
// The three must be changed together.
int AnswerQuestion(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    ++g_questions;
    EXPECT_EQ(std::u16string(caption), u"Untrusted certificate");
    EXPECT_EQ(std::u16string(text), u"Send anyway?");
    EXPECT_EQ(type, UINT(MB_YESNO));
    // With no answer queued the question is refused, so an unexpected one makes the send fail
    // instead of blocking. It has already been counted by then.
    if (g_answers.empty()) return IDNO;
    int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

struct Outcome {
    DWORD result;
    std::u16string answer;
};

class Wirecall : public testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running side by side out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("wirecall-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before createHash reads it; a named stream would need an explicit close
        // first.
        std::ofstream(folder_ / "caller.txt")
            << "$$LHCS_RetCode=Return code: \n$$LHCS_DataSendErrorCATitle=Untrusted "
               "certificate\n$$LHCS_DataSendErrorCA=Send anyway?\n";
        std::string compiled = (folder_ / "caller.hsh").string();
        // A fatal failure here leaves SetUp at once, and the test body is then skipped.
        ASSERT_EQ(createHash((folder_ / "caller.txt").string().c_str(), compiled.c_str()), 1);
        set_ = initStringSet(compiled.c_str());
        g_reports.clear();
        g_answers.clear();
        g_questions = 0;
        PlatformSetMessageBoxHook(AnswerQuestion);
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(nullptr);
        // The receive timeout is set on the null handle, so it is process-wide and outlives the
        // fixture. It is put back after every test, although only the dead-server test shortens
        // it.
        DWORD standard = 30000;
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &standard, sizeof standard);
        freeStringSet(set_);
        std::filesystem::remove_all(folder_);
    }
    // The defaults describe a plain post with credentials, no proxy and no extra headers. The
    // proxy user and password are passed even when the proxy is empty.
    Outcome Post(const std::string& url, const std::string& body = "data", const char* proxy = "",
                 const char* user = "alice", const char* password = "secret",
                 const char* headers = "", WirecallProgress progress = Progress) {
        BSTR answer = nullptr;
        DWORD result =
            send2URL(nullptr, set_, 77, progress, url.c_str(), user, password, proxy, "proxyuser",
                     "proxypass", body.data(), DWORD(body.size()), &answer, headers);
        // A missing answer becomes "(null)", so it can be told from an empty one. The length comes
        // from SysStringLen rather than from a search for a terminator, and the BSTR is freed only
        // after its text has been copied.
        Outcome o{result, answer ? std::u16string(answer, SysStringLen(answer)) : u"(null)"};
        SysFreeString(answer);
        return o;
    }
    // Matches a whole report, not a part: "MyPassword: " is found only if nothing follows the
    // space.
    bool Reported(const std::string& text) const {
        return std::find(g_reports.begin(), g_reports.end(), text) != g_reports.end();
    }
    HSTRINGSET set_ = nullptr;
    std::filesystem::path folder_;
};

// Widens char by char, which is right for ASCII alone; bytes from 0x80 up would not be decoded.
std::u16string U(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Returns target and body in the reply, so the answer itself shows what reached the server: "/s"
// with "body" gives "/s body".
loopback::HttpReply Echo(const loopback::HttpRequest& request) {
    return loopback::Respond(200, "OK", request.target + " " + request.body);
}

TEST_F(Wirecall, PostsToPathAndExtraInformation) {
    loopback::HttpServer server(Echo);
    std::string url = server.Url("/p/submit?x=1");
    Outcome o = Post(url, "payload", "", "alice", "secret", "X-Form: 1");
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.answer, u"/p/submit?x=1 payload");
    // The list is compared whole, so an added, missing or reordered report fails. The URL and the
    // extra header line are reported as they stand; the other entries are string set keys.
    std::vector<std::string> expected = {url,
                                         "H_Prepare_Request",
                                         "H_Crack_URL",
                                         "H_SendToURL",
                                         "H_Connecting",
                                         "H_Using_HTTP_Port",
                                         "X-Form: 1",
                                         "H_Sending_Request",
                                         "H_HTTP_Stat_200",
                                         "H_Downloading_Response",
                                         "H_Closing_Connection"};
    EXPECT_EQ(g_reports, expected);
    EXPECT_EQ(server.Requests().back().Header("x-form"), "1");
    EXPECT_EQ(server.Requests().back().Header("myname"), ""); // name headers on https only
}

TEST_F(Wirecall, StatusesOtherThan200GiveTheReturnCodeLine) {
    // Declared before the server whose handler captures it by reference, so the server is
    // destroyed first and the handler never outlives the counter.
    int unauthorised = 0;
    loopback::HttpServer server([&](const loopback::HttpRequest& request) {
        if (request.target == "/empty") return loopback::Respond(200, "OK", "");
        if (request.target == "/401") {
            ++unauthorised;
            return loopback::Respond(401, "Unauthorized", "",
                                     "WWW-Authenticate: Basic realm=\"r\"\r\n");
        }
        if (request.target == "/login")
            return request.Header("authorization").empty()
                       ? loopback::Respond(401, "Unauthorized", "",
                                           "WWW-Authenticate: Basic realm=\"r\"\r\n")
                       : loopback::Respond(200, "OK", "welcome");
        return loopback::Respond(404, "Not Found", "nothing here");
    });
    Outcome missing = Post(server.Url("/missing"));
    EXPECT_EQ(missing.result, DWORD(E_FAIL));
    // The line is the set's "Return code: " text, the status number, a line break and the server's
    // status text.
    EXPECT_EQ(missing.answer, u"Return code: 404\nNot Found");

    g_reports.clear();
    Outcome twice = Post(server.Url("/401"));
    EXPECT_EQ(twice.result, DWORD(E_FAIL));
    EXPECT_EQ(twice.answer, u"Return code: 401\nUnauthorized");
    EXPECT_GE(unauthorised, 2);
    // The credentials went out once offered (the layer answers the challenge itself).
    EXPECT_FALSE(server.Requests().back().Header("authorization").empty());
    EXPECT_EQ(std::count(g_reports.begin(), g_reports.end(), "H_HTTPS_Auth"), 1);
    // Guards the unsigned subtractions below, which would wrap round on a shorter list.
    ASSERT_GE(g_reports.size(), 3u);
    EXPECT_EQ(g_reports[g_reports.size() - 3], "H_None_Acceptable");
    EXPECT_EQ(g_reports[g_reports.size() - 2], "H_Status_Not_OK");

    Outcome login = Post(server.Url("/login"));
    EXPECT_EQ(login.result, 0u);
    EXPECT_EQ(login.answer, u"welcome");

    // Covers an empty body, empty credentials and a null progress callback in one call. The answer
    // must be a real empty string, since a null one would read "(null)".
    Outcome empty = Post(server.Url("/empty"), "", "", "", "", "", nullptr);
    EXPECT_EQ(empty.result, 0u);
    EXPECT_EQ(empty.answer, u"");
}

TEST_F(Wirecall, ProxyCredentialsAreOfferedOnce) {
    int asked = 0;
    loopback::HttpServer proxy([&](const loopback::HttpRequest&) {
        ++asked;
        return loopback::Respond(407, "Proxy Authentication Required", "",
                                 "Proxy-Authenticate: Basic realm=\"p\"\r\n");
    });
    std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    Outcome o = Post("http://forms.example/submit", "data", proxyAddress.c_str());
    EXPECT_EQ(o.result, DWORD(E_FAIL));
    EXPECT_EQ(o.answer, u"Return code: 407\nProxy Authentication Required");
    // One request without credentials and one with them; the second 407 ends the attempt instead
    // of starting a loop.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Reported("H_SendToProxy"));
    EXPECT_EQ(std::count(g_reports.begin(), g_reports.end(), "H_Proxy_Auth"), 1);
    EXPECT_FALSE(proxy.Requests().back().Header("proxy-authorization").empty());
}

TEST_F(Wirecall, HttpsSendsTheNameHeadersAndAsksAboutTheCertificate) {
    loopback::HttpServer server(Echo, loopback::SelfSigned("127.0.0.1"));
    std::string url = server.Url("/s");

    g_answers = {IDNO};
    Outcome refused = Post(url);
    EXPECT_EQ(refused.result, DWORD(ERROR_INTERNET_INVALID_CA));
    char message[512];
    DWORD n = InternetGetErrorMessageA(ERROR_INTERNET_INVALID_CA, message, sizeof message);
    EXPECT_EQ(refused.answer, U(std::string(message, n)));
    EXPECT_EQ(g_questions, 1);
    EXPECT_TRUE(Reported("H_Cert_Expected"));

    g_reports.clear();
    g_answers = {IDYES};
    Outcome accepted = Post(url, "body");
    EXPECT_EQ(accepted.result, 0u);
    EXPECT_EQ(accepted.answer, u"/s body");
    // The counter was not reset, so this is one question per call: the earlier refusal is not
    // remembered, and the single queued yes is enough.
    EXPECT_EQ(g_questions, 2);
    EXPECT_TRUE(Reported("H_Using_HTTPS_Port"));
    EXPECT_TRUE(Reported("MyName: alice"));
    EXPECT_TRUE(Reported("MyPassword: "));
    // The password must reach the server in its header yet stay out of the progress reports.
    for (const std::string& report : g_reports)
        EXPECT_EQ(report.find("secret"), std::string::npos) << report;
    EXPECT_EQ(server.Requests().back().Header("myname"), "alice");
    EXPECT_EQ(server.Requests().back().Header("mypassword"), "secret");
}

TEST_F(Wirecall, EachUntrustedCertificateIsAskedAbout) {
    struct Case {
        const char* what;
        std::shared_ptr<loopback::Certificate> certificate;
        DWORD error;
    } cases[] = {
        {"expired", loopback::SelfSigned("127.0.0.1", -30, -1),
         ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {"wrong name", loopback::SelfSigned("wrong.example"), ERROR_INTERNET_SEC_CERT_CN_INVALID},
    };
    for (const Case& c : cases) {
        loopback::HttpServer server(Echo, c.certificate);
        g_questions = 0;
        g_answers = {IDNO};
        Outcome no = Post(server.Url("/x"));
        EXPECT_NE(no.result, 0u) << c.what;
        EXPECT_EQ(g_questions, 1) << c.what;
        // These certificates are self-signed as well as expired or misnamed, so one send may raise
        // more than one question. Three answers leave room for that, and leftovers are replaced by
        // the next assignment.
        g_answers = {IDYES, IDYES, IDYES};
        Outcome yes = Post(server.Url("/x"));
        EXPECT_EQ(yes.result, 0u) << c.what;
        EXPECT_EQ(yes.answer, u"/x data") << c.what;
    }
    // Accepting one server's certificate does not accept another's.
    loopback::HttpServer first(Echo, loopback::SelfSigned("127.0.0.1"));
    loopback::HttpServer second(Echo, loopback::SelfSigned("127.0.0.1"));
    g_answers = {IDYES, IDYES, IDYES};
    g_questions = 0;
    EXPECT_EQ(Post(first.Url("/a")).result, 0u);
    // The number of questions for one accepted send is not fixed here, so it is taken as a
    // baseline. The second server must add exactly one.
    int afterFirst = g_questions;
    EXPECT_GE(afterFirst, 1);
    g_answers = {IDNO};
    EXPECT_EQ(Post(second.Url("/b")).result, DWORD(ERROR_INTERNET_INVALID_CA));
    EXPECT_EQ(g_questions, afterFirst + 1);
}

TEST_F(Wirecall, AnswersAreDecodedFromUtf8) {
    // Two-byte and three-byte characters straddling every 10,000-byte piece.
    std::string straddling =
        std::string(9999, 'a') + "\xC4\x8D" + std::string(9998, 'b') + "\xE2\x82\xAC" + "end";
    std::u16string expected =
        std::u16string(9999, u'a') + u"\u010D" + std::u16string(9998, u'b') + u"\u20AC" + u"end";
    // Three kinds of damage: 0xFF, which never occurs in UTF-8, the lead byte 0xC3 without its
    // continuation, and a stray continuation byte 0x80. The text around them must survive.
    std::string invalid = "ok\xFF\xC3(\x80z";
    std::string large(40000, 'w');
    loopback::HttpServer server([&](const loopback::HttpRequest& request) {
        if (request.target == "/straddle") return loopback::Respond(200, "OK", straddling);
        if (request.target == "/invalid") return loopback::Respond(200, "OK", invalid);
        return loopback::Respond(200, "OK", large);
    });
    EXPECT_EQ(Post(server.Url("/straddle")).answer, expected);
    std::u16string bad = Post(server.Url("/invalid")).answer;
    EXPECT_EQ(bad.substr(0, 2), u"ok");
    EXPECT_NE(bad.find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(bad.back(), u'z');
    Outcome big = Post(server.Url("/large"));
    EXPECT_EQ(big.result, 0u);
    EXPECT_EQ(big.answer.size(), 40000u); // past the 32,767 characters of the first reserve
}

TEST_F(Wirecall, AnAnswerBeyondTheBoundEndsWithAClearError) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Velmaris\\Wirecall", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The bound is measured on the decoded text at two bytes a character: 50000 characters make
    // exactly 100000 bytes and fit, 50001 make 100002 and do not. The value lies above the 64 KB
    // minimum, so it is used as given.
    DWORD bound = 100000;
    RegSetValueExW(key, u"MaxAnswerBytes", 0, REG_DWORD, reinterpret_cast<BYTE*>(&bound),
                   sizeof bound);
    RegCloseKey(key);
    loopback::HttpServer server([](const loopback::HttpRequest& request) {
        return loopback::Respond(200, "OK",
                                 std::string(request.target == "/fits" ? 50000 : 50001, 'z'));
    });
    EXPECT_EQ(Post(server.Url("/fits")).answer.size(), 50000u);
    Outcome o = Post(server.Url("/beyond"));
    EXPECT_EQ(o.result, kWirecallAnswerTooLarge);
    EXPECT_EQ(o.answer, u"The answer of the server is larger than the 100000 bytes allowed.");
}

TEST_F(Wirecall, BadUrlsAndDeadServersGiveTheLayersMessage) {
    // Keeps the stalling case to about half a second; TearDown restores the longer wait.
    DWORD shortWait = 500;
    InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &shortWait, sizeof shortWait);
    loopback::HttpServer stalling([](const loopback::HttpRequest&) {
        return loopback::HttpReply{"", true};
    });
    std::string gone;
    {
        // The inner block destroys the server, so the saved URL points to a port where it no
        // longer listens.
        loopback::HttpServer closed(Echo);
        gone = closed.Url("/x");
    }
    struct Case {
        std::string url;
        DWORD result;
    } cases[] = {
        {"ftp://127.0.0.1/file", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"no url at all", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {stalling.Url("/x"), ERROR_INTERNET_TIMEOUT},
        {gone, ERROR_INTERNET_CANNOT_CONNECT},
    };
    for (const Case& c : cases) {
        g_reports.clear();
        Outcome o = Post(c.url);
        // Either of two codes is accepted for a malformed URL, but it must be turned down before a
        // request is sent.
        if (c.result == ERROR_INTERNET_UNRECOGNIZED_SCHEME) {
            EXPECT_TRUE(o.result == ERROR_INTERNET_UNRECOGNIZED_SCHEME ||
                        o.result == ERROR_INTERNET_INVALID_URL)
                << c.url << ": " << o.result;
            EXPECT_TRUE(Reported("H_Invalid_Protocol")) << c.url;
            EXPECT_FALSE(Reported("H_Sending_Request")) << c.url;
        } else {
            EXPECT_EQ(o.result, c.result) << c.url;
        }
        char message[512];
        // Looked up from the code actually returned, because the table's code may be the other
        // accepted one. The length check stops two empty messages from passing as a match.
        DWORD n = InternetGetErrorMessageA(o.result, message, sizeof message);
        EXPECT_GT(n, 0u) << c.url;
        EXPECT_EQ(o.answer, U(std::string(message, n))) << c.url;
    }
}

TEST_F(Wirecall, IsBoundByItsDecoratedName) {
    HMODULE module =
        LoadLibraryExW(BUILD_OUTPUT_DIR_U u"/Wirecall.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr);
    // The 56 is the stdcall argument size on 32-bit Windows: 14 parameters of 4 bytes. Adding or
    // removing a parameter changes the exported name and breaks callers that look it up.
    EXPECT_NE(GetProcAddress(module, "_send2URL@56"), nullptr);
    FreeLibrary(module);
}

} // namespace
