/*
 * Checks that GetVersionExW fills a record whose size field was set beforehand, and that a wrong
 * size or a null record makes it fail, each with its own last-error code.
 */
#include "platform/win32/version.h"
#include "platform/win32/lasterror.h"

#include <gtest/gtest.h>

TEST(Version, ReportsTheNtFamily) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_GE(info.dwMajorVersion, 5u);
}

TEST(Version, RefusesAWrongSizeOrNoRecord) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = 4;
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(GetVersionExW(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
