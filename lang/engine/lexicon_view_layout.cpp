/*
 * Turns a dictionary entry into positioned pieces of text, finds the words under a point and draws
 * the result. ViewLayout::Build walks the entry once and feeds its texts to Builder, which moves a
 * cursor, breaks lines by the widths ViewMeasure reports and records pieces and clickable boxes.
 * GroupAt turns a point into a group number, which GroupText turns into text and DrawViewLayout
 * highlights. GdiViewMeasure and DrawViewLayout share StyleFont and PlaceSymbols; if they
 * differed, words would be drawn at widths other than those the layout reserved.
 */
#include "lang/engine/lexicon_view_layout.h"

#include "lang/engine/lexicon_pronunciation.h"

#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"

#include <cstdio>

namespace lexmora {

// Indexed by ViewStyle, so the rows must keep the order of the enum. Colours are COLORREF values
// with blue in the high byte: 0xFF0000 is blue and 0x0000FF is red. The first row is a bold
// headword 12 + 2 = 14 pixels high.
const ViewStyleLook kViewStyleLooks[kViewStyleCount] = {
    {2, 700, 0xFF0000}, {0, 400, 0x0000FF},  {0, 700, 0},        {0, 400, 0x7F7F7F},
    {0, 700, 0},        {0, 700, 0},         {0, 400, 0},        {0, 400, 0x007F00},
    {0, 400, 0xFF0000}, {-1, 400, 0x7F7F7F}, {-1, 400, 0x0000FF}};

// The code is the index into the table, so 5 gives "v"; a negative code or one above 11 gives the
// empty string.
const char* PartOfSpeechName(int code) {
    static const char* const kNames[] = {"",    "s",    "adj",  "pron", "num",  "v",
                                         "adv", "prep", "conj", "part", "intr", "phr"};
    return code >= 0 && code < int(std::size(kNames)) ? kNames[code] : "";
}

namespace {

constexpr char kEmphasisByte = 0x04;
constexpr char kEmphasisAltByte = 0x16;

// The cursor that Build moves through the entry: x_ is where the next word starts and y_ is its
// baseline. Group numbers go on rising from run to run within one layout.
class Builder {
public:
    Builder(ViewLayout& layout, int width, int top, ViewMeasure& measure)
        : layout_(layout), width_(width), measure_(measure), step_(measure.LineHeight()) {
        y_ = top;
    }

    void NewLine(int x) {
        y_ += step_;
        x_ = x;
    }
    void Space(int units) { x_ += units; }
    void SetX(int x) { x_ = x; }

    // A run of words from x on: a word that does not fit ends the run (cut) or goes on the
    // next line at the margin. Clickable words join groups that a word ending in "," or
    // the end of the run closes.
    void Run(const std::string& text, int style, int margin, bool cut, bool clickable) {
        std::vector<std::pair<std::string, int>> words = Words(text, style);
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i].first;
            int wordStyle = words[i].second;
            int width = measure_.Width(wordStyle, word);
            // A word that starts at the margin is placed even when it is wider than the view, as
            // another line would give it no more room. Elsewhere, with a width of 200 and the
            // cursor at 180, a word of 30 pixels ends the run or wraps.
            if (x_ + width > width_ && x_ > margin) {
                if (cut) break;
                NewLine(margin);
            }
            ViewPiece piece{x_, y_, wordStyle, word, -1};
            if (clickable) {
                piece.group = group_;
                if (layout_.boxes.size() < kMaxViewBoxes) {
                    ViewBox box;
                    // The box is placed from the baseline: with a step of 18 and a baseline of 40
                    // it reaches from 25 to 43, the 3 pixels below being for descenders. The next
                    // line's box starts at 43, so boxes of neighbouring lines touch without
                    // overlapping.
                    box.rect = RECT{x_, y_ - step_ + 3, x_ + width, y_ + 3};
                    box.group = group_;
                    layout_.boxes.push_back(box);
                } else {
                    piece.group = -1;
                }
                // "velký dům, byt" makes two groups, "velký dům," and "byt". The comma stays in
                // the piece and is trimmed only by GroupText.
                if (word.back() == ',' || i + 1 == words.size()) ++group_;
            }
            layout_.pieces.push_back(piece);
            x_ += width + measure_.Width(wordStyle, " ");
        }
    }

    int y() const { return y_; }

private:
    // Words end at blanks outside emphasis; the emphasis bytes switch the style.
    static std::vector<std::pair<std::string, int>> Words(const std::string& text, int style) {
        std::vector<std::pair<std::string, int>> words;
        int current = style;
        std::string word;
        int wordStyle = style;
        // Empty words are never stored, and Run relies on that when it looks at a word's last
        // character.
        auto finish = [&] {
            if (!word.empty()) words.emplace_back(word, wordStyle);
            word.clear();
        };
        for (char c : text) {
            if (c == kEmphasisByte || c == kEmphasisAltByte) {
                // The same byte switches emphasis on and off, and the other byte changes straight
                // to its own style. Blanks inside emphasis do not split, so an emphasised phrase
                // is one piece that is not broken across lines.
                int toggled = c == kEmphasisByte ? kStyleEmphasis : kStyleEmphasisAlt;
                finish();
                current = current == toggled ? style : toggled;
                wordStyle = current;
                continue;
            }
            if (c == ' ' && current == style) {
                finish();
                continue;
            }
            if (word.empty()) wordStyle = current;
            word.push_back(c);
        }
        finish();
        return words;
    }

    ViewLayout& layout_;
    int width_;
    ViewMeasure& measure_;
    int step_;
    int x_ = 5, y_ = 0;
    int group_ = 0;
};

} // namespace

// The header's parts share the first line because no new line is started between them. The
// headword may wrap, while the parts after it are cut where the view ends.
ViewLayout ViewLayout::Build(const LexiconEntry& entry, int clientWidth, int top,
                             ViewMeasure& measure) {
    ViewLayout layout;
    Builder b(layout, clientWidth, top, measure);
    const LexiconHeader& header = entry.header;
    b.SetX(5);
    b.Run(header.text, kStyleHeadword, 5, false, false);
    if (!header.pronunciation.empty())
        b.Run("[" + header.pronunciation + "]", kStylePronunciation, 5, true, true);
    if (header.partOfSpeech > 0) {
        std::string name = header.partOfSpeech == 1 && !header.texts[0].empty()
                               ? header.texts[0]
                               : PartOfSpeechName(header.partOfSpeech);
        if (!name.empty()) b.Run("(" + name + ")", kStylePartOfSpeech, 5, true, false);
    }
    if (!header.texts[1].empty()) b.Run("(" + header.texts[1] + ")", kStyleNote, 5, true, false);

    // Starting from the header's part of speech means that senses of the same part get no heading.
    // A sense with another part gets a heading line, and the numbers start again from 1.
    int previousPart = header.partOfSpeech;
    int number = 0;
    for (const LexiconSense& sense : entry.senses) {
        int part = sense.header.partOfSpeech;
        if (part != previousPart) {
            b.NewLine(5);
            b.Run(PartOfSpeechName(part), kStylePartOfSpeech, 5, true, false);
            number = 0;
            previousPart = part;
        }
        b.NewLine(15);
        ++number;
        if (entry.senses.size() > 1 && part <= 10) {
            char text[16];
            std::snprintf(text, sizeof text, "%2d.", number);
            b.Run(text, kStyleSenseNumber, 15, true, false);
            // A fixed column, so that the text after "1." and "10." starts at the same place. A
            // sense without a number goes on from 15, though its wrapped lines still start at 40.
            b.SetX(40);
        }
        if (!sense.header.text.empty()) {
            b.Run(sense.header.text, kStyleQualifier, 40, false, false);
            b.Space(10);
        }
        const std::string& translation =
            !sense.translation.empty() ? sense.translation : sense.alternative;
        b.Run(translation, kStyleTranslation, 40, false, true);
        for (const std::string& text : sense.list1) {
            b.NewLine(50);
            b.Run(text, kStyleList1, 50, false, false);
        }
        for (const std::string& text : sense.list2) {
            b.NewLine(50);
            b.Run(text, kStyleList2, 50, false, false);
        }
    }
    // The last baseline is one step short of the end, so a line is added: with a top of 20, a line
    // height of 18 and two new lines, 56 - 20 + 18 = 54.
    layout.height = b.y() - top + measure.LineHeight();
    return layout;
}

// The point is in the layout's own coordinates, with the top offset included. Right and bottom
// edges are outside the box, so a point where two boxes touch belongs to one of them; the blanks
// between words belong to none.
int ViewLayout::GroupAt(POINT point) const {
    for (const ViewBox& box : boxes)
        if (point.x >= box.rect.left && point.x < box.rect.right && point.y >= box.rect.top &&
            point.y < box.rect.bottom)
            return box.group;
    return -1;
}

// Pieces that cannot be clicked carry group -1, so a negative group must match nothing, or it
// would join them all. A group made only of commas and blanks gives an empty string.
std::string ViewLayout::GroupText(int group) const {
    std::string text;
    for (const ViewPiece& piece : pieces)
        if (group >= 0 && piece.group == group) {
            if (!text.empty()) text += ' ';
            text += piece.text;
        }
    size_t start = text.find_first_not_of(" ,");
    if (start == std::string::npos) return {};
    size_t end = text.find_last_not_of(" ,");
    return text.substr(start, end - start + 1);
}

namespace {

// The viewer's texts are in the Central European code page.
std::u16string FromViewText(const std::string& text) {
    if (text.empty()) return {};
    // The first call only counts the characters. The length is passed explicitly, so no
    // terminating null is counted or written.
    int n = MultiByteToWideChar(1250, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    MultiByteToWideChar(1250, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// The height is negative because GDI then takes it as the character height without internal
// leading. The caller owns the font and must delete it.
HFONT StyleFont(int style) {
    const ViewStyleLook& look = kViewStyleLooks[style];
    // The pronunciation's symbols come from a face that has the IPA letters.
    const char16_t* face = style == kStylePronunciation ? u"DejaVu Sans" : u"MS Sans Serif";
    return CreateFontW(-(12 + look.heightDelta), 0, 0, 0, look.weight, 0, 0, 0, DEFAULT_CHARSET, 0,
                       0, 0, 0, face);
}

} // namespace

namespace {

// A pronunciation goes symbol by symbol, each followed by its gap. Calls draw(x, symbol)
// for each and answers the width.
template <typename Draw> int PlaceSymbols(HDC dc, const std::u16string& symbols, int x, Draw draw) {
    // Each symbol is measured alone and no gap follows the last one: widths of 6 and 5 with a gap
    // of 1 make 12.
    int start = x;
    for (size_t i = 0; i < symbols.size(); ++i) {
        SIZE size{};
        GetTextExtentPoint32W(dc, &symbols[i], 1, &size);
        draw(x, symbols[i]);
        x += size.cx;
        if (i + 1 < symbols.size()) x += PronunciationGap(symbols[i], symbols[i + 1]);
    }
    return x - start;
}

} // namespace

int GdiViewMeasure::Width(int style, const std::string& text) {
    HFONT font = StyleFont(style);
    HGDIOBJ old = SelectObject(dc_, font);
    int width = 0;
    if (style == kStylePronunciation) {
        width = PlaceSymbols(dc_, PronunciationSymbols(text), 0, [](int, char16_t) {});
    } else {
        std::u16string wide = FromViewText(text);
        SIZE size{};
        GetTextExtentPoint32W(dc_, wide.c_str(), int(wide.size()), &size);
        width = size.cx;
    }
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    SelectObject(dc_, old);
    DeleteObject(font);
    return width;
}

int GdiViewMeasure::LineHeight() {
    // The headword style has the largest height in the table, so its font sets the step for the
    // other styles too; 2 pixels are added between lines.
    HFONT font = StyleFont(kStyleHeadword);
    HGDIOBJ old = SelectObject(dc_, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    SelectObject(dc_, old);
    DeleteObject(font);
    return metrics.tmHeight + 2;
}

void DrawViewLayout(HDC dc, const ViewLayout& layout, int selectedGroup) {
    HFONT fonts[kViewStyleCount] = {};
    UINT oldAlign = SetTextAlign(dc, TA_BASELINE);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = nullptr;
    for (const ViewPiece& piece : layout.pieces) {
        // Fonts are made when a style first appears and kept until the end, so there is one per
        // style used and not one per piece.
        if (!fonts[piece.style]) fonts[piece.style] = StyleFont(piece.style);
        HGDIOBJ previous = SelectObject(dc, fonts[piece.style]);
        // Only the first selection returns the font the caller had set; later ones return fonts
        // made here, which are deleted below.
        if (!oldFont) oldFont = previous;
        bool selected = selectedGroup >= 0 && piece.group == selectedGroup;
        if (selected) {
            // The opaque mode fills the background behind the letters, which makes the black bar.
            // The mode is set for each piece, or the words after a selected one would be filled as
            // well.
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, 0x000000);
            SetTextColor(dc, 0xFFFFFF);
        } else {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kViewStyleLooks[piece.style].colour);
        }
        if (piece.style == kStylePronunciation) {
            PlaceSymbols(dc, PronunciationSymbols(piece.text), piece.x,
                         [&](int x, char16_t symbol) { TextOutW(dc, x, piece.y, &symbol, 1); });
            continue;
        }
        std::u16string text = FromViewText(piece.text);
        TextOutW(dc, piece.x, piece.y, text.c_str(), int(text.size()));
    }
    if (oldFont) SelectObject(dc, oldFont);
    for (HFONT font : fonts)
        if (font) DeleteObject(font);
    SetBkMode(dc, oldMode);
    SetTextAlign(dc, oldAlign);
}

} // namespace lexmora
