// Context help ids kept with windows.
#include "platform/win32/user.h"
#include "platform/win32/user_help.h"

#include <gtest/gtest.h>

namespace {

// Follows one window's help id through its life: zero at first, then the last value set, with zero
// clearing it.
TEST(UserHelp, AWindowKeepsItsHelpIdUntilCleared) {
    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowContextHelpId(window), 0u);
    EXPECT_TRUE(SetWindowContextHelpId(window, 4711));
    EXPECT_EQ(GetWindowContextHelpId(window), 4711u);
    EXPECT_TRUE(SetWindowContextHelpId(window, 0));
    EXPECT_EQ(GetWindowContextHelpId(window), 0u);
    DestroyWindow(window);
    // The handle is stale now: setting must fail, and reading gives the same 0 as a null handle.
    EXPECT_FALSE(SetWindowContextHelpId(window, 5));
    EXPECT_EQ(GetWindowContextHelpId(window), 0u);
    EXPECT_EQ(GetWindowContextHelpId(nullptr), 0u);
}

} // namespace
