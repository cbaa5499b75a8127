// What all controls share: keys reaching subclass procedures before the Qt widget acts (an
// edit, a combo box's edit child, a dialog's WM_GETDLGCODE), the registered spelling of the
// class names, owner drawing into the control's image, and the simple combo box.
#include "ctl_test_support.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QListView>

using namespace ctltest;

namespace {

// A subclass as the field editors use it: the previous procedure kept in the user data.
struct SubclassLog {
    // Keeps both messages in order of arrival, so a test can check that each WM_KEYDOWN comes
    // before its WM_CHAR.
    std::vector<std::pair<UINT, WPARAM>> keys;
    bool swallowChars = false;
    bool upperCase = false;
    HWND target = nullptr; // where Tab and Enter are reported; the parent when none
} sub;

// Records each key message, then either consumes it, changes it or hands it to the previous
// procedure, as the flags in sub say.
LRESULT CALLBACK FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto before = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    switch (msg) {
    case WM_GETDLGCODE:
        // Tells a dialog to leave all keys, Tab and Enter included, to this field.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_CHAR:
        // Recorded before any decision, so swallowed characters appear in the list as well.
        sub.keys.emplace_back(msg, wParam);
        if (msg == WM_CHAR && (wParam == 9 || wParam == 13)) {
            // Posted and not sent, so the receiver hears of it only when messages are pumped;
            // tests call Pump before they check for it. Returning 0 then keeps the character from
            // the edit itself.
            PostMessageW(sub.target ? sub.target : GetParent(hwnd), WM_COMMAND,
                         MAKEWPARAM(1010, 0x301), reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        if (msg == WM_CHAR && sub.swallowChars) return 0;
        // The distance between the cases is 32: 'a' is 97 and becomes 65, 'A'. Other characters
        // pass unchanged.
        if (msg == WM_CHAR && sub.upperCase && wParam >= 'a' && wParam <= 'z')
            return CallWindowProcW(before, hwnd, msg, wParam - 32, lParam);
        break;
    }
    return CallWindowProcW(before, hwnd, msg, wParam, lParam);
}

// Call it once per window. A second call would store FieldProc as its own predecessor, and every
// message handed on would recurse without end. The window's user data is taken up by this and must
// not be used for anything else.
void Subclass(HWND hwnd) {
    auto before = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc));
    SetWindowLongPtrW(hwnd, GWL_USERDATA, before);
}

std::u16string TextOf(HWND hwnd) {
    // Holds up to 63 characters and the terminator. Starting from zeros, it reads as an empty
    // string when nothing is written.
    WCHAR buf[64] = {};
    GetWindowTextW(hwnd, buf, 64);
    return buf;
}

struct CommonTest : NotifyParent {
    void SetUp() override {
        NotifyParent::SetUp();
        sub = SubclassLog{};
    }
    // Splits each WM_COMMAND the parent received into control id and notification code, in order
    // of arrival.
    std::vector<std::pair<WORD, WORD>> Commands() {
        std::vector<std::pair<WORD, WORD>> out;
        for (auto& r : Log())
            if (r.hwnd == parent && r.msg == WM_COMMAND)
                out.emplace_back(LOWORD(r.wParam), HIWORD(r.wParam));
        return out;
    }
};

TEST_F(CommonTest, ClassNamesKeepTheirSpellingAndAreFoundWithoutCase) {
    // The first name is the one used to create the control, the second the one GetClassNameW must
    // report whatever case was asked for.
    struct {
        const char16_t* asked;
        const char16_t* spelled;
    } cases[] = {{u"Edit", u"EDIT"},
                 {u"button", u"BUTTON"},
                 {u"combobox", u"COMBOBOX"},
                 {u"ListBox", u"LISTBOX"},
                 {u"systreeview32", u"SysTreeView32"},
                 {u"sysListView32", u"SysListView32"},
                 {u"SYSMONTHCAL32", u"SysMonthCal32"},
                 {u"sysdatetimepick32", u"SysDateTimePick32"}};
    for (auto& c : cases) {
        HWND h = Make(c.asked, 0);
        ASSERT_TRUE(h) << QString::fromUtf16(c.asked).toStdString();
        WCHAR name[32];
        GetClassNameW(h, name, 32);
        EXPECT_EQ(std::u16string(name), c.spelled);
        DestroyWindow(h);
    }
}

TEST_F(CommonTest, AnEditsSubclassSeesKeysBeforeTheFieldActs) {
    HWND edit = Make(u"EDIT", ES_AUTOHSCROLL, 120, 20);
    Subclass(edit);
    auto* field = ViewOf<QLineEdit>(edit);
    ASSERT_TRUE(field);
    KeyTo(field, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(TextOf(edit), u"a");
    // WM_KEYDOWN carries the virtual key, which is 'A' for either case, and WM_CHAR the typed
    // character, 'a'.
    EXPECT_EQ(sub.keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}}));
    // Swallowed characters are not typed; arrows still move the cursor.
    sub.swallowChars = true;
    // Only WM_CHAR is swallowed; WM_KEYDOWN still goes on to the edit, which is why the arrow key
    // below works.
    KeyTo(field, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(TextOf(edit), u"a");
    KeyTo(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 0);
    // A subclass handing on another character types that one.
    sub.swallowChars = false;
    sub.upperCase = true;
    KeyTo(field, Qt::Key_C, QStringLiteral("c"));
    // The Left key had put the cursor at 0, so the new letter stands before the "a".
    EXPECT_EQ(TextOf(edit), u"Ca");
    // Characters a program sends type too.
    SendMessageW(edit, WM_CHAR, 'z', 0);
    // The cursor is now behind the "C", and the upper-case flag is still set: the sent 'z' passes
    // through the subclass too and lands as "Z" in the middle.
    EXPECT_EQ(TextOf(edit), u"CZa");
}

TEST_F(CommonTest, TheFocusOfTheLayerAndOfQtGoTogether) {
    HWND first = Make(u"EDIT", 0, 100, 20);
    HWND second = Make(u"EDIT", 0, 100, 20);
    // Qt reports a focus widget only within the active window, so the parent is made active first.
    QApplication::setActiveWindow(WidgetFromHwnd(parent));
    SetFocus(first);
    EXPECT_EQ(QApplication::focusWidget(), ViewOf<QLineEdit>(first));
    // The user clicks into the other field.
    Log().clear();
    ViewOf<QLineEdit>(second)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(GetFocus(), second);
    // The field losing the focus reports before the one gaining it. Both entries show the id 5, so
    // the codes alone tell them apart.
    EXPECT_EQ(Commands(),
              (std::vector<std::pair<WORD, WORD>>{{5, EN_KILLFOCUS}, {5, EN_SETFOCUS}}));
}

TEST_F(CommonTest, AComboBoxsEditChildCanBeSubclassed) {
    for (DWORD type : {DWORD(CBS_DROPDOWN), DWORD(CBS_SIMPLE)}) {
        // Both kinds of combo box must give exactly the same lists, so each round starts with an
        // empty log and fresh key records.
        Log().clear();
        sub = SubclassLog{};
        HWND combo = Make(u"Combobox", type | CBS_AUTOHSCROLL | WS_VSCROLL, 150, 120);
        for (auto* t : {u"alpha", u"beta"})
            SendMessageW(combo, CB_ADDSTRING, 0, L(t));
        HWND edit = GetWindow(combo, GW_CHILD);
        ASSERT_TRUE(edit);
        WCHAR name[16];
        GetClassNameW(edit, name, 16);
        EXPECT_EQ(std::u16string(name), u"EDIT");
        Subclass(edit);
        // The edit's parent is the combo box, while Commands looks only at the test's parent; this
        // sends the Enter report there.
        sub.target = parent;
        auto* field = WidgetFromHwnd(combo)->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        KeyTo(field, Qt::Key_B, QStringLiteral("b"));
        EXPECT_EQ(TextOf(combo), u"b");
        EXPECT_EQ(TextOf(edit), u"b");
        KeyTo(field, Qt::Key_Return);
        // Two messages for B and two for Return.
        EXPECT_EQ(sub.keys.size(), 4u);
        Pump();
        auto cmds = Commands();
        // The posted report comes last, and Return itself causes no notification from the combo
        // box.
        std::vector<std::pair<WORD, WORD>> want{
            {5, CBN_EDITUPDATE}, {5, CBN_EDITCHANGE}, {1010, 0x301}};
        EXPECT_EQ(cmds, want);
        DestroyWindow(combo);
        // The edit belongs to the combo box and must go with it.
        EXPECT_FALSE(IsWindow(edit));
    }
}

TEST_F(CommonTest, ASimpleComboBoxShowsItsListAlways) {
    HWND combo = Make(u"ComboBox", CBS_SIMPLE, 150, 120);
    for (auto* t : {u"one", u"two", u"three"})
        SendMessageW(combo, CB_ADDSTRING, 0, L(t));
    auto* list = WidgetFromHwnd(combo)->findChild<QListView*>();
    ASSERT_TRUE(list);
    // The simple style is built from a field and a list of its own and not from a QComboBox, so
    // tests must look for a QListView here.
    EXPECT_FALSE(WidgetFromHwnd(combo)->findChild<QComboBox*>());
    EXPECT_TRUE(list->isVisibleTo(WidgetFromHwnd(combo)));
    Pump();
    EXPECT_EQ(list->model()->rowCount(), 3);
    // Changing the view's current row stands for the user's choice; unlike CB_SETCURSEL, it has to
    // produce notifications.
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(TextOf(combo), u"two");
    std::vector<std::pair<WORD, WORD>> want{{5, CBN_SELCHANGE}, {5, CBN_SELENDOK}};
    EXPECT_EQ(Commands(), want);
    // Emptying the list keeps what the field holds (filtering as the user types).
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(combo, u"tw");
    // Puts the cursor behind "tw" as if the user had just typed it. Adding a matching entry must
    // neither complete the text nor move the cursor.
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(2, 2));
    SendMessageW(combo, CB_ADDSTRING, 0, L(u"two"));
    Pump();
    EXPECT_EQ(TextOf(combo), u"tw");
    DWORD from = 0;
    SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), 0);
    EXPECT_EQ(from, 2u);
    EXPECT_EQ(list->model()->rowCount(), 1);
}

// A dialog whose edit wants every key: Tab and Enter reach its subclass as characters.
const PLATFORM_DIALOG_ITEM kItems[] = {
    {u"EDIT", u"", 1010, WS_BORDER | WS_TABSTOP, 0, 7, 7, 49, 14},
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 7, 30, 50, 14}};
// The 2 at the end is the number of entries in kItems and has to change along with them.
const PLATFORM_DIALOG_TEMPLATE kDialog{WS_POPUP,         0,      0, 0, 100, 60, u"", 8,
                                       u"MS Sans Serif", kItems, 2};
// Kept at file scope because the dialog procedure is a plain function and cannot capture a test's
// variables; the test clears it before use.
std::vector<WORD> dialogCommands;
INT_PTR CALLBACK DialogCommands(HWND, UINT msg, WPARAM wParam, LPARAM) {
    // A high word of 0 is a button press, recorded by id. The subclass's own report is recorded by
    // its code, 0x301, so that the two cannot be confused.
    if (msg == WM_COMMAND && HIWORD(wParam) == 0) dialogCommands.push_back(LOWORD(wParam));
    if (msg == WM_COMMAND && HIWORD(wParam) == 0x301) dialogCommands.push_back(0x301);
    // TRUE for WM_INITDIALOG lets the dialog set the first focus; FALSE for the rest leaves them
    // to default handling.
    return msg == WM_INITDIALOG;
}

TEST_F(CommonTest, InADialogWmGetDlgCodeDecidesWhoTakesTabAndEnter) {
    dialogCommands.clear();
    HWND dlg = CreateDialogIndirectParamW(nullptr, &kDialog, parent, DialogCommands, 0);
    HWND edit = GetDlgItem(dlg, 1010);
    auto* field = ViewOf<QLineEdit>(edit);
    ASSERT_TRUE(field);
    // Without the subclass the dialog takes Enter: the default button.
    KeyTo(field, Qt::Key_Return);
    EXPECT_EQ(dialogCommands, std::vector<WORD>{IDOK});
    dialogCommands.clear();
    // Subclassed only after the first Return, so the same field shows both behaviours. With no
    // target set, the reports go to the edit's parent, the dialog.
    Subclass(edit);
    KeyTo(field, Qt::Key_Tab);
    KeyTo(field, Qt::Key_Return);
    Pump();
    EXPECT_EQ(dialogCommands, (std::vector<WORD>{0x301, 0x301}));
    EXPECT_EQ(sub.keys,
              (std::vector<std::pair<UINT, WPARAM>>{
                  {WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}}));
    DestroyWindow(dlg);
}

// Owner drawing: the parent paints each item (or the whole control) in a colour of its own.
struct OwnerDrawTest : CommonTest {
    // Copies of the structures, good for ids, states and rectangles; the device context in them is
    // valid only while WM_DRAWITEM is handled.
    std::vector<DRAWITEMSTRUCT> drawn;
    int measured = 0;
    void SetUp() override {
        CommonTest::SetUp();
        // Set up before any control is made, because the item height is asked for during creation.
        Hooks()[WM_MEASUREITEM] = [this](HWND, WPARAM, LPARAM l) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20;
            ++measured;
            return LRESULT(TRUE);
        };
        Hooks()[WM_DRAWITEM] = [this](HWND, WPARAM, LPARAM l) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            drawn.push_back(*dis);
            // Item 1 is red and everything else blue, including controls drawn as a whole.
            COLORREF colour = dis->itemID == 1 ? RGB(255, 0, 0) : RGB(0, 0, 255);
            HBRUSH brush = CreateSolidBrush(colour);
            FillRect(dis->hDC, &dis->rcItem, brush);
            DeleteObject(brush);
            return LRESULT(TRUE);
        };
    }
    // Returns 0xRRGGBB, whereas a COLORREF has red in its lowest byte: RGB(255, 0, 0) is 0x0000FF
    // there but reads as 0xFF0000 here. With no image, or a point beyond its right or bottom edge,
    // the result is 0xDEAD, which matches neither test colour.
    DWORD Pixel(HWND hwnd, int x, int y) {
        int w = 0, h = 0;
        DWORD* pixels = nullptr;
        if (!GetWindowImagePixels(hwnd, &w, &h, &pixels) || x >= w || y >= h) return 0xDEAD;
        return pixels[y * w + x] & 0xFFFFFF;
    }
};

TEST_F(OwnerDrawTest, ListBoxItemsShowInTheImage) {
    HWND lb = Make(u"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 150, 100);
    // With a fixed height the parent is asked once, at creation, before there are any items.
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), 20);
    for (auto* t : {u"zero", u"one"})
        SendMessageW(lb, LB_ADDSTRING, 0, L(t));
    SendMessageW(lb, LB_SETITEMDATA, 1, 42);
    Pump();
    // Rendering the widget makes it paint, so the parent has drawn the items before they are
    // checked.
    WidgetFromHwnd(lb)->grab();
    ASSERT_GE(drawn.size(), 2u);
    auto second = std::find_if(drawn.begin(), drawn.end(), [](auto& d) { return d.itemID == 1; });
    ASSERT_NE(second, drawn.end());
    EXPECT_EQ(second->CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(second->itemData, ULONG_PTR(42));
    EXPECT_EQ(second->rcItem.bottom - second->rcItem.top, 20);
    // The middle of item 1. Rows are 20 high, so y - 20 is the middle of item 0.
    int y = (second->rcItem.top + second->rcItem.bottom) / 2;
    EXPECT_EQ(Pixel(lb, second->rcItem.left + 5, y), 0xFF0000u);
    EXPECT_EQ(Pixel(lb, second->rcItem.left + 5, y - 20), 0x0000FFu);
}

TEST_F(OwnerDrawTest, ComboBoxFaceAndButtonAndStaticAreDrawnByTheParent) {
    HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 150, 24);
    SendMessageW(combo, CB_ADDSTRING, 0, L(u"zero"));
    SendMessageW(combo, CB_ADDSTRING, 0, L(u"one"));
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    WidgetFromHwnd(combo)->grab();
    // The closed combo box is drawn through the same message as list items; ODS_COMBOBOXEDIT marks
    // the drawing of its face.
    auto face = std::find_if(drawn.begin(), drawn.end(),
                             [](auto& d) { return d.itemState & ODS_COMBOBOXEDIT; });
    ASSERT_NE(face, drawn.end());
    EXPECT_EQ(face->itemID, 1u);
    EXPECT_EQ(Pixel(combo, face->rcItem.left + 2, face->rcItem.top + 2), 0xFF0000u);

    // Drops the combo box's drawings so that the count of two covers just the button and the
    // label.
    drawn.clear();
    HWND button = Make(u"Button", BS_OWNERDRAW, 60, 20);
    HWND label = Make(u"Static", SS_OWNERDRAW, 60, 20);
    InvalidateRect(button, nullptr, TRUE);
    InvalidateRect(label, nullptr, TRUE);
    // UpdateWindow paints at once, so the order of these two calls fixes the order in drawn.
    UpdateWindow(button);
    UpdateWindow(label);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].CtlType, UINT(ODT_BUTTON));
    EXPECT_EQ(drawn[1].CtlType, UINT(ODT_STATIC));
    EXPECT_EQ(Pixel(button, 30, 10), 0x0000FFu);
    // A click on the button reports BN_CLICKED, drawn pushed meanwhile.
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    UpdateWindow(button);
    EXPECT_TRUE(drawn.back().itemState & ODS_SELECTED);
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // The list holds the click alone, so CB_SETCURSEL on the combo box above sent no notification.
    EXPECT_EQ(Commands(), (std::vector<std::pair<WORD, WORD>>{{5, BN_CLICKED}}));
}

} // namespace

namespace {

// What the user does in each control, while the parent destroys the control as it hears of
// it.
struct DestroyCase {
    // One control and one action on it. The action must lead to a notification, since the parent
    // destroys the window only in answer to one.
    const char* name;
    const char16_t* cls;
    DWORD style;
    std::function<void(HWND)> act;
};

TEST_F(CommonTest, AParentDestroyingTheControlInANotificationIsSafe) {
    const DestroyCase cases[] = {
        {"DropDownList", u"ComboBox", CBS_DROPDOWNLIST,
         [](HWND h) {
             SendMessageW(h, CB_ADDSTRING, 0, L(u"one"));
             Pump();
             // Emits the signal Qt gives when a user picks an entry, without opening the list.
             emit WidgetFromHwnd(h)->findChild<QComboBox*>()->activated(0);
         }},
        {"SimpleCombo", u"ComboBox", CBS_SIMPLE,
         [](HWND h) {
             SendMessageW(h, CB_ADDSTRING, 0, L(u"one"));
             Pump();
             auto* list = WidgetFromHwnd(h)->findChild<QListView*>();
             list->setCurrentIndex(list->model()->index(0, 0));
         }},
        {"Typing", u"ComboBox", CBS_DROPDOWN,
         [](HWND h) { KeyTo(WidgetFromHwnd(h)->findChild<QLineEdit*>(), Qt::Key_A, "a"); }},
        {"DatePicker", u"SysDateTimePick32", 0,
         [](HWND h) { ViewOf<QDateTimeEdit>(h)->setDate(QDate(2001, 1, 1)); }},
        {"Calendar", u"SysMonthCal32", 0,
         [](HWND h) { ViewOf<QCalendarWidget>(h)->setSelectedDate(QDate(2001, 1, 1)); }},
        {"OwnerDrawnButton", u"Button", BS_OWNERDRAW, [](HWND h) {
             // The notification comes with the release of the mouse button, so both messages are
             // needed.
             SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
             SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
         }}};
    for (const DestroyCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = Make(c.cls, c.style, 150, 120);
        ASSERT_TRUE(h);
        // Some controls report through WM_COMMAND and others through WM_NOTIFY, so both routes
        // destroy the window. One action can send several notifications, as the simple combo box
        // does with CBN_SELCHANGE and CBN_SELENDOK; the check keeps a second one from destroying
        // it again.
        Hooks()[WM_COMMAND] = [h](HWND, WPARAM, LPARAM) {
            if (IsWindow(h)) DestroyWindow(h);
            return LRESULT(0);
        };
        onNotify = [h](NMHDR*) {
            if (IsWindow(h)) DestroyWindow(h);
            return LRESULT(0);
        };
        c.act(h);
        // Also proves that the action did notify the parent; otherwise the window would still
        // exist.
        EXPECT_FALSE(IsWindow(h));
        Pump();
        // Both handlers hold this round's window, so they are removed before the next control is
        // created.
        Hooks().erase(WM_COMMAND);
        onNotify = nullptr;
    }
}

} // namespace
