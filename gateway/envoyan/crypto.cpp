/*
 * Signs and encrypts data as PKCS#7 messages with certificates from the system stores, and turns
 * bytes into Base64 text. DigitalSign gets a certificate name from the core's application object
 * and looks it up in the MY store; Encrypt searches CA and then ROOT for the recipient. Both pass
 * their CryptoAPI call to SizeThenFill, which allocates the result. Zero means success, and
 * buffers handed out are released by the caller through FreePointer. No state is shared between
 * calls except a counter for key container names.
 */
#include "gateway/envoyan/crypto.h"
#include "gateway/envoyan/envoyan.h"
#include "gateway/envoyan/text.h"

#include "core/automation/application.h"
#include "platform/crypt.h"
#include "platform/win32/kernel.h"
#include "platform/win32/text_format.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kMd5Oid = "1.2.840.113549.2.5";
// The identifier the gateway libraries have always named for MD5.
constexpr const char* kGatewayMd5Oid = "1.2.840.113549.2.2";
constexpr const char* kRc4Oid = "1.2.840.113549.3.4";
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The first call returns the length with the terminator, which is cut off at the end: CN=A reports
// 5 and leaves 4 characters.
std::u16string SubjectText(PCCERT_CONTEXT certificate, DWORD form) {
    PCERT_NAME_BLOB name = &certificate->pCertInfo->Subject;
    DWORD n = CertNameToStrW(kEncoding, name, form, nullptr, 0);
    std::u16string text(n, u'\0');
    CertNameToStrW(kEncoding, name, form, text.data(), n);
    if (!text.empty()) text.resize(n - 1);
    return text;
}

// A null time means now; zero means now lies between the certificate's start and end dates, while
// -1 and 1 mean too early and too late.
bool Valid(PCCERT_CONTEXT certificate) {
    return CertVerifyTimeValidity(nullptr, certificate->pCertInfo) == 0;
}

bool HasPrivateKey(PCCERT_CONTEXT certificate) {
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD spec = 0;
    BOOL free = FALSE;
    // The silent flag forbids any window, so a key that would have to ask the user fails here and
    // is judged by the error below.
    if (CryptAcquireCertificatePrivateKey(certificate, CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &key,
                                          &spec, &free)) {
        CryptReleaseContext(key, 0);
        return true;
    }
    // A key that needs its password is there all the same.
    return GetLastError() != DWORD(CRYPT_E_NO_KEY_PROPERTY);
}

bool AllowsKeyEncipherment(PCCERT_CONTEXT certificate) {
    BYTE usage[2] = {};
    if (!CertGetIntendedKeyUsage(kEncoding, certificate->pCertInfo, usage, sizeof usage))
        return true; // no key-usage extension: any use
    // Key encipherment is a bit of the first usage byte, so the second is not needed.
    return usage[0] & CERT_KEY_ENCIPHERMENT_KEY_USAGE;
}

// The signer: a certificate whose whole subject is the chosen name; of several, the best
// is valid now and has its private key (asked only then: a key may cost a decryption).
PCCERT_CONTEXT FindSigner(HCERTSTORE store, const std::u16string& name) {
    // Both sides are lowered, so ASCII case does not matter. The name may match either the simple
    // or the X.500 form of the subject.
    const std::u16string wanted = LowerAscii(name);
    std::vector<PCCERT_CONTEXT> matches;
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store, certificate))) {
        if (LowerAscii(SubjectText(certificate, CERT_SIMPLE_NAME_STR)) == wanted ||
            LowerAscii(SubjectText(certificate, CERT_X500_NAME_STR)) == wanted)
            matches.push_back(CertDuplicateCertificateContext(certificate));
    }
    PCCERT_CONTEXT best = nullptr;
    int bestScore = -1;
    for (PCCERT_CONTEXT match : matches) {
        // Validity weighs 2 and a key 1, so a valid certificate without a key (2) beats an expired
        // one with a key (1). A single match is taken unchecked with score 0.
        int score =
            matches.size() == 1 ? 0 : (Valid(match) ? 2 : 0) + (HasPrivateKey(match) ? 1 : 0);
        // Starting from -1 lets a score of 0 win; on a tie the earlier match stays. Losers are
        // freed at once, and the caller frees the one returned.
        if (score > bestScore) {
            if (best) CertFreeCertificateContext(best);
            best = match;
            bestScore = score;
        } else {
            CertFreeCertificateContext(match);
        }
    }
    return best;
}

// The recipient: a certificate whose subject contains the text, valid now and allowed
// to encipher keys.
PCCERT_CONTEXT FindRecipient(HCERTSTORE store, const WCHAR* text) {
    PCCERT_CONTEXT certificate = nullptr;
    // Passing the context back frees it and continues the search after it. The one returned is not
    // passed back, so the caller must free it.
    while ((certificate = CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SUBJECT_STR_W,
                                                     text, certificate))) {
        if (Valid(certificate) && AllowsKeyEncipherment(certificate)) return certificate;
    }
    return nullptr;
}

void CloseStore(HCERTSTORE store, const char16_t* after) {
    // The check flag makes closing report contexts still in use, so certificates must be freed
    // before this call. The report goes to the debugger only and does not change the caller's
    // result.
    if (store && !CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG)) {
        OutputDebugStringW((std::u16string(u"Store closed after ") + after + u" -- \n").c_str());
        OutputDebugStringW(u"not all certificates, CRLs or CTLs were freed");
    }
}

// Asks the core's application object for the name of the certificate to sign with.
// False when the core cannot be reached.
bool ChooseCertificateName(HWND owner, std::u16string& name) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kTarvexProgId, &clsid);
    if (FAILED(hr)) return false;
    IUnknown* unknown = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&unknown));
    if (FAILED(hr) || !unknown) return false;
    _XMLVrnApplication* application = nullptr;
    // OleRun brings the object into its running state before the interface is asked for.
    if (FAILED(OleRun(unknown)) ||
        FAILED(unknown->QueryInterface(_XMLVrnApplication::iid,
                                       reinterpret_cast<void**>(&application))) ||
        !application) {
        unknown->Release();
        return false;
    }
    BSTR chosen = nullptr;
    hr = application->ChooseCertificate(owner, &chosen);
    application->Release();
    unknown->Release();
    if (FAILED(hr)) {
        if (chosen) SysFreeString(chosen);
        return false;
    }
    // A null or empty answer still returns true with an empty name; DigitalSign turns that into
    // -7, apart from a core that cannot be reached.
    name = chosen ? std::u16string(chosen, SysStringLen(chosen)) : std::u16string();
    if (chosen) SysFreeString(chosen);
    return true;
}

std::atomic<unsigned> g_containerCounter{0};

// The two-step CryptoAPI call: the size first (-4), a buffer of that size (-3), the call
// into it (-2); on success the buffer and its length are handed out.
template <class Call> int SizeThenFill(Call call, BYTE** out, DWORD* outLength) {
    DWORD size = 0;
    if (!call(nullptr, &size)) return -4;
    // At least one byte is requested, because malloc(0) may return null and would look like a lack
    // of memory.
    BYTE* blob = static_cast<BYTE*>(std::malloc(size ? size : 1));
    if (!blob) return -3;
    // The call sets size to the bytes really written, which may be fewer than the first query
    // reported, so the length is handed out only afterwards.
    if (!call(blob, &size)) {
        std::free(blob);
        return -2;
    }
    *out = blob;
    *outLength = size;
    return 0;
}

} // namespace

// A null identifier and the gateway's own one both become the standard MD5 identifier; others pass
// through unchanged. The result is either a constant or the caller's pointer, so nothing is to be
// freed.
const char* SignatureHashOid(const char* hashOid) {
    if (!hashOid || std::strcmp(hashOid, kGatewayMd5Oid) == 0) return kMd5Oid;
    return hashOid;
}

// Writes four characters for each started group of three bytes and no terminator, so out needs
// (length + 2) / 3 * 4 places.
void EncodeBase64(const BYTE* data, size_t length, char* out) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes form 24 bits, read as four 6-bit indexes: Man is 0x4D616E, giving 19, 22, 5,
        // 46 and so TWFu.
        unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    if (length - i == 1) {
        // One byte left fills two characters, the rest is padding: M becomes TQ==.
        unsigned v = unsigned(data[i]) << 16;
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (length - i == 2) {
        // Two bytes left fill three characters: Ma becomes TWE=.
        unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8;
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = '=';
    }
}

extern "C" {

DLLEXPORT int WINAPI DigitalSign(HWND owner, const BYTE* data, DWORD length, BYTE** signature,
                                 DWORD* signatureLength, const char* hashOid) {
    // Cleared before the arguments are checked, so a caller sees null and zero after a failure
    // too.
    if (signature) *signature = nullptr;
    if (signatureLength) *signatureLength = 0;
    if (!signature || !signatureLength || (!data && length)) return -1;
    std::u16string name;
    if (!ChooseCertificateName(owner, name)) return kSignCoreUnavailable;
    if (name.empty()) return -7;
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    if (!store) return -6;
    PCCERT_CONTEXT signer = nullptr;
    int result = 0;
    // An exception, such as a failed allocation, must not leave the exported function; it becomes
    // -1 and the cleanup below still runs.
    try {
        signer = FindSigner(store, name);
        if (!signer) {
            result = -5;
        } else {
            CRYPT_SIGN_MESSAGE_PARA para{};
            para.cbSize = sizeof para;
            para.dwMsgEncodingType = kEncoding;
            para.pSigningCert = signer;
            para.HashAlgorithm.pszObjId = const_cast<LPSTR>(SignatureHashOid(hashOid));
            // Puts the signer's certificate into the message, so a receiver can find it there.
            para.cMsgCert = 1;
            para.rgpMsgCert = &signer;
            // The content is the data and the byte after it, the text's terminator.
            static const BYTE kZero = 0;
            const BYTE* parts[] = {data ? data : &kZero};
            // The caller's buffer must be readable one byte past length: for length 5, six bytes
            // are signed. Null data is signed as a single zero byte.
            DWORD sizes[] = {data ? length + 1 : 1};
            result = SizeThenFill(
                [&](BYTE* blob, DWORD* size) {
                    // TRUE asks for a detached signature: the message does not contain the signed
                    // content, so a verifier needs the same bytes, terminator included.
                    return CryptSignMessage(&para, TRUE, 1, parts, sizes, blob, size);
                },
                signature, signatureLength);
        }
    } catch (...) {
        result = -1;
    }
    if (signer) CertFreeCertificateContext(signer);
    CloseStore(store, u"signing");
    return result;
}

DLLEXPORT int WINAPI Encrypt(const WCHAR* recipient, const BYTE* data, DWORD length, BYTE** message,
                             DWORD* messageLength, const char* algorithmOid) {
    if (message) *message = nullptr;
    if (messageLength) *messageLength = 0;
    if (!message || !messageLength || !recipient || (!data && length)) return -1;
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0)) {
        // This error means that the user has no default key container yet, and a new one is
        // created; other errors give up.
        if (GetLastError() != DWORD(NTE_BAD_KEYSET)) return -7;
        // The counter keeps names apart within one clock tick: at tick 5000, counter values 0 and
        // 1 end in 5000 and 5001.
        std::string container =
            "My_Vrn_CSSZ_" + std::to_string(GetTickCount() + g_containerCounter++);
        std::u16string wide(container.begin(), container.end());
        if (!CryptAcquireContextW(&provider, wide.c_str(), nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET))
            return -7;
    }
    HCERTSTORE store = CertOpenSystemStoreW(provider, u"CA");
    if (!store) {
        CryptReleaseContext(provider, 0);
        return -6;
    }
    PCCERT_CONTEXT certificate = nullptr;
    int result = 0;
    try {
        certificate = FindRecipient(store, recipient);
        if (!certificate) {
            // The CA store is closed before its handle is overwritten. If ROOT does not open,
            // store stays null, which gives -8 and not the -5 of a missing recipient.
            CloseStore(store, u"encryption");
            store = CertOpenSystemStoreW(provider, u"ROOT");
            if (store) certificate = FindRecipient(store, recipient);
        }
        if (!store) {
            result = -8;
        } else if (!certificate) {
            result = -5;
        } else {
            CRYPT_ENCRYPT_MESSAGE_PARA para{};
            para.cbSize = sizeof para;
            para.dwMsgEncodingType = kEncoding;
            para.hCryptProv = provider;
            para.ContentEncryptionAlgorithm.pszObjId =
                const_cast<LPSTR>(algorithmOid ? algorithmOid : kRc4Oid);
            static const BYTE kZero = 0;
            const BYTE* content = data ? data : &kZero;
            // As in signing, the terminator belongs to the content: length 10 encrypts 11 bytes.
            DWORD contentLength = data ? length + 1 : 1;
            result = SizeThenFill(
                [&](BYTE* blob, DWORD* size) {
                    return CryptEncryptMessage(&para, 1, &certificate, content, contentLength, blob,
                                               size);
                },
                message, messageLength);
        }
    } catch (...) {
        result = -1;
    }
    // The order matters: the certificate goes before its store, and the provider last because the
    // store was opened with it.
    if (certificate) CertFreeCertificateContext(certificate);
    CloseStore(store, u"encryption");
    CryptReleaseContext(provider, 0);
    return result;
}

DLLEXPORT char* WINAPI BinaryToBase64String(const BYTE* data, DWORD length) {
    if (!data || length == 0) return nullptr;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters, plus one for the
    // terminator. Widening first keeps the sum from wrapping at 32 bits where size_t is larger.
    size_t size = (size_t(length) + 2) / 3 * 4;
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (!text) return nullptr;
    EncodeBase64(data, length, text);
    text[size] = 0;
    return text;
}

// Buffers must come back here because they were allocated by this library's C runtime, and a
// caller may use another heap. Null is allowed.
DLLEXPORT void WINAPI FreePointer(void* pointer) {
    std::free(pointer);
}

DLLEXPORT void WINAPI Get_Version(int* major, int* minor) {
    if (major) *major = 1;
    if (minor) *minor = 0;
}

DLLEXPORT int WINAPI IsAtLeastVersion(int major, int minor) {
    // Packs major above minor for a single comparison with 1.0, which is 65536: asking for 1.0
    // answers 1, asking for 1.1 gives 65537 and answers 0. Keep it in step with Get_Version.
    int32_t asked = int32_t(uint32_t(uint16_t(major)) * 65536u + uint16_t(minor));
    return asked <= 65536 ? 1 : 0;
}

} // extern "C"
