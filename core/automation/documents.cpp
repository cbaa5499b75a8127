/*
 * Holds the open documents as plain pointers in list_, next to a cursor that both the walking
 * calls and the opening calls use. Open and Add meet in OpenDocument, which has the document
 * object made, inserts it behind the cursor and gives the caller one reference; RemoveDocument
 * takes it out again and repairs the cursor. Because lookups and even get_Count move the cursor,
 * the order of a host's calls decides where the next document is inserted. Options lie in two
 * sets: one overlays the application's for the whole collection, the other is handed over once and
 * then emptied.
 */
#include "core/automation/documents.h"

#include "core/automation/appobject.h"
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/foundation/uitext.h"

#include <algorithm>

namespace {

// The document's own connection point for its events (null when it has none).
ComConnectionPoint* DocumentEventPoint(_XMLVrnDocument* document) {
    IConnectionPointContainer* container = nullptr;
    if (FAILED(document->QueryInterface(IID_IConnectionPointContainer,
                                        reinterpret_cast<void**>(&container))))
        return nullptr;
    IConnectionPoint* point = nullptr;
    container->FindConnectionPoint(_XMLVrnDocumentEvents::iid, &point);
    container->Release();
    if (!point) return nullptr;
    // The core's own objects make their points as ComConnectionPoint; the document keeps
    // its point alive while it lives.
    point->Release();
    return static_cast<ComConnectionPoint*>(point);
}

} // namespace

_DocumentsI::_DocumentsI(_ApplicationI* application) : application_(application) {}

ULONG _DocumentsI::AddRef() {
    return application_ != nullptr ? application_->AddRef() : 0;
}

ULONG _DocumentsI::Release() {
    return application_ != nullptr ? application_->Release() : 0;
}

// ----- walking the list

HRESULT _DocumentsI::AnswerCursor(_XMLVrnDocument** document) {
    // An empty list keeps the cursor at -1, so this one range check also covers that case;
    // get_First relies on it for its error.
    if (cursor_ < 0 || cursor_ >= ptrdiff_t(list_.size())) return Error(DV_E_LINDEX);
    *document = list_[size_t(cursor_)];
    (*document)->AddRef();
    return S_OK;
}

HRESULT _DocumentsI::get_Item(VARIANT index, _XMLVrnDocument** document) {
    if (!document) return Error(E_POINTER);
    *document = nullptr;
    if (list_.empty()) return Error(E_FAIL);
    _variant_t key;
    // Resolves a by-reference variant first, so the type tests below see the value itself.
    VariantCopyInd(&key, &index);
    if (key.vt == VT_BSTR) {
        // The full paths compare as texts, from the first document on.
        const std::u16string wanted(key.bstrVal != nullptr ? key.bstrVal : u"");
        for (size_t k = 0; k < list_.size(); ++k) {
            // The cursor travels with the search: a hit leaves it on the match, a miss on the last
            // document, and the miss answers S_OK with null.
            cursor_ = ptrdiff_t(k);
            _variant_t path;
            if (SUCCEEDED(list_[k]->get_FullName(&path)) && path.vt == VT_BSTR &&
                wanted == std::u16string(path.bstrVal != nullptr ? path.bstrVal : u""))
                return AnswerCursor(document);
        }
        return S_OK;
    }
    if (key.vt == VT_INT) {
        // A position outside the list is the caller's error; the cursor stays put.
        if (key.intVal < 0 || size_t(key.intVal) >= list_.size()) return Error(DISP_E_BADINDEX);
        cursor_ = key.intVal;
        return AnswerCursor(document);
    }
    // A key that is neither text nor VT_INT ends here, VT_I4 included: null with S_OK, and the
    // cursor has not moved.
    return S_OK;
}

HRESULT _DocumentsI::get_Count(LONG* count) {
    if (!count) return Error(E_POINTER);
    *count = LONG(list_.size());
    // Asking for the count also parks the cursor on the last document. With three documents it
    // becomes 2, so a get_Next right after fails and the next document opened goes to the end.
    cursor_ = ptrdiff_t(list_.size()) - 1;
    return S_OK;
}

HRESULT _DocumentsI::get_First(_XMLVrnDocument** document) {
    if (!document) return Error(E_POINTER);
    *document = nullptr;
    cursor_ = list_.empty() ? -1 : 0;
    return AnswerCursor(document);
}

HRESULT _DocumentsI::get_Next(_XMLVrnDocument** document) {
    if (!document) return Error(E_POINTER);
    *document = nullptr;
    // Tested before the step, so at the end of the list the cursor stays on the last document and
    // repeated calls fail alike.
    if (list_.empty() || cursor_ + 1 >= ptrdiff_t(list_.size())) return Error(DV_E_LINDEX);
    ++cursor_;
    return AnswerCursor(document);
}

// ----- opening and creating

void _DocumentsI::Insert(_XMLVrnDocument* document) {
    // With A, B, C listed and the cursor on A (0), a new D goes to position 1, giving A, D, B, C
    // with the cursor on D.
    const ptrdiff_t at = list_.empty() ? 0 : cursor_ + 1;
    list_.insert(list_.begin() + at, document);
    cursor_ = at;
}

HRESULT _DocumentsI::OpenDocument(const VARIANT& source, _XMLVrnHistory* history,
                                  _XMLVrnDocument** document) {
    if (!document) return Error(E_POINTER);
    *document = nullptr;
    _XMLVrnDocument* made = nullptr;
    // An exception must not cross the COM interface to the host; it becomes the same E_FAIL as a
    // document that could not be made.
    try {
        made = NewDocumentObject(this, source, history);
    } catch (...) {
        made = nullptr;
    }
    if (!made) return Error(E_FAIL);
    Insert(made);
    // The new object arrives without a reference and the list takes none, so this one belongs to
    // the caller.
    made->AddRef();
    *document = made;
    return S_OK;
}

HRESULT _DocumentsI::Open(VARIANT source, _XMLVrnDocument** document) {
    const HRESULT hr = OpenDocument(source, nullptr, document);
    // The host connects its sink after Open answers: that sink hears DocumentOpen.
    if (SUCCEEDED(hr))
        if (ComConnectionPoint* point = DocumentEventPoint(*document))
            point->SetPendingEvent(kEventDocumentOpen);
    return hr;
}

// The flags are ignored. Calling OpenDocument directly bypasses the step in Open that leaves
// DocumentOpen pending.
HRESULT _DocumentsI::Add(LONG, _XMLVrnDocument** document) {
    const _variant_t source(GetUIString("defaulttemplate"));
    return OpenDocument(source, nullptr, document);
}

void _DocumentsI::RemoveDocument(_XMLVrnDocument* document) {
    auto it = std::find(list_.begin(), list_.end(), document);
    if (it == list_.end()) return;
    const ptrdiff_t at = it - list_.begin();
    list_.erase(it);
    // With the cursor at 1 in A, B, C, removing A moves it to 0, still on B; removing B leaves it
    // at 1, now on C. The clamp below matters when the last document goes, and gives -1 for an
    // emptied list.
    if (cursor_ > at) --cursor_;
    cursor_ = std::min(cursor_, ptrdiff_t(list_.size()) - 1);
}

// ----- all documents at once

HRESULT _DocumentsI::SaveAll() {
    if (list_.empty()) return Error(E_FAIL);
    // A snapshot with references: saving may fire events whose sinks close documents.
    std::vector<_XMLVrnDocument*> documents = list_;
    // All references are taken before the first save, since a sink called during that save may
    // close a document further on.
    for (_XMLVrnDocument* document : documents)
        document->AddRef();
    for (_XMLVrnDocument* document : documents) {
        document->Save();
        document->Release();
    }
    return S_OK;
}

HRESULT _DocumentsI::CloseAll() {
    std::vector<_XMLVrnDocument*> documents = list_;
    for (_XMLVrnDocument* document : documents)
        document->AddRef();
    HRESULT hr = S_OK;
    for (_XMLVrnDocument* document : documents) {
        // After the first failed Close no further document is closed, but the loop runs on to give
        // back the references taken above.
        if (hr == S_OK && FAILED(document->Close(0))) hr = E_ABORT;
        document->Release();
    }
    return hr == S_OK ? S_OK : Error(hr);
}

HRESULT _DocumentsI::Reserved13(VARIANT, VARIANT) {
    return E_NOTIMPL;
}

HRESULT _DocumentsI::Reserved14(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) {
    return E_NOTIMPL;
}

// ----- options

HRESULT _DocumentsI::put_Option(LONG id, VARIANT value, LONG scope) {
    const HRESULT hr = (scope == 0 ? options_ : next_).Put(id, value);
    if (FAILED(hr)) return Error(hr);
    // The set for the next document touches no open one, so only a collection-level change is
    // announced.
    if (scope == 0) NotifyOptionChange(id);
    return S_OK;
}

HRESULT _DocumentsI::get_Option(LONG id, VARIANT* value) {
    const HRESULT hr = GetEffectiveOption(id, value, {&options_.Set(), &application_->Options()});
    return FAILED(hr) ? Error(hr) : S_OK;
}

void _DocumentsI::NotifyOptionChange(LONG id) {
    // Runs over a copy, so a change to list_ during a call cannot invalidate the iteration.
    for (_XMLVrnDocument* document : std::vector<_XMLVrnDocument*>(list_))
        if (DOC* doc = CoreDocumentOf(document)) doc->ApplyOptionChange(id);
}

OPTIONSET _DocumentsI::GetEffectiveOptions() const {
    OPTIONSET effective;
    // The order decides precedence: the application's values go in first so that the collection's
    // can overlay them.
    effective.CopyFrom(application_->Options());
    effective.Merge(options_.Set());
    return effective;
}

OptionLevel _DocumentsI::TakeNextDocumentOptions() {
    OptionLevel taken = next_;
    next_.Clear();
    return taken;
}
