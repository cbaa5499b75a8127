/*
 * Compiles source tables into hashed set files and looks keys up in such files through a read-only
 * mapping. CompileTable reads and splits the source, spreads the records over buckets by KeyBucket
 * and writes header, offset table and records. The StringSet constructor checks header and offsets
 * before it sets the pointers that Find relies on; Text and Text8 turn a found record into a
 * pointer. Writer and reader share the record layout and KeyBucket, so a change to either must be
 * made on both sides and makes existing files unreadable.
 */
#include "lang/strings/stringset.h"

#include "platform/win32/kernel.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace babelset {

namespace {

const char kSignatureText[] = "string table - Velmaris";

// Built from single bytes, so it works at odd addresses, which keys of odd length cause in the
// records, and gives little-endian order on each host.
uint16_t Read16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Read32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, uint16_t(v & 0xFFFF));
    Put16(out, uint16_t(v >> 16));
}

bool ReadWholeFile(const char* path, std::string& out) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        out.append(chunk, n);
    // A read error also ends the loop, so it is told apart from the end of the file here; an empty
    // file counts as success.
    bool complete = !std::ferror(file);
    std::fclose(file);
    return complete;
}

// One entry of a source table, in the table's own code units.
template <typename Char> struct Entry {
    std::basic_string<Char> key;
    std::basic_string<Char> text;
};

// Splits a table into entries: "$$", the key up to the first "=", the text up to the
// next "$$" or the end, final CR and LF dropped. Keys shorter than two characters are
// skipped; a "$$" with no "=" after it ends the table.
template <typename Char> std::vector<Entry<Char>> ScanTable(const std::basic_string<Char>& table) {
    // For example, "$$OK=Yes", a line break and "$$A=b" give the one entry OK with text "Yes"; the
    // key "A" is too short. Anything before the first "$$" is ignored.
    const Char marker[] = {Char('$'), Char('$'), Char(0)};
    std::vector<Entry<Char>> entries;
    size_t pos = table.find(marker);
    while (pos != std::basic_string<Char>::npos) {
        size_t keyStart = pos + 2;
        // The key runs to the "=" even across another marker: "$$ab$$cd=x" has the key "ab$$cd".
        // Later "=" signs belong to the text.
        size_t equals = table.find(Char('='), keyStart);
        if (equals == std::basic_string<Char>::npos) break;
        size_t textStart = equals + 1;
        size_t next = table.find(marker, textStart);
        size_t textEnd = next == std::basic_string<Char>::npos ? table.size() : next;
        if (equals - keyStart >= 2) {
            Entry<Char> entry;
            entry.key = table.substr(keyStart, equals - keyStart);
            while (textEnd > textStart &&
                   (table[textEnd - 1] == Char('\r') || table[textEnd - 1] == Char('\n')))
                --textEnd;
            entry.text = table.substr(textStart, textEnd - textStart);
            entries.push_back(std::move(entry));
        }
        pos = next;
    }
    return entries;
}

struct CompiledEntry {
    std::string key;
    std::u16string text;
};

std::vector<CompiledEntry> ParseSource(const std::string& raw) {
    std::vector<CompiledEntry> out;
    if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFF && uint8_t(raw[1]) == 0xFE) {
        std::u16string table;
        // Starts after the byte-order mark; a single byte left over at the end is dropped.
        for (size_t i = 2; i + 1 < raw.size(); i += 2)
            table += char16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8));
        for (auto& e : ScanTable<char16_t>(table))
            out.push_back({Utf16ToUtf8(e.key), std::move(e.text)});
    } else {
        for (auto& e : ScanTable<char>(raw))
            out.push_back({std::move(e.key), Utf8ToUtf16(e.text)});
    }
    return out;
}

} // namespace

std::string Signature() {
    std::string signature(kSignatureText);
    signature.resize(kSignatureSize - 1, ' ');
    signature += '\0';
    return signature;
}

uint32_t KeyBucket(const char* key, size_t length) {
    uint32_t sum = 0;
    // "OK" gives 49 + 45 = 94, so bucket 94. A negative sum wraps first: the lone byte 0xC3 counts
    // as -61 - 30 = -91, which is 4294967205 unsigned and falls into bucket 150.
    for (size_t i = 0; i < length; ++i)
        sum += uint32_t(int32_t(static_cast<signed char>(key[i])) - 30);
    return sum % kBucketCount;
}

CompileResult CompileTable(const char* sourcePath, const char* targetPath) {
    std::string raw;
    if (!ReadWholeFile(sourcePath, raw)) return CompileResult::SourceUnreadable;

    std::vector<std::string> buckets(kBucketCount);
    for (const auto& entry : ParseSource(raw)) {
        // Both lengths are stored in 16 bits, so a longer key or text stops the whole compilation
        // rather than being cut.
        if (entry.key.size() > 0xFFFF || entry.text.size() > 0xFFFF) return CompileResult::TooLarge;
        std::string& bucket = buckets[KeyBucket(entry.key.data(), entry.key.size())];
        // Layout: key length, key bytes, a 16-bit zero, text length in code units, text, a 16-bit
        // zero. "OK" with "Yes" takes 2 + 2 + 2 + 2 + 6 + 2 = 16 bytes. A repeated key is stored
        // again, and lookups find the first one.
        std::string record;
        Put16(record, uint16_t(entry.key.size()));
        record += entry.key;
        Put16(record, 0);
        Put16(record, uint16_t(entry.text.size()));
        for (char16_t c : entry.text)
            Put16(record, uint16_t(c));
        Put16(record, 0);
        if (bucket.size() + record.size() > kBucketLimit) return CompileResult::TooLarge;
        bucket += record;
    }

    std::string file;
    Put16(file, kMagic);
    Put16(file, kHeaderSize);
    file += Signature();
    Put32(file, kBucketCount);
    // The table has one offset more than there are buckets, so that bucket i spans offset i to
    // offset i + 1 and the last offset is the size of all records.
    uint32_t offset = 0;
    Put32(file, offset);
    for (const auto& bucket : buckets) {
        offset += uint32_t(bucket.size());
        Put32(file, offset);
    }
    for (const auto& bucket : buckets)
        file += bucket;

    // Written beside the target and renamed over it, so that a failed write never
    // leaves a half-written set behind.
    if (!targetPath || !*targetPath) return CompileResult::TargetUnwritable;
    std::string temporary = std::string(targetPath) + ".part";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return CompileResult::TargetUnwritable;
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Closing comes first in the expression so that it happens even after a failed write; buffered
    // data may fail to reach the disk only at this point.
    written = (std::fclose(out) == 0) && written;
    if (!written || std::rename(temporary.c_str(), targetPath) != 0) {
        std::remove(temporary.c_str());
        return CompileResult::TargetUnwritable;
    }
    return CompileResult::Ok;
}

// Copies of texts that cannot be handed out in place: UTF-16 texts at odd offsets and
// every UTF-8 text. Keyed by the text's offset; kept until the set is closed.
struct StringSet::Cache {
    // Guards both maps. Their nodes do not move when a map grows, so pointers handed out earlier
    // stay valid while other texts are added.
    std::mutex lock;
    std::unordered_map<size_t, std::u16string> wide;
    std::unordered_map<size_t, std::string> narrow;
};

// Failures are not reported: each early return leaves data_ null, which makes Find answer false. A
// file that was mapped but rejected stays mapped until the destructor.
StringSet::StringSet(const char* path) : cache_(new Cache) {
    int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            map_ = static_cast<unsigned char*>(map);
            size_ = size_t(info.st_size);
        }
    }
    ::close(fd);
    // A file of at least this size holds the whole header and offset table, so the reads below
    // stay inside the mapping.
    if (!map_ || size_ < kDataOffset) return;
    const std::string signature = Signature();
    if (Read16(map_) != kMagic || Read16(map_ + 2) != kHeaderSize ||
        std::memcmp(map_ + 4, signature.data(), kSignatureSize) != 0 ||
        Read32(map_ + 36) != kBucketCount)
        return;
    // The bucket table must describe buckets inside the file, in order.
    const unsigned char* table = map_ + kBucketTableOffset;
    size_t available = size_ - kDataOffset;
    uint32_t previous = 0;
    // Runs to kBucketCount inclusive, to cover the closing offset. Equal neighbours are valid and
    // mean an empty bucket.
    for (uint32_t i = 0; i <= kBucketCount; ++i) {
        uint32_t offset = Read32(table + 4 * i);
        if (offset < previous || offset > available || (i == 0 && offset != 0)) return;
        previous = offset;
    }
    // Set only after all checks have passed, as Find trusts these offsets without testing them
    // again.
    buckets_ = table;
    data_ = map_ + kDataOffset;
    dataSize_ = previous;
}

StringSet::~StringSet() {
    if (map_) ::munmap(map_, size_);
    delete cache_;
}

bool StringSet::Find(const char* key, size_t* textOffset, size_t* textLength) const {
    if (!data_ || !key || !*key) return false;
    size_t keyLength = std::strlen(key);
    uint32_t bucket = KeyBucket(key, keyLength);
    // An empty bucket has pos equal to end and skips the loop.
    size_t pos = Read32(buckets_ + 4 * bucket);
    size_t end = Read32(buckets_ + 4 * (bucket + 1));
    // Every record is checked against its bucket's end: a damaged file gives "no
    // entry", never a read outside the mapping.
    while (pos + 6 <= end) {
        size_t n = Read16(data_ + pos);
        // Skips the key length, the key, its zero and the text length. For "OK" at 0 the text
        // starts at 8, its length is read at 6, and with three units the next record starts at 16.
        size_t textStart = pos + 2 + n + 4;
        if (textStart > end) return false;
        size_t m = Read16(data_ + pos + 2 + n + 2);
        size_t next = textStart + 2 * m + 2;
        // The zero after the text is required because Text may hand out the mapped bytes
        // themselves as a terminated string.
        if (next > end || Read16(data_ + textStart + 2 * m) != 0) return false;
        if (n == keyLength && std::memcmp(data_ + pos + 2, key, n) == 0) {
            *textOffset = kDataOffset + textStart;
            *textLength = m;
            return true;
        }
        pos = next;
    }
    return false;
}

const char16_t* StringSet::Text(const char* key) const {
    size_t offset, length;
    if (!Find(key, &offset, &length)) return nullptr;
    // The mapping starts on a page boundary, so an even offset is an aligned address. In the first
    // record a two-byte key puts the text at 976 + 8 = 984, used in place; a three-byte key puts
    // it at 985, which needs a copy.
    if (offset % 2 == 0) return reinterpret_cast<const char16_t*>(map_ + offset);
    std::lock_guard<std::mutex> guard(cache_->lock);
    auto [it, added] = cache_->wide.try_emplace(offset);
    if (added) {
        // Filled only on the first request for this offset; later calls return the same pointer.
        it->second.resize(length);
        std::memcpy(it->second.data(), map_ + offset, 2 * length);
    }
    return it->second.c_str();
}

const char* StringSet::Text8(const char* key) const {
    size_t offset, length;
    if (!Find(key, &offset, &length)) return nullptr;
    std::lock_guard<std::mutex> guard(cache_->lock);
    // The conversion is done once for each record and uses the stored length, not the terminator.
    auto [it, added] = cache_->narrow.try_emplace(offset);
    if (added) {
        std::u16string text(length, u'\0');
        std::memcpy(text.data(), map_ + offset, 2 * length);
        it->second = Utf16ToUtf8(text);
    }
    return it->second.c_str();
}

namespace {
// Holds a plain pointer without owning the set; freeStringSet resets it when the current set goes
// away.
std::atomic<StringSet*> g_current{nullptr};
} // namespace

StringSet* CurrentSet() {
    return g_current.load();
}
void SetCurrentSet(StringSet* set) {
    g_current.store(set);
}
const StringSet* ResolveSet(void* handle) {
    return handle ? static_cast<const StringSet*>(handle) : g_current.load();
}

std::u16string Utf8ToUtf16(const std::string& text) {
    // The conversion call treats a length of zero as an error, so empty text is answered
    // beforehand.
    if (text.empty()) return {};
    // The first call only measures and the second fills. The length is passed explicitly, so no
    // terminator is counted; a failed measurement gives an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    if (text.empty()) return {};
    int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

} // namespace babelset
