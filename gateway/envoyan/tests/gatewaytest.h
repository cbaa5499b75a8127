// What the gateway libraries' tests share: a gateway stand-in (an HTTPS server on
// loopback, scripted answer by answer, whose certificate comes from the test PKI and is
// trusted through the test "ROOT" store), requests read back with libxml2 and XPath,
// the settings pointed at the stand-in, a recording progress callback, and a fake of
// the core's application object that answers the certificate choice.
#pragma once

#include "core/automation/application.h"
#include "gateway/envoyan/envoyan.h"
#include "gateway/envoyan/settings.h"
#include "platform/com.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/pem.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace gatewaytest {

// UseStandIn writes these values into the settings, while AnswerXml and XPathString use some of
// them directly, so a change here reaches both the libraries' view and the tests' view. kErrorNs
// goes to the settings alone: XPathString binds no prefix to it.
inline constexpr const char* kEnvelopeNs = "urn:test:envelope";
inline constexpr const char* kReldpNs = "urn:test:reldp";
inline constexpr const char* kEmpNs = "urn:test:emp";
inline constexpr const char* kErrorNs = "urn:test:reldp-error";

// Converts UTF-8 to UTF-16 in two passes, the first asking only for the length. The explicit size
// keeps embedded nulls and leaves no terminator in the result: the two bytes of "é" become one
// unit. Empty or unconvertible input gives an empty string.
inline std::u16string U(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// The way back from U, with the same two passes and the same empty result when nothing can be
// converted.
inline std::string A(const std::u16string& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

// ---------------------------------------------------------------------------------------
// Server certificates made from the test PKI with the openssl command
// ---------------------------------------------------------------------------------------

struct ServerPki {
    std::filesystem::path folder;
    std::filesystem::path File(const std::string& name) const { return folder / name; }
};

// Fills an existing folder with keys and certificates by running openssl. The commands name their
// own files without a path, so they count on testpki::Run working inside that folder. Server
// certificates are signed by the test root and service certificates by the intermediate.
inline void MakeServers(const std::filesystem::path& folder) {
    const auto& base = testpki::Get();
    ServerPki made{folder};
    auto run = [&](const std::string& command) { testpki::Run(made.folder, command); };
    std::string root = base.File("root").string(), inter = base.File("inter").string();
    // Each stream is a temporary that closes at the end of its statement, so the extension files
    // are complete on disk before openssl reads them.
    std::ofstream(made.folder / "good.ext")
        << "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n";
    std::ofstream(made.folder / "wrong.ext")
        << "subjectAltName=DNS:elsewhere.invalid\nextendedKeyUsage=serverAuth\n";
    std::ofstream(made.folder / "recipient.ext")
        << "basicConstraints=CA:false\nkeyUsage=critical,keyEncipherment,dataEncipherment\n";
    std::ofstream(made.folder / "signonly.ext")
        << "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n";
    auto issue = [&](const std::string& name, const std::string& cn, const std::string& ca,
                     const std::string& ext, const std::string& days, int serial) {
        // -nodes leaves the key without a passphrase, which LoadServerCertificate needs because it
        // supplies no password when it reads the key.
        run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
            ".key -out " + name + ".csr -subj '/CN=" + cn + "'");
        run("openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca +
            ".key -set_serial " + std::to_string(serial) + " -days " + days + " -extfile " + ext +
            " -out " + name + ".pem");
    };
    issue("server", "127.0.0.1", root, "good.ext", "30", 7001);
    // A validity of -1 days puts the end one day before the moment of signing, so the certificate
    // has expired as soon as it exists, though its names are right.
    issue("expiredserver", "127.0.0.1", root, "good.ext", "-1", 7002);
    issue("wrongname", "elsewhere.invalid", root, "wrong.ext", "30", 7003);
    // Service certificates: RSA, as enveloping needs.
    auto issueRsa = [&](const std::string& name, const std::string& subject, const std::string& ext,
                        const std::string& days, int serial) {
        run("openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
            ".csr -subj '" + subject + "'");
        run("openssl x509 -req -in " + name + ".csr -CA " + inter + ".pem -CAkey " + inter +
            ".key -set_serial " + std::to_string(serial) + " -days " + days + " -extfile " + ext +
            " -out " + name + ".pem");
    };
    // The same common name that UseStandIn sets as ServiceCertificate, so a search by that name
    // can meet this expired certificate.
    issueRsa("expiredservice", "/C=CZ/O=Test PKI/CN=Service Recipient", "recipient.ext", "-1",
             7004);
    // In date, but its critical key usage allows signatures only, which makes it unfit for
    // encrypting to.
    issueRsa("signonlyservice", "/C=CZ/O=Test PKI/CN=Signing Service", "signonly.ext", "365", 7005);
    // The signer's subject again, expired and without its key.
    issueRsa("expiredsigner", "/C=CZ/O=Test PKI/CN=Form Signer", "signonly.ext", "-1", 7006);
}

// Made on first use, shared by the test programs of one run like the test PKI (made once
// under a lock, made afresh when it is older than a few hours).
inline const ServerPki& Servers() {
    // The static initialiser runs once in a process, even with several threads. The file lock
    // taken inside it covers the other processes of the run.
    static const ServerPki pki = [] {
        namespace fs = std::filesystem;
        ServerPki made;
        // In the system's temporary folder: each test's own (TMPDIR) goes when it ends,
        // while the certificates are kept for the whole run.
        const char* system = std::getenv("PENNET_TEST_SYSTEM_TMPDIR");
        // A variable that is set but empty counts as unset and falls back to the ordinary
        // temporary folder.
        const fs::path base =
            system != nullptr && *system ? fs::path(system) : fs::temp_directory_path();
        made.folder = base / ("pennet-gateway-pki-" + std::to_string(getuid()) + "-v1");
        // The lock file lies beside the folder, not in it, because the folder may be removed while
        // the lock is held. O_CLOEXEC keeps programs started meanwhile from inheriting the
        // descriptor, which would prolong the lock.
        int lock =
            open((made.folder.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock the gateway test PKI folder");
        // Written after everything else, so a making that was broken off leaves no marker and the
        // next caller starts afresh.
        fs::path marker = made.folder / "complete";
        std::error_code error;
        auto age = fs::file_time_type::clock::now() - fs::last_write_time(marker, error);
        // A missing marker sets the error and is tested first. A set seven hours old is remade,
        // and so is one older than the test PKI, since its certificates were signed with keys that
        // have since been replaced.
        if (error || age > std::chrono::hours(6) ||
            fs::last_write_time(marker, error) <
                fs::last_write_time(testpki::Get().folder / "complete", error)) {
            fs::remove_all(made.folder, error);
            fs::create_directories(made.folder);
            // The private keys inside are unencrypted, so only the owner gets access to the
            // folder.
            fs::permissions(made.folder, fs::perms::owner_all, fs::perm_options::replace);
            MakeServers(made.folder);
            std::ofstream(marker) << "made\n";
        }
        // Closing the descriptor releases the lock; a process waiting for it then finds the marker
        // and reuses the files.
        close(lock);
        return made;
    }();
    return pki;
}

// Reads the name's .pem and .key files from the server PKI, making the PKI first if need be. A
// file that cannot be opened raises no error here: its member stays as the Certificate was
// constructed, so a mistyped name shows only when the certificate is used.
inline std::shared_ptr<loopback::Certificate> LoadServerCertificate(const std::string& name) {
    auto certificate = std::make_shared<loopback::Certificate>();
    if (BIO* in = BIO_new_file(Servers().File(name + ".pem").c_str(), "r")) {
        certificate->x509 = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
        BIO_free(in);
    }
    if (BIO* in = BIO_new_file(Servers().File(name + ".key").c_str(), "r")) {
        certificate->key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        BIO_free(in);
    }
    return certificate;
}

// Copies a file of the server PKI into a store of the test's certificate-store root.
inline void InstallServerFile(const std::string& store, const std::string& file) {
    std::filesystem::path folder = std::filesystem::path(PlatformCertStoreRoot()) / store;
    std::filesystem::create_directories(folder);
    // The file keeps its name, so "expiredservice.pem" for the store "CA" ends up as
    // CA/expiredservice.pem under the root. Overwriting lets a test install the same file again.
    std::filesystem::copy_file(Servers().File(file), folder / file,
                               std::filesystem::copy_options::overwrite_existing);
}

// ---------------------------------------------------------------------------------------
// Answers of the stand-in
// ---------------------------------------------------------------------------------------

struct AnswerSpec {
    // The defaults describe a complete acknowledgement, so a test sets only the fields it is
    // about.
    std::string qualifier = "acknowledgement";
    std::string messageClass = "CSSZ_RELDP";
    std::string correlationId = "C0FFEE";
    std::string pollInterval; // empty: no attribute
    std::string endpoint;     // empty: no ResponseEndPoint
    std::string timestamp = "2004-03-05T09:07:30.120";
    std::string body;  // XML inside Body
    std::string error; // XML of one Error element (without namespace prefix)
};

// Builds the envelope by joining strings. Values go in without escaping, so a text holding & or <
// must arrive already escaped. The default namespace on the root also covers the elements of body
// and error unless they declare their own.
inline std::string AnswerXml(const AnswerSpec& a) {
    std::string x = "<?xml version=\"1.0\"?><EnvoyanMessage xmlns=\"" + std::string(kEnvelopeNs) +
                    "\"><EnvelopeVersion>2.0</EnvelopeVersion><Header><MessageDetails><Class>" +
                    a.messageClass + "</Class><Qualifier>" + a.qualifier +
                    "</Qualifier><Function>submit</Function><CorrelationID>" + a.correlationId +
                    "</CorrelationID>";
    // Either field alone brings the element in: an interval of "5" without an endpoint gives an
    // empty ResponseEndPoint that carries PollInterval="5".
    if (!a.endpoint.empty() || !a.pollInterval.empty()) {
        x += "<ResponseEndPoint";
        if (!a.pollInterval.empty()) x += " PollInterval=\"" + a.pollInterval + "\"";
        x += ">" + a.endpoint + "</ResponseEndPoint>";
    }
    if (!a.timestamp.empty()) x += "<GatewayTimestamp>" + a.timestamp + "</GatewayTimestamp>";
    x += "</MessageDetails><SenderDetails/></Header><EnvoyanDetails><Keys/>";
    if (!a.error.empty()) x += "<EnvoyanErrors>" + a.error + "</EnvoyanErrors>";
    x += "</EnvoyanDetails><Body>" + a.body + "</Body></EnvoyanMessage>";
    return x;
}

// Makes the value for AnswerSpec::error. An empty raisedBy, number or type leaves its element out,
// which lets a test send an incomplete error; Text is written in every case.
inline std::string ErrorXml(const std::string& raisedBy, const std::string& number,
                            const std::string& type, const std::string& text = "Something failed") {
    std::string x = "<Error>";
    if (!raisedBy.empty()) x += "<RaisedBy>" + raisedBy + "</RaisedBy>";
    if (!number.empty()) x += "<Number>" + number + "</Number>";
    if (!type.empty()) x += "<Type>" + type + "</Type>";
    return x + "<Text>" + text + "</Text></Error>";
}

inline loopback::HttpReply Ok(const std::string& body) {
    return loopback::Respond(200, "OK", body, "Content-Type: text/xml\r\n");
}

// ---------------------------------------------------------------------------------------
// The stand-in
// ---------------------------------------------------------------------------------------

class GatewayStandIn {
public:
    using Step = std::function<loopback::HttpReply(const loopback::HttpRequest&)>;

    explicit GatewayStandIn(const std::string& certificate = "server")
        : server_([this](const loopback::HttpRequest& r) { return Next(r); },
                  LoadServerCertificate(certificate)) {}

    // Queues one answer for one request, in the order of the calls. The lock allows steps to be
    // added while the server is already handling requests.
    void Then(Step step) {
        std::lock_guard<std::mutex> guard(lock_);
        script_.push_back(std::move(step));
    }
    void Answer(const AnswerSpec& spec) {
        // The XML is built now rather than when the request comes, so later changes to the spec do
        // not affect this answer.
        std::string xml = AnswerXml(spec);
        Then([xml](const loopback::HttpRequest&) { return Ok(xml); });
    }
    void Raw(const std::string& body, int status = 200, const std::string& reason = "OK") {
        // Captures copies, because the step runs after the arguments of this call are gone.
        Then([=](const loopback::HttpRequest&) { return loopback::Respond(status, reason, body); });
    }
    std::string Url(const std::string& path = "/submission") const { return server_.Url(path); }
    std::vector<loopback::HttpRequest> Requests() { return server_.Requests(); }
    void UseCertificate(const std::string& name) {
        server_.UseCertificate(LoadServerCertificate(name));
    }
    loopback::HttpServer& Server() { return server_; }

private:
    loopback::HttpReply Next(const loopback::HttpRequest& request) {
        Step step;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A request beyond the script gets a 500 at once, so an unexpected extra request shows
            // up as a failure instead of a hang.
            if (script_.empty()) return loopback::Respond(500, "Script Ended", "");
            step = std::move(script_.front());
            script_.pop_front();
        }
        // Runs after the lock is released, so a step may take its time or call Then itself without
        // a deadlock.
        return step(request);
    }

    std::mutex lock_;
    std::deque<Step> script_;
    // Declared last because its handler uses lock_ and script_: both exist before the server is
    // constructed and are destroyed only after it.
    loopback::HttpServer server_;
};

// A connection closed without an answer.
inline loopback::HttpReply Dropped(const loopback::HttpRequest&) {
    return {"", false};
}
// Headers and half a body, then silence.
inline loopback::HttpReply Stalled(const loopback::HttpRequest&) {
    // Announces 1000 bytes but sends 15, so the client waits for the other 985 until its receive
    // time-out ends the wait. ShortTimeouts keeps such a test brief.
    return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<EnvoyanMessage", true};
}

// ---------------------------------------------------------------------------------------
// Requests read with libxml2
// ---------------------------------------------------------------------------------------

// The string value of an XPath expression over a parsed document, with the prefixes of
// the envelopes bound ("" when there is no document).
inline std::string XPathString(xmlDocPtr doc, const std::string& expression) {
    if (!doc) return {};
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    // XPath ignores the document's default namespace: an envelope element must be written with its
    // prefix, as in //g:Qualifier, since a bare Qualifier matches only elements in no namespace.
    xmlXPathRegisterNs(context, BAD_CAST "g", BAD_CAST kEnvelopeNs);
    xmlXPathRegisterNs(context, BAD_CAST "ds", BAD_CAST "http://www.w3.org/2000/09/xmldsig#");
    xmlXPathRegisterNs(context, BAD_CAST "r", BAD_CAST kReldpNs);
    xmlXPathRegisterNs(context, BAD_CAST "e", BAD_CAST kEmpNs);
    xmlXPathRegisterNs(context, BAD_CAST "dt", BAD_CAST "urn:schemas-microsoft-com:datatypes");
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
    std::string out;
    if (result) {
        // The cast allocates a new string, which has to be copied out and released with xmlFree
        // apart from the result object.
        xmlChar* s = xmlXPathCastToString(result);
        out = reinterpret_cast<const char*>(s);
        xmlFree(s);
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(context);
    return out;
}

// A parsed document (an XML request, or an HTML report) read by XPath.
class Xml {
public:
    // Malformed text leaves the document null, which Ok reports. XML_PARSE_NONET keeps the parser
    // from fetching anything over the network.
    explicit Xml(const std::string& text)
        : doc_(xmlReadMemory(text.data(), int(text.size()), "request.xml", nullptr,
                             XML_PARSE_NONET)) {}
    // Takes ownership of a document parsed elsewhere, such as an HTML report; the destructor frees
    // it, so the caller must not.
    explicit Xml(xmlDocPtr parsed) : doc_(parsed) {}
    ~Xml() {
        if (doc_) xmlFreeDoc(doc_);
    }
    // A copy would hold the same document pointer and free it a second time.
    Xml(const Xml&) = delete;
    Xml& operator=(const Xml&) = delete;
    bool Ok() const { return doc_ != nullptr; }
    std::string Eval(const std::string& expression) const { return XPathString(doc_, expression); }
    // The string value of the expression ("" when the document did not parse).
    std::string Text(const std::string& expression) const {
        // For several matching nodes, string() takes the first in document order.
        return Eval("string(" + expression + ")");
    }
    // The count arrives as text, so "3" becomes 3. A document that did not parse also gives 0, so
    // a test expecting no match should check Ok first.
    int Count(const std::string& expression) const {
        return std::atoi(Eval("count(" + expression + ")").c_str());
    }

private:
    xmlDocPtr doc_;
};

// ---------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------

inline void SetSetting(const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    // A failed ASSERT returns from this function only; the caller goes on and the test is marked
    // as failed.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kGatewaySettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

// Points the libraries at the stand-in and the test namespaces. The requests go without
// a proxy (the transport takes the system's settings, which may name one).
inline void UseStandIn(const GatewayStandIn& gateway) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(name);
    SetSetting(u"Endpoint", U(gateway.Url()));
    // The same two hosts that the "good.ext" certificates are issued for.
    SetSetting(u"GatewayHosts", u"127.0.0.1; localhost");
    SetSetting(u"EnvelopeNamespace", U(kEnvelopeNs));
    SetSetting(u"ReldpNamespace", U(kReldpNs));
    SetSetting(u"EmpNamespace", U(kEmpNs));
    SetSetting(u"ReldpErrorNamespace", U(kErrorNs));
    // Chosen by common name, so the certificate must also be in a store; InstallStores puts
    // "recipient.pem" there.
    SetSetting(u"ServiceCertificate", u"Service Recipient");
}

// ---------------------------------------------------------------------------------------
// The progress callback
// ---------------------------------------------------------------------------------------

struct Note {
    LONG code;
    std::string text;
    std::string timestamp;
};

struct Recorder {
    std::vector<Note> notes;
    // Answers -1 to the first notification of this code (0: never).
    LONG stopAt = 0;
    bool stopped = false;
    // What Record returns for every notification with code 12, whatever stopAt says.
    LONG dumpAnswer = 0;

    std::vector<LONG> Codes() const {
        std::vector<LONG> out;
        for (const auto& n : notes)
            out.push_back(n.code);
        return out;
    }
    bool Has(LONG code) const {
        for (const auto& n : notes)
            if (n.code == code) return true;
        return false;
    }
    // Gives the text of the first notification with this code. "(none)" means that none came,
    // while "(null)" means that one came with a null text.
    std::string TextOf(LONG code) const {
        for (const auto& n : notes)
            if (n.code == code) return n.text;
        return "(none)";
    }
    // A missing code gives the largest size_t, so an order check such as IndexOf(a) < IndexOf(b)
    // also holds when b never came; check Has(b) as well.
    size_t IndexOf(LONG code) const {
        for (size_t i = 0; i < notes.size(); ++i)
            if (notes[i].code == code) return i;
        return size_t(-1);
    }
};

// The callback's signature has no room for a context pointer, so Record finds its recorder here. A
// test sets the pointer and must clear it before the recorder goes out of scope.
inline Recorder*& CurrentRecorder() {
    static Recorder* recorder = nullptr;
    return recorder;
}

// Notes each notification before choosing the answer, so the one that is answered with -1 is
// recorded too. Without a current recorder it answers 0 and keeps nothing.
inline LONG WINAPI Record(LONG code, const WCHAR* text, const WCHAR* timestamp) {
    Recorder* r = CurrentRecorder();
    if (!r) return 0;
    r->notes.push_back({code, text ? A(text) : "(null)", timestamp ? A(timestamp) : "(null)"});
    // Comes before the stop test, so a stopAt of 12 has no effect.
    if (code == 12) return r->dumpAnswer;
    // The stopped flag limits the -1 to one notification; later ones with the same code get 0.
    if (r->stopAt && code == r->stopAt && !r->stopped) {
        r->stopped = true;
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// The fake of the core's application object
// ---------------------------------------------------------------------------------------

inline std::u16string& ChosenCertificate() {
    static std::u16string chosen;
    return chosen;
}
// Counts the calls of ChooseCertificate, letting a test check whether the question was asked at
// all.
inline std::atomic<int>& CertificateQuestions() {
    static std::atomic<int> count{0};
    return count;
}

// Of the application's own methods only ChooseCertificate does any work; the others return
// E_NOTIMPL, so code that starts to depend on one of them gets a failure code.
class FakeApplication final : public _XMLVrnApplication {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == _XMLVrnApplication::iid) {
            *object = static_cast<_XMLVrnApplication*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member no longer exists after the delete.
        ULONG left = --references_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Documents(_XMLVrnDocuments**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateHistory(HWND, _XMLVrnHistory**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHostWindow(HWND, HACCEL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Option(LONG, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Option(LONG, VARIANT*) override { return E_NOTIMPL; }
    // Answers without showing a window. Each call allocates a new BSTR, which the caller owns and
    // must free.
    HRESULT STDMETHODCALLTYPE ChooseCertificate(HWND, BSTR* name) override {
        ++CertificateQuestions();
        *name = SysAllocString(ChosenCertificate().c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ValidateXml(VARIANT, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSchemaElementList(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterSchema(VARIANT, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VersionMajor(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VersionMinor(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Language(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Language(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BrowseForFoFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsValidQName(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StartupParameter(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DebugSink(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DebugSink(HWND) override { return E_NOTIMPL; }

private:
    // Starts at one, the reference held by the creator, which CreateInstance gives up with its
    // Release.
    std::atomic<ULONG> references_{1};
};

class FakeApplicationFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object that no reference count may delete, so the counts are fixed
    // and QueryInterface need not add to them.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* app = new FakeApplication;
        HRESULT hr = app->QueryInterface(riid, object);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1 and
        // the caller holds the rest; after a failed one it goes from 1 to 0 and the object deletes
        // itself.
        app->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Registers the fake under the core's class id and ProgID for the life of a test.
class FakeCore {
public:
    explicit FakeCore(const std::u16string& answer) {
        // The answer and the counter are reset before registration, so nothing from an earlier
        // test in the same process carries over.
        ChosenCertificate() = answer;
        CertificateQuestions() = 0;
        // Static, so the pointer given to COM stays valid however long the registration or a
        // client holds it.
        static FakeApplicationFactory factory;
        CoRegisterClassObject(CLSID_TarvexApplication, &factory, CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookie_);
        PlatformRegisterProgID(kTarvexProgId, CLSID_TarvexApplication);
    }
    ~FakeCore() { CoRevokeClassObject(cookie_); }

private:
    DWORD cookie_ = 0;
};

// The signer of the test PKI as the chooser gives it.
inline std::u16string SignerSubject() {
    return U(testpki::kSignerSubject);
}

// The test PKI in the stores: root trusted, intermediate known, the signer in "MY", the
// service certificate in "CA".
inline void InstallStores() {
    testpki::InstallStandard();
    testpki::Install("CA", "recipient.pem");
}

inline void NoWait() {}

// Loads a library of the build's output folder.
inline HMODULE LoadBuilt(const char* file) {
    std::u16string path = U(std::string(BUILD_OUTPUT_DIR) + "/" + file);
    return LoadLibraryW(path.c_str());
}

// Shortens the transfer layer's time-outs for the life of a test.
class ShortTimeouts {
public:
    // The null handle addresses the defaults of the whole process, not one session. The old value
    // is read before the new one is set, so that the destructor can put it back.
    explicit ShortTimeouts(DWORD milliseconds) {
        DWORD size = sizeof receive_;
        InternetQueryOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive_, &size);
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &milliseconds,
                           sizeof milliseconds);
    }
    ~ShortTimeouts() {
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive_, sizeof receive_);
    }

private:
    // The value restored if the query in the constructor does not deliver one.
    DWORD receive_ = 30000;
};

} // namespace gatewaytest
