// _DocumentI, the automation document: the face of one open form to its host (interface
// _XMLVrnDocument) and the owner of the form's DOC, whose options, events, loads and
// automation objects it provides (DOCOWNER). The documents collection makes it with a
// source to load; the host holds it; it ends when its last reference goes, telling its
// sinks DocumentClose first. Operations of later parts of the object model answer
// E_NOTIMPL with error info until those parts exist.
#pragma once

#include "core/automation/base.h"
#include "core/automation/options.h"
#include "core/document/docowner.h"
#include "platform/msxml.h"

#include <string>

class DOC;
class _DocumentsI;
class _ViewI;
class FormObjectPools;
class UndoGroupScope;

// Every operation of the document interface answering E_NOTIMPL with error info; the
// document overrides the ones it serves.
class DocumentSlotsNotImplemented : public CDispatch<_XMLVrnDocument, CBaseCP> {
protected:
    explicit DocumentSlotsNotImplemented(IConnectionPointContainer* container)
        : CDispatch<_XMLVrnDocument, CBaseCP>(container) {}
    ~DocumentSlotsNotImplemented() = default;
    HRESULT NotImplemented() const;

public:
// The generated operations name their parameters and use none of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define DOCUMENT_SLOT_NOT_IMPLEMENTED(kind, dispid, name, flags, params)                           \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override {                      \
        return NotImplemented();                                                                   \
    }
    XMLVrnDocument_SLOTS(DOCUMENT_SLOT_NOT_IMPLEMENTED)
#undef DOCUMENT_SLOT_NOT_IMPLEMENTED
#pragma GCC diagnostic pop
};

class _DocumentI final : public DocumentSlotsNotImplemented,
                         public IConnectionPointContainer,
                         public DOCOWNER {
public:
    // A document of the collection (one reference to the collection) loaded from source
    // (a path, URL or XML text; empty: a new document), opened by the history (null: by
    // the collection). Its count is 0: the caller takes the first reference. Null when
    // memory runs out.
    static _DocumentI* Create(_DocumentsI* owner, const VARIANT& source,
                              _XMLVrnHistory* history = nullptr);

    // The form, null when its memory could not be had.
    DOC* Doc() const { return doc_; }
    // The pools and live list of the form objects handed out for this document (null
    // when memory ran out).
    FormObjectPools* FormObjects() const { return formObjects_; }
    // The document's own option set overlaid on the collection's effective set.
    OPTIONSET GetEffectiveOptions();

    // ----- IUnknown, shared by both faces
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ----- IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // ----- path and saved state
    HRESULT STDMETHODCALLTYPE get_Name(VARIANT* name) override;
    HRESULT STDMETHODCALLTYPE get_FullName(VARIANT* path) override;
    HRESULT STDMETHODCALLTYPE put_FullName(BSTR path) override;
    HRESULT STDMETHODCALLTYPE get_SourceLocation(VARIANT* location) override;
    HRESULT STDMETHODCALLTYPE get_Saved(VARIANT_BOOL* saved) override;
    HRESULT STDMETHODCALLTYPE put_Saved(VARIANT_BOOL saved) override;
    HRESULT STDMETHODCALLTYPE get_DataFileName(BSTR* path) override;
    HRESULT STDMETHODCALLTYPE get_DataAttachmentKind(LONG* kind) override;
    HRESULT STDMETHODCALLTYPE get_ModelInactive(VARIANT_BOOL* inactive) override;
    HRESULT STDMETHODCALLTYPE Close(LONG flags) override;
    HRESULT STDMETHODCALLTYPE Reserved25(VARIANT first, VARIANT second) override;

    // ----- opening and saving
    HRESULT STDMETHODCALLTYPE Load(BSTR source) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE Save() override;
    HRESULT STDMETHODCALLTYPE SaveAs(BSTR path) override;

    // ----- the view, printing and the document's dialogs
    HRESULT STDMETHODCALLTYPE get_View(_XMLVrnView** view) override;
    HRESULT STDMETHODCALLTYPE CreateView(HWND parent, _XMLVrnView** view) override;
    HRESULT STDMETHODCALLTYPE get_ViewMode(LONG* mode) override;
    HRESULT STDMETHODCALLTYPE put_ViewMode(LONG mode) override;
    HRESULT STDMETHODCALLTYPE get_ViewOptions(LONG* bits) override;
    HRESULT STDMETHODCALLTYPE put_ViewOptions(LONG bits) override;
    HRESULT STDMETHODCALLTYPE get_PageCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE put_ReadOnly(VARIANT_BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE get_ReadOnly(VARIANT_BOOL* readOnly) override;
    HRESULT STDMETHODCALLTYPE put_FormFillMode(VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE get_FormFillMode(VARIANT_BOOL* on) override;
    HRESULT STDMETHODCALLTYPE PrintWithDialog() override;
    HRESULT STDMETHODCALLTYPE PrintOut(BSTR driver, BSTR device, LONG first, LONG last,
                                       LONG copies) override;
    HRESULT STDMETHODCALLTYPE PageSetup() override;
    HRESULT STDMETHODCALLTYPE InputBox(BSTR title, BSTR initial, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE MessageBox(BSTR caption, BSTR text, LONG type, LONG* button) override;
    // The current view (not counted; null when none) and its leaving.
    _ViewI* CurrentView() const { return view_; }
    void ForgetView(const _ViewI* view) {
        if (view_ == view) view_ = nullptr;
    }
    // The navigation history that shows the current view; null without a view or for a
    // view a host made directly.
    _XMLVrnHistory* GetViewReservedWord() const;

    // ----- the form's text, style sheets and data (documentdata.cpp)
    HRESULT STDMETHODCALLTYPE get_Encoding(BSTR* encoding) override;
    HRESULT STDMETHODCALLTYPE get_StylesheetHref(BSTR* href) override;
    HRESULT STDMETHODCALLTYPE put_StylesheetHref(BSTR href) override;
    HRESULT STDMETHODCALLTYPE get_RootNamespaceUri(BSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_XslFoXml(BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE TransformToText(VARIANT stylesheet, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE Transform(VARIANT stylesheet, BSTR parameters, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE LoadFormData(VARIANT source) override;
    HRESULT STDMETHODCALLTYPE AttachDataFile(BSTR location) override;
    HRESULT STDMETHODCALLTYPE get_DataSaveTarget(BSTR* target) override;
    HRESULT STDMETHODCALLTYPE put_DataSaveTarget(BSTR target) override;
    HRESULT STDMETHODCALLTYPE CleanForm() override;
    HRESULT STDMETHODCALLTYPE CheckForm(VARIANT_BOOL* passed) override;
    HRESULT STDMETHODCALLTYPE RecalcExternal() override;
    HRESULT STDMETHODCALLTYPE ResolveUrl(BSTR url, BSTR* resolved) override;
    // What relative locations of the document are resolved against: the URL it was read
    // from, else its path; empty for a document without either.
    std::u16string ResolutionBase() const;

    // ----- the save question (savequestion.cpp): asked about this document, owned by its
    // window. 1 save, 2 save this and every following one, 3 discard this and every
    // following one, 0 do not save this one.
    int AskSaveChanges();

    // ----- undo, style sheets, layout detach and validation (documentundo.cpp)
    HRESULT STDMETHODCALLTYPE Undo(LONG count) override;
    HRESULT STDMETHODCALLTYPE Redo(LONG count) override;
    HRESULT STDMETHODCALLTYPE ClearUndo() override;
    HRESULT STDMETHODCALLTYPE get_CanUndo(LONG* can) override;
    HRESULT STDMETHODCALLTYPE get_CanRedo(LONG* can) override;
    HRESULT STDMETHODCALLTYPE get_UndoText(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE get_RedoText(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE BeginUndoGroup(BSTR caption) override;
    HRESULT STDMETHODCALLTYPE EndUndoGroup() override;
    HRESULT STDMETHODCALLTYPE put_LayoutDetached(VARIANT_BOOL detached) override;
    HRESULT STDMETHODCALLTYPE get_CssPath(BSTR* path, VARIANT_BOOL* written) override;
    HRESULT STDMETHODCALLTYPE ReloadStyleSheet(BSTR href, VARIANT_BOOL write) override;
    HRESULT STDMETHODCALLTYPE ResetStyleSheet() override;
    HRESULT STDMETHODCALLTYPE put_CssHref(BSTR href, VARIANT_BOOL write) override;
    HRESULT STDMETHODCALLTYPE get_CssText(VARIANT* text) override;
    HRESULT STDMETHODCALLTYPE put_CssText(VARIANT text) override;
    HRESULT STDMETHODCALLTYPE FormatDialog(BSTR item) override;
    HRESULT STDMETHODCALLTYPE FormatItemDialog(BSTR item) override;
    HRESULT STDMETHODCALLTYPE Validate() override;
    HRESULT STDMETHODCALLTYPE get_ValidationState(LONG* state) override;
    HRESULT STDMETHODCALLTYPE get_ValidationError(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE get_HasSchema(VARIANT_BOOL* has) override;
    HRESULT STDMETHODCALLTYPE get_SchemaLocation(BSTR* location, VARIANT_BOOL* written) override;
    HRESULT STDMETHODCALLTYPE put_SchemaLocation(BSTR location, VARIANT_BOOL write) override;
    HRESULT STDMETHODCALLTYPE LoadSchemaLocations(VARIANT xml) override;
    HRESULT STDMETHODCALLTYPE get_IsNonFoDocument(VARIANT_BOOL* nonFo) override;
    HRESULT STDMETHODCALLTYPE get_IsNonFoDocument2(VARIANT_BOOL* nonFo) override;
    // Where the style dialogs' library is loaded from; empty: "Stylane.dll" beside the core.
    static void SetStyleLibraryPath(const std::u16string& path);

    // ----- help texts, templates, form parameters, settings, the lock, the form's
    // functions, signatures and certificates, field checks and pictures (documentforms.cpp)
    HRESULT STDMETHODCALLTYPE get_HelpText(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE put_HelpText(BSTR text) override;
    HRESULT STDMETHODCALLTYPE get_HelpUrl(BSTR* url) override;
    HRESULT STDMETHODCALLTYPE put_HelpUrl(BSTR url) override;
    HRESULT STDMETHODCALLTYPE get_HelpNotEmbedded(VARIANT_BOOL* notEmbedded) override;
    HRESULT STDMETHODCALLTYPE put_HelpNotEmbedded(VARIANT_BOOL notEmbedded) override;
    HRESULT STDMETHODCALLTYPE get_TemplateUpdateUrl(LONG index, BSTR* url) override;
    HRESULT STDMETHODCALLTYPE put_TemplateUpdateUrl(LONG index, BSTR url) override;
    HRESULT STDMETHODCALLTYPE get_TemplateName(LONG index, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_Template(VARIANT key, BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE get_TemplateCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE AddTemplate(BSTR name, VARIANT xml) override;
    HRESULT STDMETHODCALLTYPE get_FormId(BSTR* id) override;
    HRESULT STDMETHODCALLTYPE get_CreationDate(BSTR* date) override;
    HRESULT STDMETHODCALLTYPE get_UpdateUrl(BSTR* url) override;
    HRESULT STDMETHODCALLTYPE put_UpdateUrl(BSTR url) override;
    HRESULT STDMETHODCALLTYPE get_FormParameter(BSTR name, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_FormParameter(BSTR name, BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_SoapDataDest(BSTR* url) override;
    HRESULT STDMETHODCALLTYPE put_SoapDataDest(BSTR url) override;
    HRESULT STDMETHODCALLTYPE get_SoapDataAction(BSTR* action) override;
    HRESULT STDMETHODCALLTYPE put_SoapDataAction(BSTR action) override;
    HRESULT STDMETHODCALLTYPE get_FormSetting(BSTR section, BSTR name, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE put_FormSetting(BSTR section, BSTR name, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE LockForm(VARIANT_BOOL lock) override;
    HRESULT STDMETHODCALLTYPE CallXslFunction(BSTR name, BSTR* result) override;
    HRESULT STDMETHODCALLTYPE get_SignatureState(LONG* state) override;
    HRESULT STDMETHODCALLTYPE get_SignatureCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE ShowCertificate(HWND owner, LONG index) override;
    HRESULT STDMETHODCALLTYPE get_CertificateProperty(LONG index, LONG kind, LONG value,
                                                      VARIANT* property) override;
    HRESULT STDMETHODCALLTYPE get_SignatureText(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE put_SignatureText(BSTR text) override;
    HRESULT STDMETHODCALLTYPE ValidateFormFields(BSTR* message) override;
    HRESULT STDMETHODCALLTYPE SetImageData(IDispatch* node, VARIANT bytes) override;

    // ----- the data model's schema and submissions, form elements, the data, sending and
    // the erroneous fields (documentsend.cpp)
    HRESULT STDMETHODCALLTYPE SetModelSelection(BSTR selection) override;
    HRESULT STDMETHODCALLTYPE LoadModelSchemas(BSTR schemas) override;
    HRESULT STDMETHODCALLTYPE get_ModelSchemaXml(BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE get_ModelSimpleTypes(BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE get_FormGeneration(BSTR* generation) override;
    HRESULT STDMETHODCALLTYPE get_HasSubmission(LONG* has) override;
    HRESULT STDMETHODCALLTYPE AddSubmission(BSTR id, XMLVrnFormSubmit** submission) override;
    HRESULT STDMETHODCALLTYPE RemoveSubmission(VARIANT key) override;
    HRESULT STDMETHODCALLTYPE get_RootFormElement(XMLVrnFormElement** element) override;
    HRESULT STDMETHODCALLTYPE GetFormElement(BSTR xpath, XMLVrnFormElement** element) override;
    HRESULT STDMETHODCALLTYPE GetFormElementByName(BSTR name, XMLVrnFormElement** element) override;
    HRESULT STDMETHODCALLTYPE get_FormData(BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE SendToUrl(VARIANT* url, BSTR user, BSTR password) override;
    HRESULT STDMETHODCALLTYPE SendToUrlEx(VARIANT* url, BSTR user, BSTR password, BSTR proxyUser,
                                          BSTR proxyPassword) override;
    HRESULT STDMETHODCALLTYPE SendSoapData(BSTR url, BSTR action, BSTR user, BSTR password,
                                           BSTR proxyUser, BSTR proxyPassword) override;
    HRESULT STDMETHODCALLTYPE get_LastSendStatusText(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE get_LastSendResponse(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE get_LastSendStatus(LONG* status) override;
    HRESULT STDMETHODCALLTYPE get_ErrorFieldsText(BSTR* text) override;
    // Option 31 with the value 0 in the document's own option set (not the effective one):
    // the form data keep the namespace declarations they need.
    bool OptionOff31();

    // ----- the document level of the options
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_Option(LONG id, VARIANT* value) override;
    // put_Option without telling the document of the change (the document itself takes an
    // option of its own away).
    HRESULT StoreOption(LONG id, const VARIANT& value);

    // ----- enumerations of the form parameters (documentenums.cpp)
    HRESULT STDMETHODCALLTYPE get_EnumName(LONG index, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_Enum(VARIANT key, BSTR* xml) override;
    HRESULT STDMETHODCALLTYPE get_EnumCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE AddEnum(BSTR name, VARIANT xml) override;
    HRESULT STDMETHODCALLTYPE GetEnumeration(BSTR name, XMLVrnEnumeration** enumeration) override;
    HRESULT STDMETHODCALLTYPE GetEnumerationOf(BSTR name, LONG flag,
                                               IDispatch** enumeration) override;
    HRESULT STDMETHODCALLTYPE DeleteEnumeration(BSTR name) override;

    // ----- DOCOWNER
    OPTIONSET EffectiveOptions() override { return GetEffectiveOptions(); }
    ComConnectionPoint* DocumentEvents() override;
    ComConnectionPoint* ApplicationEvents() override;
    OPTIONSET& DocumentOptions() override { return options_.Set(); }
    HRESULT ImportXml(BSTR url) override;
    HRESULT Sign(BSTR certificate) override;
    HRESULT Load(const VARIANT& source) override;
    IDispatch* AutomationObject(const WCHAR* name) override;
    // Through the history that shows the view, else the collection opens it (history.cpp).
    HRESULT FollowLink(BSTR target, bool reload) override;

    // ----- the data model's objects (documentmodel.cpp)
    HRESULT STDMETHODCALLTYPE get_ModelInstance(XMLVrnFormDataItem** item) override;
    HRESULT STDMETHODCALLTYPE get_RootBind(XMLVrnFormBind** bind) override;
    HRESULT STDMETHODCALLTYPE GetBind(BSTR id, XMLVrnFormBind** bind) override;
    HRESULT STDMETHODCALLTYPE GetSubmission(VARIANT key, XMLVrnFormSubmit** submission) override;

private:
    // The style library's dialog entry run over the document's CSS text.
    HRESULT RunStyleDialog(const char* entry, BSTR item);
    // The host's undo group ends with the document.
    void CloseHostUndoGroup();
    // Signs the form with the certificate of that subject text and writes it to its path.
    HRESULT SignWith(const std::u16string& subject);
    // The failure of a send answered with error info naming its cause.
    HRESULT SendFailure(HRESULT hr);

    _DocumentI(_DocumentsI* owner, const VARIANT& source, _XMLVrnHistory* history);
    ~_DocumentI();

    ULONG count_ = 0;
    _DocumentsI* owner_ = nullptr; // one reference
    OptionLevel options_;
    DOC* doc_ = nullptr;                     // in zero-filled memory of its own
    FormObjectPools* formObjects_ = nullptr; // one reference, given up when the document ends
    _XMLVrnHistory* history_ = nullptr;
    _ViewI* view_ = nullptr;              // the current view, not counted: it holds the document
    UndoGroupScope* undoGroup_ = nullptr; // the group a host began, owned
};
