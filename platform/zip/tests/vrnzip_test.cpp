// The zip library as the programs use it: loaded by name, its entries bound by name.
#include "platform/win32/module.h"
#include "platform/testing/command.h"
#include "platform/win32/paths.h"
#include "platform/zip/vrnzip.h"
#include "platform/testing/case_name.h"

#include <zip.h>

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Holds the loaded library and its entries as function pointers. Members are initialised in the
// order they are declared, so the module must stay first: Entry reads it for each pointer below.
struct Vrnzip {
    HMODULE module = LoadLibraryW(u"Vrnzip.dll");
    template <typename T> T Entry(const char* name) {
        return reinterpret_cast<T>(GetProcAddress(module, name));
    }
    ZIPCREATE ZipCreate = Entry<ZIPCREATE>("ZipCreate");
    ZIPSETPASSWORD ZipSetPassword = Entry<ZIPSETPASSWORD>("ZipSetPassword");
    ZIPADD ZipAdd = Entry<ZIPADD>("ZipAdd");
    ZIPCLOSE ZipClose = Entry<ZIPCLOSE>("ZipClose");
    UNZIPOPEN UnZipOpen = Entry<UNZIPOPEN>("UnZipOpen");
    UNZIPFINDFIRST UnZipFindFirst = Entry<UNZIPFINDFIRST>("UnZipFindFirst");
    UNZIPFINDNEXT UnZipFindNext = Entry<UNZIPFINDNEXT>("UnZipFindNext");
    UNZIPGETFILENAME UnZipGetFileName = Entry<UNZIPGETFILENAME>("UnZipGetFileName");
    UNZIPFILE UnZipFile = Entry<UNZIPFILE>("UnZipFile");
    UNZIPCLOSE UnZipClose = Entry<UNZIPCLOSE>("UnZipClose");
    UNZIPISENCRYPTED UnZipIsEncrypted = Entry<UNZIPISENCRYPTED>("UnZipIsEncrypted");
    UNZIPSETPASSWORD UnZipSetPassword = Entry<UNZIPSETPASSWORD>("UnZipSetPassword");
    UNZIPGETERRNO UnZipGetErrNo = Entry<UNZIPGETERRNO>("UnZipGetErrNo");
    ~Vrnzip() {
        if (module) FreeLibrary(module);
    }
};

// Takes UTF-8 and gives the UTF-16 the library's entries expect.
std::u16string Wide(const std::string& text) {
    return std::u16string(QString::fromStdString(text).toStdU16String());
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

int Shell(const std::string& command, std::string* output = nullptr) {
    return testing_support::RunCommand(command, output);
}

// Quotes a path for the shell; the path must not hold a single quote itself.
std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Gives each test the bound library, a source folder with one form in it and an output folder.
// Pack and Unpack drive the library as a program would and return its error number, so a test can
// compare against one code.
class Packages : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked first: without the module the function pointers are of no use, and a fatal
        // failure here keeps the test body from running.
        ASSERT_NE(zip_.module, nullptr);
        root_ = fs::path(PlatformSettingsRoot()) / "zip";
        fs::create_directories(root_ / "out");
        // A little over 4,000 bytes, mostly one repeated letter: it compresses well, yet stays far
        // below the 1 MiB of output at which the ratio check begins.
        form_ = "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\">" +
                std::string(4000, 'x') + "</fo:root>\n";
        WriteText(root_ / "src" / "form.fo", form_);
    }
    // The limit lives in the process environment, so a test that sets it would otherwise change
    // the tests run after it.
    void TearDown() override { unsetenv(VRNZIP_ENV_MAX_ENTRY_SIZE); }

    // Packs form.fo of the source folder (with a password when one is given).
    int Pack(const fs::path& package, const std::string& password = {}) {
        VRNZIP_HANDLE archive = 0;
        int result = zip_.ZipCreate(Wide(package.string()).c_str(),
                                    Wide((root_ / "src").string()).c_str(), &archive);
        if (result) return result;
        // The password has to be set before the file is added, because ZipAdd encrypts with the
        // password the archive holds at that moment.
        if (!password.empty()) {
            EXPECT_EQ(zip_.ZipSetPassword(archive, Wide(password).c_str()), 0);
        }
        result = zip_.ZipAdd(archive, Wide((root_ / "src" / "form.fo").string()).c_str(), 1);
        // Closed even when adding failed, so the handle does not stay behind; the error from
        // adding is the one reported.
        int closed = zip_.ZipClose(archive);
        return result ? result : closed;
    }

    // Unpacks the entry "form.fo" to the destination the way the programs do; the error
    // number (0 when unpacked).
    int Unpack(const fs::path& package, const fs::path& destination,
               const std::string& password = {}) {
        VRNZIP_HANDLE archive = 0, find = 0, entry = 0;
        int result = zip_.UnZipOpen(Wide(package.string()).c_str(), &archive);
        if (result) return result;
        result = zip_.UnZipFindFirst(archive, nullptr, 0, &find, &entry);
        // Walks the entries until one matches. If none does, UnZipFindNext ends the loop with its
        // "no more entries" code, and that becomes the result.
        while (result == 0) {
            WCHAR name[260];
            EXPECT_EQ(zip_.UnZipGetFileName(archive, entry, name, 260), 0);
            // Besides the form, this accepts the names the bad archives carry, such as "../x",
            // "..\x" and "/x", so that UnZipFile itself gets to refuse them.
            if (std::u16string(name) == u"form.fo" || std::u16string(name).find(u"x") == 0 ||
                std::u16string(name).find(u"..") == 0 || name[0] == u'/') {
                // With no password given, an empty one is set, which UnZipFile treats as no
                // password at all.
                if (zip_.UnZipIsEncrypted(archive, entry))
                    zip_.UnZipSetPassword(archive, Wide(password).c_str());
                result = zip_.UnZipFile(archive, entry, Wide(destination.string()).c_str());
                if (result) {
                    // Asked before the archive is closed, since closing drops the handle and the
                    // error recorded with it.
                    EXPECT_EQ(zip_.UnZipGetErrNo(archive), result);
                }
                break;
            }
            result = zip_.UnZipFindNext(find, &entry);
        }
        zip_.UnZipClose(archive);
        return result;
    }

    // Nothing but the expected files in the output folder (no temporary leftovers).
    size_t FilesIn(const fs::path& folder) {
        size_t count = 0;
        // Adds one for a regular file and nothing for a folder, at any depth.
        for (auto& entry : fs::recursive_directory_iterator(folder))
            count += entry.is_regular_file();
        return count;
    }

    Vrnzip zip_;
    fs::path root_;
    std::string form_;
};

// Checks the written package with outside tools first, so a mistake shared by the library's
// packing and unpacking cannot hide itself.
TEST_F(Packages, PlainPackageIsReadByZipinfoAndUnzip) {
    fs::path package = root_ / "plain.zfo";
    ASSERT_EQ(Pack(package), 0);
    std::string output;
    ASSERT_EQ(Shell("unzip -t " + Quote(package), &output), 0) << output;
    ASSERT_EQ(Shell("zipinfo -1 " + Quote(package), &output), 0) << output;
    // The listing has one name to a line, so an exact match shows a single entry with no folder in
    // front of it.
    EXPECT_EQ(output, "form.fo\n");
    ASSERT_EQ(Unpack(package, root_ / "out" / "form.fo"), 0);
    EXPECT_EQ(ReadText(root_ / "out" / "form.fo"), form_);
    // A path that arrives with backslashes between its folders.
    ASSERT_EQ(Unpack(package, (root_ / "out").string() + "\\copy.fo"), 0);
    EXPECT_EQ(ReadText(root_ / "out" / "copy.fo"), form_);
}

// The password ends in three accented letters, two UTF-8 bytes each. It goes to the library as
// UTF-16 and must come out as the same bytes that 7z gets on its command line.
TEST_F(Packages, EncryptedPackageTakesANonAsciiPasswordBothWays) {
    fs::path package = root_ / "secret.zfo";
    const std::string password = "heslo-\xc4\x8d\xc5\x99\xc5\xbe";
    ASSERT_EQ(Pack(package, password), 0);
    std::string output;
    ASSERT_EQ(Shell("7z t -p'" + password + "' " + Quote(package), &output), 0) << output;
    ASSERT_EQ(Shell("7z l -slt " + Quote(package), &output), 0) << output;
    EXPECT_NE(output.find("Method = AES-256"), std::string::npos) << output;
    // Shows that the tool really checks the password, so its success above means something.
    EXPECT_NE(Shell("7z t -pwrong " + Quote(package), &output), 0);

    EXPECT_EQ(Unpack(package, root_ / "out" / "form.fo"), VRNZIP_ERR_PASSWORD_NEEDED);
    // The same word with plain letters in place of the accented ones: a conversion that dropped
    // the accents would wrongly let it through.
    EXPECT_EQ(Unpack(package, root_ / "out" / "form.fo", "heslo-czs"), VRNZIP_ERR_WRONG_PASSWORD);
    // Neither refused attempt may leave a target or a temporary file.
    EXPECT_EQ(FilesIn(root_ / "out"), 0u);
    ASSERT_EQ(Unpack(package, root_ / "out" / "form.fo", password), 0);
    EXPECT_EQ(ReadText(root_ / "out" / "form.fo"), form_);
}

// One outside tool and the way it makes a package. An empty password means the package is not
// encrypted.
struct Maker {
    const char* name;
    const char* command; // %s: the package; run in the source folder
    const char* password;
};

PRINT_CASE_BY_NAME(Maker)

class MadeElsewhere : public Packages, public ::testing::WithParamInterface<Maker> {};

TEST_P(MadeElsewhere, Unpacks) {
    fs::path package = root_ / "made.zfo";
    std::string command = GetParam().command;
    // Only the first "%s" is replaced, by text search and not by printf rules, so each command
    // needs exactly one.
    command.replace(command.find("%s"), 2, Quote(package));
    std::string output;
    ASSERT_EQ(Shell("cd " + Quote(root_ / "src") + " && " + command, &output), 0) << output;
    ASSERT_EQ(Unpack(package, root_ / "out" / "form.fo", GetParam().password), 0);
    EXPECT_EQ(ReadText(root_ / "out" / "form.fo"), form_);
    if (*GetParam().password) {
        // The good copy has to go first, or the count below would find it and say nothing about
        // the failed attempt.
        fs::remove(root_ / "out" / "form.fo");
        EXPECT_EQ(Unpack(package, root_ / "out" / "form.fo", "not-it"), VRNZIP_ERR_WRONG_PASSWORD);
        EXPECT_EQ(FilesIn(root_ / "out"), 0u);
    }
}

// Covers deflated, stored and traditionally encrypted entries, the last from two tools. The
// lambda's result becomes part of the test name, where googletest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Tools, MadeElsewhere,
    ::testing::Values(Maker{"Zip", "zip -q %s form.fo", ""},
                      Maker{"ZipStored", "zip -q -0 %s form.fo", ""},
                      Maker{"ZipTraditional", "zip -q -P pass1 %s form.fo", "pass1"},
                      Maker{"SevenZipTraditional", "7z a -tzip -ppass2 %s form.fo", "pass2"}),
    [](const ::testing::TestParamInfo<Maker>& info) { return info.param.name; });

// A traditional password is checked against one byte only, so about one wrong password in
// 256 gets past that check and fails later, while the entry unpacks: it is still a wrong
// password, never a damaged package.
TEST_F(Packages, EveryWrongTraditionalPasswordIsToldAsWrong) {
    fs::path package = root_ / "traditional.zfo";
    std::string output;
    ASSERT_EQ(
        Shell("cd " + Quote(root_ / "src") + " && zip -q -P pass1 " + Quote(package) + " form.fo",
              &output),
        0)
        << output;
    // With 1,500 passwords and a chance of one in 256, about six should pass the one-byte check
    // and fail only while the entry unpacks, so the late path is exercised too.
    for (int i = 0; i < 1500; ++i) {
        const std::string wrong = "wrong" + std::to_string(i);
        ASSERT_EQ(Unpack(package, root_ / "out" / "form.fo", wrong), VRNZIP_ERR_WRONG_PASSWORD)
            << wrong;
        // The passwords that get past the first check have already caused a temporary file to be
        // made; it must be gone again.
        ASSERT_EQ(FilesIn(root_ / "out"), 0u) << wrong;
    }
}

// An archive made with libzip directly, holding one entry of that name and content.
fs::path MakeArchive(const fs::path& path, const std::string& name, const std::string& content) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The source is made with a free flag of 0, so libzip neither copies nor frees the bytes. They
    // must stay unchanged until zip_close has written them, and the next call may replace them
    // only after that.
    static std::string kept;
    kept = content;
    zip_source_t* source = zip_source_buffer(archive, kept.data(), kept.size(), 0);
    zip_file_add(archive, name.c_str(), source, 0);
    zip_close(archive);
    return path;
}

// Each bad package must give its own error and leave the output folder empty, while a good one
// still unpacks under the same limit.
TEST_F(Packages, BadArchivesAndEntriesLeaveNothingBehind) {
    setenv(VRNZIP_ENV_MAX_ENTRY_SIZE, "100000", 1);
    fs::path good = root_ / "good.zfo";
    ASSERT_EQ(Pack(good), 0);
    std::string bytes = ReadText(good);
    // The record that ends a zip file takes 22 bytes when it has no comment, so cutting 30 removes
    // it whole together with the end of the directory before it.
    WriteText(root_ / "truncated.zfo", bytes.substr(0, bytes.size() - 30));
    WriteText(root_ / "text.zfo", "<?xml version=\"1.0\"?><not-a-zip/>");
    // Random bytes (not compressible) pass the ratio check and stop at the size limit.
    std::string noise;
    // Multiplying by a large odd number wraps in 32 bits and the top byte is kept. The 200,000
    // bytes are twice the limit set above, so the size in the header is already enough for a
    // refusal.
    for (int i = 0; i < 200000; ++i)
        noise += static_cast<char>((i * 2654435761u) >> 24);
    MakeArchive(root_ / "large.zfo", "form.fo", noise);
    MakeArchive(root_ / "bomb.zfo", "form.fo", std::string(99000, '\0'));

    struct Case {
        const char* what;
        fs::path package;
        int error;
    };
    // The archives with bad names hold the ordinary form, well within the limit, so only the name
    // can be the cause of the refusal.
    const Case cases[] = {
        {"cut short", root_ / "truncated.zfo", VRNZIP_ERR_NOT_ARCHIVE},
        {"not an archive", root_ / "text.zfo", VRNZIP_ERR_NOT_ARCHIVE},
        {"missing", root_ / "missing.zfo", VRNZIP_ERR_CANNOT_OPEN},
        {"past the size limit", root_ / "large.zfo", VRNZIP_ERR_TOO_LARGE},
        {"climbing name", MakeArchive(root_ / "up.zfo", "../x", form_), VRNZIP_ERR_UNSAFE_NAME},
        {"absolute name", MakeArchive(root_ / "abs.zfo", "/x", form_), VRNZIP_ERR_UNSAFE_NAME},
        {"backslash name", MakeArchive(root_ / "back.zfo", "..\\x", form_), VRNZIP_ERR_UNSAFE_NAME},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unpack(c.package, root_ / "out" / "form.fo"), c.error) << c.what;
        // Counted after each case, so a leftover is blamed on the package that made it.
        EXPECT_EQ(FilesIn(root_ / "out"), 0u) << c.what;
    }
    // Where "../x" would land if it were unpacked relative to the output folder.
    EXPECT_FALSE(fs::exists(root_ / "x"));
    // A small entry unpacks under the same limit; a highly compressed big one does not.
    EXPECT_EQ(Unpack(good, root_ / "out" / "form.fo"), 0);
    // Raised above the 31,457,280 bytes of the next entry, so the size limit lets it through and
    // the ratio check has to stop it.
    setenv(VRNZIP_ENV_MAX_ENTRY_SIZE, "100000000", 1);
    MakeArchive(root_ / "bomb.zfo", "form.fo", std::string(30 << 20, '\0'));
    EXPECT_EQ(Unpack(root_ / "bomb.zfo", root_ / "out" / "bomb"), VRNZIP_ERR_RATIO);
    EXPECT_FALSE(fs::exists(root_ / "out" / "bomb"));
}

// WinZip AES entries without a CRC (what 7-Zip makes) cannot be read by the libzip of this
// platform: they are reported as not supported, never as a wrong password, and leave
// nothing behind.
TEST_F(Packages, AesEntriesWithoutCrcAreReportedAsUnsupported) {
    fs::path package = root_ / "sevenzip.zfo";
    std::string output;
    ASSERT_EQ(Shell("cd " + Quote(root_ / "src") + " && 7z a -tzip -mem=AES256 -ppass3 " +
                        Quote(package) + " form.fo",
                    &output),
              0)
        << output;
    int result = Unpack(package, root_ / "out" / "form.fo", "pass3");
    // A libzip that can read these entries is no failure, but then there is no refusal to test.
    if (result == 0) GTEST_SKIP() << "this libzip reads such entries";
    EXPECT_EQ(result, VRNZIP_ERR_UNSUPPORTED);
    EXPECT_EQ(FilesIn(root_ / "out"), 0u);
    // The AES password is checked when the entry opens, before the missing CRC matters, so a wrong
    // one is still told apart from an unsupported entry.
    EXPECT_EQ(Unpack(package, root_ / "out" / "form.fo", "wrong"), VRNZIP_ERR_WRONG_PASSWORD);
}

// Refused files must leave the archive usable: after three failed adds a fourth succeeds, and the
// package holds that one alone.
TEST_F(Packages, FilesOutsideTheBaseFolderAreRefused) {
    WriteText(root_ / "elsewhere.fo", "x");
    VRNZIP_HANDLE archive = 0;
    ASSERT_EQ(zip_.ZipCreate(Wide((root_ / "p.zfo").string()).c_str(),
                             Wide((root_ / "src").string()).c_str(), &archive),
              0);
    EXPECT_EQ(zip_.ZipAdd(archive, Wide((root_ / "elsewhere.fo").string()).c_str(), 1),
              VRNZIP_ERR_OUTSIDE_BASE);
    // The path starts inside the base folder but climbs out of it; ZipAdd resolves it before
    // comparing.
    EXPECT_EQ(
        zip_.ZipAdd(archive, Wide((root_ / "src" / ".." / "elsewhere.fo").string()).c_str(), 1),
        VRNZIP_ERR_OUTSIDE_BASE);
    EXPECT_EQ(zip_.ZipAdd(archive, Wide((root_ / "src" / "none.fo").string()).c_str(), 1),
              VRNZIP_ERR_FILE_NOT_FOUND);
    // A file in a subfolder, stored without compression; its entry name keeps the folder, with a
    // forward slash.
    WriteText(root_ / "src" / "data" / "values.xml", "<v/>");
    EXPECT_EQ(
        zip_.ZipAdd(archive, Wide((root_ / "src" / "data" / "values.xml").string()).c_str(), 0), 0);
    EXPECT_EQ(zip_.ZipClose(archive), 0);
    std::string output;
    ASSERT_EQ(Shell("zipinfo -1 " + Quote(root_ / "p.zfo"), &output), 0);
    EXPECT_EQ(output, "data/values.xml\n");
    // Closed handles are gone.
    EXPECT_EQ(zip_.ZipClose(archive), VRNZIP_ERR_ARGUMENT);
    EXPECT_EQ(zip_.UnZipGetErrNo(archive), VRNZIP_ERR_ARGUMENT);
    // The variable still holds the closed handle here, so the zero checked next shows that a
    // failing ZipCreate clears it.
    EXPECT_EQ(zip_.ZipCreate(u"", u"", &archive), VRNZIP_ERR_ARGUMENT);
    EXPECT_EQ(archive, 0u);
}

} // namespace
