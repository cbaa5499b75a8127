/*
 * Implements the application object and the function that hands it out. CreateApplicationObject
 * reuses the live object or makes one; the constructor builds the documents collection and brings
 * up the shared screen resources, and the destructor undoes both. Interface calls mostly delegate:
 * options go to the object's own option level and on to the open documents, while schema, dialog
 * and language calls go to process-wide functions. Failures found here are returned through Error,
 * which also sets the thread's error info.
 */
#include "core/automation/appobject.h"

#include "core/automation/documents.h"
#include "core/automation/events.h"
#include "core/automation/history.h"
#include "core/automation/server.h"
#include "core/automation/version.h"
#include "core/data/certdialogs.h"
#include "core/data/schemasources.h"
#include "core/data/schematree.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/layout/doclayout.h"
#include "platform/win32.h"

#include <new>
#include <string>

namespace {

// Not a counted reference: the constructor sets it and the destructor clears it, so it never keeps
// the application alive.
_ApplicationI* instance = nullptr;

// A new BSTR for an out pointer; E_OUTOFMEMORY when it cannot be had.
HRESULT AnswerText(BSTR* out, const WCHAR* text) {
    *out = SysAllocString(text != nullptr ? text : u"");
    // The text passed in is never null, and an empty one still gives a non-null BSTR, so null here
    // can only mean that the allocation failed.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

} // namespace

_ApplicationI* _ApplicationI::Instance() {
    return instance;
}

_ApplicationI::_ApplicationI() : CDispatch(static_cast<IConnectionPointContainer*>(this)) {
    documents_ = new _DocumentsI(this);
    ServerObjectAdded();
    base_.AddConnectionPoint(_XMLVrnApplicationEvents::iid);
    options_.FillDefaults();
    instance = this;
    // Class scope makes this the static member, not the global function of the same name; the
    // member calls the global one and also sets up the debug channel. Its result is not used, so a
    // missing off-screen bitmap does not stop creation.
    InitScreenResources();
}

_ApplicationI::~_ApplicationI() {
    // The collection is deleted, not released, while instance still points here and the object
    // still counts in the server. Shared resources go last, after the documents.
    delete documents_;
    ServerObjectRemoved();
    if (instance == this) instance = nullptr;
    ReleaseResources();
}

ComConnectionPoint* _ApplicationI::EventPoint() const {
    return base_.ConnectionPoint(_XMLVrnApplicationEvents::iid);
}

HRESULT _ApplicationI::QueryInterface(REFIID riid, void** object) {
    // Overrides the method for both base interfaces at once; CDispatch alone would cover only the
    // _XMLVrnApplication face.
    return base_.QueryInterface(riid, object);
}

ULONG _ApplicationI::AddRef() {
    return ++count_;
}

ULONG _ApplicationI::Release() {
    // The count is kept in a local because count_ is gone once the object has deleted itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

HRESULT _ApplicationI::EnumConnectionPoints(IEnumConnectionPoints** points) {
    return base_.EnumConnectionPoints(points);
}

HRESULT _ApplicationI::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    return base_.FindConnectionPoint(riid, point);
}

// ----- _XMLVrnApplication

HRESULT _ApplicationI::get_Documents(_XMLVrnDocuments** documents) {
    if (!documents) return Error(E_POINTER);
    *documents = documents_;
    if (!documents_) return Error(E_FAIL);
    documents_->AddRef();
    return S_OK;
}

HRESULT _ApplicationI::Reserved8(VARIANT) {
    return Error(E_NOTIMPL);
}

HRESULT _ApplicationI::Reserved9(VARIANT) {
    return Error(E_NOTIMPL);
}

HRESULT _ApplicationI::CreateHistory(HWND parent, _XMLVrnHistory** history) {
    if (!history) return Error(E_POINTER);
    _HistoryI* made = _HistoryI::Create(this, parent);
    *history = made;
    if (made == nullptr) return Error(E_FAIL);
    // This reference is the caller's; the collection and the history object are both handed out
    // counted.
    made->AddRef();
    return S_OK;
}

HRESULT _ApplicationI::SetHostWindow(HWND window, HACCEL accelerators) {
    // The process-wide setting is changed first, then the copy that each open document's layout
    // holds.
    SetHostAccelerators(window, accelerators);
    // Documents already open take the new table too: their layouts pump with it.
    for (_XMLVrnDocument* document : documents_->List())
        if (DOC* doc = CoreDocumentOf(document)) {
            DOCLAYOUT& layout = LayoutOf(doc);
            layout.acceleratorWindow = window;
            layout.accelerators = accelerators;
        }
    return S_OK;
}

HRESULT _ApplicationI::put_Option(LONG id, VARIANT value) {
    int32_t number = 0;
    bool empty = false;
    // Only the empty flag matters here; Put receives the original VARIANT, not the converted
    // number.
    HRESULT hr = CheckOptionValue(id, value, &number, &empty);
    if (FAILED(hr)) return Error(hr);
    if (empty) {
        // The application holds every option: taking one away restores its default.
        options_.PutDefault(id);
        return S_OK;
    }
    hr = options_.Put(id, value);
    if (FAILED(hr)) return Error(hr);
    // Sent after the value is stored, so a document that reads the option back during the call
    // gets the new value; a refused value is not announced.
    documents_->NotifyOptionChange(id);
    return S_OK;
}

HRESULT _ApplicationI::get_Option(LONG id, VARIANT* value) {
    // The list has one level because the application is the bottom one: FillDefaults gave every
    // option a value, so no fallback is needed.
    const HRESULT hr = GetEffectiveOption(id, value, {&options_.Set()});
    return FAILED(hr) ? Error(hr) : S_OK;
}

HRESULT _ApplicationI::ChooseCertificate(HWND parent, BSTR* name) {
    // The certificate dialog over the host's window: the chosen certificate's whole
    // subject name, empty when the user cancels.
    if (!name) return Error(E_POINTER);
    const _bstr_t chosen = ChooseCertificateForApp(parent, nullptr);
    return AnswerText(name, chosen.length() ? static_cast<const WCHAR*>(chosen) : u"");
}

HRESULT _ApplicationI::ValidateXml(VARIANT xml, BSTR* message) {
    if (!message) return Error(E_POINTER);
    // Must run before LastValidatedDocument, which picks up the document this call checked. The
    // outcome travels in the text, not in the HRESULT, and a document without a root merely skips
    // the registration.
    const std::u16string text = LoadXmlWithSchemas(xml);
    // The schema of the checked document's namespace answers element questions from now on.
    IXMLDOMDocument2Ptr checked = LastValidatedDocument();
    if (IXMLDOMElementPtr root = checked ? DocumentElement(checked) : nullptr)
        RegisterSchemaOfNamespace(NodeNamespaceUri(root).c_str());
    return AnswerText(message, text.c_str());
}

HRESULT _ApplicationI::GetSchemaElementList(BSTR namespaceUri, BSTR* list) {
    if (!list) return Error(E_POINTER);
    // The temporary string lives until the end of the full expression, long enough for AnswerText
    // to copy it.
    return AnswerText(list, SchemaElementList(namespaceUri).c_str());
}

HRESULT _ApplicationI::RegisterSchema(VARIANT schema, BSTR* message) {
    if (!message) return Error(E_POINTER);
    return AnswerText(message, RegisterSchemaText(schema).c_str());
}

HRESULT _ApplicationI::Reserved18(VARIANT) {
    return Error(E_NOTIMPL);
}

HRESULT _ApplicationI::get_VersionMajor(LONG* major) {
    if (!major) return Error(E_POINTER);
    *major = kCoreVersionMajor;
    return S_OK;
}

HRESULT _ApplicationI::get_VersionMinor(LONG* minor) {
    if (!minor) return Error(E_POINTER);
    *minor = kCoreVersionMinor;
    return S_OK;
}

HRESULT _ApplicationI::get_Language(BSTR* code) {
    if (!code) return Error(E_POINTER);
    const std::u16string wide = Utf16Of(StrSetExtension());
    return AnswerText(code, wide.c_str());
}

HRESULT _ApplicationI::put_Language(BSTR code) {
    // A language is a file extension of the string sets beside the core: a code naming
    // another folder is no language. Refused codes leave the language as it is.
    const std::string narrow = Utf8Of(code != nullptr ? code : u"");
    // For example "de" is passed on, while "../de" contains a slash and is dropped; both answer
    // S_OK.
    if (narrow.find_first_of("/\\") == std::string::npos) SetStrSetExtension(narrow.c_str());
    return S_OK;
}

HRESULT _ApplicationI::BrowseForFoFile(BSTR* path) {
    if (!path) return Error(E_POINTER);
    // Zeroed because the dialog reads this buffer as the initial file name.
    WCHAR file[260] = {};
    // Form files first, every file second.
    static const WCHAR kFilter[] = u"*.fo\0*.fo\0*.*\0*.*\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    // Labels and patterns alternate, each ended by a null. The last written null and the literal's
    // own terminator form the double null that ends the list.
    dialog.lpstrFilter = kFilter;
    // Filter indexes start at 1, so this selects the form files.
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    // Counted in characters, not bytes, and must match the size of file.
    dialog.nMaxFile = 260;
    // Cancelling and a failed dialog look the same to the caller: an empty path with S_OK.
    return AnswerText(path, GetOpenFileNameW(&dialog) ? file : u"");
}

HRESULT _ApplicationI::IsValidQName(BSTR text, VARIANT_BOOL* valid) {
    if (!valid) return S_OK;
    *valid = IsXmlQName(text != nullptr ? text : u"") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT _ApplicationI::put_StartupParameter(BSTR text) {
    startup_ = _bstr_t(text != nullptr ? text : u"");
    return S_OK;
}

HRESULT _ApplicationI::get_DebugSink(HWND* window) {
    if (!window) return Error(E_POINTER);
    *window = DebugSinkWindow();
    return S_OK;
}

HRESULT _ApplicationI::put_DebugSink(HWND window) {
    SetDebugSink(window);
    return S_OK;
}

// ----- creation

HRESULT CreateApplicationObject(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    _ApplicationI* application = instance;
    if (!application) application = new (std::nothrow) _ApplicationI;
    if (!application) return E_OUTOFMEMORY;
    // Holds the object across QueryInterface. A new application goes from 0 to 1, to 2 when the
    // interface is found, and back to 1 for the caller. If riid is refused, Release takes it from
    // 1 to 0 and it deletes itself; an application that was already live just returns to its
    // earlier count.
    application->AddRef();
    const HRESULT hr = application->QueryInterface(riid, object);
    application->Release();
    return hr;
}
