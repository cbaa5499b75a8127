// The registry entries of the in-process server and its type-library file.
#include "core/automation/server.h"

#include "core/automation/typelibrary.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

namespace {

std::u16string GuidText(REFGUID guid) {
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// The six interfaces whose calls marshal through the type library.
struct MarshalledInterface {
    const char16_t* name;
    const IID* iid;
};
constexpr MarshalledInterface kMarshalled[] = {
    {u"_XMLVrnApplication", &_XMLVrnApplication::iid},
    {u"_XMLVrnDocuments", &_XMLVrnDocuments::iid},
    {u"_XMLVrnDocument", &_XMLVrnDocument::iid},
    {u"_XMLVrnView", &_XMLVrnView::iid},
    {u"_XMLVrnMode", &_XMLVrnMode::iid},
    {u"XMLVrnTextMode", &XMLVrnTextMode::iid},
};

// The standard automation marshaller.
constexpr char16_t kAutomationProxyStub[] = u"{00020424-0000-0000-C000-000000000046}";

// This library's own file (empty when the path does not fit).
std::u16string ModulePath() {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    return n > 0 && n < 4096 ? std::u16string(path, n) : std::u16string();
}

LONG WriteValue(const ServerRegistryValue& v) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, v.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    if (v.hasValue)
        status = RegSetValueExW(key, v.name.empty() ? nullptr : v.name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(v.data.c_str()),
                                static_cast<DWORD>((v.data.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return status;
}

} // namespace

std::vector<ServerRegistryValue> ServerRegistryTable(const std::u16string& modulePath) {
    const std::u16string clsid = GuidText(CLSID_TarvexApplication);
    const std::u16string libid = GuidText(LIBID_Tarvex);
    const std::u16string classKey = u"CLSID\\" + clsid;
    const std::u16string libKey = u"TypeLib\\" + libid;
    std::vector<ServerRegistryValue> table = {
        {u"Tarvex", u"", u"TarvexVrn"},
        {u"Tarvex\\CLSID", u"", clsid},
        {classKey, u"", u"TarvexVrn"},
        {classKey + u"\\ProgID", u"", u"Tarvex"},
        {classKey + u"\\Version", u"", u"1.0"},
        {classKey + u"\\VersionIndependentProgID", u"", u"Tarvex"},
        {classKey + u"\\InprocServer32", u"", modulePath},
        {classKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
        {classKey + u"\\TypeLib", u"", libid},
        {libKey, u"", u"", false},
        {libKey + u"\\1.0", u"", u"TarvexVrn Type Library"},
        {libKey + u"\\1.0\\HELPDIR", u"", u""},
        {libKey + u"\\1.0\\FLAGS", u"", u"0"},
        {libKey + u"\\1.0\\0\\win32", u"", TypeLibPathFor(modulePath)},
    };
    for (const MarshalledInterface& i : kMarshalled) {
        const std::u16string key = u"Interface\\" + GuidText(*i.iid);
        table.push_back({key, u"", i.name});
        table.push_back({key + u"\\TypeLib", u"", libid});
        table.push_back({key + u"\\TypeLib", u"Version", u"1.0"});
        table.push_back({key + u"\\ProxyStubClsid", u"", kAutomationProxyStub});
        table.push_back({key + u"\\ProxyStubClsid32", u"", kAutomationProxyStub});
    }
    return table;
}

std::vector<std::u16string> ServerRegistryRoots() {
    std::vector<std::u16string> roots = {u"Tarvex", u"CLSID\\" + GuidText(CLSID_TarvexApplication),
                                         u"TypeLib\\" + GuidText(LIBID_Tarvex)};
    for (const MarshalledInterface& i : kMarshalled)
        roots.push_back(u"Interface\\" + GuidText(*i.iid));
    return roots;
}

// Writes every entry, then makes sure the store has them on disk; the first key or value
// that cannot be written ends the registration with a failure. Then the type-library
// file beside the library.
extern "C" DLLEXPORT HRESULT DllRegisterServer() {
    const std::u16string modulePath = ModulePath();
    if (modulePath.empty()) return SELFREG_E_CLASS;
    for (const ServerRegistryValue& v : ServerRegistryTable(modulePath))
        if (WriteValue(v) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    if (RegFlushKey(HKEY_CLASSES_ROOT) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    const std::u16string typeLib = TypeLibPathFor(modulePath);
    if (FAILED(WriteTypeLibFile(TarvexTypeLibrary(), typeLib.c_str()))) return SELFREG_E_TYPELIB;
    return S_OK;
}

// Deletes each key with everything below it; a key that is not there counts as
// deleted, one that cannot be deleted fails the unregistration.
extern "C" DLLEXPORT HRESULT DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const std::u16string& root : ServerRegistryRoots()) {
        LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, root.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) result = SELFREG_E_CLASS;
    }
    if (RegFlushKey(HKEY_CLASSES_ROOT) != ERROR_SUCCESS) result = SELFREG_E_CLASS;
    return result;
}
