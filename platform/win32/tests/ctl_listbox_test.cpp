// List boxes and combo boxes: item messages, errors, and what the user's choices send.
#include "user_test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QKeyEvent>

using namespace usertest;

namespace {

// Make passes this id to the control, and Codes uses it to recognise the control's WM_COMMAND
// messages.
constexpr int kId = 77;

// Gives each test a parent window whose received messages land in Log(). Log() and Hooks() are
// shared between tests, so both are emptied before the parent is created.
struct ListFixture : ::testing::Test {
    HWND parent = nullptr;
    void SetUp() override {
        Log().clear();
        Hooks().clear();
        parent = CreateWindowExW(0, RecordingClass(), u"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                 300, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // Hooks go first, so that a handler set by a test does not run on messages sent while the
        // parent is being destroyed.
        Hooks().clear();
        DestroyWindow(parent);
    }
    // For a child window the menu argument of CreateWindowExW carries the control's id, hence the
    // cast of kId to HMENU.
    HWND Make(const char16_t* cls, DWORD style) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 150, 100, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), nullptr,
                               nullptr);
    }
    // Adds "one" and "two" to a control and answers its Qt widget of that kind.
    template <typename Widget> static Widget* WithTwoItems(HWND h, UINT add) {
        for (auto* t : {u"one", u"two"})
            SendMessageW(h, add, 0, reinterpret_cast<LPARAM>(t));
        // findChild gives null when the control holds no Qt widget of that kind, so callers assert
        // on the result before using it.
        return WidgetFromHwnd(h)->findChild<Widget*>();
    }
    // The notification codes the parent received from the control, in order.
    std::vector<int> Codes() {
        std::vector<int> codes;
        // WM_COMMAND carries the control's id in the low word of wParam and the notification code
        // in the high word. Other messages logged for the parent are passed over.
        for (auto& r : Log())
            if (r.hwnd == parent && r.msg == WM_COMMAND && LOWORD(r.wParam) == kId)
                codes.push_back(HIWORD(r.wParam));
        return codes;
    }
};

// Lets one test body run on list boxes and combo boxes by naming the message each uses for the
// same job. The tables below fill the members by position, so a new member must be added at the
// same place in both.
struct Ops {
    const char16_t* cls;
    DWORD sortStyle;
    UINT add, insert, remove, reset, setCur, getCur, getText, getTextLen, count, getData, setData,
        findExact;
};

const Ops kList{u"listbox",      LBS_SORT,       LB_ADDSTRING,   LB_INSERTSTRING,   LB_DELETESTRING,
                LB_RESETCONTENT, LB_SETCURSEL,   LB_GETCURSEL,   LB_GETTEXT,        LB_GETTEXTLEN,
                LB_GETCOUNT,     LB_GETITEMDATA, LB_SETITEMDATA, LB_FINDSTRINGEXACT};
const Ops kCombo{u"ComboBox",     CBS_SORT | CBS_DROPDOWNLIST,
                 CB_ADDSTRING,    CB_INSERTSTRING,
                 CB_DELETESTRING, CB_RESETCONTENT,
                 CB_SETCURSEL,    CB_GETCURSEL,
                 CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                 CB_GETCOUNT,     CB_GETITEMDATA,
                 CB_SETITEMDATA,  CB_FINDSTRINGEXACT};

// Compares pointers, not characters. This works because copies of kList made for the test
// parameters still point to the same class name.
void PrintTo(const Ops& o, std::ostream* os) {
    *os << (o.cls == kList.cls ? "list box" : "combo box");
}

struct ItemMessages : ListFixture, ::testing::WithParamInterface<Ops> {};

// The pointer is passed on without a copy, so the text must live until SendMessageW returns.
LPARAM L(const char16_t* s) {
    return reinterpret_cast<LPARAM>(s);
}

TEST_P(ItemMessages, SortedItemsDataSelectionAndErrors) {
    const Ops& o = GetParam();
    HWND h = Make(o.cls, o.sortStyle);
    ASSERT_TRUE(h);
    // "pear" is alone at 0, "Apple" sorts before it and takes 0, and "zebra" goes last at 2. The
    // insertion at 1 then gives Apple, middle, pear, zebra, the order the checks below count on.
    EXPECT_EQ(SendMessageW(h, o.add, 0, L(u"pear")), 0);
    EXPECT_EQ(SendMessageW(h, o.add, 0, L(u"Apple")), 0);
    EXPECT_EQ(SendMessageW(h, o.add, 0, L(u"zebra")), 2);
    EXPECT_EQ(SendMessageW(h, o.insert, 1, L(u"middle")), 1); // insertion ignores sorting
    EXPECT_EQ(SendMessageW(h, o.count, 0, 0), 4);
    // Item 1 is "middle": six characters, without the closing null. The same holds for the 5 given
    // for "Apple".
    EXPECT_EQ(SendMessageW(h, o.getTextLen, 1, 0), 6);
    WCHAR buf[16];
    EXPECT_EQ(SendMessageW(h, o.getText, 0, reinterpret_cast<LPARAM>(buf)), 5);
    EXPECT_EQ(std::u16string(buf), u"Apple");
    EXPECT_EQ(SendMessageW(h, o.setData, 3, 1234), TRUE);
    EXPECT_EQ(SendMessageW(h, o.getData, 3, 0), 1234);
    // wParam is the item after which the search begins, and -1 begins at the top. Case is ignored,
    // so "PEAR" finds item 2; the whole text must match, so "pea" finds nothing.
    EXPECT_EQ(SendMessageW(h, o.findExact, WPARAM(-1), L(u"PEAR")), 2);
    EXPECT_EQ(SendMessageW(h, o.findExact, 2, L(u"apple")), 0); // wraps around
    EXPECT_EQ(SendMessageW(h, o.findExact, WPARAM(-1), L(u"pea")), -1);
    EXPECT_EQ(SendMessageW(h, o.getCur, 0, 0), -1);
    EXPECT_EQ(SendMessageW(h, o.setCur, 2, 0), 2);
    EXPECT_EQ(SendMessageW(h, o.getCur, 0, 0), 2);
    // Deleting an item before the selection moves it.
    EXPECT_EQ(SendMessageW(h, o.remove, 0, 0), 3);
    // With "Apple" gone, "pear" has moved from 2 to 1 and the selection has followed it.
    EXPECT_EQ(SendMessageW(h, o.getCur, 0, 0), 1);
    // Out of range and null pointers give the error value.
    for (UINT m : {o.getTextLen, o.getData, o.remove})
        EXPECT_EQ(SendMessageW(h, m, 99, 0), -1) << m;
    EXPECT_EQ(SendMessageW(h, o.getText, 0, 0), -1);
    // Read as unsigned, -5 is a huge index, so it must fail like any other index past the end.
    EXPECT_EQ(SendMessageW(h, o.getText, WPARAM(-5), reinterpret_cast<LPARAM>(buf)), -1);
    EXPECT_EQ(SendMessageW(h, o.setData, 99, 1), -1);
    EXPECT_EQ(SendMessageW(h, o.insert, 99, L(u"x")), -1);
    // A failed choice also clears the selection: the current item was 1 before this call and is -1
    // after it.
    EXPECT_EQ(SendMessageW(h, o.setCur, 99, 0), -1);
    EXPECT_EQ(SendMessageW(h, o.getCur, 0, 0), -1);
    // The empty text sorts before the three items left, so it lands at 0.
    EXPECT_EQ(SendMessageW(h, o.add, 0, 0), 0); // a null text is an empty item
    SendMessageW(h, o.reset, 0, 0);
    EXPECT_EQ(SendMessageW(h, o.count, 0, 0), 0);
    // Messages sent by the program notify nobody.
    EXPECT_TRUE(Codes().empty());
    DestroyWindow(h);
}

// Made without a sort style, so new items go to the end and the long text stays at 0. Its
// 1,048,576 characters must be counted in full, and the 100,000 rows added after it bring the
// count to 100,001.
TEST_P(ItemMessages, ManyItemsAndLongTexts) {
    const Ops& o = GetParam();
    HWND h = Make(o.cls, 0);
    std::u16string big(1 << 20, u'x');
    EXPECT_EQ(SendMessageW(h, o.add, 0, L(big.c_str())), 0);
    EXPECT_EQ(SendMessageW(h, o.getTextLen, 0, 0), LRESULT(big.size()));
    for (int i = 0; i < 100000; ++i)
        SendMessageW(h, o.add, 0, L(u"row"));
    EXPECT_EQ(SendMessageW(h, o.count, 0, 0), 100001);
    DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(Controls, ItemMessages, ::testing::Values(kList, kCombo),
                         [](const auto& info) {
                             // GoogleTest allows no spaces in these names, so they differ from the
                             // ones PrintTo writes.
                             return std::string(info.param.cls == kList.cls ? "ListBox"
                                                                            : "ComboBox");
                         });

using ListBoxUser = ListFixture;

TEST_F(ListBoxUser, ChoosingAndDoubleClickingNotifyWithLbsNotifyOnly) {
    for (DWORD style : {DWORD(LBS_NOTIFY), DWORD(0)}) {
        // Both rounds use the same control id, so codes left from the first round would be taken
        // for the second's.
        Log().clear();
        HWND h = Make(u"LISTBOX", style);
        auto* list = WithTwoItems<QListView>(h, LB_ADDSTRING);
        ASSERT_TRUE(list);
        // Lets Qt handle the events queued while the control was created and filled, before the
        // user's choice is played.
        QCoreApplication::processEvents();
        list->setCurrentIndex(list->model()->index(1, 0));
        // The selection must follow the user in both rounds; LBS_NOTIFY decides just whether the
        // parent hears of it.
        EXPECT_EQ(SendMessageW(h, LB_GETCURSEL, 0, 0), 1);
        emit list->doubleClicked(list->model()->index(1, 0));
        if (style)
            EXPECT_EQ(Codes(), (std::vector<int>{LBN_SELCHANGE, LBN_DBLCLK}));
        else
            EXPECT_TRUE(Codes().empty());
        DestroyWindow(h);
    }
}

TEST_F(ListBoxUser, ParentDestroyingTheControlInANotificationIsSafe) {
    HWND h = Make(u"LISTBOX", LBS_NOTIFY);
    SendMessageW(h, LB_ADDSTRING, 0, L(u"one"));
    // lParam of WM_COMMAND is the control's handle. The control is thus destroyed while its own
    // notification is still running inside setCurrentIndex, and the code that sent it must not
    // touch the control afterwards. The test itself uses just the handle from then on.
    Hooks()[WM_COMMAND] = [](HWND, WPARAM, LPARAM l) {
        DestroyWindow(reinterpret_cast<HWND>(l));
        return LRESULT(0);
    };
    auto* list = WidgetFromHwnd(h)->findChild<QListView*>();
    QCoreApplication::processEvents();
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_FALSE(IsWindow(h));
}

using ComboUser = ListFixture;

TEST_F(ComboUser, ChoosingSendsSelChangeThenSelEndOk) {
    HWND h = Make(u"COMBOBOX", CBS_DROPDOWNLIST);
    auto* combo = WithTwoItems<QComboBox>(h, CB_ADDSTRING);
    ASSERT_TRUE(combo);
    EXPECT_FALSE(combo->isEditable());
    QCoreApplication::processEvents();
    // QComboBox changes its index and then emits activated when a user picks an item. The test
    // plays these two steps in the same order.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_SELCHANGE, CBN_SELENDOK}));
    EXPECT_EQ(SendMessageW(h, CB_GETCURSEL, 0, 0), 1);
    WCHAR buf[16];
    // A drop-down list has no edit field; its window text is the text of the chosen item.
    GetWindowTextW(h, buf, 16);
    EXPECT_EQ(std::u16string(buf), u"two");
    DestroyWindow(h);
}

TEST_F(ComboUser, TypingSendsEditUpdateThenEditChange) {
    // These two types have an edit field to type in, unlike CBS_DROPDOWNLIST, which is checked at
    // the end.
    for (DWORD type : {DWORD(CBS_DROPDOWN), DWORD(CBS_SIMPLE)}) {
        Log().clear();
        HWND h = Make(u"COMBOBOX", type | CBS_AUTOHSCROLL);
        SendMessageW(h, CB_ADDSTRING, 0, L(u"alpha"));
        // Choosing the item puts "alpha" into the edit field, the text that the key is added to.
        SendMessageW(h, CB_SETCURSEL, 0, 0);
        auto* edit = WidgetFromHwnd(h)->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->setFocus();
        // Moves the cursor to the end and drops any selection, so "x" is added to "alpha" and does
        // not replace it.
        edit->end(false);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(edit, &press);
        // The whole list is compared, so neither CB_SETCURSEL nor the focus change above may leave
        // a code here.
        EXPECT_EQ(Codes(), (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
        WCHAR buf[16];
        GetWindowTextW(h, buf, 16);
        EXPECT_EQ(std::u16string(buf), u"alphax");
        // Once typed text has changed the field, item 0 no longer counts as chosen.
        EXPECT_EQ(SendMessageW(h, CB_GETCURSEL, 0, 0), CB_ERR);
        // The low word is the start and the high word the end, so 1 and 3 select "lp" in "alphax".
        EXPECT_TRUE(SendMessageW(h, CB_SETEDITSEL, 0, MAKELPARAM(1, 3)));
        DWORD from = 0, to = 0;
        SendMessageW(h, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from),
                     reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 1u);
        EXPECT_EQ(to, 3u);
        DestroyWindow(h);
    }
    HWND list = Make(u"COMBOBOX", CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageW(list, CB_GETEDITSEL, 0, 0), CB_ERR);
    DestroyWindow(list);
}

TEST_F(ComboUser, ShowDropDownOpensAndClosesTheList) {
    // Qt calls a widget visible only when its parents are shown too, and the checks on the box and
    // its list depend on that.
    ShowWindow(parent, SW_SHOW);
    HWND h = Make(u"COMBOBOX", CBS_DROPDOWNLIST);
    auto* combo = WithTwoItems<QComboBox>(h, CB_ADDSTRING);
    ASSERT_TRUE(combo);
    QCoreApplication::processEvents();
    ASSERT_TRUE(combo->isVisible()) << "the box is on the screen";
    EXPECT_FALSE(SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0));
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_TRUE(SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0));
    // Lets Qt finish closing the list before its visibility is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_FALSE(SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0));
    DestroyWindow(h);
    // A simple box's list is always open: nothing to drop down, and no failure.
    HWND simple = Make(u"COMBOBOX", CBS_SIMPLE);
    EXPECT_TRUE(SendMessageW(simple, CB_SHOWDROPDOWN, TRUE, 0));
    EXPECT_FALSE(SendMessageW(simple, CB_GETDROPPEDSTATE, 0, 0));
    DestroyWindow(simple);
}

} // namespace
