// One exchange with the gateway: submit, poll until the department has answered, take
// the answer and delete the submission at the gateway, reporting every step through
// the caller's progress callback. Created and destroyed within one call.
#pragma once

#include "gateway/envoyan/envelopes.h"
#include "gateway/envoyan/records.h"
#include "gateway/envoyan/settings.h"
#include "gateway/envoyan/transport.h"

#include <string>

// The one-second step of every wait (injectable so that tests of long waits run fast).
using SecondWait = void (*)();
void SetSecondWait(SecondWait wait);

class GatewayExchange {
public:
    GatewayExchange(HWND owner, ProgressCallback callback, GatewaySettings settings);
    ~GatewayExchange();
    GatewayExchange(const GatewayExchange&) = delete;
    GatewayExchange& operator=(const GatewayExchange&) = delete;

    // Storing the request's fields; each checks its limits (CMyException).
    void SetProxy(const WCHAR* proxy);
    void SetClass(const std::u16string& messageClass);
    void SetCorrelationId(const std::u16string& correlationId);
    void SetSubmission(const SenderAuthentication* authentication, const WCHAR* body,
                       const GatewayKey* keys, long keyCount);
    void SetMaxAttempts(long maxAttempts) { maxAttempts_ = maxAttempts; }

    // Runs the state machine; the result of Send_GovTalk. firstState 0 starts as the
    // request says (a submission, or a poll when resuming); tests start elsewhere to
    // reach states that no answer leads to.
    LONG Run(int firstState = 0);
    // Hands the results out (the BSTRs pass to the caller).
    void FillResults(GatewayResults* results);
    // A data request between the two timestamps: the Body or the first Error of the
    // answer as XML text, empty otherwise.
    std::u16string DataRequest(const std::u16string& start, const std::u16string& end);
    // Deletes the submission at the gateway when one exists; failures are dropped.
    void StopWithDeleteRequest();
    // Sends a failure to the callback.
    void NotifyFailure(LONG code, const std::u16string& text) { Notify(code, text); }

    // The display form of a gateway timestamp in the library's language.
    static std::u16string DisplayTimestamp(const std::u16string& stamp);

private:
    enum State : int {
        kSubmit = 1,
        kPoll = 2,
        kTakeAnswer = 3,
        kDelete = 4,
        kErrorAnswer = 5,
        kFatal = 6,
        kDeleted = 7,
        kStopped = 8,
        kExceeded = 9,
        kFailed = 10,
    };

    LONG Notify(LONG code, const std::u16string& text);
    LONG NotifyKey(LONG code, const char* key);
    std::u16string Format(const char* key, const std::u16string& text, long number) const;
    std::u16string Format(const char* key, long number) const;

    int Submit();
    int Poll();
    int TakeAnswer();
    int Delete();
    // The delete step once the department's answer is in hand: a delete request that
    // fails then is traced and dumped, and the exchange still ends with the answer.
    int DeleteAfterAnswer();
    int ErrorAnswer();
    int Fatal();

    bool Wait();
    bool Send(IXMLDOMDocument2* envelope);
    void ReadHeader();
    std::u16string Qualifier();
    void Dump(const char* name, IXMLDOMNode* node, bool envelope);

    HWND owner_;
    ProgressCallback callback_;
    GatewaySettings settings_;
    EnvoyanEnvelopes envelopes_;
    GatewayTransport transport_;
    int phase_ = 0;
    std::u16string messageClass_, correlationId_, endpointUrl_, proxy_;
    std::u16string lastTimestamp_, firstTimestamp_;
    std::u16string body_;
    std::u16string refusedEndpoint_;
    long pollInterval_ = 0;
    BSTR response_ = nullptr;
    LONG errorNumber_ = 0;
    BSTR errorXml_ = nullptr;
    BSTR departmentBody_ = nullptr;
    const SenderAuthentication* authentication_ = nullptr;
    const GatewayKey* keys_ = nullptr;
    long keyCount_ = 0;
    bool stopRequested_ = false;
    bool dumpXml_ = false;
    long maxAttempts_ = 0;
    long pollCount_ = 0, deleteCount_ = 0, submitCount_ = 0;
};
