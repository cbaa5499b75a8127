// The XSL-FO vocabulary: fixed codes for every element and attribute name the core
// interprets. Names become codes once, and every later decision switches on the code.
//
// Property and attribute codes (0..457): 0..250 XSL-FO properties (248..250 the
// list-style trio), 251..253 xml:lang, lang and inheritance, 254..311 form field
// attributes, 312..328 binding and submission attributes, 329..353 form parameters,
// 354..370 further form and data-file attributes, 371..392 barcode properties, 393..394
// image hash attributes, 395..456 the form-function keywords, 457
// currently-visible-multi-case. Element codes (0..67): fo:* then fm:*.
#pragma once

#include "platform/win32/types.h"

#include <string_view>

constexpr int kFoPropertyCount = 458;
constexpr int kFoElementCount = 68;
constexpr int kFoBucketCount = 233;
// Room for a name of up to 39 UTF-16 units and its terminating zero.
constexpr int kFoNameUnits = 40;

// One name of the vocabulary. The tables are stored with '_' where the final name has
// '-' or ':'; the first use rewrites them in place and links them into the hash.
struct FOVOCABENTRY {
    int16_t code;    // the entry's position in its table
    uint16_t length; // length of the final name; 0 until the vocabulary is built
    WCHAR name[kFoNameUnits];
    FOVOCABENTRY* next; // next entry of the same hash bucket
};

// The process-wide vocabulary: 233 bucket heads over both tables.
class FOVOCAB {
public:
    // The vocabulary, built on the first call (thread-safe) and kept for the process.
    static const FOVOCAB& Instance();

    // Code of the element or attribute whose final name is exactly `name`; -1 if none.
    int CodeOfExact(std::u16string_view name) const;

    const WCHAR* PropertyName(int code) const;
    const WCHAR* ElementName(int code) const;

    // The bucket of a final name: the sum of (unit - 30) over its units, mod 233.
    static unsigned Bucket(std::u16string_view name);

    FOVOCAB(const FOVOCAB&) = delete;
    FOVOCAB& operator=(const FOVOCAB&) = delete;

private:
    FOVOCAB();
    ~FOVOCAB();
    void Link(FOVOCABENTRY& entry);

    FOVOCABENTRY** buckets_;
};

// Code of the element or attribute named exactly `name` (case-sensitive); -1 if none.
int FoCodeOfExact(const WCHAR* name);
int FoCodeOfExact(std::u16string_view name);

// Attribute lookup: as FoCodeOfExact, but a name that is not found and holds a '.' is
// looked up again by the part before the first '.' ("space-before.optimum").
int FoCodeOf(const WCHAR* name);
int FoCodeOf(std::u16string_view name);

// Final name of element `code`; the empty string for a code outside the table.
const WCHAR* FoElementName(int code);
// Final name of property or attribute `code`; the empty string for a code outside the
// table (and for the two form parameters that have no name the system reads).
const WCHAR* FoPropertyName(int code);
