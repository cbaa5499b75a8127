// The stand-in core's state and control, its server entries (class factory and
// registration), the application object, the documents collection and the history.
#include "fakeobjects.h"

#include "platform/win32/exports.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <cstdio>
#include <new>

namespace {

// Turns UTF-16 units into UTF-8 by size: below 0x80 one byte, below 0x800 two, otherwise three.
// For example 0x00E9 becomes C3 A9 and 0x20AC becomes E2 82 AC. The length is passed in, so an
// embedded null character is converted like any other rather than ending the text.
std::string Narrow(const char16_t* text, size_t length) {
    std::string out;
    for (size_t k = 0; k < length; ++k) {
        const char16_t c = text[k];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A null BSTR is a legal empty string, so it gives empty text. SysStringLen reads the stored
// length instead of searching for a terminator.
std::string Narrow(BSTR text) {
    return text ? Narrow(text, SysStringLen(text)) : std::string();
}

// Leaves a COM error object on the calling thread, so that a client asking for rich error
// information after a failed HRESULT finds the scripted description. If the object can't be
// created, the caller still gets the bare HRESULT.
void SetFailureInfo(const std::u16string& description) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return;
    // The setters take non-const strings, hence the casts.
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    create->SetSource(const_cast<LPOLESTR>(u"FakeCore"));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        // SetErrorInfo takes a reference of its own, so both pointers obtained here are released
        // afterwards.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Texts and values.

std::string ArgText(LONG value) {
    return std::to_string(value);
}
std::string ArgText(UINT value) {
    return std::to_string(value);
}
// The quotes keep text apart from other arguments in the call log: the string 5 is logged with
// quotes and the number 5 without.
std::string ArgText(BSTR value) {
    return "\"" + Narrow(value) + "\"";
}
// Empty, string and boolean values are handled before the general conversion, which would log an
// empty value as nothing, drop the quotes and write true as -1. Whatever can't be converted to
// text is logged as a question mark.
std::string ArgText(const VARIANT& value) {
    if (value.vt == VT_EMPTY) return "empty";
    if (value.vt == VT_BSTR) return ArgText(value.bstrVal);
    if (value.vt == VT_BOOL) return value.boolVal ? "true" : "false";
    VARIANT text;
    VariantInit(&text);
    std::string out = "?";
    if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) out = Narrow(text.bstrVal);
    // Frees the string the conversion allocated; it is harmless after a failed one, as the variant
    // is then still empty.
    VariantClear(&text);
    return out;
}
std::string ArgText(const VARIANT* value) {
    return value ? ArgText(*value) : "null";
}
std::string ArgText(HWND value) {
    return value ? "window" : "null";
}
std::string ArgText(HACCEL value) {
    return value ? "accelerators" : "null";
}
std::string ArgText(VARIANT_BOOL value) {
    return value ? "true" : "false";
}
std::string ArgText(IDispatch* value) {
    return value ? "object" : "null";
}

std::string FakeKeyText(LONG value) {
    return std::to_string(value);
}
// Unlike the log form, key text has no quotes, so a test can spell a key by hand.
std::string FakeKeyText(BSTR value) {
    return Narrow(value);
}
// Reuses the log text and strips the quotes around a string, so a VARIANT holding a string gives
// the same key as a BSTR with that text. A quoted abc has five characters, and substr(1, 3) leaves
// abc; the empty string has just the two quotes and gives an empty key.
std::string FakeKeyText(const VARIANT& value) {
    const std::string text = ArgText(value);
    return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
}

// Always converts to a newly allocated string that the caller must free. A missing or
// unconvertible value gives an empty string rather than null.
void FillOut(const VARIANT* value, BSTR* out) {
    VARIANT text;
    VariantInit(&text);
    if (value && SUCCEEDED(VariantChangeType(&text, value, 0, VT_BSTR)) && text.bstrVal) {
        *out = text.bstrVal;
        // Returns without VariantClear because the string now belongs to the caller; clearing
        // would free it under them.
        return;
    }
    VariantClear(&text);
    *out = SysAllocString(u"");
}
// Gives 0 when the value is missing or can't be read as a number. The temporary holds a plain
// integer, so there is nothing to clear.
void FillOut(const VARIANT* value, LONG* out) {
    VARIANT number;
    VariantInit(&number);
    *out = value && SUCCEEDED(VariantChangeType(&number, value, 0, VT_I4)) ? number.lVal : 0;
}
// Anything that converts to true comes out as VARIANT_TRUE, so a stored LONG of -1 or 1 reads as
// true; missing or unconvertible values read as false.
void FillOut(const VARIANT* value, VARIANT_BOOL* out) {
    VARIANT flag;
    VariantInit(&flag);
    *out = value && SUCCEEDED(VariantChangeType(&flag, value, 0, VT_BOOL)) && flag.boolVal
               ? VARIANT_TRUE
               : VARIANT_FALSE;
}
void FillOut(const VARIANT* value, VARIANT* out) {
    // The out parameter is initialised, not cleared, because a caller may pass it uninitialised;
    // what it held before is not freed.
    VariantInit(out);
    if (value) VariantCopy(out, value);
}

VARIANT ToVariant(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
// Copies the text, so the result owns its string and the receiver must clear it. The stored length
// is used, which keeps embedded nulls, and a null input becomes an empty string.
VARIANT ToVariant(BSTR value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(value, value ? SysStringLen(value) : 0);
    return v;
}
VARIANT ToVariant(VARIANT_BOOL value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // Normalises any nonzero input to VARIANT_TRUE (-1), which is what code comparing against that
    // constant expects.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
VARIANT ToVariant(const VARIANT& value) {
    VARIANT v;
    VariantInit(&v);
    VariantCopy(&v, &value);
    return v;
}
// A window handle travels as a 64-bit integer, wide enough for a pointer.
VARIANT ToVariant(HWND value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I8;
    v.llVal = static_cast<LONGLONG>(reinterpret_cast<intptr_t>(value));
    return v;
}

// ---------------------------------------------------------------------------------------
// The state.

FakeState& FakeState::Get() {
    // Allocated and never deleted, so an object released late, even during process shutdown, can
    // still reach the state from its destructor.
    static FakeState* state = new FakeState; // lives as long as the process
    return *state;
}

FakeState::FakeState() {
    // Reset works on this object directly. Nothing called from here may go through Get(), whose
    // static is still being initialised at this point.
    Reset();
}

void FakeState::SetValue(const std::string& key, const VARIANT& value) {
    // A new key starts as a zeroed, thus empty, variant, so clearing it is valid the first time
    // too. On later calls the clear frees the value being replaced.
    VARIANT& held = values_[key];
    VariantClear(&held);
    VariantCopy(&held, &value);
}

// Returns a deep copy that the caller must clear. An unknown key gives an empty variant.
VARIANT FakeState::Value(const std::string& key) const {
    VARIANT copy;
    VariantInit(&copy);
    if (const VARIANT* held = Find(key)) VariantCopy(&copy, held);
    return copy;
}

// Lends a pointer to the stored value, or null when the key is unset, which lets the FillOut
// functions tell a missing value apart. The pointer must not be kept past a Reset.
const VARIANT* FakeState::Find(const std::string& key) const {
    auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

// The failure stays in force for each later call of the operation until it is replaced or Reset
// runs. The operation "*" stands for those without an entry of their own.
void FakeState::Fail(const std::string& operation, HRESULT hr, const std::u16string& description) {
    failures_[operation] = FakeFailure{hr, description};
}

// Registers code to run inside Enter for the named operation, replacing an earlier hook; an empty
// function switches the hook off.
void FakeState::During(const std::string& operation, std::function<void()> hook) {
    hooks_[operation] = std::move(hook);
}

// The gate that calls pass through: it logs the call, runs the hook, then looks up the failure.
// The order matters, because a call that fails is still logged, and a hook can use Fail to decide
// the result of the very call it runs in.
HRESULT FakeState::Enter(const std::string& operation, const std::string& arguments) {
    calls_.push_back(arguments.empty() ? operation : operation + " " + arguments);
    auto hook = hooks_.find(operation);
    if (hook != hooks_.end() && hook->second) {
        // Running a copy keeps the function alive if the hook calls During for its own operation
        // or Reset, either of which destroys the stored one.
        auto run = hook->second; // the hook may replace itself
        run();
    }
    auto failure = failures_.find(operation);
    // An exact entry wins over "*". With a failure set for "*" and S_OK set for one operation,
    // that operation succeeds while the others fail.
    if (failure == failures_.end()) failure = failures_.find("*");
    if (failure == failures_.end()) return S_OK;
    SetFailureInfo(failure->second.description);
    return failure->second.hr;
}

// Raises the event on the living application's connection point; with no application object there
// is none, and the answer is E_UNEXPECTED.
HRESULT FakeState::FireApplicationEvent(DISPID id, DISPPARAMS* params, VARIANT* result) {
    auto* point = static_cast<ComConnectionPoint*>(applicationEvents);
    return point ? point->FireInvoke(id, params, result) : E_UNEXPECTED;
}

HRESULT FakeState::FireDocumentEvent(DISPID id, DISPPARAMS* params, VARIANT* result) {
    auto* point =
        lastDocument ? static_cast<ComConnectionPoint*>(DocumentEvents(lastDocument)) : nullptr;
    return point ? point->FireInvoke(id, params, result) : E_UNEXPECTED;
}

// Aims at one given document, where FireDocumentEvent takes the latest. A null document is
// answered with E_UNEXPECTED and does not fall back to the latest one.
HRESULT FakeState::FireDocumentEventTo(_XMLVrnDocument* document, DISPID id, DISPPARAMS* params,
                                       VARIANT* result) {
    FakeDocument* fake = document ? AsFake(document) : nullptr;
    auto* point = fake ? static_cast<ComConnectionPoint*>(DocumentEvents(fake)) : nullptr;
    return point ? point->FireInvoke(id, params, result) : E_UNEXPECTED;
}

// Answers whether a sink is connected, as 1 or 0; two connected sinks still give 1.
int FakeState::ApplicationSinks() const {
    auto* point = static_cast<ComConnectionPoint*>(applicationEvents);
    return point && point->HasConnections() ? 1 : 0;
}

int FakeState::DocumentSinks(_XMLVrnDocument* document) const {
    // Here null does mean the latest document, unlike in FireDocumentEventTo.
    FakeDocument* fake = document ? AsFake(document) : lastDocument;
    auto* point = fake ? static_cast<ComConnectionPoint*>(DocumentEvents(fake)) : nullptr;
    return point && point->HasConnections() ? 1 : 0;
}

_XMLVrnDocument* FakeState::LastDocument() const {
    if (!lastDocument) return nullptr;
    _XMLVrnDocument* document = AsInterface(lastDocument);
    // The caller receives a reference of its own and must release it.
    document->AddRef();
    return document;
}

// Puts the script back to its starting point between tests. The pointers to living objects and the
// object count are left alone, since objects may outlive a reset.
void FakeState::Reset() {
    calls_.clear();
    failures_.clear();
    hooks_.clear();
    // VARIANT has no destructor, so strings and objects held in the map must be released before
    // the entries are dropped.
    for (auto& entry : values_)
        VariantClear(&entry.second);
    values_.clear();
    // What the core answers before anyone sets anything.
    const std::pair<const char*, LONG> numbers[] = {
        {"Application.VersionMajor", 1},
        {"Application.VersionMinor", 4},
        {"Document.PageCount", 1},
        {"View.ZoomPercent", 100},
        {"View.ZoomMode", 4},
        {"View.CurrentPage", 1},
        {"Document.Saved", -1},
        {"Document.FormFillMode", -1},
    };
    // SetValue copies, and these numbers own no memory, so the temporary needs no clearing.
    for (const auto& [key, number] : numbers) {
        VARIANT v = ToVariant(number);
        SetValue(key, v);
    }
}

// Hands a test the same state that the COM objects of this module use, so what it scripts here
// takes effect in their next calls.
extern "C" DLLEXPORT FakeCore* FakeCoreControl() {
    return &FakeState::Get();
}

// ---------------------------------------------------------------------------------------
// The application object.

namespace {

class FakeApplication final : public FakeEventSource<_XMLVrnApplicationUnused> {
public:
    FakeApplication() : FakeEventSource("Application", _XMLVrnApplicationEvents::iid) {
        // Publishes the event source in the one slot that FireApplicationEvent reads. The
        // destructor empties it, so events are never fired into a dead object.
        FakeState::Get().applicationEvents = Events();
    }

    HRESULT STDMETHODCALLTYPE get_Documents(_XMLVrnDocuments** documents) override {
        if (!documents) return E_POINTER;
        *documents = nullptr;
        // The out pointer is nulled before the call, so a scripted failure leaves null behind.
        // Each success makes a new collection; values and log live in FakeState, so the
        // collections are interchangeable.
        const HRESULT hr = Call("get_Documents");
        if (SUCCEEDED(hr)) *documents = NewFakeDocuments();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateHistory(HWND parent, _XMLVrnHistory** history) override {
        if (!history) return E_POINTER;
        *history = nullptr;
        const HRESULT hr = Call("CreateHistory", parent);
        if (SUCCEEDED(hr)) *history = NewFakeHistory(parent);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetHostWindow(HWND window, HACCEL accelerators) override {
        return Call("SetHostWindow", window, accelerators);
    }
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value) override {
        // The id goes along with the value, so each option number has its own stored entry.
        return Put("Option", value, id);
    }
    HRESULT STDMETHODCALLTYPE get_Option(LONG id, VARIANT* value) override {
        return Get("Option", value, id);
    }
    HRESULT STDMETHODCALLTYPE ChooseCertificate(HWND parent, BSTR* name) override {
        if (!name) return E_POINTER;
        const HRESULT hr = Call("ChooseCertificate", parent);
        // Filled on failure as well, so the caller gets a string to free whatever the result. The
        // test scripts the answer under ChosenCertificate.
        FillOut(FakeState::Get().Find(Key("ChosenCertificate")), name);
        return hr;
    }
    FAKE_GET(VersionMajor, LONG)
    FAKE_GET(VersionMinor, LONG)
    FAKE_PUT(Language, BSTR)
    FAKE_PUT(StartupParameter, BSTR)
    FAKE_PUT(DebugSink, HWND)
    HRESULT STDMETHODCALLTYPE BrowseForFoFile(BSTR* path) override {
        if (!path) return E_POINTER;
        const HRESULT hr = Call("BrowseForFoFile");
        // Follows ChooseCertificate: the path comes from the scripted ChosenFile, and is an empty
        // string when none was set.
        FillOut(FakeState::Get().Find(Key("ChosenFile")), path);
        return hr;
    }

private:
    ~FakeApplication() override { FakeState::Get().applicationEvents = nullptr; }
};

// The application's class: one application object at a time, as the core has.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Any other interface is refused with the out pointer already null, as COM requires.
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --count_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Creation passes through the gate too, so a test can make it fail under the name
        // Application.Create before any object exists.
        const HRESULT hr = FakeState::Get().Enter("Application.Create", "");
        if (FAILED(hr)) return hr;
        auto* made = new (std::nothrow) FakeApplication;
        if (!made) return E_OUTOFMEMORY;
        const HRESULT answer = made->QueryInterface(riid, object);
        // The new object starts with one reference, held by this method, and QueryInterface adds
        // the client's. Dropping ours leaves the client as owner, or destroys the object if the
        // interface was refused.
        made->Release();
        return answer;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // A server lock counts as one more live object. DllCanUnloadNow does not consult this
        // count.
        lock ? ++FakeState::Get().liveObjects : --FakeState::Get().liveObjects;
        return S_OK;
    }

private:
    // Private, so the factory can't live on the stack or be deleted from outside; Release is the
    // way it ends.
    ~Factory() = default;
    // Starts at 1 for the creator, who must release it.
    std::atomic<ULONG> count_{1};
};

// ---------------------------------------------------------------------------------------
// The documents collection and the history.

class FakeDocuments final : public _XMLVrnDocumentsUnused {
public:
    FakeDocuments() : _XMLVrnDocumentsUnused("Documents") {}

    HRESULT STDMETHODCALLTYPE Open(VARIANT source, _XMLVrnDocument** document) override {
        if (!document) return E_POINTER;
        *document = nullptr;
        const HRESULT hr = Call("Open", source);
        // The source is handed on to the new document; after a scripted failure no document is
        // made.
        if (SUCCEEDED(hr)) *document = AsInterface(NewFakeDocument(source));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Add(LONG flags, _XMLVrnDocument** document) override {
        if (!document) return E_POINTER;
        *document = nullptr;
        const HRESULT hr = Call("Add", flags);
        VARIANT none;
        VariantInit(&none);
        // A new document has no source, which an empty variant expresses.
        if (SUCCEEDED(hr)) *document = AsInterface(NewFakeDocument(none));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value, LONG scope) override {
        const HRESULT hr = Call("put_Option", id, value, scope);
        // The scope is logged but is not part of the key, so setting the same id with another
        // scope overwrites the value.
        if (SUCCEEDED(hr)) FakeState::Get().SetValue(Key("Option", id), value);
        return hr;
    }
};

// Holds one reference to its active document, from Navigate until the next Navigate, Clear or its
// own end.
class FakeHistory final : public _XMLVrnHistoryUnused {
public:
    explicit FakeHistory(HWND parent) : _XMLVrnHistoryUnused("History"), parent_(parent) {}

    HRESULT STDMETHODCALLTYPE Navigate(VARIANT target, VARIANT_BOOL reload,
                                       _XMLVrnDocument** document) override {
        const HRESULT hr = Call("Navigate", target, reload);
        // A failed navigation returns before anything changes, so the previous document stays
        // active.
        if (FAILED(hr)) return hr;
        if (active_) active_->Release();
        active_ = AsInterface(NewFakeDocument(target));
        _XMLVrnView* view = nullptr;
        // Without a real host window the document is still opened, just with no view. The view
        // reference is dropped at once because this method has no use for it.
        if (IsWindow(parent_)) active_->CreateView(parent_, &view);
        if (view) view->Release();
        // The caller may pass null when it doesn't want the document. Otherwise it gets an extra
        // reference beside the one the history keeps.
        if (document) {
            *document = active_;
            active_->AddRef();
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Clear(LONG mode) override {
        const HRESULT hr = Call("Clear", mode);
        if (SUCCEEDED(hr) && active_) {
            active_->Release();
            // Nulling the pointer keeps the destructor and the next Navigate from releasing the
            // document again.
            active_ = nullptr;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_ActiveDocument(_XMLVrnDocument** document) override {
        return HandOut("get_ActiveDocument", active_, document);
    }
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value, LONG scope) override {
        const HRESULT hr = Call("put_Option", id, value, scope);
        if (SUCCEEDED(hr)) FakeState::Get().SetValue(Key("Option", id), value);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Option(LONG id, VARIANT* value) override {
        return Get("Option", value, id);
    }

private:
    ~FakeHistory() override {
        if (active_) active_->Release();
    }
    HWND parent_;
    _XMLVrnDocument* active_ = nullptr;
};

std::u16string GuidText(REFGUID guid) {
    // The text form has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all, plus the
    // terminator.
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// Creates the key below HKEY_CLASSES_ROOT if needed and writes its default value, which is what
// the null value name selects. Returns false if either step fails.
bool SetText(const std::u16string& path, const std::u16string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace

_XMLVrnDocuments* NewFakeDocuments() {
    return new FakeDocuments;
}

_XMLVrnHistory* NewFakeHistory(HWND parent) {
    return new FakeHistory(parent);
}

// ---------------------------------------------------------------------------------------
// Server entries: the stand-in registers under the core's class id and ProgID.

extern "C" DLLEXPORT HRESULT DllCanUnloadNow() {
    return S_FALSE; // the tests hold the state across objects
}

extern "C" DLLEXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (clsid != CLSID_TarvexApplication) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (!factory) return E_OUTOFMEMORY;
    // Same ownership pattern as in CreateInstance: QueryInterface adds the client's reference and
    // the following Release drops ours, which frees the factory if the interface was refused.
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

extern "C" DLLEXPORT HRESULT DllRegisterServer() {
    WCHAR path[4096];
    const DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    const std::u16string clsid = u"CLSID\\" + GuidText(CLSID_TarvexApplication);
    // Stops at the first write that fails and reports SELFREG_E_CLASS; keys written before that
    // stay until DllUnregisterServer removes them. Writing to these keys may need elevated rights.
    const bool ok =
        SetText(std::u16string(kTarvexProgId) + u"\\CLSID", GuidText(CLSID_TarvexApplication)) &&
        SetText(clsid + u"\\ProgID", kTarvexProgId) &&
        SetText(clsid + u"\\InprocServer32", std::u16string(path, n));
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" DLLEXPORT HRESULT DllUnregisterServer() {
    // Results are ignored on purpose of the contract here: unregistering something that isn't
    // registered still answers S_OK.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kTarvexProgId);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidText(CLSID_TarvexApplication)).c_str());
    return S_OK;
}

// Pairs each exported name with the address of its function, so a renamed entry has to be changed
// in both places.
PLATFORM_EXPORT_ALIASES({"DllCanUnloadNow", 1, reinterpret_cast<void*>(&DllCanUnloadNow)},
                        {"DllGetClassObject", 2, reinterpret_cast<void*>(&DllGetClassObject)},
                        {"DllRegisterServer", 3, reinterpret_cast<void*>(&DllRegisterServer)},
                        {"DllUnregisterServer", 4, reinterpret_cast<void*>(&DllUnregisterServer)},
                        {"FakeCoreControl", 5, reinterpret_cast<void*>(&FakeCoreControl)});
