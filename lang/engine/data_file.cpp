/*
 * Wraps a POSIX descriptor for reads and writes at explicit offsets, and builds and checks the
 * 128-byte header on top of it. open_data_file goes through openRead, readExact and
 * headerCheckByte in that order and leaves the file open only when all of them pass. The failure
 * code is shared by the whole process, and a later successful open does not reset it, so it is
 * worth reading only straight after a failure.
 */
#include "lang/engine/data_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexmora {
namespace {
std::atomic<int> lastError{0};
}

// Closes the descriptor held so far before taking the other one. The source is left at -1 so that
// its destructor does not close the descriptor now owned here.
DataFile& DataFile::operator=(DataFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool DataFile::openRead(const char* path) {
    close();
    if (!path || !*path) return false;
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool DataFile::openReadWrite(const char* path) {
    close();
    if (!path || !*path) return false;
    fd_ = ::open(path, O_RDWR | O_CLOEXEC);
    return fd_ >= 0;
}

bool DataFile::create(const char* path) {
    close();
    if (!path || !*path) return false;
    fd_ = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

void DataFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int64_t DataFile::size() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

// Loops because pread may deliver less than asked. A count below size therefore means the end of
// the file was reached. An error part way answers -1, although the buffer may already be partly
// filled.
int64_t DataFile::readAt(uint64_t offset, void* buffer, size_t size) const {
    if (fd_ < 0) return -1;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool DataFile::readExact(uint64_t offset, void* buffer, size_t size) const {
    return readAt(offset, buffer, size) == static_cast<int64_t>(size);
}

bool DataFile::writeAt(uint64_t offset, const void* buffer, size_t size) const {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, size - done,
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Three bytes of 122 add up to 366 and give 110; an empty description gives 0.
int headerCheckByte(const uint8_t* header) {
    unsigned sum = 0;
    for (size_t i = 0; i < kDescriptionSize; ++i) {
        if (!header[i]) return static_cast<int>(sum & 0xFF);
        sum += header[i];
    }
    return -1;
}

void writeHeader(uint8_t* header, const char* description, const char kind[2]) {
    std::memset(header, 0, kHeaderSize);
    // The cut keeps byte 63 zero from the memset, so headerCheckByte finds its terminator and
    // cannot answer -1 here.
    size_t length = std::min(std::strlen(description), kDescriptionSize - 1);
    std::memcpy(header, description, length);
    header[64] = static_cast<uint8_t>(kind[0]);
    header[65] = static_cast<uint8_t>(kind[1]);
    header[67] = static_cast<uint8_t>(headerCheckByte(header));
}

bool open_data_file(DataFile& file, const char* path, const char kind[2], uint8_t* header) {
    if (!file.openRead(path)) {
        lastError = kDataFileCannotOpen;
        return false;
    }
    if (!file.readExact(0, header, kHeaderSize) || header[64] != uint8_t(kind[0]) ||
        header[65] != uint8_t(kind[1])) {
        file.close();
        lastError = kDataFileBadHeader;
        return false;
    }
    int check = headerCheckByte(header);
    if (check < 0 || check != header[67]) {
        file.close();
        lastError = kDataFileBadCheckByte;
        return false;
    }
    return true;
}

int lastDataFileError() {
    return lastError;
}

// Index 1 starts at bit 6, so shift is 6 and the code joins the low two bits of byte 0 to the top
// four of byte 1. With a shift of 0 or 2 the code lies within one byte. Bits past size read as
// zero.
uint8_t unpackSixBit(const uint8_t* bytes, size_t size, size_t index) {
    size_t bit = index * 6, byte = bit / 8;
    unsigned shift = unsigned(bit % 8);
    unsigned pair = (byte < size ? bytes[byte] : 0u) << 8 |
                    (shift > 2 && byte + 1 < size ? bytes[byte + 1] : 0u);
    return uint8_t((pair >> (10 - shift)) & 0x3F);
}

void packSixBit(const std::vector<uint8_t>& codes, std::vector<uint8_t>& out) {
    size_t start = out.size();
    // Appends after what out already holds, rounding up to whole bytes: 5 codes are 30 bits and
    // take 4 bytes. The new bytes must start at zero because the loop only sets bits.
    out.resize(start + (codes.size() * 6 + 7) / 8, 0);
    for (size_t i = 0; i < codes.size(); ++i)
        for (int k = 5; k >= 0; --k) {
            size_t bit = i * 6 + size_t(5 - k);
            if (codes[i] >> k & 1) out[start + bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
}

} // namespace lexmora
