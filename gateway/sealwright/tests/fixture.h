// What the Sealwright tests share: the envelope the core builds, signing and verifying
// texts, and a fixture with a log, the standard test PKI and the xmlsec1 command.
#pragma once

#include "gateway/sealwright/sealwright.h"
#include "platform/crypt/tests/testpki.h"

#include <libxml/xmlmemory.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace sealwright_test {

namespace fs = std::filesystem;
using testpki::kSignerSubject;

const char kDsig[] = "http://www.w3.org/2000/09/xmldsig#";

// A signature envelope around the content, as the core builds it before signing.
inline std::string Envelope(const std::string& content, const std::string& id = "_4711",
                            const std::string& uri = "") {
    // By default the reference is "#_4711" and the Object has Id "_4711", so they match. Passing
    // uri changes only the reference, which lets a test point it elsewhere; an empty uri means the
    // default, not a reference to the whole document. DigestValue and SignatureValue are empty for
    // signing to fill. The content is inserted without escaping, so it must be well-formed XML.
    return std::string("<?xml version='1.0' encoding='UTF-8'?>\n") +
           "<dsig:Signature xmlns:dsig='" + kDsig + "'>" +
           "<dsig:SignedInfo>"
           "<dsig:CanonicalizationMethod Algorithm='http://www.w3.org/2001/10/xml-exc-c14n#'/>"
           "<dsig:SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#rsa-sha1'/>"
           "<dsig:Reference URI='" +
           (uri.empty() ? "#" + id : uri) +
           "'><dsig:Transforms><dsig:Transform "
           "Algorithm='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'/></dsig:Transforms>"
           "<dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
           "<dsig:DigestValue></dsig:DigestValue></dsig:Reference></dsig:SignedInfo>"
           "<dsig:SignatureValue></dsig:SignatureValue>"
           "<dsig:KeyInfo><dsig:X509Data><dsig:X509Certificate></dsig:X509Certificate>"
           "</dsig:X509Data></dsig:KeyInfo>"
           "<dsig:Object Id='" +
           id + "' MimeType='text/xml'>" + content + "</dsig:Object></dsig:Signature>";
}

// The accented letters take two bytes each in UTF-8, so lengths passed to the entries must be
// counted in bytes, not characters.
const char kForm[] = "<form xmlns='urn:test:form'><field name='amount'>1250</field>"
                     "<field name='payer'>Jana Nováková</field></form>";

// Signs text in memory; the signed text, or empty on failure.
inline std::string SignText(const std::string& text, const char* subject = kSignerSubject,
                            int* result = nullptr) {
    char* out = nullptr;
    int length = 0;
    // Passing the address of length selects the memory form of sign. The text must not be empty,
    // since a length of 0 makes sign read its first argument as a file name.
    int code = sign(text.data(), static_cast<int>(text.size()), subject, &out, &length);
    if (result) *result = code;
    if (code != 0) return {};
    // Copied with its explicit length, then released with xmlFree because libxml2 allocated it.
    std::string signedText(out, length);
    xmlFree(out);
    return signedText;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The subjects' common names of the certificates that a signed text carries, in order.
inline std::vector<std::string> CarriedCertificates(const std::string& text) {
    std::vector<std::string> names;
    const std::string open = "<dsig:X509Certificate>", close = "</dsig:X509Certificate>";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        std::string base64 = text.substr(at + open.size(), text.find(close, at) - at - open.size());
        // EVP_DecodeBlock does not accept line breaks inside the text, so they are removed first.
        base64.erase(std::remove(base64.begin(), base64.end(), '\n'), base64.end());
        std::vector<unsigned char> der(base64.size());
        // The returned length counts padding as bytes: 8 characters ending in "==" give 6,
        // although only 4 are data. The extra zeros do no harm, since d2i_X509 stops at the end of
        // the DER structure.
        int length =
            EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                            static_cast<int>(base64.size()));
        const unsigned char* in = der.data();
        X509* x509 = length > 0 ? d2i_X509(nullptr, &in, length) : nullptr;
        // Starts out empty, so a certificate that cannot be read still adds an empty name and the
        // positions in the result match the elements.
        char name[256] = {};
        if (x509)
            X509_NAME_get_text_by_NID(X509_get_subject_name(x509), NID_commonName, name,
                                      sizeof name);
        X509_free(x509);
        names.push_back(name);
    }
    return names;
}

// verifyAll takes no length and tells XML from a file name by the leading "<", so the text must
// begin with it, without white space before.
inline int VerifyAllText(const std::string& text) {
    return verifyAll(text.c_str(), nullptr);
}
inline int VerifyText(const std::string& text) {
    return verify(text.data(), static_cast<int>(text.size()));
}

// Gives each test a state folder, an existing log and the installed test PKI, so that a test can
// check both an entry's result and the reason it logged.
class Sealwright : public ::testing::Test {
protected:
    // The log's folder must exist before the file is created in it, and the file before any entry
    // runs, because the library does not create a missing log.
    void SetUp() override {
        folder_ = fs::path(PlatformSettingsRoot());
        fs::create_directories(folder_ / "state" / "pennet");
        setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
        std::ofstream touch(LogFile()); // the log exists, so lines are appended
        testpki::InstallStandard();
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    // Every file under the test's folder and the certificate stores.
    std::set<std::string> Files() const {
        // The set is sorted and free of duplicates, so snapshots taken before and after a call can
        // be compared directly to show that nothing was written. Subfolders are listed too.
        std::set<std::string> files;
        for (const fs::path& root : {folder_, fs::path(PlatformCertStoreRoot())})
            for (auto& entry : fs::recursive_directory_iterator(root))
                files.insert(entry.path().string());
        return files;
    }
    fs::path LogFile() const { return folder_ / "state" / "pennet" / "xmlsig.log"; }
    std::string Log() const { return ReadFile(LogFile()); }
    fs::path Write(const std::string& name, const std::string& text) const {
        fs::path path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the file is complete when
        // its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs the xmlsec1 command; its exit status.
    int Xmlsec(const std::string& arguments) const {
        // Runs in the test PKI's folder, so the arguments can name its files without a path. The
        // command's output is discarded.
        std::string command = "cd '" + testpki::Get().folder.string() + "' && xmlsec1 " +
                              arguments + " >/dev/null 2>&1";
        // The value is what std::system returns: 0 means success, while on Linux an exit code of 1
        // arrives as 256, so tests should compare with 0.
        return std::system(command.c_str());
    }

    fs::path folder_;
    // As a member it is in place before SetUp installs the PKI and stays until after TearDown.
    testpki::PasswordHook hook_{testpki::GivePassword};
};

} // namespace sealwright_test
