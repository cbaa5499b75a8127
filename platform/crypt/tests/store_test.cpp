/*
 * Exercises the certificate store, name, search, validity, private-key and password calls against
 * real files. Tests copy files of the test PKI into a folder under PlatformCertStoreRoot(), open
 * the store of that folder's name and check what comes back, the last error and how often a
 * password was asked for. The files and any password hook have to be in place before the store is
 * opened. The ask count is shared state that a new PasswordHook sets back to zero. Contexts and
 * stores are released by hand, since enumerating and searching take over the context passed in as
 * the previous one.
 */
#include "platform/crypt.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/win32/lasterror.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using testpki::Install;
using testpki::PasswordAsks;
using testpki::PasswordHook;

// Returns whatever text the call left in the buffer and ignores its length result, so an absent
// attribute shows up as an empty string.
std::string NameOf(PCCERT_CONTEXT context, DWORD type, DWORD flags = 0, void* parameter = nullptr) {
    char buffer[512];
    CertGetNameStringA(context, type, flags, parameter, buffer, sizeof buffer);
    return buffer;
}

// Each enumeration call frees the context it is given, so the loop has nothing to release. The
// last error is checked right after the final call to tell the normal end of the list from another
// failure.
std::vector<std::string> Subjects(HCERTSTORE store) {
    std::vector<std::string> names;
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertEnumCertificatesInStore(store, context)))
        names.push_back(NameOf(context, CERT_NAME_SIMPLE_DISPLAY_TYPE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_NOT_FOUND));
    return names;
}

// A sorted set makes two snapshots comparable whatever order the directory yields. The store's
// folder must already exist, because directory_iterator throws on a missing one.
std::set<std::string> StoreFiles(const std::string& store) {
    std::set<std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(PlatformCertStoreRoot()) / store))
        files.insert(entry.path().filename().string());
    return files;
}

TEST(CertStore, MissingStoreOpensEmptyAndBadNamesFail) {
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(Subjects(store).empty());
    EXPECT_TRUE(CertCloseStore(store, 0));
    // Opening a store that has no folder must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(PlatformCertStoreRoot()) / "MY"));

    // A store name becomes a folder name under the root, so empty names, parent references and
    // separators have to be refused.
    for (const char* bad : {"", "..", "../ROOT", "a/b"}) {
        EXPECT_EQ(CertOpenSystemStoreA(0, bad), nullptr) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(CertOpenSystemStoreW(0, nullptr), nullptr);
    // The provider is a small integer carried in the pointer argument, not a string, and differs
    // from the system-store provider used further down.
    EXPECT_EQ(CertOpenStore((LPCSTR)2, 0, 0, 0, u"MY"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(CertStore, ReadsPemDerAndPkcs12FilesAndSkipsBrokenOnes) {
    PasswordHook hook(testpki::GivePassword);
    Install("CA", "chain.pem");             // two certificates in one PEM file
    Install("CA", "root.pem", "notes.txt"); // not a certificate file name
    Install("MY", "signer.p12");
    Install("MY", "stranger.p12", ".hidden.p12"); // hidden files are not read
    // A DER copy of the root, and a truncated PKCS#12 file.
    std::string der = (std::filesystem::path(PlatformCertStoreRoot()) / "CA" / "root.der").string();
    // The output goes straight into the "CA" folder, which exists only because the Install calls
    // above created it.
    ASSERT_EQ(std::system(("openssl x509 -in '" + testpki::Get().File("root.pem").string() +
                           "' -outform DER -out '" + der + "'")
                              .c_str()),
              0);
    {
        std::ifstream in(testpki::Get().File("expired.p12"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The temporary stream is destroyed at the end of this statement, so the half file is
        // flushed and closed before the store is opened.
        std::ofstream((std::filesystem::path(PlatformCertStoreRoot()) / "MY" / "cut.p12"),
                      std::ios::binary)
            << bytes.substr(0, bytes.size() / 2);
    }

    HCERTSTORE ca =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, u"CA");
    // chain.pem holds the intermediate and then the root, and root.der adds the root again.
    // Duplicates are therefore kept, and notes.txt adds nothing although it holds a valid
    // certificate.
    EXPECT_EQ(Subjects(ca),
              (std::vector<std::string>{"Test Intermediate CA", "Test Root CA", "Test Root CA"}));
    CertCloseStore(ca, 0);

    auto before = StoreFiles("MY");
    HCERTSTORE my = CertOpenSystemStoreA(0, "MY");
    // signer.p12 is packed with the intermediate as well, yet only the certificate that belongs to
    // the key is listed.
    EXPECT_EQ(Subjects(my), (std::vector<std::string>{"Form Signer"}));
    EXPECT_EQ(PasswordAsks(), 1); // the signer's file; the cut one fails before any ask
    CertCloseStore(my, 0);
    EXPECT_EQ(StoreFiles("MY"), before); // opening writes nothing
}

TEST(CertStore, NamesInEveryForm) {
    PasswordHook hook(testpki::GivePassword);
    testpki::InstallStandard();
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    PCCERT_CONTEXT signer = CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(signer, nullptr);
    // This points into the signer's context, which must stay alive until the last name has been
    // formatted.
    CERT_NAME_BLOB* subject = &signer->pCertInfo->Subject;

    struct Case {
        DWORD form;
        const char* text;
    } cases[] = {
        {CERT_SIMPLE_NAME_STR, "CZ, Test PKI, Form Signer"},
        {CERT_X500_NAME_STR, "C=CZ, O=Test PKI, CN=Form Signer"},
        {CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, "CN=Form Signer, O=Test PKI, C=CZ"},
        {CERT_OID_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG,
         "2.5.4.6=CZ; 2.5.4.10=Test PKI; 2.5.4.3=Form Signer"},
        {CERT_X500_NAME_STR | CERT_NAME_STR_CRLF_FLAG, "C=CZ\r\nO=Test PKI\r\nCN=Form Signer"},
    };
    for (const Case& c : cases) {
        char text[200];
        // The returned length counts the terminating null, hence the extra one.
        EXPECT_EQ(CertNameToStrA(X509_ASN_ENCODING, subject, c.form, text, sizeof text),
                  strlen(c.text) + 1);
        EXPECT_STREQ(text, c.text);
    }
    // Sizes, truncation and the wide form.
    EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, subject, CERT_SIMPLE_NAME_STR, nullptr, 0), 26u);
    WCHAR wide[8];
    // Eight elements hold seven characters and the null, so the text is cut to "CZ, Tes" while the
    // result still reports the full 26.
    EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, subject, CERT_SIMPLE_NAME_STR, wide, 8), 26u);
    EXPECT_EQ(std::u16string(wide), u"CZ, Tes");
    // These bytes are not a DER-encoded name. The result is an empty string, whose size is 1 for
    // the null alone.
    CERT_NAME_BLOB broken{3, (BYTE*)"xyz"};
    EXPECT_EQ(CertNameToStrA(X509_ASN_ENCODING, &broken, CERT_SIMPLE_NAME_STR, nullptr, 0), 1u);

    EXPECT_EQ(NameOf(signer, CERT_NAME_SIMPLE_DISPLAY_TYPE), "Form Signer");
    EXPECT_EQ(NameOf(signer, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG),
              "Test Intermediate CA");
    EXPECT_EQ(NameOf(signer, CERT_NAME_ATTR_TYPE, 0, (void*)szOID_ORGANIZATION_NAME), "Test PKI");
    EXPECT_EQ(NameOf(signer, CERT_NAME_ATTR_TYPE, 0, (void*)szOID_DESCRIPTION), "");
    EXPECT_EQ(NameOf(signer, CERT_NAME_EMAIL_TYPE), "");
    // For this name type the parameter points to a DWORD with the string form, where the attribute
    // type above takes an OID string.
    DWORD form = CERT_SIMPLE_NAME_STR;
    EXPECT_EQ(NameOf(signer, CERT_NAME_RDN_TYPE, 0, &form), "CZ, Test PKI, Form Signer");
    WCHAR name[64];
    EXPECT_EQ(CertGetNameStringW(signer, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 64), 12u);
    EXPECT_EQ(std::u16string(name), u"Form Signer");

    CertFreeCertificateContext(signer);
    CertCloseStore(store, 0);
}

TEST(CertStore, FindsBySubjectAndName) {
    testpki::Install("CA", "chain.pem");
    testpki::Install("CA", "root.pem", "root2.pem");
    HCERTSTORE store = CertOpenSystemStoreW(0, u"CA");

    // The lower-case text has to match "Test Intermediate CA", so the search ignores case.
    PCCERT_CONTEXT found = CertFindCertificateInStore(
        store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, u"intermediate", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(NameOf(found, CERT_NAME_SIMPLE_DISPLAY_TYPE), "Test Intermediate CA");
    EXPECT_EQ(CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                         u"intermediate", found),
              nullptr); // the previous one is freed
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_NOT_FOUND));

    // Both copies of the root, by issuer text and by the exact encoded name.
    int count = 0;
    PCCERT_CONTEXT root = nullptr;
    // Passing root back in continues the search after it and frees it, so the loop ends with null
    // and nothing left to release.
    while ((root = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_ISSUER_STR_A,
                                              "CN=Test Root", root))) {
        ++count;
        // This search starts from null and so leaves the outer one undisturbed. Its result is a
        // separate reference that needs its own free. The issuer of all three matches is the root,
        // so the name found is the same each time.
        PCCERT_CONTEXT same = CertFindCertificateInStore(
            store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME, &root->pCertInfo->Issuer, nullptr);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(NameOf(same, CERT_NAME_SIMPLE_DISPLAY_TYPE), "Test Root CA");
        CertFreeCertificateContext(same);
    }
    EXPECT_EQ(count, 3); // the intermediate is issued by the root too
    EXPECT_EQ(CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, 0x12345, nullptr, nullptr),
              nullptr);
    CertCloseStore(store, 0);
}

TEST(CertStore, DatesAndValidity) {
    PasswordHook hook(testpki::GivePassword);
    Install("MY", "signer.p12");
    Install("MY", "expired.p12");
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    PCCERT_CONTEXT expired = CertFindCertificateInStore(
        store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, "Expired", nullptr);
    PCCERT_CONTEXT signer = CertFindCertificateInStore(
        store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, "Form Signer", nullptr);
    ASSERT_TRUE(expired && signer);
    // Joins the two 32-bit halves into one count of 100-nanosecond units. The low half is
    // unsigned, so it cannot spill sign bits into the high half.
    auto ticks = [](const FILETIME& t) {
        return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // 24 * 3600 seconds times 10,000,000 units per second.
    const int64_t day = 864000000000LL;
    PCERT_INFO info = signer->pCertInfo;
    EXPECT_EQ((ticks(info->NotAfter) - ticks(info->NotBefore)) / day, 365);
    // 2020-01-01 in FILETIME units: well after 1601, before the test certificates.
    EXPECT_GT(ticks(info->NotBefore), 132223104000000000LL);
    // A null time means the current time. The result is 0 inside the validity period, 1 after it
    // and -1 before it.
    EXPECT_EQ(CertVerifyTimeValidity(nullptr, info), 0);
    EXPECT_EQ(CertVerifyTimeValidity(nullptr, expired->pCertInfo), 1);
    // Zero is the start of 1601, earlier than any NotBefore in the test PKI.
    FILETIME early{0, 0};
    EXPECT_EQ(CertVerifyTimeValidity(&early, info), -1);
    EXPECT_GT(info->SerialNumber.cbData, 0u);
    EXPECT_STREQ(info->SubjectPublicKeyInfo.Algorithm.pszObjId, "1.2.840.113549.1.1.1");
    EXPECT_STREQ(info->SignatureAlgorithm.pszObjId, "1.2.840.113549.1.1.11");
    CertFreeCertificateContext(expired);
    CertFreeCertificateContext(signer);
    CertCloseStore(store, 0);
}

TEST(CertStore, ContextsOutliveTheirStore) {
    Install("ROOT", "root.pem");
    HCERTSTORE store = CertOpenSystemStoreW(0, u"ROOT");
    PCCERT_CONTEXT root = CertEnumCertificatesInStore(store, nullptr);
    // Duplicating adds a reference and returns the same pointer, so root and copy are one object
    // that needs two frees.
    PCCERT_CONTEXT copy = CertDuplicateCertificateContext(root);
    EXPECT_EQ(copy, root);
    EXPECT_EQ(root->hCertStore, store);
    // With the check flag, closing reports FALSE while contexts are still held. The handle is
    // given up all the same and must not be closed again; the contexts stay usable, as the lines
    // below show.
    EXPECT_FALSE(CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_PENDING_CLOSE));
    CertFreeCertificateContext(copy);
    EXPECT_EQ(NameOf(root, CERT_NAME_SIMPLE_DISPLAY_TYPE), "Test Root CA");
    // d2i_X509 advances the pointer it is given, so it works on a local copy and pbCertEncoded
    // stays unchanged.
    const unsigned char* der = root->pbCertEncoded;
    X509* x509 = d2i_X509(nullptr, &der, root->cbCertEncoded);
    EXPECT_NE(x509, nullptr);
    X509_free(x509);
    EXPECT_TRUE(CertFreeCertificateContext(root));
    EXPECT_TRUE(CertFreeCertificateContext(nullptr));
}

// Acquires the first certificate's key of "MY"; returns the last error on failure.
DWORD AcquireFirstKey(DWORD flags = 0) {
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(store, nullptr);
    // Stays the result when the store yields no certificate, which is how callers recognise a file
    // that could not be opened.
    DWORD result = static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    if (certificate) {
        HCRYPTPROV key = 0;
        DWORD spec = 0;
        BOOL free = FALSE;
        if (CryptAcquireCertificatePrivateKey(certificate, flags, nullptr, &key, &spec, &free)) {
            // The EVP key is used before CryptReleaseContext and is not freed here, as it belongs
            // to the key handle.
            EVP_PKEY* evp = PlatformCryptKeyEvp(key);
            const unsigned char* der = certificate->pbCertEncoded;
            X509* x509 = d2i_X509(nullptr, &der, certificate->cbCertEncoded);
            EXPECT_EQ(X509_check_private_key(x509, evp), 1);
            EXPECT_EQ(spec, static_cast<DWORD>(AT_KEYEXCHANGE));
            EXPECT_TRUE(free);
            X509_free(x509);
            EXPECT_TRUE(CryptReleaseContext(key, 0));
            result = ERROR_SUCCESS;
        } else {
            // Read at once, before the free and close calls below can replace the last error.
            result = GetLastError();
        }
        CertFreeCertificateContext(certificate);
    }
    CertCloseStore(store, 0);
    return result;
}

TEST(CertKey, KeyOfAnEncryptedFileIsKeptFromTheOpening) {
    PasswordHook hook(testpki::GivePassword);
    Install("MY", "signer.p12");
    EXPECT_EQ(AcquireFirstKey(), static_cast<DWORD>(ERROR_SUCCESS));
    // One ask covers both opening the file and acquiring the key; asking again for the key would
    // make it 2.
    EXPECT_EQ(PasswordAsks(), 1);
}

TEST(CertKey, KeyIsAskedForWhenCertificatesAreOpen) {
    // In this file only the key is encrypted, so the store lists the certificate without a
    // password and the asks counted below come from acquiring the key.
    Install("MY", "signer-open.p12");
    struct Case {
        PLATFORM_CERT_PASSWORD_HOOK hook;
        DWORD flags;
        DWORD result;
        int asks;
    } cases[] = {
        {testpki::GivePassword, 0, ERROR_SUCCESS, 1},
        {testpki::GiveWrongPassword, 0, ERROR_INVALID_PASSWORD, 3},
        {testpki::Decline, 0, ERROR_CANCELLED, 1},
        {testpki::GivePassword, CRYPT_ACQUIRE_SILENT_FLAG, ERROR_CANCELLED, 0},
    };
    for (const Case& c : cases) {
        // A new hook object each round resets the count. The store is also reopened each round, so
        // the key obtained in the first case does not spare the second its 3 asks. A wrong
        // password is retried up to three times, a refusal ends it after one, and the silent flag
        // never calls the hook.
        PasswordHook hook(c.hook);
        EXPECT_EQ(AcquireFirstKey(c.flags), c.result);
        EXPECT_EQ(PasswordAsks(), c.asks);
    }
}

TEST(CertKey, WrongPasswordHidesAnEncryptedFileAndCertificatesAloneHaveNoKey) {
    {
        PasswordHook hook(testpki::GiveWrongPassword);
        Install("MY", "signer.p12");
        // The file stays locked after three wrong tries and adds no certificate, so the helper
        // finds an empty store instead of reporting a password error.
        EXPECT_EQ(AcquireFirstKey(), static_cast<DWORD>(CRYPT_E_NOT_FOUND));
        EXPECT_EQ(PasswordAsks(), 3);
    }
    // Leaves signer.pem as the only file in "MY", so the first certificate is the one without a
    // key.
    std::filesystem::remove(std::filesystem::path(PlatformCertStoreRoot()) / "MY" / "signer.p12");
    Install("MY", "signer.pem");
    EXPECT_EQ(AcquireFirstKey(), static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY));
    HCRYPTPROV none = 0;
    EXPECT_FALSE(CryptAcquireCertificatePrivateKey(nullptr, 0, nullptr, &none, nullptr, nullptr));
    EXPECT_FALSE(CryptReleaseContext(0, 0));
    EXPECT_EQ(PlatformCryptKeyEvp(0), nullptr);
}

TEST(CertTrust, CaBundleFollowsTheEnvironment) {
    setenv(PLATFORM_ENV_CA_BUNDLE, "/some/bundle.pem", 1);
    EXPECT_EQ(PlatformSystemCaBundle(), "/some/bundle.pem");
    unsetenv(PLATFORM_ENV_CA_BUNDLE);
    // Without the variable the answer depends on the machine, so the test accepts either no bundle
    // or a path that exists.
    std::string bundle = PlatformSystemCaBundle();
    EXPECT_TRUE(bundle.empty() || std::filesystem::exists(bundle));
}

} // namespace

namespace {

TEST(CertPassword, DefaultHookDeclinesWhereNoOneCanAnswer) {
    // The tests run on the offscreen platform: the built-in box must not wait for a person.
    Install("MY", "signer.p12");
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    // No PasswordHook is installed here, so the built-in one answers. Its refusal leaves the
    // encrypted file out and the store empty.
    EXPECT_EQ(CertEnumCertificatesInStore(store, nullptr), nullptr);
    CertCloseStore(store, 0);
}

} // namespace
