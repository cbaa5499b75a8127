// The spelling dialog (108): modeless, owned by the document's frame, one misspelled word
// at a time with the adapter's suggestions; and the suggestion menu of a marked word.
#include "core/document/doc.h"
#include "core/document/editservices.h"
#include "core/foundation/uitext.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/languagetools.h"
#include "core/view/selection.h"
#include "core/view/spellcheck.h"
#include "core/view/wordcase.h"

#include <iterator>
#include <memory>

namespace {

// Shows the words found by SpellFindNext in a single modeless dialog, and offers the same actions
// in a popup menu. StartSpellCheck finds the first word before it creates the window, so a check
// that finds nothing opens no dialog. Each answer carries out its action and then posts
// kSpellFindNext, and FindNext loads the next word into DialogState and the controls. The window
// owns that state: WM_DESTROY deletes it, so nothing may use it after a call that can destroy the
// dialog. Commands are accepted only while the document's handle is alive.
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;

// The value labels carry only a placeholder text, which Refresh overwrites. The kSpellDefine
// button lacks WS_VISIBLE and shares its place with the close button, so only the latter is seen.
// Closing uses IDCANCEL, which is also what Escape sends.
const PLATFORM_DIALOG_ITEM kSpellItems[] = {
    {u"STATIC", u"LM_SPDLG_03", kSpellWordCaption, kLabel, 0, 7, 7, 70, 8},
    {u"STATIC", u"LM_SPDLG_04", kSpellWord, kLabel, 0, 80, 7, 150, 8},
    {u"STATIC", u"LM_SPDLG_14", kSpellLanguageCaption, kLabel, 0, 7, 18, 70, 8},
    {u"STATIC", u"LM_SPDLG_04", kSpellLanguage, kLabel, 0, 80, 18, 150, 8},
    {u"STATIC", u"LM_SPDLG_CHANGE", kSpellReplacementCaption, kLabel, 0, 7, 31, 70, 8},
    {u"EDIT", u"", kSpellReplacement, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 80,
     29, 150, 12},
    {u"LISTBOX", u"", kSpellSuggestions,
     LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 80, 44, 150, 38},
    {u"BUTTON", u"LM_SPDLG_SUGALWAYS", kSpellAlwaysSuggest,
     BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 7, 70, 70, 10},
    {u"BUTTON", u"LM_SPDLG_06", kSpellChange, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 238, 4,
     62, 12},
    {u"BUTTON", u"LM_SPDLG_SKIP", kSpellSkip, kButton, 0, 238, 17, 62, 12},
    {u"BUTTON", u"LM_SPDLG_REPLACEALL", kSpellReplaceAll, kButton, 0, 238, 30, 62, 12},
    {u"BUTTON", u"LM_SPDLG_SKIPALL", kSpellSkipAll, kButton, 0, 238, 43, 62, 12},
    {u"BUTTON", u"LM_SPDLG_ADDDICT", kSpellAddWord, kButton, 0, 238, 56, 62, 12},
    {u"BUTTON", u"LM_SPDLG_DEFINE", kSpellDefine, BS_PUSHBUTTON | WS_TABSTOP, 0, 238, 69, 62, 12},
    {u"BUTTON", u"LM_CLOSE", IDCANCEL, kButton, 0, 238, 69, 62, 12},
};
const PLATFORM_DIALOG_TEMPLATE kSpellTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                  WS_VISIBLE,
                                              0,
                                              0,
                                              0,
                                              306,
                                              86,
                                              u"LM_SPELLCHECKDLG",
                                              8,
                                              u"MS Sans Serif",
                                              kSpellItems,
                                              int(std::size(kSpellItems))};

// One open dialog's state, freed with the dialog.
struct DialogState {
    HWND dialog = nullptr;
    // The case type of the found word, kept so that a suggestion chosen later can be put into the
    // same pattern.
    int casePattern = 0;
    DWORD language = 0;
    std::u16string word;
    bool alwaysSuggest = true;
    bool running = false;
    bool hadPoint = false;
    DOC* doc = nullptr;
    // Checked with DOC::IsAlive before doc is used, since the modeless window can outlive the
    // document and doc would then dangle.
    LIVEHANDLE document;
};

// The one open dialog, or null. StartSpellCheck sets it after creation, and WM_DESTROY clears it.
HWND gOpenDialog = nullptr;

// Null before WM_INITDIALOG has stored the state and again once WM_DESTROY has cleared it; the
// dialog procedure leaves messages from those times unhandled.
DialogState* StateOf(HWND dialog) {
    return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

std::u16string ItemText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
    // One character more than the text for the terminator, which GetDlgItemTextW writes but does
    // not count. A missing control gives an empty text.
    std::u16string text(size_t(std::max(length, 0)) + 1, u'\0');
    const UINT n = GetDlgItemTextW(dialog, id, text.data(), int(text.size()));
    text.resize(n);
    return text;
}

// The fields of a find are taken over together, because later commands combine them: the word and
// its language for the adapter, the point for the change, the case pattern for suggestions.
void TakeWord(DialogState* state, const FoundWord& found) {
    state->word = found.word;
    state->language = found.language;
    state->hadPoint = found.hadPoint;
    state->casePattern = WordCaseType(found.word);
}

void Refresh(HWND dialog, DialogState* state) {
    SetDlgItemTextW(dialog, kSpellReplacement, state->word.c_str());
    SetDlgItemTextW(dialog, kSpellWord, state->word.c_str());
    SetDlgItemTextW(dialog, kSpellLanguage, GetLangName(state->language).c_str());
    SetDlgItemTextW(dialog, kSpellSkip, GetUIString("LHCS_SPELL_SKIP"));
    SendDlgItemMessageW(dialog, kSpellSuggestions, LB_RESETCONTENT, 0, 0);
    // Posted, so the word appears without waiting for the adapter. During WM_INITDIALOG it also
    // lets FillSuggestions set the focus after the dialog manager has given its default focus.
    PostMessageW(dialog, WM_COMMAND, kSpellFillSuggestions, 0);
}

void FillSuggestions(HWND dialog, DialogState* state) {
    SendDlgItemMessageW(dialog, kSpellSuggestions, LB_RESETCONTENT, 0, 0);
    // With suggestions turned off the list stays empty and the focus stays where it is.
    if (!state->alwaysSuggest) return;
    const std::vector<std::u16string> suggestions = SpellSuggestions(state->language, state->word);
    for (const std::u16string& suggestion : suggestions)
        SendDlgItemMessageW(dialog, kSpellSuggestions, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(suggestion.c_str()));
    // With suggestions the focus goes to the list for choosing one; without any it goes to the
    // edit field for typing a replacement.
    SetFocus(GetDlgItem(dialog, suggestions.empty() ? kSpellReplacement : kSpellSuggestions));
}

void TakeSuggestion(HWND dialog, DialogState* state) {
    const LRESULT index = SendDlgItemMessageW(dialog, kSpellSuggestions, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers LB_ERR, which is negative, when nothing is selected.
    if (index < 0) return;
    const LRESULT length =
        SendDlgItemMessageW(dialog, kSpellSuggestions, LB_GETTEXTLEN, WPARAM(index), 0);
    if (length < 0) return;
    // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, hence the extra
    // character, which is cut off again below.
    std::u16string text(size_t(length) + 1, u'\0');
    SendDlgItemMessageW(dialog, kSpellSuggestions, LB_GETTEXT, WPARAM(index),
                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    // Only a suggestion starting in lower case takes the pattern of the found word. For the word
    // "TEH", "the" is recast with the pattern of "TEH", while "Thea" keeps its own capitals.
    if (!text.empty() && IsCharLowerW(text[0])) ApplyWordCase(state->casePattern, text);
    SetDlgItemTextW(dialog, kSpellReplacement, text.c_str());
}

void FindNext(HWND dialog, DialogState* state, bool afterReplaceAll) {
    std::optional<FoundWord> found = SpellFindNext(state->doc, afterReplaceAll);
    // At the end of the check the dialog (and this state) is gone.
    if (!found || !IsWindow(dialog)) return;
    TakeWord(state, *found);
    if (state->doc->viewWindow != nullptr)
        state->doc->UpdateView(state->doc->viewWindow, true, false);
    Refresh(dialog, state);
}

void Close(HWND dialog, DialogState* state) {
    // The check box is read while the window still exists. The next StartSpellCheck copies the
    // setting into its new dialog.
    SpellCheckState().alwaysSuggest = IsDlgButtonChecked(dialog, kSpellAlwaysSuggest) != 0;
    state->running = false;
    // Must stay the last step, as WM_DESTROY runs inside this call and deletes the state.
    DestroyWindow(dialog);
}

// Handles both the controls' notifications and the commands that the dialog posts to itself. The
// next search is posted, not called, so the current action has returned before FindNext can
// destroy the window and its state.
void Command(HWND dialog, DialogState* state, WORD id, WORD code, LPARAM lParam) {
    DOC* doc = state->doc;
    switch (id) {
    case IDCANCEL:
        Close(dialog, state);
        return;
    case kSpellSuggestions:
        if (code == LBN_SELCHANGE) TakeSuggestion(dialog, state);
        // Goes through the same path as the change button, which reads the replacement field that
        // TakeSuggestion fills on a selection change.
        if (code == LBN_DBLCLK) PostMessageW(dialog, WM_COMMAND, kSpellChange, 0);
        return;
    case kSpellReplaceAll:
        ReplaceWordEverywhere(doc, state->word, ItemText(dialog, kSpellReplacement));
        // The 1 tells FindNext that a replace-all came before, so the search starts right at the
        // caret or selection end and does not pass over a word there. The other actions post 0.
        PostMessageW(dialog, WM_COMMAND, kSpellFindNext, 1);
        return;
    case kSpellAddWord:
        AddWordToDictionary(doc, state->language, state->word);
        PostMessageW(dialog, WM_COMMAND, kSpellFindNext, 0);
        return;
    case kSpellFillSuggestions:
        FillSuggestions(dialog, state);
        return;
    case kSpellSkip:
        // Nothing needs recording for a single skip: the word is still selected, and SpellFindNext
        // starts behind a selection. Without a selection the search goes on from the caret.
        PostMessageW(dialog, WM_COMMAND, kSpellFindNext, 0);
        return;
    case kSpellChange:
        // The text is taken from the edit field, so a typed correction and a chosen suggestion
        // work alike. An empty field changes nothing, and the search still goes on.
        ChangeSelectedWord(doc, ItemText(dialog, kSpellReplacement), state->hadPoint);
        PostMessageW(dialog, WM_COMMAND, kSpellFindNext, 0);
        return;
    case kSpellSkipAll:
        SkipWordEverywhere(doc, state->language, state->word);
        doc->RefreshPages(false);
        PostMessageW(dialog, WM_COMMAND, kSpellFindNext, 0);
        return;
    case kSpellAlwaysSuggest:
        state->alwaysSuggest = IsDlgButtonChecked(dialog, kSpellAlwaysSuggest) != 0;
        // Stored in the process's record as well as in this dialog, so the choice also holds for
        // the next check.
        SpellCheckState().alwaysSuggest = state->alwaysSuggest;
        FillSuggestions(dialog, state);
        return;
    case kSpellFindNext:
        FindNext(dialog, state, lParam == 1);
        return;
    case kSpellHideElement:
        // SendMessageW returns only when the window has handled the command, so the selection is
        // collapsed and the next search posted after it is done.
        if (doc->window != nullptr) SendMessageW(doc->window, WM_COMMAND, 40004, 0);
        EndSelection(doc);
        PostMessageW(dialog, WM_COMMAND, kSpellFindNext, 0);
        return;
    case kSpellCaretMoved:
        // The search moves the caret too when it selects a word. Text is selected in that case and
        // the dialog keeps showing the word; only a bare caret move empties the fields and changes
        // the skip button to its continue text.
        if (doc->HasTextSelection()) return;
        for (int item : {kSpellReplacement, kSpellWord, kSpellLanguage})
            SetDlgItemTextW(dialog, item, u"");
        SetDlgItemTextW(dialog, kSpellSkip, GetUIString("LHCS_SPELL_CONT"));
        SendDlgItemMessageW(dialog, kSpellSuggestions, LB_RESETCONTENT, 0, 0);
        return;
    default:
        return;
    }
}

INT_PTR CALLBACK SpellDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* state = reinterpret_cast<DialogState*>(lParam);
        state->dialog = dialog;
        // Stored before anything else needs it: later messages find the state only through the
        // window's user data.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        StrSetTranslateDialog(dialog);
        EnableWindow(GetDlgItem(dialog, kSpellAddWord), TRUE);
        EnableWindow(GetDlgItem(dialog, kSpellSkipAll), TRUE);
        CheckDlgButton(dialog, kSpellAlwaysSuggest,
                       state->alwaysSuggest ? BST_CHECKED : BST_UNCHECKED);
        Refresh(dialog, state);
        return TRUE;
    }
    DialogState* state = StateOf(dialog);
    if (state == nullptr) return FALSE;
    switch (msg) {
    case WM_ACTIVATE:
        // The user may have changed the selection while working in the document, so the skip
        // button's text is chosen anew on each activation.
        if (LOWORD(wParam) != WA_INACTIVE && DOC::IsAlive(state->document))
            SetDlgItemTextW(dialog, kSpellSkip,
                            GetUIString(state->doc->HasTextSelection() ? "LHCS_SPELL_SKIP"
                                                                       : "LHCS_SPELL_CONT"));
        return FALSE;
    case WM_COMMAND:
        // A dialog that outlived its document only closes.
        if (!DOC::IsAlive(state->document)) {
            // Close is not needed here: destroying the window is enough to free the state, and the
            // document is not touched.
            DestroyWindow(dialog);
            return TRUE;
        }
        Command(dialog, state, LOWORD(wParam), HIWORD(wParam), lParam);
        return TRUE;
    case WM_CLOSE:
        Close(dialog, state);
        return TRUE;
    case WM_DESTROY:
        // Cleared before the delete below, so messages that still arrive during destruction get a
        // null state, not a freed one.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
        PlatformRemoveModelessDialog(dialog);
        if (gOpenDialog == dialog) gOpenDialog = nullptr;
        delete state;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

HWND OpenSpellDialog() {
    // Forgets a handle whose window is gone, so callers get either a live window or null.
    if (gOpenDialog != nullptr && !IsWindow(gOpenDialog)) gOpenDialog = nullptr;
    return gOpenDialog;
}

// The notes of the previous check are cleared and an open dialog is destroyed before the mode is
// looked at, so this happens even when the answer is -1. The alwaysSuggest setting is left alone.
// Mode -1, and mode 3 when allowed, go on as 2 from the document's start; other modes search from
// the selection or caret.
int StartSpellCheck(DOC* doc, bool allowFromStart, int mode) {
    SpellCheckRecord& record = SpellCheckState();
    record.missingLanguages.clear();
    record.missingCount = 0;
    record.someAdapterReady = false;
    if (HWND open = OpenSpellDialog()) DestroyWindow(open);
    if (mode == -1) mode = 2;
    if (mode == 3) {
        if (!allowFromStart) return -1;
        mode = 2;
    }
    if (!DOC::IsAlive(doc)) return mode;
    EditServices().closeFieldEditorPopup(doc);
    if (mode == 2) ExecuteViewCommand(doc, VCMD_DOCSTART, 0);
    auto state = std::make_unique<DialogState>();
    state->doc = doc;
    state->document = doc->Handle();
    state->running = true;
    state->alwaysSuggest = record.alwaysSuggest;
    // Runs before the dialog exists, so a closing message at this point belongs to the document's
    // view.
    std::optional<FoundWord> found = SpellFindNext(doc, false);
    if (!found) return mode; // the closing message was shown
    TakeWord(state.get(), *found);
    HWND dialog =
        CreateDialogIndirectParamW(CoreModule(), &kSpellTemplate, doc->window, SpellDialogProc,
                                   reinterpret_cast<LPARAM>(state.get()));
    if (dialog == nullptr) return mode;
    // Up to here the unique_ptr frees the state on the early returns. From now on WM_DESTROY does,
    // and keeping both owners would delete it twice.
    state.release(); // the dialog owns it now
    gOpenDialog = dialog;
    // Tab, Enter and Escape reach the dialog from the message loop.
    PlatformAddModelessDialog(dialog);
    return mode;
}

void TellSpellDialogCaretMoved() {
    // Posted, so the selection is examined only after the caller has finished its change and
    // returned to the message loop.
    if (HWND dialog = OpenSpellDialog()) PostMessageW(dialog, WM_COMMAND, kSpellCaretMoved, 0);
}

std::u16string SpellSuggestionMenu(DOC* doc, DWORD language, POINT screen,
                                   const std::u16string& word) {
    // Suggestions use the ids 1 to 99, while the commands are 103 and 150. A longer list is cut,
    // since a 103rd suggestion would be taken for kSpellAddWord.
    constexpr size_t kMostItems = 99; // below the ids of the two commands
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return {};
    bool ready = false;
    {
        SpellAdapter adapter(language);
        ready = adapter.IsReady();
    }
    std::vector<std::u16string> suggestions;
    if (ready) {
        suggestions = SpellSuggestions(language, word);
        if (suggestions.size() > kMostItems) suggestions.resize(kMostItems);
        // Ids start at 1 because TrackPopupMenu with TPM_RETURNCMD answers 0 when nothing is
        // chosen.
        for (size_t i = 0; i < suggestions.size(); ++i)
            AppendMenuW(menu, MF_STRING, i + 1, suggestions[i].c_str());
        if (!suggestions.empty()) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kSpellSkipAll, GetUIString("LM_SPDLG_SKIPALL"));
        AppendMenuW(menu, MF_STRING, kSpellAddWord, GetUIString("LM_SPDLG_ADDDICT"));
    }
    // TPM_RETURNCMD hands back the chosen id directly, so no WM_COMMAND has to be handled by the
    // document's window. Without a ready adapter the menu has no items and nothing can be chosen.
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x,
                                            screen.y, 0, doc->window, nullptr));
    DestroyMenu(menu);
    if (chosen == kSpellSkipAll) {
        SkipWordEverywhere(doc, language, word);
        return {};
    }
    if (chosen == kSpellAddWord) {
        AddWordToDictionary(doc, language, word);
        return {};
    }
    // Turns the id back into an index: id 3 is suggestions[2]. The text is only returned;
    // replacing the marked word is left to the caller.
    if (chosen >= 1 && chosen <= suggestions.size()) return suggestions[chosen - 1];
    return {};
}
