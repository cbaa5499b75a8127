// Documents read from https locations trust what the rest of the platform trusts, a
// secure read is never redirected to plain HTTP, and the folder rule of style sheets is
// open to callers that confine reads of their own.
#include "platform/inet/tests/servers/loopback.h"
#include "platform/msxml/limits.h"
#include "platform/msxml/tests/test_util.h"
#include "platform/win32/paths.h"

#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>

using namespace msxml_test;

namespace {

// Returns whether the load succeeded and writes the name of the root element to root. After a
// failed load root keeps its old value.
bool LoadFrom(const std::string& url, std::string* root) {
    Doc doc = NewDoc();
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(_variant_t(url.c_str()), &ok);
    IXMLDOMElement* element = nullptr;
    if (ok != VARIANT_FALSE && doc->get_documentElement(&element) == S_OK && element) {
        BSTR name = nullptr;
        element->get_nodeName(&name);
        *root = S(name);
        // get_documentElement hands over a reference and this is a plain pointer, so it has to be
        // released by hand.
        element->Release();
    }
    return ok != VARIANT_FALSE;
}

// Writes the certificate as PEM into the ROOT folder of the platform's certificate store. The file
// name is fixed, so a later call replaces the certificate of an earlier one. The file is not
// removed when the test ends.
void TrustInRootStore(X509* certificate) {
    std::filesystem::path root = std::filesystem::path(PlatformCertStoreRoot()) / "ROOT";
    std::filesystem::create_directories(root);
    FILE* out = std::fopen((root / "server.pem").c_str(), "w");
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, certificate);
    std::fclose(out);
}

} // namespace

TEST(NetworkRead, HttpsTrustsTheRootStore) {
    auto certificate = loopback::SelfSigned("127.0.0.1");
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", "<trusted/>"); },
        certificate);
    std::string root;
    // This load has to come before the certificate is stored. The same server and address then
    // work afterwards, so trust is the only thing that changed, and the new root must be picked up
    // within the running process.
    EXPECT_FALSE(LoadFrom(server.Url("/a.xml"), &root)) << "not trusted yet";
    TrustInRootStore(certificate->x509);
    ASSERT_TRUE(LoadFrom(server.Url("/a.xml"), &root));
    EXPECT_EQ(root, "trusted");
}

TEST(NetworkRead, SecureReadsAreNotRedirectedToPlainHttp) {
    loopback::HttpServer plain(
        [](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", "<plain/>"); });
    auto certificate = loopback::SelfSigned("127.0.0.1");
    // The certificate is trusted first, so that the failure below comes from the redirect and not
    // from the secure connection.
    TrustInRootStore(certificate->x509);
    // The handler refers to plain, which is declared earlier and so outlives this server.
    loopback::HttpServer secure(
        [&](const loopback::HttpRequest& request) {
            if (request.target == "/down")
                return loopback::Respond(302, "Found", "", "Location: " + plain.Url("/x") + "\r\n");
            return loopback::Respond(302, "Found", "", "Location: /end\r\n");
        },
        certificate);
    std::string root;
    EXPECT_FALSE(LoadFrom(secure.Url("/down"), &root));
    // A failed load alone could also mean that the plain answer was fetched and then dropped. The
    // empty request list shows that the plain server was never asked.
    EXPECT_TRUE(plain.Requests().empty());
}

TEST(NetworkRead, FolderRuleFollowsLinks) {
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's folders.
    fs::path base = fs::temp_directory_path() / ("folder-rule-" + std::to_string(::getpid()));
    fs::create_directories(base / "form" / "sub");
    fs::create_directories(base / "other");
    for (const char* name : {"form/a.xsl", "form/sub/b.xsl", "other/c.xsl"})
        std::fclose(std::fopen((base / name).c_str(), "w"));
    fs::create_symlink(base / "other" / "c.xsl", base / "form" / "link.xsl");
    // The folder is passed with its closing slash.
    const std::string folder = (base / "form").string() + "/";
    struct Case {
        std::string location;
        bool inside;
    } cases[] = {
        {(base / "form/a.xsl").string(), true},
        {"file://" + (base / "form/sub/b.xsl").string(), true},
        {(base / "form/../other/c.xsl").string(), false},
        {(base / "form/link.xsl").string(), false},
        {"/etc/passwd", false},
        {"https://127.0.0.1/a.xsl", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlLocationInsideFolder(folder, c.location), c.inside) << c.location;
    EXPECT_FALSE(XmlLocationInsideFolder("", (base / "form/a.xsl").string()));
    fs::remove_all(base);
}
