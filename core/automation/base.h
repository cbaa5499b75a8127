// The dispatch framework every automation object of the core is built on: `CBase`, a
// member of each object that serves its IDispatch from the object's type info, answers
// the common QueryInterface and reports failures as error info; `CBaseCP`, the same with
// the object's connection points (application and document); `CSupportErrorInfo`, the
// ISupportErrorInfo face that lives and dies with its object. Also the error hook of the
// COM support classes and the zero-filled allocation of the document objects.
#pragma once

#include "core/automation/application.h"

#include <cstddef>
#include <utility>

class CBase;

// ISupportErrorInfo of an automation object: its IUnknown is the object's own.
class CSupportErrorInfo final : public ISupportErrorInfo {
public:
    explicit CSupportErrorInfo(CBase& base) : base_(base) {}
    CSupportErrorInfo(const CSupportErrorInfo&) = delete;
    CSupportErrorInfo& operator=(const CSupportErrorInfo&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // S_OK for the interface of the object, S_FALSE for any other.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    CBase& base_;
};

class CBase {
public:
    // owner: the object's primary interface (not counted; its AddRef and Release are the
    // object's). iid: the one interface the object implements.
    CBase(IDispatch* owner, REFIID iid);
    ~CBase();
    CBase(const CBase&) = delete;
    CBase& operator=(const CBase&) = delete;

    IDispatch* Owner() const { return owner_; }
    const IID& Iid() const { return iid_; }
    // The type info of the object's interface (not counted); null when there is none.
    ITypeInfo* TypeInfo() const { return typeInfo_; }

    // The common answer: IUnknown, IDispatch and the object's interface give the owner;
    // ISupportErrorInfo the error-info face; IConnectionPointContainer the container
    // face when the object has one. One reference through the owner's AddRef.
    HRESULT QueryInterface(REFIID riid, void** object);

    // The four IDispatch operations of the owner.
    HRESULT GetTypeInfoCount(UINT* count) const;
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) const;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argError) const;

    // Sets the thread's error info (the object's IID, source "Tarvex", the text or
    // "Unknown error") and answers hr, so a failing method ends with `return Error(...)`.
    HRESULT Error(HRESULT hr, const OLECHAR* text = nullptr) const;

protected:
    void SetContainer(IConnectionPointContainer* container) { container_ = container; }
    IConnectionPointContainer* Container() const { return container_; }

private:
    IDispatch* owner_;
    IID iid_;
    ITypeInfo* typeInfo_ = nullptr;
    CSupportErrorInfo errorInfo_;
    IConnectionPointContainer* container_ = nullptr;
};

// CBase with the connection points of an object that fires events.
class CBaseCP : public CBase {
public:
    // container: the object's IConnectionPointContainer face (its IUnknown is the
    // owner's).
    CBaseCP(IDispatch* owner, REFIID iid, IConnectionPointContainer* container);
    // Detaches and releases every point (each releases its sinks).
    ~CBaseCP();

    // A connection point for the outgoing interface; null when memory runs out.
    ComConnectionPoint* AddConnectionPoint(REFIID outgoing);
    ComConnectionPoint* ConnectionPoint(REFIID outgoing) const { return points_.Find(outgoing); }
    // True when any point has a sink.
    bool HasConnections() const { return points_.HasConnections(); }

    // The IConnectionPointContainer operations of the owner.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point);
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points);

private:
    ComConnectionPoints points_;
};

// IUnknown and IDispatch of an automation object whose primary interface I was declared
// in application.h and whose CBase (or CBaseCP) member is base_. The class defines
// AddRef and Release (its own count, or another object's) and, when it answers more than
// the common QueryInterface, its own QueryInterface.
template <class I, class Base = CBase> class CDispatch : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return base_.QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return base_.GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        return base_.GetTypeInfo(index, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        return base_.GetIDsOfNames(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        return base_.Invoke(id, flags, params, result, exception, argError);
    }

protected:
    template <class... Extra>
    explicit CDispatch(Extra&&... extra)
        : base_(static_cast<I*>(this), I::iid, std::forward<Extra>(extra)...) {}
    ~CDispatch() = default;

    HRESULT Error(HRESULT hr, const OLECHAR* text = nullptr) const { return base_.Error(hr, text); }

    Base base_;
};

// Sets the thread's error info for the interface (source "Tarvex", the text or "Unknown
// error") and answers hr: the error report of automation code that has no CBase at hand.
HRESULT ReportError(REFIID iid, HRESULT hr, const OLECHAR* text = nullptr);

// The hook of the COM support classes (installed while the core is loaded): a failed
// wrapper call posts "0x" and the code as eight hex digits to the trace window (code 1)
// and returns with an empty result instead of throwing.
void ReportComError(HRESULT hr, IErrorInfo* info);

// n bytes from the heap, all zero (free with std::free); null when the heap refuses.
void* ZeroAlloc(size_t n);
