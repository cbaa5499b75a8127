// The engine's data files: a read-only file read at offsets, and the 128-byte header
// that every main-dictionary, hyphenation, thesaurus and translation file begins with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lexmora {

constexpr size_t kHeaderSize = 128;
constexpr size_t kDescriptionSize = 64;

// Failure codes of the last open_data_file, kept process-wide.
constexpr int kDataFileCannotOpen = 120;
constexpr int kDataFileBadHeader = 121;
constexpr int kDataFileBadCheckByte = 122;

// A file descriptor with reads at offsets. Moves, never copies.
class DataFile {
public:
    DataFile() = default;
    ~DataFile() { close(); }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    DataFile(DataFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DataFile& operator=(DataFile&& other) noexcept;

    bool openRead(const char* path);
    // Opens for reading and writing; false when the file is missing or read-only.
    bool openReadWrite(const char* path);
    bool create(const char* path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // The file's size in bytes, -1 on failure.
    int64_t size() const;
    // Reads up to size bytes at offset; answers the bytes read, -1 on error.
    int64_t readAt(uint64_t offset, void* buffer, size_t size) const;
    // Reads exactly size bytes; false when fewer arrive.
    bool readExact(uint64_t offset, void* buffer, size_t size) const;
    bool writeAt(uint64_t offset, const void* buffer, size_t size) const;

private:
    int fd_ = -1;
};

// The sum modulo 256 of the description bytes up to the terminating zero; -1 when the
// description has no zero within its 64 bytes.
int headerCheckByte(const uint8_t* header);
// Fills a header: the description (cut to 63 bytes), the kind and the check byte.
void writeHeader(uint8_t* header, const char* description, const char kind[2]);

// Opens path for reading and checks its header against the kind ("WS", "WY", "WH",
// "WD"); the header lands in header (128 bytes). On failure the file is closed and the
// code kept for lastDataFileError().
bool open_data_file(DataFile& file, const char* path, const char kind[2], uint8_t* header);
int lastDataFileError();

inline uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t readU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void writeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Codes of six bits, four in three bytes, most significant bits first (thesaurus and
// translation files). Unpacking reads nothing at or past size.
uint8_t unpackSixBit(const uint8_t* bytes, size_t size, size_t index);
void packSixBit(const std::vector<uint8_t>& codes, std::vector<uint8_t>& out);

} // namespace lexmora
