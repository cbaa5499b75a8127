// The image library over QImage: a table of decoded pictures under handles that are never
// reused, and their drawing through the GDI family's painters.
#include "platform/imaging.h"

#include "platform/win32/gdi_internal.h"
#include "platform/win32/image_internal.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

std::mutex tableMutex;
std::map<LONG, QImage>& Table() {
    static std::map<LONG, QImage> table;
    return table;
}
LONG nextHandle = 0;

LONG Add(QImage image) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (nextHandle == INT32_MAX) return IMG_E_TOOLARGE; // handles are never reused
    LONG handle = nextHandle++;
    Table().emplace(handle, std::move(image));
    return handle;
}

// A copy of the picture (images share their pixels, so this is cheap).
bool Get(LONG picture, QImage* image) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = Table().find(picture);
    if (it == Table().end()) return false;
    *image = it->second;
    return true;
}

bool WithinLimits(QSize size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= IMG_MAX_SIDE &&
           size.height() <= IMG_MAX_SIDE &&
           static_cast<long long>(size.width()) * size.height() <= IMG_MAX_PIXELS;
}

// The JPEG decoder fills a cut-off file with grey and calls it a success; a complete
// file ends with the end-of-image marker (perhaps followed by a little padding).
bool JpegComplete(const QByteArray& data) {
    qsizetype from = std::max<qsizetype>(0, data.size() - 256);
    return data.indexOf("\xFF\xD9", from) >= 0;
}

bool Draw(LONG picture, HDC hdc, int left, int top, int width, int height) {
    QImage image;
    platform::gdi::DC* dc = platform::gdi::GetDCObject(hdc);
    if (!dc || !Get(picture, &image)) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;
    if (QPainter* p = platform::gdi::Prepare(dc, false)) {
        QRect target(left, top, width, height);
        p->setRenderHint(QPainter::SmoothPixmapTransform, target.size() != image.size());
        p->drawImage(target, image);
        dc->Touched();
    }
    return TRUE;
}

} // namespace

LONG ImgDecodeMemory(const void* bytes, SIZE_T size) {
    if (!bytes || size == 0 || size > static_cast<SIZE_T>(INT32_MAX)) return IMG_E_INVALIDARG;
    QByteArray data =
        QByteArray::fromRawData(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    QByteArray format = reader.format();
    if (format.isEmpty()) return IMG_E_UNREADABLE;
    // The declared size, read from the header alone. A format that declares none is
    // still bounded by the reader's own allocation limit.
    QSize declared = reader.size();
    if (declared.isValid() && !WithinLimits(declared)) return IMG_E_TOOLARGE;
    if (format == "jpeg" && !JpegComplete(data)) return IMG_E_UNREADABLE;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return IMG_E_UNREADABLE;
    if (!WithinLimits(image.size())) return IMG_E_TOOLARGE;
    // Detach from the caller's bytes: the image must outlive them.
    if (image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    else
        image.detach();
    return Add(std::move(image));
}

BOOL ImgGetSize(LONG picture, LONG* width, LONG* height, LONG* reserved) {
    QImage image;
    bool ok = Get(picture, &image);
    if (width) *width = ok ? image.width() : 0;
    if (height) *height = ok ? image.height() : 0;
    if (reserved) *reserved = 0;
    return ok ? TRUE : FALSE;
}

LONG ImgFromBitmap(HBITMAP bitmap, LONG /*reserved*/) {
    QImage image = platform::user::BitmapImage(bitmap);
    if (image.isNull()) return IMG_E_INVALIDARG;
    return Add(image.convertToFormat(QImage::Format_RGB32));
}

BOOL ImgDrawStretched(LONG picture, HDC hdc, int left, int top, int width, int height) {
    return Draw(picture, hdc, left, top, width, height);
}

BOOL ImgPrintStretched(LONG picture, HDC hdc, int left, int top, int width, int height) {
    // The printer's painter paints on its page (a PDF embeds the picture); the same
    // drawing serves both.
    return Draw(picture, hdc, left, top, width, height);
}

BOOL ImgRelease(LONG picture) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return Table().erase(picture) ? TRUE : FALSE;
}

SIZE_T ImgLiveCount() {
    std::lock_guard<std::mutex> lock(tableMutex);
    return Table().size();
}
