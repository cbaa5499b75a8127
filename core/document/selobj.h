// The interaction mode base: every mouse action, key, scroll, paint and clipboard request
// of a document's view goes to the document's current mode. A pushed mode links to the
// mode beneath it and gives control back to it when it ends; the modes thus form a stack.
// The virtual operations below are declared in the order the modes' tables rely on; the
// bodies of the base live with the interaction code (core/interaction/modes.cpp).
#pragma once

#include "platform/msxml.h"
#include "platform/win32.h"

#include <array>
#include <string>

class DOC;
class ViewWindow;
class PAINTCTX;
class FORMELEMENT;
struct ACTIVERECT;
struct DRAGSOURCE;
struct CLIPPAYLOAD;

// One step of a mode's element path: the element's name and its index among its kind.
struct ElementPathStep {
    std::u16string name;
    int index = 0;
};
// Room for 50 element choices, the element's own command and the empty end; callers
// read up to the first empty name.
constexpr int kElementPathSteps = 52;
using ElementPathSteps = std::array<ElementPathStep, kElementPathSteps>;

class SELOBJ {
public:
    explicit SELOBJ(DOC* doc, SELOBJ* previous = nullptr) : doc_(doc), previous_(previous) {
        ++liveModes_;
    }
    // Clears the document's current-mode reference when this is the current mode.
    virtual ~SELOBJ();
    SELOBJ(const SELOBJ&) = delete;
    SELOBJ& operator=(const SELOBJ&) = delete;

    // Whether the mode is busy; no mode is.
    virtual bool QueryBusy() { return false; }
    virtual int Reserved2() { return 0; }
    virtual void Reserved3() {}

    // A left click on a hot spot at a logical point answers a click code (the base mode
    // gives the click to the hot spot's mode); a mode handling the hot spot itself answers
    // whether tracking follows.
    virtual int Click(const ACTIVERECT& spot, POINT at);
    virtual bool ClickOnHotSpot(const ACTIVERECT& spot, POINT at);
    // Tracking begun after a click (on the page, flag 1).
    virtual void BeginTrack(ViewWindow* view, POINT at, int page, int flag);
    // A double click on a hot spot that hands it to the mode.
    virtual void DoubleClick() {}
    // The pointer moved to a client point while a button is held.
    virtual void DragTo(ViewWindow* view, POINT client);
    // The pointer over a hot spot without a button: true when the mode took the move (the
    // view then leaves the cursor alone).
    virtual bool Hover(ViewWindow* view, POINT client, const ACTIVERECT& spot);
    virtual void ButtonUp(ViewWindow* view, int page);
    // A drag begins at a point: 2 asks for an element selection of the marked nodes.
    virtual int DragStart(ViewWindow* view, POINT client);
    // The record an OLE drag from the mode's selection starts from; none in the base.
    virtual DRAGSOURCE* MarkDragSource() { return nullptr; }
    // A right click answers a right-click code (1: nothing); the context menu of a hot spot.
    virtual int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag);
    virtual int ContextMenu(const ACTIVERECT& spot, ViewWindow* view, POINT at, int flag);
    virtual void Reserved15() {}
    virtual void Reserved16() {}
    // Ends the mode: the previous mode becomes current again, or the stack is reset to
    // the document's default mode. The caller must not touch the mode afterwards.
    virtual void EndMode();

    // The view changed (0 the focus left it, 1 it is active again, 2 it is about to
    // change) and asks for an immediate refresh.
    virtual void ViewChanged(ViewWindow* view, int phase);
    virtual void Refresh(ViewWindow* view);
    // A view command with its argument: Escape ends the mode, anything else beeps; the
    // base handles nothing (false).
    virtual bool Command(int code, LPARAM argument);
    // A key as the view received it: the key table shared by the modes (true when mapped).
    virtual bool KeyDown(WPARAM key, LPARAM data);
    // The right button pressed while the left one tracks.
    virtual void CancelTrack() {}
    // The three messages hosts may send the view.
    virtual void ViewNotify1(WPARAM value);
    virtual void ViewNotify2(WPARAM value, bool flag);
    virtual bool ViewQuery() { return true; }
    // The status text of the tracking modes.
    virtual void UpdateStatus() {}
    // Painting after the pages: the base records the view as the mode's view.
    virtual void Paint(ViewWindow* view, PAINTCTX* ctx);
    // Attach and detach: the view field equals the argument on attach, none on detach.
    virtual void ViewAttached(ViewWindow* view);
    // The mode's XOR overlay around each tracking move.
    virtual void DrawOverlay(HDC dc, int flags);
    // A context-menu command of the frame (index 0 or 1).
    virtual int RunContextCommand(ViewWindow* view, int index);
    // The mode's context menu as a new popup menu (the caller destroys it); none here.
    virtual HMENU BuildContextMenu() { return nullptr; }
    // A scroll has happened (flag 1).
    virtual void OnScroll(int flag);
    virtual bool Reserved33(LONG first, LONG second);
    // A scroll or zoom is about to happen (kind 0 a scroll-bar code and position, kind 1 a
    // zoom kind and percent); callers ignore the answer.
    virtual bool BeforeScroll(int kind, int code, int value);
    // A notification of a control in the view (the in-place field editor).
    virtual bool ChildNotify(HWND control, ViewWindow* view, int code);

    // The clipboard and what the selection allows; the base has none of it.
    virtual bool Cut() { return false; }
    virtual bool Copy() { return false; }
    virtual bool Paste() { return false; }
    virtual bool Delete() { return false; }
    virtual bool CanCut() { return false; }
    virtual bool CanCopy() { return false; }
    virtual bool CanPaste() { return false; }
    virtual bool CanDelete() { return false; }
    virtual bool CanModify() { return false; }
    // An attribute or property set on the selection; the base releases the arguments.
    virtual bool SetAttribute(BSTR name, VARIANT value);
    // A border, margin or padding property (kind, side code, value) on the selection; the
    // base releases the value.
    virtual bool ApplyProperty(LONG kind, LONG side, BSTR value);
    // The selection's DOM node (the base: the document element, flag 0); answers the
    // node put into out (its reference owned by the caller).
    virtual IXMLDOMNode* SelectionNode(IXMLDOMNode** out, BYTE* flag);
    virtual CLIPPAYLOAD* SelectionPayload() { return nullptr; }
    // One step of a drag's auto-scroll.
    virtual bool DragStep(int page, int x, int y, int horizontal, int vertical);
    // The element path of the selection; the base leaves it empty.
    virtual bool ElementPath(ElementPathSteps& steps);
    // A command on the selected elements; the base releases the text.
    virtual bool ApplyElementCommand(BSTR text, int code);
    // Whether the document shows a caret in this mode.
    virtual bool WantsCaret() { return false; }

    // ----- what the modes add beside the table
    // Lets go of what the mode holds (its nodes, hot spots, captured input) before it is
    // deleted.
    virtual void Clear() {}
    // Whether the mode follows the pointer (the wheel then goes to the mode).
    virtual bool IsTracking() const { return false; }

    // How many modes exist in the process (each mode is destroyed once, so a document
    // gone with its stack leaves none of its own behind).
    static int LiveModes() { return liveModes_; }

    DOC* Document() const { return doc_; }
    SELOBJ* Previous() const { return previous_; }
    void SetPrevious(SELOBJ* previous) { previous_ = previous; }
    ViewWindow* View() const { return view_; }

    // Attach to (true) or detach from (false) a view, running ViewAttached; attaching an
    // attached mode and detaching a detached one do nothing.
    void AttachView(ViewWindow* view, bool attach);
    // The view field without the hook.
    void SetView(ViewWindow* view) { view_ = view; }
    void ClearView() { view_ = nullptr; }
    // The form control of the selection's node (a reference the caller releases), or none.
    FORMELEMENT* SelectionFormElement();
    // In a form with a data model: the form control of the selection takes its initial
    // value (sections their initial copies) from the model, unless its binding state is
    // read-only or missing. Whether it was bound (core/data).
    bool InsertRepeatedData();

private:
    inline static int liveModes_ = 0;
    DOC* doc_;
    ViewWindow* view_ = nullptr;
    SELOBJ* previous_;
};

// The mouse is held in a view and the current mode follows it (shared by all views).
bool ButtonTrackingFlag();
void SetButtonTrackingFlag(bool held);

// Makes a new mode current over the document's current one (its previous mode). The mode
// beneath keeps its view; no attach hook runs.
void PushMode(DOC* doc, SELOBJ* mode);
// Destroys the current mode and every mode beneath it, leaving the document without one.
void DestroyModeStack(DOC* doc);
