// The certificate viewer as the core shows it: "cryptui.dll" loaded by name, its dialog
// answered through the dialog hook.
#include "platform/crypt.h"
#include "platform/crypt/tests/testfiles.h"
#include "platform/crypt/viewer/viewer.h"
#include "platform/win32/module.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The hook is handed only the dialog, so what it reads reaches the test body through these
// globals, keyed by control id.
std::map<int, std::u16string> shown;
std::u16string shownTitle;

// Runs in place of a user. The loop relies on the field ids being consecutive, 1001 to 1008, and
// EndDialog is what lets the modal call in the test return.
void ReadAndClose(HWND dialog) {
    for (int id = CRYPTUI_VIEW_SUBJECT; id <= CRYPTUI_VIEW_TRUST; ++id) {
        WCHAR text[512] = {};
        GetDlgItemTextW(dialog, id, text, 512);
        shown[id] = text;
    }
    WCHAR title[128] = {};
    GetWindowTextW(dialog, title, 128);
    shownTitle = title;
    EndDialog(dialog, IDOK);
}

TEST(CertViewer, ShowsTheFieldsOfAFixtureCertificate) {
    // An empty value makes PlatformSystemCaBundle return an empty path, so PlatformTrustAnchors
    // adds nothing to the certificates of "ROOT", whatever bundle the machine has.
    setenv(PLATFORM_ENV_CA_BUNDLE, "", 1);
    testpki::Install("ROOT", "root.pem");
    testpki::Install("CA", "inter.pem");
    HMODULE library = LoadLibraryW(u"cryptui.dll");
    ASSERT_NE(library, nullptr);
    auto view = reinterpret_cast<PFNCRYPTUIDLGVIEWCONTEXT>(
        GetProcAddress(library, "CryptUIDlgViewContext"));
    ASSERT_NE(view, nullptr);
    // Must be in place before the first call of view, which is modal and would otherwise wait for
    // someone to close the dialog.
    PLATFORM_DIALOG_HOOK previous = PlatformSetDialogHook(&ReadAndClose);

    struct Case {
        const char* file;
        const char16_t* usage;
        const char16_t* trust;
    };
    const Case cases[] = {
        {"signer.pem", u"Digital signature, Non-repudiation", u"The certificate is trusted."},
        {"plain.pem", u"Not restricted", u"The certificate is trusted."},
        {"expired.pem", u"Digital signature, Non-repudiation",
         u"The certificate (or one of its issuers) has expired or is not yet valid."},
        {"stranger.pem", u"Digital signature, Non-repudiation",
         u"The certificate's issuer could not be found."},
    };
    for (const Case& c : cases) {
        // Without this, a dialog the hook never saw would be checked against the fields of the
        // previous case.
        shown.clear();
        testfiles::Certificate certificate(c.file);
        ASSERT_TRUE(view(CRYPTUI_CONTEXT_CERTIFICATE, certificate.get(), nullptr,
                         u"Certificate details", 0, nullptr));
        EXPECT_EQ(shownTitle, u"Certificate details");
        // The second letter tells the issuers apart: of the four file names only "stranger.pem"
        // has a 't' there.
        EXPECT_EQ(shown[CRYPTUI_VIEW_ISSUER],
                  u"C=CZ, O=" + std::u16string(c.file[1] == 't'
                                                   ? u"Rogue PKI, CN=Rogue Root CA"
                                                   : u"Test PKI, CN=Test Intermediate CA"))
            << c.file;
        EXPECT_EQ(shown[CRYPTUI_VIEW_KEY_USAGE], c.usage) << c.file;
        EXPECT_EQ(shown[CRYPTUI_VIEW_TRUST], c.trust) << c.file;
        // The thumbprint is the SHA-1 of the certificate as the openssl command gives it.
        std::string output;
        testfiles::Shell("openssl x509 -noout -fingerprint -sha1 -in " +
                             testfiles::Quote(testpki::Get().File(c.file)),
                         &output);
        std::string expected;
        // Keeps the hex digits after the '=' and lowers them, so "AB:0F" and a line end become
        // "ab0f". The viewer's own text loses its spaces below to match.
        for (char ch : output.substr(output.find('=') + 1))
            if (std::isxdigit(static_cast<unsigned char>(ch)))
                expected += static_cast<char>(std::tolower(ch));
        std::string thumbprint;
        for (char16_t ch : shown[CRYPTUI_VIEW_THUMBPRINT])
            if (ch != u' ') thumbprint += static_cast<char>(ch);
        EXPECT_EQ(thumbprint, expected) << c.file;
        EXPECT_FALSE(shown[CRYPTUI_VIEW_SERIAL].empty());
        EXPECT_NE(shown[CRYPTUI_VIEW_VALID_TO].find(u"UTC"), std::u16string::npos);
    }
    testfiles::Certificate signer("signer.pem");
    // The loop never indexes the subject, and operator[] would have inserted it, so a count of 1
    // shows that the hook stored it.
    EXPECT_EQ(shown.count(CRYPTUI_VIEW_SUBJECT), 1u);
    shown.clear();
    // A null title leaves the caption of the template, "Certificate".
    ASSERT_TRUE(view(CRYPTUI_CONTEXT_CERTIFICATE, signer.get(), nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(shown[CRYPTUI_VIEW_SUBJECT], u"C=CZ, O=Test PKI, CN=Form Signer");
    EXPECT_EQ(shownTitle, u"Certificate");
    // The unknown context type is refused before a dialog opens.
    EXPECT_FALSE(view(2, signer.get(), nullptr, nullptr, 0, nullptr));

    PlatformSetDialogHook(previous);
    // Comes after the last use of view, which points into the library.
    FreeLibrary(library);
    unsetenv(PLATFORM_ENV_CA_BUNDLE);
}

} // namespace
