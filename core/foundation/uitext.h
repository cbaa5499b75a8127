// Side libraries of the core and its UI texts. The core ships beside small libraries of
// its own system and loads them by file name only when a feature needs them: beside the
// core's own file, else from the maker's shared folder (registry value "CommonFilesDir"
// under HKEY_LOCAL_MACHINE "SOFTWARE\Velmaris"), else by bare name. Every message,
// caption and undo description of the core is looked up by key in the core's string set
// through the string-set library Babelset; a missing library, entry or key gives an
// empty text, never a failure.
#pragma once

#include "platform/win32/types.h"

#include <mutex>
#include <string>

using HSTRINGSET = void*;

// The shared folder into out (at most size characters, zero-terminated), with a final
// "/" when slash is asked for. 0 on success; the registry's error when the key cannot be
// opened, 2 (ERROR_FILE_NOT_FOUND) when the value is missing or empty; out is then empty.
// A "\" of the stored path becomes "/".
LONG GetMakerCommonDir(WCHAR* out, DWORD size, bool slash);

// The core module's folder, with its closing "/".
std::u16string CoreModuleFolder();
// A library from the core module's folder (its dependencies searched there too).
HMODULE LoadLibraryBesideModule(const WCHAR* fileName);
// Beside the core, else in the shared folder, else by bare name.
HMODULE LoadMakerLibrary(const WCHAR* fileName);

// A library loaded through LoadMakerLibrary on first use and freed with the record. A
// failed load is not tried again.
class LazyLibrary {
public:
    explicit LazyLibrary(const WCHAR* fileName);
    ~LazyLibrary();
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;
    HMODULE Handle();

private:
    std::mutex lock_;
    HMODULE module_ = nullptr;
    bool tried_ = false;
    WCHAR fileName_[260] = {};
};

// The entries of a string-set library, each bound by its decorated name on first use.
// With the library or an entry missing, the calls answer null (no set, no text).
class StringSetBinding {
public:
    explicit StringSetBinding(const WCHAR* fileName) : library_(fileName) {}
    HMODULE Library() { return library_.Handle(); }
    HSTRINGSET Init(const char* path);
    void Free(HSTRINGSET set);
    const WCHAR* GetString(HSTRINGSET set, const char* key);
    BOOL TranslateDlg(HSTRINGSET set, HWND dialog);

    // Bound like the others; nothing in the core calls them.
    enum Entry {
        kGetLangFileExtension,
        kGetLangCharset,
        kInitStringSet,
        kFreeStringSet,
        kCreateHash,
        kGetString,
        kTranslateDlgText,
        kEntryCount
    };
    void* EntryAddress(Entry entry);

private:
    LazyLibrary library_;
    std::mutex lock_;
    void* entries_[kEntryCount] = {};
    bool bound_[kEntryCount] = {};
};

// The core's binding to "Babelset.dll".
StringSetBinding& StrSetBinding();
HMODULE StrSetLibrary();
HSTRINGSET StrSetInit(const char* path);
void StrSetFree(HSTRINGSET set);
const WCHAR* StrSetGetString(HSTRINGSET set, const char* key);
BOOL StrSetTranslateDlg(HSTRINGSET set, HWND dialog);

// The core's current string set: "Tarvex.<extension>" beside the core library, loaded
// on first use (extension "hsh" unless another one was chosen while no set was loaded,
// and only one whose file exists). A set file that does not load is not tried again in
// the same process.
HSTRINGSET CurrentStrSet();
// Chooses the extension of the core's set files; false (and nothing changes) while a
// set is loaded or when no such file exists.
bool SetStrSetExtension(const char* extension);
// The extension of the core's set files in use ("hsh" unless another was chosen).
std::string StrSetExtension();
// Frees the current set (the next text loads it again).
void StrSetRelease();
void StrSetTranslateDialog(HWND dialog);

// The text of a key in the core's set, valid while the set is loaded; empty (never null)
// when the key, the set or the library is missing.
const WCHAR* GetUIString(const char* key);
// The same lookup through any binding and set.
const WCHAR* UIText(StringSetBinding& binding, HSTRINGSET set, const char* key);
