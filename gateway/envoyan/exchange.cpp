/*
 * Carries out one conversation with the gateway as a state machine. Run calls the step for the
 * current state and each step returns the next one: submit, poll until there is an answer, store
 * its Body, then ask for its deletion. Requests go through Send, which waits the poll interval,
 * transmits, and lets ReadHeader adopt the endpoint, interval and timestamp of the answer. A
 * callback follows the progress and can stop the exchange by answering -1. The setters come before
 * Run or DataRequest, and FillResults after Run hands the stored texts to the caller.
 */
#include "gateway/envoyan/exchange.h"

#include "gateway/envoyan/dumps.h"
#include "gateway/envoyan/stringclient.h"
#include "gateway/envoyan/text.h"
#include "platform/win32/kernel.h"
#include "platform/win32/text_format.h"

#include <chrono>
#include <climits>
#include <strings.h>
#include <thread>

namespace {

void SleepOneSecond() {
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

// One hook serves the exchanges of the whole process. Wait calls it once per second of the
// countdown, so a replacement changes the time spent but not the notifications.
SecondWait g_wait = SleepOneSecond;

std::u16string Number(long n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && EqualsNoCase(a, b.c_str());
}

// Leading decimal digits; none gives 0 (bounded, so a huge value cannot overflow).
long LeadingNumber(const std::u16string& text) {
    // "  30s" gives 30: leading spaces are skipped and the first character that is not a digit
    // ends the number. A minus sign is not a digit, so "-5" gives 0.
    long value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    // Past (LONG_MAX - 9) / 10 another digit could overflow, so the value is set to INT_MAX
    // instead. Further digits cannot bring it below that, and the cap on return makes
    // "99999999999" come out as 2147483647.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value > (LONG_MAX - 9) / 10 ? INT_MAX : value * 10 + (text[i] - u'0');
    return value > INT_MAX ? INT_MAX : value;
}

// An empty text gives an allocated, empty BSTR, not null. Run tests response_ for null, so an
// answer that was taken counts even if its text is empty. The caller owns the result.
BSTR NewBstr(const std::u16string& text) {
    return SysAllocStringLen(text.data(), UINT(text.size()));
}

// Nulling the pointer makes a second call harmless and lets a field be refilled right afterwards.
void FreeBstr(BSTR& text) {
    if (text) SysFreeString(text);
    text = nullptr;
}

BSTR CopyBstr(BSTR text) {
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

} // namespace

void SetSecondWait(SecondWait wait) {
    g_wait = wait ? wait : SleepOneSecond;
}

// envelopes_ and endpointUrl_ read settings_ and not the parameter, which has been moved from.
// settings_ must therefore stay declared before them in the class.
GatewayExchange::GatewayExchange(HWND owner, ProgressCallback callback, GatewaySettings settings)
    : owner_(owner), callback_(callback), settings_(std::move(settings)),
      envelopes_(settings_.envelopeNamespace), endpointUrl_(settings_.endpoint) {}

// Texts that FillResults handed over are null by now, so only those still held here are freed.
GatewayExchange::~GatewayExchange() {
    FreeBstr(response_);
    FreeBstr(errorXml_);
    FreeBstr(departmentBody_);
    transport_.Release();
    LibraryStrings().Release();
}

// Null gives an empty proxy text. A text of more than 1023 characters throws and leaves the
// earlier value in place.
void GatewayExchange::SetProxy(const WCHAR* proxy) {
    std::u16string text = proxy ? proxy : u"";
    if (text.size() > 1023) throw CMyException(u"ProxyURL size exceeded", 0);
    proxy_ = text;
}

// Submit also passes the class of the gateway's answer through here, so an empty or overlong one
// ends the exchange before it is used in a poll or delete request.
void GatewayExchange::SetClass(const std::u16string& messageClass) {
    if (messageClass.empty()) throw CMyException(LibraryStrings().Lookup("Class_Null"), 0);
    if (messageClass.size() > 99)
        throw CMyException(LibraryStrings().Lookup("Class_size_exceeded"), 0);
    messageClass_ = messageClass;
}

// Accepts 1 to 32 characters. An id set before Run makes the exchange resume with polling instead
// of submitting again.
void GatewayExchange::SetCorrelationId(const std::u16string& correlationId) {
    if (correlationId.empty()) throw CMyException(LibraryStrings().Lookup("CorrelationID_Null"), 0);
    if (correlationId.size() > 32)
        throw CMyException(LibraryStrings().Lookup("CorrelationID_size_exceeded"), 0);
    correlationId_ = correlationId;
}

// The authentication record and the key array are kept as pointers, so they must stay valid until
// the last request has been built. A null body counts as empty; null keys, or a count of zero or
// less, leave the keys set earlier.
void GatewayExchange::SetSubmission(const SenderAuthentication* authentication, const WCHAR* body,
                                    const GatewayKey* keys, long keyCount) {
    authentication_ = authentication;
    body_ = body ? body : u"";
    if (keys && keyCount > 0) {
        keys_ = keys;
        keyCount_ = keyCount;
    }
}

// The answer is returned for the codes that ask something, such as 12 in Run. An answer of -1 to
// any code sets stopRequested_, which takes effect in the next Wait and not at once. Without a
// callback the answer is 0.
LONG GatewayExchange::Notify(LONG code, const std::u16string& text) {
    if (!callback_) return 0;
    LONG answer = callback_(code, text.c_str(), lastTimestamp_.c_str());
    if (answer == -1) stopRequested_ = true;
    return answer;
}

LONG GatewayExchange::NotifyKey(LONG code, const char* key) {
    return Notify(code, LibraryStrings().Lookup(key));
}

// The set's formatted texts take "%d" (and "%s" for "Break"), filled in order.
std::u16string GatewayExchange::Format(const char* key, const std::u16string& text,
                                       long number) const {
    // The pattern is filled by hand, one number and one text at most. With 30, "%d s, %d" becomes
    // "30 s, %d": a placeholder that has no value left is copied as it stands.
    std::u16string pattern = LibraryStrings().Lookup(key), out;
    // Counting the text as used from the start keeps a "%s" in the pattern when there is no text.
    // "Break" is the exception: there an empty failure text still replaces it.
    bool textUsed = text.empty() && key != std::string("Break");
    bool numberUsed = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            char16_t kind = pattern[i + 1];
            if (kind == u's' && !textUsed) {
                out += text;
                textUsed = true;
                ++i;
                continue;
            }
            if ((kind == u'd' || kind == u'i' || kind == u'u') && !numberUsed) {
                out += Number(number);
                numberUsed = true;
                ++i;
                continue;
            }
            if (kind == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::u16string GatewayExchange::Format(const char* key, long number) const {
    return Format(key, std::u16string(), number);
}

// Only "cz" changes the form: "2024-03-05T09:07:01.250" becomes "5.3.2024 09:07:01". For other
// languages, or without a T, the stamp is returned as it came.
std::u16string GatewayExchange::DisplayTimestamp(const std::u16string& stamp) {
    if (strcasecmp(LibraryStrings().Language(), "cz") != 0) return stamp;
    size_t t = stamp.find(u'T');
    if (t == std::u16string::npos) return stamp;
    std::u16string date = stamp.substr(0, t);
    std::u16string time = stamp.substr(t + 1);
    time = time.substr(0, time.find(u'.'));
    size_t first = date.find(u'-');
    size_t second = first == std::u16string::npos ? first : date.find(u'-', first + 1);
    std::u16string year = date.substr(0, first);
    std::u16string month =
        first == std::u16string::npos
            ? u""
            : date.substr(first + 1, second == std::u16string::npos ? std::u16string::npos
                                                                    : second - first - 1);
    std::u16string day = second == std::u16string::npos ? u"" : date.substr(second + 1);
    // A part that is too long is emptied by itself and the dots stay, so "2024-003-05T09:07:01"
    // becomes "5..2024 09:07:01".
    if (year.size() > 4) year.clear();
    if (month.size() > 2) month.clear();
    if (day.size() > 2) day.clear();
    if (time.size() > 19) time.clear();
    if (month.size() == 2 && month[0] == u'0') month.erase(0, 1);
    if (day.size() == 2 && day[0] == u'0') day.erase(0, 1);
    return day + u"." + month + u"." + year + u" " + time;
}

// Run switches dumps on when the callback answers 1 to code 12. Whether the node is a document
// decides the text: a document goes through DumpText, which empties the authentication values, and
// another node is written as its XML. The envelope flag only changes the debug line. The result of
// the write is not used, so a dump that fails does not disturb the exchange.
void GatewayExchange::Dump(const char* name, IXMLDOMNode* node, bool envelope) {
    if (!dumpXml_ || !node) return;
    std::u16string intro = envelope ? u"Zapisuji XML dokument do " : u"Zapisuji XML fragment do ";
    std::string file = name;
    OutputDebugStringW((intro + std::u16string(file.begin(), file.end())).c_str());
    std::u16string text;
    IXMLDOMDocument2Ptr document(node);
    text = document ? EnvoyanEnvelopes::DumpText(document) : NodeXml(node);
    WriteGatewayDump(name, ToAnsi(text));
}

bool GatewayExchange::Wait() {
    if (pollInterval_ <= 0) {
        // No wait: a stop is still honoured before every request but the first
        // submission, so that an exchange without a poll interval can be stopped.
        return !(stopRequested_ && !(phase_ == 1 && submitCount_ <= 1));
    }
    // An interval of 3 reports 16 with "3", then 17 with "3", "2" and "1" and one wait after each,
    // then 18 with "0". The stop flag is tested before each second, so a stop cuts the countdown
    // short.
    Notify(16, Number(pollInterval_));
    for (long n = pollInterval_; n >= 1 && !stopRequested_; --n) {
        Notify(17, Number(n));
        g_wait();
    }
    Notify(18, u"0");
    return !stopRequested_;
}

// False means that a stop was requested and nothing was sent; the state machine's steps turn it
// into kStopped.
bool GatewayExchange::Send(IXMLDOMDocument2* envelope) {
    if (!Wait()) return false;
    // An endpoint named by an earlier answer that is not one of the gateway's hosts
    // carries nothing.
    if (!refusedEndpoint_.empty())
        throw CMyException(
            u"The gateway named an endpoint that is not accepted: " + refusedEndpoint_, -1);
    // The answer stays in transport_, where the calling step fetches it. ReadHeader runs before
    // the step goes on, so "Busy" messages already show the interval this answer asked for.
    transport_.Send(owner_, endpointUrl_, proxy_, NodeXml(envelope),
                    envelopes_.SelectionNamespaces());
    ReadHeader();
    return true;
}

void GatewayExchange::ReadHeader() {
    IXMLDOMDocument2Ptr answer = transport_.Answer();
    if (!answer) return;
    const std::u16string details = u"/gvt:EnvoyanMessage/gvt:Header/gvt:MessageDetails/";
    if (IXMLDOMNodePtr endpoint = SelectNode(answer, details + u"gvt:ResponseEndPoint")) {
        std::u16string url = NodeText(endpoint);
        // An accepted endpoint is used from the next request on. One that is not accepted is only
        // remembered here, so the present answer can still be evaluated; the next Send then
        // throws.
        if (url.size() < 1024 && !SameNoCase(url, endpointUrl_)) {
            if (settings_.AcceptsEndpoint(url)) {
                endpointUrl_ = url;
                Notify(21, url);
            } else {
                refusedEndpoint_ = url;
            }
        }
        IXMLDOMElementPtr element(endpoint);
        _variant_t interval;
        // For a missing attribute getAttribute returns S_FALSE, which SUCCEEDED would let through,
        // so the test is for S_OK and the previous interval stays. An attribute without leading
        // digits gives 0, which means no countdown.
        if (element &&
            element->getAttribute(_bstr_t(u"PollInterval"), interval.GetAddress()) == S_OK &&
            interval.vt == VT_BSTR)
            pollInterval_ = LeadingNumber(interval.bstrVal ? interval.bstrVal : u"");
    }
    if (IXMLDOMNodePtr stamp = SelectNode(answer, details + u"gvt:GatewayTimestamp")) {
        std::u16string text = NodeText(stamp);
        if (text.size() < 50) {
            lastTimestamp_ = text;
            // The first timestamp is kept and announced once. Later answers move only
            // lastTimestamp_, which accompanies the notifications and is shown at the end.
            if (firstTimestamp_.empty() && !text.empty()) {
                firstTimestamp_ = text;
                Notify(19, DisplayTimestamp(text));
            }
        }
    }
}

// The steps choose the next state by this text, so an answer without it cannot be handled and
// throws.
std::u16string GatewayExchange::Qualifier() {
    IXMLDOMNodePtr node = SelectNode(
        transport_.Answer(), u"/gvt:EnvoyanMessage/gvt:Header/gvt:MessageDetails/gvt:Qualifier");
    if (!node) throw DomFailure("the answer has no qualifier");
    return NodeText(node);
}

int GatewayExchange::Submit() {
    // Counting comes before the check: with maxAttempts_ at 3, the fourth call returns kExceeded
    // and sends nothing. A limit of 0 or less means no limit.
    ++submitCount_;
    // Repeated submissions (after recoverable errors) are bounded like polls.
    if (maxAttempts_ > 0 && submitCount_ > maxAttempts_) return kExceeded;
    phase_ = 1;
    IXMLDOMDocument2Ptr envelope =
        envelopes_.Submission(messageClass_, authentication_, keys_, keyCount_, body_);
    Dump("Submission.xml", envelope, true);
    NotifyKey(1, "Submission");
    if (!Send(envelope)) return kStopped;
    IXMLDOMDocument2Ptr answer = transport_.Answer();
    Dump("ResponseToSubmission.xml", answer, true);
    std::u16string qualifier = Qualifier();
    const bool acknowledged = EqualsNoCase(qualifier, u"acknowledgement");
    if (acknowledged || EqualsNoCase(qualifier, u"response")) {
        const std::u16string details = u"/gvt:EnvoyanMessage/gvt:Header/gvt:MessageDetails/";
        // The class and correlation id of the answer replace the caller's, since the poll and
        // delete requests are built from them. A direct response needs them too, because its
        // delete request follows.
        SetClass(NodeText(SelectNode(answer, details + u"gvt:Class")));
        SetCorrelationId(NodeText(SelectNode(answer, details + u"gvt:CorrelationID")));
        NotifyKey(2, "Correlation");
        Notify(22, correlationId_);
        if (acknowledged) {
            Notify(4, Format("Busy", pollInterval_));
            return kPoll;
        }
        return kTakeAnswer;
    }
    if (EqualsNoCase(qualifier, u"error")) return kErrorAnswer;
    throw CMyException(u"State unknown", 0);
}

int GatewayExchange::Poll() {
    ++pollCount_;
    if (maxAttempts_ > 0 && pollCount_ > maxAttempts_) return kExceeded;
    phase_ = 2;
    try {
        IXMLDOMDocument2Ptr envelope = envelopes_.Poll(messageClass_, correlationId_);
        Dump("Polling.xml", envelope, true);
        if (pollCount_ == 1)
            NotifyKey(3, "Polling");
        else
            Notify(3, Format("Polling_Attempt", pollCount_));
        Notify(24, Number(pollCount_));
        if (!Send(envelope)) return kStopped;
        Dump("ResponseToPolling.xml", transport_.Answer(), true);
        std::u16string qualifier = Qualifier();
        if (EqualsNoCase(qualifier, u"acknowledgement")) {
            Notify(4, Format("Busy_Again", pollInterval_));
            return kPoll;
        }
        if (EqualsNoCase(qualifier, u"response")) return kTakeAnswer;
        if (EqualsNoCase(qualifier, u"error")) return kErrorAnswer;
        throw CMyException(u"Unknown state", 0);
    } catch (const CMyException& failure) {
        // Only code -3 is retried; other failures leave Run as exceptions. This round is already
        // in pollCount_, so lost polls also use up maxAttempts_.
        if (failure.Code() != -3) throw;
        // Lost in transit: poll again after the interval.
        Notify(-3, failure.Text());
        Notify(4, Format("Break", failure.Text(), pollInterval_));
        return kPoll;
    }
}

int GatewayExchange::TakeAnswer() {
    phase_ = 3;
    NotifyKey(5, "Response");
    IXMLDOMDocument2Ptr answer = transport_.Answer();
    if (!answer) return kFatal;
    IXMLDOMNodePtr body = SelectNode(answer, u"/gvt:EnvoyanMessage/gvt:Body");
    if (!body) throw DomFailure("the answer has no Body");
    Dump("DocFromBackEnd.xml", body, false);
    // The Body is stored before the gateway is asked to delete anything. From here on response_ is
    // not null, which makes Run take DeleteAfterAnswer for the delete step.
    FreeBstr(response_);
    response_ = NewBstr(NodeXml(body));
    return kDelete;
}

int GatewayExchange::Delete() {
    // Run, DeleteAfterAnswer and StopWithDeleteRequest reach this same counter, so their attempts
    // add up towards maxAttempts_.
    ++deleteCount_;
    if (maxAttempts_ > 0 && deleteCount_ > maxAttempts_) return kExceeded;
    phase_ = 4;
    IXMLDOMDocument2Ptr envelope = envelopes_.DeleteRequest(messageClass_, correlationId_);
    Dump("DeleteRequest.xml", envelope, true);
    if (deleteCount_ == 1)
        NotifyKey(6, "Delete_Request");
    else
        Notify(6, Format("Delete_Request_Attempt", deleteCount_));
    Notify(25, Number(deleteCount_));
    if (!Send(envelope)) return kStopped;
    Dump("ResponseToDeleteRequest.xml", transport_.Answer(), true);
    std::u16string qualifier = Qualifier();
    // An acknowledgement is not the end: the request is repeated after the interval until a
    // response or an error comes.
    if (EqualsNoCase(qualifier, u"acknowledgement")) {
        Notify(4, Format("Busy", pollInterval_));
        return kDelete;
    }
    if (EqualsNoCase(qualifier, u"response")) {
        NotifyKey(7, "Delete_Response");
        Notify(23, u"");
        return kDeleted;
    }
    if (EqualsNoCase(qualifier, u"error")) return kErrorAnswer;
    throw CMyException(u"Unknown state", 0);
}

int GatewayExchange::DeleteAfterAnswer() {
    // What an earlier step reported stays reported; an error of the delete step does not
    // replace it.
    const LONG earlierNumber = errorNumber_;
    // ErrorAnswer frees and replaces these fields, so real copies are needed and not just the
    // pointers. This method owns them until it frees them or puts them back.
    BSTR earlierXml = CopyBstr(errorXml_), earlierBody = CopyBstr(departmentBody_);
    std::u16string failure = u"the gateway refused it";
    try {
        int next = Delete();
        if (next == kErrorAnswer) next = ErrorAnswer(); // a recoverable error asks again
        if (next == kDelete || next == kDeleted) {
            FreeBstr(earlierXml);
            FreeBstr(earlierBody);
            return next;
        }
        if (next == kStopped) failure = u"stopped";
        if (next == kExceeded) failure = u"attempts used up";
    } catch (const CMyException& error) {
        failure = error.Text();
    } catch (...) {
        failure = u"unexpected failure";
    }
    // The submission was accepted and answered: only the clean-up at the gateway is
    // missing, which the gateway drops by itself in time.
    OutputDebugStringW(
        (u"The delete request failed (" + failure + u"); the department's answer is handed back\n")
            .c_str());
    // The texts of the delete step are freed first, then the copies move back into the fields.
    // Returning kDeleted makes Run finish with kGatewayOk even after a stop or used-up attempts,
    // because the answer is already held.
    errorNumber_ = earlierNumber;
    FreeBstr(errorXml_);
    FreeBstr(departmentBody_);
    errorXml_ = earlierXml;
    departmentBody_ = earlierBody;
    return kDeleted;
}

int GatewayExchange::ErrorAnswer() {
    // phase_ still names the request that was answered with an error: 1 submit, 2 poll, 4 delete.
    // It is saved before 5 overwrites it, because a recoverable error returns it as the next
    // state; the state constants must therefore match these phase numbers.
    const int entry = phase_;
    phase_ = 5;
    IXMLDOMDocument2Ptr answer = transport_.Answer();
    IXMLDOMNodePtr error =
        SelectNode(answer, u"/gvt:EnvoyanMessage/gvt:EnvoyanDetails/gvt:EnvoyanErrors/gvt:Error");
    IXMLDOMNodePtr raisedBy = SelectNode(error, u"gvt:RaisedBy");
    IXMLDOMNodePtr number = SelectNode(error, u"gvt:Number");
    IXMLDOMNodePtr type = SelectNode(error, u"gvt:Type");
    const bool recoverable = type && EqualsNoCase(NodeText(type), u"recoverable");
    // Number and error text are stored before the check of RaisedBy, so they are available to
    // FillResults even if that check throws.
    errorNumber_ = number ? LeadingNumber(NodeText(number)) : kErrorWithoutNumber;
    FreeBstr(errorXml_);
    errorXml_ = NewBstr(NodeXml(error));
    if (!raisedBy) throw DomFailure("the error has no RaisedBy");
    if (!EqualsNoCase(NodeText(raisedBy), u"Department")) {
        NotifyKey(14, "Error_Gateway");
        Dump("GatewayError.xml", answer, true);
    } else {
        // An error raised by the department has its details in the Body, which is kept apart from
        // the Error element for the results.
        IXMLDOMNodePtr body = SelectNode(answer, u"/gvt:EnvoyanMessage/gvt:Body");
        FreeBstr(departmentBody_);
        departmentBody_ = NewBstr(NodeXml(body));
        NotifyKey(13, "Error_Department");
        Dump("BusinessError.xml", body, false);
    }
    // Each request sets phase_ anew, so finding 5 on entry means that no request went out since
    // the last error answer. Repeating would not lead anywhere, and the exchange ends as fatal.
    if (entry == 5) return kFatal;
    return recoverable ? entry : kFailed;
}

int GatewayExchange::Fatal() {
    NotifyKey(15, "Error_Fatal");
    StopWithDeleteRequest();
    phase_ = 6;
    // FillResults hands over error details only for a number other than 0, so a fatal end without
    // one gets its own number.
    if (errorNumber_ == 0) errorNumber_ = kFatalWithoutError;
    // A fatal state is a failure: it ends as "not recoverable", never as success.
    return kFailed;
}

void GatewayExchange::StopWithDeleteRequest() {
    // In phases 0 and 1 the exchange has not got past the submission, so there is nothing
    // acknowledged to delete.
    if (phase_ == 0 || phase_ == 1) return;
    try {
        // Asks again, three times at most, only while the gateway acknowledges. Exceptions are
        // dropped because the exchange is already ending as a failure.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (Delete() != kDelete) break;
    } catch (...) {
    }
}

// Exceptions of the steps are not caught here, except where a step does so itself; they reach the
// caller without the closing notifications.
LONG GatewayExchange::Run(int firstState) {
    Notify(0, LibraryStrings().Lookup("Start"));
    dumpXml_ = Notify(12, u"") == 1;
    int state = kSubmit;
    if (!correlationId_.empty()) {
        Notify(22, correlationId_);
        state = kPoll;
    }
    // A firstState other than 0 overrides the choice between submitting and resuming.
    if (firstState) state = firstState;
    while (true) {
        switch (state) {
        case kSubmit:
            state = Submit();
            continue;
        case kPoll:
            state = Poll();
            continue;
        case kTakeAnswer:
            state = TakeAnswer();
            continue;
        case kDelete:
            state = response_ ? DeleteAfterAnswer() : Delete();
            continue;
        case kErrorAnswer:
            state = ErrorAnswer();
            continue;
        case kDeleted:
        case kStopped:
        case kExceeded:
        case kFailed:
            break;
        default:
            // kFatal and values not listed above come here. Fatal returns kFailed, so the next
            // round ends the loop.
            state = Fatal();
            continue;
        }
        break;
    }
    Notify(20, DisplayTimestamp(lastTimestamp_));
    switch (state) {
    case kStopped:
        NotifyKey(10, "Finish_Storno");
        return kGatewayStopped;
    case kExceeded:
        NotifyKey(11, "Finish_Exceeded");
        return kGatewayExceeded;
    case kFailed:
        NotifyKey(9, "Finish_Error");
        return kGatewayError;
    default:
        // Only kDeleted is left at this point, so success means the delete step is over as well.
        NotifyKey(8, "Finish_OK");
        return kGatewayOk;
    }
}

// The caller becomes the owner of the BSTRs, and the fields are nulled so that the destructor does
// not free them again. Earlier pointers in results are overwritten, not freed. The response is
// handed over even when there is an error too; with error number 0, error texts stay here for the
// destructor.
void GatewayExchange::FillResults(GatewayResults* results) {
    results->response = response_;
    response_ = nullptr;
    if (errorNumber_ != 0) {
        results->errorNumber = errorNumber_;
        results->errorXml = errorXml_;
        results->departmentBody = departmentBody_;
        errorXml_ = departmentBody_ = nullptr;
    } else {
        results->errorNumber = 0;
        results->errorXml = nullptr;
        results->departmentBody = nullptr;
    }
}

// Sends one request outside the state machine, with no poll or delete after it. The result is the
// XML of the Body or of the first Error; it is empty when a date is empty, after a stop, or for
// another qualifier.
std::u16string GatewayExchange::DataRequest(const std::u16string& start,
                                            const std::u16string& end) {
    if (start.empty() || end.empty()) return {};
    // With phase 1 and no submission counted, Wait treats this like a first submission when no
    // interval is set.
    phase_ = 1;
    IXMLDOMDocument2Ptr envelope =
        envelopes_.DataRequest(messageClass_, authentication_, keys_, keyCount_, start, end);
    Dump("DataRequest.xml", envelope, true);
    if (!Send(envelope)) return {};
    IXMLDOMDocument2Ptr answer = transport_.Answer();
    Dump("ResponseToDataRequest.xml", answer, true);
    std::u16string qualifier = Qualifier();
    if (EqualsNoCase(qualifier, u"response")) {
        IXMLDOMNodePtr body = SelectNode(answer, u"/gvt:EnvoyanMessage/gvt:Body");
        Dump("RetroDebug.xml", body, false);
        return NodeXml(body);
    }
    if (EqualsNoCase(qualifier, u"error")) {
        IXMLDOMNodePtr error = SelectNode(
            answer, u"/gvt:EnvoyanMessage/gvt:EnvoyanDetails/gvt:EnvoyanErrors/gvt:Error");
        Dump("RetroDebugError.xml", error, false);
        return NodeXml(error);
    }
    return {};
}
