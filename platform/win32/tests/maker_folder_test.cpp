// The maker's shared folder, as the libraries that load each other's helpers read it.
#include "platform/win32/maker_folder.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Creates the key when it is missing and stores the folder as CommonFilesDir. The size is in bytes
// and includes the terminator: four characters take (4 + 1) * 2 = 10. A failed ASSERT_EQ leaves
// only this helper, so the calling test carries on without the value.
void SetFolderValue(const char16_t* keyPath, const std::u16string& folder, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"CommonFilesDir", 0, type, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD((folder.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

constexpr const char16_t* kMaker = u"SOFTWARE\\Velmaris";
constexpr const char16_t* kSystem = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

TEST(MakerFolder, TheMakersValueWithItsSlashes) {
    // The name serves only to tell the cases apart in failure messages.
    struct Case {
        const char* name;
        std::u16string stored;
        bool slash;
        std::u16string expected;
    } cases[] = {{"slash added", u"/opt/velmaris", true, u"/opt/velmaris/"},
                 {"slash kept", u"/opt/velmaris/", true, u"/opt/velmaris/"},
                 {"no slash asked", u"/opt/velmaris", false, u"/opt/velmaris"},
                 {"backslashes turned", u"C:\\Common\\Velmar", true, u"C:/Common/Velmar/"}};
    for (const Case& c : cases) {
        // Overwrites the value of the previous pass, so each case sees only its own text.
        SetFolderValue(kMaker, c.stored);
        std::u16string folder;
        EXPECT_EQ(PlatformMakerSharedFolder(folder, c.slash), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(folder, c.expected) << c.name;
    }
}

TEST(MakerFolder, MissingEmptyOrWrongTypedValuesFindNothing) {
    // Filled beforehand to show that a failed lookup empties the string instead of leaving old
    // text in it.
    std::u16string folder = u"left over";
    // Holds only while the key is absent, so values written by the other tests must not be visible
    // here.
    EXPECT_EQ(PlatformMakerSharedFolder(folder, true), LONG(ERROR_FILE_NOT_FOUND)) << "no key";
    EXPECT_TRUE(folder.empty());
    SetFolderValue(kMaker, u"");
    EXPECT_EQ(PlatformMakerSharedFolder(folder, true), LONG(ERROR_FILE_NOT_FOUND));
    // Replaces the string with a number under the same name, so that only the type is wrong.
    DWORD number = 7;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMaker, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegSetValueExW(key, u"CommonFilesDir", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(key);
    EXPECT_EQ(PlatformMakerSharedFolder(folder, true), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(folder.empty());
}

TEST(MakerFolder, TheSystemCommonFilesFolderOnlyWhenAskedFor) {
    SetFolderValue(kSystem, u"C:\\Program Files\\Common Files");
    std::u16string folder;
    // The system value exists by now, but without the fallback argument it is ignored.
    EXPECT_EQ(PlatformMakerSharedFolder(folder, true), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(PlatformMakerSharedFolder(folder, true, MakerFolderFallback::SystemCommonFiles),
              ERROR_SUCCESS);
    // The fallback appends the maker's subfolder to the system folder, whereas the maker's own
    // value is used without one.
    EXPECT_EQ(folder, u"C:/Program Files/Common Files/Velmar/");
    EXPECT_EQ(PlatformMakerSharedFolder(folder, false, MakerFolderFallback::SystemCommonFiles),
              ERROR_SUCCESS);
    EXPECT_EQ(folder, u"C:/Program Files/Common Files/Velmar");
    // The maker's own value wins when it is there.
    SetFolderValue(kMaker, u"/srv/velmaris", REG_EXPAND_SZ);
    // Also shows that a REG_EXPAND_SZ value is accepted like a REG_SZ one.
    EXPECT_EQ(PlatformMakerSharedFolder(folder, true, MakerFolderFallback::SystemCommonFiles),
              ERROR_SUCCESS);
    EXPECT_EQ(folder, u"/srv/velmaris/");
}

} // namespace
