/*
 * Finds side libraries and supplies the core's user interface texts from a string set file beside
 * the module. A text request goes from GetUIString to CurrentStrSet, which loads the set at first
 * use, and then through StringSetBinding to a function looked up by name in the string set
 * library. Library, functions and set are each obtained when first needed, and a failure ends in a
 * null handle or an empty text. The current set and its extension are shared by the whole process
 * under g_setLock.
 */
#include "foundation/uitext.h"

#include "platform/win32/kernel.h"
#include "platform/win32/maker_folder.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace {

// The name of the core's string sets, beside the core library.
constexpr char kCoreSetName[] = "Tarvex";

// The result keeps its final slash, so callers append a file name directly. Without a slash in the
// path it is empty, and the file name then stands alone.
std::u16string ModuleFolder() {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    std::u16string full(path, n);
    size_t slash = full.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
}

std::string Narrow(const std::u16string& text) {
    if (text.empty()) return {};
    // The first call has no output buffer and returns the size needed. The length is passed
    // explicitly, so no terminator is counted.
    int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Copy(const WCHAR* text) {
    return text ? std::u16string(text) : std::u16string();
}

} // namespace

LONG GetMakerCommonDir(WCHAR* out, DWORD size, bool slash) {
    std::u16string folder;
    LONG status = PlatformMakerSharedFolder(folder, slash);
    if (out && size) {
        // One place is kept for the terminator: with a size of 5 at most 4 characters are copied.
        // The status describes the lookup and does not tell about a cut.
        size_t n = std::min<size_t>(folder.size(), size - 1);
        std::copy_n(folder.data(), n, out);
        out[n] = 0;
    }
    return status;
}

std::u16string CoreModuleFolder() {
    return ModuleFolder();
}

HMODULE LoadLibraryBesideModule(const WCHAR* fileName) {
    if (!fileName || !*fileName) return nullptr;
    std::u16string path = ModuleFolder() + fileName;
    // With a full path this flag makes the loader search the library's own folder for the
    // libraries it depends on.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Tries the folder of the core module, then the shared folder from the registry, and at last the
// bare name, which leaves the search to the system loader. The first hit wins, so a copy beside
// the core hides a shared one.
HMODULE LoadMakerLibrary(const WCHAR* fileName) {
    if (HMODULE module = LoadLibraryBesideModule(fileName)) return module;
    WCHAR shared[260];
    if (GetMakerCommonDir(shared, 260, true) == ERROR_SUCCESS) {
        std::u16string path = std::u16string(shared) + fileName;
        if (HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return module;
    }
    return LoadLibraryExW(fileName, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

LazyLibrary::LazyLibrary(const WCHAR* fileName) {
    std::u16string name = Copy(fileName).substr(0, 259);
    std::copy(name.begin(), name.end(), fileName_);
}

LazyLibrary::~LazyLibrary() {
    if (module_) FreeLibrary(module_);
}

HMODULE LazyLibrary::Handle() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!tried_) {
        // Set before the load, so a library that is not found is not searched for again. The lock
        // is held meanwhile, and a second caller waits for the result.
        tried_ = true;
        module_ = LoadMakerLibrary(fileName_);
    }
    return module_;
}

void* StringSetBinding::EntryAddress(Entry entry) {
    // The names stand in the order of the Entry values, which index this table. An entry out of
    // place would be called through the wrong function type.
    static const char* const kNames[kEntryCount] = {
        "_getLangFileExtension@12", "_getLangCharset@4", "_initStringSet@4",
        "_freeStringSet@4",         "_createHash@8",     "_getString@8",
        "_translateDlgText@8"};
    HMODULE library = Library();
    std::lock_guard<std::mutex> guard(lock_);
    if (!bound_[entry] && library) {
        // The mark is set whatever the lookup returns, so a missing function is looked up once and
        // its null address is kept. Without a library nothing is marked.
        bound_[entry] = true;
        entries_[entry] = reinterpret_cast<void*>(GetProcAddress(library, kNames[entry]));
    }
    return entries_[entry];
}

HSTRINGSET StringSetBinding::Init(const char* path) {
    using Fn = HSTRINGSET(WINAPI*)(const char*);
    auto fn = reinterpret_cast<Fn>(EntryAddress(kInitStringSet));
    return fn ? fn(path) : nullptr;
}

void StringSetBinding::Free(HSTRINGSET set) {
    using Fn = void(WINAPI*)(HSTRINGSET);
    if (auto fn = reinterpret_cast<Fn>(EntryAddress(kFreeStringSet))) fn(set);
}

const WCHAR* StringSetBinding::GetString(HSTRINGSET set, const char* key) {
    using Fn = const WCHAR*(WINAPI*)(HSTRINGSET, const char*);
    auto fn = reinterpret_cast<Fn>(EntryAddress(kGetString));
    return fn ? fn(set, key) : nullptr;
}

BOOL StringSetBinding::TranslateDlg(HSTRINGSET set, HWND dialog) {
    using Fn = BOOL(WINAPI*)(HSTRINGSET, HWND);
    auto fn = reinterpret_cast<Fn>(EntryAddress(kTranslateDlgText));
    return fn ? fn(set, dialog) : FALSE;
}

StringSetBinding& StrSetBinding() {
    // Built at the first call, which C++ makes safe for several threads at once, and shared by the
    // functions below.
    static StringSetBinding binding(u"Babelset.dll");
    return binding;
}

HMODULE StrSetLibrary() {
    return StrSetBinding().Library();
}
HSTRINGSET StrSetInit(const char* path) {
    return StrSetBinding().Init(path);
}
void StrSetFree(HSTRINGSET set) {
    StrSetBinding().Free(set);
}
const WCHAR* StrSetGetString(HSTRINGSET set, const char* key) {
    return StrSetBinding().GetString(set, key);
}
BOOL StrSetTranslateDlg(HSTRINGSET set, HWND dialog) {
    return StrSetBinding().TranslateDlg(set, dialog);
}

namespace {

// Guards the two variables below and also the list of unloadable files in CurrentStrSet.
std::mutex g_setLock;
HSTRINGSET g_currentSet = nullptr;
std::string g_extension = "hsh";

std::string SetPath(const std::string& extension) {
    return Narrow(ModuleFolder()) + kCoreSetName + "." + extension;
}

} // namespace

// Returns the loaded set, loading it if needed, or null. The lock is given up on return, so the
// handle must not be used after StrSetRelease.
HSTRINGSET CurrentStrSet() {
    // A set file that is missing or does not load is looked for once per process: every
    // text of the core would otherwise search for it again.
    static std::set<std::string> unloadable;
    std::lock_guard<std::mutex> guard(g_setLock);
    if (!g_currentSet) {
        const std::string path = SetPath(g_extension);
        if (unloadable.count(path)) return nullptr;
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored))
            g_currentSet = StrSetInit(path.c_str());
        if (!g_currentSet) unloadable.insert(path);
    }
    return g_currentSet;
}

bool SetStrSetExtension(const char* extension) {
    if (!extension || !*extension) return false;
    std::lock_guard<std::mutex> guard(g_setLock);
    std::error_code ignored;
    // The check covers the presence of the file and not whether it loads; that shows at the next
    // text. While a set is loaded the extension stays fixed, so it matches the set in use.
    if (g_currentSet || !std::filesystem::is_regular_file(SetPath(extension), ignored))
        return false;
    g_extension = extension;
    return true;
}

std::string StrSetExtension() {
    std::lock_guard<std::mutex> guard(g_setLock);
    return g_extension;
}

void StrSetRelease() {
    std::lock_guard<std::mutex> guard(g_setLock);
    if (g_currentSet) StrSetFree(g_currentSet);
    // The null handle makes the next text load the set again. The extension and the string set
    // library stay as they are.
    g_currentSet = nullptr;
}

void StrSetTranslateDialog(HWND dialog) {
    StrSetTranslateDlg(CurrentStrSet(), dialog);
}

// Turns a null set, a missing function and a null answer into the same empty text, so the result
// is not null.
const WCHAR* UIText(StringSetBinding& binding, HSTRINGSET set, const char* key) {
    const WCHAR* text = set ? binding.GetString(set, key) : nullptr;
    return text ? text : u"";
}

const WCHAR* GetUIString(const char* key) {
    return UIText(StrSetBinding(), CurrentStrSet(), key);
}
