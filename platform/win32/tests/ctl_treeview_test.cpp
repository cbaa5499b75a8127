// Tree view: lazy filling through display callbacks, expansion and collapse-reset, label
// editing with a subclassed edit, delete notifications, user input through the procedure
// chain, and bad input.
#include "ctl_test_support.h"

#include <QTreeView>

#include <cstring>

using namespace ctltest;

namespace {

// The fixture plays both sides of the tree's protocol. Tests send tree messages through Insert,
// Next, Text and ChildCount, and the WM_NOTIFY codes that come back are recorded by the base and
// then passed to Answer, which supplies texts, child flags and children. A test that puts its own
// handler in onNotify cuts Answer off, so nothing is filled in and deleted and askedText stop
// growing unless that handler calls Answer itself.
struct TreeTest : NotifyParent {
    HWND tree = nullptr;
    std::vector<HTREEITEM> deleted;
    // Items whose text was asked through the callback, one entry per request, so an item asked
    // twice appears twice.
    std::vector<HTREEITEM> askedText;
    // Answer reads this at the moment of expansion, so a test may change it between two expansions
    // of the same item.
    int childrenPerExpand = 3;

    void SetUp() override {
        NotifyParent::SetUp();
        // The handler is set before the control is made, so notifications sent while the tree is
        // being created already reach Answer. The base SetUp has to run first because Make needs
        // the parent window.
        onNotify = [this](NMHDR* h) { return Answer(h); };
        tree = Make(u"SysTreeView32", TVS_HASBUTTONS | TVS_HASLINES);
        ASSERT_TRUE(tree);
    }

    // A parent filling its tree lazily, as the document tree does.
    virtual LRESULT Answer(NMHDR* h) {
        // One request can ask for several fields, so the mask bits are tested one by one and not
        // as alternatives.
        switch (h->code) {
        case TVN_GETDISPINFOW: {
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(h);
            if (di->item.mask & TVIF_TEXT) {
                askedText.push_back(di->item.hItem);
                // The text comes from the last digit of the parameter: 1 gives "item 1" and 12
                // gives "item 2". Children of a large expansion therefore share texts, and a test
                // must tell them apart by handle.
                std::u16string text =
                    u"item " + std::u16string(1, char16_t(u'0' + di->item.lParam % 10));
                std::copy(text.begin(), text.end(), di->item.pszText);
                di->item.pszText[text.size()] = 0;
            }
            // Parameter 0 marks an item that claims to have children. The expansion below numbers
            // its children from 1, so they report themselves as leaves and the lazy filling stops
            // after one level.
            if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = di->item.lParam == 0 ? 1 : 0;
            return 0;
        }
        case TVN_ITEMEXPANDINGW: {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(h);
            // The action is checked because a collapse can be announced with the same code, and
            // filling then would add a second set of children. Returning 0 lets the expansion go
            // on.
            if (nm->action == TVE_EXPAND)
                for (int i = 0; i < childrenPerExpand; ++i)
                    Insert(nm->itemNew.hItem, i + 1);
            return 0;
        }
        case TVN_DELETEITEMW:
            // For a deletion the handle is in itemOld, not in itemNew as for an expansion. Just
            // the handle is kept, for counting and comparing, since the item is going away.
            deleted.push_back(reinterpret_cast<NMTREEVIEWW*>(h)->itemOld.hItem);
            return 0;
        }
        return 0;
    }

    // With no text given, the item stores the callback marker and its text is asked from the
    // parent when needed. The child flag is asked that way in either case, so even an item with a
    // fixed text depends on Answer for it. The result is null when the tree refuses the insertion.
    HTREEITEM Insert(HTREEITEM parentItem, LPARAM param, HTREEITEM after = TVI_LAST,
                     const char16_t* text = nullptr) {
        TVINSERTSTRUCTW ins{};
        ins.hParent = parentItem;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
        ins.item.pszText = text ? const_cast<LPWSTR>(text) : LPSTR_TEXTCALLBACKW;
        ins.item.cChildren = I_CHILDRENCALLBACK;
        ins.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, L(&ins)));
    }

    // The item may be left out for codes that need no starting point, such as the root, the caret
    // or the last visible item.
    HTREEITEM Next(UINT code, HTREEITEM item = nullptr) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, L(item)));
    }

    std::u16string Text(HTREEITEM item) {
        WCHAR buf[64] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buf;
        tv.cchTextMax = 64;
        return SendMessageW(tree, TVM_GETITEMW, 0, L(&tv)) ? std::u16string(buf) : u"<none>";
    }

    // Counts direct children by walking the sibling chain. It expands nothing, so a lazily filled
    // item gives 0 until its first expansion.
    int ChildCount(HTREEITEM item) {
        int n = 0;
        for (HTREEITEM c = Next(TVGN_CHILD, item); c; c = Next(TVGN_NEXT, c))
            ++n;
        return n;
    }

    // The view is looked up on each call, so a test that destroys the tree and makes another one
    // gets the view of the new control.
    QTreeView* View() { return ViewOf<QTreeView>(tree); }
};

TEST_F(TreeTest, FillsLazilyAndCollapseResetEmpties) {
    HTREEITEM root = Insert(TVI_ROOT, 0);
    ASSERT_TRUE(root);
    EXPECT_EQ(Next(TVGN_ROOT), root);
    // A collapsed item's children are never asked for their texts.
    childrenPerExpand = 500;
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(root)));
    // Text and child requests are left out of the comparison because their number depends on what
    // the control draws or looks up. What matters here is that the expansion is announced before
    // and after the children are inserted.
    EXPECT_EQ(CodesWithout({TVN_GETDISPINFOW}),
              (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
    EXPECT_EQ(ChildCount(root), 500);
    // Clearing here drops requests made during the expansion, so the sizes checked below count
    // just what the drawing asked for. The control is 300 pixels high, far too small for 500 rows.
    askedText.clear();
    WidgetFromHwnd(tree)->grab(); // draws what shows
    EXPECT_FALSE(askedText.empty());
    EXPECT_LT(askedText.size(), 100u) << "only the rows on screen are asked";
    // The first rows read the parent's answers.
    EXPECT_EQ(Text(Next(TVGN_CHILD, root)), u"item 1");

    // Expanding again by program after the first time notifies nobody (the system's rule).
    codes.clear();
    SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, L(root));
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(root));
    EXPECT_EQ(CodesWithout({TVN_GETDISPINFOW}), std::vector<UINT>{});

    // Collapse-reset removes and reports every child; the next expansion fills again.
    codes.clear();
    deleted.clear();
    childrenPerExpand = 2;
    // The reset flag also makes the tree forget that the item was expanded once. That is why the
    // next expansion is announced again, unlike the plain collapse and expansion above, and Answer
    // can refill with the new count of 2.
    SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, L(root));
    EXPECT_EQ(deleted.size(), 500u);
    EXPECT_EQ(Next(TVGN_CHILD, root), nullptr);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(root));
    EXPECT_EQ(ChildCount(root), 2);
    EXPECT_EQ(Count(TVN_ITEMEXPANDINGW), 1);
    // The root and its two new children make 3, so none of the 500 removed items is still counted.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);
}

TEST_F(TreeTest, RelationsSortingAndVisibleOrder) {
    // Expanding an item must add nothing here, or the neighbours checked below would be generated
    // items.
    childrenPerExpand = 0;
    HTREEITEM a = Insert(TVI_ROOT, 1, TVI_LAST, u"pear");
    // The sorted insertion puts "apple" before "pear". "zebra" then goes directly after the handle
    // of "pear", and "Middle" goes to the front whatever its text, which gives the order compared
    // below.
    HTREEITEM b = Insert(TVI_ROOT, 2, TVI_SORT, u"apple");
    HTREEITEM c = Insert(TVI_ROOT, 3, a, u"zebra");
    HTREEITEM first = Insert(TVI_ROOT, 4, TVI_FIRST, u"Middle");
    EXPECT_EQ(Next(TVGN_ROOT), first);
    std::vector<std::u16string> order;
    for (HTREEITEM i = Next(TVGN_ROOT); i; i = Next(TVGN_NEXT, i))
        order.push_back(Text(i));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"Middle", u"apple", u"pear", u"zebra"}));
    EXPECT_EQ(Next(TVGN_PREVIOUS, c), a);
    // Sorting ignores case: "apple" comes before "Middle", although a capital M has a lower
    // character code than a small a. The order becomes apple, Middle, pear, zebra.
    EXPECT_TRUE(SendMessageW(tree, TVM_SORTCHILDREN, 0, L(TVI_ROOT)));
    EXPECT_EQ(Next(TVGN_ROOT), b);
    EXPECT_EQ(Next(TVGN_NEXT, b), first);

    // Visible order walks into expanded items only.
    HTREEITEM kid = Insert(b, 5, TVI_LAST, u"kid");
    EXPECT_EQ(Next(TVGN_PARENT, kid), b);
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, b), first);
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, kid), nullptr) << "a hidden item has no visible neighbour";
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(b));
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, b), kid);
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, kid), first);
    EXPECT_EQ(Next(TVGN_PREVIOUSVISIBLE, first), kid);
    EXPECT_EQ(Next(TVGN_LASTVISIBLE), c);

    // Selecting by program: changing, then changed; a refusal keeps the caret.
    codes.clear();
    EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, L(kid)));
    EXPECT_EQ(codes, (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    EXPECT_EQ(Next(TVGN_CARET), kid);
    // A nonzero answer to the changing notification refuses the selection. The handler returns 1
    // for that code and 0 for the rest.
    onNotify = [](NMHDR* h) { return LRESULT(h->code == TVN_SELCHANGINGW); };
    EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, L(a)));
    EXPECT_EQ(Next(TVGN_CARET), kid);
    // Without a handler the parent answers 0 to each notification but still records its code, so
    // the steps below are no longer refused.
    onNotify = nullptr;
    // Collapsing the caret's parent moves the caret to it.
    SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, L(b));
    EXPECT_EQ(Next(TVGN_CARET), b);
    // The drop target is a state of its own.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, L(c));
    EXPECT_EQ(Next(TVGN_DROPHILITE), c);
    TVITEMW tv{};
    tv.mask = TVIF_STATE;
    tv.hItem = c;
    // The state mask names the bits the caller wants, so the comparison below expects the drop bit
    // alone, without other states the item may have.
    tv.stateMask = TVIS_DROPHILITED;
    SendMessageW(tree, TVM_GETITEMW, 0, L(&tv));
    EXPECT_EQ(tv.state, UINT(TVIS_DROPHILITED));
}

// The label edit: begin, the parent subclasses the edit to take Enter, end with the text.
HWND editSeen = nullptr;
// A window procedure is a plain function and can't capture the test's locals, so the edit's
// previous procedure is kept at namespace scope. The begin handler stores it and the end handler
// puts it back.
WNDPROC editBefore = nullptr;
LRESULT CALLBACK EnterTakingEdit(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A control that wants all keys gets Enter and Escape itself, before dialog-style key handling
    // can take them.
    if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // The parent of the edit is the tree. A true wParam cancels, as for Escape, and a false
        // one keeps the text, as for Enter. Ending the edit destroys this window, so the key is
        // not handed on to the old procedure afterwards.
        SendMessageW(GetParent(hwnd), TVM_ENDEDITLABELNOW, wParam == VK_ESCAPE, 0);
        return 0;
    }
    // 13 and 27 are the characters that follow the Enter and Escape key presses. They are
    // swallowed so that they don't reach the edit as typed input.
    if (msg == WM_CHAR && (wParam == 13 || wParam == 27)) return 0;
    return CallWindowProcW(editBefore, hwnd, msg, wParam, lParam);
}

TEST_F(TreeTest, LabelEditRunsBeginSubclassedEnterEnd) {
    HTREEITEM item = Insert(TVI_ROOT, 1, TVI_LAST, u"old");
    std::u16string endText;
    bool endWithText = false;
    onNotify = [&](NMHDR* h) -> LRESULT {
        // This arrives while TVM_EDITLABELW is still running, and the edit already exists by then.
        // The parent can therefore limit and subclass it before the first key is typed.
        if (h->code == TVN_BEGINLABELEDITW) {
            editSeen = reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0));
            SendMessageW(editSeen, EM_LIMITTEXT, 10, 0);
            editBefore = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                editSeen, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EnterTakingEdit)));
        }
        if (h->code == TVN_ENDLABELEDITW) {
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(h);
            // A cancelled edit reports a null text, so the pointer is tested before it is read. An
            // accepted one points to the typed text.
            endWithText = di->item.pszText != nullptr;
            endText = endWithText ? di->item.pszText : u"";
            // The old procedure goes back while the edit still exists, so its destruction no
            // longer passes through EnterTakingEdit.
            SetWindowLongPtrW(editSeen, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editBefore));
            // Answering TRUE makes the tree store the new text. The check of "oldx" after the loop
            // depends on it.
            return TRUE;
        }
        return 0;
    };
    // The first pass types x after "old" and accepts, which stores "oldx". The second types
    // another x and cancels, so the stored text stays "oldx" and endText is left empty.
    for (bool cancel : {false, true}) {
        codes.clear();
        HWND edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_EDITLABELW, 0, L(item)));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit, editSeen);
        WCHAR cls[32];
        GetClassNameW(edit, cls, 32);
        EXPECT_EQ(std::u16string(cls), u"EDIT");
        auto* field = WidgetFromHwnd(tree)->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        // Moving the cursor to the end without selecting makes the typed x append. If the whole
        // label were selected, the x would replace it.
        field->end(false);
        KeyTo(field, Qt::Key_X, QStringLiteral("x"));
        KeyTo(field, cancel ? Qt::Key_Escape : Qt::Key_Return);
        // Selection and focus codes are left out because starting and ending an edit may also move
        // the caret or the focus. The begin and end codes must still come once each and in this
        // order.
        EXPECT_EQ(CodesWithout({TVN_SELCHANGINGW, TVN_SELCHANGEDW, NM_SETFOCUS, NM_KILLFOCUS}),
                  (std::vector<UINT>{TVN_BEGINLABELEDITW, TVN_ENDLABELEDITW}));
        EXPECT_EQ(endWithText, !cancel);
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_EQ(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0), 0);
    }
    EXPECT_EQ(endText, u"");
    EXPECT_EQ(Text(item), u"oldx");

    // A parent refusing the edit gets no edit control.
    onNotify = [](NMHDR* h) { return LRESULT(h->code == TVN_BEGINLABELEDITW); };
    EXPECT_EQ(SendMessageW(tree, TVM_EDITLABELW, 0, L(item)), 0);
    EXPECT_EQ(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0), 0);
}

// A subclass of the tree that swallows every key, as the document tree does for most keys.
WNDPROC treeBefore = nullptr;
bool swallowKeys = true;
// Just the key press is held back. Other messages, painting included, go to the tree's own
// procedure, so the control keeps working while its keys are swallowed.
LRESULT CALLBACK KeySwallowingTree(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (swallowKeys && msg == WM_KEYDOWN) return 0;
    return CallWindowProcW(treeBefore, hwnd, msg, wParam, lParam);
}

TEST_F(TreeTest, KeysReachTheSubclassFirst) {
    HTREEITEM a = Insert(TVI_ROOT, 1, TVI_LAST, u"a");
    HTREEITEM b = Insert(TVI_ROOT, 2, TVI_LAST, u"b");
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, L(a));
    treeBefore = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeySwallowingTree)));
    codes.clear();
    swallowKeys = true;
    KeyTo(View(), Qt::Key_Down);
    EXPECT_EQ(Next(TVGN_CARET), a);
    // Not even TVN_KEYDOWN is sent, because the tree's own procedure produces it and that
    // procedure did not see the key.
    EXPECT_TRUE(codes.empty());
    swallowKeys = false;
    KeyTo(View(), Qt::Key_Down);
    EXPECT_EQ(Next(TVGN_CARET), b);
    // The key is reported before the selection moves, so a parent hears of it while the old item
    // is still the caret.
    EXPECT_EQ(codes, (std::vector<UINT>{TVN_KEYDOWN, TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    // The subclass is removed before the fixture destroys the window, so the teardown runs through
    // the control's own procedure.
    SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(treeBefore));
}

TEST_F(TreeTest, MouseSelectsExpandsAndStartsDrags) {
    // Top-level items have buttons with lines at the root only.
    DestroyWindow(tree);
    // The fixture's tree lacks the lines-at-root style, which top-level items need for their
    // buttons. The new tree goes into the same member, so the helpers work on it from here on.
    tree = Make(u"SysTreeView32", TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    HTREEITEM root = Insert(TVI_ROOT, 0, TVI_LAST, u"root");
    HTREEITEM other = Insert(TVI_ROOT, 7, TVI_LAST, u"other");
    WidgetFromHwnd(tree)->grab();
    RECT r{};
    std::memcpy(&r, &other, sizeof other); // the item goes in the first bytes
    // A wParam of TRUE asks for the rectangle of the label alone. Two pixels right of its left
    // edge is therefore on the text, and a few pixels left of it is the button or the icon.
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, L(&r)));
    QWidget* vp = View()->viewport();
    QPoint label(r.left + 2, (r.top + r.bottom) / 2);
    codes.clear();
    MouseAt(vp, QEvent::MouseButtonPress, label, tree);
    MouseAt(vp, QEvent::MouseButtonRelease, label, tree);
    // The click is reported last, after the selection has changed, so a parent handling NM_CLICK
    // already finds the new caret.
    EXPECT_EQ(CodesWithout({TVN_GETDISPINFOW, NM_SETFOCUS, NM_KILLFOCUS}),
              (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW, NM_CLICK}));
    EXPECT_EQ(Next(TVGN_CARET), other);
    TVHITTESTINFO hit{{label.x(), label.y()}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, L(&hit))), other);
    EXPECT_EQ(hit.flags, UINT(TVHT_ONITEMLABEL));

    // The button beside an item with children expands it.
    std::memcpy(&r, &root, sizeof root); // the item goes in the first bytes
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, L(&r)));
    QPoint button(r.left - 8, (r.top + r.bottom) / 2);
    // The structure is filled afresh so that flags and item left by the earlier hit test can't
    // pass for a new answer.
    hit = TVHITTESTINFO{{button.x(), button.y()}, 0, nullptr};
    SendMessageW(tree, TVM_HITTEST, 0, L(&hit));
    EXPECT_EQ(hit.flags, UINT(TVHT_ONITEMBUTTON));
    codes.clear();
    MouseAt(vp, QEvent::MouseButtonPress, button, tree);
    MouseAt(vp, QEvent::MouseButtonRelease, button, tree);
    EXPECT_EQ(Count(TVN_ITEMEXPANDINGW), 1);
    EXPECT_EQ(ChildCount(root), 3);

    // Pressing on an item and moving away starts a drag.
    codes.clear();
    // The expansion has pushed the second item down, so this point now lies on the row of the
    // root's first child.
    MouseAt(vp, QEvent::MouseButtonPress, label, tree);
    MouseAt(vp, QEvent::MouseMove, label + QPoint(20, 20), tree);
    MouseAt(vp, QEvent::MouseButtonRelease, label + QPoint(20, 20), tree);
    EXPECT_EQ(Count(TVN_BEGINDRAGW), 1);
    // A press that turned into a drag must not also count as a click when the button is released.
    EXPECT_EQ(Count(NM_CLICK), 0);
}

TEST_F(TreeTest, EveryRemovedItemIsReportedAlsoOnDestruction) {
    HTREEITEM root = Insert(TVI_ROOT, 0);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(root));
    HTREEITEM kid = Next(TVGN_CHILD, root);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(kid)); // the callback says no children
    Insert(kid, 9);
    Insert(TVI_ROOT, 8);
    // The root, its three children, the item put under the first child and the second top-level
    // item make 6. Expanding the first child added nothing, since its parameter 1 makes Answer
    // report no children.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 6);
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, L(kid)));
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted.back(), kid) << "children go before their parent";
    EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, L(kid))) << "a gone item is no item";
    deleted.clear();
    DestroyWindow(tree);
    // Two of the six items went with the first child, so destroying the window has to report the
    // remaining four.
    EXPECT_EQ(deleted.size(), 4u);
}

TEST_F(TreeTest, ManyItemsAtTheTopAndUnderAnOpenItem) {
    WidgetFromHwnd(tree)->grab();
    for (int i = 0; i < 100000; ++i)
        Insert(TVI_ROOT, 1, TVI_LAST, u"row");
    HTREEITEM first = Next(TVGN_ROOT);
    Insert(first, 1, TVI_LAST, u"kid");
    // The first item now has a real child, so this expansion is announced and Answer adds three
    // more. With two rounds of 100000 rows and the one "kid", that makes the 200004 expected
    // below.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(first));
    WidgetFromHwnd(tree)->grab();
    // Each row goes in front of its siblings under an item that is open, so the insertion position
    // is a visible one at the top of a growing list.
    for (int i = 0; i < 100000; ++i)
        Insert(first, 1, TVI_FIRST, u"row");
    WidgetFromHwnd(tree)->grab();
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 200004);
    DestroyWindow(tree);
    EXPECT_EQ(deleted.size(), 200004u);
}

TEST_F(TreeTest, BadInputAndAParentDestroyingTheTree) {
    WCHAR cls[32];
    EXPECT_EQ(GetClassNameW(tree, cls, 32), 13);
    EXPECT_EQ(std::u16string(cls), u"SysTreeView32");
    HWND lower = Make(u"systreeview32", 0);
    EXPECT_TRUE(lower) << "class names are found without regard to case";
    DestroyWindow(lower);

    // This value was not returned by an insertion. The tree has to recognise that and fail the
    // call without reading memory at the address.
    auto bogus = reinterpret_cast<HTREEITEM>(0x7777);
    EXPECT_EQ(Insert(bogus, 1), nullptr);
    EXPECT_EQ(SendMessageW(tree, TVM_INSERTITEMW, 0, 0), 0);
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMW, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(tree, TVM_SETITEMW, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(tree, TVM_HITTEST, 0, 0), 0);
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMRECT, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, L(bogus)), FALSE);
    EXPECT_EQ(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, L(bogus)), FALSE);
    EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, L(bogus)), 0);
    EXPECT_EQ(SendMessageW(tree, TVM_EDITLABELW, 0, L(bogus)), 0);
    EXPECT_EQ(Text(bogus), u"<none>");
    // A long text is cut to the caller's buffer.
    std::u16string big(1 << 20, u'y');
    HTREEITEM item = Insert(TVI_ROOT, 1, TVI_LAST, big.c_str());
    EXPECT_EQ(Text(item), std::u16string(63, u'y'));

    // The parent destroys the tree while it reports a selection.
    onNotify = [this](NMHDR* h) {
        // The window goes away while its own TVM_SELECTITEM is still running, so the control must
        // not touch its freed state after the notification returns.
        if (h->code == TVN_SELCHANGEDW) DestroyWindow(tree);
        return LRESULT(0);
    };
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, L(item));
    EXPECT_FALSE(IsWindow(tree));
}

} // namespace

namespace {

// The caller owns the bitmap and must delete it. It is made compatible with the screen because a
// new memory context holds a one-bit bitmap, and one compatible with that would lose the colour.
// The old bitmap is selected back so that the result is free for use elsewhere.
HBITMAP Solid(COLORREF colour, int size) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, size, size};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

TEST_F(TreeTest, ImagesFromTheImageListAndADragImage) {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0)}) {
        HBITMAP b = Solid(c, 16);
        // The list copies the pixels, so the bitmap can be deleted at once. Red gets index 0 and
        // green index 1, which the colour checks below rely on.
        ImageList_Add(list, b, nullptr);
        DeleteObject(b);
    }
    EXPECT_EQ(SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, L(list)), 0);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)),
              list);
    // The picture is asked from the parent, for the shown item only.
    int askedImages = 0;
    onNotify = [&](NMHDR* h) {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(h);
        if (h->code == TVN_GETDISPINFOW && (di->item.mask & TVIF_IMAGE)) {
            ++askedImages;
            di->item.iImage = 1;
        }
        // The picture is answered here and the rest of the request goes to Answer, because one
        // notification may ask for the picture and other fields together.
        return Answer(h);
    };
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<LPWSTR>(u"picture");
    ins.item.iImage = I_IMAGECALLBACK;
    // The selected picture is a fixed index and is not asked from the parent. Unselected, the item
    // shows green from the callback, and selected it shows red.
    ins.item.iSelectedImage = 0;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, L(&ins)));
    EXPECT_EQ(askedImages, 0);
    QImage shown = WidgetFromHwnd(tree)->grab().toImage();
    EXPECT_GE(askedImages, 1);
    RECT r{};
    std::memcpy(&r, &item, sizeof item); // the item goes in the first bytes
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, L(&r)));
    QPoint icon(r.left - 10, (r.top + r.bottom) / 2);
    // The mask removes the alpha byte, which leaves red, green and blue to compare.
    EXPECT_EQ(shown.pixelColor(icon).rgb() & 0xFFFFFF, 0x00FF00u);
    TVHITTESTINFO hit{{icon.x(), icon.y()}, 0, nullptr};
    SendMessageW(tree, TVM_HITTEST, 0, L(&hit));
    EXPECT_EQ(hit.flags, UINT(TVHT_ONITEMICON));
    // Selected, it shows its selected picture.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, L(item));
    shown = WidgetFromHwnd(tree)->grab().toImage();
    EXPECT_EQ(shown.pixelColor(icon).rgb() & 0xFFFFFF, 0xFF0000u);

    auto drag = reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_CREATEDRAGIMAGE, 0, L(item)));
    ASSERT_TRUE(drag);
    EXPECT_EQ(ImageList_GetImageCount(drag), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(drag, &cx, &cy);
    // The drag image must be wider than the 16-pixel picture by more than 20, which leaves room
    // for the label beside it.
    EXPECT_GT(cx, 16 + 20);
    EXPECT_TRUE(ImageList_BeginDrag(drag, 0, 0, -10));
    // Dragged over the tree, the image shows above the tree's own drawing.
    EXPECT_TRUE(ImageList_DragEnter(tree, 200, 200));
    // The hot spot of (0, -10) puts the image's top-left corner at (200, 210) when it is dragged
    // at (200, 200). The pixel read is thus (5, 5) inside the image, on the green picture. The
    // limits leave room for blending with the white behind it.
    QRgb over = WidgetFromHwnd(tree)->grab().toImage().pixel(205, 215);
    EXPECT_GT(qGreen(over), 200);
    EXPECT_LT(qRed(over), 128);
    ImageList_DragShowNolock(FALSE);
    EXPECT_EQ(WidgetFromHwnd(tree)->grab().toImage().pixel(205, 215) & 0xFFFFFF, 0xFFFFFFu);
    ImageList_EndDrag();
    ImageList_Destroy(drag);
    EXPECT_EQ(SendMessageW(tree, TVM_CREATEDRAGIMAGE, 0, 0), 0);
    // The tree does not own its image list, so the list is destroyed separately, and after the
    // control that uses it.
    DestroyWindow(tree);
    ImageList_Destroy(list);
}

} // namespace
