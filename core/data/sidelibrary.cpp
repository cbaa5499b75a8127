/*
 * Binds a side library for one call and converts text for its 8-bit interface. A call object takes
 * its module either from the place, which holds one kept mapping, or from a load of its own, and
 * its destructor frees only the latter. One mutex guards the place's folder and mapping.
 */
#include "core/data/sidelibrary.h"

#include "core/foundation/uitext.h"
#include "platform/win32.h"

#include <algorithm>

void SideLibraryPlace::Set(const std::u16string& folder) {
    std::lock_guard<std::mutex> guard(lock_);
    folder_ = folder;
}

HMODULE SideLibraryPlace::Mapped(const WCHAR* fileName) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!kept_ && folder_.empty()) kept_ = LoadLibraryBesideModule(fileName);
    // A mapping made earlier stays held while a folder is set, and is handed out again once the
    // folder is emptied.
    return folder_.empty() ? kept_ : nullptr;
}

std::u16string SideLibraryPlace::Get() {
    std::lock_guard<std::mutex> guard(lock_);
    return folder_;
}

SideLibraryCall::SideLibraryCall(const WCHAR* fileName, SideLibraryPlace& place, bool stayMapped) {
    if (stayMapped && (module_ = place.Mapped(fileName)) != nullptr) {
        borrowed_ = true;
        return;
    }
    std::u16string folder = place.Get();
    if (folder.empty()) {
        module_ = LoadLibraryBesideModule(fileName);
    } else {
        // Folder "C:/x" and file "a.dll" give "C:/x/a.dll"; a folder that already ends in a slash
        // gets no second one.
        if (folder.back() != u'/') folder += u'/';
        module_ =
            LoadLibraryExW((folder + fileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
}

SideLibraryCall::~SideLibraryCall() {
    if (module_ && !borrowed_) FreeLibrary(module_);
}

void* SideLibraryCall::EntryAddress(const char* name) const {
    return module_ ? reinterpret_cast<void*>(GetProcAddress(module_, name)) : nullptr;
}

std::string TextInCodePage(UINT codePage, const std::u16string& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}
