// Signatures that must not verify, and documents that must be refused quickly: what a
// hostile signed form can try against the verifier and the signer.
#include "gateway/sealwright/tests/fixture.h"
#include "platform/crypt/trust.h"

#include <xmlsec/transforms.h>

#include <chrono>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only in builds with AddressSanitizer, whose leak checker the last test calls.
#define SEALWRIGHT_LEAK_CHECK 1
#endif

namespace {

using namespace sealwright_test;

// Bit 31 for failure plus 1 << 0 for the outermost signature.
const int kOuterInvalid = static_cast<int>(0x80000001u);

// Replaces the first occurrence only. A missing pattern is reported as a test failure and the text
// returned as it was, so a case cannot pass unnoticed on an unaltered document.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A form of about 4 KB.
std::string LargerForm() {
    std::string form = "<form xmlns='urn:test:form'>";
    // The size is tested before each field, so the form ends a little past 4,000 characters. The
    // running number gives later cases an exact target: "value 7<" matches field 7 but not "value
    // 70<".
    for (int i = 0; form.size() < 4000; ++i)
        form += "<field name='f" + std::to_string(i) + "'>value " + std::to_string(i) + "</field>";
    return form + "</form>";
}

// The element text from `open` to the end of its closing tag `close`.
std::string Element(const std::string& text, const std::string& open, const std::string& close) {
    // Both texts must occur: an absent `open` makes substr throw. The search takes the first
    // `close` after `open`, so an element that contains another of its kind would be cut short.
    size_t at = text.find(open);
    size_t end = text.find(close, at);
    return text.substr(at, end + close.size() - at);
}

// Written with double quotes, as the signed output has them; the templates from Envelope use
// single quotes.
const char kC14n[] =
    "<dsig:Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>";

struct Hostile {
    const char* name;
    // Receives the signed form and returns the altered text, so each case starts from a genuine
    // signature.
    std::function<std::string(const std::string& signedText)> make;
    const char* logged;
};

class SealwrightPolicy : public Sealwright, public ::testing::WithParamInterface<Hostile> {};

void PrintTo(const Hostile& c, std::ostream* out) {
    *out << c.name;
}

// Each hostile variant of a genuinely signed 4 KB form is refused quickly, as not valid,
// with its reason in the log, and before any reference is processed.
TEST_P(SealwrightPolicy, RefusedQuicklyAsNotValid) {
    std::string signedText = SignText(Envelope(LargerForm()));
    ASSERT_FALSE(signedText.empty()) << Log();
    std::string text = GetParam().make(signedText);
    int verified = 0, all = 0;
    // Signing is already done at this point, and the two verifications share the limit of five
    // seconds.
    double seconds = Seconds([&] {
        verified = VerifyText(text);
        all = VerifyAllText(text);
    });
    EXPECT_EQ(verified, -1);
    EXPECT_EQ(all, kOuterInvalid);
    EXPECT_LT(seconds, 5.0);
    // The two codes are the same for every reason, so the log text shows which check refused.
    // Several cases leave the signed parts untouched and would pass a check of the signature
    // alone.
    EXPECT_NE(Log().find(GetParam().logged), std::string::npos) << Log();
}

std::string WithTransform(const std::string& text, const std::string& transform) {
    // The added transform goes in front of the genuine one, which stays in place.
    return Replaced(text, kC14n, transform + kC14n);
}

const Hostile kHostile[] = {
    {"XPathTransform",
     [](const std::string& t) {
         // Taken literally, the expression visits n x n x n elements for every node it is tested
         // on, about a million steps a node for a form of 100 elements. The refusal therefore has
         // to come before any transform is run.
         return WithTransform(
             t, "<dsig:Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\">"
                "<dsig:XPath>count(//*[count(//*[count(//*) &gt; 0]) &gt; 0]) &gt; 0"
                "</dsig:XPath></dsig:Transform>");
     },
     "unsupported transform (http://www.w3.org/TR/1999/REC-xpath-19991116)"},
    {"XPathFilter2Transform",
     [](const std::string& t) {
         return WithTransform(
             t, "<dsig:Transform Algorithm=\"http://www.w3.org/2002/06/xmldsig-filter2\">"
                "<f:XPath xmlns:f=\"http://www.w3.org/2002/06/xmldsig-filter2\" "
                "Filter=\"intersect\">//*[count(//*[count(//*) &gt; 0]) &gt; 0]</f:XPath>"
                "</dsig:Transform>");
     },
     "unsupported transform (http://www.w3.org/2002/06/xmldsig-filter2)"},
    {"XPointerRoot",
     [](const std::string& t) { return Replaced(t, "URI=\"#_4711\"", "URI=\"#xpointer(/)\""); },
     "not a plain Id"},
    {"XPointerId",
     [](const std::string& t) {
         // Selects the same Object as #_4711 and is refused all the same, because only a plain Id
         // is accepted.
         return Replaced(t, "URI=\"#_4711\"", "URI=\"#xpointer(id('_4711'))\"");
     },
     "not a plain Id"},
    {"UnsupportedSignatureMethod",
     [](const std::string& t) {
         // HMAC checks against a shared secret and not against the public key of a certificate, so
         // it can say nothing about who signed.
         return Replaced(t, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
                         "http://www.w3.org/2000/09/xmldsig#hmac-sha1");
     },
     "unsupported signature method (http://www.w3.org/2000/09/xmldsig#hmac-sha1)"},
    {"Md5SignatureMethod",
     [](const std::string& t) {
         return Replaced(t, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
                         "http://www.w3.org/2001/04/xmldsig-more#rsa-md5");
     },
     "unsupported signature method (http://www.w3.org/2001/04/xmldsig-more#rsa-md5)"},
    {"SignatureValueBeforeReferences",
     [](const std::string& t) {
         // Both the content and the value changed: the value is what is reported.
         std::string text = Replaced(t, "value 7<", "value 8<");
         size_t at = text.find("<dsig:SignatureValue>") + strlen("<dsig:SignatureValue>");
         text[at] = text[at] == 'A' ? 'B' : 'A';
         return text;
     },
     "signature value does not verify"},
    {"ForgedObjectBeforeTheSignedOne",
     [](const std::string& t) {
         // The signature still finds _4711 by its Id, so value and digest both hold. But whoever
         // reads the first Object would now get 9999, so the first Object has to be the signed
         // one.
         return Replaced(t, "<dsig:Object",
                         "<dsig:Object Id=\"_666\" MimeType=\"text/xml\"><form "
                         "xmlns=\"urn:test:form\"><field name=\"amount\">9999</field></form>"
                         "</dsig:Object><dsig:Object");
     },
     "does not cover its first Object"},
    {"SignedObjectNestedInAForgedOne",
     [](const std::string& t) {
         // The signed Object stays intact inside the wrapper, but the wrapper is now the first
         // Object.
         std::string genuine = Element(t, "<dsig:Object", "</dsig:Object>");
         return Replaced(t, genuine,
                         "<dsig:Object Id=\"_666\"><form xmlns=\"urn:test:form\"><field "
                         "name=\"amount\">9999</field></form>" +
                             genuine + "</dsig:Object>");
     },
     "does not cover its first Object"},
    {"ForgedObjectWithTheSameId",
     [](const std::string& t) {
         // With two Objects named _4711 the reference could mean either, so a repeated Id is
         // refused without choosing.
         return Replaced(t, "<dsig:Object",
                         "<dsig:Object Id=\"_4711\"><form xmlns=\"urn:test:form\"/></dsig:Object>"
                         "<dsig:Object");
     },
     "occurs more than once"},
    {"RepeatedIdAfterTheSignedObject",
     [](const std::string& t) {
         // An xml:id on another kind of element counts as the same Id, even after the signed
         // Object.
         return Replaced(t, "</dsig:Signature>",
                         "<dsig:Object><x xml:id=\"_4711\"/></dsig:Object></dsig:Signature>");
     },
     "occurs more than once"},
    {"ManifestReference",
     [](const std::string& t) {
         // Only the Type changes and the target is still the form; the declared type is enough for
         // a refusal.
         return Replaced(t, "<dsig:Reference URI=\"#_4711\"",
                         "<dsig:Reference URI=\"#_4711\" "
                         "Type=\"http://www.w3.org/2000/09/xmldsig#Manifest\"");
     },
     "refers to a Manifest"},
    {"ManifestInAnObject",
     [](const std::string& t) {
         // No reference in SignedInfo leads to this Manifest; its presence in an Object is enough.
         return Replaced(t, "</dsig:Signature>",
                         "<dsig:Object><dsig:Manifest><dsig:Reference URI=\"file:///etc/passwd\">"
                         "<dsig:DigestMethod "
                         "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
                         "<dsig:DigestValue>AAAA</dsig:DigestValue></dsig:Reference>"
                         "</dsig:Manifest></dsig:Object></dsig:Signature>");
     },
     "holds a Manifest"},
    {"RetrievalMethodToX509Data",
     [](const std::string& t) {
         // Moves the certificates out of KeyInfo into a new Object and leaves a pointer to them.
         // They are still in the document, but the detour by way of RetrievalMethod is refused.
         std::string data = Element(t, "<dsig:X509Data>", "</dsig:X509Data>");
         std::string text = Replaced(t, data,
                                     "<dsig:RetrievalMethod URI=\"#_cert\" "
                                     "Type=\"http://www.w3.org/2000/09/xmldsig#X509Data\"/>");
         return Replaced(text, "</dsig:Signature>",
                         "<dsig:Object Id=\"_cert\">" + data + "</dsig:Object></dsig:Signature>");
     },
     "RetrievalMethod"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SealwrightPolicy, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sealwright, DeclaredEntitiesAreRefusedQuickly) {
    // 6.6 KB: one entity of 3,000 characters referenced 1,200 times.
    std::string text =
        "<?xml version='1.0'?><!DOCTYPE form [<!ENTITY e '" + std::string(3000, 'x') + "'>]><form>";
    // Each reference takes three bytes and stands for 3,000 characters, so expanding all of them
    // would give 3,600,000.
    for (int i = 0; i < 1200; ++i)
        text += "&e;";
    text += "</form>";
    std::string envelope = Envelope(kForm);
    // Puts a prologue with a declared entity in place of everything before the second '<', since a
    // document can have just one XML declaration. What follows is a template that signs without
    // it.
    std::string withEntity = "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY n 'Jana'>]>" +
                             envelope.substr(envelope.find('<', 1));
    double seconds = Seconds([&] {
        EXPECT_EQ(VerifyText(text), -1);
        EXPECT_EQ(VerifyAllText(text), -1);
        EXPECT_TRUE(SignText(withEntity).empty());
    });
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(Log().find("declares an entity"), std::string::npos);
}

TEST_F(Sealwright, SigningRefusesManifestsAndEmptySubjects) {
    std::string envelope = Envelope(kForm);
    // Adds a reference to a Manifest in front of the genuine one, and the Manifest itself in a new
    // Object. The genuine reference stays, so the template still covers its form and only the
    // Manifest is left to object to.
    std::string manifest = Replaced(
        Replaced(envelope, "<dsig:Reference URI='#_4711'>",
                 "<dsig:Reference URI='#_m' Type='http://www.w3.org/2000/09/xmldsig#Manifest'>"
                 "<dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
                 "<dsig:DigestValue/></dsig:Reference><dsig:Reference URI='#_4711'>"),
        "</dsig:Signature>",
        "<dsig:Object Id='_m'><dsig:Manifest><dsig:Reference URI='#_4711'><dsig:Transforms>"
        "<dsig:Transform Algorithm='http://www.w3.org/TR/1999/REC-xpath-19991116'>"
        "<dsig:XPath>1</dsig:XPath></dsig:Transform></dsig:Transforms>"
        "<dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
        "<dsig:DigestValue/></dsig:Reference></dsig:Manifest></dsig:Object></dsig:Signature>");
    int result = 0;
    EXPECT_TRUE(SignText(manifest, kSignerSubject, &result).empty());
    EXPECT_EQ(result, -1);
    EXPECT_NE(Log().find("refers to a Manifest"), std::string::npos);

    // An empty subject is contained in every subject: it must not pick a certificate.
    EXPECT_TRUE(SignText(envelope, "", &result).empty());
    EXPECT_EQ(result, -1);
    EXPECT_NE(Log().find("without a signer"), std::string::npos);
}

TEST_F(Sealwright, ManifestsSignedByXmlsecAreNotValid) {
    // xmlsec1 signs a manifest (over the form itself); the signature refers to it.
    std::string envelope = Envelope(kForm);
    // Unlike the one in the test above, this Manifest has no XPath transform, and xmlsec1 accepts
    // the signed result. The refusal by verify is therefore a rule of the library and not a sign
    // of a broken signature.
    std::string manifest = Replaced(
        Replaced(envelope, "<dsig:Reference URI='#_4711'>",
                 "<dsig:Reference URI='#_m' Type='http://www.w3.org/2000/09/xmldsig#Manifest'>"
                 "<dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
                 "<dsig:DigestValue/></dsig:Reference><dsig:Reference URI='#_4711'>"),
        "</dsig:Signature>",
        "<dsig:Object Id='_m'><dsig:Manifest Id='_m2'><dsig:Reference URI='#_4711'>"
        "<dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
        "<dsig:DigestValue/></dsig:Reference></dsig:Manifest></dsig:Object></dsig:Signature>");
    fs::path templateFile = Write("manifest.xml", manifest);
    fs::path out = folder_ / "manifest-signed.xml";
    ASSERT_EQ(Xmlsec(std::string("--sign --pkcs12 signer.p12 --pwd ") + testpki::kPassword +
                     " --id-attr:Id Object --output '" + out.string() + "' '" +
                     templateFile.string() + "'"),
              0);
    ASSERT_EQ(Xmlsec("--verify --trusted-pem root.pem --id-attr:Id Object '" + out.string() + "'"),
              0);
    EXPECT_EQ(verify(out.c_str(), 0), -1);
    EXPECT_EQ(verifyAll(out.c_str(), nullptr), kOuterInvalid);
    EXPECT_NE(Log().find("Manifest"), std::string::npos);
}

TEST_F(Sealwright, NestingBeyondTheLimitIsAFailure) {
    // 31 envelopes; the innermost one is forged.
    std::string inner = SignText(Envelope(kForm, "_0"));
    ASSERT_FALSE(inner.empty());
    // Changed before it is wrapped, so each outer signature is made over the forged text and
    // holds.
    inner = Replaced(inner.substr(inner.find("<dsig:Signature")), "1250", "9999");
    for (int level = 1; level <= 30; ++level) {
        std::string wrapped = SignText(Envelope(inner, "_" + std::to_string(level)));
        ASSERT_FALSE(wrapped.empty()) << level;
        inner = wrapped.substr(wrapped.find("<dsig:Signature"));
    }
    int result = VerifyAllText(inner);
    EXPECT_LT(result, 0);
    // The innermost of 31 signatures has depth 30, hence bit 30 beside the failure bit. Thirty-one
    // valid levels would give 1 << 31, which is the failure bit itself, so the mask cannot count
    // that far.
    EXPECT_EQ(static_cast<unsigned>(result), 0x80000000u | (1u << 30));
    EXPECT_NE(Log().find("too many nested signatures"), std::string::npos);
}

TEST_F(Sealwright, OnlyTheRootStoreAndTheBundleAreTrusted) {
    std::string signedText = SignText(Envelope(kForm));
    ASSERT_FALSE(signedText.empty());
    // The form was signed while the root was still in the store; from here on the same text is
    // judged by what is trusted now.
    fs::remove(fs::path(PlatformCertStoreRoot()) / "ROOT" / "root.pem");
    // OpenSSL's default locations name the root: they must not count.
    testpki::ScopedEnv file("SSL_CERT_FILE", testpki::Get().File("root.pem").string());
    testpki::ScopedEnv dir("SSL_CERT_DIR", testpki::Get().folder.string());
    {
        testpki::ScopedEnv bundle(PLATFORM_ENV_CA_BUNDLE, "");
        EXPECT_EQ(VerifyText(signedText), -1);
        EXPECT_EQ(VerifyAllText(signedText), kOuterInvalid);
        EXPECT_NE(Log().find("does not chain to a trust anchor"), std::string::npos);
        // Signing checks the chain too, so it fails for the same missing root.
        EXPECT_TRUE(SignText(Envelope(kForm)).empty());
    }
    // Naming the root in the bundle makes the same signature valid again, with the store still
    // lacking it.
    testpki::ScopedEnv bundle(PLATFORM_ENV_CA_BUNDLE, testpki::Get().File("root.pem").string());
    EXPECT_EQ(VerifyText(signedText), 0);
}

TEST_F(Sealwright, SecurityLibraryErrorsReachTheLog) {
    // xmlsec finds no SignatureValue to fill: its own error details go to the log.
    std::string envelope =
        Replaced(Envelope(kForm), "<dsig:SignatureValue></dsig:SignatureValue>", "");
    EXPECT_TRUE(SignText(envelope).empty());
    std::string log = Log();
    EXPECT_NE(log.find("error on file:"), std::string::npos) << log;
    EXPECT_NE(log.find("error object:"), std::string::npos) << log;
}

TEST_F(Sealwright, SecurityLibrariesStayStartedAndCallsLeakNothing) {
    std::string envelope = Envelope(kForm);
    std::string signedText = SignText(envelope);
    ASSERT_FALSE(signedText.empty());
    std::string tampered = Replaced(signedText, "1250", "1251");
    // Every path, succeeding or failing, a few times over.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(SignText(envelope).empty());
        EXPECT_TRUE(SignText(envelope, "CZ, Nobody").empty());
        EXPECT_TRUE(SignText("<form/>").empty());
        EXPECT_EQ(VerifyText(signedText), 0);
        EXPECT_EQ(VerifyText(tampered), -1);
        EXPECT_EQ(VerifyText("<broken"), -1);
        char* parsed = nullptr;
        EXPECT_EQ(verifyAll(signedText.c_str(), &parsed), 2);
        // The text belongs to the caller; left unreleased, it would show up in the leak check
        // below.
        xmlFree(parsed);
        EXPECT_EQ(VerifyAllText(Replaced(signedText, "#_4711", "#_none")), kOuterInvalid);
    }
    // xmlsec empties this list when it shuts down, so a valid list shows that none of the calls
    // above stopped the library.
    EXPECT_TRUE(xmlSecPtrListIsValid(xmlSecTransformIdsGet()));
#ifdef SEALWRIGHT_LEAK_CHECK
    // This variant returns nonzero for leaks and lets the process go on, so the result can be
    // tested.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
