// What the core's plug-in call does for the signature "hwnd_ppStr_5pStr": loads the
// library by name, finds the export by its exact decorated name and calls it with an owner
// window, a null BSTR and five wide texts; a BSTR left there is the value (and is freed).
#pragma once

#include "platform/com.h"
#include "platform/win32.h"

#include <optional>
#include <string>

namespace plugin_call {

struct Outcome {
    bool called = false;                 // library and export were found
    int returned = 0;                    // the export's result
    std::optional<std::u16string> value; // the BSTR's text, when one was left
};

using FiveTexts = int(WINAPI*)(HWND, BSTR*, const char16_t*, const char16_t*, const char16_t*,
                               const char16_t*, const char16_t*);

inline Outcome CallFiveTexts(const char16_t* library, const char* function, HWND owner,
                             const char16_t* t1, const char16_t* t2, const char16_t* t3,
                             const char16_t* t4, const char16_t* t5) {
    Outcome out;
    HMODULE module = LoadLibraryW(library);
    if (!module) return out;
    auto entry = reinterpret_cast<FiveTexts>(GetProcAddress(module, function));
    if (entry) {
        out.called = true;
        BSTR result = nullptr;
        out.returned = entry(owner, &result, t1, t2, t3, t4, t5);
        if (result) {
            out.value = std::u16string(result, SysStringLen(result));
            SysFreeString(result);
        }
    }
    FreeLibrary(module);
    return out;
}

} // namespace plugin_call
