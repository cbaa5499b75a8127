// The engine's UI texts: its dialogs and messages show texts in the user's UI language,
// taken from a string set of the engine's own ("lexmora.<extension>" beside the library)
// through the 8-bit string-set library BabelsetA. The library is loaded on first use
// (beside the engine, else in the maker's shared folder, else by bare name; a failed load
// is tried again at the next lookup), each entry is bound on first use, and every lookup
// degrades gracefully: without the library or an entry a text is its key and dialogs
// keep their template texts.
#pragma once

#include "platform/win32/types.h"

#include <mutex>
#include <string>

namespace lexmora {

class EngineStrings {
public:
    // ownFolder: the engine's folder with its closing "/"; libraryName: the string-set
    // library's file name.
    EngineStrings(std::u16string ownFolder, std::u16string libraryName);
    ~EngineStrings();
    EngineStrings(const EngineStrings&) = delete;
    EngineStrings& operator=(const EngineStrings&) = delete;

    // The engine's set, opened on first successful use (null until then).
    void* StringSet();
    // The text of a key (UTF-8), the key itself when the set, the library or the entry
    // lacks it. Valid while the set lives.
    const char* Text(const char* key);
    // Replaces the keys shown in a dialog by their texts.
    void TranslateDialog(HWND dialog);
    // The loaded library (null while none could be loaded); for the tests.
    HMODULE Library();
    // Frees the library (the engine unloads).
    void Release();

private:
    enum Entry { kGetLangFileExtension, kInitStringSet, kGetString, kTranslateDlgText, kCount };
    HMODULE LibraryLocked();
    void* EntryLocked(Entry entry);
    void* StringSetLocked();

    std::mutex lock_;
    std::u16string ownFolder_;
    std::u16string libraryName_;
    HMODULE library_ = nullptr;
    void* entries_[kCount] = {};
    bool bound_[kCount] = {};
    void* set_ = nullptr;
};

// The engine's own client: BabelsetA beside the engine module.
EngineStrings& TheEngineStrings();
// Frees the engine's client's library (the engine unloads); nothing when none was made.
void ReleaseEngineStrings();
void* engine_string_set();
const char* engine_text(const char* key);
void translate_dialog(HWND dialog);
// The maker's shared folder into buffer (UTF-8, at most size characters with the
// terminator), with a closing "/" when asked for. ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND
// with an empty buffer when the folder is not set.
LONG shared_folder(char* buffer, DWORD size, bool slash);
// The engine module's folder with its closing "/".
std::u16string EngineFolder();

} // namespace lexmora
