/*
 * Carries failures and values between the core's COM types and Qt's: a failed HRESULT becomes an
 * exception whose text can be shown later, and strings and integers are wrapped for a call or
 * unwrapped after it.
 */
#include "corecall.h"

#include "platform/win32.h"

void CheckCoreCall(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    IErrorInfo* info = nullptr;
    // GetErrorInfo also removes the error object from the thread, so a second read would not find
    // it.
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    throw _com_error(hr, info); // takes the reference
}

QString CoreErrorText(const _com_error& error) {
    _bstr_t description = error.Description();
    if (description.length() > 0)
        return QString::fromUtf16(static_cast<const WCHAR*>(description), description.length());
    const WCHAR* message = error.ErrorMessage();
    return message ? QString::fromUtf16(message) : QString();
}

void ReportCoreError(const _com_error& error) {
    const std::u16string text = CoreErrorText(error).toStdU16String();
    MessageBoxW(nullptr, text.c_str(), u"Pennet", MB_OK | MB_ICONERROR);
}

VARIANT IntVariant(int value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT TextVariant(const QString& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = NewBstr(text);
    return v;
}

BSTR NewBstr(const QString& text) {
    // The explicit length keeps null characters inside the text.
    return SysAllocStringLen(reinterpret_cast<const WCHAR*>(text.utf16()),
                             static_cast<UINT>(text.size()));
}

QString TakeBstr(BSTR text) {
    const QString result =
        text ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text), SysStringLen(text))
             : QString();
    SysFreeString(text);
    return result;
}

int VariantToInt(const VARIANT& value, int fallback) {
    VARIANT number;
    VariantInit(&number);
    // The conversion writes to a separate VARIANT, so the caller's value stays as it was: the text
    // "12" gives 12, "abc" gives the fallback.
    const int out =
        SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : fallback;
    VariantClear(&number);
    return out;
}
