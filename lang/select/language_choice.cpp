// The language entries the core calls (the Language Selection dialog, language names and
// code pages), the checks of a chosen user dictionary and the storing of a language's
// dictionaries.
#include "lang/select/dgnation.h"
#include "lang/select/dialog_exports.h"
#include "lang/select/glossan.h"
#include "lang/select/language_choice.h"
#include "lang/select/language_table.h"

#include "platform/win32/registry.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Lets the user choose a language, answers questions about the language rows and stores which
// dictionaries a language uses. The choose entries all go through RunDialog and differ only in the
// dialog template and in what they pass on. The Store functions write a path to the registry under
// the current user and clear what getSpellIntf had recorded in the row. Their effect on spelling
// thus shows through the flags and adapters shared with the factories.
constexpr WORD kNoProofing = 1024;
// The highest index the language walk answers for.
constexpr int kLanguageIndexLimit = 58;

void StoreDictionaryValue(WORD langId, const char16_t* name, const std::string& path) {
    std::string number = std::to_string(langId);
    std::u16string keyPath =
        u"Software\\Velmaris\\Dicts\\" + std::u16string(number.begin(), number.end());
    HKEY key = nullptr;
    char16_t keyClass[] = u"pok";
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, keyClass, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    std::u16string value = FromCodePage(path.c_str(), CP_ACP);
    // The size is in bytes and includes the closing zero: a path of 10 characters is stored as 22
    // bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// What getSpellIntf found out by probing. With these cleared, a call that is not answered from its
// cache tries the engines again.
constexpr BYTE kRunTimeBits = kLangProbed | kLangIspellWorks | kLangLexmoraStored;

int RunDialog(WORD templateId, HWND owner, WORD* langId, const char* explanation, DWORD* options) {
    // A null pointer or 0xFFFF means no language to start from, which the dialog is given as -1.
    int start = !langId || *langId == 0xFFFF ? -1 : int(*langId);
    auto dialog = std::make_unique<DGNATION>(templateId, owner, start, explanation);
    int chosen = dialog->DoDialog();
    if (chosen) {
        // The caller's values change only when the dialog was confirmed, and the language only
        // when one was selected.
        if (langId && dialog->LangId() != -1) *langId = WORD(dialog->LangId());
        if (options) *options = dialog->Options();
    }
    return chosen;
}

} // namespace

int CheckLexmoraUserDictionary(const std::string& path, WORD langId) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return kDictionaryCannotOpen;
    char header[128];
    if (!file.read(header, sizeof header)) return kDictionaryDamaged;
    if (header[64] != 'W' || header[65] != 'S') return kDictionaryDamaged;
    static const char* const kCodes[] = {"CZ", "SK", "GR", "US", "UK"};
    int index = EngineIndex(langId);
    // An index outside 0 to 4 is compared with the first code. Index 3, for example, requires 'U'
    // and 'S' at offsets 68 and 69.
    const char* code = index >= 0 && index < 5 ? kCodes[index] : kCodes[0];
    if (header[68] != code[0] || header[69] != code[1]) return kDictionaryOtherLanguage;
    return kDictionaryValid;
}

int CheckIspellUserDictionary(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::error_code ignored;
        // A missing file is acceptable, because C_ISPELL keeps such a path and creates the file
        // when it saves. One that exists but cannot be opened is reported as damaged.
        return std::filesystem::exists(path, ignored) ? kDictionaryDamaged : kDictionaryValid;
    }
    unsigned char head[4] = {};
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return kDictionaryDamaged;
    uint32_t mark = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                    uint32_t(head[3]) << 24;
    // Only the leading length field is tested, stored low byte first: 34 00 00 00 reads as 52.
    // ispell_user_dictionary::Read also checks the mark after it and the table itself.
    return mark == 52 ? kDictionaryValid : kDictionaryDamaged;
}

void StoreMainDictionary(WORD langId, const std::string& path) {
    FindLanguage(langId)->flags &= BYTE(~kRunTimeBits);
    StoreDictionaryValue(langId, u"MainDict", path);
}

void StoreUserDictionary(WORD langId, const std::string& path) {
    // Asking for another language makes getSpellIntf let go of its cached adapter. An ISpell
    // adapter is destroyed and can save its words under the old path before the new one is stored,
    // and gSpell no longer points to the row's adapter deleted below.
    getSpellIntf(kNoProofing);
    LANGENTRY* row = FindLanguage(langId);
    if (row->flags & kLangLexmoraStored) {
        delete row->lexmoraSpell;
        row->lexmoraSpell = nullptr;
    }
    row->flags &= BYTE(~kRunTimeBits);
    StoreDictionaryValue(langId, u"UserDict", path);
}

bool SpellingWorks(WORD langId) {
    // This also makes langId the cached language, so an ISpell adapter of another language is
    // destroyed by the question.
    C_LANGINTF* spell = getSpellIntf(langId);
    return spell && spell->IsReady();
}

extern "C" {

DLLEXPORT int WINAPI chooseLanguage(HWND owner, WORD* langId) {
    return RunDialog(kLanguageDialog, owner, langId, nullptr, nullptr);
}

DLLEXPORT int WINAPI chooseLanguageEx(HWND owner, WORD* langId, const char* explanation) {
    return RunDialog(kLanguageDialog, owner, langId, explanation, nullptr);
}

DLLEXPORT int WINAPI chooseLanguageExEx(HWND owner, WORD* langId, const char* explanation,
                                        DWORD* options) {
    return RunDialog(kLanguageDialogWithOptions, owner, langId, explanation, options);
}

DLLEXPORT const char* WINAPI getLangName(DWORD langId) {
    // The row is used unchecked here and in getLangCP, so FindLanguage has to answer one for every
    // id.
    return FindLanguage(langId)->name;
}

DLLEXPORT UINT WINAPI getLangCP(DWORD langId) {
    return FindLanguage(langId)->codePage;
}

DLLEXPORT int WINAPI getLangInfo(int index, WORD* langId, const char** name) {
    // With -1 the language is an input, and the answer is the length of its main dictionary path,
    // 0 when it has none. Other indexes fill in the language and answer 1, or 0 past the end.
    if (index == -1) {
        WORD lang = langId ? *langId : 0;
        if (name) *name = FindLanguage(lang)->name;
        return int(MainDictionaryPath(lang).size());
    }
    if (index < 0 || index >= kLanguageIndexLimit) return 0;
    int counted = -1;
    for (const LANGENTRY* row = LanguageRows(); row->name; ++row) {
        if (!(row->flags & kLangOffered)) continue;
        // Only offered rows are counted: if the second of three rows is not offered, index 1 gives
        // the third.
        if (++counted == index) {
            if (langId) *langId = row->langId;
            if (name) *name = row->name;
            return 1;
        }
    }
    return 0;
}

DLLEXPORT void WINAPI GetDialogHelp(HWND, DWORD, int) {}
// Neither colour is written, so the caller's values stay as they were.
DLLEXPORT void WINAPI getItemColors(HWND, int, COLORREF*, COLORREF*) {}
DLLEXPORT void WINAPI drawTextInControl(HDC, const RECT*, const char*, int, COLORREF) {}

} // extern "C"
