// Kx_spell, the ISpell engine library: spelling and suggestions over Hunspell for one
// main dictionary at a time. Its dictionary path names a Hunspell .dic with its .aff
// beside it; words come in UTF-16 and are converted to the dictionary's encoding.
// Suggestion lists are made in the caller's heap, which the caller destroys.
#include "lang/select/ispellsuggestions.h"
#include "platform/win32/exports.h"
#include "platform/win32/kernel_heap.h"
#include "platform/win32/types.h"

#include <hunspell/hunspell.hxx>
#include <iconv.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Words longer than this are never correct (and never reach Hunspell).
constexpr int kMaxWord = 256;

// One lock guards the dictionary, its encoding flag, both converters and the static buffers of
// ToDictionary, so every entry takes it before touching them. KxInit sets the state up as a whole,
// and a null gHunspell tells the other entries that nothing is open. A word travels from UTF-16 to
// UTF-8 and, unless the dictionary is UTF-8 itself, through gToDictionary; suggestions come back
// the opposite way.
std::mutex gLock;
std::unique_ptr<Hunspell> gHunspell;
bool gUtf8 = true;
iconv_t gToDictionary = iconv_t(-1);
iconv_t gFromDictionary = iconv_t(-1);

void CloseConverters() {
    if (gToDictionary != iconv_t(-1)) iconv_close(gToDictionary);
    if (gFromDictionary != iconv_t(-1)) iconv_close(gFromDictionary);
    // Resetting both to the closed mark makes a second call do nothing, so KxInit can call this
    // whether or not converters are open.
    gToDictionary = gFromDictionary = iconv_t(-1);
}

// The lead byte tells the length and each later byte carries six bits: U+20AC becomes E2 82 AC.
// Surrogates must already be joined or replaced, as ToUtf8 does.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 to UTF-8 into out (kept by the caller, so that checking words allocates
// nothing); an unpaired surrogate becomes U+FFFD, which no dictionary holds.
void ToUtf8(const char16_t* word, int length, std::string& out) {
    out.clear();
    for (int i = 0; i < length; ++i) {
        char32_t c = word[i];
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && word[i + 1] >= 0xDC00 &&
            word[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i then passes over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (word[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
}

std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = uint8_t(text[i]);
        char32_t c = 0xFFFD;
        // The leading bits give the length: 110 means two bytes, 1110 three and 11110 four. A
        // stray continuation byte or another invalid lead counts as one byte and becomes U+FFFD.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (n == 1) {
            c = b < 0x80 ? b : 0xFFFD;
        } else if (i + n <= text.size()) {
            // The mask keeps the lead's payload bits, for n = 3 the low four. E2 82 AC gives 2,
            // then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 0x20AC. A sequence cut off by the end of
            // the text skips this and stays U+FFFD.
            c = b & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k)
                c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
        }
        i += n;
        if (c >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::string Convert(iconv_t converter, const std::string& in) {
    if (converter == iconv_t(-1)) return {};
    // Returns the converter to its initial state, so a word that failed halfway cannot affect this
    // one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 8, '\0');
    char* from = const_cast<char*>(in.data());
    size_t fromLeft = in.size(), toLeft = out.size();
    char* to = out.data();
    if (iconv(converter, &from, &fromLeft, &to, &toLeft) == size_t(-1)) return {};
    out.resize(out.size() - toLeft);
    return out;
}

// The word in the dictionary's encoding; empty when it cannot be written there.
const std::string& ToDictionary(const char16_t* word, int length) {
    // The answer refers to one of these buffers and is overwritten by the next call; keeping them
    // also reuses their storage from word to word.
    static std::string utf8, converted; // under gLock
    ToUtf8(word, length, utf8);
    if (gUtf8) return utf8;
    converted = Convert(gToDictionary, utf8);
    return converted;
}

std::u16string FromDictionary(const std::string& word) {
    return FromUtf8(gUtf8 ? word : Convert(gFromDictionary, word));
}

bool FileReadable(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

} // namespace

extern "C" {

DLLEXPORT int WINAPI KxInit(const char* dictionary) {
    std::lock_guard<std::mutex> hold(gLock);
    // The old dictionary goes before anything is checked, so after a failed KxInit no dictionary
    // is open and words are answered with 0.
    gHunspell.reset();
    CloseConverters();
    if (!dictionary) return 0;
    std::string dic = dictionary;
    // The length test comes first because size() - 4 would wrap round for a shorter path.
    if (dic.size() < 4 || dic.compare(dic.size() - 4, 4, ".dic") != 0) return 0;
    std::string aff = dic.substr(0, dic.size() - 4) + ".aff";
    // Hunspell reports a missing file only on its error stream; look first.
    if (!FileReadable(dic) || !FileReadable(aff)) return 0;
    auto hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    const std::string& encoding = hunspell->get_dict_encoding();
    gUtf8 = encoding == "UTF-8" || encoding == "utf-8" || encoding.empty();
    if (!gUtf8) {
        gToDictionary = iconv_open(encoding.c_str(), "UTF-8");
        gFromDictionary = iconv_open("UTF-8", encoding.c_str());
        // One of the two may have opened, and CloseConverters closes just that one.
        if (gToDictionary == iconv_t(-1) || gFromDictionary == iconv_t(-1)) {
            CloseConverters();
            return 0;
        }
    }
    // Set last, once the converters are ready, because the other entries test only gHunspell.
    gHunspell = std::move(hunspell);
    return 1;
}

DLLEXPORT void WINAPI KxCleanup() {
    std::lock_guard<std::mutex> hold(gLock);
    gHunspell.reset();
    CloseConverters();
}

DLLEXPORT int WINAPI KxCheckWord(const char16_t* word, int length) {
    if (!word || length <= 0 || length > kMaxWord) return 0;
    std::lock_guard<std::mutex> hold(gLock);
    if (!gHunspell) return 0;
    const std::string& text = ToDictionary(word, length);
    // Empty text means the word cannot be written in the dictionary's encoding, so it counts as
    // wrong without asking Hunspell.
    return !text.empty() && gHunspell->spell(text) ? 1 : 0;
}

DLLEXPORT void WINAPI KxSuggests(HANDLE heap, const char16_t* word, int length,
                                 IspellSuggestions* result) {
    if (!result) return;
    // Cleared before any check, so every early return leaves an empty result.
    result->count = 0;
    result->list = nullptr;
    if (!word || length <= 0 || length > kMaxWord) return;
    std::lock_guard<std::mutex> hold(gLock);
    if (!gHunspell) return;
    std::string text = ToDictionary(word, length);
    if (text.empty()) return;
    std::vector<std::string> found = gHunspell->suggest(text);
    if (found.empty()) return;
    // The extra zeroed slot ends the list with a null pointer: three suggestions take four slots.
    // With HEAP_NO_SERIALIZE the heap does no locking, so the caller must not use it from another
    // thread meanwhile.
    auto** list = static_cast<char16_t**>(HeapAlloc(heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE,
                                                    sizeof(char16_t*) * (found.size() + 1)));
    if (!list) return;
    int count = 0;
    for (const std::string& suggestion : found) {
        std::u16string wide = FromDictionary(suggestion);
        auto* entry = static_cast<char16_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE,
                                                       (wide.size() + 1) * sizeof(char16_t)));
        // When memory runs out the suggestions copied so far are still returned, and the zeroed
        // slots after them keep the list ended.
        if (!entry) break;
        std::memcpy(entry, wide.data(), wide.size() * sizeof(char16_t));
        list[count++] = entry;
    }
    result->list = list;
    result->count = count;
}

} // extern "C"

// C_ISPELL looks these names up with GetProcAddress and casts them to the pointer types in
// IspellEntries. Neither side's casts are checked, so a changed signature must be changed in both
// places.
PLATFORM_EXPORT_ALIASES({"_Init@4", 0, reinterpret_cast<void*>(&KxInit)},
                        {"_Cleanup@0", 0, reinterpret_cast<void*>(&KxCleanup)},
                        {"_CheckWord@8", 0, reinterpret_cast<void*>(&KxCheckWord)},
                        {"_Suggests@16", 0, reinterpret_cast<void*>(&KxSuggests)});
