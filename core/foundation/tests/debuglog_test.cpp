/*
 * Checks the log file writer byte by byte: each append puts a line break before its text and
 * stores both as UTF-16, low byte first. Bytes reads the raw file and Utf16 builds the expected
 * bytes from plain ASCII.
 */
#include "foundation/debuglog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Bytes(const std::filesystem::path& path) {
    // Binary mode keeps the line breaks as they are on disk.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

} // namespace

TEST(DocumentLog, AppendsUtf16AndCreatesTheFile) {
    auto folder =
        std::filesystem::temp_directory_path() / ("debuglog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto log = folder / "doc.log";
    std::u16string name = log.u16string();

    AppendToLogFile(name.c_str(), u"abc");
    EXPECT_EQ(Bytes(log), Utf16("\r\nabc"));
    AppendToLogFile(name.c_str(), u"\u010d");
    // U+010D is stored as 0D 01. Its low byte equals a carriage return, so any newline translation
    // would show here.
    EXPECT_EQ(Bytes(log), Utf16("\r\nabc\r\n") + std::string("\x0d\x01", 2));

    // No log name, or a file that cannot be opened: nothing happens.
    AppendToLogFile(u"", u"x");
    AppendToLogFile(nullptr, u"x");
    std::u16string unwritable = (folder / "no" / "such" / "folder.log").u16string();
    DebugLogAppend(unwritable.c_str(), u"x");
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
    std::filesystem::remove_all(folder);
}
