/*
 * Works out the formats of one layout element from its XML node and stores them on the element.
 * FoPropertyParser starts from the default records, lays the inherited values over them, applies
 * what the element kind implies and then the node's attributes, each step overwriting the one
 * before. Inherited values come from the containing layout element or, where there is none, from
 * PassedOn, which resolves the DOM ancestors. A Resolution carries the half-built records, flags,
 * spans and held strings through these steps, and nothing of it reaches the element's formats
 * before the end.
 */
#include "core/foundation/fopropertyparser.h"

#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/keywords.h"
#include "core/foundation/langcodes.h"
#include "core/foundation/namespaces.h"
#include "core/layout/chelement.h"
#include "core/layout/imageitems.h"
#include "core/layout/neighbours.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Text = std::u16string_view;

// Element kinds.
constexpr int kBasicLink = 6;
// The numbers must agree with the codes that FoCodeOfExact answers for element names, because the
// parser compares its result with them.
constexpr int kListBlock = 12;
constexpr int kListItem = 13;
constexpr int kListItemBody = 14;
constexpr int kListItemLabel = 15;
constexpr int kTableAndCaption = 16;
constexpr int kTable = 17;
constexpr int kTableCaption = 19;
constexpr int kTableBody = 22;
constexpr int kTableRow = 23;
constexpr int kTableCell = 24;
constexpr int kExternalGraphic = 28;
constexpr int kInlineContainer = 31;
constexpr int kBlock = 35;
constexpr int kBlockContainer = 36;
constexpr int kInternalGraphic = 58;

// The paragraph values an element takes from its parent: text alignment, the three
// indents, line height, the list distances, the list label style and position.
constexpr uint64_t kInheritedBlockMask = 0x1E00004F;

// What a block takes from its parent: the inherited character values (font, colour,
// case, decoration, language, white-space handling, leaders and rules) and, of the paragraph
// values, the alignment and the line height (its indents are its own: blocks nest).
// Backgrounds, pictures and form-field settings stay with the element that sets them.
constexpr uint64_t CharBits(std::initializer_list<int> values) {
    // The 1 is widened before the shift so that value numbers from 32 to 63 work too; CharBits({0,
    // 6}) gives 0x41.
    uint64_t bits = 0;
    for (int value : values)
        bits |= uint64_t(1) << value;
    return bits;
}
constexpr uint64_t kBlockInheritedCharMask =
    CharBits({kCharFontSize,        kCharBold,          kCharItalic,
              kCharDecoration,      kCharCase,          kCharColour,
              kCharFontFamily,      kCharLetterSpacing, kCharLineThrough,
              kCharLanguage,        kCharLinefeed,      kCharWhiteSpace,
              kCharLeaderOptimum,   kCharLeaderMinimum, kCharLeaderMaximum,
              kCharLeaderAlignment, kCharLeaderPattern, kCharLeaderPatternWidth,
              kCharRuleStyle,       kCharRuleThickness});
constexpr uint64_t kBlockInheritedBlockMask = CharBits({kBlockTextAlign, kBlockLineHeight});
// Bound of the loop that puts a block's uninherited character values back to their defaults. A
// value numbered at or above it would slip through with the parent's setting.
constexpr int kCharValueCount = 29;

// Font sizes are kept between 1 point and what a 16-bit twips size holds.
constexpr int32_t kMinFontSize = 20;
constexpr int32_t kMaxFontSize = 32767;
// Table spans are 1 to 256.
constexpr long kMaxSpan = 256;

int32_t Length(Text text) {
    return ParseLength(text);
}

// The leading decimal integer of a text (after blanks and a sign); false when none.
bool LeadingInteger(Text text, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    // The index moves past either sign, but only a minus is remembered.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    size_t start = i;
    value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Further digits are read but dropped once the value has nine, so it stays below
        // 1,000,000,000 and callers can multiply it in 64 bits: "12345678901" gives 123456789.
        if (value < 100000000) value = value * 10 + (text[i] - u'0');
        ++i;
    }
    // By now value is 0, so a default that the caller put there does not survive a failure.
    if (i == start) return false;
    if (negative) value = -value;
    return true;
}

// The number a text starts with (digits with an optional fraction, after blanks and a
// sign; independent of the locale); 0 when it starts with none.
double LeadingNumber(Text text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    double value = 0, scale = 1;
    bool fraction = false;
    for (; i < text.size(); ++i) {
        char16_t ch = text[i];
        // A second point ends the number: "1.5.2" reads as 1.5.
        if (ch == u'.' && !fraction) {
            fraction = true;
        } else if (ch >= u'0' && ch <= u'9') {
            if (fraction) {
                scale /= 10;
                value += (ch - u'0') * scale;
            } else if (value < 1e9) {
                value = value * 10 + (ch - u'0');
            }
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

bool Contains(Text text, Text word) {
    return text.find(word) != Text::npos;
}

// A table span: the decimal value, below 1 counted as 1, above 256 as 256; stored less 1.
BYTE SpanByte(Text text) {
    int64_t value = 1;
    // The failure test is needed as well as the range test's result: either way the span falls
    // back to 1. "3" is stored as 2, "0" as 0 and "300" as 255, the largest span that still fits
    // the byte.
    if (!LeadingInteger(text, value) || value < 1) value = 1;
    if (value > kMaxSpan) value = kMaxSpan;
    return BYTE(value - 1);
}

// font-size: a whole keyword, a percentage or a length; anything else (and a size that is
// not positive) leaves the inherited size.
void ApplyFontSize(Text text, int32_t inherited, CharProps& c) {
    // Twips, indexed by the keyword number 0 to 6, so the order must follow the keyword set.
    static const int32_t kKeywordSizes[] = {120, 160, 200, 240, 280, 360, 480};
    int32_t value;
    int keyword = FindKeyword(KeywordSet::FontSize, text);
    if (keyword >= 0 && keyword <= 6) {
        value = kKeywordSizes[keyword];
    } else if (keyword == 7 || keyword == 8) {
        // Keywords 7 and 8 are relative: 120 and 80 are resolved against the inherited size.
        value = PropValue::Resolve(BiasInt(keyword == 7 ? 120 : 80), inherited);
    } else if (Contains(text, u"%")) {
        int64_t percent;
        if (!LeadingInteger(text, percent) || percent <= 0) return;
        // At an inherited 240, "150%" gives 360. The product is formed in 64 bits and capped
        // before the cast, so a huge percentage cannot overflow. A fraction of a percent is lost
        // in LeadingInteger.
        value = int32_t(std::min<int64_t>(int64_t(inherited) * percent / 100, kMaxFontSize));
    } else {
        value = Length(text);
    }
    if (value <= 0) return;
    // A positive size below 20 twips is raised to 20, whereas zero and negative sizes have already
    // left without storing anything.
    c.Put(kCharFontSize, std::clamp(value, kMinFontSize, kMaxFontSize));
}

} // namespace

// line-height: a factor in percent (high 16 bits) and a fixed height in twips (low 16).
void ApplyLineHeight(std::u16string_view text, BlockProps& p) {
    // Nothing is stored, so the value already merged from the parent stays.
    if (text == u"inherit") return;
    // These starting values are what "normal" stores: factor 100 and no fixed height, 0x00640000.
    int64_t fixed = 0, factor = 100;
    if (text != u"normal") {
        bool unit = false;
        int32_t length = ParseLength(text, &unit);
        if (unit) {
            if (length < 0) return;
            // A fixed height leaves the factor at 100, so a length of 240 twips is stored as
            // 0x006400F0.
            fixed = std::min<int64_t>(length, 0x7FFF);
        } else if (Contains(text, u"%")) {
            if (!LeadingInteger(text, factor) || factor <= 0) return;
        } else {
            // A plain number x, 0.5 < x < 500, is a factor of x.
            double x = LeadingNumber(text);
            // "1.5" gives 150. A number outside the range, or text with no number, keeps 100.
            if (x > 0.5 && x < 500) factor = int64_t(x * 100);
        }
    }
    // Each half must fit 16 bits, or the factor would lose its top bits in the shift. The packing
    // is done unsigned because a factor above 0x7FFF reaches the sign bit.
    factor = std::clamp<int64_t>(factor, 1, 0xFFFF);
    p.Put(kBlockLineHeight, int32_t(uint32_t(factor) << 16 | (uint32_t(fixed) & 0xFFFF)));
}

namespace {

// The border shorthand of one side (or all four for side -1).
void ApplyBorder(Text text, int side, BlockProps& p) {
    // -1 marks a part as not given. A part still at -1 after the parse is not stored, so the side
    // keeps the value it had.
    int32_t width = -1, style = -1;
    COLORREF colour = COLORREF(-1);
    std::u16string copy(text);
    ParseBorderShorthand(copy.c_str(), &width, &style, &colour);
    // Sides count 0 left, 1 top, 2 right, 3 bottom, the order in which the record's border values
    // follow each other.
    for (int s = 0; s < 4; ++s) {
        if (side >= 0 && s != side) continue;
        if (width != -1) p.Put(kBlockBorderWidthLeft + s, width);
        if (style != -1) p.Put(kBlockBorderStyleLeft + s, style);
        if (colour != COLORREF(-1)) p.Put(kBlockBorderColourLeft + s, int32_t(colour));
    }
}

// Four values {top, right, bottom, left} stored as left, top, right, bottom from `first`.
void PutLeftTopRightBottom(BlockProps& p, int first, const int32_t sides[4]) {
    // Given {10, 20, 30, 40}, the four slots receive 40, 10, 20, 30.
    p.Put(first, sides[3]);
    p.Put(first + 1, sides[0]);
    p.Put(first + 2, sides[1]);
    p.Put(first + 3, sides[2]);
}

// Strings named by raw handle in the records are held here until the records are stored.
struct HeldStrings {
    std::vector<STRHANDLE> held;
    // Returns the bare index that goes into a record value. The index owns nothing, so the entry
    // in held must outlive the storing of that record.
    int32_t Hold(Text text) {
        std::u16string copy(text);
        held.emplace_back(copy.c_str());
        return int32_t(held.back().Index());
    }
};

// The working state for resolving one node. PassedOn uses it without a layout item, so code that
// works on it must allow for a null item and parent. Both users initialise the first eight members
// by position, so a new member belongs after strings. The spans are stored less 1, so 0 means a
// span of one.
struct Resolution {
    CHELEMENT* item;
    DOC* doc;
    IXMLDOMNode* node;
    int kind;
    CHELEMENT* parent;
    CharProps c;
    BlockProps p;
    HeldStrings strings;
    DWORD setFlags = 0;
    DWORD clearFlags = 0;
    BYTE columnSpan = 0;
    BYTE rowSpan = 0;
    int32_t inheritedSize = 240; // the font size before the element's own attributes
};

// Writes one attribute into the half-built records or flags. Attributes arrive in the order they
// are visited and the last writer of a slot wins, for shorthands and single sides alike. Text that
// a case does not recognise often stores nothing, which leaves the inherited or default value in
// place.
void ApplyAttribute(Resolution& r, int code, Text name, Text text) {
    CharProps& c = r.c;
    BlockProps& p = r.p;
    // Keeps each bit in one of the two masks at most. The parser sets first and clears afterwards,
    // so a bit left in both would end up cleared.
    auto setFlag = [&](DWORD bits, bool on) {
        if (on) {
            r.setFlags |= bits;
            r.clearFlags &= ~bits;
        } else {
            r.clearFlags |= bits;
            r.setFlags &= ~bits;
        }
    };
    int32_t sides[4];
    COLORREF colours[4];
    switch (code) {
    case 8: { // background-color
        COLORREF colour = ParseColor(text);
        // Stored in both records, so the paragraph and its characters carry the same background.
        p.Put(kBlockBackground, int32_t(colour));
        c.Put(kCharBackground, int32_t(colour));
        break;
    }
    case 14: { // baseline-shift
        int index = FindKeyword(KeywordSet::BaselineShift, text);
        if (index >= 0) c.Put(kCharBaselineShift, index);
        break;
    }
    case 17:
        ApplyBorder(text, -1, p);
        break;
    case 36:
        ApplyBorder(text, 0, p);
        break;
    case 51:
        ApplyBorder(text, 1, p);
        break;
    case 40:
        ApplyBorder(text, 2, p);
        break;
    case 26:
        ApplyBorder(text, 3, p);
        break;
    case 55: { // border-width
        std::u16string copy(text);
        ParseFourLengths(copy.c_str(), sides);
        PutLeftTopRightBottom(p, kBlockBorderWidthLeft, sides);
        break;
    }
    case 31: { // border-color
        std::u16string copy(text);
        ParseFourColors(copy.c_str(), colours);
        for (int i = 0; i < 4; ++i)
            sides[i] = int32_t(colours[i]);
        PutLeftTopRightBottom(p, kBlockBorderColourLeft, sides);
        break;
    }
    case 50: { // border-style
        std::u16string copy(text);
        ParseFourBorderStyles(copy.c_str(), sides);
        PutLeftTopRightBottom(p, kBlockBorderStyleLeft, sides);
        break;
    }
    // From here on pairs of codes share a slot: 39 and 49 both store a length in slot 13, and the
    // one met later replaces the other.
    case 39:
    case 49:
        p.Put(13, Length(text));
        break;
    case 54:
    case 25:
        p.Put(14, Length(text));
        break;
    case 43:
    case 35:
        p.Put(15, Length(text));
        break;
    case 29:
    case 21:
        p.Put(16, Length(text));
        break;
    case 37:
    case 46:
        p.Put(17, int32_t(ParseColor(text)));
        break;
    case 52:
    case 22:
        p.Put(18, int32_t(ParseColor(text)));
        break;
    case 41:
    case 32:
        p.Put(19, int32_t(ParseColor(text)));
        break;
    case 27:
    case 18:
        p.Put(20, int32_t(ParseColor(text)));
        break;
    case 38:
    case 48:
        p.Put(21, ParseBorderStyle(text));
        break;
    case 53:
    case 24:
        p.Put(22, ParseBorderStyle(text));
        break;
    case 42:
    case 34:
        p.Put(23, ParseBorderStyle(text));
        break;
    case 28:
    case 20:
        p.Put(24, ParseBorderStyle(text));
        break;
    case 156: { // padding
        std::u16string copy(text);
        ParseFourLengths(copy.c_str(), sides);
        PutLeftTopRightBottom(p, kBlockPaddingLeft, sides);
        break;
    }
    case 161:
    case 163:
        p.Put(9, Length(text));
        break;
    case 164:
    case 158:
        p.Put(10, Length(text));
        break;
    case 162:
    case 160:
        p.Put(11, Length(text));
        break;
    case 159:
    case 157:
        p.Put(12, Length(text));
        break;
    case 136: { // margin: left, right, top, bottom
        std::u16string copy(text);
        ParseFourLengths(copy.c_str(), sides);
        // The margin slots run in an order of their own, so PutLeftTopRightBottom does not fit:
        // {10, 20, 30, 40} puts 40 in slot 33, 20 in 34, 10 in 35 and 30 in 36.
        p.Put(33, sides[3]);
        p.Put(34, sides[1]);
        p.Put(35, sides[0]);
        p.Put(36, sides[2]);
        break;
    }
    case 138:
        p.Put(33, Length(text));
        break;
    case 139:
        p.Put(34, Length(text));
        break;
    case 140:
    case 202:
        p.Put(35, Length(text));
        break;
    case 137:
    case 201:
        p.Put(36, Length(text));
        break;
    case 212:
        p.Put(kBlockStartIndent, Length(text));
        break;
    case 85:
        p.Put(kBlockEndIndent, Length(text));
        break;
    case 129:
        p.Put(29, Length(text));
        break;
    case 190:
        p.Put(30, Length(text));
        break;
    case 232:
        p.Put(31, Length(text));
        break;
    case 56:
        p.Put(32, Length(text));
        break;
    case 179:
        p.Put(kBlockLabelDistance, Length(text));
        break;
    case 180:
        p.Put(kBlockLabelSeparation, Length(text));
        break;
    case 224: // text-align
        // Words outside these six store nothing, so the inherited alignment stays.
        if (text == u"start" || text == u"left")
            p.Put(kBlockTextAlign, 0);
        else if (text == u"center")
            p.Put(kBlockTextAlign, 1);
        else if (text == u"end" || text == u"right")
            p.Put(kBlockTextAlign, 2);
        else if (text == u"justify")
            p.Put(kBlockTextAlign, 3);
        break;
    case 133:
        ApplyLineHeight(text, p);
        break;
    case 80: { // display, a form expression
        // The attribute's literal text is not used here; the value comes from evaluating the
        // node's expression against the document.
        std::u16string value = EvaluateAttributeExpression(r.doc, r.node, 80);
        p.Put(kBlockPrintVisibility, FindKeyword(KeywordSet::PrintVisibility, value));
        break;
    }
    case 81: // display-align
        if (r.kind == kTableCell || r.kind == kBlockContainer || r.kind == kInlineContainer) {
            int index = FindKeyword(KeywordSet::DisplayAlign, text);
            // Only keywords 2 and 3 are stored; any other result leaves the value as it was.
            if (index == 2 || index == 3) p.Put(kBlockDisplayAlign, index);
        }
        break;
    case 155:
        p.Put(kBlockOverflow, FindKeyword(KeywordSet::Overflow, text));
        break;
    case 58: // break-before
        // An even or odd page is a new page too; pagination adds the blank page between.
        if (text == u"page" || text == u"even-page" || text == u"odd-page")
            setFlag(kItemPageBreak, true);
        break;
    case 65:
        c.Put(kCharColour, int32_t(ParseColor(text)));
        break;
    case 70:
    case 243:
        c.Put(kCharContentWidth, Length(text));
        break;
    case 73: // content-width: a picture's width (its height follows its proportions)
        // A percentage is skipped, and so is the attribute on any element but an external graphic.
        if (r.kind == kExternalGraphic && !IsPercentValue(Length(text)))
            c.Put(kCharContentWidth, Length(text));
        break;
    case 71:
    case 104:
        c.Put(kCharContentHeight, Length(text));
        setFlag(kItemFixedHeight, true);
        break;
    case 91:
        c.Put(kCharFontFamily, r.strings.Hold(text));
        break;
    case 93:
        // Percentages refer to the size from before the element's own attributes, not to the one
        // now in c, so the result does not depend on what was applied earlier.
        ApplyFontSize(text, r.inheritedSize, c);
        break;
    case 95:
        if (text == u"normal") c.Put(kCharItalic, 0);
        if (text == u"italic") c.Put(kCharItalic, 1);
        break;
    case 96:
        if (text == u"normal") c.Put(kCharCase, 0);
        // Small capitals are a case of their own: lower-case letters print as smaller
        // capitals (not in lower case, as the text-transform value 1 prints them).
        if (text == u"small-caps") c.Put(kCharCase, kCaseSmallCaps);
        break;
    case 97: // font-weight: 100 to 500 and the light words are normal, 600 to 900 bold
        if (text == u"normal" || text == u"400" || text == u"500")
            c.Put(kCharBold, 0);
        else if (InWeightString(kBoldWeights, text))
            c.Put(kCharBold, 1);
        else if (InWeightString(kLightWeights, text))
            c.Put(kCharBold, 0);
        break;
    case 120:
    case 251:
    case 252:
        // Replaces the inherited language that FoPropertyParser put in the record before reading
        // the attributes.
        c.Put(kCharLanguage, int32_t(LanguageCodeToLangId(text)));
        break;
    case 122:
        c.Put(kCharLeaderAlignment, FindKeyword(KeywordSet::LeaderAlignment, text));
        break;
    case 123: { // leader-length and its dotted components
        // The dotted forms share one code, so the suffix of the name picks the slot:
        // "leader-length.minimum" goes to the minimum. No suffix, or any other, means the optimum.
        int slot = kCharLeaderOptimum;
        size_t dot = name.find(u'.');
        if (dot != Text::npos) {
            Text part = name.substr(dot + 1);
            if (part == u"minimum")
                slot = kCharLeaderMinimum;
            else if (part == u"maximum")
                slot = kCharLeaderMaximum;
        }
        c.Put(slot, ParseLengthOrPercent(text));
        break;
    }
    case 125:
        c.Put(kCharLeaderOptimum, ParseLengthOrPercent(text));
        break;
    case 124:
        c.Put(kCharLeaderMinimum, ParseLengthOrPercent(text));
        break;
    case 126:
        c.Put(kCharLeaderMaximum, ParseLengthOrPercent(text));
        break;
    case 127:
        c.Put(kCharLeaderPattern, FindKeyword(KeywordSet::LeaderPattern, text));
        break;
    case 128:
        c.Put(kCharLeaderPatternWidth, text == u"use-font-metrics" ? 0 : Length(text));
        break;
    case 132: {
        int index = FindKeyword(KeywordSet::Linefeed, text);
        // Indexes 4 and -1 store nothing, so the inherited setting stays; white space below does
        // the same with 5 and -1.
        if (index != 4 && index != -1) c.Put(kCharLinefeed, index);
        break;
    }
    case 241: {
        int index = FindKeyword(KeywordSet::WhiteSpace, text);
        if (index != 5 && index != -1) c.Put(kCharWhiteSpace, index);
        break;
    }
    case 240: // white-space-collapse
        // The parser has already copied the parent's setting into the masks, and setFlag moves the
        // bit to the other mask where the attribute disagrees. Without a parent item, "inherit"
        // changes nothing.
        if (text == u"true")
            setFlag(kItemCollapseSpaces, true);
        else if (text == u"false")
            setFlag(kItemCollapseSpaces, false);
        else if (text == u"inherit" && r.parent != nullptr)
            setFlag(kItemCollapseSpaces, r.parent->TestFlags(kItemCollapseSpaces) != 0);
        break;
    case 151:
        r.columnSpan = SpanByte(text);
        break;
    case 152:
        r.rowSpan = SpanByte(text);
        break;
    case 192:
        c.Put(kCharRuleStyle, FindKeyword(KeywordSet::RuleStyle, text));
        break;
    case 193:
        c.Put(kCharRuleThickness, Length(text));
        break;
    case 211:
        c.Put(kCharImageSource, r.strings.Hold(text));
        break;
    case 217:
        // The presence of the attribute decides; its text is not looked at. The field kinds
        // further down work the same way.
        c.Put(kCharClickAction, 3);
        break;
    case 227: // text-decoration
        // "none" counts only as the whole text. The other words are searched for, and since
        // "underline" is also found inside "no-underline", each hit needs a second test:
        // "no-underline line-through" stores decoration 0 and line-through 1.
        if (text == u"none") {
            c.Put(kCharLineThrough, 0);
            c.Put(kCharDecoration, 0);
            break;
        }
        if (Contains(text, u"underline"))
            c.Put(kCharDecoration, Contains(text, u"no-underline") ? 0 : 1);
        if (Contains(text, u"line-through")) {
            c.Put(kCharLineThrough, 1);
            if (Contains(text, u"no-line-through")) c.Put(kCharLineThrough, 0);
        }
        break;
    case 231: // text-transform
        // Shares its slot with small capitals (code 96), so an element with both attributes keeps
        // the one visited last.
        if (text == u"capitalize" || text == u"uppercase")
            c.Put(kCharCase, 2);
        else if (text == u"lowercase")
            c.Put(kCharCase, 1);
        else if (text == u"stars")
            c.Put(kCharCase, 3);
        else if (text == u"firstupper")
            c.Put(kCharCase, 4);
        break;
    case 254:
        c.Put(kCharFieldKind, 2);
        break;
    case 260:
    case 263: {
        c.Put(kCharFieldKind, code == 260 ? 1 : 5);
        // The field gets a font of its own, which replaces any font family applied before it. Off
        // Windows NT the node's "character" attribute is consulted: 160 and 215 keep the current
        // font, while any other value, a missing attribute or a failed call gives Wingdings.
        if (IsWindowsNT()) {
            c.Put(kCharFontFamily, r.strings.Hold(u"Lucida Sans Unicode"));
        } else {
            IXMLDOMElementPtr element(r.node);
            _variant_t value;
            std::u16string character;
            if (element && XmlCall(element, element->getAttribute(_bstr_t(u"character"), &value)) &&
                value.vt == VT_BSTR && value.bstrVal != nullptr)
                character = value.bstrVal;
            if (character != u"160" && character != u"215")
                c.Put(kCharFontFamily, r.strings.Hold(u"Wingdings"));
        }
        break;
    }
    case 268:
        c.Put(kCharFieldKind, 3);
        break;
    case 269:
        c.Put(kCharFieldKind, 4);
        break;
    case 270:
        c.Put(kCharFieldKind, 6);
        break;
    case 285:
        c.Put(kCharFieldKind, 7);
        break;
    case 300:
        c.Put(kCharFieldKind, 8);
        break;
    case 303:
        c.Put(kCharFieldKind, 9);
        break;
    case 258: {
        // Closes up the keyword numbers: 0 to 4 stay, 5 becomes 4 and 6 becomes 5, so keywords 4
        // and 5 mean the same. Unknown text is stored as 6.
        int index = FindKeyword(KeywordSet::ExternalSource, text);
        if (index < 0)
            index = 6;
        else if (index > 4)
            index -= 1;
        c.Put(kCharExternalSource, index);
        break;
    }
    case 280: {
        int index = FindKeyword(KeywordSet::ClickAction, text);
        // Unknown text is stored as 2, not ignored.
        c.Put(kCharClickAction, index < 0 ? 2 : index);
        break;
    }
    case 301:
        c.Put(kCharHelpText, r.strings.Hold(text));
        break;
    default:
        break;
    }
}

// The picture item of an external or internal graphic: the one after the element start,
// made when there is none of the class.
CHIMAGE* PictureItem(CHELEMENT* item, DOC* doc, ItemClass cls) {
    // Looking at the next item first lets an element be parsed again without gaining a second
    // picture. The result is of the class asked for, which the inline caller's downcast relies on.
    CHAROVERIDE* after = item->Next();
    if (after != nullptr && after->Class() == cls) return static_cast<CHIMAGE*>(after);
    if (cls == ItemClass::ImageInline)
        return new (AllocItem<CHIMAGEINLINE>(doc)) CHIMAGEINLINE(item);
    return new (AllocItem<CHIMAGE>(doc)) CHIMAGE(item);
}

void MarkStructural(CHELEMENT* item, Resolution& r) {
    r.setFlags |= kItemStructural;
    // The end item is marked at once, while the start item gets its bit with the other flags when
    // the parser finishes.
    if (item->End() != nullptr) item->End()->SetFlags(kItemStructural);
}

// The default record of a format class, fetched once.
template <class Props, class Ref> const Props& DefaultRecord() {
    // One static per template instance, shared by every caller: copy it into a working record and
    // do not change it.
    static const Props record = [] {
        Ref ref;
        ref.SetDefault();
        Props fetched;
        ref.Fetch(fetched);
        return fetched;
    }();
    return record;
}

const CharProps& CharDefaults() {
    return DefaultRecord<CharProps, CharPropRef>();
}

const BlockProps& BlockDefaults() {
    return DefaultRecord<BlockProps, BlockPropRef>();
}

// The formats that an XSL-FO element without a layout item passes on to its content:
// fo:root and fo:page-sequence, above the flows and static contents that start the item
// chains. They are resolved from their own attributes over what their ancestors pass on,
// as an element's formats are; false for a node that is no XSL-FO or form element.
bool PassedOn(IXMLDOMNode* node, DOC* doc, CharProps& c, BlockProps& p, HeldStrings& strings) {
    // This test also ends the climb: the recursion goes up until it meets a node that is not an
    // XSL-FO or form element.
    if (NodeType(node) != NODE_ELEMENT || !IsFoOrFormNamespace(node)) return false;
    Resolution a{nullptr, doc, node, FoCodeOfExact(NodeName(node)), nullptr, {}, {}, {}};
    a.c.InitFrom(CharDefaults());
    a.p.CopyFrom(BlockDefaults());
    CharProps outerChar;
    BlockProps outerBlock;
    // The ancestors are resolved first, so values build up from the outermost element inwards.
    // Character values pass on whole; paragraph values are cut to the inherited ones, and the rest
    // stay at the defaults.
    if (PassedOn(ParentNode(node), doc, outerChar, outerBlock, strings)) {
        a.c.InitFrom(outerChar);
        outerBlock.AndMask(kInheritedBlockMask);
        a.p.Merge(outerBlock);
    }
    // Taken before the attributes are read, so that a percentage font size on this node refers to
    // its ancestors' size.
    a.inheritedSize = a.c.IsSet(kCharFontSize) ? a.c.values[kCharFontSize] : 240;
    ForEachAttribute(node, [&](Text nameText, Text text) {
        const int code = FoCodeOf(nameText);
        if (code >= 0) ApplyAttribute(a, code, nameText, text);
        return true;
    });
    // The records handed out name strings by bare index and a is destroyed on return, so its
    // handles move to the caller's holder.
    for (STRHANDLE& held : a.strings.held)
        strings.held.push_back(std::move(held));
    // Only the two records go out. Flags and spans that the attributes left in a are dropped, so a
    // page break set here does not reach the content.
    c.InitFrom(a.c);
    p.CopyFrom(a.p);
    return true;
}

} // namespace

bool FoPropertyParser(CHELEMENT* item, DOC* doc) {
    if (item == nullptr) return false;
    Resolution r{item, doc, item->node_.GetInterfacePtr(), -1, nullptr, {}, {}, {}};
    const std::u16string nodeName = r.node != nullptr ? NodeName(r.node) : std::u16string();
    // Without a node the kind is -1, which matches no case below, and the element keeps inherited
    // and default formats.
    r.kind = nodeName.empty() ? -1 : FoCodeOfExact(Text(nodeName));
    item->kind_ = int16_t(r.kind);

    // The records are built here and interned once at the end.
    const CharProps& kCharDefaults = CharDefaults();
    r.c.InitFrom(kCharDefaults);
    r.p.CopyFrom(BlockDefaults());
    // Attributes set these two bits, but the absence of an attribute does not clear them. Clearing
    // them first keeps a removed attribute from leaving its effect behind when the element is
    // parsed again.
    item->ClearFlags(kItemPageBreak | kItemFixedHeight);

    int32_t language = 0;
    r.parent = item->ContainingElement();
    // An element that names itself as its container must not inherit from itself; it is treated as
    // having no parent.
    if (r.parent == item) r.parent = nullptr;
    CharProps parentChar;
    BlockProps parentBlock;
    bool inherits = false;
    if (r.parent != nullptr) {
        r.parent->GetCharFormat(parentChar, doc);
        r.parent->BlockFormat(parentBlock, doc);
        inherits = true;
    } else if (r.node != nullptr) {
        // With no containing item the DOM is followed instead. The strings go to r, which lives
        // until the records are stored.
        inherits = PassedOn(ParentNode(r.node), doc, parentChar, parentBlock, r.strings);
    }
    if (inherits) {
        language = parentChar.Get(kCharLanguage);
        r.c.InitFrom(parentChar);
        // Blocks take less than other kinds. Under a parent with a start indent, a list item
        // begins with that indent, while a block begins with the default one and the parent's
        // alignment and line height.
        if (r.kind == kBlock) {
            // XSL-FO blocks inherit like every other element (from fo:root, fo:page-sequence,
            // fo:flow and enclosing blocks alike), the values above only.
            for (int i = 0; i < kCharValueCount; ++i)
                if (!((kBlockInheritedCharMask >> i) & 1)) r.c.Put(i, kCharDefaults.Get(i));
            parentBlock.AndMask(kBlockInheritedBlockMask);
        } else {
            parentBlock.AndMask(kInheritedBlockMask);
        }
        // r.p holds the defaults at this point, so paragraph values masked out of parentBlock stay
        // at their defaults.
        r.p.Merge(parentBlock);
    }
    if (r.parent != nullptr) {
        item->ClearFlags(kItemInherited);
        // SetFlags only adds bits, hence the clearing just before; otherwise a bit the parent has
        // since lost would stay on the child.
        item->SetFlags(r.parent->TestFlags(kItemInherited));
        // White-space collapsing is inherited; the element's own attribute overrides it.
        if (r.parent->TestFlags(kItemCollapseSpaces))
            r.setFlags |= kItemCollapseSpaces;
        else
            r.clearFlags |= kItemCollapseSpaces;
    }
    // Fixed before any attribute is applied. 240 twips, 12 points, stands in when no size is set.
    r.inheritedSize = r.c.IsSet(kCharFontSize) ? r.c.values[kCharFontSize] : 240;
    // Stored for each element, as 0 when nothing is inherited, and before the attributes so that a
    // language attribute can replace it.
    r.c.Put(kCharLanguage, language);

    // Effects of the element kind come before the attributes, so an attribute that writes the same
    // value wins.
    switch (r.kind) {
    case kBasicLink:
        r.setFlags |= kItemLink;
        break;
    case kListBlock:
    case kListItemBody:
    case kListItemLabel:
        r.setFlags |= 0x800008;
        break;
    case kListItem:
        // The list and table values share 0x800008; a list item adds 0x100, a row 0x80 and a cell
        // 0x40.
        r.setFlags |= 0x800108;
        break;
    case kTableAndCaption:
    case kTable:
    case kTableCaption:
    case kBlock:
    case kBlockContainer:
        r.setFlags |= kItemBlockLevel;
        break;
    case kTableBody:
        r.setFlags |= 0x800008;
        if (item->End() != nullptr) item->End()->SetFlags(kItemStructural);
        break;
    case kTableRow:
        r.setFlags |= 0x800088;
        if (item->End() != nullptr) item->End()->SetFlags(kItemStructural | kItemRowEnd);
        // Character values are inherited whole here, so without these resets a width or height
        // given on an enclosing table would apply to the row as well. The row's own attributes are
        // still to come.
        r.c.Put(kCharContentWidth, 0);
        r.c.Put(kCharContentHeight, 0);
        break;
    case kTableCell:
        r.setFlags |= 0x800048;
        if (item->End() != nullptr) item->End()->SetFlags(kItemStructural);
        break;
    case kExternalGraphic: {
        CHIMAGE* picture = PictureItem(item, doc, ItemClass::Image);
        IXMLDOMElementPtr element(r.node);
        _variant_t src;
        std::u16string source;
        if (element && XmlCall(element, element->getAttribute(_bstr_t(u"src"), &src)) &&
            src.vt == VT_BSTR && src.bstrVal != nullptr)
            source = src.bstrVal;
        // A missing src or a failed call gives an empty source, which also replaces the source of
        // a reused picture item.
        picture->SetSource(source);
        r.c.Put(kCharContentHeight, 0);
        MarkStructural(item, r);
        break;
    }
    case kInternalGraphic: {
        auto* picture = static_cast<CHIMAGEINLINE*>(PictureItem(item, doc, ItemClass::ImageInline));
        // The item may be left from an earlier parse, so its cache is reset each time.
        picture->ResetCache();
        r.c.Put(kCharContentHeight, 0);
        MarkStructural(item, r);
        break;
    }
    default:
        break;
    }

    const bool listPart = r.kind == kListItemBody || r.kind == kListItemLabel;
    ForEachAttribute(r.node, [&](Text nameText, Text text) {
        int code = FoCodeOf(nameText);
        if (code < 0) return true;
        // List labels and bodies take nothing but their two indents from their attributes.
        // "body-start()" and "label-end()" are not lengths and are skipped, which leaves the
        // inherited indent.
        if (listPart) {
            if (code == 212 && text != u"body-start()") r.p.Put(kBlockStartIndent, Length(text));
            if (code == 85 && text != u"label-end()") r.p.Put(kBlockEndIndent, Length(text));
            return true;
        }
        ApplyAttribute(r, code, nameText, text);
        return true;
    });

    // The records must be stored while r is alive, because its held strings back the indexes
    // inside them.
    item->blockFormat_.SetRecord(r.p);
    item->charFormat_.SetRecord(r.c);
    item->columnSpan_ = r.columnSpan;
    item->rowSpan_ = r.rowSpan;
    item->SetFlags(r.setFlags);
    // Clearing comes after setting, so clearFlags has the last word. The stale mark goes last,
    // once both records are in place.
    item->ClearFlags(r.clearFlags | kItemFormatsStale);
    return true;
}
