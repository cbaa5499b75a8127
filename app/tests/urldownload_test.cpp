// Downloads through Hopwire from loopback servers: the file's name in the temporary
// folder, the proxy taken from the program's settings, redirects, failures (404, a
// stalled server, a file that cannot be written, no Hopwire) that leave no file behind,
// the trace of the progress, and forms and packages opened from a URL.
#include "../formpackage.h"
#include "../proxysettings.h"
#include "../tempfolder.h"
#include "../tracewindow.h"
#include "../uistrings.h"
#include "../urldownload.h"
#include "bycasename.h"
#include "corestore.h"
#include "packagefixtures.h"
#include "platform/inet.h"
#include "transfer/hopwire/hopwire.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/testing/case_name.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// --- Names -----------------------------------------------------------------------------

struct NameCase {
    const char* name;
    const char* url;
    // Expected name as UTF-8 bytes. The test decodes it with fromUtf8, so the žaba row compares
    // real letters.
    const char* fileName;
};
PRINT_CASE_BY_NAME(NameCase)
class DownloadNames : public ::testing::TestWithParam<NameCase> {};

// The result is compared whole, so a row fixes both the stem and the extension. Where the stem
// cannot be used it becomes "download", and a plain extension such as .fo or .zfo survives.
TEST_P(DownloadNames, AreSafeSingleNamesInTheTemporaryFolder) {
    const NameCase& c = GetParam();
    EXPECT_EQ(DownloadFileName(QString::fromUtf8(c.url)), QString::fromUtf8(c.fileName));
}

// The rows show that the path is split at its slashes before the escapes are decoded.
// "/../../x.fo" has x.fo as its last segment and keeps it. "/%2e%2e%2fx.fo" is one segment that
// decodes to "../x.fo"; it now holds a separator, so only the extension is kept and the name is
// download.fo. Decoding first would have given x.fo for both.
INSTANTIATE_TEST_SUITE_P(
    Urls, DownloadNames,
    ::testing::Values(
        NameCase{"LastSegment", "http://h/forms/a.fo", "a.fo"},
        NameCase{"EscapedBlank", "http://h/forms/my%20form.fo", "my form.fo"},
        NameCase{"Utf8Escapes", "http://h/%C5%BEaba.zfo", "žaba.zfo"},
        NameCase{"QueryAndFragmentIgnored", "http://h/x.fo?name=../../y#z", "x.fo"},
        NameCase{"EndsWithSlash", "http://h/forms/", "download"},
        NameCase{"NoPath", "http://h", "download"},
        NameCase{"DotDotSegments", "http://h/../../x.fo", "x.fo"},
        NameCase{"LastSegmentDotDot", "http://h/a/..", "download"},
        NameCase{"EscapedDotDot", "http://h/%2e%2e", "download"},
        NameCase{"EscapedSeparators", "http://h/%2e%2e%2fx.fo", "download.fo"},
        NameCase{"EscapedBackslash", "http://h/a%5Cb.zfo", "download.zfo"},
        NameCase{"EscapedNul", "http://h/a%00b.fo", "download.fo"},
        NameCase{"ControlCharacter", "http://h/a%0Ab.xml", "download.xml"},
        NameCase{"OddExtensionDropped", "http://h/a%2fb.f%20o", "download"},
        NameCase{"HugeName",
                 "http://h/"
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                 ".zfo",
                 "download.zfo"}),
    ByCaseName());

// --- Downloads -------------------------------------------------------------------------

loopback::HttpReply Documents(const loopback::HttpRequest& request) {
    // The match is on the target as the client sent it. Paths other than the two named here get
    // the form with 200, so a test can choose a path just for the file name it should lead to.
    if (request.target == "/missing.fo") return loopback::Respond(404, "Not Found", "none");
    // /form.fo matches neither special path, so a client that follows the redirect ends at the 200
    // answer after one hop.
    if (request.target == "/moved.fo")
        return loopback::Respond(302, "Found", "", "Location: /form.fo\r\n");
    return loopback::Respond(200, "OK", SmallForm().toStdString());
}

// Shared ground for the tests that use the network. Proxy settings, environment variables and the
// receive timeout belong to the whole process, so SetUp brings them to a known state and TearDown
// clears away what a test may have changed. A test that alters another such setting must have it
// restored here too.
class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgramState();
        // The system's proxy settings never send loopback requests elsewhere.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy"})
            unsetenv(name);
        // Keeps requests to the loopback servers direct even when a test names a system proxy. The
        // test of the system's settings has to remove this again.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        // The size goes in as the room available and may be overwritten by the call. The null
        // handle addresses the default for the whole process, not one session or request.
        DWORD size = sizeof receiveTimeout_;
        InternetQueryOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout_, &size);
        savedProxy_ = Proxy();
        Proxy() = ProxySettings();
    }
    void TearDown() override {
        // The stalled-server test lowers this default to 1000 ms. Without the restore, later
        // downloads in the same process would run with that short limit.
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout_,
                           sizeof receiveTimeout_);
        unsetenv("no_proxy");
        // Only one test sets this variable. Unsetting a name that is absent does nothing, so the
        // call can stand here for the others as well.
        unsetenv("http_proxy");
        Proxy() = savedProxy_;
        EndProgramState();
    }
    QString Target(const QString& name) const { return TestFolder() + u'/' + name; }

    // GoogleTest builds a new fixture object for each test, so the server and its list of requests
    // start afresh. Checks on Requests() therefore count only what the running test has sent.
    loopback::HttpServer server_{Documents};
    DWORD receiveTimeout_ = 0;
    ProxySettings savedProxy_;
};

QString Url(const loopback::HttpServer& server, const char* path) {
    return QString::fromStdString(server.Url(path));
}

TEST_F(Downloads, StoreTheDocumentAndTraceTheirProgress) {
    TXMLDebug trace;
    // The trace window is there before the download begins, because its text is the record checked
    // below, from the first line to the last.
    trace.show();
    const QString url = Url(server_, "/a.fo");
    const QString target = Target(QStringLiteral("a.fo"));
    ASSERT_TRUE(DownloadToFile(nullptr, url, target));
    EXPECT_EQ(ReadBytes(target), SmallForm());
    const QStringList lines = trace.toPlainText().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("Loading URL: ") + url);
    // The closing line carries the done code and no text after the dashes, hence the blank before
    // the bracket.
    EXPECT_EQ(lines.last(), QStringLiteral("Loading (%1 -- )").arg(HW_LOAD_DONE));
    // The first arg fills %1 with the progress code, the second fills %2 with the byte count. One
    // line must give the full size of the form; how many smaller steps came before it is left
    // open.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Loading (%1 -- %2)").arg(HW_READ_PROGRESS).arg(SmallForm().size())))
        << trace.toPlainText().toStdString();
    // Only the finished file is there.
    EXPECT_EQ(QDir(TestFolder()).entryList({QStringLiteral("a.fo*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.fo")});
}

TEST_F(Downloads, FollowRedirects) {
    const QString target = Target(QStringLiteral("moved.fo"));
    ASSERT_TRUE(DownloadToFile(nullptr, Url(server_, "/moved.fo"), target));
    // The 302 answer has an empty body, so finding the form's bytes here means the second address
    // was fetched.
    EXPECT_EQ(ReadBytes(target), SmallForm());
}

// Failures leave no file, and a file that was there stays as it was.
struct FailureCase {
    const char* name;
    const char* path;   // on the server
    const char* target; // in the test's folder
};
PRINT_CASE_BY_NAME(FailureCase)
class FailedDownloads : public Downloads, public ::testing::WithParamInterface<FailureCase> {};

// The three obstacles are made for each case, whether it uses them or not, so the listing taken
// before the download has the same shape throughout. That listing must come after they are made,
// or they would count as changes.
TEST_P(FailedDownloads, AnswerFalseAndLeaveNoFile) {
    const FailureCase& c = GetParam();
    // A plain file with this name makes "blocker/a.fo" impossible to create, since its parent is
    // not a folder. This holds for root too, which a test built on permissions would not.
    WriteBytes(Target(QStringLiteral("blocker")), "a file, not a folder");
    QDir().mkpath(Target(QStringLiteral("folder.fo")));
    WriteBytes(Target(QStringLiteral("old.fo")), "saved before");
    const QStringList before = QDir(TestFolder()).entryList(QDir::AllEntries | QDir::Hidden);
    EXPECT_FALSE(
        DownloadToFile(nullptr, Url(server_, c.path), Target(QString::fromUtf8(c.target))));
    EXPECT_EQ(QDir(TestFolder()).entryList(QDir::AllEntries | QDir::Hidden), before);
    // The listing compares names only and would not notice an emptied or overwritten old.fo, so
    // its bytes are checked separately.
    EXPECT_EQ(ReadBytes(Target(QStringLiteral("old.fo"))), QByteArray("saved before"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedDownloads,
    ::testing::Values(FailureCase{"NotFound", "/missing.fo", "new.fo"},
                      FailureCase{"NotFoundKeepsTheOldFile", "/missing.fo", "old.fo"},
                      FailureCase{"FolderCannotBeWritten", "/a.fo", "blocker/a.fo"},
                      FailureCase{"FolderStandsAtThePath", "/a.fo", "folder.fo"}),
    ByCaseName());

TEST_F(Downloads, AStalledServerEndsWithinTheTimeOut) {
    // In milliseconds, set on the null handle so that the session opened inside DownloadToFile
    // takes it over.
    DWORD receive = 1000;
    ASSERT_TRUE(
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive));
    loopback::HttpServer stalling([](const loopback::HttpRequest&) {
        // The header promises 5000 bytes and the body holds four, so the download has begun and
        // has data in hand when it must give up.
        return loopback::HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nsome", true};
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DownloadToFile(nullptr, Url(stalling, "/a.fo"), Target(QStringLiteral("a.fo"))));
    // Ten times the receive timeout, which leaves room for a slow machine but still catches a wait
    // that ignores the option.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(QFileInfo::exists(Target(QStringLiteral("a.fo"))));
}

TEST_F(Downloads, WithoutHopwireAnswerFalseQuietly) {
    // Nothing is created at this path, so there is no library to load from it. Both ways into the
    // download, the TCallUrl object and DownloadToFile, must then answer false.
    RegisterCore(TestFolder() + QStringLiteral("/nowhere/libtarvex.so"));
    TCallUrl call;
    EXPECT_FALSE(call.Download(nullptr, Url(server_, "/a.fo")));
    EXPECT_FALSE(DownloadToFile(nullptr, Url(server_, "/a.fo"), Target(QStringLiteral("a.fo"))));
    EXPECT_FALSE(QFileInfo::exists(Target(QStringLiteral("a.fo"))));
    // The server runs and would have answered, so an empty list shows that the failure came before
    // a request was sent.
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(Downloads, GoThroughTheProgramsProxyWhenItIsSet) {
    loopback::HttpServer proxy([](const loopback::HttpRequest& r) {
        // A client sends a proxy the whole address as its request target, while a server gets only
        // the path. Echoing the target into the body lets the saved file show which route was
        // taken.
        return loopback::Respond(200, "OK", "via proxy " + r.target);
    });
    Proxy().proxySet = true;
    Proxy().address = QStringLiteral("127.0.0.1:%1").arg(proxy.Port());
    const QString target = Target(QStringLiteral("a.fo"));
    // The top-level name "example" is reserved and has no real hosts, so this can succeed only
    // through the proxy.
    ASSERT_TRUE(DownloadToFile(nullptr, QStringLiteral("http://forms.example/a.fo"), target));
    EXPECT_EQ(ReadBytes(target), QByteArray("via proxy http://forms.example/a.fo"));

    // With the setting off the address stays but is not used.
    Proxy().proxySet = false;
    ASSERT_TRUE(DownloadToFile(nullptr, Url(server_, "/a.fo"), target));
    EXPECT_EQ(ReadBytes(target), SmallForm());
    // The count is still the one from the first download, so the second went straight to server_.
    // It also replaced the file that the first had left at the target.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(Downloads, WithoutTheProgramsProxyFollowTheSystemsSettings) {
    loopback::HttpServer proxy([](const loopback::HttpRequest& r) {
        return loopback::Respond(200, "OK", "system proxy " + r.target);
    });
    // Proxy() still has the defaults from SetUp, so the environment alone decides the route in
    // this test.
    unsetenv("no_proxy");
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    const QString target = Target(QStringLiteral("a.fo"));
    ASSERT_TRUE(DownloadToFile(nullptr, QStringLiteral("http://forms.example/a.fo"), target));
    EXPECT_EQ(ReadBytes(target), QByteArray("system proxy http://forms.example/a.fo"));
}

// --- Opening from a URL ----------------------------------------------------------------

// Every file below the test's folder, but those of the program's temporary folder.
QStringList FilesOutsideTheTemporaryFolder() {
    QStringList files;
    QDirIterator it(TestFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // What lies under registry or settings is left out as well, so writes there during an open
        // are not counted as stray downloads.
        if (!file.startsWith(TempFolder()) && !file.contains(QStringLiteral("/registry/")) &&
            !file.contains(QStringLiteral("/settings/")))
            files << file;
    }
    return files;
}

struct UrlCase {
    const char* name;
    const char* path;
    const char* localName; // in the temporary folder; null: the open fails
};
PRINT_CASE_BY_NAME(UrlCase)
class OpeningUrls : public Downloads, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(OpeningUrls, DownloadIntoTheTemporaryFolderOnly) {
    const UrlCase& c = GetParam();
    const QStringList before = FilesOutsideTheTemporaryFolder();
    FormSource opened;
    const int result = OpenFormFile(nullptr, Url(server_, c.path), opened);
    // The flag tells that the source was a URL, not that the download succeeded: it is expected
    // for the 404 case too.
    EXPECT_TRUE(opened.downloaded);
    if (c.localName) {
        EXPECT_EQ(result, 1);
        // The parts are joined without a slash because TempFolder() already ends with one.
        EXPECT_EQ(opened.localPath, TempFolder() + QString::fromUtf8(c.localName));
        EXPECT_EQ(opened.message, QString());
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(opened.message, GetLangString(QStringLiteral("sCannotOpenFile")));
        EXPECT_EQ(QDir(TempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
    }
    EXPECT_EQ(FilesOutsideTheTemporaryFolder(), before);
}

// "/" is saved as "download" with no extension and still opens with result 1, so a form need not
// have a .fo name to be accepted.
INSTANTIATE_TEST_SUITE_P(Urls, OpeningUrls,
                         ::testing::Values(UrlCase{"Form", "/form.fo", "form.fo"},
                                           UrlCase{"EscapedBlank", "/my%20form.fo", "my form.fo"},
                                           UrlCase{"DotDotSegments", "/../../x.fo", "x.fo"},
                                           UrlCase{"EscapedSeparators", "/%2e%2e%2fx.fo",
                                                   "download.fo"},
                                           UrlCase{"EndsWithSlash", "/", "download"},
                                           UrlCase{"NotFound", "/missing.fo", nullptr}),
                         ByCaseName());

TEST_F(Downloads, ADownloadedPackageIsUnpackedAndThenDeleted) {
    const QString src = TestFolder() + QStringLiteral("/src");
    WriteBytes(src + QStringLiteral("/form.fo"), SmallForm());
    std::string output;
    ASSERT_EQ(ShellIn(src, "zip -q p.zfo form.fo", &output), 0) << output;
    // The zip is read into memory once and the handler below holds its own copy, so the answer
    // does not depend on the file in src.
    const std::string package = ReadBytes(src + QStringLiteral("/p.zfo")).toStdString();
    loopback::HttpServer packages(
        [package](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", package); });
    FormSource opened;
    ASSERT_EQ(OpenFormFile(nullptr, Url(packages, "/p.zfo"), opened), 1);
    EXPECT_TRUE(opened.downloaded);
    EXPECT_EQ(opened.kind, kFormPackage);
    EXPECT_EQ(opened.localPath, TempFolder() + QStringLiteral("TempVrnXML1 for p.zfo/form.fo"));
    EXPECT_EQ(ReadBytes(opened.localPath), SmallForm());
    // The unpacked folder is the only entry left, which shows that p.zfo itself is gone while the
    // form taken from it stays readable.
    EXPECT_EQ(QDir(TempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("TempVrnXML1 for p.zfo")});

    // A damaged package from the net is deleted as well, and told as damaged.
    loopback::HttpServer damaged([](const loopback::HttpRequest&) {
        return loopback::Respond(200, "OK", std::string(500, '\x01'));
    });
    FormSource failed;
    // This download succeeds and the unpacking fails, so the message is the one for a damaged
    // archive and not sCannotOpenFile as for a 404.
    EXPECT_EQ(OpenFormFile(nullptr, Url(damaged, "/d.zfo"), failed), 0);
    EXPECT_EQ(failed.message, GetLangString(QStringLiteral("ZIP_ERR3")));
    EXPECT_FALSE(QFileInfo::exists(TempFolder() + QStringLiteral("d.zfo")));
}

TEST_F(Downloads, AnUnusableTemporaryFolderFailsTheOpen) {
    const QString folder = TempFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // chopped(1) takes off the trailing slash, so a plain file now stands exactly where the folder
    // was and the folder cannot be made again.
    WriteBytes(folder.chopped(1), "not a folder");
    FormSource opened;
    EXPECT_EQ(OpenFormFile(nullptr, Url(server_, "/form.fo"), opened), 0);
    EXPECT_EQ(opened.message, GetLangString(QStringLiteral("sCannotOpenFile")));
}

} // namespace
