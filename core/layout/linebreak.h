// Line breaking: fills one line box at a time from the formatting state's cursor, cuts
// the inline items into runs that fit the block's width, measures them, decides where
// the line breaks and places it vertically by the block's line height.
#pragma once

#include "core/layout/boxes.h"
#include "core/layout/chelement.h"

// Result codes of line filling.
constexpr int kFillNextItem = 0;
constexpr int kFillItemEnd = 1;
constexpr int kFillBlockStarts = 2;
constexpr int kFillBlockEnds = 3;
constexpr int kFillSegmentFull = 4;
constexpr int kFillPageFull = 6;
constexpr int kFillLinefeed = 9;
constexpr int kFillStreamEnd = 12;
constexpr int kFillCellOverflow = 14;

// Characters measured at once.
constexpr int kMeasureChunk = 1024;

struct LineContext {
    RUN* tallest = nullptr;
    int32_t x = 0;
    struct Interval {
        int32_t left, right;
    } intervals[10] = {};
    int16_t segmentCount = 0;
    int16_t segmentIndex = 0;
    bool formattingMarks = false; // effective option 19, read once per line
    int widths[kMeasureChunk] = {};
    WCHAR chars[kMeasureChunk + 1] = {};

    void Reset() {
        segmentIndex = segmentCount = 0;
        tallest = nullptr;
        x = 0;
    }
};

// The line-height word: the low 16 bits an absolute height, the high 16 bits a percentage.
struct LineHeight {
    int32_t absolute = 0;
    int32_t percent = 100;

    static LineHeight Unpack(int32_t value);
    // The parts of the line above and below the baseline for its tallest run (height h,
    // ascent a). A run of no height gives the absolute height above the baseline.
    int32_t Ascent(const RUN* tallest) const;
    int32_t Descent(const RUN* tallest) const;
};

// The item is an element end whose element is block-level.
inline bool ClosesBlock(CHAROVERIDE* item) {
    if (item == nullptr || !item->IsElementEnd()) return false;
    CHELEMENT* owner = item->OwnerElement();
    // The root of a chain (the flow, a region's content) is a block too.
    return item->TestFlags(kItemBlockLevel) ||
           (owner != nullptr && (owner->TestFlags(kItemBlockLevel) || owner->Prev() == nullptr));
}

// The size an image or barcode item takes in a line; (0, 0) for any other item.
SIZE ObjectSize(DOC* doc, CHAROVERIDE* item);
