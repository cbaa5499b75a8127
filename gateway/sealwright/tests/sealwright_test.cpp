/*
 * Checks sign, verify, verifyAll and addData by their result codes, the files they write and the
 * log. A template from Envelope is signed through SignText, and the result goes to VerifyText and
 * VerifyAllText or, as a file, to the xmlsec1 command, which also makes signatures for the library
 * to verify. A failure comes back as a bare -1 or a bit mask, so the tests search the log for the
 * reason. Signing finds its certificate in the MY store, so a test that needs another one changes
 * the store first.
 */
#include "gateway/sealwright/tests/fixture.h"
#include "platform/win32/exports.h"

#include <libxml/xmlmemory.h>
#include <openssl/evp.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/transforms.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

extern "C" const PLATFORM_EXPORT_ALIAS* PlatformExportAliasTable();

namespace {

using namespace sealwright_test;

TEST_F(Sealwright, SignedFormVerifiesHereAndWithXmlsec) {
    std::string signedText = SignText(Envelope(kForm));
    ASSERT_FALSE(signedText.empty()) << Log();
    // The signer's certificate first, then its intermediate.
    EXPECT_EQ(CarriedCertificates(signedText),
              (std::vector<std::string>{"Form Signer", "Test Intermediate CA"}));
    EXPECT_NE(signedText.find("Jana Nováková"), std::string::npos);
    EXPECT_EQ(VerifyText(signedText), 0);
    // The result is 1 shifted left by the number of nested valid signatures, here 1 << 1 = 2.
    EXPECT_EQ(VerifyAllText(signedText), 2);
    fs::path file = Write("signed.xml", signedText);
    // A length of 0 makes the first argument a file name. verifyAll has no length, and these tests
    // give it both texts and file names.
    EXPECT_EQ(verify(file.c_str(), 0), 0);
    EXPECT_EQ(verifyAll(file.c_str(), nullptr), 2);
    EXPECT_EQ(Xmlsec("--verify --trusted-pem root.pem '" + file.string() + "'"), 0);
    EXPECT_NE(Xmlsec("--verify --trusted-pem rogue.pem '" + file.string() + "'"), 0);

    // One character of the signed content changed.
    std::string edited = signedText;
    // The replacement is as long as the original, so the document stays well formed and only the
    // digest of the signed content stops matching.
    edited.replace(edited.find("1250"), 4, "1251");
    fs::path editedFile = Write("edited.xml", edited);
    EXPECT_EQ(VerifyText(edited), -1);
    // Bit 31 marks a failure, and the rest is 1 shifted by the depth of the failing signature,
    // counted from 0 at the outside: 1 << 0 = 1, so 0x80000001.
    EXPECT_EQ(VerifyAllText(edited), static_cast<int>(0x80000001u));
    EXPECT_NE(Xmlsec("--verify --trusted-pem root.pem '" + editedFile.string() + "'"), 0);
    EXPECT_NE(Log().find("not valid"), std::string::npos);
}

TEST_F(Sealwright, SignsFromAndToFiles) {
    fs::path templateFile = Write("template.xml", Envelope(kForm));
    std::string output = (folder_ / "out.xml").string();
    // Without a length pointer, sign takes the fourth argument as the address of an output file
    // name. With one, it stores a new buffer and its length there.
    const char* name = output.c_str();
    EXPECT_EQ(sign(templateFile.c_str(), 0, kSignerSubject, &name, nullptr), 0) << Log();
    EXPECT_EQ(verify(output.c_str(), 0), 0);
    // A subject that the signer's merely contains finds it too.
    EXPECT_FALSE(SignText(Envelope(kForm), "Form Signer").empty());
}

TEST_F(Sealwright, XmlsecSignaturesVerifyHere) {
    testpki::Install("MY", "expired.p12");
    testpki::Install("MY", "stranger.p12");
    fs::path templateFile = Write("template.xml", Envelope(kForm));
    // xmlsec1 signs with all three, so the signatures are made alike and the expected results
    // differ only by certificate: in force, out of date, or issued under an unknown root.
    struct Case {
        const char* p12;
        int verify;
    } cases[] = {{"signer.p12", 0}, {"expired.p12", -1}, {"stranger.p12", -1}};
    for (const Case& c : cases) {
        fs::path out = folder_ / (std::string(c.p12) + ".xml");
        ASSERT_EQ(Xmlsec(std::string("--sign --pkcs12 ") + c.p12 + " --pwd " + testpki::kPassword +
                         " --output '" + out.string() + "' '" + templateFile.string() + "'"),
                  0);
        EXPECT_EQ(verify(out.c_str(), 0), c.verify) << c.p12;
        EXPECT_EQ(verifyAll(out.c_str(), nullptr), c.verify == 0 ? 2 : int(0x80000001u)) << c.p12;
    }
    EXPECT_NE(Log().find("does not chain to a trust anchor"), std::string::npos);
}

TEST_F(Sealwright, BareKeysAreNotTrusted) {
    // Signed with the signer's key but carrying only the key value, no certificate.
    std::string text = Envelope(kForm);
    // The 16 is the length of </dsig:X509Data>, so the cut runs from the start of the opening tag
    // to the end of the closing one. xmlsec1 fills the empty KeyValue with the public key when it
    // signs.
    text.replace(text.find("<dsig:X509Data>"),
                 text.find("</dsig:X509Data>") + 16 - text.find("<dsig:X509Data>"),
                 "<dsig:KeyValue/>");
    fs::path templateFile = Write("bare.xml", text);
    fs::path out = folder_ / "bare-signed.xml";
    ASSERT_EQ(Xmlsec("--sign --privkey-pem signer.key --output '" + out.string() + "' '" +
                     templateFile.string() + "'"),
              0);
    EXPECT_NE(ReadFile(out).find("<dsig:Modulus>"), std::string::npos);
    // The signature matches the key it carries, but without a certificate there is nothing to
    // chain to a trust anchor, so it is refused.
    EXPECT_EQ(verify(out.c_str(), 0), -1);
    EXPECT_EQ(verifyAll(out.c_str(), nullptr), static_cast<int>(0x80000001u));
}

TEST_F(Sealwright, VerifyAllMasks) {
    std::string one = SignText(Envelope(kForm, "_1"));
    ASSERT_FALSE(one.empty());
    // Drops whatever precedes the root element, because an XML declaration may stand only at the
    // start of a document and this text becomes the content of another.
    std::string inner = one.substr(one.find("<dsig:Signature"));
    std::string two = SignText(Envelope(inner, "_2"));
    std::string tampered = inner;
    tampered.replace(tampered.find("1250"), 4, "9999");
    // Signed after the inner text was changed: the outer digest covers the changed bytes and
    // holds, while the inner signature no longer fits its form.
    std::string outerOverBad = SignText(Envelope(tampered, "_3"));
    ASSERT_FALSE(two.empty() || outerOverBad.empty());

    // For verifyAll a text without a signature is no failure: 1 << 0 = 1. verify needs a signature
    // to check and returns -1 for the same text.
    EXPECT_EQ(VerifyAllText(kForm), 1);
    EXPECT_EQ(VerifyText(kForm), -1); // no Signature at all
    EXPECT_EQ(VerifyAllText(one), 2);
    EXPECT_EQ(VerifyAllText(two), 4);
    // The outer signature, at depth 0, holds and the inner one, at depth 1, fails: 0x80000000 | 1
    // << 1.
    EXPECT_EQ(VerifyAllText(outerOverBad), static_cast<int>(0x80000002u));
    EXPECT_EQ(VerifyText(outerOverBad), 0); // the first signature is valid

    // The text comes back in a buffer that the caller releases with xmlFree; here it still holds
    // the form from inside both signatures.
    char* parsed = nullptr;
    EXPECT_EQ(verifyAll(two.c_str(), &parsed), 4);
    ASSERT_NE(parsed, nullptr);
    EXPECT_NE(std::string(parsed).find("<field name=\"amount\">1250</field>"), std::string::npos);
    xmlFree(parsed);
}

TEST_F(Sealwright, SigningFailuresWriteNothing) {
    testpki::Install("MY", "expired.p12");
    testpki::Install("MY", "stranger.p12");
    std::string cut = ReadFile(testpki::Get().File("signer.p12"));
    fs::create_directories(folder_ / "certs2");
    std::string envelope = Envelope(kForm);
    // Each row fails at another step: finding the Signature, parsing, finding a certificate by
    // subject, its dates, its chain, and the reference. All of them return -1, so only the
    // expected log text proves that the right check refused.
    struct Case {
        std::string text;
        const char* subject;
        const char* logged;
    } cases[] = {
        {"<form/>", kSignerSubject, "no Signature"},
        {"<form", kSignerSubject, "cannot be parsed"},
        {envelope, "CZ, Nobody", "no certificate"},
        {envelope, "CZ, Test PKI, Expired Signer", "not valid at this time"},
        {envelope, "CZ, Rogue PKI, Stranger Signer", "does not chain"},
        {Envelope(kForm, "_1", "http://127.0.0.1:9/form.xml"), kSignerSubject, "another document"},
    };
    for (const Case& c : cases) {
        std::string output = (folder_ / "never.xml").string();
        const char* name = output.c_str();
        EXPECT_EQ(sign(c.text.data(), static_cast<int>(c.text.size()), c.subject, &name, nullptr),
                  -1)
            << c.logged;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged;
    }
    char* out = nullptr;
    int length = 0;
    // A null text, subject or output pointer is refused with nothing handed back: out keeps its
    // null, so there is no buffer to release.
    EXPECT_EQ(sign(nullptr, 0, kSignerSubject, &out, &length), -1);
    EXPECT_EQ(sign(envelope.c_str(), 0, nullptr, &out, &length), -1);
    EXPECT_EQ(sign(envelope.c_str(), 0, kSignerSubject, nullptr, &length), -1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Sealwright, BrokenOrLockedKeysFail) {
    fs::path my = fs::path(PlatformCertStoreRoot()) / "MY";
    fs::remove(my / "signer.p12");
    std::string bytes = ReadFile(testpki::Get().File("signer-open.p12"));
    // Without its last 40 bytes the PKCS#12 file cannot be read. Signing treats it as if it were
    // absent and reports that no certificate was found.
    std::ofstream(my / "cut.p12", std::ios::binary) << bytes.substr(0, bytes.size() - 40);
    EXPECT_TRUE(SignText(Envelope(kForm)).empty());
    EXPECT_NE(Log().find("no certificate"), std::string::npos);

    fs::remove(my / "cut.p12");
    testpki::Install("MY", "signer-open.p12");
    // Changes the password answer for the rest of the test. The certificate is now found but its
    // key cannot be opened, which the log tells apart from a missing certificate.
    testpki::PasswordHook wrong(testpki::GiveWrongPassword);
    EXPECT_TRUE(SignText(Envelope(kForm)).empty());
    EXPECT_NE(Log().find("cannot be used"), std::string::npos);
    EXPECT_EQ(Log().find(testpki::kPassword), std::string::npos);
    EXPECT_EQ(Log().find("wrong"), std::string::npos);
}

TEST_F(Sealwright, HostileDocumentsAreRefused) {
    fs::path secret = Write("secret.txt", "top-secret-text");
    std::string signedText = SignText(Envelope(kForm));
    std::string xsltTransform = signedText;
    xsltTransform.replace(xsltTransform.find("http://www.w3.org/TR/2001/REC-xml-c14n-20010315"),
                          strlen("http://www.w3.org/TR/2001/REC-xml-c14n-20010315"),
                          "http://www.w3.org/TR/1999/REC-xslt-19991116");
    std::string manyReferences = signedText;
    // The 17 is the length of </dsig:Reference>, so the whole element is copied. Twenty more
    // copies go in before the end of SignedInfo, to exceed the number of references the library
    // accepts.
    std::string reference = signedText.substr(signedText.find("<dsig:Reference"),
                                              signedText.find("</dsig:Reference>") + 17 -
                                                  signedText.find("<dsig:Reference"));
    for (int i = 0; i < 20; ++i)
        manyReferences.insert(manyReferences.find("</dsig:SignedInfo>"), reference);
    // Entity a has 15 characters, and each of the ten entities b to k holds ten references to the
    // one before: b expands to 150 characters, c to 1,500 and k to 150,000,000,000, while the text
    // itself stays short.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'lollollollollol'>";
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name) {
        // Ten ampersands hold the place of the value until the list of references is built; rfind
        // then finds that run and puts the references there.
        laughs += std::string("<!ENTITY ") + name + " '" + std::string(10, '&') + "'>";
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += std::string("&") + previous + ";";
        laughs.replace(laughs.rfind(std::string(10, '&')), 10, refs);
        previous = name;
    }
    laughs += "]><x>&k;</x>";
    std::string external = "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY s SYSTEM 'file://" +
                           secret.string() + "'>]><x>&s;</x>";
    // This names a DTD but declares no entity in the document itself, so it is not refused. It has
    // no signature, hence the result of 1 below.
    std::string externalDtd = "<?xml version='1.0'?><!DOCTYPE x SYSTEM 'http://127.0.0.1:9/x.dtd'>"
                              "<x/>";

    struct Case {
        std::string text;
        // The result is -1 when the text is refused as a document and 0x80000001 when it parses
        // but its outermost signature is refused. verify gives -1 for both.
        int verifyAll;
        const char* logged;
    } cases[] = {
        {"<form><unclosed></form>", -1, "cannot be parsed"},
        {laughs, -1, "declares an entity"},
        {external, -1, "declares an entity"},
        {Envelope(kForm, "_1", "http://127.0.0.1:9/form.xml"), int(0x80000001u),
         "another document"},
        {Envelope(kForm, "_1", "file://" + secret.string()), int(0x80000001u), "another document"},
        {xsltTransform, int(0x80000001u), "unsupported transform"},
        {manyReferences, int(0x80000001u), "too many references"},
    };
    // Taken after the setup has written its files, so the comparison covers only the calls in the
    // loop.
    auto before = Files();
    for (const Case& c : cases) {
        EXPECT_EQ(VerifyText(c.text), -1) << c.logged;
        char* parsed = nullptr;
        EXPECT_EQ(verifyAll(c.text.c_str(), &parsed), c.verifyAll) << c.logged;
        if (parsed) {
            EXPECT_EQ(std::string(parsed).find("top-secret"), std::string::npos);
            xmlFree(parsed);
        }
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged;
    }
    EXPECT_EQ(Files(), before); // nothing written but the log
    // A document that names an external DTD is read without it.
    EXPECT_EQ(VerifyAllText(externalDtd), 1);
    EXPECT_EQ(verify("/no/such/file.xml", 0), -1);
    EXPECT_EQ(verifyAll("/no/such/file.xml", nullptr), -1);
    EXPECT_EQ(verifyAll(nullptr, nullptr), -1);
}

TEST_F(Sealwright, AddDataKeepsOneObjectAndAppendsTheData) {
    // Three Objects go in. The first is kept, the other two are dropped, and the data follows in a
    // new Object without an Id.
    std::string envelope = std::string("<dsig:Signature xmlns:dsig='") + kDsig +
                           "'><dsig:SignedInfo/><dsig:Object Id='a'><form/></dsig:Object>"
                           "<dsig:Object Id='b'><old/></dsig:Object><dsig:Object Id='c'/>"
                           "</dsig:Signature>";
    fs::path out = folder_ / "added.xml";
    // Returns the size of the written file in bytes, or -1 on failure.
    int written = addData(envelope.c_str(), out.c_str(), "<data><v>1</v></data>");
    ASSERT_GT(written, 0);
    std::string text = ReadFile(out);
    EXPECT_EQ(static_cast<size_t>(written), text.size());
    // The single quotes of the input come back as double quotes, because the output is written
    // from the parsed tree and not pasted together from the input text.
    EXPECT_NE(text.find("<dsig:Object Id=\"a\"><form/></dsig:Object><dsig:Object><data><v>1</v>"
                        "</data></dsig:Object></dsig:Signature>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("old"), std::string::npos);

    // Nothing is written when either text does not parse.
    fs::path never = folder_ / "never.xml";
    EXPECT_EQ(addData(envelope.c_str(), never.c_str(), "<data><v>1</data>"), -1);
    EXPECT_EQ(addData("<dsig:Signature", never.c_str(), "<data/>"), -1);
    EXPECT_EQ(addData(envelope.c_str(), never.c_str(), nullptr), -1);
    EXPECT_FALSE(fs::exists(never));
    // Both texts parse here, but the parent folder does not exist, so the file cannot be created.
    EXPECT_EQ(addData(envelope.c_str(), (folder_ / "no" / "dir.xml").c_str(), "<data/>"), -1);
}

TEST_F(Sealwright, LogIsAppendedOnlyWhenItExists) {
    // The presence of the file switches logging on. With it removed, a failing call must not
    // create it again.
    fs::remove(LogFile());
    EXPECT_EQ(VerifyText("<broken"), -1);
    EXPECT_FALSE(fs::exists(LogFile()));
}

TEST(SealwrightExports, DecoratedNamesReachTheEntries) {
    // Compares function addresses as well as names, so an alias bound to the wrong entry fails.
    // at() throws for a name that is not in the map, and the count at the end catches a table that
    // is too short.
    std::map<std::string, void*> expected = {{"_sign@20", (void*)&sign},
                                             {"_addData@12", (void*)&addData},
                                             {"_verify@8", (void*)&verify},
                                             {"_verifyAll@8", (void*)&verifyAll}};
    size_t count = 0;
    for (const PLATFORM_EXPORT_ALIAS* alias = PlatformExportAliasTable(); alias->proc;
         ++alias, ++count)
        EXPECT_EQ(expected.at(alias->name), alias->proc) << alias->name;
    EXPECT_EQ(count, expected.size());
}

} // namespace

namespace {

// Templates with the transforms and algorithms the system writes, in the forms signers
// use: each signed here verifies with xmlsec1, and each signed by xmlsec1 verifies here.
TEST_F(Sealwright, XmlsecAgreesOnTheSystemsTransforms) {
    // Changes the first occurrence only. When the pattern is missing, find returns npos and
    // replace throws, so a changed template stops the test instead of leaving a case unaltered.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string c14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
    // The calls run from the inside out. The first c14n URI, in CanonicalizationMethod, becomes
    // the exclusive one; the last step finds that result and opens the empty element to hold an
    // InclusiveNamespaces child. The reference keeps its own c14n transform.
    std::string sha256 = replace(
        replace(replace(replace(Envelope(kForm), c14n, "http://www.w3.org/2001/10/xml-exc-c14n#"),
                        "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
                        "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"),
                "http://www.w3.org/2000/09/xmldsig#sha1",
                "http://www.w3.org/2001/04/xmlenc#sha256"),
        "http://www.w3.org/2001/10/xml-exc-c14n#'/>",
        "http://www.w3.org/2001/10/xml-exc-c14n#'><ec:InclusiveNamespaces "
        "xmlns:ec='http://www.w3.org/2001/10/xml-exc-c14n#' PrefixList='dsig'/>"
        "</dsig:CanonicalizationMethod>");
    // The Object holds base64 text here, which the transform decodes before the digest is taken.
    // The content is no longer XML, so the MimeType that says it is goes too.
    std::string base64 =
        replace(replace(Envelope("Zm9ybSBkYXRh"), "<dsig:Transform Algorithm='" + c14n + "'/>",
                        "<dsig:Transform Algorithm='http://www.w3.org/2000/09/xmldsig#base64'/>"),
                " MimeType='text/xml'", "");
    // A form that carries its signature inside: the whole document, the signature left out.
    std::string signature = Envelope("");
    signature = signature.substr(signature.find("<dsig:Signature"));
    signature = replace(signature, "URI='#_4711'", "URI=''");
    // The enveloped-signature transform leaves out the Signature itself; without it the digest
    // would have to cover its own value. It stands first because it works on nodes, while
    // canonicalization turns them into bytes. WithComments brings the comment in the form under
    // the signature.
    signature = replace(signature, "<dsig:Transform Algorithm='" + c14n + "'/>",
                        "<dsig:Transform "
                        "Algorithm='http://www.w3.org/2000/09/xmldsig#enveloped-signature'/>"
                        "<dsig:Transform Algorithm='" +
                            c14n + "#WithComments'/>");
    // Cuts the text off at the Object, which this kind of signature does not need. The closing tag
    // is lost with it and is added again.
    signature = signature.substr(0, signature.find("<dsig:Object")) + "</dsig:Signature>";
    std::string enveloped =
        "<form xmlns='urn:test:form'><field>1250</field><!-- note -->" + signature + "</form>";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {{"envelope", Envelope(kForm)},
                 {"sha256", sha256},
                 {"base64", base64},
                 {"enveloped", enveloped}};
    for (const Case& c : cases) {
        std::string signedText = SignText(c.text);
        ASSERT_FALSE(signedText.empty()) << c.name << Log();
        fs::path file = Write(std::string(c.name) + "-signed.xml", signedText);
        EXPECT_EQ(
            Xmlsec("--verify --trusted-pem root.pem --id-attr:Id Object '" + file.string() + "'"),
            0)
            << c.name;
        fs::path templateFile = Write(std::string(c.name) + ".xml", c.text);
        fs::path out = folder_ / (std::string(c.name) + "-xmlsec.xml");
        ASSERT_EQ(Xmlsec(std::string("--sign --pkcs12 signer.p12 --pwd ") + testpki::kPassword +
                         " --id-attr:Id Object --output '" + out.string() + "' '" +
                         templateFile.string() + "'"),
                  0)
            << c.name;
        EXPECT_EQ(verify(out.c_str(), 0), 0) << c.name << Log();
        // A signature inside the form counts as one level, just like one around it.
        EXPECT_EQ(verifyAll(out.c_str(), nullptr), 2) << c.name;
    }
}

} // namespace

namespace {

// Signature methods beside RSA with SHA: DSA and ECDSA values (r and s side by side in
// XML-DSig) and RSA with RIPEMD-160, signed here and by xmlsec, each verified by the other.
struct KeyCase {
    const char* name;
    const char* key;    // "" for the standard signer's RSA key, else openssl req -newkey
    const char* params; // openssl genpkey -genparam options, or ""
    const char* method;
    const char* digest;
    // GoogleTest calls this to show the parameter; without it the raw bytes of the struct are
    // printed.
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class SignatureMethods : public Sealwright, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SignatureMethods, AgreeWithXmlsec) {
    const KeyCase& c = GetParam();
    const fs::path pki = testpki::Get().folder;
    std::string subject = kSignerSubject;
    fs::path p12 = pki / "signer.p12";
    if (*c.key) {
        std::string key = c.key;
        std::string commands = "cd '" + folder_.string() + "'";
        // DSA needs its domain parameters made first, and the key is then asked for as
        // dsa:key.params. An EC key names its curve in the key text and skips this step.
        if (*c.params) {
            commands +=
                " && openssl genpkey -genparam " + std::string(c.params) + " -out key.params";
            key += ":key.params";
        }
        // The commands are joined by &&, so a failed step stops the rest: key and request, a
        // certificate issued by the test intermediate, then a PKCS#12 file. That file gets the
        // leaf certificate alone, so the intermediate has to come from elsewhere when the chain is
        // built.
        commands += " && openssl req -newkey " + key +
                    " -nodes -keyout key.pem -out key.csr -subj '/C=CZ/O=Test PKI/CN=Other "
                    "Signer' && openssl x509 -req -in key.csr -CA '" +
                    (pki / "inter.pem").string() + "' -CAkey '" + (pki / "inter.key").string() +
                    "' -set_serial 4242 -days 30 -extfile '" + (pki / "leaf.ext").string() +
                    "' -out key.crt && openssl pkcs12 -export -inkey key.pem -in key.crt -passout "
                    "pass:" +
                    testpki::kPassword + " -out other.p12";
        ASSERT_EQ(std::system((commands + " >/dev/null 2>&1").c_str()), 0);
        p12 = folder_ / "other.p12";
        fs::copy_file(p12, fs::path(PlatformCertStoreRoot()) / "MY" / "other.p12");
        // The values of the subject in order, joined by a comma and a space: /C=CZ/O=Test
        // PKI/CN=Other Signer becomes this text.
        subject = "CZ, Test PKI, Other Signer";
    }
    std::string text = Envelope(kForm);
    auto replace = [&](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    replace("http://www.w3.org/2000/09/xmldsig#rsa-sha1", c.method);
    replace("http://www.w3.org/2000/09/xmldsig#sha1", c.digest);
    std::string signedText = SignText(text, subject.c_str());
    ASSERT_FALSE(signedText.empty()) << Log();
    EXPECT_EQ(VerifyText(signedText), 0) << Log();
    fs::path file = Write("signed-here.xml", signedText);
    EXPECT_EQ(Xmlsec("--verify --trusted-pem root.pem '" + file.string() + "'"), 0);

    fs::path templateFile = Write("template.xml", text);
    fs::path out = folder_ / "signed-by-xmlsec.xml";
    ASSERT_EQ(Xmlsec("--sign --pkcs12 '" + p12.string() + "' --pwd " + testpki::kPassword +
                     " --output '" + out.string() + "' '" + templateFile.string() + "'"),
              0);
    EXPECT_EQ(verify(out.c_str(), 0), 0) << Log();
    // A changed value does not verify.
    std::string tampered = ReadFile(out);
    size_t at = tampered.find("<dsig:SignatureValue>") + strlen("<dsig:SignatureValue>");
    // The third character of the value becomes A, or B if it is A already, so the text is certain
    // to change.
    tampered[at + 2] = tampered[at + 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(VerifyText(tampered), -1);
}

// The key sizes set the width of r and s: a 160-bit q gives 20 bytes each and a value of 40, while
// a 256-bit q or P-256 gives 32 each and a value of 64. The RSA row has no key text and uses the
// standard signer.
INSTANTIATE_TEST_SUITE_P(
    Peers, SignatureMethods,
    ::testing::Values(
        KeyCase{"EcdsaSha256", "ec -pkeyopt ec_paramgen_curve:P-256", "",
                "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256",
                "http://www.w3.org/2001/04/xmlenc#sha256"},
        KeyCase{"DsaSha1", "dsa",
                "-algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160",
                "http://www.w3.org/2000/09/xmldsig#dsa-sha1",
                "http://www.w3.org/2000/09/xmldsig#sha1"},
        KeyCase{"DsaSha256", "dsa",
                "-algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:256",
                "http://www.w3.org/2009/xmldsig11#dsa-sha256",
                "http://www.w3.org/2001/04/xmlenc#sha256"},
        KeyCase{"RsaRipemd160", "", "", "http://www.w3.org/2001/04/xmldsig-more#rsa-ripemd160",
                "http://www.w3.org/2001/04/xmlenc#ripemd160"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
