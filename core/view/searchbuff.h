// Searching the document's text: the parameters of one find or replace run, the search
// options every search shares, and the buffer that matches the search strings in the text
// gathered from the character stream.
#pragma once

#include "core/view/docbuff.h"

#include <string>
#include <string_view>
#include <vector>

// The process-wide search options (every search uses the last values set): bits of the
// flags word of a find call.
constexpr DWORD kSearchMatchCase = 0x1;
constexpr DWORD kSearchWholeWord = 0x2;
constexpr DWORD kSearchBackward = 0x4;
constexpr DWORD kSearchWordForms = 0x8; // include the word forms the language adapter offers

DWORD SearchOptions();
void SetSearchOption(DWORD bit, bool on);
// The four options from bits 0-3 of a flags word.
void SetSearchOptions(DWORD flags);
// The text of the last search, used when a find is called without a text.
std::u16string& LastSearchedText();

// What the automation object's find request carries: texts with flags telling whether to
// take them, and four option words (match case, whole word, backward, word forms): 0
// leaves an option as it is, a positive value sets it, a negative one clears it.
struct FindRequest {
    bool hasText = false;
    std::u16string text;
    bool hasReplacement = false;
    std::u16string replacement;
    int options[4] = {};
};

// The word forms the language adapter offers for a search text in a language (empty when
// it offers none), and the replacement it gives for a matched form. Plain: none, and the
// replacement as given. Replaceable as a whole; answers the previous source.
struct WordFormSource {
    std::vector<std::u16string> (*forms)(DWORD language, std::u16string_view text) = nullptr;
    std::u16string (*replacement)(DWORD language, std::u16string_view matched,
                                  std::u16string_view replacement) = nullptr;
};
WordFormSource SetWordFormSource(const WordFormSource& source);
const WordFormSource& WordForms();

// The parameters of one find or replace run, owned by the caller. The texts are kept
// whole, however long.
struct SearchParams {
    std::u16string text;
    std::u16string textCopy;
    std::u16string replacement;
    // The document's text of the last match (empty when the last search found nothing).
    std::u16string lastMatch;
    // The word forms of the language adapter, asked once per parameters (option 3).
    std::vector<std::u16string> adapterForms;
    bool adapterAsked = false;
    // Return to the caret's place after a replace-all.
    BYTE keepCaret = 0;

    // Both copies of the search text; the adapter's forms are asked again.
    void SetText(std::u16string_view value);
    void SetReplacement(std::u16string_view value);
    // The process-wide match case and whole word options := value (non-zero sets).
    static void SetOption0(BYTE value);
    static void SetOption1(BYTE value);
    // Takes what the request carries (see FindRequest).
    void SetFromRequest(const FindRequest& request);
    // The search strings for the language: the adapter's forms with option 3 when it offers
    // some, else the search text alone.
    std::vector<std::u16string> Strings(DWORD language);
};
using SearchSpec = SearchParams;

// The gathered text matched against the search strings with the process-wide options.
class SEARCHBUFF : public DOCBUFF {
public:
    SEARCHBUFF(DOC* doc, const CharCursor& start, SearchParams& params);

    // Backward searches gather the text before the start (Refill), the others after it.
    void Fill() override;
    // Upper case, unless match case is on.
    void Prepare() override;
    // Whether a search string matches in the gathered text; without a match the next
    // part begins where this one ended (forward) or before it (backward).
    bool Check() override { return Search(); }
    bool Search();
    // The stream range of the match, and the document's text of it as the parameters'
    // last match; false (and an empty last match) without one.
    bool GetMatchRange(CharCursor& start, CharCursor& end);

    // The position of the match in the gathered text and its length.
    size_t MatchAt() const { return matchAt_; }
    size_t MatchLength() const { return matched_.size(); }
    bool HasMatch() const { return hasMatch_; }

private:
    // The character before the gathered text, from the document (0 for none).
    WCHAR CharBefore() const;
    bool IsWholeWord(size_t at, size_t length) const;
    bool SearchForward(const std::vector<std::u16string>& strings);
    bool SearchBackward(const std::vector<std::u16string>& strings);

    // The search strings as matched (upper case unless match case), made at the first search.
    std::vector<std::u16string> strings_;
    bool stringsMade_ = false;
    size_t matchAt_ = 0;
    bool hasMatch_ = false;
    std::u16string matched_;
    SearchParams& params_;
    bool backward_ = false;
    bool matchCase_ = false;
};
