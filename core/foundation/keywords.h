// Keyword lists: every enumerated attribute value is stored as the 0-based position of
// its word in a keyword string "a|b|c"; the string is the vocabulary of the value.
#pragma once

#include "platform/win32/types.h"

#include <memory>
#include <string_view>

// Whole-word lookup over a constant keyword string. The string is not copied and must
// outlive the list; it holds no empty word and does not end with '|'.
class KEYWORDLIST {
public:
    explicit KEYWORDLIST(const WCHAR* keywords);
    ~KEYWORDLIST();
    KEYWORDLIST(const KEYWORDLIST&) = delete;
    KEYWORDLIST& operator=(const KEYWORDLIST&) = delete;

    // Position of the word equal to `text` (case-sensitive); -1 when the text is null,
    // empty or no whole word of the list. A text holding '|' that starts and ends at word
    // boundaries answers the position of its first word.
    int Find(const WCHAR* text) const;
    int Find(std::u16string_view text) const;

    const WCHAR* Text() const { return keywords_; }

private:
    const WCHAR* keywords_;
    size_t length_;
    std::unique_ptr<uint16_t[]> index_; // word position at each word's first unit, else 0xFFFF
};

// The keyword lists of the core's value parsers; the position of a word is its stored value.
enum class KeywordSet {
    BaselineShift,   // baseline-shift
    FontSize,        // font-size keywords
    BorderStyle,     // border styles
    PrintVisibility, // display (print visibility)
    DisplayAlign,    // display-align
    Overflow,        // overflow
    RuleStyle,       // rule-style
    LeaderPattern,   // leader-pattern
    LeaderAlignment, // leader-alignment
    Linefeed,        // linefeed-treatment
    WhiteSpace,      // white-space-treatment
    ExternalSource,  // formVrnextern
    ClickAction,     // formVrnonclick
    Role,            // structural roles of elements outside the FO namespace
    Signing,         // the signing form parameter
    Orientation,     // reference-orientation of page masters
    TextTransform,   // style-sheet text-transform
    TextDecoration,  // style-sheet text-decoration
    TextAlign,       // style-sheet text-align
    BorderWidth,     // style-sheet border widths
    Display,         // style-sheet display
    ListStyle,       // style-sheet list-style-type
    ListPosition,    // style-sheet list-style-position
};
constexpr int kKeywordSetCount = 23;

// The process-wide list of a set, built on first use.
const KEYWORDLIST& Keywords(KeywordSet set);

// Shorthand for Keywords(set).Find(text).
int FindKeyword(KeywordSet set, const WCHAR* text);
int FindKeyword(KeywordSet set, std::u16string_view text);

// Weight strings, searched for the text wrapped in bars (not through a KEYWORDLIST).
extern const WCHAR kBoldWeights[];  // "|bold|bolder|400|500|600|700|800|900|"
extern const WCHAR kLightWeights[]; // "|lighter|100|200|300|"
extern const WCHAR kCssWeights[];   // every weight keyword and number of style sheets

// Whether "|text|" occurs in a bar-delimited weight string; false for an empty text.
bool InWeightString(const WCHAR* weights, std::u16string_view text);
