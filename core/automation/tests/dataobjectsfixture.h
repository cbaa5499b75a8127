// Forms with a data model opened through the documents collection for the tests of the
// data item, bind and submit objects, and what those tests compare: the canonical XML of
// the form and of its working data instance.
#pragma once

#include "core/automation/dataitem.h"
#include "core/automation/formbind.h"
#include "core/automation/formsubmit.h"
#include "core/automation/tests/documentfixture.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/document/tests/canonicalxml.h"

#include <string>

_COM_SMARTPTR_TYPEDEF(XMLVrnFormDataItem, XMLVrnFormDataItem::iid);
_COM_SMARTPTR_TYPEDEF(XMLVrnFormBind, XMLVrnFormBind::iid);
_COM_SMARTPTR_TYPEDEF(XMLVrnFormSubmit, XMLVrnFormSubmit::iid);

namespace dataobjects {

inline std::string Utf8(BSTR text) {
    return Narrow(text != nullptr ? BstrText(text) : std::u16string());
}

// A BSTR getter's answer as UTF-8 (the string is freed).
template <class Object, class Getter> std::string Get(Object* object, Getter getter) {
    BSTR text = nullptr;
    EXPECT_EQ((object->*getter)(&text), S_OK);
    std::string out = Utf8(text);
    SysFreeString(text);
    return out;
}

} // namespace dataobjects

// Its helpers are public: the tables of changes call them.
class DataObjectsTest : public DocumentTest {
public:
    // A form whose model holds the instance, the binds and the submissions.
    _XMLVrnDocumentPtr OpenModel(const std::string& instance, const std::string& model = "") {
        document_ = Open(_variant_t(Expand(ModelForm(instance, model)).c_str()));
        if (document_) host_.Sink().Advise(document_, _XMLVrnDocumentEvents::iid);
        return document_;
    }
    DOC* Doc() const { return documenttests::DocOf(document_); }

    XMLVrnFormDataItemPtr Root() {
        XMLVrnFormDataItem* item = nullptr;
        EXPECT_EQ(document_->get_ModelInstance(&item), S_OK);
        return XMLVrnFormDataItemPtr(item, false);
    }
    XMLVrnFormBindPtr RootBind() {
        XMLVrnFormBind* bind = nullptr;
        EXPECT_EQ(document_->get_RootBind(&bind), S_OK);
        return XMLVrnFormBindPtr(bind, false);
    }
    XMLVrnFormBindPtr Bind(const char16_t* id) {
        XMLVrnFormBind* bind = nullptr;
        EXPECT_EQ(document_->GetBind(_bstr_t(id), &bind), S_OK);
        return XMLVrnFormBindPtr(bind, false);
    }
    XMLVrnFormSubmitPtr Submission(const _variant_t& key) {
        XMLVrnFormSubmit* submission = nullptr;
        EXPECT_EQ(document_->GetSubmission(key, &submission), S_OK);
        return XMLVrnFormSubmitPtr(submission, false);
    }
    // The data item of the instance node at the path (made through the object model).
    XMLVrnFormDataItemPtr Item(const char* path) {
        IXMLDOMNodePtr node = SelectSingle(Instance(), Wide(path).c_str());
        IXMLDOMElementPtr element(node);
        std::u16string attribute;
        if (!element && node) {
            attribute = NodeName(node);
            element = SelectSingle(node, u"..");
        }
        EXPECT_TRUE(element) << path;
        return XMLVrnFormDataItemPtr(FormDataItemI::Create(Automation(), element, attribute),
                                     false);
    }
    _DocumentI* Automation() const { return static_cast<_DocumentI*>(document_.GetInterfacePtr()); }
    IXMLDOMNodePtr Instance() const { return Doc()->GetModelInstance(false, false); }
    IXMLDOMNodePtr FormNode(const char* path) const {
        return SelectSingle(Doc()->dom, Wide(path).c_str());
    }

    // The working instance and the form as canonical XML, and the form's parameters.
    std::string State() const {
        return CanonicalFormXml(Instance()) + "\n" + Params() + "\n" + CanonicalFormXml(Doc()->dom);
    }
    std::string Params() const { return Narrow(NodeXml(Doc()->formParamsNode)); }
    bool Saved() const { return DocumentTest::Saved(document_); }

    _XMLVrnDocumentPtr document_;
};
