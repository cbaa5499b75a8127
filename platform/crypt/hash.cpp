/*
 * Hands out provider contexts and SHA-1 hashes as opaque handles, each a heap object that starts
 * with a magic number by which later calls recognise it. Both acquire functions go through one
 * routine that checks type, flags and key container; a hash is then created under a live provider,
 * fed with bytes, read and destroyed. The provider is looked at only when the hash is created, so
 * the hash does not depend on it afterwards. Threads share the set of container names, which a
 * mutex guards.
 */
#include "platform/crypt/hash.h"

#include "platform/crypt/internal.h"
#include "platform/win32/lasterror.h"

#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <set>

namespace platform_crypt {

namespace {

struct ProviderHandle {
    static constexpr uint32_t kMagic = 0x50524f56; // "PROV"
    uint32_t magic = kMagic;
};

// Reading the digest fills value and sets finished, so the digest can be read again although
// OpenSSL finalises a context only once.
struct HashHandle {
    static constexpr uint32_t kMagic = 0x48415348; // "HASH"
    uint32_t magic = kMagic;
    ALG_ID algorithm = 0;
    EVP_MD_CTX* context = nullptr;
    bool finished = false;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ~HashHandle() { EVP_MD_CTX_free(context); }
};

// Held across a whole lookup or insertion, so that of two threads creating the same name only one
// succeeds.
std::mutex containerMutex;
std::set<std::string>& Containers() {
    static std::set<std::string> containers; // named key containers made by this process
    return containers;
}

// Zero or a wrong magic gives null. A nonzero handle must point at readable memory, since the
// magic is read through it.
HashHandle* FromHash(HCRYPTHASH handle) {
    auto* hash = reinterpret_cast<HashHandle*>(handle);
    return hash && hash->magic == HashHandle::kMagic ? hash : nullptr;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The handle is zeroed before the other checks, so a failed call leaves no old value in it. An
// empty container name counts as the default container, like a null one.
BOOL Acquire(HCRYPTPROV* phProv, const std::string* container, bool providerGiven, DWORD dwProvType,
             DWORD dwFlags) {
    if (!phProv) return Fail(ERROR_INVALID_PARAMETER);
    *phProv = 0;
    if (providerGiven) return Fail(static_cast<DWORD>(NTE_BAD_KEYSET));
    if (dwProvType != PROV_RSA_FULL) return Fail(static_cast<DWORD>(NTE_BAD_PROV_TYPE));
    // CRYPT_DELETEKEYSET (0x10) is not in this mask and ends in NTE_BAD_FLAGS, while 0x28 (new
    // machine keyset) passes.
    DWORD known = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_MACHINE_KEYSET | CRYPT_SILENT;
    if (dwFlags & ~known) return Fail(static_cast<DWORD>(NTE_BAD_FLAGS));
    // With CRYPT_VERIFYCONTEXT a container name is ignored: nothing is looked up or registered.
    if (!(dwFlags & CRYPT_VERIFYCONTEXT)) {
        std::lock_guard<std::mutex> lock(containerMutex);
        bool create = dwFlags & CRYPT_NEWKEYSET;
        if (!container || container->empty()) {
            if (create) return Fail(static_cast<DWORD>(NTE_EXISTS)); // the default always is
        } else if (create) {
            if (!Containers().insert(*container).second)
                return Fail(static_cast<DWORD>(NTE_EXISTS));
        } else if (!Containers().count(*container)) {
            return Fail(static_cast<DWORD>(NTE_BAD_KEYSET));
        }
    }
    *phProv = reinterpret_cast<HCRYPTPROV>(new ProviderHandle);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

bool IsProvider(HCRYPTPROV handle) {
    auto* provider = reinterpret_cast<ProviderHandle*>(handle);
    return provider && provider->magic == ProviderHandle::kMagic;
}

// Leaves the last error alone when the handle is no provider, because CryptReleaseContext then
// tries it as a key.
bool ReleaseProvider(HCRYPTPROV handle) {
    if (!IsProvider(handle)) return false;
    auto* provider = reinterpret_cast<ProviderHandle*>(handle);
    provider->magic = 0;
    delete provider;
    return true;
}

} // namespace platform_crypt

using namespace platform_crypt;

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags) {
    std::string container = szContainer ? Utf8(szContainer) : std::string();
    return Acquire(phProv, szContainer ? &container : nullptr, szProvider && *szProvider,
                   dwProvType, dwFlags);
}

BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags) {
    // The name is taken byte for byte, while the wide variant converts to UTF-8, so an ASCII name
    // reaches the same container through both.
    std::string container = szContainer ? szContainer : "";
    return Acquire(phProv, szContainer ? &container : nullptr, szProvider && *szProvider,
                   dwProvType, dwFlags);
}

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                     HCRYPTHASH* phHash) {
    if (!phHash) return Fail(ERROR_INVALID_PARAMETER);
    *phHash = 0;
    if (!IsProvider(hProv)) return Fail(ERROR_INVALID_HANDLE);
    if (hKey || dwFlags) return Fail(static_cast<DWORD>(NTE_BAD_FLAGS));
    if (Algid != CALG_SHA1) return Fail(static_cast<DWORD>(NTE_BAD_ALGID));
    // Frees the hash and its context on the failure path; release() then passes ownership to the
    // handle, until CryptDestroyHash.
    auto hash = std::make_unique<HashHandle>();
    hash->algorithm = Algid;
    hash->context = EVP_MD_CTX_new();
    if (!hash->context || EVP_DigestInit_ex(hash->context, EVP_sha1(), nullptr) != 1)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *phHash = reinterpret_cast<HCRYPTHASH>(hash.release());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD) {
    HashHandle* hash = FromHash(hHash);
    if (!hash) return Fail(ERROR_INVALID_HANDLE);
    if (hash->finished) return Fail(static_cast<DWORD>(NTE_BAD_HASH_STATE));
    if (dwDataLen && !pbData) return Fail(ERROR_INVALID_PARAMETER);
    if (dwDataLen && EVP_DigestUpdate(hash->context, pbData, dwDataLen) != 1)
        return Fail(static_cast<DWORD>(NTE_BAD_HASH));
    return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD) {
    HashHandle* hash = FromHash(hHash);
    if (!hash) return Fail(ERROR_INVALID_HANDLE);
    if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    // 20 for SHA-1: HP_HASHVAL needs 20 bytes, the other two parameters 4.
    DWORD size = static_cast<DWORD>(EVP_MD_CTX_get_size(hash->context));
    DWORD word = 0;
    const BYTE* value = nullptr;
    DWORD needed = sizeof(DWORD);
    switch (dwParam) {
    case HP_HASHSIZE:
        word = size;
        break;
    case HP_ALGID:
        word = hash->algorithm;
        break;
    case HP_HASHVAL:
        needed = size;
        value = hash->value;
        break;
    default:
        return Fail(static_cast<DWORD>(NTE_BAD_TYPE));
    }
    if (!pbData) {
        *pdwDataLen = needed;
        return TRUE;
    }
    if (*pdwDataLen < needed) {
        *pdwDataLen = needed;
        return Fail(ERROR_MORE_DATA);
    }
    // Finalising waits until the buffer is known to be large enough: a size query, or a 16-byte
    // buffer refused with 20 in *pdwDataLen, leaves the hash open for more data.
    if (value && !hash->finished) {
        if (EVP_DigestFinal_ex(hash->context, hash->value, &hash->size) != 1)
            return Fail(static_cast<DWORD>(NTE_BAD_HASH));
        hash->finished = true;
    }
    std::memcpy(pbData, value ? value : reinterpret_cast<const BYTE*>(&word), needed);
    *pdwDataLen = needed;
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hHash) {
    HashHandle* hash = FromHash(hHash);
    if (!hash) return Fail(ERROR_INVALID_HANDLE);
    hash->magic = 0;
    delete hash;
    return TRUE;
}
