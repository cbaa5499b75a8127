// _ViewI, the automation view: the face (interface _XMLVrnView) of the frame and view
// windows in which a document is shown inside a host's window. The document makes it with
// CreateView and keeps one uncounted pointer to it; the view holds the document. Releasing
// the last reference destroys the windows; the document stays open.
#pragma once

#include "core/automation/base.h"

class DOC;
class ViewWindow;
class _DocumentI;
class ModeI;

class _ViewI final : public CDispatch<_XMLVrnView> {
public:
    // Makes the windows inside parent; the count is 0 (the caller takes the first
    // reference). Null when memory runs out.
    static _ViewI* Create(_DocumentI* document, HWND parent);

    // The form the view shows: the frame window's document when there is one, else the
    // owner's.
    DOC* CoreDoc() const;
    // The frame window record; null when no window could be made or the windows are gone.
    ViewWindow* Frame() const;
    // The navigation history that shows this view (null for a view a host made directly).
    _XMLVrnHistory* History() const { return history_; }
    void SetHistory(_XMLVrnHistory* history) { history_ = history; }
    ULONG Count() const { return count_; }

    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE ScrollToCaret() override;
    HRESULT STDMETHODCALLTYPE Resize(LONG flags, LONG cx, LONG cy) override;
    HRESULT STDMETHODCALLTYPE SetZoom(LONG mode, LONG kind, LONG percent) override;
    HRESULT STDMETHODCALLTYPE get_Mode(_XMLVrnMode** mode) override;
    HRESULT STDMETHODCALLTYPE get_ZoomPercent(LONG* percent) override;
    HRESULT STDMETHODCALLTYPE get_ZoomMode(LONG* kind) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE Reserved14(VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_Scale(LONG* scale) override;
    HRESULT STDMETHODCALLTYPE get_Ready(LONG* ready) override;
    HRESULT STDMETHODCALLTYPE ExpandToLevel(LONG level) override;
    HRESULT STDMETHODCALLTYPE put_DisplayFlag(VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE get_HasFocus(VARIANT_BOOL* has) override;
    HRESULT STDMETHODCALLTYPE get_CurrentPage(LONG* page) override;
    HRESULT STDMETHODCALLTYPE GoToPage(LONG page) override;

private:
    _ViewI(_DocumentI* document, HWND parent);
    ~_ViewI();

    ULONG count_ = 0;
    _DocumentI* owner_ = nullptr;       // one reference
    _XMLVrnHistory* history_ = nullptr; // not counted
    ModeI* mode_ = nullptr;             // one reference, made on the first get_Mode
};
