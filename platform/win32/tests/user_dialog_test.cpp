// Modal interaction: message boxes, popup menus, accelerators and dialog boxes, answered
// through the hooks.
#include "user_test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace usertest;

namespace {

constexpr WORD kName = 1001, kAgree = 1002, kRadioA = 1003, kRadioB = 1004;

// Positions and sizes are in dialog units, which scale with the font. WS_GROUP on A starts the
// radio group and the one on OK ends it, so A and B exclude each other.
const PLATFORM_DIALOG_ITEM kItems[] = {
    {u"STATIC", u"&Name:", 0xFFFF, SS_LEFT, 0, 7, 7, 40, 8},
    {u"EDIT", u"", kName, ES_LEFT | WS_TABSTOP | WS_VISIBLE, 0, 50, 5, 100, 12},
    {u"BUTTON", u"Agree", kAgree, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 7, 22, 80, 10},
    {u"BUTTON", u"A", kRadioA, BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 0, 7, 34, 40, 10},
    {u"BUTTON", u"B", kRadioB, BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 50, 34, 40, 10},
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE, 0, 40, 50, 50,
     14},
    {u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 100, 50, 50, 14},
};

// The tests find this template by its number, 301, with a null module. The closing 7 is the length
// of kItems and has to change with it.
PLATFORM_DIALOG_RESOURCE(301, (PLATFORM_DIALOG_TEMPLATE{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0,
                                                        0, 160, 70, u"Details", 8, u"MS Shell Dlg",
                                                        kItems, 7}));

// DetailsProc leaves its findings here because the dialog call returns only a number. Each test
// that uses it resets it first, or values from an earlier dialog would count.
struct DialogResult {
    std::u16string name;
    UINT agreed = 0;
    bool initialised = false;
};
DialogResult result;

// Serves both the modal and the modeless tests. TRUE means the message was handled; FALSE leaves
// it to the dialog's default handling.
INT_PTR CALLBACK DetailsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        // 42 is the value the modal test passes to DialogBoxParamW. The modeless tests pass 0, so
        // the flag stays false there.
        result.initialised = lParam == 42;
        SetDlgItemTextW(dlg, kName, u"initial");
        CheckRadioButton(dlg, kRadioA, kRadioB, kRadioA);
        // TRUE lets the dialog set the focus itself, to the first tab stop; the modal test checks
        // that this is the edit.
        return TRUE;
    case WM_COMMAND:
        // Cancel stores the fields just as OK does, which lets the Escape tests see that the
        // command arrived.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            WCHAR buf[64];
            GetDlgItemTextW(dlg, kName, buf, 64);
            result.name = buf;
            result.agreed = IsDlgButtonChecked(dlg, kAgree);
            // For a modal dialog this number becomes the return value of DialogBoxParamW. The
            // fields are read before it, while the dialog is still up.
            EndDialog(dlg, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

TEST(UserDialog, ModalDialogFromAModuleTemplateIsAnsweredThroughTheHook) {
    result = {};
    // The hook plays the user while DialogBoxParamW is still running, and its last step, Enter,
    // ends the dialog. A failed ASSERT inside leaves only this lambda, not the test.
    auto old = PlatformSetDialogHook([](HWND dlg) {
        HWND edit = GetDlgItem(dlg, kName);
        ASSERT_TRUE(edit);
        WCHAR buf[64];
        GetWindowTextW(edit, buf, 64);
        EXPECT_EQ(std::u16string(buf), u"initial");
        EXPECT_EQ(GetFocus(), edit); // the first tab stop
        RECT r;
        GetClientRect(edit, &r);
        // The edit is 100 units wide in the template. Converting the same 100 units through the
        // dialog avoids a fixed pixel width, which would depend on the font.
        RECT du{0, 0, 100, 12};
        MapDialogRect(dlg, &du);
        EXPECT_EQ(r.right, du.right);
        SetDlgItemTextW(dlg, kName, u"Jana");
        // A click on the check box toggles it and notifies the dialog.
        SendDlgItemMessageW(dlg, kAgree, BM_CLICK, 0, 0);
        // A was checked at initialisation, so one click on B has to clear A and set B.
        SendDlgItemMessageW(dlg, kRadioB, BM_CLICK, 0, 0);
        EXPECT_EQ(IsDlgButtonChecked(dlg, kRadioA), UINT(BST_UNCHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dlg, kRadioB), UINT(BST_CHECKED));
        // Enter in the dialog chooses the default button.
        MSG m{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}, 0};
        // The key is addressed to the edit, but the dialog turns it into an IDOK command that
        // reaches DetailsProc.
        EXPECT_TRUE(IsDialogMessageW(dlg, &m));
    });
    INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(301), nullptr, DetailsProc, 42);
    PlatformSetDialogHook(old);
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(result.initialised);
    EXPECT_EQ(result.name, u"Jana");
    EXPECT_EQ(result.agreed, UINT(BST_CHECKED));
    // #32770 is the window class of dialogs; finding none shows that the window was destroyed
    // before the modal call returned.
    EXPECT_EQ(FindWindowW(u"#32770", u"Details"), nullptr);
    // An unknown template number fails with -1, which no button number can be confused with.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, DetailsProc, 0), -1);
}

TEST(UserDialog, ModelessDialogAndEscape) {
    result = {};
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(301), nullptr, DetailsProc, 0);
    ASSERT_TRUE(dlg);
    MSG m{GetDlgItem(dlg, kName), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}, 0};
    // Escape becomes an IDCANCEL command, so DetailsProc copies the name and calls EndDialog.
    EXPECT_TRUE(IsDialogMessageW(dlg, &m));
    EXPECT_EQ(result.name, u"initial");
    // EndDialog only hides a modeless dialog. The window still exists, and its creator has to
    // destroy it.
    EXPECT_FALSE(IsWindowVisible(dlg));
    DestroyWindow(dlg);
}

TEST(UserDialog, ARegisteredModelessDialogTakesItsKeysFromTheQueue) {
    result = {};
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(301), nullptr, DetailsProc, 0);
    ASSERT_TRUE(dlg);
    HWND edit = GetDlgItem(dlg, kName);
    // Both Tab tests start from the edit, so any move of the focus comes from the key.
    SetFocus(edit);
    // Not registered: a queued Tab is the edit's own key.
    PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
    Pump();
    EXPECT_EQ(GetFocus(), edit);
    PlatformAddModelessDialog(dlg);
    PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
    Pump();
    // Once the dialog is registered, the message loop offers it the key first, and Tab moves on to
    // the next tab stop after the edit, the check box.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kAgree));
    // A host's own loop hands messages over; a window of no registered dialog is its own.
    MSG other{nullptr, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}, 0};
    EXPECT_FALSE(PlatformIsModelessDialogMessage(&other));
    MSG escape{edit, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}, 0};
    // True tells the host that the message is used up and must not be dispatched again. The name
    // below was empty until this Escape ran DetailsProc.
    EXPECT_TRUE(PlatformIsModelessDialogMessage(&escape));
    EXPECT_EQ(result.name, u"initial");
    // A destroyed dialog drops out.
    DestroyWindow(dlg);
    // The message still carries the handle of the destroyed edit; it must match no registered
    // dialog.
    MSG late{edit, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}, 0};
    EXPECT_FALSE(PlatformIsModelessDialogMessage(&late));
}

TEST(UserDialog, MessageBoxGoesThroughItsHook) {
    // Static, so that the lambda can reach it without a capture.
    static std::u16string seen;
    auto old = PlatformSetMessageBoxHook([](HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
        seen = std::u16string(caption) + u"|" + text;
        // The type also carries icon and default-button bits; the mask leaves just the set of
        // buttons to compare.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    // The narrow call reaches the same hook with its texts widened. MB_ICONHAND adds no button
    // bits, so the type counts as MB_OK and the answer is IDOK.
    EXPECT_EQ(MessageBoxA(nullptr, "Can't create printer information context!",
                          "getPrinterIC Error", MB_ICONHAND),
              IDOK);
    EXPECT_EQ(seen, u"getPrinterIC Error|Can't create printer information context!");
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDNO);
    PlatformSetMessageBoxHook(old);
}

TEST(UserDialog, BeepsGoThroughTheirHookWhileOneIsSet) {
    static std::vector<UINT> beeps;
    // A static vector keeps its entries when the test is repeated in one process.
    beeps.clear();
    auto old = PlatformSetBeepHook([](UINT type) { beeps.push_back(type); });
    EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
    EXPECT_TRUE(MessageBeep(0));
    EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONWARNING, 0}));
    // Taking the hook away gives it back and beeps are no longer heard.
    EXPECT_NE(PlatformSetBeepHook(old), nullptr);
    // Without the hook the call still succeeds, but the count below stays at two.
    EXPECT_TRUE(MessageBeep(MB_OK));
    EXPECT_EQ(beeps.size(), 2u);
}

TEST(UserDialog, PopupMenuReturnsOrPostsTheCommand) {
    // The log is shared by the tests, so older entries would distort the counts.
    Log().clear();
    HWND owner = CreateWindowExW(0, RecordingClass(), u"owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 40001, u"&Copy");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sub, MF_STRING | MF_GRAYED, 40002, u"Paste");
    // With MF_POPUP the id argument carries the submenu's handle. The separator counts as an item,
    // so the submenu sits at position 2.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(GetSubMenu(menu, 2), sub);
    // A lookup by command also searches submenus: 40002 exists only in sub, yet it is found
    // through menu.
    EXPECT_EQ(GetMenuState(menu, 40002, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    CheckMenuItem(menu, 40001, MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 40001, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    // The hook stands in for the user and picks the first item, 40001.
    auto old = PlatformSetPopupMenuHook(
        [](HMENU m, UINT, int, int, HWND) -> UINT { return GetMenuItemID(m, 0); });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, owner, nullptr), 40001);
    // Counted before the second call, which opens the menu again.
    EXPECT_EQ(MessagesOf(owner, {WM_INITMENUPOPUP}).size(), 1u);
    // Without TPM_RETURNCMD the result only tells success. The command is posted to the owner, so
    // it reaches the log when Pump runs the queue.
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 5, 5, 0, owner, nullptr));
    Pump();
    bool posted = false;
    for (const Recorded& r : Log())
        posted |= r.hwnd == owner && r.msg == WM_COMMAND && LOWORD(r.wParam) == 40001;
    EXPECT_TRUE(posted);
    PlatformSetPopupMenuHook(old);
    // Destroying a menu destroys the submenus attached to it, so sub needs no call of its own.
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(sub));
    DestroyWindow(owner);
}

TEST(UserDialog, AcceleratorsBecomeCommands) {
    Log().clear();
    HWND owner = CreateWindowExW(0, RecordingClass(), u"acc", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    // VK_F1 + 4 is F5, because the function keys have consecutive codes. The second entry needs
    // Ctrl together with S.
    ACCEL table[] = {{FVIRTKEY, VK_F1 + 4, 40010}, {FVIRTKEY | FCONTROL, 'S', 40011}};
    HACCEL acc = CreateAcceleratorTableW(table, 2);
    // The key state is the layer's record of the last input: none held.
    SendMouse(owner, QEvent::MouseMove, Qt::NoButton, QPoint(1, 1), Qt::NoButton);
    MSG f5{owner, WM_KEYDOWN, VK_F1 + 4, 0, 0, {0, 0}, 0};
    EXPECT_EQ(TranslateAcceleratorW(owner, acc, &f5), 1);
    MSG s{owner, WM_KEYDOWN, 'S', 0, 0, {0, 0}, 0};
    EXPECT_EQ(TranslateAcceleratorW(owner, acc, &s), 0); // Ctrl is not held
    // The one command comes from F5. It is already in the log without a Pump, so it was sent
    // directly, not posted.
    ASSERT_EQ(MessagesOf(owner, {WM_COMMAND}).size(), 1u);
    DestroyAcceleratorTable(acc);
    DestroyWindow(owner);
}

} // namespace

namespace {

TEST(UserControls, EditTakesItsParentsColoursAndFont) {
    Log().clear();
    Hooks().clear();
    HBRUSH background = CreateSolidBrush(RGB(200, 210, 220));
    // The edit asks its parent for colours: the text colour is set on the device context in
    // wParam, and the returned brush paints the background. The hook is installed before the edit
    // exists so that its first request is answered.
    Hooks()[WM_CTLCOLOREDIT] = [&](HWND, WPARAM wp, LPARAM) {
        SetTextColor(reinterpret_cast<HDC>(wp), RGB(1, 2, 3));
        return reinterpret_cast<LRESULT>(background);
    };
    HWND parent = CreateWindowExW(0, RecordingClass(), u"host", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                  100, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument holds the control's id, here 8337, which comes back in
    // the low word of its notifications.
    HWND edit = CreateWindowExW(0, u"EDIT", u"text", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, parent,
                                reinterpret_cast<HMENU>(8337), nullptr, nullptr);
    ASSERT_TRUE(edit);
    // The window is backed by a Qt widget with a QLineEdit inside, so the colours and font can be
    // checked where they take effect.
    auto* line = WidgetFromHwnd(edit)->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->palette().color(QPalette::Text), QColor(1, 2, 3));
    EXPECT_EQ(line->palette().color(QPalette::Base), QColor(200, 210, 220));
    // A negative height asks for the character height without internal leading, so -20 becomes a
    // pixel size of 20.
    HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(line->font().pixelSize(), 20);
    EXPECT_EQ(SendMessageW(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    // Changing the Qt control directly acts like typing: the text must come back through
    // GetWindowTextW, and the parent must receive EN_CHANGE.
    line->setText("typed");
    WCHAR buf[32];
    GetWindowTextW(edit, buf, 32);
    EXPECT_EQ(std::u16string(buf), u"typed");
    bool changed = false;
    for (const Recorded& r : Log())
        changed |= r.hwnd == parent && r.msg == WM_COMMAND && HIWORD(r.wParam) == EN_CHANGE &&
                   LOWORD(r.wParam) == 8337;
    EXPECT_TRUE(changed);
    // The edit goes with its parent. The font and the brush are deleted afterwards, when no window
    // uses them.
    DestroyWindow(parent);
    DeleteObject(font);
    DeleteObject(background);
    // The colour hook refers to the local brush variable, so it must not outlive this test.
    Hooks().clear();
}

} // namespace
