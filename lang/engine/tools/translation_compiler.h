// Builds translation dictionaries ("WD") for the tests: headwords into the trie with
// their entry markers, the hash index of the first two codes, and the entries' records.
#pragma once

#include "lang/engine/translation_dictionary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lexmora::compiler {

struct TrdSourceEntry {
    LexiconEntry entry; // entry.header.text is the headword
    bool flagged = false;
};

// False with a message when a headword is empty or too many entries share one.
bool buildTranslationDictionary(const std::vector<TrdSourceEntry>& entries, int hashShift,
                                std::vector<uint8_t>& out, std::string& error);

} // namespace lexmora::compiler
