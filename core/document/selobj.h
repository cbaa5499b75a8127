// The interaction mode as the document sees it: the document holds the current mode and
// deletes it when it closes; a pushed mode links to the one it replaced. The modes
// themselves come with the interaction code.
#pragma once

#include "platform/win32.h"

class DOC;
struct ACTIVERECT;

class SELOBJ {
public:
    SELOBJ(DOC* doc, SELOBJ* previous) : doc_(doc), previous_(previous) {}
    // Clears the document's current-mode reference when this is the current mode.
    virtual ~SELOBJ();
    SELOBJ(const SELOBJ&) = delete;
    SELOBJ& operator=(const SELOBJ&) = delete;

    // Lets go of what the mode holds (its nodes, hot spots, captured input) before it is
    // deleted.
    virtual void Clear() {}
    // The mode's copy and delete operations (the clipboard commands and a paste over a
    // selection call them); false where the mode has none.
    virtual bool Copy() { return false; }
    virtual bool Delete() { return false; }
    // Painting: the mode's overlay while the view paints, and its XOR overlay after a
    // line was drawn at once.
    virtual void Paint(class ViewWindow* view, class PAINTCTX* ctx) { (void)view, (void)ctx; }
    virtual void DrawOverlay(HDC dc, int flags) { (void)dc, (void)flags; }

    // What the view and frame windows tell the mode. The view changed (0 the focus left it,
    // 1 it is active again, 2 it is about to change); the view asks for an immediate
    // refresh; a scroll or zoom is about to happen (kind 0 a scroll-bar code and position,
    // kind 1 a zoom kind and percent; callers ignore the answer) and has happened; a
    // context-menu command of the frame (index 0 or 1); a notification of a control in the
    // view (the in-place field editor); and the three messages that hosts may send the
    // view (no mode gives them behaviour of its own).
    virtual void ViewChanged(class ViewWindow* view, int phase) { (void)view, (void)phase; }
    virtual void Refresh(class ViewWindow* view) { (void)view; }
    virtual bool BeforeScroll(int kind, int code, int value) {
        (void)kind, (void)code, (void)value;
        return true;
    }
    virtual void OnScroll(int flag) { (void)flag; }
    virtual int RunContextCommand(class ViewWindow* view, int index) {
        (void)view, (void)index;
        return 0;
    }
    virtual bool ChildNotify(HWND window, class ViewWindow* view, int code) {
        (void)window, (void)view, (void)code;
        return true;
    }
    virtual void ViewNotify1(WPARAM value) { (void)value; }
    virtual void ViewNotify2(WPARAM value, bool flag) { (void)value, (void)flag; }
    virtual bool ViewQuery() { return true; }

    DOC* Document() const { return doc_; }
    SELOBJ* Previous() const { return previous_; }

    // Input as the modes that stand in for others take it (the interaction code gives the
    // rest): a command code with its argument (true when handled), the pointer dragged to a
    // point, and ending the mode (the previous mode becomes current and this one goes).
    virtual bool Command(int argument, int code) {
        (void)argument, (void)code;
        return false;
    }
    virtual void DragTo(int x, int y) { (void)x, (void)y; }
    virtual void EndMode();
    // In a form with a data model: the form control of the selection takes its initial
    // value (sections their initial copies) from the model, unless its binding state is
    // read-only or missing. Whether it was bound (core/data).
    bool InsertRepeatedData();

    // ----- the view's mouse and keys (the modes give the bodies; the view acts on the
    // answers). A left click on a hot spot at a logical point answers a click code (0 not
    // handled); the mode handling the hot spot itself answers whether tracking follows.
    virtual int Click(const ACTIVERECT& spot, POINT at) {
        (void)spot, (void)at;
        return 0;
    }
    virtual bool ClickOnHotSpot(const ACTIVERECT& spot, POINT at) {
        (void)spot, (void)at;
        return false;
    }
    // Tracking: begun after a click (on the page, flag 1), the pointer moved while a button
    // is held, the button released on a page, or cancelled by the other button.
    virtual void BeginTrack(class ViewWindow* view, POINT at, int page, int flag) {
        (void)view, (void)at, (void)page, (void)flag;
    }
    virtual void ButtonUp(class ViewWindow* view, int page) { (void)view, (void)page; }
    virtual void CancelTrack() {}
    virtual bool IsTracking() const { return false; }
    // The pointer over a hot spot without a button: true when the mode took the move.
    virtual bool Hover(class ViewWindow* view, POINT at, const ACTIVERECT& spot) {
        (void)view, (void)at, (void)spot;
        return false;
    }
    // A drag begins at a point: 2 asks for an element selection of the marked nodes.
    virtual int DragStart(class ViewWindow* view, POINT at) {
        (void)view, (void)at;
        return 0;
    }
    // A right click answers a right-click code (0 nothing); the context menu of a hot spot.
    virtual int RightClick(const ACTIVERECT& spot, POINT at) {
        (void)spot, (void)at;
        return 0;
    }
    virtual void ContextMenu(const ACTIVERECT& spot, class ViewWindow* view, POINT at, int flag) {
        (void)spot, (void)view, (void)at, (void)flag;
    }
    // A key as the view received it (virtual key, key data).
    virtual void KeyDown(WPARAM key, LPARAM data) { (void)key, (void)data; }

    // ----- the caret motion's calls (the modes give the bodies)
    // The mode's view field, set or cleared as a selection appears or goes.
    virtual void SetView(class ViewWindow* view) { (void)view; }
    virtual void ClearView() {}

private:
    DOC* doc_;
    SELOBJ* previous_;
};
