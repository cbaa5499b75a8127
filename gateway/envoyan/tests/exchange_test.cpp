// Whole exchanges of the loaded Envoyan against the gateway stand-in.
#include "gateway/envoyan/tests/gatewaytest.h"
#include "gateway/envoyan/dumps.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace gatewaytest;

namespace {

DWORD DeclineCertificates(HWND, HINTERNET, DWORD, DWORD);
// Shared by the whole test program, so SetUp puts it back to zero before a test runs.
std::atomic<int> g_certificatePrompts{0};

// Counts the three certificate errors listed here, while other errors are cancelled without being
// counted. ERROR_CANCELLED refuses the connection, so a test sees both that the prompt came up and
// that nothing went through after it.
DWORD DeclineCertificates(HWND, HINTERNET, DWORD error, DWORD) {
    if (error == ERROR_INTERNET_SEC_CERT_DATE_INVALID ||
        error == ERROR_INTERNET_SEC_CERT_CN_INVALID || error == ERROR_INTERNET_INVALID_CA)
        ++g_certificatePrompts;
    return ERROR_CANCELLED;
}

// What a call left behind, copied into ordinary strings so that the BSTRs can be freed inside Run.
// An errorNumber of -7 means the library did not write the results record.
struct Outcome {
    LONG result = 0;
    std::string response, errorXml, departmentBody;
    LONG errorNumber = -7;
};

class Exchange : public ::testing::Test {
protected:
    // The order matters: the entry points exist once the module is loaded, and the wait, the
    // language, the root certificate and the gateway address must be in place before a test calls
    // Run. A failed assertion skips the test body, but TearDown still runs.
    void SetUp() override {
        module_ = LoadBuilt("libenvoyan.so");
        ASSERT_NE(module_, nullptr);
        send_ = reinterpret_cast<PFN_Send_GovTalk>(GetProcAddress(module_, "Send_GovTalk"));
        ASSERT_NE(send_, nullptr);
        // Replaces the one-second wait between notifications, so a poll interval of 2 or 3 shows
        // up in the recorded codes without taking real time.
        reinterpret_cast<void(WINAPI*)(void (*)())>(
            GetProcAddress(module_, "EnvoyanSetSecondWait"))(NoWait);
        // The tests compare notification texts in English, so the language is set in the loaded
        // module itself.
        reinterpret_cast<PFN_SetLanguage>(GetProcAddress(module_, "SetLanguage"))("us");
        testpki::Install("ROOT", "root.pem");
        UseStandIn(gateway);
        CurrentRecorder() = &notes;
        g_certificatePrompts = 0;
        previousHook_ = SetInternetErrorDlgHook(DeclineCertificates);
    }
    // Puts the previous prompt hook back and detaches the recorder, which is a member of this
    // fixture and is destroyed with it. The module is tested for null because SetUp may have
    // stopped before it was loaded.
    void TearDown() override {
        SetInternetErrorDlgHook(previousHook_);
        CurrentRecorder() = nullptr;
        if (module_) FreeLibrary(module_);
    }

    // Performs one exchange from the fixture's fields and returns when it has ended. The request
    // holds pointers into these fields and into correlationId, so they have to stay unchanged
    // during the call. Calling it again in one test starts a new exchange, but the recorder keeps
    // its earlier notes unless the test clears them.
    Outcome Run(const std::u16string& correlationId = u"", long maxAttempts = 50) {
        GatewayRequest request{};
        request.size = 40;
        request.messageClass = messageClass.c_str();
        request.authentication = &authentication;
        request.body = body.c_str();
        request.keys = keys;
        request.keyCount = 2;
        request.maxAttempts = maxAttempts;
        // A null correlation ID asks for a fresh submission; a given one resumes an exchange and
        // goes straight to polling.
        request.correlationId = correlationId.empty() ? nullptr : correlationId.c_str();
        GatewayResults results{24, nullptr, Record, -7, nullptr, nullptr}; // -7: not written
        Outcome out;
        out.result = send_(&request, &results);
        // Copies by SysStringLen and then frees the string, since the caller owns what the library
        // hands out. A null pointer becomes "(null)", which keeps a result that was not set apart
        // from an empty one.
        auto take = [](BSTR& text) {
            std::string s = text ? A(std::u16string(text, SysStringLen(text))) : "(null)";
            if (text) SysFreeString(text);
            return s;
        };
        out.response = take(results.response);
        out.errorXml = take(results.errorXml);
        out.departmentBody = take(results.departmentBody);
        out.errorNumber = LONG(results.errorNumber);
        return out;
    }

    FARPROC Entry(const char* name) const { return GetProcAddress(module_, name); }

    GatewayStandIn gateway;
    Recorder notes;
    std::u16string messageClass = u"CSSZ_RELDP";
    std::u16string body = u"<Data xmlns=\"urn:test:data\"><Name>Jan</Name></Data>";
    SenderAuthentication authentication{u"clear", u"user7", u"s3cret", nullptr, nullptr};
    // Run passes a key count of 2, so the count there has to change together with this array.
    GatewayKey keys[2] = {{u"vars", u"123"}, {u"x", u"y"}};

private:
    HMODULE module_ = nullptr;
    PFN_Send_GovTalk send_ = nullptr;
    InternetErrorDlgHook previousHook_ = nullptr;
};

// The notifications of a submission acknowledged without a poll interval, up to the first
// poll being sent.
std::vector<LONG> UpToFirstPoll() {
    return {0, 12, 1, 19, 2, 22, 4, 3, 24};
}

// Takes the first list by value and extends that copy, so an expected sequence reads as a common
// beginning plus what the test adds.
std::vector<LONG> Then(std::vector<LONG> first, std::initializer_list<LONG> more) {
    first.insert(first.end(), more);
    return first;
}

// An acknowledgement made from the defaults of AnswerSpec, among them the correlation ID C0FFEE
// that the tests read back. Without an interval the library polls again at once, and the codes 16,
// 17 and 18 of a wait do not appear.
AnswerSpec Ack(const std::string& interval = "") {
    AnswerSpec a;
    a.pollInterval = interval;
    return a;
}

// Used with an ID of 33 characters, which the library refuses.
AnswerSpec WithCorrelationId(const std::string& id) {
    AnswerSpec a;
    a.correlationId = id;
    a.timestamp.clear();
    return a;
}

AnswerSpec WithClass(const std::string& messageClass) {
    AnswerSpec a;
    a.messageClass = messageClass;
    a.timestamp.clear();
    return a;
}

AnswerSpec Response(const std::string& body = "") {
    AnswerSpec a;
    a.qualifier = "response";
    a.body = body;
    return a;
}

// The error argument is finished XML, normally from ErrorXml, which takes who raised the error,
// its number and its type. The body is what a department sends along with its error.
AnswerSpec ErrorAnswer(const std::string& error, const std::string& body = "") {
    AnswerSpec a;
    a.qualifier = "error";
    a.error = error;
    a.body = body;
    return a;
}

// Three answers serve three requests: the submission, one poll and the delete request. The
// acknowledgement's interval of 2 seconds governs the wait before the poll and again the wait
// before the delete.
TEST_F(Exchange, HappyPathSubmitsPollsTakesTheAnswerAndDeletes) {
    gateway.Answer(Ack("2"));
    gateway.Answer(Response("<Result xmlns=\"urn:test:data\">accepted</Result>"));
    gateway.Answer(Response());
    Outcome out = Run();
    EXPECT_EQ(out.result, 8);
    // The interval shows up as 16, then 17 once per second, then 18. Code 24 announces the poll
    // and 25 the delete before their waits, so 24, 16, 17, 17, 18, 5 is one poll with a two-second
    // interval.
    EXPECT_EQ(notes.Codes(), (std::vector<LONG>{0,  12, 1, 19, 2,  22, 4,  3,  24, 16, 17, 17,
                                                18, 5,  6, 25, 16, 17, 17, 18, 7,  23, 20, 8}));
    EXPECT_EQ(notes.TextOf(22), "C0FFEE");
    EXPECT_EQ(notes.TextOf(16), "2");
    EXPECT_EQ(notes.TextOf(4), "The gateway is busy; trying again in 2 seconds.");
    // The last notification carries the timestamp of the answer as it was sent, with its fraction,
    // not the display form.
    EXPECT_EQ(notes.notes.back().timestamp, "2004-03-05T09:07:30.120");
    EXPECT_NE(out.response.find("accepted"), std::string::npos) << out.response;
    // Zero shows that the record was written and no error was met; an unwritten record would still
    // hold -7.
    EXPECT_EQ(out.errorNumber, 0);
    EXPECT_EQ(out.errorXml, "(null)");

    auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.target, "/submission");
        EXPECT_EQ(r.Header("content-type"), "text/xml");
        EXPECT_EQ(r.Header("timeout"), "90000");
    }
    const std::string d = "/g:EnvoyanMessage/g:Header/g:MessageDetails/";
    Xml submit(requests[0].body), poll(requests[1].body), remove(requests[2].body);
    ASSERT_TRUE(submit.Ok() && poll.Ok() && remove.Ok());
    EXPECT_EQ(submit.Text(d + "g:Class"), "CSSZ_RELDP");
    EXPECT_EQ(submit.Text(d + "g:Qualifier"), "request");
    EXPECT_EQ(submit.Text(d + "g:Function"), "submit");
    EXPECT_EQ(submit.Text(d + "g:CorrelationID"), "");
    const std::string id = "/g:EnvoyanMessage/g:Header/g:SenderDetails/g:IDAuthentication/";
    EXPECT_EQ(submit.Text(id + "g:Authentication/g:Method"), "clear");
    EXPECT_EQ(submit.Text(id + "g:Authentication/g:Value"), "s3cret");
    EXPECT_EQ(submit.Text(id + "g:SenderID"), "user7");
    EXPECT_EQ(submit.Text("name(" + id + "*[2])"), "SenderID"); // after Authentication
    const std::string k = "/g:EnvoyanMessage/g:EnvoyanDetails/g:Keys/g:Key";
    EXPECT_EQ(submit.Count(k), 2);
    EXPECT_EQ(submit.Text(k + "[1]/@Type") + "=" + submit.Text(k + "[1]"), "vars=123");
    EXPECT_EQ(submit.Text(k + "[2]/@Type") + "=" + submit.Text(k + "[2]"), "x=y");
    // Data has a namespace of its own, so the path matches it by local name instead of by prefix.
    EXPECT_EQ(submit.Text("/g:EnvoyanMessage/g:Body/*[local-name()='Data']/*"), "Jan");
    // The poll keeps the function of the submission and changes the qualifier, while the delete
    // request does the reverse. Both identify the exchange by its correlation ID and carry no
    // sender details, keys or body.
    for (auto [xml, qualifier, function] :
         {std::tuple<Xml*, const char*, const char*>{&poll, "poll", "submit"},
          std::tuple<Xml*, const char*, const char*>{&remove, "request", "delete"}}) {
        EXPECT_EQ(xml->Text(d + "g:Qualifier"), qualifier);
        EXPECT_EQ(xml->Text(d + "g:Function"), function);
        EXPECT_EQ(xml->Text(d + "g:CorrelationID"), "C0FFEE");
        EXPECT_EQ(xml->Text(d + "g:Class"), "CSSZ_RELDP");
        EXPECT_EQ(xml->Count("/g:EnvoyanMessage/g:Header/g:SenderDetails/*"), 0);
        EXPECT_EQ(xml->Count(k), 0);
        EXPECT_EQ(xml->Count("/g:EnvoyanMessage/g:Body/node()"), 0);
    }
    // Searches the raw text of the poll, so the password would be found wherever it stood, not
    // just in the element checked above.
    EXPECT_EQ(requests[1].body.find("s3cret"), std::string::npos);
}

// With a correlation ID given, no submission is sent and two answers are enough, one for the poll
// and one for the delete. Code 22 reports the given ID at once, and the codes 1, 19 and 2 of a
// submission are absent.
TEST_F(Exchange, ResumedExchangeStartsWithTheCorrelationIdAndAPoll) {
    gateway.Answer(Response("<R/>"));
    gateway.Answer(Response());
    Outcome out = Run(u"ABC123");
    EXPECT_EQ(out.result, 8);
    auto codes = notes.Codes();
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ((std::vector<LONG>(codes.begin(), codes.begin() + 5)),
              (std::vector<LONG>{0, 12, 22, 3, 24}));
    EXPECT_EQ(notes.TextOf(22), "ABC123");
    EXPECT_EQ(Xml(gateway.Requests()[0].body)
                  .Text("/g:EnvoyanMessage/g:Header/g:MessageDetails/g:CorrelationID"),
              "ABC123");
}

// Four requests go out: the submission, the poll that meets the error, a second poll and the
// delete. The exchange ends with 8, yet the results still name error 1000, so a caller can't take
// a non-zero error number as a sign of failure.
TEST_F(Exchange, RecoverableErrorWhilePollingPollsAgainAndStaysReported) {
    gateway.Answer(Ack());
    gateway.Answer(ErrorAnswer(ErrorXml("Gateway", "1000", "Recoverable")));
    gateway.Answer(Response("<R/>"));
    gateway.Answer(Response());
    Outcome out = Run();
    EXPECT_EQ(out.result, 8);
    EXPECT_EQ(gateway.Requests().size(), 4u);
    EXPECT_EQ(notes.Codes(), Then(UpToFirstPoll(), {14, 3, 24, 5, 6, 25, 7, 23, 20, 8}));
    EXPECT_EQ(out.errorNumber, 1000);
    EXPECT_NE(out.errorXml.find("<RaisedBy>Gateway</RaisedBy>"), std::string::npos);
}

// One error answer and what it must lead to. The notice is the code sent before the closing 20 and
// 9; a case that ends with -1 has no such notice, and its field is not read.
struct ErrorCase {
    const char* name;
    std::string error;
    std::string body;
    LONG result;
    LONG number;
    LONG notice;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorAnswers : public Exchange, public ::testing::WithParamInterface<ErrorCase> {};

// An error that can be read ends the exchange with 9 and fills the results. One that can't be read
// ends it with -1 and leaves the record alone, which is why the number then stays at -7.
TEST_P(ErrorAnswers, EndAsTheErrorSays) {
    const ErrorCase& c = GetParam();
    gateway.Answer(Ack());
    gateway.Answer(ErrorAnswer(c.error, c.body));
    Outcome out = Run();
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.errorNumber, c.number);
    EXPECT_EQ(notes.Codes(), c.result == 9 ? Then(UpToFirstPoll(), {c.notice, 20, 9})
                                           : Then(UpToFirstPoll(), {-1}));
    if (c.result == 9) {
        EXPECT_NE(out.errorXml.find("Error"), std::string::npos);
        EXPECT_EQ(notes.Codes().back(), 9);
    } else {
        EXPECT_EQ(notes.Codes().back(), -1);
        EXPECT_EQ(out.errorXml, "(null)");
    }
    EXPECT_EQ(gateway.Requests().size(), 2u); // no delete request after an error
}

// Notice 13 belongs to errors raised by the department and 14 to the others. A missing number is
// reported as 999998, and a missing type still ends the exchange with 9. Without RaisedBy the
// error counts as unreadable. The case names become part of the test names, so they must be unique
// and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Gateway, ErrorAnswers,
    ::testing::Values(
        ErrorCase{"Warning", ErrorXml("Gateway", "3001", "warning"), "", 9, 3001, 14},
        ErrorCase{"Business", ErrorXml("Gateway", "3002", "business"), "", 9, 3002, 14},
        ErrorCase{"Department", ErrorXml("Department", "4001", "fatal"),
                  "<Protocol xmlns=\"urn:test:reldp-error\"/>", 9, 4001, 13},
        ErrorCase{"WithoutNumber", ErrorXml("Gateway", "", "fatal"), "", 9, 999998, 14},
        ErrorCase{"WithoutType", ErrorXml("Gateway", "12", ""), "", 9, 12, 14},
        ErrorCase{"WithoutRaisedBy", ErrorXml("", "12", "fatal"), "", -1, -7, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The body of a department's error is handed out in a field of its own, apart from the error XML.
TEST_F(Exchange, DepartmentErrorHandsOutItsBody) {
    gateway.Answer(Ack());
    gateway.Answer(ErrorAnswer(ErrorXml("Department", "4001", "business"),
                               "<Protocol xmlns=\"urn:test:reldp-error\">x</Protocol>"));
    Outcome out = Run();
    EXPECT_EQ(out.result, 9);
    EXPECT_NE(out.departmentBody.find("Protocol"), std::string::npos) << out.departmentBody;
}

// The expected result is also the code of the last notification, so one field serves both checks.
struct BrokenCase {
    const char* name;
    std::string body;
    int status;
    LONG result;
    friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenAnswers : public Exchange, public ::testing::WithParamInterface<BrokenCase> {};

// Broken answers to the submission end the call; a failure never reads as success.
TEST_P(BrokenAnswers, EndTheCall) {
    const BrokenCase& c = GetParam();
    // The reason phrase matters for status 404, whose notification must read "404 Not Found".
    gateway.Raw(c.body, c.status, c.status == 200 ? "OK" : c.status == 404 ? "Not Found" : "Error");
    Outcome out = Run();
    EXPECT_EQ(out.result, c.result);
    // The sequence stops right after the submission is announced. The failure code closes it,
    // without the 20 that comes before endings such as 8, 9, 10 and 11.
    EXPECT_EQ(notes.Codes(), (std::vector<LONG>{0, 12, 1, c.result}));
    EXPECT_EQ(out.errorNumber, -7); // the results record is not written
    if (c.status == 404) {
        EXPECT_EQ(notes.TextOf(-3), "404 Not Found");
    }
}

// The results fall into three groups. Text that is not XML, or is XML but no envelope, gives -1;
// an envelope whose qualifier, class or correlation ID is not acceptable gives -2; an HTTP status
// other than 200 gives -3, whatever the body holds.
INSTANTIATE_TEST_SUITE_P(
    Gateway, BrokenAnswers,
    ::testing::Values(BrokenCase{"ElementA", "<a/>", 200, -1},
                      BrokenCase{"HtmlPage", "<html><body><p>Down<br></p></body></html>", 200, -1},
                      BrokenCase{"InvalidUtf8", "<?xml version=\"1.0\"?><a>\xff\xfe</a>", 200, -1},
                      BrokenCase{"UnknownQualifier",
                                 "<EnvoyanMessage xmlns=\"urn:test:envelope\"><Header>"
                                 "<MessageDetails><Qualifier>maybe</Qualifier></MessageDetails>"
                                 "</Header></EnvoyanMessage>",
                                 200, -2},
                      BrokenCase{"Status404", "gone", 404, -3},
                      BrokenCase{"LongCorrelationId",
                                 AnswerXml(WithCorrelationId(std::string(33, '7'))), 200, -2},
                      BrokenCase{"NoClass", AnswerXml(WithClass("")), 200, -2},
                      BrokenCase{"Status500", "oops", 500, -3}),
    [](const auto& info) { return std::string(info.param.name); });

// The step runs in place of a normal answer and decides what happens to the connection.
struct TransitCase {
    const char* name;
    GatewayStandIn::Step step;
    friend void PrintTo(const TransitCase& c, std::ostream* os) { *os << c.name; }
};

class TransitFailures : public Exchange, public ::testing::WithParamInterface<TransitCase> {};

TEST_P(TransitFailures, DuringAPollBreakAndPollAgain) {
    // Long enough that a loaded machine still answers the other requests in time; the
    // stalled one alone runs into it.
    ShortTimeouts timeouts(2500);
    gateway.Answer(Ack());
    gateway.Then(GetParam().step);
    gateway.Answer(Response("<R/>"));
    gateway.Answer(Response());
    // The submission is acknowledged, the first poll is lost, the second brings the answer and the
    // last request deletes. The lost poll reports -3 in the middle of the sequence, so that code
    // ends an exchange when the submission fails but not when a poll does.
    Outcome out = Run();
    EXPECT_EQ(out.result, 8);
    EXPECT_EQ(notes.Codes(), Then(UpToFirstPoll(), {-3, 4, 3, 24, 5, 6, 25, 7, 23, 20, 8}));
    size_t failure = notes.IndexOf(-3);
    // IndexOf gives size_t(-1) when the code is absent. Adding 2 to that wraps round to 1 and
    // would pass the next check, so the missing code has to be caught first.
    ASSERT_NE(failure, size_t(-1));
    ASSERT_LT(failure + 2, notes.notes.size());
    EXPECT_FALSE(notes.notes[failure].text.empty());
    EXPECT_EQ(notes.notes[failure + 1].code, 4);
    EXPECT_NE(notes.notes[failure + 1].text.find("The connection failed ("), std::string::npos);
    EXPECT_EQ(notes.notes[failure + 2].code, 3);
    EXPECT_EQ(notes.notes[failure + 2].text, "Asking the gateway for the result (attempt 2).");
}

INSTANTIATE_TEST_SUITE_P(Gateway, TransitFailures,
                         ::testing::Values(TransitCase{"Dropped", Dropped},
                                           TransitCase{"Stalled", Stalled}),
                         [](const auto& info) { return std::string(info.param.name); });

// The function queues whatever the gateway does with the delete request, which lets one test cover
// proper answers, raw text and dropped connections.
struct DeleteFailureCase {
    const char* name;
    std::function<void(GatewayStandIn&)> answerToDelete;
    friend void PrintTo(const DeleteFailureCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteFailures : public Exchange, public ::testing::WithParamInterface<DeleteFailureCase> {};

// The department has answered; a failed clean-up at the gateway does not turn the
// accepted submission into a failed one, and its answer is handed back.
TEST_P(DeleteFailures, StillHandBackTheAnswer) {
    // The order of the queue decides which request meets which answer: submission, failing poll,
    // successful poll, delete. Error 1000 comes first so that the checks can tell it from 3001,
    // the number one of the cases returns for the delete.
    gateway.Answer(Ack());
    gateway.Answer(ErrorAnswer(ErrorXml("Gateway", "1000", "Recoverable")));
    gateway.Answer(Response("<Result xmlns=\"urn:test:data\">accepted</Result>"));
    GetParam().answerToDelete(gateway);
    Outcome out = Run();
    EXPECT_EQ(out.result, 8);
    EXPECT_NE(out.response.find("accepted"), std::string::npos) << out.response;
    // The error reported while polling stays the one reported.
    EXPECT_EQ(out.errorNumber, 1000);
    EXPECT_NE(out.errorXml.find("<Number>1000</Number>"), std::string::npos) << out.errorXml;
    EXPECT_EQ(notes.Codes().back(), 8);
}

// The delete fails in four ways: with a fatal error, with XML that is no envelope, with status 500
// and with a dropped connection. The first would end the exchange with 9 if it came in answer to a
// poll.
INSTANTIATE_TEST_SUITE_P(
    Gateway, DeleteFailures,
    ::testing::Values(DeleteFailureCase{"FatalError",
                                        [](GatewayStandIn& g) {
                                            g.Answer(
                                                ErrorAnswer(ErrorXml("Gateway", "3001", "fatal")));
                                        }},
                      DeleteFailureCase{"BrokenAnswer", [](GatewayStandIn& g) { g.Raw("<a/>"); }},
                      DeleteFailureCase{"ServerError",
                                        [](GatewayStandIn& g) { g.Raw("oops", 500, "Error"); }},
                      DeleteFailureCase{"Dropped", [](GatewayStandIn& g) { g.Then(Dropped); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a lost poll, a lost submission is not sent again; the exchange ends with -3 at once.
TEST_F(Exchange, TransitFailureOfTheSubmissionEndsTheCall) {
    gateway.Then(Dropped);
    EXPECT_EQ(Run().result, -3);
    EXPECT_EQ(notes.Codes().back(), -3);
}

// The limit of 2 applies to the polls here, not to the submission before them, so three requests
// go out. After the third acknowledgement the library still announces another try with 4, finds
// the attempts used up and closes with 20 and 11.
TEST_F(Exchange, AttemptsUsedUpEndWithElevenWithoutSendingMore) {
    for (int i = 0; i < 3; ++i)
        gateway.Answer(Ack());
    Outcome out = Run(u"", 2);
    EXPECT_EQ(out.result, 11);
    EXPECT_EQ(gateway.Requests().size(), 3u);
    EXPECT_EQ(notes.Codes(), Then(UpToFirstPoll(), {4, 3, 24, 4, 20, 11}));
}

// A recoverable error in answer to the submission sends the submission again, and these tries
// count against the same limit. With a limit of 2, two requests go out and the third queued answer
// stays unused.
TEST_F(Exchange, RecoverableSubmissionErrorsAreBoundedToo) {
    for (int i = 0; i < 3; ++i)
        gateway.Answer(ErrorAnswer(ErrorXml("Gateway", "5", "recoverable")));
    EXPECT_EQ(Run(u"", 2).result, 11);
    EXPECT_EQ(gateway.Requests().size(), 2u);
}

// The interval of 3 would give three notifications of code 17. The first is answered with a stop,
// so the wait closes with 18 after one second and the poll it preceded is not sent.
TEST_F(Exchange, StopDuringAWaitEndsAfterThatSecond) {
    gateway.Answer(Ack("3"));
    notes.stopAt = 17;
    Outcome out = Run();
    EXPECT_EQ(out.result, 10);
    auto codes = notes.Codes();
    EXPECT_EQ((std::vector<LONG>(codes.end() - 5, codes.end())),
              (std::vector<LONG>{16, 17, 18, 20, 10}));
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

// Without an interval there is no 17 at which to stop, so the stop must be remembered from an
// earlier notification and take effect before the poll.
TEST_F(Exchange, StopWithoutAPollIntervalIsHonouredBeforeTheFirstPoll) {
    gateway.Answer(Ack());
    notes.stopAt = 1; // answered -1 while the first submission goes out: it is still sent
    EXPECT_EQ(Run().result, 10);
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

// An endpoint in the acknowledgement is reported with 21 and replaces the address for the rest of
// the exchange, so both the poll and the delete request arrive at the new path.
TEST_F(Exchange, EndpointMovedToAnotherPathTakesTheNextRequests) {
    AnswerSpec ack = Ack();
    ack.endpoint = gateway.Url("/moved");
    gateway.Answer(ack);
    gateway.Answer(Response("<R/>"));
    gateway.Answer(Response());
    EXPECT_EQ(Run().result, 8);
    EXPECT_EQ(notes.Codes(),
              (std::vector<LONG>{0, 12, 1, 21, 19, 2, 22, 4, 3, 24, 5, 6, 25, 7, 23, 20, 8}));
    EXPECT_EQ(notes.TextOf(21), gateway.Url("/moved"));
    auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/moved");
    EXPECT_EQ(requests[2].target, "/moved");
}

class RefusedEndpoints : public Exchange, public ::testing::WithParamInterface<const char*> {};

// The three addresses differ from an accepted one in a single respect: the scheme, the host, or an
// accepted host placed before an @ with another host behind it. Code 22 has to come before the
// failure, because with that ID the caller can resume the exchange. Code 21 is not sent, and the
// gateway sees just the submission.
TEST_P(RefusedEndpoints, AreNeverUsedAndFailTheExchangeAfterTheTransactionId) {
    AnswerSpec ack = Ack();
    std::string port = std::to_string(gateway.Server().Port());
    ack.endpoint = std::string(GetParam()) == "http"   ? "http://127.0.0.1:" + port + "/plain"
                   : std::string(GetParam()) == "host" ? "https://attacker.invalid:" + port + "/x"
                                                       : "https://127.0.0.1@attacker.invalid/x";
    gateway.Answer(ack);
    Outcome out = Run();
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(notes.Codes(), Then(UpToFirstPoll(), {-1}));
    ASSERT_NE(notes.IndexOf(22), size_t(-1));
    EXPECT_LT(notes.IndexOf(22), notes.IndexOf(-1));
    EXPECT_NE(notes.TextOf(-1).find("not accepted"), std::string::npos);
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Gateway, RefusedEndpoints, ::testing::Values("http", "host", "userinfo"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(Exchange, OversizedAnswerFailsClearlyWithinTheTransportsLimit) {
    // The body is 100 shifted left by 20, which is 104857600 bytes. The call must end with a
    // message about the size rather than pass on a shortened answer.
    gateway.Then([](const loopback::HttpRequest&) { return Ok(std::string(100u << 20, 'x')); });
    Outcome out = Run();
    EXPECT_EQ(out.result, -3);
    EXPECT_NE(notes.TextOf(-3).find("larger than the transfer allows"), std::string::npos)
        << notes.TextOf(-3);
}

class ServerCertificates : public Exchange, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServerCertificates, ThatAreNotSoundAreRefusedThroughThePrompt) {
    if (std::string(GetParam()) == "selfsigned")
        gateway.Server().UseCertificate(loopback::SelfSigned("127.0.0.1"));
    else
        gateway.UseCertificate(GetParam());
    gateway.Answer(Ack());
    EXPECT_EQ(Run().result, -3);
    EXPECT_GE(g_certificatePrompts.load(), 1);
    EXPECT_TRUE(gateway.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Gateway, ServerCertificates,
                         ::testing::Values("expiredserver", "wrongname", "selfsigned"),
                         [](const auto& info) { return std::string(info.param); });

// Covers a class that is too long and a body that is not well-formed. The first case records
// nothing but -2, not even the 0 that opens an exchange.
TEST_F(Exchange, BadRequestsAreRefusedBeforeAnythingIsSent) {
    messageClass = std::u16string(100, u'C');
    Outcome out = Run();
    EXPECT_EQ(out.result, -2);
    EXPECT_EQ(notes.Codes(), std::vector<LONG>{-2}); // refused before the exchange starts
    EXPECT_EQ(notes.TextOf(-2), "The message class is too long.");
    // Without clearing, TextOf could return the message of the first refusal for the second one,
    // as both have code -2.
    notes.notes.clear();
    messageClass = u"CSSZ_RELDP";
    body = u"<Data><Unclosed></Data>";
    out = Run();
    EXPECT_EQ(out.result, -2);
    EXPECT_EQ(notes.TextOf(-2), "The body is not well-formed XML");
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(Exchange, DumpsGoToThePrivateFolderWithoutCredentials) {
    // The recorder's answer turns the dumps on, so it has to be set before Run.
    notes.dumpAnswer = 1;
    // A link planted where a dump goes is not followed.
    std::string planted = GatewayDumpPath("Polling.xml");
    std::string target = planted + ".target";
    std::ofstream(target) << "untouched";
    // A file or link left by an earlier run would make create_symlink throw, while removing a path
    // that does not exist is harmless.
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(target, planted);
    gateway.Answer(Ack());
    gateway.Answer(Response("<R/>"));
    gateway.Answer(Response());
    ASSERT_EQ(Run().result, 8);
    std::ifstream in(GatewayDumpPath("Submission.xml"));
    std::stringstream whole;
    whole << in.rdbuf();
    // Finding the sender's name shows that the dump was really written; otherwise the missing
    // password would prove nothing.
    EXPECT_NE(whole.str().find("user7"), std::string::npos);
    EXPECT_EQ(whole.str().find("s3cret"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(GatewayDumpPath("Submission.xml").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives others no access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream kept(target);
    std::string text;
    // Reading with the stream operator stops at white space, which is enough because the text is a
    // single word.
    kept >> text;
    EXPECT_EQ(text, "untouched");
    // Removes the entry at the dump path itself, even if it is a link, so the target needs a
    // removal of its own.
    std::filesystem::remove(planted);
    std::filesystem::remove(target);
}

using PFN_Retro_Debug = void(WINAPI*)(const GatewayRequest*, const WCHAR*, const WCHAR*, BSTR*);

// Retro_Debug sends one request per call and hands back its outcome as a single string, be it the
// list or the text of an error. The request names a class and a sender and leaves its other fields
// zero.
TEST_F(Exchange, DataRequestListsEarlierSubmissionsWithoutNotifying) {
    auto retro = reinterpret_cast<PFN_Retro_Debug>(Entry("Retro_Debug"));
    ASSERT_NE(retro, nullptr);
    gateway.Answer(Response("<List><Item>TX1</Item></List>"));
    AnswerSpec refused;
    refused.qualifier = "error";
    refused.error = ErrorXml("Gateway", "2001", "fatal", "Not allowed");
    gateway.Answer(refused);
    GatewayRequest request{};
    request.messageClass = messageClass.c_str();
    request.authentication = &authentication;
    struct Case {
        const char* found;
    };
    for (const Case& c : {Case{"<Item>TX1</Item>"}, Case{"Not allowed"}}) {
        // The pointer starts as a value that is neither null nor a real string, so the checks show
        // that the function sets it itself. A null start would hide a call that leaves it alone.
        BSTR result = reinterpret_cast<BSTR>(1);
        retro(&request, u"2004-03-05T09:07:30.5", u"2004-03-06T10:00:00", &result);
        ASSERT_NE(result, nullptr);
        EXPECT_NE(A(std::u16string(result, SysStringLen(result))).find(c.found), std::string::npos);
        SysFreeString(result);
    }
    auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 2u);
    Xml list(requests[0].body);
    EXPECT_EQ(list.Text("/g:EnvoyanMessage/g:Header/g:MessageDetails/g:Function"), "list");
    EXPECT_EQ(list.Text("/g:EnvoyanMessage/g:Body/g:StartDate"), "05/03/2004");
    EXPECT_EQ(list.Text("/g:EnvoyanMessage/g:Body/g:EndTime"), "10:00:00");
    EXPECT_TRUE(notes.notes.empty());
    BSTR result = reinterpret_cast<BSTR>(1);
    // An empty start means there is no period to ask for. The result is set to null and the
    // request count stays at the 2 from the loop above.
    retro(&request, u"", u"2004-03-06T10:00:00", &result); // no period: nothing is sent
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(gateway.Requests().size(), 2u);
}

} // namespace
