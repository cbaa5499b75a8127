// The storage and document link of the form objects: storage comes from the document's
// pools sized from each class, outlives the document while a host holds an object, and
// an object whose document is gone drops its DOM nodes and answers disconnected.
#include "core/automation/formobject.h"
#include "core/automation/tests/documentfixture.h"

#include <string>

using documenttests::DocOf;

namespace {

// Every submit operation answering E_NOTIMPL; the probe below serves two of them.
class UnusedSubmitSlots : public FormObject<XMLVrnFormSubmit> {
protected:
    using FormObject::FormObject;

public:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define PROBE_UNUSED_SLOT(kind, dispid, name, flags, params)                                       \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override {                      \
        return E_NOTIMPL;                                                                          \
    }
    XMLVrnFormSubmit_SLOTS(PROBE_UNUSED_SLOT)
#undef PROBE_UNUSED_SLOT
#pragma GCC diagnostic pop
};

// A form object of the test whose Id getter reaches the document and whose Id setter
// asks whether it may edit.
class ProbeObject : public UnusedSubmitSlots {
public:
    ProbeObject(_DocumentI* document, IXMLDOMNode* node, bool* dropped)
        : UnusedSubmitSlots(document, 1), node_(node), dropped_(dropped) {}

    HRESULT STDMETHODCALLTYPE get_Id(BSTR* id) override {
        DOC* doc = nullptr;
        if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
        if (id != nullptr) *id = SysAllocString(u"live");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Id(BSTR) override {
        DOC* doc = nullptr;
        if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
        return CheckEditable(doc);
    }
    IXMLDOMNode* Node() const { return node_; }

private:
    void DocumentGone() override {
        node_ = nullptr;
        if (dropped_ != nullptr) *dropped_ = true;
    }

    IXMLDOMNodePtr node_;
    bool* dropped_;
};

// A larger class: its storage comes from a pool of its own size.
class LargeProbe : public ProbeObject {
public:
    using ProbeObject::ProbeObject;
    char payload[200] = {};
};

} // namespace

class FormObjectTest : public DocumentTest {
protected:
    _DocumentI* Document(_XMLVrnDocument* document) { return static_cast<_DocumentI*>(document); }
};

TEST_F(FormObjectTest, StorageIsRecycledPerClassSize) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a><b/></a>"));
    ASSERT_TRUE(document);
    _DocumentI* owner = Document(document);
    FormObjectPools* pools = owner->FormObjects();
    ASSERT_NE(pools, nullptr);

    ProbeObject* first = new (owner) ProbeObject(owner, nullptr, nullptr);
    LargeProbe* large = new (owner) LargeProbe(owner, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(large, nullptr);
    const void* firstPlace = first;
    const void* largePlace = large;
    EXPECT_EQ(pools->LiveObjects(), 2u);
    first->Release();
    large->Release();
    EXPECT_EQ(pools->LiveObjects(), 0u);

    // Each class gets back the storage its own kind gave up, not the other's.
    LargeProbe* largeAgain = new (owner) LargeProbe(owner, nullptr, nullptr);
    ProbeObject* again = new (owner) ProbeObject(owner, nullptr, nullptr);
    EXPECT_EQ(static_cast<const void*>(largeAgain), largePlace);
    EXPECT_EQ(static_cast<const void*>(again), firstPlace);
    // Ten thousand objects made and released one after another take no new chunk.
    const DWORD chunks = pools->ArenaChunks();
    for (int k = 0; k < 10000; ++k)
        (new (owner) ProbeObject(owner, nullptr, nullptr))->Release();
    EXPECT_EQ(pools->ArenaChunks(), chunks);
    again->Release();
    largeAgain->Release();
}

TEST_F(FormObjectTest, ObjectsOutliveTheirDocumentAndAnswerDisconnected) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a><b/></a>"));
    ASSERT_TRUE(document);
    _DocumentI* owner = Document(document);
    DOC* doc = DocOf(document);
    IXMLDOMNodePtr node = SelectSingle(doc->dom, u"/a/b");
    ASSERT_TRUE(node);
    bool dropped = false;
    ProbeObject* probe = new (owner) ProbeObject(owner, node, &dropped);
    ASSERT_NE(probe, nullptr);
    node = nullptr;

    BSTR id = nullptr;
    ASSERT_EQ(probe->get_Id(&id), S_OK);
    EXPECT_EQ(BstrText(id), u"live");
    SysFreeString(id);
    probe->AddRef();
    EXPECT_EQ(probe->Release(), 1u);

    document = nullptr; // the document ends while the object is held
    EXPECT_TRUE(dropped) << "the object lets go of the DOM before the document ends";
    EXPECT_EQ(probe->Node(), nullptr);

    SetErrorInfo(0, nullptr);
    id = nullptr;
    EXPECT_EQ(probe->get_Id(&id), RPC_E_DISCONNECTED);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(documenttests::ErrorInfoText(), DisconnectedText());
    EXPECT_EQ(probe->put_Id(nullptr), RPC_E_DISCONNECTED);
    // QueryInterface and the references still work; the last release frees the storage
    // into pools that now live only for it.
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(probe->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    dispatch->Release();
    EXPECT_EQ(probe->Release(), 0u);
}

TEST_F(FormObjectTest, ALockedDocumentRefusesEditsWithErrorInfo) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a/>"));
    ASSERT_TRUE(document);
    _DocumentI* owner = Document(document);
    ProbeObject* probe = new (owner) ProbeObject(owner, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->put_Id(nullptr), S_OK);
    DocOf(document)->SetStatusBit3();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(probe->put_Id(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(documenttests::ErrorInfoText(), RefusedEditText());
    probe->Release();
}

TEST(ComServices, EmptyVariants) {
    const struct {
        const char* name;
        _variant_t value;
        bool empty;
    } cases[] = {
        {"nothing", _variant_t(), true},
        {"null",
         [] {
             _variant_t v;
             v.vt = VT_NULL;
             return v;
         }(),
         true},
        {"empty text", _variant_t(u""), true},
        {"text", _variant_t(u"x"), false},
        {"zero", _variant_t(LONG(0)), false},
        {"false", _variant_t(false), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEmptyVariant(c.value), c.empty) << c.name;
}

TEST(ComServices, ComErrorTextNamesCodeMeaningSourceAndDescription) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(u"XML layer"));
    create->SetDescription(const_cast<LPOLESTR>(u"bad node"));
    IErrorInfoPtr info;
    ASSERT_EQ(create->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
    create->Release();
    const std::u16string text = ComErrorText(_com_error(E_INVALIDARG, info, true));
    EXPECT_EQ(text, u"COM error 0x80070057: The parameter is incorrect.; source: XML layer; "
                    u"description: bad node");
    EXPECT_EQ(ComErrorText(_com_error(E_FAIL)), u"COM error 0x80004005: Unspecified error");
    DumpComError(_com_error(E_FAIL)); // reaches the diagnostic output without a trace window
}
