// Property sets: a 64-bit presence mask followed by 32-bit values, bit i of the mask
// saying that value i is given. Option sets and the character and paragraph formats
// share this shape; overlaying one set on another copies only what the upper set gives.
#pragma once

#include "platform/win32/types.h"

// What Get answers for a value that is not present.
constexpr int32_t kPropAbsent = 0xFFFF;

// The presence mask is stored as a low 32-bit word followed by a high one, so that
// records are byte images with a fixed layout (the format records are interned by their
// bytes). Indices at or beyond N are ignored by Put and read as absent.
template <int N> struct PROPSET {
    static_assert(N > 0 && N <= 64, "a presence mask has 64 bits");
    static constexpr int kCount = N;

    uint32_t maskLow;
    uint32_t maskHigh;
    int32_t values[N];

    // Empties the mask; the value words stay as they were.
    void Clear() {
        maskLow = 0;
        maskHigh = 0;
    }
    uint64_t Mask() const { return (uint64_t{maskHigh} << 32) | maskLow; }
    void SetMask(uint64_t mask) {
        maskLow = static_cast<uint32_t>(mask);
        maskHigh = static_cast<uint32_t>(mask >> 32);
    }
    bool IsSet(int index) const { return index >= 0 && index < N && ((Mask() >> index) & 1u) != 0; }
    // The value when present, else kPropAbsent (a present 0xFFFF reads the same: use IsSet).
    int32_t Get(int index) const { return IsSet(index) ? values[index] : kPropAbsent; }
    // Stores a value and marks it present.
    void Put(int index, int32_t value) {
        if (index < 0 || index >= N) return;
        values[index] = value;
        SetMask(Mask() | (uint64_t{1} << index));
    }
    // Keeps only the presence bits that `mask` also has; the value words stay.
    void AndMask(uint64_t mask) { SetMask(Mask() & mask); }

protected:
    // Copies the mask and every value.
    void CopySet(const PROPSET& other) {
        maskLow = other.maskLow;
        maskHigh = other.maskHigh;
        for (int i = 0; i < N; ++i)
            values[i] = other.values[i];
    }
    // Takes every value the upper set has, then ORs the masks.
    void MergeSet(const PROPSET& upper) {
        const uint64_t upperMask = upper.Mask();
        uint64_t bit = 1;
        for (int i = 0; i < N; ++i, bit <<= 1) {
            if (upperMask & bit) values[i] = upper.values[i];
        }
        SetMask(Mask() | upperMask);
    }
};

// The option set of the application, of a documents collection and of a document: 34
// values, two of which hold raw string handles. The effective options of a document are
// the application's set overlaid by its collection's set, overlaid by its own.
struct OPTIONSET : PROPSET<34> {
    // An empty set (no value present, every value word 0).
    OPTIONSET() : PROPSET<34>{} {}

    void CopyFrom(const OPTIONSET& other) { CopySet(other); }
    void Merge(const OPTIONSET& upper) { MergeSet(upper); }

    // application, overlaid by collection, overlaid by document.
    static OPTIONSET Effective(const OPTIONSET& application, const OPTIONSET& collection,
                               const OPTIONSET& document) {
        OPTIONSET effective;
        effective.CopyFrom(application);
        effective.Merge(collection);
        effective.Merge(document);
        return effective;
    }
};
static_assert(sizeof(OPTIONSET) == 8 + 34 * 4);
