// The document's slots that hand out the objects of its data model: the data instance as
// data items, the tree of binds and the submissions.
#include "core/automation/dataitem.h"
#include "core/automation/document.h"
#include "core/automation/formbind.h"
#include "core/automation/formsubmit.h"
#include "core/document/doc.h"
#include "core/document/domread.h"

namespace {

IXMLDOMNodePtr ModelElement(DOC* doc) {
    return doc != nullptr && doc->formParamsNode ? SelectSingle(doc->formParamsNode, u"fm:model")
                                                 : nullptr;
}

// The fm:submit children of fm:model, in order.
std::vector<IXMLDOMNodePtr> Submissions(DOC* doc) {
    std::vector<IXMLDOMNodePtr> found;
    IXMLDOMNodePtr model = ModelElement(doc);
    if (!model) return found;
    for (const IXMLDOMNodePtr& child : SelectAll(model, u"*"))
        if (NodeName(child) == u"fm:submit") found.push_back(child);
    return found;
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
    const std::vector<IXMLDOMNodePtr> submissions = Submissions(doc_);
    IXMLDOMNodePtr found;
    if (key.vt == VT_BSTR) {
        // The id is compared in code, whatever quotes it holds.
        const std::u16string id = TextOf(key.bstrVal);
        for (const IXMLDOMNodePtr& candidate : submissions)
            if (AttributeText(candidate, u"id") == id) {
                found = candidate;
                break;
            }
    } else {
        _variant_t index;
        if (SUCCEEDED(VariantChangeType(&index, &key, 0, VT_I4)) && index.lVal >= 0 &&
            size_t(index.lVal) < submissions.size())
            found = submissions[size_t(index.lVal)];
    }
    IXMLDOMElementPtr element(found);
    if (element) *submission = FormSubmitI::Create(this, element);
    return S_OK;
}
