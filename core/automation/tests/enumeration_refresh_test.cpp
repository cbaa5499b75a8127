// Refreshing an enumeration from its update location when the document hands it out:
// from a loopback HTTPS server trusted through the test's root store, a good answer
// replaces the lists as one undo step; the same lists, an enumeration not due and every
// refused or failed location leave the form and its saved state as they were.
#include "core/automation/tests/listsfixture.h"
#include "core/forms/listitems.h"
#include "core/forms/templates.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/msxml/limits.h"
#include "platform/win32/paths.h"

#include <openssl/pem.h>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

// The date the test clock gives for today. PointAt marks the enumeration as refreshed on
// 2026-03-09 by default, one day earlier, which makes it due.
constexpr char16_t kToday[] = u"2026-03-10";
// Differs from the form's own list in value and text, so "New" as the first item shows a download
// was taken over, while kSameList repeats what the form already holds.
constexpr char kFreshList[] = "<fm:list xmlns:fm='http://www.velmaris.org/2004/forms'>"
                              "<fm:listitem value='2' itemtext='New'/></fm:list>";
constexpr char kSameList[] = "<fm:list xmlns:fm='http://www.velmaris.org/2004/forms'>"
                             "<fm:listitem value='1' itemtext='Old'/></fm:list>";

void TrustInRootStore(X509* certificate) {
    std::filesystem::path root = std::filesystem::path(PlatformCertStoreRoot()) / "ROOT";
    std::filesystem::create_directories(root);
    FILE* out = std::fopen((root / "loopback.pem").c_str(), "w");
    // A failed ASSERT leaves only this helper and not the SetUp that called it, though the test is
    // still marked as failed.
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, certificate);
    std::fclose(out);
}

} // namespace

class EnumerationRefreshTest : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN); // a peer that stops reading must not end the test
        // The clock and the read limits are process-wide. The previous ones are kept here and put
        // back in TearDown, so other tests do not run with this date or these limits.
        previousClock_ = SetTodayClock([] { return std::u16string(kToday); });
        limits_ = GetXmlReadLimits();
        XmlReadLimits limits = limits_;
        // One second lets the stalled server run into the timeout well inside the five seconds the
        // test allows. The size limit of 1 MiB is half of the oversized answer.
        limits.transferTimeoutSeconds = 1;
        limits.maxDocumentBytes = 1u << 20;
        SetXmlReadLimits(limits);
        certificate_ = loopback::SelfSigned("127.0.0.1");
        TrustInRootStore(certificate_->x509);
    }
    void TearDown() override {
        SetXmlReadLimits(limits_);
        SetTodayClock(previousClock_);
        ListsTest::TearDown();
    }

    // Points the remote enumeration at the location, last refreshed on that date, and
    // marks the form saved.
    void PointAt(const std::string& location, const char16_t* updated = u"2026-03-09") {
        IXMLDOMElementPtr remote = EnumElement(u"remote");
        ASSERT_TRUE(remote);
        // These writes go straight to the DOM and not through the undo history, so the Undo in a
        // test takes back the refresh and not this setup. The form is marked saved last, after
        // both edits.
        remote->setAttribute(_bstr_t(u"updateurl"), _variant_t(Wide(location).c_str()));
        remote->setAttribute(_bstr_t(u"up-dated"), _variant_t(updated));
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
    }
    // Asks the document for the enumeration anew on each call, and that request is what may start
    // a download. The tests therefore count server requests around calls to this method. The
    // "(none)" answer matches neither list.
    std::u16string FirstItemText() {
        XMLVrnEnumeration* remote = Enumeration(u"remote");
        EXPECT_NE(remote, nullptr);
        if (remote == nullptr) return u"(none)";
        BSTR text = nullptr;
        remote->get_ItemText(0, &text);
        remote->Release();
        return Take(text);
    }
    std::u16string Updated() { return AttributeText(EnumElement(u"remote"), u"up-dated"); }

    std::shared_ptr<loopback::Certificate> certificate_;

private:
    TodayClock previousClock_ = nullptr;
    XmlReadLimits limits_;
};

TEST_F(EnumerationRefreshTest, AGoodAnswerReplacesTheListsAsOneUndoStep) {
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", kFreshList); },
        certificate_);
    PointAt(server.Url("/remote.xml"));
    const std::u16string before = NodeXml(FindControlList(EnumElement(u"remote"), u""));

    EXPECT_EQ(FirstItemText(), u"New");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(IsSaved());
    EXPECT_EQ(Updated(), kToday);

    // Refreshed today: not again, until option 26 asks for every use.
    EXPECT_EQ(FirstItemText(), u"New");
    EXPECT_EQ(server.Requests().size(), 1u);

    // Undo gives the old lists back; the date stays, so the download does not come back.
    EXPECT_TRUE(doc_->Undo());
    EXPECT_EQ(NodeXml(FindControlList(EnumElement(u"remote"), u"")), before);
    EXPECT_EQ(FirstItemText(), u"Old");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Updated(), kToday);

    ASSERT_EQ(document_->put_Option(26, _variant_t(LONG(1))), S_OK);
    ASSERT_TRUE(doc_->IsOption26Set());
    // The date already says today, so only the option can cause this second request. It also
    // brings back the list that the undo had removed.
    EXPECT_EQ(FirstItemText(), u"New");
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(EnumerationRefreshTest, TheSameListsOrAnEnumerationNotDueLeaveTheSavedState) {
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", kSameList); },
        certificate_);
    // First half: the date is already today, so the server must not be asked at all. Here the
    // whole form can be compared, since not even the date may change.
    PointAt(server.Url("/remote.xml"), kToday);
    const std::string before = Canonical();
    EXPECT_EQ(FirstItemText(), u"Old");
    EXPECT_TRUE(server.Requests().empty()) << "refreshed today already";
    EXPECT_TRUE(IsSaved());
    EXPECT_EQ(Canonical(), before);

    // Second half: the default date makes the enumeration due again. The server is asked once and
    // the date moves to today, yet the form stays saved.
    PointAt(server.Url("/remote.xml"));
    EXPECT_EQ(FirstItemText(), u"Old");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(IsSaved()) << "the same lists are no change";
    EXPECT_EQ(Updated(), kToday);
}

TEST_F(EnumerationRefreshTest, RefusedOrFailedLocationsChangeNothing) {
    const size_t bodySize = 2u << 20;
    std::string huge = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodySize) +
                       "\r\nConnection: close\r\n\r\n<a>";
    // The body must match the announced length exactly. "<a>" is already there with 3 characters
    // and "</a>" adds 4, so bodySize - 7 spaces fill the rest of the 2,097,152 bytes.
    huge.resize(huge.size() + bodySize - 7, ' ');
    huge += "</a>";
    loopback::HttpServer secure(
        [&](const loopback::HttpRequest& request) {
            if (request.target == "/missing") return loopback::Respond(404, "Not Found", "");
            // Announces 100 bytes of body and sends two, so the transfer cannot complete and has
            // to end by the timeout.
            if (request.target == "/stall")
                return loopback::HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<a",
                                           true};
            if (request.target == "/huge") return loopback::HttpReply{huge, false};
            return loopback::Respond(200, "OK", "plain words, no XML");
        },
        certificate_);
    // Serves a perfectly good new list, so the scheme is the only reason left for refusing it. Its
    // empty request list at the end shows that no connection got as far as a request.
    loopback::HttpServer plain(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", kFreshList); });
    const struct {
        const char* what;
        std::string location;
    } cases[] = {
        {"not found", secure.Url("/missing")},
        {"an answer that is not XML", secure.Url("/garbage")},
        {"a stalled server", secure.Url("/stall")},
        {"an answer above the size limit", secure.Url("/huge")},
        {"plain http", plain.Url("/remote.xml")},
        {"a system file", "file:///etc/passwd"},
        {"another scheme", "ftp://127.0.0.1/remote.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointAt(c.location);
        // Taken after PointAt, so it holds yesterday's date. A failed refresh must not stamp
        // today's date, which would stop the next attempt.
        const std::string before = Canonical();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(FirstItemText(), u"Old");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(Canonical(), before) << "the date included";
        EXPECT_TRUE(IsSaved());
    }
    EXPECT_TRUE(plain.Requests().empty()) << "plain http is refused before any read";
}

TEST_F(EnumerationRefreshTest, DeletingADueEnumerationDownloadsNothing) {
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", kFreshList); },
        certificate_);
    PointAt(server.Url("/remote.xml"));
    // The enumeration is due and its server would answer, but deleting does not hand it out, so no
    // refresh may start on the way.
    EXPECT_EQ(document_->DeleteEnumeration(_bstr_t(u"remote")), S_OK);
    EXPECT_FALSE(EnumElement(u"remote"));
    EXPECT_TRUE(server.Requests().empty());
}
