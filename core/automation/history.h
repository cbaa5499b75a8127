// _HistoryI, a navigation history (interface _XMLVrnHistory): a host browses between
// documents and places in them the way a browser moves between pages. The history shows
// one document at a time in a view of its own inside the parent window the host gives it,
// keeps up to 100 entries {document, location} with a cursor on the current one, and goes
// back and forward through them. A location is an XPath (from a navigation target) or the
// position key of the place last shown (element path, kind and count joined by '^').
// Documents are opened through the application's documents collection and know the
// history that opened them: its option set overlays their collection's.
#pragma once

#include "core/automation/base.h"
#include "core/automation/options.h"
#include "core/foundation/historystack.h"

#include <string>

class _ApplicationI;
class _ViewI;

// The entries compare their documents by full path.
std::u16string HistoryNodeValue(_XMLVrnDocument* document);

class _HistoryI final : public CDispatch<_XMLVrnHistory> {
public:
    // A history of the application inside parent; the count is 0 (the caller takes the
    // first reference). Null when memory runs out.
    static _HistoryI* Create(_ApplicationI* application, HWND parent);
    // The history behind the pointer while it lives (null for one that ended or for a
    // pointer that names no history of the core).
    static _HistoryI* Live(_XMLVrnHistory* history);

    // The application's set overlaid by the history's own set.
    OPTIONSET GetEffectiveOptions() const;
    // The history's own set.
    const OptionLevel& Options() const { return options_; }

    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Navigate(VARIANT target, VARIANT_BOOL reload,
                                       _XMLVrnDocument** document) override;
    HRESULT STDMETHODCALLTYPE Clear(LONG mode) override;
    HRESULT STDMETHODCALLTYPE GoForward(LONG steps) override;
    HRESULT STDMETHODCALLTYPE GoBack(LONG steps) override;
    HRESULT STDMETHODCALLTYPE get_ActiveDocument(_XMLVrnDocument** document) override;
    HRESULT STDMETHODCALLTYPE get_View(_XMLVrnView** view) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND window) override;
    HRESULT STDMETHODCALLTYPE get_ItemLocation(VARIANT index, BSTR* location) override;
    HRESULT STDMETHODCALLTYPE get_ItemDocument(VARIANT index, _XMLVrnDocument** document) override;
    HRESULT STDMETHODCALLTYPE get_DocumentCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE get_CurrentIndex(LONG* index) override;
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value, LONG scope) override;
    HRESULT STDMETHODCALLTYPE get_Option(LONG id, VARIANT* value) override;

private:
    _HistoryI(_ApplicationI* application, HWND parent);
    ~_HistoryI();

    // Saves the shown place as the location of the current entry (nothing without a view).
    void SaveShownPlace();
    // Lets the shown view go: released only (the history ends or forgets everything), with
    // its document's layout detached (another entry is shown), or hidden first as well (a
    // navigation shows another document).
    enum class ViewLeaving { kRelease, kDetach, kHideAndDetach };
    void LeaveView(ViewLeaving how);
    // Makes a view of the document inside the parent window the current one.
    HRESULT ShowInNewView(_XMLVrnDocument* document);
    // Pushes {document, location}; with 100 entries in use the oldest goes first.
    void Push(_XMLVrnDocument* document, const std::u16string& location);
    // Moves the cursor by steps (negative: back) and shows the entry it lands on.
    HRESULT Move(LONG steps);
    // The entry index a VARIANT names; false outside the list.
    bool EntryIndex(const VARIANT& index, int* at) const;

    ULONG count_ = 0;
    _ApplicationI* application_ = nullptr; // one reference
    HWND parent_ = nullptr;
    HistoryStack<_XMLVrnDocument> entries_;
    OptionLevel options_;
    OptionLevel next_;
    _ViewI* view_ = nullptr; // one reference; null while nothing is shown
};
