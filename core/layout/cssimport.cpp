// The CSS import adapter: Cascor reports selectors, properties and values; each property
// is stored by its handler into the current rules' formats once all its values are in.
#include "core/layout/cssimport.h"

#include "core/document/cssrules.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/fopropertyparser.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/keywords.h"
#include "core/foundation/uitext.h"
#include "core/foundation/url.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"
#include "core/layout/pluginlist.h"
#include "platform/win32/module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

constexpr int kKindNumber = CSS_NUMBER;
constexpr int kKindLength = CSS_LENGTH;
constexpr int kKindIdent = CSS_IDENT;
constexpr int kKindPercentage = CSS_PERCENTAGE;
// Application event asking the host whether a style sheet may be loaded.
constexpr LONG kEventLoadStyleSheet = 22;
// The parser library exports its entry under this decorated C++ name, which spells out the
// parameter and result types. GetProcAddress needs it letter for letter: if the signature changes
// on one side only, the lookup finds nothing and ImportCssStyleSheet answers kParserMissing.
constexpr char kImportEntry[] = "?cssImport@@YA?AW4FILEERROR@@PAVcssImporter@@@Z";
// ImportCss's answer when the parser cannot be reached.
constexpr int kParserMissing = -1;

// Each byte becomes the character of the same value (byte 0xE9 becomes U+00E9), so no encoding is
// interpreted. Null gives the empty text, which lets AddValue pass on whatever pointer the parser
// reports.
std::u16string Widen(const char* text) {
    std::u16string out;
    if (text == nullptr) return out;
    for (const char* p = text; *p; ++p)
        out.push_back(char16_t(static_cast<unsigned char>(*p)));
    return out;
}

// The reverse of Widen for characters below 0x100. A character beyond that has no byte of its own
// and becomes a question mark, so the length in characters stays the same.
std::string Narrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c < 0x100 ? char(c) : '?');
    return out;
}

bool IsLengthKind(int kind) {
    return kind == kKindNumber || kind == kKindLength;
}

// A length of a declaration in twips. Refused (false): a text whose number is beyond
// what the length parser answers (it reads as 0 then), a magnitude beyond kCssMaxLength,
// and a negative length where none is allowed.
bool CssLength(const std::u16string& text, bool allowNegative, int32_t& out) {
    // The answer 0 is ambiguous, so the number is read a second time with strtod. "0" and "0.4"
    // pass as a true zero or one rounded away, a text without a leading number passes as 0, but a
    // 0 answered for "99999999999" is refused.
    const int32_t value = ParseLength(text);
    if (value == 0) {
        const std::string narrow = Narrow(text);
        char* end = nullptr;
        const double number = std::strtod(narrow.c_str(), &end);
        if (end != narrow.c_str() && (std::isnan(number) || std::fabs(number) >= 1.0))
            return false; // a real number that did not survive parsing: out of range
    }
    // out is written only on success. Callers such as LetterSpacing rely on their own starting
    // value staying in place after a refusal.
    if (value > kCssMaxLength || value < -kCssMaxLength) return false;
    if (value < 0 && !allowNegative) return false;
    out = value;
    return true;
}

// The text's leading integer (sign allowed); false when there is none.
bool LeadingInteger(const std::u16string& text, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    int64_t value = 0;
    // The value is held at 2 to the power 40, so that a long run of digits cannot overflow. That
    // is far above kCssMaxPercent, so FontSize still refuses such a number.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t(1) << 40);
    out = negative ? -value : value;
    return true;
}

using Handler = void (*)(cssMImporter&);

// C and P reach the formats of the rule being written. Rule() is set only while ApplyPending runs
// a handler and is null at other times, so they may be called from handlers alone.
CharProps& C(cssMImporter& in) {
    return in.Rule()->charFormat;
}
BlockProps& P(cssMImporter& in) {
    return in.Rule()->blockFormat;
}

// ----- character handlers

void Color(cssMImporter& in) {
    C(in).Put(kCharColour, int32_t(ParseColor(in.Text())));
}

void FontSize(cssMImporter& in) {
    // Twips, 20 to the point: the first keyword gives 120, or 6 points, and the last 480, or 24
    // points.
    static const int32_t kKeywordSizes[] = {120, 160, 200, 240, 280, 360, 480};
    const int kind = in.Kind();
    int32_t value = 0;
    if (IsLengthKind(kind)) {
        // CssLength lets zero through, so the size is tested again here: a font size has to be
        // above zero and within kCssMaxFontSize.
        if (!CssLength(in.Text(), false, value) || value <= 0 || value > kCssMaxFontSize) return;
    } else if (kind == kKindIdent) {
        const int keyword = FindKeyword(KeywordSet::FontSize, in.Text());
        if (keyword < 0) return; // no font-size keyword: nothing stored
        // Keywords 0 to 6 are absolute sizes from the table. The two after them are relative, 120
        // and 80 percent, and are stored through BiasInt just like a written percentage, so that
        // CHELEMENT::ResolveFormat can resolve them against the parent's size.
        value = keyword <= 6 ? kKeywordSizes[keyword] : BiasInt(keyword == 7 ? 120 : 80);
    } else if (kind == kKindPercentage) {
        int64_t percent = 0;
        if (!LeadingInteger(in.Text(), percent) || percent <= 0 || percent > kCssMaxPercent) return;
        value = BiasInt(int32_t(percent));
    } else {
        return;
    }
    C(in).Put(kCharFontSize, value);
}

void FontWeight(cssMImporter& in) {
    const std::u16string& text = in.Text();
    // normal, lighter and 100 to 500 are normal; bold, bolder and 600 to 900 bold.
    if (text == u"normal" || InWeightString(kLightWeights, text) || text == u"400" ||
        text == u"500")
        C(in).Put(kCharBold, 0);
    else if (InWeightString(kCssWeights, text))
        C(in).Put(kCharBold, 1);
}

void FontStyle(cssMImporter& in) {
    if (in.Text() == u"normal") C(in).Put(kCharItalic, 0);
    if (in.Text() == u"italic") C(in).Put(kCharItalic, 1);
}

void FontVariant(cssMImporter& in) {
    if (in.Text() == u"small-caps") C(in).Put(kCharCase, 1);
}

void Accept(cssMImporter&) {}

void FontFamily(cssMImporter& in) {
    std::u16string joined;
    // An unquoted name of several words arrives as several values and is joined again with spaces:
    // Times, New, Roman becomes "Times New Roman".
    for (int i = 0; i < in.ValueCount(); ++i) {
        if (i) joined += u' ';
        joined += in.TextAt(i);
    }
    // The record keeps the family text through its own handle, while the character format holds
    // only the index. The handle has to be set first, since the index is taken from it.
    in.Rule()->family.FromText(joined.c_str());
    C(in).Put(kCharFontFamily, int32_t(in.Rule()->family.Index()));
}

void LetterSpacing(cssMImporter& in) {
    int32_t value = 0;
    // For "normal" the length test is skipped and the starting 0 is stored. A refused length
    // stores nothing.
    if (in.Text() == u"normal" || CssLength(in.Text(), true, value))
        C(in).Put(kCharLetterSpacing, value);
}

void TextDecoration(cssMImporter& in) {
    const int index = FindKeyword(KeywordSet::TextDecoration, in.Text());
    if (index >= 0 && index <= 4) C(in).Put(kCharDecoration, index);
}

void TextTransform(cssMImporter& in) {
    // Indexed by the keyword's place in its set. The result goes to the same slot that FontVariant
    // writes for small-caps, so of the two properties the one declared later in a rule wins.
    static const int32_t kCase[] = {2, 2, 1, 0, 0};
    const int index = FindKeyword(KeywordSet::TextTransform, in.Text());
    if (index >= 0) C(in).Put(kCharCase, kCase[index]);
}

// ----- paragraph handlers

void TextAlign(cssMImporter& in) {
    const int index = FindKeyword(KeywordSet::TextAlign, in.Text());
    if (index >= 0) P(in).Put(kBlockTextAlign, index);
}

void TextIndent(cssMImporter& in) {
    int32_t value = 0;
    if (IsLengthKind(in.Kind()) && CssLength(in.Text(), true, value))
        P(in).Put(kBlockFirstLineIndent, value);
}

void LineHeight(cssMImporter& in) {
    // With nothing stored, the merge in CHELEMENT::ResolveFormat leaves the line height taken from
    // the parent in place.
    if (in.Text() == u"inherit") return;
    ApplyLineHeight(in.Text(), P(in));
}

// Slot is the paragraph slot itself. The margin slots run left, right, top, bottom, which differs
// from the order of Side, so the Side values and FourSides must not be used with them.
template <int Slot> void Margin(cssMImporter& in) {
    int32_t value = 0;
    if (CssLength(in.Text(), true, value)) P(in).Put(Slot, value);
}

void BackgroundColor(cssMImporter& in) {
    P(in).Put(kBlockBackground, int32_t(ParseColor(in.Text())));
}

// Sides in the order of the paragraph slots: left, top, right, bottom.
enum Side { kLeft, kTop, kRight, kBottom };

void PaddingSide(cssMImporter& in, int side) {
    int32_t value = 0;
    // Only a length that CssLength refuses leaves the padding alone. A value of another kind, such
    // as a percentage or a keyword, skips the test and stores 0.
    if (IsLengthKind(in.Kind()) && !CssLength(in.Text(), false, value)) return;
    P(in).Put(kBlockPaddingLeft + side, value);
}

// The border width rule: a length, or thin, medium and thick; anything else (inherit
// included) is refused and the side keeps its width.
void WidthSide(cssMImporter& in, int side) {
    int32_t value = 0;
    if (IsLengthKind(in.Kind())) {
        if (!CssLength(in.Text(), false, value)) return;
    } else if (in.Kind() == kKindIdent) {
        // The keyword widths are in twips like the lengths above: half a point, one point and two
        // points.
        if (in.Text() == u"thin")
            value = 10;
        else if (in.Text() == u"medium")
            value = 20;
        else if (in.Text() == u"thick")
            value = 40;
        else
            return;
    } else {
        return;
    }
    P(in).Put(kBlockBorderWidthLeft + side, value);
}

void ColourSide(cssMImporter& in, int side) {
    P(in).Put(kBlockBorderColourLeft + side, int32_t(ParseColor(in.Text())));
}

void StyleSide(cssMImporter& in, int side) {
    P(in).Put(kBlockBorderStyleLeft + side, ParseBorderStyle(in.Text()));
}

// Binds a side at compile time, which turns a two-argument side function into a plain Handler that
// fits the table.
template <void (*F)(cssMImporter&, int), int S> void OneSide(cssMImporter& in) {
    F(in, S);
}

// The CSS box shorthands: one value (or more than four) for all sides; two: top and
// bottom, left and right; three: top, left and right, bottom; four: top, right, bottom,
// left.
template <void (*F)(cssMImporter&, int)> void FourSides(cssMImporter& in) {
    // The row is the number of values, the column the side. For "padding: 10pt 20pt 30pt" row 3
    // gives left value 1 (20pt), top value 0 (10pt), right value 1 (20pt) and bottom value 2
    // (30pt). Row 0 only fills the table, since ApplyPending runs no handler without values.
    static const int kValueOf[5][4] = {// value index for left, top, right, bottom
                                       {0, 0, 0, 0},
                                       {0, 0, 0, 0},
                                       {1, 0, 1, 0},
                                       {1, 0, 1, 2},
                                       {3, 0, 1, 2}};
    const int count = in.ValueCount() <= 4 ? in.ValueCount() : 1;
    for (int side = 0; side < 4; ++side) {
        // The side functions read their input through Kind() and Text(), which follow the value
        // index, so it has to be set before each call.
        in.SetValueIndex(kValueOf[count][side]);
        F(in, side);
    }
    in.SetValueIndex(0);
}

// border-<side>: width, style, colour, as many as given; border: the same for all sides.
void BorderParts(cssMImporter& in, int side) {
    // The place of a value decides its part. "border-left: thin solid" sets the width from value 0
    // and the style from value 1, and leaves the colour as it was; values after the third are
    // ignored.
    static void (*const kParts[3])(cssMImporter&, int) = {WidthSide, StyleSide, ColourSide};
    for (int i = 0; i < std::min(in.ValueCount(), 3); ++i) {
        in.SetValueIndex(i);
        kParts[i](in, side);
    }
    in.SetValueIndex(0);
}

void Border(cssMImporter& in) {
    for (int side = 0; side < 4; ++side)
        BorderParts(in, side);
}

void Display(cssMImporter& in) {
    StyleRecord* rule = in.Rule();
    const int index = FindKeyword(KeywordSet::Display, in.Text());
    rule->display = index;
    // CHELEMENT::ResolveFormat reads the list-item and new-page flags to mark the element. A list
    // item also needs a list style other than 0 before it gets a label.
    if (index == 1) rule->flags |= kRuleBlock;
    if (index == 2) rule->flags |= kRuleBlock | kRuleListItem;
    if (index == 18) rule->flags |= kRuleNewPage | kRuleBlock;
}

void ListStyleType(cssMImporter& in) {
    const int index = FindKeyword(KeywordSet::ListStyle, in.Text());
    if (index >= 0 && index != 1) P(in).Put(kBlockListStyle, index);
}

void ListStylePosition(cssMImporter& in) {
    const int index = FindKeyword(KeywordSet::ListPosition, in.Text());
    if (index == 1 || index == 2) P(in).Put(kBlockListPosition, index);
}

// The first value is taken as the type and the second as the position. The two handlers share the
// value index, so it moves to 1 for the second and then back.
void ListStyle(cssMImporter& in) {
    ListStyleType(in);
    if (in.ValueCount() >= 2) {
        in.SetValueIndex(1);
        ListStylePosition(in);
        in.SetValueIndex(0);
    }
}

struct NamedHandler {
    const WCHAR* name;
    Handler handler;
};

// The order of the entries does not matter, because HandlerTable files each one under its property
// code. If two names had the same code, the later entry would win.
const NamedHandler kHandlers[] = {
    {u"color", Color},
    {u"font-size", FontSize},
    {u"font-weight", FontWeight},
    {u"font-style", FontStyle},
    {u"font-variant", FontVariant},
    {u"font", Accept},
    {u"font-family", FontFamily},
    {u"letter-spacing", LetterSpacing},
    {u"text-decoration", TextDecoration},
    {u"text-transform", TextTransform},
    {u"text-align", TextAlign},
    {u"text-indent", TextIndent},
    {u"line-height", LineHeight},
    {u"margin-left", Margin<kBlockMarginLeft>},
    {u"margin-right", Margin<kBlockMarginLeft + 1>},
    {u"margin-top", Margin<kBlockMarginLeft + 2>},
    {u"margin-bottom", Margin<kBlockMarginLeft + 3>},
    {u"background-color", BackgroundColor},
    {u"background", BackgroundColor},
    {u"padding-left", OneSide<PaddingSide, kLeft>},
    {u"padding-top", OneSide<PaddingSide, kTop>},
    {u"padding-right", OneSide<PaddingSide, kRight>},
    {u"padding-bottom", OneSide<PaddingSide, kBottom>},
    {u"padding", FourSides<PaddingSide>},
    {u"border-left-width", OneSide<WidthSide, kLeft>},
    {u"border-top-width", OneSide<WidthSide, kTop>},
    {u"border-right-width", OneSide<WidthSide, kRight>},
    {u"border-bottom-width", OneSide<WidthSide, kBottom>},
    {u"border-width", FourSides<WidthSide>},
    {u"border-left-color", OneSide<ColourSide, kLeft>},
    {u"border-top-color", OneSide<ColourSide, kTop>},
    {u"border-right-color", OneSide<ColourSide, kRight>},
    {u"border-bottom-color", OneSide<ColourSide, kBottom>},
    {u"border-color", FourSides<ColourSide>},
    {u"border-left-style", OneSide<StyleSide, kLeft>},
    {u"border-top-style", OneSide<StyleSide, kTop>},
    {u"border-right-style", OneSide<StyleSide, kRight>},
    {u"border-bottom-style", OneSide<StyleSide, kBottom>},
    {u"border-style", FourSides<StyleSide>},
    {u"border-left", OneSide<BorderParts, kLeft>},
    {u"border-top", OneSide<BorderParts, kTop>},
    {u"border-right", OneSide<BorderParts, kRight>},
    {u"border-bottom", OneSide<BorderParts, kBottom>},
    {u"border", Border},
    {u"display", Display},
    {u"list-style-type", ListStyleType},
    {u"list-style-position", ListStylePosition},
    {u"list-style", ListStyle},
};

// One handler per property code 0..250 (the XSL-FO properties); null for codes that
// have none (refused).
constexpr int kHandlerCodes = 251;

const Handler* HandlerTable() {
    // Built once on first use and kept for the life of the process. The trailing parentheses set
    // every entry to null first, and ApplyPending relies on that to skip properties without a
    // handler.
    static const auto* table = [] {
        auto* t = new Handler[kHandlerCodes]();
        for (const NamedHandler& entry : kHandlers) {
            const int code = FoCodeOf(entry.name);
            if (code >= 0 && code < kHandlerCodes) t[code] = entry.handler;
        }
        return t;
    }();
    return table;
}

// A style sheet's bytes as the CSS text: refused (null) when too big or when it holds a
// zero byte (no text file).
std::unique_ptr<char[]> AsCssText(const char* bytes, size_t length) {
    if (bytes == nullptr || length > kCssMaxTextBytes) return nullptr;
    if (std::memchr(bytes, 0, length) != nullptr) return nullptr;
    std::unique_ptr<char[]> text(new char[length + 1]);
    std::memcpy(text.get(), bytes, length);
    text[length] = 0;
    return text;
}

std::unique_ptr<char[]> ReadLocalFile(const std::string& path) {
    // An embedded zero would cut the name short when it is passed as a C string, and a different
    // file would be opened.
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The size is checked before the buffer is allocated, so a huge file costs no memory. A failed
    // seek or tell gives a negative size and ends here too.
    if (size < 0 || size_t(size) > kCssMaxTextBytes) return nullptr;
    in.seekg(0);
    std::string bytes(size_t(size), '\0');
    if (!in.read(bytes.data(), size)) return nullptr;
    return AsCssText(bytes.data(), bytes.size());
}

// Fetches the CSS text named by the document's style-sheet location, when the host
// allows it.
void FetchCssText(DOC* doc) {
    const std::string location = doc->StyleSheetPath(true);
    // The flag is up while the host is asked and the text is read or downloaded. It is cleared at
    // the single exit below, so a return added in between would leave it set.
    doc->SetFlags(kDocLoadingStyleSheet);
    const std::u16string wide = Widen(location.c_str());
    const bool allowed = doc->FireLoadRequest(kEventLoadStyleSheet, wide.c_str(), nullptr);
    if (allowed) {
        if (IsLocalPath(location.c_str())) {
            const std::string path =
                location.rfind("file://", 0) == 0 ? FileUrlToPath(location.c_str()) : location;
            doc->cssText = ReadLocalFile(path);
        } else if (IsUrl(location.c_str())) {
            DWORD length = 0;
            const std::string proxy = doc->ProxySetting();
            std::unique_ptr<char[]> bytes(
                DownloadUrl(doc->window, location.c_str(), &length, proxy.c_str()));
            if (bytes) doc->cssText = AsCssText(bytes.get(), length);
        }
    } else if (!doc->cssText) {
        // Reached only when the host refuses and there is no earlier text. A load that was allowed
        // but failed just leaves cssText null, and CssText() then answers an empty string.
        doc->SetFlags(kDocNoStyleSheet);
    }
    doc->ClearFlags(kDocLoadingStyleSheet);
}

struct ParserLibrary {
    std::mutex lock;
    std::u16string path; // empty: "Cascor.dll" beside the core
    HMODULE module = nullptr;
    bool tried = false;
};

ParserLibrary& Parser() {
    static ParserLibrary parser;
    return parser;
}

using ImportEntry = FILEERROR (*)(cssImporter*);

ImportEntry ParserEntry() {
    ParserLibrary& parser = Parser();
    std::lock_guard<std::mutex> guard(parser.lock);
    // A failed load is remembered as well, so later imports do not search for the library again.
    // SetCssParserLibrary and ForgetCssParser clear the mark to allow a new attempt.
    if (!parser.tried) {
        parser.tried = true;
        parser.module = parser.path.empty() ? LoadLibraryBesideModule(u"Cascor.dll")
                                            : LoadLibraryExW(parser.path.c_str(), nullptr,
                                                             LOAD_WITH_ALTERED_SEARCH_PATH);
        if (parser.module != nullptr) PluginList::Add(parser.module);
    }
    if (parser.module == nullptr) return nullptr;
    return reinterpret_cast<ImportEntry>(GetProcAddress(parser.module, kImportEntry));
}

} // namespace

// ----- the adapter

cssMImporter::cssMImporter(DOC* doc) : doc_(doc) {
    if (!doc_->cssText) FetchCssText(doc_);
    property_ = -1;
    valueCount_ = 0;
}

cssMImporter::~cssMImporter() {
    // No further property or selector follows the last declaration of a sheet, so it is still
    // pending when the parser returns and is applied here.
    ApplyPending();
}

bool cssMImporter::AppendSelector(const char* text) {
    if (text == nullptr) return true;
    // The parts of one selector arrive separately and are joined with a space: "H1" and "EM" give
    // "H1 EM", which EndSelector turns into lower case and files as "h1 em".
    if (!selector_.empty()) selector_ += ' ';
    selector_ += text;
    return true;
}

bool cssMImporter::Unused(const void*) {
    return true;
}

const char* cssMImporter::SourceName() {
    // Kept in a member because the caller gets a bare pointer. It is good until the next call or
    // the end of the importer.
    sourceName_ = doc_->StyleSheetPath(true);
    return sourceName_.c_str();
}

bool cssMImporter::BeginProperty(const char* name) {
    // The previous property has to be stored before its code and values are overwritten below.
    ApplyPending();
    declarationsSeen_ = true;
    std::string lower(name != nullptr ? name : "");
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    property_ = FoCodeOf(Widen(lower.c_str()));
    valueCount_ = 0;
    valueIndex_ = 0;
    return true;
}

bool cssMImporter::AddValue(int kind, const char* text) {
    // False for a property without a code, or when nine values are already held. The values taken
    // so far stay and are still applied.
    if (property_ < 0 || valueCount_ >= kMaxValues) return false;
    kinds_[valueCount_] = kind;
    texts_[valueCount_] = Widen(text);
    ++valueCount_;
    return true;
}

bool cssMImporter::EndSelector() {
    // The pending property belongs to the rules collected so far, so it must be applied before the
    // list is cleared.
    ApplyPending();
    // For "h1, h2 { color: red } p { ... }" h1 and h2 both join the list, as no declaration has
    // come between them. The color declaration sets the mark, so p clears the list and starts a
    // new group.
    if (declarationsSeen_) {
        rules_.clear();
        declarationsSeen_ = false;
    }
    std::transform(selector_.begin(), selector_.end(), selector_.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::u16string selector = Widen(selector_.c_str());
    selector_.clear();
    if (selector.empty()) return true;
    if (!doc_->cssRules) doc_->cssRules = std::make_unique<CSSRULES>();
    // A selector that appears again gets its existing record, so later declarations add to or
    // replace earlier ones. The list holds plain pointers while more rules are added, so CSSRULES
    // must not move its records.
    StyleRecord* rule = doc_->cssRules->Find(selector);
    if (rule == nullptr) rule = doc_->cssRules->Add(selector);
    rules_.push_back(rule);
    return true;
}

const char* cssMImporter::CssText() {
    return doc_->cssText ? doc_->cssText.get() : "";
}

void cssMImporter::ApplyPending() {
    if (property_ < 0) return;
    const Handler handler = property_ < kHandlerCodes ? HandlerTable()[property_] : nullptr;
    if (handler != nullptr && valueCount_ > 0) {
        for (StyleRecord* rule : rules_) {
            rule_ = rule;
            // A handler may move the value index, so it starts again at 0 for each rule of the
            // group.
            valueIndex_ = 0;
            handler(*this);
        }
    }
    rule_ = nullptr;
    // Marks that nothing is pending, so the calls from BeginProperty, EndSelector and the
    // destructor never apply a property twice.
    property_ = -1;
    valueCount_ = 0;
    valueIndex_ = 0;
}

// ----- entries

void SetCssParserLibrary(const WCHAR* path) {
    ParserLibrary& parser = Parser();
    std::lock_guard<std::mutex> guard(parser.lock);
    parser.path = path != nullptr ? path : u"";
    parser.module = nullptr; // the plug-in list frees it at shutdown
    parser.tried = false;
}

void ForgetCssParser() {
    ParserLibrary& parser = Parser();
    std::lock_guard<std::mutex> guard(parser.lock);
    parser.module = nullptr;
    parser.tried = false;
}

int ImportCssStyleSheet(DOC* doc) {
    if (doc == nullptr) return kParserMissing;
    const ImportEntry entry = ParserEntry();
    if (entry == nullptr) return kParserMissing;
    cssMImporter importer(doc);
    // The importer is destroyed after the parser's answer is taken, and only then is the sheet's
    // last property in the rules.
    return int(entry(&importer));
}

std::string DOC::ProxySetting() const {
    // A string option holds a raw string handle (offset 0 is a string too); an absent one
    // reads 0xFFFF, and a handle that names no string gives the empty text.
    constexpr int kOptionProxy = 24;
    const int32_t raw = GetEffectiveOptions().Get(kOptionProxy);
    if (raw == 0xFFFF || raw == -1) return {};
    STRHANDLE proxy;
    proxy.FromIndex(HEAPHANDLE(raw));
    return Utf8Of(proxy.Text());
}

std::string DOC::StyleSheetPath(bool resolve) {
    const std::string href = Narrow(BstrText(cssHref));
    // A colon means a scheme or a drive letter and a leading slash a full path; such a location
    // needs no base and is returned as written.
    if (!resolve || href.empty() || href.find(':') != std::string::npos || href[0] == '/')
        return href;
    std::string base;
    if (filePath.vt == VT_BSTR) base = Narrow(BstrText(filePath.bstrVal));
    // A document without a file name has nothing to resolve against, so the relative location is
    // returned unchanged.
    if (base.empty()) return href;
    std::string resolved = ResolveUrl(href.c_str(), base.c_str());
    if (resolved.empty()) return href;
    // A resolved local path is a file name again: its escapes are undone.
    if (!IsUrl(resolved.c_str())) resolved = FileUrlToPath(resolved.c_str());
    return resolved;
}

bool SaveCssStyleSheet(DOC* doc) {
    if (doc == nullptr || !doc->cssText) return true;
    std::string location = doc->StyleSheetPath(true);
    if (!IsLocalPath(location.c_str())) return true; // a URL is not written
    if (location.rfind("file://", 0) == 0) location = FileUrlToPath(location.c_str());
    if (location.empty() || location.find('\0') != std::string::npos) return false;
    const std::string temporary = location + ".tmp" + std::to_string(::getpid());
    const char* text = doc->cssText.get();
    const size_t length = std::strlen(text);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text, std::streamsize(length));
        out.close();
        // Buffered bytes are written out at the latest by close, so a full disk may show only now.
        // The stream is tested after it, and the temporary file is removed on failure.
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    // The temporary file lies in the same directory, so the rename stays within one file system
    // and readers find either the old sheet or the whole new one.
    if (std::rename(temporary.c_str(), location.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    doc->cssText.reset();
    return true;
}
