// BSTR, VARIANT and SAFEARRAY storage and conversions.
#include "platform/com/oleauto.h"

#include "platform/com/unknwn.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// ---------------------------------------------------------------------------------------
// Task memory

LPVOID CoTaskMemAlloc(SIZE_T size) {
    // A size of zero still allocates one byte, so a null result means failure and nothing else.
    return std::malloc(size ? size : 1);
}
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    // Asking realloc for zero bytes may free the block and return null; asking for one byte keeps
    // that from looking like a failed call.
    return std::realloc(block, size ? size : 1);
}
void CoTaskMemFree(LPVOID block) {
    std::free(block);
}

// ---------------------------------------------------------------------------------------
// BSTR: [DWORD byte length][characters][zero character]

namespace {

// The size of the length field in front of the characters. A BSTR points just behind it, so
// freeing and measuring step back by this amount.
constexpr size_t kBstrPrefix = sizeof(DWORD);

// Builds the block and returns the address of its characters, which the caller fills. With
// two-byte characters, 6 bytes of text need 4 + 6 + 2 + 1 = 13 bytes, and the result points at
// offset 4. Only the prefix and the ending are set here.
BSTR AllocateBstr(UINT bytes) {
    // Room for the length, the bytes, a zero character, and one more zero byte so that
    // an odd byte length still ends in a whole zero character.
    size_t total = kBstrPrefix + static_cast<size_t>(bytes) + sizeof(OLECHAR) + 1;
    auto* block = static_cast<BYTE*>(std::malloc(total));
    if (!block) return nullptr;
    DWORD length = bytes;
    std::memcpy(block, &length, sizeof length);
    std::memset(block + kBstrPrefix + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + kBstrPrefix);
}

// Counts up to the first zero character. The text must not be null; both callers check that.
size_t TextLength(const OLECHAR* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    // Null stays null and does not become an empty string. SysReAllocString differs here: it turns
    // null text into an empty string.
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(TextLength(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Keeps the multiplication by the character size, and the byte length stored in the prefix,
    // within a UINT. For two-byte characters the largest accepted length is 2147483639.
    if (length > (std::numeric_limits<UINT>::max() - 16) / sizeof(OLECHAR)) return nullptr;
    BSTR result = AllocateBstr(length * sizeof(OLECHAR));
    if (!result) return nullptr;
    // Exactly length characters are copied, embedded zeros included. Without a text the string is
    // zero-filled and left for the caller to write, as AsciiBstr does.
    if (text)
        std::memcpy(result, text, length * sizeof(OLECHAR));
    else
        std::memset(result, 0, length * sizeof(OLECHAR));
    return result;
}

// Takes the bytes as they are, with no character conversion, and allows an odd length. The copying
// code below uses it to reproduce a BSTR byte for byte.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) {
    if (length > std::numeric_limits<UINT>::max() - 16) return nullptr;
    BSTR result = AllocateBstr(length);
    if (!result) return nullptr;
    if (bytes)
        std::memcpy(result, bytes, length);
    else
        std::memset(result, 0, length);
    return result;
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (!target) return FALSE;
    // The new string is made before the old one is freed. The text may therefore lie inside the
    // old string, and a failed allocation leaves the target as it was.
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh) return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
    return SysReAllocStringLen(target, text, text ? static_cast<UINT>(TextLength(text)) : 0);
}

void SysFreeString(BSTR text) {
    // The allocation starts at the length prefix, so that address is the one to free, not the BSTR
    // itself.
    if (text) std::free(reinterpret_cast<BYTE*>(text) - kBstrPrefix);
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    DWORD length;
    std::memcpy(&length, reinterpret_cast<BYTE*>(text) - kBstrPrefix, sizeof length);
    return length;
}

UINT SysStringLen(BSTR text) {
    // An odd byte length is rounded down: 5 bytes count as 2 two-byte characters. A null string
    // has length 0.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

// ---------------------------------------------------------------------------------------
// SAFEARRAY: a hidden header holding the element kind precedes the public descriptor.

namespace {

// The public pointer is the address of the array member inside this block. Only arrays made by
// SafeArrayCreate have the header, so any other descriptor must not be passed to functions that
// use BlockOf.
struct SafeArrayBlock {
    VARTYPE vt;
    SAFEARRAY array;
};

SafeArrayBlock* BlockOf(SAFEARRAY* array) {
    return reinterpret_cast<SafeArrayBlock*>(reinterpret_cast<BYTE*>(array) -
                                             offsetof(SafeArrayBlock, array));
}

// The size of an element in bytes, or 0 for a kind that cannot be an element. Callers use the 0 as
// their validity test. Strings and interfaces count as 8 bytes, which relies on 64-bit pointers.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_UI1:
    case VT_I1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return 8;
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Fills in the public feature flags. The code here does not read them back: clearing and copying
// go by the kind in the hidden header.
USHORT FeaturesOf(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR;
    case VT_DISPATCH:
        return FADF_DISPATCH;
    case VT_UNKNOWN:
        return FADF_UNKNOWN;
    case VT_VARIANT:
        return FADF_VARIANT;
    default:
        return 0;
    }
}

// Frees the content of `count` elements starting at data.
void ClearElements(VARTYPE vt, void* data, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        switch (vt) {
        case VT_BSTR: {
            BSTR& s = static_cast<BSTR*>(data)[i];
            SysFreeString(s);
            // Freed strings and released pointers are set to null, so an element that is cleared
            // again has nothing left to free.
            s = nullptr;
            break;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown*& p = static_cast<IUnknown**>(data)[i];
            if (p) p->Release();
            p = nullptr;
            break;
        }
        case VT_VARIANT:
            VariantClear(&static_cast<VARIANT*>(data)[i]);
            break;
        default:
            // Plain kinds own nothing, so the first element already ends the whole loop.
            return;
        }
    }
}

// Copies one element value of kind vt from src to dest (dest holds no content).
HRESULT CopyElement(VARTYPE vt, void* dest, const void* src, ULONG size) {
    switch (vt) {
    case VT_BSTR: {
        BSTR s = *static_cast<const BSTR*>(src);
        BSTR copy = nullptr;
        if (s) {
            // Copied by byte length, so embedded zeros and an odd last byte survive. A null string
            // stays null.
            copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
            if (!copy) return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(dest) = copy;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* p = *static_cast<IUnknown* const*>(src);
        if (p) p->AddRef();
        *static_cast<IUnknown**>(dest) = p;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its destination first. Without this, it would take leftover bytes in
        // dest for content and try to free them.
        VariantInit(static_cast<VARIANT*>(dest));
        return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
    default:
        std::memcpy(dest, src, size);
        return S_OK;
    }
}

// The address of element index of a one-dimensional array, or null when out of bounds.
void* ElementAt(SAFEARRAY* array, LONG* indices) {
    if (!indices) return nullptr;
    const SAFEARRAYBOUND& b = array->rgsabound[0];
    // Computed in 64 bits because the distance can exceed a 32-bit LONG. With lower bound 5 and 3
    // elements, index 7 gives offset 2, while index 8 gives 3 and is refused.
    long long offset = static_cast<long long>(indices[0]) - b.lLbound;
    if (offset < 0 || offset >= static_cast<long long>(b.cElements)) return nullptr;
    return static_cast<BYTE*>(array->pvData) + offset * array->cbElements;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    // The layer keeps one-dimensional arrays only: nothing in the system needs more.
    ULONG size = ElementSize(vt);
    if (dims != 1 || !bounds || size == 0) return nullptr;
    ULONG count = bounds[0].cElements;
    // Keeps the total size in bytes within a ULONG; for 8-byte elements the limit is 536870911 of
    // them.
    if (count > std::numeric_limits<ULONG>::max() / size) return nullptr;
    auto* block = static_cast<SafeArrayBlock*>(std::calloc(1, sizeof(SafeArrayBlock)));
    if (!block) return nullptr;
    block->vt = vt;
    SAFEARRAY* array = &block->array;
    array->cDims = 1;
    array->fFeatures = FeaturesOf(vt);
    array->cbElements = size;
    array->rgsabound[0] = bounds[0];
    // Zeroed memory is a valid empty state for the element kinds: null strings, null interfaces,
    // VT_EMPTY variants. A partly filled array can therefore be destroyed. An empty array still
    // gets room for one element, so null means failure.
    array->pvData = std::calloc(count ? count : 1, size);
    if (!array->pvData) {
        std::free(block);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    // A locked array is left whole and still belongs to the caller, who can unlock it and try
    // again.
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    SafeArrayBlock* block = BlockOf(array);
    // Element content goes first, while the data and the header with the kind still exist. The
    // descriptor lies inside the block, so it is the block that gets freed.
    ClearElements(block->vt, array->pvData, array->rgsabound[0].cElements);
    std::free(array->pvData);
    std::free(block);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt) return E_INVALIDARG;
    *vt = BlockOf(array)->vt;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array ? array->cDims : 0;
}
UINT SafeArrayGetElemsize(SAFEARRAY* array) {
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    // Dimensions are numbered from 1, and 1 is the only one there is.
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The upper bound is inclusive and is computed in 64 bits before the cast. Lower bound 1 with 3
// elements gives 3; an empty array gives one less than its lower bound, such as -1 for 0.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(array->rgsabound[0].lLbound +
                               static_cast<long long>(array->rgsabound[0].cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    // While the count is above zero, SafeArrayDestroy and SafeArrayRedim refuse to work, which
    // keeps pvData in place. Locks nest, and each needs its own unlock.
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    // Refuses an unmatched unlock, so the count cannot wrap below zero and leave the array looking
    // locked.
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    // Counts as a lock, so the returned pointer stays valid until the matching
    // SafeArrayUnaccessData.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    return SafeArrayUnlock(array);
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (!array || !indices || !value) return E_INVALIDARG;
    void* element = ElementAt(array, indices);
    if (!element) return DISP_E_BADINDEX;
    // The caller receives its own copy: a string to free or an interface reference to release.
    // Whatever value held before is overwritten, not freed.
    return CopyElement(BlockOf(array)->vt, value, element, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (!array || !indices) return E_INVALIDARG;
    void* element = ElementAt(array, indices);
    if (!element) return DISP_E_BADINDEX;
    VARTYPE vt = BlockOf(array)->vt;
    // A BSTR or interface element is passed as the value itself, not its address.
    const void* source = value;
    // Taking the address of the parameter gives CopyElement the pointer to a string or interface
    // that it expects. Null is then a legal value for these kinds, while the others need an
    // address to read from.
    if (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN)
        source = &value;
    else if (!value)
        return E_INVALIDARG;
    // Copy first, so that a failed copy leaves the old element in place.
    alignas(VARIANT) BYTE fresh[sizeof(VARIANT)];
    HRESULT hr = CopyElement(vt, fresh, source, array->cbElements);
    if (FAILED(hr)) return hr;
    ClearElements(vt, element, 1);
    // Ownership moves into the array with the bytes, so fresh must not be cleared afterwards.
    std::memcpy(element, fresh, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    // A null array copies to null with success. CopyInto relies on this for an array VARIANT
    // without an array.
    if (!array) return S_OK;
    VARTYPE vt = BlockOf(array)->vt;
    SAFEARRAY* result = SafeArrayCreate(vt, 1, array->rgsabound);
    if (!result) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        HRESULT hr = CopyElement(vt, static_cast<BYTE*>(result->pvData) + i * result->cbElements,
                                 static_cast<BYTE*>(array->pvData) + i * array->cbElements,
                                 array->cbElements);
        if (FAILED(hr)) {
            // Elements not reached yet are still zero from SafeArrayCreate, so destroying the
            // partial copy frees just what was copied.
            SafeArrayDestroy(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    ULONG oldCount = array->rgsabound[0].cElements;
    ULONG newCount = bound->cElements;
    if (newCount > std::numeric_limits<ULONG>::max() / array->cbElements) return E_OUTOFMEMORY;
    VARTYPE vt = BlockOf(array)->vt;
    // Elements that fall off the end release their content before the memory shrinks: going from 5
    // to 3 clears elements 3 and 4. If realloc then fails, the array keeps its old size, and
    // cleared strings and interfaces are null.
    if (newCount < oldCount)
        ClearElements(vt, static_cast<BYTE*>(array->pvData) + newCount * array->cbElements,
                      oldCount - newCount);
    void* data = std::realloc(array->pvData, (newCount ? newCount : 1) * array->cbElements);
    if (!data) return E_OUTOFMEMORY;
    // realloc leaves added memory undefined. Zeroing it gives new elements the same empty state as
    // in SafeArrayCreate.
    if (newCount > oldCount)
        std::memset(static_cast<BYTE*>(data) + oldCount * array->cbElements, 0,
                    (newCount - oldCount) * array->cbElements);
    array->pvData = data;
    // The lower bound is replaced too. Elements keep their positions, so the first one is now
    // reached through the new lower bound.
    array->rgsabound[0] = *bound;
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// VARIANT

void VariantInit(VARIANTARG* v) {
    // Overwrites without freeing, so it is for storage that holds nothing yet; use VariantClear
    // when there is content.
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* v) {
    if (!v) return E_INVALIDARG;
    // A by-reference VARIANT does not own what it points at, so only the pointer is forgotten.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            if (v->parray) {
                HRESULT hr = SafeArrayDestroy(v->parray);
                // A locked array cannot be freed. The VARIANT is left unchanged, so it still owns
                // the array, and VariantCopy and the other callers have to handle the failure.
                if (FAILED(hr)) return hr;
            }
        } else {
            switch (v->vt) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (v->punkVal) v->punkVal->Release();
                break;
            default:
                break;
            }
        }
    }
    VariantInit(v);
    return S_OK;
}

namespace {

bool IsKnownKind(VARTYPE vt) {
    VARTYPE base = vt & VT_TYPEMASK;
    // An array is judged by its element kind alone, so an array of VARIANT passes although a plain
    // by-value VT_VARIANT does not.
    if (vt & VT_ARRAY) return ElementSize(base) != 0;
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
        return !(vt & VT_BYREF);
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
    case VT_ERROR:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return true;
    // A VARIANT inside a VARIANT exists only by reference.
    case VT_VARIANT:
        return (vt & VT_BYREF) != 0;
    case VT_FILETIME:
        return !(vt & VT_BYREF);
    default:
        return false;
    }
}

// Deep copy into dest, which holds nothing.
HRESULT CopyInto(VARIANT* dest, const VARIANT* src) {
    if (!IsKnownKind(src->vt)) return DISP_E_BADVARTYPE;
    // Starts from a bitwise copy and then replaces what must be owned separately: arrays and
    // strings are duplicated and interfaces gain a reference. By-reference values keep the same
    // pointer. dest is written only on success.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal),
                                                 SysStringByteLen(src->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    *dest = copy;
    return S_OK;
}

// The value a by-reference VARIANT refers to, as a by-value VARIANT that shares its
// content (not owned).
HRESULT Dereference(const VARIANT* src, VARIANT* value) {
    if (!(src->vt & VT_BYREF)) {
        *value = *src;
        return S_OK;
    }
    if (!src->byref) return E_INVALIDARG;
    VARTYPE vt = src->vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        // One level of reference is followed. A reference to a VARIANT that is itself by reference
        // is refused.
        if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
        *value = *src->pvarVal;
        return S_OK;
    }
    VariantInit(value);
    value->vt = vt;
    if (vt & VT_ARRAY) {
        value->parray = *src->pparray;
        return S_OK;
    }
    ULONG size = ElementSize(vt);
    if (size == 0) return DISP_E_BADVARTYPE;
    // The union members share one address, so copying size bytes to llVal fills the right one.
    // VT_VARIANT, the one larger kind, was handled above, so at most 8 bytes are written.
    std::memcpy(&value->llVal, src->byref, size);
    return S_OK;
}

} // namespace

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    VARIANT copy;
    // The copy is complete before dest is cleared. A failure therefore leaves dest intact, and src
    // may even lie inside an array that dest owns.
    HRESULT hr = CopyInto(&copy, src);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        // dest could not be cleared, for example because its array is locked, so the finished copy
        // is freed here rather than leaked.
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT value;
    // value only borrows the content, so it is never cleared; CopyInto makes the owned copy. dest
    // may be src itself, which turns a reference into the value it refers to.
    HRESULT hr = Dereference(src, &value);
    if (FAILED(hr)) return hr;
    VARIANT copy;
    hr = CopyInto(&copy, &value);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

namespace {

// A VARIANT's value reduced to the few shapes that conversions work from.
struct Scalar {
    // kind tells which of the fields below holds the value; the others keep their defaults.
    enum Kind { Empty, Integer, Unsigned, Real, Boolean, Text } kind = Empty;
    long long i = 0;
    unsigned long long u = 0;
    double r = 0;
    bool b = false;
    BSTR text = nullptr; // not owned
};

HRESULT ToScalar(const VARIANT& v, Scalar& s) {
    switch (v.vt) {
    case VT_EMPTY:
        s.kind = Scalar::Empty;
        return S_OK;
    case VT_I1:
        // Plain char may be unsigned on some platforms. The cast makes byte 0xFF read as -1
        // everywhere.
        s.kind = Scalar::Integer, s.i = static_cast<signed char>(v.cVal);
        return S_OK;
    case VT_I2:
        s.kind = Scalar::Integer, s.i = v.iVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        s.kind = Scalar::Integer, s.i = v.lVal;
        return S_OK;
    case VT_I8:
        s.kind = Scalar::Integer, s.i = v.llVal;
        return S_OK;
    case VT_UI1:
        s.kind = Scalar::Unsigned, s.u = v.bVal;
        return S_OK;
    case VT_UI2:
        s.kind = Scalar::Unsigned, s.u = v.uiVal;
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        s.kind = Scalar::Unsigned, s.u = v.ulVal;
        return S_OK;
    case VT_UI8:
        s.kind = Scalar::Unsigned, s.u = v.ullVal;
        return S_OK;
    case VT_R4:
        s.kind = Scalar::Real, s.r = v.fltVal;
        return S_OK;
    case VT_R8:
    // A date is treated as its underlying double, so it converts to and from numbers without any
    // calendar handling.
    case VT_DATE:
        s.kind = Scalar::Real, s.r = v.dblVal;
        return S_OK;
    case VT_BOOL:
        s.kind = Scalar::Boolean, s.b = v.boolVal != 0;
        return S_OK;
    case VT_BSTR:
        s.kind = Scalar::Text, s.text = v.bstrVal;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

bool IsSpace(OLECHAR c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads a number from a text: optional blanks, sign, digits, decimal point, exponent.
HRESULT ParseNumber(BSTR text, double& out) {
    UINT n = SysStringLen(text);
    UINT begin = 0, end = n;
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    // Blank, empty and null texts end up here and are a type mismatch, not zero.
    if (begin == end) return DISP_E_TYPEMISMATCH;
    std::string ascii;
    for (UINT k = begin; k < end; ++k) {
        OLECHAR c = text[k];
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii.push_back(static_cast<char>(c));
    }
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is taken off here and applied at the
    // end. " -1.5e2 " is trimmed, read as 150 and returned as -150.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // Requires a digit or a point after the sign. This keeps from_chars from accepting a second
    // minus as in "--5", or words such as "inf" and "nan".
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
        return DISP_E_TYPEMISMATCH;
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    // The number must use up the whole text, so "12abc" is a mismatch and does not become 12.
    if (ec != std::errc() || ptr != last) return DISP_E_TYPEMISMATCH;
    out = negative ? -value : value;
    return S_OK;
}

// Only the text is lowered, so word must be given in lower case.
bool EqualsIgnoringCase(BSTR text, const char* word) {
    UINT n = SysStringLen(text);
    size_t k = 0;
    for (; k < n && word[k]; ++k) {
        OLECHAR c = text[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<OLECHAR>(c - 'A' + 'a');
        if (c != static_cast<OLECHAR>(word[k])) return false;
    }
    // Both must end together; neither "tru" nor "truex" equals "true".
    return k == n && word[k] == 0;
}

// The value as a double, for the integer and real targets.
HRESULT AsReal(const Scalar& s, double& out) {
    switch (s.kind) {
    case Scalar::Empty:
        out = 0;
        return S_OK;
    case Scalar::Integer:
        out = static_cast<double>(s.i);
        return S_OK;
    case Scalar::Unsigned:
        out = static_cast<double>(s.u);
        return S_OK;
    case Scalar::Real:
        out = s.r;
        return S_OK;
    case Scalar::Boolean:
        // True counts as -1, matching VARIANT_TRUE.
        out = s.b ? -1 : 0;
        return S_OK;
    case Scalar::Text:
        return ParseNumber(s.text, out);
    }
    return DISP_E_TYPEMISMATCH;
}

struct Range {
    long double low, high;
};

Range RangeOf(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
        return {-128.0L, 127.0L};
    case VT_I2:
        return {-32768.0L, 32767.0L};
    case VT_I4:
    case VT_INT:
        return {-2147483648.0L, 2147483647.0L};
    case VT_I8:
        return {-9223372036854775808.0L, 9223372036854775807.0L};
    case VT_UI1:
        return {0, 255.0L};
    case VT_UI2:
        return {0, 65535.0L};
    case VT_UI4:
    case VT_UINT:
        return {0, 4294967295.0L};
    default: // VT_UI8
        return {0, 18446744073709551615.0L};
    }
}

bool IsSignedKind(VARTYPE vt) {
    return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_INT || vt == VT_I8;
}

// Stores the low bits at the width of vt, with no range check of its own; -1 stored in two bytes
// is 0xFFFF. isSigned says whether i or u holds the value, not whether the target kind is signed.
void StoreInteger(VARIANT& v, VARTYPE vt, long long i, unsigned long long u, bool isSigned) {
    v.vt = vt;
    // Clears the whole 8-byte slot first, so a narrower value leaves no stray bytes behind it.
    v.llVal = 0;
    unsigned long long bits = isSigned ? static_cast<unsigned long long>(i) : u;
    switch (ElementSize(vt)) {
    case 1:
        v.bVal = static_cast<BYTE>(bits);
        break;
    case 2:
        v.uiVal = static_cast<USHORT>(bits);
        break;
    case 4:
        v.ulVal = static_cast<ULONG>(bits);
        break;
    default:
        v.ullVal = bits;
        break;
    }
}

HRESULT ToInteger(const Scalar& s, VARTYPE vt, VARIANT& out) {
    Range range = RangeOf(vt);
    // Integers are handled without going through double, which would lose digits above 2 to the
    // power of 53. 300 to VT_UI1 or -1 to VT_UI4 overflows.
    if (s.kind == Scalar::Integer || s.kind == Scalar::Unsigned) {
        long double value = s.kind == Scalar::Integer ? static_cast<long double>(s.i)
                                                      : static_cast<long double>(s.u);
        if (value < range.low || value > range.high) return DISP_E_OVERFLOW;
        StoreInteger(out, vt, s.i, s.u, s.kind == Scalar::Integer);
        return S_OK;
    }
    if (s.kind == Scalar::Boolean) {
        // True is -1 in every width; unsigned kinds keep its bit pattern.
        StoreInteger(out, vt, s.b ? -1 : 0, s.b ? ~0ULL : 0, true);
        return S_OK;
    }
    double real;
    // Empty, real and text values are left at this point. Empty becomes 0, and text is parsed as a
    // number.
    HRESULT hr = AsReal(s, real);
    if (FAILED(hr)) return hr;
    // NaN compares false with both limits, so the range test below would let it through.
    if (std::isnan(real)) return DISP_E_OVERFLOW;
    // Half-way values go to the even neighbour (the default rounding mode).
    double rounded = std::nearbyint(real);
    long double value = rounded;
    // The test applies to the rounded value: for VT_UI1, 255.4 becomes 255 and fits, while 255.5
    // becomes 256 and overflows. It must precede the casts, which are undefined for values out of
    // range.
    if (value < range.low || value > range.high) return DISP_E_OVERFLOW;
    if (IsSignedKind(vt))
        StoreInteger(out, vt, static_cast<long long>(rounded), 0, true);
    else
        StoreInteger(out, vt, 0, static_cast<unsigned long long>(rounded), false);
    return S_OK;
}

HRESULT ToBoolean(const Scalar& s, VARIANT& out) {
    bool value = false;
    switch (s.kind) {
    case Scalar::Empty:
        break;
    case Scalar::Integer:
        value = s.i != 0;
        break;
    case Scalar::Unsigned:
        value = s.u != 0;
        break;
    case Scalar::Real:
        value = s.r != 0;
        break;
    case Scalar::Boolean:
        value = s.b;
        break;
    case Scalar::Text: {
        if (EqualsIgnoringCase(s.text, "true")) {
            value = true;
            break;
        }
        if (EqualsIgnoringCase(s.text, "false")) break;
        double real;
        HRESULT hr = ParseNumber(s.text, real);
        // Even a number too large for a double is reported as a mismatch here, not as an overflow.
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        value = real != 0;
        break;
    }
    }
    out.vt = VT_BOOL;
    out.llVal = 0;
    out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

BSTR AsciiBstr(const char* text, size_t length) {
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!result) return nullptr;
    for (size_t k = 0; k < length; ++k)
        result[k] = static_cast<OLECHAR>(static_cast<unsigned char>(text[k]));
    return result;
}

// Formats a double as OLE Automation does: up to 15 significant digits, no trailing
// zeros, exponent form "1E+20" for large and small magnitudes. Independent of the
// C locale (the decimal separator is always '.').
std::string FormatReal(double value) {
    char buffer[64];
    // Fifteen digits hide binary noise, so 0.1 + 0.2 prints as 0.3. to_chars writes no terminating
    // zero; ptr marks the end.
    auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc()) return "0";
    std::string text(buffer, ptr);
    for (char& c : text)
        if (c == 'e') c = 'E';
    // A negative zero is shown without its sign.
    if (text == "-0") text = "0";
    return text;
}

HRESULT ToText(const Scalar& s, USHORT flags, VARIANT& out) {
    std::string text;
    switch (s.kind) {
    case Scalar::Empty:
        // An empty value becomes an empty string, not a null BSTR.
        break;
    case Scalar::Integer:
        text = std::to_string(s.i);
        break;
    case Scalar::Unsigned:
        text = std::to_string(s.u);
        break;
    case Scalar::Real:
        text = FormatReal(s.r);
        break;
    case Scalar::Boolean:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            text = s.b ? "True" : "False";
        else
            text = s.b ? "-1" : "0";
        break;
    case Scalar::Text: {
        BSTR copy = SysAllocStringLen(s.text, SysStringLen(s.text));
        if (!copy) return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        out.llVal = 0;
        out.bstrVal = copy;
        return S_OK;
    }
    }
    BSTR result = AsciiBstr(text.data(), text.size());
    if (!result) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    out.llVal = 0;
    out.bstrVal = result;
    return S_OK;
}

// Converts a by-value src into `out` (which holds nothing on entry and is owned by the
// caller on success).
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out, int depth) {
    // out starts empty and gets content only on success, so callers need not clear it after an
    // error.
    VariantInit(&out);
    if (src.vt == vt) return CopyInto(&out, &src);
    if (src.vt == VT_FILETIME || vt == VT_FILETIME) return DISP_E_TYPEMISMATCH;
    // Any by-value source except VT_FILETIME converts to empty, VT_NULL included. That is why this
    // test stands before the one that rejects VT_NULL sources.
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (src.vt != VT_EMPTY && src.vt != VT_NULL) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (src.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    if ((vt & VT_ARRAY) || (src.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;

    // Objects: between the two interface kinds by QueryInterface; to a value through
    // the default (DISPID 0) property.
    if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
        if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
            // A null interface has nothing to query and becomes a null of the other kind.
            if (!src.punkVal) {
                out.vt = vt;
                return S_OK;
            }
            void* p = nullptr;
            HRESULT hr =
                src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
            if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
            out.vt = vt;
            // QueryInterface already added the reference that out now owns.
            out.punkVal = static_cast<IUnknown*>(p);
            return S_OK;
        }
        // The depth limit ends chains of objects whose default value is again an object, possibly
        // the same one. Depths 0 to 4 may call Invoke, so at most five calls are made.
        if (src.vt != VT_DISPATCH || !src.pdispVal || (flags & VARIANT_NOVALUEPROP) || depth > 4)
            return DISP_E_TYPEMISMATCH;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = src.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                          &value, nullptr, nullptr);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        hr = Convert(value, flags, vt, out, depth + 1);
        // The property value is owned here and is freed whether or not its conversion worked; out
        // has its own copy.
        VariantClear(&value);
        return hr;
    }
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;

    // Error codes are exchanged only with VT_I4, VT_UI4 and VT_INT, bit for bit and without a
    // range check, so a failure code with its top bit set survives.
    if (vt == VT_ERROR || src.vt == VT_ERROR) {
        if (vt == VT_ERROR && (src.vt == VT_I4 || src.vt == VT_UI4 || src.vt == VT_INT)) {
            out.vt = VT_ERROR;
            out.scode = src.lVal;
            return S_OK;
        }
        if (src.vt == VT_ERROR && (vt == VT_I4 || vt == VT_UI4 || vt == VT_INT)) {
            out.vt = vt;
            out.lVal = src.scode;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }

    Scalar s;
    HRESULT hr = ToScalar(src, s);
    if (FAILED(hr)) return hr;
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
        return ToInteger(s, vt, out);
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
        double real;
        hr = AsReal(s, real);
        if (FAILED(hr)) return hr;
        out.vt = vt;
        if (vt == VT_R4) {
            // A finite value beyond the float range is an overflow, while infinities and NaN pass
            // through as they are.
            if (std::isfinite(real) && std::fabs(real) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(real);
        } else {
            out.dblVal = real;
        }
        return S_OK;
    }
    case VT_BOOL:
        return ToBoolean(s, out);
    case VT_BSTR:
        return ToText(s, flags, out);
    default:
        return DISP_E_BADVARTYPE;
    }
}

} // namespace

// Converts by way of a separate result, so dest may be the same VARIANT as src and stays unchanged
// if the conversion fails. The locale argument is ignored: numbers use '.' everywhere.
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID, USHORT flags,
                            VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    // The target must be a plain by-value kind; a conversion cannot create a reference or a nested
    // VARIANT.
    if ((vt & VT_BYREF) || (vt & VT_TYPEMASK) == VT_VARIANT) return DISP_E_BADVARTYPE;
    VARIANT value;
    HRESULT hr = Dereference(src, &value);
    if (FAILED(hr)) return hr;
    VARIANT result;
    hr = Convert(value, flags, vt, result, 0);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    return VariantChangeTypeEx(dest, src, 0, flags, vt);
}
