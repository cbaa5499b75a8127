// Building the service's inner envelope (sign, encrypt, Base64, into the envelope
// document) of 1 MB and 10 MB of form data, against plain OpenSSL CMS signing,
// encryption and Base64 of the same bytes.
#include "gateway/envoyan/tests/gatewaytest.h"
#include "gateway/postvane/submission.h"

#include <benchmark/benchmark.h>
#include <openssl/cms.h>
#include <openssl/provider.h>

#include <map>

using namespace gatewaytest;

namespace {

// Form texts keyed by requested size, filled by main before the benchmarks run. They read it with
// at(), which throws for an absent key, so each Arg value needs an entry there.
std::map<long, std::string>& Data() {
    static std::map<long, std::string> data;
    return data;
}

std::string FormData(size_t size) {
    std::string form = "<Form xmlns='urn:test:form'>";
    // Whole fields are added until the size is reached, so the text ends somewhat above it. For
    // size 1 the 28-byte start tag is already enough: no field is added and the result is 35
    // bytes.
    for (int i = 0; form.size() < size; ++i)
        form += "<Field name='f" + std::to_string(i) + "'>hodnota č. " + std::to_string(i) +
                "</Field>\n";
    return form + "</Form>";
}

CryptoExports& Exports() {
    // The initialiser runs once, on first use, and the benchmarks share the pointers. If it
    // throws, the static stays uninitialised and the next call tries again.
    static CryptoExports crypto = [] {
        HMODULE envoyan = LoadBuilt("libenvoyan.so");
        if (!envoyan) throw std::runtime_error("Envoyan is missing");
        CryptoExports c;
        c.sign = reinterpret_cast<PFN_DigitalSign>(GetProcAddress(envoyan, "DigitalSign"));
        c.encrypt = reinterpret_cast<PFN_Encrypt>(GetProcAddress(envoyan, "Encrypt"));
        c.base64 = reinterpret_cast<PFN_BinaryToBase64String>(
            GetProcAddress(envoyan, "BinaryToBase64String"));
        c.free = reinterpret_cast<PFN_FreePointer>(GetProcAddress(envoyan, "FreePointer"));
        return c;
    }();
    return crypto;
}

void BM_InnerEnvelope(benchmark::State& state) {
    const std::string& data = Data().at(state.range(0));
    // Read before the loop, so that reading the settings is not part of the timed work.
    GatewaySettings settings = GatewaySettings::Read();
    for (auto _ : state) {
        std::u16string xml =
            BuildInnerEnvelope(MessageClass::Reldp, data, nullptr, nullptr, Exports(), settings);
        benchmark::DoNotOptimize(xml.data());
    }
    // Counts the real length of the text, which is a little more than the benchmark's argument.
    state.SetBytesProcessed(state.iterations() * long(data.size()));
}

struct OpenSslPeer {
    X509* signer = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509) * recipients = sk_X509_new_null();
    OpenSslPeer() {
        // Loading any provider explicitly turns off OpenSSL's automatic loading of the default
        // one, so both are named: RC4 comes from legacy, MD5 from default.
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        const auto& pki = testpki::Get();
        auto readCert = [](const std::filesystem::path& p) {
            BIO* in = BIO_new_file(p.c_str(), "r");
            X509* x = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
            BIO_free(in);
            return x;
        };
        signer = readCert(pki.File("signer.pem"));
        BIO* in = BIO_new_file(pki.File("signer.key").c_str(), "r");
        key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        BIO_free(in);
        sk_X509_push(recipients, readCert(pki.File("recipient.pem")));
    }
};

std::string Base64(const std::string& der) {
    // EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL,
    // which its result does not count. For 4 bytes the buffer is 6 / 3 * 4 + 1 = 9 characters, cut
    // to 8 below.
    std::string out((der.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(der.data()), int(der.size()));
    out.resize(size_t(n));
    return out;
}

std::string Der(CMS_ContentInfo* cms) {
    unsigned char* bytes = nullptr;
    // With a null pointer passed in, OpenSSL allocates the output itself, hence the OPENSSL_free.
    // A negative result becomes an empty string.
    int n = i2d_CMS_ContentInfo(cms, &bytes);
    std::string out(reinterpret_cast<char*>(bytes), size_t(n > 0 ? n : 0));
    OPENSSL_free(bytes);
    return out;
}

void BM_OpenSslCms(benchmark::State& state) {
    // Built on the first run and kept, so loading keys and certificates stays outside the timed
    // loop.
    static OpenSslPeer peer;
    const std::string& data = Data().at(state.range(0));
    for (auto _ : state) {
        // The length includes the terminating NUL, which c_str() guarantees to be there, so that
        // byte is signed and encrypted too.
        BIO* content = BIO_new_mem_buf(data.c_str(), int(data.size() + 1));
        // CMS_PARTIAL keeps CMS_sign from finishing the structure, so a signer with MD5 can be
        // added before CMS_final digests the content. CMS_DETACHED leaves the content out of the
        // result, CMS_BINARY prevents line-end translation, and CMS_NOATTR leaves out signed
        // attributes.
        const unsigned flags =
            CMS_DETACHED | CMS_BINARY | CMS_NOATTR | CMS_NOSMIMECAP | CMS_PARTIAL;
        CMS_ContentInfo* signedData = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
        CMS_add1_signer(signedData, peer.signer, peer.key, EVP_md5(), flags);
        CMS_final(signedData, content, nullptr, flags);
        std::string signature = Base64(Der(signedData));
        CMS_ContentInfo_free(signedData);
        BIO_free(content);
        // CMS_final has read the first BIO to its end, so encryption gets a new one over the same
        // bytes.
        content = BIO_new_mem_buf(data.c_str(), int(data.size() + 1));
        CMS_ContentInfo* enveloped = CMS_encrypt(peer.recipients, content, EVP_rc4(), CMS_BINARY);
        std::string message = Base64(Der(enveloped));
        CMS_ContentInfo_free(enveloped);
        BIO_free(content);
        benchmark::DoNotOptimize(signature.data());
        benchmark::DoNotOptimize(message.data());
    }
    state.SetBytesProcessed(state.iterations() * long(data.size()));
}

// The signing step alone (Envoyan's DigitalSign: the certificate choice, the store with
// the signer's PKCS#12 file, the signature): its figure at 1 byte is the fixed cost of a
// submission.
void BM_Sign(benchmark::State& state) {
    const std::string& data = Data().at(state.range(0));
    for (auto _ : state) {
        BYTE* out = nullptr;
        DWORD n = 0;
        Exports().sign(nullptr, reinterpret_cast<const BYTE*>(data.c_str()), DWORD(data.size()),
                       &out, &n, nullptr);
        // The buffer came from the library, so it goes back through the library's own export; the
        // call is inside the timed loop.
        Exports().free(out);
    }
}
BENCHMARK(BM_Sign)->Arg(1)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InnerEnvelope)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslCms)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // The process id in the name keeps simultaneous runs apart. The stores, settings, registry and
    // state all live under this folder, so removing it at the end clears the run's data.
    fs::path root = fs::temp_directory_path() / ("postvane-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    setenv(PLATFORM_ENV_CERTSTORE_ROOT, (root / "certstore").c_str(), 1);
    setenv(PLATFORM_ENV_SETTINGS_ROOT, (root / "settings").c_str(), 1);
    setenv(PLATFORM_ENV_REGISTRY_ROOT, (root / "registry").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    InstallStores();
    // The hook and the core are locals of main, so they stay alive until the benchmarks have
    // finished.
    testpki::PasswordHook hook(testpki::GivePassword);
    FakeCore core(SignerSubject());
    SetSetting(u"ServiceCertificate", u"Service Recipient");
    // These keys, 1, 1048576 and 10485760, must cover the Arg values of the registrations above.
    for (long size : {1L, 1L << 20, 10L << 20})
        Data()[size] = FormData(size_t(size));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(root);
    return 0;
}
