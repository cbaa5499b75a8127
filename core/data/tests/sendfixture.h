// What the tests of certificates, the transport and the sends share: the test PKI in the
// per-test certificate stores, messages signed with the openssl command, loopback HTTP and
// HTTPS servers (the HTTPS server's certificate trusted through the "ROOT" store), and a
// message-box hook that records what was asked.
#pragma once

#include "platform/crypt.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32.h"
#include "platform/win32/ctl_views.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sendtest {

inline std::filesystem::path Scratch(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("sendtest-" + std::to_string(::getpid()) + "-" + std::string(info ? info->name() : "x"));
    std::filesystem::create_directories(folder);
    return folder / name;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline int Shell(const std::string& command, std::string* output = nullptr) {
    const std::filesystem::path log = Scratch("shell.log");
    const int code = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
    if (output) *output = ReadFile(log);
    return code;
}

inline std::string Pki(const std::string& name) {
    return testpki::Get().File(name).string();
}

// A PKCS#7 signed message over the content made by the openssl command: the signer's key
// and certificate from the test PKI ("signer", "stranger"), the digest named ("md5",
// "sha1", "sha256"), content attached, the signer's certificate and its issuer included.
inline std::string SignedByOpenssl(const std::string& content, const std::string& signer,
                                   const std::string& digest) {
    const std::filesystem::path in = Scratch("content.bin");
    const std::filesystem::path out = Scratch("signed.p7");
    WriteFile(in, content);
    const std::string issuer = signer == "stranger" ? "rogue.pem" : "inter.pem";
    std::string log;
    const int code = Shell(
        "openssl cms -sign -binary -nodetach -noattr -nosmimecap -md " + digest + " -signer " +
            Pki(signer + ".pem") + " -inkey " + Pki(signer + ".key") + " -certfile " + Pki(issuer) +
            " -outform DER -in '" + in.string() + "' -out '" + out.string() + "'",
        &log);
    EXPECT_EQ(code, 0) << log;
    return ReadFile(out);
}

// The same message with its digest algorithm named MD2 (same OID length as MD5).
inline std::string WithMd2Digest(std::string message) {
    const std::string md5("\x2a\x86\x48\x86\xf7\x0d\x02\x05", 8);
    const std::string md2("\x2a\x86\x48\x86\xf7\x0d\x02\x02", 8);
    for (size_t at = message.find(md5); at != std::string::npos; at = message.find(md5, at))
        message.replace(at, md5.size(), md2);
    return message;
}

// The transport goes straight to the loopback servers, whatever proxy the environment
// names.
inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(name);
}

// The SOAP templates of a form's parameters: the request wraps the data in an envelope,
// the response takes the reply's status and message.
inline constexpr char kSoapTemplates[] =
    "<fm:template name='soaprequest'><xsl:stylesheet version='1.0' "
    "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template match='/'>"
    "<Envelope><Body><xsl:copy-of select='/*'/></Body></Envelope>"
    "</xsl:template></xsl:stylesheet></fm:template>"
    "<fm:template name='soapresponse'><xsl:stylesheet version='1.0' "
    "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template match='/'>"
    "<out><status><xsl:value-of select='//status'/></status>"
    "<message><xsl:value-of select='//message'/></message></out>"
    "</xsl:template></xsl:stylesheet></fm:template>";

// A loopback HTTPS certificate for 127.0.0.1 put into the "ROOT" store, so that Hopwire
// trusts the server without asking.
inline std::shared_ptr<loopback::Certificate> TrustedServerCertificate() {
    auto certificate = loopback::SelfSigned("127.0.0.1");
    const std::filesystem::path folder = std::filesystem::path(PlatformCertStoreRoot()) / "ROOT";
    std::filesystem::create_directories(folder);
    FILE* file = std::fopen((folder / "loopback.pem").c_str(), "w");
    PEM_write_X509(file, certificate->x509);
    std::fclose(file);
    return certificate;
}

// Message boxes answered without a person, each recorded as "caption|text".
struct MessageBoxes {
    static std::vector<std::string>& Seen() {
        static std::vector<std::string> seen;
        return seen;
    }
    static int& Answer() {
        static int answer = IDOK;
        return answer;
    }
    static std::string Utf8(LPCWSTR text) {
        std::string out;
        if (!text) return out;
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        out.resize(size_t(n > 0 ? n - 1 : 0));
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
        return out;
    }
    static int Record(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
        Seen().push_back(Utf8(caption) + "|" + Utf8(text));
        return Answer();
    }
    MessageBoxes() : previous_(PlatformSetMessageBoxHook(Record)) {
        Seen().clear();
        Answer() = IDOK;
    }
    ~MessageBoxes() { PlatformSetMessageBoxHook(previous_); }
    PLATFORM_MESSAGEBOX_HOOK previous_;
};

// Selects the row of a certificate dialog's list (1004) whose first column is `name` and
// presses OK.
inline void PickCertificateNamed(HWND dialog, const std::u16string& name) {
    HWND list = GetDlgItem(dialog, 1004);
    const int rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        WCHAR text[128] = {};
        LVITEMW cell{};
        cell.pszText = text;
        cell.cchTextMax = 128;
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
        if (std::u16string(text) != name) continue;
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
    }
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// The dialog hook that picks the test PKI's signer in a certificate dialog and presses OK.
inline void PickFormSigner(HWND dialog) {
    PickCertificateNamed(dialog, u"Form Signer");
}

// The bytes as a VARIANT holding a byte array (the caller clears it).
inline VARIANT ByteArray(const std::string& bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    void* data = nullptr;
    if (SafeArrayAccessData(array, &data) == S_OK) {
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array;
    return value;
}

} // namespace sendtest
