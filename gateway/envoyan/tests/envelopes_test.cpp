// Filling the envelope templates, the display form of timestamps and the endpoints an
// answer may move the exchange to.
#include "gateway/envoyan/envelopes.h"
#include "gateway/envoyan/exchange.h"
#include "gateway/envoyan/tests/gatewaytest.h"

using namespace gatewaytest;

namespace {

// Fills envelopes in memory and reads them back with XPath, so no gateway has to be running.
// EnvoyanEnvelopes builds a DOM document, this helper turns it into text, and Xml parses that text
// again for the checks. The remaining tests call GatewaySettings and GatewayExchange directly, for
// timestamps, endpoints and an exchange started in a state that ends in failure.
std::string Text(IXMLDOMDocument2* document) {
    return A(NodeXml(document));
}

// The method decides what IDAuthentication holds. MD5 takes its Value from the digest and ignores
// the password, w3csigned carries a signature and no SenderID, and a method such as token gets no
// Value element. SenderID has to follow Authentication, hence the check of the second child's
// name.
TEST(Envelopes, SubmissionAuthenticationMethods) {
    EnvoyanEnvelopes envelopes(U(kEnvelopeNs));
    const std::string id = "/g:EnvoyanMessage/g:Header/g:SenderDetails/g:IDAuthentication/";
    SenderAuthentication md5{u"MD5", u"sender", u"unused", "0cc175b9", nullptr};
    Xml a(Text(envelopes.Submission(u"C", &md5, nullptr, 0, u"")));
    EXPECT_EQ(a.Text(id + "g:Authentication/g:Method"), "MD5");
    EXPECT_EQ(a.Text(id + "g:Authentication/g:Value"), "0cc175b9");
    EXPECT_EQ(a.Text("name(" + id + "*[2])"), "SenderID");
    EXPECT_EQ(a.Count("/g:EnvoyanMessage/g:Body/node()"), 0); // empty body: Body emptied
    SenderAuthentication w3c{u"w3csigned", u"sender", nullptr, nullptr, u"SIG"};
    Xml b(Text(envelopes.Submission(u"C", &w3c, nullptr, 0, u"<x/>")));
    EXPECT_EQ(b.Text(id + "g:Authentication/ds:Signature"), "SIG");
    EXPECT_EQ(b.Count(id + "g:SenderID"), 0);
    SenderAuthentication other{u"token", u"sender", u"pw", nullptr, nullptr};
    Xml c(Text(envelopes.Submission(u"C", &other, nullptr, 0, u"<x/>")));
    EXPECT_EQ(c.Count(id + "g:Authentication/g:Value"), 0);
    EXPECT_EQ(c.Count("/g:EnvoyanMessage/g:Body/x"), 1);
}

TEST(Envelopes, DumpTextLeavesTheValueEmpty) {
    EnvoyanEnvelopes envelopes(U(kEnvelopeNs));
    SenderAuthentication clear{u"clear", u"sender", u"topsecret", nullptr, nullptr};
    IXMLDOMDocument2Ptr envelope = envelopes.Submission(u"C", &clear, nullptr, 0, u"<x/>");
    // The dump is taken before the envelope is read again, so the last check also shows that
    // DumpText left the document unchanged. Blanking the value in place would send an envelope
    // without its password.
    std::string dumped = A(EnvoyanEnvelopes::DumpText(envelope));
    EXPECT_EQ(dumped.find("topsecret"), std::string::npos);
    EXPECT_NE(dumped.find("sender"), std::string::npos);
    EXPECT_NE(Text(envelope).find("topsecret"), std::string::npos); // the envelope keeps it
}

TEST(Envelopes, DataRequestCarriesDatesAndTimes) {
    EnvoyanEnvelopes envelopes(U(kEnvelopeNs));
    SenderAuthentication clear{u"clear", u"sender", u"pw", nullptr, nullptr};
    Xml x(Text(envelopes.DataRequest(u"C", &clear, nullptr, 0, u"2004-03-05T09:07:30.5",
                                     u"2004-12-31T23:59:59")));
    const std::string b = "/g:EnvoyanMessage/g:Body/";
    // Dates go out day first and the fraction of a second is dropped: 2004-03-05T09:07:30.5
    // becomes 05/03/2004 and 09:07:30.
    EXPECT_EQ(x.Text(b + "g:StartDate") + " " + x.Text(b + "g:StartTime"), "05/03/2004 09:07:30");
    EXPECT_EQ(x.Text(b + "g:EndDate") + " " + x.Text(b + "g:EndTime"), "31/12/2004 23:59:59");
    EXPECT_EQ(x.Text("/g:EnvoyanMessage/g:Header/g:MessageDetails/g:Function"), "list");
}

TEST(Timestamps, DisplayFormInCzech) {
    // The test program's own string client keeps its initial language, "cz".
    EXPECT_EQ(A(GatewayExchange::DisplayTimestamp(u"2004-03-05T09:07:30.120")),
              "5.3.2004 09:07:30");
    EXPECT_EQ(A(GatewayExchange::DisplayTimestamp(u"2004-11-25T19:07:30")), "25.11.2004 19:07:30");
    // Text without the shape of a timestamp comes back as it is. In the next case the shape is
    // there but the five-digit year and the three-digit month come out empty, which leaves "5.",
    // ".", a space and "1".
    EXPECT_EQ(A(GatewayExchange::DisplayTimestamp(u"yesterday")), "yesterday");
    EXPECT_EQ(A(GatewayExchange::DisplayTimestamp(u"20041-003-05T1")), "5.. 1");
}

TEST(Settings, AcceptedEndpoints) {
    GatewaySettings settings;
    settings.hosts = {u"gateway.test", u"127.0.0.1"};
    struct Case {
        const char16_t* url;
        bool accepted;
    };
    // Scheme and host compare without regard to case and a numeric port may follow. The host must
    // match as a whole, so a longer name that begins with gateway.test is refused, as is a URL
    // where that name stands before an @.
    for (const Case& c :
         {Case{u"https://gateway.test/x", true}, Case{u"HTTPS://Gateway.Test:8443/y", true},
          Case{u"https://127.0.0.1:1234", true}, Case{u"http://gateway.test/x", false},
          Case{u"https://gateway.test.evil/x", false}, Case{u"https://gateway.test@evil/x", false},
          Case{u"https://gateway.test:port/x", false}, Case{u"ftp://gateway.test/", false}})
        EXPECT_EQ(settings.AcceptsEndpoint(c.url), c.accepted) << A(c.url);
}

TEST(Fatal, StateEndsAsAFailureWithItsErrorNumber) {
    Recorder notes;
    // Record reaches the recorder through this global pointer, so it is set before Run and cleared
    // before the local recorder goes out of scope.
    CurrentRecorder() = &notes;
    GatewaySettings settings = GatewaySettings::Read();
    GatewayExchange exchange(nullptr, Record, settings);
    exchange.SetClass(u"CSSZ_RELDP");
    EXPECT_EQ(exchange.Run(6), 9);
    GatewayResults results{24, nullptr, Record, 0, nullptr, nullptr};
    exchange.FillResults(&results);
    EXPECT_EQ(results.errorNumber, 999999);
    EXPECT_EQ(notes.Codes(), (std::vector<LONG>{0, 12, 15, 20, 9}));
    CurrentRecorder() = nullptr;
}

} // namespace
