// What the engine produces from the main dictionary: single-edit suggestions, the forms
// of a paradigm (all, or the one with a given tag) and a word's lemma.
#pragma once

#include "lang/engine/morph_dictionary.h"

namespace lexmora {

// Generation flags.
constexpr unsigned kGenFirstOnly = 0x1;
constexpr unsigned kGenFirstTagPerEnding = 0x2;
constexpr unsigned kGenAlternations = 0x4;
constexpr unsigned kGenPlainTags = 0x8;
constexpr unsigned kGenAnyVariant = 0x10;
constexpr unsigned kGenClass12AsClass1 = 0x20;
constexpr unsigned kGenAnyClass = 0x40;
constexpr unsigned kGenNoCompatibility = 0x100;
constexpr unsigned kGenNoClass5Mask = 0x800;
constexpr unsigned kGenNoGeneralMask = 0x1000;

// Forms are longer than words: a stem, a group, an ending and a tail.
constexpr int kFormBufferSize = 4 * kCodeBufferSize;

struct FormRequest {
    uint8_t stem[kFormBufferSize] = {};
    uint8_t tail[kFormBufferSize] = {};
    uint32_t entry = 0;
    int variant = 0;
    int wordClass = 0;
    uint16_t maskGeneral = 0, maskClass4 = 0, maskClass5 = 0;
    uint16_t patternTags[kMaxTags + 1] = {};
    unsigned flags = 0;
    // Output-buffer mode: the first form lands here (kFormBufferSize codes); otherwise
    // every form goes to the dictionary's form callback.
    uint8_t* output = nullptr;

    // The masks of an enumeration request: 0xC0 each, cleared by the flags.
    void setEnumerationMasks();
};

// The single-edit search: candidates that analyse go to the dictionary's suggestion
// callback, in the order of generation.
void suggest(MorphDictionary& dictionary, const uint8_t* codes);

// Answers the number of forms produced.
int generate_forms(MorphDictionary& dictionary, const FormRequest& request);

// Paradigm alternation: rewrites the stem (in place, kFormBufferSize bytes) to a stem of
// the target paradigm; false when none of the stem-final strings gives one.
bool rewrite_stem(MorphDictionary& dictionary, uint8_t* stem, int from, int to);

// Lemma flags.
constexpr unsigned kLemmaKeepInnerPrefix = 0x1;
constexpr unsigned kLemmaAppendRest = 0x2;

// The lemma of one analysis into out (kFormBufferSize bytes, zero-terminated codes).
void lemma_of(MorphDictionary& dictionary, const WordAnalysis& record, int index, uint8_t* out,
              unsigned flags);

// The analysis whose lemma the lemmatiser gives: the first from the second one on whose
// class is 1, else the first.
int lemmaAnalysisIndex(const MorphDictionary& dictionary, const WordAnalysis& record);

} // namespace lexmora
