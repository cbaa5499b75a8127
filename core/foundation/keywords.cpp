/*
 * Turns attribute words into stored numbers by finding their position in constant "a|b|c" strings.
 * Keywords builds one KEYWORDLIST per set on first use, and both FindKeyword forms go through it
 * to Find, which searches the string and reads the word's number from a table made by the
 * constructor. Since positions are the stored values, inserting or reordering words changes the
 * meaning of numbers already stored. Weight strings take a separate path through InWeightString,
 * which answers only yes or no.
 */
#include "core/foundation/keywords.h"

#include <algorithm>
#include <string>

namespace {

// In KeywordSet order.
const WCHAR* const kKeywordTexts[kKeywordSetCount] = {
    u"baseline|super|sub",
    u"xx-small|x-small|small|medium|large|x-large|xx-large|larger|smaller",
    u"none|hidden|dotted|dashed|solid|double|groove|ridge|inset|outset|button|buttonpushed",
    u"all|noprint|hidden",
    u"auto|before|center|after|inherit",
    u"auto|visible|hidden|scroll|error-if-overflow|inherit",
    u"none|dotted|dashed|solid|double|groove|ridge|inherit",
    u"space|rule|dots|use-content|inherit",
    u"none|reference-area|page|inherit",
    u"ignore|preserve|treat-as-space|treat-as-zero-width-space|inherit",
    u"ignore|preserve|ignore-if-before-linefeed|ignore-if-after-linefeed|"
    u"ignore-if-surrounding-linefeed|inherit",
    u"noextern|date|cross|xpath-expr|summ|sum|transform",
    u"none|transform",
    u"ulink|xref|mediaobject|tgroup|thead|tfoot|tbody|row|entry|itemizedlist|orderedlist|"
    u"listitem",
    u"signifdocument|signalways|signnever|signallways",
    u"0|90|270|-90|-270",
    u"capitalize|uppercase|lowercase|none|inherit",
    u"none|underline|overline|line-through|blink|inherit",
    u"left|center|right|justify",
    u"thin|medium|thick|inherit",
    u"inline|block|list-item|run-in|compact|marker|table|inline-table|table-row-group|"
    u"table-header-group|table-footer-group|table-row|table-column-group|table-column|"
    u"table-cell|table-caption|none|inherit|npblock",
    u"none|inherit|disc|circle|square|decimal|decimal-leading-zero|lower-roman|upper-roman|"
    u"lower-greek|lower-alpha|lower-latin|upper-alpha|upper-latin|hebrew|armenian|georgian|"
    u"cjk-ideographic|hiragana|katakana|hiragana-iroha|katakana-iroha",
    u"inherit|inside|outside",
};

} // namespace

// The bold and light strings share no word, and kCssWeights is their union; 400 and 500 count as
// bold, while "normal" is in none of them.
const WCHAR kBoldWeights[] = u"|bold|bolder|400|500|600|700|800|900|";
const WCHAR kLightWeights[] = u"|lighter|100|200|300|";
const WCHAR kCssWeights[] = u"|bold|bolder|lighter|100|200|300|400|500|600|700|800|900|";

KEYWORDLIST::KEYWORDLIST(const WCHAR* keywords)
    : keywords_(keywords ? keywords : u""), length_(std::char_traits<WCHAR>::length(keywords_)),
      index_(new uint16_t[length_ ? length_ : 1]) {
    // For "0|90|270" entries 0, 2 and 5 become 0, 1 and 2 and the rest stay 0xFFFF. An empty
    // string still gets one entry, because index_[0] is written regardless.
    std::fill_n(index_.get(), length_ ? length_ : 1, uint16_t{0xFFFF});
    index_[0] = 0;
    uint16_t word = 0;
    for (size_t i = 0; i < length_; ++i) {
        if (keywords_[i] == u'|' && i + 1 < length_) index_[i + 1] = ++word;
    }
}

KEYWORDLIST::~KEYWORDLIST() = default;

int KEYWORDLIST::Find(std::u16string_view text) const {
    // An empty text would be found at every position, so it is refused first.
    if (text.empty()) return -1;
    const std::u16string_view keywords(keywords_, length_);
    // A hit inside a longer word must not end the search: in the Display list "table-row" first
    // occurs in "table-row-group", fails the end test, and is then found as word 11.
    for (size_t at = keywords.find(text); at != std::u16string_view::npos;
         at = keywords.find(text, at + 1)) {
        const size_t end = at + text.size();
        const bool starts = at == 0 || keywords[at - 1] == u'|';
        const bool ends = end == length_ || keywords[end] == u'|';
        if (starts && ends) return index_[at];
    }
    return -1;
}

int KEYWORDLIST::Find(const WCHAR* text) const {
    return text ? Find(std::u16string_view(text)) : -1;
}

const KEYWORDLIST& Keywords(KeywordSet set) {
    // All lists are built together on first use and freed at process exit.
    static const struct Lists {
        KEYWORDLIST* items[kKeywordSetCount];
        Lists() {
            // The texts are matched to KeywordSet by position alone, so a new set needs its text
            // at the same place and a larger kKeywordSetCount.
            for (int i = 0; i < kKeywordSetCount; ++i)
                items[i] = new KEYWORDLIST(kKeywordTexts[i]);
        }
        ~Lists() {
            for (KEYWORDLIST* list : items)
                delete list;
        }
    } all;
    const int index = static_cast<int>(set);
    // A value outside the enum gets the first list, so the reference is always valid.
    return *all.items[index >= 0 && index < kKeywordSetCount ? index : 0];
}

int FindKeyword(KeywordSet set, const WCHAR* text) {
    return Keywords(set).Find(text);
}

int FindKeyword(KeywordSet set, std::u16string_view text) {
    return Keywords(set).Find(text);
}

bool InWeightString(const WCHAR* weights, std::u16string_view text) {
    if (!weights || text.empty()) return false;
    // Same answer as searching for "|text|", without building that text.
    const std::u16string_view all(weights);
    for (size_t at = all.find(text); at != std::u16string_view::npos; at = all.find(text, at + 1)) {
        const size_t end = at + text.size();
        // Both bars are required, unlike in KEYWORDLIST::Find, where the string's ends also count
        // as boundaries; "old" fails because "b" precedes it.
        if (at > 0 && all[at - 1] == u'|' && end < all.size() && all[end] == u'|') return true;
    }
    return false;
}
