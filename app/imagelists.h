// The image lists of the main window's menus and toolbars. Their pictures are not kept
// with the window: they are read at run time from the icon library Iconbank, whose
// GetIcon hands out the picture of each command number at any size (its placeholder for
// numbers it lacks, so list indexes always match command numbers). Disabled pictures
// are drawn in sixteen tones from the button shadow to the button highlight, combined
// with what lies below so that their light parts leave the background as it is.
#pragma once

#include "platform/win32.h"

#include <QString>

#include <stdexcept>

// Raised when the system cannot make an image list.
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An image list that loads its images from an icon library.
class TKTBImageList {
public:
    // The images' size; the list stays empty until icons are loaded.
    explicit TKTBImageList(int width = 16, int height = 16);
    virtual ~TKTBImageList();
    TKTBImageList(const TKTBImageList&) = delete;
    TKTBImageList& operator=(const TKTBImageList&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    HIMAGELIST Handle() const { return handle_; }
    // The number of images (0 without a handle).
    int Count() const;

    // The icon library's file name or path, and how many icons (numbers 0 to n - 1) are
    // read from it. A change reloads the icons while LoadIcons is on.
    const QString& IconDllName() const { return iconDllName_; }
    void SetIconDllName(const QString& name);
    int IconCount() const { return iconCount_; }
    void SetIconCount(int count);
    bool LoadIcons() const { return loadIcons_; }
    void SetLoadIcons(bool load);
    // Loads the icons when there is a library and a count; otherwise empties the list.
    bool ReloadIcons();

    // Draw disabled images as the plain list does (blended) instead of in tones.
    bool DrawDisabledAsMono = false;
    // Images whose index is at least DocumIconsOffset come from this list of document
    // icons (when set), at that index less the offset.
    TKTBImageList* ImgListDocumIcons16 = nullptr;
    int DocumIconsOffset = 0x7FFFFFFC;
    // Growth hint of the system list.
    int AllocBy = 4;

    // Empties the list: loads the library, reads the icons, frees the library. False
    // when the library cannot be loaded.
    virtual bool LoadFromIconDll();
    // Drops the handle and makes an empty system list of the list's size; raises
    // EInvalidOperation ("Invalid ImageList") when none can be made.
    virtual bool RecreateHandle();

    // Draws image index at (x, y): enabled as it is, disabled in the tones.
    void Draw(HDC dc, int x, int y, int index, bool enabled) const;

protected:
    // Reads the icons from a loaded library into a fresh list.
    void ReadIcons(HMODULE library);
    void DropHandle();

private:
    void DrawDisabled(HDC dc, int x, int y, int index) const;

    int width_, height_;
    HIMAGELIST handle_ = nullptr;
    QString iconDllName_;
    int iconCount_ = 0;
    bool loadIcons_ = false;
    // The work picture of disabled drawing, made on first use.
    mutable HDC workDc_ = nullptr;
    mutable HBITMAP workBitmap_ = nullptr;
    mutable HGDIOBJ workPrevious_ = nullptr;
    mutable DWORD* workPixels_ = nullptr;
};

// The program's image lists: the icon library is looked for beside the program, in the
// designer edition's installation and beside the core.
class TXMLImageList : public TKTBImageList {
public:
    using TKTBImageList::TKTBImageList;

    // Turns the library's bare name into the path of the first place that has it: the
    // program's folder, the designer's installation folder of its current version, the
    // core's folder; the last candidate when none has it.
    void LocateIconDll();
    // Loads only a library that is there.
    bool LoadFromIconDll() override;
    // Whether the library the list names is there.
    bool IconDllExists() const;
};

// The library file a library name stands for on this system ("Iconbank.dll" is
// "libiconbank.so"); other names as they are.
QString IconLibraryFileName(const QString& name);

// At the main window's activation: when the list's icon library is not there, the
// "sCannotFindDll" box names it. Answers whether it is there.
bool CheckIconDll(HWND owner, const TXMLImageList& list);
