#include "core/automation/history.h"

#include "core/automation/appobject.h"
#include "core/automation/document.h"
#include "core/automation/documents.h"
#include "core/automation/view.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/foundation/utilities.h"
#include "core/layout/caret.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/linkhotspots.h"
#include "core/view/commands.h"
#include "core/view/selection.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>

_COM_SMARTPTR_TYPEDEF(_XMLVrnDocument, _XMLVrnDocument::iid);

namespace {

// A navigation target without '#' shows the first laid-out element.
constexpr const char16_t* kFirstLaidOut = u"//*[@di]";

// The histories alive now: documents name the history that opened them without counting it.
std::set<const _HistoryI*>& LiveHistories() {
    static std::set<const _HistoryI*> live;
    return live;
}

std::u16string TextOf(const VARIANT& value) {
    _variant_t text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.bstrVal == nullptr) return {};
    return BstrText(text.bstrVal);
}

_DocumentI* DocumentOf(_XMLVrnDocument* document) {
    return static_cast<_DocumentI*>(document);
}

// A place is shown with the caret: the text mode becomes the document's mode.
void EnsureTextMode(DOC* doc) {
    if (doc->IsTextMode()) return;
    doc->ResetModeStack();
    if (SELOBJ* mode = doc->CurrentMode())
        CaretHooks().attachView(doc, mode, doc->viewWindow, true);
}

// The caret goes to the first node the XPath selects (nothing when it selects none).
void MoveCaretToXPath(_XMLVrnDocument* document, const std::u16string& xpath) {
    DOC* doc = CoreDocumentOf(document);
    if (doc == nullptr) return;
    EnsureTextMode(doc);
    MoveCaretToElement(doc, xpath);
}

// A saved location shown again: a position key puts the caret back where it was; an XPath
// selects the elements it names.
void RestoreLocation(_XMLVrnDocument* document, const std::u16string& location) {
    DOC* doc = CoreDocumentOf(document);
    if (doc == nullptr || location.empty()) return;
    const size_t mark = location.find(u'^');
    if (mark == std::u16string::npos) {
        SelectElements(doc, location.c_str());
        return;
    }
    const std::string numbers = Utf8Of(location.substr(mark + 1));
    int kind = 0, count = 0;
    if (std::sscanf(numbers.c_str(), "%d^%d", &kind, &count) != 2) return;
    const std::u16string path = location.substr(0, mark);
    const PositionRecord record = MakePosition(path.c_str(), count, kind);
    EnsureTextMode(doc);
    MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false);
}

} // namespace

std::u16string HistoryNodeValue(_XMLVrnDocument* document) {
    _variant_t path;
    if (document == nullptr || FAILED(document->get_FullName(&path)) || path.vt != VT_BSTR)
        return {};
    return BstrText(path.bstrVal);
}

// ----- life

_HistoryI* _HistoryI::Create(_ApplicationI* application, HWND parent) {
    return new (std::nothrow) _HistoryI(application, parent);
}

_HistoryI* _HistoryI::Live(_XMLVrnHistory* history) {
    auto* candidate = static_cast<_HistoryI*>(history);
    return history != nullptr && LiveHistories().count(candidate) != 0 ? candidate : nullptr;
}

_HistoryI::_HistoryI(_ApplicationI* application, HWND parent)
    : application_(application), parent_(parent) {
    if (application_ != nullptr) application_->AddRef();
    LiveHistories().insert(this);
}

_HistoryI::~_HistoryI() {
    LiveHistories().erase(this);
    LeaveView(ViewLeaving::kRelease);
    entries_ = HistoryStack<_XMLVrnDocument>();
    if (application_ != nullptr) application_->Release();
}

ULONG _HistoryI::AddRef() {
    return ++count_;
}

ULONG _HistoryI::Release() {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

OPTIONSET _HistoryI::GetEffectiveOptions() const {
    OPTIONSET effective;
    if (application_ != nullptr) effective.CopyFrom(application_->Options());
    effective.Merge(options_.Set());
    return effective;
}

// ----- the shown view

void _HistoryI::SaveShownPlace() {
    if (view_ == nullptr) return;
    // Outside text (no caret placed) there is no place to keep: the entry's location stays.
    const std::u16string key = PositionKey(view_->CoreDoc());
    if (!key.empty()) entries_.SetTopName(key.c_str());
}

void _HistoryI::LeaveView(ViewLeaving how) {
    if (view_ == nullptr) return;
    _ViewI* leaving = view_;
    view_ = nullptr;
    DOC* doc = leaving->CoreDoc();
    if (how == ViewLeaving::kHideAndDetach && doc != nullptr && doc->window != nullptr)
        ShowWindow(doc->window, SW_HIDE);
    if (how != ViewLeaving::kRelease && doc != nullptr)
        if (auto* owner = dynamic_cast<_DocumentI*>(doc->Owner())) owner->put_LayoutDetached(-1);
    leaving->SetHistory(nullptr);
    leaving->Release();
}

HRESULT _HistoryI::ShowInNewView(_XMLVrnDocument* document) {
    _XMLVrnView* made = nullptr;
    const HRESULT hr = DocumentOf(document)->CreateView(parent_, &made);
    if (FAILED(hr)) return hr;
    view_ = static_cast<_ViewI*>(made);
    view_->SetFocus();
    view_->SetHistory(this);
    return S_OK;
}

void _HistoryI::Push(_XMLVrnDocument* document, const std::u16string& location) {
    // A full list lets its oldest entry go (and the document with it, when no other entry
    // or holder keeps it) before the new one comes.
    if (entries_.Count() >= HistoryStack<_XMLVrnDocument>::kEntries) entries_.DropBottom();
    entries_.PushNamed(document, location.c_str());
}

// ----- navigating

HRESULT _HistoryI::Navigate(VARIANT target, VARIANT_BOOL reload, _XMLVrnDocument** out) {
    if (out == nullptr) return Error(E_POINTER);
    *out = nullptr;
    const std::u16string text = TextOf(target);
    const size_t hash = text.find(u'#');
    const std::u16string path = text.substr(0, hash);
    const std::u16string xpath =
        hash == std::u16string::npos ? kFirstLaidOut : text.substr(hash + 1);

    _XMLVrnDocument* raw = nullptr;
    const bool found = entries_.FindByValue(path, &raw);
    _XMLVrnDocumentPtr document(raw, false);
    if (found) {
        // Without reload the layout is attached again once the document has its window
        // (a layout made without one places no caret).
        if (reload != 0) {
            const HRESULT hr = document->Reload();
            if (FAILED(hr)) return hr;
        }
    } else {
        _DocumentsI* documents = application_ != nullptr ? application_->Documents() : nullptr;
        if (documents == nullptr) return Error(E_FAIL);
        documents->SetNextDocumentOptions(next_);
        next_.Clear();
        raw = nullptr;
        const HRESULT hr = documents->OpenDocument(_variant_t(path.c_str()), this, &raw);
        if (FAILED(hr)) return hr;
        document = _XMLVrnDocumentPtr(raw, false);
    }

    if (view_ != nullptr && view_->CoreDoc() == CoreDocumentOf(document)) {
        view_->SetFocus();
        SaveShownPlace();
        Push(document, xpath);
        MoveCaretToXPath(document, xpath);
    } else {
        if (view_ != nullptr) {
            SaveShownPlace();
            LeaveView(ViewLeaving::kHideAndDetach);
        }
        Push(document, xpath);
        const HRESULT hr = ShowInNewView(document);
        if (FAILED(hr)) return hr;
        if (found) {
            document->put_LayoutDetached(0);
            MoveCaretToXPath(document, xpath);
        }
    }
    *out = document.Detach();
    return S_OK;
}

HRESULT _HistoryI::Move(LONG steps) {
    if (steps == 0) return S_OK;
    SaveShownPlace();
    _XMLVrnDocument* raw = nullptr;
    STRHANDLE location;
    // Past either end the cursor stops at the last or the first entry.
    const int far = int(std::min<int64_t>(steps > 0 ? steps : -int64_t(steps),
                                          HistoryStack<_XMLVrnDocument>::kEntries));
    const bool moved = steps > 0 ? entries_.CursorUp(far, &raw, &location)
                                 : entries_.CursorDown(far, &raw, &location);
    if (!moved) return S_OK;
    _XMLVrnDocumentPtr document(raw, false);
    if (view_ != nullptr && view_->CoreDoc() != CoreDocumentOf(document))
        LeaveView(ViewLeaving::kDetach);
    if (view_ == nullptr) {
        // The layout is attached again once the document has its window.
        const HRESULT hr = ShowInNewView(document);
        if (FAILED(hr)) return hr;
        document->put_LayoutDetached(0);
    } else {
        view_->SetFocus();
    }
    RestoreLocation(document, location.Text() != nullptr ? location.Text() : u"");
    return S_OK;
}

HRESULT _HistoryI::GoForward(LONG steps) {
    // Steps backwards are no steps forward.
    return steps > 0 ? Move(steps) : S_OK;
}

HRESULT _HistoryI::GoBack(LONG steps) {
    return steps > 0 ? Move(-steps) : S_OK;
}

// ----- forgetting

HRESULT _HistoryI::Clear(LONG mode) {
    for (int i = 0; i < entries_.Depth() && (mode == 0 || mode == 1); ++i) {
        _XMLVrnDocumentPtr document(entries_.NodeAt(i), false);
        DOC* doc = CoreDocumentOf(document);
        if (doc == nullptr || doc->IsSaved()) continue;
        if (mode == 1) {
            document->Save();
            continue;
        }
        switch (DocumentOf(document)->AskSaveChanges()) {
        case 1:
            document->Save();
            break;
        case 2:
            document->Save();
            mode = 1;
            break;
        case 3:
            mode = 2;
            break;
        default:
            break;
        }
    }
    LeaveView(ViewLeaving::kRelease);
    entries_ = HistoryStack<_XMLVrnDocument>();
    return S_OK;
}

// ----- what is shown and listed

HRESULT _HistoryI::get_ActiveDocument(_XMLVrnDocument** document) {
    if (document == nullptr) return Error(E_POINTER);
    *document = nullptr;
    DOC* doc = view_ != nullptr ? view_->CoreDoc() : nullptr;
    if (doc != nullptr)
        if (auto* owner = dynamic_cast<_DocumentI*>(doc->Owner())) {
            *document = owner;
            owner->AddRef();
        }
    return S_OK;
}

HRESULT _HistoryI::get_View(_XMLVrnView** view) {
    if (view == nullptr) return Error(E_POINTER);
    *view = view_;
    if (view_ != nullptr) view_->AddRef();
    return S_OK;
}

HRESULT _HistoryI::get_ParentWindow(HWND* window) {
    if (window == nullptr) return Error(E_POINTER);
    *window = parent_;
    return S_OK;
}

HRESULT _HistoryI::put_ParentWindow(HWND window) {
    parent_ = window;
    DOC* doc = view_ != nullptr ? view_->CoreDoc() : nullptr;
    if (doc != nullptr && doc->window != nullptr) SetParent(doc->window, window);
    return S_OK;
}

bool _HistoryI::EntryIndex(const VARIANT& index, int* at) const {
    _variant_t number;
    if (FAILED(VariantChangeType(&number, &index, 0, VT_I4))) return false;
    if (number.lVal < 0 || number.lVal >= entries_.Depth()) return false;
    *at = number.lVal;
    return true;
}

HRESULT _HistoryI::get_ItemLocation(VARIANT index, BSTR* location) {
    if (location == nullptr) return Error(E_POINTER);
    *location = nullptr;
    int at = 0;
    // An index outside the list is the caller's error, not an empty answer.
    if (!EntryIndex(index, &at)) return Error(DISP_E_BADINDEX);
    *location = SysAllocString(entries_.ValueWithName(at).c_str());
    return *location != nullptr ? S_OK : Error(E_OUTOFMEMORY);
}

HRESULT _HistoryI::get_ItemDocument(VARIANT index, _XMLVrnDocument** document) {
    if (document == nullptr) return Error(E_POINTER);
    *document = nullptr;
    int at = 0;
    if (!EntryIndex(index, &at)) return Error(DISP_E_BADINDEX);
    *document = entries_.NodeAt(at);
    return S_OK;
}

HRESULT _HistoryI::get_DocumentCount(LONG* count) {
    if (count == nullptr) return Error(E_POINTER);
    *count = entries_.Depth();
    return S_OK;
}

HRESULT _HistoryI::get_CurrentIndex(LONG* index) {
    if (index == nullptr) return Error(E_POINTER);
    *index = entries_.Count() > 0 ? entries_.Count() - 1 : 0;
    return S_OK;
}

// ----- options

HRESULT _HistoryI::put_Option(LONG id, VARIANT value, LONG scope) {
    const HRESULT hr = (scope == 0 ? options_ : next_).Put(id, value);
    if (FAILED(hr)) return Error(hr);
    // The shown document hears of a change of the history's own set unless its own set
    // holds the option.
    if (scope == 0)
        if (DOC* doc = view_ != nullptr ? view_->CoreDoc() : nullptr)
            if (!doc->Owner()->DocumentOptions().IsSet(id)) doc->ApplyOptionChange(id);
    return S_OK;
}

HRESULT _HistoryI::get_Option(LONG id, VARIANT* value) {
    const OPTIONSET none;
    const HRESULT hr = GetEffectiveOption(
        id, value, {&options_.Set(), application_ != nullptr ? &application_->Options() : &none});
    return FAILED(hr) ? Error(hr) : S_OK;
}

// ----- links the view follows

HRESULT _DocumentI::FollowLink(BSTR target, bool reload) {
    // A link without a target leads nowhere (it would open a new, empty document).
    if (target == nullptr || SysStringLen(target) == 0) return S_FALSE;
    const _variant_t where(target);
    _XMLVrnDocument* shown = nullptr;
    HRESULT hr = E_FAIL;
    if (_XMLVrnHistory* history = GetViewReservedWord()) {
        // Navigating lets this document's view go: the history stays while it works.
        history->AddRef();
        hr = history->Navigate(where, reload ? -1 : 0, &shown);
        history->Release();
    } else if (owner_ != nullptr) {
        hr = owner_->Open(where, &shown);
    }
    if (shown != nullptr) shown->Release();
    return hr;
}
