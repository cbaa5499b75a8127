#include "lang/engine/lexicon_pronunciation.h"

#include "platform/win32/kernel.h"

#include <iterator>

namespace lexmora {

// The dictionaries' pronunciation alphabet. Capitals not listed here (B, G, J, K, L, M, P,
// W, X, Y) stand for no sound of their own and show as "1", the mark the alphabet gives
// them; all other characters (the plain letters, blanks, brackets) stay.
const PronunciationSymbol kPronunciationSymbols[] = {
    {'\'', u"\u02C8"}, // primary stress
    {',', u"\u02CC"},  // secondary stress
    {':', u"\u02D0"},  // long
    {'A', u"\u0251"},  // open back vowel, "father"
    {'C', u"t\u0283"}, // "church"
    {'D', u"\u00F0"},  // "this"
    {'E', u"\u0259"},  // schwa, "about"
    {'F', u"\u025C"},  // "bird"
    {'H', u"\u0252"},  // "hot"
    {'I', u"\u026A"},  // "bit"
    {'N', u"\u014B"},  // "sing"
    {'O', u"\u0254"},  // "law"
    {'Q', u"\u00E6"},  // "cat"
    {'R', u"r"},       // trilled r
    {'S', u"\u0283"},  // "ship"
    {'T', u"\u03B8"},  // "thin"
    {'U', u"\u028A"},  // "book"
    {'V', u"\u028C"},  // "cup"
    {'Z', u"\u0292"},  // "measure"
    {'B', u"1"},       {'G', u"1"}, {'J', u"1"}, {'K', u"1"}, {'L', u"1"},
    {'M', u"1"},       {'P', u"1"}, {'W', u"1"}, {'X', u"1"}, {'Y', u"1"},
};
const int kPronunciationSymbolCount = int(std::size(kPronunciationSymbols));

std::u16string PronunciationSymbols(const std::string& text) {
    std::u16string out;
    for (char c : text) {
        const PronunciationSymbol* found = nullptr;
        for (const PronunciationSymbol& symbol : kPronunciationSymbols)
            if (symbol.letter == c) found = &symbol;
        if (found) {
            out += found->symbols;
            continue;
        }
        WCHAR wide = u'?';
        MultiByteToWideChar(1250, 0, &c, 1, &wide, 1);
        out += wide;
    }
    return out;
}

int PronunciationGap(char16_t symbol, char16_t next) {
    bool affricate = (symbol == u't' && next == u'\u0283') || (symbol == u'd' && next == u'\u0292');
    return affricate ? 0 : 1;
}

} // namespace lexmora
