/*
 * Finds dictionary entries for a text typed into the viewer. PairFiles names the three files of a
 * direction, and Open loads both directions into sides_, indexed by direction, so that 1 -
 * direction is the other side. Search cleans the text and hands it to LookUpBoth, which runs
 * LookUp on one side or both; a text without hits is retried word by word. HeadwordList and
 * Synonyms work from entries found, NotFoundSuggestions from a text without hits. The current
 * direction is shared state: Search may switch it, and later searches and suggestions start from
 * there. LexiconSettings keeps pair and direction in the registry.
 */
#include "lang/engine/lexicon_search.h"

#include "lang/engine/forms.h"

#include "platform/win32/registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lexmora {

namespace {

// The engine's language indexes of the viewer's languages.
constexpr int kIndexCzech = 0;
constexpr int kIndexGerman = 2;
constexpr int kIndexEnglish = 3;

// The foreign language code of a pair.
const char* PairCode(int pair) {
    return pair == kPairGerman ? "gr" : "us";
}

// Searched from the front because the lists are in the order found, not sorted by entry number.
bool Contains(const std::vector<uint32_t>& list, uint32_t n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// A value of the exact type and size, or nothing.
bool ReadValue(HKEY root, const std::u16string& path, const char16_t* name, DWORD wantedType,
               std::vector<BYTE>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // The buffer is fixed at 512 bytes: the query fails for a longer value, which then reads as
    // missing. On success the buffer shrinks to the bytes really stored, and callers that need an
    // exact count check it themselves.
    out.assign(512, 0);
    DWORD type = 0, size = DWORD(out.size());
    LONG status = RegQueryValueExW(key, name, nullptr, &type, out.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != wantedType) return false;
    out.resize(size);
    return true;
}

// A map of six characters; a missing map or one of another type keeps the default.
void ReadMap(const std::u16string& path, const char16_t* name, std::string& map) {
    std::vector<BYTE> bytes;
    if (!ReadValue(HKEY_LOCAL_MACHINE, path, name, REG_SZ, bytes)) return;
    std::string text;
    // The bytes are UTF-16 with the low byte first, taken in pairs; an odd last byte is ignored. A
    // character outside ASCII becomes "?" instead of being dropped, because a character's position
    // is its pair index and the later ones must not move.
    for (size_t i = 0; i + 1 < bytes.size() && text.size() < 6; i += 2) {
        char16_t c = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (!c) break;
        text.push_back(c < 0x80 ? char(c) : '?');
    }
    // Pads a short map, so "22" becomes "220000" and the missing pairs count as not installed.
    text.resize(6, '0');
    map = text;
}

} // namespace

// The direction picks the map and the pair index picks the character: with "002200" pairs 2 and 3
// are available and the others are not. An index outside the map answers false.
bool LexiconSettings::PairAvailable(int pairIndex, int dir) const {
    const std::string& map = dir == kFromCzech ? toMap : fromMap;
    return pairIndex >= 0 && size_t(pairIndex) < map.size() && map[size_t(pairIndex)] == '2';
}

// Starts from the defaults and overwrites a setting only when its value passes the checks, so a
// missing key or a bad value leaves that one default in place. The stored pair is not compared
// with the maps; PairAvailable answers that separately.
LexiconSettings LexiconSettings::Load() {
    LexiconSettings settings;
    std::u16string machine = product_key(HKEY_LOCAL_MACHINE);
    if (!machine.empty()) {
        ReadMap(machine + u"\\ProgramName", u"TransToMap", settings.toMap);
        ReadMap(machine + u"\\ProgramName", u"TransFrMap", settings.fromMap);
    }
    std::u16string user = product_key(HKEY_CURRENT_USER);
    if (!user.empty()) {
        std::vector<BYTE> bytes;
        if (ReadValue(HKEY_CURRENT_USER, user + u"\\Settings", u"TDLang", REG_BINARY, bytes) &&
            bytes.size() == 4) {
            // Four bytes, lowest first: 03 00 00 00 gives 3. The top byte is widened to unsigned
            // before the shift, so that it is not shifted into the sign bit of an int.
            int pair = int(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
            if (pair == kPairGerman || pair == kPairEnglish) settings.pair = pair;
        }
        if (ReadValue(HKEY_CURRENT_USER, user + u"\\Settings", u"TDIscz", REG_BINARY, bytes) &&
            bytes.size() == 1 && bytes[0] <= 1)
            settings.direction = bytes[0];
    }
    return settings;
}

// Opens the key without creating it, so nothing is written for a user who has no "Settings" key.
// The sizes and the byte order must match what Load accepts: four bytes, lowest first, for the
// pair and one byte for the direction.
void LexiconSettings::Save() const {
    std::u16string user = product_key(HKEY_CURRENT_USER);
    if (user.empty()) return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (user + u"\\Settings").c_str(), 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    BYTE pairBytes[4] = {BYTE(pair), BYTE(pair >> 8), BYTE(pair >> 16), BYTE(pair >> 24)};
    BYTE directionByte = BYTE(direction);
    RegSetValueExW(key, u"TDLang", 0, REG_BINARY, pairBytes, sizeof pairBytes);
    RegSetValueExW(key, u"TDIscz", 0, REG_BINARY, &directionByte, 1);
    RegCloseKey(key);
}

// The spelling and thesaurus files follow the source language. German from Czech in folder "d"
// gives "d/cz-gr.trd", "d/spl___cz.dat" and "d/ths___cz.dat"; to Czech it gives "d/gr-cz.trd" and
// the "gr" files. An empty folder leaves the names relative, without a leading slash.
LexiconFiles PairFiles(const std::string& folder, int pair, int dir) {
    std::string foreign = PairCode(pair);
    std::string source = dir == kFromCzech ? "cz" : foreign;
    std::string target = dir == kFromCzech ? foreign : "cz";
    std::string base = folder.empty() ? std::string() : folder + "/";
    return {base + source + "-" + target + ".trd", base + "spl___" + source + ".dat",
            base + "ths___" + source + ".dat"};
}

std::string CleanSearchText(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' ||
                                   text[start] == '\r' || text[start] == '\n'))
        ++start;
    std::string out;
    // The limit counts the characters kept, so a dropped "?" or "!" does not use it up. " Wie geht
    // es?, danke" becomes "Wie geht es".
    for (size_t i = start; i < text.size() && text[i] != ',' && out.size() < kMaxSearchText; ++i)
        if (text[i] != '?' && text[i] != '!') out.push_back(text[i]);
    return out;
}

std::vector<std::string> PhraseWords(const std::string& text) {
    static const char* const kSkipped[] = {"se", "si", "der", "die", "das"};
    std::vector<std::string> words;
    std::string word;
    // The parentheses go before the comparison with the skipped words, so "(der)" is skipped like
    // "der". The comparison is case-sensitive: "Der" stays. Empty words, as between two blanks in
    // a row, are dropped here too.
    auto finish = [&] {
        if (!word.empty() && word[0] == '(') word.erase(0, 1);
        word.erase(std::remove(word.begin(), word.end(), ')'), word.end());
        bool skipped = std::any_of(std::begin(kSkipped), std::end(kSkipped),
                                   [&](const char* s) { return word == s; });
        if (!word.empty() && !skipped) words.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '/' || c == ',')
            finish();
        else
            word.push_back(c);
    }
    finish();
    return words;
}

// Starts by closing what was open, and closes everything again when a file fails, so the object
// holds either both directions or none. The Czech side is tried first, which decides the file
// named in failedFile when several are missing.
bool LexiconSearch::Open(const std::string& folder, int pair, std::string& failedFile) {
    Close();
    for (int dir : {kFromCzech, kToCzech}) {
        LexiconFiles files = PairFiles(folder, pair, dir);
        Side& side = sides_[dir];
        if (side.translations.open(files.translations.c_str()) != 0) {
            failedFile = files.translations;
            Close();
            return false;
        }
        if (side.main.open_dictionary(files.main.c_str(), kOptionAllAnalyses | kOptionTags, 10) !=
            0) {
            failedFile = files.main;
            Close();
            return false;
        }
        // The thesaurus reduces asked words through the direction's main dictionary.
        int language = dir == kFromCzech     ? kIndexCzech
                       : pair == kPairGerman ? kIndexGerman
                                             : kIndexEnglish;
        if (side.thesaurus.init(files.thesaurus.c_str(), files.main.c_str(), 10, language) != 0) {
            failedFile = files.thesaurus;
            Close();
            return false;
        }
    }
    open_ = true;
    return true;
}

// Goes over both sides whether or not Open got to them, since a failed Open calls it with only
// some of the files loaded.
void LexiconSearch::Close() {
    for (Side& side : sides_) {
        side.translations.close();
        side.main.close_dictionary();
        side.thesaurus.done();
    }
    open_ = false;
}

void LexiconSearch::LookUp(int side, const std::string& text, std::vector<uint32_t>& found) {
    Side& s = sides_[side];
    for (uint32_t n : s.translations.findEntries(text))
        if (!Contains(found, n)) found.push_back(n);
    // From here on only lemmas are added, after the exact headwords. The text must be shorter than
    // the code buffer; a longer one keeps just its exact hits.
    if (!useLemmas || !s.main.isOpen() || text.empty() || text.size() >= kCodeBufferSize) return;
    WordAnalysis record;
    if (!record.setWord(s.main.tables, text.c_str()) || s.main.analyse_word(record) == 0) return;
    std::string previous;
    for (int i = 0; i < record.count; ++i) {
        // Each analysis is asked for its lemma under three sets of flags, which can give the same
        // word. A lemma equal to the one before is not looked up again, and Contains drops entries
        // that repeat later.
        for (unsigned flags : {0x3u, 0x6u, 0x76u}) {
            uint8_t lemma[kFormBufferSize] = {};
            lemma_of(s.main, record, i, lemma, flags);
            char decoded[kFormBufferSize * 2] = {};
            if (s.main.tables.decode_word(lemma, record.caseFlags, decoded, sizeof decoded) < 0)
                continue;
            if (previous == decoded) continue;
            previous = decoded;
            for (uint32_t n : s.translations.findEntries(previous))
                if (!Contains(found, n)) found.push_back(n);
        }
    }
}

// The other direction counts as the found one only when the current direction has no hits and the
// other has some. With hits in both, those of the current direction come first; with none at all
// the current direction stays.
std::vector<LexiconHit> LexiconSearch::LookUpBoth(const std::string& text, int& foundDirection) {
    std::vector<uint32_t> here, there;
    LookUp(direction, text, here);
    if (bothDirections) LookUp(1 - direction, text, there);
    foundDirection = here.empty() && !there.empty() ? 1 - direction : direction;
    std::vector<LexiconHit> hits;
    for (uint32_t n : here)
        hits.push_back({n, direction});
    for (uint32_t n : there)
        hits.push_back({n, 1 - direction});
    if (foundDirection != direction)
        std::rotate(hits.begin(), hits.begin() + long(here.size()), hits.end());
    return hits;
}

LexiconResult LexiconSearch::Search(const std::string& asked) {
    LexiconResult result;
    std::string text = CleanSearchText(asked);
    result.hits = LookUpBoth(text, result.direction);
    if (result.hits.empty()) {
        // A phrase: its words one by one, from the first that finds something on.
        for (const std::string& word : PhraseWords(text)) {
            // The words are all looked up from the direction the search began with, because the
            // member changes only at the end. The first word that finds something sets the
            // result's direction, and later words only append their new hits.
            int found = direction;
            std::vector<LexiconHit> hits = LookUpBoth(word, found);
            if (hits.empty()) continue;
            if (result.hits.empty()) {
                result.partial = true;
                result.direction = found;
            }
            for (const LexiconHit& hit : hits)
                if (std::none_of(result.hits.begin(), result.hits.end(), [&](const LexiconHit& h) {
                        // Entry numbers belong to one direction's file, so the same number in the
                        // other direction is a different entry and both fields must match.
                        return h.entry == hit.entry && h.direction == hit.direction;
                    }))
                    result.hits.push_back(hit);
        }
    }
    // The switch outlasts this search: the next one starts in the direction that had the hits. A
    // search without hits leaves the direction alone.
    if (result.direction != direction) direction = result.direction;
    return result;
}

namespace {

// Travels through the dictionary's untyped callback context, so that CandidateFound can decode the
// codes with the right tables and collect the words.
struct Candidates {
    MorphDictionary* dictionary;
    std::vector<std::string> words;
};

void CandidateFound(void* context, const uint8_t* codes, uint32_t requirement, uint16_t) {
    auto* candidates = static_cast<Candidates*>(context);
    char text[256];
    if (candidates->dictionary->tables.decode_word(codes, uint16_t(requirement), text,
                                                   sizeof text) > 0)
        candidates->words.push_back(text);
}

size_t SharedBeginning(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

// Works in the current direction only. The headwords near the text are tried only when no
// suggestion of the main dictionary turns out to be a headword.
std::vector<std::string> LexiconSearch::NotFoundSuggestions(const std::string& text) {
    std::vector<std::string> offered;
    Side& side = sides_[direction];
    WordAnalysis record;
    if (side.main.isOpen() && !text.empty() && text.size() < kCodeBufferSize &&
        record.setWord(side.main.tables, text.c_str())) {
        Candidates candidates{&side.main, {}};
        uint8_t codes[kCodeBufferSize];
        std::memcpy(codes, record.codes, sizeof codes);
        // The callback and its context are borrowed from the dictionary and put back right after
        // the call. The context points to a local object, so leaving it set would leave a dangling
        // pointer once this method returns.
        WordCallback previous = side.main.suggestionCallback;
        void* previousContext = side.main.callbackContext;
        side.main.suggestionCallback = CandidateFound;
        side.main.callbackContext = &candidates;
        suggest(side.main, codes);
        side.main.suggestionCallback = previous;
        side.main.callbackContext = previousContext;
        for (const std::string& word : candidates.words)
            if (offered.size() < kMaxOffered &&
                std::find(offered.begin(), offered.end(), word) == offered.end() &&
                !side.translations.findEntries(word).empty())
                offered.push_back(word);
    }
    if (!offered.empty() || text.size() < 2) return offered;
    // The first headword at or after the text: the first that begins like as much of it
    // as any headword does.
    uint32_t entry = 0;
    bool found = false;
    // Drops one character at a time from the end until a search succeeds: "hauz", then "hau", then
    // "ha". One character is never tried, since the walk below needs two in common.
    for (size_t length = std::min(text.size(), kMaxSearchText); length >= 2 && !found; --length)
        found = side.translations.findFirstFrom(text.substr(0, length), entry);
    for (uint32_t n = entry;
         found && n < side.translations.entryCount() && offered.size() < kMaxOffered; ++n) {
        std::string headword;
        if (!side.translations.entryHeadword(n, headword) || SharedBeginning(headword, text) < 2)
            break;
        // Comparing with the last word offered is enough to list neighbouring entries with the
        // same headword once.
        if (offered.empty() || offered.back() != headword) offered.push_back(headword);
    }
    return offered;
}

std::vector<std::string> LexiconSearch::Synonyms(int dir, uint32_t entry) {
    std::vector<std::string> list;
    Side& side = sides_[dir];
    std::string headword;
    if (!side.translations.entryHeadword(entry, headword)) return list;
    char*** lists = nullptr;
    if (side.thesaurus.info(headword.c_str(), &lists) == 0 || !lists || !lists[0]) return list;
    list.push_back(headword);
    bool capital = !headword.empty() && std::isupper(static_cast<unsigned char>(headword[0]));
    // Only the first list is read, up to its null pointer. A synonym takes the headword's capital
    // before it is compared and looked up, so the check for duplicates and the search both see the
    // form that will be shown.
    for (char** item = lists[0]; *item; ++item) {
        // Items are "<marker>\t<word>"; "#" marks the asked word itself.
        const char* tab = std::strchr(*item, '\t');
        if (!tab || (*item)[0] == '#') continue;
        std::string word = tab + 1;
        if (capital && !word.empty())
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        if (std::find(list.begin(), list.end(), word) != list.end()) continue;
        if (!side.translations.findEntries(word).empty()) list.push_back(word);
    }
    return list;
}

std::vector<std::pair<std::string, uint32_t>>
LexiconSearch::HeadwordList(const LexiconResult& result) {
    std::vector<std::pair<std::string, uint32_t>> list;
    if (result.hits.empty()) return list;
    for (const LexiconHit& hit : result.hits) {
        std::string headword;
        if (!sides_[hit.direction].translations.entryHeadword(hit.entry, headword)) continue;
        bool other = hit.direction != result.direction;
        // The mark is a bit above the entry number: entry 5 of the other direction is stored as
        // 0x1000005. A reader of the item data must take the bit off to get the entry back.
        list.emplace_back(other ? headword + " ~" : headword,
                          hit.entry | (other ? kOtherDirectionEntry : 0));
    }
    const LexiconHit& first = result.hits.front();
    TranslationDictionary& dictionary = sides_[first.direction].translations;
    std::string stem;
    if (!dictionary.entryHeadword(first.entry, stem)) return list;
    // Among the entries that follow and begin like the first headword, those that continue
    // it as a phrase or a compound ("go" → "go on", "go-kart", not "gone").
    for (uint32_t n = first.entry + 1; n < dictionary.entryCount(); ++n) {
        std::string headword;
        if (!dictionary.entryHeadword(n, headword) || headword.size() <= stem.size() ||
            headword.compare(0, stem.size(), stem) != 0)
            break;
        // Passed over without ending the walk, because a phrase or compound may still follow a
        // word such as "gone". The first hit is in the result's direction, so the entries added
        // here need no mark.
        if (headword[stem.size()] != ' ' && headword[stem.size()] != '-') continue;
        bool present =
            std::any_of(result.hits.begin(), result.hits.end(), [&](const LexiconHit& h) {
                return h.entry == n && h.direction == first.direction;
            });
        if (!present) list.emplace_back(headword, n);
    }
    return list;
}

} // namespace lexmora
