// Image lists: pictures of one size with their transparency, drawn onto device contexts, and
// the one drag image of the process drawn over a window's picture.
#include "platform/win32/image_internal.h"
#include "platform/win32/user_internal.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <mutex>
#include <set>

namespace platform::user {

namespace {

// Images are pictures, not canvases: a side beyond this is a caller's mistake.
constexpr int kMaxSide = 4096;

// A list's handle is the address of this object. The functions that add images bring them to cx x
// cy in ARGB32 first, and the drawing code relies on that when it walks the pixels as QRgb.
struct ImageListObject {
    int cx = 0, cy = 0;
    UINT flags = 0;
    std::vector<QImage> images; // ARGB32, cx x cy
    COLORREF bk = CLR_NONE;
};

// Guards liveLists and the contents of the lists in it.
std::recursive_mutex listMutex;
std::set<ImageListObject*> liveLists;

// Looks the address up in liveLists before anyone dereferences it, so a null or destroyed handle
// gives null. The caller holds listMutex for the lookup and for as long as it uses the result,
// because ImageList_Destroy deletes the object under the same lock.
ImageListObject* Live(HIMAGELIST list) {
    auto* p = reinterpret_cast<ImageListObject*>(list);
    return liveLists.count(p) ? p : nullptr;
}

// Cuts a bitmap into images of the list's size, side by side; at least one.
std::vector<QImage> Cut(const ImageListObject& l, const QImage& strip) {
    std::vector<QImage> out;
    // Whole images only: a strip 70 wide with cx 16 gives 4 images and drops the last 6 columns,
    // while one 10 wide still gives 1. The division is sound because ImageList_Create refuses a cx
    // below 1.
    int n = std::max(1, strip.width() / l.cx);
    for (int i = 0; i < n; ++i) {
        QImage piece(l.cx, l.cy, QImage::Format_ARGB32);
        // Where the strip is smaller than the piece, the uncovered part stays transparent.
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), strip, QRect(i * l.cx, 0, l.cx, l.cy));
        p.end();
        out.push_back(piece);
    }
    return out;
}

// Takes images already cut or scaled to the list's size. The answer is the index of the first one
// added: 3 when two images join a list of three.
int Append(ImageListObject* l, std::vector<QImage> images) {
    int first = static_cast<int>(l->images.size());
    for (QImage& image : images)
        l->images.push_back(std::move(image));
    return first;
}

// A colour mixed into the image: amount parts of 256.
void Blend(QImage& image, COLORREF colour, int amount) {
    QRgb c = gdi::ToQColor(colour).rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = row[x];
            // Adding 128 before the shift rounds to nearest: 255 mixed with 0 at amount 128 is
            // (32640 + 128) >> 8 = 128. The alpha is left alone, so transparent pixels stay
            // transparent.
            auto mix = [&](int a, int b) { return (a * (256 - amount) + b * amount + 128) >> 8; };
            row[x] = qRgba(mix(qRed(p), qRed(c)), mix(qGreen(p), qGreen(c)),
                           mix(qBlue(p), qBlue(c)), qAlpha(p));
        }
    }
}

// The drag image of the process.
struct Drag {
    bool active = false;
    QImage image;
    QPoint hotspot;
    // Looked up again with Find before each use, since the window may go away during the drag.
    HWND lock = nullptr;
    QPoint pos;
    bool shown = false;
    QImage saved; // what the image covers in the window's picture
    QRect savedRect;
    // Over a control, whose Qt widget covers the window's picture, the image shows in a
    // label raised above the control.
    QPointer<QLabel> overlay;
};
Drag drag;

// Does nothing for a window that is not a control with a widget. The label is built once per
// control; later moves only change its geometry.
void ShowOverlay(QRect where) {
    Wnd* w = Find(drag.lock);
    if (!w || !w->control || !w->widget) return;
    if (!drag.overlay || drag.overlay->parentWidget() != w->widget) {
        delete drag.overlay;
        drag.overlay = new QLabel(w->widget);
        // Lets the mouse reach the control under the label.
        drag.overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        drag.overlay->setAttribute(Qt::WA_TranslucentBackground);
        QImage faded(drag.image.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(0.75);
        p.drawImage(0, 0, drag.image);
        p.end();
        drag.overlay->setPixmap(QPixmap::fromImage(faded));
    }
    drag.overlay->setGeometry(where);
    drag.overlay->raise();
    drag.overlay->show();
}

// Puts the saved pixels back into the window that drag.lock names, so callers must run it before
// they change lock or the saved state. A second call does nothing.
void HideDrag() {
    if (!drag.shown) return;
    drag.shown = false;
    if (drag.overlay) drag.overlay->hide();
    QImage* picture = Find(drag.lock) ? WindowImage(drag.lock) : nullptr;
    if (!picture || drag.savedRect.isEmpty()) return;
    gdi::ReleasePainters(picture);
    QPainter p(picture);
    // Source mode overwrites the drag image with the saved pixels instead of blending them over
    // it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(drag.savedRect.topLeft(), drag.saved);
    p.end();
    WindowImageDrawn(drag.lock);
}

// Needs an active drag, a locked window with a picture, and no image showing; otherwise it leaves
// everything as it is.
void ShowDrag() {
    if (drag.shown || !drag.active || !drag.lock) return;
    QImage* picture = Find(drag.lock) ? WindowImage(drag.lock) : nullptr;
    if (!picture) return;
    // Set before the early return below, so that HideDrag still hides the label when the image
    // lies wholly outside the picture.
    drag.shown = true;
    // The hot spot sits on the drag position: position (100, 80) with hot spot (10, 5) puts the
    // top left corner at (90, 75).
    QRect where(drag.pos - drag.hotspot, drag.image.size());
    ShowOverlay(where);
    drag.savedRect = where.intersected(picture->rect());
    if (drag.savedRect.isEmpty()) return;
    gdi::ReleasePainters(picture);
    // Must be copied before the image is drawn, or HideDrag would restore the drag image itself.
    drag.saved = picture->copy(drag.savedRect);
    QPainter p(picture);
    p.setOpacity(0.75); // the picture below shows through, as with the original's drag image
    p.drawImage(where.topLeft(), drag.image);
    p.end();
    WindowImageDrawn(drag.lock);
}

} // namespace

} // namespace platform::user

using namespace platform::user;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto l = std::make_unique<ImageListObject>();
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    liveLists.insert(l.get());
    // From here liveLists is the only record of the object, and ImageList_Destroy frees it.
    return reinterpret_cast<HIMAGELIST>(l.release());
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    if (!l) return FALSE;
    liveLists.erase(l);
    delete l;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    if (!l || !cx || !cy) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    QImage strip = BitmapImage(image);
    if (!l || strip.isNull()) return -1;
    if (mask && (l->flags & ILC_MASK)) {
        QImage m = BitmapImage(mask);
        // Only the area both bitmaps share is masked; strip pixels beyond the mask stay opaque.
        for (int y = 0; y < std::min(strip.height(), m.height()); ++y) {
            auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
            auto* bits = reinterpret_cast<const QRgb*>(m.constScanLine(y));
            for (int x = 0; x < std::min(strip.width(), m.width()); ++x)
                if (qGray(bits[x]) >= 128) row[x] = 0; // a set bit: transparent
        }
    }
    return Append(l, Cut(*l, strip));
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    QImage strip = BitmapImage(image);
    if (!l || strip.isNull()) return -1;
    if (l->flags & ILC_MASK) {
        // Strip pixels are opaque, so the key carries full alpha and whole pixels can be compared.
        // Only exact matches become transparent.
        QRgb key = gdi::ToQColor(mask).rgb() | 0xFF000000u;
        for (int y = 0; y < strip.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < strip.width(); ++x)
                if (row[x] == key) row[x] = 0;
        }
    }
    return Append(l, Cut(*l, strip));
}

int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    const QImage* picture = IconImage(icon);
    // -1 passes the range check because it means append; the index equal to the image count is
    // refused.
    if (!l || !picture || i < -1 || i >= static_cast<int>(l->images.size())) return -1;
    QImage image =
        picture->size() == QSize(l->cx, l->cy)
            ? *picture
            : picture->scaled(l->cx, l->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (i == -1) return Append(l, {image});
    l->images[static_cast<size_t>(i)] = image;
    return i;
}

// Later images move down by one: after removing image 1 of four, the old 2 and 3 are 1 and 2.
BOOL ImageList_Remove(HIMAGELIST list, int i) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    if (!l || i < -1 || i >= static_cast<int>(l->images.size())) return FALSE;
    if (i == -1)
        l->images.clear();
    else
        l->images.erase(l->images.begin() + i);
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    if (!l) return CLR_NONE;
    // Answers the previous colour, which is CLR_NONE for a list that never had one set.
    return std::exchange(l->bk, color);
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    return l ? l->bk : CLR_NONE;
}

HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(list);
    if (!l || i < 0 || i >= static_cast<int>(l->images.size())) return nullptr;
    return NewIcon(l->images[static_cast<size_t>(i)], false);
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC hdc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, i, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_DrawEx(HIMAGELIST list, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style) {
    QImage image;
    COLORREF listBk;
    {
        // The lock covers only the lookup and the copy. Drawing then works on its own QImage, so
        // the pixel changes below never reach the list.
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        ImageListObject* l = Live(list);
        if (!l || i < 0 || i >= static_cast<int>(l->images.size())) return FALSE;
        image = l->images[static_cast<size_t>(i)];
        listBk = l->bk;
    }
    // dx and dy take the part of the image from its top left corner.
    if (dx > 0 || dy > 0)
        image = image.copy(0, 0, dx > 0 ? dx : image.width(), dy > 0 ? dy : image.height());
    // The mask picture is opaque throughout, black or white, so no background is filled for it. It
    // also takes precedence over the blend styles.
    if (style & ILD_MASK) {
        for (int row = 0; row < image.height(); ++row) {
            auto* px = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int col = 0; col < image.width(); ++col)
                px[col] = qAlpha(px[col]) ? 0xFF000000u : 0xFFFFFFFFu;
        }
    } else if (style & (ILD_BLEND25 | ILD_BLEND50)) {
        // With both blend flags set, ILD_BLEND50 wins. The amounts 128 and 64 are a half and a
        // quarter of 256.
        Blend(image, fg == CLR_DEFAULT || fg == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : fg,
              (style & ILD_BLEND50) ? 128 : 64);
    }
    // Resolved before the test below, because the list's own colour may be CLR_NONE, which means
    // no fill.
    if (bk == CLR_DEFAULT) bk = listBk;
    if (bk != CLR_NONE && !(style & (ILD_TRANSPARENT | ILD_MASK))) {
        HBRUSH brush = CreateSolidBrush(bk);
        RECT r{x, y, x + image.width(), y + image.height()};
        FillRect(hdc, &r, brush);
        DeleteObject(brush);
    }
    return DrawPicture(hdc, x, y, image.width(), image.height(), image);
}

BOOL ImageList_BeginDrag(HIMAGELIST track, int i, int dxHotspot, int dyHotspot) {
    std::lock_guard<std::recursive_mutex> lock(listMutex);
    ImageListObject* l = Live(track);
    if (!l || i < 0 || i >= static_cast<int>(l->images.size()) || drag.active) return FALSE;
    drag = Drag{};
    drag.active = true;
    // The drag keeps its own picture, so the list may be changed or destroyed while the drag runs.
    drag.image = l->images[static_cast<size_t>(i)];
    drag.hotspot = QPoint(dxHotspot, dyHotspot);
    return TRUE;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
    if (!drag.active) return FALSE;
    // Hidden while drag.lock still names the previous window, so that window gets its pixels back.
    // The answer is TRUE even if the new window has no picture to draw on.
    HideDrag();
    drag.lock = lock;
    drag.pos = QPoint(x, y);
    ShowDrag();
    return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
    if (!drag.active) return FALSE;
    // Remembered because HideDrag clears the flag. A hidden drag only takes the new position and
    // appears there when it is next shown.
    bool shown = drag.shown;
    HideDrag();
    drag.pos = QPoint(x, y);
    if (shown) ShowDrag();
    return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
    if (!drag.active) return FALSE;
    if (show)
        ShowDrag();
    else
        HideDrag();
    return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
    if (!drag.active) return FALSE;
    // Hides before the lock is cleared, for the same reason as in ImageList_DragEnter. The drag
    // stays active and can enter another window.
    HideDrag();
    drag.lock = nullptr;
    return TRUE;
}

// Harmless without a drag. The order matters: the window's pixels go back first, then the label is
// deleted, and only then is the state that both steps need reset.
void ImageList_EndDrag() {
    HideDrag();
    delete drag.overlay;
    drag = Drag{};
}
