/*
 * Turns the values hosts give into 32-bit integers or interned strings, keeps them per level, and
 * answers reads from the nearest level that holds the option. A write passes the type check first,
 * then goes into the level's set. For the two text options the set holds only a string index, so
 * the level's text slots must hold a reference to the same string for as long as the index is in
 * use. Reads see bare sets without those slots and therefore test each index against the string
 * table before using it.
 */
#include "core/automation/options.h"

#include "platform/win32.h"

#include <cstdint>
#include <limits>

namespace {

// A default: a fixed value, or a system colour read when the default is filled in.
struct OptionDefault {
    int32_t value;
    // -1 marks a fixed value, since 0 is itself a valid system colour index. When an index is
    // given, the value field is ignored.
    int systemColour = -1;
};

constexpr int32_t kNoText = -1;
constexpr int32_t kFieldColour = 0xB4FFFF;

// By option id; the comment names the form parameter that stands for the option.
constexpr OptionDefault kDefaults[kOptionCount] = {
    {10},                             // 0 proplabelfontsize (the parameter: times 20)
    {0},                              // 1 propviewlabels
    {0},                              // 2 propviewtype
    {1},                              // 3 propviewmargins
    {0},                              // 4 propviewbkspell
    {0},                              // 5 propviewbkvalidation
    {0},                              // 6 propreadonly
    {0, COLOR_ACTIVECAPTION},         // 7 proplabelbordercolor
    {0, COLOR_GRADIENTACTIVECAPTION}, // 8 proplabelcolor
    {0, COLOR_HIGHLIGHT},             // 9 propelemselectioncolor
    {0, COLOR_WINDOW},                // 10 proppapercolor
    {0, COLOR_WINDOW},                // 11 proppapercolorforreadonlymode
    {0},                              // 12 propsavesigned
    {kNoText},                        // 13 propcertificateid (text)
    {0, COLOR_HIGHLIGHTTEXT},         // 14 propelemselectiontextcolor
    {2},                              // 15 propunits
    {0},                              // 16 propviewnoscrolls
    {0},                              // 17 propviewrulers
    {0},                              // 18 propignoreformmode
    {1},                              // 19 propviewupchars
    {kFieldColour},                   // 20 propformfieldbkcolor
    {0},                              // 21 psaveformdatasigned: 0 if document, 1 always, 2 never
    {0},                              // 22
    {25},                             // 23
    {kNoText},                        // 24 the proxy (text)
    {0},                              // 25 (a document flag at the document level)
    {0},                              // 26
    {0},                              // 27
    {0},                              // 28 omitdatafileattribs
    {0},                              // 29 propdatasignalg (1: PKCS7)
    {0},                              // 30
    {0},                              // 31
    {0},                              // 32 propdatarelevant (1: notEmpty)
    {kFieldColour},                   // 33 proprequiredformfieldbkcolor
};

// Any id but the certificate's maps to slot 1, so callers must pass only text options.
int TextSlot(LONG id) {
    return id == kOptionCertificateSubject ? 0 : 1;
}

} // namespace

int32_t DefaultOption(LONG id) {
    if (!IsOptionId(id)) return kPropAbsent;
    const OptionDefault& entry = kDefaults[id];
    // The colour is read at each call, but a level that stored it keeps the old number until its
    // default is put again.
    return entry.systemColour >= 0 ? int32_t(GetSysColor(entry.systemColour)) : entry.value;
}

HRESULT CheckOptionValue(LONG id, const VARIANT& given, int32_t* number, bool* empty) {
    *number = 0;
    *empty = false;
    if (!IsOptionId(id)) return E_INVALIDARG;
    _variant_t value;
    // Follows a by-reference value to its target, so the switch below sees only plain types; the
    // copy is freed with the local.
    if (FAILED(VariantCopyInd(&value, &given))) return DISP_E_TYPEMISMATCH;
    // Tested before the type rules, so an empty value can remove text and integer options alike.
    if (value.vt == VT_EMPTY) {
        *empty = true;
        return S_OK;
    }
    if (IsTextOption(id)) return value.vt == VT_BSTR ? S_OK : DISP_E_TYPEMISMATCH;
    switch (value.vt) {
    // VARIANT_TRUE is -1; storing 1 keeps a boolean equal to the integer 1.
    case VT_BOOL:
        *number = value.boolVal != 0 ? 1 : 0;
        return S_OK;
    case VT_I1:
        *number = value.cVal;
        return S_OK;
    case VT_UI1:
        *number = value.bVal;
        return S_OK;
    case VT_I2:
        *number = value.iVal;
        return S_OK;
    case VT_UI2:
        *number = value.uiVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        *number = value.lVal;
        return S_OK;
    // The bits are kept, not the number: 0xFFFFFFFF is stored as -1.
    case VT_UI4:
    case VT_UINT:
        *number = int32_t(value.ulVal);
        return S_OK; // colours use all 32 bits
    case VT_I8:
    case VT_UI8: {
        // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges together.
        // 4294967295 is stored as -1, while 4294967296 overflows.
        const bool fits = value.vt == VT_I8
                              ? value.llVal >= std::numeric_limits<int32_t>::min() &&
                                    value.llVal <= std::numeric_limits<uint32_t>::max()
                              : value.ullVal <= std::numeric_limits<uint32_t>::max();
        if (!fits) return DISP_E_OVERFLOW;
        *number = int32_t(uint32_t(value.ullVal));
        return S_OK;
    }
    // No conversion is tried: floating-point numbers, dates, null and digits given as text are all
    // refused.
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// ----- OptionLevel

OptionLevel& OptionLevel::operator=(const OptionLevel& other) {
    // Copies through CopyFrom so that this level takes its own text references.
    if (this != &other) CopyFrom(other.set_);
    return *this;
}

HRESULT OptionLevel::Put(LONG id, const VARIANT& value) {
    int32_t number = 0;
    bool empty = false;
    const HRESULT hr = CheckOptionValue(id, value, &number, &empty);
    if (FAILED(hr)) return hr;
    if (empty) {
        // The mask is 64 bits wide because ids reach 33; a 32-bit shift could not reach the last
        // two. A text stays held in its slot until replaced or cleared.
        set_.SetMask(set_.Mask() & ~(uint64_t{1} << id));
        return S_OK;
    }
    if (IsTextOption(id)) {
        _variant_t text;
        VariantCopyInd(&text, &value);
        // This handle lasts only for the block, so HoldText must take the level's own reference
        // before the index goes into the set.
        STRHANDLE interned(text.bstrVal);
        HoldText(id, interned.Index());
        set_.Put(id, interned.Index());
    } else {
        set_.Put(id, number);
    }
    return S_OK;
}

void OptionLevel::PutDefault(LONG id) {
    if (!IsOptionId(id)) return;
    // Lets go of the previous text, since the default index names none.
    if (IsTextOption(id)) HoldText(id, MHEAP_NONE);
    set_.Put(id, DefaultOption(id));
}

void OptionLevel::FillDefaults() {
    for (LONG id = 0; id < kOptionCount; ++id)
        PutDefault(id);
}

void OptionLevel::CopyFrom(const OPTIONSET& other) {
    // The texts first: `other` may be this level's own set.
    for (LONG id : {kOptionCertificateSubject, kOptionProxy})
        HoldText(id, other.IsSet(id) ? other.values[id] : MHEAP_NONE);
    set_.CopyFrom(other);
}

void OptionLevel::Clear() {
    set_.Clear();
    for (STRHANDLE& text : texts_)
        text.Release();
}

void OptionLevel::HoldText(LONG id, HEAPHANDLE text) {
    STRHANDLE held;
    // A stale or absent index leaves the handle empty. The new reference is taken before the old
    // one is dropped, so holding the same text again cannot free it in between.
    if (text != MHEAP_NONE && STRTABLE::Global().IsValid(text)) held.FromIndex(text);
    texts_[TextSlot(id)] = std::move(held);
}

// ----- reading

HRESULT GetEffectiveOption(LONG id, VARIANT* value,
                           std::initializer_list<const OPTIONSET*> nearestFirst) {
    if (!value) return E_POINTER;
    // Initialises without clearing, so the caller must not pass a VARIANT that still owns a string
    // or object.
    VariantInit(value);
    if (!IsOptionId(id)) return E_INVALIDARG;
    for (const OPTIONSET* set : nearestFirst) {
        // A null set is skipped, so callers can list a level that does not exist.
        if (set == nullptr || !set->IsSet(id)) continue;
        if (IsTextOption(id)) {
            // A text whose holder has let it go reads as none.
            STRTABLE& table = STRTABLE::Global();
            // The set may outlive the level that held the string, so the index alone does not
            // prove the text is still there.
            const HEAPHANDLE handle = set->values[id];
            const WCHAR* text = table.IsValid(handle) ? table.Text(handle) : nullptr;
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(text != nullptr ? text : u"");
        } else {
            // Colours with the top bit set come back as negative numbers.
            value->vt = VT_I4;
            value->lVal = set->values[id];
        }
        return S_OK;
    }
    return S_FALSE;
}
