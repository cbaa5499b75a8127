// Where the translation viewer puts the parts of an entry: the headword, pronunciation,
// part of speech and note on the first line, then each sense on lines of its own with its
// number, qualifier, translation and examples. The words of translations and of the
// pronunciation are clickable in groups (a group ends with a word ending in "," or with
// its run); the chosen group's words are the translation the viewer answers.
#pragma once

#include "lang/engine/translation_dictionary.h"

#include "platform/win32/types.h"

#include <string>
#include <vector>

namespace lexmora {

// Text styles of the view.
enum ViewStyle : int {
    kStyleHeadword,
    kStylePronunciation,
    kStylePartOfSpeech,
    kStyleNote,
    kStyleSenseNumber,
    kStyleQualifier,
    kStyleTranslation,
    kStyleEmphasis,    // toggled by the byte 0x04 inside a text
    kStyleEmphasisAlt, // toggled by the byte 0x16
    kStyleList1,
    kStyleList2,
    kViewStyleCount
};

struct ViewStyleLook {
    int heightDelta; // the font is (12 + delta) pixels high
    int weight;
    COLORREF colour;
};
extern const ViewStyleLook kViewStyleLooks[kViewStyleCount];

// The abbreviation of a part-of-speech code ("" for none or an unknown code).
const char* PartOfSpeechName(int code);

// Measures texts in a style (pixels).
class ViewMeasure {
public:
    virtual ~ViewMeasure() = default;
    virtual int Width(int style, const std::string& text) = 0;
    virtual int LineHeight() = 0;
};

struct ViewPiece {
    int x = 0, y = 0; // y is the baseline
    int style = 0;
    std::string text;
    int group = -1; // the clickable group, -1 for none
};

struct ViewBox {
    RECT rect{};
    int group = -1;
};

// At most this many clickable words per entry; words beyond are drawn but not clickable.
constexpr size_t kMaxViewBoxes = 256;

struct ViewLayout {
    std::vector<ViewPiece> pieces;
    std::vector<ViewBox> boxes;
    int height = 0; // from the top offset to below the last line

    static ViewLayout Build(const LexiconEntry& entry, int clientWidth, int top,
                            ViewMeasure& measure);
    // The group under a point, -1 for none.
    int GroupAt(POINT point) const;
    // The words of a group as the viewer answers them: blanks and commas trimmed at both
    // ends.
    std::string GroupText(int group) const;
};

// Draws a layout: each piece in its style's font and colour at its baseline, the words of
// the selected group white on black.
void DrawViewLayout(HDC dc, const ViewLayout& layout, int selectedGroup);

// Measures with the fonts DrawViewLayout draws with.
class GdiViewMeasure : public ViewMeasure {
public:
    explicit GdiViewMeasure(HDC dc) : dc_(dc) {}
    int Width(int style, const std::string& text) override;
    int LineHeight() override;

private:
    HDC dc_;
};

} // namespace lexmora
