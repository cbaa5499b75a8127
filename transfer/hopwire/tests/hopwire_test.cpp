/*
 * Runs whole transfers against loopback HTTP, HTTPS and FTP servers and local files, and checks
 * the data together with the exact sequence of progress codes. Load and Send call the library's
 * entries, and Collect gathers the codes into the Result they return. In the expected sequences
 * 23, 24 and 26 to 30 come from the entries around the connection object, the others from TMyNet
 * itself. The error dialog hook and the receive timeout are shared by the whole process, so the
 * fixture restores them after each test.
 */
#include "transfer/hopwire/hopwire.h"
#include "transfer/hopwire/mynet.h"

#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Codes = std::vector<std::pair<int, std::string>>;

// userData carries the address of a Codes vector, which therefore has to outlive the transfer. The
// text is copied because its pointer need not stay good after the callback.
void WINAPI Collect(int code, const char* text, DWORD_PTR userData) {
    reinterpret_cast<Codes*>(userData)->emplace_back(code, text ? text : "");
}

std::vector<int> Numbers(const Codes& codes) {
    std::vector<int> out;
    for (const auto& c : codes)
        out.push_back(c.first);
    return out;
}

// The repeating alphabet makes a lost, doubled or misplaced chunk visible: 1024 is not a multiple
// of 26, so neighbouring chunks start at different letters.
std::string Body(size_t n) {
    std::string body(n, '\0');
    for (size_t i = 0; i < n; ++i)
        body[i] = char('a' + i % 26);
    return body;
}

// The null field tells a null buffer from an empty text, which data alone could not show.
struct Result {
    bool ok = false;
    std::string data;
    bool null = true;
    Codes codes;
};

// Copies the answer out and frees the library's buffer, so tests hold no memory of the library.
// The codes go straight into the Result by address.
Result Load(const std::string& url, DWORD flags = HW_ACCESS_DIRECT, const char* user = "",
            const char* password = "", const char* headers = nullptr) {
    Result r;
    void* data = nullptr;
    DWORD length = 0;
    r.ok = LoadFromURL(nullptr, url.c_str(), user, password, "", "", "", &data, &length, headers,
                       flags, reinterpret_cast<DWORD_PTR>(&r.codes), Collect);
    r.null = data == nullptr;
    if (data) r.data.assign(static_cast<char*>(data), length);
    FreeData(data);
    return r;
}

// Takes the body by its length, so zero bytes inside it are sent too. An upload without a reply
// shows as null.
Result Send(const std::string& url, const std::string& body, const char* headers = nullptr,
            const char* user = "", const char* password = "", DWORD flags = HW_ACCESS_DIRECT) {
    Result r;
    void* data = nullptr;
    DWORD length = 0;
    r.ok =
        Send2URL(nullptr, url.c_str(), user, password, "", "", "", body.data(), DWORD(body.size()),
                 &data, &length, headers, flags, reinterpret_cast<DWORD_PTR>(&r.codes), Collect);
    r.null = data == nullptr;
    if (data) r.data.assign(static_cast<char*>(data), length);
    FreeData(data);
    return r;
}

class Hopwire : public ::testing::Test {
protected:
    void SetUp() override {
        // Removed so that a proxy named in the environment of the test run cannot influence the
        // transfers.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        // Process number and test name keep the folders of parallel runs apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("hopwire-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Both settings outlive a test: a hook left in place would answer for the next one, and a
        // shortened timeout would cut its transfers off.
        SetInternetErrorDlgHook(nullptr);
        DWORD standard = 30000;
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &standard, sizeof standard);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

// Answers by target: "/size/N" gives N bytes of Body, a POST echoes its body, "/dated" carries a
// file time, and "/get" with anything after it gives "got". The order matters, as a POST is
// recognised before the last two.
loopback::HttpReply Documents(const loopback::HttpRequest& request) {
    if (request.target.rfind("/size/", 0) == 0)
        return loopback::Respond(200, "OK", Body(std::stoul(request.target.substr(6))));
    if (request.method == "POST") return loopback::Respond(200, "OK", "reply to " + request.body);
    if (request.target == "/dated")
        return loopback::Respond(200, "OK", "x",
                                 "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    if (request.target.rfind("/get", 0) == 0) return loopback::Respond(200, "OK", "got");
    return loopback::Respond(404, "Not Found", "no such document");
}

} // namespace

TEST_F(Hopwire, LoadsDocumentsOfEverySizeWithTheirProgressCodes) {
    loopback::HttpServer server(Documents);
    for (size_t size : {1ul, 1024ul, 2500ul, 100000ul}) {
        Result r = Load(server.Url("/size/" + std::to_string(size)));
        ASSERT_TRUE(r.ok) << size;
        EXPECT_EQ(r.data, Body(size));
        // Start, split, connect, GET, send, read; then one 21 for each chunk of up to 1024 bytes
        // and the closing 29. For 2500 bytes the loop runs at 0, 1024 and 2048, giving three.
        std::vector<int> expected = {9, 10, 12, 18, 14, 20};
        for (size_t read = 0; read < size; read += 1024)
            expected.push_back(21);
        expected.push_back(29);
        EXPECT_EQ(Numbers(r.codes), expected) << size;
        // The code before the closing one is the last 21, whose text is the running total and so
        // equals the full size.
        EXPECT_EQ(r.codes[r.codes.size() - 2].second, std::to_string(size));
    }
    // An empty answer is a success with a null buffer, so callers cannot take null for failure.
    Result empty = Load(server.Url("/size/0"));
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.null);

    // No "://": the URL is taken as http.
    Result bare = Load("127.0.0.1:" + std::to_string(server.Port()) + "/get");
    EXPECT_TRUE(bare.ok);
    EXPECT_EQ(bare.data, "got");
    // A "file://" inside the URL does not make it a local file.
    Result inside = Load(server.Url("/get?next=file:///etc/passwd"));
    EXPECT_TRUE(inside.ok);
    EXPECT_EQ(inside.data, "got");
}

TEST_F(Hopwire, FailuresEndWithTheirCodes) {
    loopback::HttpServer server(Documents);
    Result missing = Load(server.Url("/missing"));
    EXPECT_FALSE(missing.ok);
    // 51 stands at index 5 and carries the status line; the server answered, so no 50 appears.
    EXPECT_EQ(Numbers(missing.codes), (std::vector<int>{9, 10, 12, 18, 14, 51, 28, 30}));
    EXPECT_EQ(missing.codes[5].second, "404 Not Found");

    // The returned descriptor stays open until the attempt is over and is closed by the test
    // itself.
    int closedPort = 0;
    const int refusing = loopback::RefusingPort(&closedPort);
    Result refused = Load("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(Numbers(refused.codes), (std::vector<int>{9, 10, 12, 18, 14, 50, 28, 30}));
    EXPECT_FALSE(refused.codes[5].second.empty());
    ::close(refusing);

    // 35 / 10 is 3, an access type Connect does not know, so no session is opened and 11 is
    // reported.
    Result noSession = Load(server.Url("/get"), 35);
    EXPECT_EQ(Numbers(noSession.codes), (std::vector<int>{9, 10, 11, 23, 28, 30}));

    // The path is longer than its 256-byte buffer, so the split fails and 10 is missing from the
    // codes.
    Result tooLong = Load(server.Url("/" + std::string(400, 'p')));
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(Numbers(tooLong.codes), (std::vector<int>{9, 23, 28, 30}));

    Result malformed = Load("http://:99999999/x");
    EXPECT_FALSE(malformed.ok);
    EXPECT_EQ(Numbers(malformed.codes), (std::vector<int>{9, 23, 28, 30}));

    // The split succeeds, hence the 10, but no case in Connect handles the scheme and no
    // connecting code follows.
    Result unknownScheme = Load("gopher://127.0.0.1/x");
    EXPECT_FALSE(unknownScheme.ok);
    EXPECT_EQ(Numbers(unknownScheme.codes), (std::vector<int>{9, 10, 23, 28, 30}));

    // Freeing null is answered with false.
    void* data = nullptr;
    EXPECT_FALSE(FreeData(data));
}

TEST_F(Hopwire, StallingAndGarbageServersFailInTime) {
    // Set on the null handle, which makes it the default for handles opened later. One second
    // keeps the stalling case well under the five seconds allowed below.
    DWORD receive = 1000;
    ASSERT_TRUE(
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive));
    loopback::HttpServer stalling([](const loopback::HttpRequest&) {
        // Announces 5000 bytes but delivers only the four of "some".
        return loopback::HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nsome", true};
    });
    loopback::HttpServer garbage([](const loopback::HttpRequest&) {
        return loopback::HttpReply{std::string("\x16\x03\x01 binary \xff\xfe junk\r\n\r\n"), false};
    });
    for (auto* server : {&stalling, &garbage}) {
        auto start = std::chrono::steady_clock::now();
        Result r = Load(server->Url("/"));
        EXPECT_FALSE(r.ok);
        // Both servers fail at the sending step: 50 follows 14 directly, and reading (20) never
        // begins.
        EXPECT_EQ(Numbers(r.codes), (std::vector<int>{9, 10, 12, 18, 14, 50, 28, 30}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(Hopwire, ReadsLocalFiles) {
    std::string content = Body(2500);
    std::ofstream(folder_ / "a.fo", std::ios::binary) << content;
    // The prefix is recognised in any case, while the path after it keeps its own.
    Result r = Load("FILE://" + (folder_ / "a.fo").string());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data, content);
    // The texts are running totals, not chunk sizes: 2500 bytes are read as 1024, 1024 and 452.
    EXPECT_EQ(r.codes,
              (Codes{{1, ""}, {3, ""}, {21, "1024"}, {21, "2048"}, {21, "2500"}, {29, ""}}));

    Result missing = Load("file://" + (folder_ / "none.fo").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(Numbers(missing.codes), (std::vector<int>{1, 2, 23, 28, 30}));

    // A local file takes no body, so SendBody refuses it although the file itself was opened (3).
    Result send = Send("file://" + (folder_ / "a.fo").string(), "body");
    EXPECT_FALSE(send.ok);
    EXPECT_EQ(Numbers(send.codes), (std::vector<int>{1, 3, 24, 27}));
}

TEST_F(Hopwire, PostsABodyWithItsHeadersAndReadsTheReply) {
    loopback::HttpServer server(Documents);
    // The length 14 is given explicitly because the text holds a zero byte; without it the string
    // would end after "<data>".
    std::string body("<data>\0</data>", 14);
    Result r = Send(server.Url("/post"), body, "Content-Type: text/xml\r\nTimeOut: 90000");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data, "reply to " + body);
    // 22 marks the caller's headers being added, between opening the POST (16) and sending it
    // (14). The short reply fits one chunk, hence a single 21.
    EXPECT_EQ(Numbers(r.codes), (std::vector<int>{9, 10, 12, 16, 22, 14, 20, 21, 26}));
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.Header("content-type"), "text/xml");
    EXPECT_EQ(seen.Header("timeout"), "90000");

    Result failed = Send(server.Url("/post"), body, nullptr, "", "", 35);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(Numbers(failed.codes), (std::vector<int>{9, 10, 11, 23, 24, 27}));
}

TEST_F(Hopwire, ThePasswordNeverTravelsOverPlainHttp) {
    // Demands credentials, so a client willing to send them in the clear would get 200 here.
    loopback::HttpServer server([](const loopback::HttpRequest& r) {
        if (r.Header("authorization").empty())
            return loopback::Respond(401, "Unauthorized", "",
                                     "WWW-Authenticate: Basic realm=\"x\"\r\n");
        return loopback::Respond(200, "OK", "in");
    });
    Result r = Send(server.Url("/post"), "data", nullptr, "name", "secret");
    EXPECT_FALSE(r.ok);
    // Two closing codes of the entry follow the status report, which puts it third from the end.
    EXPECT_EQ(r.codes[r.codes.size() - 3], (std::pair<int, std::string>{51, "401 Unauthorized"}));
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(request.Header("authorization"), "");
        EXPECT_EQ(request.Header("mypassword"), "");
    }
    // The password must not show up in the progress texts either, since callbacks may display or
    // log them.
    for (const auto& code : r.codes)
        EXPECT_EQ(code.second.find("secret"), std::string::npos);
}

TEST_F(Hopwire, TheResendLoopHasALimit) {
    loopback::HttpServer server([](const loopback::HttpRequest&) {
        return loopback::Respond(401, "Unauthorized", "",
                                 "WWW-Authenticate: Basic realm=\"x\"\r\n");
    });
    // A hook that asks for a retry each time would keep the loop going forever; only the attempt
    // limit ends it. The 401 is a completed send, so the retry comes from the dialog's answer and
    // not from a transport error.
    SetInternetErrorDlgHook(
        [](HWND, HINTERNET, DWORD, DWORD) -> DWORD { return ERROR_INTERNET_FORCE_RETRY; });
    Result r = Load(server.Url("/"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(server.Requests().size(), size_t(TMyNet::kMaxAttempts));
}

namespace {
// The hook is a plain function without user data, so the count has to live outside the test.
std::atomic<int> g_asked{0};
// Accepts only the three certificate errors and counts them; for anything else it gives an answer
// that SendRequest does not take as a retry.
DWORD AcceptCertificates(HWND, HINTERNET, DWORD error, DWORD) {
    if (error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
        error == ERROR_INTERNET_SEC_CERT_DATE_INVALID) {
        ++g_asked;
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_SUPPORTED;
}
} // namespace

TEST_F(Hopwire, HttpsWithAnAcceptedSelfSignedCertificate) {
    loopback::HttpServer server(
        [](const loopback::HttpRequest& r) {
            return loopback::Respond(200, "OK", r.method + " " + r.Header("myname"));
        },
        loopback::SelfSigned("localhost"));

    // Nobody to ask: the certificate is refused.
    Result refused = Load(server.Url("/"));
    EXPECT_FALSE(refused.ok);
    // One 14 and then 50: the refused certificate ends the loop after the first attempt.
    EXPECT_EQ(Numbers(refused.codes), (std::vector<int>{9, 10, 13, 19, 14, 50, 28, 30}));

    g_asked = 0;
    SetInternetErrorDlgHook(AcceptCertificates);
    Result loaded = Load(server.Url("/"));
    ASSERT_TRUE(loaded.ok);
    // Nothing follows the method because the myname header is added by SendBody only, not by a
    // GET.
    EXPECT_EQ(loaded.data, "GET ");
    EXPECT_EQ(g_asked, 1) << "one question: unknown authority and name, both accepted at once";
    // The second 14 is the attempt made after the acceptance. The ignore flags cover all three
    // problems together, so the name and the authority need no separate questions.
    EXPECT_EQ(Numbers(loaded.codes), (std::vector<int>{9, 10, 13, 19, 14, 14, 20, 21, 29}));

    // The next call asks again: the acceptance belonged to the earlier request.
    Result posted = Send(server.Url("/"), "body", nullptr, "name", "secret");
    ASSERT_TRUE(posted.ok);
    EXPECT_EQ(posted.data, "POST name");
    EXPECT_EQ(g_asked, 2);
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.Header("mypassword"), "secret");
    // With no user name the two credential headers are left out altogether, even over HTTPS.
    Result anonymous = Send(server.Url("/"), "body");
    ASSERT_TRUE(anonymous.ok);
    EXPECT_EQ(server.Requests().back().Header("myname"), "");
    EXPECT_EQ(server.Requests().back().Header("mypassword"), "");
}

TEST_F(Hopwire, FtpDownloadAndUploadInPassiveMode) {
    std::filesystem::create_directories(folder_ / "forms");
    std::ofstream(folder_ / "forms" / "f.fo", std::ios::binary) << Body(3000);
    loopback::FtpServer server(folder_, "user", "pw");
    std::string base = "ftp://127.0.0.1:" + std::to_string(server.Port());

    Result loaded = Load(base + "/forms/f.fo", HW_FTP_PASSIVE, "user", "pw");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.data, Body(3000));
    // 4 connects, 6 opens the file for reading; 3000 bytes make three chunks.
    EXPECT_EQ(Numbers(loaded.codes), (std::vector<int>{9, 10, 4, 6, 20, 21, 21, 21, 29}));

    std::string body = Body(2100);
    // A zero byte early in the body shows that the upload goes by length and does not stop at the
    // end of a text.
    body[5] = '\0';
    Result sent = Send(base + "/forms/up.xml", body, nullptr, "user", "pw", HW_FTP_PASSIVE);
    ASSERT_TRUE(sent.ok);
    // The upload has no reply, so ReadResponse succeeds without touching the buffer.
    EXPECT_TRUE(sent.null);
    EXPECT_EQ(
        sent.codes,
        (Codes{
            {9, ""}, {10, ""}, {4, ""}, {7, ""}, {8, "1024"}, {8, "2048"}, {8, "2100"}, {26, ""}}));
    std::ifstream in(folder_ / "forms" / "up.xml", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), body);

    // From here the server breaks uploads off, and the entry has to end in 27 instead of 26.
    server.FailUploadsAfter(10);
    Result rejected = Send(base + "/forms/big.xml", body, nullptr, "user", "pw", HW_FTP_PASSIVE);
    EXPECT_FALSE(rejected.ok);
    EXPECT_EQ(Numbers(rejected.codes).back(), 27);

    // The login happens while connecting, so a bad password fails Connect (23) before any file is
    // opened.
    Result wrongPassword = Load(base + "/forms/f.fo", HW_FTP_PASSIVE, "user", "bad");
    EXPECT_EQ(Numbers(wrongPassword.codes), (std::vector<int>{9, 10, 4, 23, 28, 30}));
}

TEST_F(Hopwire, ReadsTheFileTimeOfAUrl) {
    loopback::HttpServer server(Documents);
    SYSTEMTIME time{};
    ASSERT_TRUE(getHttpFileTime(server.Url("/dated").c_str(), &time));
    EXPECT_EQ(time.wYear, 1994);
    EXPECT_EQ(time.wMonth, 11);
    EXPECT_EQ(time.wDay, 6);
    EXPECT_EQ(time.wHour, 8);
    EXPECT_EQ(time.wMinute, 49);
    EXPECT_EQ(time.wSecond, 37);
    // This answer is a plain 200 without a Last-Modified header, so there is no time to give; an
    // unreachable server and a null URL fail in the same way.
    EXPECT_FALSE(getHttpFileTime(server.Url("/get").c_str(), &time));
    EXPECT_FALSE(getHttpFileTime("http://127.0.0.1:1/", &time));
    EXPECT_FALSE(getHttpFileTime(nullptr, &time));
}

TEST_F(Hopwire, EntriesAreFoundByNameInTheLibrary) {
    HMODULE library = LoadLibraryW(u"Hopwire.dll");
    ASSERT_NE(library, nullptr);
    // The entries are called through the pointers found by name, which also checks that their
    // signatures fit the declared types.
    auto load = reinterpret_cast<PFN_LoadFromURL>(GetProcAddress(library, "LoadFromURL"));
    auto free = reinterpret_cast<PFN_FreeData>(GetProcAddress(library, "FreeData"));
    ASSERT_NE(load, nullptr);
    ASSERT_NE(free, nullptr);
    EXPECT_NE(GetProcAddress(library, "Send2URL"), nullptr);
    EXPECT_NE(GetProcAddress(library, "getHttpFileTime"), nullptr);

    loopback::HttpServer server(Documents);
    void* data = nullptr;
    DWORD length = 0;
    // No callback is given here: progress reports are optional and must not disturb the transfer.
    ASSERT_TRUE(load(nullptr, server.Url("/get").c_str(), "", "", "", "", "", &data, &length,
                     nullptr, HW_ACCESS_DIRECT, 0, nullptr));
    EXPECT_EQ(std::string(static_cast<char*>(data), length), "got");
    EXPECT_TRUE(free(data));
    FreeLibrary(library);
}

// The host in the URL need not exist: the proxy receives the full address as its target and
// answers in the host's place.
TEST_F(Hopwire, GoesThroughANamedProxyWithItsCredentials) {
    loopback::HttpServer proxy([](const loopback::HttpRequest& r) {
        return loopback::Respond(200, "OK", "via proxy " + r.target);
    });
    Result r;
    void* data = nullptr;
    DWORD length = 0;
    std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    r.ok = LoadFromURL(nullptr, "http://forms.example/a.fo", "", "", proxyAddress.c_str(), "puser",
                       "ppass", &data, &length, nullptr, HW_ACCESS_PROXY,
                       reinterpret_cast<DWORD_PTR>(&r.codes), Collect);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::string(static_cast<char*>(data), length), "via proxy http://forms.example/a.fo");
    FreeData(data);
    // The credentials are given apart from the proxy's address and reach the proxy in its own
    // header, not in the one meant for the server.
    EXPECT_EQ(proxy.Requests().back().Header("proxy-authorization"), "Basic cHVzZXI6cHBhc3M=");

    // Access through a proxy with no proxy named opens no session.
    Result none = Load("http://forms.example/a.fo", HW_ACCESS_PROXY);
    EXPECT_EQ(Numbers(none.codes), (std::vector<int>{9, 10, 11, 23, 28, 30}));
}

TEST_F(Hopwire, AnswersPastTheLimitOrPastFourGigabytesAreRefused) {
    // A total that passes 4 GiB is refused before anything is copied.
    const char chunk[1024] = {};
    void* data = nullptr;
    DWORD length = 0xFFFFFF00u;
    size_t capacity = 0;
    // 0xFFFFFF00 + 1024 is 0x100000300, above the limit. In 32 bits the sum would wrap to 0x300,
    // or 768, and pass. The null buffer is never reached, so the large length needs no real
    // memory.
    EXPECT_FALSE(AppendChunk(&data, &length, &capacity, chunk, sizeof chunk, 0xFFFFFFFFu));
    EXPECT_EQ(length, 0xFFFFFF00u);
    EXPECT_EQ(data, nullptr);

    // A local file larger than the connection's limit fails the read with code 50.
    std::ofstream(folder_ / "big.fo", std::ios::binary) << Body(2500);
    Codes codes;
    TMyNet net;
    ASSERT_TRUE(net.Connect(nullptr, ("file://" + (folder_ / "big.fo").string()).c_str(), "", "",
                            "", "", "", 0, reinterpret_cast<DWORD_PTR>(&codes), Collect));
    // No session exists for a local file, so only the check in Append applies. The first chunk
    // brings the total to 1024 and fits; the second would make it 2048, above 2000, and the read
    // fails.
    net.LimitResponse(2000);
    DWORD read = 0;
    EXPECT_FALSE(net.ReadResponse(&data, &read));
    // The first chunk was already stored, so null and 0 show that a partial answer is freed and
    // not handed out.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(codes.back().first, HW_REQUEST_ERROR);
}
