// The search of the translation-dictionary viewer: the asked text cleaned, looked up as a
// headword and through its lemmas in the current direction's files, word by word when the
// whole finds nothing; the list of headwords found; the viewer's language pair and the
// pairs the installation offers.
#pragma once

#include "lang/engine/morph_dictionary.h"
#include "lang/engine/thesaurus.h"
#include "lang/engine/translation_dictionary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lexmora {

// Language pairs (2 German, 3 English) and directions (1 from Czech, 0 to Czech).
constexpr int kPairGerman = 2;
constexpr int kPairEnglish = 3;
constexpr int kFromCzech = 1;
constexpr int kToCzech = 0;
// The longest search text.
constexpr size_t kMaxSearchText = 128;
// Marks an entry of the other direction in the headword list's item data.
constexpr uint32_t kOtherDirectionEntry = 0x1000000;

// What the viewer remembers and what the installation offers.
struct LexiconSettings {
    int pair = kPairEnglish;
    int direction = kFromCzech;
    // One character per pair index: "2" where the pair is installed in that direction.
    std::string toMap = "000000";   // from Czech
    std::string fromMap = "000000"; // to Czech

    bool PairAvailable(int pair, int direction) const;
    // From the last product key under "Software\Velmaris\Rozedari": the maps from
    // HKEY_LOCAL_MACHINE (its "ProgramName"), the pair and direction from
    // HKEY_CURRENT_USER (its "Settings"). Values of another type or size read as their
    // defaults; a map shorter than six characters counts the missing ones as "0".
    static LexiconSettings Load();
    // Writes the pair and direction back to the user's "Settings" key when it exists.
    void Save() const;
};

// The files of a pair in the dictionary folder, by direction.
struct LexiconFiles {
    std::string translations, main, thesaurus;
};
LexiconFiles PairFiles(const std::string& folder, int pair, int direction);

// The text as the viewer searches it: leading white space skipped, cut at the first comma
// and to kMaxSearchText characters, "?" and "!" dropped.
std::string CleanSearchText(const std::string& text);
// The words of a phrase looked up one by one: split at blanks, "/" and ","; a leading "("
// and every ")" dropped; the reflexive and article words skipped.
std::vector<std::string> PhraseWords(const std::string& text);

struct LexiconHit {
    uint32_t entry = 0;
    int direction = kFromCzech;
};

struct LexiconResult {
    std::vector<LexiconHit> hits; // in the order found
    bool partial = false;         // found through one word of the phrase
    int direction = kFromCzech;   // the direction the hits belong to first
};

// The files of both directions of one pair and the search over them.
class LexiconSearch {
public:
    // Opens the pair's six files from the folder; false with the path of the first file
    // that did not open.
    bool Open(const std::string& folder, int pair, std::string& failedFile);
    ~LexiconSearch() { Close(); }
    void Close();
    bool IsOpen() const { return open_; }

    LexiconResult Search(const std::string& text);
    // The headwords to offer for a result: the hits (those of the other direction with
    // " ~"), then the entries after the first hit whose headword continues its headword
    // with a blank or "-". Item data as the list keeps it (kOtherDirectionEntry marked).
    std::vector<std::pair<std::string, uint32_t>> HeadwordList(const LexiconResult& result);

    // What the not-found mode offers for a text: the main dictionary's suggestions that
    // are headwords, else the headwords from the first one at or after the text while
    // they share at least its first two characters (at most kMaxOffered).
    std::vector<std::string> NotFoundSuggestions(const std::string& text);
    static constexpr size_t kMaxOffered = 500;

    // The synonym list of an entry: its headword, then the synonyms of its meanings in the
    // direction's thesaurus that are headwords too (with the headword's capitalisation),
    // each once; empty when the thesaurus does not know the headword.
    std::vector<std::string> Synonyms(int direction, uint32_t entry);

    TranslationDictionary& Translations(int direction) { return sides_[direction].translations; }
    MorphDictionary& Main(int direction) { return sides_[direction].main; }

    int direction = kFromCzech;
    bool useLemmas = true;
    bool bothDirections = false;

private:
    struct Side {
        TranslationDictionary translations;
        MorphDictionary main;
        ThesContext thesaurus;
    };
    // Exact headwords, then the headwords of the text's lemmas, appended when new.
    void LookUp(int side, const std::string& text, std::vector<uint32_t>& found);
    std::vector<LexiconHit> LookUpBoth(const std::string& text, int& foundDirection);

    Side sides_[2];
    bool open_ = false;
};

} // namespace lexmora
