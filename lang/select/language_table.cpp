/*
 * Answers what is needed to work with a LANGID: its table row, the engine's index and file names
 * for it, the paths of its dictionaries, and the conversion of words between UTF-16 and its code
 * page. The row lookup falls back to a related language, whereas the engine index wants the exact
 * LANGID. A main dictionary is sought in the per-user registry setting, then the data folder, then
 * the Hunspell folder. The last lookup and the configured data folder are remembered for all
 * callers, each under its own lock, and rows are handed out as writable pointers into the one
 * table.
 */
#include "lang/select/language_table.h"

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The order of the rows matters: a LANGID without a row of its own gets the first row with the
// same low ten bits, so moving 2055 above 1031 would change the answer for 3079. Flags of 3 mark
// the same five languages that kEngineFiles lists. The row with the null name ends the search
// loops and must stay last.
LANGENTRY gRows[] = {
    {"No Proofing", 1024, 1, nullptr, nullptr, 1252},
    {"Arabic", 1025, 1, nullptr, nullptr, 1256},
    {"Bulgarian", 1026, 1, nullptr, nullptr, 1251},
    {"Catalan", 1027, 1, nullptr, nullptr, 1252},
    {"Chinese (Traditional)", 1028, 0, nullptr, nullptr, 1252},
    {"Chinese (Simplified)", 2052, 0, nullptr, nullptr, 1252},
    {"Czech", 1029, 3, nullptr, nullptr, 1250},
    {"Danish", 1030, 1, nullptr, nullptr, 1252},
    {"German", 1031, 3, nullptr, nullptr, 1252},
    {"German (Switzerland)", 2055, 1, nullptr, nullptr, 1252},
    {"Greek", 1032, 1, nullptr, nullptr, 1253},
    {"English (U.S.)", 1033, 3, nullptr, nullptr, 1252},
    {"English (U.K.)", 2057, 3, nullptr, nullptr, 1252},
    {"English (Austral)", 3081, 1, nullptr, nullptr, 1252},
    {"Spanish (Castil)", 1034, 1, nullptr, nullptr, 1252},
    {"Spanish (Mexico)", 2058, 1, nullptr, nullptr, 1252},
    {"Finnish", 1035, 1, nullptr, nullptr, 1252},
    {"French", 1036, 1, nullptr, nullptr, 1252},
    {"French (Belgium)", 2060, 1, nullptr, nullptr, 1252},
    {"French (Canada)", 3084, 1, nullptr, nullptr, 1252},
    {"French (Switzerland)", 4108, 1, nullptr, nullptr, 1252},
    {"Hebrew", 1037, 1, nullptr, nullptr, 1255},
    {"Hungarian", 1038, 1, nullptr, nullptr, 1250},
    {"Icelandic", 1039, 1, nullptr, nullptr, 1252},
    {"Italian", 1040, 1, nullptr, nullptr, 1252},
    {"Italian (Switzerland)", 2064, 1, nullptr, nullptr, 1252},
    {"Japanese", 1041, 1, nullptr, nullptr, 1252},
    {"Korean", 1042, 1, nullptr, nullptr, 1252},
    {"Dutch", 1043, 1, nullptr, nullptr, 1252},
    {"Dutch (Belgium)", 2067, 1, nullptr, nullptr, 1252},
    {"Norwegian (Bokmal)", 1044, 1, nullptr, nullptr, 1252},
    {"Norwegian (Nynorsk)", 2068, 1, nullptr, nullptr, 1252},
    {"Polish", 1045, 1, nullptr, nullptr, 1250},
    {"Portuguese (Brazil)", 1046, 1, nullptr, nullptr, 1252},
    {"Portuguese", 2070, 1, nullptr, nullptr, 1252},
    {"Rhaeto-Romanic", 1047, 0, nullptr, nullptr, 1252},
    {"Romanian", 1048, 1, nullptr, nullptr, 1252},
    {"Russian", 1049, 1, nullptr, nullptr, 1251},
    {"Croato-Serbian (Latin)", 1050, 1, nullptr, nullptr, 1252},
    {"Serbo-Croatian (Cyrillic)", 2074, 1, nullptr, nullptr, 1251},
    {"Slovak", 1051, 3, nullptr, nullptr, 1250},
    {"Albanian", 1052, 1, nullptr, nullptr, 1252},
    {"Swedish", 1053, 1, nullptr, nullptr, 1252},
    {"Thai", 1054, 1, nullptr, nullptr, 1252},
    {"Turkish", 1055, 1, nullptr, nullptr, 1254},
    {"Urdu", 1056, 0, nullptr, nullptr, 1252},
    {"Bahasa", 1057, 0, nullptr, nullptr, 1252},
    {"Ukrainian", 1058, 1, nullptr, nullptr, 1250},
    {"Byelorussian", 1059, 1, nullptr, nullptr, 1250},
    {"Slovenian", 1060, 1, nullptr, nullptr, 1252},
    {"Estonian", 1061, 1, nullptr, nullptr, 1257},
    {"Latvian", 1062, 1, nullptr, nullptr, 1257},
    {"Lithuanian", 1063, 1, nullptr, nullptr, 1257},
    {"Farsi", 1065, 1, nullptr, nullptr, 1252},
    {"Basque", 1069, 1, nullptr, nullptr, 1252},
    {"Macedonian", 1071, 1, nullptr, nullptr, 1252},
    {"Afrikaans", 1078, 1, nullptr, nullptr, 1252},
    {"Malaysian", 1086, 1, nullptr, nullptr, 1252},
    {nullptr, 0, 0, nullptr, nullptr, 0},
};
constexpr int kRowCount = int(sizeof gRows / sizeof gRows[0]) - 1;

std::mutex gLookupLock;
DWORD gLastLangId = DWORD(-1);
// Null until the first lookup, which keeps a first call with DWORD(-1) from matching the initial
// value of gLastLangId.
LANGENTRY* gLastRow = nullptr;

struct EngineFiles {
    WORD langId;
    const char* hyphenation;
    const char* spelling;
    const char* thesaurus;
    const char* code;
};
// The position in this array is the engine index that EngineIndex answers and the adapters pass to
// the engine, so the order may not change. U.K. English has its own spelling file and code but
// shares the U.S. hyphenation and thesaurus files.
constexpr EngineFiles kEngineFiles[] = {
    {1029, "hyp___cz.dat", "spl___cz.dat", "ths___cz.dat", "cz"},
    {1051, "hyp___sl.dat", "spl___sl.dat", "ths___sl.dat", "sl"},
    {1031, "hyp___gr.dat", "spl___gr.dat", "ths___gr.dat", "gr"},
    {1033, "hyp___us.dat", "spl___us.dat", "ths___us.dat", "us"},
    {2057, "hyp___us.dat", "spl___uk.dat", "ths___us.dat", "uk"},
};

// Installed Hunspell dictionaries by LANGID, for languages without Lexmora data.
struct HunspellLocale {
    WORD langId;
    const char* name;
};
// The name is the stem of the dictionary file, so 1036 leads to fr_FR.dic. Matching is exact,
// without a step to the primary language.
constexpr HunspellLocale kHunspellLocales[] = {
    {1033, "en_US"}, {2057, "en_GB"}, {3081, "en_AU"}, {1029, "cs_CZ"}, {1051, "sk_SK"},
    {1031, "de_DE"}, {2055, "de_CH"}, {1036, "fr_FR"}, {2060, "fr_BE"}, {3084, "fr_CA"},
    {4108, "fr_CH"}, {1034, "es_ES"}, {2058, "es_MX"}, {1040, "it_IT"}, {2064, "it_CH"},
    {1043, "nl_NL"}, {2067, "nl_BE"}, {1045, "pl_PL"}, {1038, "hu_HU"}, {1046, "pt_BR"},
    {2070, "pt_PT"}, {1030, "da_DK"}, {1053, "sv_SE"}, {1044, "nb_NO"}, {2068, "nn_NO"},
    {1035, "fi_FI"}, {1049, "ru_RU"}, {1058, "uk_UA"}, {1060, "sl_SI"}, {1048, "ro_RO"},
    {1055, "tr_TR"}, {1032, "el_GR"}, {1026, "bg_BG"}, {1027, "ca_ES"}, {1061, "et_EE"},
    {1062, "lv_LV"}, {1063, "lt_LT"}, {1050, "hr_HR"}, {1078, "af_ZA"}, {1069, "eu_ES"},
};
constexpr const char* kHunspellFolder = "/usr/share/hunspell";

std::string Narrow(const std::u16string& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

// A string value; false when the value is missing or not a string.
bool ReadString(HKEY root, const std::u16string& path, const char16_t* name, std::string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // One unit is held back from the size offered to the query, so at most 2047 units are read; a
    // longer value makes the query fail and counts as missing.
    std::vector<char16_t> value(2048, 0);
    DWORD type = 0, size = DWORD((value.size() - 1) * sizeof(char16_t));
    LONG status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    size_t chars = size / sizeof(char16_t);
    // A registry string may be stored with or without its terminator, so trailing zeros are
    // dropped. A value that is empty still succeeds, with an empty result.
    while (chars > 0 && value[chars - 1] == 0)
        --chars;
    out = Narrow(std::u16string(value.data(), chars));
    return true;
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::u16string wide(path.begin(), path.end());
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (n > 0) {
        // With a length of -1 the count includes the terminator, so the buffer needs n units and
        // the last one is cut off afterwards.
        wide.assign(size_t(n), u'\0');
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
        wide.resize(size_t(n - 1));
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::mutex gFolderLock;
std::string gRememberedDataFolder;

// Null for an index out of range, including the -1 of EngineIndex; the four accessors below turn
// that into an empty string.
const EngineFiles* FilesOf(int index) {
    return index >= 0 && index < int(std::size(kEngineFiles)) ? &kEngineFiles[index] : nullptr;
}

std::u16string LanguageKey(WORD langId) {
    std::string number = std::to_string(langId);
    return u"Software\\Velmaris\\Dicts\\" + std::u16string(number.begin(), number.end());
}

} // namespace

LANGENTRY* LanguageRows() {
    return gRows;
}

int LanguageRowCount() {
    return kRowCount;
}

// The low ten bits of a LANGID hold the primary language: 3079 (0xC07) has no row, its low bits
// are 7, and the first row with 7 is German, 1031 (0x407). The answer is never null: a language
// without any relative gets the terminating row, with its null name and code page 0.
LANGENTRY* FindLanguage(DWORD langId) {
    std::lock_guard<std::mutex> hold(gLookupLock);
    if (gLastRow && langId == gLastLangId) return gLastRow;
    WORD lang = WORD(langId);
    LANGENTRY* found = nullptr;
    for (LANGENTRY* row = gRows; row->name && !found; ++row)
        if (row->langId == lang) found = row;
    for (LANGENTRY* row = gRows; row->name && !found; ++row)
        if ((row->langId & 0x3FF) == (lang & 0x3FF)) found = row;
    if (!found) found = &gRows[kRowCount];
    gLastLangId = langId;
    gLastRow = found;
    return found;
}

int EngineIndex(WORD langId) {
    for (int i = 0; i < int(std::size(kEngineFiles)); ++i)
        if (kEngineFiles[i].langId == langId) return i;
    return -1;
}

const char* HyphenationFile(int index) {
    return FilesOf(index) ? FilesOf(index)->hyphenation : "";
}
const char* SpellingFile(int index) {
    return FilesOf(index) ? FilesOf(index)->spelling : "";
}
const char* ThesaurusFile(int index) {
    return FilesOf(index) ? FilesOf(index)->thesaurus : "";
}
const char* TwoLetterCode(int index) {
    return FilesOf(index) ? FilesOf(index)->code : "";
}

// The per-user setting wins and is the only answer remembered, so a later change to it is not seen
// by a running process. A folder found through an installation is looked up again on each call.
std::string DataFolder() {
    std::lock_guard<std::mutex> hold(gFolderLock);
    if (!gRememberedDataFolder.empty()) return gRememberedDataFolder;
    std::string folder;
    if (ReadString(HKEY_CURRENT_USER, u"Software\\Velmaris\\Dicts", u"DataDir", folder) &&
        !folder.empty()) {
        gRememberedDataFolder = folder;
        return folder;
    }
    // The installation of the greatest version.
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmaris\\Rozedari", 0, KEY_READ, &root) !=
        ERROR_SUCCESS)
        return {};
    std::string best;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // The call overwrites length with the size of the name it found, so it has to be set back
        // to the full buffer in each round.
        DWORD length = 256;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        std::string candidate = Narrow(std::u16string(name, length));
        if (candidate.size() <= 10 && candidate > best) best = candidate;
    }
    RegCloseKey(root);
    if (best.empty()) return {};
    std::u16string key = u"Software\\Velmaris\\Rozedari\\" +
                         std::u16string(best.begin(), best.end()) + u"\\ProgramName";
    if (!ReadString(HKEY_LOCAL_MACHINE, key, u"DataDir", folder)) return {};
    // Callers add their own slash, so a closing separator goes. Both kinds are tested because
    // backslashes are only turned on the next line.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

std::string InDataFolder(const char* file) {
    std::string folder = DataFolder();
    return folder.empty() ? std::string(file) : folder + "/" + file;
}

std::string UserDictionaryFolder() {
    char16_t base[MAX_PATH] = {};
    std::string folder;
    // The per-user data folder is made when the account has none yet: the temporary
    // folder is only for when it cannot be had at all, since it is cleaned.
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base) >= 0 &&
        base[0])
        folder = Narrow(base);
    else if (DWORD n = GetTempPathW(MAX_PATH, base); n > 0 && n < MAX_PATH)
        folder = Narrow(std::u16string(base, n));
    if (folder.empty()) return {};
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    for (const char* level : {"/Velmaris", "/udicts"}) {
        folder += level;
        std::u16string wide(folder.begin(), folder.end());
        // The result is not looked at, since the call also fails for a folder that already exists;
        // the attributes decide instead. CreateDirectoryW makes only the last part of a path,
        // hence one level at a time.
        CreateDirectoryW(wide.c_str(), nullptr);
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return {};
    }
    return folder;
}

// A configured MainDict is returned as it is, without a check that the file exists. Czech and
// Slovak skip the data folder although they have an engine index, so only Hunspell is left for
// them. For 1033 the candidates are spl___us.dat in the data folder, then en_US.dic.
std::string MainDictionaryPath(WORD langId) {
    std::string value;
    if (ReadString(HKEY_CURRENT_USER, LanguageKey(langId), u"MainDict", value)) return value;
    int index = EngineIndex(langId);
    std::string path;
    if (index >= 0 && langId != 1029 && langId != 1051) {
        std::string folder = DataFolder();
        if (!folder.empty()) path = folder + "/" + SpellingFile(index);
    }
    if (FileExists(path)) return path;
    for (const HunspellLocale& locale : kHunspellLocales)
        if (locale.langId == langId) {
            std::string hunspell = std::string(kHunspellFolder) + "/" + locale.name + ".dic";
            if (FileExists(hunspell)) return hunspell;
        }
    // No candidate exists on disk: this is the Lexmora path that failed the test, or empty when
    // there was none to try.
    return path;
}

std::string UserDictionaryPath(WORD langId) {
    std::string value;
    if (ReadString(HKEY_CURRENT_USER, LanguageKey(langId), u"UserDict", value)) return value;
    int index = EngineIndex(langId);
    // Czech, Slovak and languages without an engine index have a user dictionary only when one is
    // configured. For 2057 the name becomes user__uk.dic.
    if (index < 0 || langId == 1029 || langId == 1051) return {};
    std::string name = std::string("user__") + TwoLetterCode(index) + ".dic";
    std::string folder = UserDictionaryFolder();
    return folder.empty() ? name : folder + "/" + name;
}

bool IsIspellDictionary(const std::string& path) {
    if (path.find(".has") != std::string::npos) return true;
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".dic") == 0;
}

// Each character is converted by itself. In code page 1252 a Cyrillic letter between a and b gives
// "a b" and sets lost, which is cleared first, even for a null word.
std::string ToCodePage(LPCWSTR word, UINT codePage, bool* lost) {
    if (lost) *lost = false;
    if (!word) return {};
    // The terminating row has code page 0, which is CP_ACP, so words of a language not in the
    // table are converted to UTF-8.
    if (codePage == CP_ACP) codePage = CP_UTF8; // the layer's ANSI code page
    size_t length = 0;
    while (word[length])
        ++length;
    std::string out;
    out.reserve(length);
    // One character at a time, so that a character the code page lacks (or an unpaired
    // surrogate) becomes one blank and the rest stays in place.
    for (size_t i = 0; i < length; ++i) {
        // ASCII is the same in every code page the table names.
        if (word[i] < 0x80) {
            out.push_back(char(word[i]));
            continue;
        }
        // A valid surrogate pair is converted as one character, so a pair that does not fit leaves
        // a single blank for its two units.
        int units = 1;
        if (word[i] >= 0xD800 && word[i] <= 0xDBFF && i + 1 < length && word[i + 1] >= 0xDC00 &&
            word[i + 1] <= 0xDFFF)
            units = 2;
        char bytes[8];
        BOOL defaulted = FALSE;
        bool surrogate = units == 1 && word[i] >= 0xD800 && word[i] <= 0xDFFF;
        // WideCharToMultiByte fails for UTF-8 when it is given a used-default flag, so that
        // pointer is null there.
        int n = surrogate
                    ? 0
                    : WideCharToMultiByte(codePage, 0, word + i, units, bytes, sizeof bytes,
                                          nullptr, codePage == CP_UTF8 ? nullptr : &defaulted);
        if (n <= 0 || defaulted) {
            out.push_back(' ');
            if (lost) *lost = true;
        } else {
            out.append(bytes, size_t(n));
        }
        i += size_t(units - 1);
    }
    return out;
}

std::u16string FromCodePage(LPCSTR word, UINT codePage) {
    if (!word || !*word) return {};
    if (codePage == CP_ACP) codePage = CP_UTF8;
    // The count includes the terminator, which the resize below removes. Input that cannot be
    // converted gives an empty string, as null does.
    int n = MultiByteToWideChar(codePage, 0, word, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(codePage, 0, word, -1, out.data(), n);
    out.resize(size_t(n - 1));
    return out;
}
