// Fonts and measuring. A font family text from a form (a comma-separated list, possibly
// quoted, possibly a generic family) becomes an installed face name; a font description
// becomes a GDI font, kept in the most-recently-used cache of the drawing context that
// selects it. Layout measures on an information context of the default printer (the
// display's at a fixed resolution when there is none), so that line breaks never depend
// on the monitor.
#pragma once

#include "core/foundation/formats.h"
#include "core/foundation/strtable.h"
#include "platform/win32.h"

#include "core/layout/paintctx.h"

#include <memory>

// The candidate list of a generic family ("serif", "sans-serif", ...), null for any other
// text; compared without regard to case.
const WCHAR* GenericFamilyList(const WCHAR* text);

// What FindInstalledFont saw of a candidate list.
struct INSTALLEDFONT {
    bool eastEurope = false; // character set 238 seen
    bool ansi = false;       // 0
    bool symbol = false;     // 2
    bool russian = false;    // 204
    bool found = false;
    WCHAR face[32] = {};
};

// Reads the list left to right and stops at the first installed candidate; candidates of
// 32 characters or more are dropped. When none is installed the first candidate's name
// is put into the record anyway and the answer is false.
bool FindInstalledFont(const WCHAR* list, INSTALLEDFONT& out);
// The installed face for a family text (quotes stripped, generic families expanded);
// false for a null or empty text or when no candidate is installed.
bool ResolveFontFamily(const WCHAR* family, WCHAR face[32]);

// What the cache compares: family, style bits and height (the negated size in twips).
struct FONTKEY {
    STRHANDLE family;
    uint16_t style = 0;
    int16_t height = 0;

    bool operator==(const FONTKEY& other) const {
        return family == other.family && style == other.style && height == other.height;
    }
};

// A font for the description, selected into dc with its metrics read. A font whose height
// is more than three times the request or less than a third of it is made again with the
// system's default face.
HFONT CreateFontFromDesc(HDC dc, const WCHAR* family, BYTE pitchAndFamily, uint16_t style,
                         int16_t height, TEXTMETRICW* metrics);

struct FONTENTRY {
    FONTKEY key;
    int32_t height = 0;
    int32_t ascent = 0;
    int16_t overhang = 0;
    HFONT font = nullptr;
};

// The 20 most recently used fonts of one drawing context, most recent first.
class FontCache {
public:
    static constexpr int kSlots = 20;

    explicit FontCache(PAINTCTX* owner) : owner_(owner) {}
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Makes the key's font current in the drawing context (created on a miss, evicting
    // the least recently used font when all slots are in use).
    void Select(const FONTKEY& key);
    // Selects the stock font, deletes every cached font and empties the cache.
    void Clear();
    // The entry of the current key (slot 0 after Select), null when empty.
    const FONTENTRY* Current() const { return used_ > 0 ? slots_[0] : nullptr; }
    int Used() const { return used_; }
    const FONTENTRY* Slot(int index) const { return index < used_ ? slots_[index] : nullptr; }
    // Fonts made since the cache was built (for the tests of the move-to-front rule).
    int Created() const { return created_; }
    PAINTCTX* Owner() const { return owner_; }
    void SetOwner(PAINTCTX* owner) { owner_ = owner; }
    // The key differs from the current one (family, style bits or height), or none is
    // current.
    bool KeyDiffers(const FONTKEY& key) const { return used_ == 0 || !(key == current_); }

private:
    PAINTCTX* owner_;
    FONTENTRY* slots_[kSlots] = {};
    int used_ = 0;
    FONTKEY current_;
    int created_ = 0;
};

// MM_ANISOTROPIC with 1440 logical units per inch, baseline alignment, transparent
// background, black text.
void SetupTwipsDC(HDC dc);
// The default printer's information context, or the display's; when even that fails the
// user is told and null is answered.
HDC getPrinterIC();
