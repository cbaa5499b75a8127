// The COM support classes: _bstr_t, _variant_t, the _com_ptr_t smart pointer family
// and _com_error. A failing call of these wrappers goes to _com_issue_error, which
// throws _com_error unless a library installed its own handler
// (_set_com_error_handler): a handler that returns makes the wrapper call return with
// an empty result.
#pragma once

#include "platform/com/runtime.h"
#include "platform/com/unknwn.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

class _bstr_t;
class _variant_t;

// Raises the failure hr through the installed handler (by default: throws _com_error).
void _com_issue_error(HRESULT hr);
// As _com_issue_error, carrying the error info of the thread when `source` says it
// supports error info for riid (ISupportErrorInfo).
void _com_issue_errorex(HRESULT hr, IUnknown* source, REFIID riid);
using ComErrorHandler = void (*)(HRESULT hr, IErrorInfo* info);
// Installs the handler for the whole process; null restores the throwing one.
void _set_com_error_handler(ComErrorHandler handler);

namespace _com_util {
// A new BSTR from UTF-8 text (null for null); raises E_OUTOFMEMORY.
BSTR ConvertStringToBSTR(const char* text);
// A new[] UTF-8 copy of a BSTR (null for null); the caller delete[]s it.
char* ConvertBSTRToString(BSTR text);
} // namespace _com_util

// A counted, shared BSTR. Copies share the string; the narrow (UTF-8) view is made on
// demand and kept with it.
class _bstr_t {
public:
    _bstr_t() noexcept = default;
    _bstr_t(const _bstr_t& other) noexcept;
    _bstr_t(_bstr_t&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    _bstr_t(const char* text);
    _bstr_t(const WCHAR* text);
    _bstr_t(const _variant_t& value);
    // copy=false takes ownership of text.
    _bstr_t(BSTR text, bool copy);
    ~_bstr_t() { Release(); }

    _bstr_t& operator=(const _bstr_t& other) noexcept;
    _bstr_t& operator=(_bstr_t&& other) noexcept;
    _bstr_t& operator=(const char* text);
    _bstr_t& operator=(const WCHAR* text);
    _bstr_t& operator=(const _variant_t& value);

    _bstr_t& operator+=(const _bstr_t& other);
    _bstr_t operator+(const _bstr_t& other) const;
    friend _bstr_t operator+(const WCHAR* a, const _bstr_t& b) { return _bstr_t(a) + b; }
    friend _bstr_t operator+(const char* a, const _bstr_t& b) { return _bstr_t(a) + b; }

    operator const WCHAR*() const noexcept { return data_ ? data_->wide : nullptr; }
    operator WCHAR*() const noexcept { return data_ ? data_->wide : nullptr; }
    // The UTF-8 view, valid while this string is unchanged.
    operator const char*() const;
    operator char*() const;

    bool operator!() const noexcept { return !data_ || !data_->wide; }
    // Comparison of the characters (a null string equals "").
    bool operator==(const _bstr_t& other) const noexcept { return Compare(other) == 0; }
    bool operator!=(const _bstr_t& other) const noexcept { return Compare(other) != 0; }
    bool operator<(const _bstr_t& other) const noexcept { return Compare(other) < 0; }
    bool operator>(const _bstr_t& other) const noexcept { return Compare(other) > 0; }
    bool operator<=(const _bstr_t& other) const noexcept { return Compare(other) <= 0; }
    bool operator>=(const _bstr_t& other) const noexcept { return Compare(other) >= 0; }

    // A new BSTR copy (or the string itself, not to be freed, when copy is false).
    BSTR copy(bool copy = true) const;
    unsigned int length() const noexcept { return data_ ? SysStringLen(data_->wide) : 0; }
    // Takes ownership of text.
    void Assign(BSTR text);
    void Attach(BSTR text);
    // Hands the BSTR over to the caller; this string becomes empty.
    BSTR Detach();
    BSTR& GetBSTR();
    // Empties this string and answers the address of its (null) BSTR, for out parameters.
    BSTR* GetAddress();

private:
    struct Data {
        std::atomic<long> count{1};
        BSTR wide = nullptr;
        char* narrow = nullptr;
    };
    int Compare(const _bstr_t& other) const noexcept;
    void Release() noexcept;
    static Data* Own(BSTR text);
    Data* data_ = nullptr;
};

// A VARIANT that owns its content. Extraction converts with VariantChangeType and
// raises the failure through _com_issue_error.
class _variant_t : public VARIANT {
public:
    _variant_t() noexcept { VariantInit(this); }
    _variant_t(const VARIANT& value);
    _variant_t(const VARIANT* value);
    _variant_t(const _variant_t& value);
    _variant_t(_variant_t&& value) noexcept;
    // copy=false takes ownership of the content.
    _variant_t(VARIANT& value, bool copy);
    // vt VT_I2 or VT_BOOL.
    _variant_t(SHORT value, VARTYPE vt = VT_I2);
    // vt VT_I4, VT_ERROR or VT_BOOL.
    _variant_t(LONG value, VARTYPE vt = VT_I4);
    _variant_t(float value);
    // vt VT_R8 or VT_DATE.
    _variant_t(double value, VARTYPE vt = VT_R8);
    _variant_t(const _bstr_t& value);
    _variant_t(const WCHAR* value);
    _variant_t(const char* value);
    // The interface gets one reference unless addRef is false (then this takes it).
    _variant_t(IDispatch* value, bool addRef = true) noexcept;
    _variant_t(IUnknown* value, bool addRef = true) noexcept;
    _variant_t(bool value) noexcept;
    _variant_t(BYTE value) noexcept;
    _variant_t(char value) noexcept;
    _variant_t(USHORT value) noexcept;
    _variant_t(UINT value) noexcept;
    _variant_t(long value) noexcept;
    _variant_t(unsigned long value) noexcept;
    _variant_t(long long value) noexcept;
    _variant_t(unsigned long long value) noexcept;
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(const VARIANT& value);
    _variant_t& operator=(const _variant_t& value);
    _variant_t& operator=(_variant_t&& value) noexcept;
    _variant_t& operator=(const _bstr_t& value);
    _variant_t& operator=(const WCHAR* value);
    _variant_t& operator=(const char* value);
    _variant_t& operator=(IDispatch* value);
    _variant_t& operator=(IUnknown* value);
    _variant_t& operator=(bool value);
    _variant_t& operator=(LONG value);
    _variant_t& operator=(double value);

    // Equal kind and value (texts by characters, objects by pointer).
    bool operator==(const VARIANT& other) const noexcept;
    bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

    operator SHORT() const;
    operator USHORT() const;
    operator LONG() const;
    operator UINT() const;
    operator long long() const;
    operator float() const;
    operator double() const;
    operator bool() const;
    operator BYTE() const;
    operator _bstr_t() const;
    // The interface with one added reference (null for an empty VARIANT).
    operator IDispatch*() const;
    operator IUnknown*() const;

    void Clear();
    // Converts in place (or from src into this).
    void ChangeType(VARTYPE vt, const _variant_t* src = nullptr);
    // Takes over the content of value, which becomes VT_EMPTY.
    void Attach(VARIANT& value);
    // Hands the content over to the caller; this becomes VT_EMPTY.
    VARIANT Detach();
    // Empties this and answers it as a VARIANT to fill, for out parameters.
    VARIANT& GetVARIANT() noexcept { return *this; }
    VARIANT* GetAddress();
    void SetString(const char* text);

private:
    void Assign(const VARIANT& value);
    template <class T> T Extract(VARTYPE vt) const;
};

// The exception that failed COM calls raise: the HRESULT and the error info that was
// current when the failure was seen.
class _com_error {
public:
    explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr, bool addRef = false) noexcept;
    _com_error(const _com_error& other) noexcept;
    _com_error& operator=(const _com_error& other) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return hr_; }
    WORD WCode() const noexcept;
    // The error info with one added reference, or null.
    IErrorInfo* ErrorInfo() const noexcept;
    _bstr_t Description() const;
    _bstr_t Source() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const;
    ::GUID GUID() const;
    // A text for the HRESULT itself ("Unknown error 0x80004005" for codes without one).
    const WCHAR* ErrorMessage() const;

    static HRESULT WCodeToHRESULT(WORD code) noexcept;
    static WORD HRESULTToWCode(HRESULT hr) noexcept;

private:
    HRESULT hr_;
    IErrorInfo* info_;
    mutable WCHAR* message_ = nullptr;
};

// A counted pointer to interface I. Conversions between interfaces go through
// QueryInterface; a failure other than E_NOINTERFACE is raised through
// _com_issue_error, E_NOINTERFACE gives a null pointer.
template <class I> class _com_ptr_t {
public:
    using Interface = I;
    static constexpr const IID& GetIID() { return I::iid; }

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    // Zero only (as a null pointer literal written as 0).
    _com_ptr_t(int null) {
        if (null != 0) _com_issue_error(E_POINTER);
    }
    _com_ptr_t(I* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    _com_ptr_t(I* p, bool addRef) noexcept : p_(p) {
        if (p_ && addRef) p_->AddRef();
    }
    _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.p_) {}
    _com_ptr_t(_com_ptr_t&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class Q> _com_ptr_t(const _com_ptr_t<Q>& other) {
        QueryFrom(other.GetInterfacePtr());
    }
    template <class Q>
    requires(!std::is_same_v<Q, I> && std::is_base_of_v<IUnknown, Q>) _com_ptr_t(Q* other) {
        QueryFrom(other);
    }
    _com_ptr_t(const _variant_t& value) { QueryFromVariant(value); }
    // Creates an object of the class (raises the failure).
    explicit _com_ptr_t(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        HRESULT hr = CreateInstance(clsid, outer, context);
        if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    }
    // Creates an object of the class given as "{...}" or as a ProgID.
    explicit _com_ptr_t(LPCWSTR clsidText, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        HRESULT hr = CreateInstance(clsidText, outer, context);
        if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    }
    ~_com_ptr_t() { _Release(); }

    _com_ptr_t& operator=(const _com_ptr_t& other) noexcept {
        if (this != std::addressof(other)) _com_ptr_t(other).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
        if (this != std::addressof(other)) {
            _Release();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    _com_ptr_t& operator=(I* p) noexcept {
        _com_ptr_t(p).Swap(*this);
        return *this;
    }
    template <class Q> _com_ptr_t& operator=(const _com_ptr_t<Q>& other) {
        _com_ptr_t(other).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(const _variant_t& value) {
        _com_ptr_t(value).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept {
        _Release();
        return *this;
    }
    _com_ptr_t& operator=(int null) {
        if (null != 0) _com_issue_error(E_POINTER);
        _Release();
        return *this;
    }

    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr,
                           DWORD context = CLSCTX_ALL) noexcept {
        _Release();
        return CoCreateInstance(clsid, outer, context, GetIID(), reinterpret_cast<void**>(&p_));
    }
    HRESULT CreateInstance(LPCWSTR clsidText, IUnknown* outer = nullptr,
                           DWORD context = CLSCTX_ALL) noexcept {
        if (!clsidText) return E_INVALIDARG;
        CLSID clsid;
        HRESULT hr = CLSIDFromString(clsidText, &clsid);
        if (FAILED(hr)) return hr;
        return CreateInstance(clsid, outer, context);
    }

    void Attach(I* p) noexcept {
        _Release();
        p_ = p;
    }
    void Attach(I* p, bool addRef) noexcept {
        _Release();
        p_ = p;
        if (p_ && addRef) p_->AddRef();
    }
    I* Detach() noexcept { return std::exchange(p_, nullptr); }
    void AddRef() {
        if (!p_)
            _com_issue_error(E_POINTER);
        else
            p_->AddRef();
    }
    void Release() {
        if (!p_)
            _com_issue_error(E_POINTER);
        else
            std::exchange(p_, nullptr)->Release();
    }
    I* GetInterfacePtr() const noexcept { return p_; }
    I*& GetInterfacePtr() noexcept { return p_; }

    template <class Q> HRESULT QueryInterface(REFIID riid, Q** out) const noexcept {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(riid, reinterpret_cast<void**>(out));
    }

    operator I*() const noexcept { return p_; }
    I& operator*() const {
        if (!p_) _com_issue_error(E_POINTER);
        return *p_;
    }
    I* operator->() const {
        if (!p_) _com_issue_error(E_POINTER);
        return p_;
    }
    // Releases the held interface and answers the slot for an out parameter.
    I** operator&() noexcept {
        _Release();
        return &p_;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator!() const noexcept { return p_ == nullptr; }

    // Identity comparison through IUnknown.
    template <class Q> bool operator==(const _com_ptr_t<Q>& other) const {
        return SameObject(p_, other.GetInterfacePtr());
    }
    bool operator==(I* other) const { return SameObject(p_, other); }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }

    void Swap(_com_ptr_t& other) noexcept { std::swap(p_, other.p_); }

private:
    void _Release() noexcept {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    void QueryFrom(IUnknown* other) {
        if (!other) return;
        HRESULT hr = other->QueryInterface(GetIID(), reinterpret_cast<void**>(&p_));
        if (FAILED(hr)) {
            p_ = nullptr;
            if (hr != E_NOINTERFACE) _com_issue_error(hr);
        }
    }
    void QueryFromVariant(const _variant_t& value) {
        if (value.vt == (VT_DISPATCH | VT_BYREF) || value.vt == (VT_UNKNOWN | VT_BYREF)) {
            QueryFrom(value.ppunkVal ? *value.ppunkVal : nullptr);
            return;
        }
        if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
            QueryFrom(value.punkVal);
            return;
        }
        _variant_t converted;
        converted.ChangeType(VT_UNKNOWN, &value);
        if (converted.vt == VT_UNKNOWN) QueryFrom(converted.punkVal);
    }
    static bool SameObject(IUnknown* a, IUnknown* b) {
        if (a == b) return true;
        if (!a || !b) return false;
        IUnknown* ua = nullptr;
        IUnknown* ub = nullptr;
        a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
        b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
        bool same = ua && ua == ub;
        if (ua) ua->Release();
        if (ub) ub->Release();
        return same;
    }

    I* p_ = nullptr;
};

// IFooPtr for interface IFoo (the IID argument names the interface's IID and is kept
// for the familiar spelling).
#define _COM_SMARTPTR_TYPEDEF(Interface, iid) using Interface##Ptr = _com_ptr_t<Interface>

_COM_SMARTPTR_TYPEDEF(IUnknown, IID_IUnknown);
_COM_SMARTPTR_TYPEDEF(IDispatch, IID_IDispatch);
_COM_SMARTPTR_TYPEDEF(IClassFactory, IID_IClassFactory);
_COM_SMARTPTR_TYPEDEF(IErrorInfo, IID_IErrorInfo);
_COM_SMARTPTR_TYPEDEF(ICreateErrorInfo, IID_ICreateErrorInfo);
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, IID_ISupportErrorInfo);
_COM_SMARTPTR_TYPEDEF(IConnectionPointContainer, IID_IConnectionPointContainer);
_COM_SMARTPTR_TYPEDEF(IConnectionPoint, IID_IConnectionPoint);
_COM_SMARTPTR_TYPEDEF(IEnumConnectionPoints, IID_IEnumConnectionPoints);
_COM_SMARTPTR_TYPEDEF(IEnumConnections, IID_IEnumConnections);
