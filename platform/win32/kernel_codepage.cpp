// Code-page conversion. UTF-8 (the layer's ANSI and OEM code page) is converted here;
// other Windows code pages go through iconv under their "CPnnnn" names.
#include "platform/win32/kernel.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Converts text between byte code pages and UTF-16 for the two Windows-style entry points at the
// end. Both check their arguments, work out the input length and build the complete result in a
// string before looking at the output size. The ACP, OEM and UTF-8 pages use the hand-written
// decoder and encoder; other pages open an iconv descriptor that lives for one call. An output
// size of zero therefore returns the needed length, and a buffer that is too small fails before
// anything is written to it.
bool IsUtf8(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8;
}

int Failed(DWORD error) {
    SetLastError(error);
    return 0;
}

// Decodes UTF-8; false on an invalid sequence (then U+FFFD is appended for it).
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
    bool valid = true;
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        // Number of continuation bytes after the lead byte; it is also the index into least below.
        unsigned need = 0;
        char32_t cp = c;
        bool ok = true;
        if (c >= 0x80) {
            if ((c >> 5) == 6) {
                need = 1;
                cp = c & 0x1F;
            } else if ((c >> 4) == 14) {
                need = 2;
                cp = c & 0x0F;
            } else if ((c >> 3) == 30) {
                need = 3;
                cp = c & 0x07;
            } else {
                ok = false;
            }
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC. A
        // sequence cut off by the end of the input fails here without reading past n.
        for (unsigned k = 1; ok && k <= need; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The smallest value that needs each length, so overlong forms are refused: C0 80 gives 0
        // with need 1, which is below 0x80.
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < least[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            valid = false;
            out.push_back(u'\uFFFD');
            // Skip just the lead byte, so that a good character right after it survives: C3 41
            // gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here, whose upper bits 0x3D and lower bits 0x200 give the pair
            // D83D DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += need + 1;
    }
    return valid;
}

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
void EncodeUtf8(const char16_t* s, size_t n, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // A high surrogate is joined only with a low one right behind it; the extra ++i then steps
        // over that second unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
}

// Owns one iconv descriptor for the length of a scope. Opening fails for a name iconv does not
// know, so callers test ok() before they use get().
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != iconv_t(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Page 1252 becomes "CP1252".
std::string CodePageName(UINT codePage) {
    return "CP" + std::to_string(codePage);
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int byteCount, LPWSTR out,
                        int outCount) {
    if (text == nullptr || byteCount == 0 || byteCount < -1 || outCount < 0)
        return Failed(ERROR_INVALID_PARAMETER);
    // With -1 the terminator is converted too and counted in the result; an explicit count
    // converts exactly that many bytes.
    size_t n = byteCount == -1 ? std::strlen(text) + 1 : size_t(byteCount);
    std::u16string wide;
    if (IsUtf8(codePage)) {
        if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(text), n, wide) &&
            (flags & MB_ERR_INVALID_CHARS))
            return Failed(ERROR_NO_UNICODE_TRANSLATION);
    } else {
        Iconv cd("UTF-16LE", CodePageName(codePage).c_str());
        if (!cd.ok()) return Failed(ERROR_INVALID_PARAMETER);
        char* in = const_cast<char*>(text);
        size_t left = n;
        while (left > 0) {
            char16_t buffer[256];
            char* o = reinterpret_cast<char*>(buffer);
            size_t room = sizeof buffer;
            size_t r = iconv(cd.get(), &in, &left, &o, &room);
            wide.append(buffer, (sizeof buffer - room) / 2);
            // E2BIG only means that the 256-unit buffer is full; in and left have already moved
            // on, so the next pass continues from there. Any other error either ends the call or
            // replaces one byte with U+FFFD, which also guarantees that the loop advances.
            if (r == size_t(-1) && errno != E2BIG) {
                if (flags & MB_ERR_INVALID_CHARS) return Failed(ERROR_NO_UNICODE_TRANSLATION);
                wide.push_back(u'\uFFFD');
                ++in;
                --left;
            }
        }
    }
    if (outCount == 0) return int(wide.size());
    if (wide.size() > size_t(outCount)) return Failed(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, wide.data(), wide.size() * sizeof(char16_t));
    return int(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int charCount, LPSTR out, int outCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (text == nullptr || charCount == 0 || charCount < -1 || outCount < 0)
        return Failed(ERROR_INVALID_PARAMETER);
    size_t n = charCount;
    if (charCount == -1) {
        n = 0;
        while (text[n] != 0)
            ++n;
        ++n;
    }
    // Cleared before converting, so it ends up TRUE only if the iconv branch had to insert the
    // fallback.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    std::string bytes;
    if (IsUtf8(codePage)) {
        EncodeUtf8(text, n, bytes);
    } else {
        Iconv cd(CodePageName(codePage).c_str(), "UTF-16LE");
        if (!cd.ok()) return Failed(ERROR_INVALID_PARAMETER);
        const char* fallback = defaultChar ? defaultChar : "?";
        for (size_t i = 0; i < n; ++i) {
            // One UTF-16 unit (or surrogate pair) at a time, so that each unconvertible
            // character becomes exactly one default character.
            size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < n) ? 2 : 1;
            char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text + i));
            size_t left = units * 2;
            char buffer[16];
            char* o = buffer;
            size_t room = sizeof buffer;
            if (iconv(cd.get(), &in, &left, &o, &room) == size_t(-1)) {
                // Puts the descriptor back into its initial state, so a failed character does not
                // affect the next one.
                iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
                bytes += fallback;
                if (usedDefaultChar) *usedDefaultChar = TRUE;
            } else {
                bytes.append(buffer, sizeof buffer - room);
            }
            // The loop adds one itself, so a pair moves on by two units in total.
            i += units - 1;
        }
    }
    if (outCount == 0) return int(bytes.size());
    if (bytes.size() > size_t(outCount)) return Failed(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, bytes.data(), bytes.size());
    return int(bytes.size());
}
