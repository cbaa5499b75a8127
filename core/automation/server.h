// The core as an in-process COM server: the count of live application objects and
// server locks that decides when the library may be unloaded, the XML engine the
// application needs, and the registry entries that make the server known.
#pragma once

#include "core/automation/application.h"

#include <string>
#include <vector>

// Live application objects plus server locks (changed with interlocked operations):
// the application's constructor adds one and its destructor takes it away again.
LONG ServerObjectCount();
void ServerObjectAdded();
void ServerObjectRemoved();

// The ProgID of the XML engine the core needs; the application cannot be created
// without it.
inline constexpr const char16_t* kXmlEngineProgId = u"Msxml2.DOMDocument.4.0";

// One value the registration writes under HKEY_CLASSES_ROOT (a key of its own when
// `hasValue` is false; `name` empty: the key's default value). All are REG_SZ.
struct ServerRegistryValue {
    std::u16string key;
    std::u16string name;
    std::u16string data;
    bool hasValue = true;
};
// The values registration writes for the library at modulePath, in the order written.
std::vector<ServerRegistryValue> ServerRegistryTable(const std::u16string& modulePath);
// The keys unregistration deletes with everything below them.
std::vector<std::u16string> ServerRegistryRoots();

extern "C" {
HRESULT DllCanUnloadNow();
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
