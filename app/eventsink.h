// The two event sinks through which the core's outgoing events reach a document panel's
// handlers. Each sink is an IDispatch object that the core calls with Invoke; it unpacks
// the event's arguments (held last-first in DISPPARAMS) and calls the handler stored for
// the event. A sink lives exactly as long as its owning client object: AddRef and
// Release do not count, so the core's references never decide when it goes.
#pragma once

#include "core/automation/application.h"
#include "platform/com.h"

#include <functional>
#include <string>

class TXMLObject;

// What a handler receives as its first argument: the sink that took the event or the
// client object that owns it.
class TEventSender {
public:
    virtual ~TEventSender() = default;
};

// The handler kinds of the events, by the arguments they take after the sender.
using TEvent = std::function<VARIANT_BOOL(TEventSender* sender)>;
using TDocIntEvent = std::function<VARIANT_BOOL(TEventSender* sender, int value)>;
using TFromPosEvent = std::function<VARIANT_BOOL(TEventSender* sender, int from, int pos)>;
using TAppCallEvent = std::function<std::u16string(
    TEventSender* sender, const std::u16string& functionName, const std::u16string& param1,
    const std::u16string& param2, const std::u16string& param3, const std::u16string& param4,
    const std::u16string& param5)>;
using TXPathEvent = std::function<VARIANT_BOOL(TEventSender* sender, unsigned char activeRectType,
                                               const std::u16string& xpath)>;
using TXPathEventS =
    std::function<VARIANT_BOOL(TEventSender* sender, unsigned char activeRectType,
                               const std::u16string& xpath, std::u16string& newValue)>;
using TTextForNode = std::function<std::u16string(TEventSender* sender, const std::u16string& name,
                                                  const std::u16string& xpath)>;
using TLeaveFormField =
    std::function<VARIANT_BOOL(TEventSender* sender, const std::u16string& priority,
                               const std::u16string& value, const std::u16string& dataTypeName)>;
using TFormFieldKeyDown =
    std::function<VARIANT_BOOL(TEventSender* sender, int key, int currentOffset, int lastOffset,
                               const std::u16string& textToInsert, const std::u16string& value,
                               const std::u16string& dataTypeName)>;
using TDocUrlIDEvent = std::function<VARIANT_BOOL(TEventSender* sender, _XMLVrnDocument* doc,
                                                  const std::u16string& url, int dataId)>;
using TDocUrlEvent = std::function<VARIANT_BOOL(TEventSender* sender, _XMLVrnDocument* doc,
                                                const std::u16string& url)>;

// The common part of both sinks: the IDispatch face, the connection to one source and
// the count of handler assignments (a document sink nobody ever gave a handler is never
// connected).
class TEventSink : public IDispatch, public TEventSender {
public:
    TEventSink(TXMLObject* owner, const IID& eventInterface);
    ~TEventSink() override;
    TEventSink(const TEventSink&) = delete;
    TEventSink& operator=(const TEventSink&) = delete;

    // Holds the source and advises its connection point, unless it is empty or already
    // the held one.
    void Connect(IUnknown* source);
    // As Connect, once a handler has been assigned.
    void ConnectWhenHandled(IUnknown* source);
    // Unadvises the held source and lets it go.
    void Disconnect();

    int HandlerCount() const { return handlerCount_; }
    bool Connected() const { return source_ != nullptr; }
    TXMLObject* Owner() const { return owner_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override;

protected:
    // The descendant's unpacking of one event.
    virtual void DoInvoke(DISPID id, DISPPARAMS* params, VARIANT* result) = 0;
    // Stores a handler: every assignment counts, an empty one too.
    template <class Slot, class Handler> void Assign(Slot& slot, Handler handler) {
        slot = std::move(handler);
        ++handlerCount_;
    }

private:
    TXMLObject* owner_;
    IID eventInterface_;
    IUnknown* source_ = nullptr;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    int handlerCount_ = 0;
};

// A sink with its set of handler slots: Set stores one (and counts the assignment), Get
// reads it.
template <class HandlerSet> class THandledSink : public TEventSink {
public:
    using Handlers = HandlerSet;
    using TEventSink::TEventSink;

    template <class H> void Set(H Handlers::*slot, H handler) {
        Assign(handlers_.*slot, std::move(handler));
    }
    template <class H> const H& Get(H Handlers::*slot) const { return handlers_.*slot; }

protected:
    Handlers handlers_;
};

// Argument `n` (1-based, as the event declares it) of DISPPARAMS, which holds them
// last-first; texts and numbers as the sinks read them.
std::u16string EventArgText(const DISPPARAMS* params, UINT n);
int EventArgInt(const DISPPARAMS* params, UINT n);
