/*
 * Collects the trust anchors and intermediates and checks a certificate against them with OpenSSL.
 * Certificates come from two caches: bundle files are parsed once per path, while store folders
 * are compared with a recorded state on each call and read again when it differs. Verification
 * puts the anchors in one list and the possible intermediates in another. The lists only borrow
 * their certificates, so references are held in separate vectors and dropped after the lists are
 * no longer used.
 */
#include "platform/crypt/trust.h"

#include "platform/crypt/internal.h"
#include "platform/crypt/store.h"
#include "platform/win32/paths.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// The certificates of the bundle, read once for each path the setting has named. They
// stay for the life of the process.
const std::vector<X509*>& BundleCertificates(const std::string& path) {
    static std::mutex mutex;
    // Allocated and never deleted, so no destructor runs at process exit while another thread may
    // still use the certificates.
    static auto* cache = new std::vector<std::pair<std::string, std::vector<X509*>>>();
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [name, certificates] : *cache) {
        if (name == path) return certificates;
    }
    std::vector<X509*> certificates;
    if (BIO* in = BIO_new_file(path.c_str(), "r")) {
        // Ends at the end of the file or at the first block that cannot be parsed; the
        // certificates before it are kept.
        while (X509* x509 = PEM_read_bio_X509(in, nullptr, nullptr, nullptr))
            certificates.push_back(x509);
        BIO_free(in);
    }
    // Even a normal end of the file leaves an error in OpenSSL's queue, which a later caller could
    // take for its own.
    ERR_clear_error();
    // A file that could not be opened is remembered too, as an empty list, and is not tried again.
    cache->emplace_back(path, std::move(certificates));
    return cache->back().second;
}

// What the files of a store folder are now: names, sizes, times and inodes.
std::string FolderState(const std::filesystem::path& folder) {
    std::string state = folder.string();
    // With an error code, a folder that cannot be opened yields no entries instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        struct stat info {};
        if (stat(entry.path().c_str(), &info) != 0) continue;
        // Each file adds a line that starts with a newline, so a state without one means that no
        // file was found. StoreCertificates relies on this.
        state += "\n" + entry.path().filename().string() + " " + std::to_string(info.st_size) +
                 " " + std::to_string(info.st_mtim.tv_sec) + "." +
                 std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ino);
    }
    return state;
}

// The certificates of a system store, read again only when its folder changed (reading
// and decoding them costs more than checking a chain). Each comes with a reference.
std::vector<X509*> StoreCertificates(const char* name) {
    struct Snapshot {
        std::string state;
        std::vector<X509*> certificates;
    };
    static std::mutex mutex;
    static auto* snapshots = new std::vector<std::pair<std::string, Snapshot>>();
    // Taken before the store is read: a change during the reading leaves an older state behind, so
    // the next call reads again.
    std::string state = FolderState(std::filesystem::path(PlatformCertStoreRoot()) / name);
    std::lock_guard<std::mutex> lock(mutex);
    Snapshot* snapshot = nullptr;
    for (auto& [store, kept] : *snapshots) {
        if (store == name) snapshot = &kept;
    }
    if (!snapshot) snapshot = &snapshots->emplace_back(name, Snapshot{}).second;
    // A new snapshot has an empty state and differs from any real one, which holds at least the
    // folder path. A folder without files is read on every call.
    if (snapshot->state != state || state.find('\n') == std::string::npos) {
        for (X509* x509 : snapshot->certificates)
            X509_free(x509);
        snapshot->certificates.clear();
        HCERTSTORE store = CertOpenSystemStoreA(0, name);
        PCCERT_CONTEXT context = nullptr;
        while (store && (context = CertEnumCertificatesInStore(store, context))) {
            // The enumeration frees the context it is given to move on, so the certificate needs a
            // reference of its own to outlive it.
            X509* x509 = platform_crypt::FromContext(context)->x509;
            X509_up_ref(x509);
            snapshot->certificates.push_back(x509);
        }
        CertCloseStore(store, 0);
        snapshot->state = state;
    }
    // Taken under the lock, before another thread can refresh the snapshot and free its
    // references.
    for (X509* x509 : snapshot->certificates)
        X509_up_ref(x509);
    return snapshot->certificates;
}

} // namespace

std::string PlatformSystemCaBundle() {
    // A variable that is set wins even when empty, which turns the bundle off instead of falling
    // back to the candidates.
    if (const char* moved = std::getenv(PLATFORM_ENV_CA_BUNDLE)) return moved;
    for (const char* candidate :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}

STACK_OF(X509) * PlatformTrustAnchors(std::vector<X509*>& held) {
    STACK_OF(X509)* anchors = sk_X509_new_null();
    if (!anchors) return nullptr;
    std::vector<X509*> roots = StoreCertificates("ROOT");
    // Pushing onto the list takes no reference, so these go to the caller. The bundle's
    // certificates are not added, as the cache keeps them.
    held.insert(held.end(), roots.begin(), roots.end());
    for (X509* x509 : roots)
        sk_X509_push(anchors, x509);
    std::string bundle = PlatformSystemCaBundle();
    if (!bundle.empty()) {
        for (X509* x509 : BundleCertificates(bundle))
            sk_X509_push(anchors, x509);
    }
    return anchors;
}

bool PlatformVerifyCertificateChain(X509* certificate, STACK_OF(X509) * untrusted,
                                    std::vector<X509*>* intermediates, std::string* reason) {
    if (!certificate) {
        if (reason) *reason = "no certificate";
        return false;
    }
    std::vector<X509*> roots;
    STACK_OF(X509)* anchors = PlatformTrustAnchors(roots);
    std::vector<X509*> known = StoreCertificates("CA");
    STACK_OF(X509)* others = sk_X509_new_null();
    for (int i = 0; untrusted && i < sk_X509_num(untrusted); ++i)
        sk_X509_push(others, sk_X509_value(untrusted, i));
    for (X509* x509 : known)
        sk_X509_push(others, x509);

    // An empty store: the anchors come from the stack alone, never from default paths.
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    bool ok = store && context && anchors && others &&
              X509_STORE_CTX_init(context, store, certificate, others) == 1;
    if (ok) {
        // Has to follow the init call, which would set the issuer lookup back to the store. The
        // context does not own the list.
        X509_STORE_CTX_set0_trusted_stack(context, anchors);
        // The result can also be negative on an internal error, so only 1 counts as success.
        ok = X509_verify_cert(context) == 1;
    }
    if (ok && intermediates) {
        STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context);
        // Index 0 is the certificate and the last one is the anchor. A chain of three gives one
        // link; a chain of two or one gives none.
        for (int i = 1; i + 1 < sk_X509_num(chain); ++i) {
            X509* link = sk_X509_value(chain, i);
            // The chain belongs to the context freed below, so each link handed out needs its own
            // reference.
            X509_up_ref(link);
            intermediates->push_back(link);
        }
    } else if (!ok && reason) {
        *reason = context ? X509_verify_cert_error_string(X509_STORE_CTX_get_error(context))
                          : "out of memory";
    }
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    // Frees the list but not its certificates; those from the stores are released one by one
    // below, and those of the caller stay untouched.
    sk_X509_free(others);
    sk_X509_free(anchors);
    for (X509* x509 : roots)
        X509_free(x509);
    for (X509* x509 : known)
        X509_free(x509);
    ERR_clear_error();
    return ok;
}
