#include "core/data/certificates.h"

#include "core/foundation/uitext.h"
#include "platform/win32.h"

#include <cstring>
#include <string>

namespace {

// The text of a key with "%s" replaced by the value.
std::u16string Formatted(const char* key, const std::u16string& value) {
    std::u16string text = GetUIString(key);
    size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, value);
    return text;
}

bool Refuse(HWND owner, PCCERT_CONTEXT certificate, const char* key, const char* title) {
    const std::u16string subject(static_cast<const WCHAR*>(CertificateSubjectName(certificate)));
    const std::u16string text = Formatted(key, subject);
    MessageBoxW(owner, text.c_str(), GetUIString(title), MB_OK | MB_ICONERROR);
    return false;
}

} // namespace

PCCERT_CONTEXT FindCertificateBySubjectText(HWND, HINSTANCE, const _bstr_t& subject) {
    if (subject.length() == 0) return nullptr;
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    if (!store) return nullptr;
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                   static_cast<const WCHAR*>(subject), nullptr);
    // The certificate keeps what it needs of the store alive.
    CertCloseStore(store, 0);
    return found;
}

_bstr_t CertificateSubjectName(PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pCertInfo) return _bstr_t(u"");
    CERT_NAME_BLOB* name = &certificate->pCertInfo->Subject;
    DWORD needed = CertNameToStrW(X509_ASN_ENCODING, name, CERT_SIMPLE_NAME_STR, nullptr, 0);
    std::u16string text(needed, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, name, CERT_SIMPLE_NAME_STR, text.data(), needed);
    text.resize(needed > 0 ? needed - 1 : 0);
    return _bstr_t(text.c_str());
}

bool CheckSigningCertificate(HWND owner, PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pCertInfo) return false;
    const CERT_INFO* info = certificate->pCertInfo;
    if (CertVerifyTimeValidity(nullptr, certificate->pCertInfo) != 0)
        return Refuse(owner, certificate, "CertificateExpired", "CertificateExpiredTitle");
    if (info->Issuer.cbData == info->Subject.cbData &&
        std::memcmp(info->Issuer.pbData, info->Subject.pbData, info->Subject.cbData) == 0)
        return Refuse(owner, certificate, "NotUsableCertificate", "NotUsableCertificateTitle");
    return true;
}

void FreeCertificate(PCCERT_CONTEXT certificate) {
    if (certificate) CertFreeCertificateContext(certificate);
}
