// The explicit spelling check: the spelling buffer that walks the document's text run by
// run looking for the next misspelled word or sentence mark glued to a word, the search
// that selects what it found, the modeless spelling dialog (108) that shows one word at a
// time with suggestions, and the suggestion menu of a marked word.
#pragma once

#include "core/view/docbuff.h"
#include "platform/win32.h"

#include <optional>
#include <string>
#include <vector>

class DOC;

// The spelling dialog's commands.
enum SpellDialogCommand : WORD {
    kSpellSuggestions = 100,
    kSpellWord = 101,
    kSpellReplaceAll = 102,
    kSpellAddWord = 103,
    kSpellFillSuggestions = 104,
    kSpellSkip = 105,
    kSpellReplacement = 106,
    kSpellChange = 107,
    kSpellSkipAll = 150,
    kSpellDefine = 151,
    kSpellAlwaysSuggest = 152,
    kSpellFindNext = 153,
    kSpellReplacementCaption = 154,
    kSpellWordCaption = 155,
    kSpellLanguage = 156,
    kSpellLanguageCaption = 157,
    kSpellHideElement = 158,
    kSpellCaretMoved = 5117,
};
constexpr int kSpellDialogId = 108;

// A DOCBUFF that finds the first misspelled word of each part, or a sentence mark glued to
// the next word.
class SPELLBUFF : public DOCBUFF {
public:
    static constexpr size_t kNone = size_t(-1);

    SPELLBUFF(DOC* doc, const CharCursor& start) : DOCBUFF(doc, start) {}

    // Every character that is neither a letter nor '.' becomes 0: the part falls apart
    // into words.
    void Prepare() override;
    // Finds the first misspelled word of two characters or more (before the punctuation
    // error, when there is one); notes languages without a ready adapter.
    bool Check() override;
    // Looks for ",;!?" followed by a letter or '.' in a part whose language is checked.
    void FindPunctuation();

    // What was found: the word (its start and length in the part, without a final '.'),
    // the place of a punctuation error (kNone without one).
    size_t wordAt = kNone;
    size_t wordLength = 0;
    bool wordHadPoint = false;
    size_t punctuationAt = kNone;
    bool punctuation = false;
};

// The process's check state: languages met without a ready adapter (each name followed by
// ", ") and whether some part had a ready adapter.
struct SpellCheckRecord {
    std::u16string missingLanguages;
    int missingCount = 0;
    bool someAdapterReady = false;
    bool alwaysSuggest = true;
};
SpellCheckRecord& SpellCheckState();

// A word found by the search, selected in the document.
struct FoundWord {
    std::u16string word;
    DWORD language = 0;
    bool hadPoint = false;
};

// Starts a check: mode -1 becomes 2; mode 3 becomes 2 when starting from the beginning is
// allowed, else nothing happens (-1). Mode 2 starts at the document's start. Answers the
// mode used.
int StartSpellCheck(DOC* doc, bool allowFromStart, int mode);
// Finds and selects the next misspelled word after the selection or the caret; nothing
// (after the end-of-check message) when the check is over.
std::optional<FoundWord> SpellFindNext(DOC* doc, bool afterReplaceAll);
// The open spelling dialog (null for none).
HWND OpenSpellDialog();
// The caret moved: the open dialog forgets its word unless text is selected.
void TellSpellDialogCaretMoved();
// The suggestion menu of a marked word at a screen point: the chosen suggestion, or the
// empty text (also after skip-everywhere or add-to-dictionary, which it carries out).
std::u16string SpellSuggestionMenu(DOC* doc, DWORD language, POINT screen,
                                   const std::u16string& word);

// The word's actions, shared by the dialog and the menu.
// Replaces the selection by the text (a '.' added when the word had one), as one undo step.
bool ChangeSelectedWord(DOC* doc, const std::u16string& text, bool wordHadPoint);
// Replaces every whole-word occurrence of the word (any case) by the text, which takes the
// case pattern of each occurrence when it starts in lower case; the caret returns where it
// was. Answers the number of replacements.
int ReplaceWordEverywhere(DOC* doc, const std::u16string& word, const std::u16string& text);
// Adds the word to the user dictionary of the language, or hands it to the adapter's
// skip-everywhere; then every run is checked again.
void AddWordToDictionary(DOC* doc, DWORD language, const std::u16string& word);
void SkipWordEverywhere(DOC* doc, DWORD language, const std::u16string& word);
// The adapter's suggestions for the word, each once, made on a private heap.
std::vector<std::u16string> SpellSuggestions(DWORD language, const std::u16string& word);
