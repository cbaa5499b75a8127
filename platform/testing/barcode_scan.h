// Reading barcodes back in tests: a memory surface to draw on, and zbarimg over its pixels
// (or over an image file, such as a page that pdftoppm rendered).
#pragma once

#include "platform/testing/command.h"
#include "platform/win32.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <string>

namespace testing_support {

// A white 32-bit surface of w x h pixels with a memory context on it.
class DrawingSurface {
public:
    DrawingSurface(int w, int h) : w_(w), h_(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, w, h};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~DrawingSurface() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;
    HDC dc() const { return dc_; }
    // The pixels as drawn so far.
    QImage Image() const {
        GdiFlush();
        return QImage(static_cast<const uchar*>(bits_), w_, h_, w_ * 4, QImage::Format_RGB32)
            .copy();
    }

private:
    int w_, h_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// The symbols zbarimg finds in an image file, one "TYPE:data" line each; empty when none.
inline std::string ScanFile(const std::string& path) {
    std::string out;
    RunCommand("zbarimg -q '" + path + "' 2>/dev/null", &out);
    return out;
}

inline std::string ScanImage(const QImage& image) {
    QTemporaryDir dir;
    std::string path = QDir(dir.path()).filePath("scan.png").toStdString();
    image.save(QString::fromStdString(path));
    return ScanFile(path);
}

} // namespace testing_support
