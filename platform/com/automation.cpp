/*
 * Orders two VARIANTs by value, reads the current time and asks an object to run. VarCmp resolves
 * both sides through ValueOf, then tries nulls, texts, numbers and number against text in that
 * order, and a later step relies on the earlier ones having taken their cases. Two integers are
 * compared through Integral and other pairs of numbers through Floating. The resolved VARIANTs are
 * shallow copies that borrow their content, so they must not be cleared.
 */
#include "platform/com/automation.h"

#include <QString>

#include <cmath>

namespace {

// A by-reference VARIANT's value (sharing its content), or the VARIANT itself.
bool ValueOf(const VARIANT* v, VARIANT* value) {
    if (!(v->vt & VT_BYREF)) {
        *value = *v;
        return true;
    }
    if (!v->byref) return false;
    VARTYPE vt = v->vt & ~VT_BYREF;
    VariantInit(value);
    switch (vt) {
    case VT_VARIANT:
        *value = *v->pvarVal;
        // Follows one level of reference. A VARIANT that refers to another by-reference VARIANT is
        // refused, which VarCmp reports as DISP_E_BADVARTYPE.
        return !(value->vt & VT_BYREF);
    case VT_BSTR:
        value->vt = VT_BSTR;
        value->bstrVal = *v->pbstrVal;
        return true;
    case VT_I1:
    case VT_UI1:
        value->vt = vt;
        value->bVal = *v->pbVal;
        return true;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        // Values are copied by width, and the kept type decides later how the bits are read. The
        // same two bytes thus serve signed, unsigned and boolean values.
        value->vt = vt;
        value->iVal = *v->piVal;
        return true;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        value->vt = vt;
        value->lVal = *v->plVal;
        return true;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
        value->vt = vt;
        value->llVal = *v->pllVal;
        return true;
    default:
        return false;
    }
}

bool IsNumber(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// Integers exactly as 128-bit values; floating kinds as doubles.
bool Integral(const VARIANT& v, __int128* out) {
    // A 128-bit value holds the full ranges of VT_I8 and VT_UI8, so -1 stays below
    // 18446744073709551615. VARIANT_TRUE counts as -1 and is therefore less than VT_EMPTY's 0.
    switch (v.vt) {
    case VT_EMPTY:
        *out = 0;
        return true;
    case VT_I1:
        *out = static_cast<signed char>(v.bVal);
        return true;
    case VT_UI1:
        *out = v.bVal;
        return true;
    case VT_I2:
        *out = v.iVal;
        return true;
    case VT_BOOL:
        *out = v.boolVal;
        return true;
    case VT_UI2:
        *out = v.uiVal;
        return true;
    case VT_I4:
    case VT_INT:
        *out = v.lVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        *out = v.ulVal;
        return true;
    case VT_I8:
        *out = v.llVal;
        return true;
    case VT_UI8:
        *out = v.ullVal;
        return true;
    default:
        return false;
    }
}

double Floating(const VARIANT& v) {
    __int128 i;
    // A 64-bit integer beyond 2^53 can be rounded here, so VarCmp comes this way only when one
    // side is a floating kind.
    if (Integral(v, &i)) return static_cast<double>(i);
    return v.vt == VT_R4 ? v.fltVal : v.dblVal; // VT_R8, VT_DATE
}

template <class T> HRESULT Order(T a, T b) {
    return a < b ? VARCMP_LT : a > b ? VARCMP_GT : VARCMP_EQ;
}

} // namespace

HRESULT VarCmp(LPVARIANT left, LPVARIANT right, LCID, ULONG flags) {
    if (!left || !right) return E_INVALIDARG;
    VARIANT a, b;
    if (!ValueOf(left, &a) || !ValueOf(right, &b)) return DISP_E_BADVARTYPE;
    if (a.vt == VT_NULL || b.vt == VT_NULL) return VARCMP_NULL;
    bool aText = a.vt == VT_BSTR, bText = b.vt == VT_BSTR;
    // At least one side must be a text. Two VT_EMPTY values fall through to the numbers and
    // compare equal as 0.
    if ((aText || a.vt == VT_EMPTY) && (bText || b.vt == VT_EMPTY) && (aText || bText)) {
        QString x = aText ? QString::fromUtf16(a.bstrVal, SysStringLen(a.bstrVal)) : QString();
        QString y = bText ? QString::fromUtf16(b.bstrVal, SysStringLen(b.bstrVal)) : QString();
        int c = x.compare(y, flags & NORM_IGNORECASE ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return Order(c, 0);
    }
    if (IsNumber(a.vt) && IsNumber(b.vt)) {
        __int128 x, y;
        if (Integral(a, &x) && Integral(b, &y)) return Order(x, y);
        double p = Floating(a), q = Floating(b);
        // NaN is neither less nor greater, so Order would call it equal to anything.
        if (std::isnan(p) || std::isnan(q)) return DISP_E_TYPEMISMATCH;
        return Order(p, q);
    }
    // VT_EMPTY against a text was settled above as an empty string and does not get here.
    if (IsNumber(a.vt) && bText) return VARCMP_LT;
    if (aText && IsNumber(b.vt)) return VARCMP_GT;
    return DISP_E_TYPEMISMATCH;
}

HRESULT CoFileTimeNow(FILETIME* now) {
    if (!now) return E_INVALIDARG;
    GetSystemTimeAsFileTime(now);
    return S_OK;
}

HRESULT OleRun(IUnknown* object) {
    if (!object) return E_INVALIDARG;
    IRunnableObject* runnable = nullptr;
    if (FAILED(object->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&runnable))) ||
        !runnable)
        return S_OK;
    HRESULT hr = runnable->Run(nullptr);
    // Gives back the reference that QueryInterface added.
    runnable->Release();
    return hr;
}
