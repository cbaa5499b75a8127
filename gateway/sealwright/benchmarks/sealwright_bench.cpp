// Verifying a signed form through Sealwright against the xmlsec library started once and
// used directly (keys manager with the same trust anchors made once, a signature context
// per document): a 4 KB and a 1 MB form, signed here at start-up with the test PKI.
#include "gateway/sealwright/sealwright.h"
#include "platform/crypt/tests/testpki.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// One map shared by main, which fills it, and both benchmarks, which read it. The key is the
// requested size, not the size of the signed text. As a function-local static it is built on first
// use.
std::map<long, std::string>& SignedForms() {
    static std::map<long, std::string> forms;
    return forms;
}

// An enveloped form of about `size` bytes, signed by Sealwright.
std::string SignedForm(size_t size) {
    std::string form = "<form xmlns='urn:test:form'>";
    // The size is checked before each field is added, so the form passes `size` by less than one
    // field plus the closing tag. For 4096, the 28-byte start tag, ten fields of 40 bytes and 88
    // of 42 bytes give 4124 bytes, and the loop stops after field 97.
    for (int i = 0; form.size() < size; ++i)
        form += "<field name='f" + std::to_string(i) + "'>value number " + std::to_string(i) +
                "</field>\n";
    form += "</form>";
    // The digest, signature value and certificate are left empty, since only signing can supply
    // them. The reference "#_1" has to match the Id of the Object below, because verification
    // demands that the first Object is covered.
    std::string envelope =
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        "<dsig:Signature xmlns:dsig='http://www.w3.org/2000/09/xmldsig#'><dsig:SignedInfo>"
        "<dsig:CanonicalizationMethod Algorithm='http://www.w3.org/2001/10/xml-exc-c14n#'/>"
        "<dsig:SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#rsa-sha1'/>"
        "<dsig:Reference URI='#_1'><dsig:Transforms><dsig:Transform "
        "Algorithm='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'/></dsig:Transforms>"
        "<dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
        "<dsig:DigestValue></dsig:DigestValue></dsig:Reference></dsig:SignedInfo>"
        "<dsig:SignatureValue></dsig:SignatureValue><dsig:KeyInfo><dsig:X509Data>"
        "<dsig:X509Certificate></dsig:X509Certificate></dsig:X509Data></dsig:KeyInfo>"
        "<dsig:Object Id='_1' MimeType='text/xml'>" +
        form + "</dsig:Object></dsig:Signature>";
    char* out = nullptr;
    int length = 0;
    if (sign(envelope.data(), static_cast<int>(envelope.size()), testpki::kSignerSubject, &out,
             &length) != 0)
        throw std::runtime_error("cannot sign the benchmark form");
    // Copied by length before the buffer is released with libxml's own deallocator.
    std::string text(out, length);
    xmlFree(out);
    return text;
}

void BM_SealwrightVerify(benchmark::State& state) {
    // The argument must be one of the sizes main has signed; at() throws for any other.
    const std::string& text = SignedForms().at(state.range(0));
    for (auto _ : state) {
        if (verify(text.data(), static_cast<int>(text.size())) != 0)
            state.SkipWithError("not valid");
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The keys manager of the direct use: the root trusted, the intermediate known.
xmlSecKeysMngrPtr DirectManager() {
    // Built on the first call and kept for the rest of the process, so its cost is paid once. The
    // intermediate is loaded without trust: it only helps to build the chain, which must still end
    // at the root.
    static xmlSecKeysMngrPtr manager = [] {
        xmlSecKeysMngrPtr made = xmlSecKeysMngrCreate();
        const auto& pki = testpki::Get();
        if (!made || xmlSecCryptoAppDefaultKeysMngrInit(made) < 0 ||
            xmlSecCryptoAppKeysMngrCertLoad(made, pki.File("root.pem").c_str(),
                                            xmlSecKeyDataFormatPem, xmlSecKeyDataTypeTrusted) < 0 ||
            xmlSecCryptoAppKeysMngrCertLoad(made, pki.File("inter.pem").c_str(),
                                            xmlSecKeyDataFormatPem, xmlSecKeyDataTypeNone) < 0)
            throw std::runtime_error("cannot make the keys manager");
        return made;
    }();
    return manager;
}

void BM_XmlsecStartedOnce(benchmark::State& state) {
    const std::string& text = SignedForms().at(state.range(0));
    // Fetched before the timed loop, so that loading the certificates is not measured.
    xmlSecKeysMngrPtr manager = DirectManager();
    // Parsing, finding the signature and making a context are all timed, because verify() in the
    // other benchmark also starts from the raw text.
    for (auto _ : state) {
        xmlDocPtr document =
            xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
        xmlNodePtr signature =
            xmlSecFindNode(xmlDocGetRootElement(document), xmlSecNodeSignature, xmlSecDSigNs);
        xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(manager);
        // Two separate outcomes are tested: a negative return means the signature could not be
        // processed, while the status says whether a processed one is valid.
        if (!signature || !context || xmlSecDSigCtxVerify(context, signature) < 0 ||
            context->status != xmlSecDSigStatusSucceeded)
            state.SkipWithError("not valid");
        // The context goes before the document, whose nodes it has worked on.
        if (context) xmlSecDSigCtxDestroy(context);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The arguments, 4096 and 1048576, are looked up in SignedForms, so they must be the same sizes
// that main signs.
BENCHMARK(BM_SealwrightVerify)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XmlsecStartedOnce)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Private stores and settings for the run.
    fs::path root = fs::temp_directory_path() / ("sealwright-bench-" + std::to_string(getpid()));
    // The process id in the name keeps runs at the same time apart.
    fs::create_directories(root);
    // These variables must be set before the test PKI is installed, so that its certificates go to
    // the private stores and not to the user's.
    setenv(PLATFORM_ENV_CERTSTORE_ROOT, (root / "certstore").c_str(), 1);
    setenv(PLATFORM_ENV_SETTINGS_ROOT, (root / "settings").c_str(), 1);
    setenv(PLATFORM_ENV_REGISTRY_ROOT, (root / "registry").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    testpki::InstallStandard();
    // Declared at this level so that it lives until main returns, through the signing and the
    // benchmarks.
    testpki::PasswordHook hook(testpki::GivePassword);
    for (long size : {4L << 10, 1L << 20})
        SignedForms()[size] = SignedForm(size);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes everything under the private folder once the last benchmark has finished.
    fs::remove_all(root);
    return 0;
}
