// A test PKI made with the openssl command when a test first asks for it: a root, an
// intermediate, a signer (its key in PKCS#12, certificates encrypted, and a second file
// whose certificates are readable without the password; its key may sign but not
// encipher), an expired signer, a signer under a root that no store trusts, two
// encryption recipients (one for "CA", one for "ROOT"), and users whose certificates
// allow client authentication, e-mail only, or carry no enhanced-key-usage extension. It lives in a
// private folder of the system's temporary folder, shared by the test programs of one run (made
// once under a lock, made afresh when it is older than a few hours). Nothing of it is kept in the
// repository.
#pragma once

#include "platform/crypt/password.h"
#include "platform/win32/paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace testpki {

inline constexpr const char* kPassword = "fixture-pass";
inline constexpr const char* kSignerSubject = "CZ, Test PKI, Form Signer";

struct Pki {
    std::filesystem::path folder;
    std::filesystem::path File(const std::string& name) const { return folder / name; }
};

inline void Run(const std::filesystem::path& folder, const std::string& command) {
    std::string line = "cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("test PKI command failed: " + command);
}

inline void Make(const std::filesystem::path& f) {
    std::ofstream(f / "ca.ext") << "basicConstraints=critical,CA:true\n"
                                   "keyUsage=critical,keyCertSign,cRLSign\n"
                                   "subjectKeyIdentifier=hash\n"
                                   "authorityKeyIdentifier=keyid\n";
    std::ofstream(f / "leaf.ext") << "basicConstraints=CA:false\n"
                                     "keyUsage=critical,digitalSignature,nonRepudiation\n"
                                     "subjectKeyIdentifier=hash\n"
                                     "authorityKeyIdentifier=keyid\n";
    auto root = [&](const std::string& name, const std::string& subject) {
        Run(f, "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                   ".pem -days 3650 -subj '" + subject +
                   "' -addext basicConstraints=critical,CA:true" +
                   " -addext keyUsage=critical,keyCertSign,cRLSign");
    };
    auto issue = [&](const std::string& name, const std::string& subject, const std::string& ca,
                     const std::string& extensions, const std::string& days) {
        Run(f, "openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                   ".csr -subj '" + subject + "'");
        Run(f, "openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca +
                   ".key -CAcreateserial -days " + days + " -extfile " + extensions + " -out " +
                   name + ".pem");
    };
    auto pack = [&](const std::string& name, const std::string& chain, const std::string& extra) {
        Run(f, "openssl pkcs12 -export -inkey " + name + ".key -in " + name + ".pem -certfile " +
                   chain + ".pem -passout pass:" + kPassword + " " + extra + " -out " + name +
                   (extra.empty() ? "" : "-open") + ".p12");
    };
    std::ofstream(f / "recipient.ext") << "basicConstraints=CA:false\n"
                                          "keyUsage=critical,keyEncipherment,dataEncipherment\n";
    std::ofstream(f / "client.ext") << "basicConstraints=CA:false\n"
                                       "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=clientAuth\n";
    std::ofstream(f / "email.ext") << "basicConstraints=CA:false\n"
                                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                      "extendedKeyUsage=emailProtection\n";
    std::ofstream(f / "plain.ext") << "basicConstraints=CA:false\n";
    root("root", "/C=CZ/O=Test PKI/CN=Test Root CA");
    issue("inter", "/C=CZ/O=Test PKI/CN=Test Intermediate CA", "root", "ca.ext", "3650");
    issue("signer", "/C=CZ/O=Test PKI/CN=Form Signer", "inter", "leaf.ext", "365");
    issue("expired", "/C=CZ/O=Test PKI/CN=Expired Signer", "inter", "leaf.ext", "-1");
    root("rogue", "/C=CZ/O=Rogue PKI/CN=Rogue Root CA");
    issue("stranger", "/C=CZ/O=Rogue PKI/CN=Stranger Signer", "rogue", "leaf.ext", "365");
    issue("recipient", "/C=CZ/O=Test PKI/CN=Service Recipient", "inter", "recipient.ext", "365");
    issue("rootrecipient", "/C=CZ/O=Test PKI/CN=Anchor Recipient", "inter", "recipient.ext", "365");
    issue("client", "/C=CZ/O=Test PKI/CN=Client User", "inter", "client.ext", "365");
    issue("mailer", "/C=CZ/O=Test PKI/CN=Mail User", "inter", "email.ext", "365");
    issue("plain", "/C=CZ/O=Test PKI/CN=Plain User", "inter", "plain.ext", "365");
    for (const char* user : {"client", "mailer", "plain"})
        pack(user, "inter", "-certpbe NONE");
    pack("signer", "inter", "");
    pack("signer", "inter", "-certpbe NONE");
    pack("expired", "inter", "");
    pack("stranger", "rogue", "");
    // A certificate file with both CA certificates, and the signer's chain.
    Run(f, "cat inter.pem root.pem > chain.pem");
}

// The PKI, made on first use (or taken over from another test program of the run).
inline const Pki& Get() {
    static const Pki pki = [] {
        namespace fs = std::filesystem;
        Pki made;
        // In the system's temporary folder: each test's own (TMPDIR) goes when it ends.
        const char* system = std::getenv("PENNET_TEST_SYSTEM_TMPDIR");
        const fs::path base =
            system != nullptr && *system ? fs::path(system) : fs::temp_directory_path();
        made.folder = base / ("pennet-test-pki-" + std::to_string(getuid()) + "-v2");
        int lock =
            open((made.folder.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock the test PKI folder");
        fs::path marker = made.folder / "complete";
        std::error_code error;
        auto age = fs::file_time_type::clock::now() - fs::last_write_time(marker, error);
        if (error || age > std::chrono::hours(6)) {
            fs::remove_all(made.folder, error);
            fs::create_directories(made.folder);
            fs::permissions(made.folder, fs::perms::owner_all, fs::perm_options::replace);
            Make(made.folder);
            std::ofstream(marker) << "made\n";
        }
        close(lock);
        return made;
    }();
    return pki;
}

// Copies a file of the PKI into a store of the current test's certificate-store root.
inline void Install(const std::string& store, const std::string& file,
                    const std::string& as = std::string()) {
    std::filesystem::path folder = std::filesystem::path(PlatformCertStoreRoot()) / store;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Get().File(file), folder / (as.empty() ? file : as),
                               std::filesystem::copy_options::overwrite_existing);
}

// The usual set-up: the root trusted, the intermediate known, the signer's PKCS#12 in "MY".
inline void InstallStandard() {
    Install("ROOT", "root.pem");
    Install("CA", "inter.pem");
    Install("MY", "signer.p12");
}

// Password hooks for the tests.
inline int& PasswordAsks() {
    static int asks = 0;
    return asks;
}

inline BOOL GivePassword(LPCWSTR, DWORD, LPWSTR buffer, DWORD size) {
    ++PasswordAsks();
    std::u16string text(kPassword, kPassword + std::char_traits<char>::length(kPassword));
    if (size <= text.size()) return FALSE;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return TRUE;
}

inline BOOL GiveWrongPassword(LPCWSTR, DWORD, LPWSTR buffer, DWORD size) {
    ++PasswordAsks();
    if (size < 6) return FALSE;
    std::copy_n(u"wrong", 6, buffer);
    return TRUE;
}

inline BOOL Decline(LPCWSTR, DWORD, LPWSTR, DWORD) {
    ++PasswordAsks();
    return FALSE;
}

// Sets an environment variable for the life of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) previous_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, previous_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string previous_;
    bool had_ = false;
};

// Installs a password hook for the life of a test.
class PasswordHook {
public:
    explicit PasswordHook(PLATFORM_CERT_PASSWORD_HOOK hook)
        : previous_(PlatformSetCertPasswordHook(hook)) {
        PasswordAsks() = 0;
    }
    ~PasswordHook() { PlatformSetCertPasswordHook(previous_); }

private:
    PLATFORM_CERT_PASSWORD_HOOK previous_;
};

} // namespace testpki
