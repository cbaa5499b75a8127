/*
 * Drives Aktualizuj against a loopback HTTP server and compares its result, returned location and
 * callback codes with expected values. UpdateServer serves the manifest and the download, and
 * Check makes one call and packs what came back into an Outcome, with Collect gathering the codes
 * through the user data pointer. Tables of cases then cover the manifest rules and the comparison
 * with the download's date, and single tests cover the failures where neither source answers. A
 * test configures the server before calling Check, since the requests are made inside that call.
 * The receive time-out is process-wide, so the fixture puts it back after each test.
 */
#include "transfer/hopwire/hopwire.h"
#include "transfer/hopwire/update.h"

#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The user data is the address of the vector in the running Check, so the codes are kept in the
// order they were reported.
void WINAPI Collect(int code, const char*, DWORD_PTR userData) {
    reinterpret_cast<std::vector<int>*>(userData)->push_back(code);
}

// The fields not set here, the weekday among them, stay zero; neither VersionOf nor Calendar reads
// the weekday.
SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    return t;
}

// A download folder on a loopback server: /dl/setup.ini holds the manifest (or answers
// 404 when there is none), /dl/setup.exe carries the Last-Modified date (when given).
class UpdateServer {
public:
    // The handler captures this, so the object must stay where it was constructed for as long as
    // the server runs.
    UpdateServer()
        : server_([this](const loopback::HttpRequest& request) { return Serve(request); }) {}
    void Manifest(std::string text) {
        std::lock_guard<std::mutex> guard(lock_);
        manifest_ = std::move(text);
        hasManifest_ = true;
    }
    void LastModified(std::string date) {
        std::lock_guard<std::mutex> guard(lock_);
        lastModified_ = std::move(date);
    }
    // Affects both paths, because Serve tests the flag before it looks at the target.
    void Stall() { stall_ = true; }
    std::string Url() const { return server_.Url("/dl/setup.exe"); }

private:
    loopback::HttpReply Serve(const loopback::HttpRequest& request) {
        // Requests may arrive while the test thread replaces the manifest or the date, so both
        // sides take the lock.
        std::lock_guard<std::mutex> guard(lock_);
        // The reply stops after the status line: the blank line that ends the headers is missing,
        // so a client keeps waiting for the rest.
        if (stall_) return {"HTTP/1.1 200 OK\r\n", true};
        if (request.target == "/dl/setup.ini" && hasManifest_)
            return loopback::Respond(200, "OK", manifest_);
        // The header brings its own line end, and without a date no header is sent at all, which
        // is how a test gets an undated download.
        if (request.target == "/dl/setup.exe")
            return loopback::Respond(
                200, "OK", "binary",
                lastModified_.empty() ? "" : "Last-Modified: " + lastModified_ + "\r\n");
        return loopback::Respond(404, "Not Found", "");
    }
    std::mutex lock_;
    std::string manifest_, lastModified_;
    // Separates an empty manifest, answered with 200 and no body, from a missing one, answered
    // with 404; the text alone could not tell them apart.
    bool hasManifest_ = false;
    std::atomic<bool> stall_{false};
    // Declared last so that it is constructed after the members Serve reads and destroyed before
    // them.
    loopback::HttpServer server_;
};

// What one check left behind. locationNull is kept apart from location because a null pointer and
// an empty text both leave the string empty.
struct Outcome {
    DWORD result = 0;
    std::string location;
    bool locationNull = true;
    DWORD length = 0;
    std::vector<int> codes;
    int Last() const { return codes.empty() ? 0 : codes.back(); }
};

Outcome Check(const std::string& url, DWORD mode = 1, const char* formId = "",
              SYSTEMTIME built = Date(2006, 3, 15)) {
    Outcome o;
    // The pointer 1 and the length 77 are values the check must overwrite; had it left them alone,
    // the tests expecting null and 0 would notice.
    char* location = reinterpret_cast<char*>(1);
    o.length = 77;
    o.result = Aktualizuj(nullptr, url.c_str(), "", mode, formId, built, &location, &o.length,
                          reinterpret_cast<DWORD_PTR>(&o.codes), Collect) &
               0xFFFF;
    o.locationNull = location == nullptr;
    if (location) o.location.assign(location, o.length);
    return o;
}

std::string Program(const std::string& inside) {
    return "<update><pennet>" + inside + "</pennet></update>";
}

class UpdateCheck : public testing::Test {
protected:
    // Runs after failed tests too, so the 500 ms wait of the stalling test cannot carry over to
    // the next one. The null handle addresses the process-wide setting.
    void TearDown() override {
        DWORD standard = 30000;
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &standard, sizeof standard);
    }
};

TEST(UpdateManifestUrl, ReplacesTheDownloadsExtension) {
    struct Case {
        const char* download;
        const char* manifest;
    } cases[] = {
        {"http://h/dl/setup.exe", "http://h/dl/setup.ini"},
        {"http://h/dl/setup.tar.gz", "http://h/dl/setup.tar.ini"},
        {"http://h/a.b/setup", "http://h/a.b/ini"},
        {"http://h/dl/", "http://h/dl/ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update::ManifestUrl(c.download), c.manifest) << c.download;
    EXPECT_EQ(update::VersionOf(Date(2006, 3, 15)), 60315);
}

// The build date is 15 March 2006, version 60315, unless a case says otherwise. So 060401, read as
// 60401, is newer and gives 2, while 060315 is equal and gives 1 with code 35. A lastCode of 0
// means that the last code is not checked. The two cases for another form fix the order of the
// tests in Aktualizuj: 60101 gives 35 before the form id matters, and only the newer 60401 gets as
// far as 34.
TEST_F(UpdateCheck, ManifestCases) {
    const std::string u = "https://downloads.example/pennet/setup2.exe";
    struct Case {
        const char* what;
        DWORD mode;
        const char* formId;
        std::string manifest;
        DWORD result;
        int lastCode;
    } cases[] = {
        {"newer", 1, "", Program("<url>" + u + "</url><verze>060401</verze>"), 2, 0},
        {"same", 1, "", Program("<url>" + u + "</url><verze>060315</verze>"), 1, 35},
        {"integer compare", 1, "", Program("<url>" + u + "</url><version>60401</version>"), 2, 0},
        {"verze wins", 1, "",
         Program("<url>" + u + "</url><verze>060101</verze><version>060401</version>"), 1, 35},
        {"aktualizace pair", 1, "",
         "<aktualizace><pennet><url>" + u + "</url><verze>070101</verze></pennet></aktualizace>", 2,
         0},
        {"values anywhere", 1, "",
         "<url>" + u + "</url><update><pennet></pennet></update><verze>070101</verze>", 2, 0},
        {"other form newer", 2, "F2",
         "<update><form><id>F1</id><url>" + u + "</url><verze>060401</verze></form></update>", 0,
         34},
        {"other form older", 2, "F2",
         "<update><form><id>F1</id><url>" + u + "</url><verze>060101</verze></form></update>", 1,
         35},
        {"same form newer", 2, "F1",
         "<update><form><id>F1</id><url>" + u + "</url><verze>060401</verze></form></update>", 2,
         0},
        {"form id case counts", 2, "f1",
         "<update><form><id>F1</id><url>" + u + "</url><verze>060401</verze></form></update>", 0,
         34},
        {"unclosed enclosure", 1, "",
         "<aktualizace><pennet><url>" + u + "</url><verze>070101</verze></pennet>", 0, 33},
        {"no program section", 1, "", "<update><url>" + u + "</url><verze>070101</verze></update>",
         0, 33},
        {"program manifest in form mode", 2, "F1",
         Program("<url>" + u + "</url><verze>070101</verze>"), 0, 33},
        {"unknown mode", 3, "", Program("<url>" + u + "</url><verze>070101</verze>"), 0, 33},
        {"file location", 1, "", Program("<url>file:///tmp/setup.exe</url><verze>070101</verze>"),
         0, 33},
        {"relative location", 1, "", Program("<url>setup2.exe</url><verze>070101</verze>"), 0, 33},
        {"no location", 1, "", Program("<verze>070101</verze>"), 0, 33},
        {"not a number", 1, "", Program("<url>" + u + "</url><verze>06x401</verze>"), 0, 33},
        {"empty version", 1, "", Program("<url>" + u + "</url><verze></verze>"), 0, 33},
        {"negative version", 1, "", Program("<url>" + u + "</url><verze>-1</verze>"), 0, 33},
        {"overflowing version", 1, "",
         Program("<url>" + u + "</url><verze>99999999999999999999999</verze>"), 0, 33},
        {"closing marker first", 1, "", Program("<url>" + u + "</url></verze>070101<verze>"), 0,
         33},
        {"empty manifest", 1, "", "", 0, 33},
        {"ten megabytes", 1, "",
         std::string(10 << 20, ' ') + Program("<url>" + u + "</url><verze>070101</verze>"), 2, 0},
    };
    // One server serves the whole table; a new manifest replaces the previous one before the next
    // check.
    UpdateServer server;
    for (const Case& c : cases) {
        server.Manifest(c.manifest);
        Outcome o = Check(server.Url(), c.mode, c.formId);
        EXPECT_EQ(o.result, c.result) << c.what;
        if (c.lastCode) {
            EXPECT_EQ(o.Last(), c.lastCode) << c.what;
        }
        if (c.result == 2) {
            EXPECT_EQ(o.location, u) << c.what;
            EXPECT_EQ(o.length, u.size()) << c.what;
        } else {
            EXPECT_TRUE(o.locationNull) << c.what;
            EXPECT_EQ(o.length, 0u) << c.what;
        }
        // A loaded manifest never falls back to the download's date.
        EXPECT_EQ(std::count(o.codes.begin(), o.codes.end(), 31), 0) << c.what;
    }
}

// No manifest is set, so setup.ini answers 404 and the date decides. Both 15 March cases would
// give 60315 as a version; only the hour separates them: built at 11 against 10:00 is current,
// built at 9 is out of date.
TEST_F(UpdateCheck, WithoutAManifestTheDownloadsDateDecides) {
    struct Case {
        const char* what;
        const char* lastModified;
        SYSTEMTIME built;
        DWORD result;
    } cases[] = {
        {"download newer", "Sat, 01 Apr 2006 10:00:00 GMT", Date(2006, 3, 15), 2},
        {"download older", "Wed, 01 Mar 2006 10:00:00 GMT", Date(2006, 3, 15), 1},
        {"same day, built later", "Wed, 15 Mar 2006 10:00:00 GMT", Date(2006, 3, 15, 11), 1},
        {"same day, built earlier", "Wed, 15 Mar 2006 10:00:00 GMT", Date(2006, 3, 15, 9), 2},
    };
    for (const Case& c : cases) {
        UpdateServer server;
        server.LastModified(c.lastModified);
        Outcome o = Check(server.Url(), 1, "", c.built);
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_NE(std::find(o.codes.begin(), o.codes.end(), 31), o.codes.end()) << c.what;
        // Aktualizuj itself reports only 31 to 35, so code 30 has to come from LoadFromURL, which
        // is given the same callback and user data.
        EXPECT_NE(std::find(o.codes.begin(), o.codes.end(), 30), o.codes.end()) << c.what;
        if (c.result == 2) {
            EXPECT_EQ(o.location, server.Url()) << c.what;
        }
    }
}

// The three failures differ in how far they get: a download without a date, no server at all, and
// an empty URL, which is refused before any request.
TEST_F(UpdateCheck, NoDateAndNoServerFail) {
    UpdateServer undated;
    Outcome o = Check(undated.Url());
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.Last(), 32);

    std::string gone;
    {
        // The server is destroyed at the end of the block and only its URL is kept, so the next
        // check addresses a port this server has left.
        UpdateServer closed;
        gone = closed.Url();
    }
    Outcome none = Check(gone);
    EXPECT_EQ(none.result, 0u);
    // Stops the test here if fewer than two codes arrived, since size() - 2 is unsigned and would
    // wrap to a huge index.
    ASSERT_GE(none.codes.size(), 2u);
    EXPECT_EQ(none.codes[none.codes.size() - 2], 31);
    EXPECT_EQ(none.Last(), 32);

    Outcome empty = Check("");
    EXPECT_EQ(empty.result, 0u);
}

// With the receive time-out at 500 ms, both the manifest request and the date request have to give
// up well inside 10 seconds; at the standard 30000 ms a single wait would already exceed that
// limit.
TEST_F(UpdateCheck, AStallingServerFailsWithinTheTimeOut) {
    DWORD shortWait = 500;
    ASSERT_TRUE(
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &shortWait, sizeof shortWait));
    UpdateServer server;
    server.Stall();
    auto start = std::chrono::steady_clock::now();
    Outcome o = Check(server.Url());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.Last(), 32);
}

} // namespace
