// An in-process server for the runtime's end-to-end tests: one class (ProgID
// "PlatformTest.Object") implementing ITestObject with error info and the _TestEvents
// connection point, registered by regsvr, with its type library written beside it.
#include "testserver.h"

#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <atomic>
#include <new>
#include <string>

namespace {

// Counts TestObject instances, from constructor to destructor. Class factories are not counted; a
// client that wants to keep the library for its factory calls LockServer, which uses the second
// counter.
std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

std::u16string GuidText(REFGUID guid) {
    // A GUID in braces has 38 characters, and the terminating null makes 39.
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

std::u16string ModulePath() {
    WCHAR path[1024];
    // Asks for this library's own module. A null handle would name the host program, which is the
    // wrong path to register.
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 1024);
    return std::u16string(path, n);
}

// Replaces the extension, so /x/server.so gives /x/server.tlb; a path without a dot comes back
// unchanged. Registration writes the file there and stores the same path in the registry, so both
// must use this function.
std::u16string TypeLibPath() {
    std::u16string path = ModulePath();
    size_t dot = path.rfind(u'.');
    return dot == std::u16string::npos ? path : path.substr(0, dot + 1) + u"tlb";
}

// One object behind three interfaces that share a single reference count. Early-bound callers use
// the ITestObject methods directly, while late-bound ones come in through Invoke, which uses the
// type info to reach the same methods. A method that fails with Error leaves error info on the
// thread, where both kinds of caller can find it.
class TestObject final : public ITestObject,
                         public ISupportErrorInfo,
                         public IConnectionPointContainer {
public:
    TestObject() : points_(static_cast<ITestObject*>(this)) {
        ++liveObjects;
        events_ = points_.Add(_TestEvents::iid, this);
        // The type info comes from the registered type library, as clients expect.
        ITypeLib* lib = nullptr;
        // If this fails, typeInfo_ stays null and the object is still made: early-bound calls
        // work, and the late-bound ones report TYPE_E_LIBNOTREGISTERED.
        if (SUCCEEDED(LoadRegTypeLib(LIBID_TestServer, 1, 0, 0, &lib))) {
            // The type info carries its own reference, so the library can be released straight
            // after.
            lib->GetTypeInfoOfGuid(ITestObject::iid, &typeInfo_);
            lib->Release();
        }
    }
    ~TestObject() {
        if (typeInfo_) typeInfo_->Release();
        SysFreeString(name_);
        --liveObjects;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Each of the three bases brings its own IUnknown. Answering IUnknown with the ITestObject
        // one in each case keeps the object's identity, which clients compare by that pointer.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == ITestObject::iid)
            *object = static_cast<ITestObject*>(this);
        else if (riid == IID_ISupportErrorInfo)
            *object = static_cast<ISupportErrorInfo*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *object = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local variable because the member no longer exists after the
        // delete.
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch, served from the type library
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        if (!typeInfo_) return TYPE_E_LIBNOTREGISTERED;
        // The caller gets a reference of its own; the object keeps the one from its constructor
        // until it is destroyed.
        typeInfo_->AddRef();
        *info = typeInfo_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        return typeInfo_ ? DispGetIDsOfNames(typeInfo_, names, count, ids)
                         : TYPE_E_LIBNOTREGISTERED;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        if (!typeInfo_) return TYPE_E_LIBNOTREGISTERED;
        // The pointer must be the ITestObject one, because the type info describes that vtable and
        // DispInvoke calls through its slots. It also converts the arguments to the declared
        // types, which is why a text "2" can be passed to Add.
        return DispInvoke(static_cast<ITestObject*>(this), typeInfo_, id, flags, params, result,
                          exception, argError);
    }

    // ITestObject
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override {
        if (!value) return Error(E_POINTER, u"null out pointer");
        *value = SysAllocStringLen(name_, SysStringLen(name_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override {
        // Copies the text into the object's own string and frees the old one, so the argument
        // stays the caller's.
        SysReAllocStringLen(&name_, value, SysStringLen(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override {
        if (!value) return Error(E_POINTER, u"null out pointer");
        *value = count2_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Count(LONG value) override {
        if (value < 0) return Error(E_INVALIDARG, u"Count cannot be negative");
        count2_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
        if (!sum) return Error(E_POINTER, u"null out pointer");
        *sum = a + b;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scale(double value, double factor, double* result) override {
        if (!result) return Error(E_POINTER, u"null out pointer");
        *result = value * factor;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Negate(VARIANT_BOOL value, VARIANT_BOOL* result) override {
        // Tests for nonzero, since VARIANT_TRUE is -1 and a plain ! would give 1 instead of a
        // proper VARIANT_BOOL.
        if (!result) return Error(E_POINTER, u"null out pointer");
        *result = value ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Describe(VARIANT value, BSTR* text) override {
        if (!text) return Error(E_POINTER, u"null out pointer");
        VARIANT shown;
        VariantInit(&shown);
        // The type number is taken from the argument as passed, before any conversion: text "x"
        // gives "vt=8 x".
        std::u16string out = u"vt=" + Number(value.vt);
        // The flag makes a Boolean read True or False and not a number. A value without a text
        // form, such as VT_NULL, adds nothing, so the result is just "vt=1".
        if (SUCCEEDED(VariantChangeType(&shown, &value, VARIANT_ALPHABOOL, VT_BSTR)))
            out += u" " + std::u16string(shown.bstrVal, SysStringLen(shown.bstrVal));
        VariantClear(&shown);
        *text = SysAllocString(out.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Echo(VARIANT value, VARIANT* result) override {
        if (!result) return Error(E_POINTER, u"null out pointer");
        // VariantCopyInd clears its target first, so the caller's possibly uninitialised memory
        // has to become a valid empty VARIANT before that.
        VariantInit(result);
        // Follows a by-reference argument, so the caller gets a value that does not depend on the
        // original variable.
        return VariantCopyInd(result, &value);
    }
    HRESULT STDMETHODCALLTYPE Checksum(SAFEARRAY* bytes, LONG* sum) override {
        if (!sum) return Error(E_POINTER, u"null out pointer");
        VARTYPE vt = VT_EMPTY;
        // The element type is checked before the data is read as bytes; an array of another type
        // would be misread. A null array is refused with the same message.
        if (!bytes || FAILED(SafeArrayGetVartype(bytes, &vt)) || vt != VT_UI1)
            return Error(E_INVALIDARG, u"a byte array is expected");
        BYTE* data = nullptr;
        SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data));
        *sum = 0;
        for (ULONG k = 0; k < bytes->rgsabound[0].cElements; ++k)
            *sum += data[k];
        // Undoes the lock from SafeArrayAccessData; an array that is still locked cannot be
        // destroyed by its owner.
        SafeArrayUnaccessData(bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Self(IDispatch** result) override {
        if (!result) return Error(E_POINTER, u"null out pointer");
        *result = static_cast<ITestObject*>(this);
        // The pointer handed out counts as a reference that the caller must release.
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Mix(BYTE b, UINT u, float f, double* total) override {
        if (!total) return Error(E_POINTER, u"null out pointer");
        *total = b + static_cast<double>(u) + f;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Fail(BSTR description) override {
        // The failing HRESULT is the method's whole result; the description travels in the
        // thread's error info.
        return Error(static_cast<HRESULT>(0x80040201), description);
    }
    // Sends two events to the connected sinks: first the value as event 1, which expects no
    // answer, then the question as event 2. The reply to the second becomes the result, and it is
    // yes when nobody listens.
    HRESULT STDMETHODCALLTYPE Fire(LONG value, VARIANT_BOOL* answer) override {
        if (!answer) return Error(E_POINTER, u"null out pointer");
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I4;
        arg.lVal = value;
        DISPPARAMS params{&arg, nullptr, 1, 0};
        // arg lives on the stack and holds a plain number, so it needs no clearing afterwards.
        events_->FireInvoke(1, &params, nullptr);
        VARIANT question;
        VariantInit(&question);
        question.vt = VT_BSTR;
        question.bstrVal = SysAllocString(u"continue?");
        DISPPARAMS askParams{&question, nullptr, 1, 0};
        *answer = events_->FireYesNo(2, &askParams) ? VARIANT_TRUE : VARIANT_FALSE;
        // Frees the question's BSTR, which has to stay valid until all the sinks have been called.
        VariantClear(&question);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Optional(LONG a, VARIANT b, LONG* result) override {
        if (!result) return Error(E_POINTER, u"null out pointer");
        // This is how Automation passes an optional argument that the caller left out.
        if (b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND) {
            *result = a;
            return S_OK;
        }
        VARIANT n;
        VariantInit(&n);
        // Converts whatever was passed, so a text "6" works as well as the number. The result is a
        // plain LONG and needs no clearing.
        HRESULT hr = VariantChangeType(&n, &b, 0, VT_I4);
        // Keeps the conversion's own code, so the caller can tell a wrong type from an overflow.
        if (FAILED(hr)) return Error(hr, u"b is no number");
        *result = a + n.lVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Swap(LONG* a, LONG* b) override {
        if (!a || !b) return Error(E_POINTER, u"null out pointer");
        // For a late-bound call these pointers come out of by-reference VARIANTs, so the caller's
        // variables change directly.
        std::swap(*a, *b);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Secret() override { return S_OK; }
    // Six arguments taken and dropped: the cost of a call of that width.
    HRESULT STDMETHODCALLTYPE TakeSix(LONG, LONG, LONG, BSTR, BSTR, BSTR) override { return S_OK; }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == ITestObject::iid ? S_OK : S_FALSE;
    }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return points_.EnumConnectionPoints(points);
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return points_.FindConnectionPoint(riid, point);
    }

private:
    static std::u16string Number(long value) {
        // The digits and the minus sign are ASCII, so each char widens to the matching UTF-16
        // unit.
        std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
    // Leaves source, description and interface id as the error info of the current thread and
    // returns hr, so a method can fail in one statement. The code comes back unchanged even if the
    // error info cannot be made. A null text, as from Fail with a null BSTR, becomes "Unknown
    // error".
    static HRESULT Error(HRESULT hr, const OLECHAR* text) {
        ICreateErrorInfo* create = nullptr;
        if (FAILED(CreateErrorInfo(&create))) return hr;
        create->SetGUID(ITestObject::iid);
        create->SetSource(const_cast<LPOLESTR>(u"PlatformTest"));
        create->SetDescription(const_cast<LPOLESTR>(text ? text : u"Unknown error"));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_PPV_ARGS(&info)))) {
            SetErrorInfo(0, info);
            // SetErrorInfo holds its own reference, so this one is given back.
            info->Release();
        }
        create->Release();
        return hr;
    }

    // Starts at 0, unlike the factory's count; CreateInstance adds the first reference right after
    // construction.
    std::atomic<ULONG> count_{0};
    BSTR name_ = nullptr;
    LONG count2_ = 0;
    ITypeInfo* typeInfo_ = nullptr;
    ComConnectionPoints points_;
    ComConnectionPoint* events_ = nullptr;
};

// Lives on the heap and starts with one reference, which DllGetClassObject gives back once the
// client has its own.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // The object cannot be part of another one, so a request with an outer object is refused
        // before anything is made.
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* made = new (std::nothrow) TestObject;
        if (!made) return E_OUTOFMEMORY;
        // Holds the object during the query. If the interface is known, the count goes 1, 2, 1 and
        // the client keeps the last reference; if not, it goes 1, 0 and Release deletes the
        // object.
        made->AddRef();
        HRESULT hr = made->QueryInterface(riid, object);
        made->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Shared by all factories, so a lock must be undone by a matching call, though not
        // necessarily on the same factory.
        lock ? ++serverLocks : --serverLocks;
        return S_OK;
    }

private:
    // Private, so a factory cannot be put on the stack or deleted from outside; Release is the way
    // it ends.
    ~Factory() = default;
    std::atomic<ULONG> count_{1};
};

// Creates the key if needed and writes one text value under HKEY_CLASSES_ROOT. A null name sets
// the key's default value, which is where COM looks for class ids and paths.
bool SetText(const std::u16string& path, LPCWSTR name, const std::u16string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminating null: "Both" takes (4 + 1) * 2 = 10.
    LONG status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace

// S_OK allows COM to unload the library, so both counters must be zero: code must stay mapped
// while an object or a lock needs it.
extern "C" DLLEXPORT HRESULT DllCanUnloadNow() {
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

extern "C" DLLEXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (clsid != CLSID_TestObject) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, object);
    // Gives back the factory's starting reference. After a successful query the client's reference
    // keeps it alive; after a failed one this call deletes it.
    factory->Release();
    return hr;
}

extern "C" DLLEXPORT HRESULT DllRegisterServer() {
    std::u16string clsid = u"CLSID\\" + GuidText(CLSID_TestObject);
    std::u16string libid = u"TypeLib\\" + GuidText(LIBID_TestServer);
    // The chain stops at the first write that fails. The ProgID leads to the CLSID and the CLSID
    // key leads back to the ProgID, so lookups work both ways; InprocServer32 holds the path COM
    // loads the library from.
    bool ok = SetText(TESTSERVER_PROGID, nullptr, u"Platform test object") &&
              SetText(std::u16string(TESTSERVER_PROGID) + u"\\CLSID", nullptr,
                      GuidText(CLSID_TestObject)) &&
              SetText(clsid, nullptr, u"Platform test object") &&
              SetText(clsid + u"\\ProgID", nullptr, TESTSERVER_PROGID) &&
              SetText(clsid + u"\\InprocServer32", nullptr, ModulePath()) &&
              SetText(clsid + u"\\InprocServer32", u"ThreadingModel", u"Both") &&
              SetText(clsid + u"\\TypeLib", nullptr, GuidText(LIBID_TestServer)) &&
              SetText(libid + u"\\1.0", nullptr, u"PlatformTest Type Library") &&
              SetText(libid + u"\\1.0\\0\\win32", nullptr, TypeLibPath());
    // Failed registry writes and a failed type library file give different codes, so the caller
    // can see which half went wrong.
    if (!ok) return SELFREG_E_CLASS;
    ComLibraryDesc library;
    library.name = "PlatformTest";
    library.helpString = "PlatformTest Type Library";
    library.libid = LIBID_TestServer;
    // The type library is built from the interfaces' own descriptions, so the file follows the
    // declarations the code was compiled with.
    library.types = {&ITestObject::Description(), &_TestEvents::Description()};
    return FAILED(WriteTypeLibFile(library, TypeLibPath().c_str())) ? SELFREG_E_TYPELIB : S_OK;
}

extern "C" DLLEXPORT HRESULT DllUnregisterServer() {
    // The results are not looked at, so removing a server that is not registered succeeds as well.
    // Just the registry keys go; the type library file stays on disk.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, TESTSERVER_PROGID);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidText(CLSID_TestObject)).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"TypeLib\\" + GuidText(LIBID_TestServer)).c_str());
    return S_OK;
}

PLATFORM_EXPORT_ALIASES({"DllCanUnloadNow", 1, reinterpret_cast<void*>(&DllCanUnloadNow)},
                        {"DllGetClassObject", 2, reinterpret_cast<void*>(&DllGetClassObject)},
                        {"DllRegisterServer", 3, reinterpret_cast<void*>(&DllRegisterServer)},
                        {"DllUnregisterServer", 4, reinterpret_cast<void*>(&DllUnregisterServer)});
