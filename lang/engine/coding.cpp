/*
 * Translates words between code page bytes and the small letter codes of the dictionaries.
 * select_language fills the tables that the other methods of CharTables read, so it has to run
 * first. Both cases of a letter share a code; the case of a word travels beside its codes as
 * flags, which code_word derives and decode_word applies again.
 */
#include "lang/engine/coding.h"

#include <cstring>
#include <iterator>

namespace lexmora {
namespace {

struct LetterPair {
    uint8_t lower;
    uint8_t upper;
};

// The letters of the Central European code page, codes 1 to 48.
constexpr LetterPair kLatinExtra[] = {
    {0xE1, 0xC1}, {0xE8, 0xC8}, {0xEF, 0xCF}, {0xE9, 0xC9}, {0xEC, 0xCC}, {0xED, 0xCD},
    {0xF2, 0xD2}, {0xF3, 0xD3}, {0xF8, 0xD8}, {0x9A, 0x8A}, {0x9D, 0x8D}, {0xFA, 0xDA},
    {0xF9, 0xD9}, {0xFD, 0xDD}, {0x9E, 0x8E}, {0xE4, 0xC4}, {0xE5, 0xC5}, {0xBE, 0xBC},
    {0xF4, 0xD4}, {0xF6, 0xD6}, {0xE0, 0xC0}, {0xFC, 0xDC}};

// The French letters in the PC code page 437, codes 27 to 37.
constexpr LetterPair kFrenchExtra[] = {{0x82, 0x90}, {0x83, 0x41}, {0x88, 0x45}, {0x8C, 0x49},
                                       {0x93, 0x4F}, {0x96, 0x55}, {0x85, 0x41}, {0x8A, 0x45},
                                       {0x89, 0x45}, {0x8B, 0x49}, {0x87, 0x80}};

// Codes 49-56, the same in every record.
constexpr uint8_t kPunctuation[] = {'\'', ' ', ',', '-', '.', '(', ')', 0xDF};

constexpr LanguageInfo kLanguages[kLanguageCount] = {
    {"cz", "cz", "CZ", 1029}, {"sl", "sk", "SK", 1051}, {"gr", "gr", "GR", 1031},
    {"us", "us", "US", 1033}, {"uk", "uk", "UK", 2057}, {"pl", "pl", "PL", 1024},
    {"hu", "hu", "HU", 1024}, {"fr", "fr", "FR", 1024}};

} // namespace

const LanguageInfo* languageInfo(int index) {
    return index >= 0 && index < kLanguageCount ? &kLanguages[index] : nullptr;
}

// Only the first two characters after the last separator count, so a path ending in "us-cz.trd"
// selects "us". A null pointer or an unlisted name falls back to "cz".
void CharTables::select_language(const char* codeOrPath) {
    const char* name = codeOrPath ? codeOrPath : "";
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    else if (const char* backslash = std::strrchr(name, '\\'))
        name = backslash + 1;

    bool french = name[0] == 'f' && name[1] == 'r';
    language[0] = french ? 'f' : 'c';
    language[1] = french ? 'r' : 'z';
    static const char* const kLatinCodes[] = {"cz", "sk", "us", "uk", "gr"};
    for (const char* latin : kLatinCodes)
        if (name[0] == latin[0] && name[0] && name[1] == latin[1]) {
            language[0] = latin[0];
            language[1] = latin[1];
        }

    std::memset(decode, 0, sizeof decode);
    decode[0] = '.';
    decode[128] = '.';
    // The lower half of decode holds small letters and the same code plus 128 the capital: code 1
    // is 'a', 129 is 'A'.
    for (int c = 1; c <= 26; ++c) {
        decode[c] = static_cast<uint8_t>('a' + c - 1);
        decode[c + 128] = static_cast<uint8_t>('A' + c - 1);
    }
    const LetterPair* extra = french ? kFrenchExtra : kLatinExtra;
    int extraCount = french ? int(std::size(kFrenchExtra)) : int(std::size(kLatinExtra));
    for (int i = 0; i < extraCount; ++i) {
        decode[27 + i] = extra[i].lower;
        decode[27 + i + 128] = extra[i].upper;
    }
    // 48 for the Latin table, 37 for the French one, whose codes 38 to 48 stay without a
    // character. Punctuation starts at 49 in both.
    letters = 26 + extraCount;
    for (int i = 0; i < 8; ++i) {
        decode[49 + i] = kPunctuation[i];
        decode[49 + i + 128] = kPunctuation[i];
    }

    // Later entries win, so an upper-case byte shared by several letters codes as the
    // last of them.
    std::memset(code, kCodeForeign, sizeof code);
    for (int i = 0; i < 256; ++i)
        if (decode[i]) code[decode[i]] = static_cast<uint8_t>(i % 128);
    // The zero byte must stay 0 and not become foreign, since 0 ends a coded word.
    code[0] = 0;
    // Digits share codes with punctuation and do not survive decoding: '0' and the space are both
    // 50, which decodes as a space.
    for (int d = 0; d < 10; ++d)
        code['0' + d] = static_cast<uint8_t>(50 + d);

    std::memset(letterClass, 0, sizeof letterClass);
    for (int c = 1; c <= letters; ++c) {
        letterClass[decode[c]] |= kLowerLetter;
        letterClass[decode[c + 128]] |= kUpperLetter;
    }
}

bool CharTables::code_word(const char* text, uint8_t* out, uint16_t* caseFlags) const {
    size_t length = 0;
    // Counting stops one past kMaxCodes, enough for the other overload to refuse the text without
    // reading an overlong one to its end.
    while (length <= kMaxCodes && text[length])
        ++length;
    return code_word(text, length, out, caseFlags);
}

bool CharTables::code_word(const char* text, size_t length, uint8_t* out,
                           uint16_t* caseFlags) const {
    // Set first so that a refused text leaves an empty word and no flags. out needs room for
    // kMaxCodes codes and the closing zero.
    out[0] = 0;
    *caseFlags = 0;
    if (length > kMaxCodes) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    bool capitals = true;
    for (size_t i = 0; i < length; ++i) {
        out[i] = code[bytes[i]];
        // Full stops do not spoil capitals, so "A.S." still counts, but a digit or hyphen does. An
        // empty text keeps the flag.
        if (!isUpper(bytes[i]) && bytes[i] != '.') capitals = false;
    }
    out[length] = 0;
    uint16_t flags = 0;
    if (length > 0 && isUpper(bytes[0])) flags = kCaseInitial;
    if (capitals) flags |= kCaseCapitals;
    // One final full stop moves from the codes into the flags: "abc." gives three codes and
    // kCaseFullStop.
    if (length > 0 && bytes[length - 1] == '.') {
        out[length - 1] = 0;
        flags |= kCaseFullStop;
    }
    *caseFlags = flags;
    return true;
}

int CharTables::decode_word(const uint8_t* codes, uint16_t caseFlags, char* out,
                            size_t outSize) const {
    if (outSize == 0) return -1;
    size_t n = 0;
    bool stopped = false;
    for (size_t i = 0; codes[i]; ++i) {
        bool upper = (caseFlags & kCaseCapitals) || ((caseFlags & kCaseInitial) && i == 0);
        uint8_t byte = decode[(codes[i] & 0x7F) + (upper ? 128 : 0)];
        if (!byte) {
            // A code without a character ends the text.
            stopped = true;
            break;
        }
        // One byte is kept for the closing zero: an outSize of 4 holds three characters, and a
        // fourth gives -1 and an empty text.
        if (n + 1 >= outSize) {
            out[0] = 0;
            return -1;
        }
        out[n++] = static_cast<char>(byte);
    }
    // A text cut short at an unknown code gets no full stop, as its real end was not reached.
    if (!stopped && (caseFlags & kCaseFullStop)) {
        if (n + 1 >= outSize) {
            out[0] = 0;
            return -1;
        }
        out[n++] = '.';
    }
    out[n] = 0;
    return static_cast<int>(n);
}

uint8_t CharTables::toLower(uint8_t byte) const {
    // Plain letters must not go through the tables: in French 'A' is also the capital of accented
    // letters and codes as 33, which would come back as 0x85 instead of 'a'.
    if (byte >= 'A' && byte <= 'Z') return static_cast<uint8_t>(byte + ('a' - 'A'));
    if (!isUpper(byte)) return byte;
    return decode[code[byte] & 0x7F];
}

} // namespace lexmora
