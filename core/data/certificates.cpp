/*
 * Turns certificates into names, dates, Base64 text and signed messages, and finds, shows or
 * checks them for the rest of the program. Name lookups lead to CertNameText and date lookups to
 * CertificateDateText, so form functions, automation clients and message boxes read a certificate
 * the same way. The functions that take Base64 text decode a certificate for the one call and
 * release it before returning, while the finders and CertificateFromBase64 hand ownership to the
 * caller. Failures come back as null, an empty result or false, and some also open a message box.
 * Nothing is kept between calls.
 */
#include "core/data/certificates.h"

#include "core/data/certdialogs.h"
#include "core/foundation/base64.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "platform/crypt/viewer/viewer.h"
#include "platform/win32.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The text of a key with "%s" replaced by the value.
std::u16string Formatted(const char* key, const std::u16string& value) {
    // Only the first "%s" is replaced, and the value is not read as a format, so a percent sign
    // inside a subject name is shown as it is.
    std::u16string text = GetUIString(key);
    size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, value);
    return text;
}

// The result is false in every case, so that a check can report and fail in a single return
// statement.
bool Refuse(HWND owner, PCCERT_CONTEXT certificate, const char* key, const char* title) {
    const std::u16string subject(static_cast<const WCHAR*>(CertificateSubjectName(certificate)));
    const std::u16string text = Formatted(key, subject);
    MessageBoxW(owner, text.c_str(), GetUIString(title), MB_OK | MB_ICONERROR);
    return false;
}

std::u16string NameInForm(const CERT_NAME_BLOB& name, DWORD form) {
    CERT_NAME_BLOB copy = name;
    // The first call only measures. The count includes the terminating zero, so 1 means an empty
    // name, and a name of 10 characters needs 11, which the last resize cuts back to 10.
    DWORD needed = CertNameToStrW(X509_ASN_ENCODING, &copy, form, nullptr, 0);
    if (needed <= 1) return {};
    std::u16string text(needed, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, &copy, form, text.data(), needed);
    text.resize(needed - 1);
    return text;
}

// How well a certificate answers a subject text: a whole-subject match first, then valid
// now, then one that holds its private key (checked without asking for a password).
int SubjectScore(PCCERT_CONTEXT certificate, const std::string& subject) {
    // The weights 4, 2 and 1 keep the criteria in strict order: a whole-subject match that is
    // expired and has no key scores 4 and still beats a partial match that is valid and has a key,
    // with 2 + 1 = 3.
    int score = 0;
    // The caller's text may have been written in any of three forms, such as "CZ, Org, Name",
    // "C=CZ, O=Org, CN=Name" or the latter in reverse order. The score is set, not added, so a
    // text that fits several forms still counts 4.
    for (DWORD form : {DWORD(CERT_SIMPLE_NAME_STR), DWORD(CERT_X500_NAME_STR),
                       DWORD(CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG)}) {
        const std::string whole = Utf8Of(NameInForm(certificate->pCertInfo->Subject, form));
        if (whole.size() == subject.size() &&
            strncasecmp(whole.c_str(), subject.c_str(), subject.size()) == 0)
            score = 4;
    }
    if (CertificateIsTimeValid(certificate)) score += 2;
    HCRYPTPROV key = 0;
    // A silent attempt can also fail because the key would have to ask for a password. Only
    // CRYPT_E_NO_KEY_PROPERTY says that the certificate has no key, so other failures still earn
    // the point.
    if (CryptAcquireCertificatePrivateKey(certificate, CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &key,
                                          nullptr, nullptr) ||
        GetLastError() != static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY))
        score += 1;
    if (key) CryptReleaseContext(key, 0);
    return score;
}

// A certificate time as a local calendar time.
bool LocalTime(const FILETIME& time, SYSTEMTIME* out) {
    const uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr uint64_t kUnixEpoch = 116444736000000000ull; // 1970-01-01 in 100 ns units
    // The subtraction below is unsigned and would wrap for a time before 1970, so such times take
    // the system conversion instead.
    if (ticks < kUnixEpoch) return FileTimeToSystemTime(&time, out) != 0;
    // Ten million ticks of 100 ns make a second: a time 864000000000 ticks after the epoch gives
    // 86400 seconds, the start of 2 January 1970 in UTC. Fractions of a second are dropped.
    const time_t seconds = time_t((ticks - kUnixEpoch) / 10000000ull);
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return false;
    *out = SYSTEMTIME{WORD(local.tm_year + 1900), WORD(local.tm_mon + 1),
                      WORD(local.tm_wday),        WORD(local.tm_mday),
                      WORD(local.tm_hour),        WORD(local.tm_min),
                      WORD(local.tm_sec),         0};
    return true;
}

PCCERT_CONTEXT CertificateOfText(const char* text) {
    return text && *text ? CertificateFromBase64(text) : nullptr;
}

} // namespace

std::u16string CertNameText(const CERT_NAME_BLOB& name, const char* oid) {
    if (!oid || !*oid) return NameInForm(name, CERT_SIMPLE_NAME_STR);
    const std::u16string all = NameInForm(name, CERT_OID_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG);
    std::u16string key(oid, oid + std::strlen(oid));
    key += u'=';
    // The last occurrence that starts an attribute (at the start or after "; ").
    size_t at = std::u16string::npos;
    for (size_t from = all.size(); from != 0;) {
        size_t found = all.rfind(key, from - 1);
        if (found == std::u16string::npos) break;
        if (found == 0 || (found >= 2 && all.compare(found - 2, 2, u"; ") == 0)) {
            at = found;
            break;
        }
        if (found == 0) break;
        from = found;
    }
    if (at == std::u16string::npos) return {};
    std::u16string value = all.substr(at + key.size());
    // A quoted value may hold semicolons; an unquoted one ends at the next one.
    if (!value.empty() && value[0] == u'"') {
        std::u16string out;
        // Starts behind the opening quote and stops at the closing one. A doubled quote stands for
        // one quote in the value, so "Firm ""A""; Ltd" in its outer quotes becomes Firm "A"; Ltd.
        for (size_t i = 1; i < value.size(); ++i) {
            if (value[i] == u'"') {
                if (i + 1 < value.size() && value[i + 1] == u'"') {
                    out += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            out += value[i];
        }
        return out;
    }
    size_t end = value.find(u';');
    if (end != std::u16string::npos) value.resize(end);
    // Leading blanks are dropped, and a value of blanks alone counts as empty.
    size_t start = value.find_first_not_of(u' ');
    return start == std::u16string::npos ? std::u16string() : value.substr(start);
}

_bstr_t CertificateSubjectName(PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pCertInfo) return _bstr_t(u"");
    return _bstr_t(CertNameText(certificate->pCertInfo->Subject).c_str());
}

std::u16string CertificateDateText(const FILETIME& time, const WCHAR* picture) {
    SYSTEMTIME local{};
    if (!LocalTime(time, &local)) return {};
    // GetDateFormatW accepts a format flag such as DATE_SHORTDATE only without a picture, so
    // exactly one of the two is passed.
    const DWORD flags = picture && *picture ? 0 : DATE_SHORTDATE;
    const WCHAR* used = picture && *picture ? picture : nullptr;
    // As with names, the first call returns the length including the terminating zero, and the
    // second one fills the text. A failure of either gives an empty text.
    int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &local, used, nullptr, 0);
    if (n <= 0) return {};
    std::u16string text(size_t(n), u'\0');
    n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &local, used, text.data(), n);
    text.resize(n > 0 ? size_t(n - 1) : 0);
    return text;
}

std::u16string CertificateSummary(PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pCertInfo) return {};
    const CERT_INFO* info = certificate->pCertInfo;
    std::u16string text = GetUIString("LM_CERT_SUBJECT");
    text += CertNameText(info->Subject, szOID_COMMON_NAME);
    text += GetUIString("LM_CERT_VYSTAVIL");
    text += CertNameText(info->Issuer, szOID_COMMON_NAME);
    // Both times start zeroed, so a date that cannot be converted is shown as zeros.
    SYSTEMTIME from{}, to{};
    LocalTime(info->NotBefore, &from);
    LocalTime(info->NotAfter, &to);
    // The validity as six numbers through the key's format (only %d is understood).
    const int numbers[6] = {from.wDay, from.wMonth, from.wYear, to.wDay, to.wMonth, to.wYear};
    const std::u16string format = GetUIString("LM_CERT_VIEW");
    int next = 0;
    // Numbers are used up in the order day, month, year, first for the start and then for the end.
    // With the format "%d.%d.%d - %d.%d.%d", 5 March 2024 to 5 March 2025 reads "5.3.2024 -
    // 5.3.2025". A seventh "%d" would be copied unchanged, so a translated text cannot read past
    // the array.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd' && next < 6) {
            const std::string number = std::to_string(numbers[next++]);
            text.append(number.begin(), number.end());
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

PCCERT_CONTEXT FindCertificateBySubjectText(HWND, HINSTANCE, const _bstr_t& subject) {
    if (subject.length() == 0) return nullptr;
    HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
    if (!store) return nullptr;
    const std::string text = Utf8Of(std::u16string(static_cast<const WCHAR*>(subject)));
    PCCERT_CONTEXT best = nullptr;
    // Starts below the lowest score of 0, so that a certificate that merely contains the text is
    // still returned when there is nothing better.
    int bestScore = -1;
    PCCERT_CONTEXT context = nullptr;
    // Each call frees the context passed in as the previous one, so the loop needs no release of
    // its own and a certificate worth keeping must be duplicated. Leaving the loop early would
    // require freeing the current context.
    while (
        (context = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                              static_cast<const WCHAR*>(subject), context))) {
        const int score = SubjectScore(context, text);
        // Strictly greater, so among equal scores the first one found stays.
        if (score > bestScore) {
            FreeCertificate(best);
            best = CertDuplicateCertificateContext(context);
            bestScore = score;
        }
    }
    // The certificate keeps what it needs of the store alive.
    CertCloseStore(store, 0);
    return best;
}

PCCERT_CONTEXT FindCertificateBySubject(HWND owner, HINSTANCE module, const WCHAR* subject) {
    // A text that matches nothing gives null here without opening the chooser.
    if (subject && *subject) return FindCertificateBySubjectText(owner, module, _bstr_t(subject));
    // Nothing named: the user picks one, and exactly that one is handed back.
    return ChooseCertificateContext(owner);
}

_bstr_t CertificateToBase64(PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pbCertEncoded || certificate->cbCertEncoded == 0)
        return _bstr_t(u"");
    Base64Coder coder;
    coder.Encode(certificate->pbCertEncoded, certificate->cbCertEncoded);
    const char* text = coder.Text() ? coder.Text() : "";
    // Base64 is plain ASCII, so widening it character by character is exact.
    return _bstr_t(std::u16string(text, text + std::strlen(text)).c_str());
}

PCCERT_CONTEXT CertificateFromBase64(const char* text) {
    if (!text || !*text) return nullptr;
    Base64Coder coder;
    PCCERT_CONTEXT certificate = nullptr;
    // The decoder is handed exactly the decoded bytes.
    if (coder.DecodeText(text) && coder.DataLength() > 0)
        certificate = CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                   coder.Data(), coder.DataLength());
    if (!certificate) ReportCryptoError("Error during CertCreateCertificateContext");
    return certificate;
}

void ViewCertificate(HWND owner, const WCHAR* title, PCCERT_CONTEXT certificate) {
    if (!certificate) return;
    // Loaded at run time, so a system without the library or without this function falls through
    // to the message box. The viewer returns only once its window is closed, so the library can be
    // released right after it.
    if (HMODULE viewer = LoadLibraryW(u"cryptui.dll")) {
        auto view = reinterpret_cast<PFNCRYPTUIDLGVIEWCONTEXT>(
            GetProcAddress(viewer, "CryptUIDlgViewContext"));
        if (view) {
            view(CRYPTUI_CONTEXT_CERTIFICATE, certificate, owner, title, 0, nullptr);
            FreeLibrary(viewer);
            return;
        }
        FreeLibrary(viewer);
    }
    MessageBoxW(owner, CertificateSummary(certificate).c_str(), title, MB_OK);
}

bool CertificateProperty(const char* text, int kind, int attribute, VARIANT* out) {
    // Checked before the text is decoded, so an unknown kind is reported as false even when the
    // text is empty.
    if (kind < 0 || kind > 4) return false;
    PCCERT_CONTEXT certificate = CertificateOfText(text);
    if (!certificate) return true;
    const CERT_INFO* info = certificate->pCertInfo;
    _variant_t value;
    if (kind <= 1) {
        const CERT_NAME_BLOB& name = kind == 0 ? info->Subject : info->Issuer;
        std::u16string result;
        if (attribute < 0) {
            result = CertNameText(name);
        } else {
            const std::string oid = "2.5.4." + std::to_string(attribute == 0 ? 3 : attribute);
            result = CertNameText(name, oid.c_str());
        }
        value = _bstr_t(result.c_str());
    } else if (kind <= 3) {
        const FILETIME& time = kind == 2 ? info->NotBefore : info->NotAfter;
        if (attribute == 0) {
            value = _bstr_t(CertificateDateText(time).c_str());
        } else {
            value.vt = VT_FILETIME;
            value.llVal = 0;
        }
    } else {
        value.vt = VT_I2;
        value.iVal = CertificateIsTimeValid(certificate) ? -1 : 0;
    }
    FreeCertificate(certificate);
    // Detach passes the string to the caller, who must clear it. The old content of out is
    // overwritten without being released, so it must hold nothing that needs clearing. Without
    // out, the value frees itself.
    if (out) *out = value.Detach();
    return true;
}

bool CertificateInfo(const char* text, int kind, const std::u16string& attribute,
                     std::u16string* out) {
    if (kind < 0 || kind > 3) return false;
    PCCERT_CONTEXT certificate = CertificateOfText(text);
    if (!certificate) return true;
    const CERT_INFO* info = certificate->pCertInfo;
    std::u16string result;
    if (kind <= 1) {
        const CERT_NAME_BLOB& name = kind == 0 ? info->Subject : info->Issuer;
        if (attribute.empty())
            result = CertNameText(name, szOID_COMMON_NAME);
        else if (attribute == u"all")
            result = CertNameText(name);
        else
            result = CertNameText(name, Utf8Of(attribute).c_str());
    } else {
        result = CertificateDateText(kind == 2 ? info->NotBefore : info->NotAfter,
                                     attribute.empty() ? nullptr : attribute.c_str());
    }
    FreeCertificate(certificate);
    if (out) *out = result;
    return true;
}

bool CertificateIsTimeValid(PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pCertInfo) return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // Joins the two halves into one 64-bit number, so times compare correctly across a change of
    // the high half. All three times are UTC, so no time zone is involved.
    const auto value = [](const FILETIME& t) {
        return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    if (value(now) == 0) return false;
    return value(now) > value(certificate->pCertInfo->NotBefore) &&
           value(now) < value(certificate->pCertInfo->NotAfter);
}

bool IssuerDiffersFromSubject(PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pCertInfo) return false;
    const CERT_INFO* info = certificate->pCertInfo;
    // The lengths are compared first, so memcmp never reads beyond the shorter name. The
    // comparison is on encoded bytes: the same name in another string encoding counts as
    // different.
    return info->Issuer.cbData != info->Subject.cbData ||
           std::memcmp(info->Issuer.pbData, info->Subject.pbData, info->Subject.cbData) != 0;
}

bool CheckSigningCertificate(HWND owner, PCCERT_CONTEXT certificate) {
    if (!certificate || !certificate->pCertInfo) return false;
    // Validity comes first, so a certificate that fails both checks shows only one message. A null
    // certificate is refused above without any message, since there is no subject to name.
    if (!CertificateIsTimeValid(certificate))
        return Refuse(owner, certificate, "CertificateExpired", "CertificateExpiredTitle");
    if (!IssuerDiffersFromSubject(certificate))
        return Refuse(owner, certificate, "NotUsableCertificate", "NotUsableCertificateTitle");
    return true;
}

void FreeCertificate(PCCERT_CONTEXT certificate) {
    if (certificate) CertFreeCertificateContext(certificate);
}

std::vector<uint8_t> SignTextPkcs7(PCCERT_CONTEXT certificate, const std::u16string& text) {
    const std::string utf8 = Utf8Of(text);
    // The length comes from the string, so the terminating zero is not part of the signed content.
    return SignMessageMd5(certificate, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

std::vector<uint8_t> SignMessageMd5(PCCERT_CONTEXT certificate, const uint8_t* bytes, size_t size) {
    // CryptSignMessage takes lengths as 32-bit numbers, so a larger size is refused instead of
    // being cut.
    if (!certificate || size > 0xFFFFFFFFu) return {};
    CRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.pSigningCert = certificate;
    para.HashAlgorithm.pszObjId = const_cast<LPSTR>(szOID_RSA_MD5);
    PCCERT_CONTEXT included[1] = {certificate};
    para.cMsgCert = 1;
    para.rgpMsgCert = included;
    static const BYTE kNothing = 0;
    // The API gets a real address even for null bytes, paired with a length of 0, so empty content
    // can still be signed.
    const BYTE* parts[1] = {bytes ? bytes : &kNothing};
    DWORD lengths[1] = {DWORD(bytes ? size : 0)};
    DWORD needed = 0;
    // Without an output buffer the call only reports the size needed, which may be more than the
    // finished message takes.
    if (!CryptSignMessage(&para, FALSE, 1, parts, lengths, nullptr, &needed) || needed == 0)
        return {};
    std::vector<uint8_t> message;
    try {
        // Running out of memory is turned into the same empty result as a failed signature, so
        // callers have one case to handle.
        message.resize(needed);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (!CryptSignMessage(&para, FALSE, 1, parts, lengths, message.data(), &needed)) return {};
    // The second call has set the size to the bytes really written, so any surplus of the estimate
    // is cut off.
    message.resize(needed);
    return message;
}

void ReportCryptoError(const char* caption) {
    // Read before anything else, because later calls may replace the thread's error code.
    const DWORD error = GetLastError();
    char text[80];
    // Codes with the top bit set appear as negative decimals: 0x80092004 reads "Error number
    // -2146885628 (hexa: 80092004)". Even the longest text fits well within 80 characters.
    std::snprintf(text, sizeof text, "Error number %d (hexa: %x)", int(error), unsigned(error));
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}
