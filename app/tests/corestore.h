// Seeds the test's registry store with the core's ProgID and server path, as an
// installation would, so that the program's code finds the core (the real one, built
// beside the tests) through the store.
#pragma once

#include "core/automation/application.h"
#include "platform/win32.h"

#include <QString>

#include <string>

inline void SetClassesText(const std::u16string& keyName, const std::u16string& value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

// Registers `server` as the file of the core's class under the ProgID "Tarvex".
inline void RegisterCore(const QString& server) {
    WCHAR clsid[40] = {};
    StringFromGUID2(CLSID_TarvexApplication, clsid, 40);
    SetClassesText(std::u16string(kTarvexProgId) + u"\\CLSID", clsid);
    SetClassesText(u"CLSID\\" + std::u16string(clsid) + u"\\InprocServer32",
                   server.toStdU16String());
}

inline QString BuiltCore() {
    return QString::fromUtf8(TARVEX_LIBRARY);
}
