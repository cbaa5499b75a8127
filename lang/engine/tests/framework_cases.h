// The cases of the dialog framework that hold for every library carrying it: runs, the
// shared procedure's routing and guard, help requests, the registry of modeless windows,
// the picker tables and the owner drawing. The including test file defines
//   FRAMEWORK_SUITE(name)  the test suite names of its copy,
//   kExpectedCaption, kExpectedCancel  the texts of the test template's caption
//                                      ("LM_TRANS_00") and Cancel button ("SLM_CANCEL")
//                                      once the dialog is up.
#pragma once

#include "lang/engine/dlgwindow.h"

#include "platform/win32/gdi.h"
#include "platform/win32/module.h"
#include "platform/win32/user.h"
#include "platform/win32/user_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr WORD kTemplate = 501;
// No resource may be registered under this id, because a test relies on the dialog failing to
// open.
constexpr WORD kMissingTemplate = 599;
constexpr int kList = 1001;
constexpr int kImageButton = 1002;
// The shared procedure treats this id as a request for help once the dialog has a help id; without
// one it is an ordinary command.
constexpr int kHelpButton = 9;
constexpr int kBitmap = 601;

// "SLM_CANCEL" and "LM_TRANS_01" are keys for the string set, the other texts are plain. The image
// button is deliberately 10 x 10 dialog units, smaller than its bitmap, so that AutoSize has
// something to do.
const PLATFORM_DIALOG_ITEM kItems[] = {
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 10, 60, 50, 14},
    {u"BUTTON", u"SLM_CANCEL", IDCANCEL, WS_TABSTOP, 0, 70, 60, 50, 14},
    {u"BUTTON", u"Help", kHelpButton, WS_TABSTOP, 0, 130, 60, 50, 14},
    {u"BUTTON", u"", kImageButton, BS_DEFPUSHBUTTON, 0, 10, 80, 10, 10},
    {u"STATIC", u"LM_TRANS_01", 1003, 0, 0, 10, 10, 100, 10},
};
// The 5 at the end is the number of entries in kItems and has to follow it.
PLATFORM_DIALOG_RESOURCE(kTemplate,
                         (PLATFORM_DIALOG_TEMPLATE{WS_POPUP | WS_CAPTION, 0, 0, 0, 200, 100,
                                                   u"LM_TRANS_00", 8, u"MS Shell Dlg", kItems, 5}));

// A 40 x 30 bitmap for the image button.
const uint32_t kBitmapPixels[40 * 30] = {};
PLATFORM_BITMAP_RESOURCE(kBitmap, (PLATFORM_BITMAP_RESOURCE_DATA{40, 30, 32, kBitmapPixels}));

// Holds the action outside DialogHook because the installed hook captures nothing and can reach it
// only through a static. There is one action at a time, and a test may swap it while the hook
// stays in place.
std::function<void(HWND)>& DialogAction() {
    static std::function<void(HWND)> action;
    return action;
}

// Runs the action once the modal dialog is up.
struct DialogHook {
    explicit DialogHook(std::function<void(HWND)> action) {
        // The action is stored before the hook is installed, so the hook cannot run with an
        // earlier one.
        DialogAction() = std::move(action);
        old = PlatformSetDialogHook([](HWND dialog) {
            // A test may set the action to null to let a dialog run undisturbed, and calling an
            // empty std::function would throw.
            if (DialogAction()) DialogAction()(dialog);
        });
    }
    // The actions capture locals of the test by reference. Declared after the dialog, the hook is
    // destroyed before it, so no action outlives what it refers to.
    ~DialogHook() {
        PlatformSetDialogHook(old);
        DialogAction() = nullptr;
    }
    PLATFORM_DIALOG_HOOK old;
};

// A dialog that records which of its operations ran, in order.
class Recorder : public DLGWINDOW {
public:
    // A help id of 0 stands for a dialog without help, and the routing cases depend on that
    // difference.
    explicit Recorder(DWORD helpId = 0, WORD id = kTemplate)
        : DLGWINDOW(id, GetModuleHandleW(nullptr), nullptr, helpId) {}
    void SetDialogData() override { log.push_back("SetDialogData"); }
    void GetDialogData() override { log.push_back("GetDialogData"); }
    // The answer decides whether OK may close the dialog: 1 lets it end, 0 keeps it open.
    int OnOKSpecial() override {
        log.push_back("OnOKSpecial");
        return okSpecial;
    }
    // The log entry comes before the throw, and the base class does the real initialisation only
    // when nothing is thrown.
    int OnInitDialog(HWND focus) override {
        log.push_back("OnInitDialog");
        if (throwOnInit) throw std::runtime_error("init");
        return DLGWINDOW::OnInitDialog(focus);
    }
    // Records each message that gets past the shared procedure, then serves the tests' private
    // ones: WM_USER + 1 throws, WM_USER + 2 ends the dialog with wParam as result, WM_USER + 3
    // answers 77. Other messages answer 0.
    INT_PTR DlgProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        procMessages.push_back(msg);
        if (msg == WM_USER + 1) throw std::runtime_error("handler");
        if (msg == WM_USER + 2) EndDlg(int(wParam));
        if (msg == WM_DRAWITEM) OnDrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        (void)lParam;
        return msg == WM_USER + 3 ? 77 : 0;
    }
    const DWORD* GetHelpMap() override { return helpMap; }
    UINT GetTabID() override { return tabId; }
    const int* GetImageMap() override { return imageMap; }
    int moved() const { return m_moved; }

    std::vector<std::string> log;
    std::vector<UINT> procMessages;
    int okSpecial = 1;
    bool throwOnInit = false;
    UINT tabId = 0;
    // Pairs of control id and help id, closed by zeros: the label 1003 has the help id 4003.
    DWORD helpMap[5] = {1003, 4003, 0, 0, 0};
    // Pairs of control id and bitmap id, closed by zeros. GetImageMapSize counts one pair here,
    // and GetBmpIdForId gives 601 for 1002 but 0 for an id that is not listed.
    int imageMap[5] = {kImageButton, kBitmap, 0, 0, 0};
};

// A COLORREF (0x00BBGGRR) as the window image holds it (0xRRGGBB).
DWORD AsPixel(COLORREF colour) {
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

// Reads at most 255 characters, which is ample for the template's texts.
std::u16string WindowText(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

TEST(FRAMEWORK_SUITE(DialogFramework), InitialisationFillsCentresAndTranslatesThenOkReadsAndEnds) {
    Recorder dialog(4000);
    // The expectations in the action count only if it runs, so the flag is checked after DoDialog
    // returns.
    bool checked = false;
    DialogHook hook([&](HWND hwnd) {
        checked = true;
        EXPECT_EQ(dialog.getWindow(), hwnd);
        // The window carries the pointer to its object, the link from a window handle back to the
        // C++ dialog.
        EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&dialog));
        EXPECT_EQ(dialog.DlgHelpId(), 4000u);
        // The data is filled in before OnInitDialog, so an override of it finds the controls
        // already set.
        EXPECT_EQ(dialog.log, (std::vector<std::string>{"SetDialogData", "OnInitDialog"}));
        EXPECT_EQ(dialog.moved(), 0) << "the centring move is not the user's";
        RECT r{};
        GetWindowRect(hwnd, &r);
        // Halving whole pixels may lose one, hence the tolerance of 1.
        EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
        EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
        // The template's keys as the library translates them (or not).
        EXPECT_EQ(WindowText(hwnd), kExpectedCaption);
        EXPECT_EQ(WindowText(GetDlgItem(hwnd, IDCANCEL)), kExpectedCancel);
        // Clears the start-up entries, so that the log compared after the run holds just what OK
        // caused.
        dialog.log.clear();
        SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoDialog(), 1);
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"GetDialogData", "OnOKSpecial"}));
    EXPECT_EQ(dialog.GetResult(), 1);
    // The object lets go of its window when the run ends, while the result stays readable.
    EXPECT_EQ(dialog.getWindow(), nullptr);
}

TEST(FRAMEWORK_SUITE(DialogFramework), OkRefusedBySpecialCheckKeepsTheDialogOpen) {
    Recorder dialog;
    dialog.okSpecial = 0;
    DialogHook hook([&](HWND hwnd) {
        dialog.log.clear();
        SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
        // The data is read before the special check, so OnOKSpecial can judge the new values.
        EXPECT_EQ(dialog.log, (std::vector<std::string>{"GetDialogData", "OnOKSpecial"}));
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_TRUE(IsWindowVisible(hwnd));
        // The refused OK leaves the modal loop running; without this cancel DoDialog would not
        // return.
        SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(dialog.DoDialog(), 0) << "cancelled";
    EXPECT_EQ(dialog.GetResult(), 0);
}

TEST(FRAMEWORK_SUITE(DialogFramework), RunsAnswerTheirResultAndRefuseWhatCannotRun) {
    Recorder dialog;
    // The 7 goes as wParam through DlgProc to EndDlg and comes back from DoDialogRes.
    DialogHook hook([&](HWND hwnd) { SendMessageW(hwnd, WM_USER + 2, 7, 0); });
    EXPECT_EQ(dialog.DoDialogRes(), 7);

    // An object that already has a window shows nothing.
    int shown = 0;
    // Replaces the action that ends a dialog with one that counts, so an unwanted dialog would
    // show up in the counter.
    DialogAction() = [&](HWND) { ++shown; };
    Recorder busy;
    HWND other = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                 nullptr);
    // Any window of its own makes the object count as busy, even one that is not a dialog.
    busy.setWindow(other);
    EXPECT_EQ(busy.DoDialog(), 0);
    EXPECT_EQ(busy.DoDialogRes(), 0);
    EXPECT_EQ(shown, 0);
    DestroyWindow(other);

    // A template that is not there gives 0 from both calls, the same answer as a cancelled dialog.
    Recorder missing(0, kMissingTemplate);
    EXPECT_EQ(missing.DoDialog(), 0);
    EXPECT_EQ(missing.DoDialogRes(), 0);
}

// One message sent to a running dialog and what the shared procedure makes of it.
struct RouteCase {
    const char* name;
    DWORD helpId;
    UINT msg;
    WPARAM wParam;
    bool helpInfo; // lParam: a help request about the dialog's label
    int contextType;
    // What the procedure itself returns: 1 for a message it has dealt with, otherwise the answer
    // of DlgProc, such as 77 for WM_USER + 3.
    INT_PTR result;
    bool reachesDlgProc;
};

TEST(FRAMEWORK_SUITE(DialogFramework), TheSharedProcedureRoutesEachMessage) {
    // The pairs differ in one thing each. The help button with help id 0 goes on to DlgProc, with
    // 4000 it is answered with 1 and DlgProc does not see it. Likewise help on a control is taken,
    // help on a menu is passed on.
    const RouteCase cases[] = {
        {"edit notification", 0, WM_COMMAND, MAKEWPARAM(1003, 0x300), false, 0, 0, true},
        {"other command", 0, WM_COMMAND, 1003, false, 0, 0, true},
        {"help button without help id", 0, WM_COMMAND, kHelpButton, false, 0, 0, true},
        {"help button with help id", 4000, WM_COMMAND, kHelpButton, false, 0, 1, false},
        {"caption help button", 4000, WM_NCLBUTTONDOWN, HTHELP, false, 0, 1, false},
        {"caption elsewhere", 4000, WM_NCLBUTTONDOWN, 2, false, 0, 0, true},
        {"focus", 0, WM_SETFOCUS, 0, false, 0, 1, false},
        {"help on a control", 4000, WM_HELP, 0, true, HELPINFO_WINDOW, 1, false},
        {"help on a menu", 4000, WM_HELP, 0, true, HELPINFO_MENUITEM, 0, true},
        {"a message of the dialog's own", 0, WM_USER + 3, 0, false, 0, 77, true},
    };
    for (const RouteCase& c : cases) {
        // Each case needs a new dialog, because its action ends the one it ran in.
        Recorder dialog(c.helpId);
        DialogHook hook([&](HWND hwnd) {
            HELPINFO info{sizeof(HELPINFO), c.contextType, 1003, GetDlgItem(hwnd, 1003), 0, {0, 0}};
            // Opening the dialog has already sent messages to DlgProc; left in the list, they
            // could pass for the one under test.
            dialog.procMessages.clear();
            // The procedure's own answer (a message sent to a dialog answers its
            // DWLP_MSGRESULT instead).
            INT_PTR result = DLGWINDOW::SharedDlgProc(
                hwnd, c.msg, c.wParam, c.helpInfo ? reinterpret_cast<LPARAM>(&info) : 0);
            EXPECT_EQ(result, c.result) << c.name;
            bool reached = std::find(dialog.procMessages.begin(), dialog.procMessages.end(),
                                     c.msg) != dialog.procMessages.end();
            EXPECT_EQ(reached, c.reachesDlgProc) << c.name;
            // The help button does not open help directly: it posts an F1 key press to the dialog.
            // The message is still queued, so PeekMessageW can take it out and check it.
            if (c.msg == WM_COMMAND && c.wParam == WPARAM(kHelpButton) && c.helpId) {
                MSG posted{};
                EXPECT_TRUE(PeekMessageW(&posted, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
                    << c.name;
                EXPECT_EQ(posted.wParam, WPARAM(VK_F1)) << c.name;
            }
            EXPECT_TRUE(IsWindow(hwnd)) << c.name;
            // Ends the dialog directly, whatever the case did, so that the modal loop returns.
            EndDialog(hwnd, 0);
        });
        dialog.DoDialog();
    }
}

TEST(FRAMEWORK_SUITE(DialogFramework), MovesAreNotedAndPassedOn) {
    Recorder dialog;
    DialogHook hook([&](HWND hwnd) {
        // MoveWindow delivers WM_MOVE before it returns, so both effects can be checked at once.
        // Unlike the centring at start-up, this move counts.
        MoveWindow(hwnd, 5, 5, 300, 200, FALSE);
        EXPECT_EQ(dialog.moved(), 1);
        EXPECT_NE(std::find(dialog.procMessages.begin(), dialog.procMessages.end(), UINT(WM_MOVE)),
                  dialog.procMessages.end());
        EndDialog(hwnd, 0);
    });
    dialog.DoDialog();
}

TEST(FRAMEWORK_SUITE(DialogFramework), AnExceptionInAHandlerEndsTheDialogWithZero) {
    Recorder dialog;
    DialogHook hook([&](HWND hwnd) {
        // The exception must not leave the window procedure; the sender sees 0 and the modal run
        // ends with 0.
        EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 0);
        // With the pointer cleared, the window no longer leads back to the object.
        EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    });
    EXPECT_EQ(dialog.DoDialog(), 0);
    EXPECT_EQ(dialog.GetResult(), 0);
    // The object is reset too: its template id is 0 after the failure.
    EXPECT_EQ(dialog.GetTemplate(), 0);
    EXPECT_EQ(dialog.getWindow(), nullptr);

    Recorder failing;
    failing.throwOnInit = true;
    // The earlier action sends the throwing message itself. Left in place, it could end this
    // dialog and hide whether a failure in OnInitDialog does.
    DialogAction() = nullptr;
    EXPECT_EQ(failing.DoDialog(), 0);
    EXPECT_EQ(failing.GetResult(), 0);

    // A modeless dialog is destroyed.
    Recorder modeless;
    ASSERT_EQ(modeless.Create(), 1);
    // The handle is kept in a local because getWindow answers null once the dialog is gone, and
    // IsWindow still has to be asked about it.
    HWND window = modeless.getWindow();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(modeless.getWindow(), nullptr);
}

TEST(FRAMEWORK_SUITE(DialogFramework), ModelessDialogsAreCreatedOnceAndDestroyed) {
    Recorder dialog;
    EXPECT_EQ(dialog.Create(), 1);
    HWND window = dialog.getWindow();
    ASSERT_TRUE(IsWindow(window));
    // A second Create reports success but keeps the window it has.
    EXPECT_EQ(dialog.Create(), 1);
    EXPECT_EQ(dialog.getWindow(), window) << "no second window";
    // The last two arguments are width and height, not the far corner: the window runs from 10 to
    // 310.
    dialog.Move(10, 20, 300, 150);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 300);
    dialog.Show(1);
    EXPECT_TRUE(IsWindowVisible(window));
    dialog.Show(0);
    EXPECT_FALSE(IsWindowVisible(window));
    dialog.Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.getWindow(), nullptr);

    Recorder second;
    // Unlike Create, which answers 1, this returns the window handle itself.
    HWND made = second.DoDialogModeless();
    EXPECT_TRUE(IsWindow(made));
    EXPECT_EQ(second.getWindow(), made);
    second.Destroy();
}

TEST(FRAMEWORK_SUITE(DialogFramework), ImageButtonsGrowToTheirBitmaps) {
    Recorder dialog;
    DialogHook hook([&](HWND hwnd) {
        HWND button = GetDlgItem(hwnd, kImageButton);
        RECT before{};
        GetWindowRect(button, &before);
        // A RECT is two points, so the count of 2 converts both corners, here from the screen to
        // the dialog's client area.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<LPPOINT>(&before), 2);
        dialog.AutoSize(hwnd);
        RECT after{};
        GetWindowRect(button, &after);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<LPPOINT>(&after), 2);
        int width = before.right - before.left, height = before.bottom - before.top;
        ASSERT_LT(width, 30) << "the template's button is smaller than the bitmap";
        // The bitmap's 40 x 30 pixels plus 10 in each direction make 50 x 40.
        EXPECT_EQ(after.right - after.left, 50);
        EXPECT_EQ(after.bottom - after.top, 40);
        // The growth is split between both sides to keep the centre. A button 20 wide would gain
        // 30 and start 15 further left.
        EXPECT_EQ(after.left, before.left - (50 - width) / 2);
        EXPECT_EQ(after.top, before.top - (40 - height) / 2);
        // A fitting button stays as it is.
        dialog.AutoSize(hwnd);
        RECT again{};
        GetWindowRect(button, &again);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<LPPOINT>(&again), 2);
        EXPECT_TRUE(EqualRect(&again, &after));
        EXPECT_EQ(dialog.GetImageMapSize(), 1);
        EXPECT_EQ(DLGWINDOW::GetBmpIdForId(dialog.GetImageMap(), kImageButton), kBitmap);
        EXPECT_EQ(DLGWINDOW::GetBmpIdForId(dialog.GetImageMap(), 4), 0);
        EndDialog(hwnd, 0);
    });
    dialog.DoDialog();
}

// Follows the list through a full life: filling, overflow, removal, copying and closing. GetWindow
// answers the last entry, which shows where each change took effect.
TEST(FRAMEWORK_SUITE(ActiveDialogs), SixWindowsKeepTheFirstFive) {
    CActiveDialogInfo info;
    EXPECT_EQ(info.GetNumWindows(), 0);
    EXPECT_EQ(info.GetWindow(), nullptr);
    std::vector<HWND> windows;
    for (int i = 0; i < 6; ++i)
        windows.push_back(CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                          nullptr, nullptr));
    // Null is not stored; otherwise it would take one of the five places.
    info.SetWindow(nullptr);
    for (HWND w : windows)
        info.SetWindow(w);
    // A window already listed is neither added again nor moved to the end: windows[4] is still the
    // last.
    info.SetWindow(windows[1]);
    EXPECT_EQ(info.GetNumWindows(), 5);
    EXPECT_EQ(info.GetWindow(), windows[4]);
    info.ClearWindow(windows[4]);
    EXPECT_EQ(info.GetWindow(), windows[3]);
    // The removal has freed a place, so the window that was turned away before now fits.
    info.SetWindow(windows[5]);
    EXPECT_EQ(info.GetWindow(), windows[5]);

    CActiveDialogInfo copy;
    copy = info;
    EXPECT_EQ(copy.GetNumWindows(), 5);
    // The list is not told of the destruction and still holds the dead handle. Of its entries 0,
    // 1, 2, 3 and 5, four are left to be closed.
    DestroyWindow(windows[0]);
    // PostClose empties the list as it goes, which is why a second call has nothing to post and
    // answers false.
    EXPECT_TRUE(copy.PostClose());
    EXPECT_EQ(copy.GetNumWindows(), 0);
    int closes = 0;
    MSG m{};
    // The closes are posted, not sent, so they wait in the queue; the null window collects them
    // for all windows of this thread.
    while (PeekMessageW(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE))
        ++closes;
    EXPECT_EQ(closes, 4) << "the destroyed window gets none";
    EXPECT_FALSE(copy.PostClose());
    for (HWND w : windows)
        DestroyWindow(w);
}

// The size counts the terminator: 3 leaves "Bl" of "Black", 1 leaves an empty text, and 0 writes
// nothing, not even the end.
TEST(FRAMEWORK_SUITE(PickerTables), ColourNamesAreCutToTheBufferAndTerminated) {
    struct Case {
        const char* name;
        int size;
        const char* expected;
    } cases[] = {{"no room", 0, "#####"}, {"room for the end", 1, ""}, {"three", 3, "Bl"}};
    for (const Case& c : cases) {
        // Filled with marks, the buffer shows whether it was touched.
        char buffer[6] = "#####";
        DLGWINDOW::getColorName(0, buffer, c.size, nullptr);
        EXPECT_STREQ(buffer, c.expected) << c.name;
    }
}

TEST(FRAMEWORK_SUITE(PickerTables), ColoursByRowAndRowsByColour) {
    // A value unlike the table's colours expected here, so a row that falls back to the caller's
    // automatic colour is recognised.
    const COLORREF automatic = 0x123456;
    struct Case {
        const char* name;
        int index;
        COLORREF expected;
    } cases[] = {{"black", 0, 0x000000},
                 {"navy", 1, 0x800000},
                 {"silver", 7, 0xC0C0C0},
                 {"red", 12, 0x0000FF},
                 {"white", 15, 0xFFFFFF},
                 {"automatic", 16, automatic},
                 {"automatic line", 17, automatic},
                 {"white row", 18, 0xFFFFFF},
                 {"beyond the table", 19, 0x808000},
                 {"negative", -1, automatic},
                 {"far negative", -1000, automatic}};
    for (const Case& c : cases)
        EXPECT_EQ(DLGWINDOW::getColorForItem(c.index, automatic), c.expected) << c.name;
    // The way back from colour to row: 0x00FFFF is row 14, and a colour that is not in the table
    // gives -1.
    EXPECT_EQ(DLGWINDOW::getColorIndex(0x00FFFF), 14);
    EXPECT_EQ(DLGWINDOW::getColorIndex(0x000000), 0);
    EXPECT_EQ(DLGWINDOW::getColorIndex(0x010203), -1);
}

TEST(FRAMEWORK_SUITE(PickerTables), ShadesByRowAndRowsByShade) {
    // The shade by row. Rows 1 to 8 run down from 19 to 12, rows 9 to 13 up from 7 to 11, rows 14
    // to 19 from 1 to 6, so a row number cannot stand in for its shade.
    const int expected[21] = {0, 19, 18, 17, 16, 15, 14, 13, 12, 7,         8,
                              9, 10, 11, 1,  2,  3,  4,  5,  6,  2147483647};
    for (int i = 0; i <= 20; ++i) {
        EXPECT_EQ(int(ind2Shade(i)), expected[i]) << i;
        // Both directions have to agree for each row, so a change to one table needs the same
        // change in the other.
        EXPECT_EQ(shade2Index(SHADESTYPE(expected[i])), i) << i;
    }
    // A row outside 0 to 20 gives shade 0, the same as row 0.
    EXPECT_EQ(int(ind2Shade(-1)), 0);
    EXPECT_EQ(int(ind2Shade(21)), 0);
    EXPECT_EQ(shade2Index(SHADESTYPE(20)), 0) << "no row has it";
    EXPECT_EQ(DLGWINDOW::AllLinesMap[0], PENTYPE(0));
    EXPECT_EQ(DLGWINDOW::AllLinesMap[11], PENTYPE(11));
    // The map is closed by an end mark after the entries 0 to 11.
    EXPECT_EQ(DLGWINDOW::AllLinesMap[12], PENTYPE_END);
}

TEST(FRAMEWORK_SUITE(PickerTables), TheSelectedColourOfAList) {
    HWND list = CreateWindowExW(0, u"ListBox", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    // Eighteen rows, 0 to 17, so that both the red row 12 and the automatic row 16 can be
    // selected.
    for (int i = 0; i < 18; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"row"));
    Recorder dialog;
    dialog.SetColorWindowText(0x0A0B0C);
    // Starts at a value the call does not give, so the first check shows that it was written.
    int automatic = -1;
    // With no selection the automatic colour is used and the flag is 1, just as when row 16 is
    // chosen.
    EXPECT_EQ(dialog.getSelColor(list, &automatic, 0), 0x0A0B0Cu) << "nothing selected";
    EXPECT_EQ(automatic, 1);
    SendMessageW(list, LB_SETCURSEL, 12, 0);
    EXPECT_EQ(dialog.getSelColor(list, &automatic, 0), 0x0000FFu);
    EXPECT_EQ(automatic, 0);
    SendMessageW(list, LB_SETCURSEL, 16, 0);
    EXPECT_EQ(dialog.getSelColor(list, &automatic, 0), 0x0A0B0Cu);
    EXPECT_EQ(automatic, 1);
    DestroyWindow(list);
}

// Owner drawing onto a window of its own, read back from the window's image.
class FRAMEWORK_SUITE(OwnerDrawing) : public ::testing::Test {
protected:
    void SetUp() override {
        // The resolution is kept in static members shared by all dialogs. The tests change it, so
        // it is saved here and put back in TearDown.
        oldX = DLGWINDOW::wLogX;
        oldY = DLGWINDOW::wLogY;
        window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        dc = GetDC(window);
    }
    void TearDown() override {
        // The device context belongs to the window and is released before the window goes.
        ReleaseDC(window, dc);
        DestroyWindow(window);
        DLGWINDOW::wLogX = oldX;
        DLGWINDOW::wLogY = oldY;
    }
    DWORD Pixel(int x, int y) {
        int w = 0, h = 0;
        DWORD* pixels = nullptr;
        // A point outside the image, or an image that cannot be read, gives 0xDEAD, which matches
        // none of the fixed colours the tests compare with.
        if (!GetWindowImagePixels(window, &w, &h, &pixels) || x >= w || y >= h) return 0xDEAD;
        // The image is stored row by row, w pixels each; the mask drops the top byte, which is no
        // part of the colour.
        return pixels[y * w + x] & 0xFFFFFF;
    }
    // Builds the request a control would send to its owner, with this window as the item's window
    // and a row of 300 x 20 pixels at its top left.
    DRAWITEMSTRUCT Item(UINT type, UINT id, UINT item, UINT action, UINT state) {
        DRAWITEMSTRUCT d{};
        d.CtlType = type;
        d.CtlID = id;
        d.itemID = item;
        d.itemAction = action;
        d.itemState = state;
        d.hwndItem = window;
        d.hDC = dc;
        d.rcItem = RECT{0, 0, 300, 20};
        return d;
    }
    WORD oldX = 0, oldY = 0;
    HWND window = nullptr;
    HDC dc = nullptr;
};

// Fills one logical inch square in red; records what reached it.
class InchPainter : public Recorder {
public:
    void DrawEntireItem(LPDRAWITEMSTRUCT item, int inset) override {
        log.push_back("DrawEntireItem " + std::to_string(inset));
        // The mapping in force has 1440 units to the inch, so this square covers wLogX by wLogY
        // pixels.
        RECT inch{0, 0, 1440, 1440};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(item->hDC, &inch, red);
        DeleteObject(red);
    }
    // Logs the call and paints nothing, so the cases compare the routing and the flags alone.
    void DrawButton(HWND, UINT id, const RECT*, HDC, DWORD flags) override {
        log.push_back("DrawButton " + std::to_string(id) + " " + std::to_string(flags));
    }
    void DrawStatic(HWND, UINT id, const RECT*, HDC) override {
        log.push_back("DrawStatic " + std::to_string(id));
    }
    // A value other than 0 shows in the log that the button's own flags are joined with the state.
    DWORD GetBtnFlags(UINT) override { return 4; }
};

TEST_F(FRAMEWORK_SUITE(OwnerDrawing), ListItemsDrawAnInchAtTheClientsResolution) {
    for (WORD resolution : {WORD(96), WORD(120)}) {
        DLGWINDOW::wLogX = resolution;
        // Half the horizontal resolution, so that mixing up the two axes would be noticed.
        DLGWINDOW::wLogY = WORD(resolution / 2);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        RECT all{0, 0, 300, 200};
        // A white ground makes the edge of the red square visible, and clears the square of the
        // previous round.
        FillRect(dc, &all, white);
        DeleteObject(white);
        InchPainter painter;
        DRAWITEMSTRUCT item = Item(ODT_LISTBOX, kList, 0, ODA_DRAWENTIRE, 0);
        painter.OnDrawItem(&item);
        EXPECT_EQ(painter.log, std::vector<std::string>{"DrawEntireItem -1"});
        // Just inside the corner is red, just beyond either edge white: at 96 by 48 the points are
        // (94, 46), (98, 5) and (5, 50).
        EXPECT_EQ(Pixel(resolution - 2, resolution / 2 - 2), 0xFF0000u) << resolution;
        EXPECT_EQ(Pixel(resolution + 2, 5), 0xFFFFFFu) << resolution;
        EXPECT_EQ(Pixel(5, resolution / 2 + 2), 0xFFFFFFu) << resolution;
        EXPECT_EQ(GetMapMode(dc), MM_TEXT) << "the mapping is restored";
    }
}

TEST_F(FRAMEWORK_SUITE(OwnerDrawing), ButtonsStaticsAndMenusGoWhereTheyBelong) {
    struct Case {
        const char* name;
        UINT type, id, action, state;
        // The calls expected, in order; an empty list means that none of the painter's overrides
        // was reached. A pressed button adds 2 to the flags, so 4 becomes 6, and a mere change of
        // focus draws nothing.
        std::vector<std::string> log;
    } cases[] = {
        {"button drawn whole", ODT_BUTTON, 7, ODA_DRAWENTIRE, 0, {"DrawButton 7 4"}},
        {"button pressed", ODT_BUTTON, 7, ODA_SELECT, ODS_SELECTED, {"DrawButton 7 6"}},
        {"button focus only", ODT_BUTTON, 7, ODA_FOCUS, 0, {}},
        {"static", ODT_STATIC, 8, ODA_DRAWENTIRE, 0, {"DrawStatic 8"}},
        {"menu item", 1, 9, ODA_DRAWENTIRE, 0, {}},
        {"control id 0", ODT_LISTBOX, 0, ODA_DRAWENTIRE, 0, {}},
    };
    for (const Case& c : cases) {
        InchPainter painter;
        DRAWITEMSTRUCT item = Item(c.type, c.id, 0, c.action, c.state);
        painter.OnDrawItem(&item);
        EXPECT_EQ(painter.log, c.log) << c.name;
    }
}

TEST_F(FRAMEWORK_SUITE(OwnerDrawing), PickerBoxesFillInTheSelectionColours) {
    DLGWINDOW::wLogX = 96;
    DLGWINDOW::wLogY = 96;
    struct Case {
        const char* name;
        UINT type, state;
        // The system colour expected behind the item. A combo box is highlighted by the focus and
        // a list box by the selection, so ODS_SELECTED alone gives two different grounds.
        int background;
    } cases[] = {{"plain", ODT_COMBOBOX, 0, COLOR_WINDOW},
                 {"focused", ODT_COMBOBOX, ODS_FOCUS, COLOR_HIGHLIGHT},
                 {"selected only", ODT_COMBOBOX, ODS_SELECTED, COLOR_BTNFACE},
                 {"selected list item", ODT_LISTBOX, ODS_SELECTED, COLOR_HIGHLIGHT}};
    for (const Case& c : cases) {
        // Item -1 stands for no row, so the ground is filled without a sample on it and the middle
        // point (150, 10) shows the plain colour.
        DRAWITEMSTRUCT item = Item(c.type, kList, UINT(-1), ODA_DRAWENTIRE, c.state);
        EXPECT_EQ(DLGWINDOW::OnDrawItemBoxStatic(&item, BX_COLOR), 1) << c.name;
        EXPECT_EQ(Pixel(150, 10), AsPixel(GetSysColor(c.background))) << c.name;
    }
    // Rows are checked against the kind of picker: 13 is refused for lines, and a kind the
    // framework does not know is refused too.
    DRAWITEMSTRUCT line = Item(ODT_LISTBOX, kList, 13, ODA_DRAWENTIRE, 0);
    EXPECT_EQ(DLGWINDOW::OnDrawItemBoxStatic(&line, BX_LINE), 0) << "beyond the line rows";
    EXPECT_EQ(DLGWINDOW::OnDrawItemBoxStatic(&line, tagBXTYPE(4)), 0);
    DRAWITEMSTRUCT button = Item(ODT_BUTTON, kList, 0, ODA_DRAWENTIRE, 0);
    EXPECT_EQ(DLGWINDOW::OnDrawItemBoxStatic(&button, BX_COLOR), 0) << "not a list item";
}

TEST_F(FRAMEWORK_SUITE(OwnerDrawing), TheShadePickersFirstRowShowsItsText) {
    DLGWINDOW::wLogX = 96;
    DLGWINDOW::wLogY = 96;
    // Counts the pixels in the item's 300 x 20 area that differ from the window colour, so any
    // text or line is noticed without depending on its shape.
    auto inked = [&] {
        int count = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 300; ++x)
                if (Pixel(x, y) != AsPixel(GetSysColor(COLOR_WINDOW))) ++count;
        return count;
    };
    DRAWITEMSTRUCT shade = Item(ODT_COMBOBOX, kList, 0, ODA_DRAWENTIRE, 0);
    EXPECT_EQ(DLGWINDOW::OnDrawItemBoxStatic(&shade, BX_SHADE), 1);
    EXPECT_GT(inked(), 0) << "the text of the no-shading row";
    DRAWITEMSTRUCT line = Item(ODT_COMBOBOX, kList, 0, ODA_DRAWENTIRE, 0);
    // Drawn over the shade row in the same place. A count of 0 therefore also shows that the
    // ground is filled again and the earlier text wiped out.
    EXPECT_EQ(DLGWINDOW::OnDrawItemBoxStatic(&line, BX_LINE), 1);
    EXPECT_EQ(inked(), 0) << "a line row without a title draws no text";
}

} // namespace
