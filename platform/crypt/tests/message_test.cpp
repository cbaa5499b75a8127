// Signed and enveloped messages, checked against the openssl command both ways.
#include "platform/crypt.h"
#include "platform/crypt/tests/testfiles.h"
#include "platform/win32/lasterror.h"
#include "platform/testing/case_name.h"

#include <gtest/gtest.h>

namespace {

using namespace testfiles;
using testpki::PasswordHook;

namespace fs = std::filesystem;

// A scratch folder of the test (inside its temporary settings root).
fs::path Scratch(const std::string& name) {
    // Creating a folder that exists is no error, so each call can do it. The file itself is not
    // created, only its parent.
    fs::path folder = fs::path(PlatformSettingsRoot()) / "messages";
    fs::create_directories(folder);
    return folder / name;
}

// The result is quoted for a shell command line and is not a path to open.
std::string Pki(const std::string& file) {
    return Quote(testpki::Get().File(file));
}

// The signer is taken by reference because rgpMsgCert points at the caller's variable. That
// variable and the digest string must outlive the returned structure.
CRYPT_SIGN_MESSAGE_PARA SignPara(PCCERT_CONTEXT& signer, const char* digestOid) {
    CRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.pSigningCert = signer;
    para.HashAlgorithm.pszObjId = const_cast<LPSTR>(digestOid);
    // The signer's own certificate is put into the message, where a verifier can find it.
    para.cMsgCert = 1;
    para.rgpMsgCert = &signer;
    return para;
}

// Signs the way callers do: the size first, then into a buffer of that size.
BOOL Sign(PCCERT_CONTEXT signer, const char* digestOid, const Bytes& content, bool detached,
          Bytes& message) {
    CRYPT_SIGN_MESSAGE_PARA para = SignPara(signer, digestOid);
    const BYTE* parts[] = {content.data()};
    DWORD sizes[] = {static_cast<DWORD>(content.size())};
    DWORD size = 0;
    // Cleared first, so a refused size query leaves the message empty, which the tests for refused
    // algorithms and signers check.
    message.clear();
    if (!CryptSignMessage(&para, detached, 1, parts, sizes, nullptr, &size)) return FALSE;
    message.resize(size);
    DWORD queried = size;
    if (!CryptSignMessage(&para, detached, 1, parts, sizes, message.data(), &size)) return FALSE;
    // The queried size is an upper bound: the second call may write less but not more. The buffer
    // is then cut to what was written, or stray zeros would follow the message.
    EXPECT_LE(size, queried);
    message.resize(size);
    return TRUE;
}

// The error is meaningful only when ok is FALSE, and the signer's name only when it is TRUE.
struct Verified {
    BOOL ok = FALSE;
    DWORD error = 0;
    Bytes content;
    std::string signer;
};

// Verifies twice, first for the size of the content and then for the content and signer, so a
// message must pass both calls. Failures are returned with their code and not reported as test
// failures, which lets the tests expect them.
Verified Verify(const Bytes& message) {
    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    Verified result;
    // Both outputs start with arbitrary values other than 0 and null, so finding them cleared
    // after a failure shows that the call did it.
    DWORD size = 12345;
    PCCERT_CONTEXT signer = reinterpret_cast<PCCERT_CONTEXT>(1);
    if (!CryptVerifyMessageSignature(&para, 0, message.data(), static_cast<DWORD>(message.size()),
                                     nullptr, &size, nullptr)) {
        result.error = GetLastError();
        EXPECT_EQ(size, 0u); // nothing written on failure
        return result;
    }
    // The spare byte keeps data() from being null when the content is empty, since a null buffer
    // would turn the call into another size query. It is cut off again below.
    result.content.resize(size + 1);
    result.ok =
        CryptVerifyMessageSignature(&para, 0, message.data(), static_cast<DWORD>(message.size()),
                                    result.content.data(), &size, &signer);
    if (!result.ok) {
        result.error = GetLastError();
        EXPECT_EQ(signer, nullptr);
        return result;
    }
    result.content.resize(size);
    char name[128];
    CertGetNameStringA(signer, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
    result.signer = name;
    CertFreeCertificateContext(signer);
    return result;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        testpki::InstallStandard();
        // The two recipients go into different stores, and the test of enveloped messages looks
        // for each one in its own.
        testpki::Install("CA", "recipient.pem");
        testpki::Install("ROOT", "rootrecipient.pem");
        // The signer comes from the store because signing needs its private key. A context made
        // from the certificate file alone is refused with CRYPT_E_NO_KEY_PROPERTY, as a later test
        // shows.
        signer_ = FindInStore(u"MY", u"Form Signer");
        ASSERT_NE(signer_, nullptr);
    }
    void TearDown() override { CertFreeCertificateContext(signer_); }

    // As a member the hook is in place before SetUp opens the stores and lasts until TearDown has
    // run.
    PasswordHook hook_{testpki::GivePassword};
    PCCERT_CONTEXT signer_ = nullptr;
};

TEST_F(Messages, AttachedMd5SignatureVerifiesWithOpensslWithoutSignedAttributes) {
    // The bytes 0xc4 0x8d form one letter in UTF-8. They have to come back unchanged, so the
    // comparison is over bytes and openssl runs with -binary.
    Bytes content = BytesOf("<data>form values \xc4\x8d</data>");
    Bytes message;
    ASSERT_TRUE(Sign(signer_, szOID_RSA_MD5, content, false, message));
    Write(Scratch("attached.p7"), message);
    std::string output;
    ASSERT_EQ(Shell("openssl cms -verify -binary -inform DER -in " + Quote(Scratch("attached.p7")) +
                        " -CAfile " + Pki("chain.pem") + " -out " + Quote(Scratch("attached.out")),
                    &output),
              0)
        << output;
    EXPECT_EQ(Read(Scratch("attached.out")), content);
    ASSERT_EQ(Shell("openssl cms -cmsout -print -inform DER -in " + Quote(Scratch("attached.p7")),
                    &output),
              0);
    EXPECT_NE(output.find("algorithm: md5"), std::string::npos) << output;
    // No attributes were given, so none may be added: the signature is then made over the content
    // itself.
    EXPECT_NE(output.find("signedAttrs:\n          <ABSENT>"), std::string::npos) << output;

    Verified verified = Verify(message);
    ASSERT_TRUE(verified.ok) << std::hex << verified.error;
    EXPECT_EQ(verified.content, content);
    EXPECT_EQ(verified.signer, "Form Signer");
}

TEST_F(Messages, DetachedSignatureOverDataAndItsTerminatorVerifiesWithOpenssl) {
    for (const char* oid : {szOID_RSA_MD5, szOID_OIWSEC_sha1, szOID_NIST_sha256}) {
        std::string text = "submission";
        Bytes content(text.begin(), text.end());
        // The content is 11 bytes for 10 letters. The file handed to openssl must contain the same
        // 11, or the signature would not match.
        content.push_back(0); // the text's terminator is signed too
        Bytes message;
        ASSERT_TRUE(Sign(signer_, oid, content, true, message)) << oid;
        Write(Scratch("detached.p7"), message);
        Write(Scratch("detached.data"), content);
        std::string output;
        EXPECT_EQ(Shell("openssl cms -verify -binary -inform DER -in " +
                            Quote(Scratch("detached.p7")) + " -content " +
                            Quote(Scratch("detached.data")) + " -CAfile " + Pki("chain.pem") +
                            " -out /dev/null",
                        &output),
                  0)
            << oid << output;
        // A detached message carries no content to hand out.
        EXPECT_EQ(Verify(message).error, static_cast<DWORD>(CRYPT_E_INVALID_MSG_TYPE)) << oid;
    }
}

TEST_F(Messages, GivenAuthenticatedAttributesAreSignedAlong) {
    Bytes content = BytesOf("with attributes");
    CRYPT_SIGN_MESSAGE_PARA para = SignPara(signer_, szOID_NIST_sha256);
    BYTE value[] = {0x0c, 0x05, 'f', 'o', 'r', 'm', 's'}; // UTF8String "forms"
    // The blob is a complete DER value with its tag and length. The type of the attribute is given
    // apart from it, by the object identifier below.
    CRYPT_ATTR_BLOB blob{sizeof value, value};
    CRYPT_ATTRIBUTE attribute{const_cast<LPSTR>("1.3.6.1.4.1.99999.1"), 1, &blob};
    para.cAuthAttr = 1;
    para.rgAuthAttr = &attribute;
    const BYTE* parts[] = {content.data()};
    DWORD sizes[] = {static_cast<DWORD>(content.size())};
    DWORD size = 0;
    ASSERT_TRUE(CryptSignMessage(&para, FALSE, 1, parts, sizes, nullptr, &size));
    Bytes message(size);
    ASSERT_TRUE(CryptSignMessage(&para, FALSE, 1, parts, sizes, message.data(), &size));
    message.resize(size);
    Write(Scratch("attributes.p7"), message);
    std::string output;
    ASSERT_EQ(Shell("openssl cms -cmsout -print -inform DER -in " + Quote(Scratch("attributes.p7")),
                    &output),
              0);
    EXPECT_NE(output.find("1.3.6.1.4.1.99999.1"), std::string::npos) << output;
    EXPECT_NE(output.find("forms"), std::string::npos) << output;
    // Once there are signed attributes, the signature covers them and not the content directly.
    // The digest of the content must then be among them, and since the caller did not give it,
    // CryptSignMessage has to add it.
    EXPECT_NE(output.find("messageDigest"), std::string::npos) << output;
    ASSERT_EQ(Shell("openssl cms -verify -binary -inform DER -in " +
                        Quote(Scratch("attributes.p7")) + " -CAfile " + Pki("chain.pem") +
                        " -out /dev/null",
                    &output),
              0)
        << output;
    EXPECT_TRUE(Verify(message).ok);
}

// The name becomes part of the test's name and must be letters and digits only. The command is the
// part that differs between the cases; the test adds the options they share.
struct OpensslSigner {
    const char* name;
    const char* command;
};
PRINT_CASE_BY_NAME(OpensslSigner)

class OpensslSigned : public Messages, public ::testing::WithParamInterface<OpensslSigner> {};

TEST_P(OpensslSigned, VerifiesWithContentAndSigner) {
    // Has both kinds of line end. With -binary openssl keeps them as they are, while a conversion
    // to one kind would make the comparison below fail.
    Bytes content = BytesOf("reply body\r\nline two\n");
    Write(Scratch("in.txt"), content);
    std::string command = std::string("openssl ") + GetParam().command +
                          " -binary -nodetach -outform DER -in " + Quote(Scratch("in.txt")) +
                          " -signer " + Pki("signer.pem") + " -inkey " + Pki("signer.key") +
                          " -certfile " + Pki("inter.pem") + " -out " + Quote(Scratch("in.p7"));
    std::string output;
    ASSERT_EQ(Shell(command, &output), 0) << output;
    // The opposite direction to the tests above: openssl signs and the library verifies, with
    // signed attributes and without them.
    Verified verified = Verify(Read(Scratch("in.p7")));
    ASSERT_TRUE(verified.ok) << std::hex << verified.error;
    EXPECT_EQ(verified.content, content);
    EXPECT_EQ(verified.signer, "Form Signer");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OpensslSigned,
    ::testing::Values(OpensslSigner{"CmsWithAttributes", "cms -sign -md sha256"},
                      OpensslSigner{"CmsWithoutAttributes", "cms -sign -noattr -md sha256"},
                      OpensslSigner{"SmimeWithAttributes", "smime -sign -md sha256"},
                      OpensslSigner{"SmimeWithoutAttributes", "smime -sign -noattr -md sha1"}),
    [](const ::testing::TestParamInfo<OpensslSigner>& info) { return info.param.name; });

TEST_F(Messages, EnvelopedRc4DecryptsWithOpensslToExactlyTheInput) {
    // The first letter selects the rest of the pass: S means the "CA" store and the recipient
    // files, anything else "ROOT" and the rootrecipient files. A further name has to fit this
    // rule.
    for (const char16_t* name : {u"Service Recipient", u"Anchor Recipient"}) {
        PCCERT_CONTEXT recipient = FindInStore(name[0] == u'S' ? u"CA" : u"ROOT", name);
        ASSERT_NE(recipient, nullptr);
        HCRYPTPROV provider = 0;
        ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0));
        CRYPT_ENCRYPT_MESSAGE_PARA para{};
        para.cbSize = sizeof para;
        para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
        para.hCryptProv = provider;
        para.ContentEncryptionAlgorithm.pszObjId = const_cast<LPSTR>(szOID_RSA_RC4);
        // Ten bytes: eight for the tag, a zero and an x. The explicit length carries the string
        // past the zero, and the decrypted file must contain what follows it.
        Bytes content = BytesOf(std::string("<podani>\0x", 10));
        DWORD size = 0;
        ASSERT_TRUE(CryptEncryptMessage(&para, 1, &recipient, content.data(),
                                        static_cast<DWORD>(content.size()), nullptr, &size));
        Bytes message(size);
        // One byte too few must be refused. A separate variable is used because the call may write
        // to it, while size is still needed for the call that succeeds.
        DWORD small = size - 1;
        EXPECT_FALSE(CryptEncryptMessage(&para, 1, &recipient, content.data(),
                                         static_cast<DWORD>(content.size()), message.data(),
                                         &small));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
        ASSERT_TRUE(CryptEncryptMessage(&para, 1, &recipient, content.data(),
                                        static_cast<DWORD>(content.size()), message.data(), &size));
        message.resize(size);
        Write(Scratch("enveloped.p7"), message);
        std::string key = name[0] == u'S' ? "recipient" : "rootrecipient";
        std::string output;
        // RC4 is in OpenSSL's legacy provider. Naming a provider stops the default one from
        // loading by itself, so both are listed.
        ASSERT_EQ(
            Shell(
                "openssl cms -decrypt -binary -provider legacy -provider default -inform DER -in " +
                    Quote(Scratch("enveloped.p7")) + " -recip " + Pki(key + ".pem") + " -inkey " +
                    Pki(key + ".key") + " -out " + Quote(Scratch("plain.out")),
                &output),
            0)
            << output;
        EXPECT_EQ(Read(Scratch("plain.out")), content);
        ASSERT_EQ(
            Shell("openssl cms -cmsout -print -inform DER -in " + Quote(Scratch("enveloped.p7")),
                  &output),
            0);
        EXPECT_NE(output.find("algorithm: rc4"), std::string::npos) << output;
        // What the verifier makes of an enveloped message.
        EXPECT_EQ(Verify(message).error, static_cast<DWORD>(CRYPT_E_UNEXPECTED_MSG_TYPE));
        CertFreeCertificateContext(recipient);
        CryptReleaseContext(provider, 0);
    }
}

// The message kept from a size query is handed out only for the same content: content
// changed in between (same length, same place) is encrypted afresh.
TEST_F(Messages, ASizeQueryNeverHandsOutAnotherContentsMessage) {
    PCCERT_CONTEXT recipient = FindInStore(u"CA", u"Service Recipient");
    ASSERT_NE(recipient, nullptr);
    // The provider handle stays 0 here, unlike in the test above, and the encryption has to work
    // without it.
    CRYPT_ENCRYPT_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.ContentEncryptionAlgorithm.pszObjId = const_cast<LPSTR>(szOID_RSA_RC4);
    Bytes content = BytesOf("first content");
    DWORD size = 0;
    ASSERT_TRUE(CryptEncryptMessage(&para, 1, &recipient, content.data(),
                                    static_cast<DWORD>(content.size()), nullptr, &size));
    // Both texts are 13 bytes long, so the queried size still fits and only the bytes differ. A
    // message kept from the query would decrypt to "first content" and fail the comparison at the
    // end.
    content = BytesOf("other content");
    Bytes message(size);
    ASSERT_TRUE(CryptEncryptMessage(&para, 1, &recipient, content.data(),
                                    static_cast<DWORD>(content.size()), message.data(), &size));
    message.resize(size);
    Write(Scratch("changed.p7"), message);
    std::string output;
    ASSERT_EQ(Shell("openssl cms -decrypt -binary -provider legacy -provider default -inform DER "
                    "-in " +
                        Quote(Scratch("changed.p7")) + " -recip " + Pki("recipient.pem") +
                        " -inkey " + Pki("recipient.key") + " -out " +
                        Quote(Scratch("changed.out")),
                    &output),
              0)
        << output;
    EXPECT_EQ(Read(Scratch("changed.out")), content);
    CertFreeCertificateContext(recipient);
}

TEST_F(Messages, UnknownAlgorithmsAreRefusedNeverReplaced) {
    Bytes content = BytesOf("data");
    Bytes message;
    // Both well-formed identifiers and plain text are tried, and they must give the same error. A
    // fallback to some other digest would make Sign succeed.
    for (const char* oid : {szOID_RSA_MD2, "1.2.840.113549.2.4", "", "garbage"}) {
        EXPECT_FALSE(Sign(signer_, oid, content, true, message)) << oid;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_ALGID)) << oid;
        EXPECT_TRUE(message.empty());
    }
    CRYPT_ENCRYPT_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.ContentEncryptionAlgorithm.pszObjId = const_cast<LPSTR>("1.2.840.113549.3.7");
    DWORD size = 0;
    // The signer's certificate serves as the recipient. The algorithm is refused already in the
    // size query, and size must stay 0 so that no caller allocates a buffer from it.
    EXPECT_FALSE(CryptEncryptMessage(&para, 1, &signer_, content.data(), 4, nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_ALGID));
    EXPECT_EQ(size, 0u);
}

TEST_F(Messages, SignersWithoutAUsableKeyAreRefused) {
    Bytes content = BytesOf("data");
    Bytes message;
    Certificate alone("signer.pem"); // the certificate without its key
    EXPECT_FALSE(Sign(alone.get(), szOID_NIST_sha256, content, false, message));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY));

    // The key's file behind a password that is wrong or not given (its certificate is
    // readable without it).
    testpki::Install("MY", "client-open.p12");
    struct Case {
        PLATFORM_CERT_PASSWORD_HOOK hook;
        DWORD error;
    };
    // A declined prompt and a wrong password must stay distinguishable, so a caller can tell a
    // user who gave up from one who mistyped.
    for (const Case& c : {Case{testpki::Decline, ERROR_CANCELLED},
                          Case{testpki::GiveWrongPassword, ERROR_INVALID_PASSWORD}}) {
        PCCERT_CONTEXT stranger = FindInStore(u"MY", u"Client User");
        ASSERT_NE(stranger, nullptr);
        // Set after the lookup, so in this pass it is the signing that meets the refusing hook.
        PasswordHook hook(c.hook);
        EXPECT_FALSE(Sign(stranger, szOID_NIST_sha256, content, false, message));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_TRUE(message.empty());
        CertFreeCertificateContext(stranger);
    }
}

TEST_F(Messages, DamagedOrForeignMessagesFailWithTheirCodes) {
    Bytes content(3000, 'x');
    Bytes good;
    ASSERT_TRUE(Sign(signer_, szOID_NIST_sha256, content, false, good));
    ASSERT_TRUE(Verify(good).ok);

    // The same content signed by another key, its signature put into the good message.
    Write(Scratch("content"), content);
    // Made with the same digest and without attributes, like the good message, so the two
    // signatures are of the same kind and differ in the key.
    ASSERT_EQ(Shell("openssl cms -sign -binary -nodetach -noattr -md sha256 -outform DER -in " +
                    Quote(Scratch("content")) + " -signer " + Pki("stranger.pem") + " -inkey " +
                    Pki("stranger.key") + " -out " + Quote(Scratch("stranger.p7"))),
              0);
    Bytes foreign = Read(Scratch("stranger.p7"));
    Bytes otherKey = good;
    // With 2048-bit RSA keys a signature is 256 bytes long and, with no unsigned attributes after
    // it, ends the message. Keys of another size would need another number here.
    std::copy(foreign.end() - 256, foreign.end(), otherKey.end() - 256);

    // A run of 64 equal letters marks the start of the content. Byte 100 from there is well inside
    // the 3000, so the structure stays intact and only the digest changes.
    Bytes flippedContent = good;
    auto at = std::search(flippedContent.begin(), flippedContent.end(), content.begin(),
                          content.begin() + 64);
    ASSERT_NE(at, flippedContent.end());
    at[100] ^= 1;
    Bytes flippedSignature = good;
    flippedSignature.back() ^= 0x40;
    // The outer length still promises the 40 missing bytes, so the failure is an early end of the
    // data and not a bad signature.
    Bytes truncated(good.begin(), good.begin() + good.size() - 40);
    Bytes random;
    // The formula gives the same bytes in each run, starting 0, 138. The first byte is therefore
    // not 0x30, the tag of a sequence, which explains the bad tag error.
    for (int i = 0; i < 500; ++i)
        random.push_back(static_cast<BYTE>(i * 7919 % 251));

    struct Case {
        const char* what;
        // Held by reference, so the messages must outlive the table.
        const Bytes& message;
        DWORD error;
    };
    const Bytes empty;
    const Case cases[] = {
        {"flipped content byte", flippedContent, static_cast<DWORD>(NTE_BAD_SIGNATURE)},
        {"flipped signature byte", flippedSignature, static_cast<DWORD>(NTE_BAD_SIGNATURE)},
        {"signature of another key", otherKey, static_cast<DWORD>(NTE_BAD_SIGNATURE)},
        {"truncated", truncated, static_cast<DWORD>(CRYPT_E_ASN1_EOD)},
        {"random bytes", random, static_cast<DWORD>(CRYPT_E_ASN1_BADTAG)},
        {"nothing", empty, static_cast<DWORD>(CRYPT_E_ASN1_EOD)},
    };
    for (const Case& c : cases) {
        Verified verified = Verify(c.message);
        EXPECT_FALSE(verified.ok) << c.what;
        EXPECT_EQ(verified.error, c.error) << c.what << std::hex << " " << verified.error;
        // The error shows up in the size query already, before a buffer exists, so no part of a
        // rejected message's content is handed out.
        EXPECT_TRUE(verified.content.empty()) << c.what;
    }
}

TEST_F(Messages, ContentBufferTooSmallGivesMoreDataAndTheSize) {
    Bytes content = BytesOf("0123456789");
    Bytes message;
    ASSERT_TRUE(Sign(signer_, szOID_OIWSEC_sha1, content, false, message));
    CRYPT_VERIFY_MESSAGE_PARA para{sizeof para, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr,
                                   nullptr};
    BYTE buffer[4];
    // There is room for 4 of the 10 bytes. The size returned must be the full 10, so that a caller
    // can allocate and try again.
    DWORD size = sizeof buffer;
    EXPECT_FALSE(CryptVerifyMessageSignature(
        &para, 0, message.data(), static_cast<DWORD>(message.size()), buffer, &size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 10u);

    CRYPT_SIGN_MESSAGE_PARA sign = SignPara(signer_, szOID_OIWSEC_sha1);
    const BYTE* parts[] = {content.data()};
    DWORD sizes[] = {10};
    // Large enough for the content but not for the message around it. The size returned must equal
    // that of the message made above, since signer, digest and content are the same.
    DWORD small = 10;
    BYTE out[10];
    EXPECT_FALSE(CryptSignMessage(&sign, FALSE, 1, parts, sizes, out, &small));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(small, message.size());
}

} // namespace
