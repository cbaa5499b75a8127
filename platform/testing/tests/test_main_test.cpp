#include "platform/win32/paths.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string firstRegistryRoot;

// The two tests run in one process when the program runs whole; under ctest each runs
// alone, and then the second only checks its own folders.
TEST(TestMain, GivesEachTestItsOwnStores)
{
    ASSERT_NE(qApp, nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    firstRegistryRoot = PlatformRegistryRoot();
    EXPECT_TRUE(std::filesystem::is_directory(PlatformRegistryRoot()));
    EXPECT_TRUE(std::filesystem::is_directory(PlatformSettingsRoot()));
    EXPECT_TRUE(std::filesystem::is_directory(PlatformCertStoreRoot()));
}

TEST(TestMain, StoresOfAnEarlierTestAreGone)
{
    EXPECT_TRUE(std::filesystem::is_directory(PlatformRegistryRoot()));
    if (!firstRegistryRoot.empty()) {
        EXPECT_NE(firstRegistryRoot, PlatformRegistryRoot());
        EXPECT_FALSE(std::filesystem::exists(firstRegistryRoot));
    }
}

} // namespace
