// Toolbars with tooltips, progress bars and the program's own fonts.
#include "user_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHelpEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <cstring>

using namespace usertest;

namespace {

// Two 10 x 9 button images side by side: red, then blue.
const std::array<uint32_t, 20 * 9> kButtons = [] {
    // Pixels are stored row by row, so the one at x = 12, y = 3 lands at index 3 * 20 + 12 = 72
    // and, with x not below 10, is blue.
    std::array<uint32_t, 20 * 9> a{};
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x)
            a[y * 20 + x] = x < 10 ? 0xFF0000 : 0x0000FF;
    return a;
}();
// Holds a pointer into kButtons and no pixels of its own, so the array has to live as long as this
// record does.
const PLATFORM_BITMAP_RESOURCE_DATA kButtonData = {20, 9, 32, kButtons.data()};
// The initialiser runs the registration before the first test starts. The number 200 must match
// the bitmap id that SetUp passes to CreateToolbarEx.
const bool declared = [] {
    PlatformRegisterBitmapResource(&kButtonData, MAKEINTRESOURCEW(200), &kButtonData);
    return true;
}();

// Each test gets a fresh recording parent and a toolbar with button 106, a separator and button
// 107. Tests click or hover the Qt buttons and then read what reached the parent from the log.
struct Toolbar : ::testing::Test {
    HWND parent = nullptr, bar = nullptr;
    void SetUp() override {
        ASSERT_TRUE(declared);
        // Both are emptied before the window is created, so messages or hooks left from another
        // test are neither counted nor run here.
        Log().clear();
        Hooks().clear();
        parent = CreateWindowExW(0, RecordingClass(), u"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        // The separator takes an index of its own: 106 sits at 0, the separator at 1 and 107 at 2.
        // Several tests rely on this count of three.
        const TBBUTTON buttons[] = {{0, 106, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                                    {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
                                    {1, 107, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}};
        bar = CreateToolbarEx(parent, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 111, 2,
                              PlatformCurrentModule(), 200, buttons, 3, 10, 9, 10, 9,
                              sizeof(TBBUTTON));
        ASSERT_TRUE(bar);
    }
    void TearDown() override {
        // Hooks go first because a test's hook may hold references to its local variables, which
        // are gone by now, and destroying the windows could still send messages.
        Hooks().clear();
        DestroyWindow(parent);
    }
    // Turns a command id into the Qt button by using the layer's index as an index into the Qt
    // actions, which works as long as separators are actions too. The id must exist: for an
    // unknown one the index is -1, which at() does not accept.
    QToolButton* Button(int id) {
        auto* qbar = WidgetFromHwnd(bar)->findChild<QToolBar*>();
        int index = static_cast<int>(SendMessageW(bar, TB_COMMANDTOINDEX, id, 0));
        return qobject_cast<QToolButton*>(qbar->widgetForAction(qbar->actions().at(index)));
    }
    // Hovers a button: Qt asks for its tooltip.
    void Hover(QToolButton* button) {
        // sendEvent delivers at once, so the parent has been asked and has answered when Hover
        // returns.
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &e);
    }
    // Returns copies in the order of arrival, limited to the parent's own messages; clearing the
    // log later does not change a result already taken.
    std::vector<Recorded> Of(UINT msg) {
        std::vector<Recorded> out;
        for (auto& r : Log())
            if (r.hwnd == parent && r.msg == msg) out.push_back(r);
        return out;
    }
};

TEST_F(Toolbar, ClicksReachTheParentAndDisabledButtonsStayQuiet) {
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_EQ(GetParent(bar), parent);
    EXPECT_FALSE(Button(106)->icon().isNull());
    Button(107)->click();
    auto commands = Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    // The low word carries the button's id and the high word the notification code, while lParam
    // names the toolbar as the sender.
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(107, BN_CLICKED));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(bar));
    EXPECT_TRUE(SendMessageW(bar, TB_ENABLEBUTTON, 107, FALSE));
    EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONENABLED, 107, 0), 0);
    EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONENABLED, 106, 0), 1);
    Button(107)->click();
    // The log was not cleared, so the count staying at one shows that the click on the disabled
    // button sent nothing.
    EXPECT_EQ(Of(WM_COMMAND).size(), 1u);
    EXPECT_FALSE(SendMessageW(bar, TB_ENABLEBUTTON, 999, TRUE));
    EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 999, 0), -1);
    EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(20, 18)));
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0), MAKELONG(20, 18));
    // Deleting goes by index and not by command id: 9 is beyond the three entries, and 1 is the
    // separator, so both real buttons remain.
    EXPECT_FALSE(SendMessageW(bar, TB_DELETEBUTTON, 9, 0));
    EXPECT_TRUE(SendMessageW(bar, TB_DELETEBUTTON, 1, 0));
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
    EXPECT_EQ(CreateToolbarEx(nullptr, 0, 1, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    // Null records and sizes.
    EXPECT_FALSE(SendMessageW(bar, TB_ADDBUTTONS, 1, 0));
    // Failure is -1 here because 0 is a valid index for the first image.
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, 1, 0), -1);
    TBADDBITMAP missing{PlatformCurrentModule(), 4999};
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&missing)), -1);
    EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONSIZE, 0, 0));
    // Still two: the refused TB_ADDBUTTONS call left the toolbar as it was.
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
}

TEST_F(Toolbar, TooltipsAreAskedFromTheParentInItsOwnForm) {
    Hooks()[WM_NOTIFY] = [](HWND, WPARAM, LPARAM lParam) -> LRESULT {
        // Only the common header is read until the code confirms that this is a wide tooltip
        // request.
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        if (info->hdr.code == TTN_NEEDTEXTW && info->hdr.idFrom == 107)
            info->lpszText = const_cast<LPWSTR>(u"Next entry");
        return 0;
    };
    Hover(Button(107));
    auto notes = Of(WM_NOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 107u);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Next entry"));

    // A parent that speaks 8-bit texts gets TTN_NEEDTEXTA and answers in szText (UTF-8).
    Log().clear();
    // The answer changes after the toolbar was created, so this also checks that a format chosen
    // later is respected.
    Hooks()[WM_NOTIFYFORMAT] = [](HWND, WPARAM, LPARAM) -> LRESULT { return NFR_ANSI; };
    UINT seen = 0;
    Hooks()[WM_NOTIFY] = [&seen](HWND, WPARAM, LPARAM lParam) -> LRESULT {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        seen = info->hdr.code;
        // The literal is split because a hex escape takes every hex digit that follows: without
        // the break, the "ed" would be read as part of \x99.
        std::strcpy(info->szText, "P\xc5\x99"
                                  "edchoz\xc3\xad");
        return 0;
    };
    Hover(Button(106));
    EXPECT_EQ(seen, TTN_NEEDTEXTA);
    EXPECT_EQ(QToolTip::text(), QStringLiteral(u"Předchozí"));
    // Without TBSTYLE_TOOLTIPS nothing is asked.
    SetWindowLongW(bar, GWL_STYLE, GetWindowLongW(bar, GWL_STYLE) & ~TBSTYLE_TOOLTIPS);
    Log().clear();
    Hover(Button(106));
    EXPECT_TRUE(Of(WM_NOTIFY).empty());
}

TEST_F(Toolbar, AParentDestroyingTheToolbarInANotificationIsSafe) {
    // The hooks capture a copy of the handle, so each one destroys the toolbar it was made for
    // even after bar is given a new value.
    HWND self = bar;
    Hooks()[WM_COMMAND] = [self](HWND, WPARAM, LPARAM) -> LRESULT {
        DestroyWindow(self);
        return 0;
    };
    QPointer<QToolButton> button = Button(106);
    button->click();
    EXPECT_FALSE(IsWindow(bar));
    // Lets work still queued for the destroyed toolbar run inside the test, where a late use of it
    // would show.
    Pump(10);
    // Again through a tooltip request.
    bar = CreateToolbarEx(parent, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 112, 0, nullptr, 0,
                          nullptr, 0, 0, 0, 0, 0, sizeof(TBBUTTON));
    // This toolbar was created empty, so its single button, id 5, comes in through TB_ADDBUTTONS.
    TBBUTTON one{0, 5, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0};
    SendMessageW(bar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&one));
    self = bar;
    Hooks()[WM_NOTIFY] = [self](HWND, WPARAM, LPARAM) -> LRESULT {
        DestroyWindow(self);
        return 0;
    };
    Hover(Button(5));
    EXPECT_FALSE(IsWindow(bar));
    Pump(10);
}

TEST(Progress, RangePositionStepAndWrapping) {
    HWND parent = CreateWindowExW(0, RecordingClass(), u"p", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 150, 16,
                               parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bar);
    auto* q = WidgetFromHwnd(bar)->findChild<QProgressBar*>();
    ASSERT_TRUE(q);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
    // Setting a range returns the previous one, low limit in the low word: here the default 0 to
    // 100.
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELRESULT(0, 100));
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 70, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50); // kept inside the range
    EXPECT_EQ(q->value(), 50);
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 20, 0), 10);
    // Stepping returns the old position, 50. The new one would be 70, beyond the limit of 50, and
    // wraps to 20 where PBM_SETPOS would have stopped at 50.
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 50);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 20); // past the end: from the start again
    // The negative distance travels through the unsigned WPARAM. 20 - 100 is -80, which is held at
    // the low limit, 0.
    EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, static_cast<WPARAM>(-100), 0), 20);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
    // The limit 100000 does not fit into the 16-bit halves of PBM_SETRANGE, hence the 32-bit
    // message.
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE32, 10, 100000), MAKELRESULT(0, 50));
    PBRANGE range{};
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 100000);
    EXPECT_EQ(range.iLow, 10);
    EXPECT_EQ(range.iHigh, 100000);
    // The position was 0, below the new low limit, so the range change moved it up to 10.
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE32, 5, 1), 0); // refused
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 10);
    DestroyWindow(parent);
}

TEST(ProgramFonts, AddedAndRemovedAsOftenAsAdded) {
    QTemporaryDir dir;
    QString font = dir.filePath(QStringLiteral("raveza.ttf"));
    // Works on a private copy of a system font; where that font is not installed, the test fails
    // here and goes no further.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), font));
    std::u16string path = font.toStdU16String();
    // The same path is added twice, through both functions. Two removals therefore succeed and a
    // third finds nothing left.
    EXPECT_GE(AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_GE(AddFontResourceW(path.c_str()), 1);
    EXPECT_TRUE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr));
    EXPECT_TRUE(RemoveFontResourceW(path.c_str()));
    EXPECT_FALSE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr));
    std::u16string missing = dir.filePath(QStringLiteral("none.ttf")).toStdU16String();
    EXPECT_EQ(AddFontResourceExW(missing.c_str(), FR_PRIVATE, nullptr), 0);
    QFile text(dir.filePath(QStringLiteral("text.ttf")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a font");
    // Closing writes out the buffered bytes, so the font loader meets a file that exists but holds
    // no font.
    text.close();
    std::u16string notFont = text.fileName().toStdU16String();
    EXPECT_EQ(AddFontResourceExW(notFont.c_str(), 0, nullptr), 0);
    EXPECT_EQ(AddFontResourceExW(nullptr, 0, nullptr), 0);
}

TEST(Help, WinHelpAnswersFalse) {
    EXPECT_FALSE(WinHelpW(nullptr, u"cx_verbaxa.hlp", HELP_CONTEXTPOPUP, 11863));
}

} // namespace
