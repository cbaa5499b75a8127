/*
 * Turns a font family text into an installed face, the face into a GDI font, and keeps the fonts a
 * drawing context has used. ResolveFontFamily expands a generic name, lets FindInstalledFont try
 * the candidates and remembers the answer for the whole process under a mutex. CreateFontFromDesc
 * builds and selects a font from that face, and FontCache::Select calls it only on a miss. The
 * cache owns its entries and their font handles and orders them from most to least recently used.
 * Two separate functions prepare a context for twips and open one for measuring.
 */
#include "core/layout/fonts.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct GenericFamily {
    const WCHAR* text;
    const WCHAR* candidates;
};

// Each candidate list is in the form FindInstalledFont reads: comma-separated, with the preferred
// face first.
constexpr GenericFamily kGenericFamilies[] = {
    {u"serif", u"Times New Roman, Bodoni, Garamond"},
    {u"sans-serif", u"Arial, Trebuchet MS, Verdana, Helvetica"},
    {u"cursive", u"Chancery, Brush Script, Brush Script MT, Title Script"},
    {u"monospace", u"Courier, Courier New"},
    {u"courier", u"Courier, Courier New"},
    {u"times", u"Times New Roman"},
};

// Only the letters A to Z are folded; other characters must match exactly.
bool SameTextNoCase(const WCHAR* a, const WCHAR* b) {
    for (; *a && *b; ++a, ++b) {
        WCHAR x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = WCHAR(x + 32);
        if (y >= 'A' && y <= 'Z') y = WCHAR(y + 32);
        if (x != y) return false;
    }
    // The loop ends at the first terminator, so the texts are equal only if both end there:
    // "serif" and "serifs" differ.
    return *a == *b;
}

// Returning 1 keeps the enumeration going, so the flags of all reported character sets gather in
// one record. A set outside the four listed raises no flag but still counts as found.
int CALLBACK RecordFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
    // Raster fonts count only when they are the device's own.
    if ((type & RASTER_FONTTYPE) && !(type & DEVICE_FONTTYPE)) return 1;
    auto* out = reinterpret_cast<INSTALLEDFONT*>(param);
    switch (font->lfCharSet) {
    case 238:
        out->eastEurope = true;
        break;
    case 0:
        out->ansi = true;
        break;
    case 2:
        out->symbol = true;
        break;
    case 204:
        out->russian = true;
        break;
    default:
        break;
    }
    out->found = true;
    return 1;
}

void CopyFace(WCHAR face[32], const WCHAR* text, size_t length) {
    // A face name holds 32 units including the terminator, so at most 31 are copied.
    length = std::min<size_t>(length, 31);
    std::copy_n(text, length, face);
    face[length] = 0;
}

} // namespace

// The whole text must be the generic name: "serif" is expanded, but "Arial, serif" is not and
// gives null.
const WCHAR* GenericFamilyList(const WCHAR* text) {
    if (text == nullptr) return nullptr;
    for (const GenericFamily& entry : kGenericFamilies)
        if (SameTextNoCase(text, entry.text)) return entry.candidates;
    return nullptr;
}

bool FindInstalledFont(const WCHAR* list, INSTALLEDFONT& out) {
    out = INSTALLEDFONT();
    HDC screen = GetDC(nullptr);
    if (screen == nullptr || list == nullptr) {
        if (screen) ReleaseDC(nullptr, screen);
        return false;
    }
    WCHAR fallback[32] = {};
    const WCHAR* at = list;
    while (*at != 0 && !out.found) {
        while (*at == ' ')
            ++at;
        const WCHAR* end = at;
        while (*end != 0 && *end != ',')
            ++end;
        const size_t length = size_t(end - at);
        if (length > 0 && length < 32) {
            LOGFONTW font{};
            // With a face name given, DEFAULT_CHARSET enumerates that face in all its character
            // sets, which is what fills the flags of the record.
            font.lfCharSet = DEFAULT_CHARSET;
            CopyFace(font.lfFaceName, at, length);
            EnumFontFamiliesExW(screen, &font, RecordFace, reinterpret_cast<LPARAM>(&out), 0);
            // The first name short enough to try is remembered, for the record of a search that
            // finds nothing.
            if (fallback[0] == 0) CopyFace(fallback, at, length);
            if (out.found) CopyFace(out.face, at, length);
        }
        // Steps over the comma, or stays on the terminator and so ends the loop. For "Foo, Arial"
        // the second round starts at the space after the comma, which is skipped.
        at = *end == ',' ? end + 1 : end;
    }
    ReleaseDC(nullptr, screen);
    if (!out.found) std::copy_n(fallback, 32, out.face);
    return out.found;
}

bool ResolveFontFamily(const WCHAR* family, WCHAR face[32]) {
    if (family == nullptr || family[0] == 0) return false;
    std::u16string text(family);
    // One quote is taken off each end of the whole text, so "'Arial'" becomes "Arial"; quotes
    // further inside a list stay.
    if (text[0] == '"' || text[0] == '\'') {
        text.erase(0, 1);
        if (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.pop_back();
    }
    // The installed fonts do not change while a process runs: each family text is looked
    // up once and the answer kept for every later document.
    struct Resolved {
        bool found = false;
        WCHAR face[32] = {};
    };
    static std::mutex lock;
    static std::unordered_map<std::u16string, Resolved> resolved;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto known = resolved.find(text);
        if (known != resolved.end()) {
            // The caller's buffer is written only when a face was found. Misses are remembered
            // too, so an unknown family is not enumerated again.
            if (known->second.found) std::copy_n(known->second.face, 32, face);
            return known->second.found;
        }
    }
    const WCHAR* list = GenericFamilyList(text.c_str());
    INSTALLEDFONT found;
    Resolved answer;
    // The search runs outside the lock, so two threads may look up the same text at once; emplace
    // then keeps the entry stored first.
    answer.found = FindInstalledFont(list != nullptr ? list : text.c_str(), found);
    std::copy_n(found.face, 32, answer.face);
    {
        std::lock_guard<std::mutex> guard(lock);
        resolved.emplace(text, answer);
    }
    if (answer.found) std::copy_n(answer.face, 32, face);
    return answer.found;
}

// The font is still selected into dc on return and belongs to the caller, who must select another
// one before deleting it.
HFONT CreateFontFromDesc(HDC dc, const WCHAR* family, BYTE pitchAndFamily, uint16_t style,
                         int16_t height, TEXTMETRICW* metrics) {
    LOGFONTW font{};
    // GDI takes a negative height as the character height and a positive one as the cell height.
    font.lfHeight = height;
    font.lfWeight = (style & 0x4) ? FW_BOLD : 400;
    font.lfItalic = (style & 0x8) ? 1 : 0;
    font.lfUnderline = (style & 0x60) ? 1 : 0;
    font.lfStrikeOut = (style & 0x10) ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = pitchAndFamily;
    // A failed lookup leaves lfFaceName untouched, so the family text itself, cut to 31
    // characters, is used and GDI picks a substitute.
    if (!ResolveFontFamily(family, font.lfFaceName) && family != nullptr)
        CopyFace(font.lfFaceName, family, std::char_traits<WCHAR>::length(family));
    HFONT made = CreateFontIndirectW(&font);
    SelectObject(dc, made);
    TEXTMETRICW local{};
    TEXTMETRICW* tm = metrics != nullptr ? metrics : &local;
    // For a height of -240 the wanted size is 240, and a font measuring over 720 or under 80 is
    // replaced.
    const int32_t wanted = std::abs(int32_t(height));
    if (GetTextMetricsW(dc, tm) && wanted > 0 &&
        (tm->tmHeight > 3 * wanted || 3 * tm->tmHeight < wanted)) {
        // Wildly off the requested size: the default face at the same size instead.
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        // A font must not be deleted while it is selected into a context, hence the stock font
        // first.
        DeleteObject(made);
        font.lfFaceName[0] = 0;
        made = CreateFontIndirectW(&font);
        SelectObject(dc, made);
        GetTextMetricsW(dc, tm);
    }
    return made;
}

FontCache::~FontCache() {
    for (int i = 0; i < used_; ++i) {
        if (slots_[i]->font) DeleteObject(slots_[i]->font);
        delete slots_[i];
    }
}

void FontCache::Select(const FONTKEY& key) {
    HDC dc = owner_ != nullptr ? owner_->dc : nullptr;
    for (int k = 0; k < used_; ++k) {
        if (!(slots_[k]->key == key)) continue;
        FONTENTRY* entry = slots_[k];
        // Moves the entries before the hit one place back and puts the hit in front: A B C D with
        // a hit on C becomes C A B D.
        std::move_backward(slots_, slots_ + k, slots_ + k + 1);
        slots_[0] = entry;
        current_ = key;
        if (dc) SelectObject(dc, entry->font);
        return;
    }
    if (used_ == kSlots) {
        FONTENTRY* oldest = slots_[kSlots - 1];
        if (dc) SelectObject(dc, GetStockObject(SYSTEM_FONT));
        if (oldest->font) DeleteObject(oldest->font);
        delete oldest;
        --used_;
    }
    // At most 19 entries are left here, so the shift stays within the 20 slots and frees slot 0.
    std::move_backward(slots_, slots_ + used_, slots_ + used_ + 1);
    auto* entry = new FONTENTRY();
    entry->key = key;
    // Without a context the entry is stored with a null font and zero metrics.
    TEXTMETRICW tm{};
    if (dc) {
        entry->font = CreateFontFromDesc(dc, key.family.Text(), 0, key.style, key.height, &tm);
        ++created_;
        if (owner_->flags & 0x21) {
            // Printing fonts are also made known to the screen.
            HDC screen = GetDC(nullptr);
            HGDIOBJ old = SelectObject(screen, entry->font);
            SelectObject(screen, old);
            ReleaseDC(nullptr, screen);
        }
    }
    entry->height = tm.tmHeight;
    entry->ascent = tm.tmAscent;
    entry->overhang = int16_t(tm.tmOverhang);
    slots_[0] = entry;
    ++used_;
    current_ = key;
    if (dc) SelectObject(dc, entry->font);
}

void FontCache::Clear() {
    // The stock font replaces the current one before the loop deletes it.
    if (owner_ != nullptr && owner_->dc) SelectObject(owner_->dc, GetStockObject(SYSTEM_FONT));
    for (int i = 0; i < used_; ++i) {
        if (slots_[i]->font) DeleteObject(slots_[i]->font);
        delete slots_[i];
        slots_[i] = nullptr;
    }
    used_ = 0;
    current_ = FONTKEY();
}

void SetupTwipsDC(HDC dc) {
    if (dc == nullptr) return;
    // The mapping mode has to come first, because GDI ignores the extents set below in the fixed
    // modes.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    // At 96 pixels per inch, 1440 units cover 96 pixels, so one pixel is 15 units; y grows
    // downwards.
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    SetTextAlign(dc, TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
}

HDC getPrinterIC() {
    HDC ic = PlatformCreateDefaultPrinterIC();
    if (ic == nullptr) ic = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (ic == nullptr)
        MessageBoxW(nullptr, u"Can't create printer information context!", u"getPrinterIC Error",
                    MB_OK | MB_ICONHAND);
    return ic;
}
