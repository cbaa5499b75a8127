// Icons: the icon objects of the layer, LoadIconW (module icon groups and the system icons),
// DrawIconEx, DestroyIcon; and the picture drawing that image lists and picture controls share.
#include "platform/win32/image_internal.h"
#include "platform/win32/user_internal.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>

#include <map>
#include <mutex>
#include <set>

namespace platform::user {

namespace {

// Keeps icons as heap objects with an ARGB32 picture and hands out their addresses as HICON
// handles. A handle is looked up in the set of live objects under a mutex before it is
// dereferenced, so an unknown one yields null. Icons enter the set through NewIcon and leave it
// through DestroyLoadedIcon, which spares shared ones. LoadIconW caches shared icons by module and
// name, while DrawIconEx copies an icon's picture, adjusts it and hands it to DrawPicture for
// painting.
struct IconObject {
    QImage image;
    bool shared = false;
};

std::mutex iconMutex;
std::set<IconObject*> liveIcons;

// The caller must hold iconMutex. The address is only compared with the set's entries, not read,
// so a handle that is no icon gives null.
IconObject* Live(HICON icon) {
    auto* p = reinterpret_cast<IconObject*>(icon);
    return liveIcons.count(p) ? p : nullptr;
}

// The system icons, from the style's standard pictures.
QImage SystemIcon(ULONG_PTR id, int size) {
    QStyle::StandardPixmap which;
    switch (id) {
    case 32513: // IDI_HAND
        which = QStyle::SP_MessageBoxCritical;
        break;
    case 32514: // IDI_QUESTION
        which = QStyle::SP_MessageBoxQuestion;
        break;
    case 32515: // IDI_EXCLAMATION
        which = QStyle::SP_MessageBoxWarning;
        break;
    case 32516: // IDI_ASTERISK
        which = QStyle::SP_MessageBoxInformation;
        break;
    case 32517: // IDI_WINLOGO
        which = QStyle::SP_ComputerIcon;
        break;
    case 32518: // IDI_SHIELD
        which = QStyle::SP_VistaShield;
        break;
    case 32512: // IDI_APPLICATION
        which = QStyle::SP_DesktopIcon;
        break;
    default:
        return QImage();
    }
    QImage image;
    // Without a QApplication there is no style to ask; the image then stays null and the badge
    // below stands in.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        image = app->style()->standardIcon(which).pixmap(size, size).toImage();
    // QIcon may deliver a smaller pixmap than requested, so the size is checked as well as the
    // null case.
    if (image.isNull() || image.size() != QSize(size, size)) {
        // A style without the picture: a plain round badge, so the icon is never empty.
        QImage badge(size, size, QImage::Format_ARGB32);
        badge.fill(Qt::transparent);
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(id == 32513 ? 0xC00000 : id == 32515 ? 0xE0A000 : 0x2060C0));
        p.setPen(Qt::NoPen);
        // The one-pixel inset leaves room for the smoothed edge: size 32 gives a 30 by 30 circle.
        p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        // A picture of the wrong size is stretched over the badge.
        if (!image.isNull()) p.drawImage(QRect(0, 0, size, size), image);
        image = badge;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

HICON NewIcon(QImage image, bool shared) {
    auto icon = std::make_unique<IconObject>();
    // DrawIconEx reads the scan lines as QRgb values, which relies on this format.
    icon->image = image.convertToFormat(QImage::Format_ARGB32);
    icon->shared = shared;
    std::lock_guard<std::mutex> lock(iconMutex);
    // Inserted before release, so the unique_ptr still frees the object if the insertion throws.
    liveIcons.insert(icon.get());
    return reinterpret_cast<HICON>(icon.release());
}

// The lock covers only the lookup. The pointer refers into the icon object and must not be used
// after the icon is destroyed.
const QImage* IconImage(HICON icon) {
    std::lock_guard<std::mutex> lock(iconMutex);
    IconObject* p = Live(icon);
    return p ? &p->image : nullptr;
}

// False means the handle is unknown; a shared icon gives true but stays alive.
bool DestroyLoadedIcon(HICON icon) {
    std::lock_guard<std::mutex> lock(iconMutex);
    IconObject* p = Live(icon);
    if (!p) return false;
    if (!p->shared) {
        liveIcons.erase(p);
        delete p;
    }
    return true;
}

QImage BitmapImage(HBITMAP bitmap) {
    auto* b = gdi::LookupAs<gdi::Bitmap>(bitmap, gdi::Kind::Bitmap);
    if (!b) return QImage();
    // The bitmap's DIB is synced into its image first, so the copy below is taken from current
    // pixels.
    b->SyncFromDib();
    QImage image = b->image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return image;
}

// An empty picture or a zero extent counts as success with nothing drawn; only an unknown DC
// fails.
BOOL DrawPicture(HDC hdc, int x, int y, int cx, int cy, const QImage& picture) {
    gdi::DC* dc = gdi::GetDCObject(hdc);
    if (!dc) return FALSE;
    if (picture.isNull() || cx == 0 || cy == 0) return TRUE;
    QRect target = dc->RectToDevice(x, y, x + cx, y + cy);
    if (QPainter* p = gdi::Prepare(dc, false)) {
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Smoothing is used only when the picture is really scaled, so a 1:1 copy keeps its exact
        // pixels.
        p->setRenderHint(QPainter::SmoothPixmapTransform, target.size() != picture.size());
        p->drawImage(target, picture);
        dc->Touched();
    }
    return TRUE;
}

} // namespace platform::user

using namespace platform::user;

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // One shared icon per module and name, made on first use.
    static std::mutex mutex;
    static std::map<std::pair<HINSTANCE, std::u16string>, HICON> cache;
    // Ids and names share one key space: id 101 becomes "#101", and names are case-folded so that
    // "Main" and "MAIN" find the same icon.
    std::u16string key =
        IS_INTRESOURCE(name)
            ? u"#" + QString::number(reinterpret_cast<ULONG_PTR>(name)).toStdU16String()
            : QString::fromUtf16(name).toCaseFolded().toStdU16String();
    // Held through loading too, so two threads cannot both create the icon for one key.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find({instance, key});
    if (it != cache.end()) return it->second;
    int size = GetSystemMetrics(SM_CXICON);
    QImage image;
    // A system id that SystemIcon does not know leaves the image null and falls through to
    // LoadImageW.
    if (!instance && IS_INTRESOURCE(name))
        image = SystemIcon(reinterpret_cast<ULONG_PTR>(name), size);
    if (image.isNull()) {
        auto loaded = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, size,
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        if (!loaded) return nullptr; // LoadImageW set the error
        // The picture is copied out before its icon is destroyed, then registered again as shared,
        // so DestroyIcon cannot free the cached handle.
        image = *IconImage(loaded);
        DestroyLoadedIcon(loaded);
    }
    HICON icon = NewIcon(image, true);
    cache[{instance, key}] = icon;
    return icon;
}

BOOL DestroyIcon(HICON icon) {
    // Shared icons stay (the original answers TRUE for them too); cursors are shared.
    DestroyLoadedIcon(icon);
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flickerFree,
                UINT flags) {
    const QImage* found = IconImage(icon);
    if (!found || !gdi::GetDCObject(hdc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Working on a copy keeps the mask and colour rewriting below away from the stored icon.
    QImage image = *found;
    // Zero means the system icon size with DI_DEFAULTSIZE, otherwise the picture's own size.
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image.width();
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image.height();
    if (flickerFree) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(hdc, &r, flickerFree);
    }
    UINT parts = flags & DI_NORMAL;
    if (parts == DI_MASK || parts == DI_IMAGE) {
        // One part alone: the mask (opaque black on white) or the colours without transparency.
        for (int row = 0; row < image.height(); ++row) {
            auto* px = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int col = 0; col < image.width(); ++col)
                px[col] = parts == DI_MASK ? (qAlpha(px[col]) ? 0xFF000000u : 0xFFFFFFFFu)
                                           : (px[col] | 0xFF000000u);
        }
    } else if (parts == 0) {
        // With neither part requested only the flicker-free background has been painted.
        return TRUE;
    }
    return DrawPicture(hdc, x, y, cx, cy, image);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
