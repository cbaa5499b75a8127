// Connection points: outgoing events of an object delivered to the IDispatch sinks that
// clients advise. An advise cookie is a counter, never a pointer, so a stale or forged
// cookie can only miss (CONNECT_E_NOCONNECTION).
#pragma once

#include "platform/com/unknwn.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class ComConnectionPoint final : public IConnectionPoint {
public:
    // A point for the outgoing interface `outgoing` of `container` (not counted), with
    // one reference for the caller.
    static ComConnectionPoint* Create(REFIID outgoing, IConnectionPointContainer* container);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // The sink is asked for the outgoing interface, else for IDispatch; that failure is
    // answered when it has neither. The same sink may be advised more than once.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    // Cookie 0: S_OK and nothing changes; an unknown cookie: CONNECT_E_NOCONNECTION.
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    // Not offered: E_NOTIMPL with a null out pointer.
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

    // Calls IDispatch::Invoke (id, DISPATCH_METHOD) on every sink in the order they were
    // advised, all with the same arguments and result; result is cleared first and again
    // before each further sink, so the last sink's answer is what stays in it. Answers the last
    // call's HRESULT (S_OK without sinks). An exception thrown by a sink ends the firing with the
    // HRESULT of the last completed call. Sinks may advise and unadvise while it runs.
    HRESULT FireInvoke(DISPID id, DISPPARAMS* params, VARIANT* result);
    // A yes/no event: the result starts as VT_BOOL true, so no sink, a sink that answers
    // nothing and a failed call all read as yes; the answer is the result's 16-bit value
    // tested for non-zero, whatever its type.
    bool FireYesNo(DISPID id, DISPPARAMS* params);
    // A text event: the answer when a sink left a BSTR in the result, else VT_EMPTY.
    VARIANT FireText(DISPID id, DISPPARAMS* params);
    bool HasConnections() const { return !sinks_.empty(); }
    // Fires `id` (no arguments) once at the next Advise, to a client that connects after
    // the event happened.
    void SetPendingEvent(DISPID id) { pending_ = id; }
    // The container is going away: the point no longer leads to it.
    void DetachContainer() { container_ = nullptr; }
    const IID& Outgoing() const { return outgoing_; }

private:
    ComConnectionPoint(REFIID outgoing, IConnectionPointContainer* container);
    ~ComConnectionPoint();
    // Invoke on every sink; each starts from the result as the caller preset it.
    HRESULT CallSinks(DISPID id, DISPPARAMS* params, VARIANT* result);

    std::atomic<ULONG> count_{1};
    IID outgoing_;
    IConnectionPointContainer* container_;
    std::vector<std::pair<DWORD, IDispatch*>> sinks_; // one reference each
    DWORD nextCookie_ = 1;
    DISPID pending_ = 0;
};

// The connection points of one object, for its IConnectionPointContainer face. `owner`
// is the object's primary interface: an enumerator of the points keeps it alive.
class ComConnectionPoints {
public:
    explicit ComConnectionPoints(IUnknown* owner) : owner_(owner) {}
    // Detaches and releases every point.
    ~ComConnectionPoints();
    ComConnectionPoints(const ComConnectionPoints&) = delete;
    ComConnectionPoints& operator=(const ComConnectionPoints&) = delete;

    // Adds a point for an outgoing interface; null when memory runs out.
    ComConnectionPoint* Add(REFIID outgoing, IConnectionPointContainer* container);
    ComConnectionPoint* Find(REFIID outgoing) const;
    bool HasConnections() const;

    // E_NOINTERFACE when no point has that outgoing interface.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point);
    // An enumerator over a snapshot of the points; E_OUTOFMEMORY when it cannot be made.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points);

private:
    IUnknown* owner_;
    std::vector<ComConnectionPoint*> points_;
};
