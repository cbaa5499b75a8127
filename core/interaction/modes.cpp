// The interaction mode base and the mode stack: the base behaviour of every mode slot, the
// key table the modes share, pushing and ending modes, the document's default mode and the
// type tests on the current mode.
#include "core/interaction/modes.h"

#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/undolayout.h"
#include "core/document/selections.h"
#include "core/forms/formelement.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/formfilling.h"
#include "core/layout/preview.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/tooltip.h"
#include "core/view/viewinput.h"

namespace {

// The option that holds the overwrite typing state (1 overwrite).
constexpr LONG kOptionOverwrite = 25;

bool KeyHeld(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// Writes an option through an automation object's Option property (id, value).
void PutOptionThrough(IDispatch* object, LONG id, LONG value) {
    if (object == nullptr) return;
    OLECHAR name[] = u"Option";
    LPOLESTR names[] = {name};
    DISPID dispid = 0;
    if (SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid))) {
        VARIANT args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[0].vt = VT_I4; // the value (arguments go in reverse order)
        args[0].lVal = value;
        args[1].vt = VT_I4; // the option id
        args[1].lVal = id;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{args, &named, 2, 1};
        object->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                       nullptr);
    }
    object->Release();
}

// Insert without Ctrl and Shift: the opposite overwrite state goes as option 25 first to
// the document's automation object (which sets the state) and then to the application
// (which stores it and tells every document).
void ToggleOverwrite(DOC* doc) {
    const LONG value = doc->IsOverwriteMode() ? 0 : 1;
    DOCOWNER* owner = doc->Owner();
    if (owner == nullptr) {
        doc->SetStatusBits(kStatusOverwrite, value != 0);
        return;
    }
    PutOptionThrough(owner->AutomationObject(u"curdocument"), kOptionOverwrite, value);
    PutOptionThrough(owner->AutomationObject(u"application"), kOptionOverwrite, value);
}

// Page Up and Page Down without the preview: scroll one page, and in a text mode put the
// caret on the first line that starts inside the window (the view then must not scroll
// back to the caret).
void PageKey(DOC* doc, bool down) {
    ViewWindow* view = ViewOf(doc);
    if (view == nullptr) return;
    view->ScrollCommand(down ? kScrollScreenDown : kScrollScreenUp, 0);
    if (!DOC::IsAlive(doc) || !doc->IsTextMode()) return;
    const bool had = view->TestOptions(kViewNoCaretScroll) != 0;
    view->options |= kViewNoCaretScroll;
    doc->ModeCommand(nullptr, VCMD_PAGEUP);
    if (!had && DOC::IsAlive(doc) && ViewOf(doc) == view) view->options &= ~kViewNoCaretScroll;
}

} // namespace

// ----- the process-wide tracking flag

bool ButtonTrackingFlag() {
    return ViewButtonHeld();
}

void SetButtonTrackingFlag(bool held) {
    SetViewButtonHeld(held);
}

// ----- the stack

void PushMode(DOC* doc, SELOBJ* mode) {
    if (doc == nullptr || mode == nullptr) return;
    mode->SetPrevious(doc->CurrentMode());
    doc->SetCurrentMode(mode);
}

void DestroyModeStack(DOC* doc) {
    if (doc == nullptr) return;
    SELOBJ* mode = doc->CurrentMode();
    // The field goes first: a destructor never finds a mode of the stack still current.
    doc->SetCurrentMode(nullptr);
    while (mode != nullptr) {
        SELOBJ* previous = mode->Previous();
        mode->Clear();
        delete mode;
        mode = previous;
    }
    // A document that is going drops its field editor with its modes.
    if (!DOC::IsAlive(doc)) ForgetFieldEditor(doc);
}

// ----- the base's slots

SELOBJ::~SELOBJ() {
    --liveModes_;
    if (doc_ != nullptr && doc_->CurrentMode() == this) doc_->SetCurrentMode(nullptr);
}

int SELOBJ::Click(const ACTIVERECT&, POINT) {
    return CLICK_REPLACEMODE;
}

bool SELOBJ::ClickOnHotSpot(const ACTIVERECT&, POINT) {
    return false;
}

void SELOBJ::BeginTrack(ViewWindow*, POINT, int, int) {}
void SELOBJ::DragTo(ViewWindow*, POINT) {}

bool SELOBJ::Hover(ViewWindow*, POINT, const ACTIVERECT&) {
    return true;
}

void SELOBJ::ButtonUp(ViewWindow*, int) {}

int SELOBJ::DragStart(ViewWindow*, POINT) {
    return 0;
}

int SELOBJ::RightClick(const ACTIVERECT&, POINT, BYTE) {
    return 1;
}

int SELOBJ::ContextMenu(const ACTIVERECT&, ViewWindow*, POINT, int) {
    return 0;
}

void SELOBJ::EndMode() {
    SetButtonTrackingFlag(false);
    if (GetCapture() != nullptr) ReleaseCapture();
    DOC* doc = doc_;
    if (previous_ != nullptr) {
        if (doc != nullptr) doc->SetCurrentMode(previous_);
        Clear();
        delete this;
        return;
    }
    if (doc == nullptr) {
        Clear();
        delete this;
        return;
    }
    // The bottom of the stack: the document builds its default mode. A mode that is not
    // current (already replaced) goes alone.
    if (doc->CurrentMode() == this) {
        doc->ResetModeStack();
    } else {
        Clear();
        delete this;
    }
}

void SELOBJ::ViewChanged(ViewWindow*, int) {}
void SELOBJ::Refresh(ViewWindow*) {}

bool SELOBJ::Command(int code, LPARAM) {
    if (code == VCMD_ESCAPE)
        EndMode();
    else
        MessageBeep(MB_ICONWARNING);
    return false;
}

bool SELOBJ::KeyDown(WPARAM key, LPARAM) {
    DOC* doc = doc_;
    auto command = [doc](int code) { doc->ModeCommand(nullptr, WORD(code)); };
    switch (key) {
    case VK_ESCAPE:
        command(VCMD_ESCAPE);
        return true;
    case VK_PRIOR:
        if (doc->IsStateFlag8())
            command(VCMD_PAGEUP);
        else
            PageKey(doc, false);
        return true;
    case VK_NEXT:
        if (doc->IsStateFlag8())
            command(VCMD_PAGEDOWN);
        else
            PageKey(doc, true);
        return true;
    case VK_END:
        command(VCMD_END);
        return true;
    case VK_HOME:
        command(VCMD_HOME);
        return true;
    case VK_LEFT:
        command(VCMD_LEFT);
        return true;
    case VK_UP:
        command(VCMD_UP);
        return true;
    case VK_RIGHT:
        command(VCMD_RIGHT);
        return true;
    case VK_DOWN:
        command(VCMD_DOWN);
        return true;
    case VK_INSERT:
        if (KeyHeld(VK_CONTROL))
            Copy();
        else if (KeyHeld(VK_SHIFT))
            Paste();
        else
            ToggleOverwrite(doc);
        return true;
    case VK_DELETE:
        command(VCMD_DELETE);
        return true;
    default:
        return false;
    }
}

void SELOBJ::ViewNotify1(WPARAM) {}
void SELOBJ::ViewNotify2(WPARAM, bool) {}

void SELOBJ::Paint(ViewWindow* view, PAINTCTX*) {
    view_ = view;
}

void SELOBJ::ViewAttached(ViewWindow*) {}
void SELOBJ::DrawOverlay(HDC, int) {}

int SELOBJ::RunContextCommand(ViewWindow*, int) {
    return 0;
}

void SELOBJ::OnScroll(int) {}

bool SELOBJ::Reserved33(LONG, LONG) {
    return false;
}

bool SELOBJ::BeforeScroll(int, int, int) {
    return true;
}

bool SELOBJ::ChildNotify(HWND, ViewWindow*, int) {
    return true;
}

bool SELOBJ::SetAttribute(BSTR name, VARIANT value) {
    SysFreeString(name);
    VariantClear(&value);
    return false;
}

bool SELOBJ::ApplyProperty(LONG, LONG, BSTR value) {
    SysFreeString(value);
    return false;
}

IXMLDOMNode* SELOBJ::SelectionNode(IXMLDOMNode** out, BYTE* flag) {
    if (flag != nullptr) *flag = 0;
    if (out == nullptr) return nullptr;
    *out = nullptr;
    if (doc_ != nullptr && doc_->dom) {
        IXMLDOMNodePtr root = DocumentElement(doc_->dom);
        *out = root.Detach();
    }
    return *out;
}

bool SELOBJ::DragStep(int, int, int, int, int) {
    return false;
}

bool SELOBJ::ElementPath(ElementPathSteps& steps) {
    steps = ElementPathSteps{};
    return false;
}

bool SELOBJ::ApplyElementCommand(BSTR text, int) {
    SysFreeString(text);
    return false;
}

// ----- the base's own operations

void SELOBJ::AttachView(ViewWindow* view, bool attach) {
    if (!attach) {
        if (view_ == nullptr) return;
        ViewWindow* old = view_;
        old->hotSpots.SetClip(nullptr);
        view_ = nullptr;
        ViewAttached(old);
        view_ = nullptr;
        return;
    }
    if (view_ != nullptr) return;
    if (view != nullptr) view->hotSpots.SetClip(nullptr);
    view_ = view;
    ViewAttached(view);
    view_ = view;
}

FORMELEMENT* SELOBJ::SelectionFormElement() {
    IXMLDOMNode* node = nullptr;
    SelectionNode(&node, nullptr);
    if (node == nullptr) return nullptr;
    FORMELEMENT* control = CreateFormElement(node, doc_);
    node->Release();
    return control;
}

// ----- the document's mode switching

SELOBJ* DOC::CreateDefaultMode(const WCHAR* item) {
    (void)item;
    if (IsStatusBit3or14()) return new SELOBJ(this);
    if (IsFlag20Set()) return new SELFORMFILL(this);
    return new SELCOMMONTEXT(this);
}

void DOC::ResetModeStack() {
    DestroyModeStack(this);
    SetCurrentMode(CreateDefaultMode(nullptr));
}

// The Escape character's ending of the current mode (the caret's share of the mode calls).
void DOC::EndCurrentMode(ViewWindow* view) {
    ReinstallMode(view);
}

bool DOC::IsTableMode() const {
    return dynamic_cast<SELTABLE*>(CurrentMode()) != nullptr;
}

bool IsTextModeObject(const SELOBJ* mode) {
    return dynamic_cast<const SELCOMMONTEXT*>(mode) != nullptr;
}
