// Picture files for tests: encoded from a QImage, and a small PNG whose header declares
// a size of its choosing (what a decompression bomb looks like before it is decoded).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>

namespace testpictures {

inline QByteArray Encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline uint32_t Crc32(const char* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint8_t>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG of 1 x 1 pixels whose header says width x height.
inline QByteArray PngDeclaring(uint32_t width, uint32_t height) {
    QByteArray png = Encode(QImage(1, 1, QImage::Format_RGB32), "PNG");
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, the CRC
    // of the chunk's type and data.
    put(16, width);
    put(20, height);
    put(29, Crc32(png.constData() + 12, 17));
    return png;
}

} // namespace testpictures
