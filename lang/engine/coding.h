// Word coding: every word the engine handles becomes a code string, one small number
// (1-63) per character with lower and upper case folded together, and case flags kept
// beside it. The tables are per language and live in the object that uses them (a
// dictionary, a context), so that two languages used side by side never share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lexmora {

// Capitalisation of a coded word.
constexpr uint16_t kCaseCapitals = 0x1000; // every character upper case (or a full stop)
constexpr uint16_t kCaseFullStop = 0x2000; // a trailing full stop, not in the code string
constexpr uint16_t kCaseInitial = 0x4000;  // the first character upper case
constexpr uint16_t kCaseMask = 0x7000;

// A code string holds at most 127 codes and its terminating 0; longer words are refused.
constexpr int kMaxCodes = 127;
constexpr int kCodeBufferSize = kMaxCodes + 1;

constexpr uint8_t kCodeForeign = 63; // a byte outside the tables; matches nothing
constexpr uint8_t kCodeFullStop = 53;

// Letter classes.
constexpr uint8_t kLowerLetter = 1;
constexpr uint8_t kUpperLetter = 2;

struct CharTables {
    char language[3] = {'c', 'z', 0};
    int letters = 48;         // N: codes 1..N are letters
    uint8_t decode[256] = {}; // code -> lower-case byte; code + 128 -> upper-case byte
    uint8_t code[256] = {};   // byte -> code
    uint8_t letterClass[256] = {};

    CharTables() { select_language("cz"); }

    // A two-letter code, or a path whose last component begins with it; unknown codes
    // select the "cz" record.
    void select_language(const char* codeOrPath);

    // Codes the text (zero-terminated) into out (kCodeBufferSize bytes). False, with
    // out left empty, when the text has 128 or more characters.
    bool code_word(const char* text, uint8_t* out, uint16_t* caseFlags) const;
    bool code_word(const char* text, size_t length, uint8_t* out, uint16_t* caseFlags) const;

    // Decodes codes (zero-terminated) into out, at most outSize bytes with the zero;
    // answers the length written, or -1 when it does not fit (out then holds "").
    int decode_word(const uint8_t* codes, uint16_t caseFlags, char* out, size_t outSize) const;

    bool isUpper(uint8_t byte) const { return letterClass[byte] & kUpperLetter; }
    // The lower-case byte of a letter; other bytes unchanged.
    uint8_t toLower(uint8_t byte) const;
};

// The number of codes of a zero-terminated code string.
inline int codeLength(const uint8_t* codes) {
    int n = 0;
    while (codes[n])
        ++n;
    return n;
}

// The language index of the engine's entries (0-7) and what it selects.
struct LanguageInfo {
    const char* fileCode;  // inside data file names ("spl___<code>.dat")
    const char* tableCode; // the character tables
    const char* userCode;  // recorded in user dictionaries
    int locale;            // character classes of hyphenation
};
constexpr int kLanguageCount = 8;
// Null for an index outside 0-7.
const LanguageInfo* languageInfo(int index);

} // namespace lexmora
