/*
 * Checks the helpers that split, shorten and search path names, the CRect class, and the folder
 * for user dictionaries. The path tests mostly run small tables of inputs and expected results,
 * including empty names and lengths at the edge of a 260-character buffer. The OpenWithSearch
 * tests work on a real file that their fixture creates before each test and removes after it. The
 * last test redirects an environment variable, which belongs to the whole process, and restores it
 * before checking.
 */
#include "lang/select/crect.h"
#include "lang/select/filehelp.h"
#include "lang/select/language_table.h"

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Only the last dot of the last component starts the extension: "archive.tar.gz" gives
// "archive.tar" and ".gz", while the dot in "/a.b/c" belongs to the folder. Folder, name and
// extension joined give the path again.
TEST(SplitName, SplitsFolderNameAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/home/u/dicts/user.dic", "/home/u/dicts/", "user", ".dic"},
        {"user.dic", "", "user", ".dic"},
        {"/home/u/dicts/", "/home/u/dicts/", "", ""},
        {"/a.b/c", "/a.b/", "c", ""},
        {"/a/archive.tar.gz", "/a/", "archive.tar", ".gz"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Starting from "x" shows whether an empty part is really written as an empty string or
        // merely left alone.
        char folder[260] = "x", name[260] = "x", extension[260] = "x";
        splitName(c.path, name, extension, folder);
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
    }
    char name[260];
    splitName("/a/b.c", name, nullptr, nullptr); // outputs may be null
    EXPECT_STREQ(name, "b");
}

// The limit of 259 leaves room for the terminator in a 260-character buffer.
TEST(SplitName, CutsEachPartTo259Characters) {
    std::string path = "/" + std::string(400, 'n') + ".e";
    char name[260];
    splitName(path.c_str(), name, nullptr, nullptr);
    EXPECT_EQ(std::strlen(name), 259u);
}

// For a kept first component the tail is the maximum less the head and 4 more: with 24 and "/opt"
// that is 24 - 4 - 4 = 16 characters, "n/Dicts/user.dic". With a maximum of 8 nothing would be
// left for the tail, so the path stays whole.
TEST(CutLongDir, ShortensForDisplay) {
    struct Case {
        const char* path;
        int maximum;
        const char* expected;
    } cases[] = {
        // a path with a separator after its first characters keeps its first component
        {"/opt/Program Files/Common/Dicts/user.dic", 24, "/opt...n/Dicts/user.dic"},
        {"//server/share/forms/a/b/c.fo", 20, "//server...a/b/c.fo"},
        // a drive path keeps "X:/" and maximum - 8 characters of tail
        {"C:/Program Files/Common/Dicts/user.dic", 24, "C:/...n/Dicts/user.dic"},
        // no separator after the second character: as a drive path
        {"abcdefghijklmnopqrstuvwxyz", 12, "abc...wxyz"},
        {"/short/path", 11, "/short/path"},
        {"/short/path", 40, "/short/path"},
        // a maximum too small for head, "..." and a tail leaves the path as it is
        {"C:/Program Files/Common/Dicts/user.dic", 8, "C:/Program Files/Common/Dicts/user.dic"},
        {"/opt/Program Files/Common/Dicts/user.dic", 8, "/opt/Program Files/Common/Dicts/user.dic"},
        {"/opt/x", -3, "/opt/x"},
    };
    for (const Case& c : cases) {
        char path[260];
        // cutLongDir shortens the text in place, so each literal is first copied into a writable
        // buffer.
        std::strcpy(path, c.path);
        cutLongDir(path, c.maximum);
        EXPECT_STREQ(path, c.expected) << c.path << " / " << c.maximum;
    }
}

TEST(GetFileName, PointsAfterTheLastSeparator) {
    const char* whole = "a.txt";
    EXPECT_EQ(getFileName(whole), whole);
    const char* path = "/x/y/z.txt";
    // The result points into the argument and is no copy; "/x/y/" is five characters long. After a
    // trailing separator it points at the terminator.
    EXPECT_EQ(getFileName(path), path + 5);
    const char* folder = "/x/";
    EXPECT_STREQ(getFileName(folder), "");
}

// Gives each test a folder holding user.dic. The process id in the folder's name keeps test
// programs that run at the same time apart.
class OpenWithSearch : public testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("openwithsearch_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "user.dic") << "words";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(OpenWithSearch, OpensTheNameBesideTheBaseAndWritesItBack) {
    // The "sub/" part is dropped and only "user.dic" is looked for beside the base. The base
    // supplies just its folder, so main.dat need not exist. The name needs a MAX_PATH buffer
    // because the full path is written back into it.
    char name[MAX_PATH] = "sub/user.dic";
    std::string base = (folder_ / "main.dat").string();
    HANDLE file = openWithSearch(name, base.c_str(), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(name), (folder_ / "user.dic").string());
    // One byte more than is read stays zero and ends the text for the comparison.
    char got[6] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, got, 5, &read, nullptr));
    EXPECT_STREQ(got, "words");
    CloseHandle(file);
}

TEST_F(OpenWithSearch, FailsWithoutTouchingTheName) {
    std::string base = (folder_ / "main.dat").string();
    // The folder is 252 characters with both slashes, and "user.dic" brings the full name to 260.
    // With its terminator that is one more than MAX_PATH holds.
    std::string longBase = "/" + std::string(250, 'f') + "/main.dat";
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {
        {"missing.dic", base.c_str()},  {"", base.c_str()}, {"user.dic", ""}, {"user.dic", nullptr},
        {"user.dic", longBase.c_str()}, // the full name would not fit the caller's buffer
    };
    for (const Case& c : cases) {
        char name[MAX_PATH];
        std::strcpy(name, c.name);
        EXPECT_EQ(openWithSearch(name, c.base, GENERIC_READ, 0), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(openWithSearch(nullptr, base.c_str(), GENERIC_READ, 0), INVALID_HANDLE_VALUE);
}

TEST(CRectTest, MembersFollowTheSystemRectangle) {
    CRect r(0, 0, 10, 10);
    EXPECT_FALSE(r.PtInRect(POINT{0, 5}));
    EXPECT_FALSE(r.PtInRect(POINT{10, 5}));
    EXPECT_FALSE(r.PtInRect(POINT{5, 10}));
    EXPECT_TRUE(r.PtInRect(POINT{5, 5}));
    EXPECT_EQ(r.CenterPoint().x, 5);
    EXPECT_EQ(r.CenterPoint().y, 5);
    EXPECT_EQ(CRect(-5, -5, 0, 0).CenterPoint().x, -3); // halves truncate toward zero
    EXPECT_EQ(CRect(1, 2, 8, 5).Width(), 7);
    EXPECT_EQ(CRect(1, 2, 8, 5).Height(), 3);

    // The four amounts push the sides outward separately: left becomes 0 - 1 and right 10 + 3.
    r.InflateRect(1, 2, 3, 4);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, -2);
    EXPECT_EQ(r.right, 13);
    EXPECT_EQ(r.bottom, 14);
    CRect moved = r - POINT{1, 1};
    EXPECT_EQ(moved.left, -2);
    EXPECT_EQ(moved.bottom, 13);
    // Shifting moves all four sides and keeps the size. The corner goes from (-1, -2) by -1, -1
    // and then by +2, +3, ending at (0, 0).
    moved += POINT{2, 3};
    EXPECT_EQ(moved.TopLeft().x, 0);
    EXPECT_EQ(moved.TopLeft().y, 0);
    RECT plain{4, 5, 6, 7};
    moved = plain;
    EXPECT_EQ(moved.right, 6);
    moved.SetRectEmpty();
    EXPECT_EQ(moved.Width(), 0);
    EXPECT_EQ(moved.bottom, 0);
}

} // namespace

// Needs TMPDIR to name a place where no earlier run has left "fresh-account", since the call under
// test creates folders there.
TEST(UserDictionaryFolder, IsMadeInTheUsersDataFolderWhenTheAccountHasNone) {
    const std::filesystem::path data =
        std::filesystem::path(std::getenv("TMPDIR")) / "fresh-account" / "share";
    ASSERT_FALSE(std::filesystem::exists(data));
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied before the variable is changed, because setenv may invalidate the text that getenv
    // returned. Afterwards the old pointer serves only to tell an unset variable from one that was
    // set, possibly to nothing.
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string folder = UserDictionaryFolder();
    if (previous)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder, (data / "Velmaris" / "udicts").string());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}
