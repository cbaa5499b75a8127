// Word analysis over the main dictionary: the passes with their prefix and insert
// rules, the ending check and the set check.
#include "lang/engine/morph_dictionary.h"

#include <algorithm>
#include <cstring>

namespace lexmora {

namespace {

bool startsWith(const uint8_t* codes, const uint8_t* prefix) {
    // An empty prefix never matches. A word shorter than the prefix differs at its closing zero,
    // where strncmp stops, so nothing past the word is read.
    int n = codeLength(prefix);
    return n > 0 && std::strncmp(reinterpret_cast<const char*>(codes),
                                 reinterpret_cast<const char*>(prefix), size_t(n)) == 0;
}

// Whether codes[0..end) finishes with the (non-empty) suffix.
bool endsWith(const uint8_t* codes, int end, const uint8_t* suffix) {
    int n = codeLength(suffix);
    return n > 0 && n <= end && std::memcmp(codes + end - n, suffix, size_t(n)) == 0;
}

} // namespace

// Markers hang below a stem's last letter under the codes that follow the alphabet: with 48
// letters, from 49 on. They are stored without gaps, so the first absent one ends the list. A code
// must fit a cell's low six bits, hence the limit of 63; the bits above them are the entry.
int MorphDictionary::readMarkers(uint32_t value, uint32_t* out) {
    int count = 0;
    for (int j = 0; j < kMaxMarkers; ++j) {
        int code = letters + 1 + j;
        if (code > 63) break;
        int32_t cell = trie_cell(value + uint32_t(code));
        if (cell < 0 || (cell & 63) != code) break;
        out[count++] = uint32_t(cell) >> 6;
    }
    return count;
}

// Follows codes from start through the trie and answers how many matched. Each cached line belongs
// to one start position and remembers its last walk, so a word with the same beginning resumes
// where it first differs. A later walk may take over the line handed back, so use it before
// walking again.
int MorphDictionary::walk(const uint8_t* codes, int start, int length, WalkLine*& line) {
    line = nullptr;
    for (int i = 0; i < kWalkLines; ++i)
        if (walkLines_[i].start == start) line = &walkLines_[i];
    if (!line) {
        // No line for this start: the least recently used one is taken over, and valid = 0 keeps
        // its old codes from being matched.
        line = &walkLines_[0];
        for (int i = 1; i < kWalkLines; ++i)
            if (walkLines_[i].used < line->used) line = &walkLines_[i];
        line->start = start;
        line->valid = 0;
    }
    line->used = ++walkClock_;
    // The codes the line already walked: found eight at a time, since a suggestion
    // search asks for thousands of candidates sharing their beginnings.
    const int remaining = std::min(length - start, int(kCodeBufferSize));
    const int limit = std::min(line->valid, remaining);
    int k = 0;
    while (k + 8 <= limit) {
        uint64_t a, b;
        std::memcpy(&a, codes + start + k, 8);
        std::memcpy(&b, line->code + k, 8);
        if (a != b) break;
        k += 8;
    }
    while (k < limit && codes[start + k] == line->code[k])
        ++k;
    // Only the last entry of a line can be a dead end.
    if (k > 0 && line->value[k - 1] < 0) return k - 1;
    // From the first difference on, entries are overwritten and valid shrinks to match, since what
    // was stored there hung on the old codes. With six codes stored and a difference at the third,
    // k is 2 and valid becomes 3 before growing again. A word that is wholly a beginning of the
    // stored one skips this loop and leaves the longer walk in place.
    for (; k < remaining; ++k) {
        uint8_t c = codes[start + k];
        int32_t value = -1;
        if (c != 0 && c < kCodeForeign) {
            // The first code is itself the cell index; later ones are added to the value of the
            // cell before. The cell counts only if its low six bits repeat the code: after value
            // 23, code 5 looks at cell 28, and a content of 1477 (23 * 64 + 5) leads on with value
            // 23.
            uint32_t index = k == 0 ? c : uint32_t(line->value[k - 1]) + c;
            int32_t cell = trie_cell(index);
            if (cell >= 0 && (cell & 63) == c) value = cell >> 6;
        }
        line->code[k] = c;
        line->value[k] = value;
        line->markerCount[k] =
            value >= 0 ? uint8_t(readMarkers(uint32_t(value), line->markers[k])) : 0;
        line->valid = k + 1;
        if (value < 0) break;
    }
    return k;
}

bool MorphDictionary::isStemOf(const uint8_t* codes, int length, int paradigm) {
    if (!open_ || length <= 0) return false;
    WalkLine* line = nullptr;
    int matched = walk(codes, 0, length, line);
    if (matched == 0) return false;
    for (int m = 0; m < line->markerCount[matched - 1]; ++m)
        if (int(line->markers[matched - 1][m] & kEntryParadigm) == paradigm) return true;
    return false;
}

// Decides whether one ending set accepts codes[position..end). The rule blocks can only refuse the
// set or shorten end; the loop after them looks for the ending itself. The analysis is written
// only on success.
bool MorphDictionary::setCheck(WordAnalysis& record, Analysis& analysis, uint16_t set, int position,
                               int end, uint32_t entry, int variant) {
    const uint32_t flags = record.flags;
    const bool bit12 = entry & kEntryBit12, bit13 = entry & kEntryBit13;
    if (prefixRules) {
        if (bit12 && setInList(l38, set)) return false;
        if (!bit12 && setInList(l3a, set)) return false;
        if ((flags & kFlagOuterPrefix) && !setInList(l32, set)) return false;
    }
    if (suffixRules) {
        if (!bit12 && setInList(l30, set)) return false;
        if (bit13 && (setInList(l34, set) || setInList(l3c, set))) return false;
        if ((flags & kFlagAltOuterPrefix) && !setInList(l30, set)) return false;
    }
    const int mode = (entry >> 12) & 3, units = (entry >> 16) & 3;
    if (insertRules) {
        // True when the insert was cut out exactly after the first n units of the word. Position 0
        // is refused, so an insert at the very start never passes here.
        auto removedAfterUnits = [&](int n) {
            int length = unitsLength(record.codes, n);
            return length >= 0 && record.affixPosition != 0 && record.affixPosition == length;
        };
        // Sets in l40 take words without affix2, sets in l42 words with it, and other sets only
        // words with no flags at all. Within l40, modes 0 and 2 forbid the prefix or affix1, mode
        // 1 demands it with units 0, and mode 3 demands it cut out after the given units.
        if (!(flags & kFlagAffix2) && setInList(l40, set)) {
            if (mode == 0 || mode == 2) {
                if (flags & kFlagOuterOrAffix1) return false;
            } else if (mode == 1) {
                if (!(units == 0 && (flags & kFlagOuterOrAffix1))) return false;
            } else if (!((flags & kFlagOuterOrAffix1) && removedAfterUnits(units))) {
                return false;
            }
        } else if ((flags & kFlagAffix2) && setInList(l42, set)) {
            if (mode == 0 || mode == 1) return false;
            // Mode 2 counts one unit less than mode 3: with units at 2, the insert must have stood
            // after the first unit in mode 2 and after the second in mode 3.
            if (!removedAfterUnits(mode == 2 ? units - 1 : units)) return false;
        } else if (flags != 0) {
            return false;
        }
    }
    if (suffixRules) {
        bool m1 = endsWith(record.codes, end, affix1), m2 = endsWith(record.codes, end, affix2);
        if (units == 2 && !m1 && !m2) return false;
        bool in40 = setInList(l40, set), in42 = setInList(l42, set);
        // For these sets units tells how the closing affix is treated: 0 forbids it, 1 allows it,
        // 2 requires the one that belongs to the list. An accepted affix is taken off end, so the
        // endings below are compared with what stands before it. end is a copy, so the caller's
        // next set starts from the full range again.
        if (in40 || in42) {
            if (units == 0) {
                if (m1 || m2) return false;
            } else {
                if (units == 1 && (m1 || m2) && setInList(l3e, set)) return false;
                if (units == 2 && ((!m1 && in40) || (!m2 && in42))) return false;
                if ((m1 || m2) && setInList(l3c, set)) return false;
                if (m1 && in40)
                    end -= codeLength(affix1);
                else if (m2 && in42)
                    end -= codeLength(affix2);
            }
        }
    }
    for (int k = setFirstEnding(set);; ++k) {
        uint16_t offset = endingOffset(k);
        if (!offset) return false;
        const uint8_t* ending = endingString(offset);
        // Most endings differ in their first code already.
        if (position > end || ending[0] != record.codes[position] * (position < end)) continue;
        int length = codeLength(ending);
        // The ending must fill the range exactly; a match on its beginning is not enough.
        if (position + length != end ||
            std::memcmp(record.codes + position, ending, size_t(length)))
            continue;
        analysis.endingStart = uint8_t(position);
        analysis.endingEnd = uint8_t(end);
        analysis.variant = uint8_t(variant);
        if (options & kOptionTags) {
            uint16_t extra = (flags & kFlagOuterPrefix) ? 0x40 : 0;
            // The same ending may be listed several times in a set with different tags, so the
            // rest of the set is searched for its offset too. Tags are appended to those of sets
            // accepted earlier for this analysis. Tags beyond kMaxTags are dropped, and the
            // closing zero needs one place more than kMaxTags.
            for (int j = k; endingOffset(j); ++j) {
                if (endingOffset(j) != offset) continue;
                for (int t = endingTagIndex(j); tagValue(t); ++t)
                    if (analysis.tagCount < kMaxTags)
                        analysis.tags[analysis.tagCount++] = uint16_t(tagValue(t) | extra);
            }
            analysis.tags[analysis.tagCount] = 0;
        }
        return true;
    }
}

bool MorphDictionary::endingCheck(WordAnalysis& record, Analysis& analysis, int stemEnd,
                                  uint32_t entry, int length) {
    const int paradigm = entry & kEntryParadigm;
    // An entry with paradigm 0 that fills the word needs no ending, only the right case: bit 12
    // demands capitals and bit 13 a final full stop, and with both set the word must have both.
    if (paradigm == 0 && stemEnd == length) {
        bool accepted = (!(entry & kEntryBit12) || (record.caseFlags & kCaseCapitals)) &&
                        (!(entry & kEntryBit13) || (record.caseFlags & kCaseFullStop));
        if (accepted) analysis.endingStart = analysis.endingEnd = uint8_t(length);
        return accepted;
    }
    if (length - stemEnd > maxRemainder_) return false;
    const bool all = options & kOptionAllAnalyses;
    bool accepted = false;
    // The paradigm's groups lie in a row up to a zero value. Values with the top bit set are tails
    // of the group before them, so this loop steps over them.
    for (int g = paradigmFirstGroup(paradigm);; ++g) {
        uint16_t value = groupValue(g);
        if ((value & 0x7FFF) == 0) break;
        if (value & 0x8000) continue;
        const uint8_t* group = groupString(value);
        int groupLength = codeLength(group);
        if (stemEnd + groupLength > length ||
            std::memcmp(record.codes + stemEnd, group, size_t(groupLength)))
            continue;
        int variant = groupVariant(value);
        // Set for a group whose string matches, even if its sets then fail; the variant in the
        // analysis is written only on acceptance.
        record.variant = variant;
        int end = length;
        bool trySets = true;
        // A group with tails offers its sets only to words that finish with one of them. The first
        // that matches is cut off: in a word of 9 codes a tail of 2 leaves end at 7.
        if ((groupValue(g + 1) & 0x8000) && (groupValue(g + 1) & 0x7FFF)) {
            trySets = false;
            for (int t = g + 1; (groupValue(t) & 0x8000) && (groupValue(t) & 0x7FFF); ++t) {
                const uint8_t* tail = groupString(groupValue(t));
                if (endsWith(record.codes, length, tail)) {
                    end = length - codeLength(tail);
                    trySets = true;
                    break;
                }
            }
        }
        const int position = stemEnd + groupLength;
        const int list = groupSetList(g);
        // A group without sets takes no ending, so the word must stop right after the group
        // string. This is tested before trySets, so a word that has none of the group's tails can
        // still be accepted here.
        if (setListItem(list) == 0) {
            if (position == end) {
                analysis.endingStart = analysis.endingEnd = uint8_t(length);
                analysis.variant = uint8_t(variant);
                accepted = true;
                if (!all) return true;
            }
            continue;
        }
        if (!trySets) continue;
        for (int i = list; setListItem(i); ++i)
            if (setCheck(record, analysis, setListItem(i), position, end, entry, variant)) {
                // When all analyses are wanted, the search goes on: a later set overwrites the
                // ending's position, while its tags join those already gathered.
                accepted = true;
                if (!all) return true;
            }
    }
    return accepted;
}

// One pass of the analysis; answers the analyses it added. A compound-initial stem met
// on the way is noted in *compound (the first one met).
int MorphDictionary::pass(WordAnalysis& record, int mode, bool* metCompound) {
    // Modes 0 to 2 skip prefixes: none, the inner one, or an outer one and then the inner. Modes 3
    // and 4 cut affix1 or affix2 out of the word instead. flags records what was really found, so
    // mode 2 on a word without prefixes does the work of mode 0.
    uint32_t flags = 0;
    int start = record.compoundPosition;
    int length = record.length();
    if (mode == 2) {
        if (startsWith(record.codes + start, outerPrefix)) {
            start += codeLength(outerPrefix);
            flags |= kFlagOuterPrefix | kFlagOuterOrAffix1;
        } else if (startsWith(record.codes + start, altOuterPrefix)) {
            start += codeLength(altOuterPrefix);
            flags |= kFlagAltOuterPrefix | kFlagOuterOrAffix1;
        }
    }
    if ((mode == 1 || mode == 2) && startsWith(record.codes + start, innerPrefix)) {
        start += codeLength(innerPrefix);
        flags |= kFlagInnerPrefix;
    }
    int affixLength = 0;
    if (mode == 3 || mode == 4) {
        const uint8_t* affix = mode == 3 ? affix1 : affix2;
        affixLength = codeLength(affix);
        int found = -1;
        // Only the first occurrence is tried. affix1 may stand at the very start of the word,
        // affix2 only from the second code on.
        for (int i = mode == 3 ? 0 : 1; affixLength > 0 && i + affixLength <= length; ++i)
            if (std::memcmp(record.codes + i, affix, size_t(affixLength)) == 0) {
                found = i;
                break;
            }
        if (found < 0) {
            record.flags = 0;
            return 0;
        }
        // The extra 1 moves the closing zero along. The word in the record is changed for good, so
        // a caller that needs it again must keep a copy.
        std::memmove(record.codes + found, record.codes + found + affixLength,
                     size_t(length - found - affixLength + 1));
        length -= affixLength;
        record.affixPosition = found;
        flags = mode == 3 ? kFlagOuterOrAffix1 : kFlagAffix2;
    }
    if (record.compoundPosition) flags |= kFlagCompound;
    record.flags = flags;

    WalkLine* line = nullptr;
    int matched = walk(record.codes, start, length, line);
    const bool all = options & kOptionAllAnalyses;
    int added = 0;
    // Longest stem first, so when one analysis is enough the longest stem that fits wins.
    for (int depth = matched - 1; depth >= 0; --depth) {
        const int stemEnd = start + depth + 1;
        for (int m = 0; m < line->markerCount[depth]; ++m) {
            uint32_t entry = line->markers[depth][m];
            if (flags && !(entry & flags)) continue;
            if ((entry & kEntryCapitalised) && !(record.caseFlags & kCaseInitial)) continue;
            const int paradigm = entry & kEntryParadigm;
            if ((entry & kEntryCompound) && paradigm == 0) {
                *metCompound = true;
                // Stems are met from the longest down, so the candidate is the longest
                // compound-initial stem of the pass that first finds one.
                if (!record.compoundCandidate) record.compoundCandidate = stemEnd;
                continue;
            }
            if ((entry & kEntryCompound) && !(flags & kFlagCompound)) continue;
            if (record.count >= kMaxAnalyses) return added;
            Analysis& analysis = record.items[record.count];
            // The slot may still hold an earlier word's analysis, and tags are appended, so it
            // must start out cleared. A refused entry leaves count alone and its slot is used
            // again.
            analysis = Analysis{};
            if (!endingCheck(record, analysis, stemEnd, entry, length)) continue;
            // In a compound the stem is reported from the start of the word, and secondPosition
            // tells where its second part begins.
            analysis.stemStart = uint8_t(record.compoundPosition ? 0 : start);
            analysis.secondPosition = uint8_t(
                record.compoundPosition ? record.compoundPosition
                                        : (insertRules && affixLength ? record.affixPosition : 0));
            analysis.affixLength = uint8_t(insertRules ? affixLength : 0);
            analysis.stemEnd = uint8_t(stemEnd);
            analysis.entry = entry;
            analysis.flags = flags;
            ++record.count;
            ++added;
            record.caseRequirement = caseRequirementOf(entry);
            if (!all) return added;
        }
    }
    return added;
}

// Runs the passes from the least to the most altered reading of the word and stops at the first
// success, except that the prefix passes all get their turn when all analyses are wanted.
int MorphDictionary::analyse_word(WordAnalysis& record) {
    record.count = 0;
    record.compoundPosition = 0;
    record.compoundCandidate = 0;
    record.affixPosition = 0;
    record.flags = 0;
    if (!open_) return 0;
    const bool all = options & kOptionAllAnalyses;
    bool metCompound = false;
    if (!prefixRules) {
        if (pass(record, 0, &metCompound)) return record.count;
    } else {
        if (pass(record, 2, &metCompound) && !all) return record.count;
        // Each pass leaves in record.flags what it stripped, and the next runs only if that leaves
        // another reading. After an outer prefix was skipped, the word is read again with it kept;
        // if the inner prefix was skipped last, once more with nothing skipped. A word without
        // prefixes needs just the first pass.
        if ((record.flags & kFlagOuterOrAffix1) && pass(record, 1, &metCompound) && !all)
            return record.count;
        if ((record.flags & kFlagInnerPrefix) && pass(record, 0, &metCompound) && !all)
            return record.count;
    }
    if (metCompound && record.compoundCandidate) {
        // The rest of the word after a compound-initial stem.
        record.compoundPosition = record.compoundCandidate;
        if (pass(record, 0, &metCompound)) return record.count;
    }
    if (insertRules) {
        uint8_t saved[sizeof record.codes];
        std::memcpy(saved, record.codes, sizeof saved);
        if (pass(record, 3, &metCompound)) return record.count;
        // The affix1 pass may have cut codes out of the word, and affix2 must be looked for in the
        // whole word.
        std::memcpy(record.codes, saved, sizeof saved);
        record.affixPosition = 0;
        pass(record, 4, &metCompound);
    }
    return record.count;
}

} // namespace lexmora
