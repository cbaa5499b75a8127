/*
 * Reads an application's language choice from the registry and falls back to fixed defaults.
 * LanguageExtension and LanguageLcid each open the key, read the extension through ChosenExtension
 * and close the key again. Nothing is cached, so a changed choice shows on the next call.
 */
#include "lang/strings/language.h"

#include "lang/strings/stringset.h"
#include "platform/win32/registry.h"

namespace babelset {

namespace {

// The application's "lang" key, or null.
HKEY OpenLanguageKey(const char* application) {
    if (!application) return nullptr;
    std::u16string path = u"SOFTWARE\\Velmaris\\" + Utf8ToUtf16(application) + u"\\lang";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// The key's default value (at most 260 bytes), empty when missing.
std::u16string ChosenExtension(HKEY key) {
    // One element more than the 260 bytes that may be read, so the value ends in a zero even if it
    // was stored without one. A longer value makes the query fail and counts as missing.
    WCHAR value[131] = {};
    DWORD bytes = 260;
    DWORD type = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::u16string(value);
}

} // namespace

std::string LanguageExtension(const char* application) {
    std::u16string extension;
    if (HKEY key = OpenLanguageKey(application)) {
        extension = ChosenExtension(key);
        RegCloseKey(key);
    }
    return extension.empty() ? "hsh" : Utf16ToUtf8(extension);
}

LCID LanguageLcid(const char* application) {
    LCID lcid = 1033;
    if (HKEY key = OpenLanguageKey(application)) {
        std::u16string extension = ChosenExtension(key);
        DWORD value = 0;
        DWORD bytes = sizeof value;
        DWORD type = 0;
        // The extension read first is the name of the second value: with "deu" as default, the
        // value "deu" must hold the LCID. A missing value, another type or one over four bytes
        // leaves 1033.
        if (!extension.empty() &&
            RegQueryValueExW(key, extension.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(&value), &bytes) == ERROR_SUCCESS &&
            type == REG_DWORD)
            lcid = value;
        RegCloseKey(key);
    }
    return lcid;
}

// Whole LCIDs are compared, not the primary language, so an unlisted regional variant gets 0, as
// 1033 does.
int CharsetOfLcid(LCID lcid) {
    switch (lcid) {
    case 1025:
        return 178; // Arabic
    case 1026:
    case 1049:
    case 2074:
        return 204; // Cyrillic
    case 1029:
    case 1038:
    case 1045:
    case 1051:
    case 1058:
    case 1059:
        return 238; // Central European
    case 1032:
        return 161; // Greek
    case 1037:
        return 177; // Hebrew
    case 1055:
        return 162; // Turkish
    case 1061:
    case 1062:
    case 1063:
        return 186; // Baltic
    default:
        return 0;
    }
}

} // namespace babelset
