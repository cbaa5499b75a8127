// A general wrapper of a tree-view control: the control's notifications, its keys, label
// editing and drag and drop are routed to virtual operations that a derived tree (the XML
// tree beside the pages) gives meaning. The control is subclassed: the wrapper handles
// the keys and mouse messages it needs itself and passes the rest on.
#pragma once

#include "platform/win32.h"
#include "platform/win32/ctl_views.h"

#include <string>
#include <vector>

// An option word of bits.
struct BitFlags {
    DWORD bits = 0;
    bool Test(DWORD mask) const { return (bits & mask) != 0; }
    void Set(DWORD mask, bool on) { on ? bits |= mask : bits &= ~mask; }
};

class W_TreeView {
public:
    // Option bits.
    static constexpr DWORD kKeepSorted = 1;     // new items sorted, siblings sorted after a rename
    static constexpr DWORD kRefreshWanted = 2;  // a refused delete asks for a refresh
    static constexpr DWORD kEditingNewItem = 4; // a new item's label is being edited

    // Drag states.
    static constexpr int kDragNone = 0;
    static constexpr int kDragMoving = 1;
    static constexpr int kDragCopying = 2;

    // Cursors of the module shown while dragging.
    static constexpr int kMoveCursorId = 2009;
    static constexpr int kCopyCursorId = 34952;

    W_TreeView(HINSTANCE module, int labelSize);
    virtual ~W_TreeView();
    W_TreeView(const W_TreeView&) = delete;
    W_TreeView& operator=(const W_TreeView&) = delete;

    // ----- the operations a derived tree gives meaning, in this order
    // Renames the current item's node; false refuses.
    virtual bool RenameNode(const std::u16string& text);
    // Activates the current item (a double click or Enter).
    virtual void Activate(bool doubleClick);
    // A right click at a point of the control; true when there is a current item.
    virtual bool RightClick(POINT at);
    // An item expands or collapses; true cancels.
    virtual bool ItemExpanding(NMTREEVIEWW* info);
    virtual void ItemExpanded(NMTREEVIEWW* info);
    // The selection changes (true cancels) and has changed.
    virtual bool SelChanging(NMTREEVIEWW* info);
    virtual void SelChanged(NMTREEVIEWW* info);
    // Display information asked for, and set.
    virtual void GetDispInfo(NMTVDISPINFOW* info);
    virtual void SetDispInfo(NMTVDISPINFOW* info);
    virtual void ItemDeleted(NMTREEVIEWW* info);
    // A label edit begins (true cancels) and ends.
    virtual bool BeginLabelEdit(NMTVDISPINFOW* info);
    virtual void EndLabelEdit(NMTVDISPINFOW* info);
    virtual void BeginRightDrag(NMTREEVIEWW* info);
    virtual void BeginDrag(NMTREEVIEWW* info);
    virtual void KeyDown(NMTVKEYDOWN* info);
    virtual HIMAGELIST CreateImageList();
    // Deletes the current item's node; copies or moves a node onto a target: false refuses.
    virtual bool DeleteNode();
    virtual bool CopyNode(HTREEITEM node, HTREEITEM target);
    virtual bool MoveNode(HTREEITEM node, HTREEITEM target);
    virtual void AfterSelChange();
    virtual bool CanDropOn(HTREEITEM target);
    virtual void Refresh();
    // Names a new item; false refuses the name.
    virtual bool NameNewItem(const std::u16string& text);
    virtual std::u16string NewItemText();

    // Routes a notification of the control to the operations.
    LRESULT Notify(NMHDR* header);
    // The wrapper of a control (null for other windows).
    static W_TreeView* Of(HWND control);
    HWND Control() const { return tree_; }
    HTREEITEM Current() const { return current_; }

    // The subclass procedures of the control and of its label edit control.
    static LRESULT CALLBACK LFBTreeViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK editsubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // Makes the wrapper the control's: keeps it in the control's user data and subclasses it.
    void Bind(HWND control);
    // Deletes the current item after a refused or accepted delete.
    void DeleteCurrent();
    void StartEdit(HTREEITEM item);
    // The drag's steps.
    void DragMove(POINT at);
    void Drop(POINT at);
    void CancelDrag();

    BitFlags options_;
    std::vector<WCHAR> label_;
    int labelSize_ = 0;
    HTREEITEM current_ = nullptr;
    int dragState_ = kDragNone;
    HTREEITEM dragged_ = nullptr;
    HCURSOR savedCursor_ = nullptr;
    HINSTANCE module_ = nullptr;
    int newImage_ = -1;
    int newSelectedImage_ = -1;
    HWND tree_ = nullptr;
    HIMAGELIST images_ = nullptr;
    int topOffset_ = 0;
    BYTE editing_ = 0;
    WNDPROC previousProc_ = nullptr;
    WNDPROC editPreviousProc_ = nullptr;
    HWND edit_ = nullptr;
};
