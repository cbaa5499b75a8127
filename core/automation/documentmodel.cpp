// The document's slots that hand out the objects of its data model: the data instance as
// data items, the tree of binds and the submissions.
#include "core/automation/dataitem.h"
#include "core/automation/document.h"
#include "core/automation/formbind.h"
#include "core/automation/formsubmit.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/automation/formnodes.h"
#include "core/data/modelparts.h"
#include "core/forms/formlock.h"
#include "core/foundation/domnode.h"

namespace {

IXMLDOMNodePtr ModelElement(DOC* doc) {
    return doc != nullptr && doc->formParamsNode ? SelectSingle(doc->formParamsNode, u"fm:model")
                                                 : nullptr;
}

// The submission a key names: a text its id (compared in code, whatever quotes it holds),
// anything else its 0-based position; null when none or the key is no number.
IXMLDOMElementPtr FindSubmission(DOC* doc, const VARIANT& key) {
    if (key.vt == VT_BSTR) return ::FindSubmissionById(doc, TextOf(key.bstrVal));
    _variant_t index;
    if (FAILED(VariantChangeType(&index, const_cast<VARIANT*>(&key), 0, VT_I4))) return nullptr;
    // The document counts its submissions from 1.
    return index.lVal < 0 ? nullptr : ::FindSubmissionByIndex(doc, index.lVal + 1);
}

} // namespace

HRESULT _DocumentI::get_ModelInstance(XMLVrnFormDataItem** item) {
    if (item == nullptr) return S_OK;
    *item = nullptr;
    if (doc_ == nullptr || !doc_->HasDataModel()) return S_OK;
    // The working instance: the data the form shows, saves and undoes.
    IXMLDOMElementPtr root(doc_->GetModelInstance(false, false));
    if (root) *item = FormDataItemI::Create(this, root);
    return S_OK;
}

HRESULT _DocumentI::get_RootBind(XMLVrnFormBind** bind) {
    if (bind == nullptr) return S_OK;
    *bind = nullptr;
    if (doc_ == nullptr || !doc_->HasDataModel()) return S_OK;
    IXMLDOMNodePtr model = ModelElement(doc_);
    if (model) *bind = FormBindI::Create(this, model, true);
    return S_OK;
}

HRESULT _DocumentI::GetBind(BSTR id, XMLVrnFormBind** bind) {
    if (bind == nullptr) return S_OK;
    *bind = nullptr;
    if (doc_ == nullptr || !doc_->HasDataModel()) return S_OK;
    IXMLDOMElementPtr element = doc_->GetBindNode(TextOf(id));
    if (element) *bind = FormBindI::Create(this, element);
    return S_OK;
}

HRESULT _DocumentI::GetSubmission(VARIANT key, XMLVrnFormSubmit** submission) {
    if (submission == nullptr) return S_OK;
    *submission = nullptr;
    if (doc_ == nullptr || !doc_->HasDataModel()) return S_OK;
    if (IXMLDOMElementPtr element = FindSubmission(doc_, key))
        *submission = FormSubmitI::Create(this, element);
    return S_OK;
}

HRESULT _DocumentI::get_HasSubmission(LONG* has) {
    if (has != nullptr) *has = ::HasSubmission(doc_);
    return S_OK;
}

HRESULT _DocumentI::AddSubmission(BSTR id, XMLVrnFormSubmit** submission) {
    if (submission == nullptr) return S_OK;
    *submission = nullptr;
    if (doc_ == nullptr || !doc_->HasDataModel()) return S_OK;
    IXMLDOMElementPtr element = ::AddSubmission(doc_, TextOf(id));
    if (!element) return S_OK;
    doc_->BumpChangeCount(true);
    *submission = FormSubmitI::Create(this, element);
    return S_OK;
}

HRESULT _DocumentI::RemoveSubmission(VARIANT key) {
    if (doc_ == nullptr || !doc_->HasDataModel()) return S_OK;
    // Only a removal is a change.
    if (IXMLDOMElementPtr element = FindSubmission(doc_, key))
        if (RemoveDomNode(element)) doc_->BumpChangeCount(true);
    return S_OK;
}

// ----- the model's schema and selection

HRESULT _DocumentI::SetModelSelection(BSTR selection) {
    if (doc_ != nullptr)
        doc_->SetModelSelection(_variant_t(selection != nullptr ? selection : u""));
    return S_OK;
}

HRESULT _DocumentI::LoadModelSchemas(BSTR schemas) {
    if (doc_ != nullptr) doc_->LoadModelSchemas(TextOf(schemas));
    return S_OK;
}

HRESULT _DocumentI::get_ModelSchemaXml(BSTR* xml) {
    if (xml == nullptr) return S_OK;
    return AnswerBstr(doc_ != nullptr ? doc_->GetModelSchemaXml() : u"", xml);
}

HRESULT _DocumentI::get_ModelSimpleTypes(BSTR* xml) {
    if (xml == nullptr) return S_OK;
    return AnswerBstr(::SchemaSimpleTypes(doc_), xml);
}

HRESULT _DocumentI::get_FormGeneration(BSTR* generation) {
    if (generation == nullptr) return DISP_E_BADPARAMCOUNT;
    return AnswerBstr(doc_ != nullptr && doc_->HasDataModel() ? u"2" : u"1", generation);
}
