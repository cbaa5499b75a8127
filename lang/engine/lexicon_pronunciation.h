// How the translation viewer shows a pronunciation: the dictionaries write the sounds
// without a letter of their own as capital letters and a few marks, which stand for IPA
// symbols; everything else is shown as it is.
#pragma once

#include <string>

namespace lexmora {

struct PronunciationSymbol {
    char letter;             // as the dictionary writes it
    const char16_t* symbols; // what the viewer shows for it
};

// The letters and marks that stand for IPA symbols.
extern const PronunciationSymbol kPronunciationSymbols[];
extern const int kPronunciationSymbolCount;

// A pronunciation as shown: the letters of the table replaced by their symbols, other
// characters taken in the Central European code page.
std::u16string PronunciationSymbols(const std::string& text);

// The pixels after a symbol when the next one follows: one, but none inside the
// affricates "tʃ" and "dʒ", which read as one sound.
int PronunciationGap(char16_t symbol, char16_t next);

} // namespace lexmora
