/*
 * Checks three things about certificate contexts: which byte sequences are accepted as one, which
 * entries of a store a usage search returns, and how the key usage bits are read. The creation
 * test builds contexts from memory, intact and damaged. The search test first installs key files
 * in the "MY" store and then walks it through FindByUsage, which reduces the matches to a set of
 * display names. The key usage test works on certificates named by file and looks at the return
 * value and the output bytes together.
 */
#include "platform/crypt.h"
#include "platform/crypt/tests/testfiles.h"
#include "platform/win32/lasterror.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace testfiles;
using testpki::Install;

TEST(CertCreate, TakesDerWithAFewTrailingBytesAndRefusesTheRest) {
    Bytes der = CertificateDer("signer.pem");
    for (size_t extra : {0, 1, 2, 3}) {
        Bytes bytes = der;
        bytes.resize(der.size() + extra, 0);
        PCCERT_CONTEXT context =
            CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, bytes.data(),
                                         static_cast<DWORD>(bytes.size()));
        ASSERT_NE(context, nullptr) << extra;
        // The context has to report the length of the certificate alone, so the zeros added after
        // it must not be counted.
        EXPECT_EQ(context->cbCertEncoded, der.size());
        char name[128];
        CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
        EXPECT_STREQ(name, "Form Signer");
        EXPECT_TRUE(CertFreeCertificateContext(context));
    }

    struct Case {
        const char* what;
        Bytes bytes;
        DWORD error;
    };
    Bytes longTail = der;
    longTail.resize(der.size() + 8, 0);
    Bytes cut(der.begin(), der.begin() + der.size() / 2);
    // Tag 0x04 with length 5 makes "hello" a complete octet string, so the input fails for its
    // outer tag and not for a lack of bytes.
    Bytes random = BytesOf("\x04\x05hello, this is not a certificate at all");
    // The explicit length fixes the string at five bytes: 0x30 0x03 opens a sequence of three
    // bytes and 02 01 05 is the integer 5, which is well-formed DER but no certificate.
    Bytes sequence = BytesOf(std::string("\x30\x03\x02\x01\x05", 5));
    const Case cases[] = {
        {"empty", {}, static_cast<DWORD>(CRYPT_E_ASN1_EOD)},
        {"cut in half", cut, static_cast<DWORD>(CRYPT_E_ASN1_EOD)},
        {"eight bytes after it", longTail, static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT)},
        {"not a sequence", random, static_cast<DWORD>(CRYPT_E_ASN1_BADTAG)},
        {"another sequence", sequence, static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT)},
    };
    for (const Case& c : cases) {
        // Cleared so that a code left by the previous case cannot satisfy the check below.
        SetLastError(0);
        EXPECT_EQ(CertCreateCertificateContext(X509_ASN_ENCODING, c.bytes.data(),
                                               static_cast<DWORD>(c.bytes.size())),
                  nullptr)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

std::set<std::string> FindByUsage(DWORD flags, std::vector<const char*> usages) {
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    CERT_ENHKEY_USAGE usage{static_cast<DWORD>(usages.size()), const_cast<LPSTR*>(usages.data())};
    std::set<std::string> names;
    PCCERT_CONTEXT context = nullptr;
    // Each search takes the previous match and frees it, so the loop has no free of its own. It
    // ends on null with nothing left to release.
    while ((context = CertFindCertificateInStore(store, X509_ASN_ENCODING, flags,
                                                 CERT_FIND_ENHKEY_USAGE, &usage, context))) {
        char name[128];
        CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
        names.insert(name);
    }
    CertCloseStore(store, 0);
    return names;
}

TEST(CertFind, EnhancedKeyUsageWithAndWithoutTheOptionalFlag) {
    for (const char* file :
         {"client-open.p12", "mailer-open.p12", "plain-open.p12", "signer-open.p12"})
        Install("MY", file);
    using Names = std::set<std::string>;
    EXPECT_EQ(FindByUsage(0, {szOID_PKIX_KP_CLIENT_AUTH}), Names{"Client User"});
    // Certificates without the extension may be used for anything.
    EXPECT_EQ(FindByUsage(CERT_FIND_OPTIONAL_ENHKEY_USAGE_FLAG, {szOID_PKIX_KP_CLIENT_AUTH}),
              (Names{"Client User", "Plain User", "Form Signer"}));
    EXPECT_EQ(FindByUsage(CERT_FIND_OPTIONAL_ENHKEY_USAGE_FLAG, {szOID_PKIX_KP_EMAIL_PROTECTION}),
              (Names{"Mail User", "Plain User", "Form Signer"}));
    EXPECT_EQ(FindByUsage(0, {}), (Names{"Client User", "Mail User"}));
    // One certificate must hold both usages to match, and the two installed ones that have the
    // extension hold one each.
    EXPECT_EQ(FindByUsage(0, {szOID_PKIX_KP_CLIENT_AUTH, szOID_PKIX_KP_EMAIL_PROTECTION}), Names{});
}

TEST(CertKeyUsage, GivesTheBitsOrFalseWithoutTheExtension) {
    struct Case {
        const char* file;
        BOOL present;
        BYTE bits;
    };
    const Case cases[] = {
        {"signer.pem", TRUE, CERT_DIGITAL_SIGNATURE_KEY_USAGE | CERT_NON_REPUDIATION_KEY_USAGE},
        {"recipient.pem", TRUE, CERT_KEY_ENCIPHERMENT_KEY_USAGE | CERT_DATA_ENCIPHERMENT_KEY_USAGE},
        {"client.pem", TRUE, CERT_DIGITAL_SIGNATURE_KEY_USAGE | CERT_KEY_ENCIPHERMENT_KEY_USAGE},
        {"root.pem", TRUE, CERT_KEY_CERT_SIGN_KEY_USAGE | CERT_CRL_SIGN_KEY_USAGE},
        {"plain.pem", FALSE, 0},
    };
    for (const Case& c : cases) {
        Certificate certificate(c.file);
        ASSERT_NE(certificate.get(), nullptr) << c.file;
        // Filled with ones to show what the call clears: the second byte must come back 0, and for
        // plain.pem both must, although the call returns FALSE.
        BYTE usage[2] = {0xff, 0xff};
        EXPECT_EQ(CertGetIntendedKeyUsage(X509_ASN_ENCODING, certificate.get()->pCertInfo, usage,
                                          sizeof usage),
                  c.present)
            << c.file;
        EXPECT_EQ(usage[0], c.bits) << c.file;
        EXPECT_EQ(usage[1], 0) << c.file;
    }
}

} // namespace
