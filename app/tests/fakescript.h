// Values scripted into the stand-in core by the program's tests.
#pragma once

#include "fakecore/fakecore.h"
#include "platform/win32.h"

inline void ScriptNumber(FakeCore* core, const char* key, LONG number) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    core->SetValue(key, v);
}

inline void ScriptText(FakeCore* core, const char* key, const char16_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    core->SetValue(key, v);
    VariantClear(&v);
}
