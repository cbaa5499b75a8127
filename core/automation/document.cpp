/*
 * Implements the host-facing object of one form: it creates the core DOC, passes path,
 * saved-state, load and save calls to it, and answers the DOC's own requests for options, event
 * points and named objects. The form is loaded during construction, and the last Release announces
 * the close before the object is torn down in a fixed order. Options come from three levels, the
 * collection, the opening history and the document, with the document's own value winning. Storing
 * an option and acting on it are separate steps. Since the DOC's allocation can fail while this
 * object lives on, methods test doc_ before using it.
 */
#include "core/automation/document.h"

#include "core/automation/appobject.h"
#include "core/automation/documentload.h"
#include "core/automation/documents.h"
#include "core/automation/history.h"
#include "core/automation/formobject.h"
#include "core/automation/options.h"
#include "core/automation/view.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/laterparts.h"
#include "core/document/separatedom.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"
#include "core/layout/preview.h"

#include <cstdlib>
#include <new>

namespace {

// The path VARIANT as text (empty for none).
std::u16string PathText(const VARIANT& path) {
    // Nothing is converted: a VARIANT of another type, even VT_BSTR with VT_BYREF, counts as no
    // path.
    return path.vt == VT_BSTR && path.bstrVal != nullptr ? BstrText(path.bstrVal)
                                                         : std::u16string();
}

// The result is initialised, not cleared, so a value the caller left in it is not freed. Empty
// text still gets a zero-length BSTR, so a null pointer can only mean that memory ran out.
HRESULT AnswerText(const std::u16string& text, VARIANT* out) {
    VariantInit(out);
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    return out->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The file-name part of a path or URL: after the last "\", else after the last "/".
std::u16string FileNamePart(const std::u16string& path) {
    // A backslash anywhere takes precedence over slashes: "a/b\c.xml" gives "c.xml", "forms/b.xml"
    // gives "b.xml", and a path ending in its separator gives an empty name.
    size_t at = path.rfind(u'\\');
    if (at == std::u16string::npos) at = path.rfind(u'/');
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

// Closing the preview gives the view kind back to the collection or the application.
void RemoveOwnViewKind(DOC* doc) {
    if (doc == nullptr || doc->Owner() == nullptr) return;
    // Stored without announcing it: the announcement would run the preview switch again
    // from inside the preview's own closing.
    _variant_t none;
    // The cast relies on the DOC's owner being a _DocumentI, as it is for the DOC made in the
    // constructor below.
    static_cast<_DocumentI*>(doc->Owner())->StoreOption(2, none);
}

// Runs during static initialisation. Swapping in an empty set returns the hooks already
// registered, so adding one member and putting the set back keeps the others.
const bool previewHookSet = [] {
    PREVIEWHOOKS hooks = SetPreviewHooks(PREVIEWHOOKS{});
    hooks.removeOwnOption2 = RemoveOwnViewKind;
    SetPreviewHooks(hooks);
    return true;
}();

} // namespace

HRESULT DocumentSlotsNotImplemented::NotImplemented() const {
    return Error(E_NOTIMPL, u"Not implemented");
}

// ----- construction, references, destruction

_DocumentI* _DocumentI::Create(_DocumentsI* owner, const VARIANT& source, _XMLVrnHistory* history) {
    return new (std::nothrow) _DocumentI(owner, source, history);
}

_XMLVrnDocument* NewDocumentObject(_DocumentsI* owner, const VARIANT& source,
                                   _XMLVrnHistory* history) {
    return _DocumentI::Create(owner, source, history);
}

// The downcast holds only for documents made by _DocumentI::Create; another implementation of the
// interface must not be passed here.
DOC* CoreDocumentOf(_XMLVrnDocument* document) {
    return document != nullptr ? static_cast<_DocumentI*>(document)->Doc() : nullptr;
}

_DocumentI::_DocumentI(_DocumentsI* owner, const VARIANT& source, _XMLVrnHistory* history)
    : DocumentSlotsNotImplemented(static_cast<IConnectionPointContainer*>(this)), owner_(owner),
      history_(history) {
    (void)previewHookSet;
    count_ = 1; // a sink called while the form loads must not end the document
    if (owner_ != nullptr) {
        // The options and the collection's reference are in place before the load below, because
        // the DOC can ask for both through DOCOWNER while it loads.
        options_ = owner_->TakeNextDocumentOptions();
        owner_->AddRef();
    }
    formObjects_ = FormObjectPools::Create(this);
    // Placement new in ZeroAlloc memory is why the destructor calls ~DOC and free by hand instead
    // of delete. doc_ is set before LoadDocument, so calls that come back during the load already
    // find the form. If the allocation fails, doc_ stays null.
    if (void* memory = ZeroAlloc(sizeof(DOC))) {
        doc_ = new (memory) DOC(this);
        doc_->LoadDocument(source);
    }
    base_.AddConnectionPoint(_XMLVrnDocumentEvents::iid);
    // References a sink took while the form loaded (a load request hands the document to
    // the host) stay counted.
    --count_;
}

// The order matters: the host's undo group is closed while the DOC still exists, and the
// collection is released last because option and event requests from the dying DOC still go
// through owner_.
_DocumentI::~_DocumentI() {
    CloseHostUndoGroup();
    if (owner_ != nullptr) owner_->RemoveDocument(this);
    // Form objects a host still holds let go of the form before it goes.
    if (formObjects_ != nullptr) formObjects_->DocumentGone();
    // Cleared before ~DOC runs, so FormObjects answers null to anything called from there.
    formObjects_ = nullptr;
    if (doc_ != nullptr) {
        doc_->~DOC();
        std::free(doc_);
        doc_ = nullptr;
    }
    if (owner_ != nullptr) owner_->Release();
}

HRESULT _DocumentI::QueryInterface(REFIID riid, void** object) {
    return base_.QueryInterface(riid, object);
}

ULONG _DocumentI::AddRef() {
    return ++count_;
}

ULONG _DocumentI::Release() {
    if (count_ == 1 && doc_ != nullptr) {
        // Sinks may call the document while they hear it close: it stays alive for them,
        // and a reference they take and drop again does not end it twice.
        ++count_;
        doc_->FireEvent(4, _variant_t());
        --count_;
    }
    // For the last reference the count goes from 1 to 2 during the event, back to 1, and to 0
    // here. A sink that keeps a reference leaves 1 instead, and the document lives on. The local
    // copy is needed because count_ is gone after the delete.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

ComConnectionPoint* _DocumentI::DocumentEvents() {
    return base_.ConnectionPoint(_XMLVrnDocumentEvents::iid);
}

// Null without a collection or application, so the caller must test the result.
ComConnectionPoint* _DocumentI::ApplicationEvents() {
    _ApplicationI* application = owner_ != nullptr ? owner_->Application() : nullptr;
    return application != nullptr ? application->EventPoint() : nullptr;
}

HRESULT _DocumentI::EnumConnectionPoints(IEnumConnectionPoints** points) {
    return base_.EnumConnectionPoints(points);
}

HRESULT _DocumentI::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    return base_.FindConnectionPoint(riid, point);
}

// ----- path and saved state

HRESULT _DocumentI::get_Name(VARIANT* name) {
    if (name == nullptr) return Error(E_POINTER);
    return AnswerText(doc_ ? FileNamePart(PathText(doc_->filePath)) : u"", name);
}

HRESULT _DocumentI::get_FullName(VARIANT* path) {
    if (path == nullptr) return Error(E_POINTER);
    return AnswerText(doc_ ? PathText(doc_->filePath) : u"", path);
}

HRESULT _DocumentI::put_FullName(BSTR path) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // Only the stored path changes, and get_Name with it; nothing is loaded or written, and the
    // source location stays as it was.
    doc_->filePath = _variant_t(path != nullptr ? path : u"");
    return S_OK;
}

HRESULT _DocumentI::get_SourceLocation(VARIANT* location) {
    if (location == nullptr) return Error(E_POINTER);
    return AnswerText(doc_ ? PathText(doc_->source) : u"", location);
}

HRESULT _DocumentI::get_Saved(VARIANT_BOOL* saved) {
    if (saved == nullptr) return Error(DISP_E_BADVARTYPE);
    *saved = doc_ != nullptr && doc_->IsSaved() ? 1 : 0;
    return S_OK;
}

HRESULT _DocumentI::put_Saved(VARIANT_BOOL saved) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // Any nonzero value counts as true, so 1 works as well as VARIANT_TRUE, which is -1. Zero
    // makes the form unsaved by counting one more change.
    if (saved != 0)
        doc_->MarkSaved(false);
    else
        doc_->BumpChangeCount(false);
    return S_OK;
}

HRESULT _DocumentI::get_DataFileName(BSTR* path) {
    // A null pointer is accepted with S_OK here and in the next two getters, whereas get_Name
    // answers E_POINTER.
    if (path == nullptr) return S_OK;
    *path = doc_ != nullptr ? doc_->dataFileName.copy() : SysAllocString(u"");
    return S_OK;
}

HRESULT _DocumentI::get_DataAttachmentKind(LONG* kind) {
    if (kind == nullptr) return S_OK;
    // Answers 0 when there is no form, 1 for a form without a data model and 2 for one with it.
    if (doc_ == nullptr || (doc_->Status() & kStatusForm) == 0)
        *kind = 0;
    else
        *kind = doc_->HasDataModel() ? 2 : 1;
    return S_OK;
}

HRESULT _DocumentI::get_ModelInactive(VARIANT_BOOL* inactive) {
    if (inactive == nullptr) return S_OK;
    // Active needs the DOC, a data model and format state together; if one is missing the answer
    // is inactive.
    const bool active = doc_ != nullptr && doc_->HasDataModel() && doc_->HasFormatState();
    *inactive = active ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT _DocumentI::Close(LONG) {
    // Nothing is closed and the flags are ignored; the document ends with its last Release.
    return S_OK;
}

HRESULT _DocumentI::Reserved25(VARIANT, VARIANT) {
    return E_NOTIMPL;
}

// ----- opening and saving

HRESULT _DocumentI::Load(BSTR source) {
    return Load(_variant_t(source != nullptr ? source : u""));
}

HRESULT _DocumentI::Load(const VARIANT& source) {
    if (doc_ == nullptr) return Error(E_FAIL);
    std::u16string failure;
    const HRESULT hr = LoadDocumentAgain(doc_, source, &failure);
    return FAILED(hr) ? Error(hr, failure.c_str()) : hr;
}

HRESULT _DocumentI::Reload() {
    if (doc_ == nullptr) return Error(E_FAIL);
    std::u16string failure;
    const HRESULT hr = ReloadDocument(doc_, &failure);
    // A reload can fail without a text; null is then passed instead of an empty description.
    return FAILED(hr) ? Error(hr, failure.empty() ? nullptr : failure.c_str()) : hr;
}

HRESULT _DocumentI::Save() {
    if (doc_ == nullptr) return Error(E_FAIL);
    return doc_->SaveDocument(false, false);
}

HRESULT _DocumentI::SaveAs(BSTR path) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // Save takes no path, so the new one is put in filePath beforehand. Any result but S_OK,
    // including a success code such as S_FALSE, puts the old path back.
    const _variant_t previous = doc_->filePath;
    doc_->filePath = _variant_t(path != nullptr ? path : u"");
    const HRESULT hr = static_cast<_XMLVrnDocument*>(this)->Save();
    if (hr != S_OK) doc_->filePath = previous;
    return hr;
}

// ----- options

OPTIONSET _DocumentI::GetEffectiveOptions() {
    // Later merges win: an option set to 1 by the collection, 2 by the history and 3 by the
    // document ends as 3. The history is not counted, so Live must confirm it before it is used.
    OPTIONSET effective = owner_ != nullptr ? owner_->GetEffectiveOptions() : OPTIONSET();
    // The history that opened the document overlays the collection's values.
    if (const _HistoryI* opener = _HistoryI::Live(history_))
        effective.Merge(opener->GetEffectiveOptions());
    effective.Merge(options_.Set());
    return effective;
}

HRESULT _DocumentI::put_Option(LONG id, VARIANT value) {
    // The value is stored first so that the DOC finds the new one when it reacts; a rejected value
    // causes no reaction.
    const HRESULT hr = StoreOption(id, value);
    if (FAILED(hr)) return hr;
    // The document acts on the change (relayout, repaint, the preview, ...).
    if (doc_ != nullptr && DOC::IsAlive(doc_)) doc_->ApplyOptionChange(id);
    return S_OK;
}

HRESULT _DocumentI::StoreOption(LONG id, const VARIANT& value) {
    int32_t number = 0;
    bool empty = false;
    const HRESULT checked = CheckOptionValue(id, value, &number, &empty);
    if (FAILED(checked)) return Error(checked);
    // Only the lowest bit counts: 3 turns overwrite on, 2 turns it off. An empty value goes to the
    // option set like that of any other id.
    if (id == 25 && !empty) {
        // The document's overwrite state; nothing is stored.
        if (doc_ != nullptr) doc_->SetStatusBits(kStatusOverwrite, (number & 1) != 0);
    } else {
        const HRESULT hr = options_.Put(id, value);
        if (FAILED(hr)) return Error(hr);
    }
    return S_OK;
}

HRESULT _DocumentI::get_Option(LONG id, VARIANT* value) {
    if (value == nullptr) return Error(E_POINTER);
    VariantInit(value);
    if (!IsOptionId(id)) return Error(E_INVALIDARG);
    // Searches from the innermost level outwards and stops at the first that has the option, the
    // same precedence as GetEffectiveOptions. If no level has it and there is no collection, the
    // value stays VT_EMPTY with S_FALSE.
    if (options_.Has(id)) return GetEffectiveOption(id, value, {&options_.Set()});
    if (_HistoryI* opener = _HistoryI::Live(history_))
        if (opener->Options().Has(id)) return opener->get_Option(id, value);
    if (owner_ == nullptr) return S_FALSE;
    return owner_->get_Option(id, value);
}

// ----- DOCOWNER

HRESULT _DocumentI::ImportXml(BSTR url) {
    if (doc_ == nullptr || url == nullptr || SysStringLen(url) == 0) return S_OK;
    const std::u16string base = ResolutionBase();
    // The leading :: is required, because the class's own ResolveUrl slot would hide the free
    // function.
    const std::string resolved =
        base.empty() ? Utf8Of(BstrText(url))
                     : ::ResolveUrl(Utf8Of(BstrText(url)).c_str(), Utf8Of(base).c_str());
    IXMLDOMDocument2Ptr data = NewDomFromSource(_variant_t(Utf16Of(resolved).c_str()));
    // A source that yields no DOM is not an error: the form and its change count stay untouched.
    if (!data) return S_OK;
    LoadFormDataTransform(doc_, data);
    doc_->BumpChangeCount(false);
    return S_OK;
}

// Names are compared exactly, including case. A returned object carries one reference for the
// caller; an unknown name, or an object that does not exist now, gives null.
IDispatch* _DocumentI::AutomationObject(const WCHAR* name) {
    if (name == nullptr) return nullptr;
    const std::u16string wanted(name);
    IDispatch* object = nullptr;
    if (wanted == u"curdocument")
        object = static_cast<_XMLVrnDocument*>(this);
    else if (wanted == u"application" && owner_ != nullptr && owner_->Application() != nullptr)
        object = static_cast<_XMLVrnApplication*>(owner_->Application());
    else if (wanted == u"view" && view_ != nullptr && view_->Count() != 0)
        object = static_cast<_XMLVrnView*>(view_);
    else if (wanted == u"history")
        object = GetViewReservedWord(); // the history that shows the view
    else if (wanted == u"mode" && view_ != nullptr && view_->Count() != 0) {
        // The view's mode object, with the reference get_Mode gives.
        _XMLVrnMode* mode = nullptr;
        view_->get_Mode(&mode);
        return mode;
    }
    // The mode branch has already returned, since a second AddRef on its counted object would leak
    // it.
    if (object != nullptr) object->AddRef();
    return object;
}
