// The document's form elements for hosts, its data as a host receives and sends it, the
// result of the last send, and the way to the first field a check marked as wrong.
#include "core/automation/document.h"

#include "core/automation/formelementobject.h"
#include "core/automation/formnodes.h"
#include "core/automation/pendingservices.h"
#include "core/data/formdata.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/forms/formelement.h"
#include "core/interaction/fieldeditor.h"

namespace {

std::u16string Text(BSTR text) {
    return text != nullptr ? BstrText(text) : std::u16string();
}

} // namespace

bool _DocumentI::OptionOff31() {
    return options_.Has(31) && options_.Set().Get(31) == 0;
}

// ----- form elements

namespace {

// The form element object for the node the XPath selects in the form; null for none.
HRESULT HandElementAt(_DocumentI* document, const std::u16string& xpath,
                      XMLVrnFormElement** element) {
    *element = nullptr;
    DOC* doc = document->Doc();
    if (doc == nullptr || xpath.empty() || !doc->dom) return S_OK;
    IXMLDOMNodePtr node = SelectSingle(doc->dom, xpath.c_str());
    if (!node) return S_OK;
    FormElementI* object = FormElementI::Create(document, CreateFormElement(node, doc));
    if (object == nullptr) return E_OUTOFMEMORY;
    object->AddRef();
    *element = object;
    return S_OK;
}

} // namespace

HRESULT _DocumentI::get_RootFormElement(XMLVrnFormElement** element) {
    if (element == nullptr) return S_OK;
    *element = nullptr;
    if (doc_ == nullptr) return S_OK;
    // The form's root: an object over the document alone, without a field control.
    FormElementI* object = FormElementI::Create(this, nullptr);
    if (object == nullptr) return Error(E_OUTOFMEMORY);
    object->AddRef();
    *element = object;
    return S_OK;
}

HRESULT _DocumentI::GetFormElement(BSTR xpath, XMLVrnFormElement** element) {
    if (element == nullptr) return S_OK;
    const HRESULT hr = HandElementAt(this, pending::FieldPathToXPath(doc_, Text(xpath)), element);
    return FAILED(hr) ? Error(hr) : hr;
}

HRESULT _DocumentI::GetFormElementByName(BSTR name, XMLVrnFormElement** element) {
    if (element == nullptr) return S_OK;
    const HRESULT hr = HandElementAt(this, Text(name), element);
    return FAILED(hr) ? Error(hr) : hr;
}

// ----- the data and sending

HRESULT _DocumentI::get_FormData(BSTR* xml) {
    if (xml == nullptr || doc_ == nullptr) return S_OK;
    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc_, OptionOff31());
    return AnswerBstr(data ? NodeXml(data) : u"", xml);
}

HRESULT _DocumentI::SendToUrl(VARIANT* url, BSTR user, BSTR password) {
    return SendToUrlEx(url, user, password, nullptr, nullptr);
}

HRESULT _DocumentI::SendToUrlEx(VARIANT* url, BSTR user, BSTR password, BSTR proxyUser,
                                BSTR proxyPassword) {
    if (doc_ == nullptr) return Error(E_FAIL);
    const HRESULT hr =
        pending::SendToUrlEx(doc_, url, user, password, proxyUser, proxyPassword, OptionOff31());
    return FAILED(hr) ? Error(hr, BstrText(doc_->sendStatus).c_str()) : hr;
}

HRESULT _DocumentI::SendSoapData(BSTR url, BSTR action, BSTR user, BSTR password, BSTR proxyUser,
                                 BSTR proxyPassword) {
    if (doc_ == nullptr) return Error(E_FAIL);
    const HRESULT hr = pending::SendSoapData(doc_, url, action, user, password, proxyUser,
                                             proxyPassword, OptionOff31());
    return FAILED(hr) ? Error(hr, BstrText(doc_->sendStatus).c_str()) : hr;
}

HRESULT _DocumentI::get_LastSendStatusText(BSTR* text) {
    if (text == nullptr) return S_OK;
    return AnswerBstr(doc_ != nullptr ? BstrText(doc_->sendStatus) : u"", text);
}

HRESULT _DocumentI::get_LastSendResponse(BSTR* text) {
    if (text == nullptr) return S_OK;
    return AnswerBstr(doc_ != nullptr ? BstrText(doc_->sendResponse) : u"", text);
}

HRESULT _DocumentI::get_LastSendStatus(LONG* status) {
    if (status != nullptr) *status = doc_ != nullptr ? doc_->sendResult : 0;
    return S_OK;
}

// ----- the first erroneous field

HRESULT _DocumentI::get_ErrorFieldsText(BSTR* text) {
    if (doc_ == nullptr || !doc_->dom) return S_OK;
    IXMLDOMNodePtr marked = SelectSingle(doc_->dom, u"//*[@formVrnerror]");
    if (!marked) return S_OK;
    if (text != nullptr) {
        const HRESULT hr = AnswerBstr(AttributeText(marked, u"formVrnerror"), text);
        if (FAILED(hr)) return Error(hr);
    }
    // The person lands in the field with the error.
    DestroyFieldEditor(doc_);
    CreateFieldEditor(doc_, marked);
    return S_OK;
}
