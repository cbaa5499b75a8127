// The certificate viewer library (viewer.h).
#include "platform/crypt/viewer/viewer.h"

#include "platform/crypt.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/module.h"
#include "platform/win32/user.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace {

// Positions are in dialog units. Fields end at 80 + 240 = 320, the right edge of the OK button,
// and the last row, 7, puts its field at 7 + 7 * 16 = 119, above the button at 140.
constexpr short kLabelWidth = 70, kFieldX = 80, kFieldWidth = 240, kRow = 16;

// Expands to two items, a label and its read-only field. The label sits 2 units lower to line up
// with the text inside the border, and shares the id 0xFFFF with the other labels since nothing
// looks it up.
#define VIEWER_ROW(label, id, row)                                                                 \
    {u"STATIC",   label, 0xFFFF, SS_LEFT | WS_VISIBLE, 0, 7, static_cast<short>(9 + (row)*kRow),   \
     kLabelWidth, 8},                                                                              \
    {                                                                                              \
        u"EDIT", u"", id,                                                                          \
            ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0,       \
            kFieldX, static_cast<short>(7 + (row)*kRow), kFieldWidth, 12                           \
    }

const PLATFORM_DIALOG_ITEM kItems[] = {
    VIEWER_ROW(u"Subject:", CRYPTUI_VIEW_SUBJECT, 0),
    VIEWER_ROW(u"Issuer:", CRYPTUI_VIEW_ISSUER, 1),
    VIEWER_ROW(u"Valid from:", CRYPTUI_VIEW_VALID_FROM, 2),
    VIEWER_ROW(u"Valid to:", CRYPTUI_VIEW_VALID_TO, 3),
    VIEWER_ROW(u"Serial number:", CRYPTUI_VIEW_SERIAL, 4),
    VIEWER_ROW(u"Thumbprint (SHA-1):", CRYPTUI_VIEW_THUMBPRINT, 5),
    VIEWER_ROW(u"Key usage:", CRYPTUI_VIEW_KEY_USAGE, 6),
    VIEWER_ROW(u"Trust:", CRYPTUI_VIEW_TRUST, 7),
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 270, 140, 50, 14},
};

// Shared by all calls and therefore constant; a call that needs another caption changes a copy.
// The item count follows the array, but a further row also needs more height and a lower button.
const PLATFORM_DIALOG_TEMPLATE kTemplate = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                            0,
                                            0,
                                            0,
                                            328,
                                            162,
                                            u"Certificate",
                                            8,
                                            u"MS Shell Dlg",
                                            kItems,
                                            static_cast<int>(sizeof kItems / sizeof kItems[0])};

// Writes two digits per byte with a space between bytes. The serial number is stored
// little-endian, so it is read from the end: the bytes 01 ab come out reversed as "ab 01". No
// bytes give an empty text.
std::u16string Hex(const BYTE* bytes, DWORD size, bool reversed) {
    static const char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    for (DWORD i = 0; i < size; ++i) {
        BYTE b = bytes[reversed ? size - 1 - i : i];
        if (!text.empty()) text += u' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::u16string Name(CERT_NAME_BLOB& name) {
    // The first call only asks for the length, which includes the closing null: "CN=A" gives 5,
    // and the text is cut back to 4 after the second call. The check for zero keeps size - 1 from
    // wrapping around.
    DWORD size = CertNameToStrW(X509_ASN_ENCODING, &name, CERT_X500_NAME_STR, nullptr, 0);
    std::u16string text(size, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, &name, CERT_X500_NAME_STR, text.data(), size);
    text.resize(size ? size - 1 : 0);
    return text;
}

std::u16string Date(const FILETIME& time) {
    // The high half is widened before the shift, as moving a 32-bit value by 32 bits is undefined.
    // The difference is signed, so times before 1970 become negative seconds.
    int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                         time.dwLowDateTime);
    QDateTime date =
        QDateTime::fromSecsSinceEpoch((ticks - 116444736000000000LL) / 10000000LL, Qt::UTC);
    return date.toString(u"yyyy-MM-dd HH:mm:ss 'UTC'").toStdU16String();
}

std::u16string Thumbprint(PCCERT_CONTEXT certificate) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[20];
    DWORD size = sizeof digest;
    // Each step needs the one before it, and the chain stops at the first failure. Handles not yet
    // created are still 0, so the cleanup below releases just what exists, the hash before its
    // provider.
    bool ok =
        CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
        CryptHashData(hash, certificate->pbCertEncoded, certificate->cbCertEncoded, 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
    // A failure leaves the field empty instead of showing an unfilled digest.
    return ok ? Hex(digest, size, false) : std::u16string();
}

std::u16string KeyUsage(PCCERT_CONTEXT certificate) {
    BYTE bits[2] = {};
    // FALSE is what a certificate without the key usage extension gives. That differs from "None"
    // at the end, where usages were returned but none of the table's bits is set.
    if (!CertGetIntendedKeyUsage(X509_ASN_ENCODING, certificate->pCertInfo, bits, sizeof bits))
        return u"Not restricted";
    // The table order is the order of the text. Decipher only lies in the second byte, hence the
    // byte index. With the first two bits set, the result is "Digital signature, Non-repudiation".
    static const struct {
        int byte;
        BYTE bit;
        const char16_t* name;
    } kUsages[] = {
        {0, CERT_DIGITAL_SIGNATURE_KEY_USAGE, u"Digital signature"},
        {0, CERT_NON_REPUDIATION_KEY_USAGE, u"Non-repudiation"},
        {0, CERT_KEY_ENCIPHERMENT_KEY_USAGE, u"Key encipherment"},
        {0, CERT_DATA_ENCIPHERMENT_KEY_USAGE, u"Data encipherment"},
        {0, CERT_KEY_AGREEMENT_KEY_USAGE, u"Key agreement"},
        {0, CERT_KEY_CERT_SIGN_KEY_USAGE, u"Certificate signing"},
        {0, CERT_CRL_SIGN_KEY_USAGE, u"CRL signing"},
        {0, CERT_ENCIPHER_ONLY_KEY_USAGE, u"Encipher only"},
        {1, CERT_DECIPHER_ONLY_KEY_USAGE, u"Decipher only"},
    };
    std::u16string text;
    for (const auto& usage : kUsages) {
        if (!(bits[usage.byte] & usage.bit)) continue;
        if (!text.empty()) text += u", ";
        text += usage.name;
    }
    return text.empty() ? u"None" : text;
}

std::u16string Trust(PCCERT_CONTEXT certificate) {
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // The null time means now, so an expired certificate is judged by the current clock. On this
    // failure there is no chain to free.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &para, 0, nullptr, &chain))
        return u"The trust in this certificate could not be checked.";
    CERT_CHAIN_POLICY_PARA policy{sizeof policy, 0, nullptr};
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &policy, &status);
    // The verdict is already in the local status, so the chain can go before the switch reads it.
    CertFreeCertificateChain(chain);
    // The error field is unsigned while these codes have the top bit set; casting both sides to
    // LONG makes them compare alike.
    switch (static_cast<LONG>(status.dwError)) {
    case 0:
        return u"The certificate is trusted.";
    case static_cast<LONG>(CERT_E_EXPIRED):
        return u"The certificate (or one of its issuers) has expired or is not yet valid.";
    case static_cast<LONG>(CERT_E_UNTRUSTEDROOT):
        return u"The certificate's root certification authority is not trusted.";
    case static_cast<LONG>(CERT_E_CHAINING):
        return u"The certificate's issuer could not be found.";
    case static_cast<LONG>(TRUST_E_CERT_SIGNATURE):
        return u"The certificate's signature is not valid.";
    // Catches the policy errors without a text of their own, so that an unknown code is never
    // shown as trusted.
    default:
        return u"The certificate is not valid.";
    }
}

INT_PTR CALLBACK ViewerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The pointer that CryptUIDlgViewContext passed through the dialog call. It is borrowed
        // and used only during this message.
        auto certificate = reinterpret_cast<PCCERT_CONTEXT>(lParam);
        CERT_INFO* info = certificate->pCertInfo;
        // All texts, including the chain check, are worked out before the first field is set. The
        // array owns the strings while the loop passes their pointers on.
        const std::pair<int, std::u16string> fields[] = {
            {CRYPTUI_VIEW_SUBJECT, Name(info->Subject)},
            {CRYPTUI_VIEW_ISSUER, Name(info->Issuer)},
            {CRYPTUI_VIEW_VALID_FROM, Date(info->NotBefore)},
            {CRYPTUI_VIEW_VALID_TO, Date(info->NotAfter)},
            {CRYPTUI_VIEW_SERIAL, Hex(info->SerialNumber.pbData, info->SerialNumber.cbData, true)},
            {CRYPTUI_VIEW_THUMBPRINT, Thumbprint(certificate)},
            {CRYPTUI_VIEW_KEY_USAGE, KeyUsage(certificate)},
            {CRYPTUI_VIEW_TRUST, Trust(certificate)},
        };
        for (const auto& field : fields)
            SetDlgItemTextW(dialog, field.first, field.second.c_str());
        // TRUE leaves the choice of the first focus to the dialog manager.
        return TRUE;
    }
    case WM_COMMAND:
        // The template has no Cancel button; IDCANCEL is what a Win32 dialog sends for Escape or
        // the close box.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

// Validates the arguments, then runs the dialog modally, with ViewerProc filling it from the
// context. The caller must keep the context alive until this returns.
extern "C" DLLEXPORT BOOL WINAPI CryptUIDlgViewContext(DWORD dwContextType, const void* pvContext,
                                                       HWND hwnd, LPCWSTR pwszTitle, DWORD, void*) {
    if (dwContextType != CRYPTUI_CONTEXT_CERTIFICATE || !pvContext) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The copy is shallow: the caption points at the caller's title, which has to last only for
    // the modal call. A null or empty title keeps the default.
    PLATFORM_DIALOG_TEMPLATE dialog = kTemplate;
    if (pwszTitle && *pwszTitle) dialog.caption = pwszTitle;
    INT_PTR result = DialogBoxIndirectParamW(PlatformCurrentModule(), &dialog, hwnd, &ViewerProc,
                                             reinterpret_cast<LPARAM>(pvContext));
    // -1 means the dialog could not be created. Closing it by OK or by cancel both count as
    // success.
    return result == -1 ? FALSE : TRUE;
}
