// The language table that drives the adapters: one row per LANGID with its name, flags,
// code page and the run-time slots (the memory word table of the ISpell adapter, the
// stored Lexmora spelling adapter); where the dictionaries of a language are; and the
// conversion of words to and from the language's code page.
#pragma once

#include "platform/win32/types.h"

#include <string>

class C_SPELL;
class STRTABLE;

// Flag bits of a row.
constexpr BYTE kLangOffered = 0x01;       // offered for selection
constexpr BYTE kLangLexmoraData = 0x02;   // Lexmora has data for it
constexpr BYTE kLangProbed = 0x04;        // spelling has been probed
constexpr BYTE kLangIspellWorks = 0x08;   // the ISpell engine works for it
constexpr BYTE kLangLexmoraStored = 0x10; // a working Lexmora spelling adapter is stored

struct LANGENTRY {
    const char* name; // null in the terminating row
    WORD langId;
    BYTE flags;
    STRTABLE* memoryWords; // of the ISpell adapter, made on first use
    C_SPELL* lexmoraSpell; // the stored Lexmora spelling adapter
    UINT codePage;
};

// The row of a LANGID: the exact one, else the first of its primary language, else the
// terminating row. The last answer is remembered.
LANGENTRY* FindLanguage(DWORD langId);
// The table (58 rows and the terminating row).
LANGENTRY* LanguageRows();
int LanguageRowCount();

// The engine's language index (0 Czech, 1 Slovak, 2 German, 3 U.S., 4 U.K.), -1 for none.
int EngineIndex(WORD langId);
// The file names of an engine index ("hyp___us.dat", ...).
const char* HyphenationFile(int index);
const char* SpellingFile(int index);
const char* ThesaurusFile(int index);
const char* TwoLetterCode(int index);

// The dictionary data folder ("" when none is known), without a trailing separator.
std::string DataFolder();
// A file in the data folder, or the bare name when no folder is known.
std::string InDataFolder(const char* file);
// The per-user dictionary folder, created when missing ("" when it cannot be made).
std::string UserDictionaryFolder();
// The language's main and user dictionary paths ("" for none). A language whose main
// dictionary is not configured and whose Lexmora file is missing gets the installed
// Hunspell dictionary of its locale.
std::string MainDictionaryPath(WORD langId);
std::string UserDictionaryPath(WORD langId);
// Whether a main dictionary path names one for the ISpell engine.
bool IsIspellDictionary(const std::string& path);

// A UTF-16 word in the code page; characters it cannot hold become blanks and set lost.
std::string ToCodePage(LPCWSTR word, UINT codePage, bool* lost = nullptr);
std::u16string FromCodePage(LPCSTR word, UINT codePage);
