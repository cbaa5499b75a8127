/*
 * Holds one set of the core's COM objects and turns failed results into exceptions through
 * CheckCoreCall. CreateApplication has to come first, since documents and the history are made
 * from application_. Operations on a document start at GetDocument, which picks the history's
 * active document or document_, and go on from there to the view and the mode. Document events are
 * disconnected before the document changes; CreateView and NavigateHistory connect them again, so
 * after OpenDocument or NewDocument the caller still has to make a view.
 */
#include "xmlobject.h"

#include "corecall.h"
#include "corecheck.h"
#include "platform/win32.h"

#include <algorithm>

namespace {

// Adopts the reference that a core call has already counted for its out parameter. Passing true
// instead would add a second one that nobody releases. A null pointer gives an empty smart
// pointer.
template <class I> _com_ptr_t<I> Take(I* p) {
    return _com_ptr_t<I>(p, false);
}

// The source read as text: XML text begins with "<".
bool IsXmlText(const VARIANT& source) {
    // The conversion goes into a separate VARIANT, so the source keeps its own type and value.
    // Just the first character counts: text with a blank before the "<" is taken as a path.
    VARIANT text;
    VariantInit(&text);
    bool xml = false;
    if (SUCCEEDED(VariantChangeType(&text, &source, 0, VT_BSTR)) && text.bstrVal)
        xml = SysStringLen(text.bstrVal) > 0 && text.bstrVal[0] == u'<';
    VariantClear(&text);
    return xml;
}

// Keeps 0 and 2 to 5 and maps the rest to 1, so 7 and -1 both become 1.
int KnownViewType(int kind) {
    return kind == 0 || (kind >= 2 && kind <= 5) ? kind : 1;
}

} // namespace

TXMLObject::TXMLObject()
    : appSink_(std::make_unique<TXMLAppEventSink>(this)),
      docSink_(std::make_unique<TXMLDocEventSink>(this)) {}

// Close may raise, and an exception leaving a destructor would end the program, so it is caught
// here. The sinks go before the core objects they listen to, and the application goes last.
TXMLObject::~TXMLObject() {
    if (application_) {
        try {
            CloseDocument();
        } catch (const _com_error&) {
            // The document goes with its last reference anyway.
        }
    }
    docSink_.reset();
    appSink_->Disconnect();
    appSink_.reset();
    history_ = nullptr;
    document_ = nullptr;
    application_ = nullptr;
}

void TXMLObject::CreateApplication() {
    application_ = Take(CreateCoreApplication());
    appSink_->Connect(application_);
}

void TXMLObject::NewDocument() {
    if (!application_) return;
    CloseDocument();
    _XMLVrnDocuments* documents = nullptr;
    CheckCoreCall(application_->get_Documents(&documents));
    auto held = Take(documents);
    _XMLVrnDocument* document = nullptr;
    CheckCoreCall(held->Add(-1, &document));
    document_ = Take(document);
}

bool TXMLObject::OpenDocument(const VARIANT& source) {
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, &source);
    if (!application_) {
        VariantClear(&copy);
        return false;
    }
    // The new document is held apart from document_ until it has been accepted, so a refusal or an
    // exception leaves the current one in place.
    _com_ptr_t<_XMLVrnDocument> opened;
    try {
        _XMLVrnDocuments* documents = nullptr;
        CheckCoreCall(application_->get_Documents(&documents));
        auto held = Take(documents);
        _XMLVrnDocument* document = nullptr;
        CheckCoreCall(held->Open(copy, &document));
        opened = Take(document);
    } catch (...) {
        // A VARIANT has no destructor, so the copy has to be cleared by hand before the exception
        // travels on.
        VariantClear(&copy);
        throw;
    }
    const bool xml = IsXmlText(copy);
    VariantClear(&copy);
    if (!opened) return false;
    // The name is asked for just when a document is already held and the source is not XML text,
    // which has no path to report. The first document is therefore accepted even with an empty
    // name.
    if (document_ && !xml) {
        VARIANT name;
        VariantInit(&name);
        CheckCoreCall(opened->get_FullName(&name));
        VARIANT text;
        VariantInit(&text);
        const bool named = SUCCEEDED(VariantChangeType(&text, &name, 0, VT_BSTR)) && text.bstrVal &&
                           SysStringLen(text.bstrVal) > 0;
        VariantClear(&text);
        VariantClear(&name);
        if (!named) return false;
    }
    CloseDocument();
    document_ = opened;
    return true;
}

void TXMLObject::CreateHistory(HWND parent) {
    // Closed while GetDocument still answers with the main document; once history_ is set, it
    // would answer with the history's active one.
    CloseDocument();
    if (history_ || !application_) return;
    _XMLVrnHistory* history = nullptr;
    CheckCoreCall(application_->CreateHistory(parent, &history));
    history_ = Take(history);
}

void TXMLObject::ReleaseHistory() {
    if (history_) {
        // The local pointer keeps the history alive for Clear, while history_ is emptied first so
        // that GetDocument is back on document_ even if Clear raises.
        auto history = history_;
        history_ = nullptr;
        CheckCoreCall(history->Clear(2));
    }
}

void TXMLObject::NavigateHistory(_XMLVrnHistory* history, const VARIANT& source) {
    if (!application_ || !history) return;
    DisconnectDocumentEvents();
    document_ = nullptr;
    _XMLVrnDocument* shown = nullptr;
    CheckCoreCall(history->Navigate(source, VARIANT_FALSE, &shown));
    // The returned reference is not kept, because GetDocument asks the history for its active
    // document on each call. It must still be released, or the document would leak.
    if (shown) shown->Release();
    ConnectDocumentEvents();
}

void TXMLObject::Print() {
    if (auto document = GetDocument()) CheckCoreCall(document->PrintWithDialog());
}

void TXMLObject::SaveDocumentAs(const VARIANT& path) {
    auto document = GetDocument();
    if (!document) return;
    VARIANT text;
    VariantInit(&text);
    CheckCoreCall(VariantChangeType(&text, &path, 0, VT_BSTR));
    // The result is kept until the text is freed, since CheckCoreCall may raise and skip the
    // cleanup.
    HRESULT hr = document->SaveAs(text.bstrVal);
    VariantClear(&text);
    CheckCoreCall(hr);
}

void TXMLObject::Undo() {
    if (auto document = GetDocument()) CheckCoreCall(document->Undo(1));
}

void TXMLObject::Redo() {
    if (auto document = GetDocument()) CheckCoreCall(document->Redo(1));
}

_com_ptr_t<_XMLVrnView> TXMLObject::CreateView(HWND parent) {
    if (!IsWindow(parent)) return nullptr;
    _com_ptr_t<_XMLVrnView> made;
    if (auto document = GetDocument()) {
        _XMLVrnView* view = nullptr;
        CheckCoreCall(document->CreateView(parent, &view));
        made = Take(view);
    }
    // The parent is remembered even when there is no document and so no view to make.
    parent_ = parent;
    ConnectDocumentEvents();
    return made;
}

// With a history this is a fresh call into the core, so two calls in a row may give different
// documents; keep the result in a local when several steps must act on the same one.
_com_ptr_t<_XMLVrnDocument> TXMLObject::GetDocument() const {
    if (history_) {
        _XMLVrnDocument* active = nullptr;
        CheckCoreCall(history_->get_ActiveDocument(&active));
        return Take(active);
    }
    return document_;
}

_com_ptr_t<_XMLVrnView> TXMLObject::GetView() const {
    auto document = GetDocument();
    if (!document) return nullptr;
    _XMLVrnView* view = nullptr;
    CheckCoreCall(document->get_View(&view));
    return Take(view);
}

_com_ptr_t<_XMLVrnMode> TXMLObject::GetMode() const {
    auto view = GetView();
    if (!view) return nullptr;
    _XMLVrnMode* mode = nullptr;
    CheckCoreCall(view->get_Mode(&mode));
    return Take(mode);
}

void TXMLObject::SetDocumentPath(const QString& path) {
    auto document = GetDocument();
    if (!document) return;
    BSTR text = NewBstr(path);
    HRESULT hr = document->put_FullName(text);
    SysFreeString(text);
    CheckCoreCall(hr);
}

void TXMLObject::SetViewType(int kind) {
    if (auto document = GetDocument())
        CheckCoreCall(document->put_Option(2, IntVariant(KnownViewType(kind))));
}

int TXMLObject::GetViewType() const {
    auto document = GetDocument();
    if (!document) return 1;
    VARIANT value;
    VariantInit(&value);
    CheckCoreCall(document->get_Option(2, &value));
    // A value read as -1 is not a known view type, so it comes out as 1, the same answer as
    // without a document.
    const int kind = VariantToInt(value, -1);
    VariantClear(&value);
    return KnownViewType(kind);
}

// Takes the three fitting modes 0 to 2 and ignores other values. A percentage goes through
// SetZoomPercent, which passes mode 4 to the same core call.
void TXMLObject::SetZoomMode(int kind) {
    if (kind < 0 || kind > 2) return;
    if (auto view = GetView()) CheckCoreCall(view->SetZoom(1, kind, 0));
}

int TXMLObject::GetZoomMode() const {
    auto view = GetView();
    if (!view) return 3;
    LONG kind = 3;
    CheckCoreCall(view->get_ZoomMode(&kind));
    // Whatever lies outside 0 to 2 is reported as 3, so a core mode of 4 reads as 3. That 3 cannot
    // be handed back to SetZoomMode, which ignores it.
    return kind >= 0 && kind <= 2 ? kind : 3;
}

void TXMLObject::SetZoomPercent(int percent) {
    if (auto view = GetView()) CheckCoreCall(view->SetZoom(1, 4, percent));
}

int TXMLObject::GetZoomPercent() const {
    auto view = GetView();
    if (!view) return 100;
    LONG percent = 100;
    CheckCoreCall(view->get_ZoomPercent(&percent));
    return percent;
}

void TXMLObject::Cut() {
    if (auto mode = GetMode()) CheckCoreCall(mode->Cut());
}

void TXMLObject::Copy() {
    if (auto mode = GetMode()) CheckCoreCall(mode->Copy());
}

void TXMLObject::Paste() {
    if (auto mode = GetMode()) CheckCoreCall(mode->Paste());
}

// Each side is raised to its minimum separately: 100 x 300 becomes 185 x 300.
void TXMLObject::ResizeView(int width, int height) {
    if (auto view = GetView())
        CheckCoreCall(
            view->Resize(0, std::max(width, kMinViewWidth), std::max(height, kMinViewHeight)));
}

void TXMLObject::ConnectDocumentEvents() {
    if (auto document = GetDocument()) docSink_->ConnectWhenHandled(document);
}

void TXMLObject::DisconnectDocumentEvents() {
    docSink_->Disconnect();
}

// Events are disconnected first, so closing does not call the panel's handlers. The document is
// fetched before document_ is emptied, and document_ is already empty if Close raises, so a second
// call does not close it again. With a history, this closes the history's active document.
void TXMLObject::CloseDocument() {
    DisconnectDocumentEvents();
    auto document = GetDocument();
    document_ = nullptr;
    if (document) CheckCoreCall(document->Close(2));
}
