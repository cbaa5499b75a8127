#include "corecall.h"

void CheckCoreCall(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    IErrorInfo* info = nullptr;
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
