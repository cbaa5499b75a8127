/*
 * Turns a certificate that came from a PKCS#12 file into a private key handle. The first
 * acquisition reads and decrypts the file and leaves the key in the certificate's key source;
 * later ones reuse it without a password. Each handle holds its own reference to the key and so
 * stays usable after the certificate context is gone, until CryptReleaseContext, which also
 * releases provider contexts.
 */
#include "platform/crypt/key.h"

#include "platform/crypt/internal.h"
#include "platform/win32/lasterror.h"

#include <mutex>

namespace platform_crypt {

namespace {

// What a key handle points at.
struct KeyHandle {
    // Has to differ from the provider magic, and magic has to stay the first member, because
    // CryptReleaseContext reads a handle of either kind through both types.
    static constexpr uint32_t kMagic = 0x4b455948; // "KEYH"
    uint32_t magic = kMagic;
    EVP_PKEY* key = nullptr;
};

std::mutex keyMutex; // serialises decryption into a certificate's key source

// Decrypts the key of the source's file that belongs to the certificate.
DWORD LoadKey(KeySource& source, X509* certificate, bool silent) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(source.path, bytes)) return ERROR_FILE_NOT_FOUND;
    Pkcs12Contents contents;
    switch (ReadPkcs12Decrypted(source.path, bytes, silent, contents)) {
    case Pkcs12Result::Ok:
        break;
    case Pkcs12Result::Cancelled:
        return ERROR_CANCELLED;
    case Pkcs12Result::BadPassword:
        return ERROR_INVALID_PASSWORD;
    case Pkcs12Result::BadFormat:
        return ERROR_BAD_FORMAT;
    }
    for (auto& key : contents.keys) {
        // Keys that were not decrypted are passed over. The local id narrows the choice only when
        // the source has one; the comparison with the certificate's public key decides.
        if (!key.key || (!source.localKeyId.empty() && key.localKeyId != source.localKeyId))
            continue;
        if (X509_check_private_key(certificate, key.key) == 1) {
            // Ownership moves to the source; the cleared entry leaves the destructor of contents
            // nothing to free.
            source.key = key.key;
            key.key = nullptr;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_BAD_FORMAT;
}

} // namespace

} // namespace platform_crypt

using namespace platform_crypt;

BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT pCert, DWORD dwFlags, void*,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* phCryptProvOrNCryptKey,
                                       DWORD* pdwKeySpec, BOOL* pfCallerFreeProv) {
    if (!pCert || !phCryptProvOrNCryptKey) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CertContext* certificate = FromContext(pCert);
    if (!certificate->keySource) {
        SetLastError(static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY));
        return FALSE;
    }
    EVP_PKEY* key = nullptr;
    {
        // Held during the password prompt too, so two threads that want the same key decrypt it
        // once. The mutex is not recursive: nothing that LoadKey calls may acquire a key.
        std::lock_guard<std::mutex> lock(keyMutex);
        KeySource& source = *certificate->keySource;
        if (!source.key) {
            DWORD error = LoadKey(source, certificate->x509, dwFlags & CRYPT_ACQUIRE_SILENT_FLAG);
            if (error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
        }
        key = source.key;
        EVP_PKEY_up_ref(key);
    }
    auto* handle = new KeyHandle;
    handle->key = key;
    *phCryptProvOrNCryptKey = reinterpret_cast<HCRYPTPROV>(handle);
    if (pdwKeySpec)
        *pdwKeySpec = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? AT_KEYEXCHANGE : AT_SIGNATURE;
    if (pfCallerFreeProv) *pfCallerFreeProv = TRUE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD) {
    if (ReleaseProvider(hProv)) return TRUE;
    auto* handle = reinterpret_cast<KeyHandle*>(hProv);
    if (!handle || handle->magic != KeyHandle::kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    handle->magic = 0;
    EVP_PKEY_free(handle->key);
    delete handle;
    return TRUE;
}

evp_pkey_st* PlatformCryptKeyEvp(HCRYPTPROV hProv) {
    auto* handle = reinterpret_cast<KeyHandle*>(hProv);
    return handle && handle->magic == KeyHandle::kMagic ? handle->key : nullptr;
}
