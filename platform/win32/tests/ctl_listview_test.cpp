// List view in report view: a dialog template filling a report list, state changes by
// message, click and key with their LVN_ITEMCHANGED reports, callback texts asked for the
// rows shown only, and bad input.
#include "ctl_test_support.h"

#include <QHeaderView>
#include <QTableView>

using namespace ctltest;

namespace {

// One LVN_ITEMCHANGED report: the row, and its LVIS_ bits before and after the change.
struct Change {
    int item;
    UINT oldState, newState;
};

// Records what the list tells its parent. Tests fill the list through the helpers, act on it, and
// then read changes and asked, which grow in order of arrival; a test clears changes before a step
// whose reports it wants to count.
struct ListTest : NotifyParent {
    HWND list = nullptr;
    std::vector<Change> changes;
    std::vector<std::pair<int, int>> asked; // rows and columns asked by callback

    void SetUp() override {
        // The base runs first, so that nothing it sets up can replace the handler installed here.
        NotifyParent::SetUp();
        onNotify = [this](NMHDR* h) { return Answer(h); };
    }

    // Serves as the parent's answer to each notification. Returning 0 to LVN_ITEMCHANGING lets the
    // change go on; a test that wants to refuse one puts its own handler in front.
    LRESULT Answer(NMHDR* h) {
        if (h->code == LVN_ITEMCHANGED) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
            EXPECT_EQ(nm->uChanged, UINT(LVIF_STATE));
            changes.push_back({nm->iItem, nm->uOldState, nm->uNewState});
        } else if (h->code == LVN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(h);
            asked.emplace_back(di->item.iItem, di->item.iSubItem);
            // The text names its column, "cb0" for column 0, so a test can tell which one was
            // asked for. The digit is made by adding to '0', which works for columns 0 to 9.
            std::u16string text = u"cb" + std::u16string(1, char16_t(u'0' + di->item.iSubItem));
            CopyText(text, di->item.pszText, di->item.cchTextMax);
        }
        return 0;
    }

    // size counts the closing null, so at most size - 1 characters are copied: a buffer of 64
    // takes 63. It must be at least 1, as the null is written in any case.
    static void CopyText(const std::u16string& text, LPWSTR out, int size) {
        int n = std::min<int>(static_cast<int>(text.size()), size - 1);
        std::copy_n(text.data(), n, out);
        out[n] = 0;
    }

    // Creates a report list with columns headed "col0", "col1" and so on, each 60 wide. The
    // control must answer each insertion with the index asked for.
    HWND MakeList(DWORD style, int columns = 3) {
        list = Make(u"SysListView32", LVS_REPORT | style);
        for (int c = 0; c < columns; ++c) {
            std::u16string head = u"col" + std::u16string(1, char16_t(u'0' + c));
            LVCOLUMNW col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 60;
            col.pszText = head.data();
            EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, c, L(&col)), c);
        }
        return list;
    }

    // The default position is far past the end, even after the 100,001 rows of the last test, so
    // the row is appended. The control answers with the real index, which is then used to set the
    // texts of the other columns.
    int AddRow(const std::vector<std::u16string>& texts, int at = 1 << 20) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = at;
        item.pszText = const_cast<LPWSTR>(texts[0].c_str());
        int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, L(&item)));
        for (size_t c = 1; c < texts.size(); ++c) {
            LVITEMW sub{};
            sub.iSubItem = static_cast<int>(c);
            sub.pszText = const_cast<LPWSTR>(texts[c].c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, row, L(&sub));
        }
        return row;
    }

    // Reads through a buffer of 64, so longer texts come back cut to 63 characters. The buffer
    // starts out zeroed, so a failed read gives an empty text.
    std::u16string Text(int row, int sub) {
        WCHAR buf[64] = {};
        LVITEMW item{};
        item.iSubItem = sub;
        item.pszText = buf;
        item.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMTEXTW, row, L(&item));
        return buf;
    }

    UINT State(int row) {
        return static_cast<UINT>(
            SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_SELECTED | LVIS_FOCUSED));
    }

    // Changes just the bits named in mask: state 0 with mask LVIS_SELECTED removes the selection
    // and leaves the focus alone. Row -1 stands for all rows.
    BOOL SetState(int row, UINT state, UINT mask) {
        LVITEMW item{};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), L(&item)));
    }

    void Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        RECT r{};
        // LVM_GETITEMRECT reads the kind of rectangle wanted from left and then overwrites it with
        // the real left edge.
        r.left = LVIR_BOUNDS;
        ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, row, L(&r)));
        QPoint p(r.left + 5, (r.top + r.bottom) / 2);
        // A Qt table takes its mouse events on the viewport, not on the view itself.
        QWidget* vp = ViewOf<QTableView>(list)->viewport();
        MouseAt(vp, QEvent::MouseButtonPress, p, list, Qt::LeftButton, mods);
        MouseAt(vp, QEvent::MouseButtonRelease, p, list, Qt::LeftButton, mods);
    }
};

// A column-widths dialog: a report list and an edit, filled when the dialog opens.
const PLATFORM_DIALOG_ITEM kItems[] = {
    {u"SysListView32", u"", 1004, LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 0, 7, 23,
     187, 103},
    {u"EDIT", u"", 1010, WS_BORDER | WS_TABSTOP, 0, 7, 169, 49, 14},
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 89, 190, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, WS_TABSTOP, 0, 144, 190, 50, 14}};
// The last number is the count of entries in kItems and must change with it.
const PLATFORM_DIALOG_TEMPLATE kDialog{WS_POPUP | WS_CAPTION, 0,      0, 0, 201, 213, u"Widths", 8,
                                       u"MS Sans Serif",      kItems, 4};

// Global because the dialog procedure is a plain function and cannot capture anything. The test
// clears it before creating the dialog, as notes already arrive during WM_INITDIALOG.
std::vector<UINT> dialogNotes;
INT_PTR CALLBACK WidthsProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        HWND lv = GetDlgItem(dlg, 1004);
        // A mask of 0 in wParam means that all extended styles are taken from lParam.
        SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        const char16_t* heads[] = {u"No.", u"Set", u"Actual", u"Edge"};
        for (int c = 0; c < 4; ++c) {
            LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 70, const_cast<LPWSTR>(heads[c]), 0, 0, 0, 0};
            SendMessageW(lv, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
        }
        for (int r = 0; r < 3; ++r) {
            std::u16string no(1, char16_t(u'1' + r));
            LVITEMW item{LVIF_TEXT, r, 0, 0, 0, no.data(), 0, 0, 0, 0};
            // The row number comes from iItem inside the structure; wParam is not used for it and
            // stays 0.
            SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            // The third value is the column, 3, under "Edge". Columns 1 and 2 get no text and must
            // read back empty.
            LVITEMW sub{0, 0, 3, 0, 0, const_cast<LPWSTR>(u"2 cm"), 0, 0, 0, 0};
            SendMessageW(lv, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&sub));
        }
        LVITEMW state{};
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        // FALSE tells the system that the procedure takes care of the keyboard focus itself.
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->idFrom == 1004) dialogNotes.push_back(h->code);
        // For a dialog, TRUE means just that the message was handled; the answer to the control is
        // stored apart, with DWLP_MSGRESULT. So this does not refuse LVN_ITEMCHANGING, and row 0
        // does end up selected.
        return TRUE;
    }
    return FALSE;
}

TEST_F(ListTest, ADialogTemplateFillsAReportList) {
    dialogNotes.clear();
    HWND dlg = CreateDialogIndirectParamW(nullptr, &kDialog, parent, WidthsProc, 0);
    ASSERT_TRUE(dlg);
    list = GetDlgItem(dlg, 1004);
    WCHAR cls[32];
    GetClassNameW(list, cls, 32);
    EXPECT_EQ(std::u16string(cls), u"SysListView32");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(2, 0), u"3");
    EXPECT_EQ(Text(1, 3), u"2 cm");
    EXPECT_EQ(Text(1, 2), u"");
    // 33 is LVS_EX_GRIDLINES, 1, plus LVS_EX_FULLROWSELECT, 32.
    EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 33);
    EXPECT_EQ(State(0), UINT(LVIS_SELECTED | LVIS_FOCUSED));
    // Focus reports are not what is checked here; the selection made in WM_INITDIALOG must leave
    // exactly one pair, asking first and reporting after.
    std::erase(dialogNotes, NM_SETFOCUS);
    EXPECT_EQ(dialogNotes, std::vector<UINT>({LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
    auto* view = ViewOf<QTableView>(list);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Actual"));
    EXPECT_EQ(view->horizontalHeader()->sectionSize(1), 70);
    EXPECT_TRUE(view->showGrid());
    // A larger font makes the rows higher.
    int before = view->rowHeight(0);
    // A negative height asks for characters 40 units high, not counting the extra space of the
    // line.
    HFONT big =
        CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
    EXPECT_GT(view->rowHeight(0), before);
    // The list still uses the font, so the dialog goes before the font is deleted.
    DestroyWindow(dlg);
    DeleteObject(big);
}

TEST_F(ListTest, ClicksKeysAndMessagesReportStateChanges) {
    MakeList(LVS_SINGLESEL);
    for (auto* t : {u"a", u"b", u"c", u"d"})
        AddRow({t, u"x"});
    // Draws the widget once off screen, so that the rows have their places before Click asks for
    // them.
    WidgetFromHwnd(list)->grab();
    EXPECT_TRUE(SetState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    // Selection and focus set together count as one change, not two.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].newState, UINT(LVIS_SELECTED | LVIS_FOCUSED));
    // Single selection: choosing row 2 takes the selection and focus from row 0 first.
    changes.clear();
    Click(2);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].item, 0);
    EXPECT_EQ(changes[0].newState, 0u);
    EXPECT_EQ(changes[1].item, 2);
    EXPECT_EQ(changes[1].newState, UINT(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(Count(NM_CLICK), 1);
    // The search begins after the given row, so -1 includes row 0.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);
    // A key goes through the procedure chain and moves the selection.
    changes.clear();
    KeyTo(ViewOf<QTableView>(list), Qt::Key_Down);
    EXPECT_EQ(State(3), UINT(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(State(2), 0u);
    // One report for row 2 losing its state and one for row 3 gaining it, as with the click.
    EXPECT_EQ(changes.size(), 2u);
    // Setting a state that is already there reports nothing; a refusal keeps the state.
    changes.clear();
    EXPECT_TRUE(SetState(3, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(changes.empty());
    // TRUE in answer to LVN_ITEMCHANGING refuses the change; other codes still go to Answer.
    onNotify = [this](NMHDR* h) { return h->code == LVN_ITEMCHANGING ? TRUE : Answer(h); };
    SetState(3, 0, LVIS_SELECTED);
    EXPECT_EQ(State(3), UINT(LVIS_SELECTED | LVIS_FOCUSED));
}

TEST_F(ListTest, MultipleSelectionWithCtrlShiftAndEveryRow) {
    MakeList(0);
    for (auto* t : {u"a", u"b", u"c", u"d", u"e"})
        AddRow({t});
    WidgetFromHwnd(list)->grab();
    Click(1);
    Click(3, Qt::ControlModifier);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    EXPECT_EQ(State(3), UINT(LVIS_SELECTED | LVIS_FOCUSED));
    // The Ctrl click adds row 3 and takes the focus there, while row 1 stays selected without it.
    EXPECT_EQ(State(1), UINT(LVIS_SELECTED));
    Click(4, Qt::ShiftModifier); // from the anchor, row 3
    // Still two rows, but now 3 and 4: the Shift click selects from the anchor to the clicked row
    // and drops row 1.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    EXPECT_EQ(State(1), 0u);
    // Index -1 changes every row.
    EXPECT_TRUE(SetState(-1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 5);
    EXPECT_TRUE(SetState(-1, 0, LVIS_SELECTED));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    // Rows inserted before the focused one move it along.
    AddRow({u"first"}, 0);
    // The focus was on row 4 after the Shift click. Clearing the selection did not touch it, as
    // the mask named LVIS_SELECTED alone, and the new row at 0 pushes it to 5.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 5);
    EXPECT_EQ(Text(0, 0), u"first");
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(Text(0, 0), u"a");
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListTest, CallbackTextsAreAskedForShownRowsOnly) {
    MakeList(0);
    for (int i = 0; i < 2000; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        // This special pointer marks the text as kept by the parent, which the list must ask for
        // with LVN_GETDISPINFOW.
        item.pszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(list, LVM_INSERTITEMW, 0, L(&item));
    }
    // Inserting asks for nothing; the questions begin with the drawing below.
    EXPECT_TRUE(asked.empty());
    WidgetFromHwnd(list)->grab();
    EXPECT_FALSE(asked.empty());
    // The limit of 100 is well above the rows that fit in the window and far below the 2000
    // inserted, so asking for all rows would fail here.
    for (auto [row, col] : asked)
        EXPECT_LT(row, 100);
    // Reading a text by message must ask the parent too, even for a row far outside the window.
    EXPECT_EQ(Text(1500, 0), u"cb0");
}

TEST_F(ListTest, BadInputManyRowsAndAParentDestroyingTheList) {
    MakeList(0);
    // The list has columns but no rows yet, so each row index used before the first AddRow is out
    // of range.
    EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, 0), -1);
    EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, 0, 0), -1);
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(u"x");
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMTEXTW, 5, L(&sub)));
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMTEXTW, 0, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 5, L(&sub)), 0);
    EXPECT_FALSE(SendMessageW(list, LVM_GETITEMW, 0, 0));
    EXPECT_FALSE(SetState(7, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 3, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 3, LVIS_SELECTED), 0);
    std::u16string big(1 << 20, u'z');
    AddRow({big, u"b"});
    // Row 0 exists by now, so the refusal comes from the column: the list has just 0 to 2.
    sub.iSubItem = 9;
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMTEXTW, 0, L(&sub))) << "no such column";
    EXPECT_EQ(Text(0, 0), std::u16string(63, u'z'));
    for (int i = 0; i < 100000; ++i)
        AddRow({u"row"});
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 100001);
    // The list is destroyed by the first report of a change meant for 100,001 rows. The pass over
    // the rows must stop there and not go on with a control that is gone.
    onNotify = [this](NMHDR* h) {
        if (h->code == LVN_ITEMCHANGED) DestroyWindow(list);
        return LRESULT(0);
    };
    SetState(-1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_FALSE(IsWindow(list));
}

} // namespace
