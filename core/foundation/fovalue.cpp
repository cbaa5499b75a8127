/*
 * Turns attribute text into lengths, packed percentages, colours and border parts, and lengths
 * back into text. Length text goes through ReadNumber, is matched against the unit table, and
 * falls back to the LengthExpression evaluator when the rest is not a plain unit; ToTwips then
 * limits the result. Colours are tried as keyword, then hex, then rgb. The four-side and border
 * shorthands only cut text into tokens and hand each one to these single-value parsers. No state
 * is kept between calls; the screen resolution is asked for whenever a pixel or em size is needed.
 */
#include "core/foundation/fovalue.h"

#include "core/foundation/keywords.h"
#include "core/foundation/screendpi.h"
#include "platform/win32/version.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// ---- Units ----

struct UnitRow {
    const WCHAR* name;
    double twips; // 0 for the rows that follow the screen resolution
};

// Indexed by LengthUnit, so the rows must stay in the order of that enum. The px and em rows hold
// 0 because LengthUnitTwips works those out itself; read sizes through that function, not from
// here.
const UnitRow kUnits[kLengthUnitCount] = {
    {u"cm", 1440.0 / 2.54}, {u"mm", 144.0 / 2.54}, {u"in", 1440.0}, {u"pt", 20.0},
    {u"pc", 240.0},         {u"px", 0.0},          {u"em", 0.0},
};

// Twips per screen pixel: 1440 div the resolution (15 at 96 pixels per inch).
int PixelTwips() {
    // Integer division, so the fraction of a twip is lost: 110 pixels per inch gives 13, not
    // 13.09. The resolution must not be zero.
    return 1440 / ScreenDpi();
}

bool IsBlank(WCHAR c) {
    return c == u' ' || c == u'\u00A0' || c == u'\t';
}
bool IsDigit(WCHAR c) {
    return c >= u'0' && c <= u'9';
}

WCHAR LowerAscii(WCHAR c) {
    return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(std::u16string_view a, const WCHAR* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        // The test for the end of b comes first, so b is never read past its terminator. The final
        // check refuses a mere prefix: "p" does not equal "pt".
        if (!b[i] || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return b[i] == 0;
}

// Reads a decimal number (sign, digits, fraction, exponent) from the start of `text`.
// Answers the count of units read (0 when there is no number) and the value.
size_t ReadNumber(std::u16string_view text, double& value) {
    // Holds 63 characters at most. When it is full the scan still goes on, so the returned count
    // covers the whole number even though its value becomes infinite.
    char ascii[64];
    size_t n = 0;
    size_t i = 0;
    size_t digits = 0;
    bool overlong = false;
    auto take = [&](WCHAR c) {
        if (n < sizeof(ascii) - 1)
            ascii[n++] = static_cast<char>(c);
        else
            overlong = true;
    };
    bool negative = false;
    // The sign stays out of the buffer, since from_chars does not accept a leading plus; it is
    // applied to the value at the end and counts towards the units read.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits)
        take(text[i]);
    if (i < text.size() && text[i] == u'.') {
        take(u'.');
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits)
            take(text[i]);
    }
    // Digits on either side of the point will do, so ".5" and "5." are numbers, while "." or a
    // lone sign is none and consumes nothing.
    if (digits == 0) {
        value = 0;
        return 0;
    }
    // An exponent needs at least one digit: "1em" is one em, not 1 × 10^m.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            // Only now is the "e" known to start an exponent. Until then i stays on it, so a unit
            // such as "em" is left whole for the caller.
            for (size_t k = i; k < j; ++k)
                take(text[k]);
            for (i = j; i < text.size() && IsDigit(text[i]); ++i)
                take(text[i]);
        }
    }
    value = 0;
    if (overlong) {
        // More than 60 characters of number: too large or too precise to be a length.
        value = HUGE_VAL;
    } else {
        auto [end, error] = std::from_chars(ascii, ascii + n, value);
        // from_chars reports values too small to represent as out of range too, so "1e-400" also
        // becomes infinite; ToTwips turns that into 0.
        if (error != std::errc()) value = error == std::errc::result_out_of_range ? HUGE_VAL : 0;
        (void)end;
    }
    if (negative) value = -value;
    return i;
}

// A length in twips truncated toward zero; out of range (or not finite) reads as 0.
int32_t ToTwips(double value) {
    // The range is checked before the cast because converting a double that does not fit an
    // int32_t is undefined. Within range the fraction is cut: -1.9 gives -1.
    if (!std::isfinite(value) || std::fabs(value) > kMaxLengthTwips) return 0;
    return static_cast<int32_t>(value);
}

// ---- Colours ----

struct ColorRow {
    COLORREF value;
    const WCHAR* name;
};

// 0xRRGGBB as COLORREF 0x00BBGGRR.
constexpr COLORREF Css(uint32_t rgb) {
    // Swaps the red and blue bytes and leaves green in place: 0xF0F8FF becomes 0x00FFF8F0.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// The colour keywords of CSS, sorted by name in code-unit order.
const ColorRow kColors[] = {
    {Css(0xF0F8FF), u"aliceblue"},
    {Css(0xFAEBD7), u"antiquewhite"},
    {Css(0x00FFFF), u"aqua"},
    {Css(0x7FFFD4), u"aquamarine"},
    {Css(0xF0FFFF), u"azure"},
    {Css(0xF5F5DC), u"beige"},
    {Css(0xFFE4C4), u"bisque"},
    {Css(0x000000), u"black"},
    {Css(0xFFEBCD), u"blanchedalmond"},
    {Css(0x0000FF), u"blue"},
    {Css(0x8A2BE2), u"blueviolet"},
    {Css(0xA52A2A), u"brown"},
    {Css(0xDEB887), u"burlywood"},
    {Css(0x5F9EA0), u"cadetblue"},
    {Css(0x7FFF00), u"chartreuse"},
    {Css(0xD2691E), u"chocolate"},
    {Css(0xFF7F50), u"coral"},
    {Css(0x6495ED), u"cornflowerblue"},
    {Css(0xFFF8DC), u"cornsilk"},
    {Css(0xDC143C), u"crimson"},
    {Css(0x00FFFF), u"cyan"},
    {Css(0x00008B), u"darkblue"},
    {Css(0x008B8B), u"darkcyan"},
    {Css(0xB8860B), u"darkgoldenrod"},
    {Css(0xA9A9A9), u"darkgray"},
    {Css(0x006400), u"darkgreen"},
    {Css(0xBDB76B), u"darkkhaki"},
    {Css(0x8B008B), u"darkmagenta"},
    {Css(0x556B2F), u"darkolivegreen"},
    {Css(0xFF8C00), u"darkorange"},
    {Css(0x9932CC), u"darkorchid"},
    {Css(0x8B0000), u"darkred"},
    {Css(0xE9967A), u"darksalmon"},
    {Css(0x8FBC8F), u"darkseagreen"},
    {Css(0x483D8B), u"darkslateblue"},
    {Css(0x2F4F4F), u"darkslategray"},
    {Css(0x00CED1), u"darkturquoise"},
    {Css(0x9400D3), u"darkviolet"},
    {Css(0xFF1493), u"deeppink"},
    {Css(0x00BFFF), u"deepskyblue"},
    {Css(0x696969), u"dimgray"},
    {Css(0x1E90FF), u"dodgerblue"},
    {Css(0xB22222), u"firebrick"},
    {Css(0xFFFAF0), u"floralwhite"},
    {Css(0x228B22), u"forestgreen"},
    {Css(0xFF00FF), u"fuchsia"},
    {Css(0xDCDCDC), u"gainsboro"},
    {Css(0xF8F8FF), u"ghostwhite"},
    {Css(0xFFD700), u"gold"},
    {Css(0xDAA520), u"goldenrod"},
    {Css(0x808080), u"gray"},
    {Css(0x008000), u"green"},
    {Css(0xADFF2F), u"greenyellow"},
    {Css(0xF0FFF0), u"honeydew"},
    {Css(0xFF69B4), u"hotpink"},
    {Css(0xCD5C5C), u"indianred"},
    {Css(0x4B0082), u"indigo"},
    {Css(0xFFFFF0), u"ivory"},
    {Css(0xF0E68C), u"khaki"},
    {Css(0xE6E6FA), u"lavender"},
    {Css(0xFFF0F5), u"lavenderblush"},
    {Css(0x7CFC00), u"lawngreen"},
    {Css(0xFFFACD), u"lemonchiffon"},
    {Css(0xADD8E6), u"lightblue"},
    {Css(0xF08080), u"lightcoral"},
    {Css(0xE0FFFF), u"lightcyan"},
    {Css(0xFAFAD2), u"lightgoldenrodyellow"},
    {Css(0x90EE90), u"lightgreen"},
    {Css(0xD3D3D3), u"lightgrey"},
    {Css(0xFFB6C1), u"lightpink"},
    {Css(0xFFA07A), u"lightsalmon"},
    {Css(0x20B2AA), u"lightseagreen"},
    {Css(0x87CEFA), u"lightskyblue"},
    {Css(0x778899), u"lightslategray"},
    {Css(0xB0C4DE), u"lightsteelblue"},
    {Css(0xFFFFE0), u"lightyellow"},
    {Css(0x00FF00), u"lime"},
    {Css(0x32CD32), u"limegreen"},
    {Css(0xFAF0E6), u"linen"},
    {Css(0xFF00FF), u"magenta"},
    {Css(0x800000), u"maroon"},
    {Css(0x66CDAA), u"mediumaquamarine"},
    {Css(0x0000CD), u"mediumblue"},
    {Css(0xBA55D3), u"mediumorchid"},
    {Css(0x9370DB), u"mediumpurple"},
    {Css(0x3CB371), u"mediumseagreen"},
    {Css(0x7B68EE), u"mediumslateblue"},
    {Css(0x00FA9A), u"mediumspringgreen"},
    {Css(0x48D1CC), u"mediumturquoise"},
    {Css(0xC71585), u"mediumvioletred"},
    {Css(0x191970), u"midnightblue"},
    {Css(0xF5FFFA), u"mintcream"},
    {Css(0xFFE4E1), u"mistyrose"},
    {Css(0xFFE4B5), u"moccasin"},
    {Css(0xFFDEAD), u"navajowhite"},
    {Css(0x000080), u"navy"},
    {Css(0xFDF5E6), u"oldlace"},
    {Css(0x808000), u"olive"},
    {Css(0x6B8E23), u"olivedrab"},
    {Css(0xFFA500), u"orange"},
    {Css(0xFF4500), u"orangered"},
    {Css(0xDA70D6), u"orchid"},
    {Css(0xEEE8AA), u"palegoldenrod"},
    {Css(0x98FB98), u"palegreen"},
    {Css(0xAFEEEE), u"paleturquoise"},
    {Css(0xDB7093), u"palevioletred"},
    {Css(0xFFEFD5), u"papayawhip"},
    {Css(0xFFDAB9), u"peachpuff"},
    {Css(0xCD853F), u"peru"},
    {Css(0xFFC0CB), u"pink"},
    {Css(0xDDA0DD), u"plum"},
    {Css(0xB0E0E6), u"powderblue"},
    {Css(0x800080), u"purple"},
    {Css(0xFF0000), u"red"},
    {Css(0xBC8F8F), u"rosybrown"},
    {Css(0x4169E1), u"royalblue"},
    {Css(0x8B4513), u"saddlebrown"},
    {Css(0xFA8072), u"salmon"},
    {Css(0xF4A460), u"sandybrown"},
    {Css(0x2E8B57), u"seagreen"},
    {Css(0xFFF5EE), u"seashell"},
    {Css(0xA0522D), u"sienna"},
    {Css(0xC0C0C0), u"silver"},
    {Css(0x87CEEB), u"skyblue"},
    {Css(0x6A5ACD), u"slateblue"},
    {Css(0x708090), u"slategray"},
    {Css(0xFFFAFA), u"snow"},
    {Css(0x00FF7F), u"springgreen"},
    {Css(0x4682B4), u"steelblue"},
    {Css(0xD2B48C), u"tan"},
    {Css(0x008080), u"teal"},
    {Css(0xD8BFD8), u"thistle"},
    {Css(0xFF6347), u"tomato"},
    {kTransparent, u"transparent"},
    {Css(0x40E0D0), u"turquoise"},
    {Css(0xEE82EE), u"violet"},
    {Css(0xF5DEB3), u"wheat"},
    {Css(0xFFFFFF), u"white"},
    {Css(0xF5F5F5), u"whitesmoke"},
    {Css(0xFFFF00), u"yellow"},
    {Css(0x9ACD32), u"yellowgreen"},
};
// Guards the number of rows but not their order. FindColorKeyword searches by halves, so a new
// name must go in at its sorted place, or it and its neighbours may no longer be found.
static_assert(sizeof(kColors) / sizeof(kColors[0]) == 141);

bool FindColorKeyword(std::u16string_view text, COLORREF& colour) {
    const ColorRow* end = std::end(kColors);
    const ColorRow* row = std::lower_bound(
        std::begin(kColors), end, text,
        [](const ColorRow& r, std::u16string_view t) { return std::u16string_view(r.name) < t; });
    // lower_bound answers the first name not less than the text, which need not be equal: "bluish"
    // lands on "brown". Without this comparison a near miss would get a neighbour's colour.
    if (row == end || std::u16string_view(row->name) != text) return false;
    colour = row->value;
    return true;
}

int HexValue(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// "#rgb" or "#rrggbb"; what follows the hex digits is not read.
bool ParseHexColor(std::u16string_view text, COLORREF& colour) {
    // Counting starts after the '#', and the decrement below leaves the number of hex digits
    // alone. Only runs of exactly 3 or 6 are accepted, so "#12345" fails while "#ff0000;" reads as
    // red.
    size_t digits = 1;
    while (digits < text.size() && HexValue(text[digits]) >= 0)
        ++digits;
    --digits;
    uint32_t rgb = 0;
    if (digits == 6) {
        for (size_t i = 1; i <= 6; ++i)
            rgb = rgb << 4 | HexValue(text[i]);
    } else if (digits == 3) {
        // Each digit doubled: #fa0 is #ffaa00.
        for (size_t i = 1; i <= 3; ++i)
            rgb = rgb << 8 | (HexValue(text[i]) * 0x11);
    } else {
        return false;
    }
    colour = Css(rgb);
    return true;
}

// One component of "rgb(": blanks, an optional sign and digits, clamped to 0..255.
bool ReadComponent(std::u16string_view text, size_t& i, int& component) {
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= text.size() || !IsDigit(text[i])) return false;
    int value = 0;
    // Capping at 256 on every step keeps a long run of digits from overflowing, and once there the
    // value stays there. "999" goes 9, 99, 256 and is then clamped to 255.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - u'0'), 256);
    component = negative ? 0 : std::min(value, 255);
    return true;
}

// "rgb(r,g,b" or "RGB(r,g,b": blanks may precede a number but not a comma; the closing
// parenthesis is not required.
bool ParseRgbColor(std::u16string_view text, COLORREF& colour) {
    // Only these two spellings are accepted; "Rgb(" is not. The components are collected first, so
    // colour is untouched when a later one fails, as in "rgb(10%,0,0)", where '%' stands in place
    // of the comma.
    if (!(text.starts_with(u"rgb(") || text.starts_with(u"RGB("))) return false;
    size_t i = 4;
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != u',') return false;
            ++i;
        }
        if (!ReadComponent(text, i, rgb[k])) return false;
    }
    colour = RGB(rgb[0], rgb[1], rgb[2]);
    return true;
}

// ---- Four sides ----

// Cuts `text` into at most four tokens at single spaces; the last token keeps what
// remains. Answers the number of tokens.
int CutFour(std::u16string_view text, std::u16string_view tokens[4]) {
    int n = 0;
    // Stops at three cuts so that the fourth token takes the rest. Two spaces in a row give an
    // empty token between them: "1pt  2pt" makes three tokens. Empty text makes one empty token,
    // so the count is never 0.
    while (n < 3) {
        size_t space = text.find(u' ');
        if (space == std::u16string_view::npos) break;
        tokens[n++] = text.substr(0, space);
        text.remove_prefix(space + 1);
    }
    tokens[n++] = text;
    return n;
}

// Fills the sides not given, in the order top, right, bottom, left. One value serves all sides;
// with two, bottom copies top and left copies right; with three only left is missing. "1pt 2pt"
// gives 20, 40, 20, 40 twips.
template <typename T> void ExpandFour(int n, T sides[4]) {
    switch (n) {
    case 1:
        sides[1] = sides[2] = sides[3] = sides[0];
        break;
    case 2:
        sides[2] = sides[0];
        sides[3] = sides[1];
        break;
    case 3:
        sides[3] = sides[1];
        break;
    default:
        break;
    }
}

// Shared body of the four-side parsers. A null text counts as empty, which is still one token, so
// all four sides are written on every call.
template <typename T, typename Parse> int ParseFour(const WCHAR* text, T sides[4], Parse parse) {
    std::u16string_view tokens[4];
    const int n = CutFour(text ? std::u16string_view(text) : std::u16string_view(), tokens);
    for (int i = 0; i < n; ++i)
        sides[i] = static_cast<T>(parse(tokens[i]));
    ExpandFour(n, sides);
    return n;
}

// ---- Border shorthand ----

bool IsBorderSeparator(WCHAR c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u00A0';
}

// The width a border-width keyword stands for, in twips; -1 for another text.
int32_t BorderWidthKeyword(std::u16string_view token) {
    // Half a point, one point and two points. The comparison is exact, so "Thin" is no keyword.
    if (token == u"thin") return 10;
    if (token == u"medium") return 20;
    if (token == u"thick") return 40;
    return -1;
}

// ParseLength answers 0 for a text that is no number, so the border shorthand asks this first;
// otherwise a colour name would be taken for a width of 0.
bool LooksLikeNumber(std::u16string_view token) {
    size_t i = 0;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) ++i;
    if (i < token.size() && token[i] == u'.') ++i;
    return i < token.size() && IsDigit(token[i]);
}

// ---- Length expressions ----

// The arithmetic of XSL-FO expressions over lengths and numbers ("8in div 10 - 2in div 12",
// "(1cm + 2mm) * 3"): + - * div mod, unary minus and parentheses. A value is a number or
// a length in twips; sums need operands of one kind, a product at most one length, a
// length divided by a length is a number. Anything else (percentages, functions, names)
// is no expression, and the caller reads the text as before.
class LengthExpression {
public:
    // Keeps only a view, so the text must outlive the object. Position and depth are not reset, so
    // each object serves one evaluation.
    explicit LengthExpression(std::u16string_view text) : text_(text) {}

    // True when the whole text is an expression; value in twips when it is a length.
    bool Evaluate(double& value, bool& isLength) {
        Value v;
        // Sum calls Product, Product calls Unary, Unary calls Primary, and Primary returns to Sum
        // for parentheses; this nesting gives the operators their precedence. "8in div 10 - 2in
        // div 12" is 1152 - 240, so 912 twips.
        if (!Sum(v)) return false;
        SkipBlanks();
        // Text left over means this was no expression: "50%" stops at the '%'. The outputs are
        // written only on success.
        if (at_ != text_.size() || !std::isfinite(v.number)) return false;
        value = v.number;
        isLength = v.length;
        return true;
    }

private:
    // When length is set the number is in twips; otherwise it is a plain number.
    struct Value {
        double number = 0;
        bool length = false;
    };
    // Limits the recursion that a long run of '(' or signs would cause. Each parenthesis or sign
    // takes one level and so does the number inside, so 31 nested parentheses still evaluate and
    // 32 do not.
    static constexpr int kMaxDepth = 32;

    void SkipBlanks() {
        while (at_ < text_.size() &&
               (IsBlank(text_[at_]) || text_[at_] == u'\n' || text_[at_] == u'\r'))
            ++at_;
    }
    bool Take(WCHAR c) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // An operator word ("div", "mod") followed by a blank, a parenthesis or a sign.
    bool TakeWord(const WCHAR* word) {
        SkipBlanks();
        size_t n = 0;
        while (word[n] != 0)
            ++n;
        // The position never passes the end of the text, so this subtraction cannot wrap.
        if (text_.size() - at_ < n || !EqualsIgnoringCase(text_.substr(at_, n), word)) return false;
        if (at_ + n < text_.size()) {
            const WCHAR next = text_[at_ + n];
            if (next != u'(' && next != u'-' && next != u'+' && !IsBlank(next)) return false;
        }
        at_ += n;
        return true;
    }
    bool Sum(Value& v) {
        if (!Product(v)) return false;
        for (;;) {
            const bool plus = Take(u'+');
            if (!plus && !Take(u'-')) return true;
            Value r;
            // Both operands must be of one kind: "1in + 2" is refused, since nothing tells what
            // the 2 measures. The loop makes sums run from left to right.
            if (!Product(r) || r.length != v.length) return false;
            v.number = plus ? v.number + r.number : v.number - r.number;
        }
    }
    bool Product(Value& v) {
        if (!Unary(v)) return false;
        for (;;) {
            int op = Take(u'*') ? 0 : TakeWord(u"div") ? 1 : TakeWord(u"mod") ? 2 : -1;
            // No operator follows, so the product is complete and Sum looks for '+' or '-' from
            // here.
            if (op < 0) return true;
            Value r;
            if (!Unary(r)) return false;
            if (op == 0) {
                if (v.length && r.length) return false;
                v.number *= r.number;
                v.length = v.length || r.length;
            } else if (r.number == 0 || (!v.length && r.length)) {
                // Refuses a zero divisor, and a plain number divided by a length, for both div and
                // mod.
                return false;
            } else if (op == 1) {
                v.number /= r.number;
                // Dividing a length by a length cancels the unit: "1in div 1pt" is the number 72.
                v.length = v.length && !r.length;
            } else {
                if (v.length != r.length && r.length) return false;
                // The result keeps the kind and the sign of the left operand: "1in mod 1000" is
                // 440 twips.
                v.number = std::fmod(v.number, r.number);
            }
        }
    }
    bool Unary(Value& v) {
        // This early return leaves the depth raised, which does not matter because a failure ends
        // the whole evaluation.
        if (++depth_ > kMaxDepth) return false;
        bool ok = false;
        if (Take(u'-')) {
            ok = Unary(v);
            v.number = -v.number;
        } else if (Take(u'+')) {
            ok = Unary(v);
        } else {
            ok = Primary(v);
        }
        --depth_;
        return ok;
    }
    bool Primary(Value& v) {
        SkipBlanks();
        if (Take(u'(')) return Sum(v) && Take(u')');
        const std::u16string_view rest = text_.substr(at_);
        if (rest.empty() || !(IsDigit(rest[0]) || rest[0] == u'.')) return false;
        double number = 0;
        // The number itself (no sign: signs are operators here).
        size_t used = ReadNumber(rest, number);
        if (used == 0) return false;
        size_t unitEnd = used;
        // The unit must touch its number here: in "8 in + 1in" the first unit is left unread and
        // the expression fails. All letters are taken as one unit, so "8indiv 2" fails as well.
        while (unitEnd < rest.size() && LowerAscii(rest[unitEnd]) >= u'a' &&
               LowerAscii(rest[unitEnd]) <= u'z')
            ++unitEnd;
        at_ += unitEnd;
        v.number = number;
        v.length = false;
        if (unitEnd == used) return true;
        const std::u16string_view unit = rest.substr(used, unitEnd - used);
        for (int u = 0; u < kLengthUnitCount; ++u) {
            if (EqualsIgnoringCase(unit, kUnits[u].name)) {
                v.number = number * LengthUnitTwips(u);
                v.length = true;
                return true;
            }
        }
        return false;
    }

    std::u16string_view text_;
    size_t at_ = 0;
    int depth_ = 0;
};

} // namespace

// ---- Lengths ----

int32_t ParseLength(std::u16string_view text, bool* unitGiven) {
    // Blanks are dropped everywhere, even inside the number, so "1 0 pt" reads as 10pt.
    std::u16string compact;
    compact.reserve(text.size());
    for (WCHAR c : text) {
        if (!IsBlank(c)) compact += c;
    }
    double number = 0;
    const size_t used = ReadNumber(compact, number);
    // When there is no number, used is 0 and the whole text stands here as the unit: "auto"
    // matches no row, is no expression and ends as 0.
    const std::u16string_view unit = std::u16string_view(compact).substr(used);
    if (!unit.empty()) {
        for (int u = 0; u < kLengthUnitCount; ++u) {
            if (EqualsIgnoringCase(unit, kUnits[u].name)) {
                if (unitGiven) *unitGiven = true;
                return ToTwips(number * LengthUnitTwips(u));
            }
        }
        // Not one length: an expression over lengths and numbers, when it is one.
        bool isLength = false;
        double result = 0;
        // Works on the original text, not the compact copy, because blanks mark where "div" and
        // "mod" end.
        if (LengthExpression(text).Evaluate(result, isLength)) {
            if (unitGiven) *unitGiven = isLength;
            // A result without a unit follows the rule for bare numbers: "(2 + 3)" is 5 when the
            // caller asks about units, and otherwise 5 pixels, 75 twips at 96 pixels per inch.
            return isLength || unitGiven ? ToTwips(result) : ToTwips(result * PixelTwips());
        }
    }
    if (unitGiven) {
        *unitGiven = false;
        // Also reached when an unknown suffix follows the number: "50%" answers 50 with no unit,
        // which ParseLengthOrPercent relies on.
        return ToTwips(number);
    }
    return ToTwips(number * PixelTwips());
}

int32_t ParseLength(const WCHAR* text, bool* unitGiven) {
    return ParseLength(text ? std::u16string_view(text) : std::u16string_view(), unitGiven);
}

int32_t ParseLengthOrPercent(std::u16string_view text) {
    bool unitGiven = false;
    // Passing the flag keeps a bare number or percentage from being scaled as pixels. Fractions
    // are still cut, so "12.5%" keeps 12.
    const int32_t value = ParseLength(text, &unitGiven);
    size_t last = text.size();
    while (last > 0 && IsBlank(text[last - 1]))
        --last;
    const bool percent = !unitGiven && last > 0 && text[last - 1] == u'%';
    // The shift is done unsigned so that negative values are well defined, and PackedLengthValue
    // brings the sign back. kMaxLengthTwips needs 24 bits, so the mask loses nothing. "50%" packs
    // to 201 and "1in" to 5760.
    const uint32_t packed = (static_cast<uint32_t>(value) & 0x3FFFFFFFu) << 2;
    return static_cast<int32_t>(packed | (percent ? 1u : 0u));
}

int32_t ParseLengthOrPercent(const WCHAR* text) {
    return ParseLengthOrPercent(text ? std::u16string_view(text) : std::u16string_view());
}

const WCHAR* LengthUnitName(int unit) {
    return unit >= 0 && unit < kLengthUnitCount ? kUnits[unit].name : u"";
}

double LengthUnitTwips(int unit) {
    // These two must come before the table lookup, whose rows hold 0 for them. An em is a fixed 12
    // pixels whatever the font, 180 twips at 96 pixels per inch.
    if (unit == kUnitPx) return PixelTwips();
    if (unit == kUnitEm) return 12 * PixelTwips();
    if (unit >= 0 && unit < kLengthUnitCount) return kUnits[unit].twips;
    return 20.0;
}

std::u16string FormatLength(int32_t twips, int unit) {
    if (unit < 0 || unit >= kLengthUnitCount) return std::u16string();
    const std::u16string_view name = kUnits[unit].name;
    const double value = twips / LengthUnitTwips(unit);
    if (value == 0) return std::u16string(u"0.00") += name;
    // The value in hundredths; below ten hundredths the text is a bare "0".
    const long long hundredths = std::llround(std::fabs(value) * 100);
    // The sign is dropped here as well: -1 twip in inches gives "0in".
    if (hundredths < 10) return std::u16string(u"0") += name;
    std::u16string text;
    if (value < 0) text += u'-';
    const std::string digits = std::to_string(hundredths);
    // At least 10 hundredths remain, so there are two digits or more and this cannot wrap. 720
    // twips in inches is "50", which needs the leading zero for "0.50in"; in centimetres it is
    // "127", giving "1.27cm".
    const size_t whole = digits.size() - 2;
    if (whole == 0) text += u'0';
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i == whole) text += u'.';
        text += static_cast<WCHAR>(digits[i]);
    }
    text += name;
    return text;
}

// ---- Colours ----

bool TryParseColor(std::u16string_view text, COLORREF& colour) {
    if (FindColorKeyword(text, colour)) return true;
    if (!text.empty() && text[0] == u'#') return ParseHexColor(text, colour);
    return ParseRgbColor(text, colour);
}

COLORREF ParseColor(std::u16string_view text) {
    COLORREF colour = kNoColorParsed;
    // The fallback has the same value as black, so a caller that must tell "black" from bad text
    // needs TryParseColor.
    return TryParseColor(text, colour) ? colour : kNoColorParsed;
}

COLORREF ParseColor(const WCHAR* text) {
    return ParseColor(text ? std::u16string_view(text) : std::u16string_view());
}

// ---- Border styles and shorthands ----

int ParseBorderStyle(std::u16string_view text) {
    return FindKeyword(KeywordSet::BorderStyle, text);
}

int ParseBorderStyle(const WCHAR* text) {
    return FindKeyword(KeywordSet::BorderStyle, text);
}

int ParseFourLengths(const WCHAR* text, int32_t sides[4]) {
    // No flag is passed, so bare numbers are pixels: "1 2" at 96 pixels per inch gives 15, 30, 15,
    // 30.
    return ParseFour(text, sides, [](std::u16string_view t) { return ParseLength(t); });
}

int ParseFourColors(const WCHAR* text, COLORREF sides[4]) {
    // Tokens end at spaces even inside parentheses, so an rgb colour must be written without
    // blanks here.
    return ParseFour(text, sides, [](std::u16string_view t) { return ParseColor(t); });
}

int ParseFourBorderStyles(const WCHAR* text, int32_t sides[4]) {
    // A token that is no style stores -1 for its side.
    return ParseFour(text, sides, [](std::u16string_view t) { return ParseBorderStyle(t); });
}

int ParseBorderShorthand(const WCHAR* text, int32_t* width, int32_t* style, COLORREF* colour) {
    const std::u16string_view all = text ? std::u16string_view(text) : std::u16string_view();
    bool haveWidth = false, haveStyle = false, haveColour = false;
    int stored = 0;
    size_t i = 0;
    while (i < all.size()) {
        while (i < all.size() && IsBorderSeparator(all[i]))
            ++i;
        if (i >= all.size()) break;
        // A token runs to the next separator, except that "rgb(...)" runs to its ')'.
        size_t end = i;
        bool inParens = false;
        // A '(' without its ')' makes the token run to the end of the text.
        while (end < all.size() && (inParens || !IsBorderSeparator(all[end]))) {
            if (all[end] == u'(')
                inParens = true;
            else if (all[end] == u')')
                inParens = false;
            ++end;
        }
        const std::u16string_view token = all.substr(i, end - i);
        i = end;

        COLORREF parsedColour = 0;
        int32_t parsedWidth = BorderWidthKeyword(token);
        // A negative length stays below 0, so it is not taken as a width; it is no colour either,
        // and the token is passed over.
        if (parsedWidth < 0 && LooksLikeNumber(token)) parsedWidth = ParseLength(token);
        const int parsedStyle = ParseBorderStyle(token);
        // Each token is tried as a style, then a width, then a colour, and the first match uses it
        // up. "2pt red" stores 40 and 0x000000FF and answers 2.
        if (parsedStyle >= 0) {
            // The first style wins. The flag, not the pointer, records it, so the part is counted
            // even when the caller passed null for it; width and colour work the same way.
            if (!haveStyle) {
                haveStyle = true;
                if (style) *style = parsedStyle;
                ++stored;
            }
        } else if (parsedWidth >= 0) {
            if (!haveWidth) {
                haveWidth = true;
                if (width) *width = parsedWidth;
                ++stored;
            }
        } else if (TryParseColor(token, parsedColour)) {
            if (!haveColour) {
                haveColour = true;
                if (colour) *colour = parsedColour;
                ++stored;
            }
        }
    }
    return stored;
}

bool IsWindowsNT() {
    return true;
}
