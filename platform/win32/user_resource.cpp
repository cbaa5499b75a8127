// Resources that a module declares in its own source (dialog templates, bitmaps, icon
// groups), found by the module that declares them and their id or name.
#include "platform/win32/user_internal.h"
#include "platform/win32/image_internal.h"

#include <dlfcn.h>

#include <QImage>
#include <memory>
#include <set>

namespace platform::user {

namespace {

// Keeps a process-wide table from kind, module and name to resource data, and builds bitmaps and
// icons from what it finds. Registration derives the module from an address inside it and stores
// only the data pointer; lookups build the same key from an instance handle and a name.
// LoadBitmapW and LoadImageW start from such a lookup and create new objects, while
// CreateMappedBitmap recolours a loaded bitmap and GetIconInfo splits an icon into colour and
// mask. A mutex guards the table, but the data itself must stay in place after registration.
struct Key {
    ResourceKind kind;
    const void* module;
    std::u16string name;
    auto operator<=>(const Key&) const = default;
};

std::mutex mutex;
std::map<Key, const void*> table;

// Gives numeric ids and strings one key form: id 101 becomes "#101", so the string "#101" finds
// the same entry. Names are case-folded, so lookups ignore case.
std::u16string NameKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name))
        return u"#" + QString::number(reinterpret_cast<ULONG_PTR>(name)).toStdU16String();
    return QString::fromUtf16(name).toCaseFolded().toStdU16String();
}

// The module handle of an address: the base it is mapped at.
const void* ModuleOf(const void* address) {
    // The base address serves as the module's identity, so an instance handle matches only if it
    // holds that same address. If none is found the entry is stored under a null module.
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fbase) return info.dli_fbase;
    return nullptr;
}

} // namespace

void RegisterResource(ResourceKind kind, const void* anchor, LPCWSTR name, const void* data) {
    if (!name || !data) return;
    std::lock_guard<std::mutex> lock(mutex);
    // Registering the same kind, module and name again replaces the earlier pointer.
    table[Key{kind, ModuleOf(anchor), NameKey(name)}] = data;
}

const void* FindResourceData(ResourceKind kind, HINSTANCE instance, LPCWSTR name) {
    if (!name) return nullptr;
    std::u16string key = NameKey(name);
    std::lock_guard<std::mutex> lock(mutex);
    // The exact module is tried first, so a module's own resource wins over one of the same name
    // elsewhere.
    auto it = table.find(Key{kind, instance, key});
    if (it != table.end()) return it->second;
    // A null module stands for the program; any module that declares the name answers
    // when the program itself has none.
    if (!instance)
        for (auto& [k, data] : table)
            if (k.kind == kind && k.name == key) return data;
    return nullptr;
}

} // namespace platform::user

using namespace platform::user;

void PlatformRegisterBitmapResource(const void* anchor, LPCWSTR name,
                                    const PLATFORM_BITMAP_RESOURCE_DATA* data) {
    RegisterResource(ResourceKind::Bitmap, anchor, name, data);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    auto* data = static_cast<const PLATFORM_BITMAP_RESOURCE_DATA*>(
        FindResourceData(ResourceKind::Bitmap, instance, name));
    // Only 1-bit and 32-bit data is accepted; other depths are reported as if the resource did not
    // exist.
    if (!data || !data->bits || (data->bitsPixel != 1 && data->bitsPixel != 32)) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    return CreateBitmap(data->width, data->height, 1, static_cast<UINT>(data->bitsPixel),
                        data->bits);
}

// Returns a new bitmap, owned by the caller, in which pixels that exactly match a "from" colour
// are replaced. Without a map, black, dark grey, light grey and white become the current button
// text, shadow, face and highlight colours.
HBITMAP CreateMappedBitmap(HINSTANCE instance, INT_PTR id, UINT, COLORMAP* colorMap, int numMaps) {
    HBITMAP source = LoadBitmapW(instance, MAKEINTRESOURCEW(id));
    if (!source) return nullptr;
    static COLORMAP defaults[] = {{RGB(0, 0, 0), 0},
                                  {RGB(128, 128, 128), 0},
                                  {RGB(192, 192, 192), 0},
                                  {RGB(255, 255, 255), 0}};
    if (!colorMap) {
        defaults[0].to = GetSysColor(COLOR_BTNTEXT);
        defaults[1].to = GetSysColor(COLOR_BTNSHADOW);
        defaults[2].to = GetSysColor(COLOR_BTNFACE);
        defaults[3].to = GetSysColor(COLOR_BTNHIGHLIGHT);
        colorMap = defaults;
        numMaps = 4;
    }
    BITMAP bm{};
    GetObjectW(source, sizeof bm, &bm);
    // A colour copy whose pixels are replaced by the map.
    HDC screen = GetDC(nullptr);
    // Compatible with the screen rather than with a memory DC, whose initial bitmap is monochrome
    // and would lead to a monochrome copy.
    HBITMAP mapped = CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, mapped);
    // In GDI a monochrome source takes the target's text and background colours, so black and
    // white here let its pixels match the map entries.
    SetTextColor(to, RGB(0, 0, 0));
    SetBkColor(to, RGB(255, 255, 255));
    BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) {
            // The colour is read once and the first matching entry wins, so a replaced pixel is
            // not mapped a second time.
            COLORREF c = GetPixel(to, x, y);
            for (int i = 0; i < numMaps; ++i)
                if (colorMap[i].from == c) {
                    SetPixel(to, x, y, colorMap[i].to);
                    break;
                }
        }
    // The old objects go back before the DCs are deleted, so source and mapped are no longer
    // selected when one is deleted and the other returned.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    return mapped;
}

// Icons loaded from icon groups: one image, already at the size that was asked for.
namespace {

// The best image of a group for a size: an exact size at the deepest colour, else the
// nearest size (a larger one before a smaller one of the same distance).
const PLATFORM_ICON_IMAGE* BestImage(const PLATFORM_ICON_GROUP_DATA& group, int cx, int cy) {
    const PLATFORM_ICON_IMAGE* best = nullptr;
    long bestScore = 0;
    for (int i = 0; i < group.count; ++i) {
        const PLATFORM_ICON_IMAGE& image = group.images[i];
        if (!image.argb || image.width <= 0 || image.height <= 0) continue;
        long dx = image.width - cx, dy = image.height - cy;
        // Doubling the distance and adding 1 for smaller images settles ties: for 32 wanted, 48
        // scores 32 per axis and 16 scores 33, so the larger one wins.
        long distance = (dx < 0 ? -dx * 2 + 1 : dx * 2) + (dy < 0 ? -dy * 2 + 1 : dy * 2);
        // The factor 64 exceeds usual colour depths, so depth decides only between images at the
        // same distance.
        long score = distance * 64 - image.bitsPixel;
        if (!best || score < bestScore) {
            best = &image;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

void PlatformRegisterIconGroup(const void* anchor, LPCWSTR name,
                               const PLATFORM_ICON_GROUP_DATA* data) {
    RegisterResource(ResourceKind::IconGroup, anchor, name, data);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if ((type != IMAGE_ICON && type != IMAGE_BITMAP) || cx < 0 || cy < 0) {
        SetLastError(87); // ERROR_INVALID_PARAMETER
        return nullptr;
    }
    if (type == IMAGE_BITMAP) {
        // A bitmap resource, stretched to the size asked for (0: its own).
        HBITMAP bitmap = LoadBitmapW(instance, name);
        // With both sizes zero the bitmap keeps its own size and needs no scaling.
        if (!bitmap || (cx == 0 && cy == 0)) return bitmap;
        QImage image = BitmapImage(bitmap);
        DeleteObject(bitmap);
        // A single zero keeps that dimension as it is; the aspect ratio is not preserved.
        image = image
                    .scaled(cx ? cx : image.width(), cy ? cy : image.height(),
                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
        // RGB32 rows are exactly width * 4 bytes, so the pixels can be passed on without row
        // padding.
        return CreateBitmap(image.width(), image.height(), 1, 32, image.constBits());
    }
    auto* group = static_cast<const PLATFORM_ICON_GROUP_DATA*>(
        FindResourceData(ResourceKind::IconGroup, instance, name));
    if (!group || group->count <= 0) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    // Zero dimensions are settled before the search: LR_DEFAULTSIZE takes the system icon size,
    // otherwise the first image of the group sets it.
    if (cx == 0 || cy == 0) {
        if (flags & LR_DEFAULTSIZE) {
            if (!cx) cx = GetSystemMetrics(SM_CXICON);
            if (!cy) cy = GetSystemMetrics(SM_CYICON);
        } else {
            if (!cx) cx = group->images[0].width;
            if (!cy) cy = group->images[0].height;
        }
    }
    const PLATFORM_ICON_IMAGE* image = BestImage(*group, cx, cy);
    if (!image) {
        SetLastError(1814);
        return nullptr;
    }
    // This QImage only wraps the registered pixels, which is why an exact match is copied below
    // rather than passed on as it is.
    QImage source(reinterpret_cast<const uchar*>(image->argb), image->width, image->height,
                  image->width * 4, QImage::Format_ARGB32);
    return NewIcon((image->width == cx && image->height == cy)
                       ? source.copy()
                       : source.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                   false);
}

// Builds two new bitmaps from the icon image, which the caller has to delete. The hotspot is
// reported as the centre.
BOOL GetIconInfo(HICON icon, PICONINFO info) {
    const QImage* loaded = IconImage(icon);
    if (!loaded || !info) {
        SetLastError(1402); // ERROR_INVALID_CURSOR_HANDLE
        return FALSE;
    }
    const QImage& image = *loaded;
    int w = image.width(), h = image.height();
    std::vector<uint32_t> colour(static_cast<size_t>(w) * h);
    // A width of 20 gives (35 / 16) * 2 = 4 bytes per row, a width of 16 gives 2.
    int stride = ((w + 15) / 16) * 2; // mask rows padded to 16 bits
    std::vector<uint8_t> mask(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            colour[static_cast<size_t>(y) * w + x] = row[x];
            // A set mask bit means transparent, and only fully transparent pixels get one; partial
            // alpha survives in the colour bitmap. The leftmost pixel is the highest bit, so x =
            // 10 sets 0x20 in the second byte.
            if (qAlpha(row[x]) == 0)
                mask[static_cast<size_t>(y) * stride + x / 8] |= 0x80 >> (x % 8);
        }
    }
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(w / 2);
    info->yHotspot = static_cast<DWORD>(h / 2);
    info->hbmColor = CreateBitmap(w, h, 1, 32, colour.data());
    info->hbmMask = CreateBitmap(w, h, 1, 1, mask.data());
    return TRUE;
}
