// UI string sets: compiled hash files of key/text entries, mapped into memory and
// looked up by 8-bit key. This is the engine shared by Babelset (UTF-16 texts) and its
// 8-bit twin BabelsetA (UTF-8 texts); the exports of each live in their own file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace babelset {

// Layout of a compiled set file.
constexpr uint16_t kMagic = 1856;
constexpr uint16_t kHeaderSize = 40;
constexpr uint32_t kBucketCount = 233;
constexpr size_t kSignatureSize = 32;
constexpr size_t kBucketTableOffset = 40;
constexpr size_t kDataOffset = kBucketTableOffset + (kBucketCount + 1) * 4; // 976
// The space one bucket may take while compiling.
constexpr size_t kBucketLimit = 1048576;

// The signature field: the text padded with blanks to 31 characters, then a zero.
std::string Signature();

// The bucket of a key: the sum of (byte - 30) over its bytes, bytes taken as signed,
// modulo 233 of the sum read as unsigned.
uint32_t KeyBucket(const char* key, size_t length);

// Result of compiling a source table.
enum class CompileResult { Ok, SourceUnreadable, TargetUnwritable, TooLarge };

// Compiles a source table (UTF-16LE with byte-order mark, else 8-bit UTF-8) into a set
// file. Nothing is written unless the whole source was read and compiled.
CompileResult CompileTable(const char* sourcePath, const char* targetPath);

// One open string set: the mapped file, or nothing usable.
class StringSet {
public:
    explicit StringSet(const char* path);
    ~StringSet();
    StringSet(const StringSet&) = delete;
    StringSet& operator=(const StringSet&) = delete;

    // True when the file was mapped and its header and bucket table are sound.
    bool Usable() const { return data_ != nullptr; }
    // The text of a key, zero-terminated, valid while the set is open; null for an
    // empty or missing key or an unusable set.
    const char16_t* Text(const char* key) const;
    // The same text in UTF-8.
    const char* Text8(const char* key) const;

private:
    struct Cache;
    // The record of a key in the mapped file: its text offset and length in code units.
    bool Find(const char* key, size_t* textOffset, size_t* textLength) const;

    unsigned char* map_ = nullptr;
    size_t size_ = 0;
    const unsigned char* buckets_ = nullptr;
    const unsigned char* data_ = nullptr;
    size_t dataSize_ = 0;
    Cache* cache_ = nullptr;
};

// The set made by the latest initStringSet of this library (none at first).
StringSet* CurrentSet();
void SetCurrentSet(StringSet* set);
// The set a handle names: the handle itself, or the current set for null.
const StringSet* ResolveSet(void* handle);

// Keys and texts between the 8-bit (ANSI) code page and UTF-16.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

} // namespace babelset
