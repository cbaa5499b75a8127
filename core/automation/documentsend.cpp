// The document's form elements for hosts, its data as a host receives and sends it, the
// result of the last send, and the way to the first field a check marked as wrong.
#include "core/automation/document.h"

#include "core/automation/formelementobject.h"
#include "core/automation/formnodes.h"
#include "core/data/modelparts.h"
#include "core/forms/formlock.h"
#include "core/data/formdata.h"
#include "core/data/sendform.h"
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
    const HRESULT hr = HandElementAt(this, ::FieldPathToXPath(doc_, Text(xpath)), element);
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

// A send fails only when the person declined a repeated send or a local target could not
// be written; every other outcome is told by the kept result.
HRESULT _DocumentI::SendFailure(HRESULT hr) {
    return Error(hr, hr == E_ABORT ? u"Sending the form data again was declined."
                                   : u"The form data could not be written to the local file.");
}

HRESULT _DocumentI::SendToUrlEx(VARIANT* url, BSTR user, BSTR password, BSTR proxyUser,
                                BSTR proxyPassword) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // A missing url is an empty one: the send then says there is no address.
    VARIANT none;
    VariantInit(&none);
    const HRESULT hr = SendFormToUrl(doc_, url != nullptr ? *url : none, _bstr_t(user, true),
                                     _bstr_t(password, true), _bstr_t(proxyUser, true),
                                     _bstr_t(proxyPassword, true));
    return FAILED(hr) ? SendFailure(hr) : hr;
}

HRESULT _DocumentI::SendSoapData(BSTR url, BSTR action, BSTR user, BSTR password, BSTR proxyUser,
                                 BSTR proxyPassword) {
    if (doc_ == nullptr) return Error(E_FAIL);
    const HRESULT hr = SendFormSoapData(doc_, _bstr_t(url, true), _bstr_t(action, true),
                                        _bstr_t(user, true), _bstr_t(password, true),
                                        _bstr_t(proxyUser, true), _bstr_t(proxyPassword, true));
    return FAILED(hr) ? SendFailure(hr) : hr;
}

HRESULT _DocumentI::get_LastSendStatusText(BSTR* text) {
    if (text == nullptr) return S_OK;
    return AnswerBstr(doc_ != nullptr ? BstrText(LastSendStatusText(doc_)) : u"", text);
}

HRESULT _DocumentI::get_LastSendResponse(BSTR* text) {
    if (text == nullptr) return S_OK;
    return AnswerBstr(doc_ != nullptr ? BstrText(LastSendResponse(doc_)) : u"", text);
}

HRESULT _DocumentI::get_LastSendStatus(LONG* status) {
    if (status != nullptr) *status = doc_ != nullptr ? LastSendResult(doc_) : etNoSend;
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
