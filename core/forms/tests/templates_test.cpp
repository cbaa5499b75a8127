// Templates and enumerations of the form parameters: look-ups by name and position, adding,
// replacing and removing (a text that does not parse changes nothing), names holding both
// quotes, running a template, and the refresh from the update location: due and not due,
// from a loopback HTTPS server and the form's own folder, and every refused or failed
// location keeping the stored template and its date.
#include "core/forms/tests/formparamsfixture.h"

#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/paths.h"

#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// Drives the document's template and enumeration calls on a form that starts with one template,
// stallsummary at position 0, and one enumeration, stalltypes. The refresh tests share one path:
// PointAt writes an update location and a date onto the template's element, FindTemplate looks the
// template up by name and refreshes it on the way when it is due, and Stored, Updated and
// ChangeCount show what the document holds afterwards. Certificates, settings and read limits have
// to be in place before that look-up. A fetch that succeeded is recognised by the fresh element of
// kFreshSheet.
constexpr char kFreshSheet[] =
    "<xsl:stylesheet xmlns:xsl='http://www.w3.org/1999/XSL/Transform' version='1.0'>"
    "<xsl:template match='/'><fresh/></xsl:template></xsl:stylesheet>";

// A self-signed certificate is its own issuer, so it has to stand among the roots itself before an
// HTTPS connection to the loopback server is accepted. Call this before the first look-up that
// fetches. The ASSERT macros need a function returning void, and a failure here leaves only the
// helper, not the calling test.
void TrustInRootStore(X509* certificate) {
    std::filesystem::path root = std::filesystem::path(PlatformCertStoreRoot()) / "ROOT";
    std::filesystem::create_directories(root);
    FILE* out = std::fopen((root / "loopback.pem").c_str(), "w");
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, certificate);
    std::fclose(out);
}

void AllowHttpTemplates() {
    HKEY key = nullptr;
    // RegCreateKeyExW opens the key if it exists and creates it otherwise, so the helper works in
    // either state.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTemplateHttpSettingKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD on = 1;
    RegSetValueExW(key, kTemplateHttpSettingValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on),
                   sizeof on);
    RegCloseKey(key);
}

} // namespace

class TemplatesTest : public FormParamsTest {
protected:
    // Looked up by position on each call, so no test goes on using an element it fetched before a
    // change.
    IXMLDOMElementPtr Summary() { return doc_->GetTemplateNode(0); }
    // Reads by position. The tests bring on a refresh with FindTemplate and then use this to see
    // what was really stored, apart from what the look-up returned.
    std::string Stored() { return Text(doc_->GetTemplateAt(0)); }
    // The default date is the day before the tests' today, 2026-03-10, so the template is due
    // unless a test passes another date. The attributes are set straight on the element, which
    // does not raise ChangeCount: a count taken before a second PointAt can still be compared
    // after it.
    void PointAt(const std::string& updateUrl, const char16_t* updated = u"2026-03-09") {
        Summary()->setAttribute(_bstr_t(u"updateurl"), _variant_t(Utf16(updateUrl).c_str()));
        Summary()->setAttribute(_bstr_t(u"up-dated"), _variant_t(updated));
    }
    std::string Updated() { return Narrow(AttributeText(Summary(), u"up-dated")); }
};

TEST_F(TemplatesTest, LooksUpByNameAndPosition) {
    EXPECT_TRUE(doc_->TemplateExists(_bstr_t(u"stallsummary")));
    EXPECT_FALSE(doc_->TemplateExists(_bstr_t(u"missing")));
    EXPECT_EQ(doc_->GetTemplateCount(), 1);
    EXPECT_EQ(doc_->GetEnumCount(), 1);
    _bstr_t name;
    EXPECT_NE(Text(doc_->GetTemplateAt(0, &name)).find("<xsl:stylesheet"), std::string::npos);
    EXPECT_EQ(Text(name), "stallsummary");
    // The name still holds "stallsummary" from the call before, so the empty name checked next
    // shows that a position past the end clears it.
    EXPECT_EQ(Text(doc_->GetTemplateAt(1, &name)), "");
    EXPECT_EQ(Text(name), "");
    EXPECT_EQ(Text(doc_->GetTemplateAt(-1)), "");
    ASSERT_TRUE(doc_->GetTemplateNode(0));
    EXPECT_EQ(NodeXml(doc_->GetTemplateXml(0)), NodeXml(doc_->GetTemplateNode(0)));
    EXPECT_EQ(AttributeText(doc_->GetTemplateXml(0), u"updateurl"), u"market-stall-summary.xsl");
    EXPECT_FALSE(doc_->GetTemplateNode(1));
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the element.
    EXPECT_EQ(Text(doc_->GetEnumAt(0, &name)).rfind("<fm:condlist", 0), 0u);
    EXPECT_EQ(Text(name), "stalltypes");
    EXPECT_EQ(Narrow(NodeName(doc_->GetEnumNode(_bstr_t(u"stalltypes")))), "fm:condlist");
    EXPECT_FALSE(doc_->GetEnumNode(_bstr_t(u"missing")));
}

TEST_F(TemplatesTest, WithoutFormParametersEverythingIsEmpty) {
    ASSERT_TRUE(LoadText("<fo:root xmlns:fo='{fo}'><fo:block>x</fo:block></fo:root>"));
    // The calls below all run with a null parameters node: look-ups answer empty or zero, and
    // adding returns false instead of creating the node.
    doc_->formParamsNode = nullptr;
    EXPECT_FALSE(doc_->TemplateExists(_bstr_t(u"stallsummary")));
    EXPECT_EQ(doc_->GetTemplateCount(), 0);
    EXPECT_EQ(Text(doc_->FindTemplate(_bstr_t(u"stallsummary"))), "");
    EXPECT_FALSE(doc_->AddTemplate(_bstr_t(u"a"), _bstr_t(u"<a/>")));
    EXPECT_FALSE(doc_->AddEnum(_bstr_t(u"a"), _bstr_t(u"<fm:list xmlns:fm='x'/>")));
    EXPECT_FALSE(doc_->LoadTemplateSheet(_bstr_t(u"stallsummary")));
}

TEST_F(TemplatesTest, AddReplacesAndRemoves) {
    // Member pointers let one sequence run for both kinds. The form starts with one entry of each,
    // so the counts go 2 after adding, 2 after replacing under the same name, and 1 after
    // removing.
    struct Kind {
        const char* what;
        bool (DOC::*add)(const _bstr_t&, const _bstr_t&);
        _bstr_t (DOC::*find)(const _bstr_t&);
        int (DOC::*count)();
    } kinds[] = {{"template", &DOC::AddTemplate, &DOC::FindTemplate, &DOC::GetTemplateCount},
                 {"enumeration", &DOC::AddEnum, &DOC::FindEnum, &DOC::GetEnumCount}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const _bstr_t name(u"extra");
        ASSERT_TRUE((doc_->*kind.add)(name, _bstr_t(u"<a>1</a>")));
        EXPECT_EQ((doc_->*kind.count)(), 2);
        EXPECT_EQ(Text((doc_->*kind.find)(name)), "<a>1</a>");
        ASSERT_TRUE((doc_->*kind.add)(name, _bstr_t(u"<b>2</b>")));
        EXPECT_EQ((doc_->*kind.count)(), 2);
        EXPECT_EQ(Text((doc_->*kind.find)(name)), "<b>2</b>");
        ASSERT_TRUE((doc_->*kind.add)(name, _bstr_t(u"")));
        EXPECT_EQ((doc_->*kind.count)(), 1);
        EXPECT_EQ(Text((doc_->*kind.find)(name)), "");
    }
}

TEST_F(TemplatesTest, TextThatDoesNotParseKeepsTheOldContent) {
    const std::string sheet = Stored();
    const std::string list = Text(doc_->FindEnum(_bstr_t(u"stalltypes")));
    for (const char16_t* bad :
         {u"<broken", u"not xml at all", u"<a></b>", u"<?xml version='1.0'?>"}) {
        SCOPED_TRACE(Narrow(bad));
        // Cleared in each round so that the count of 1 below belongs to this text alone:
        // AddTemplate shows one box, and AddEnum must leave the count where it is.
        ShownBoxes().clear();
        EXPECT_FALSE(doc_->AddTemplate(_bstr_t(u"stallsummary"), _bstr_t(bad)));
        EXPECT_EQ(Stored(), sheet);
        ASSERT_EQ(ShownBoxes().size(), 1u) << "the author is told why";
        EXPECT_FALSE(doc_->AddEnum(_bstr_t(u"stalltypes"), _bstr_t(bad)));
        EXPECT_EQ(Text(doc_->FindEnum(_bstr_t(u"stalltypes"))), list);
        EXPECT_EQ(ShownBoxes().size(), 1u) << "an enumeration's caller gets the failure";
    }
    EXPECT_EQ(doc_->GetTemplateCount(), 1);
    // A refused text under a new name must not leave an entry without content behind.
    EXPECT_FALSE(doc_->AddTemplate(_bstr_t(u"new"), _bstr_t(u"<broken")));
    EXPECT_FALSE(doc_->TemplateExists(_bstr_t(u"new")));
}

TEST_F(TemplatesTest, NamesHoldingBothQuotesAreTexts) {
    // An XPath 1.0 literal has no escape for its own delimiter, so neither apostrophes nor double
    // quotes alone can enclose this name in a query.
    const _bstr_t odd(u"it's \"odd\"");
    ASSERT_TRUE(doc_->AddTemplate(odd, _bstr_t(u"<q/>")));
    ASSERT_TRUE(
        doc_->AddEnum(odd, _bstr_t(u"<fm:list xmlns:fm='http://www.velmaris.org/2004/forms'/>")));
    EXPECT_TRUE(doc_->TemplateExists(odd));
    EXPECT_EQ(Text(doc_->FindTemplate(odd)), "<q/>");
    EXPECT_EQ(Narrow(NodeName(doc_->GetEnumNode(odd))), "fm:list");
    // A name written to widen a query finds nothing.
    for (const char16_t* probe : {u"x' or '1'='1", u"x\" or \"1\"=\"1", u"']|//*|x['", u"'", u""}) {
        // Pasted between apostrophes, the first probe would make the condition 'x' or '1'='1',
        // which holds for any element; the second does the same for double quotes, and the third
        // would close the condition and add a union over all elements.
        EXPECT_FALSE(doc_->TemplateExists(_bstr_t(probe))) << Narrow(probe);
        EXPECT_FALSE(doc_->GetEnumNode(_bstr_t(probe))) << Narrow(probe);
    }
    // Removal has to find the same odd name again and take out that entry only; stallsummary must
    // still be there afterwards.
    ASSERT_TRUE(doc_->AddTemplate(odd, _bstr_t(u"")));
    EXPECT_FALSE(doc_->TemplateExists(odd));
    EXPECT_TRUE(doc_->TemplateExists(_bstr_t(u"stallsummary")));
}

TEST_F(TemplatesTest, RunsATemplateOverANode) {
    PointAt("", u"");
    IXMLDOMDocument2Ptr output =
        doc_->TransformWithTemplate(_bstr_t(u"stallsummary"), DocumentElement(doc_->dom));
    ASSERT_TRUE(output);
    IXMLDOMElementPtr root = DocumentElement(output);
    ASSERT_TRUE(root);
    EXPECT_EQ(Narrow(NodeName(root)), "summary");
    const size_t fields = SelectAll(doc_->dom, u"//*[@formVrn]").size();
    // Without this check a form lacking such elements would pass with 0 on both sides of the next
    // comparison.
    EXPECT_GT(fields, 0u);
    EXPECT_EQ(Narrow(AttributeText(root, u"fields")), std::to_string(fields));

    const std::filesystem::path log = folder_ / "form.log";
    // Set before the two failing calls, since the messages checked at the end of the test are read
    // from this file.
    doc_->logFileName = _bstr_t(log.c_str());
    EXPECT_FALSE(doc_->TransformWithTemplate(_bstr_t(u"missing"), DocumentElement(doc_->dom)));
    ASSERT_TRUE(doc_->AddTemplate(_bstr_t(u"text"), _bstr_t(u"<t>&lt;broken</t>")));
    // AddTemplate refuses a text that does not parse, so a well-formed one is added first and then
    // overwritten on the node itself. The new template stands at position 1, after stallsummary.
    doc_->GetTemplateNode(1)->put_text(_bstr_t(u"<broken"));
    IXMLDOMDocument2Ptr sheet = doc_->LoadTemplateSheet(_bstr_t(u"text"));
    ASSERT_TRUE(sheet) << "a sheet that does not parse is an empty document";
    EXPECT_FALSE(DocumentElement(sheet));
    std::string written = ReadFileBytes(log); // UTF-16: its ASCII letters, zeros dropped
    written.erase(std::remove(written.begin(), written.end(), '\0'), written.end());
    EXPECT_NE(written.find("nenalezen XSLT: missing"), std::string::npos) << written;
    EXPECT_NE(written.find("chyba pri loadovani XSLT: text"), std::string::npos) << written;
    EXPECT_NE(written.find("Error code: "), std::string::npos) << written;
}

TEST_F(TemplatesTest, DateDiffersFromToday) {
    // The refresh tests rest on these dates: with today at 2026-03-10, a template dated 2026-03-10
    // is left alone and one dated 2026-03-09 is due.
    EXPECT_FALSE(DateDiffersFromToday(u"2026-03-10"));
    EXPECT_TRUE(DateDiffersFromToday(u"2026-03-09"));
    EXPECT_TRUE(DateDiffersFromToday(u""));
    EXPECT_EQ(TodayText(), u"2026-03-10");
}

TEST_F(TemplatesTest, RefreshesFromHttpsOnlyWhenDue) {
    auto certificate = loopback::SelfSigned("127.0.0.1");
    TrustInRootStore(certificate->x509);
    // The server keeps a list of its requests, and the test follows its length: 0 while the
    // template is current, 1 after the refresh, still 1 on a repeat the same day, and 2 once
    // option 26 is set.
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", kFreshSheet); },
        certificate);
    const std::string stored = Stored();

    PointAt(server.Url("/summary.xsl"), u"2026-03-10");
    const DWORD changes = doc_->ChangeCount();
    EXPECT_EQ(Text(doc_->FindTemplate(_bstr_t(u"stallsummary"))), stored) << "refreshed today";
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(doc_->ChangeCount(), changes);

    PointAt(server.Url("/summary.xsl"), u"2026-03-09");
    const std::string fresh = Text(doc_->FindTemplate(_bstr_t(u"stallsummary")));
    EXPECT_NE(fresh.find("<fresh/>"), std::string::npos) << fresh;
    EXPECT_EQ(Stored(), fresh);
    EXPECT_EQ(Updated(), "2026-03-10");
    EXPECT_EQ(server.Requests().size(), 1u);
    // The new text and the new date together count as one change.
    EXPECT_EQ(doc_->ChangeCount(), changes + 1);

    // Once refreshed, not again the same day; option 26 refreshes on every use.
    doc_->FindTemplate(_bstr_t(u"stallsummary"));
    EXPECT_EQ(server.Requests().size(), 1u);
    owner_.document.Put(26, 1);
    // Makes sure the document really sees the option put into its owner; otherwise a missing
    // second request would point to the wrong cause.
    ASSERT_TRUE(doc_->IsOption26Set());
    doc_->FindTemplate(_bstr_t(u"stallsummary"));
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(TemplatesTest, RefreshesFromTheFormsOwnFolder) {
    // No PointAt here: the form comes with the bare file name market-stall-summary.xsl and a date
    // that is due, so the name has to be resolved in the form's folder, where the file holds
    // edition 2.
    const std::string fresh = Text(doc_->FindTemplate(_bstr_t(u"stallsummary")));
    EXPECT_NE(fresh.find("edition=\"2\""), std::string::npos) << fresh;
    EXPECT_EQ(Updated(), "2026-03-10");

    std::filesystem::create_directories(folder_ / "sub");
    WriteFileBytes(folder_ / "sub" / "deeper.xsl", kFreshSheet);
    PointAt("file://" + (folder_ / "sub" / "deeper.xsl").string());
    EXPECT_NE(Text(doc_->FindTemplate(_bstr_t(u"stallsummary"))).find("<fresh/>"),
              std::string::npos);

    // A location that is the text itself is parsed where it stands.
    PointAt("<xsl:stylesheet xmlns:xsl='http://www.w3.org/1999/XSL/Transform' version='1.0'/>");
    const std::string parsedHere = Text(doc_->FindTemplate(_bstr_t(u"stallsummary")));
    EXPECT_EQ(parsedHere.rfind("<xsl:stylesheet", 0), 0u) << parsedHere;
    // The step before stored a sheet with the fresh element, so its absence shows that the text
    // was replaced.
    EXPECT_EQ(parsedHere.find("<fresh/>"), std::string::npos);
}

TEST_F(TemplatesTest, RefusedOrFailedRefreshKeepsTheTemplateAndItsDate) {
    auto certificate = loopback::SelfSigned("127.0.0.1");
    TrustInRootStore(certificate->x509);
    // One answer of 100 MB, made once: the head, then the body of blanks in an element.
    const size_t bodySize = 100u << 20;
    std::string huge = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodySize) +
                       "\r\nConnection: close\r\n\r\n<a>";
    // The body has to match Content-Length exactly. The 3 characters of the start tag are already
    // in the string and the 4 of the end tag follow, so bodySize - 7 blanks bring it to 104857600
    // bytes.
    huge.resize(huge.size() + bodySize - 7, ' ');
    huge += "</a>";
    // The handler refers to huge, which is declared before the server and therefore outlives it.
    loopback::HttpServer secure(
        [&](const loopback::HttpRequest& request) {
            if (request.target == "/missing") return loopback::Respond(404, "Not Found", "");
            // Announces 100 bytes and sends 2, so the client waits for the rest until its transfer
            // time runs out.
            if (request.target == "/stall")
                return loopback::HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<a",
                                           true};
            if (request.target == "/huge") return loopback::HttpReply{huge, false};
            if (request.target == "/text") return loopback::Respond(200, "OK", "plain words");
            return loopback::Respond(200, "OK", kFreshSheet);
        },
        certificate);
    loopback::HttpServer plain(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", kFreshSheet); });
    // Starts from the current limits and changes just two. One second ends the stalled transfer
    // well within the 5 seconds allowed below, and 1 MiB is a hundredth of the huge answer.
    XmlReadLimits limits = GetXmlReadLimits();
    limits.transferTimeoutSeconds = 1;
    limits.maxDocumentBytes = 1u << 20;
    SetXmlReadLimits(limits);

    // The file lies beside the folder, but its path begins with the folder's full path, as in
    // /tmp/f and /tmp/f-x.xsl. Comparing the leading characters would take it for a file inside.
    const std::filesystem::path outside =
        folder_.parent_path() / (folder_.filename().string() + "-x.xsl");
    WriteFileBytes(outside, kFreshSheet);
    // The link's own name lies in the folder; only following it shows that the file does not.
    std::filesystem::create_symlink(outside, folder_ / "link.xsl");
    struct Case {
        const char* what;
        std::string updateUrl;
    } cases[] = {
        {"plain http", plain.Url("/summary.xsl")},
        {"a system file", "file:///etc/passwd"},
        {"a system path", "/etc/passwd"},
        {"a file outside the form's folder", outside.string()},
        {"a relative path out of the folder", "../" + outside.filename().string()},
        {"a link leading out of the folder", "link.xsl"},
        {"another scheme", "ftp://127.0.0.1/summary.xsl"},
        {"not found", secure.Url("/missing")},
        {"a stalled server", secure.Url("/stall")},
        {"an answer beyond the read limit", secure.Url("/huge")},
        {"an answer that is not XML", secure.Url("/text")},
        {"a local file that is missing", "nothing-here.xsl"},
    };
    const std::string stored = Stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the date back to 2026-03-09, so each case is due and really tries its location. The
        // change count is taken after this.
        PointAt(c.updateUrl);
        const DWORD changes = doc_->ChangeCount();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Text(doc_->FindTemplate(_bstr_t(u"stallsummary"))), stored);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(Stored(), stored);
        EXPECT_EQ(Updated(), "2026-03-09");
        EXPECT_EQ(doc_->ChangeCount(), changes);
    }
    // Plain HTTP has to be refused before anything is sent, not after an answer has come.
    EXPECT_TRUE(plain.Requests().empty());
    // Lies outside the form's folder, so the test removes it itself.
    std::filesystem::remove(outside);
}

TEST_F(TemplatesTest, PlainHttpOnlyWhereTheSettingAllowsIt) {
    loopback::HttpServer plain(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", kFreshSheet); });
    // The same kind of address is refused in the test above; the setting is the only difference,
    // and it must be written before the look-up.
    AllowHttpTemplates();
    PointAt(plain.Url("/summary.xsl"));
    EXPECT_NE(Text(doc_->FindTemplate(_bstr_t(u"stallsummary"))).find("<fresh/>"),
              std::string::npos);
    EXPECT_EQ(Updated(), "2026-03-10");
}
