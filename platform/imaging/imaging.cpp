// The image library over QImage and QSvgRenderer: a table of decoded pictures under
// handles that are never reused, and their drawing through the GDI family's painters.
#include "platform/imaging.h"

#include "platform/win32/gdi_internal.h"
#include "platform/win32/image_internal.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSvgRenderer>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace {

// A decoded picture: pixels, or a vector drawing (SVG) that is drawn at whatever size
// it is placed, so that a printed page keeps it sharp.
struct Picture {
    QImage image;
    std::shared_ptr<QSvgRenderer> drawing;
    QSize size;
};

std::mutex tableMutex;
std::map<LONG, Picture>& Table() {
    static std::map<LONG, Picture> table;
    return table;
}
LONG nextHandle = 0;

LONG Add(Picture picture) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (nextHandle == INT32_MAX) return IMG_E_TOOLARGE; // handles are never reused
    LONG handle = nextHandle++;
    Table().emplace(handle, std::move(picture));
    return handle;
}

LONG Add(QImage image) {
    const QSize size = image.size();
    return Add(Picture{std::move(image), nullptr, size});
}

// A copy of the picture (images and drawings share their data, so this is cheap).
bool Get(LONG handle, Picture* picture) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = Table().find(handle);
    if (it == Table().end()) return false;
    *picture = it->second;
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

bool Draw(LONG handle, HDC hdc, int left, int top, int width, int height) {
    Picture picture;
    platform::gdi::DC* dc = platform::gdi::GetDCObject(hdc);
    if (!dc || !Get(handle, &picture)) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;
    if (QPainter* p = platform::gdi::Prepare(dc, false)) {
        QRect target(left, top, width, height);
        if (picture.drawing) {
            p->setRenderHint(QPainter::Antialiasing, true);
            picture.drawing->render(p, QRectF(target));
        } else {
            p->setRenderHint(QPainter::SmoothPixmapTransform, target.size() != picture.size);
            p->drawImage(target, picture.image);
        }
        dc->Touched();
    }
    return TRUE;
}

// SVG text: markup from the first byte (after a byte-order mark and white space) with an
// "<svg" element start near the beginning.
bool LooksLikeSvg(const QByteArray& data) {
    qsizetype at = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
        ++at;
    return at < data.size() && data[at] == '<' && data.left(4096).contains("<svg");
}

// An SVG drawing at its own size (its width and height, else its view box); a document
// that does not parse, or has no size, is no picture.
LONG DecodeSvg(const QByteArray& data) {
    auto drawing = std::make_shared<QSvgRenderer>();
    if (!drawing->load(data) || !drawing->isValid()) return IMG_E_UNREADABLE;
    QSize size = drawing->defaultSize();
    if (!size.isValid() || size.isEmpty()) size = drawing->viewBoxF().size().toSize();
    if (!size.isValid() || size.isEmpty()) return IMG_E_UNREADABLE;
    if (!WithinLimits(size)) return IMG_E_TOOLARGE;
    return Add(Picture{QImage(), std::move(drawing), size});
}

} // namespace

LONG ImgDecodeMemory(const void* bytes, SIZE_T size) {
    if (!bytes || size == 0 || size > static_cast<SIZE_T>(INT32_MAX)) return IMG_E_INVALIDARG;
    QByteArray data =
        QByteArray::fromRawData(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    if (LooksLikeSvg(data)) return DecodeSvg(QByteArray(data.constData(), data.size()));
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

BOOL ImgGetSize(LONG handle, LONG* width, LONG* height, LONG* reserved) {
    Picture picture;
    bool ok = Get(handle, &picture);
    if (width) *width = ok ? picture.size.width() : 0;
    if (height) *height = ok ? picture.size.height() : 0;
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
