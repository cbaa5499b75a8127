// The image lists of the main window's menus and toolbars, read from the icon library.
#include "imagelists.h"

#include "corecheck.h"
#include "registrykeys.h"
#include "uistrings.h"
#include "utilities.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

using GetIconProc = HICON(WINAPI*)(int index, int cx, int cy);
using FreeIconProc = BOOL(WINAPI*)(HICON icon);

// Tones are numbered 0 to 15; dividing by kTones - 1 puts the last one exactly on the highlight.
constexpr int kTones = 16;

// The library is unloaded at the end of the scope that loaded it, so ReadIcons must have copied
// the pictures and finished with the library's functions by then.
struct LibraryReleaser {
    void operator()(HINSTANCE__* library) const { FreeLibrary(library); }
};
using LibraryHandle = std::unique_ptr<HINSTANCE__, LibraryReleaser>;

// The sixteen tones from the button shadow to the button highlight, both included, so
// that the light parts of a picture come out as the highlight itself.
std::vector<COLORREF> DisabledTones() {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The product is formed before the integer division. From 160 to 255, tone 1 is 160 + 95 / 15
    // = 166 and tone 15 is 255; dividing first would give steps of 6 and end at 250.
    const auto tone = [](int from, int to, int j) { return from + j * (to - from) / (kTones - 1); };
    std::vector<COLORREF> tones;
    for (int j = 0; j < kTones; ++j)
        tones.push_back(RGB(tone(GetRValue(shadow), GetRValue(light), j),
                            tone(GetGValue(shadow), GetGValue(light), j),
                            tone(GetBValue(shadow), GetBValue(light), j)));
    return tones;
}

// The tone nearest to a pixel (0x00RRGGBB), as a pixel.
DWORD NearestTone(DWORD pixel, const std::vector<COLORREF>& tones) {
    // A pixel has red in the high byte and a COLORREF has it in the low one, so the channels are
    // compared one by one.
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    int best = 0, bestDistance = INT_MAX;
    for (int j = 0; j < kTones; ++j) {
        const int dr = r - GetRValue(tones[j]), dg = g - GetGValue(tones[j]),
                  db = b - GetBValue(tones[j]);
        const int distance = dr * dr + dg * dg + db * db;
        // On equal distance the earlier tone stays, the one nearer the shadow.
        if (distance < bestDistance) {
            best = j;
            bestDistance = distance;
        }
    }
    const COLORREF c = tones[best];
    // The top byte is filled so that the AND in DrawDisabled clears no bits there.
    return 0xFF000000u | (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
}

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

QString IconLibraryFileName(const QString& name) {
    // Without a slash lastIndexOf gives -1, so the file part starts at 0.
    const qsizetype slash = name.lastIndexOf(u'/') + 1;
    const QString file = name.mid(slash);
    // "icons/Tools.DLL" becomes "icons/libtools.so"; the folder keeps its case. A name without
    // ".dll" is returned unchanged, so converting twice does no harm, and that happens:
    // LocateIconDll stores a converted name that loading converts again.
    if (!file.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive)) return name;
    return name.left(slash) + QStringLiteral("lib") + file.chopped(4).toLower() +
           QStringLiteral(".so");
}

TKTBImageList::TKTBImageList(int width, int height) : width_(width), height_(height) {}

TKTBImageList::~TKTBImageList() {
    DropHandle();
    if (workDc_) {
        // A bitmap cannot be deleted while selected into a device context, so the previous one
        // goes back first.
        SelectObject(workDc_, workPrevious_);
        DeleteDC(workDc_);
    }
    if (workBitmap_) DeleteObject(workBitmap_);
}

int TKTBImageList::Count() const {
    return handle_ ? ImageList_GetImageCount(handle_) : 0;
}

void TKTBImageList::SetIconDllName(const QString& name) {
    if (name == iconDllName_) return;
    iconDllName_ = name;
    if (loadIcons_) ReloadIcons();
}

void TKTBImageList::SetIconCount(int count) {
    if (count == iconCount_) return;
    iconCount_ = count;
    if (loadIcons_) ReloadIcons();
}

// Turning loading on reads the icons again even when it was on already, unlike the two setters
// above, which ignore an unchanged value.
void TKTBImageList::SetLoadIcons(bool load) {
    loadIcons_ = load;
    if (load) ReloadIcons();
}

bool TKTBImageList::ReloadIcons() {
    if (iconCount_ > 0 && !iconDllName_.isEmpty()) return LoadFromIconDll();
    // Without a count or a library name the old images go too, so the list never shows pictures of
    // an earlier setting.
    DropHandle();
    return false;
}

void TKTBImageList::DropHandle() {
    if (handle_) ImageList_Destroy(handle_);
    handle_ = nullptr;
}

bool TKTBImageList::RecreateHandle() {
    // The old list is destroyed first, so after the exception the handle is null and Count gives
    // 0.
    DropHandle();
    handle_ = ImageList_Create(width_, height_, ILC_COLOR32 | ILC_MASK, AllocBy, AllocBy);
    if (!handle_) throw EInvalidOperation("Invalid ImageList");
    return true;
}

bool TKTBImageList::LoadFromIconDll() {
    const std::u16string name = IconLibraryFileName(iconDllName_).toStdU16String();
    LibraryHandle library(LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    // The existing images survive a library that cannot be loaded, because the list is recreated
    // only in ReadIcons.
    if (!library) return false;
    ReadIcons(library.get());
    return true;
}

void TKTBImageList::ReadIcons(HMODULE library) {
    RecreateHandle();
    const auto getIcon = reinterpret_cast<GetIconProc>(GetProcAddress(library, "GetIcon"));
    const auto freeIcon = reinterpret_cast<FreeIconProc>(GetProcAddress(library, "FreeIcon"));
    // A library without GetIcon leaves a valid but empty list.
    if (!getIcon) return;
    for (int i = 0; i < iconCount_; ++i) {
        HICON icon = getIcon(i, width_, height_);
        // Index -1 appends. The list keeps its own copy, so the icon goes straight back to the
        // library that made it.
        if (icon && ImageList_ReplaceIcon(handle_, -1, icon) >= 0) {
            if (freeIcon) freeIcon(icon);
            continue;
        }
        if (icon && freeIcon) freeIcon(icon);
        // A picture the library could not give still takes its place, blank, so that
        // the images after it keep their command numbers.
        const std::vector<BYTE> transparent(size_t((width_ + 15) / 16 * 2) * height_, 0xFF);
        HBITMAP image = CreateBitmap(width_, height_, 1, 32, nullptr);
        // Set mask bits mean transparent, so the image's unset colours do not show. Mask rows are
        // padded to 16 bits: a width of 16 takes 2 bytes a row, a width of 24 takes 4.
        HBITMAP mask = CreateBitmap(width_, height_, 1, 1, transparent.data());
        ImageList_Add(handle_, image, mask);
        // ImageList_Add copies both bitmaps, so they are still ours to delete.
        DeleteObject(image);
        DeleteObject(mask);
    }
}

void TKTBImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const {
    // Numbers from DocumIconsOffset on belong to the document icon list, so offset + 3 is its
    // image 3. They are drawn the same whether enabled or not, and never looked up in this list.
    if (ImgListDocumIcons16 && index >= DocumIconsOffset) {
        if (HICON icon = ImageList_GetIcon(ImgListDocumIcons16->Handle(), index - DocumIconsOffset,
                                           ILD_NORMAL)) {
            DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
            // ImageList_GetIcon makes a new icon that the caller has to destroy.
            DestroyIcon(icon);
        }
        return;
    }
    if (!handle_ || index < 0 || index >= Count()) return;
    if (enabled) {
        ImageList_Draw(handle_, index, dc, x, y, ILD_NORMAL);
    } else if (DrawDisabledAsMono) {
        ImageList_DrawEx(handle_, index, dc, x, y, 0, 0, CLR_NONE, GetSysColor(COLOR_BTNSHADOW),
                         ILD_BLEND50);
    } else {
        DrawDisabled(dc, x, y, index);
    }
}

void TKTBImageList::DrawDisabled(HDC dc, int x, int y, int index) const {
    // The work picture is made on the first disabled draw and kept for later ones; the destructor
    // frees it.
    if (!workDc_) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_; // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        workBitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Nothing is drawn on failure, and the next call tries again because workDc_ is still
        // null.
        if (!workBitmap_) return;
        workPixels_ = static_cast<DWORD*>(bits);
        workDc_ = CreateCompatibleDC(nullptr);
        workPrevious_ = SelectObject(workDc_, workBitmap_);
    }
    // White below the picture, the picture's colours moved to the nearest tone, then
    // combined with AND: white leaves the background as it is.
    PatBlt(workDc_, 0, 0, width_, height_, WHITENESS);
    ImageList_DrawEx(handle_, index, workDc_, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
    // The tones are computed for each draw, so changed system colours take effect at the next one.
    const std::vector<COLORREF> tones = DisabledTones();
    // Rows of 32-bit pixels have no padding, so one index runs through the picture: at a width of
    // 16, column 3 of row 2 is pixel 35.
    for (int i = 0; i < width_ * height_; ++i)
        workPixels_[i] = NearestTone(workPixels_[i] & 0xFFFFFF, tones);
    // Selected again, the work picture takes up the pixels written into its rows.
    SelectObject(workDc_, workPrevious_);
    SelectObject(workDc_, workBitmap_);
    BitBlt(dc, x, y, width_, height_, workDc_, 0, 0, SRCAND);
}

// Looks in the program's folder, then the designer's, then the core server's, and stops at the
// first file found. If none has it, the last path tried is still stored, and CheckIconDll can name
// it in its message.
void TXMLImageList::LocateIconDll() {
    const QString file = IconLibraryFileName(IconDllName()).section(u'/', -1);
    QString candidate = GetProgramFolder() + file;
    if (!FileExists(candidate)) {
        const QString designer = GetProductDir(false, true);
        if (!designer.isEmpty()) candidate = designer + file;
    }
    if (!FileExists(candidate)) {
        const QString core = GetCoreServerPath();
        // QFileInfo::path gives the folder without a closing slash, so one is added here; the
        // other two folders are joined as they come.
        if (!core.isEmpty()) candidate = QFileInfo(core).path() + u'/' + file;
    }
    SetIconDllName(candidate);
}

bool TXMLImageList::IconDllExists() const {
    return FileExists(IconLibraryFileName(IconDllName()));
}

bool TXMLImageList::LoadFromIconDll() {
    // A missing file is answered before the loader is asked, and the images already in the list
    // stay.
    if (!IconDllExists()) return false;
    const std::u16string name = IconLibraryFileName(IconDllName()).toStdU16String();
    LibraryHandle library(LoadLibraryW(name.c_str()));
    if (!library) return false;
    ReadIcons(library.get());
    return true;
}

// Checks only that the file is there and loads nothing; the message appears only when the file is
// missing.
bool CheckIconDll(HWND owner, const TXMLImageList& list) {
    if (list.IconDllExists()) return true;
    ShowCannotFindDll(owner, GetLangString(QStringLiteral("sAppTitlePennet")),
                      IconLibraryFileName(list.IconDllName()));
    return false;
}
