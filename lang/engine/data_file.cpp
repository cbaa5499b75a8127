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
    size_t length = std::min(std::strlen(description), kDescriptionSize - 1);
    std::memcpy(header, description, length);
    header[64] = static_cast<uint8_t>(kind[0]);
    header[65] = static_cast<uint8_t>(kind[1]);
    header[67] = static_cast<uint8_t>(headerCheckByte(header));
}

bool openDataFile(DataFile& file, const char* path, const char kind[2], uint8_t* header) {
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

} // namespace lexmora
