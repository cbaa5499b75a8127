/*
 * Finds UI texts and translates dialogs through a string-set library that is loaded at run time.
 * The public operations of the class take lock_ and then use the helpers ending in Locked, which
 * lead from the set to an entry to the library and load, bind or open whatever is still lacking.
 * Those helpers expect the lock to be held already, and as the mutex is not recursive they must
 * not call the public operations. The free functions near the end forward to one shared object,
 * and its Release returns it to the unloaded state, from which a later lookup starts again.
 */
#include "lang/engine/engine_strings.h"

#include "platform/win32/kernel.h"
#include "platform/win32/maker_folder.h"
#include "platform/win32/module.h"

#include <algorithm>
#include <cstring>

namespace lexmora {

namespace {

// Measures first, then converts. The length is passed explicitly, so no terminator is counted and
// the result has exactly the converted size; a failed measurement gives an empty string.
std::string Narrow(const std::u16string& text) {
    if (text.empty()) return {};
    int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The application name under which the string-set library keeps the user's UI language.
constexpr char kApplication[] = "VrnProPC";
constexpr size_t kMaxPath = 260;

using GetLangFileExtensionFn = DWORD(WINAPI*)(const char*, char*, DWORD);
using InitStringSetFn = void*(WINAPI*)(const char*);
using GetStringFn = const char*(WINAPI*)(void*, const char*);
using TranslateDlgTextFn = BOOL(WINAPI*)(void*, HWND);

EngineStrings* gEngineStrings = nullptr;
std::once_flag gEngineStringsOnce;

} // namespace

EngineStrings::EngineStrings(std::u16string ownFolder, std::u16string libraryName)
    : ownFolder_(std::move(ownFolder)), libraryName_(std::move(libraryName)) {}

EngineStrings::~EngineStrings() {
    Release();
}

HMODULE EngineStrings::LibraryLocked() {
    if (library_) return library_;
    // Beside the engine, then in the maker's shared folder, then by bare name; a failure
    // is tried again at the next lookup (the library may be installed meanwhile).
    std::u16string beside = ownFolder_ + libraryName_;
    library_ = LoadLibraryExW(beside.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    std::u16string shared;
    // Asked only when the first load failed; true requests the closing slash, so that the file
    // name can be appended directly.
    if (!library_ && PlatformMakerSharedFolder(shared, true) == ERROR_SUCCESS) {
        shared += libraryName_;
        library_ = LoadLibraryExW(shared.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!library_)
        library_ = LoadLibraryExW(libraryName_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return library_;
}

// The order of kNames must match the Entry enumeration, which indexes it. bound_ records that an
// entry was looked up, even when it was not found, so a lacking entry is searched once per loaded
// library. A failed load returns before that mark is set and so does not block later binding.
void* EngineStrings::EntryLocked(Entry entry) {
    static const char* const kNames[kCount] = {"_getLangFileExtension@12", "_initStringSet@4",
                                               "_getString@8", "_translateDlgText@8"};
    HMODULE library = LibraryLocked();
    if (!library) return nullptr;
    if (!bound_[entry]) {
        bound_[entry] = true;
        entries_[entry] = reinterpret_cast<void*>(GetProcAddress(library, kNames[entry]));
    }
    return entries_[entry];
}

void* EngineStrings::StringSetLocked() {
    if (set_) return set_;
    char extension[kMaxPath] = {};
    // Without this entry the extension stays empty and the set is still tried, under a name that
    // ends in the dot. With the folder "C:/app/" and the extension "abc" the path is
    // "C:/app/lexmora.abc".
    if (auto fn = reinterpret_cast<GetLangFileExtensionFn>(EntryLocked(kGetLangFileExtension)))
        fn(kApplication, extension, sizeof extension);
    auto init = reinterpret_cast<InitStringSetFn>(EntryLocked(kInitStringSet));
    if (!init) return nullptr;
    std::string path = Narrow(ownFolder_) + "lexmora." + extension;
    if (path.size() >= kMaxPath) path.resize(kMaxPath - 1);
    // A set that does not open is not kept: the next lookup tries again.
    set_ = init(path.c_str());
    return set_;
}

void* EngineStrings::StringSet() {
    std::lock_guard<std::mutex> hold(lock_);
    return StringSetLocked();
}

// The result is either the library's own pointer or the caller's key itself, so the key must live
// as long as the result is used. A null key gives an empty text.
const char* EngineStrings::Text(const char* key) {
    if (!key) return "";
    std::lock_guard<std::mutex> hold(lock_);
    auto fn = reinterpret_cast<GetStringFn>(EntryLocked(kGetString));
    // Without a set of the engine's own the lookup would reach whatever set the library
    // holds as current (another caller's); the key stands for the text instead.
    void* set = StringSetLocked();
    const char* text = fn && set ? fn(set, key) : nullptr;
    return text ? text : key;
}

void EngineStrings::TranslateDialog(HWND dialog) {
    std::lock_guard<std::mutex> hold(lock_);
    auto fn = reinterpret_cast<TranslateDlgTextFn>(EntryLocked(kTranslateDlgText));
    void* set = StringSetLocked();
    if (fn && set) fn(set, dialog);
}

// Only reports the present state; unlike the lookups it does not start a load.
HMODULE EngineStrings::Library() {
    std::lock_guard<std::mutex> hold(lock_);
    return library_;
}

void EngineStrings::Release() {
    std::lock_guard<std::mutex> hold(lock_);
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    set_ = nullptr;
    // The entries point into the freed library, so they go together with their marks; a mark left
    // set would make the next lookup answer null without binding again.
    std::fill(std::begin(entries_), std::end(entries_), nullptr);
    std::fill(std::begin(bound_), std::end(bound_), false);
}

std::u16string EngineFolder() {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    std::u16string full(path, n);
    // Accepts both separators and keeps the last one: "C:/app/engine.dll" gives "C:/app/". A path
    // without any, or a failed query with its length of 0, gives an empty folder.
    size_t slash = full.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
}

EngineStrings& TheEngineStrings() {
    // Kept to the end of the process: the library is released when the engine unloads.
    std::call_once(gEngineStringsOnce,
                   [] { gEngineStrings = new EngineStrings(EngineFolder(), u"BabelsetA.dll"); });
    return *gEngineStrings;
}

// Reads the pointer directly, so that unloading does not create the object just to release it. The
// object itself stays, which keeps references from TheEngineStrings valid.
void ReleaseEngineStrings() {
    if (gEngineStrings) gEngineStrings->Release();
}

void* engine_string_set() {
    return TheEngineStrings().StringSet();
}

const char* engine_text(const char* key) {
    return TheEngineStrings().Text(key);
}

void translate_dialog(HWND dialog) {
    TheEngineStrings().TranslateDialog(dialog);
}

LONG shared_folder(char* buffer, DWORD size, bool slash) {
    std::u16string folder;
    LONG status = PlatformMakerSharedFolder(folder, slash);
    // The status is returned with or without a buffer. One character is kept for the terminator: a
    // size of 8 takes at most 7 characters of the path.
    if (buffer && size) {
        std::string narrow = Narrow(folder);
        size_t n = std::min<size_t>(narrow.size(), size - 1);
        std::memcpy(buffer, narrow.data(), n);
        buffer[n] = 0;
    }
    return status;
}

} // namespace lexmora
