// Character and paragraph formats. Every laid-out element carries a resolved character
// format (CharProps) and paragraph format (BlockProps); thousands of elements share a few
// dozen distinct formats, so records are interned in the process-wide BlobTable and
// elements hold 4-byte-style handles (CharPropRef, BlockPropRef). Equal formats hold
// equal handles: comparing formats is comparing handles.
#pragma once

#include "core/foundation/blobtable.h"
#include "core/foundation/propset.h"
#include "core/foundation/strtable.h"

// Character format slots.
enum CharSlot {
    kCharFontSize = 0,       // twips; a tagged percentage before resolution
    kCharBold = 1,           // 0/1
    kCharItalic = 2,         // 0/1
    kCharDecoration = 3,     // 0 none, 1 underline, 2 overline, 3 line-through, 4 blink
    kCharBaselineShift = 4,  // baseline-shift keyword index
    kCharCase = 5,           // 0 normal, 1 lower, 2 upper, 3 stars, 4 firstupper, 5 small capitals
    kCharColour = 6,         // COLORREF
    kCharBackground = 7,     // COLORREF
    kCharFontFamily = 8,     // raw string handle of the family name
    kCharLetterSpacing = 9,  // twips
    kCharFieldKind = 10,     // form-field kind, 0 none .. 9 attached binary file
    kCharLineThrough = 11,   // 0/1
    kCharLanguage = 12,      // Windows language id
    kCharLinefeed = 13,      // linefeed keyword index
    kCharWhiteSpace = 14,    // white-space keyword index
    kCharImageSource = 15,   // raw string handle of the src text
    kCharContentWidth = 16,  // twips
    kCharContentHeight = 17, // twips
    kCharLeaderOptimum = 18, // packed length-or-percentage
    kCharLeaderMinimum = 19, // packed length-or-percentage
    kCharLeaderMaximum = 20, // packed length-or-percentage
    kCharLeaderAlignment = 21,    // leader-alignment keyword index
    kCharLeaderPattern = 22,      // leader-pattern keyword index
    kCharLeaderPatternWidth = 23, // twips; 0 = the font's metrics
    kCharRuleStyle = 24,          // rule-style keyword index
    kCharRuleThickness = 25,      // twips
    kCharClickAction = 26,        // 0 none, 1 transform, 2 another action, 3 switch case
    kCharExternalSource = 27,     // external-source keyword index (6 unknown)
    kCharHelpText = 28,           // raw string handle; -1 none
};

// Paragraph format slots (4, 5 and 7 are kept but never set by format resolution).
enum BlockSlot {
    kBlockTextAlign = 0, // 0 start, 1 center, 2 end, 3 justify
    kBlockStartIndent = 1,
    kBlockEndIndent = 2,
    kBlockFirstLineIndent = 3,
    kBlockLineHeight = 6,  // high 16 bits a factor in percent, low 16 bits a fixed height
    kBlockBackground = 8,  // COLORREF; high byte 0xFF transparent
    kBlockPaddingLeft = 9, // then top, right, bottom
    kBlockBorderWidthLeft = 13,
    kBlockBorderColourLeft = 17,
    kBlockBorderStyleLeft = 21,
    kBlockLabelDistance = 25,
    kBlockLabelSeparation = 26,
    kBlockListStyle = 27,
    kBlockListPosition = 28,
    kBlockOffsetLeft = 29, // then right, top, bottom
    kBlockMarginLeft = 33, // then right, top, bottom
    kBlockDisplayAlign = 37,
    kBlockOverflow = 38,
    kBlockPrintVisibility = 39, // 0 all, 1 no print, 2 hidden, -1 unknown keyword
};

// Letter case value 5: lower-case letters print as capitals of a smaller size.
constexpr int32_t kCaseSmallCaps = 5;
// The size of those capitals, in percent of the font's size.
constexpr int32_t kSmallCapsPercent = 80;

// Tagged percentages: a value whose magnitude exceeds 0x3FFFFFFF holds a percentage p
// (p + 0x40000000 for p > 0, p - 0x40000000 for p <= 0) still to be resolved against a
// base; font sizes from style sheets stay tagged until applied to an element.
constexpr int32_t kPercentTag = 0x40000000;
int32_t BiasInt(int32_t percent);
bool IsPercentValue(int32_t value);
int32_t PercentOf(int32_t tagged);

struct PropValue {
    // p × base / 100 for a tagged percentage, the value itself otherwise.
    static int32_t Resolve(int32_t value, int32_t base);
};

// The font description that font selection keys on (all five fields are compared).
struct FontSpec {
    STRHANDLE family;    // "Arial" by default
    int16_t size = 0;    // twips
    uint16_t style = 0;  // 0x4 bold, 0x8 italic, 0x10 strike-out, 0x20 underline, ...
    COLORREF colour = 0; // text colour
    int16_t extra = 0;   // letter spacing (twips)

    bool operator==(const FontSpec& other) const = default;
};

// The character format: 29 masked values and one spare word that is no property (0 in
// every record this system builds, so that equal formats are equal bytes).
struct CharProps : PROPSET<29> {
    uint32_t spare;

    CharProps() : PROPSET<29>{}, spare(0) {}

    // Every value present with its default (font size 240, family "Arial", ...).
    void SetDefaults();
    // Empties the mask and the spare word.
    void ClearExtended() {
        Clear();
        spare = 0;
    }
    bool HasProperty(int index) const { return IsSet(index); }
    // Mask and the 29 values.
    void CopyFrom(const CharProps& other) { CopySet(other); }
    // Mask and the 29 values, and the spare word zeroed.
    void InitFrom(const CharProps& other) {
        CopySet(other);
        spare = 0;
    }
    // Takes every value the upper record has; a tagged percentage there is resolved
    // against the value here (150 percent over 200 twips gives 300). ORs the masks.
    void MergeResolved(const CharProps& upper);
    void ToFontSpec(FontSpec& spec) const;
};
static_assert(sizeof(CharProps) == 128);

// The paragraph format: 40 values.
struct BlockProps : PROPSET<40> {
    BlockProps() : PROPSET<40>{} {}

    // Every value present (all 64 mask bits) with its default.
    void SetDefaults();
    void ClearWrap() { Clear(); }
    void CopyFrom(const BlockProps& other) { CopySet(other); }
    // Takes every value the upper record has; ORs the masks. No percentage resolution.
    void Merge(const BlockProps& upper) { MergeSet(upper); }
};
static_assert(sizeof(BlockProps) == 168);

// A handle to an interned format record, owning one reference to it; empty (-1) until
// set. Records are never freed, so a handle's record stays readable for the process.
//
// A record names strings by raw handle (family, image source, help text): an interned
// record takes a reference of its own to each when it is first stored, so the caller
// only has to hold its strings until SetRecord or MergeFrom returns.
template <typename R> class PropRef {
public:
    PropRef() = default;
    PropRef(const PropRef& other) : handle_(other.handle_) { BlobTable::Global().AddRef(handle_); }
    PropRef& operator=(const PropRef& other) {
        Assign(other);
        return *this;
    }
    ~PropRef() { Release(); }

    void Assign(const PropRef& other);
    // The default record of the class.
    void SetDefault();
    void SetRecord(const R& record);
    // The same, and the record as stored copied into `stored`.
    void SetRecord(const R& record, R& stored);
    // The current record (a cleared one when empty) with `upper` merged in.
    void MergeFrom(const R& upper);
    void MergeFrom(const R& upper, R& merged);

    // A cleared record with the stored bytes copied over it.
    void Fetch(R& record) const;
    // The stored bytes into a buffer of sizeof(R) bytes; answers their count.
    DWORD Read(void* buffer) const;
    // The stored record (no copy); null when empty.
    const R* Record() const;
    // Value n of the stored record; kPropAbsent when absent or when the handle is empty.
    int32_t Get(int n) const;
    bool IsSet(int n) const;

    // Drops the reference and becomes empty.
    void Release();

    BLOBHANDLE Handle() const { return handle_; }
    bool IsEmpty() const { return handle_ == BLOB_NONE; }
    bool operator==(const PropRef& other) const { return handle_ == other.handle_; }

protected:
    void Intern(const R& record, R* stored);

    BLOBHANDLE handle_ = BLOB_NONE;
};

class CharPropRef : public PropRef<CharProps> {};

class BlockPropRef : public PropRef<BlockProps> {
public:
    // Re-interns the record with value n replaced (the old record stays in the table).
    void Set(int n, int32_t value);
};

extern template class PropRef<CharProps>;
extern template class PropRef<BlockProps>;
