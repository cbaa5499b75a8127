/*
 * Produces word forms by walking the tables of a morphological dictionary: a paradigm leads to
 * groups, a group to ending sets, a set to endings and an ending to tags. The generator joins
 * stem, group, ending and tail at the bottom of that walk and hands the result to a buffer or a
 * callback. The lemma search walks the same tables but stops at the first base ending, and both
 * move a stem between neighbouring paradigms through the same rewriting step. The suggestion
 * search edits a coded word once and reports what the dictionary analyses.
 */
#include "lang/engine/forms.h"

#include <cstring>

namespace lexmora {

namespace {

// Appends src to dst (kFormBufferSize bytes); false when it does not fit.
bool append(uint8_t* dst, const uint8_t* src, int count = -1) {
    int have = codeLength(dst), add = count < 0 ? codeLength(src) : count;
    // dst must already end in a zero. The sum stays below the size to leave a place for the
    // terminator; a refused append leaves dst as it was.
    if (have + add >= kFormBufferSize) return false;
    std::memcpy(dst + have, src, size_t(add));
    dst[have + add] = 0;
    return true;
}

// Indexed by bits 3 to 5 of a tag. Index 4 (mask 15) overlaps with every index but 7, whose mask 0
// matches nothing, not even itself.
constexpr uint8_t kGroupMasks[8] = {1, 2, 4, 8, 15, 10, 11, 0};

// Two tags fit when their masks share a bit: 0x28 has index 5 (mask 10) and fits 0x18, index 3
// (mask 8), but not 0x10, index 2 (mask 4).
bool compatible(uint16_t a, uint16_t b) {
    return kGroupMasks[(a >> 3) & 7] & kGroupMasks[(b >> 3) & 7];
}

class Generator {
public:
    Generator(MorphDictionary& dictionary, const FormRequest& request)
        : d_(dictionary), r_(request) {}

    int run();

private:
    // False when generation must stop.
    bool paradigm(int number, const uint8_t* stem);
    bool endings(int paradigm, uint16_t set, const uint8_t* stem, const uint8_t* group,
                 uint16_t extraTagBits);
    // False here means that the form did not fit; unlike in the two methods above, it does not
    // stop generation.
    bool produce(const uint8_t* stem, const uint8_t* group, const uint8_t* ending, uint16_t tag);
    bool tagPasses(uint16_t tag, int cls) const;

    MorphDictionary& d_;
    const FormRequest& r_;
    int produced_ = 0;
    bool stop_ = false;
};

bool Generator::tagPasses(uint16_t tag, int cls) const {
    if ((r_.flags & kGenPlainTags) && !(tag & 0x7087)) return true;
    // The mask picks the tag bits that must equal the pattern's. With 0xC0, pattern 0x40 agrees
    // with tag 0x41 but not with 0x81; with 0 only the compatibility test is left.
    uint16_t mask = cls == 4 ? r_.maskClass4 : cls == 5 ? r_.maskClass5 : r_.maskGeneral;
    for (const uint16_t* p = r_.patternTags; *p; ++p)
        if (((r_.flags & kGenNoCompatibility) || compatible(*p, tag)) && !((*p ^ tag) & mask))
            return true;
    return false;
}

bool Generator::produce(const uint8_t* stem, const uint8_t* group, const uint8_t* ending,
                        uint16_t tag) {
    uint8_t form[kFormBufferSize] = {};
    if (!append(form, stem) || !append(form, group) || !append(form, ending) ||
        !append(form, r_.tail))
        return false;
    ++produced_;
    // The buffer takes precedence over the callback and is overwritten by the next form, so a
    // caller who wants the first one needs kGenFirstOnly.
    if (r_.output)
        std::memcpy(r_.output, form, kFormBufferSize);
    else if (d_.formCallback)
        d_.formCallback(d_.callbackContext, form, caseRequirementOf(r_.entry), tag);
    return true;
}

bool Generator::endings(int paradigm, uint16_t set, const uint8_t* stem, const uint8_t* group,
                        uint16_t extraTagBits) {
    const bool tags = d_.options & kOptionTags;
    for (int k = d_.setFirstEnding(set); d_.endingOffset(k); ++k) {
        const uint8_t* ending = d_.endingString(d_.endingOffset(k));
        // Without the tag option the class and pattern filters do not apply: an ending gives one
        // form, with tag 0.
        if (!tags) {
            if (produce(stem, group, ending, 0) && (r_.flags & kGenFirstOnly)) return false;
            continue;
        }
        for (int t = d_.endingTagIndex(k); d_.tagValue(t); ++t) {
            uint16_t tag = uint16_t(d_.tagValue(t) | extraTagBits);
            int cls = d_.word_class(paradigm, tag);
            if (cls == 12 && (r_.flags & kGenClass12AsClass1)) cls = 1;
            if (!(r_.flags & kGenAnyClass) && cls != r_.wordClass) continue;
            if (!tagPasses(tag, cls)) continue;
            if (!produce(stem, group, ending, tag)) continue;
            if (r_.flags & kGenFirstOnly) return false;
            if (r_.flags & kGenFirstTagPerEnding) break;
        }
    }
    return true;
}

bool Generator::paradigm(int number, const uint8_t* stem) {
    const uint32_t entry = r_.entry;
    for (int g = d_.paradigmFirstGroup(number);; ++g) {
        uint16_t value = d_.groupValue(g);
        // The end test ignores the top bit, so 0x8000 ends the list, while 0x8005 is a group to be
        // skipped.
        if ((value & 0x7FFF) == 0) break;
        if (value & 0x8000) continue;
        int variant = d_.groupVariant(value);
        // Unless the flag lifts the test, a group with variant 0 suits every request, but a
        // request with variant 0 gets no group that has a variant of its own.
        if (!(r_.flags & kGenAnyVariant) && variant && variant != r_.variant) continue;
        const uint8_t* group = d_.groupString(value);
        for (int i = d_.groupSetList(g); d_.setListItem(i); ++i) {
            uint16_t set = d_.setListItem(i);
            bool prefixable = false;
            if (d_.prefixRules) {
                // kEntryBit12 decides which list bars a set: l38 when it is on, l3a when it is
                // off. Only with the bit on can a set in l32 also yield prefixed forms.
                bool bit12 = entry & kEntryBit12;
                if ((bit12 && d_.setInList(d_.l38, set)) || (!bit12 && d_.setInList(d_.l3a, set)))
                    continue;
                prefixable = bit12 && d_.setInList(d_.l32, set);
            }
            uint8_t used[kFormBufferSize];
            std::memcpy(used, stem, kFormBufferSize);
            if (d_.insertRules) {
                const uint8_t* affix = nullptr;
                // affix1 is tried first; an entry with both bits can still get affix2 when the set
                // is missing from l40 but stands in l42.
                if ((entry & kEntryBit12) && d_.setInList(d_.l40, set))
                    affix = d_.affix1;
                else if ((entry & kEntryBit13) && d_.setInList(d_.l42, set))
                    affix = d_.affix2;
                if (affix) {
                    int at = d_.unitsLength(stem, (entry >> 16) & 3);
                    if (at < 0) at = 0;
                    int length = codeLength(stem), add = codeLength(affix);
                    if (at > length || length + add >= kFormBufferSize) continue;
                    // Built from stem, not from used, which is being overwritten. With 5 codes,
                    // place 2 and 3 affix codes, codes 0-1 stay, the affix fills 2-4 and the rest
                    // with its zero lands at 5-8.
                    std::memcpy(used, stem, size_t(at));
                    std::memcpy(used + at, affix, size_t(add));
                    std::memcpy(used + at + add, stem + at, size_t(length - at + 1));
                }
            }
            if (!endings(number, set, used, group, 0)) return false;
            if (prefixable) {
                uint8_t prefixed[kFormBufferSize] = {};
                if (append(prefixed, d_.outerPrefix) && append(prefixed, used) &&
                    !endings(number, set, prefixed, group, 0xC0))
                    return false;
            }
        }
    }
    return true;
}

int Generator::run() {
    const int requested = r_.entry & kEntryParadigm;
    if (requested == 0) {
        produce(r_.stem, d_.groupString(d_.groupValue(0)), d_.endingString(d_.endingOffset(0)), 0);
        return produced_;
    }
    uint8_t stem[kFormBufferSize];
    std::memcpy(stem, r_.stem, kFormBufferSize);
    int current = requested;
    if (r_.flags & kGenAlternations) {
        // The bits above the low twelve tell how many paradigms back the chain begins: 0x2005 at
        // paradigm 57 means a start at 55. If the stem cannot be rewritten, the walk starts at the
        // requested paradigm with the stem as given.
        int distance = d_.alternation(requested) >> 12;
        if (distance && requested - distance >= 0 &&
            rewrite_stem(d_, stem, requested, requested - distance))
            current = requested - distance;
    }
    for (;;) {
        if (!paradigm(current, stem) || !(r_.flags & kGenAlternations)) break;
        int next = current + 1;
        if (next >= d_.paradigmCount() || !(d_.alternation(next) >> 12)) break;
        uint8_t rewritten[kFormBufferSize];
        std::memcpy(rewritten, stem, kFormBufferSize);
        // The stem is rewritten step by step from the paradigm before, so a failure ends the walk
        // and later paradigms are not reached.
        if (!rewrite_stem(d_, rewritten, current, next)) break;
        std::memcpy(stem, rewritten, kFormBufferSize);
        current = next;
    }
    return produced_;
}

} // namespace

void FormRequest::setEnumerationMasks() {
    maskGeneral = (flags & kGenNoGeneralMask) ? 0 : 0xC0;
    maskClass4 = (flags & kGenAnyVariant) ? 0 : 0xC0;
    maskClass5 = (flags & kGenNoClass5Mask) ? 0 : 0xC0;
}

int generate_forms(MorphDictionary& dictionary, const FormRequest& request) {
    if (!dictionary.isOpen()) return 0;
    Generator generator(dictionary, request);
    return generator.run();
}

bool rewrite_stem(MorphDictionary& dictionary, uint8_t* stem, int from, int to) {
    std::vector<const uint8_t*> source = dictionary.alternationList(from);
    std::vector<const uint8_t*> target = dictionary.alternationList(to);
    int length = codeLength(stem);
    for (size_t i = 0; i < target.size(); ++i) {
        // The two lists are paired by index; a target string without a partner is simply added to
        // the stem.
        const uint8_t* f = i < source.size() ? source[i] : nullptr;
        int fl = f ? codeLength(f) : 0;
        // The stem has to end in the source string. A stem of 5 codes with a source of 2 and a
        // target of 1 keeps 3 codes and becomes 4 long.
        if (fl > length || (fl && std::memcmp(stem + length - fl, f, size_t(fl)))) continue;
        uint8_t candidate[kFormBufferSize] = {};
        std::memcpy(candidate, stem, size_t(length - fl));
        if (!append(candidate, target[i])) continue;
        if (dictionary.isStemOf(candidate, codeLength(candidate), to)) {
            std::memcpy(stem, candidate, kFormBufferSize);
            return true;
        }
    }
    return false;
}

// --- suggestions -------------------------------------------------------------------

void suggest(MorphDictionary& dictionary, const uint8_t* codes) {
    if (!dictionary.isOpen()) return;
    const unsigned savedOptions = dictionary.options;
    // One analysis without tags is enough to tell whether a candidate is a word. The options
    // belong to the caller's dictionary, so both ways out below restore them.
    dictionary.options &= ~(kOptionAllAnalyses | kOptionTags);
    const int n = codeLength(codes);
    const int letters = dictionary.letters;
    if (n > kMaxCodes) {
        dictionary.options = savedOptions;
        return;
    }
    WordAnalysis candidate;
    uint8_t word[kCodeBufferSize + 2];
    auto tryCandidate = [&](int length) {
        word[length] = 0;
        // The record is reused, so codes and case flags are set anew. The callback gets the
        // working buffer, which the next candidate overwrites.
        std::memcpy(candidate.codes, word, size_t(length) + 1);
        candidate.caseFlags = kCaseMask;
        if (dictionary.analyse_word(candidate) > 0 && dictionary.suggestionCallback)
            dictionary.suggestionCallback(dictionary.callbackContext, word,
                                          candidate.caseRequirement, 0);
    };
    for (int i = 0; i < n; ++i) {
        // Substitution (the old code included).
        std::memcpy(word, codes, size_t(n));
        // A word that analyses is itself reported here once per position; duplicates are not
        // filtered.
        for (int c = 1; c <= letters; ++c) {
            word[i] = uint8_t(c);
            tryCandidate(n);
        }
        // Insertion after position i; a word of 127 codes has no room for it.
        if (n < kMaxCodes) {
            std::memcpy(word, codes, size_t(i) + 1);
            std::memcpy(word + i + 2, codes + i + 1, size_t(n - i - 1));
            for (int c = 1; c <= letters; ++c) {
                word[i + 1] = uint8_t(c);
                tryCandidate(n + 1);
            }
        }
        // Transposition.
        if (i + 1 < n && codes[i] != codes[i + 1]) {
            std::memcpy(word, codes, size_t(n));
            word[i] = codes[i + 1];
            word[i + 1] = codes[i];
            tryCandidate(n);
        }
        // Deletion.
        std::memcpy(word, codes, size_t(i));
        std::memcpy(word + i, codes + i + 1, size_t(n - i - 1));
        tryCandidate(n - 1);
    }
    dictionary.options = savedOptions;
}

// --- lemmas ------------------------------------------------------------------------

int lemmaAnalysisIndex(const MorphDictionary& dictionary, const WordAnalysis& record) {
    for (int i = 1; i < record.count; ++i) {
        const Analysis& a = record.items[i];
        if (dictionary.word_class(a.entry & kEntryParadigm, a.tags[0]) == 1) return i;
    }
    return 0;
}

namespace {

// One pass of the base-ending search; appends the group and ending and answers true
// when it found a base form.
bool baseEnding(MorphDictionary& d, int paradigm, int variant, int cls, bool highTags,
                unsigned flags, uint8_t* out) {
    for (int g = d.paradigmFirstGroup(paradigm);; ++g) {
        uint16_t value = d.groupValue(g);
        if ((value & 0x7FFF) == 0) return false;
        if (value & 0x8000) continue;
        int groupVariant = d.groupVariant(value);
        // Looser than in Generator::paradigm: variant 0 on either side fits.
        if (!(flags & kGenAnyVariant) && variant && groupVariant && groupVariant != variant)
            continue;
        const uint8_t* group = d.groupString(value);
        int list = d.groupSetList(g);
        // A group without sets counts as found and adds nothing, so the stem stands as the lemma.
        if (!d.setListItem(list)) return true;
        for (int i = list; d.setListItem(i); ++i)
            for (int k = d.setFirstEnding(d.setListItem(i)); d.endingOffset(k); ++k)
                for (int t = d.endingTagIndex(k); d.tagValue(t); ++t) {
                    uint16_t tag = d.tagValue(t);
                    // A base tag has none of the bits in 0x7087, and its top bit selects the pass.
                    // 0x0140 fits the pass with highTags false, in class 1; cls 0 accepts every
                    // class.
                    if (bool(tag & 0x8000) != highTags || (tag & 0x7087)) continue;
                    if (cls && ((tag >> 8) & 0xF) != cls) continue;
                    append(out, group);
                    append(out, d.endingString(d.endingOffset(k)));
                    return true;
                }
    }
}

} // namespace

void lemma_of(MorphDictionary& d, const WordAnalysis& record, int index, uint8_t* out,
              unsigned flags) {
    // Emptied before the range check, so a bad index yields an empty lemma; the zeros also
    // terminate the stem copied below.
    std::memset(out, 0, kFormBufferSize);
    if (index < 0 || index >= record.count) return;
    const Analysis& a = record.items[index];
    int start = a.stemStart;
    if ((flags & kLemmaKeepInnerPrefix) && d.prefixRules && (a.flags & kFlagInnerPrefix)) {
        int inner = codeLength(d.innerPrefix);
        start = start >= inner ? start - inner : 0;
    }
    if (a.stemEnd > start) std::memcpy(out, record.codes + start, size_t(a.stemEnd - start));

    const int paradigm = a.entry & kEntryParadigm;
    const int detail = (a.tags[0] >> 8) & 0xF;
    int cls = detail;
    if (flags & 0x76) {
        // Under these flags the class sought may be the paradigm's threshold class instead of the
        // tag's. Bit 0x10 has a second effect: baseEnding reads it as kGenAnyVariant.
        int g = d.thresholdClass(paradigm);
        if (((flags & 0x4) && detail == 12) || ((flags & 0x10) && g == 4) ||
            ((flags & 0x20) && g == 5) || ((flags & 0x40) && detail == 6))
            cls = g;
    }

    if (paradigm != 0 && (d.options & kOptionTags)) {
        int reached = paradigm;
        bool found = false;
        // The first pass takes tags with the top bit clear, the second those with it set. The stem
        // is moved back along its chain at most once; reached remembers this, so the second pass
        // goes on from there.
        for (int pass = 0; pass < 2 && !found; ++pass) {
            found = baseEnding(d, reached, a.variant, cls, pass == 1, flags, out);
            int distance = d.alternation(paradigm) >> 12;
            if (!found && reached == paradigm && distance && paradigm - distance >= 0 &&
                rewrite_stem(d, out, paradigm, paradigm - distance)) {
                reached = paradigm - distance;
                found = baseEnding(d, reached, a.variant, cls, pass == 1, flags, out);
            }
        }
        if (!found) {
            // With no base ending found, the first group and its first ending serve, whatever
            // their tags; a group without sets adds its string alone.
            int g = d.paradigmFirstGroup(reached);
            uint16_t value = d.groupValue(g);
            if ((value & 0x7FFF) && !(value & 0x8000)) {
                append(out, d.groupString(value));
                uint16_t set = d.setListItem(d.groupSetList(g));
                if (set) append(out, d.endingString(d.endingOffset(d.setFirstEnding(set))));
            }
        }
    }
    if (flags & kLemmaAppendRest) {
        int length = record.length();
        if (a.endingEnd < length) append(out, record.codes + a.endingEnd, length - a.endingEnd);
    }
}

} // namespace lexmora
