#include "toolbaricons.h"

#include "imagelists.h"

#include <QImage>
#include <QPixmap>

namespace {

// A drawing surface of the list's size over a fill colour, read back as an image.
class Surface {
public:
    Surface(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels_ = static_cast<DWORD*>(bits);
        dc_ = CreateCompatibleDC(nullptr);
        if (bitmap_) previous_ = SelectObject(dc_, bitmap_);
    }
    ~Surface() {
        if (previous_) SelectObject(dc_, previous_);
        if (dc_) DeleteDC(dc_);
        if (bitmap_) DeleteObject(bitmap_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool Usable() const { return bitmap_ && dc_ && pixels_; }
    HDC Dc() const { return dc_; }
    void Fill(DWORD rop) { PatBlt(dc_, 0, 0, width_, height_, rop); }
    // The pixels as drawn (0x00RRGGBB); selecting the bitmap again takes up what was
    // written into its rows.
    QImage Pixels() {
        SelectObject(dc_, previous_);
        SelectObject(dc_, bitmap_);
        QImage image(width_, height_, QImage::Format_RGB32);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                image.setPixel(x, y, pixels_[y * width_ + x] & 0xFFFFFF);
        return image;
    }

private:
    int width_, height_;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    DWORD* pixels_ = nullptr;
};

// The enabled picture with its transparency: drawn once over white and once over black,
// a pixel's alpha is what the two backgrounds leave of the difference between them.
QPixmap EnabledPicture(const TKTBImageList& list, int index) {
    Surface white(list.Width(), list.Height()), black(list.Width(), list.Height());
    if (!white.Usable() || !black.Usable()) return {};
    white.Fill(WHITENESS);
    black.Fill(BLACKNESS);
    list.Draw(white.Dc(), 0, 0, index, true);
    list.Draw(black.Dc(), 0, 0, index, true);
    const QImage overWhite = white.Pixels(), overBlack = black.Pixels();
    QImage picture(list.Width(), list.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb w = overWhite.pixel(x, y), b = overBlack.pixel(x, y);
            const int alpha = 255 - (qGreen(w) - qGreen(b));
            if (alpha <= 0) {
                picture.setPixel(x, y, 0);
                continue;
            }
            // Over black the colour is premultiplied by alpha: undo that.
            auto channel = [alpha](int v) { return qMin(255, v * 255 / alpha); };
            picture.setPixel(x, y,
                             qRgba(channel(qRed(b)), channel(qGreen(b)), channel(qBlue(b)), alpha));
        }
    return QPixmap::fromImage(picture);
}

// The disabled picture: the list's tones over white, white left transparent.
QPixmap DisabledPicture(const TKTBImageList& list, int index) {
    Surface surface(list.Width(), list.Height());
    if (!surface.Usable()) return {};
    surface.Fill(WHITENESS);
    list.Draw(surface.Dc(), 0, 0, index, false);
    const QImage drawn = surface.Pixels();
    QImage picture(list.Width(), list.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = drawn.pixel(x, y);
            picture.setPixel(x, y, (p & 0xFFFFFF) == 0xFFFFFF ? 0 : (p | 0xFF000000u));
        }
    return QPixmap::fromImage(picture);
}

} // namespace

QPixmap ImageListPicture(const TKTBImageList& list, int index) {
    if (!list.Handle() || index < 0 || index >= list.Count()) return {};
    return EnabledPicture(list, index);
}

void AddImageListPictures(QIcon& icon, const TKTBImageList& list, int index) {
    if (!list.Handle() || index < 0 || index >= list.Count()) return;
    icon.addPixmap(EnabledPicture(list, index), QIcon::Normal);
    icon.addPixmap(DisabledPicture(list, index), QIcon::Disabled);
}

QIcon ImageListIcon(const TKTBImageList& small, const TKTBImageList& large, int index) {
    QIcon icon;
    AddImageListPictures(icon, small, index);
    AddImageListPictures(icon, large, index);
    return icon;
}
