// A measurer for laying forms out without fonts, shared by the layout tests and the undo
// check (which a fuzz target links, so it stays free of the test framework).
#pragma once

#include "core/layout/doclayout.h"

// Every character is half the font size wide; a font is its size high with three
// quarters of it above the baseline.
class FixedMeasurer : public MEASURER {
public:
    int32_t charWidth = 0;
    void SelectFont(DOC*, const FontSpec& font, int32_t& height, int32_t& ascent,
                    int32_t& overhang) override {
        height = font.size > 0 ? font.size : 0;
        ascent = height * 3 / 4;
        overhang = 0;
        charWidth = height / 2;
    }
    int Measure(DOC*, const WCHAR*, int count, int maxExtent, int* widths) override {
        int fit = 0;
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            widths[i] = charWidth;
            if (maxExtent < 0 || sum + charWidth <= maxExtent) {
                if (fit == i) ++fit;
                sum += charWidth;
            }
        }
        return maxExtent < 0 ? count : fit;
    }
};
