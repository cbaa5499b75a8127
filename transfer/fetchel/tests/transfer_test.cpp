// Downloads, uploads and URL checks against the loopback HTTP, HTTPS and FTP servers.
#include "transfer/fetchel/tests/fixture.h"

#include <atomic>

using namespace fetchel_test;
using loopback::HttpReply;
using loopback::HttpRequest;
using loopback::Respond;

namespace {

// The name-and-password dialog: what it showed, and what the test types into it.
struct PromptScript {
    // True types the name and password below and presses OK; false presses Cancel and leaves the
    // fields as they were shown.
    bool answer = true;
    std::string user;
    std::string password;
    std::vector<std::pair<std::string, std::string>> shown; // prefilled name and password
};
PromptScript g_prompt;

// The first call returns the size needed, including the terminating zero because of the length -1;
// the second fills the buffer. Returning through c_str() drops that zero: for "ab" the size is 3
// and the result has 2 characters.
std::string Utf8(const char16_t* text) {
    std::string out;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    out.resize(size_t(n));
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out.c_str();
}

// The way back, with the same two calls and the same removal of the counted zero.
std::u16string Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
    return out.c_str();
}

// Runs as the dialog hook while the prompt is open. It first records what the fields 300 and 301
// were filled with, then overwrites them, so the tests can tell the suggested credentials from the
// typed ones.
void AnswerPrompt(HWND dialog) {
    EXPECT_NE(SendMessageW(GetDlgItem(dialog, 302), STM_GETICON, 0, 0), 0); // the warning icon
    char16_t name[300] = {}, password[300] = {};
    GetDlgItemTextW(dialog, 300, name, 300);
    GetDlgItemTextW(dialog, 301, password, 300);
    g_prompt.shown.emplace_back(Utf8(name), Utf8(password));
    if (!g_prompt.answer) {
        // The messages are sent, not posted, so the dialog has dealt with the button before the
        // hook returns.
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SetDlgItemTextW(dialog, 300, Wide(g_prompt.user).c_str());
    SetDlgItemTextW(dialog, 301, Wide(g_prompt.password).c_str());
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}

class Transfer : public FetchelTest {
protected:
    void SetUp() override {
        // The base comes first, then the prompt hook, which the TearDown of the base removes
        // again.
        FetchelTest::SetUp();
        g_prompt = {};
        PlatformSetDialogHook(AnswerPrompt);
    }
    // Calls loadURL with the test's folder and window, completion message kDone and id 7. With
    // plain at 1 just the file is fetched; with 0 it's treated as a page whose linked files are
    // fetched too.
    int Load(const std::string& url, int plain = 1, const char* user = "",
             const char* password = "") {
        return loadURL(window, user, password, url.c_str(), Folder().c_str(), 1, kDone, plain,
                       CollectStatus, 7);
    }
};

TEST_F(Transfer, PlainDownloadStoresTheFileAndPostsItsPath) {
    loopback::HttpServer server([](const HttpRequest&) { return Respond(200, "OK", "hello"); });
    EXPECT_EQ(Load(server.Url("/dir/a.txt")), 1);
    EXPECT_EQ(ReadFile(folder / "a.txt"), "hello");
    // TakeCompletion doesn't wait, so the message must be in the queue by the time loadURL has
    // returned.
    Completion done = TakeCompletion();
    ASSERT_TRUE(done.arrived);
    EXPECT_EQ(done.success, 1);
    EXPECT_EQ(done.id, 7);
    EXPECT_EQ(done.first, (folder / "a.txt").string());
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/dir/a.txt");
    EXPECT_EQ(requests[0].Header("user-agent"), "Vrn_Download");
    EXPECT_EQ(requests[0].Header("accept"), "text/*");
    // The request names its own URL as the referer.
    EXPECT_EQ(requests[0].Header("referer"), server.Url("/dir/a.txt"));
    // The progress lines: the file, then the session's steps.
    const auto& lines = StatusLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Reading file /dir/a.txt");
    // The session's steps are searched for anywhere in the list; just the first line has a fixed
    // place.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Looking up the IP address 127.0.0.1"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Successfully received a response"),
              lines.end());
}

TEST_F(Transfer, NotFoundLeavesNoFileAndReportsTheCode) {
    loopback::HttpServer server(
        [](const HttpRequest&) { return Respond(404, "Not Found", "<h1>error page</h1>"); });
    // The object is used directly here because the export returns a plain 0, while the object also
    // tells the kind, code and text of the error.
    fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, server.Url("/x.htm"), Folder(),
                                  false, 0, nullptr, 0, 0);
    EXPECT_FALSE(transfer.Download());
    EXPECT_EQ(transfer.ErrorKindValue(), fetchel::kTransferError);
    EXPECT_EQ(transfer.ErrorCode(), 404u);
    EXPECT_EQ(transfer.ErrorText(), "Object not found");
    // The server did send a body with its 404; it must not end up under the name of the requested
    // file.
    EXPECT_FALSE(fs::exists(folder / "x.htm"));
    // Through the export: the completion message carries the failure.
    EXPECT_EQ(Load(server.Url("/x.htm")), 0);
    Completion done = TakeCompletion();
    ASSERT_TRUE(done.arrived);
    // A failed plain download still posts its message, with success 0.
    EXPECT_EQ(done.success, 0);
}

TEST_F(Transfer, OneRedirectIsFollowedAndNoSecond) {
    // Every redirect status is followed once, a relative location against the URL that
    // answered with it.
    for (int code : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(code);
        // "/second.txt" starts at the server's root, so it replaces the whole path /dir/first. The
        // file is then named after the URL that delivered it.
        loopback::HttpServer server([code](const HttpRequest& request) -> HttpReply {
            if (request.target == "/dir/first")
                return Respond(code, "Moved", "redirect body", "Location: /second.txt\r\n");
            return Respond(200, "OK", "second");
        });
        // Removed so that the file of the previous round can't pass for this round's result.
        fs::remove(folder / "second.txt");
        EXPECT_EQ(Load(server.Url("/dir/first")), 1);
        EXPECT_TRUE(TakeCompletion().arrived);
        EXPECT_EQ(ReadFile(folder / "second.txt"), "second");
        // Two requests exactly: the redirect and its target.
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.Requests()[1].target, "/second.txt");
        EXPECT_EQ(server.Requests()[1].method, "GET");
    }

    // A second redirect, or a 3xx answer that is no redirect, is a failed download: its
    // body is never saved.
    std::string second;
    loopback::HttpServer chain([&](const HttpRequest& request) -> HttpReply {
        if (request.target == "/one")
            return Respond(301, "Moved", "", "Location: " + second + "\r\n");
        if (request.target == "/two.txt")
            return Respond(302, "Found", "body of two", "Location: " + second + "x\r\n");
        if (request.target == "/choices.txt")
            return Respond(300, "Multiple Choices", "a list of choices");
        return Respond(200, "OK", "too far");
    });
    // The port is known once the server exists, so the address is filled in afterwards; the
    // handler holds a reference and sees it.
    second = chain.Url("/two.txt");
    for (const char* start : {"/one", "/choices.txt"}) {
        SCOPED_TRACE(start);
        fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, chain.Url(start), Folder(),
                                      false, 0, nullptr, 0, 0);
        EXPECT_FALSE(transfer.Download());
        EXPECT_EQ(transfer.ErrorKindValue(), fetchel::kTransferError);
        EXPECT_EQ(transfer.ErrorText(), "Redirection error");
    }
    // The second redirect came with a body of its own, which would have been stored under this
    // name.
    EXPECT_FALSE(fs::exists(folder / "two.txt"));
    EXPECT_FALSE(fs::exists(folder / "choices.txt"));
    EXPECT_EQ(Load(chain.Url("/one")), 0);
    Completion done = TakeCompletion();
    ASSERT_TRUE(done.arrived);
    EXPECT_EQ(done.success, 0);
}

TEST_F(Transfer, EmptyPathIsSavedAsIndexHtm) {
    loopback::HttpServer server([](const HttpRequest&) { return Respond(200, "OK", "home"); });
    // A URL without any path: "/" is requested, and as that gives no file name, index.htm is used.
    std::string url = server.Url("");
    EXPECT_EQ(Load(url), 1);
    EXPECT_EQ(ReadFile(folder / "index.htm"), "home");
    EXPECT_EQ(server.Requests().at(0).target, "/");
}

TEST_F(Transfer, PromptSendsBasicCredentialsOfNonAsciiNames) {
    // Refuses until a request has credentials, then returns the received header as the body, so
    // the saved file shows what was sent.
    loopback::HttpServer server([](const HttpRequest& request) -> HttpReply {
        if (request.Header("authorization").empty())
            return Respond(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"r\"\r\n");
        return Respond(200, "OK", request.Header("authorization"));
    });
    g_prompt.user = "Jiří";
    g_prompt.password = "heslo";
    // The name and password given to the call just fill in the prompt. The first request goes out
    // without them, and what the user types is what gets sent.
    EXPECT_EQ(Load(server.Url("/secret.txt"), 1, "given", "pw"), 1);
    // "Jiří:heslo" in UTF-8, standard Base64.
    EXPECT_EQ(ReadFile(folder / "secret.txt"), "Basic SmnFmcOtOmhlc2xv");
    // One prompt was enough: the request repeated with the typed credentials was accepted.
    ASSERT_EQ(g_prompt.shown.size(), 1u);
    EXPECT_EQ(g_prompt.shown[0], std::make_pair(std::string("given"), std::string("pw")));
}

TEST_F(Transfer, CancelledPromptIsAccessDenied) {
    loopback::HttpServer server([](const HttpRequest&) {
        return Respond(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"r\"\r\n");
    });
    g_prompt.answer = false;
    fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, server.Url("/s.txt"), Folder(),
                                  false, 0, nullptr, 0, 0);
    EXPECT_FALSE(transfer.Download());
    // Cancelling gives the code 4, not the HTTP status 401.
    EXPECT_EQ(transfer.ErrorCode(), 4u);
    EXPECT_EQ(transfer.ErrorText(), "Acces denied.");
    EXPECT_FALSE(fs::exists(folder / "s.txt"));
}

TEST_F(Transfer, CredentialsStayWithTheirOrigin) {
    loopback::HttpServer other([](const HttpRequest& request) -> HttpReply {
        if (request.Header("authorization").empty())
            return Respond(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"r\"\r\n");
        return Respond(200, "OK", "ok");
    });
    std::string target = other.Url("/f.txt"); // another port: another origin
    // This server asks for nothing and just redirects to the other one, which is where the prompt
    // comes from.
    loopback::HttpServer first([&](const HttpRequest&) {
        return Respond(302, "Found", "", "Location: " + target + "\r\n");
    });
    g_prompt.user = "u";
    g_prompt.password = "p";
    // These credentials were given for the first server. The port is part of the origin, so they
    // must not appear in the prompt for the second.
    EXPECT_EQ(Load(first.Url("/start"), 1, "alice", "secret"), 1);
    // The redirected host's prompt was not filled with the first host's credentials.
    ASSERT_EQ(g_prompt.shown.size(), 1u);
    EXPECT_EQ(g_prompt.shown[0], std::make_pair(std::string(), std::string()));
}

TEST_F(Transfer, HostileAnswersFailCleanly) {
    struct Case {
        const char* name;
        std::string raw;
        int kind;
        // 0 means that the code isn't compared, as for the broken status line, where just the kind
        // of error is fixed.
        DWORD code;
    };
    // Redirects to schemes that aren't followed end with code 1, a redirect without a location
    // with code 2. Both are transfer errors, while an answer that can't be read as HTTP is an
    // internet error.
    const std::vector<Case> cases = {
        {"garbage status line", "HELLO THERE\r\n\r\nxx", fetchel::kInternetError, 0},
        {"location to file",
         "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n",
         fetchel::kTransferError, 1},
        {"location to gopher",
         "HTTP/1.1 302 Found\r\nLocation: gopher://h/x\r\nContent-Length: 0\r\n\r\n",
         fetchel::kTransferError, 1},
        {"redirect without location", "HTTP/1.1 303 See\r\nContent-Length: 0\r\n\r\n",
         fetchel::kTransferError, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw text is sent as the complete answer, headers included, from a new server for
        // each case.
        loopback::HttpServer server([&](const HttpRequest&) { return HttpReply{c.raw, false}; });
        fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, server.Url("/f.txt"),
                                      Folder(), false, 0, nullptr, 0, 0);
        EXPECT_FALSE(transfer.Download());
        EXPECT_EQ(transfer.ErrorKindValue(), c.kind);
        if (c.code) {
            EXPECT_EQ(transfer.ErrorCode(), c.code);
        }
        EXPECT_FALSE(transfer.ErrorText().empty());
        // Whatever the reason, a failed download leaves no file behind.
        EXPECT_FALSE(fs::exists(folder / "f.txt"));
    }
}

// Six bytes arrive but three were announced, so "abcdef" is saved as "abc".
TEST_F(Transfer, LongerBodyThanAnnouncedIsCut) {
    loopback::HttpServer server([](const HttpRequest&) {
        return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabcdef",
                         false};
    });
    EXPECT_EQ(Load(server.Url("/b.txt")), 1);
    EXPECT_EQ(ReadFile(folder / "b.txt"), "abc");
}

TEST_F(Transfer, StallingServerTimesOut) {
    DWORD timeout = 300;
    // With a null handle the option becomes the default for the whole process, which is why it's
    // set back at the end; later tests would otherwise fail on answers that take over 300 ms.
    InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    loopback::HttpServer server([](const HttpRequest&) {
        // Announces 100 bytes and sends three, so the client has begun to receive the body when it
        // runs into the timeout.
        return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", true};
    });
    fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, server.Url("/slow.bin"),
                                  Folder(), false, 0, nullptr, 0, 0);
    EXPECT_FALSE(transfer.Download());
    EXPECT_EQ(transfer.ErrorKindValue(), fetchel::kInternetError);
    EXPECT_EQ(transfer.ErrorCode(), DWORD(ERROR_INTERNET_TIMEOUT));
    EXPECT_EQ(transfer.ErrorText(), "The operation timed out.");
    // The three bytes that did arrive aren't left as a partial file.
    EXPECT_FALSE(fs::exists(folder / "slow.bin"));
    timeout = 30000;
    InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
}

TEST_F(Transfer, UntrustedAndExpiredCertificatesAreRefused) {
    // The first certificate is within its dates but signed by itself, so no known authority
    // vouches for it. The second, valid from -10 to -1, has also run out.
    for (long notAfter : {30L, -1L}) {
        auto certificate = loopback::SelfSigned("127.0.0.1", notAfter < 0 ? -10 : -1, notAfter);
        loopback::HttpServer server([](const HttpRequest&) { return Respond(200, "OK", "x"); },
                                    certificate);
        fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, server.Url("/c.txt"),
                                      Folder(), false, 0, nullptr, 0, 0);
        EXPECT_FALSE(transfer.Download());
        EXPECT_EQ(transfer.ErrorKindValue(), fetchel::kInternetError);
        // WinINet's own error codes lie above 12000. The exact one is left open, as the two
        // certificates fail for different reasons.
        EXPECT_GT(transfer.ErrorCode(), 12000u);
        EXPECT_FALSE(fs::exists(folder / "c.txt"));
    }
}

TEST_F(Transfer, UnsafeNamesStayInsideTheFolder) {
    loopback::HttpServer server([](const HttpRequest&) { return Respond(200, "OK", "data"); });
    // A folder one level down: a name that climbed out of it would land in the test's own folder
    // and still be removed.
    fs::create_directories(folder / "in");
    std::string url = server.Url("/a/%2e%2e/..");
    // The last part of the path is "..", which joined to the folder would mean its parent. The
    // download succeeds, but under some other name, and the checks look just at where the file
    // lies.
    fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, server.Url("/x/.."),
                                  (folder / "in").string(), false, 0, nullptr, 0, 0);
    EXPECT_TRUE(transfer.Download());
    EXPECT_EQ(fs::path(transfer.ResultPath()).parent_path(), folder / "in");
    EXPECT_EQ(ReadFile(transfer.ResultPath()), "data");
}

TEST_F(Transfer, FolderThatCannotTakeTheFileIsAFailure) {
    loopback::HttpServer server([](const HttpRequest&) { return Respond(200, "OK", "data"); });
    fetchel::WebTransfer transfer(window, fetchel::kPlainDownload, server.Url("/f.txt"),
                                  (folder / "missing").string(), false, 0, nullptr, 0, 0);
    EXPECT_FALSE(transfer.Download());
    // The server answered properly; it's the local file that can't be created, so this is neither
    // a transfer nor an internet error.
    EXPECT_EQ(transfer.ErrorKindValue(), fetchel::kOtherError);
    EXPECT_FALSE(transfer.ErrorText().empty());
    EXPECT_EQ(Load("file:///etc/hostname"), 0);
}

TEST_F(Transfer, LocalFileIsItsOwnResult) {
    WriteFile(folder / "here.htm", "<img src=\"x.gif\">");
    // Blanks around the path are ignored. Plain is 0, yet the image named in the local page isn't
    // fetched, and the result is the file itself, not a copy.
    EXPECT_EQ(Load(" " + (folder / "here.htm").string() + " ", 0), 1);
    Completion done = TakeCompletion();
    ASSERT_TRUE(done.arrived);
    EXPECT_EQ(done.first, (folder / "here.htm").string());
    EXPECT_FALSE(fs::exists(folder / "x.gif")); // no import
}

TEST_F(Transfer, PageDownloadFetchesLinkedFilesButNotQueriesOrLocalFiles) {
    loopback::HttpServer server([](const HttpRequest& request) -> HttpReply {
        // The page mixes links to fetch, one relative to /site/ and one climbing to the root, with
        // links to leave alone: a query and a local file. One more image is requested and answered
        // with 404.
        if (request.target == "/site/page.htm")
            return Respond(200, "OK",
                           "<img src=\"img/a.gif\"><img src=\"../b.gif\">"
                           "<script src=\"s.js?x=1\"></script><a href=\"c.css\"></a>"
                           "<img src=\"file:///etc/hostname\"><img src=\"missing.gif\">");
        if (request.target == "/site/missing.gif") return Respond(404, "Not Found", "");
        return Respond(200, "OK", "file " + request.target);
    });
    EXPECT_EQ(Load(server.Url("/site/page.htm"), 0), 1);
    // The address of the page is stored beside it.
    EXPECT_EQ(ReadFile(folder / "url.txt"), server.Url("/site/page.htm"));
    // Linked files land directly in the folder under their last name, whatever their path:
    // img/a.gif becomes a.gif, and its content shows that it was requested from /site/img/.
    EXPECT_EQ(ReadFile(folder / "a.gif"), "file /site/img/a.gif");
    EXPECT_EQ(ReadFile(folder / "b.gif"), "file /b.gif");
    EXPECT_EQ(ReadFile(folder / "c.css"), "file /site/c.css");
    EXPECT_FALSE(fs::exists(folder / "hostname"));
    EXPECT_FALSE(fs::exists(folder / "missing.gif"));
    // No request had a query, so the script wasn't even asked for.
    for (const auto& request : server.Requests())
        EXPECT_EQ(request.target.find('?'), std::string::npos) << request.target;
    EXPECT_TRUE(TakeCompletion().arrived);
    // A linked file that fails neither shows an error box nor turns the page's result of 1 into a
    // failure.
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Transfer, FailedPageDownloadShowsTheErrorBoxInstead) {
    loopback::HttpServer server([](const HttpRequest&) { return Respond(403, "No", ""); });
    EXPECT_EQ(Load(server.Url("/p.htm"), 0), 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], u"Request forbidden");
    // In page mode a failure is shown to the user and no message is posted, unlike a plain
    // download, which posts success 0.
    EXPECT_FALSE(TakeCompletion().arrived);
}

// ---------------------------------------------------------------------------------------
// Uploads
// ---------------------------------------------------------------------------------------

TEST_F(Transfer, PutSendsTheFileWithCredentialsAndDeletesItOnlyWhenStored) {
    // Atomic because the test changes it while the server is running, to get different answers
    // from the same one.
    std::atomic<int> status{201};
    loopback::HttpServer server([&](const HttpRequest&) { return Respond(status, "X", ""); });
    fs::path local = folder / "up.txt";
    WriteFile(local, "payload");
    // The 1 after the local path asks for the file to be deleted once it's stored, and the last 3
    // is the id that comes back in the message.
    EXPECT_EQ(saveURL(window, "bob", "pw", server.Url("/in/up.txt").c_str(), local.c_str(), 1,
                      kDone, CollectStatus, 3),
              1);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, "payload");
    EXPECT_EQ(requests[0].Header("authorization"), "Basic Ym9iOnB3");
    EXPECT_FALSE(fs::exists(local));
    Completion done = TakeCompletion();
    EXPECT_EQ(done.success, 1);
    EXPECT_EQ(done.id, 3);
    // For an upload the message names the URL, not a local path, and a second text follows for the
    // error, empty on success.
    EXPECT_EQ(done.first, server.Url("/in/up.txt"));
    EXPECT_EQ(done.second, "");

    // Refused: the file stays, and the outputs tell why.
    status = 403;
    WriteFile(local, "payload");
    // The values -1 and "old" can't come from the call, so the checks below prove that it wrote to
    // each of them.
    int kind = -1, code = -1;
    char buffer[1024] = "old";
    // The call takes the address of a pointer to the caller's buffer and writes the text into that
    // buffer.
    char* text = buffer;
    EXPECT_EQ(saveURL_ExErr(window, "", "", server.Url("/in/up.txt").c_str(), local.c_str(), 1,
                            kDone, nullptr, 3, 0, &kind, &code, &text),
              0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(code, 403);
    EXPECT_STREQ(buffer, "Request forbidden");
    // Deletion was asked for here too, but a refused upload must keep the only copy.
    EXPECT_TRUE(fs::exists(local));
    done = TakeCompletion();
    EXPECT_EQ(done.success, 0);
    EXPECT_EQ(done.second, "Request forbidden");
    // All three outputs null: the same as saveURL_Ex.
    EXPECT_EQ(saveURL_ExErr(window, "", "", server.Url("/in/up.txt").c_str(), local.c_str(), 0, 0,
                            nullptr, 3, 0, nullptr, nullptr, nullptr),
              0);
    status = 401;
    fetchel::WebTransfer refused(window, fetchel::kUpload, server.Url("/u"), local.string(), false,
                                 0, nullptr, 0, 0);
    EXPECT_FALSE(refused.Upload());
    // Code 4 again, as for a cancelled prompt: a 401 isn't reported under its HTTP number.
    EXPECT_EQ(refused.ErrorCode(), 4u);
}

TEST_F(Transfer, FtpUploadIntoFoldersWithItsErrors) {
    fs::path root = folder / "ftproot";
    // One folder exists from the start, so the three uploads meet a folder to create, one that
    // can't be created and one to enter.
    fs::create_directories(root / "exists");
    loopback::FtpServer server(root, "ann", "pw");
    const std::string base = "ftp://127.0.0.1:" + std::to_string(server.Port());
    fs::path local = folder / "f.bin";
    WriteFile(local, "ftp payload");

    // A new folder is made and entered.
    EXPECT_EQ(saveURL_Ex(window, "ann", "pw", (base + "/made/f.bin").c_str(), local.c_str(), 1, 0,
                         nullptr, 1, 1),
              1);
    EXPECT_EQ(ReadFile(root / "made" / "f.bin"), "ftp payload");
    EXPECT_FALSE(fs::exists(local));

    WriteFile(local, "again");
    int kind = 0, code = 0;
    char buffer[1024];
    char* text = buffer;
    // The folder cannot be made nor entered: "Bad path".
    EXPECT_EQ(saveURL_ExErr(window, "ann", "pw", (base + "/no/such/f.bin").c_str(), local.c_str(),
                            1, 0, nullptr, 1, 1, &kind, &code, &text),
              0);
    // "such" can't be made since its parent "no" doesn't exist, and it can't be entered either.
    EXPECT_EQ(code, 5);
    EXPECT_STREQ(buffer, "Bad path");
    EXPECT_TRUE(fs::exists(local));
    // The folder was entered but the server refuses the file.
    server.FailUploadsAfter(0);
    EXPECT_EQ(saveURL_ExErr(window, "ann", "pw", (base + "/exists/f.bin").c_str(), local.c_str(), 1,
                            0, nullptr, 1, 1, &kind, &code, &text),
              0);
    EXPECT_EQ(kind, 1);
    // A refused file has the general code 1000, which tells it apart from the path error 5 above.
    EXPECT_EQ(code, 1000);
    EXPECT_STREQ(buffer, "Unspecific error during transfer");
    EXPECT_TRUE(fs::exists(local)); // kept: the upload failed
    // The URL check logs in and out.
    EXPECT_EQ(checkURL((base + "/").c_str(), "ann", "pw", 0, nullptr), 1);
    // The same address with a wrong password, so the check does depend on the login.
    EXPECT_EQ(checkURL((base + "/").c_str(), "ann", "wrong", 0, nullptr), 0);
}

// ---------------------------------------------------------------------------------------
// URL checks and modification times
// ---------------------------------------------------------------------------------------

TEST_F(Transfer, CheckUrl) {
    // Starts at -1 so that both results, 1 for an unknown scheme and 0 for a known one, are seen
    // to be written.
    int unsupported = -1;
    EXPECT_EQ(checkURL("gopher://host/x", "", "", 0, &unsupported), 0);
    EXPECT_EQ(unsupported, 1);
    // With the fourth argument at 1 the URL passes although its host can't be found, so just its
    // form counts.
    EXPECT_EQ(checkURL("http://unreachable.invalid/x", "", "", 1, &unsupported), 1);
    EXPECT_EQ(unsupported, 0);
    // A null URL gives 0, and the last argument may be null as well.
    EXPECT_EQ(checkURL(nullptr, "", "", 0, nullptr), 0);

    loopback::HttpServer target([](const HttpRequest&) { return Respond(200, "OK", ""); });
    std::string plain = target.Url("/t");
    // Three answers from one server: fine, gone, and for other targets a redirect to the second
    // server.
    loopback::HttpServer server([&](const HttpRequest& request) -> HttpReply {
        if (request.target == "/ok") return Respond(200, "OK", "");
        if (request.target == "/gone") return Respond(410, "Gone", "");
        return Respond(302, "Found", "", "Location: " + plain + "\r\n");
    });
    EXPECT_EQ(checkURL(server.Url("/ok").c_str(), "", "", 0, nullptr), 1);
    EXPECT_EQ(server.Requests().back().method, "HEAD");
    EXPECT_EQ(checkURL(server.Url("/gone").c_str(), "", "", 0, nullptr), 0);
    EXPECT_EQ(checkURL(server.Url("/moved").c_str(), "", "", 0, nullptr), 1);
    // The first request is a HEAD, but after the redirect the new address is asked with GET.
    EXPECT_EQ(target.Requests().back().method, "GET");
}

// Stands for a user who closes the system's error dialog with Cancel.
DWORD DeclineErrorDialog(HWND, HINTERNET, DWORD, DWORD) {
    return ERROR_CANCELLED;
}

// Stands for a user who fills in the dialog: the name and password are set on the request handle,
// and the return value tells the caller to send the request again.
DWORD GiveCredentials(HWND, HINTERNET request, DWORD error, DWORD) {
    EXPECT_EQ(error, DWORD(ERROR_INTERNET_INCORRECT_PASSWORD));
    char user[] = "ann", password[] = "pw";
    // The length leaves out the terminating zero: sizeof user is 4, so 3 is passed for "ann".
    InternetSetOptionA(request, INTERNET_OPTION_USERNAME, user, sizeof user - 1);
    InternetSetOptionA(request, INTERNET_OPTION_PASSWORD, password, sizeof password - 1);
    return ERROR_INTERNET_FORCE_RETRY;
}

TEST_F(Transfer, CheckUrlAsksThroughTheErrorDialogOn401) {
    loopback::HttpServer server([](const HttpRequest& request) -> HttpReply {
        // Accepts exactly the header made from the credentials that GiveCredentials sets, so the
        // check can't pass without the retry.
        if (request.Header("authorization") != "Basic YW5uOnB3")
            return Respond(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"r\"\r\n");
        return Respond(200, "OK", "");
    });
    SetInternetErrorDlgHook(DeclineErrorDialog);
    EXPECT_EQ(checkURL(server.Url("/locked").c_str(), "", "", 0, nullptr), 0);
    SetInternetErrorDlgHook(GiveCredentials);
    EXPECT_EQ(checkURL(server.Url("/locked").c_str(), "", "", 0, nullptr), 1);
    // The fixture's TearDown doesn't touch this hook, so it's removed here before other tests run.
    SetInternetErrorDlgHook(nullptr);
}

TEST_F(Transfer, HttpFileTime) {
    // A port that counts the connections made to it (and speaks no TLS).
    std::atomic<int> secureConnections{0};
    loopback::Acceptor secure([&](int fd) {
        // Counts a connection as soon as it's accepted and then drops it, so even an attempt whose
        // TLS handshake fails is noticed.
        ++secureConnections;
        ::close(fd);
    });
    const std::string secureUrl = "https://127.0.0.1:" + std::to_string(secure.Port()) + "/s";
    loopback::HttpServer server([&](const HttpRequest& request) -> HttpReply {
        if (request.target == "/dated")
            return Respond(200, "OK", "", "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n");
        if (request.target == "/undated") return Respond(200, "OK", "");
        return Respond(302, "Found", "", "Location: " + secureUrl + "\r\n");
    });
    SYSTEMTIME time{};
    // Here 0 is success and 1 failure, the reverse of checkURL and the upload calls.
    EXPECT_EQ(getHttpFileTime(server.Url("/dated").c_str(), &time), 0);
    EXPECT_EQ(time.wYear, 2015);
    EXPECT_EQ(time.wMonth, 10);
    EXPECT_EQ(time.wDay, 21);
    EXPECT_EQ(time.wHour, 7);
    EXPECT_EQ(time.wMinute, 28);
    // A value the call has to overwrite: without a date from the server, the year is set to 0 and
    // not left as it was.
    time.wYear = 1;
    EXPECT_EQ(getHttpFileTime(server.Url("/undated").c_str(), &time), 1);
    EXPECT_EQ(time.wYear, 0);
    // A redirect to HTTPS: checkURL stops, getHttpFileTime follows it.
    EXPECT_EQ(checkURL(server.Url("/r").c_str(), "", "", 0, nullptr), 0);
    // checkURL gave up before connecting, so the 0 comes from refusing the redirect and not from a
    // failed handshake.
    EXPECT_EQ(secureConnections, 0);
    EXPECT_EQ(getHttpFileTime(server.Url("/r").c_str(), &time), 1);
    // The redirect was followed this time. The result is still 1, because the port speaks no TLS
    // and no date could be read.
    EXPECT_EQ(secureConnections, 1);
    EXPECT_EQ(getHttpFileTime(nullptr, &time), 1);
    // Another scheme fails the same way as a null URL.
    EXPECT_EQ(getHttpFileTime("ftp://h/x", &time), 1);
}

} // namespace
