/*
 * Exercises a WinINet-style API end to end against HTTP and FTP servers that run on the loopback
 * address inside the test process. The fixture opens a fresh session for a test, and its helpers
 * turn a port and path into a request, then read back the status and the body. HTTP tests follow
 * one order: open, set options or headers, send, query or read, close. A failed call leaves its
 * reason in GetLastError, so that is checked before another API call can replace it. Options set
 * on the session reach requests opened from it afterwards, which is why timeouts and size limits
 * are set first.
 */
#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/kernel.h"
#include "platform/win32/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Gives each fixture test its own session, so a timeout, size limit or status callback set on it
// does not carry over into the next test. A fatal failure in SetUp skips the test body, though
// GoogleTest still runs TearDown.
class Inet : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy inherited from the developer's or build machine's environment could divert
        // requests meant for the loopback servers.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        // The agent name given here is what the POST test later expects to find in the User-Agent
        // header.
        session_ = InternetOpenA("Vrn", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        ASSERT_NE(session_, nullptr);
    }
    void TearDown() override {
        InternetCloseHandle(session_);
        // The dialog hook is set without a handle, so it outlives the session and has to be reset
        // here, or one test's hook would answer for the next.
        SetInternetErrorDlgHook(nullptr);
    }

    // Opens a request to a loopback server's path.
    HINTERNET Open(int port, const char* verb, const char* path, bool secure = false,
                   const char* host = "127.0.0.1") {
        // Succeeds even for a port where nobody listens: for HTTP the failure to connect shows up
        // in HttpSendRequestA. The last argument is a context of 0, which the status callback test
        // relies on for its silent request.
        HINTERNET connection = InternetConnectA(session_, host, INTERNET_PORT(port), "", "",
                                                INTERNET_SERVICE_HTTP, 0, 0);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so cannot
        // be used in a function that returns a handle.
        EXPECT_NE(connection, nullptr);
        connections_.push_back(connection);
        return HttpOpenRequestA(connection, verb, path, nullptr, nullptr, nullptr,
                                secure ? INTERNET_FLAG_SECURE : 0, 0);
    }

    // Collects a body from an HTTP request or an FTP file until a read fails or succeeds with zero
    // bytes. Both endings return what has arrived so far, so tests that must tell an error from a
    // normal end run their own loop and keep the result of the last read.
    static std::string ReadAll(HINTERNET file) {
        std::string out;
        // Smaller than some bodies the tests read, so those take several reads. Appending by count
        // rather than as a C string keeps embedded zero bytes.
        char buffer[1000];
        DWORD n = 0;
        while (InternetReadFile(file, buffer, sizeof buffer, &n) && n)
            out.append(buffer, n);
        return out;
    }

    static DWORD Status(HINTERNET request) {
        // The number flag makes the query write a DWORD instead of text, and size tells it how
        // many bytes it may fill. The status starts at 0, so a query that writes nothing cannot
        // pass for a real status.
        DWORD status = 0, size = sizeof status;
        EXPECT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                   &status, &size, nullptr));
        return status;
    }

    HINTERNET session_ = nullptr;
    std::vector<HINTERNET> connections_;
};

} // namespace

// Needs no session, so it runs without the fixture. The good cases check how a URL is split and
// decoded, the bad ones which error each kind of refusal leaves.
TEST(InetUrl, CracksIntoTheCallersBuffers) {
    // Decoding applies to the path but not to the part after it: "%20" becomes a space, while
    // "?x=%26#t" stays as written, since a decoded "%26" would read as a parameter separator.
    // Without an explicit port the scheme supplies it: 80, 443 or 21. An IPv6 host loses its
    // brackets, and a URL that ends after the host yields an empty path, not "/".
    struct Case {
        const char* url;
        INTERNET_SCHEME scheme;
        const char* host;
        int port;
        const char* user;
        const char* path;
        const char* extra;
    } cases[] = {
        {"http://Host.example:8080/a%20b/c.fo?x=%26#t", INTERNET_SCHEME_HTTP, "Host.example", 8080,
         "", "/a b/c.fo", "?x=%26#t"},
        {"HTTPS://me:pw@h/", INTERNET_SCHEME_HTTPS, "h", 443, "me", "/", ""},
        {"ftp://[::1]/pub/f.bin", INTERNET_SCHEME_FTP, "::1", 21, "", "/pub/f.bin", ""},
        {"http://h", INTERNET_SCHEME_HTTP, "h", 80, "", "", ""},
    };
    for (const auto& c : cases) {
        char scheme[256], host[256], user[256], password[256], path[256], extra[256];
        // Filled by position, so the values must follow the structure's field order. Each 256 is
        // the capacity of the buffer before it, and the lone 0 after the host's capacity is the
        // port.
        URL_COMPONENTSA parts{sizeof parts, scheme,   256, INTERNET_SCHEME_DEFAULT,
                              host,         256,      0,   user,
                              256,          password, 256, path,
                              256,          extra,    256};
        ASSERT_TRUE(InternetCrackUrlA(c.url, 0, ICU_DECODE, &parts)) << c.url;
        EXPECT_EQ(parts.nScheme, c.scheme) << c.url;
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_STREQ(user, c.user);
        EXPECT_STREQ(path, c.path);
        EXPECT_STREQ(extra, c.extra);
        // The length goes in as a capacity and comes back as the number of characters without the
        // terminator: "/a b/c.fo" turns 256 into 9.
        EXPECT_EQ(parts.dwUrlPathLength, std::strlen(c.path));
    }

    // The refusals are a missing scheme, a port above 65535, an empty host, and a path of 301
    // characters that cannot fit in 256. The last is a fault of the buffer and not of the URL, so
    // it has its own error.
    struct Bad {
        std::string url;
        DWORD error;
    } bad[] = {{"no scheme here", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
               {"http://h:99999/", ERROR_INTERNET_INVALID_URL},
               {"http:///path", ERROR_INTERNET_INVALID_URL},
               {"http://h/" + std::string(300, 'p'), ERROR_INSUFFICIENT_BUFFER}};
    for (const auto& b : bad) {
        char host[256], path[256];
        // Zeroed first, so the components left without a pointer and length are not asked for.
        // Only the host and path have somewhere to go.
        URL_COMPONENTSA parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        parts.dwHostNameLength = 256;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = 256;
        EXPECT_FALSE(InternetCrackUrlA(b.url.c_str(), 0, ICU_DECODE, &parts)) << b.url;
        EXPECT_EQ(GetLastError(), b.error) << b.url;
    }
}

TEST_F(Inet, CombinesRelativeReferencesWithTheirBase) {
    struct Case {
        const char* base;
        const char* relative;
        const char* combined; // null: refused
    };
    // A leading "/" keeps the scheme, host and port and drops the base's path and query. A plain
    // name replaces what follows the last slash. "../d" against "/a/b/c" starts in "/a/b/", climbs
    // to "/a/" and gives "/a/d". A leading "//" keeps just the scheme, and a full URL replaces the
    // base altogether.
    const Case cases[] = {
        {"http://h:81/dir/page.htm?q=1", "/target", "http://h:81/target"},
        {"http://h/dir/page.htm", "other.htm", "http://h/dir/other.htm"},
        {"http://h/a/b/c", "../d?x=1", "http://h/a/d?x=1"},
        {"https://h/dir/", "//other.example/x", "https://other.example/x"},
        {"http://h/dir/", "ftp://f/file.txt", "ftp://f/file.txt"},
        {"not a url", "/target", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
        char buffer[256];
        // Set again for each case because the call overwrites the capacity with the resulting
        // length.
        DWORD length = sizeof buffer;
        BOOL ok = InternetCombineUrlA(c.base, c.relative, buffer, &length, 0);
        if (!c.combined) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_URL));
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_STREQ(buffer, c.combined);
        EXPECT_EQ(length, std::strlen(c.combined));
    }
    // A buffer too small answers the size it needs.
    char small[4];
    DWORD length = sizeof small;
    EXPECT_FALSE(InternetCombineUrlA("http://h/", "x", small, &length, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, std::strlen("http://h/x") + 1);
}

// Follows one request from send to close, then uses a 404 to show that an HTTP error status is
// still a successful send. Callers have to query the status to notice it.
TEST_F(Inet, GetsAResponseWithStatusHeadersAndBody) {
    loopback::HttpServer server([](const loopback::HttpRequest& request) {
        if (request.target == "/missing") return loopback::Respond(404, "Not Found", "nothing");
        return loopback::Respond(200, "OK", "hello",
                                 "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT\r\n");
    });
    HINTERNET request = Open(server.Port(), "GET", "/doc");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(request), 200u);
    EXPECT_EQ(ReadAll(request), "hello");

    SYSTEMTIME time{};
    DWORD size = sizeof time;
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME,
                               &time, &size, nullptr));
    EXPECT_EQ(time.wYear, 1994);
    EXPECT_EQ(time.wMonth, 11);
    EXPECT_EQ(time.wDay, 15);
    EXPECT_EQ(time.wHour, 8);
    EXPECT_EQ(time.wMinute, 12);
    EXPECT_EQ(time.wSecond, 31);
    // Days count from Sunday as 0, so the Tuesday in the header gives 2.
    EXPECT_EQ(time.wDayOfWeek, 2);
    char text[8];
    size = sizeof text;
    // The reply carries no Content-Type, and a header that is absent must be told apart from a
    // buffer that is too small.
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_TYPE, text, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);

    HINTERNET missing = Open(server.Port(), "GET", "/missing");
    ASSERT_TRUE(HttpSendRequestA(missing, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(missing), 404u);
    char reason[4];
    size = sizeof reason;
    EXPECT_FALSE(HttpQueryInfoA(missing, HTTP_QUERY_STATUS_TEXT, reason, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // "Not Found" is 9 characters and the terminator makes 10. The size is replaced by this need,
    // so it is set again before the retry with the larger buffer.
    EXPECT_EQ(size, 10u);
    char full[32];
    size = sizeof full;
    ASSERT_TRUE(HttpQueryInfoA(missing, HTTP_QUERY_STATUS_TEXT, full, &size, nullptr));
    EXPECT_STREQ(full, "Not Found");

    EXPECT_TRUE(InternetCloseHandle(request));
    DWORD n;
    // A closed handle must be recognised and refused with an error, even though this request
    // worked until a moment ago.
    EXPECT_FALSE(InternetReadFile(request, text, sizeof text, &n));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A peer that closes its end while a transfer writes must fail that write, not end the
// process with SIGPIPE: once a transfer has run, the signal is ignored.
TEST_F(Inet, APeerClosingItsEndCannotEndTheProcess) {
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", "x"); });
    HINTERNET request = Open(server.Port(), "GET", "/doc");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    InternetCloseHandle(request);
    struct sigaction current {};
    // With a null new action, sigaction only reports the current one. The disposition belongs to
    // the whole process, so it stays in force after the request is closed.
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST_F(Inet, PostsTheBodyAndTheHeadersAsGiven) {
    loopback::HttpServer server([](const loopback::HttpRequest& r) {
        return loopback::Respond(200, "OK", "got " + r.body);
    });
    HINTERNET request = Open(server.Port(), "POST", "/post?a=1");
    // A length of -1 means the text ends at its terminator. Several headers may come in one call,
    // and the last one may omit its line break. With both flags a header is added when new and
    // replaced when present, so the second call leaves a single X-One.
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "X-One: 1\r\nX-Two: 2", DWORD(-1),
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "X-One: replaced\r\n", DWORD(-1),
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    // The explicit count keeps the zero byte in the middle; built from the literal alone, the
    // string would stop after "a". The server echoes the body, so the comparison covers both the
    // upload and the download.
    std::string body("a\0b", 3);
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, body.data(), DWORD(body.size())));
    EXPECT_EQ(ReadAll(request), "got " + body);
    auto seen = server.Requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/post?a=1");
    EXPECT_EQ(seen.Header("x-one"), "replaced");
    EXPECT_EQ(seen.Header("x-two"), "2");
    EXPECT_EQ(seen.Header("content-type"), "") << "no type the caller did not give";
    EXPECT_EQ(seen.Header("user-agent"), "Vrn");
}

// Three ways a connection can go wrong must each give their own error from the send, and do so
// promptly.
TEST_F(Inet, TransportFailuresGiveTheirErrorsInTime) {
    // In milliseconds. It is set on the session before the requests are opened so that they take
    // it over.
    DWORD receive = 1000;
    ASSERT_TRUE(
        InternetSetOptionA(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive));
    loopback::HttpServer stalling([](const loopback::HttpRequest&) {
        // Promises 100 bytes but supplies only the 7 of "partial". For so small an answer the send
        // itself waits for the rest, so the timeout comes from HttpSendRequestA and not from a
        // later read.
        return loopback::HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true};
    });
    loopback::HttpServer garbage([](const loopback::HttpRequest&) {
        return loopback::HttpReply{"this is not HTTP at all\r\n\r\n", false};
    });
    int closedPort = 0;
    // The descriptor is kept until the loop is done and closed after it.
    const int refusing = loopback::RefusingPort(&closedPort);

    struct Case {
        int port;
        DWORD error;
    } cases[] = {{stalling.Port(), ERROR_INTERNET_TIMEOUT},
                 {garbage.Port(), ERROR_HTTP_INVALID_SERVER_RESPONSE},
                 {closedPort, ERROR_INTERNET_CANNOT_CONNECT}};
    for (const auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        HINTERNET request = Open(c.port, "GET", "/");
        EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(GetLastError(), c.error);
        // Leaves slack above the 1000 ms receive timeout while still catching a wait that ignores
        // it. The steady clock is unaffected by changes to the system time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        char message[256];
        EXPECT_GT(InternetGetErrorMessageA(c.error, message, sizeof message), 0u);
    }
    ::close(refusing);
}

// Accepting a certificate takes a fixed order: send and fail, set the flags on that same request,
// send again. The steps after that check that the acceptance does not spread to another request,
// cannot be given in advance, and does not cover a replaced certificate.
TEST_F(Inet, AnAcceptedCertificateCountsForThatCertificateAndHostOnly) {
    auto first = loopback::SelfSigned("127.0.0.1");
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", "secret"); }, first);

    HINTERNET request = Open(server.Port(), "GET", "/", true);
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    ASSERT_TRUE(InternetSetOptionA(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(request), "secret");

    // Another request has accepted nothing.
    HINTERNET other = Open(server.Port(), "GET", "/", true);
    EXPECT_FALSE(HttpSendRequestA(other, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
    // Flags set before any error accept nothing.
    HINTERNET early = Open(server.Port(), "GET", "/", true);
    ASSERT_TRUE(InternetSetOptionA(early, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
    EXPECT_FALSE(HttpSendRequestA(early, nullptr, 0, nullptr, 0));

    // The same request meeting a different certificate is checked again.
    server.UseCertificate(loopback::SelfSigned("127.0.0.1"));
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
}

// A certificate can have several problems, and they are reported one at a time. Both of these are
// self-signed, so the unknown issuer comes first; accepting only that uncovers the wrong name or
// the expired dates on the second send.
TEST_F(Inet, CertificateProblemsMapOntoTheirErrors) {
    struct Case {
        std::shared_ptr<loopback::Certificate> certificate;
        DWORD acceptFirst;
        DWORD error;
    } cases[] = {
        {loopback::SelfSigned("other.example"), SECURITY_FLAG_IGNORE_UNKNOWN_CA,
         ERROR_INTERNET_SEC_CERT_CN_INVALID},
        {loopback::SelfSigned("127.0.0.1", -30, -1), SECURITY_FLAG_IGNORE_UNKNOWN_CA,
         ERROR_INTERNET_SEC_CERT_DATE_INVALID},
    };
    // Not a const reference, because the option call takes a pointer to modifiable data.
    for (auto& c : cases) {
        loopback::HttpServer server(
            [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", ""); },
            c.certificate);
        HINTERNET request = Open(server.Port(), "GET", "/", true);
        EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
        ASSERT_TRUE(InternetSetOptionA(request, INTERNET_OPTION_SECURITY_FLAGS, &c.acceptFirst,
                                       sizeof c.acceptFirst));
        EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// The server demands credentials and then echoes the Authorization header it receives, so the
// final body proves what was sent.
TEST_F(Inet, TheErrorDialogGoesThroughItsHook) {
    loopback::HttpServer server([](const loopback::HttpRequest& r) {
        if (r.Header("authorization").empty())
            return loopback::Respond(401, "Unauthorized", "",
                                     "WWW-Authenticate: Basic realm=\"t\"\r\n");
        return loopback::Respond(200, "OK", r.Header("authorization"));
    });
    HINTERNET request = Open(server.Port(), "GET", "/");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(request), 401u);
    // Nobody can be asked on the offscreen platform.
    EXPECT_EQ(InternetErrorDlg(nullptr, request, ERROR_SUCCESS, FLAGS_ERROR_UI_FILTER_FOR_ERRORS,
                               nullptr),
              DWORD(ERROR_CANCELLED));

    // The hook stands in for a user typing into the dialog: it stores the credentials on the
    // request handle and asks for a retry. The dialog call only passes that answer back; the
    // caller must send the request again itself.
    SetInternetErrorDlgHook([](HWND, HINTERNET handle, DWORD, DWORD) -> DWORD {
        char user[] = "user", password[] = "pw";
        // The lengths 4 and 2 leave out the terminators. Local arrays are used because the option
        // call takes modifiable pointers.
        InternetSetOptionA(handle, INTERNET_OPTION_USERNAME, user, 4);
        InternetSetOptionA(handle, INTERNET_OPTION_PASSWORD, password, 2);
        return ERROR_INTERNET_FORCE_RETRY;
    });
    ASSERT_EQ(InternetErrorDlg(nullptr, request, ERROR_SUCCESS, FLAGS_ERROR_UI_FILTER_FOR_ERRORS,
                               nullptr),
              DWORD(ERROR_INTERNET_FORCE_RETRY));
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(request), 200u);
    EXPECT_EQ(ReadAll(request), "Basic dXNlcjpwdw==");
}

TEST_F(Inet, FtpTransfersInPassiveMode) {
    // The process id keeps test runs at the same time from sharing a folder.
    auto root = std::filesystem::temp_directory_path() / ("inet-ftp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "dir");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the server is asked for it.
    std::ofstream(root / "dir" / "f.bin", std::ios::binary) << std::string("x\0y", 3);
    loopback::FtpServer server(root, "user", "pw");

    // FTP logs in while connecting, so a wrong password already yields a null connection here,
    // unlike HTTP, where connecting contacts nobody.
    EXPECT_EQ(InternetConnectA(session_, "127.0.0.1", INTERNET_PORT(server.Port()), "user", "wrong",
                               INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0),
              nullptr);
    HINTERNET connection =
        InternetConnectA(session_, "127.0.0.1", INTERNET_PORT(server.Port()), "user", "pw",
                         INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, nullptr);
    // A refused change of folder must leave the connection usable for the next command. Plain file
    // names after the successful change refer to "/dir/".
    EXPECT_FALSE(FtpSetCurrentDirectoryA(connection, "/nowhere/"));
    ASSERT_TRUE(FtpSetCurrentDirectoryA(connection, "/dir/"));
    HINTERNET file = FtpOpenFileA(connection, "f.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), std::string("x\0y", 3));
    // The transfer is closed before the same connection is used to open another file.
    InternetCloseHandle(file);
    EXPECT_EQ(FtpOpenFileA(connection, "none.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0),
              nullptr);

    std::string upload(5000, 'u');
    // A zero byte inside the data shows that the upload goes by count, in two pieces of 3000 and
    // 2000 bytes.
    upload[10] = '\0';
    HINTERNET out = FtpOpenFileA(connection, "up.bin", GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(out, nullptr);
    DWORD written = 0;
    ASSERT_TRUE(InternetWriteFile(out, upload.data(), 3000, &written));
    ASSERT_TRUE(InternetWriteFile(out, upload.data() + 3000, 2000, &written));
    // Closing finishes the upload and reports whether it succeeded, so the file is compared only
    // afterwards.
    ASSERT_TRUE(InternetCloseHandle(out));
    std::ifstream in(root / "dir" / "up.bin", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), upload);
    bool passive = false;
    for (const auto& command : server.Commands())
        passive = passive || command == "PASV";
    EXPECT_TRUE(passive);

    server.FailUploadsAfter(100);
    HINTERNET failing =
        FtpOpenFileA(connection, "big.bin", GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(failing, nullptr);
    // The result is ignored because data may be accepted before the server gives up after 100 of
    // the 5000 bytes. The close is where the failure has to be reported.
    InternetWriteFile(failing, upload.data(), DWORD(upload.size()), &written);
    EXPECT_FALSE(InternetCloseHandle(failing));
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
    InternetCloseHandle(connection);
    std::filesystem::remove_all(root);
}

// Sends to the same server before and after its certificate is placed in the platform's ROOT
// store. No security flags are set, so only the store can account for the change, and it must take
// effect within a session that is already open.
TEST_F(Inet, ServerCertificatesChainToTheRootStore) {
    auto certificate = loopback::SelfSigned("127.0.0.1");
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", "trusted"); },
        certificate);
    HINTERNET before = Open(server.Port(), "GET", "/", true);
    EXPECT_FALSE(HttpSendRequestA(before, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);

    std::filesystem::path root = std::filesystem::path(PlatformCertStoreRoot()) / "ROOT";
    std::filesystem::create_directories(root);
    FILE* out = std::fopen((root / "server.pem").c_str(), "w");
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, certificate->x509);
    // Closing flushes the PEM text to disk, which has to happen before the next send looks for it.
    std::fclose(out);
    HINTERNET after = Open(server.Port(), "GET", "/", true);
    ASSERT_TRUE(HttpSendRequestA(after, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(after), "trusted");
}

TEST_F(Inet, AResponseLimitRefusesLargerAnswers) {
    loopback::HttpServer server([](const loopback::HttpRequest& r) {
        return loopback::Respond(200, "OK", std::string(r.target == "/big" ? 5000 : 1000, 'x'));
    });
    // The 1000-byte answer fits under 4096 and the 5000-byte one does not. At these sizes the
    // refusal comes from the send, before there is anything to read.
    DWORD limit = 4096;
    ASSERT_TRUE(
        InternetSetOptionA(session_, INTERNET_OPTION_MAX_RESPONSE_SIZE, &limit, sizeof limit));
    HINTERNET small = Open(server.Port(), "GET", "/small");
    ASSERT_TRUE(HttpSendRequestA(small, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(small).size(), 1000u);
    HINTERNET big = Open(server.Port(), "GET", "/big");
    EXPECT_FALSE(HttpSendRequestA(big, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_RESPONSE_TOO_LARGE));
    char message[256];
    EXPECT_GT(InternetGetErrorMessageA(ERROR_INTERNET_RESPONSE_TOO_LARGE, message, sizeof message),
              0u);
}

// An answer larger than the streaming window outgrows the limit while it is being read.
TEST_F(Inet, AResponseLimitEndsAStreamedAnswer) {
    loopback::HttpServer server([](const loopback::HttpRequest&) {
        return loopback::Respond(200, "OK", std::string(7 << 20, 'y'));
    });
    // The limit is 6 MiB against a 7 MiB answer. The send succeeds because it returns before the
    // whole body has arrived, so the refusal has to come from a later read.
    DWORD limit = 6 << 20;
    ASSERT_TRUE(
        InternetSetOptionA(session_, INTERNET_OPTION_MAX_RESPONSE_SIZE, &limit, sizeof limit));
    HINTERNET request = Open(server.Port(), "GET", "/");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    std::vector<char> buffer(1 << 20);
    DWORD n = 0, total = 0;
    BOOL ok;
    // Keeping the result separates a failed read from a normal end, which succeeds with zero
    // bytes. What was delivered until then may not exceed the limit.
    while ((ok = InternetReadFile(request, buffer.data(), DWORD(buffer.size()), &n)) && n)
        total += n;
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_RESPONSE_TOO_LARGE));
    EXPECT_LE(total, limit);
    InternetCloseHandle(request);
}

TEST_F(Inet, FtpFoldersAndFilesFromDisk) {
    auto root =
        std::filesystem::temp_directory_path() / ("inet-ftpput-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    loopback::FtpServer server(root, "user", "pw");
    HINTERNET connection =
        InternetConnectA(session_, "127.0.0.1", INTERNET_PORT(server.Port()), "user", "pw",
                         INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(FtpCreateDirectoryA(connection, "/made"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "made"));
    // Only the last folder of a path is created; here its parent "/no" does not exist.
    EXPECT_FALSE(FtpCreateDirectoryA(connection, "/no/such"));
    ASSERT_TRUE(FtpSetCurrentDirectoryA(connection, "/made"));

    // Lies beside the served folder and not in it, so the server cannot already have the file. It
    // therefore needs its own removal at the end.
    auto local = root.string() + "-local.bin";
    std::string content(100000, 'p');
    std::ofstream(local, std::ios::binary) << content;
    EXPECT_TRUE(FtpPutFileA(connection, local.c_str(), "f.bin", FTP_TRANSFER_TYPE_BINARY, 0));
    std::ifstream in(root / "made" / "f.bin", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), content);
    EXPECT_FALSE(FtpPutFileA(connection, (local + ".none").c_str(), "g.bin", 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    server.FailUploadsAfter(10);
    // The call covers the whole transfer, so a server that stops after 10 bytes fails the call
    // itself; there is no separate close to check.
    EXPECT_FALSE(FtpPutFileA(connection, local.c_str(), "h.bin", FTP_TRANSFER_TYPE_BINARY, 0));
    InternetCloseHandle(connection);
    std::filesystem::remove(local);
    std::filesystem::remove_all(root);
}

namespace {
// Global because the status callback is a plain function and has no object to write to. The test
// clears it before each recording.
std::vector<std::pair<DWORD, std::string>> g_steps;
void CALLBACK RecordStep(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                         DWORD length) {
    std::string text;
    if (status == INTERNET_STATUS_RESOLVING_NAME || status == INTERNET_STATUS_NAME_RESOLVED)
        text.assign(static_cast<const char*>(information), length ? length - 1 : 0);
    if (context == 5) g_steps.emplace_back(status, text);
}
} // namespace

TEST_F(Inet, StatusCallbackSeesTheStepsOfARequest) {
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", "body"); });
    g_steps.clear();
    // Returns the callback it replaces, so null shows that none was set. It is installed before
    // connecting so that the handles opened next report to it.
    EXPECT_EQ(InternetSetStatusCallbackA(session_, RecordStep), nullptr);
    EXPECT_EQ(InternetSetStatusCallbackA(nullptr, RecordStep), INTERNET_INVALID_STATUS_CALLBACK);
    // Opened directly because the fixture's helper passes a context of 0, which would record
    // nothing.
    HINTERNET connection = InternetConnectA(session_, "127.0.0.1", INTERNET_PORT(server.Port()), "",
                                            "", INTERNET_SERVICE_HTTP, 0, 5);
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/x", nullptr, nullptr, nullptr, 0, 5);
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(request), "body");
    // Closing a handle is reported as a step too, so both are closed before the list is compared.
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    std::vector<DWORD> codes;
    for (const auto& step : g_steps)
        codes.push_back(step.first);
    // Checks the order as well as the set of steps. The codes 10 and 11 at positions 1 and 2 are
    // the name resolution steps, whose text is compared next.
    EXPECT_EQ(codes, (std::vector<DWORD>{60, 10, 11, 20, 21, 30, 31, 40, 41, 70, 70}));
    EXPECT_EQ(g_steps[1].second, "127.0.0.1");
    EXPECT_EQ(g_steps[2].second, "127.0.0.1");
    // A request without a context reports nothing.
    g_steps.clear();
    HINTERNET silent = Open(server.Port(), "GET", "/y");
    ASSERT_TRUE(HttpSendRequestA(silent, nullptr, 0, nullptr, 0));
    InternetCloseHandle(silent);
    EXPECT_TRUE(g_steps.empty());
    InternetSetStatusCallbackA(session_, nullptr);
}

namespace {
// Serves `size` bytes of a repeating pattern, written as they are made; stalls after
// `stallAfter` bytes when that is smaller.
struct PatternServer {
    size_t size;
    size_t stallAfter;
    // Declared after the two sizes so that they are set before a connection can reach Serve, and
    // destroyed before them. The lambda holds this object's address, so the object must not be
    // copied or moved.
    loopback::Acceptor acceptor{[this](int fd) { Serve(fd); }};
    PatternServer(size_t total, size_t stall) : size(total), stallAfter(stall) {}
    void Serve(int fd) {
        loopback::Stream stream(fd, nullptr);
        std::string head;
        if (!stream.ReadUntil("\r\n\r\n", head)) return;
        stream.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                     "\r\nConnection: close\r\n\r\n");
        // The pattern restarts with every chunk: 65536 is not a multiple of 251, so the byte at
        // offset 65536 is 0 and not 25. A reader has to reduce the offset by 65536 before taking
        // it modulo 251.
        std::string chunk(65536, '\0');
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i % 251);
        for (size_t sent = 0; sent < size; sent += chunk.size()) {
            // Tested only between chunks, so the stall falls on the first multiple of 65536 at or
            // above the given value.
            if (sent >= stallAfter) {
                // Stays in the handler without writing, so the client meets silence and not the
                // end of the answer. The wait ends when the acceptor stops, or after five minutes.
                acceptor.WaitForStop(std::chrono::minutes(5));
                return;
            }
            // The last chunk is cut to what remains, so the body matches the announced length. A
            // failed write means the client has gone, and ends the handler.
            if (!stream.Write(chunk.substr(0, std::min(chunk.size(), size - sent)))) return;
        }
    }
};
} // namespace

TEST_F(Inet, LargeAnswersStreamThroughABoundedWindow) {
    const size_t size = 48u << 20;
    // The largest size_t as the stall point lies beyond the 48 MiB total, so this server does not
    // stall.
    PatternServer server(size, size_t(-1));
    HINTERNET request = Open(server.acceptor.Port(), "GET", "/big");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(request), 200u);
    std::vector<char> buffer(32768);
    size_t total = 0;
    bool intact = true;
    DWORD n = 0;
    while (InternetReadFile(request, buffer.data(), DWORD(buffer.size()), &n) && n) {
        // Samples every 4093rd byte of a read, 9 in a full buffer of 32768, which keeps the check
        // cheap. Here total is still the offset of the buffer's first byte, so it is increased
        // only after the loop.
        for (DWORD i = 0; i < n && intact; i += 4093)
            intact = buffer[i] == char(((total + i) % 65536) % 251);
        total += n;
    }
    EXPECT_EQ(total, size);
    EXPECT_TRUE(intact);
    InternetCloseHandle(request);
}

// The server falls silent after 16 of the 64 MiB it announced. The send has succeeded by then, so
// the 500 ms receive timeout must also guard the reads, unlike the short stalled answer that fails
// in the send.
TEST_F(Inet, AnAnswerThatStallsMidwayFailsTheRead) {
    DWORD receive = 500;
    ASSERT_TRUE(
        InternetSetOptionA(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive));
    PatternServer server(64u << 20, 16u << 20);
    HINTERNET request = Open(server.acceptor.Port(), "GET", "/big");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    std::vector<char> buffer(32768);
    DWORD n = 0;
    BOOL ok;
    // The data is discarded; only the way the loop ends matters. A successful read of zero bytes
    // would mean the stall was taken for the end of the answer.
    while ((ok = InternetReadFile(request, buffer.data(), DWORD(buffer.size()), &n)) && n) {
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_TIMEOUT));
    InternetCloseHandle(request);
}
