/*
 * Finds texts by key in a string set that is opened on demand. Lookup derives the file from the
 * module path and the language, keeps the handle in set_ and reuses it until SetLanguage or
 * Release drops it. When the set does not open, the key itself is shown and the next lookup tries
 * again.
 */
#include "gateway/envoyan/stringclient.h"

#include "platform/win32/kernel.h"
#include "platform/win32/module.h"

#include <cstring>
#include <strings.h>

namespace {

std::string OwnModulePath() {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    // Given the explicit length n, the conversion counts no terminator, so the string gets exactly
    // the path's bytes.
    int bytes = WideCharToMultiByte(CP_ACP, 0, path, int(n), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, path, int(n), out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace

GatewayStrings::GatewayStrings(const std::string& modulePath, const WCHAR* babelset)
    : modulePath_(modulePath.empty() ? OwnModulePath() : modulePath), binding_(babelset) {}

GatewayStrings::~GatewayStrings() {
    Release();
}

bool GatewayStrings::SetLanguage(const char* code) {
    // The field holds 12 bytes, so 11 characters and the terminator are the most strcpy below may
    // copy.
    if (!code || std::strlen(code) >= kCodeField) return false;
    if (strcasecmp(code, language_) == 0) return true;
    Release();
    std::strcpy(language_, code);
    return true;
}

// "/opt/libenvoyan.so" gives "/opt/libenvoyan.cz"; in "/opt/lib.d/envoyan" the dot belongs to a
// folder, so the result is "/opt/lib.d/envoyan.cz".
std::string GatewayStrings::SetFilePath() const {
    size_t dot = modulePath_.rfind('.');
    size_t slash = modulePath_.rfind('/');
    // A module without an extension gets one, so the set never replaces the module.
    std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                           ? modulePath_ + "."
                           : modulePath_.substr(0, dot + 1);
    return stem + language_;
}

const WCHAR* GatewayStrings::Lookup(const char* key) {
    if (!key) key = "";
    if (!set_) set_ = binding_.Init(SetFilePath().c_str());
    const WCHAR* text = set_ ? binding_.GetString(set_, key) : nullptr;
    if (text) return text;
    static const WCHAR kPrefix[] = u"ID: ";
    constexpr int kPrefixLength = 4;
    std::memcpy(fallback_, kPrefix, sizeof kPrefix);
    int room = int(kFallbackSize) - kPrefixLength - 1;
    int n =
        MultiByteToWideChar(CP_ACP, 0, key, int(std::strlen(key)), fallback_ + kPrefixLength, room);
    // A conversion that does not fit the 1019 free characters returns 0, as an empty key does;
    // only the former needs the detour.
    if (n == 0 && *key) {
        // Too long for the buffer: convert what fits.
        int whole = MultiByteToWideChar(CP_ACP, 0, key, -1, nullptr, 0);
        std::u16string all(size_t(whole > 0 ? whole : 0), u'\0');
        MultiByteToWideChar(CP_ACP, 0, key, -1, all.data(), whole);
        // The -1 above made the count include the terminator, hence one less here.
        n = int(std::min<size_t>(all.size() ? all.size() - 1 : 0, size_t(room)));
        std::memcpy(fallback_ + kPrefixLength, all.data(), size_t(n) * sizeof(WCHAR));
    }
    fallback_[kPrefixLength + n] = 0;
    return fallback_;
}

void GatewayStrings::Release() {
    if (set_) binding_.Free(set_);
    set_ = nullptr;
}

GatewayStrings& LibraryStrings() {
    static GatewayStrings strings;
    return strings;
}
