/*
 * Reads the deployment's values from the registry and decides which URLs may be used as endpoint.
 * Read opens the key once and lets each value fall back on its own, so a missing key yields a
 * complete set of defaults. It stores the host names trimmed and in lower case, because
 * AcceptsEndpoint lowers the URL and then compares hosts exactly.
 */
#include "gateway/envoyan/settings.h"

#include "gateway/envoyan/text.h"
#include "platform/win32/registry.h"

#include <algorithm>

namespace {

std::u16string ReadValue(HKEY key, const char16_t* name, const char16_t* fallback) {
    if (!key) return fallback;
    DWORD type = 0, size = 0;
    // The first query asks only for type and size in bytes; a value of another type than REG_SZ
    // takes the fallback.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size < sizeof(WCHAR))
        return fallback;
    std::u16string text(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return fallback;
    text.resize(std::min<size_t>(text.size(), size / sizeof(WCHAR)));
    // The stored size usually counts the terminator: "ab" in 6 bytes is read as 3 characters and
    // cut back to 2.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return text.empty() ? fallback : text;
}

} // namespace

GatewaySettings GatewaySettings::Read() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kGatewaySettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        key = nullptr;
    GatewaySettings s;
    s.endpoint = ReadValue(key, u"Endpoint", u"https://gateway.invalid/submission");
    std::u16string hosts = ReadValue(key, u"GatewayHosts", u"gateway.invalid");
    s.envelopeNamespace =
        ReadValue(key, u"EnvelopeNamespace", u"urn:velmaris:gateway:envelope:2.0");
    s.reldpNamespace = ReadValue(key, u"ReldpNamespace", u"urn:velmaris:cssz:reldp:envelope:1.0");
    s.empNamespace = ReadValue(key, u"EmpNamespace", u"urn:velmaris:cssz:emp:envelope:1.1");
    s.reldpErrorNamespace =
        ReadValue(key, u"ReldpErrorNamespace", u"urn:velmaris:cssz:reldp:error:1.0");
    s.serviceCertificate = ReadValue(key, u"ServiceCertificate", u"cssz.service.invalid");
    if (key) RegCloseKey(key);
    // "a; b;" gives "a" and "b": the empty piece after the last separator is dropped below. A
    // value of separators alone leaves no hosts, and then every URL is refused.
    for (size_t start = 0; start <= hosts.size();) {
        size_t end = hosts.find(u';', start);
        if (end == std::u16string::npos) end = hosts.size();
        std::u16string host = LowerAscii(hosts.substr(start, end - start));
        host.erase(0, host.find_first_not_of(u' '));
        host.erase(host.find_last_not_of(u' ') + 1);
        if (!host.empty()) s.hosts.push_back(host);
        start = end + 1;
    }
    return s;
}

bool GatewaySettings::AcceptsEndpoint(const std::u16string& url) const {
    std::u16string lower = LowerAscii(url);
    const std::u16string scheme = u"https://";
    if (lower.compare(0, scheme.size(), scheme) != 0) return false;
    size_t end = lower.find_first_of(u"/?#", scheme.size());
    std::u16string authority =
        lower.substr(scheme.size(), end == std::u16string::npos ? end : end - scheme.size());
    // No user information: "https://gateway@elsewhere/" names another host.
    if (authority.find(u'@') != std::u16string::npos ||
        authority.find(u'\\') != std::u16string::npos)
        return false;
    std::u16string host = authority.substr(0, authority.rfind(u':'));
    if (authority.find(u':') == std::u16string::npos)
        host = authority;
    else {
        std::u16string port = authority.substr(authority.rfind(u':') + 1);
        if (port.empty() || port.find_first_not_of(u"0123456789") != std::u16string::npos)
            return false;
    }
    // The whole host must match an entry; a subdomain of a listed host is not accepted.
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}
