// Aktualizuj: the update check against the manifest beside the download, falling back to
// the download's Last-Modified date when there is no manifest.
#include "transfer/hopwire/update.h"
#include "transfer/hopwire/hopwire.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <tuple>

namespace update {

// The year keeps its last two digits, so the numbers order dates only within one century. The time
// of day is left out: two builds of the same day get the same number.
long VersionOf(const SYSTEMTIME& date) {
    return long(date.wYear % 100) * 10000 + long(date.wMonth) * 100 + long(date.wDay);
}

std::string ManifestUrl(const std::string& updateUrl) {
    size_t slash = updateUrl.rfind('/');
    size_t dot = updateUrl.rfind('.');
    std::string folder = slash == std::string::npos ? "" : updateUrl.substr(0, slash + 1);
    std::string name;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name = updateUrl.substr(folder.size(), dot + 1 - folder.size());
    return folder + name + "ini";
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    size_t start = text.find(open);
    size_t end = text.find(close);
    if (start == std::string::npos || end == std::string::npos) return {};
    start += open.size();
    // The start now lies behind the opening marker. With the closing marker earlier, the unsigned
    // difference would wrap and substr would return the whole rest of the text.
    if (end < start) return {};
    return text.substr(start, end - start);
}

namespace {

bool Has(const std::string& text, const char* marker) {
    return text.find(marker) != std::string::npos;
}

bool BothMarkers(const std::string& text, const char* open, const char* close) {
    return Has(text, open) && Has(text, close);
}

// A decimal integer with digits only, within a long.
std::optional<long> Decimal(const std::string& text) {
    // Eighteen digits stay below 10^18, which a 64-bit long holds, so the conversion below cannot
    // overflow there. Signs and blanks count as non-digits, so -1 is refused.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // The explicit base keeps a leading zero decimal: 060401 becomes 60401, not an octal number.
    return std::strtol(text.c_str(), nullptr, 10);
}

// Only a location the shell opens as a web address goes back to the caller.
bool WebAddress(const std::string& location) {
    for (const char* scheme : {"http://", "https://"}) {
        size_t n = std::strlen(scheme);
        if (location.size() > n && strncasecmp(location.c_str(), scheme, n) == 0 &&
            location.find_first_of(" \t\r\n") == std::string::npos && location[n] != '/')
            return true;
    }
    return false;
}

} // namespace

// The checks look for markers anywhere in the text, not for nesting: a url outside the pennet
// section is still found. An unknown mode is refused like a missing section.
std::optional<Manifest> ReadManifest(const std::string& text, DWORD mode) {
    if (!BothMarkers(text, "<aktualizace>", "</aktualizace>") &&
        !BothMarkers(text, "<update>", "</update>"))
        return std::nullopt;
    if (mode == HW_UPDATE_PROGRAM) {
        if (!BothMarkers(text, "<pennet>", "</pennet>")) return std::nullopt;
    } else if (mode == HW_UPDATE_FORM) {
        if (!BothMarkers(text, "<form>", "</form>")) return std::nullopt;
    } else {
        return std::nullopt;
    }
    Manifest manifest;
    manifest.location = Between(text, "<url>", "</url>");
    // A complete verze pair wins even when its content is unusable; the version pair is not tried
    // as a second chance.
    std::string version = BothMarkers(text, "<verze>", "</verze>")
                              ? Between(text, "<verze>", "</verze>")
                              : Between(text, "<version>", "</version>");
    std::optional<long> number = Decimal(version);
    if (!number || !WebAddress(manifest.location)) return std::nullopt;
    manifest.version = *number;
    // Without an id pair the form id stays empty and then matches only a caller whose own id is
    // null or empty.
    if (mode == HW_UPDATE_FORM) manifest.formId = Between(text, "<id>", "</id>");
    return manifest;
}

} // namespace update

namespace {

// The location handed to the caller, readable until the thread's next check.
thread_local std::string g_location;

void Report(TransferCallback callback, DWORD_PTR userData, int code) {
    if (callback) callback(code, "", userData);
}

// Tuples compare field by field from the year down, so the first difference decides. The weekday
// is left out because it says nothing about order.
auto Calendar(const SYSTEMTIME& t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                           t.wMilliseconds);
}

// The text is copied into the thread's own string and the caller gets a pointer into it, which it
// must not free. The length leaves out the terminating zero.
DWORD Offer(const std::string& location, char** out, DWORD* length) {
    g_location = location;
    if (out) *out = g_location.data();
    if (length) *length = DWORD(g_location.size());
    return HW_UPDATE_NEWER;
}

} // namespace

extern "C" DLLEXPORT DWORD WINAPI Aktualizuj(HWND owner, const char* updateUrl,
                                             const char* proxyUrl, DWORD mode, const char* formId,
                                             SYSTEMTIME buildDate, char** location, DWORD* length,
                                             DWORD_PTR userData, TransferCallback callback) {
    // Cleared before the first return, so a caller sees null and 0 after any result other than
    // HW_UPDATE_NEWER.
    if (location) *location = nullptr;
    if (length) *length = 0;
    if (!updateUrl || !*updateUrl) return HW_UPDATE_FAILED;
    // Only the low byte selects the mode: 0x101 acts as 1.
    mode &= 0xFF;
    long current = update::VersionOf(buildDate);
    std::string manifestUrl = update::ManifestUrl(updateUrl);
    bool proxy = proxyUrl && *proxyUrl;

    void* data = nullptr;
    DWORD loaded = 0;
    // The loader gets the caller's callback too, so its codes precede those reported below.
    if (LoadFromURL(owner, manifestUrl.c_str(), "", "", proxyUrl, "", "", &data, &loaded, nullptr,
                    proxy ? HW_ACCESS_PROXY : HW_ACCESS_PRECONFIG, userData, callback)) {
        // Copied by length because the buffer need not end in a zero, then released before the
        // text is parsed.
        std::string text = data ? std::string(static_cast<const char*>(data), loaded) : "";
        FreeData(data);
        std::optional<update::Manifest> manifest = update::ReadManifest(text, mode);
        if (!manifest) {
            Report(callback, userData, HW_UPDATE_UNRECOGNISED);
            return HW_UPDATE_FAILED;
        }
        // The version is tested before the form, so an older build for another form reports
        // HW_UPDATE_NOT_NEWER rather than HW_UPDATE_OTHER_FORM.
        if (manifest->version > current) {
            if (mode == HW_UPDATE_FORM && manifest->formId != (formId ? formId : "")) {
                Report(callback, userData, HW_UPDATE_OTHER_FORM);
                return HW_UPDATE_FAILED;
            }
            return Offer(manifest->location, location, length);
        }
        Report(callback, userData, HW_UPDATE_NOT_NEWER);
        return HW_UPDATE_CURRENT;
    }

    Report(callback, userData, HW_UPDATE_NO_MANIFEST);
    SYSTEMTIME modified{};
    if (!getHttpFileTime(updateUrl, &modified)) {
        Report(callback, userData, HW_UPDATE_NO_DATE);
        return HW_UPDATE_FAILED;
    }
    // Compares down to the millisecond, unlike the version numbers; equal times count as current.
    if (Calendar(buildDate) >= Calendar(modified)) return HW_UPDATE_CURRENT;
    return Offer(updateUrl, location, length);
}
