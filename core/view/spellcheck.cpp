// The spelling buffer and the search for the next misspelled word, and the actions on a
// found word that the spelling dialog and the suggestion menu share.
#include "core/view/spellcheck.h"

#include "core/document/doc.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/foundation/langcodes.h"
#include "core/foundation/uitext.h"
#include "core/layout/chtext.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/find.h"
#include "core/view/languagetools.h"
#include "core/view/motion.h"
#include "core/view/selection.h"
#include "core/view/spelling.h"
#include "core/view/wordcase.h"

#include <algorithm>

namespace {

// Walks a document part by part for the next misspelled word, or for a sentence mark with a word
// glued to it, and carries out the user's answer to a find. SpellFindNext drives SPELLBUFF in a
// fixed order: Fill, FindPunctuation, Prepare, Check. The first hit becomes the document's
// selection, and ChangeSelectedWord later replaces that selection. Languages without a ready
// adapter gather in the shared SpellCheckRecord until the search runs out, when EndOfCheck reports
// them and takes down the open dialog. The dialog and the suggestion menu share the functions at
// the end, which reach the language's adapter through short-lived SpellAdapter objects.
constexpr WCHAR kPunctuationSet[] = u",;!?";

// The language a part is checked in: the run's, a neutral sublanguage taken as the
// default one.
DWORD PartLanguage(const CharCursor& start) {
    auto* item = static_cast<CHAROVERIDE*>(start.Item());
    // A cursor on no item, or on one that is not text, gives kNoLanguage, which makes
    // FindPunctuation and Check pass over the part.
    if (item == nullptr || !item->IsTextItem()) return kNoLanguage;
    return WithDefaultSublanguage(item->Language());
}

// A language's name for the closing message: the library's, else its code or number.
std::u16string LanguageName(DWORD language) {
    std::u16string name = GetLangName(language);
    if (!name.empty()) return name;
    // Room for a two-letter code and its terminator.
    WCHAR code[3];
    if (LangIdToLanguageCode(language, code)) return code;
    const std::string number = std::to_string(language);
    return std::u16string(number.begin(), number.end());
}

// Answers 0 for anything that is not a character of a text item, including an offset equal to the
// length, so callers can test the result without checking the cursor first.
WCHAR CharacterAt(DOC* doc, const CharCursor& cursor) {
    auto* item = static_cast<CHAROVERIDE*>(cursor.Item());
    if (item == nullptr || !item->IsTextItem()) return 0;
    const int32_t length = item->DisplayLength(doc);
    const WCHAR* text = item->DisplayText(doc);
    return text != nullptr && cursor.offset >= 0 && cursor.offset < length ? text[cursor.offset]
                                                                           : 0;
}

HWND ViewHwnd(DOC* doc) {
    return doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr;
}

// The message that ends a check; the open dialog goes with it.
void EndOfCheck(DOC* doc) {
    // The counts cover the whole check, not just the last search: they grow with each
    // SpellFindNext call until StartSpellCheck clears them.
    SpellCheckRecord& state = SpellCheckState();
    const WCHAR* caption = GetUIString("LM_SPELLCHECKDLG");
    HWND dialog = OpenSpellDialog();
    // No part could be checked at all: nothing to spell, whatever languages were met.
    if (state.missingCount > 0 && state.someAdapterReady) {
        std::u16string list = state.missingLanguages;
        // Each name was stored with ", " behind it, so the last two characters are cut: "A, B, "
        // is shown as "A, B".
        if (list.size() >= 2) list.resize(list.size() - 2);
        std::u16string text = GetUIString(state.missingCount == 1 ? "LHCS_SPELLDONEMSG_SKIP_PART"
                                                                  : "LHCS_SPELLDONEMSG_SKIP_PARTS");
        // The names replace the "%s" by hand. A translated text without that marker still gets
        // them, appended after a blank.
        const size_t at = text.find(u"%s");
        if (at != std::u16string::npos)
            text.replace(at, 2, list);
        else
            text += u" " + list;
        MessageBoxW(ViewHwnd(doc), text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
    } else {
        const char* key = state.someAdapterReady ? "LHCS_SPELLDONEMSG" : "LHCS_NOTHINGTOSPELL";
        MessageBoxW(dialog != nullptr ? dialog : ViewHwnd(doc), GetUIString(key), caption,
                    MB_OK | MB_ICONEXCLAMATION);
    }
    // Destroying the dialog frees its DialogState inside this call, so a caller that came from the
    // dialog must not touch that state afterwards.
    if (dialog != nullptr) DestroyWindow(dialog);
}

} // namespace

// One record for the process, made on first use. The search writes the language notes and the
// dialog keeps its suggestion setting here between checks.
SpellCheckRecord& SpellCheckState() {
    static SpellCheckRecord state;
    return state;
}

// ----- the buffer

void SPELLBUFF::FindPunctuation() {
    punctuationAt = kNone;
    if (PartLanguage(start_) == kNoLanguage) return;
    // The loop stops one short of the end because each mark is judged by the character after it; a
    // mark that ends the part is not reported. In "cat,dog" the comma at 3 is followed by 'd', so
    // punctuationAt is 3; in "cat, dog" a blank follows and nothing is found.
    for (size_t i = 0; i + 1 < text_.size(); ++i) {
        if (std::char_traits<WCHAR>::find(kPunctuationSet, 4, text_[i]) == nullptr) continue;
        if (IsSpellWordCharacter(text_[i + 1])) {
            punctuationAt = i;
            return;
        }
    }
}

// Must run after FindPunctuation, because the marks themselves are overwritten with 0 here.
// Characters are replaced in place, so an index into the text still fits CursorAt.
void SPELLBUFF::Prepare() {
    for (WCHAR& ch : text_)
        if (!IsSpellWordCharacter(ch)) ch = 0;
}

bool SPELLBUFF::Check() {
    wordAt = kNone;
    const DWORD language = PartLanguage(start_);
    if (language == kNoLanguage || language == 0) return false;
    SpellCheckRecord& state = SpellCheckState();
    bool ready = false;
    {
        // The adapter is only asked whether it is ready, and is released before the words are
        // checked through CheckWordWithLanguage.
        SpellAdapter adapter(language);
        ready = adapter.IsReady();
    }
    if (!ready) {
        // The name is looked up together with its ", ", so a language met in many parts is listed
        // and counted once.
        const std::u16string entry = LanguageName(language) + u", ";
        if (state.missingLanguages.find(entry) == std::u16string::npos) {
            state.missingLanguages += entry;
            ++state.missingCount;
        }
        return false;
    }
    state.someAdapterReady = true;
    // Words are looked for only ahead of a punctuation error, so a misspelled word reported here
    // always comes before the mark.
    const size_t limit = punctuationAt != kNone ? punctuationAt : text_.size();
    size_t i = 0;
    while (i < limit) {
        if (text_[i] == 0) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text_.size() && text_[i] != 0)
            ++i;
        const size_t length = i - start;
        // Single characters are not checked. The index already stands behind the word, so the loop
        // still moves on.
        if (length < 2) continue;
        std::u16string word = text_.substr(start, length);
        // Passed by reference: the check may shorten it when it leaves out a final point. For a
        // word of 5 characters that comes back as 4, wordHadPoint becomes true while wordLength
        // stays 5.
        size_t checked = length;
        if (!CheckWordWithLanguage(language, word.data(), checked)) {
            wordAt = start;
            wordLength = length; // the point, when the word had one, stays selected
            wordHadPoint = checked < length;
            return true;
        }
        // A known word with points inside: what follows its first point is a word too.
        const size_t point = word.find(u'.');
        // For "end.Start" at 0 the point is at 3, so the scan resumes at 4 and checks "Start" by
        // itself. A point at the very end does not send the scan back.
        if (point != std::u16string::npos && point + 1 < length) i = start + point + 1;
    }
    return false;
}

// ----- the search

std::optional<FoundWord> SpellFindNext(DOC* doc, bool afterReplaceAll) {
    if (doc == nullptr) return std::nullopt;
    // From the later end of a selection, else from the caret.
    const bool selected = doc->HasTextSelection();
    CharCursor start = doc->ActivePos().cursor;
    // A selection can be active at either end. Starting from the later one keeps the search from
    // finding the selected word again.
    if (selected && doc->OtherPos().IsAfter(doc->ActivePos())) start = doc->OtherPos().cursor;
    // After a replace-all the start is used as it stands: the selection is not collapsed and the
    // word at the caret is not passed over.
    if (!afterReplaceAll) {
        if (selected) {
            EndSelection(doc);
        } else {
            // The word the caret stands in, or right after, is passed over.
            CharCursor back = start;
            int kind = 0;
            StepCursor(doc, back, STEP_BACKTEXT, &kind, false);
            // Looks at the character before the caret. A letter, digit or point means that the
            // caret is in or just behind a word, so the cursor moves on by a word; otherwise the
            // search starts at that character.
            const WCHAR ch = CharacterAt(doc, back);
            if (ch == u'.' || IsCharAlphaNumericW(ch))
                StepCursor(doc, back, STEP_WORDRIGHT, &kind, false);
            if (back.Item() != nullptr) start = back;
        }
    }
    SPELLBUFF buffer(doc, start);
    while (buffer.NotDone()) {
        buffer.Reset();
        buffer.Fill();
        // Fill may find no more text, so the end is tested again before the part is examined.
        if (!buffer.NotDone()) break;
        buffer.FindPunctuation();
        // The mark is copied now because Prepare is about to turn it into 0.
        const WCHAR mark =
            buffer.punctuationAt != SPELLBUFF::kNone ? buffer.Text()[buffer.punctuationAt] : 0;
        buffer.Prepare();
        const bool misspelled = buffer.Check();
        size_t at = SPELLBUFF::kNone, length = 0;
        FoundWord found;
        found.language = PartLanguage(buffer.StartCursor());
        // The earlier error wins. In "the cat,dog" with both words before the comma known, the
        // comma at 7 is selected; in "teh cat,dog" the word at 0 comes first and the comma waits
        // for a later search.
        if (buffer.punctuationAt != SPELLBUFF::kNone &&
            (!misspelled || buffer.punctuationAt < buffer.wordAt)) {
            at = buffer.punctuationAt;
            length = 1;
            found.word.assign(1, mark);
        } else if (misspelled) {
            at = buffer.wordAt;
            length = buffer.wordLength;
            found.hadPoint = buffer.wordHadPoint;
            // The reported word leaves out the final point, but the selection includes it. For
            // "wrod." the word is "wrod" and five characters are selected, which is why
            // ChangeSelectedWord has to put the point back.
            found.word.assign(buffer.Text() + at, length - (found.hadPoint ? 1 : 0));
        }
        if (at != SPELLBUFF::kNone) {
            const CharCursor from = buffer.CursorAt(at);
            const CharCursor to = buffer.CursorAt(at + length);
            if (doc->IsFlag20Set()) {
                EditServices().destroyFieldEditor(doc);
                auto* run = static_cast<CHAROVERIDE*>(from.Item());
                EditServices().createFieldEditor(doc, run != nullptr ? run->Node() : nullptr);
            }
            SelectStreamRange(doc, from, to);
            doc->ScrollCaretIntoView();
            return found;
        }
        buffer.NextPart();
    }
    EndOfCheck(doc);
    return std::nullopt;
}

// ----- the actions on a word

bool ChangeSelectedWord(DOC* doc, const std::u16string& text, bool wordHadPoint) {
    // An empty replacement is refused, so a change never deletes the selected word.
    if (!doc->HasTextSelection() || text.empty()) return false;
    const std::u16string replacement = wordHadPoint ? text + u"." : text;
    UndoGroupScope group(doc, "CorrectspellingUS", true);
    ExecuteViewCommand(doc, VCMD_REPLACESEL, reinterpret_cast<LPARAM>(replacement.c_str()));
    return true;
}

int ReplaceWordEverywhere(DOC* doc, const std::u16string& word, const std::u16string& text) {
    if (word.empty()) return 0;
    SearchParams params;
    params.SetText(word);
    params.SetReplacement(text);
    // Starts at the beginning of the stream, not at the selection, so occurrences before the
    // current word are replaced too.
    const int count = ReplaceMatchesFrom(doc, params, StreamStartCursor(doc), kSearchWholeWord,
                                         "CorrectspellingALLUS", true);
    if (count > 0) {
        const std::u16string message = GetUIString("LHCS_RPLACE_COUNT") + DecimalText(count);
        MessageBoxW(ViewHwnd(doc), message.c_str(), GetUIString("LM_SPELLCHECKDLG"),
                    MB_OK | MB_ICONINFORMATION);
    }
    return count;
}

// The inner block releases the adapter before the recheck starts. The recheck is what makes
// existing marks follow the changed dictionary.
void AddWordToDictionary(DOC* doc, DWORD language, const std::u16string& word) {
    {
        SpellAdapter adapter(language);
        adapter->AddUserWord(word.c_str(), 1); // a failure is not shown
    }
    doc->RecheckAllSpelling();
}

void SkipWordEverywhere(DOC* doc, DWORD language, const std::u16string& word) {
    {
        SpellAdapter adapter(language);
        // Slot 10: the adapter's skip-everywhere hook, given the word.
        adapter->Reserved10(const_cast<WCHAR*>(word.c_str()));
    }
    doc->RecheckAllSpelling();
}

std::vector<std::u16string> SpellSuggestions(DWORD language, const std::u16string& word) {
    std::vector<std::u16string> out;
    // The suggestions are allocated on this heap and freed together by HeapDestroy, not one by
    // one. The size limit of 50000 bytes keeps the heap from growing, and without serialization
    // only this thread may use it.
    HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 512, 50000);
    if (heap == nullptr) return out;
    {
        SpellAdapter adapter(language);
        LPWSTR* list = nullptr;
        const int count = adapter->Suggest(heap, word.c_str(), &list);
        // Stops at the count or at the first null entry, whichever comes first. Each text is
        // copied into the result before the heap goes away, and repeats are dropped while the
        // adapter's order is kept.
        for (int i = 0; list != nullptr && i < count && list[i] != nullptr; ++i)
            if (std::find(out.begin(), out.end(), list[i]) == out.end()) out.emplace_back(list[i]);
    }
    HeapDestroy(heap);
    return out;
}
