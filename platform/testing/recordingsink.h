// An event sink for tests: an IDispatch that a test advises on an object's connection
// point. It records every call (DISPID, arguments in declaration order, the time of the
// call among all sinks of the process), answers each DISPID with the VARIANT the test
// gave, and can be told to fail, to throw or to run a test action during a call (unadvise
// itself, release the object that fires, fire again).
#pragma once

#include "platform/com.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class RecordingSink final : public IDispatch {
public:
    struct Call {
        DISPID id = 0;
        WORD flags = 0;
        // The arguments as the event declares them (the reverse of DISPPARAMS' array).
        std::vector<_variant_t> args;
        UINT namedArgs = 0;
        bool hadResult = false; // the caller passed a result VARIANT
        uint64_t sequence = 0;  // process-wide order of calls over every sink
    };

    // A new sink with one reference for the caller; `outgoing` is the event interface it
    // answers besides IUnknown and IDispatch (IID_NULL: none).
    static RecordingSink* Create(const IID& outgoing = IID_NULL);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override;

    // ----- what the sink does when it is called
    // The VARIANT copied into the result of every call of `id` (none given: the result is
    // left as the caller preset it).
    void Answer(DISPID id, const VARIANT& value) { answers_[id] = value; }
    // Calls of `id` answer `hr` (after recording and answering).
    void Fail(DISPID id, HRESULT hr) { failures_[id] = hr; }
    // Calls of `id` throw a C++ exception (after recording).
    void Throw(DISPID id) { throws_[id] = true; }
    // Runs after each call is recorded and answered, before the sink returns.
    std::function<void(const Call&)> onCall;
    // False: object arguments are recorded as VT_EMPTY, so that the sink keeps nothing that
    // fires alive (a host that only wants the texts of the calls).
    bool holdObjects = true;

    // ----- what it heard
    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<DISPID> Ids() const;
    // The calls of one DISPID, in order.
    std::vector<Call> CallsOf(DISPID id) const;
    void Clear() { calls_.clear(); }
    ULONG References() const { return count_; }

    // ----- connecting
    // Advises the sink on the connection point of `outgoing` that `source` offers
    // (IConnectionPointContainer); the cookie is kept for Unadvise.
    HRESULT Advise(IUnknown* source, const IID& outgoing);
    // Unadvises the last cookie Advise made (or `cookie` when given).
    HRESULT Unadvise(DWORD cookie = 0);
    DWORD Cookie() const { return cookie_; }

private:
    explicit RecordingSink(const IID& outgoing) : outgoing_(outgoing) {}
    ~RecordingSink() = default;

    ULONG count_ = 1;
    IID outgoing_;
    std::vector<Call> calls_;
    std::map<DISPID, _variant_t> answers_;
    std::map<DISPID, HRESULT> failures_;
    std::map<DISPID, bool> throws_;
    IConnectionPoint* point_ = nullptr; // counted while advised through Advise
    DWORD cookie_ = 0;
};

// One argument as readable text: "uint 20", "bstr abc", "bool true", "i4 -1",
// "dispatch", "empty"; other types as "vt N".
std::string DescribeArgument(const VARIANT& value);
// A call as "10(uint 20, uint 5)".
std::string DescribeCall(const RecordingSink::Call& call);
