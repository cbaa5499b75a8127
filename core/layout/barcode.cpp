// The barcode record, the symbology table and the calls into the symbology libraries.
#include "core/layout/barcode.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/keywords.h"
#include "core/foundation/uitext.h"
#include "core/layout/barcodeedits.h"
#include "core/layout/doclayout.h"
#include "core/layout/barcodeitem.h"
#include "core/layout/imageitems.h"
#include "core/layout/viewwindow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

// One row per symbology index: the library file, its exported entry, the name the dialog lists,
// and a mask of the option bits the symbology accepts. Rows may share an entry, as both Code 39
// forms do.
struct SymbologyRow {
    const WCHAR* library;
    const char* entry;
    const WCHAR* displayName;
    DWORD allowed;
};

// The row number is the symbology index. The keyword list below, the library slots,
// SymbologyUsesRatio, SymbologyHasSupplement and the dialogs count the same way, so a row cannot
// move alone. A mask of 0xC00F, for instance, lets bits 0 to 3, 14 and 15 through.
constexpr SymbologyRow kSymbologies[kSymbologyCount] = {
    {u"TALC3932.DLL", "TALCODE39", u"Code 39 Normal", 0xC3FF},
    {u"TALC3932.DLL", "TALCODE39", u"Code 39 Full", 0xC3FF},
    {u"TALUPC32.DLL", "TALUPC", u"UPC-A", 0xC00F},
    {u"TALUPC32.DLL", "TALUPC", u"UPC-E", 0xC00F},
    {u"TALEAN32.DLL", "TALEAN", u"EAN-8", 0xC00F},
    {u"TALEAN32.DLL", "TALEAN", u"EAN-13", 0xC00F},
    {u"TALEAN32.DLL", "TALEAN", u"BookLan", 0xC04F},
    {u"TALITF32.DLL", "TALI2OF5", u"Interleaved 2 of 5", 0xC29F},
    {u"TALITF32.DLL", "TALI2OF5", u"Discrete 2 of 5", 0xC00F},
    {u"TALCBR32.DLL", "TALCODABAR", u"Codabar", 0xC29F},
    {u"TALC9332.DLL", "TALCODE93", u"Code 93", 0xC01F},
    {u"TAL12832.DLL", "TALCODE128", u"Code 128", 0xC05F},
    {u"TAL12832.DLL", "TALCODE128", u"EAN UCC128", 0xC2CF},
    {u"TALPDF32.DLL", "TALPDFCODE", u"PDF417", 0xC01F},
    {u"TALZIP32.DLL", "TALPOSTNET", u"Postnet", 0x8000},
};

const KEYWORDLIST& Symbologies() {
    static const KEYWORDLIST list(u"code39normal|code39full|upc_a|upc_e|ean8|ean13|booklan|"
                                  u"interleaved2of5|discrete2of5|codabar|code93|code128|"
                                  u"ean_ucc128|pdf417|postnet");
    return list;
}

// A keyword's place is the record's orientation value, 2 for upsidedown for example.
// kOrientationNames and the dialog's four radio buttons follow the same order.
const KEYWORDLIST& Orientations() {
    static const KEYWORDLIST list(u"horizontal|vertical90|upsidedown|vertical270");
    return list;
}

// The values written back. Horizontal, the default, is written as an empty value instead of its
// keyword.
constexpr const WCHAR* kOrientationNames[4] = {u"", u"vertical90", u"upsidedown", u"vertical270"};

// The flag attributes set by "true": vocabulary code and bit.
struct FlagAttribute {
    int code;
    DWORD bit;
};
// A row may set several bits, and rows may share one: code 384 sets 0x80 and 0x100 together, while
// 385, 386 and 387 each set 0x40.
constexpr FlagAttribute kTrueFlags[] = {
    {380, 0x4},  {381, 0x8},  {382, 0x10},  {383, 0x20},   {384, 0x180},  {385, 0x40},
    {386, 0x40}, {387, 0x40}, {390, 0x200}, {391, 0x4000}, {392, 0x8000},
};

// The library slots, one per index, kept for the process; the folder they come from is the
// core's own unless a test points elsewhere.
std::mutex libraryLock;
std::array<HMODULE, kSymbologyCount> libraries{};
std::u16string libraryFolder;

// Converts in two calls, the first only to learn the size. The length is passed explicitly, so no
// terminating zero is counted; a failed conversion gives an empty string.
std::string ToNarrow(const std::u16string& text) {
    if (text.empty()) return {};
    int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::max(0, n), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

std::u16string ToWide(const char* text, int length) {
    if (length <= 0) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    std::u16string out(std::max(0, n), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), n);
    return out;
}

// The longest prefix of a UTF-8 text that fits `limit` bytes without splitting a character.
size_t CharacterBoundary(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx), the cut
    // falls inside a character and moves back. With a limit of 99 and a two-byte character at
    // bytes 98 and 99, the cut goes from 99 to 98 and drops that character whole.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// Asks the measuring context for a resolution, after letting the document set the context up if
// there is none. Without a context or a positive answer it falls back to 96.
int ReferenceDpi(DOC* doc, int index) {
    DOCLAYOUT& layout = LayoutOf(doc);
    if (layout.measure.dc == nullptr) doc->ResetPrinterIC();
    int dpi = layout.measure.dc ? GetDeviceCaps(layout.measure.dc, index) : 0;
    return dpi > 0 ? dpi : 96;
}

} // namespace

// ----- the record

BARCODEPARAMS::BARCODEPARAMS() : BARCODERECORD{} {
    narrowBarWidth = 30;
    barHeight = 2500;
    backgroundColor = 0xFFFFFF;
    narrowToWideRatio = 25;
    std::strcpy(fontName, "Arial");
    fontSize = 10;
    dpiX = dpiY = 96;
    constantTwo = 2;
}

std::u16string BARCODEPARAMS::Text() const {
    return ToWide(text, int(strnlen(text, sizeof text)));
}

std::u16string BARCODEPARAMS::Comment() const {
    return ToWide(comment, int(strnlen(comment, sizeof comment)));
}

bool BARCODEPARAMS::SetText(const std::u16string& value) {
    std::string bytes = ToNarrow(value);
    // The field is cleared before the size check, and the length is stored whatever the outcome.
    // For 120 bytes this leaves an empty field with textLength 120, which CallSymbology recognises
    // as over the limit of 99.
    std::memset(text, 0, sizeof text);
    textLength = static_cast<int32_t>(bytes.size());
    if (bytes.size() > size_t(kBarcodeFieldChars)) return false; // never a part of it
    std::memcpy(text, bytes.data(), bytes.size());
    return true;
}

// The cut is made on the converted bytes, as the limit counts bytes, not characters. Unlike
// textLength, commentLength is the size of what was kept.
void BARCODEPARAMS::SetComment(const std::u16string& value) {
    std::string bytes = ToNarrow(value);
    bytes.resize(CharacterBoundary(bytes, kBarcodeFieldChars));
    std::memset(comment, 0, sizeof comment);
    std::memcpy(comment, bytes.data(), bytes.size());
    commentLength = static_cast<int32_t>(bytes.size());
}

// Starts from the defaults, so an attribute the element lacks leaves its default in place. The
// resolution comes from the document and is filled in even without an element.
int BARCODEPARAMS::Load(CHBARCODE* item, DOC* doc, BARCODEPARAMS& out) {
    out = BARCODEPARAMS();
    IXMLDOMNodePtr node = item ? item->Node() : nullptr;
    if (node) out.SetText(NodeText(node));
    if (doc) {
        out.dpiX = ReferenceDpi(doc, LOGPIXELSX);
        out.dpiY = ReferenceDpi(doc, LOGPIXELSY);
    }
    int symbology = 0;
    if (!node) return symbology;
    ForEachAttribute(node, [&](std::u16string_view nameView, std::u16string_view valueView) {
        const std::u16string name(nameView), value(valueView);
        const int code = FoCodeOf(name.c_str());
        switch (code) {
        case 371:
            symbology = Symbologies().Find(value);
            break;
        case 372:
            // ParseLength counts 1440 to the inch, the record 2540 (hundredths of a millimetre),
            // so 1440 gives 2540, or 25.4 mm. The product is taken in 64 bits because 32 would
            // overflow for values above about 845,000.
            out.narrowBarWidth = int32_t(int64_t(ParseLength(value)) * 2540 / 1440);
            break;
        case 374:
            out.barHeight = int32_t(int64_t(ParseLength(value)) * 2540 / 1440);
            break;
        case 373:
            // The percentage the dialog shows, read and written the same way.
            out.barWidthReduction = int32_t(std::strtol(ToNarrow(value).c_str(), nullptr, 10));
            break;
        case 375:
            out.narrowToWideRatio = int32_t(std::strtol(ToNarrow(value).c_str(), nullptr, 10));
            break;
        case 376:
            out.orientation = Orientations().Find(value);
            break;
        case 377:
            out.SetComment(value);
            break;
        case 378:
            out.textColor = ParseColor(value);
            break;
        case 65:
            out.barColor = ParseColor(value);
            break;
        case 8:
            out.backgroundColor = ParseColor(value);
            break;
        case 91: {
            std::string face = ToNarrow(value);
            // Cut to one byte less than the field, so the zero fill leaves a terminator after the
            // longest name.
            face.resize(CharacterBoundary(face, sizeof out.fontName - 1));
            std::memset(out.fontName, 0, sizeof out.fontName);
            std::memcpy(out.fontName, face.data(), face.size());
            break;
        }
        case 93:
            out.fontSize = ParseLength(value) / 20;
            break;
        case 379:
            if (value == u"not")
                out.flags |= BARCODE_FLAG_NO_TEXT;
            else if (value == u"ontop")
                out.flags |= BARCODE_FLAG_TEXT_ON_TOP;
            break;
        case 388:
            if (!value.empty()) out.flags |= BARCODE_FLAG_CHECK_DIGIT;
            break;
        case 389:
            if (!value.empty()) out.flags |= BARCODE_FLAG_CHECK_DIGIT2;
            break;
        default:
            // These attributes only set bits. A value other than "true" is ignored, so where codes
            // share a bit, one "true" among them is enough.
            for (const FlagAttribute& f : kTrueFlags)
                if (f.code == code && value == u"true") out.flags |= f.bit;
            break;
        }
        // Masking after each attribute works in whatever order they come. Until the symbology is
        // read, the mask is that of index 0, 0xC3FF, which contains the masks of the other rows,
        // so no bit they accept is lost early. An unknown keyword gives -1, whose mask is 0, and
        // clears the flags.
        out.flags &= SymbologyMask(symbology);
        return true;
    });
    return symbology;
}

// ----- the symbology table

const WCHAR* SymbologyKeyword(int index) {
    static const std::array<std::u16string, kSymbologyCount> words = [] {
        std::array<std::u16string, kSymbologyCount> out;
        std::u16string all = Symbologies().Text();
        size_t start = 0;
        for (int i = 0; i < kSymbologyCount; ++i) {
            size_t bar = all.find(u'|', start);
            // For the last keyword find returns npos; the count is then larger than what remains,
            // and substr takes the rest. start wraps to 0, but the loop ends there.
            out[i] = all.substr(start, bar - start);
            start = bar + 1;
        }
        return out;
    }();
    return index >= 0 && index < kSymbologyCount ? words[index].c_str() : u"";
}

DWORD SymbologyMask(int index) {
    return index >= 0 && index < kSymbologyCount ? kSymbologies[index].allowed : 0;
}

const WCHAR* SymbologyDisplayName(int index) {
    return index >= 0 && index < kSymbologyCount ? kSymbologies[index].displayName : u"";
}

// Code 39 in both forms, Interleaved 2 of 5 and Codabar. The options dialog shows and reads its
// ratio field for these alone.
bool SymbologyUsesRatio(int index) {
    return index == 0 || index == 1 || index == 7 || index == 9;
}

bool SymbologyHasSupplement(int index) {
    return index >= 2 && index <= 6;
}

// ----- the libraries

void SetSymbologyLibraryFolder(const std::u16string& folder) {
    // The folder and the slots change under one lock, so a call on another thread does not pair
    // the new folder with an old slot.
    std::lock_guard<std::mutex> guard(libraryLock);
    libraryFolder = folder;
    libraries.fill(nullptr); // loaded modules stay loaded; the slots look again
}

bool CallSymbology(int index, BARCODEPARAMS& record, METAFILEPICT& picture, LONG& error) {
    // Cleared ahead of the checks, so an early return leaves hMF null. A metafile still held here
    // is not deleted; the caller must do that first.
    picture = METAFILEPICT{};
    if (index < 0 || index >= kSymbologyCount) {
        error = BARCODE_ERR_NOT_AVAILABLE;
        return false;
    }
    // BookLan and EAN UCC128 share their library entry with other rows, and this flag marks them.
    // It is set in the caller's record and is still there after the call.
    if (index == 6 || index == 12) record.flags |= BARCODE_FLAG_VARIANT;
    if (record.textLength > kBarcodeFieldChars) { // the text did not fit its field
        error = BARCODE_ERR_SUPPLEMENT_LENGTH;
        return false;
    }
    HMODULE module = nullptr;
    {
        std::lock_guard<std::mutex> guard(libraryLock);
        // Handles up to 32 count as failures, the old LoadLibrary convention, and null is among
        // them. A failed slot is therefore tried again on the next call.
        if (reinterpret_cast<ULONG_PTR>(libraries[index]) <= 32) {
            const WCHAR* name = kSymbologies[index].library;
            libraries[index] = libraryFolder.empty()
                                   ? LoadLibraryBesideModule(name)
                                   : LoadLibraryExW((libraryFolder + u"/" + name).c_str(), nullptr,
                                                    LOAD_WITH_ALTERED_SEARCH_PATH);
        }
        // Copied out so that the entry runs without the lock held.
        module = libraries[index];
    }
    if (reinterpret_cast<ULONG_PTR>(module) <= 32) {
        error = BARCODE_ERR_NOT_AVAILABLE;
        return false;
    }
    auto entry = reinterpret_cast<BARCODEENTRY>(GetProcAddress(module, kSymbologies[index].entry));
    if (entry == nullptr) {
        error = BARCODE_ERR_NOT_AVAILABLE;
        return false;
    }
    error = entry(&record, &picture);
    // Success without a metafile is turned into an error, so a true result means hMF is set.
    if (error == BARCODE_OK && picture.hMF == nullptr) error = BARCODE_ERR_MESSAGE;
    return error == BARCODE_OK;
}

const WCHAR* SymbologyErrorText(LONG code) {
    switch (code) {
    case 4:
        return GetUIString("LHCS_TALERR_InvalidSupplement");
    case 5:
        return GetUIString("LHCS_TALERR_InvalidMessageSupplementLen");
    case 6:
        return GetUIString("LHCS_TALERR_InvalidBarWidth");
    case 7:
        return GetUIString("LHCS_TALERR_InvalidBarWidthReduction");
    case 8:
        return GetUIString("LHCS_TALERR_InvalidHeight");
    case 9:
        return GetUIString("LHCS_TALERR_InvalidColor");
    case 10:
        return GetUIString("LHCS_TALERR_InvalidOrientation");
    case 12:
        return GetUIString("LHCS_TALERR_InvalidNarrowToWideRatio");
    case 13:
        return GetUIString("LHCS_TALERR_InvalidFontSize");
    case 14:
        return GetUIString("LHCS_TALERR_BarCodeTooLarge");
    case 15:
        return GetUIString("LHCS_TALERR_InvalidPrinterResolution");
    case 20:
        return GetUIString("LHCS_TALERR_SymbologiIsnotavailable");
    default:
        return GetUIString("LHCS_TALERR_InvalidMessage");
    }
}

void PlayBarcodeScaled(HDC dc, const METAFILEPICT& picture, int x, int y) {
    const int saved = SaveDC(dc);
    // The mode comes first, since the viewport extent set below only counts in the isotropic and
    // anisotropic modes.
    SetMapMode(dc, picture.mm);
    SetViewportOrgEx(dc, x, y, nullptr);
    const int horzSize = std::max(1, GetDeviceCaps(dc, HORZSIZE));
    const int vertSize = std::max(1, GetDeviceCaps(dc, VERTSIZE));
    const double perMmX = double(GetDeviceCaps(dc, HORZRES)) / horzSize;
    const double perMmY = double(GetDeviceCaps(dc, VERTRES)) / vertSize;
    // The picture's extents are in hundredths of a millimetre. With 1920 pixels over 480 mm there
    // are 4 per millimetre, so an xExt of 3000 gives 120 pixels.
    SetViewportExtEx(dc, int(picture.xExt * perMmX / 100), int(picture.yExt * perMmY / 100),
                     nullptr);
    PlayMetaFile(dc, picture.hMF);
    RestoreDC(dc, saved);
}

// ----- write-back

namespace Barcode {

bool ApplyAttributes(CHBARCODE* item, DOC* doc, int symbology, const BARCODEPARAMS& now,
                     const BARCODEPARAMS& old) {
    IXMLDOMElementPtr element = item ? item->Node() : nullptr;
    if (!element || !doc) return true;
    auto set = [&](const WCHAR* name, const std::u16string& value) {
        BarcodeSetAttribute(doc, element, name, value);
    };
    const int unit = doc->GetEffectiveOptions().Get(15);
    // The inverse of the conversion in Load, truncated as well: 2500 hundredths give 1417 before
    // FormatLength applies the unit.
    auto length = [&](const WCHAR* name, int32_t hundredths) {
        set(name, FormatLength(int32_t(int64_t(hundredths) * 1440 / 2540), unit));
    };
    // Comparing the records first keeps unchanged values out of the conversion, so they are not
    // rounded again.
    if (now.narrowBarWidth != old.narrowBarWidth) length(u"narrow-bar-width", now.narrowBarWidth);
    if (now.barHeight != old.barHeight) length(u"barcode-height", now.barHeight);
    // The reduction keeps the unit it is read in: the percentage.
    if (now.barWidthReduction != old.barWidthReduction)
        set(u"bar-width-reduction", ToWide(std::to_string(now.barWidthReduction).c_str(),
                                           int(std::to_string(now.barWidthReduction).size())));
    if (now.narrowToWideRatio != old.narrowToWideRatio) {
        std::string ratio = std::to_string(now.narrowToWideRatio);
        set(u"narrow-to-wide-ratio", ToWide(ratio.c_str(), int(ratio.size())));
    }
    // The lengths matter beside the bytes, because a text too long for the field looks empty
    // there. While both are unchanged, such a text stays as it is in the element.
    if (now.textLength != old.textLength || std::strncmp(now.text, old.text, sizeof now.text) != 0)
        BarcodeReplaceContent(doc, element, now.Text());
    if (now.commentLength != old.commentLength ||
        std::strncmp(now.comment, old.comment, sizeof now.comment) != 0)
        set(u"comment", now.Comment());
    if (now.orientation != old.orientation && now.orientation >= 0 && now.orientation < 4)
        set(u"orientation", kOrientationNames[now.orientation]);
    set(u"symbology", SymbologyKeyword(symbology));

    const DWORD changed = DWORD(now.flags ^ old.flags);
    // Both text placements live in one attribute: it is written once, from the new flags.
    if (changed & (BARCODE_FLAG_NO_TEXT | BARCODE_FLAG_TEXT_ON_TOP))
        set(u"display-text", (now.flags & BARCODE_FLAG_NO_TEXT)       ? u"not"
                             : (now.flags & BARCODE_FLAG_TEXT_ON_TOP) ? u"ontop"
                                                                      : u"");
    // Walks the single bits from 0x4 up. An option of two bits, such as 0x180, is therefore
    // written as two attributes, optional-checkdigit and optional-checkdigit2.
    for (DWORD bit = 4; bit <= 0x8000; bit <<= 1) {
        if (!(changed & bit)) continue;
        const bool on = (now.flags & bit) != 0;
        const std::u16string yes = on ? u"true" : u"";
        switch (bit) {
        case 0x4:
            set(u"comment-on-bottom", yes);
            break;
        case 0x8:
            set(u"quiet-zones", yes);
            break;
        case 0x10:
            set(u"bearer-bars", yes);
            break;
        case 0x20:
            set(u"code39-full-ascii", yes);
            break;
        case 0x40:
            // One bit, three attributes: the symbology decides the name, and with other
            // symbologies nothing is written.
            if (symbology == 0 || symbology == 1) set(u"display-start-stop-chars", yes);
            if (symbology >= 4 && symbology <= 6) set(u"booklan", yes);
            if (symbology == 11 || symbology == 12) set(u"eanucc128", yes);
            break;
        case 0x80:
            set(u"optional-checkdigit", yes);
            break;
        case 0x100:
            set(u"optional-checkdigit2", yes);
            break;
        case 0x200:
            set(u"display-check-digit", yes);
            break;
        case 0x4000:
            set(u"auto-font-scaling", yes);
            break;
        case 0x8000:
            set(u"adjust-to-printer-dpi", yes);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace Barcode

// ----- hot spots

// Drawing on screen files the barcode's hot spot in the view's registry.
void RegisterBarcodeHotSpot(DOC* doc, const RECT& deviceRect, CHBARCODE* item) {
    // A document without a view has no registry, and nothing is filed.
    if (ViewWindow* view = ViewOf(doc)) view->hotSpots.Register(deviceRect, ACTBARCODE(doc, item));
}
