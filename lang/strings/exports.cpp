// The entries of Babelset and, built with BABELSET_ANSI, of its 8-bit twin BabelsetA:
// the same code, the twin's getString answering UTF-8 texts. Callers bind the entries
// by their decorated standard-call names through the alias table.
#include "lang/strings/babelset.h"
#include "lang/strings/dialog.h"
#include "lang/strings/language.h"
#include "lang/strings/stringset.h"

#include "platform/win32/exports.h"

#include <algorithm>
#include <cstring>
#include <new>

using babelset::StringSet;

extern "C" {

// The new set becomes current even when its file proved unusable, and the set that was current
// before is not freed. Null comes back only when the object itself cannot be allocated.
DLLEXPORT HSTRINGSET WINAPI initStringSet(const char* path) {
    StringSet* set = new (std::nothrow) StringSet(path);
    if (set) babelset::SetCurrentSet(set);
    return set;
}

DLLEXPORT BABELSET_TEXT WINAPI getString(HSTRINGSET set, const char* key) {
    const StringSet* strings = babelset::ResolveSet(set);
    // Null here means that the caller passed no handle and no set is current.
    if (!strings) return nullptr;
#ifdef BABELSET_ANSI
    return strings->Text8(key);
#else
    return strings->Text(key);
#endif
}

DLLEXPORT int WINAPI setString(void*, void*) {
    return 0;
}

// The current set is cleared before the delete, so a later lookup with a null handle finds no set
// instead of a freed one. Texts handed out by this set end with it.
DLLEXPORT void WINAPI freeStringSet(HSTRINGSET set) {
    if (!set) return;
    StringSet* strings = static_cast<StringSet*>(set);
    if (strings == babelset::CurrentSet()) babelset::SetCurrentSet(nullptr);
    delete strings;
}

DLLEXPORT int WINAPI createHash(const char* sourcePath, const char* targetPath) {
    return babelset::CompileTable(sourcePath, targetPath) == babelset::CompileResult::Ok ? 1 : 0;
}

// A null handle falls back to the current set; with none, TranslateDialog answers FALSE.
DLLEXPORT BOOL WINAPI translateDlgText(HSTRINGSET set, HWND window) {
    return babelset::TranslateDialog(babelset::ResolveSet(set), window);
}

DLLEXPORT DWORD WINAPI getLangFileExtension(const char* application, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    std::string extension = babelset::LanguageExtension(application);
    // One byte is kept for the zero, and size is at least 1 here. With size 3, "hsh" is cut to
    // "hs" and 2 is returned.
    DWORD n = std::min<DWORD>(DWORD(extension.size()), size - 1);
    std::memcpy(out, extension.data(), n);
    out[n] = 0;
    return n;
}

DLLEXPORT LCID WINAPI getLangLCID(const char* application) {
    return babelset::LanguageLcid(application);
}

DLLEXPORT int WINAPI getLangCharset(const char* application) {
    return babelset::CharsetOfLcid(babelset::LanguageLcid(application));
}

} // extern "C"

// The number after "@" is the size of the arguments in bytes under 32-bit standard call, four for
// each: three parameters give "@12". A changed signature needs its alias changed too.
PLATFORM_EXPORT_ALIASES({"_initStringSet@4", 0, reinterpret_cast<void*>(&initStringSet)},
                        {"_getString@8", 0, reinterpret_cast<void*>(&getString)},
                        {"_setString@8", 0, reinterpret_cast<void*>(&setString)},
                        {"_freeStringSet@4", 0, reinterpret_cast<void*>(&freeStringSet)},
                        {"_createHash@8", 0, reinterpret_cast<void*>(&createHash)},
                        {"_getLangFileExtension@12", 0,
                         reinterpret_cast<void*>(&getLangFileExtension)},
                        {"_translateDlgText@8", 0, reinterpret_cast<void*>(&translateDlgText)},
                        {"_getLangLCID@4", 0, reinterpret_cast<void*>(&getLangLCID)},
                        {"_getLangCharset@4", 0, reinterpret_cast<void*>(&getLangCharset)});
