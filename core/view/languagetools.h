// The core's side of the language-selection library Glossan: the library bound by name on
// first use, the spelling adapter of a language (a do-nothing one that accepts every word
// when the library or the language has none), the language chooser and names, and the
// two-letter codes of language ids.
//
// Glossan keeps one spelling adapter at a time and deletes it when another language is
// asked for, so an adapter is only ever used inside a SpellAdapter: it holds the one lock
// of the language tools from fetching the adapter until the object goes, and nothing keeps
// the adapter past that.
#pragma once

#include "lang/select/langintf.h"
#include "platform/win32.h"

#include <string>

// Loads the library on the first call (never again after a failure) and looks up its
// entries; answers whether the library is loaded.
bool BindLanguageLibrary();

// The spelling adapter of a language, held for the life of the object.
class SpellAdapter {
public:
    explicit SpellAdapter(DWORD language);
    ~SpellAdapter();
    SpellAdapter(const SpellAdapter&) = delete;
    SpellAdapter& operator=(const SpellAdapter&) = delete;

    C_SPELL* operator->() const { return adapter_; }
    C_SPELL& Get() const { return *adapter_; }
    // The adapter's dictionaries are open (the do-nothing adapter never is).
    bool IsReady() const { return adapter_->IsReady() != FALSE; }

private:
    C_SPELL* adapter_;
};

// The process's do-nothing adapters (built on first use).
C_SPELL& NullSpellAdapter();
C_HYPHEN& NullHyphenAdapter();

// The language chooser of the library: without flag outputs the plain chooser, with
// either the one that also gives its two option bits. False when the user cancelled or
// the library has no chooser.
bool ChooseLanguage(HWND owner, DWORD* language, const WCHAR* caption, bool* flag1, bool* flag2);
// The English name of a language; empty when the library has no names.
std::u16string GetLangName(DWORD language);
// The two letters of a listed language id and a terminating zero; false for others.
bool LangIdToLanguageCode(DWORD language, WCHAR code[3]);

// For tests: binds the library at `path` instead of the one beside the core (an empty
// path binds none, null the usual one). The library bound before stays loaded.
void RebindLanguageLibraryForTesting(const WCHAR* path);
