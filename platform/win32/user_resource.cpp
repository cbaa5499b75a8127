// Resources that a module declares in its own source (dialog templates, bitmaps), found
// by the module that declares them and their id or name.
#include "platform/win32/user_internal.h"

#include <dlfcn.h>

namespace platform::user {

namespace {

struct Key {
    ResourceKind kind;
    const void* module;
    std::u16string name;
    auto operator<=>(const Key&) const = default;
};

std::mutex mutex;
std::map<Key, const void*> table;

std::u16string NameKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name))
        return u"#" + QString::number(reinterpret_cast<ULONG_PTR>(name)).toStdU16String();
    return QString::fromUtf16(name).toCaseFolded().toStdU16String();
}

// The module handle of an address: the base it is mapped at.
const void* ModuleOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fbase) return info.dli_fbase;
    return nullptr;
}

} // namespace

void RegisterResource(ResourceKind kind, const void* anchor, LPCWSTR name, const void* data) {
    if (!name || !data) return;
    std::lock_guard<std::mutex> lock(mutex);
    table[Key{kind, ModuleOf(anchor), NameKey(name)}] = data;
}

const void* FindResourceData(ResourceKind kind, HINSTANCE instance, LPCWSTR name) {
    if (!name) return nullptr;
    std::u16string key = NameKey(name);
    std::lock_guard<std::mutex> lock(mutex);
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
    if (!data || !data->bits || (data->bitsPixel != 1 && data->bitsPixel != 32)) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    return CreateBitmap(data->width, data->height, 1, static_cast<UINT>(data->bitsPixel),
                        data->bits);
}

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
    HBITMAP mapped = CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, mapped);
    SetTextColor(to, RGB(0, 0, 0));
    SetBkColor(to, RGB(255, 255, 255));
    BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) {
            COLORREF c = GetPixel(to, x, y);
            for (int i = 0; i < numMaps; ++i)
                if (colorMap[i].from == c) {
                    SetPixel(to, x, y, colorMap[i].to);
                    break;
                }
        }
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    return mapped;
}
