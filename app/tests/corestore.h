// Seeds the test's registry store with the core's ProgID and server path, as an
// installation would, so that the program's code finds the core (the real one, built
// beside the tests) through the store.
#pragma once

#include "core/automation/application.h"
#include "fakecore/fakecore.h"
#include "platform/win32.h"

#include <QString>

#include <cstdlib>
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

// Registers the stand-in core with regsvr into the test's store (as an installation
// would register the real one) and answers its control, back in its first state.
inline FakeCore* RegisterFakeCore() {
    const std::string command = std::string("'" REGSVR_PROGRAM "' /s '") + FAKECORE_LIBRARY + "'";
    if (std::system(command.c_str()) != 0) return nullptr;
    const QString path = QString::fromUtf8(FAKECORE_LIBRARY);
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (!library) return nullptr;
    auto control =
        reinterpret_cast<FakeCoreControlProc>(GetProcAddress(library, "FakeCoreControl"));
    FakeCore* core = control ? control() : nullptr;
    if (core) core->Reset();
    return core;
}
