/*
 * Serves CryptoAPI-style certificate stores from folders of certificate files, with OpenSSL doing
 * the parsing. Opening a store reads its folder once, turns each usable certificate into a
 * CertContext and links it back to the store; searches then walk that list in order. Callers hold
 * plain pointers into these objects, so lifetime rests on counting: each context reference handed
 * out also holds a store reference, and the store is deleted when its last reference goes. The
 * list must therefore stay unchanged after opening.
 */
#include "platform/crypt/store.h"

#include "platform/crypt/certificate.h"
#include "platform/crypt/internal.h"
#include "platform/crypt/names.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/paths.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <QString>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace platform_crypt {

namespace {

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL; // 1970-01-01 in FILETIME units

// Splits a 64-bit count of 100-nanosecond units into two halves: 0x100000002 gives high 1 and low
// 2. Ticks joins them again.
FILETIME FromTicks(int64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffff);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return time;
}

int64_t Ticks(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

// A missing or unreadable time becomes tick 0. As an end date that makes CertVerifyTimeValidity
// report the certificate as expired. timegm reads the fields as UTC; mktime would shift them by
// the local time zone.
FILETIME FromAsn1Time(const ASN1_TIME* asn1) {
    struct tm tm {};
    if (!asn1 || !ASN1_TIME_to_tm(asn1, &tm)) return FromTicks(0);
    return FileTimeFromUnix(timegm(&tm));
}

// With a null output pointer i2d_X509_NAME allocates the buffer itself, so it has to be released
// with OPENSSL_free once copied. A failed encoding gives an empty vector.
std::vector<BYTE> Der(const X509_NAME* name) {
    unsigned char* out = nullptr;
    int length = i2d_X509_NAME(name, &out);
    if (length <= 0) return {};
    std::vector<BYTE> bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

// The blob only borrows the vector's memory. The vector must outlive it and must not be resized
// afterwards.
CRYPT_INTEGER_BLOB Blob(std::vector<BYTE>& bytes) {
    return {static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

std::string OidText(const ASN1_OBJECT* object) {
    char text[128];
    // The last argument asks for the dotted numeric form. The returned length is that of the whole
    // text even when it was cut, so it is capped at 127, the characters that fit in the buffer
    // before the terminator.
    int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 ? std::string(text, std::min<int>(length, sizeof text - 1)) : std::string();
}

bool HasExtension(const std::filesystem::path& path, std::initializer_list<const char*> list) {
    std::string extension = path.extension().string();
    // Only the file's extension is lowered, so the entries in the list must be written in lower
    // case and with their dot: "A.PFX" matches ".pfx".
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return extension == e; });
}

// The certificates of a PEM file (every certificate block) or a DER file.
std::vector<X509*> ReadCertificates(const std::vector<unsigned char>& bytes) {
    std::vector<X509*> result;
    static const char kPem[] = "-----BEGIN";
    // The array's terminating zero is left out of the search: sizeof is 11, so 10 characters are
    // compared. Text before the first block is allowed, as the marker may stand anywhere in the
    // file.
    if (std::search(bytes.begin(), bytes.end(), kPem, kPem + sizeof kPem - 1) != bytes.end()) {
        BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
        // The reader skips blocks of other kinds, such as keys, and returns null at the end of the
        // data or at a certificate it cannot parse. Certificates read before that point are kept.
        // The caller owns each one and must free it.
        while (X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
            result.push_back(x509);
        BIO_free(bio);
    } else {
        const unsigned char* in = bytes.data();
        if (X509* x509 = d2i_X509(nullptr, &in, static_cast<long>(bytes.size())))
            result.push_back(x509);
    }
    return result;
}

// The certificate of a PKCS#12 file that goes with its private key, with the key's
// source. Without a key the file contributes nothing.
void LoadPkcs12(Store& store, const std::string& path, const std::vector<unsigned char>& bytes) {
    // The first pass needs no password. If it meets an encrypted section, a certificate may be
    // hidden there, so the file is read again with decryption, which may prompt the user. If only
    // the key is encrypted, the first pass is enough and the key stays null with just its id
    // known.
    Pkcs12Contents open, decrypted;
    if (ReadPkcs12Open(bytes, open) != Pkcs12Result::Ok) return;
    Pkcs12Contents& contents = open.encryptedCertificates ? decrypted : open;
    if (open.encryptedCertificates &&
        ReadPkcs12Decrypted(path, bytes, false, decrypted) != Pkcs12Result::Ok)
        return;
    if (contents.keys.empty() || contents.certificates.empty()) return;
    // Only the first key counts; certificates belonging to further keys in the same file are not
    // loaded.
    Pkcs12Contents::Key& key = contents.keys.front();
    Pkcs12Contents::Certificate* chosen = nullptr;
    for (auto& certificate : contents.certificates) {
        // The first certificate that passes either test wins. Equal ids are enough, which is what
        // allows a match while the key is still locked; otherwise an available key is compared
        // with the certificate's public key.
        if (!key.localKeyId.empty() && certificate.localKeyId == key.localKeyId) {
            chosen = &certificate;
            break;
        }
        if (key.key && X509_check_private_key(certificate.x509, key.key) == 1) {
            chosen = &certificate;
            break;
        }
    }
    // With neither an id nor a readable key there is nothing to compare, so the first certificate
    // is taken. If an id or a key was available and matched nothing, the file is skipped instead.
    if (!chosen && key.localKeyId.empty() && !key.key) chosen = &contents.certificates.front();
    if (!chosen) return;
    auto context = MakeCertContext(chosen->x509);
    if (!context) return;
    auto source = std::make_shared<KeySource>();
    source->path = path;
    source->localKeyId = key.localKeyId;
    // A match by id alone does not prove that the key fits, so the pair is checked before the key
    // is attached. Otherwise the source carries only the path and id.
    if (key.key && X509_check_private_key(chosen->x509, key.key) == 1) {
        source->key = key.key;
        // Ownership has moved to the KeySource. Without this reset the Pkcs12Contents destructor
        // would free the same key again.
        key.key = nullptr;
    }
    context->keySource = std::move(source);
    store.certificates.push_back(std::move(context));
}

void LoadFolder(Store& store, const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // With the error code passed in, a missing folder yields an empty range instead of an
    // exception, so the store simply opens empty. Names starting with a dot are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting by path gives callers the same certificate order for
    // the same files.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        bool pkcs12 = HasExtension(file, {".p12", ".pfx"});
        if (!pkcs12 && !HasExtension(file, {".pem", ".crt", ".cer", ".der"})) continue;
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(file.string(), bytes)) continue;
        if (pkcs12) {
            LoadPkcs12(store, file.string(), bytes);
            continue;
        }
        for (X509* x509 : ReadCertificates(bytes)) {
            if (auto context = MakeCertContext(x509))
                store.certificates.push_back(std::move(context));
            // MakeCertContext takes its own reference, so the one from ReadCertificates is dropped
            // here whether or not a context was made.
            X509_free(x509);
        }
    }
}

// The name is appended to the store root as a single folder. Separators and the dot names are
// refused because they would lead to a different level.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

HCERTSTORE OpenSystemStore(const std::string& name) {
    if (!IsPlainName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* store = new Store;
    store->name = name;
    LoadFolder(*store, std::filesystem::path(PlatformCertStoreRoot()) / name);
    // The back links are set once loading is complete. Handing out a context needs them, because
    // CertDuplicateCertificateContext also references the store.
    for (auto& certificate : store->certificates) {
        certificate->store = store;
        certificate->context.hCertStore = store;
    }
    // Clears any error left behind while files were being read or skipped.
    SetLastError(ERROR_SUCCESS);
    return store;
}

std::string NameText(CERT_NAME_BLOB& name, DWORD form) {
    // The first call only measures, counting the terminator; the second fills the text. For "CN=A"
    // the size is 5, and the final resize leaves 4 characters.
    DWORD size = CertNameToStrA(X509_ASN_ENCODING, &name, form, nullptr, 0);
    std::string text(size, '\0');
    CertNameToStrA(X509_ASN_ENCODING, &name, form, text.data(), size);
    text.resize(size ? size - 1 : 0);
    return text;
}

bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    return QString::fromUtf8(text).contains(QString::fromUtf8(part), Qt::CaseInsensitive);
}

// A find type packs the comparison into its high 16 bits and the name to search into its low 16.
// CERT_FIND_ISSUER_STR_W is 0x80004: comparison 8, a wide string, against the issuer, 4. Types
// outside KnownFindType must not get here, as they would fall through to the text search.
bool Matches(CertContext& certificate, DWORD flags, DWORD type, const void* parameter) {
    if (type == CERT_FIND_ANY) return true;
    if (type == CERT_FIND_ENHKEY_USAGE)
        return MatchesEnhancedKeyUsage(certificate, flags, parameter);
    // The low half is compared as a number, not tested as a bit: the subject value 7 also contains
    // bit 4.
    bool issuer = (type & 0xffff) == CERT_INFO_ISSUER_FLAG;
    CERT_NAME_BLOB& name = issuer ? certificate.info.Issuer : certificate.info.Subject;
    DWORD compare = type >> CERT_COMPARE_SHIFT;
    if (compare == CERT_COMPARE_NAME) {
        auto* wanted = static_cast<const CERT_NAME_BLOB*>(parameter);
        return wanted && wanted->cbData == name.cbData &&
               std::equal(name.pbData, name.pbData + name.cbData, wanted->pbData);
    }
    std::string part = compare == CERT_COMPARE_NAME_STR_W
                           ? Utf8(static_cast<LPCWSTR>(parameter))
                           : std::string(parameter ? static_cast<const char*>(parameter) : "");
    // Both spellings are tried, so a caller may pass part of the X.500 form, such as "CN=A", or
    // just the simple name. An empty text matches every certificate.
    return ContainsIgnoringCase(NameText(name, CERT_X500_NAME_STR), part) ||
           ContainsIgnoringCase(NameText(name, CERT_SIMPLE_NAME_STR), part);
}

bool KnownFindType(DWORD type) {
    switch (type) {
    case CERT_FIND_ANY:
    case CERT_FIND_SUBJECT_NAME:
    case CERT_FIND_ISSUER_NAME:
    case CERT_FIND_SUBJECT_STR_A:
    case CERT_FIND_SUBJECT_STR_W:
    case CERT_FIND_ISSUER_STR_A:
    case CERT_FIND_ISSUER_STR_W:
    case CERT_FIND_ENHKEY_USAGE:
        return true;
    default:
        return false;
    }
}

} // namespace

KeySource::~KeySource() {
    EVP_PKEY_free(key);
}

CertContext::~CertContext() {
    X509_free(x509);
}

// Builds a context whose CERT_INFO points into the vectors and strings of the same object. Those
// members must be filled before their addresses are taken and left alone afterwards. The caller
// keeps its own X509 reference. Returns null if the certificate cannot be encoded.
std::unique_ptr<CertContext> MakeCertContext(X509* x509) {
    auto result = std::make_unique<CertContext>();
    CertContext& c = *result;
    unsigned char* out = nullptr;
    int length = i2d_X509(x509, &out);
    if (length <= 0) return nullptr;
    c.encoded.assign(out, out + length);
    OPENSSL_free(out);
    X509_up_ref(x509);
    c.x509 = x509;

    if (const ASN1_INTEGER* serial = X509_get0_serialNumber(x509)) {
        // OpenSSL stores the number with its highest byte first: serial 0x0102 is held as 01 02
        // and becomes 02 01 after the reversal.
        const unsigned char* data = ASN1_STRING_get0_data(serial);
        c.serial.assign(data, data + ASN1_STRING_length(serial));
        std::reverse(c.serial.begin(), c.serial.end()); // CryptoAPI keeps it little-endian
    }
    c.issuer = Der(X509_get_issuer_name(x509));
    c.subject = Der(X509_get_subject_name(x509));
    const X509_ALGOR* signature = nullptr;
    X509_get0_signature(nullptr, &signature, x509);
    if (signature) {
        const ASN1_OBJECT* object = nullptr;
        X509_ALGOR_get0(&object, nullptr, nullptr, signature);
        c.signatureOid = OidText(object);
    }
    if (X509_PUBKEY* key = X509_get_X509_PUBKEY(x509)) {
        ASN1_OBJECT* object = nullptr;
        const unsigned char* bits = nullptr;
        int bitsLength = 0;
        X509_ALGOR* algorithm = nullptr;
        if (X509_PUBKEY_get0_param(&object, &bits, &bitsLength, &algorithm, key)) {
            c.keyOid = OidText(object);
            c.publicKey.assign(bits, bits + bitsLength);
            const void* value = nullptr;
            int valueType = 0;
            X509_ALGOR_get0(nullptr, &valueType, &value, algorithm);
            if (valueType == V_ASN1_SEQUENCE || valueType == V_ASN1_OBJECT) {
                // Parameters as their DER; absent or NULL parameters stay empty.
                unsigned char* der = nullptr;
                int derLength = i2d_X509_ALGOR(algorithm, &der);
                if (derLength > 0) c.parameters.assign(der, der + derLength);
                OPENSSL_free(der);
            }
        }
    }

    // Both sides count versions from zero, so an X.509 v3 certificate has the value 2.
    c.info.dwVersion = static_cast<DWORD>(X509_get_version(x509));
    c.info.SerialNumber = Blob(c.serial);
    c.info.SignatureAlgorithm.pszObjId = c.signatureOid.data();
    c.info.Issuer = Blob(c.issuer);
    c.info.Subject = Blob(c.subject);
    c.info.NotBefore = FromAsn1Time(X509_get0_notBefore(x509));
    c.info.NotAfter = FromAsn1Time(X509_get0_notAfter(x509));
    c.info.SubjectPublicKeyInfo.Algorithm.pszObjId = c.keyOid.data();
    c.info.SubjectPublicKeyInfo.Algorithm.Parameters = Blob(c.parameters);
    c.info.SubjectPublicKeyInfo.PublicKey = {static_cast<DWORD>(c.publicKey.size()),
                                             c.publicKey.empty() ? nullptr : c.publicKey.data(), 0};
    DecodeExtensions(c);
    c.context.dwCertEncodingType = X509_ASN_ENCODING;
    c.context.pbCertEncoded = c.encoded.data();
    c.context.cbCertEncoded = static_cast<DWORD>(c.encoded.size());
    c.context.pCertInfo = &c.info;
    return result;
}

// Relies on the public context lying at the very start of CertContext, so that both share one
// address. It is valid only for contexts created by MakeCertContext.
CertContext* FromContext(PCCERT_CONTEXT context) {
    return reinterpret_cast<CertContext*>(const_cast<CERT_CONTEXT*>(context));
}

void AddStoreReference(Store* store) {
    store->references.fetch_add(1);
}

void ReleaseStore(Store* store) {
    // fetch_sub returns the count before the subtraction, so 1 means that this caller held the
    // last reference.
    if (store && store->references.fetch_sub(1) == 1) delete store;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Unix second 1 becomes 116444736010000000, as one second is 10,000,000 ticks.
FILETIME FileTimeFromUnix(int64_t seconds) {
    return FromTicks(kFileTimeUnixEpoch + seconds * 10000000LL);
}

FILETIME FileTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return now;
}

} // namespace platform_crypt

using namespace platform_crypt;

HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV_LEGACY, LPCWSTR szSubsystemProtocol) {
    if (!szSubsystemProtocol) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenSystemStore(Utf8(szSubsystemProtocol));
}

HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY, LPCSTR szSubsystemProtocol) {
    if (!szSubsystemProtocol) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenSystemStore(szSubsystemProtocol);
}

HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD, HCRYPTPROV_LEGACY hProv, DWORD,
                         const void* pvPara) {
    // The provider is a small number cast to a pointer, so it is compared by value and must not be
    // read as a string.
    if (lpszStoreProvider == CERT_STORE_PROV_SYSTEM_W)
        return CertOpenSystemStoreW(hProv, static_cast<LPCWSTR>(pvPara));
    if (lpszStoreProvider == CERT_STORE_PROV_SYSTEM_A)
        return CertOpenSystemStoreA(hProv, static_cast<LPCSTR>(pvPara));
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

HCERTSTORE CertDuplicateStore(HCERTSTORE hCertStore) {
    if (hCertStore) AddStoreReference(static_cast<Store*>(hCertStore));
    return hCertStore;
}

BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) {
    if (!hCertStore) return TRUE;
    auto* store = static_cast<Store*>(hCertStore);
    bool held = false;
    // Contexts still held are looked for before the release, because ReleaseStore may delete the
    // store and its list.
    for (auto& certificate : store->certificates)
        held = held || certificate->references.load() > 0;
    ReleaseStore(store);
    // The reference is already gone when this reports FALSE, so the caller must not close the
    // store again for it.
    if ((dwFlags & CERT_CLOSE_STORE_CHECK_FLAG) && held) {
        SetLastError(static_cast<DWORD>(CRYPT_E_PENDING_CLOSE));
        return FALSE;
    }
    return TRUE;
}

// Takes a context reference and a store reference together, so the store outlives CertCloseStore
// until CertFreeCertificateContext returns both. The certificate's store link must be set.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext) {
    if (!pCertContext) return nullptr;
    CertContext* certificate = FromContext(pCertContext);
    certificate->references.fetch_add(1);
    AddStoreReference(certificate->store);
    return pCertContext;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext) {
    if (!pCertContext) return TRUE;
    CertContext* certificate = FromContext(pCertContext);
    int references = certificate->references.load();
    // Lowers the count only while it is above zero, so a surplus free neither makes it negative
    // nor drops a store reference it does not own. A failed exchange reloads the count and tries
    // again.
    while (references > 0 &&
           !certificate->references.compare_exchange_weak(references, references - 1)) {
    }
    // The variable still holds the count from before the decrement. The certificate must not be
    // touched after this, as the release may delete the store that owns it.
    if (references > 0) ReleaseStore(certificate->store);
    return TRUE;
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD, DWORD dwFindFlags,
                                          DWORD dwFindType, const void* pvFindPara,
                                          PCCERT_CONTEXT pPrevCertContext) {
    auto* store = static_cast<Store*>(hCertStore);
    if (!store || !KnownFindType(dwFindType)) {
        // The previous context is consumed on failure too, so a caller's search loop must not free
        // it again.
        CertFreeCertificateContext(pPrevCertContext);
        SetLastError(store ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t start = 0;
    if (pPrevCertContext) {
        CertContext* previous = FromContext(pPrevCertContext);
        // Resumes just after the previous certificate: if it is at index 1 of 3, the search starts
        // at 2. If it is not in this store, start passes the end and nothing is found.
        while (start < store->certificates.size() && store->certificates[start].get() != previous)
            ++start;
        ++start;
    }
    PCCERT_CONTEXT found = nullptr;
    for (size_t i = start; i < store->certificates.size() && !found; ++i) {
        if (Matches(*store->certificates[i], dwFindFlags, dwFindType, pvFindPara))
            found = CertDuplicateCertificateContext(&store->certificates[i]->context);
    }
    // Freed only after the new context has taken its references. In the other order, this could
    // release the store's last reference while the search still needs it.
    CertFreeCertificateContext(pPrevCertContext);
    if (!found) SetLastError(static_cast<DWORD>(CRYPT_E_NOT_FOUND));
    return found;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext) {
    return CertFindCertificateInStore(hCertStore, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr,
                                      pPrevCertContext);
}

LONG CertVerifyTimeValidity(LPFILETIME pTimeToVerify, PCERT_INFO pCertInfo) {
    if (!pCertInfo) return 0;
    int64_t now = Ticks(pTimeToVerify ? *pTimeToVerify : FileTimeNow());
    // Both ends of the period count as valid, since only strictly earlier or later times are
    // rejected.
    if (now < Ticks(pCertInfo->NotBefore)) return -1;
    if (now > Ticks(pCertInfo->NotAfter)) return 1;
    return 0;
}
