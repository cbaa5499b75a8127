/*
 * Checks the Windows file, folder and environment calls against a real Linux file system: their
 * results, last errors and buffer sizes. FileTest gives each test its own temporary folder, and
 * two classes derived from it run tables of error cases. The tests prepare files with the standard
 * library, act through the Windows call, and often look at the disk again with the standard
 * library. The last error is overwritten by later calls, so it is read soon after the call it
 * belongs to. Two tests change the current folder, which belongs to the whole process, and put it
 * back.
 */
#include "platform/win32/kernel_file.h"
#include "platform/win32/kernel_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using platform_text::Wide;

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "file-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern
        // holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Some tests take the rights off this folder, and remove_all could not empty it without
        // them. In tests that have no such folder the error is dropped.
        fs::permissions(folder_ / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(folder_);
    }
    // Backslashes in name pass through unchanged, since they are ordinary characters in a Linux
    // path. That lets tests hand Windows-style paths to the calls.
    std::string At(const std::string& name) const { return (folder_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the next call looks.
        std::ofstream(At(name), std::ios::binary) << bytes;
    }

    fs::path folder_;
};

// The converted path is a temporary that lives until CreateFileW returns. The caller owns the
// handle and must close it.
HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileW(reinterpret_cast<LPCWSTR>(Wide(path).c_str()), access, FILE_SHARE_READ,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct OpenCase {
    const char* name;
    const char* path; // relative to the test's folder
    DWORD access;
    DWORD disposition;
    DWORD error;
};

// Lets GoogleTest print the row's name in its messages instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const OpenCase& c) {
    return out << c.name;
}

class OpenErrors : public FileTest, public ::testing::WithParamInterface<OpenCase> {};

} // namespace

TEST_P(OpenErrors, GiveTheWindowsLastError) {
    Write("present.txt", "x");
    fs::create_directory(folder_ / "locked");
    Write("locked/secret.txt", "x");
    // The rights go last, as nothing could be written into the folder after this.
    fs::permissions(folder_ / "locked", fs::perms::none);
    Write("readonly.txt", "x");
    fs::permissions(folder_ / "readonly.txt", fs::perms::owner_read);
    // The superuser passes permission bits, so rows that expect a refusal from them cannot hold.
    // FolderAsFile still runs: there the target is a folder, and that refusal does not depend on
    // rights.
    if (geteuid() == 0 && GetParam().error == ERROR_ACCESS_DENIED &&
        std::string(GetParam().name) != "FolderAsFile")
        GTEST_SKIP() << "permissions do not bind the superuser";
    // Clears any earlier error, so that a stale code cannot pass for the expected one.
    SetLastError(0);
    EXPECT_EQ(Open(At(GetParam().path), GetParam().access, GetParam().disposition),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), GetParam().error);
}

// Where the path breaks decides the code: absent.txt in an existing folder is
// ERROR_FILE_NOT_FOUND, while nofolder/absent.txt, or a path that goes through a plain file, is
// ERROR_PATH_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenErrors,
    ::testing::Values(
        OpenCase{"MissingFile", "absent.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        OpenCase{"MissingFolder", "nofolder/absent.txt", GENERIC_READ, OPEN_EXISTING,
                 ERROR_PATH_NOT_FOUND},
        OpenCase{"MissingFolderOnCreate", "nofolder/new.txt", GENERIC_WRITE, CREATE_ALWAYS,
                 ERROR_PATH_NOT_FOUND},
        OpenCase{"FileAsFolder", "present.txt/x", GENERIC_READ, OPEN_EXISTING,
                 ERROR_PATH_NOT_FOUND},
        OpenCase{"NoPermissionInFolder", "locked/secret.txt", GENERIC_READ, OPEN_EXISTING,
                 ERROR_ACCESS_DENIED},
        OpenCase{"NoWritePermission", "readonly.txt", GENERIC_WRITE, OPEN_EXISTING,
                 ERROR_ACCESS_DENIED},
        OpenCase{"FolderAsFile", "locked", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        OpenCase{"CreateNewOnExisting", "present.txt", GENERIC_WRITE, CREATE_NEW,
                 ERROR_FILE_EXISTS},
        OpenCase{"UnknownDisposition", "present.txt", GENERIC_READ, 9, ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct DeleteCase {
    const char* name;
    const char* path;   // relative to the test's folder, UTF-8
    DWORD error;        // NO_ERROR when the file goes
    bool byPermissions; // the refusal comes from file rights, which bind no superuser
};

std::ostream& operator<<(std::ostream& out, const DeleteCase& c) {
    return out << c.name;
}

class DeleteFileCases : public FileTest, public ::testing::WithParamInterface<DeleteCase> {};

} // namespace

// Each row deletes one path from the same set of files. A success must remove the entry; a refusal
// must give the row's error and leave the disk as it was.
TEST_P(DeleteFileCases, DeleteOrGiveTheWindowsLastError) {
    const DeleteCase& c = GetParam();
    if (geteuid() == 0 && c.byPermissions) GTEST_SKIP() << "permissions do not bind the superuser";
    Write("present.txt", "x");
    Write("žluť.txt", "x");
    fs::create_directory(folder_ / "sub");
    Write("sub/inner.txt", "x");
    fs::create_symlink(folder_ / "present.txt", folder_ / "link");
    Write("readonly.txt", "x");
    // Linux asks for rights on the folder, not on the file, when a file is removed. Refusing this
    // one therefore takes a look at the file's own mode.
    fs::permissions(folder_ / "readonly.txt", fs::perms::owner_read);
    fs::create_directory(folder_ / "locked");
    Write("locked/secret.txt", "x");
    // Without the write right nothing can be removed from the folder, but with read and enter left
    // the checks below can still see the file inside.
    fs::permissions(folder_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    const std::string path = At(c.path);
    std::string native = path;
    // The standard library does not take a backslash for a separator, so the checks use
    // sub/inner.txt while DeleteFileA gets sub\inner.txt.
    std::replace(native.begin(), native.end(), '\\', '/');
    // Looks at a link itself rather than its target. For the rows with a missing path this is
    // false, so the later comparison asks for "unchanged" and not for "present".
    const bool existed = fs::symlink_status(native).type() != fs::file_type::not_found;
    // A value no row expects, so a refusal that sets no error is noticed.
    SetLastError(0xDEAD);
    BOOL deleted = DeleteFileA(path.c_str());
    if (c.error == NO_ERROR) {
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(fs::exists(fs::symlink_status(native)));
    } else {
        EXPECT_FALSE(deleted);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(fs::symlink_status(native).type() != fs::file_type::not_found, existed)
            << "a refused delete leaves what was there";
    }
    if (std::string(c.name) == "Link") {
        EXPECT_TRUE(fs::exists(folder_ / "present.txt")) << "a link goes, not what it points to";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeleteFileCases,
    ::testing::Values(DeleteCase{"PlainFile", "present.txt", NO_ERROR, false},
                      DeleteCase{"Utf8Name", "žluť.txt", NO_ERROR, false},
                      DeleteCase{"BackslashPath", "sub\\inner.txt", NO_ERROR, false},
                      DeleteCase{"Link", "link", NO_ERROR, false},
                      DeleteCase{"MissingFile", "absent.txt", ERROR_FILE_NOT_FOUND, false},
                      DeleteCase{"MissingFolder", "nofolder/absent.txt", ERROR_PATH_NOT_FOUND,
                                 false},
                      DeleteCase{"FileAsFolder", "present.txt/x", ERROR_PATH_NOT_FOUND, false},
                      DeleteCase{"Folder", "sub", ERROR_ACCESS_DENIED, false},
                      DeleteCase{"ReadOnlyFile", "readonly.txt", ERROR_ACCESS_DENIED, true},
                      DeleteCase{"NoPermissionInFolder", "locked/secret.txt", ERROR_ACCESS_DENIED,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, DeleteRefusesBadNamesAndLeavesOpenHandlesReading) {
    SetLastError(0);
    // A null name and an empty one are told apart: the first is a bad parameter, the second a path
    // that is not found.
    EXPECT_FALSE(DeleteFileA(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(DeleteFileA(""));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    Write("open.txt", "kept");
    HANDLE file = Open(At("open.txt"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The name goes at once, but Linux keeps the contents until the last open handle is closed, so
    // the read below still gets all four bytes.
    EXPECT_TRUE(DeleteFileA(At("open.txt").c_str()));
    EXPECT_FALSE(fs::exists(folder_ / "open.txt"));
    char buffer[8];
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "kept");
    CloseHandle(file);
    EXPECT_FALSE(DeleteFileA(At("open.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, WriteSeekAndReadWithBackslashPaths) {
    fs::create_directory(folder_ / "sub");
    std::string windowsStyle = At("sub") + "\\data.bin";
    HANDLE file = Open(windowsStyle, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A newly made file leaves no error. Replacing an existing one also succeeds but sets
    // ERROR_ALREADY_EXISTS, so callers can tell the two apart.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_TRUE(fs::exists(folder_ / "sub" / "data.bin"));
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);

    // Seeks from the end, from the current place and from the start.
    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
    char buffer[16] = {};
    // Sixteen bytes are asked for from position 6 of 10; the read succeeds with the four that
    // remain and reports them in done.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "6789");
    // At the end a read succeeds with nothing.
    ASSERT_TRUE(ReadFile(file, buffer, 4, &done, nullptr));
    EXPECT_EQ(done, 0u);
    // The pointer stood at the end, 10, so three back is 7.
    EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_CURRENT), 7u);
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    ASSERT_TRUE(ReadFile(file, buffer, 3, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "234");

    // Before the start is refused and the pointer stays.
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // A move of zero from the current place only reads the pointer: 2 from the last seek plus the
    // 3 bytes read, untouched by the refused seek.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 5u);

    // Past the end, with a 64-bit distance.
    LONG high = 1;
    // The high half 1 with the low half 0 means offset 4294967296, far past the 10 bytes. The low
    // half comes back as the result and the high half through the pointer.
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_BEGIN), 0u);
    EXPECT_EQ(high, 1);
    EXPECT_TRUE(CloseHandle(file));
    // A closed handle is no longer valid, so a second close is refused.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, DispositionsAndAccess) {
    Write("present.txt", "old");
    HANDLE file = Open(At("present.txt"), GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The open succeeded and the old three bytes are kept, yet the last error is set. Success has
    // to be judged by the handle, not by this code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(file, nullptr), 3u);
    // A handle opened for writing does not read.
    char c;
    // Starts at a value other than zero to show that a refused read still resets the count.
    DWORD done = 7;
    EXPECT_FALSE(ReadFile(file, &c, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(done, 0u);
    CloseHandle(file);

    file = Open(At("present.txt"), GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The same existing file as before, but this disposition empties it.
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(file);

    // An 8-bit (UTF-8) name.
    file = CreateFileA((At("žluť.txt")).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(fs::exists(folder_ / "žluť.txt"));
}

TEST_F(FileTest, AttributesAndFolders) {
    Write("plain.txt", "x");
    Write(".hidden", "x");
    auto attributes = [&](const std::string& name) {
        return GetFileAttributesW(reinterpret_cast<LPCWSTR>(Wide(At(name)).c_str()));
    };
    // FILE_ATTRIBUTE_NORMAL is compared whole because it stands only when no other attribute is
    // set. The checks for hidden files and folders mask one bit, so other bits may accompany it.
    EXPECT_EQ(attributes("plain.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(attributes(".hidden") & FILE_ATTRIBUTE_HIDDEN,
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(attributes("absent"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    std::u16string made = Wide(At("made"));
    EXPECT_TRUE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(made.c_str()), nullptr));
    EXPECT_EQ(attributes("made") & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(made.c_str()), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last level of a path is created, so the missing parent "no" makes this fail.
    std::u16string deep = Wide(At("no/such"));
    EXPECT_FALSE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(deep.c_str()), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // The long form of an existing path is the path; a missing one fails.
    std::u16string plain = Wide(At("plain.txt"));
    WCHAR buffer[MAX_PATH];
    DWORD n = GetLongPathNameW(reinterpret_cast<LPCWSTR>(plain.c_str()), buffer, MAX_PATH);
    EXPECT_EQ(n, plain.size());
    EXPECT_EQ(std::u16string(buffer), plain);
    // With enough room the result leaves out the terminator; with too little it is the size
    // needed, terminator included.
    EXPECT_EQ(GetLongPathNameW(reinterpret_cast<LPCWSTR>(plain.c_str()), buffer, 3),
              plain.size() + 1);
    EXPECT_EQ(GetLongPathNameW(u"/no/such/file", buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // The current folder.
    WCHAR saved[4096];
    // Saved so the process can leave the test's folder before TearDown removes it.
    ASSERT_GT(GetCurrentDirectoryW(4096, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(reinterpret_cast<LPCWSTR>(made.c_str())));
    WCHAR now[4096];
    GetCurrentDirectoryW(4096, now);
    // The system reports the current folder with links resolved, so the expected path is resolved
    // as well, in case the temporary folder is reached through a link.
    EXPECT_EQ(fs::path(platform_text::Utf8(now)), fs::canonical(folder_ / "made"));
    EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), platform_text::WideLength(now) + 1);
    // The path exists but is a file, which has an error code of its own.
    EXPECT_FALSE(SetCurrentDirectoryW(reinterpret_cast<LPCWSTR>(plain.c_str())));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    ASSERT_TRUE(SetCurrentDirectoryW(saved));
}

TEST_F(FileTest, TempPathIsPrivateToTheUser) {
    // Points the lookup into the test's folder, so whatever it creates there is removed by
    // TearDown.
    setenv("TMPDIR", folder_.c_str(), 1);
    WCHAR buffer[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    ASSERT_GT(n, 0u);
    std::string path = platform_text::Utf8(buffer);
    EXPECT_EQ(path.back(), '/');
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the owner may read, write or enter the folder, and the next check makes sure that the
    // owner is the user running the test.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    // Two units cannot hold the path, so the answer is the needed size with the terminator.
    EXPECT_EQ(GetTempPathW(2, buffer), n + 1);

    // A link planted under the usual name is not followed.
    std::string usual = path.substr(0, path.size() - 1);
    fs::remove(usual);
    fs::create_directory(folder_ / "elsewhere");
    fs::create_directory_symlink(folder_ / "elsewhere", usual);
    ASSERT_GT(GetTempPathW(MAX_PATH, buffer), 0u);
    std::string other = platform_text::Utf8(buffer);
    EXPECT_NE(other, path);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the fallback is the usual name, a dash and something more.
    EXPECT_EQ(other.rfind(usual + "-", 0), 0u);
    unsetenv("TMPDIR");
}

TEST(Environment, VariablesExpansionAndUserName) {
    setenv("PENNET_TEST_VALUE", "abc", 1);
    unsetenv("PENNET_TEST_ABSENT");
    WCHAR buffer[64];
    EXPECT_EQ(GetEnvironmentVariableW(u"PENNET_TEST_VALUE", buffer, 64), 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // One short: the needed size, nothing written.
    buffer[0] = u'#';
    // "abc" needs four units with its terminator. The marker in the first place shows that a short
    // buffer is left alone.
    EXPECT_EQ(GetEnvironmentVariableW(u"PENNET_TEST_VALUE", buffer, 3), 4u);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(GetEnvironmentVariableW(u"PENNET_TEST_VALUE", nullptr, 0), 4u);
    EXPECT_EQ(GetEnvironmentVariableW(u"PENNET_TEST_ABSENT", buffer, 64), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));

    // A known variable is replaced, an unknown one stays with its percent signs, a doubled sign is
    // not reduced to one, and a lone sign at the end is kept.
    const char16_t* source = u"%PENNET_TEST_VALUE%/x/%PENNET_TEST_ABSENT%/%%/100%";
    std::u16string expected = u"abc/x/%PENNET_TEST_ABSENT%/%%/100%";
    EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer, 64), expected.size() + 1);
    EXPECT_EQ(std::u16string(buffer), expected);
    buffer[0] = u'#';
    // Five units are too few, so the full size is answered and the marker stays.
    EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer, 5), expected.size() + 1);
    EXPECT_EQ(buffer[0], u'#');

    DWORD size = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The size counts the terminator, so more than 1 means that the name is not empty.
    ASSERT_GT(size, 1u);
    std::u16string name(size, u'\0');
    DWORD given = size;
    ASSERT_TRUE(GetUserNameW(name.data(), &given));
    // Here the count includes the terminator on success too, unlike the path and variable calls
    // above.
    EXPECT_EQ(given, size);
    EXPECT_FALSE(platform_text::Utf8(name.c_str()).empty());
}

namespace {

// Linux has no short names: the long form of an existing file or folder is the path as
// given (with "\" as "/"), under the Windows contract for the buffer.
TEST_F(FileTest, LongPathNameAnswersExistingPathsUnchanged) {
    Write("form.fo", "<a/>");
    fs::create_directory(folder_ / "sub");
    const std::u16string file = Wide(At("form.fo"));
    const std::u16string folder = Wide(At("sub"));
    WCHAR buffer[MAX_PATH];
    for (const std::u16string& path : {file, folder}) {
        EXPECT_EQ(GetLongPathNameW(path.c_str(), buffer, MAX_PATH), path.size());
        EXPECT_EQ(std::u16string(buffer), path);
        EXPECT_EQ(GetLongPathNameW(path.c_str(), nullptr, 0), path.size() + 1);
        EXPECT_EQ(GetLongPathNameW(path.c_str(), buffer, DWORD(path.size())), path.size() + 1)
            << "too short by the terminator";
    }

    std::u16string backslashed = file;
    // Turns every separator around; the answer must come back with forward slashes and the same
    // length.
    for (char16_t& c : backslashed)
        if (c == u'/') c = u'\\';
    EXPECT_EQ(GetLongPathNameW(backslashed.c_str(), buffer, MAX_PATH), file.size());
    EXPECT_EQ(std::u16string(buffer), file);

    WCHAR saved[4096];
    ASSERT_GT(GetCurrentDirectoryW(4096, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(Wide(folder_.string()).c_str()));
    // A relative path is answered as a relative path, seven units long, and is not completed with
    // the current folder.
    EXPECT_EQ(GetLongPathNameW(u"form.fo", buffer, MAX_PATH), 7u);
    EXPECT_EQ(std::u16string(buffer), u"form.fo");
    ASSERT_TRUE(SetCurrentDirectoryW(saved));

    // Nothing there: 0 and ERROR_FILE_NOT_FOUND (a missing folder on the way is
    // ERROR_PATH_NOT_FOUND, as on Windows).
    SetLastError(0);
    EXPECT_EQ(GetLongPathNameW(Wide(At("absent.fo")).c_str(), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    // Paths longer than MAX_PATH are answered in full.
    fs::path deep = folder_;
    // Eight levels of a slash and 50 letters add 408 characters, well past MAX_PATH (260), while
    // each single name stays short enough for the file system.
    for (int i = 0; i < 8; ++i)
        deep /= std::string(50, char('a' + i));
    fs::create_directories(deep);
    const std::u16string longPath = Wide(deep.string());
    // One unit more than the path, for the terminator that the result does not count.
    std::vector<WCHAR> big(longPath.size() + 1);
    EXPECT_EQ(GetLongPathNameW(longPath.c_str(), big.data(), DWORD(big.size())), longPath.size());
}

} // namespace
