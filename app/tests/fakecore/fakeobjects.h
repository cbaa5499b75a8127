// The stand-in core's inside: its process-wide state, the base of its objects (reference
// counting, recording, scripted failures and answers) and, for each interface, a class
// whose every slot answers E_NOTIMPL, so that each object only spells out the operations
// the programs use.
#pragma once

#include "fakecore.h"

#include "platform/com.h"
#include "platform/win32.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FakeDocument;

struct FakeFailure {
    HRESULT hr;
    std::u16string description;
};

// The state behind FakeCoreControl.
class FakeState final : public FakeCore {
public:
    static FakeState& Get();

    std::vector<std::string> Calls() const override { return calls_; }
    void ClearCalls() override { calls_.clear(); }
    void SetValue(const std::string& key, const VARIANT& value) override;
    VARIANT Value(const std::string& key) const override;
    void Fail(const std::string& operation, HRESULT hr, const std::u16string& description) override;
    void During(const std::string& operation, std::function<void()> hook) override;
    HRESULT FireApplicationEvent(DISPID id, DISPPARAMS* params, VARIANT* result) override;
    HRESULT FireDocumentEvent(DISPID id, DISPPARAMS* params, VARIANT* result) override;
    HRESULT FireDocumentEventTo(_XMLVrnDocument* document, DISPID id, DISPPARAMS* params,
                                VARIANT* result) override;
    int ApplicationSinks() const override;
    int DocumentSinks(_XMLVrnDocument* document) const override;
    _XMLVrnDocument* LastDocument() const override;
    void Reset() override;

    // Records a call; answers its scripted failure (with error info set) or S_OK, after
    // running its hook.
    HRESULT Enter(const std::string& operation, const std::string& arguments);
    bool Has(const std::string& key) const { return values_.count(key) != 0; }
    const VARIANT* Find(const std::string& key) const;

    // The live objects the control reaches.
    IConnectionPoint* applicationEvents = nullptr;
    FakeDocument* lastDocument = nullptr;
    std::atomic<long> liveObjects{0};

private:
    FakeState();
    std::vector<std::string> calls_;
    std::map<std::string, VARIANT> values_;
    std::map<std::string, FakeFailure> failures_;
    std::map<std::string, std::function<void()>> hooks_;
};

// Texts of arguments as the call record shows them.
std::string ArgText(LONG value);
std::string ArgText(BSTR value);
std::string ArgText(const VARIANT& value);
std::string ArgText(const VARIANT* value);
std::string ArgText(HWND value);
std::string ArgText(HACCEL value);
std::string ArgText(VARIANT_BOOL value);
std::string ArgText(UINT value);
std::string ArgText(IDispatch* value);

// Answers of out parameters from a scripted value (their empty value without one).
void FillOut(const VARIANT* value, BSTR* out);
void FillOut(const VARIANT* value, LONG* out);
void FillOut(const VARIANT* value, VARIANT_BOOL* out);
void FillOut(const VARIANT* value, VARIANT* out);
VARIANT ToVariant(LONG value);
VARIANT ToVariant(BSTR value);
VARIANT ToVariant(VARIANT_BOOL value);
VARIANT ToVariant(const VARIANT& value);
VARIANT ToVariant(HWND value);
// An input as a state key shows it.
std::string FakeKeyText(LONG value);
std::string FakeKeyText(BSTR value);
std::string FakeKeyText(const VARIANT& value);

// Reference counting and the recording of one object of the stand-in. `kind` names the
// object in the record and in the state's keys ("Document", "View"...).
template <class I> class FakeObject : public ComDispatchImpl<I> {
public:
    using Interface = I;

    explicit FakeObject(const char* kind) : kind_(kind) { ++FakeState::Get().liveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == I::iid)
            *object = static_cast<I*>(this);
        else
            *object = Other(riid);
        if (!*object) return E_NOINTERFACE;
        static_cast<IUnknown*>(*object)->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (!left) delete this;
        return left;
    }

protected:
    virtual ~FakeObject() { --FakeState::Get().liveObjects; }
    // Further interfaces the object answers (not AddRef'd; null: none).
    virtual void* Other(REFIID) { return nullptr; }

    std::string Key(const char* name) const { return std::string(kind_) + "." + name; }

    template <class... In> HRESULT Call(const char* operation, In... in) {
        std::string arguments;
        ((arguments += (arguments.empty() ? "" : ", ") + ArgText(in)), ...);
        return FakeState::Get().Enter(Key(operation), arguments);
    }
    // A property read: the value scripted under Object.Name or Object.Name(inputs).
    template <class Out, class... In> HRESULT Get(const char* name, Out* out, In... in) {
        if (!out) return E_POINTER;
        const HRESULT hr = Call((std::string("get_") + name).c_str(), in...);
        if (FAILED(hr)) return hr;
        FillOut(FakeState::Get().Find(Key(name, in...)), out);
        return hr;
    }
    // A property write, kept under the key a read of it uses.
    template <class V, class... In> HRESULT Put(const char* name, V value, In... in) {
        const HRESULT hr = Call((std::string("put_") + name).c_str(), in..., value);
        if (FAILED(hr)) return hr;
        VARIANT held = ToVariant(value);
        FakeState::Get().SetValue(Key(name, in...), held);
        VariantClear(&held);
        return hr;
    }
    // A held object handed out with a new reference after the call (none: null).
    template <class T> HRESULT HandOut(const char* operation, T* held, T** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        const HRESULT hr = Call(operation);
        if (SUCCEEDED(hr) && held) {
            *out = held;
            held->AddRef();
        }
        return hr;
    }
    template <class... In> std::string Key(const char* name, In... in) const {
        if constexpr (sizeof...(In) == 0) {
            return Key(name);
        } else {
            std::string inputs;
            ((inputs += (inputs.empty() ? "" : ",") + FakeKeyText(in)), ...);
            return Key(name) + "(" + inputs + ")";
        }
    }
    const char* kind_;

private:
    std::atomic<ULONG> references_{1};
};

// Every slot of an interface, answering E_NOTIMPL: the operations the programs do not use.
#define FAKE_UNUSED_SLOT(kind, dispid, name, flags, params)                                        \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override {                      \
        return E_NOTIMPL;                                                                          \
    }
#define FAKE_UNUSED_SLOTS(Name, SLOTS)                                                             \
    class Name##Unused : public FakeObject<Name> {                                                 \
    public:                                                                                        \
        using FakeObject<Name>::FakeObject;                                                        \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-parameter\"")    \
            SLOTS(FAKE_UNUSED_SLOT) _Pragma("GCC diagnostic pop")                                  \
    }

FAKE_UNUSED_SLOTS(_XMLVrnApplication, XMLVrnApplication_SLOTS);
FAKE_UNUSED_SLOTS(_XMLVrnDocuments, XMLVrnDocuments_SLOTS);
FAKE_UNUSED_SLOTS(_XMLVrnHistory, XMLVrnHistory_SLOTS);
FAKE_UNUSED_SLOTS(_XMLVrnDocument, XMLVrnDocument_SLOTS);
FAKE_UNUSED_SLOTS(_XMLVrnView, XMLVrnView_SLOTS);
FAKE_UNUSED_SLOTS(_XMLVrnMode, XMLVrnMode_SLOTS);
FAKE_UNUSED_SLOTS(XMLVrnTextMode, XMLVrnTextMode_SLOTS);
FAKE_UNUSED_SLOTS(XMLVrnTableSelection, XMLVrnTableSelection_SLOTS);
FAKE_UNUSED_SLOTS(XMLVrnFormElement, XMLVrnFormElement_SLOTS);
FAKE_UNUSED_SLOTS(XMLVrnFormSubmit, XMLVrnFormSubmit_SLOTS);

// An object with outgoing events: its connection point for `outgoing`, which the control
// fires through.
template <class Unused> class FakeEventSource : public Unused, public IConnectionPointContainer {
public:
    FakeEventSource(const char* kind, const IID& outgoing)
        : Unused(kind), points_(static_cast<typename Unused::Interface*>(this)) {
        events_ = points_.Add(outgoing, this);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return Unused::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Unused::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Unused::Release(); }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return points_.FindConnectionPoint(riid, point);
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return points_.EnumConnectionPoints(points);
    }
    ComConnectionPoint* Events() const { return events_; }

protected:
    void* Other(REFIID riid) override {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this)
                                                     : nullptr;
    }

private:
    ComConnectionPoints points_;
    ComConnectionPoint* events_ = nullptr;
};

// The used operations, one line each.
#define FAKE_GET(Name, Type)                                                                       \
    HRESULT STDMETHODCALLTYPE get_##Name(Type* out) override {                                     \
        return Get(#Name, out);                                                                    \
    }
#define FAKE_PUT(Name, Type)                                                                       \
    HRESULT STDMETHODCALLTYPE put_##Name(Type value) override {                                    \
        return Put(#Name, value);                                                                  \
    }
#define FAKE_DO(Name)                                                                              \
    HRESULT STDMETHODCALLTYPE Name() override {                                                    \
        return Call(#Name);                                                                        \
    }

// The objects one file makes for another.
_XMLVrnDocuments* NewFakeDocuments();
_XMLVrnHistory* NewFakeHistory(HWND parent);
// A document; `source` the path, URL or XML text it was opened from (empty: added).
FakeDocument* NewFakeDocument(const VARIANT& source);
_XMLVrnDocument* AsInterface(FakeDocument* document);
IConnectionPoint* DocumentEvents(FakeDocument* document);
FakeDocument* AsFake(_XMLVrnDocument* document);
_XMLVrnView* NewFakeView(HWND parent);
XMLVrnFormSubmit* NewFakeSubmit(const std::string& id);
XMLVrnFormElement* NewFakeFormElement(const char* kind);
