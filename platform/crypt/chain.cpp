/*
 * Builds a certificate's chain with OpenSSL and reports it in CryptoAPI's structures.
 * CertGetCertificateChain gathers trust anchors and possible issuers, runs the check with a
 * callback that notes problems by depth, and copies path and problems into one reference-counted
 * ChainObject. A bad certificate does not make that call fail: the findings are status bits on
 * each element and on the chain. CertVerifyCertificateChainPolicy later reduces those bits to a
 * single error, so a caller needs both steps to get a verdict.
 */
#include "platform/crypt/chain.h"

#include "platform/crypt/internal.h"
#include "platform/crypt/store.h"
#include "platform/crypt/trust.h"
#include "platform/win32/lasterror.h"

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstring>
#include <map>

namespace platform_crypt {

namespace {

// The object behind a PCCERT_CHAIN_CONTEXT; the public context is its first member.
struct ChainObject {
    // Must stay the first member, because FromChain casts the public pointer straight back to the
    // object.
    CERT_CHAIN_CONTEXT context{};
    CERT_SIMPLE_CHAIN simple{};
    // The public context wants an array of chain pointers. This member is that array, with one
    // entry.
    PCERT_SIMPLE_CHAIN simplePointer = nullptr;
    std::vector<CERT_CHAIN_ELEMENT> elements;
    std::vector<PCERT_CHAIN_ELEMENT> elementPointers;
    std::atomic<int> references{1};
    // Gives back the duplicates that CertGetCertificateChain took for the elements.
    ~ChainObject() {
        for (auto& element : elements)
            CertFreeCertificateContext(element.pCertContext);
    }
};

ChainObject* FromChain(PCCERT_CHAIN_CONTEXT chain) {
    return reinterpret_cast<ChainObject*>(const_cast<CERT_CHAIN_CONTEXT*>(chain));
}

// The certificates of a store handle, as OpenSSL's untrusted list.
void AddCertificates(HCERTSTORE handle, STACK_OF(X509) * list) {
    auto* store = static_cast<Store*>(handle);
    if (!store) return;
    // sk_X509_push takes no reference, so the store has to stay open for as long as the list is
    // searched.
    for (auto& certificate : store->certificates)
        sk_X509_push(list, certificate->x509);
}

// Translates an OpenSSL verification error into a trust status bit. Several errors share a bit, so
// a leaf without an issuer, which OpenSSL can report in more than one way, still shows a single
// problem.
DWORD ErrorBit(int error) {
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return CERT_TRUST_IS_UNTRUSTED_ROOT;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return CERT_TRUST_IS_PARTIAL_CHAIN;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
        return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    default:
        // Codes not listed above still leave a mark, so an unfamiliar error cannot pass as no
        // error.
        return CERT_TRUST_INVALID_EXTENSION;
    }
}

// Collects every problem by depth and lets the check go on, so that all are reported.
int CollectProblem(int ok, X509_STORE_CTX* context) {
    if (!ok) {
        auto* found = static_cast<std::map<int, DWORD>*>(X509_STORE_CTX_get_app_data(context));
        // Bits are merged because one depth can be reported several times: a leaf that has expired
        // and lacks an issuer ends with both the time and the partial-chain bit at depth 0.
        found->operator[](X509_STORE_CTX_get_error_depth(context)) |=
            ErrorBit(X509_STORE_CTX_get_error(context));
    }
    // Returning 0 would stop OpenSSL at the first problem.
    return 1;
}

// The text is the dotted number, which is what callers pass as usage identifiers. An OID that does
// not fit in 127 characters gives an empty string rather than a cut one.
std::string ObjectText(const ASN1_OBJECT* object) {
    char text[128];
    int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && length < static_cast<int>(sizeof text) ? std::string(text, length)
                                                                : std::string();
}

// Whether the certificate allows the enhanced key usages asked for (all of them, or one
// with USAGE_MATCH_TYPE_OR). Without the extension it allows every usage.
bool AllowsUsage(X509* certificate, const CERT_USAGE_MATCH& requested) {
    if (!requested.Usage.cUsageIdentifier) return true;
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr));
    if (!usages) return true;
    DWORD matched = 0;
    for (DWORD k = 0; k < requested.Usage.cUsageIdentifier; ++k) {
        const char* oid = requested.Usage.rgpszUsageIdentifier[k];
        for (int i = 0; oid && i < sk_ASN1_OBJECT_num(usages); ++i)
            if (ObjectText(sk_ASN1_OBJECT_value(usages, i)) == oid) {
                ++matched;
                // Leaves the search once an OID is found, so one listed twice in the certificate
                // counts once.
                break;
            }
    }
    sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
    return requested.dwType == USAGE_MATCH_TYPE_OR ? matched > 0
                                                   : matched == requested.Usage.cUsageIdentifier;
}

// FILETIME counts 100-nanosecond ticks from 1601; the subtracted constant is the tick count at the
// start of 1970. For example 116444736020000000 ticks leave 20000000, which is 2 seconds.
int64_t UnixTime(const FILETIME& time) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                         time.dwLowDateTime);
    return (ticks - 116444736000000000LL) / 10000000LL;
}

} // namespace

} // namespace platform_crypt

using namespace platform_crypt;

// TRUE means that a chain object was made, not that the certificate is good; the caller reads the
// status bits or asks the policy function. The object is freed with CertFreeCertificateChain.
BOOL CertGetCertificateChain(HCERTCHAINENGINE hChainEngine, PCCERT_CONTEXT pCertContext,
                             LPFILETIME pTime, HCERTSTORE hAdditionalStore,
                             PCERT_CHAIN_PARA pChainPara, DWORD, LPVOID,
                             PCCERT_CHAIN_CONTEXT* ppChainContext) {
    // Cleared before the checks, so the caller finds null after a failure.
    if (ppChainContext) *ppChainContext = nullptr;
    if (hChainEngine || !pCertContext || !ppChainContext ||
        (pChainPara && pChainPara->cbSize < sizeof(DWORD))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CertContext* leaf = FromContext(pCertContext);
    std::vector<X509*> held;
    // The certificates in held are released by hand further down, after the verification context
    // is gone.
    std::unique_ptr<STACK_OF(X509), X509ListDeleter> anchors(PlatformTrustAnchors(held));
    HCERTSTORE intermediates = CertOpenSystemStoreW(0, u"CA");
    // An empty store: the anchors come from the list alone, never from default paths.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  &X509_STORE_free);
    std::unique_ptr<STACK_OF(X509), X509ListDeleter> untrusted(sk_X509_new_null());
    // Issuer candidates come from the "CA" store, the leaf's own store and the caller's store.
    // Being on this list gives no trust; it only helps to find the path.
    AddCertificates(intermediates, untrusted.get());
    AddCertificates(leaf->store, untrusted.get());
    AddCertificates(hAdditionalStore, untrusted.get());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(
        X509_STORE_CTX_new_ex(CryptLibraryContext(), nullptr), &X509_STORE_CTX_free);
    std::map<int, DWORD> problems;
    bool built = anchors && store && context &&
                 X509_STORE_CTX_init(context.get(), store.get(), leaf->x509, untrusted.get());
    if (built) {
        // These settings follow X509_STORE_CTX_init, which would reset them. The trusted stack
        // replaces lookups in the empty store, and OpenSSL does not take ownership of it.
        X509_STORE_CTX_set0_trusted_stack(context.get(), anchors.get());
        X509_STORE_CTX_set_app_data(context.get(), &problems);
        X509_STORE_CTX_set_verify_cb(context.get(), &CollectProblem);
        // Without a time from the caller, OpenSSL checks validity against the current time.
        if (pTime)
            X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context.get()),
                                       static_cast<time_t>(UnixTime(*pTime)));
        X509_verify_cert(context.get());
    }
    // The path still belongs to the verification context, so everything taken from it must be
    // copied before context.reset().
    STACK_OF(X509)* path = built ? X509_STORE_CTX_get0_chain(context.get()) : nullptr;

    auto chain = std::make_unique<ChainObject>();
    int count = path ? sk_X509_num(path) : 0;
    if (count == 0) {
        // Nothing was checked: the certificate alone, its issuer not found.
        problems[0] |= CERT_TRUST_IS_PARTIAL_CHAIN;
        // The result thus has at least the leaf as an element. The loops below read path only from
        // index 1, so a null path is not touched.
        count = 1;
    }
    // The leaf is left out because its element duplicates the caller's own context. Path position
    // 1 therefore becomes issuers entry 0.
    std::vector<X509*> issuers;
    for (int i = 1; i < count; ++i)
        issuers.push_back(sk_X509_value(path, i));
    Store* issuerStore = MakeMemoryStore(issuers);
    // Sized once and not grown later, since elementPointers will hold the addresses of these
    // elements.
    chain->elements.resize(count);
    DWORD chainErrors = 0;
    for (int i = 0; i < count; ++i) {
        CERT_CHAIN_ELEMENT& element = chain->elements[i];
        element.cbSize = sizeof element;
        element.pCertContext =
            i == 0 ? CertDuplicateCertificateContext(pCertContext)
            : static_cast<size_t>(i - 1) < issuerStore->certificates.size()
                ? CertDuplicateCertificateContext(&issuerStore->certificates[i - 1]->context)
                : nullptr;
        X509* x509 = i == 0 ? leaf->x509 : sk_X509_value(path, i);
        element.TrustStatus.dwErrorStatus = problems.count(i) ? problems[i] : 0;
        // The requested usage is checked on the leaf alone; issuers are not held to it.
        if (i == 0 && pChainPara && !AllowsUsage(x509, pChainPara->RequestedUsage))
            element.TrustStatus.dwErrorStatus |= CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
        // In a path of leaf, intermediate and self-signed root, the first two get the issuer-match
        // bits and the root the self-signed bit. A last element that is not self-signed gets
        // neither.
        if (X509_get_extension_flags(x509) & EXFLAG_SS)
            element.TrustStatus.dwInfoStatus |= CERT_TRUST_IS_SELF_SIGNED;
        else if (i + 1 < count)
            element.TrustStatus.dwInfoStatus |=
                CERT_TRUST_HAS_EXACT_MATCH_ISSUER | CERT_TRUST_HAS_NAME_MATCH_ISSUER;
        chainErrors |= element.TrustStatus.dwErrorStatus;
    }
    // The elements hold duplicates of their own, so the temporary store can go.
    ReleaseStore(issuerStore);
    CertCloseStore(intermediates, 0);
    context.reset(); // done with the anchors before their certificates are let go
    for (X509* anchor : held)
        X509_free(anchor);
    for (auto& element : chain->elements)
        chain->elementPointers.push_back(&element);
    chain->simple.cbSize = sizeof chain->simple;
    chain->simple.TrustStatus.dwErrorStatus = chainErrors;
    chain->simple.cElement = static_cast<DWORD>(count);
    chain->simple.rgpElement = chain->elementPointers.data();
    chain->simplePointer = &chain->simple;
    chain->context.cbSize = sizeof chain->context;
    chain->context.TrustStatus.dwErrorStatus = chainErrors;
    chain->context.cChain = 1;
    // Points inside the heap object itself, so the address stays valid when release() hands the
    // object to the caller.
    chain->context.rgpChain = &chain->simplePointer;
    *ppChainContext = &chain.release()->context;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext) {
    if (!pChainContext) return;
    ChainObject* chain = FromChain(pChainContext);
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder. Going from 2
    // to 1 keeps the object.
    if (chain->references.fetch_sub(1) == 1) delete chain;
}

PCCERT_CHAIN_CONTEXT CertDuplicateCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext) {
    if (pChainContext) FromChain(pChainContext)->references.fetch_add(1);
    return pChainContext;
}

// TRUE says that the policy was evaluated; the verdict is in dwError, where 0 means no problem was
// found. The indexes stay -1 unless a certificate is to blame.
BOOL CertVerifyCertificateChainPolicy(LPCSTR pszPolicyOID, PCCERT_CHAIN_CONTEXT pChainContext,
                                      PCERT_CHAIN_POLICY_PARA,
                                      PCERT_CHAIN_POLICY_STATUS pPolicyStatus) {
    // The policy is compared as a pointer, not as text, so the caller has to pass the constant
    // itself.
    if (pszPolicyOID != CERT_CHAIN_POLICY_BASE) {
        SetLastError(static_cast<DWORD>(CRYPT_E_NOT_FOUND));
        return FALSE;
    }
    if (!pChainContext || !pPolicyStatus) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pPolicyStatus->dwError = 0;
    pPolicyStatus->lChainIndex = -1;
    pPolicyStatus->lElementIndex = -1;
    // The problems in the order the verdict names them.
    static const struct {
        DWORD bit;
        DWORD error;
    } kOrder[] = {
        {CERT_TRUST_IS_NOT_SIGNATURE_VALID, static_cast<DWORD>(TRUST_E_CERT_SIGNATURE)},
        {CERT_TRUST_IS_PARTIAL_CHAIN, static_cast<DWORD>(CERT_E_CHAINING)},
        {CERT_TRUST_IS_UNTRUSTED_ROOT, static_cast<DWORD>(CERT_E_UNTRUSTEDROOT)},
        {CERT_TRUST_IS_NOT_TIME_VALID, static_cast<DWORD>(CERT_E_EXPIRED)},
        {CERT_TRUST_INVALID_BASIC_CONSTRAINTS, static_cast<DWORD>(TRUST_E_BASIC_CONSTRAINTS)},
        {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, static_cast<DWORD>(CERT_E_WRONG_USAGE)},
        {CERT_TRUST_INVALID_EXTENSION, static_cast<DWORD>(CERT_E_CHAINING)},
    };
    // The kind of problem is the outer loop, so its rank counts before its place in the chain.
    // With an expired leaf and an untrusted root at element 2, the answer is CERT_E_UNTRUSTEDROOT
    // with element index 2. Among equal problems the one nearest the leaf is named.
    for (const auto& problem : kOrder) {
        for (DWORD c = 0; c < pChainContext->cChain; ++c) {
            const CERT_SIMPLE_CHAIN* simple = pChainContext->rgpChain[c];
            for (DWORD e = 0; e < simple->cElement; ++e) {
                if (simple->rgpElement[e]->TrustStatus.dwErrorStatus & problem.bit) {
                    pPolicyStatus->dwError = problem.error;
                    pPolicyStatus->lChainIndex = static_cast<LONG>(c);
                    pPolicyStatus->lElementIndex = static_cast<LONG>(e);
                    return TRUE;
                }
            }
        }
    }
    return TRUE;
}
