// Saving a form: the typed text goes back into the DOM, the form parameters are put into
// the document and refreshed, a data-model form gets its data into its instance, and a copy
// without the editor's working attributes is written to the file path (or signed, or only
// the data is stored). Every write goes through a temporary file beside the target, so a
// failed save leaves the old file as it was and the document unsaved.
#include "core/document/saving.h"

#include "core/automation/version.h"
#include "core/data/signlib.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/docowner.h"
#include "core/document/savingparts.h"
#include "core/document/separatedom.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/foundation/urlpaths.h"
#include "core/layout/imagecache.h"
#include "platform/msxml/filteredsave.h"
#include "platform/win32.h"
#include "platform/win32/replacefile.h"

#include <climits>
#include <ctime>
#include <mutex>
#include <random>

namespace {

// The attributes an open document writes into its elements, which no saved file holds.
constexpr std::u16string_view kEditorAttributes[] = {
    u"di", u"sel", u"smaz", u"reffl", u"vti", u"currently_visible_multi_case", u"activated"};

std::u16string Utf16(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(std::max(n, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::u16string& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Removes the attributes of the data model's list from every element that has one.
void RemoveModelFieldAttributes(IXMLDOMNode* context) {
    static constexpr const WCHAR* kNames[] = {
        u"formVrnexpresion", u"formVrnextern",  u"formVrnstate",       u"formVrnxsloutput",
        u"formVrnxslmode",   u"formVrnxslname", u"formVrntype",        u"formVrnpriority",
        u"formVrnminval",    u"formVrnmaxval",  u"formVrnonmousedown", u"formVrnonenter",
        u"formVrnonleave",   u"formVrnerror",   u"formVrninclude"};
    std::u16string query;
    for (const WCHAR* name : kNames)
        query += (query.empty() ? u"//@" : u"|//@") + std::u16string(name);
    query = u"(" + query + u")/..";
    for (const IXMLDOMNodePtr& node : SelectAll(context, query.c_str())) {
        IXMLDOMElementPtr element(node);
        for (const WCHAR* name : kNames)
            if (element) XmlCall(element, element->removeAttribute(_bstr_t(name)));
    }
}

void SetOrRemove(IXMLDOMElement* element, const WCHAR* name, const std::u16string& value,
                 bool remove) {
    if (remove)
        XmlCall(element, element->removeAttribute(_bstr_t(name)));
    else
        XmlCall(element, element->setAttribute(_bstr_t(name), _variant_t(value.c_str())));
}

// Takes the form-parameters element out of the tree when it is in one.
void TakeOutFormParams(DOC* doc) {
    IXMLDOMNodePtr parent = doc->formParamsNode ? ParentNode(doc->formParamsNode) : nullptr;
    if (!parent) return;
    IXMLDOMNodePtr removed;
    XmlCall(parent, parent->removeChild(doc->formParamsNode, &removed));
}

// Puts the form parameters before the root element's first child (made when the form has
// none) and refreshes the attributes that saving writes.
void PutFormParams(DOC* doc) {
    IXMLDOMElementPtr root = DocumentElement(doc->dom);
    if (!root) return;
    if (!doc->formParamsNode) {
        IXMLDOMNodePtr made;
        XmlCall(doc->dom,
                doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(u"fm:formparams"),
                                     _bstr_t(kFormNamespace), &made));
        if (!made) return;
        doc->formParamsNode = made;
        doc->AddNamespacesOfNode(made);
    }
    IXMLDOMNodePtr first, inserted;
    XmlCall(root, root->get_firstChild(&first));
    XmlCall(root,
            root->insertBefore(doc->formParamsNode,
                               first ? _variant_t(static_cast<IUnknown*>(first.GetInterfacePtr()))
                                     : _variant_t(),
                               &inserted));
}

// Replaces the stored instance by the data model's current one. Without a data model to
// supply one (not built, or failed) the stored instance and the field attributes stay: they
// are the only copy of the form's data and logic.
void CopyModelInstance(DOC* doc) {
    IXMLDOMNodePtr model = SelectSingle(doc->formParamsNode, u"fm:model");
    if (!model) return;
    IXMLDOMNodePtr data = doc->GetModelInstance(false, false);
    IXMLDOMNodePtr copy = data ? NewDomFromNode(data) : nullptr;
    if (!copy) return;
    IXMLDOMNodePtr instance = SelectSingle(model, u"fm:instance");
    if (!instance) {
        IXMLDOMNodePtr made, appended;
        XmlCall(doc->dom,
                doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(u"fm:instance"),
                                     _bstr_t(kFormNamespace), &made));
        if (made) XmlCall(model, model->appendChild(made, &appended));
        instance = appended;
    }
    if (!instance) return;
    RemoveNodes(SelectAll(instance, u"*|text()"));
    IXMLDOMNodePtr appended;
    XmlCall(instance, instance->appendChild(copy, &appended));
    RemoveModelFieldAttributes(doc->dom);
}

void RefreshFormParams(DOC* doc) {
    IXMLDOMElementPtr params(doc->formParamsNode);
    if (!params) return;
    if (!doc->HasDataModel())
        SetOrRemove(params, u"datafilename", BstrText(doc->dataFileName),
                    doc->dataFileName.length() == 0);
    if (AttributeText(params, u"form-id").empty())
        SetOrRemove(params, u"form-id", NewFormId(), false);
    if (!(doc->Status() & kStatusFormFillingAtLoad))
        SetOrRemove(params, u"creationdate", FormatDate(), false);
    SetOrRemove(params, u"Tarvex-version", kCoreVersionText, false);
}

// Option 12 asks for signing on save when it is set somewhere and is not 0.
bool SignOption(DOC* doc) {
    OPTIONSET options = doc->GetEffectiveOptions();
    return options.IsSet(12) && options.Get(12) != 0;
}

HRESULT StoreData(DOC* doc, const std::string& path) {
    IXMLDOMDocument2Ptr data = doc->ExtractData(false);
    if (!data || path.empty()) {
        ReportSaveFailure(doc, path, GetUIString("NoFormData"));
        return E_FAIL;
    }
    const std::string kept = doc->signedText ? std::string(doc->signedText.get()) : std::string();
    if (SignLibAddData(kept, path, Utf8(NodeXml(data))) < 0) {
        ReportSaveFailure(doc, path, GetUIString("SignLibraryFailed"));
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WriteBackSignedText(DOC* doc, const std::string& path) {
    if (!IsLocalPath(path.c_str()) || !doc->signedText) return E_FAIL;
    return WriteBytesToFile(doc, path, doc->signedText.get());
}

// A data-model form opened for filling stores its data only.
HRESULT SaveDataOnly(DOC* doc, bool sign) {
    std::string path = PathText(doc->filePath);
    if (path.rfind("file://", 0) == 0) path = FileUrlToPath(path.c_str());
    HRESULT result;
    if (sign) {
        result = doc->HasChanges() ? StoreData(doc, path) : WriteBackSignedText(doc, path);
        if (result == S_OK && doc->Owner()) result = doc->Owner()->Sign(_bstr_t(u""));
        return result;
    }
    result = StoreData(doc, path);
    if (SUCCEEDED(result)) {
        doc->savedPath = doc->filePath;
        doc->MarkSaved(true);
    }
    return result;
}

} // namespace

std::string PathText(const VARIANT& path) {
    const VARIANT& value =
        path.vt == (VT_VARIANT | VT_BYREF) && path.pvarVal ? *path.pvarVal : path;
    BSTR text = value.vt == VT_BSTR                                  ? value.bstrVal
                : value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal ? *value.pbstrVal
                                                                     : nullptr;
    if (!text) return {};
    return Utf8(std::u16string(text, SysStringLen(text)));
}

const std::u16string* FormRootSpace(const DOC* doc) {
    return doc->rootSpaceGiven ? &doc->rootSpaceValue : nullptr;
}

void PutBackRootSpace(IXMLDOMDocument* form, const std::u16string* rootSpace) {
    IXMLDOMElementPtr root = DocumentElement(form);
    if (!root) return;
    // Set in place: the attribute keeps its position among the root's attributes.
    if (rootSpace)
        XmlCall(root, root->setAttribute(_bstr_t(u"xml:space"), _variant_t(rootSpace->c_str())));
    else
        XmlCall(root, root->removeAttribute(_bstr_t(u"xml:space")));
}

IXMLDOMDocument2Ptr StrippedCopy(IXMLDOMDocument* dom, const std::u16string* rootSpace) {
    IXMLDOMDocument2Ptr copy = NewSeparateDom();
    if (!copy) return nullptr;
    // The XML layer copies a document into another one directly; any other DOM goes
    // through its text.
    if (FAILED(dom->save(_variant_t(static_cast<IDispatch*>(copy.GetInterfacePtr()))))) {
        BSTR xml = nullptr;
        XmlCall(dom, dom->get_xml(&xml));
        VARIANT_BOOL ok = VARIANT_FALSE;
        XmlCall(copy, copy->loadXML(xml, &ok));
        SysFreeString(xml);
        if (ok == VARIANT_FALSE) return nullptr;
    }
    // The pictures carried inside the form go into the copy that is written (a form
    // without any is not searched for them again).
    if (HasXmlAttributes(copy, {u"imghsh"}) != 0) CollectInlineImages(copy);
    const std::u16string fo = std::u16string(u"xmlns:fo='") + kFoNamespace + u"'";
    XmlCall(copy, copy->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(fo.c_str())));
    // One walk of the layer's tree removes the working attributes of every element.
    if (RemoveXmlAttributes(copy, {kEditorAttributes[0], kEditorAttributes[1], kEditorAttributes[2],
                                   kEditorAttributes[3], kEditorAttributes[4], kEditorAttributes[5],
                                   kEditorAttributes[6]}) < 0)
        StripEditorAttributes(copy);
    PutBackRootSpace(copy, rootSpace);
    return copy;
}

bool ReadsAsStrippedCopy(IXMLDOMDocument* dom, const std::u16string* rootSpace) {
    if (dom == nullptr) return false;
    if (HasXmlAttributes(dom, {kEditorAttributes[0], kEditorAttributes[1], kEditorAttributes[2],
                               kEditorAttributes[3], kEditorAttributes[4], kEditorAttributes[5],
                               kEditorAttributes[6], u"imghsh"}) != 0)
        return false;
    std::u16string space;
    const int has = ReadXmlAttribute(DocumentElement(dom), u"xml:space", &space);
    return rootSpace == nullptr ? has == 0 : has == 1 && space == *rootSpace;
}

void ReportSaveFailure(DOC* doc, const std::string& path, const std::u16string& reason) {
    std::u16string text = GetUIString("SaveFailed");
    size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, Utf16(path));
    if (!reason.empty()) text += u"\n" + reason;
    MessageBoxW(doc->window, text.c_str(), GetUIString("SaveFailedTitle"), MB_OK | MB_ICONERROR);
}

HRESULT SaveDomToFile(DOC* doc, IXMLDOMDocument* dom, const std::string& path) {
    ClearLastComErrorText();
    HRESULT hr = dom->save(_variant_t(Utf16(path).c_str()));
    if (FAILED(hr)) {
        ReportMsxmlCallError(hr, dom, IXMLDOMDocument::iid);
        ReportSaveFailure(doc, path, LastComErrorText());
    }
    return hr;
}

HRESULT WriteFormFile(DOC* doc, IXMLDOMDocument* dom, const std::string& path) {
    // Stripped while written, in one walk of the document. A form that carries pictures
    // (their data goes into the file) and a DOM of another kind go through a stripped copy.
    ClearLastComErrorText();
    XmlSaveFilter filter;
    filter.dropped.assign(std::begin(kEditorAttributes), std::end(kEditorAttributes));
    filter.rootAttribute = u"xml:space";
    filter.rootValue = FormRootSpace(doc);
    filter.declineOn = u"imghsh";
    const HRESULT hr = SaveXmlFiltered(dom, path, filter);
    if (hr == S_OK) return S_OK;
    if (hr != S_FALSE && hr != E_NOINTERFACE) {
        ReportMsxmlCallError(hr, dom, IXMLDOMDocument::iid);
        ReportSaveFailure(doc, path, LastComErrorText());
        return hr;
    }
    IXMLDOMDocument2Ptr copy = StrippedCopy(dom, FormRootSpace(doc));
    if (!copy) {
        ReportSaveFailure(doc, path, LastComErrorText());
        return E_FAIL;
    }
    return SaveDomToFile(doc, copy, path);
}

HRESULT WriteBytesToFile(DOC* doc, const std::string& path, const std::string& bytes) {
    std::string error;
    if (ReplaceFileContents(path, bytes.data(), bytes.size(), &error)) return S_OK;
    ReportSaveFailure(doc, path, Utf16(error));
    return E_FAIL;
}

std::u16string FormatDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return Utf16(text);
}

std::u16string NewFormId() {
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int32_t> range(0, INT32_MAX);
    std::lock_guard<std::mutex> guard(lock);
    return Utf16(std::to_string(range(generator)));
}

IXMLDOMDocument2Ptr DOC::ExtractData(bool keepNamespaces) {
    return SavingServices().extractData(this, keepNamespaces);
}

IXMLDOMNodePtr DOC::GetModelInstance(bool fromModel, bool firstChild) {
    return SavingServices().getModelInstance(this, fromModel, firstChild);
}

HRESULT DOC::SaveDocument(bool sign, bool unsignedOnAbort) {
    try {
        const bool styleSheet = IsStatusBit2() && FireEvent(8, _variant_t());
        SyncTextToDom();
        const bool signing = sign || SignOption(this);
        if (IsFormDocument()) {
            if (HasDataModel() && (Status() & kStatusFormFillingAtLoad))
                return SaveDataOnly(this, signing);
            PutFormParams(this);
            if (HasDataModel()) CopyModelInstance(this);
            RefreshFormParams(this);
        }
        if (signing) {
            HRESULT result = SignOnSave(unsignedOnAbort);
            if (result != E_ABORT || !unsignedOnAbort) {
                TakeOutFormParams(this);
                return result;
            }
        }
        const std::string path = PathText(filePath);
        // A signed file that nothing changed since it was read or written stays as it is:
        // writing the bare form over it would drop every signature.
        if (signatureCount > 0 && ChangeCount() == signedFileChangeCount && !path.empty() &&
            PathText(_variant_t(signedFile)) == path) {
            TakeOutFormParams(this);
            MarkSaved(false);
            return S_OK;
        }
        if (path.empty()) {
            TakeOutFormParams(this);
            return S_OK;
        }
        HRESULT hr = WriteFormFile(this, dom, path);
        if (SUCCEEDED(hr)) {
            savedPath = filePath;
            signatureCount = 0;
            signatureState = 0;
            MarkSaved(false);
            if (styleSheet) SaveStyleSheet();
        }
        TakeOutFormParams(this);
        return hr;
    } catch (const _com_error& error) {
        TakeOutFormParams(this);
        return FAILED(error.Error()) ? error.Error() : E_FAIL;
    }
}
