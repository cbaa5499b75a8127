// A host of the core in a process of its own, as the programs and scripts are: it finds
// the core by its ProgID, creates the application, calls it early bound (through the
// vtable) and late bound (by name, as a script host does), and unloads it. The core's
// automation tests register the core into a temporary store and run one scenario per
// call:
//
//   core_automation_host SCENARIO LIBRARY
//
// LIBRARY is the registered core. Exit status 0 when every check of the scenario held;
// each failed check is printed.
#include "core/automation/application.h"
#include "platform/com.h"
#include "platform/msxml/registration.h"
#include "platform/win32.h"

#include <QApplication>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

int failures = 0;
std::u16string library;

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)
#define CHECK_HR(expected, call)                                                                   \
    do {                                                                                           \
        HRESULT hr_ = (call);                                                                      \
        if (hr_ != (expected)) {                                                                   \
            std::fprintf(stderr, "%s:%d: %s answered 0x%08x, not 0x%08x\n", __FILE__, __LINE__,    \
                         #call, static_cast<unsigned>(hr_), static_cast<unsigned>(expected));      \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

bool CoreLoaded() {
    return GetModuleHandleW(library.c_str()) != nullptr;
}

_XMLVrnApplication* Create() {
    CLSID clsid{};
    CHECK_HR(S_OK, CLSIDFromProgID(kTarvexProgId, &clsid));
    CHECK(clsid == CLSID_TarvexApplication);
    _XMLVrnApplication* application = nullptr;
    CHECK_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, _XMLVrnApplication::iid,
                                    reinterpret_cast<void**>(&application)));
    CHECK(application != nullptr);
    return application;
}

IUnknown* Identity(IUnknown* object) {
    IUnknown* unknown = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (unknown) unknown->Release();
    return unknown;
}

// The library goes once nothing of it is referenced, and only then.
void ExpectUnloaded(bool unloaded) {
    CoFreeUnusedLibraries();
    CHECK(CoreLoaded() == !unloaded);
}

// Every member of the application through the vtable, as a compiled host calls it (the
// two that open a dialog for a person are left out).
void EarlyBinding(_XMLVrnApplication* application) {
    LONG number = -1;
    CHECK_HR(S_OK, application->get_VersionMajor(&number));
    CHECK(number == 1);
    CHECK_HR(S_OK, application->get_VersionMinor(&number));
    CHECK(number == 4);
    _XMLVrnDocuments* documents = nullptr;
    CHECK_HR(S_OK, application->get_Documents(&documents));
    if (documents) {
        CHECK_HR(S_OK, documents->get_Count(&number));
        CHECK(number == 0);
        documents->Release();
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 1;
    CHECK_HR(S_OK, application->put_Option(15, value));
    VARIANT read;
    VariantInit(&read);
    CHECK_HR(S_OK, application->get_Option(15, &read));
    CHECK(read.vt == VT_I4 && read.lVal == 1);
    VariantClear(&read);
    CHECK_HR(E_INVALIDARG, application->put_Option(34, value));
    VariantInit(&value);
    CHECK_HR(S_OK, application->put_Option(15, value)); // the default again
    CHECK(FAILED(application->Reserved8(value)));
    CHECK(FAILED(application->Reserved9(value)));
    CHECK(FAILED(application->Reserved18(value)));
    _XMLVrnHistory* history = nullptr;
    if (SUCCEEDED(application->CreateHistory(nullptr, &history)) && history) history->Release();
    CHECK_HR(S_OK, application->SetHostWindow(nullptr, nullptr));
    BSTR text = nullptr;
    VARIANT xml;
    VariantInit(&xml);
    xml.vt = VT_BSTR;
    xml.bstrVal = SysAllocString(u"<a/>");
    application->ValidateXml(xml, &text);
    SysFreeString(text);
    text = nullptr;
    application->RegisterSchema(xml, &text);
    SysFreeString(text);
    text = nullptr;
    VariantClear(&xml);
    BSTR uri = SysAllocString(u"urn:none");
    application->GetSchemaElementList(uri, &text);
    SysFreeString(text);
    SysFreeString(uri);
    text = nullptr;
    CHECK_HR(S_OK, application->get_Language(&text));
    CHECK(text && std::u16string(text) == u"hsh");
    CHECK_HR(S_OK, application->put_Language(text));
    SysFreeString(text);
    VARIANT_BOOL valid = VARIANT_FALSE;
    BSTR name = SysAllocString(u"a:b");
    CHECK_HR(S_OK, application->IsValidQName(name, &valid));
    CHECK(valid == VARIANT_TRUE);
    CHECK_HR(S_OK, application->put_StartupParameter(name));
    SysFreeString(name);
    HWND sink = reinterpret_cast<HWND>(1);
    CHECK_HR(S_OK, application->get_DebugSink(&sink));
    CHECK_HR(S_OK, application->put_DebugSink(sink));
}

// One application per process; a new one after the last release; the library unloads
// when the last object is gone and comes back for the next one.
void CreationByProgId() {
    _XMLVrnApplication* first = Create();
    _XMLVrnApplication* second = Create();
    if (!first || !second) return;
    CHECK(Identity(first) == Identity(second));
    second->Release();
    ExpectUnloaded(false);
    first->Release();
    ExpectUnloaded(true);
    _XMLVrnApplication* again = Create();
    if (!again) return;
    EarlyBinding(again);
    again->Release();
    ExpectUnloaded(true);
}

// LockServer keeps the library without any object; DllCanUnloadNow follows the count.
void ServerLock() {
    IClassFactory* factory = nullptr;
    CHECK_HR(S_OK, CoGetClassObject(CLSID_TarvexApplication, CLSCTX_INPROC_SERVER, nullptr,
                                    IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    if (!factory) return;
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(
        GetProcAddress(GetModuleHandleW(library.c_str()), "DllCanUnloadNow"));
    CHECK(canUnload != nullptr);
    if (!canUnload) return;
    // The four entries answer to their ordinals too.
    const char* entries[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                             "DllUnregisterServer"};
    HMODULE core = GetModuleHandleW(library.c_str());
    for (int ordinal = 1; ordinal <= 4; ++ordinal)
        CHECK(GetProcAddress(core, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))) ==
              GetProcAddress(core, entries[ordinal - 1]));
    CHECK_HR(S_OK, canUnload());
    CHECK_HR(S_OK, factory->LockServer(TRUE));
    CHECK_HR(S_FALSE, canUnload());
    factory->Release();
    ExpectUnloaded(false);
    // The lock is the factory's server's: ask a new factory to take it away.
    CHECK_HR(S_OK, CoGetClassObject(CLSID_TarvexApplication, CLSCTX_INPROC_SERVER, nullptr,
                                    IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    CHECK_HR(S_OK, factory->LockServer(FALSE));
    CHECK_HR(S_OK, canUnload());
    factory->Release();
    ExpectUnloaded(true);
}

// Aggregation, other class ids and a machine without the XML engine are refused, and
// the refusals leave nothing alive.
void Refusals() {
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    IClassFactory* factory = nullptr;
    CHECK_HR(S_OK, CoGetClassObject(CLSID_TarvexApplication, CLSCTX_INPROC_SERVER, nullptr,
                                    IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    if (!factory) return;
    IUnknown* outer = factory; // any object will do: it is refused before being used
    CHECK_HR(CLASS_E_NOAGGREGATION,
             factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)));
    CHECK(object == nullptr);
    factory->Release();

    // Another class id that names the core as its server.
    const CLSID other = GuidFromText("{EC2DB7CE-F355-41ED-B67F-DDC04FE30F83}");
    WCHAR text[39];
    StringFromGUID2(other, text, 39);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT,
                    (u"CLSID\\" + std::u16string(text) + u"\\InprocServer32").c_str(), 0, nullptr,
                    0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                   static_cast<DWORD>((library.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    factory = reinterpret_cast<IClassFactory*>(1);
    CHECK_HR(CLASS_E_CLASSNOTAVAILABLE,
             CoGetClassObject(other, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)));
    CHECK(factory == nullptr);

    // No XML engine: no application, and nothing keeps the library.
    SetXmlEngineHiddenForTesting(true);
    _XMLVrnApplication* application = reinterpret_cast<_XMLVrnApplication*>(1);
    CHECK_HR(CLASS_E_CLASSNOTAVAILABLE,
             CoCreateInstance(CLSID_TarvexApplication, nullptr, CLSCTX_INPROC_SERVER,
                              _XMLVrnApplication::iid, reinterpret_cast<void**>(&application)));
    CHECK(application == nullptr);
    ExpectUnloaded(true);
    SetXmlEngineHiddenForTesting(false);
    application = Create();
    if (application) application->Release();
    ExpectUnloaded(true);
}

// The interface and error-info answers of the application.
void InterfacesAndErrorInfo() {
    _XMLVrnApplication* application = Create();
    if (!application) return;
    void* face = reinterpret_cast<void*>(1);
    CHECK_HR(E_NOINTERFACE, application->QueryInterface(_XMLVrnDocument::iid, &face));
    CHECK(face == nullptr);
    ISupportErrorInfo* support = nullptr;
    CHECK_HR(S_OK, application->QueryInterface(IID_ISupportErrorInfo,
                                               reinterpret_cast<void**>(&support)));
    if (support) {
        CHECK_HR(S_OK, support->InterfaceSupportsErrorInfo(_XMLVrnApplication::iid));
        CHECK_HR(S_FALSE, support->InterfaceSupportsErrorInfo(_XMLVrnDocuments::iid));
        support->Release();
    }
    IConnectionPointContainer* container = nullptr;
    CHECK_HR(S_OK, application->QueryInterface(IID_IConnectionPointContainer,
                                               reinterpret_cast<void**>(&container)));
    if (container) {
        IConnectionPoint* point = nullptr;
        CHECK_HR(S_OK, container->FindConnectionPoint(_XMLVrnApplicationEvents::iid, &point));
        if (point) point->Release();
        CHECK_HR(E_NOINTERFACE, container->FindConnectionPoint(_XMLVrnDocumentEvents::iid, &point));
        CHECK(Identity(container) == Identity(application));
    }
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    CHECK_HR(DISP_E_BADINDEX, application->GetTypeInfo(1, 0, &info));
    CHECK(info == nullptr);
    // A reserved slot fails with error info from the core.
    VARIANT nothing;
    VariantInit(&nothing);
    CHECK_HR(E_NOTIMPL, application->Reserved8(nothing));
    IErrorInfo* error = nullptr;
    CHECK_HR(S_OK, GetErrorInfo(0, &error));
    if (error) {
        BSTR source = nullptr;
        GUID guid{};
        error->GetSource(&source);
        error->GetGUID(&guid);
        CHECK(source && std::u16string(source) == u"Tarvex");
        CHECK(guid == _XMLVrnApplication::iid);
        SysFreeString(source);
        error->Release();
    }
    application->Release();
    // The container face held the application: its release was the last.
    if (container) container->Release();
    ExpectUnloaded(true);
}

DISPID IdOf(IDispatch* object, const std::u16string& name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    return hr == S_OK ? id : DISPID_UNKNOWN;
}

// A VARIANT of the parameter's type, holding nothing in particular.
VARIANT Argument(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    switch (vt & ~VT_BYREF) {
    case VT_BSTR:
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(u"");
        break;
    case VT_VARIANT:
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        v.vt = VT_DISPATCH;
        v.pdispVal = nullptr;
        break;
    case VT_BOOL:
        v.vt = VT_BOOL;
        v.boolVal = VARIANT_FALSE;
        break;
    default:
        v.vt = VT_I4;
        v.lVal = 0;
        break;
    }
    return v;
}

// Late binding as a script host does it: every member of the application by its plain
// name, reached with the call kind of its slot and arguments of its types. The members
// that open a dialog for a person are named but not called.
void LateBinding() {
    _XMLVrnApplication* application = Create();
    if (!application) return;
    ITypeInfo* info = nullptr;
    CHECK_HR(S_OK, application->GetTypeInfo(0, 0, &info));
    if (!info) {
        application->Release();
        return;
    }
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    int reached = 0;
    for (UINT k = 0; attr && k < attr->cFuncs; ++k) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(k, &f);
        BSTR name = nullptr;
        UINT count = 0;
        info->GetNames(f->memid, &name, 1, &count);
        std::u16string plain(name ? name : u"");
        SysFreeString(name);
        // The name gives the member (a property's get or put DISPID), and the call kind
        // picks the accessor.
        DISPID id = IdOf(application, plain);
        CHECK(id != DISPID_UNKNOWN);
        if (plain == u"BrowseForFoFile" || plain == u"ChooseCertificate") {
            info->ReleaseFuncDesc(f);
            continue;
        }
        std::vector<VARIANT> args;
        for (SHORT p = 0; p < f->cParams; ++p)
            if (!(f->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FRETVAL))
                args.push_back(Argument(f->lprgelemdescParam[p].tdesc.vt));
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID named = DISPID_PROPERTYPUT;
        bool put = f->invkind == INVOKE_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), put ? &named : nullptr,
                          static_cast<UINT>(reversed.size()), put ? 1u : 0u};
        WORD kind = f->invkind == INVOKE_PROPERTYGET   ? DISPATCH_PROPERTYGET
                    : f->invkind == INVOKE_PROPERTYPUT ? DISPATCH_PROPERTYPUT
                                                       : DISPATCH_METHOD;
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argError = 0;
        HRESULT hr = application->Invoke(id, IID_NULL, 0, kind, &params,
                                         kind == DISPATCH_PROPERTYPUT ? nullptr : &result,
                                         &exception, &argError);
        // Reached: the member answered, possibly with its own failure as an exception.
        if (hr == S_OK || hr == DISP_E_EXCEPTION) {
            ++reached;
        } else {
            std::fprintf(stderr, "late-bound %s answered 0x%08x\n", Narrow(plain).c_str(),
                         static_cast<unsigned>(hr));
            ++failures;
        }
        if (hr == DISP_E_EXCEPTION) {
            CHECK(exception.bstrSource && std::u16string(exception.bstrSource) == u"Tarvex");
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
        }
        VariantClear(&result);
        for (VARIANT& v : args)
            VariantClear(&v);
        info->ReleaseFuncDesc(f);
    }
    CHECK(reached > 15);
    if (attr) info->ReleaseTypeAttr(attr);
    info->Release();
    // A script reads and writes properties by their plain names.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    CHECK_HR(S_OK, application->Invoke(IdOf(application, u"VersionMinor"), IID_NULL, 0,
                                       DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    CHECK(result.vt == VT_I4 && result.lVal == 4);
    VariantClear(&result);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocString(u"proxy:8080");
    args[1].vt = VT_I4;
    args[1].lVal = 24;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams{args, &put, 2, 1};
    const DISPID option = IdOf(application, u"Option");
    CHECK_HR(S_OK, application->Invoke(option, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams,
                                       nullptr, nullptr, nullptr));
    DISPPARAMS getParams{&args[1], nullptr, 1, 0};
    CHECK_HR(S_OK, application->Invoke(option, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                       &getParams, &result, nullptr, nullptr));
    CHECK(result.vt == VT_BSTR && std::u16string(result.bstrVal) == u"proxy:8080");
    VariantClear(&result);
    VariantClear(&args[0]);
    CHECK_HR(S_OK, application->Invoke(IdOf(application, u"Documents"), IID_NULL, 0,
                                       DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    CHECK(result.vt == VT_DISPATCH && result.pdispVal);
    if (result.vt == VT_DISPATCH && result.pdispVal) {
        VARIANT count;
        VariantInit(&count);
        CHECK_HR(S_OK,
                 result.pdispVal->Invoke(IdOf(result.pdispVal, u"Count"), IID_NULL, 0,
                                         DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr));
        CHECK(count.vt == VT_I4 && count.lVal == 0);
    }
    VariantClear(&result);
    // Properties go by their plain names only.
    CHECK(IdOf(application, u"VersionMajor") == 19);
    CHECK(IdOf(application, u"Documents") == 7);
    CHECK(IdOf(application, u"get_VersionMajor") == DISPID_UNKNOWN);
    application->Release();
    ExpectUnloaded(true);
}

// A late-bound read of VersionMajor (the type info of the application is loaded).
bool TarvexLate(_XMLVrnApplication* application) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = application->Invoke(IdOf(application, u"VersionMajor"), IID_NULL, 0,
                                     DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    return hr == S_OK && result.vt == VT_I4 && result.lVal == 1;
}

// The registered type-library file is damaged or gone: late binding goes on through the
// descriptions compiled into the core.
void TypeLibFile(bool damage) {
    std::u16string typeLib = library.substr(0, library.rfind(u'.')) + u".tlb";
    if (damage)
        std::ofstream(Narrow(typeLib), std::ios::binary) << "pennet-typelib 1\nfunc x y\n";
    else
        std::remove(Narrow(typeLib).c_str());
    ITypeLib* lib = nullptr;
    CHECK(FAILED(LoadRegTypeLib(LIBID_Tarvex, 1, 0, 0, &lib)));
    _XMLVrnApplication* application = Create();
    if (!application) return;
    CHECK(IdOf(application, u"VersionMinor") == 20);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = application->Invoke(20, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                     nullptr);
    CHECK(hr == S_OK && result.vt == VT_I4 && result.lVal == 4);
    VariantClear(&result);
    application->Release();
    ExpectUnloaded(true);
}

// A host that ends while it still holds the application: the process exits with the
// library loaded, and its unload function finds its static objects already gone.
// The core's window classes exist while it is loaded and go with it: no class keeps a
// procedure of an unloaded library.
void WindowClassesFollowTheLibrary() {
    _XMLVrnApplication* application = Create();
    if (!application) return;
    HMODULE core = GetModuleHandleW(library.c_str());
    WNDCLASSW info{};
    CHECK(GetClassInfoW(core, u"ttViewClass", &info));
    application->Release();
    ExpectUnloaded(true);
    CHECK(!GetClassInfoW(core, u"ttViewClass", &info));
}

void ExitWithTheCoreLoaded() {
    _XMLVrnApplication* application = Create();
    CHECK(application != nullptr);
    CHECK(TarvexLate(application));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: core_automation_host SCENARIO LIBRARY\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::string path = argv[2];
    library.assign(path.begin(), path.end());
    const std::map<std::string, std::function<void()>> scenarios = {
        {"progid", CreationByProgId},
        {"lock", ServerLock},
        {"refusals", Refusals},
        {"interfaces", InterfacesAndErrorInfo},
        {"late", LateBinding},
        {"typelib-damaged", [] { TypeLibFile(true); }},
        {"typelib-missing", [] { TypeLibFile(false); }},
        {"exit", ExitWithTheCoreLoaded},
        {"classes", WindowClassesFollowTheLibrary},
    };
    auto scenario = scenarios.find(argv[1]);
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    CoInitialize(nullptr);
    CHECK(!CoreLoaded());
    scenario->second();
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}
