// The data model's schema and submissions, the form elements, the form's data and its
// sending, and the way to the first erroneous field, through the automation document.
#include "core/automation/formelementobject.h"
#include "core/automation/pendingservices.h"
#include "core/automation/tests/dataobjectsfixture.h"
#include "core/interaction/fieldeditor.h"

#include <string>
#include <vector>

using dataobjects::Get;

_COM_SMARTPTR_TYPEDEF(XMLVrnFormElement, XMLVrnFormElement::iid);

namespace {

const char kInstance[] = "<order><name>Jana</name><count>2</count></order>";
const char kModel[] =
    "<fm:bind Id='name' nodeset='name'/><fm:bind Id='count' nodeset='count' type='xs:int'/>"
    "<fm:submit id='s1' action='http://a/'/><fm:submit id='0' action='http://b/'/>"
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:simpleType name='small'><xs:restriction base='xs:int'/></xs:simpleType>"
    "<xs:element name='x'><xs:simpleType><xs:restriction base='xs:string'/></xs:simpleType>"
    "</xs:element>"
    "<xs:simpleType name='code'><xs:restriction base='xs:string'/></xs:simpleType>"
    "</xs:schema>";

struct Sent {
    std::u16string url, action, body;
};

std::vector<Sent>& SentRequests() {
    static std::vector<Sent> sent;
    return sent;
}

HRESULT RecordSend(DOC* doc, const std::u16string& url, const std::u16string& action,
                   const std::u16string& body) {
    SentRequests().push_back({url, action, body});
    if (url.find(u"refused") != std::u16string::npos) {
        doc->sendStatus = _bstr_t(u"Connection refused");
        doc->sendResponse = _bstr_t(u"");
        doc->sendResult = 5;
        return E_FAIL;
    }
    doc->sendStatus = _bstr_t(u"200 OK");
    doc->sendResponse = _bstr_t(u"<ok/>");
    doc->sendResult = 10;
    return S_OK;
}

} // namespace

class DocumentSendTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        ASSERT_TRUE(OpenModel(kInstance, kModel));
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
        SentRequests().clear();
        pending::PENDINGHOOKS hooks;
        hooks.send = RecordSend;
        previous_ = pending::SetPendingHooks(hooks);
    }
    void TearDown() override {
        pending::SetPendingHooks(previous_);
        DataObjectsTest::TearDown();
    }
    LONG Submissions() {
        LONG has = -1;
        EXPECT_EQ(document_->get_HasSubmission(&has), S_OK);
        return has;
    }

    pending::PENDINGHOOKS previous_;
};

TEST_F(DocumentSendTest, AddAndRemoveSubmissionsCountOnlyRealChanges) {
    EXPECT_EQ(Submissions(), 2);
    const struct {
        const char* name;
        _variant_t key;
        bool removed;
    } removals[] = {
        {"an id nobody has", _variant_t(u"none"), false},
        {"index -1", _variant_t(LONG(-1)), false},
        {"index 5", _variant_t(LONG(5)), false},
        {"a key of no number", _variant_t(static_cast<IUnknown*>(nullptr)), false},
        {"the text 0 is the id 0", _variant_t(u"0"), true},
        {"the integer 0 is the first", _variant_t(LONG(0)), true},
    };
    LONG left = 2;
    for (const auto& c : removals) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
        EXPECT_EQ(document_->RemoveSubmission(c.key), S_OK);
        if (c.removed) --left;
        EXPECT_EQ(Submissions(), left);
        EXPECT_EQ(Saved(), !c.removed);
    }
    XMLVrnFormSubmit* added = nullptr;
    EXPECT_EQ(document_->AddSubmission(_bstr_t(u"new"), &added), S_OK);
    ASSERT_NE(added, nullptr);
    XMLVrnFormSubmitPtr owned(added, false);
    EXPECT_EQ(Get(added, &XMLVrnFormSubmit::get_Id), "new");
    EXPECT_EQ(Submissions(), 1);
    EXPECT_FALSE(Saved());
    EXPECT_EQ(document_->AddSubmission(_bstr_t(u"x"), nullptr), S_OK);
}

TEST_F(DocumentSendTest, ModelSchemaGenerationAndBinds) {
    EXPECT_EQ(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_ModelSimpleTypes),
              "small|code");
    EXPECT_EQ(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_FormGeneration), "2");
    EXPECT_EQ(document_->get_FormGeneration(nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_NE(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_ModelSchemaXml).find("small"),
              std::string::npos);
    EXPECT_TRUE(Bind(u"name"));
    EXPECT_FALSE(Bind(u"Name")) << "ids compare exactly";

    _XMLVrnDocumentPtr plain = Open(_variant_t(Expand(FormText("<fo:block>x</fo:block>")).c_str()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(Get(plain.GetInterfacePtr(), &_XMLVrnDocument::get_FormGeneration), "1");
    XMLVrnFormSubmit* none = reinterpret_cast<XMLVrnFormSubmit*>(1);
    EXPECT_EQ(plain->AddSubmission(_bstr_t(u"s"), &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DocumentSendTest, OnlyTheDocumentsOwnOption31KeepsNamespaces) {
    _DocumentI* automation = Automation();
    EXPECT_FALSE(automation->OptionOff31());
    ASSERT_EQ(host_.Documents()->put_Option(31, _variant_t(LONG(0)), 0), S_OK);
    EXPECT_FALSE(automation->OptionOff31()) << "the collection's level does not count";
    ASSERT_EQ(document_->put_Option(31, _variant_t(LONG(0))), S_OK);
    EXPECT_TRUE(automation->OptionOff31());
    ASSERT_EQ(document_->put_Option(31, _variant_t(LONG(1))), S_OK);
    EXPECT_FALSE(automation->OptionOff31());
}

TEST_F(DocumentSendTest, TheFormDataAndItsSending) {
    const std::string data = Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_FormData);
    EXPECT_NE(data.find("<name>Jana</name>"), std::string::npos) << data;
    EXPECT_EQ(document_->get_FormData(nullptr), S_OK);

    _variant_t url(u"http://127.0.0.1:1/in");
    EXPECT_EQ(document_->SendToUrl(&url, _bstr_t(u"u"), _bstr_t(u"p")), S_OK);
    EXPECT_EQ(document_->SendSoapData(_bstr_t(u"http://127.0.0.1:1/soap"), _bstr_t(u"urn:put"),
                                      nullptr, nullptr, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(SentRequests().size(), 2u);
    EXPECT_EQ(SentRequests()[0].url, u"http://127.0.0.1:1/in");
    EXPECT_EQ(Narrow(SentRequests()[0].body), data);
    EXPECT_EQ(SentRequests()[1].action, u"urn:put");
    EXPECT_EQ(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_LastSendStatusText), "200 OK");
    EXPECT_EQ(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_LastSendResponse), "<ok/>");

    _variant_t refused(u"http://refused/");
    EXPECT_EQ(
        document_->SendToUrlEx(&refused, nullptr, nullptr, _bstr_t(u"proxy"), _bstr_t(u"secret")),
        E_FAIL);
    EXPECT_EQ(documenttests::ErrorInfoText(), u"Connection refused");
    LONG status = 0;
    EXPECT_EQ(document_->get_LastSendStatus(&status), S_OK);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(document_->get_LastSendStatus(nullptr), S_OK);
}

TEST_F(DocumentSendTest, WithoutTheTransportASendIsToldAsFailed) {
    pending::SetPendingHooks(previous_);
    _variant_t url(u"http://127.0.0.1:1/in");
    EXPECT_EQ(document_->SendToUrl(&url, nullptr, nullptr), E_FAIL);
    LONG status = 0;
    EXPECT_EQ(document_->get_LastSendStatus(&status), S_OK);
    EXPECT_NE(status, 0);
}

TEST_F(DataObjectsTest, FormElementsByFieldPathByXPathAndTheRoot) {
    {
        _XMLVrnDocumentPtr document = Open(_variant_t(
            Expand(FormText("<fo:block><fo:inline formVrn='first' formVrnerror='Too short'>A"
                            "</fo:inline></fo:block><fo:block><fo:inline formVrn='second'>B"
                            "</fo:inline></fo:block>"))
                .c_str()));
        ASSERT_TRUE(document);
        const struct {
            const char* name;
            std::function<HRESULT(XMLVrnFormElement**)> find;
            bool found;
        } cases[] = {
            {"a field path",
             [&](auto out) { return document->GetFormElement(_bstr_t(u"form/second"), out); },
             true},
            {"a field path with positions",
             [&](auto out) { return document->GetFormElement(_bstr_t(u"form[1]/first[1]"), out); },
             true},
            {"an empty path", [&](auto out) { return document->GetFormElement(_bstr_t(u""), out); },
             false},
            {"an XPath",
             [&](auto out) {
                 return document->GetFormElementByName(_bstr_t(u"//*[@formVrn='second']"), out);
             },
             true},
            {"an XPath that selects nothing",
             [&](auto out) { return document->GetFormElementByName(_bstr_t(u"//none"), out); },
             false},
            {"a broken XPath",
             [&](auto out) { return document->GetFormElementByName(_bstr_t(u"//["), out); }, false},
            {"the root", [&](auto out) { return document->get_RootFormElement(out); }, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            XMLVrnFormElement* element = nullptr;
            EXPECT_EQ(c.find(&element), S_OK);
            EXPECT_EQ(element != nullptr, c.found);
            if (element != nullptr) element->Release();
        }

        // The first marked field: its error text, and the person lands in it.
        DOC* doc = documenttests::DocOf(document);
        BSTR text = nullptr;
        EXPECT_EQ(document->get_ErrorFieldsText(&text), S_OK);
        EXPECT_EQ(dataobjects::Utf8(text), "Too short");
        SysFreeString(text);
        FFHANDLER* editor = FieldEditorOf(doc);
        EXPECT_NE(editor, nullptr);

        // Without marks nothing changes.
        IXMLDOMElementPtr marked(SelectSingle(doc->dom, u"//*[@formVrnerror]"));
        ASSERT_TRUE(marked);
        marked->removeAttribute(_bstr_t(u"formVrnerror"));
        text = nullptr;
        EXPECT_EQ(document->get_ErrorFieldsText(&text), S_OK);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(FieldEditorOf(doc), editor);
    }
}
