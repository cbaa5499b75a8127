// The COM support classes.
#include "platform/com/comutil.h"

#include "platform/win32/kernel.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// ---------------------------------------------------------------------------------------
// Error handler

namespace {

// The default handler. The exception adds its own reference to the error info, so the caller still
// has to release the one it holds.
void ThrowComError(HRESULT hr, IErrorInfo* info) {
    throw _com_error(hr, info, true);
}

// Atomic, so that one thread can replace the handler while another is raising an error.
std::atomic<ComErrorHandler> errorHandler{&ThrowComError};

} // namespace

// Null brings back the default handler, so the stored pointer can be called without a test.
void _set_com_error_handler(ComErrorHandler handler) {
    errorHandler.store(handler ? handler : &ThrowComError);
}

// Returns only if the installed handler does. The default one throws, but a replacement may not,
// so code that calls this must still leave its object in a valid state and return something
// afterwards.
void _com_issue_error(HRESULT hr) {
    errorHandler.load()(hr, nullptr);
}

void _com_issue_errorex(HRESULT hr, IUnknown* source, REFIID riid) {
    IErrorInfo* info = nullptr;
    if (source) {
        ISupportErrorInfo* support = nullptr;
        if (SUCCEEDED(source->QueryInterface(IID_ISupportErrorInfo,
                                             reinterpret_cast<void**>(&support))) &&
            support) {
            // The error info is fetched only if the object says it supports it for this interface;
            // otherwise it might stem from an unrelated earlier call. GetErrorInfo hands its
            // reference over to us.
            if (support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &info) != S_OK)
                info = nullptr;
            support->Release();
        }
    }
    // The handler takes its own reference; ours is dropped after it returns (a thrown
    // _com_error has already added one).
    struct Drop {
        IErrorInfo* p;
        // A destructor does the release because the handler may leave by an exception as well as
        // by returning.
        ~Drop() {
            if (p) p->Release();
        }
    } drop{info};
    errorHandler.load()(hr, info);
}

// ---------------------------------------------------------------------------------------
// UTF-8 <-> UTF-16 (the layer's code-page conversion)

namespace _com_util {

// Null gives null, while an empty text gives an allocated BSTR of length 0. The caller owns the
// result.
BSTR ConvertStringToBSTR(const char* text) {
    if (!text) return nullptr;
    int length = static_cast<int>(std::strlen(text));
    // The first call measures and the second one writes. A length of 0 is kept away from the
    // conversion, which treats it as an error. The two bytes of an "é" in UTF-8, for instance,
    // become one UTF-16 unit.
    int n = length ? MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0) : 0;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n : 0));
    if (!result) {
        _com_issue_error(E_OUTOFMEMORY);
        return nullptr;
    }
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, length, result, n);
    return result;
}

// The result comes from new[] and has to be freed with delete[]. The length is taken from the
// BSTR, so characters after an embedded null are converted too.
char* ConvertBSTRToString(BSTR text) {
    if (!text) return nullptr;
    int length = static_cast<int>(SysStringLen(text));
    int n =
        length ? WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
    // One byte more than the conversion needs, because with an explicit length it writes no
    // terminator.
    char* result = new (std::nothrow) char[static_cast<size_t>(n > 0 ? n : 0) + 1];
    if (!result) {
        _com_issue_error(E_OUTOFMEMORY);
        return nullptr;
    }
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, result, n, nullptr, nullptr);
    result[n > 0 ? n : 0] = 0;
    return result;
}

} // namespace _com_util

// ---------------------------------------------------------------------------------------
// _bstr_t

_bstr_t::Data* _bstr_t::Own(BSTR text) {
    // Takes ownership of the text from the moment of the call. If the shared block cannot be
    // allocated the text is freed here, so callers need no cleanup of their own.
    auto* data = new (std::nothrow) Data;
    if (!data) {
        SysFreeString(text);
        _com_issue_error(E_OUTOFMEMORY);
        return nullptr;
    }
    data->wide = text;
    return data;
}

// Drops this object's share; the last one out frees both forms of the text. The pointer is nulled
// in any case, so a second call does nothing.
void _bstr_t::Release() noexcept {
    if (data_ && --data_->count == 0) {
        SysFreeString(data_->wide);
        delete[] data_->narrow;
        delete data_;
    }
    data_ = nullptr;
}

// Copies share one block and count it, so no text is duplicated.
_bstr_t::_bstr_t(const _bstr_t& other) noexcept : data_(other.data_) {
    if (data_) ++data_->count;
}

_bstr_t::_bstr_t(const char* text) {
    if (text) data_ = Own(_com_util::ConvertStringToBSTR(text));
}

_bstr_t::_bstr_t(const WCHAR* text) {
    if (!text) return;
    // Copies up to the first null character, as a plain wide string carries no length.
    BSTR copy = SysAllocString(text);
    if (!copy) {
        _com_issue_error(E_OUTOFMEMORY);
        return;
    }
    data_ = Own(copy);
}

// With copy false the object takes over the caller's BSTR and will free it. With copy true it
// duplicates the text by its stored length, so embedded nulls survive. Null leaves the object
// empty either way.
_bstr_t::_bstr_t(BSTR text, bool copy) {
    if (!copy) {
        if (text) data_ = Own(text);
        return;
    }
    if (!text) return;
    BSTR dup = SysAllocStringLen(text, SysStringLen(text));
    if (!dup) {
        _com_issue_error(E_OUTOFMEMORY);
        return;
    }
    data_ = Own(dup);
}

// A text is copied directly; another kind is first converted in a temporary, so the argument keeps
// its type.
_bstr_t::_bstr_t(const _variant_t& value) {
    if (value.vt == VT_BSTR) {
        *this = _bstr_t(value.bstrVal, true);
        return;
    }
    _variant_t text;
    text.ChangeType(VT_BSTR, &value);
    if (text.vt == VT_BSTR) {
        data_ = Own(text.bstrVal);
        // The BSTR now belongs to data_. Marking the temporary empty keeps its destructor from
        // freeing the text a second time.
        text.vt = VT_EMPTY;
    }
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
    // Objects that already share a block are left alone. In a self-assignment, releasing first
    // could free the very text to be taken over.
    if (data_ != other.data_) {
        Release();
        data_ = other.data_;
        if (data_) ++data_->count;
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
    if (this != &other) {
        Release();
        // The source is left without a block, so the count does not change.
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(const char* text) {
    return *this = _bstr_t(text);
}
_bstr_t& _bstr_t::operator=(const WCHAR* text) {
    return *this = _bstr_t(text);
}
_bstr_t& _bstr_t::operator=(const _variant_t& value) {
    return *this = _bstr_t(value);
}

// The joined text is a new one, so copies that shared the old text keep it.
_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
    *this = *this + other;
    return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
    UINT a = length(), b = other.length();
    // If one side has no text the other is returned as it is, sharing its block instead of
    // allocating.
    if (!data_ || !data_->wide) return other;
    if (!other.data_ || !other.data_->wide) return *this;
    // Reserves room for both lengths in UTF-16 units. For "ab" and "cde" that is 5, and the second
    // text is copied to offset 2; SysAllocStringLen adds the terminator itself.
    BSTR joined = SysAllocStringLen(nullptr, a + b);
    if (!joined) {
        _com_issue_error(E_OUTOFMEMORY);
        return _bstr_t();
    }
    std::memcpy(joined, data_->wide, a * sizeof(WCHAR));
    std::memcpy(joined + a, other.data_->wide, b * sizeof(WCHAR));
    // Hands the BSTR over without another copy.
    return _bstr_t(joined, false);
}

_bstr_t::operator const char*() const {
    if (!data_ || !data_->wide) return nullptr;
    // The UTF-8 form is made on first use and kept in the shared block, so copies share it too.
    // The pointer belongs to the block and must not be freed by the caller; it ends with the last
    // owner or when GetBSTR discards it.
    if (!data_->narrow) data_->narrow = _com_util::ConvertBSTRToString(data_->wide);
    return data_->narrow;
}

// Writing through this pointer changes the cached UTF-8 form alone. The wide text stays as it was,
// and other copies see the changed bytes.
_bstr_t::operator char*() const {
    return const_cast<char*>(static_cast<const char*>(*this));
}

// Compares UTF-16 units by number, with no regard to language or case. If one text begins the
// other the shorter is less, so "ab" comes before "abc".
int _bstr_t::Compare(const _bstr_t& other) const noexcept {
    UINT a = length(), b = other.length();
    const WCHAR* x = data_ ? data_->wide : nullptr;
    const WCHAR* y = other.data_ ? other.data_->wide : nullptr;
    for (UINT k = 0; k < a && k < b; ++k)
        if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
    return a == b ? 0 : (a < b ? -1 : 1);
}

// With copy false the BSTR is lent and stays owned by the block. With copy true the caller gets
// one of its own to free.
BSTR _bstr_t::copy(bool copy) const {
    if (!data_ || !data_->wide) return nullptr;
    if (!copy) return data_->wide;
    BSTR dup = SysAllocStringLen(data_->wide, SysStringLen(data_->wide));
    if (!dup) _com_issue_error(E_OUTOFMEMORY);
    return dup;
}

void _bstr_t::Assign(BSTR text) {
    // Unshare first so that other copies keep their text.
    Release();
    if (text) data_ = Own(text);
}

void _bstr_t::Attach(BSTR text) {
    Assign(text);
}

// Hands the caller a BSTR to free and leaves this object empty. A sole owner gives its text away;
// a shared text is duplicated so that the other owners keep theirs.
BSTR _bstr_t::Detach() {
    if (!data_) return nullptr;
    BSTR result;
    if (data_->count == 1) {
        // Nulling the field keeps the Release below from freeing the text that is being given
        // away.
        result = std::exchange(data_->wide, nullptr);
    } else {
        result = copy(true);
    }
    Release();
    return result;
}

// Gives direct access to the BSTR, so the text must first belong to this object alone.
BSTR& _bstr_t::GetBSTR() {
    if (!data_) {
        // Even an empty object needs a block here, as the reference has to point at a field.
        data_ = Own(nullptr);
    } else if (data_->count > 1) {
        // Copied before Release, which drops this object's hold on the shared text.
        BSTR dup = copy(true);
        Release();
        data_ = Own(dup);
    }
    // The caller may change the wide text, so the cached UTF-8 form is discarded and made again
    // when next asked for.
    delete[] std::exchange(data_->narrow, nullptr);
    return data_->wide;
}

// Meant for an output parameter: the old text is released first, because a callee overwrites the
// pointer without freeing it. Other owners of the old text are not affected.
BSTR* _bstr_t::GetAddress() {
    Release();
    data_ = Own(nullptr);
    return data_ ? &data_->wide : nullptr;
}

// ---------------------------------------------------------------------------------------
// _variant_t

void _variant_t::Assign(const VARIANT& value) {
    // VariantCopy clears the destination before it copies. The object must therefore hold a valid
    // VARIANT already, which is why the constructors call VariantInit first.
    HRESULT hr = VariantCopy(this, &value);
    if (FAILED(hr)) _com_issue_error(hr);
}

_variant_t::_variant_t(const VARIANT& value) {
    VariantInit(this);
    Assign(value);
}

_variant_t::_variant_t(const VARIANT* value) {
    VariantInit(this);
    if (!value)
        _com_issue_error(E_POINTER);
    else
        Assign(*value);
}

_variant_t::_variant_t(const _variant_t& value) : VARIANT() {
    VariantInit(this);
    Assign(value);
}

_variant_t::_variant_t(_variant_t&& value) noexcept : VARIANT(value) {
    // The bits have been taken over, so the source is reset; otherwise both objects would free the
    // same content.
    VariantInit(&value);
}

// With copy false the content moves here and the caller's VARIANT becomes VT_EMPTY, so it must not
// be freed through the old one.
_variant_t::_variant_t(VARIANT& value, bool copy) {
    VariantInit(this);
    if (copy) {
        Assign(value);
    } else {
        static_cast<VARIANT&>(*this) = value;
        VariantInit(&value);
    }
}

_variant_t::_variant_t(SHORT value, VARTYPE vt) {
    VariantInit(this);
    if (vt == VT_BOOL) {
        this->vt = VT_BOOL;
        // Any value but 0 becomes VARIANT_TRUE, so 5 is stored as -1.
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (vt == VT_I2) {
        this->vt = VT_I2;
        iVal = value;
    } else {
        // A type that does not fit the value leaves the object VT_EMPTY if the handler returns.
        _com_issue_error(E_INVALIDARG);
    }
}

_variant_t::_variant_t(LONG value, VARTYPE vt) {
    VariantInit(this);
    // An error code is a 32-bit value in the same storage as VT_I4, so one assignment serves both.
    if (vt == VT_I4 || vt == VT_ERROR) {
        this->vt = vt;
        lVal = value;
    } else if (vt == VT_BOOL) {
        this->vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        _com_issue_error(E_INVALIDARG);
    }
}

_variant_t::_variant_t(float value) {
    VariantInit(this);
    vt = VT_R4;
    fltVal = value;
}

_variant_t::_variant_t(double value, VARTYPE vt) {
    VariantInit(this);
    // A date is stored as a double too, so these two types can share the field.
    if (vt != VT_R8 && vt != VT_DATE) {
        _com_issue_error(E_INVALIDARG);
        return;
    }
    this->vt = vt;
    dblVal = value;
}

_variant_t::_variant_t(const _bstr_t& value) {
    VariantInit(this);
    vt = VT_BSTR;
    // An object without text gives VT_BSTR with a null pointer, which Automation treats as an
    // empty string.
    bstrVal = value.copy(true);
}

_variant_t::_variant_t(const WCHAR* value) {
    VariantInit(this);
    vt = VT_BSTR;
    // A null pointer becomes an empty text and not VT_EMPTY.
    bstrVal = SysAllocString(value ? value : u"");
    if (!bstrVal) {
        // Reset before the error is raised, so that a handler that returns leaves a valid empty
        // VARIANT and not a VT_BSTR without its text.
        vt = VT_EMPTY;
        _com_issue_error(E_OUTOFMEMORY);
    }
}

_variant_t::_variant_t(const char* value) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = _com_util::ConvertStringToBSTR(value ? value : "");
    // The conversion has already raised the error, so only the type is put right here.
    if (!bstrVal) vt = VT_EMPTY;
}

_variant_t::_variant_t(IDispatch* value, bool addRef) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = value;
    // With addRef false the caller's own reference is taken over and will be released by this
    // object.
    if (value && addRef) value->AddRef();
}

_variant_t::_variant_t(IUnknown* value, bool addRef) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = value;
    if (value && addRef) value->AddRef();
}

_variant_t::_variant_t(bool value) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Defines one constructor per scalar type. The type tag and the union field must belong together,
// because readers pick the field by the tag.
#define PLATFORM_VARIANT_SCALAR(type, kind, field)                                                 \
    _variant_t::_variant_t(type value) noexcept {                                                  \
        VariantInit(this);                                                                         \
        vt = kind;                                                                                 \
        field = value;                                                                             \
    }
// In C++ long and long long are distinct types even at the same width, so each needs its own
// constructor; both are stored as 64-bit kinds.
PLATFORM_VARIANT_SCALAR(BYTE, VT_UI1, bVal)
PLATFORM_VARIANT_SCALAR(char, VT_I1, cVal)
PLATFORM_VARIANT_SCALAR(USHORT, VT_UI2, uiVal)
PLATFORM_VARIANT_SCALAR(UINT, VT_UINT, uintVal)
PLATFORM_VARIANT_SCALAR(long, VT_I8, llVal)
PLATFORM_VARIANT_SCALAR(unsigned long, VT_UI8, ullVal)
PLATFORM_VARIANT_SCALAR(long long, VT_I8, llVal)
PLATFORM_VARIANT_SCALAR(unsigned long long, VT_UI8, ullVal)
#undef PLATFORM_VARIANT_SCALAR

_variant_t& _variant_t::operator=(const VARIANT& value) {
    if (static_cast<const VARIANT*>(this) != &value) Assign(value);
    return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& value) {
    if (this != &value) Assign(value);
    return *this;
}

_variant_t& _variant_t::operator=(_variant_t&& value) noexcept {
    if (this != &value) {
        // The old content has to be freed before its bits are overwritten, and the source reset
        // afterwards so that the content has one owner.
        VariantClear(this);
        static_cast<VARIANT&>(*this) = value;
        VariantInit(&value);
    }
    return *this;
}

_variant_t& _variant_t::operator=(const _bstr_t& value) {
    return *this = _variant_t(value);
}
_variant_t& _variant_t::operator=(const WCHAR* value) {
    return *this = _variant_t(value);
}
_variant_t& _variant_t::operator=(const char* value) {
    return *this = _variant_t(value);
}
_variant_t& _variant_t::operator=(IDispatch* value) {
    return *this = _variant_t(value);
}
_variant_t& _variant_t::operator=(IUnknown* value) {
    return *this = _variant_t(value);
}
_variant_t& _variant_t::operator=(bool value) {
    return *this = _variant_t(value);
}
_variant_t& _variant_t::operator=(LONG value) {
    return *this = _variant_t(value);
}
_variant_t& _variant_t::operator=(double value) {
    return *this = _variant_t(value);
}

bool _variant_t::operator==(const VARIANT& other) const noexcept {
    // No conversion takes place, so a VT_I2 of 5 and a VT_I4 of 5 are unequal here, whereas VarCmp
    // finds them equal.
    if (vt != other.vt) return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        return _bstr_t(bstrVal, false).length() == SysStringLen(other.bstrVal) &&
               std::memcmp(bstrVal ? bstrVal : u"", other.bstrVal ? other.bstrVal : u"",
                           SysStringByteLen(bstrVal)) == 0;
    case VT_R4:
        return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE:
        return dblVal == other.dblVal;
    case VT_BOOL:
        // Compares truth and not bits, so a 1 stored by other code equals VARIANT_TRUE, which is
        // -1.
        return (boolVal != 0) == (other.boolVal != 0);
    default:
        return llVal == other.llVal;
    }
}

// Converts into a temporary and so leaves this object's type alone. A failed conversion goes to
// the error handler, and if that returns the result is a zero value.
template <class T> T _variant_t::Extract(VARTYPE kind) const {
    _variant_t converted;
    HRESULT hr = VariantChangeType(&converted, this, 0, kind);
    if (FAILED(hr)) {
        _com_issue_error(hr);
        return T{};
    }
    T value{};
    // The members of the union begin at the same address, so the first bytes are the value. T must
    // have the size of the field that belongs to the kind.
    std::memcpy(&value, &converted.llVal, sizeof value);
    return value;
}

_variant_t::operator SHORT() const {
    // A matching type is read directly. Another one goes through a conversion, so a text "12"
    // gives 12, and a value that does not fit raises an error.
    return vt == VT_I2 ? iVal : Extract<SHORT>(VT_I2);
}
_variant_t::operator USHORT() const {
    return vt == VT_UI2 ? uiVal : Extract<USHORT>(VT_UI2);
}
_variant_t::operator LONG() const {
    return vt == VT_I4 ? lVal : Extract<LONG>(VT_I4);
}
_variant_t::operator UINT() const {
    return vt == VT_UINT ? uintVal : Extract<UINT>(VT_UINT);
}
_variant_t::operator long long() const {
    return vt == VT_I8 ? llVal : Extract<long long>(VT_I8);
}
_variant_t::operator float() const {
    return vt == VT_R4 ? fltVal : Extract<float>(VT_R4);
}
_variant_t::operator double() const {
    return vt == VT_R8 ? dblVal : Extract<double>(VT_R8);
}
_variant_t::operator BYTE() const {
    return vt == VT_UI1 ? bVal : Extract<BYTE>(VT_UI1);
}
_variant_t::operator bool() const {
    return (vt == VT_BOOL ? boolVal : Extract<VARIANT_BOOL>(VT_BOOL)) != 0;
}
_variant_t::operator _bstr_t() const {
    return _bstr_t(*this);
}

_variant_t::operator IDispatch*() const {
    if (vt == VT_DISPATCH) {
        // The caller receives a reference of its own and has to release it.
        if (pdispVal) pdispVal->AddRef();
        return pdispVal;
    }
    _variant_t converted;
    HRESULT hr = VariantChangeType(&converted, this, 0, VT_DISPATCH);
    if (FAILED(hr)) {
        _com_issue_error(hr);
        return nullptr;
    }
    // Detach passes on the reference the conversion made, so no AddRef is needed here.
    return static_cast<IDispatch*>(converted.Detach().pdispVal);
}

_variant_t::operator IUnknown*() const {
    // IDispatch derives from IUnknown and both pointers share the union's storage, so neither type
    // needs a conversion.
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (punkVal) punkVal->AddRef();
        return punkVal;
    }
    _variant_t converted;
    HRESULT hr = VariantChangeType(&converted, this, 0, VT_UNKNOWN);
    if (FAILED(hr)) {
        _com_issue_error(hr);
        return nullptr;
    }
    return converted.Detach().punkVal;
}

void _variant_t::Clear() {
    HRESULT hr = VariantClear(this);
    if (FAILED(hr)) _com_issue_error(hr);
}

// Without a source the object is converted in place, which VariantChangeType allows.
void _variant_t::ChangeType(VARTYPE kind, const _variant_t* src) {
    HRESULT hr = VariantChangeType(this, src ? src : this, 0, kind);
    if (FAILED(hr)) _com_issue_error(hr);
}

void _variant_t::Attach(VARIANT& value) {
    // Frees the old content first. The argument is left VT_EMPTY, since its content now belongs
    // here.
    Clear();
    static_cast<VARIANT&>(*this) = value;
    VariantInit(&value);
}

// Gives the content away without clearing it, so the caller has to call VariantClear on the
// result.
VARIANT _variant_t::Detach() {
    VARIANT result = *this;
    VariantInit(this);
    return result;
}

// Clears first, so that a callee can fill the VARIANT as an output parameter without leaking the
// old content.
VARIANT* _variant_t::GetAddress() {
    Clear();
    return this;
}

void _variant_t::SetString(const char* text) {
    *this = _variant_t(text);
}

// ---------------------------------------------------------------------------------------
// _com_error

_com_error::_com_error(HRESULT hr, IErrorInfo* info, bool addRef) noexcept : hr_(hr), info_(info) {
    // With addRef false the error takes over the caller's reference, which the destructor then
    // releases.
    if (info_ && addRef) info_->AddRef();
}

_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_), info_(other.info_) {
    if (info_) info_->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
    if (this != &other) {
        // Adds the new reference before dropping the old one. If both errors hold the same info
        // object, the other order could destroy it in between.
        if (other.info_) other.info_->AddRef();
        if (info_) info_->Release();
        hr_ = other.hr_;
        info_ = other.info_;
        // The cached message describes the old code, so it is dropped and built again on request.
        delete[] std::exchange(message_, nullptr);
    }
    return *this;
}

_com_error::~_com_error() {
    if (info_) info_->Release();
    delete[] message_;
}

WORD _com_error::WCode() const noexcept {
    return HRESULTToWCode(hr_);
}

// Method-specific codes (wCode) map onto the interface facility from 0x200 on.
namespace {
// The first code is 0x80040200 and the last 0x8004FFFF, which leaves room for 0xFDFF above the
// first.
constexpr HRESULT kWCodeFirst = MAKE_HRESULT(1, FACILITY_ITF, 0x200);
constexpr HRESULT kWCodeLast = MAKE_HRESULT(1, FACILITY_ITF + 1, 0) - 1;
} // namespace

HRESULT _com_error::WCodeToHRESULT(WORD code) noexcept {
    // From 0xFE00 on the sum would leave the interface facility, so such codes are held at the
    // last value. A code of 1000 gives 0x800405E8.
    return code >= 0xFE00 ? kWCodeLast : kWCodeFirst + code;
}

WORD _com_error::HRESULTToWCode(HRESULT hr) noexcept {
    // Undoes the mapping, so 0x800405E8 gives 1000 again. 0 means that the HRESULT lies outside
    // the range, but the first code in it gives 0 as well.
    return (hr >= kWCodeFirst && hr <= kWCodeLast) ? static_cast<WORD>(hr - kWCodeFirst) : 0;
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
    // The caller gets its own reference and must release it.
    if (info_) info_->AddRef();
    return info_;
}

namespace {
// Calls the getter it is given and takes ownership of the BSTR that comes back. Missing info and a
// failing getter both give an empty object, so the three text methods need no checks.
_bstr_t InfoText(IErrorInfo* info, HRESULT (STDMETHODCALLTYPE IErrorInfo::*get)(BSTR*)) {
    if (!info) return _bstr_t();
    BSTR text = nullptr;
    if (FAILED((info->*get)(&text))) return _bstr_t();
    return _bstr_t(text, false);
}
} // namespace

_bstr_t _com_error::Description() const {
    return InfoText(info_, &IErrorInfo::GetDescription);
}
_bstr_t _com_error::Source() const {
    return InfoText(info_, &IErrorInfo::GetSource);
}
_bstr_t _com_error::HelpFile() const {
    return InfoText(info_, &IErrorInfo::GetHelpFile);
}

DWORD _com_error::HelpContext() const {
    DWORD context = 0;
    // The getter's result is not looked at, because the context is already 0 for the case that
    // nothing is filled in.
    if (info_) info_->GetHelpContext(&context);
    return context;
}

::GUID _com_error::GUID() const {
    ::GUID guid = GUID_NULL;
    if (info_) info_->GetGUID(&guid);
    return guid;
}

const WCHAR* _com_error::ErrorMessage() const {
    // The text is built once and then belongs to this error object, so the pointer lasts until the
    // error is assigned to or destroyed.
    if (message_) return message_;
    struct Known {
        HRESULT hr;
        const char* text;
    };
    static const Known known[] = {
        {S_OK, "The operation completed successfully."},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_NOTIMPL, "Not implemented"},
        {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_ABORT, "Operation aborted"},
        {E_FAIL, "Unspecified error"},
        {E_ACCESSDENIED, "Access is denied."},
        {CO_E_CLASSSTRING, "Invalid class string"},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CLASS_E_NOAGGREGATION, "Class does not support aggregation"},
        {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_PARAMNOTFOUND, "Parameter not found."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_UNKNOWNNAME, "Unknown name."},
        {DISP_E_EXCEPTION, "Exception occurred."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {DISP_E_BADINDEX, "Invalid index."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
        {CONNECT_E_NOCONNECTION, "The connection does not exist."},
        {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients."},
    };
    char buffer[96];
    const char* text = nullptr;
    for (const Known& k : known)
        if (k.hr == hr_) text = k.text;
    if (!text) {
        // Codes outside the table are told apart by range. 0x800405E8 reads "IDispatch error
        // #1000", while a code of 0 falls back to the hexadecimal form.
        WORD code = WCode();
        if (code)
            std::snprintf(buffer, sizeof buffer, "IDispatch error #%u", code);
        else
            std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08X",
                          static_cast<unsigned>(hr_));
        text = buffer;
    }
    size_t n = std::strlen(text);
    message_ = new (std::nothrow) WCHAR[n + 1];
    // The literal is not stored in message_, because the destructor would try to delete it.
    if (!message_) return u"";
    // Runs up to and including n to copy the terminator. The texts are plain ASCII, so widening
    // byte by byte gives correct UTF-16.
    for (size_t k = 0; k <= n; ++k)
        message_[k] = static_cast<WCHAR>(static_cast<unsigned char>(text[k]));
    return message_;
}
