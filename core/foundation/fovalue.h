// XSL-FO attribute values as numbers: lengths in twips (1/1440 inch), lengths that may
// be percentages, COLORREF colours (0x00BBGGRR; a high byte of 0xFF is no colour), border
// styles and the four-side shorthands; and lengths written back in a chosen unit.
// Every parser is a pure function of its text, apart from the screen resolution that
// fixes the pixel and em units. None reports an error: bad text gives a fixed result.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <string_view>

// Length units, as dialogs store them.
enum LengthUnit { kUnitCm, kUnitMm, kUnitIn, kUnitPt, kUnitPc, kUnitPx, kUnitEm };
constexpr int kLengthUnitCount = 7;

// The largest length magnitude a parser answers, in twips (about 296 m); a text
// beyond it ("1e30in") reads as no number (0), so that sums of lengths cannot overflow.
constexpr int32_t kMaxLengthTwips = 0x00FFFFFF;

// The colour answered for a text that is no colour.
constexpr COLORREF kNoColorParsed = 0x00000000;
// No colour at all (transparent).
constexpr COLORREF kTransparent = 0xFF000000;

// A length in twips. Blanks (space, no-break space, tab) are ignored; the number may have
// a sign, a fraction and an exponent; the unit (cm mm in pt pc px em) compares without
// regard to case. With `unitGiven`: it tells whether a unit was recognised, and a number
// without one is answered as it stands. Without it, a number without a unit is a pixel
// count. Text that is no number reads as 0.
int32_t ParseLength(std::u16string_view text, bool* unitGiven = nullptr);
int32_t ParseLength(const WCHAR* text, bool* unitGiven = nullptr);

// A packed length-or-percentage: bits 2..31 the number (twips when a unit was given, else
// as written), bit 0 set for a percentage ("50%"), bit 1 left clear for the consumers.
int32_t ParseLengthOrPercent(std::u16string_view text);
int32_t ParseLengthOrPercent(const WCHAR* text);
inline int32_t PackedLengthValue(int32_t packed) {
    return packed >> 2;
}
inline bool PackedIsPercent(int32_t packed) {
    return (packed & 1) != 0;
}

// The unit's name ("cm" .. "em"); the empty string for any other unit number.
const WCHAR* LengthUnitName(int unit);
// Twips per unit; units 5 and 6 follow the screen resolution; any other number gives 20.
double LengthUnitTwips(int unit);

// The length in the unit with two decimals and the unit's name ("1.27cm"); a value
// below a tenth of the unit gives "0" and the name; an unknown unit the empty text.
std::u16string FormatLength(int32_t twips, int unit);

// A colour: one of the 141 colour keywords (case-sensitive), "#rgb" or "#rrggbb", or
// "rgb(r,g,b" / "RGB(r,g,b" with components clamped to 0..255. Anything else gives
// kNoColorParsed; TryParseColor says whether the text was a colour.
COLORREF ParseColor(std::u16string_view text);
COLORREF ParseColor(const WCHAR* text);
bool TryParseColor(std::u16string_view text, COLORREF& colour);

// Index of a border style in the border-style keyword list; -1 when unknown.
int ParseBorderStyle(std::u16string_view text);
int ParseBorderStyle(const WCHAR* text);

// The four-side shorthands: up to four tokens cut at single spaces (the fourth keeps
// whatever follows), expanded as CSS does into {top, right, bottom, left}. The answer is
// the number of tokens (1..4).
int ParseFourLengths(const WCHAR* text, int32_t sides[4]);
int ParseFourColors(const WCHAR* text, COLORREF sides[4]);
int ParseFourBorderStyles(const WCHAR* text, int32_t sides[4]);

// The border shorthand: a width (a length or thin, medium, thick), a style and a colour,
// in any order, each optional. Stores what the text gives into the non-null outputs and
// leaves the others alone; answers the number of parts stored (0..3). Unknown tokens, a
// negative width and repeated parts are ignored.
int ParseBorderShorthand(const WCHAR* text, int32_t* width, int32_t* style, COLORREF* colour);

// Whether the platform reports the NT family; asked once per process.
bool IsWindowsNT();
