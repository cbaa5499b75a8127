// The Language Selection dialog: the language of a text and, per language, the main and
// the user spelling dictionary the adapters open. The core shows it through the
// chooseLanguage entries.
#pragma once

#include "lang/engine/dlgwindow.h"

#include <string>

// Templates of the dialog: without and with the options group.
constexpr WORD kLanguageDialog = 1000;
constexpr WORD kLanguageDialogWithOptions = 1001;
// The dialog's context help id.
constexpr DWORD kLanguageDialogHelpId = 11863;

// Option bits answered with template 1001.
constexpr DWORD kOptionAddToTemplate = 0x01;
constexpr DWORD kOptionWholeDocument = 0x02;

// Controls.
enum : int {
    kLanguageList = 200,
    kMainPath = 201,
    kMainBrowse = 202,
    kUserPath = 203,
    kUserBrowse = 204,
    kNoSpelling = 205,
    kExplanation = 206,
    kAddToTemplate = 207,
    kWholeDocument = 210,
    kSelectedText = 211,
};

// The results of the user dictionary checks.
enum : int {
    kDictionaryValid = 0,
    kDictionaryDamaged = 14912,
    kDictionaryOtherLanguage = 14917,
    kDictionaryCannotOpen = 14919,
};

class DGNATION : public DLGWINDOW {
public:
    // langId -1: none chosen yet.
    DGNATION(WORD templateId, HWND owner, int langId, const char* explanation);
    int OnOKSpecial() override;
    void SetDialogData() override;
    ~DGNATION() override;
    INT_PTR DlgProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int LangId() const { return langId_; }
    DWORD Options() const { return options_; }

private:
    void ShowDictionaries();
    void LanguageChanged();
    void BrowseMainDictionary();
    void BrowseUserDictionary();
    void NoSpellingChecked();
    void AfterDictionaryChange();
    void DrawLanguage(const DRAWITEMSTRUCT* item);

    HWND owner_;
    int langId_;
    std::string explanation_;
    bool hasExplanation_;
    DWORD options_ = 0;
};

// A file as a Lexmora user dictionary of the language: kDictionaryValid or the failure.
int CheckLexmoraUserDictionary(const std::string& path, WORD langId);
// A file as an ISpell user dictionary: acceptable when missing or when it starts with 52.
int CheckIspellUserDictionary(const std::string& path);
// Stores the language's main or user dictionary (HKCU "Software\Velmaris\Dicts\<LANGID>")
// and makes the adapters probe the language again.
void StoreMainDictionary(WORD langId, const std::string& path);
void StoreUserDictionary(WORD langId, const std::string& path);
// Whether a spelling adapter that works can be had for the language.
bool SpellingWorks(WORD langId);
