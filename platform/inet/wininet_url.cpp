// WinINet: cracking a URL into its parts.
#include "platform/inet/wininet.h"
#include "platform/win32/lasterror.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <string>

// Cuts the URL into local strings first and fills the caller's structure at the end. A part whose
// pointer is null or whose length is 0 is skipped and its length stays as it was.
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA parts) {
    if (!url || !parts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of 0 means the URL is zero-terminated; with a length given, an earlier zero still
    // ends it.
    std::string text = urlLength ? std::string(url, strnlen(url, urlLength)) : std::string(url);
    size_t colon = text.find(':');
    // The colon is not in the allowed set, so the search stops there at the latest; an earlier
    // stop is a bad character, as the blank at 2 in "ht tp:", whose colon is at 5.
    if (colon == std::string::npos || colon == 0 ||
        text.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") < colon) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    std::string scheme = text.substr(0, colon);
    std::string lower = scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // The lower-case copy serves the comparison alone; the caller gets the scheme as written. An
    // unlisted scheme is no error and leaves the port at 0 unless the URL names one.
    INTERNET_SCHEME number = lower == "http"     ? INTERNET_SCHEME_HTTP
                             : lower == "https"  ? INTERNET_SCHEME_HTTPS
                             : lower == "ftp"    ? INTERNET_SCHEME_FTP
                             : lower == "file"   ? INTERNET_SCHEME_FILE
                             : lower == "gopher" ? INTERNET_SCHEME_GOPHER
                                                 : INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT port = number == INTERNET_SCHEME_HTTP    ? INTERNET_DEFAULT_HTTP_PORT
                         : number == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                         : number == INTERNET_SCHEME_FTP   ? INTERNET_DEFAULT_FTP_PORT
                                                           : 0;
    std::string rest = text.substr(colon + 1);
    std::string user, password, host, path, extra;
    // Without "//" there is no host part: in "mailto:a@b" the text "a@b" becomes the path.
    if (rest.rfind("//", 0) == 0) {
        size_t end = rest.find_first_of("/?#", 2);
        std::string authority = rest.substr(2, end == std::string::npos ? end : end - 2);
        rest = end == std::string::npos ? "" : rest.substr(end);
        // The last "@" ends the login and the first colon splits it, so "u:p@q@h" gives user "u",
        // password "p@q" and host "h".
        size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string info = authority.substr(0, at);
            authority = authority.substr(at + 1);
            size_t split = info.find(':');
            user = info.substr(0, split);
            if (split != std::string::npos) password = info.substr(split + 1);
        }
        size_t portStart = std::string::npos;
        // An IPv6 address has colons of its own, so the port is looked for after the bracket:
        // "[::1]:8080" gives host "::1", without brackets, and port 8080.
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close == std::string::npos) {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return FALSE;
            }
            host = authority.substr(1, close - 1);
            if (close + 1 < authority.size() && authority[close + 1] == ':') portStart = close + 2;
        } else {
            size_t split = authority.find(':');
            host = authority.substr(0, split);
            if (split != std::string::npos) portStart = split + 1;
        }
        if (portStart != std::string::npos) {
            std::string digits = authority.substr(portStart);
            // The digit and length tests must come before std::stoul, which throws on text it
            // cannot convert. "h:" fails as empty and "h:70000" as too large.
            if (digits.empty() || digits.size() > 5 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(digits) > 65535) {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return FALSE;
            }
            port = INTERNET_PORT(std::stoul(digits));
        }
    }
    // The extra part keeps its leading mark: "/a?b#c" gives the path "/a" and the extra "?b#c".
    size_t extraStart = rest.find_first_of("?#");
    path = rest.substr(0, extraStart);
    if (extraStart != std::string::npos) extra = rest.substr(extraStart);
    if (host.empty() && (number == INTERNET_SCHEME_HTTP || number == INTERNET_SCHEME_HTTPS ||
                         number == INTERNET_SCHEME_FTP)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    // Decoding waits until the URL is split, so that an escaped "?" (%3F) in the path is not taken
    // for the start of the extra part. Host and extra stay escaped.
    if (flags & ICU_DECODE) {
        auto decode = [](std::string& s) {
            std::string out;
            for (size_t i = 0; i < s.size(); ++i) {
                // An escape needs two hex digits after the "%", else it is copied as it stands.
                // The output is not scanned again: "%2541" becomes "%41".
                if (s[i] == '%' && i + 2 < s.size() + 0 && isxdigit(uint8_t(s[i + 1])) &&
                    isxdigit(uint8_t(s[i + 2]))) {
                    out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += s[i];
                }
            }
            s = out;
        };
        decode(user);
        decode(password);
        decode(path);
    }
    struct Target {
        LPSTR* pointer;
        DWORD* length;
        const std::string* value;
    } targets[] = {{&parts->lpszScheme, &parts->dwSchemeLength, &scheme},
                   {&parts->lpszHostName, &parts->dwHostNameLength, &host},
                   {&parts->lpszUserName, &parts->dwUserNameLength, &user},
                   {&parts->lpszPassword, &parts->dwPasswordLength, &password},
                   {&parts->lpszUrlPath, &parts->dwUrlPathLength, &path},
                   {&parts->lpszExtraInfo, &parts->dwExtraInfoLength, &extra}};
    // All sizes are checked before the first copy, so a buffer that is too small leaves every text
    // buffer untouched. The terminating zero counts: "http" needs 5, which is the length reported
    // back.
    for (const auto& target : targets) {
        if (*target.pointer && *target.length && target.value->size() >= *target.length) {
            *target.length = DWORD(target.value->size() + 1);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
    }
    // On success the length no longer counts the zero: 4 for "http".
    for (const auto& target : targets) {
        if (*target.pointer && *target.length) {
            std::memcpy(*target.pointer, target.value->c_str(), target.value->size() + 1);
            *target.length = DWORD(target.value->size());
        }
    }
    parts->nScheme = number;
    parts->nPort = port;
    return TRUE;
}

BOOL InternetCombineUrlA(LPCSTR baseUrl, LPCSTR relativeUrl, LPSTR buffer, LPDWORD length, DWORD) {
    if (!baseUrl || !relativeUrl || !length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CURLU* url = curl_url();
    char* combined = nullptr;
    // The order matters: the base must be set before the relative URL. A failed step skips the
    // later ones.
    const bool ok = url && curl_url_set(url, CURLUPART_URL, baseUrl, 0) == CURLUE_OK &&
                    curl_url_set(url, CURLUPART_URL, relativeUrl, 0) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_URL, &combined, 0) == CURLUE_OK;
    // The combined text is an allocation of its own, so it outlives the handle and is released
    // with curl_free.
    curl_url_cleanup(url);
    if (!ok) {
        curl_free(combined);
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    const DWORD needed = DWORD(std::strlen(combined));
    // Strictly greater, to leave room for the zero: a result of 12 characters fits a length of 13,
    // which then becomes 12; a length of 12 fails and becomes 13. A null buffer asks for the size.
    const bool fits = buffer && *length > needed;
    if (fits) std::memcpy(buffer, combined, needed + 1);
    curl_free(combined);
    *length = fits ? needed : needed + 1;
    if (!fits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}
