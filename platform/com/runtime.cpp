// Per-thread initialisation, class lookup and in-process server creation.
#include "platform/com/runtime.h"

#include "platform/win32/kernel.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Per-thread initialisation

struct ThreadApartment {
    // Initialisations still open on this thread; model has a meaning only while this is above
    // zero.
    long count = 0;
    DWORD model = 0;
};
// Being thread_local, it needs no lock, and one thread's model never restricts another's.
thread_local ThreadApartment apartment;

// ---------------------------------------------------------------------------------------
// Process tables: built-in class objects and ProgIDs, loaded server libraries

struct ClassObject {
    CLSID clsid;
    // The table owns one reference, taken by CoRegisterClassObject and given back by
    // CoRevokeClassObject.
    IUnknown* object;
};

struct Server {
    HMODULE module;
    // Null when the library does not export DllCanUnloadNow; CoFreeUnusedLibraries then leaves
    // that library loaded.
    LPFNCANUNLOADNOW canUnloadNow;
    LPFNGETCLASSOBJECT getClassObject;
};

struct Tables {
    // Guards every member below. It is not recursive, so code run while it is held must not come
    // back into a function that locks it.
    std::mutex mutex;
    // Keyed by cookie, so a walk goes in ascending cookie order and the lowest cookie registered
    // for a class wins.
    std::map<DWORD, ClassObject> classObjects;
    DWORD nextCookie = 1;
    // A list rather than a map: names compare without case, duplicates may stand side by side, and
    // the earliest entry wins in both lookup directions.
    std::vector<std::pair<std::u16string, CLSID>> progIds;
    std::map<std::string, Server> servers; // by library path
};

Tables& TheTables() {
    // Allocated and not destroyed, so static destructors that run at process exit can still revoke
    // their registrations.
    static Tables* tables = new Tables; // kept for the life of the process
    return *tables;
}

// Folds only A to Z, independent of the locale: "Demo.DOC" equals "demo.doc", while accented
// letters must match exactly.
bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (fold(a[k]) != fold(b[k])) return false;
    return true;
}

std::u16string GuidText(REFGUID guid) {
    // The text form is 36 characters of digits and hyphens plus two braces, 38 in all; the 39th
    // element takes the terminator, which the returned string leaves out.
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return std::u16string(text, 38);
}

// The default value of HKEY_CLASSES_ROOT\<path> as text; false when missing.
bool ReadClassesText(const std::u16string& path, std::u16string& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Most texts (class ids, ProgIDs, paths) fit the first buffer.
    std::u16string buffer(260, u'\0');
    // RegQueryValueExW counts in bytes, not characters: 260 characters make 520 bytes.
    DWORD type = 0, size = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
    LONG status = RegQueryValueExW(key, nullptr, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_MORE_DATA) {
        // size now holds the bytes the value needs. A value of 600 bytes gives 600 / 2 + 1 = 301
        // characters, the extra one covering an odd byte count.
        buffer.assign(size / sizeof(WCHAR) + 1, u'\0');
        status = RegQueryValueExW(key, nullptr, nullptr, &type,
                                  reinterpret_cast<BYTE*>(buffer.data()), &size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // Stored text may or may not include its terminator, and size counts it if present. Cutting to
    // size and then dropping trailing zeros gives the same string either way.
    buffer.resize(size / sizeof(WCHAR));
    while (!buffer.empty() && buffer.back() == 0)
        buffer.pop_back();
    // Assigned only on success, so a failed read leaves the caller's text as it was.
    text = buffer;
    return true;
}

std::string Narrow(const std::u16string& text) {
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    // With an explicit length no terminator is converted or counted, so n is exactly the size of
    // the result. It can exceed the character count: one "é" takes two bytes in UTF-8.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coinit) {
    // Only the apartment bit decides the model. 0x2 | 0x4 is recorded as 0x2, and 0x8 alone as 0,
    // the multithreaded model.
    DWORD model = coinit & COINIT_APARTMENTTHREADED;
    if (apartment.count > 0) {
        // A refused call does not raise the count, so it must not be paired with CoUninitialize;
        // that would undo somebody else's initialisation.
        if (apartment.model != model) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.model = model;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    // Surplus calls are ignored instead of taking the count below zero. Once it reaches zero, the
    // next CoInitializeEx may choose a different model.
    if (apartment.count > 0) --apartment.count;
}

HRESULT OleInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}
void OleUninitialize() {
    CoUninitialize();
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD, DWORD, LPDWORD cookie) {
    if (!classObject || !cookie) return E_INVALIDARG;
    Tables& t = TheTables();
    std::lock_guard guard(t.mutex);
    // The reference is taken before the entry is published under the lock, so the object in the
    // table is kept alive by the table itself.
    classObject->AddRef();
    *cookie = t.nextCookie++;
    t.classObjects[*cookie] = ClassObject{clsid, classObject};
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* object = nullptr;
    {
        Tables& t = TheTables();
        std::lock_guard guard(t.mutex);
        auto it = t.classObjects.find(cookie);
        if (it == t.classObjects.end()) return E_INVALIDARG;
        // The table's reference passes to this local and is released after the lock is gone.
        // Release may destroy the object, and its destructor may call back into these functions,
        // which would deadlock on the mutex.
        object = it->second.object;
        t.classObjects.erase(it);
    }
    object->Release();
    return S_OK;
}

HRESULT PlatformRegisterProgID(LPCOLESTR progId, REFCLSID clsid) {
    if (!progId || !*progId) return E_INVALIDARG;
    Tables& t = TheTables();
    std::lock_guard guard(t.mutex);
    // Duplicates are not rejected; a later entry for the same name stays hidden until
    // PlatformRevokeProgID removes all entries of that name together.
    t.progIds.emplace_back(progId, clsid);
    return S_OK;
}

HRESULT PlatformRevokeProgID(LPCOLESTR progId) {
    if (!progId || !*progId) return E_INVALIDARG;
    Tables& t = TheTables();
    std::lock_guard guard(t.mutex);
    size_t before = t.progIds.size();
    std::erase_if(t.progIds, [&](const auto& entry) { return SameNoCase(entry.first, progId); });
    return t.progIds.size() < before ? S_OK : S_FALSE;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (!clsid || !progId) return E_INVALIDARG;
    *clsid = GUID_NULL;
    std::u16string name(progId);
    {
        Tables& t = TheTables();
        std::lock_guard guard(t.mutex);
        for (auto& [known, id] : t.progIds)
            if (SameNoCase(known, name)) {
                *clsid = id;
                return S_OK;
            }
    }
    // The name becomes part of a registry path, so a backslash would reach into some other key's
    // subkeys. Built-in names were compared before this test.
    if (name.empty() || name.find(u'\\') != std::u16string::npos) return CO_E_CLASSSTRING;
    std::u16string text;
    // A version-independent ProgID may name its current version instead of a class id.
    if (!ReadClassesText(name + u"\\CLSID", text)) {
        std::u16string current;
        // One step only is followed: "Demo.Doc" with CurVer "Demo.Doc.2" leads to
        // "Demo.Doc.2\CLSID". A CurVer naming itself would just repeat the lookup that has failed.
        if (!ReadClassesText(name + u"\\CurVer", current) || SameNoCase(current, name) ||
            !ReadClassesText(current + u"\\CLSID", text))
            return CO_E_CLASSSTRING;
    }
    if (!platform_com_detail::ParseGuid(text.c_str(), *clsid)) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (!progId) return E_INVALIDARG;
    *progId = nullptr;
    std::u16string text;
    bool found = false;
    {
        Tables& t = TheTables();
        std::lock_guard guard(t.mutex);
        for (auto& [known, id] : t.progIds)
            if (id == clsid && !found) {
                // Copied while the lock is held, because another thread may revoke the entry as
                // soon as it is released.
                text = known;
                found = true;
            }
    }
    if (!found &&
        (!ReadClassesText(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", text) || text.empty()))
        return REGDB_E_CLASSNOTREG;
    *progId = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    // The caller owns the string and frees it with CoTaskMemFree. A ProgID of 8 characters takes
    // (8 + 1) * 2 = 18 bytes.
    if (!*progId) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *progId);
    (*progId)[text.size()] = 0;
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    Tables& t = TheTables();
    {
        IUnknown* registered = nullptr;
        {
            std::lock_guard guard(t.mutex);
            for (auto& [cookie, entry] : t.classObjects)
                if (entry.clsid == clsid && !registered) {
                    registered = entry.object;
                    // This extra reference keeps the object alive if another thread revokes it
                    // after the lock is released. QueryInterface then runs unlocked, so the object
                    // may itself use the tables.
                    registered->AddRef();
                }
        }
        if (registered) {
            HRESULT hr = registered->QueryInterface(riid, object);
            registered->Release();
            return hr;
        }
    }
    // Checked after the built-in class objects, which are therefore served whatever context is
    // asked for.
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG; // only in-process servers exist here
    std::u16string path;
    if (!ReadClassesText(u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32", path) || path.empty())
        return REGDB_E_CLASSNOTREG;
    std::string key = Narrow(path);
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    {
        // Lookup, load and insertion share one lock, so two threads asking for the same path
        // cannot both load it and overwrite each other's entry.
        std::lock_guard guard(t.mutex);
        auto it = t.servers.find(key);
        if (it != t.servers.end()) {
            getClassObject = it->second.getClassObject;
        } else {
            HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (!module) return CO_E_DLLNOTFOUND;
            getClassObject =
                reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
            if (!getClassObject) {
                // The library has not entered the table yet, so this load must be undone here.
                FreeLibrary(module);
                return CO_E_ERRORINDLL;
            }
            auto canUnload =
                reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
            t.servers[key] = Server{module, canUnload, getClassObject};
        }
    }
    // Called without the lock, since a server may create further objects through CoGetClassObject
    // while it builds its factory.
    return getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // Guards against a server that reports success but hands back no factory.
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, riid, object);
    // The factory is needed for this one creation only; the new object holds whatever references
    // it needs by itself.
    factory->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

void CoFreeUnusedLibraries() {
    Tables& t = TheTables();
    std::vector<HMODULE> unused;
    {
        std::lock_guard guard(t.mutex);
        for (auto it = t.servers.begin(); it != t.servers.end();) {
            // The answer is asked for and the entry erased under one lock, so no lookup can find
            // the entry in between. A library used again later is loaded afresh.
            if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
                unused.push_back(it->second.module);
                it = t.servers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Unloading runs the library's own termination code, which may revoke class objects or ProgIDs
    // and so needs the mutex free.
    for (HMODULE module : unused)
        FreeLibrary(module);
}
