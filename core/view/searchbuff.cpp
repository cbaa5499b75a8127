// Matching search strings in the text gathered from the character stream.
#include "core/view/searchbuff.h"

#include "core/document/doc.h"
#include "core/view/motion.h"
#include "platform/win32/nls.h"

#include <algorithm>

namespace {

// A function-local static is built on first use, so code that runs during another file's static
// initialization can already read the options.
DWORD& OptionWord() {
    static DWORD options = 0;
    return options;
}

WordFormSource& FormSource() {
    static WordFormSource source;
    return source;
}

std::vector<std::u16string> NoForms(DWORD, std::u16string_view) {
    return {};
}

std::u16string ReplacementAsGiven(DWORD, std::u16string_view, std::u16string_view replacement) {
    return std::u16string(replacement);
}

bool IsWordChar(WCHAR ch) {
    return ch != 0 && IsCharAlphaNumericW(ch);
}

void ToUpper(std::u16string& text) {
    if (!text.empty()) CharUpperBuffW(text.data(), DWORD(text.size()));
}

} // namespace

DWORD SearchOptions() {
    return OptionWord();
}

void SetSearchOption(DWORD bit, bool on) {
    on ? OptionWord() |= bit : OptionWord() &= ~bit;
}

void SetSearchOptions(DWORD flags) {
    // Replaces the whole word: an option whose bit is absent from flags is cleared, and bits
    // outside the four are dropped, so 0x13 is stored as 0x3.
    OptionWord() =
        flags & (kSearchMatchCase | kSearchWholeWord | kSearchBackward | kSearchWordForms);
}

std::u16string& LastSearchedText() {
    static std::u16string text;
    return text;
}

WordFormSource SetWordFormSource(const WordFormSource& source) {
    // Copied before the overwrite and read through WordForms(), so both pointers in the answer are
    // filled in and passing it back restores the earlier source. A null pointer in the new source
    // brings the plain function back at the next WordForms().
    const WordFormSource previous = WordForms();
    FormSource().forms = source.forms;
    FormSource().replacement = source.replacement;
    return previous;
}

const WordFormSource& WordForms() {
    WordFormSource& source = FormSource();
    if (source.forms == nullptr) source.forms = NoForms;
    if (source.replacement == nullptr) source.replacement = ReplacementAsGiven;
    return source;
}

// ----- the parameters

void SearchParams::SetText(std::u16string_view value) {
    text.assign(value);
    textCopy.assign(value);
    adapterForms.clear();
    adapterAsked = false;
}

void SearchParams::SetReplacement(std::u16string_view value) {
    replacement.assign(value);
}

void SearchParams::SetOption0(BYTE value) {
    SetSearchOption(kSearchMatchCase, value != 0);
}

void SearchParams::SetOption1(BYTE value) {
    SetSearchOption(kSearchWholeWord, value != 0);
}

void SearchParams::SetFromRequest(const FindRequest& request) {
    if (request.hasText) SetText(request.text);
    if (request.hasReplacement) SetReplacement(request.replacement);
    static constexpr DWORD kBits[4] = {kSearchMatchCase, kSearchWholeWord, kSearchBackward,
                                       kSearchWordForms};
    // The sign decides: {1, 0, -1, 0} turns match case on and backward off, and leaves whole word
    // and word forms as they were.
    for (int i = 0; i < 4; ++i)
        if (request.options[i] != 0) SetSearchOption(kBits[i], request.options[i] > 0);
}

std::vector<std::u16string> SearchParams::Strings(DWORD language) {
    if ((SearchOptions() & kSearchWordForms) != 0) {
        // The flag, not an empty list, records the asking, so an adapter that offered nothing is
        // not asked again until SetText.
        if (!adapterAsked) {
            adapterForms = WordForms().forms(language, text);
            adapterAsked = true;
        }
        if (!adapterForms.empty()) return adapterForms;
    }
    return {text};
}

// ----- the buffer

SEARCHBUFF::SEARCHBUFF(DOC* doc, const CharCursor& start, SearchParams& params)
    : DOCBUFF(doc, start), params_(params) {
    // Direction and case are fixed here, so that Fill, Prepare and the kept strings_ agree even if
    // the shared options change later. Whole word is read anew at each search.
    backward_ = (SearchOptions() & kSearchBackward) != 0;
    matchCase_ = (SearchOptions() & kSearchMatchCase) != 0;
}

void SEARCHBUFF::Fill() {
    hasMatch_ = false;
    backward_ ? DOCBUFF::Refill() : DOCBUFF::Fill();
}

void SEARCHBUFF::Prepare() {
    // The conversion is in place and keeps the length, so offsets found in the upper-case text
    // still fit CursorAt.
    if (!matchCase_) ToUpper(text_);
}

WCHAR SEARCHBUFF::CharBefore() const {
    // Steps a copy, leaving the buffer's own start where it is.
    CharCursor before = start_;
    int kind = 0;
    const int ch = StepCursor(doc_, before, STEP_BACKITEM, &kind, false);
    return kind == kStepChar ? WCHAR(ch) : 0;
}

// For "CAT" in "CONCAT CAT NOW", offset 3 fails because N precedes it; offset 7 passes, with a
// space at 6 and at 10.
bool SEARCHBUFF::IsWholeWord(size_t at, size_t length) const {
    const WCHAR before = at > 0 ? text_[at - 1] : CharBefore();
    if (IsWordChar(before)) return false;
    const size_t end = at + length;
    return end >= text_.size() || !IsWordChar(text_[end]);
}

bool SEARCHBUFF::SearchForward(const std::vector<std::u16string>& strings) {
    const bool whole = (SearchOptions() & kSearchWholeWord) != 0;
    bool found = false;
    for (const std::u16string& s : strings) {
        if (s.empty() || text_.size() < s.size()) continue;
        // Without whole word the order of the strings decides: {"RAN", "RUN"} in "RUN RAN" gives
        // RAN at 4. With whole word the leftmost match wins, RUN at 0.
        if (!whole) {
            const size_t at = text_.find(s);
            if (at == std::u16string::npos) continue;
            matchAt_ = at;
            matched_ = s;
            return true;
        }
        for (size_t at = text_.find(s); at != std::u16string::npos; at = text_.find(s, at + 1)) {
            // Later hits of this string lie further right still, so none can win; on a tie the
            // earlier string stays.
            if (found && at >= matchAt_) break;
            if (!IsWholeWord(at, s.size())) continue;
            matchAt_ = at;
            matched_ = s;
            found = true;
            break;
        }
    }
    return found;
}

bool SEARCHBUFF::SearchBackward(const std::vector<std::u16string>& strings) {
    const bool whole = (SearchOptions() & kSearchWholeWord) != 0;
    bool found = false;
    for (const std::u16string& s : strings) {
        if (s.empty() || text_.size() < s.size()) continue;
        // At offset 0 the walk must stop: at - 1 would wrap to npos and rfind would start again
        // from the end.
        for (size_t at = text_.rfind(s); at != std::u16string::npos;
             at = at > 0 ? text_.rfind(s, at - 1) : std::u16string::npos) {
            // Backward, the match that ends furthest right wins.
            if (found && at + s.size() <= matchAt_ + matched_.size()) break;
            if (whole && !IsWholeWord(at, s.size())) continue;
            matchAt_ = at;
            matched_ = s;
            found = true;
            break;
        }
        if (found && !whole) return true;
    }
    return found;
}

bool SEARCHBUFF::Search() {
    // Made once per buffer: a SetText on the parameters after the first search does not reach it.
    if (!stringsMade_) {
        strings_ = params_.Strings(language_);
        if (!matchCase_)
            for (std::u16string& s : strings_)
                ToUpper(s);
        stringsMade_ = true;
    }
    hasMatch_ = backward_ ? SearchBackward(strings_) : SearchForward(strings_);
    if (!hasMatch_ && !backward_) NextPart();
    return hasMatch_;
}

bool SEARCHBUFF::GetMatchRange(CharCursor& start, CharCursor& end) {
    if (!hasMatch_) {
        params_.lastMatch.clear();
        return false;
    }
    start = CursorAt(matchAt_);
    end = CursorAt(matchAt_ + matched_.size());
    // Read from the document because matched_ may be upper case: a search for "cat" that finds
    // "Cat" keeps "CAT" in matched_ but "Cat" here.
    params_.lastMatch = RangeText(doc_, start, end);
    return true;
}
