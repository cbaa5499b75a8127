/*
 * Exercises PostToUrl and VerifySignedReply directly, with no form in between, so the raw result,
 * reply text, status text and signature flags can be seen. Post fills a Posted with marker values,
 * passes its fields as outputs and returns it; a marker that survives proves that the field was
 * not written. The library folder and the receive time-out hold for the whole process, so the
 * fixture puts them back after each test.
 */
#include "core/data/certificates.h"
#include "core/data/submission.h"
#include "core/data/tests/sendfixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using sendtest::SignedByOpenssl;

// The starting values are markers: 7 and "(untouched)" are not results the tests expect from a
// call, so finding them afterwards means nothing was stored.
struct Posted {
    HRESULT result = E_UNEXPECTED;
    std::u16string reply = u"(untouched)";
    // Goes in as the caller's label and is replaced only when a signed reply verifies, then by the
    // signer's name.
    std::u16string status = u"HTTP send PKCS7 sign";
    BYTE replySigned = 7;
    BYTE signatureValid = 7;
};

// Takes the body with its size, so control bytes pass through unchanged. With flags false both
// flag pointers are null. Addresses are widened byte by byte and must be ASCII.
Posted Post(const std::string& url, const std::string& body, const std::u16string& proxy = u"",
            bool flags = true) {
    Posted p;
    const std::u16string wideUrl(url.begin(), url.end());
    p.result = PostToUrl(nullptr, wideUrl, u"", u"", proxy, u"", u"",
                         reinterpret_cast<const BYTE*>(body.data()), DWORD(body.size()), &p.reply,
                         &p.status, u"", flags ? &p.replySigned : nullptr,
                         flags ? &p.signatureValid : nullptr);
    return p;
}

std::string Utf8(const std::u16string& text) {
    return sendtest::MessageBoxes::Utf8(text.c_str());
}

class Transport : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy inherited from the environment would draw the loopback requests away from the
        // test servers.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        testpki::InstallStandard();
    }
    void TearDown() override {
        SetTransferLibraryFolder(u"");
        DWORD standard = 30000;
        // The null handle addresses the process-wide default; without this, the one second set by
        // the stalled-server test would apply to later tests.
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &standard, sizeof standard);
    }
};

} // namespace

TEST_F(Transport, AUtf8ReplyIsTheTextAndTheServerSeesExactlyTheBody) {
    loopback::HttpServer server([](const loopback::HttpRequest& r) {
        return loopback::Respond(200, "OK", "p\xc5\x99ijato " + std::to_string(r.body.size()));
    });
    // The 19 bytes are 6 for the opening tag, 2 for the letter, 4 control bytes and 7 for the
    // closing tag. The reply repeats that number, and a converted line end would change it.
    const std::string body("<data>\xc4\x8d\t\r\n\x01</data>", 19);
    Posted p = Post(server.Url("/form"), body);
    EXPECT_EQ(p.result, S_OK);
    EXPECT_EQ(p.reply, u"p\u0159ijato 19");
    EXPECT_EQ(p.status, u"HTTP send PKCS7 sign") << "a plain reply names no signer";
    EXPECT_EQ(p.replySigned, 7) << "a plain reply writes no flag";
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "POST");
    EXPECT_EQ(server.Requests()[0].body, body);
}

namespace {

// The signer and digest names go to OpenSSL, md2 alters the finished message afterwards, and
// verified is the expected verdict.
struct SignedReplyCase {
    const char* name;
    const char* signer;
    const char* digest;
    bool md2;
    bool verified;
};

class SignedReplies : public Transport, public ::testing::WithParamInterface<SignedReplyCase> {};

} // namespace

TEST_P(SignedReplies, CountAsSignedOnlyWhenSignatureDigestAndSignerCheckOut) {
    const SignedReplyCase& c = GetParam();
    std::string message = SignedByOpenssl("<answer>accepted \xc4\x8d</answer>", c.signer, c.digest);
    if (c.md2) message = sendtest::WithMd2Digest(message);
    loopback::HttpServer server(
        [&](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", message); },
        sendtest::TrustedServerCertificate());
    Posted p = Post(server.Url("/form"), "<data/>");
    // The post itself succeeds even when the signature does not check out; callers must look at
    // the flags as well.
    ASSERT_EQ(p.result, S_OK);
    // This flag says only that the reply is a signed message. Whether the signature holds is told
    // by signatureValid.
    EXPECT_EQ(p.replySigned, 1);
    if (c.verified) {
        EXPECT_EQ(p.signatureValid, 1);
        EXPECT_EQ(p.status, u"Form Signer");
        EXPECT_EQ(p.reply, u"<answer>accepted \u010d</answer>");
    } else {
        EXPECT_EQ(p.signatureValid, 0);
        EXPECT_EQ(p.status, u"HTTP send PKCS7 sign") << "an untrusted signer is not named";
        // The content of a message that fails the check is withheld, not handed over with a
        // warning.
        EXPECT_EQ(p.reply, u"");
    }
}

// Each refused case departs from an accepted one in a single point: Md2Refused in the digest,
// UntrustedRoot in the signer.
INSTANTIATE_TEST_SUITE_P(
    Digests, SignedReplies,
    ::testing::Values(SignedReplyCase{"Md5", "signer", "md5", false, true},
                      SignedReplyCase{"Sha1", "signer", "sha1", false, true},
                      SignedReplyCase{"Sha256", "signer", "sha256", false, true},
                      SignedReplyCase{"Md2Refused", "signer", "md5", true, false},
                      SignedReplyCase{"UntrustedRoot", "stranger", "sha256", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transport, GarbageAndLatin1RepliesArePlainText) {
    // The length is given because the first text holds a null byte and would otherwise end after
    // three bytes. It starts like a DER sequence of 0x0100 = 256 bytes but is far shorter, so it
    // cannot be a message.
    for (const std::string& bytes :
         {std::string("\x30\x82\x01\x00 not a message \xff", 19), std::string("Ni\xf1o caf\xe9")}) {
        loopback::HttpServer server(
            [&](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", bytes); });
        Posted p = Post(server.Url("/"), "x");
        EXPECT_EQ(p.result, S_OK);
        EXPECT_EQ(p.replySigned, 7);
        EXPECT_EQ(p.status, u"HTTP send PKCS7 sign");
        std::u16string latin1;
        // Bytes that are not valid UTF-8 are read as Latin-1, where the byte is the code point:
        // 0xF1 gives U+00F1. Without the unsigned cast, a signed char would be sign-extended to
        // 0xFFF1.
        for (char b : bytes)
            latin1 += char16_t(static_cast<unsigned char>(b));
        EXPECT_EQ(p.reply, latin1);
    }
}

TEST_F(Transport, ServerErrorsFailWithTheStatusTheCallbackGave) {
    for (int status : {404, 500}) {
        loopback::HttpServer server([&](const loopback::HttpRequest&) {
            return loopback::Respond(status, status == 404 ? "Not Found" : "Internal Server Error",
                                     "details");
        });
        Posted p = Post(server.Url("/"), "x");
        // The transport reports E_FAIL where SendFormToUrl turns the same failure into S_FALSE.
        EXPECT_EQ(p.result, E_FAIL);
        EXPECT_NE(Utf8(p.reply).find(std::to_string(status)), std::string::npos) << Utf8(p.reply);
        EXPECT_EQ(p.replySigned, 7);
    }
}

TEST_F(Transport, AnOversizedReplyOrABadUrlFailsWithAText) {
    // 100 << 20 is 104,857,600 bytes, well over the limit of 64 MB, which is 67,108,864.
    const std::string huge(100u << 20, 'x');
    loopback::HttpServer server(
        [&](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", huge); });
    Posted p = Post(server.Url("/"), "x");
    EXPECT_EQ(p.result, E_FAIL) << "Hopwire takes at most 64 MB";
    EXPECT_FALSE(p.reply.empty());
    EXPECT_EQ(p.replySigned, 7);
    for (const char* url : {"http://", "ht!tp:/\\x y", "http://127.0.0.1:0/"}) {
        Posted bad = Post(url, "x");
        EXPECT_EQ(bad.result, E_FAIL) << url;
    }
}

TEST_F(Transport, AStalledServerFailsWithinTheTimeOut) {
    DWORD receive = 1000;
    ASSERT_TRUE(
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive));
    loopback::HttpServer stalling([](const loopback::HttpRequest&) {
        // Promises 5000 bytes and sends four, so the client is left waiting for the other 4996.
        return loopback::HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nsome", true};
    });
    const auto start = std::chrono::steady_clock::now();
    Posted p = Post(stalling.Url("/"), "x");
    EXPECT_EQ(p.result, E_FAIL);
    EXPECT_FALSE(p.reply.empty()) << "the error is named";
    // Five seconds leave room above the time-out of one second, yet stay far below the usual 30.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Transport, AProxyUrlGoesThroughThatProxy) {
    loopback::HttpServer proxy([](const loopback::HttpRequest& r) {
        return loopback::Respond(200, "OK", "via proxy " + r.target);
    });
    const std::string address = "127.0.0.1:" + std::to_string(proxy.Port());
    Posted p =
        Post("http://forms.example/submit", "x", std::u16string(address.begin(), address.end()));
    EXPECT_EQ(p.result, S_OK);
    // A proxy gets the full address in the request line, while a server contacted directly would
    // see only /submit. The host need not exist, since the client does not look it up.
    EXPECT_EQ(p.reply, u"via proxy http://forms.example/submit");
}

TEST_F(Transport, WithoutHopwireNothingIsTouched) {
    const std::filesystem::path empty = sendtest::Scratch("nolibrary");
    std::filesystem::create_directories(empty);
    const std::string folder = empty.string();
    SetTransferLibraryFolder(std::u16string(folder.begin(), folder.end()));
    Posted p = Post("http://127.0.0.1:1/", "x");
    // E_NOTIMPL tells a missing library from a failed post. No error text is stored, so the caller
    // has to supply one.
    EXPECT_EQ(p.result, E_NOTIMPL);
    EXPECT_EQ(p.reply, u"(untouched)");
    EXPECT_EQ(p.status, u"HTTP send PKCS7 sign");
    EXPECT_EQ(p.replySigned, 7);
}

TEST_F(Transport, NullFlagsAreNeverWritten) {
    const std::string message = SignedByOpenssl("<a/>", "signer", "sha256");
    loopback::HttpServer server(
        [&](const loopback::HttpRequest&) { return loopback::Respond(200, "OK", message); });
    // Without flags the signature is still checked: the content is unwrapped and the signer's name
    // is stored, which is then the only sign of a verified reply.
    Posted p = Post(server.Url("/"), "x", u"", false);
    EXPECT_EQ(p.result, S_OK);
    EXPECT_EQ(p.reply, u"<a/>");
    EXPECT_EQ(p.status, u"Form Signer");
}

TEST(VerifySignedReply, BytesThatAreNoSignedMessageAreNotSigned) {
    std::string content;
    PCCERT_CONTEXT signer = nullptr;
    // The first 40 bytes of a real message start correctly but are incomplete. They count as not
    // signed, and no signer context is returned that would have to be freed.
    const std::string truncated = SignedByOpenssl("<a/>", "signer", "sha256").substr(0, 40);
    for (const std::string& bytes : {std::string("plain"), truncated}) {
        EXPECT_EQ(VerifySignedReply(reinterpret_cast<const BYTE*>(bytes.data()),
                                    DWORD(bytes.size()), &content, &signer),
                  ReplySignature::kNotSigned);
        EXPECT_EQ(signer, nullptr);
    }
}
