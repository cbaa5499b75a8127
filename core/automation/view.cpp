#include "core/automation/view.h"

#include "core/automation/document.h"
#include "core/automation/mode.h"
#include "core/document/doc.h"
#include "core/layout/viewwindow.h"
#include "core/view/frame.h"

#include <new>

_ViewI* _ViewI::Create(_DocumentI* document, HWND parent) {
    return new (std::nothrow) _ViewI(document, parent);
}

_ViewI::_ViewI(_DocumentI* document, HWND parent) : owner_(document) {
    owner_->AddRef();
    DOC* doc = owner_->Doc();
    if (doc == nullptr) return;
    // A parent that is no window gives a view without windows: its operations answer
    // their defaults.
    if (IsWindow(parent)) FrameWindow::Create(doc, parent);
    if (ViewWindow* view = doc->viewWindow) {
        view->document = doc;
        view->ResetZoomAndLayout();
    }
}

_ViewI::~_ViewI() {
    // A host may still hold the mode object: it answers from here on without the view.
    if (mode_ != nullptr) {
        mode_->ViewGone();
        mode_->Release();
    }
    DOC* doc = CoreDoc();
    const bool current = owner_->CurrentView() == this;
    owner_->ForgetView(this);
    // The windows go with the view that shows them; a newer view of the document keeps
    // the windows it took over.
    if (current && doc != nullptr && DOC::IsAlive(doc) && doc->window != nullptr)
        doc->DestroyView();
    owner_->Release();
}

ULONG _ViewI::AddRef() {
    return ++count_;
}

ULONG _ViewI::Release() {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

DOC* _ViewI::CoreDoc() const {
    DOC* doc = owner_->Doc();
    return doc != nullptr && DOC::IsAlive(doc) ? doc : nullptr;
}

// The frame window record is read from the document at every call: the host may have
// destroyed the windows meanwhile (with its own window), and then the view has none.
ViewWindow* _ViewI::Frame() const {
    DOC* doc = CoreDoc();
    return doc != nullptr ? doc->viewWindow : nullptr;
}

HRESULT _ViewI::ScrollToCaret() {
    if (DOC* doc = CoreDoc()) doc->ScrollCaretIntoView();
    return S_OK;
}

HRESULT _ViewI::Resize(LONG flags, LONG cx, LONG cy) {
    if (DOC* doc = CoreDoc()) doc->ResizeFrameWindow(UINT(flags), int(cx), int(cy));
    return S_OK;
}

HRESULT _ViewI::SetZoom(LONG mode, LONG kind, LONG percent) {
    if (ViewWindow* view = Frame()) view->SetZoom(int(mode), int(kind), int(percent));
    return S_OK;
}

HRESULT _ViewI::get_Mode(_XMLVrnMode** mode) {
    if (mode == nullptr) return Error(E_POINTER);
    *mode = nullptr;
    DOC* doc = CoreDoc();
    if (doc == nullptr || doc->CurrentMode() == nullptr) return S_OK;
    if (mode_ == nullptr) {
        const ViewWindow* view = Frame();
        mode_ = ModeI::Create(this, view != nullptr ? view->hwnd : nullptr);
        if (mode_ == nullptr) return Error(E_OUTOFMEMORY);
        mode_->AddRef();
    }
    return mode_->QueryInterface(_XMLVrnMode::iid, reinterpret_cast<void**>(mode));
}

HRESULT _ViewI::get_ZoomPercent(LONG* percent) {
    if (percent == nullptr) return Error(E_POINTER);
    const ViewWindow* view = Frame();
    *percent = view != nullptr && view->twipsStep != 0 ? LONG(WORD(144000 / view->twipsStep)) : 100;
    return S_OK;
}

HRESULT _ViewI::get_ZoomMode(LONG* kind) {
    if (kind == nullptr) return Error(E_POINTER);
    const ViewWindow* view = Frame();
    // The frame keeps a percentage as a zoom step; hosts set and read it as kind 4.
    *kind = view == nullptr ? 100 : view->zoomKind == kZoomStep ? kZoomPercent : view->zoomKind;
    return S_OK;
}

HRESULT _ViewI::SetFocus() {
    if (ViewWindow* view = Frame())
        if (view->hwnd != nullptr) ::SetFocus(view->hwnd);
    return S_OK;
}

HRESULT _ViewI::Reserved14(VARIANT) {
    return S_OK;
}

HRESULT _ViewI::get_Scale(LONG* scale) {
    if (scale == nullptr) return Error(E_POINTER);
    const ViewWindow* view = Frame();
    *scale = view != nullptr ? view->twipsStep : 100;
    return S_OK;
}

HRESULT _ViewI::get_Ready(LONG* ready) {
    if (ready == nullptr) return Error(E_POINTER);
    *ready = 1;
    return S_OK;
}

HRESULT _ViewI::ExpandToLevel(LONG level) {
    if (DOC* doc = CoreDoc()) doc->CollapseToLevel(level);
    return S_OK;
}

HRESULT _ViewI::put_DisplayFlag(VARIANT_BOOL on) {
    if (ViewWindow* view = Frame()) view->SetFlags(kViewInputOff, on == 0);
    return S_OK;
}

HRESULT _ViewI::get_HasFocus(VARIANT_BOOL* has) {
    if (has == nullptr) return Error(E_POINTER);
    const ViewWindow* view = Frame();
    const DOC* doc = CoreDoc();
    HWND window = view != nullptr ? view->hwnd : doc != nullptr ? doc->window : nullptr;
    *has = window != nullptr && GetFocus() == window ? 1 : 0;
    return S_OK;
}

HRESULT _ViewI::get_CurrentPage(LONG* page) {
    if (page == nullptr) return Error(E_POINTER);
    const ViewWindow* view = Frame();
    *page = view != nullptr ? LONG(view->GetPageIndex()) + 1 : 0;
    return S_OK;
}

HRESULT _ViewI::GoToPage(LONG page) {
    if (ViewWindow* view = Frame()) view->ScrollCommand(kScrollGoToPage, page - 1);
    return S_OK;
}
