// Texts the core hands out, taken over as QStrings: a BSTR answer (freed here), a VARIANT
// that counts only when it holds text (cleared here), and a text property of an object.
#pragma once

#include "corecall.h"

#include <QString>

inline QString TakeCoreText(BSTR text) {
    QString value = text ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                              qsizetype(SysStringLen(text)))
                         : QString();
    SysFreeString(text);
    return value;
}

// Anything but a text reads as empty.
inline QString TakeVariantText(VARIANT& value) {
    QString text;
    if (value.vt == VT_BSTR && value.bstrVal) {
        text = TakeCoreText(value.bstrVal);
        value.vt = VT_EMPTY;
    }
    VariantClear(&value);
    return text;
}

// A text property of a core object; a failing call raises _com_error.
template <class Object, class Getter> QString CoreText(Object* object, Getter getter) {
    BSTR value = nullptr;
    CheckCoreCall((object->*getter)(&value));
    return TakeCoreText(value);
}
