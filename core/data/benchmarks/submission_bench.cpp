// Sending form data over loopback HTTPS: the transport (PostToUrl, Hopwire loaded for the
// call, the reply decoded) beside Hopwire's Send2URL called directly with the same 1 MB;
// and the PKCS#7 send of a 2,000-field, 500-page form's data (the data document built,
// signed with MD5 and posted) beside OpenSSL's CMS signing of the same data plus Send2URL
// of the signed bytes.
#include "core/data/certificates.h"
#include "core/data/formdata.h"
#include "core/data/sendform.h"
#include "core/data/submission.h"
#include "core/document/domread.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/data/benchmarks/fieldsform.h"
#include "core/layout/benchmarks/benchforms.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/inet/tests/servers/loopback.h"
#include "transfer/hopwire/hopwire.h"

#include <openssl/cms.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace {

constexpr int kFields = 2000; // four to a page

// The certificate stores of the run: the test PKI's signer and the loopback server's
// certificate trusted.
struct Stores {
    Stores() {
        const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                           ("submission-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "ROOT");
        setenv(PLATFORM_ENV_CERTSTORE_ROOT, root.c_str(), 1);
        testpki::InstallStandard();
        certificate = loopback::SelfSigned("127.0.0.1");
        FILE* file = std::fopen((root / "ROOT" / "loopback.pem").c_str(), "w");
        PEM_write_X509(file, certificate->x509);
        std::fclose(file);
        PlatformSetCertPasswordHook(testpki::GivePassword);
        server = std::make_unique<loopback::HttpServer>(
            [](const loopback::HttpRequest& r) {
                return loopback::Respond(200, "OK", "received " + std::to_string(r.body.size()));
            },
            certificate);
    }
    std::shared_ptr<loopback::Certificate> certificate;
    std::unique_ptr<loopback::HttpServer> server;
};

Stores& Run() {
    static Stores stores;
    return stores;
}

std::string Megabyte() {
    std::string body(1 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char('a' + i % 26);
    return body;
}

// Send2URL of the bytes, as a caller that binds Hopwire once does it.
bool SendDirectly(const std::string& url, const std::string& body) {
    static HMODULE hopwire = LoadLibraryBesideModule(u"Hopwire.dll");
    static auto send = reinterpret_cast<PFN_Send2URL>(GetProcAddress(hopwire, "Send2URL"));
    static auto release = reinterpret_cast<PFN_FreeData>(GetProcAddress(hopwire, "FreeData"));
    if (!send || !release) return false;
    void* reply = nullptr;
    DWORD length = 0;
    const BOOL ok = send(nullptr, url.c_str(), "", "", "", "", "", body.data(), DWORD(body.size()),
                         &reply, &length, "", HW_ACCESS_PRECONFIG, 0, nullptr);
    if (reply) release(reply);
    return ok != FALSE;
}

void PostToUrl1MB(benchmark::State& state) {
    const std::string body = Megabyte();
    const std::string url = Run().server->Url("/post");
    const std::u16string wideUrl(url.begin(), url.end());
    for (auto _ : state) {
        std::u16string reply, status = u"HTTP send";
        if (PostToUrl(nullptr, wideUrl, u"", u"", u"", u"", u"",
                      reinterpret_cast<const BYTE*>(body.data()), DWORD(body.size()), &reply,
                      &status, u"", nullptr, nullptr) != S_OK)
            state.SkipWithError("post failed");
    }
}
BENCHMARK(PostToUrl1MB)->Unit(benchmark::kMillisecond);

void PeerSend2URL1MB(benchmark::State& state) {
    const std::string body = Megabyte();
    const std::string url = Run().server->Url("/post");
    for (auto _ : state)
        if (!SendDirectly(url, body)) state.SkipWithError("send failed");
}
BENCHMARK(PeerSend2URL1MB)->Unit(benchmark::kMillisecond);

benchforms::Loaded& SignedForm() {
    Run();
    benchforms::Loaded& loaded = benchforms::LoadOnce(kFields, [] { return FieldsForm(kFields); });
    loaded.owner.application.Put(12, 1);
    loaded.owner.application.Put(29, 1);
    loaded.owner.application.Put(13, _variant_t(u"Form Signer"));
    return loaded;
}

void Pkcs7Send500Pages(benchmark::State& state) {
    DOC* doc = SignedForm().doc;
    const std::string url = Run().server->Url("/pkcs7");
    const _variant_t target(std::u16string(url.begin(), url.end()).c_str());
    const _bstr_t none(u"");
    for (auto _ : state)
        if (SendFormToUrl(doc, target, none, none, none, none) != S_OK ||
            LastSendResult(doc) != etHTTPSend_PKCS7_OK)
            state.SkipWithError("send failed");
}
BENCHMARK(Pkcs7Send500Pages)->Unit(benchmark::kMillisecond);

// The parts of that send: the data document, and finding the certificate plus signing.
void Pkcs7PartDataDocument(benchmark::State& state) {
    DOC* doc = SignedForm().doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(NodeXml(BuildFormDataDocument(doc, false)));
}
BENCHMARK(Pkcs7PartDataDocument)->Unit(benchmark::kMillisecond);

void Pkcs7PartFindAndSign(benchmark::State& state) {
    DOC* doc = SignedForm().doc;
    const std::u16string data = NodeXml(BuildFormDataDocument(doc, false));
    for (auto _ : state) {
        PCCERT_CONTEXT certificate =
            FindCertificateBySubjectText(nullptr, nullptr, _bstr_t(u"Form Signer"));
        benchmark::DoNotOptimize(SignTextPkcs7(certificate, data));
        FreeCertificate(certificate);
    }
}
BENCHMARK(Pkcs7PartFindAndSign)->Unit(benchmark::kMillisecond);

// OpenSSL's CMS signing of the same data (MD5, content attached, the signer's certificate
// included, no attributes) plus Send2URL of the signed bytes.
void PeerCmsSignAndSend500Pages(benchmark::State& state) {
    DOC* doc = SignedForm().doc;
    const std::string data = Utf8Of(NodeXml(BuildFormDataDocument(doc, false)));
    const std::string url = Run().server->Url("/pkcs7");
    FILE* in = std::fopen(testpki::Get().File("signer.pem").c_str(), "r");
    X509* signer = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    in = std::fopen(testpki::Get().File("signer.key").c_str(), "r");
    EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    for (auto _ : state) {
        BIO* content = BIO_new_mem_buf(data.data(), int(data.size()));
        CMS_ContentInfo* cms =
            CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP);
        CMS_add1_signer(cms, signer, key, EVP_md5(), CMS_BINARY | CMS_NOATTR);
        CMS_final(cms, content, nullptr, CMS_BINARY);
        unsigned char* der = nullptr;
        const int length = i2d_CMS_ContentInfo(cms, &der);
        const std::string message(reinterpret_cast<char*>(der), size_t(length));
        OPENSSL_free(der);
        CMS_ContentInfo_free(cms);
        BIO_free(content);
        if (!SendDirectly(url, message)) state.SkipWithError("send failed");
    }
    X509_free(signer);
    EVP_PKEY_free(key);
}
BENCHMARK(PeerCmsSignAndSend500Pages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
