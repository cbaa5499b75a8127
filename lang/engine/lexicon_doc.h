// The translation-dictionary viewer: a modal dialog that looks a word up in the Czech
// translation dictionaries (directly, through its lemmas or word by word), shows the entry
// with its headwords, synonyms and the search history, and answers the translation the
// person clicked. Opened through fn_lg_translate.
#pragma once

#include "lang/engine/dlgwindow.h"
#include "lang/engine/lexicon_search.h"
#include "lang/engine/lexicon_view_layout.h"

#include <string>
#include <vector>

// The dialog's template and controls.
constexpr WORD kLexiconTemplate = 100;
enum : int {
    kLexWord = 100,
    kLexHeadwords = 101,
    kLexView = 102,
    kLexSynonyms = 103,
    kLexHistory = 104,
    kLexSearch = 105,
    kLexPrevious = 106,
    kLexNext = 107,
    kLexToolbarHost = 111,
    kLexToolbar = 119,
    kLexFlagCzech = 108,
    kLexFlagForeign = 109,
    kLexDirection = 110,
    // The pairs of the language menu.
    kLexPairGermanToCzech = 113,
    kLexPairCzechToGerman = 112,
    kLexPairCzechToEnglish = 114,
    kLexPairEnglishToCzech = 115,
    // Commands of the keys the controls pass on.
    kLexDropHeadwords = 117,
    kLexNextHistory = 118,
    kLexOffers = 116,
    kLexOffersLabel = 216,
    kLexNotFoundNote = 217,
};
// What the view sends its dialog.
constexpr UINT kViewPaint = 0x401;
constexpr UINT kViewScroll = 0x402;
constexpr UINT kViewClick = 0x403;
// The view's scroll steps and its top offset.
constexpr int kViewLine = 14;
constexpr int kViewPage = 84;
constexpr int kViewTop = 15;

using lexmora::kFromCzech;
using lexmora::LexiconEntry;
using lexmora::LexiconSearch;
using lexmora::LexiconSettings;
using lexmora::TranslationDictionary;
using lexmora::ViewLayout;

class CLexiconDoc : public DLGWINDOW {
public:
    CLexiconDoc();
    ~CLexiconDoc() override;

    // Runs the viewer for a word (8-bit, Central European code page): 0 with the chosen
    // translation copied to *result (at most 259 bytes and a zero), 1 when cancelled or
    // the dictionaries cannot be opened (after telling the person), 2 when it did not run.
    int Translate(HWND owner, const char* word, char** result, const char* okText);
    // Opens the stored pair's dictionaries, telling the person what is missing.
    bool OpenDictionaries(HWND owner);
    // Writes the settings back and closes the dictionaries (the engine unloads).
    void Shutdown();

    int OnInitDialog(HWND focus) override;
    int OnCancel() override;
    int OnOKSpecial() override;
    INT_PTR DlgProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    LexiconSettings settings;
    LexiconSearch search;
    std::vector<std::string> history;

    // What the dialog shows; for the tests.
    const ViewLayout& Layout() const { return layout_; }
    bool NotFoundMode() const { return notFound_; }
    int ScrollOffset() const { return scroll_; }

private:
    void SearchText(const std::string& text);
    void SubclassControls();
    void MakeToolbar();
    void EnableStep(int id, bool enable);
    BOOL AnswerTooltip(LPARAM lParam);
    void ShowPairMenu(int button);
    void SwitchPair(int pair, int direction);
    // The flag or direction arrow on an owner-drawn button.
    void DrawButtonPicture(const DRAWITEMSTRUCT* item);
    void ShowEntry(uint32_t entry, int direction);
    void FillSynonyms();
    void SetNotFoundMode(bool on);
    void Paint();
    void Scroll(WPARAM wParam);
    void Click(LPARAM lParam);
    void Relayout();

    std::string word_, chosen_, okText_;
    std::string tooltips_[2]; // previous, next
    HWND toolbar_ = nullptr;
    LexiconEntry entry_;
    bool hasEntry_ = false;
    uint32_t shownEntry_ = 0;
    int shownDirection_ = kFromCzech;
    ViewLayout layout_;
    int selectedGroup_ = -1;
    int scroll_ = kViewTop;
    bool notFound_ = false;
};

// The viewer of the process (made on first use).
CLexiconDoc& TheLexiconDoc();
// Saves and closes the viewer when one was made (the engine unloads).
void ShutdownLexiconDoc();

extern "C" {
DLLEXPORT int WINAPI fn_lg_translate(HWND owner, const char* word, char** result,
                                     const char* okText, DWORD flags); // ordinal 200
DLLEXPORT LRESULT CALLBACK lg_InfoWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The controls' subclass: Backspace, Page Up, Page Down and F4 (without Ctrl and Shift)
// become the commands 118, 106, 107 and 117 of the dialog.
DLLEXPORT LRESULT CALLBACK lg_SubWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The toolbar host's subclass: tooltip requests go to the dialog, commands are posted to it.
DLLEXPORT LRESULT CALLBACK Ctrl_Toolbar_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
}
