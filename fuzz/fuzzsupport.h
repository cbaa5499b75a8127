// What every fuzz target shares: a headless process like the tests' (offscreen Qt,
// private registry, settings and temporary folders, message boxes answered at once),
// files, and a reader of the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Prepares the process once (every target's LLVMFuzzerInitialize calls it).
void FuzzEnvironment();
// A folder of this process's own for files the targets write.
const std::filesystem::path& FuzzFolder();
// A file of the source tree (samples, fixtures), whole; empty when missing.
std::string SourceFile(const std::string& relative);
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::u16string FromUtf8(const std::string& text);
// The option named by the environment variable is on (unset: on by default).
bool FuzzOption(const char* variable, bool byDefault = true);
// Stops the run with the message when a check of a target fails (libFuzzer keeps the
// input that did it).
[[noreturn]] void FuzzFailure(const std::string& what);

// The fuzzer's bytes read front to back; past the end every read answers zero.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A number in [0, bound).
    unsigned Below(unsigned bound) { return bound == 0 ? 0 : Byte() % bound; }
    // Up to `most` bytes as text.
    std::string Text(size_t most);
    std::string Rest();

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
