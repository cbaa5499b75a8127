// The Language Selection dialog: the list of languages (grey where no spelling dictionary
// is set up), the dictionaries of the chosen language and their browse dialogs, and the
// check at OK that the chosen language's spelling really starts.
#include "lang/select/dgnation.h"

#include "lang/select/filehelp.h"
#include "lang/select/glossan.h"
#include "lang/select/language_table.h"

#include "platform/win32/commdlg.h"
#include "platform/win32/images.h"
#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/module.h"

#include <cstdio>
#include <cstring>

namespace {

// The LANGID of the entry that SetDialogData puts above the sorted languages. Its browse buttons
// are disabled, so no dictionary can be picked for it.
constexpr WORD kNoProofing = 1024;
// Shared by the captions, which the code does not address by id.
constexpr WORD kLabel = 0xFFFF;
constexpr DWORD kPathStyle = SS_LEFT | SS_SUNKEN;
// The layer sizes a drop-down list's face by the template's height (its list drops down
// as long as it needs), so the template gives the face's height.
constexpr DWORD kLanguageListStyle =
    CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_SORT | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;

// clang-format off
#define LANGUAGE_DIALOG_COMMON_ITEMS                                                               \
    {u"STATIC", u"&Language:", kLabel, SS_LEFT, 0, 7, 7, 150, 9},                                  \
    {u"COMBOBOX", u"", kLanguageList, kLanguageListStyle, 0, 7, 18, 150, 14},                      \
    {u"STATIC", u"\nSpelling dictionaries are not available for all languages. ", kExplanation,   \
     SS_LEFT, 0, 7, 34, 216, 26},                                                                  \
    {u"STATIC", u"&Main spelling dictionary:", kLabel, SS_LEFT, 0, 7, 62, 190, 9},                 \
    {u"STATIC", u"", kMainPath, kPathStyle, 0, 7, 73, 190, 12},                                    \
    {u"BUTTON", u"...", kMainBrowse, BS_PUSHBUTTON | WS_TABSTOP, 0, 201, 72, 22, 14},              \
    {u"STATIC", u"&User spelling dictionary:", kLabel, SS_LEFT, 0, 7, 90, 190, 9},                 \
    {u"STATIC", u"", kUserPath, kPathStyle, 0, 7, 101, 190, 12},                                   \
    {u"BUTTON", u"...", kUserBrowse, BS_PUSHBUTTON | WS_TABSTOP, 0, 201, 100, 22, 14},             \
    {u"BUTTON", u"Do &not check spelling", kNoSpelling, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 7, 120,   \
     150, 10},                                                                                     \
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 166, 7, 57, 14},                    \
    {u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 166, 24, 57, 14}
// clang-format on

const PLATFORM_DIALOG_ITEM kPlainItems[] = {LANGUAGE_DIALOG_COMMON_ITEMS};
// The common items followed by the options group, which spans 136 to 180 in the taller template
// (188 instead of 140). WS_GROUP on the first radio button starts the group that the arrow keys
// move in.
const PLATFORM_DIALOG_ITEM kOptionItems[] = {
    LANGUAGE_DIALOG_COMMON_ITEMS,
    {u"BUTTON", u"Options", 150, BS_GROUPBOX, 0, 7, 136, 216, 44},
    {u"BUTTON", u"&Add to Normal template", kAddToTemplate, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 14,
     148, 150, 10},
    {u"BUTTON", u"Apply to selected text", kSelectedText,
     BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 14, 162, 100, 10},
    {u"BUTTON", u"Apply to whole document", kWholeDocument, BS_AUTORADIOBUTTON, 0, 118, 162, 100,
     10},
};
#undef LANGUAGE_DIALOG_COMMON_ITEMS

PLATFORM_DIALOG_RESOURCE(kLanguageDialog,
                         (PLATFORM_DIALOG_TEMPLATE{
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 230, 140,
                             u"Language Selection", 8, u"MS Sans Serif", kPlainItems,
                             int(std::size(kPlainItems))}));
PLATFORM_DIALOG_RESOURCE(kLanguageDialogWithOptions,
                         (PLATFORM_DIALOG_TEMPLATE{
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 230, 188,
                             u"Language Selection", 8, u"MS Sans Serif", kOptionItems,
                             int(std::size(kOptionItems))}));

// Paths and names are held as ANSI strings while the controls take UTF-16, so text is converted
// here and back again in GetText.
void SetText(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextW(dialog, id, FromCodePage(text.c_str(), CP_ACP).c_str());
}

// Text beyond 1023 characters is cut by the buffer.
std::string GetText(HWND dialog, int id) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return ToCodePage(text, CP_ACP);
}

// The row found for a language can have a null name, which is then printed as empty. A name too
// long for the buffer is cut by snprintf.
void WarnSpellingFailed(HWND owner, WORD langId) {
    const char* name = FindLanguage(langId)->name;
    char text[256];
    std::snprintf(text, sizeof text, "%s spelling initialization failed.", name ? name : "");
    MessageBoxA(owner, text, "Spell error", MB_OK | MB_ICONWARNING);
}

// The chosen file into buffer (500 bytes, as the browse dialogs take it).
bool AskForFile(HWND owner, const char* title, const char* filter, const std::string& folder,
                const std::string& current, DWORD flags, std::string& chosen) {
    // The buffer works both ways: it goes in with the current path, which the dialog shows, and
    // comes back with the choice. Zero filling and copying at most 499 bytes keep it terminated.
    char file[500] = {};
    std::strncpy(file, current.c_str(), sizeof file - 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    // Counted from 1, so the first pair of the filter is preselected. BrowseMainDictionary relies
    // on this when it orders its pairs.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    // On cancel or failure chosen stays as the caller passed it.
    if (!GetOpenFileNameA(&ofn)) return false;
    chosen = file;
    return true;
}

} // namespace

// A null explanation and an empty one differ: null keeps the template's own text, while an empty
// string blanks it. hasExplanation_ remembers which it was, since the string alone cannot tell.
DGNATION::DGNATION(WORD templateId, HWND owner, int langId, const char* explanation)
    : DLGWINDOW(templateId, PlatformCurrentModule(), owner, kLanguageDialogHelpId), owner_(owner),
      langId_(langId), explanation_(explanation ? explanation : ""),
      hasExplanation_(explanation != nullptr) {}

DGNATION::~DGNATION() = default;

void DGNATION::SetDialogData() {
    HWND list = GetDlgItem(m_hWnd, kLanguageList);
    for (const LANGENTRY* row = LanguageRows(); row->name; ++row) {
        if (!(row->flags & kLangOffered) || row->langId == kNoProofing) continue;
        // The list sorts, so the new row may land anywhere. The LANGID has to be attached at the
        // index the call returns, and it stays with its row when later ones push it down.
        LRESULT at =
            SendMessageW(list, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(FromCodePage(row->name, CP_ACP).c_str()));
        if (at >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(at), row->langId);
    }
    // CB_INSERTSTRING does not sort, so this entry stays at index 0. It comes after the loop
    // because a sorted addition made later could land above it.
    LRESULT top = SendMessageW(
        list, CB_INSERTSTRING, 0,
        reinterpret_cast<LPARAM>(FromCodePage(FindLanguage(kNoProofing)->name, CP_ACP).c_str()));
    if (top >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(top), kNoProofing);
    if (langId_ != -1) {
        const char* name = FindLanguage(WORD(langId_))->name;
        // The row is found by its name, searching the whole list from the start (-1). A language
        // that is not offered finds nothing: no row is selected, but langId_ keeps its value and
        // its dictionaries are still shown below.
        LRESULT at =
            name ? SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1),
                                reinterpret_cast<LPARAM>(FromCodePage(name, CP_ACP).c_str()))
                 : CB_ERR;
        if (at >= 0) SendMessageW(list, CB_SETCURSEL, WPARAM(at), 0);
    }
    if (hasExplanation_) SetText(m_hWnd, kExplanation, explanation_);
    // Matches options_ at its start, where the whole-document bit is clear.
    CheckRadioButton(m_hWnd, kWholeDocument, kSelectedText, kSelectedText);
    // Called directly because CB_SETCURSEL sends no CBN_SELCHANGE.
    ShowDictionaries();
}

// Brings the paths, the browse buttons and the check box in line with langId_, reading the paths
// anew. With no language chosen (-1) the paths are empty and browsing is disabled. The box is
// ticked when neither dictionary is set.
void DGNATION::ShowDictionaries() {
    bool language = langId_ != -1;
    std::string main = language ? MainDictionaryPath(WORD(langId_)) : std::string();
    std::string user = language ? UserDictionaryPath(WORD(langId_)) : std::string();
    SetText(m_hWnd, kMainPath, main);
    SetText(m_hWnd, kUserPath, user);
    bool browsable = language && langId_ != kNoProofing;
    EnableWindow(GetDlgItem(m_hWnd, kMainBrowse), browsable);
    EnableWindow(GetDlgItem(m_hWnd, kUserBrowse), browsable);
    CheckDlgButton(m_hWnd, kNoSpelling, main.empty() && user.empty() ? BST_CHECKED : BST_UNCHECKED);
}

// Tests the language being left before taking over the new one, so langId_ must not be changed
// earlier. A failure brings a warning but does not stop the change. A language without a main
// dictionary is not tested, as it has no spelling to start.
void DGNATION::LanguageChanged() {
    getSpellIntf(kNoProofing);
    if (langId_ != -1 && !MainDictionaryPath(WORD(langId_)).empty() &&
        !SpellingWorks(WORD(langId_)))
        WarnSpellingFailed(m_hWnd, WORD(langId_));
    HWND list = GetDlgItem(m_hWnd, kLanguageList);
    LRESULT selection = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // Without a selection CB_GETCURSEL gives -1 and the former language stays.
    if (selection >= 0)
        langId_ = int(WORD(SendMessageW(list, CB_GETITEMDATA, WPARAM(selection), 0)));
    ShowDictionaries();
}

// Changes to dictionaries are stored at once and not held back until OK, so leaving by the cancel
// button does not undo them; its caption becomes "Close" for that reason. The list is redrawn
// because a row's background depends on whether its language has a main dictionary.
void DGNATION::AfterDictionaryChange() {
    SetDlgItemTextW(m_hWnd, IDCANCEL, u"Close");
    CheckDlgButton(m_hWnd, kNoSpelling,
                   GetText(m_hWnd, kMainPath).empty() ? BST_CHECKED : BST_UNCHECKED);
    InvalidateRect(GetDlgItem(m_hWnd, kLanguageList), nullptr, TRUE);
}

// Lets the user pick a main dictionary and stores it at once. The file is not checked here:
// whether spelling starts with it is tested when another language is chosen or at OK.
void DGNATION::BrowseMainDictionary() {
    if (langId_ == -1) return;
    WORD lang = WORD(langId_);
    // The ISpell engine here reads Hunspell dictionaries (".dic") as well.
    static const char kIspellOnly[] = "ISpell *.hash\0*.hash;*.hsh;*.dic\0";
    // Pairs of label and pattern, each closed by a zero. The literal's own final zero makes the
    // double zero that ends the list.
    static const char kLexmoraFirst[] =
        "Verbaxa *.dat\0Spl___??.dat\0ISpell *.hash\0*.hash;*.hsh;*.dic\0";
    static const char kIspellFirst[] =
        "ISpell *.hash\0*.hash;*.hsh;*.dic\0Verbaxa *.dat\0Spl___??.dat\0";
    std::string current = GetText(m_hWnd, kMainPath);
    const char* filter = kIspellOnly;
    // Languages without Lexmora data are offered ISpell files alone. For the others the current
    // file decides which kind comes first: a path containing ".hash" or ".hsh" puts ISpell first,
    // while a ".dat" file or an empty field puts the ".dat" files first.
    if (FindLanguage(lang)->flags & kLangLexmoraData)
        filter =
            current.find(".hash") != std::string::npos || current.find(".hsh") != std::string::npos
                ? kIspellFirst
                : kLexmoraFirst;
    std::string chosen;
    if (AskForFile(m_hWnd, "Main Spelling Dictionary:", filter, DataFolder(), current,
                   OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_EXPLORER |
                       OFN_ENABLESIZING,
                   chosen)) {
        SetText(m_hWnd, kMainPath, chosen);
        // A new main dictionary drops the user dictionary, both in the field and in the store, so
        // that one has to be chosen again afterwards.
        SetText(m_hWnd, kUserPath, "");
        StoreMainDictionary(lang, chosen);
        StoreUserDictionary(lang, "");
        SetDlgItemTextW(m_hWnd, IDCANCEL, u"Close");
    }
    // Done after a cancelled dialog as well. Unticking the box leads here, and if no file was
    // chosen the main path is still empty and the box has to be ticked again.
    CheckDlgButton(m_hWnd, kNoSpelling,
                   GetText(m_hWnd, kMainPath).empty() ? BST_CHECKED : BST_UNCHECKED);
    InvalidateRect(GetDlgItem(m_hWnd, kLanguageList), nullptr, TRUE);
}

// Without OFN_FILEMUSTEXIST a new name can be typed, so the path may belong to a file that does
// not exist yet.
void DGNATION::BrowseUserDictionary() {
    if (langId_ == -1) return;
    WORD lang = WORD(langId_);
    static const char kFilter[] = "*.dic \0 *.dic\0 *.* \0 *.*\0";
    std::string chosen;
    if (AskForFile(m_hWnd, "User Spelling Dictionary:", kFilter, UserDictionaryFolder(),
                   GetText(m_hWnd, kUserPath),
                   OFN_HIDEREADONLY | OFN_NONETWORKBUTTON | OFN_EXPLORER | OFN_ENABLESIZING,
                   chosen)) {
        // The name is completed when it is not an existing file: "mine" and "mine." both become
        // "mine.dic", while "mine.txt" stays. An existing file without extension is taken as it
        // is.
        DWORD attributes = GetFileAttributesW(FromCodePage(chosen.c_str(), CP_ACP).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            char extension[MAX_PATH] = {};
            splitName(chosen.c_str(), nullptr, extension, nullptr);
            // A final dot alone is no extension: the name only asks for one.
            bool noExtension = !extension[0] || std::strcmp(extension, ".") == 0;
            if (noExtension && !chosen.empty()) chosen += chosen.back() == '.' ? "dic" : ".dic";
        }
        // One accepted format is enough, and the ISpell check is made when the Lexmora one
        // refuses. If both refuse, the field and the stored path keep their former values.
        if (CheckLexmoraUserDictionary(chosen, lang) == kDictionaryValid ||
            CheckIspellUserDictionary(chosen) == kDictionaryValid) {
            SetText(m_hWnd, kUserPath, chosen);
            StoreUserDictionary(lang, chosen);
        }
    }
    AfterDictionaryChange();
}

// An empty path stands for no dictionary. The fields must be emptied before AfterDictionaryChange,
// which reads the main path back from its field to decide whether the box stays ticked.
void DGNATION::NoSpellingChecked() {
    if (langId_ != -1) {
        StoreMainDictionary(WORD(langId_), "");
        StoreUserDictionary(WORD(langId_), "");
    }
    SetText(m_hWnd, kMainPath, "");
    SetText(m_hWnd, kUserPath, "");
    AfterDictionaryChange();
}

void DGNATION::DrawLanguage(const DRAWITEMSTRUCT* item) {
    // A change of focus alone draws nothing.
    if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    HDC dc = item->hDC;
    // An item id of -1 means there is no row to show, so the area is just cleared.
    if (item->itemID == UINT(-1)) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &item->rcItem, brush);
        DeleteObject(brush);
        return;
    }
    bool selected = item->itemState & ODS_SELECTED;
    WORD lang = WORD(item->itemData);
    // Selection wins over the dictionary state; otherwise a language without a main dictionary
    // gets the grey button face. The path is looked up at each drawing, so invalidating the list
    // is enough to show a change.
    int background = selected                            ? COLOR_HIGHLIGHT
                     : !MainDictionaryPath(lang).empty() ? COLOR_WINDOW
                                                         : COLOR_BTNFACE;
    HBRUSH brush = CreateSolidBrush(GetSysColor(background));
    FillRect(dc, &item->rcItem, brush);
    DeleteObject(brush);
    // CB_GETLBTEXT is not told the buffer's size, so names must stay below 256 characters.
    WCHAR name[256] = {};
    SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(name));
    RECT text = item->rcItem;
    text.left += 5;
    SetBkMode(dc, TRANSPARENT);
    // The device context belongs to the caller, so the former text colour is put back after
    // drawing.
    COLORREF old = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(dc, old);
}

// Returns TRUE for what is dealt with here and FALSE for the rest. OK and Cancel are among the
// rest: they reach the default branch.
INT_PTR DGNATION::DlgProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DRAWITEM:
        if (wParam == WPARAM(kLanguageList)) {
            DrawLanguage(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        WORD code = HIWORD(wParam);
        if (id == kLanguageList) {
            if (code == CBN_SELCHANGE) LanguageChanged();
            // The list's other notifications count as handled too, though nothing is done for
            // them.
            return TRUE;
        }
        if (code != BN_CLICKED) return FALSE;
        switch (id) {
        case kMainBrowse:
            BrowseMainDictionary();
            return TRUE;
        case kNoSpelling:
            // An automatic check box has already changed when its click arrives, so this reads the
            // new state. Ticking clears the dictionaries; unticking asks for a main one, since
            // spelling needs it.
            if (IsDlgButtonChecked(m_hWnd, kNoSpelling) == BST_CHECKED)
                NoSpellingChecked();
            else
                BrowseMainDictionary();
            return TRUE;
        case kUserBrowse:
            BrowseUserDictionary();
            return TRUE;
        case kAddToTemplate:
            if (IsDlgButtonChecked(m_hWnd, kAddToTemplate) == BST_CHECKED)
                options_ |= kOptionAddToTemplate;
            else
                options_ &= ~kOptionAddToTemplate;
            return TRUE;
        case kWholeDocument:
        case kSelectedText:
            // Relies on the two ids being neighbours (210 and 211): the call clears the range and
            // checks the one clicked. The bit in options_ follows at once, and Options() reads it
            // from there.
            CheckRadioButton(m_hWnd, kWholeDocument, kSelectedText, id);
            if (id == kWholeDocument)
                options_ |= kOptionWholeDocument;
            else
                options_ &= ~kOptionWholeDocument;
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// Answers 0 in one case, after a warning: the language has a main dictionary but its spelling does
// not start. With no language chosen, or none set up for spelling, there is nothing to test and
// the answer is 1.
int DGNATION::OnOKSpecial() {
    getSpellIntf(kNoProofing);
    if (langId_ == -1) return 1;
    WORD lang = WORD(langId_);
    if (MainDictionaryPath(lang).empty() || SpellingWorks(lang)) return 1;
    WarnSpellingFailed(m_hWnd, lang);
    return 0;
}
