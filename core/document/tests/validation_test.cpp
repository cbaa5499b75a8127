// Layout identities, collapsing, the nesting depth at a cursor, and schema validation
// directly and on the worker thread.
#include "core/data/schemacache.h"
#include "core/document/charstream.h"
#include "core/document/layoutlinks.h"
#include "core/document/tests/savefixture.h"
#include "core/layout/llitem.h"

#include <chrono>
#include <thread>

namespace {

// Checks that layout ids lead from each DOM element to its layout item, that collapsing and depth
// follow the element nesting, and that schema validation moves the document through its states.
// The validation tests share a window and a static fixture pointer: the worker's result arrives as
// a window message, whose handler counts it and has the document take the result. A threaded test
// therefore has to pump messages before it looks at the outcome. The states checked are 0 without
// a schema location, 1 with no verdict, 2 while running, 3 valid and 4 invalid.
constexpr const char* kSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:valid' "
    "xmlns='urn:valid' elementFormDefault='qualified'><xs:element name='order'><xs:complexType>"
    "<xs:sequence><xs:element name='count' type='xs:int'/></xs:sequence></xs:complexType>"
    "</xs:element></xs:schema>";

// The items of the document's stream, made as far as it goes.
std::vector<CHAROVERIDE*> Items(DOC* doc) {
    std::vector<CHAROVERIDE*> items;
    // Each call gets the last item and returns the one after it; null ends the walk, so a document
    // without a stream gives an empty vector.
    for (CHAROVERIDE* item = static_cast<CHAROVERIDE*>(doc->GetCharStream()); item;
         item = BuildCharStream(doc, item))
        items.push_back(item);
    return items;
}

TEST_F(SaveTest, LayoutIdsNameEachElementsItem) {
    ASSERT_TRUE(LoadText("<a><b>x<c/></b><d/></a>"));
    IXMLDOMElementPtr root = DocumentElement(doc_->dom);
    // Whatever loading left here is removed, so the "preserve" expected below can only come from
    // WriteLayoutIds.
    root->removeAttribute(_bstr_t(u"xml:space"));
    doc_->WriteLayoutIds();
    EXPECT_EQ(AttributeText(root, u"xml:space"), u"preserve");
    for (const IXMLDOMNodePtr& element : SelectAll(doc_->dom, u"//*")) {
        CHAROVERIDE* item = NodeLayoutItem(doc_, element);
        ASSERT_NE(item, nullptr) << Narrow(NodeName(element));
        EXPECT_TRUE(item->IsElementStart());
        // Compared as XML text; the four elements all differ in it, so an id leading to the wrong
        // element would show.
        EXPECT_EQ(NodeXml(item->Node()), NodeXml(element));
    }
}

TEST_F(SaveTest, CollapsingAndDepthFollowTheNesting) {
    ASSERT_TRUE(LoadText("<a><b>x<c>y</c></b><d/></a>"));
    // Goes through NodeLayoutItem, so it is called only after WriteLayoutIds. The count includes
    // the element itself: c inside b inside a gives 3.
    auto depthOf = [&](const char16_t* name) {
        return NodeLayoutItem(doc_, SelectSingle(doc_->dom, name))->CountItems();
    };
    doc_->WriteLayoutIds();
    EXPECT_EQ(depthOf(u"/a"), 1);
    EXPECT_EQ(depthOf(u"//c"), 3);
    // Collected once and read again after every collapse below, which relies on CollapseToLevel
    // keeping the same item objects.
    const std::vector<CHAROVERIDE*> all = Items(doc_);
    auto collapsed = [&] {
        std::string names;
        for (CHAROVERIDE* item : all)
            if (item->IsElementStart() && item->IsCollapsed())
                names += Narrow(NodeName(item->Node()));
        return names;
    };
    // Elements deeper than the level collapse: at level 1 those are b and d (depth 2) and c (depth
    // 3), at level 2 only c, so b and d open again. -1 opens everything.
    doc_->CollapseToLevel(1);
    EXPECT_EQ(collapsed(), "bcd") << "the root stays open";
    EXPECT_EQ(later_.calls.log.back(), "Format 18");
    doc_->CollapseToLevel(2);
    EXPECT_EQ(collapsed(), "c");
    doc_->CollapseToLevel(-1);
    EXPECT_EQ(collapsed(), "");

    // The depth at a cursor: inside an element's start counts its content.
    for (CHAROVERIDE* item : Items(doc_)) {
        const int depth = item->CountItems();
        // Position 0 is before the item, 1 after it. For c, with a count of 3, the depth goes from
        // 3 to 4 across its start; across an end item it drops back by one.
        CharCursor at0(item, 0, doc_), at1(item, 1, doc_);
        if (item->IsElementStart()) {
            EXPECT_EQ(at0.NestingDepth(), depth);
            EXPECT_EQ(at1.NestingDepth(), depth + 1);
        } else if (item->IsElementEnd()) {
            EXPECT_EQ(at0.NestingDepth(), depth + 1);
            EXPECT_EQ(at1.NestingDepth(), depth);
        } else {
            EXPECT_EQ(at0.NestingDepth(), depth);
        }
    }
}

class ValidationTest : public SaveTest {
protected:
    static LRESULT CALLBACK Window(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // A static procedure has no fixture of its own, hence current_. While that is null, even
        // this message goes to the default handling.
        if (message == WM_USER + 18 && current_) {
            ++current_->posted_;
            current_->doc_->TakeValidationResult();
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    void SetUp() override {
        SaveTest::SetUp();
        // The process-wide collection goes with each application object: the schema is
        // added to the one of this test's.
        IXMLDOMSchemaCollectionPtr added = [] {
            IXMLDOMSchemaCollectionPtr collection = SchemaCollection();
            IXMLDOMDocument2Ptr schema = LoadDoc(kSchema);
            collection->add(_bstr_t(u"urn:valid"),
                            _variant_t(static_cast<IDispatch*>(schema.GetInterfacePtr())));
            return collection;
        }();
        WNDCLASSW wc{};
        wc.lpfnWndProc = Window;
        wc.lpszClassName = u"ValidationTestWindow";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"ValidationTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10,
                                  10, nullptr, nullptr, nullptr, nullptr);
        // Set last, so messages sent during window creation don't reach the fixture.
        current_ = this;
    }
    void TearDown() override {
        // Cleared before the window and the base fixture go, so a late result can't touch a
        // document being torn down.
        current_ = nullptr;
        DestroyWindow(window_);
        SaveTest::TearDown();
    }
    // Callable repeatedly within a test, but it leaves posted_ as it was. A failed ASSERT here
    // ends only this helper, not the calling test.
    void LoadForm(const std::string& count, const char* ns = "urn:valid") {
        Renew();
        ASSERT_TRUE(LoadText(std::string("<order xmlns='") + ns + "'><count>" + count +
                             "</count></order>"));
        doc_->schemaLocation = _bstr_t(u"urn:valid order.xsd");
        doc_->window = window_;
        doc_->WriteLayoutIds();
    }
    // Pumps messages until the worker's message was handled (at most 10 s).
    void WaitForWorker() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // posted_ must be 0 on entry: a count left from an earlier run would end the wait at once
        // and pass the check below.
        while (posted_ == 0 && std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(posted_, 1);
    }
    static ValidationTest* current_;
    HWND window_ = nullptr;
    int posted_ = 0;
};
ValidationTest* ValidationTest::current_ = nullptr;

// "twelve" is no xs:int, so it ends invalid; an unknown namespace also returns false but stays at
// 1, without a verdict.
TEST_F(ValidationTest, DirectRunsValidateACopyAndLeaveTheDocumentAlone) {
    struct Case {
        const char* count;
        const char* ns;
        bool valid;
        LONG state;
    } cases[] = {{"12", "urn:valid", true, 3},
                 {"twelve", "urn:valid", false, 4},
                 {"12", "urn:unknown", false, 1}};
    for (const Case& c : cases) {
        LoadForm(c.count, c.ns);
        EXPECT_EQ(doc_->GetValidationState(), 1);
        const std::string before = XmlOf(doc_->dom);
        // Makes sure layout attributes are in the DOM. The schema declares none, so the valid case
        // also shows that they don't count against the form.
        ASSERT_NE(before.find(" di="), std::string::npos);
        EXPECT_EQ(doc_->ValidateAgainstSchema(false), c.valid) << c.count << c.ns;
        EXPECT_EQ(doc_->GetValidationState(), c.state) << c.count << c.ns;
        EXPECT_EQ(XmlOf(doc_->dom), before);
        LONG code = 0;
        ASSERT_TRUE(doc_->ValidationError());
        doc_->ValidationError()->get_errorCode(&code);
        if (std::string(c.ns) == "urn:unknown") {
            EXPECT_EQ(code, LONG(0xC00CE224));
        }
    }
    // Without a schema location nothing is validated or posted.
    doc_->schemaLocation = _bstr_t();
    EXPECT_FALSE(doc_->ValidateAgainstSchema(false));
    EXPECT_EQ(doc_->GetValidationState(), 0);
}

TEST_F(ValidationTest, TheWorkerPostsItsResultAndAChangeMeanwhileLeavesItUnchecked) {
    LoadForm("twelve");
    // With true the return value says that a run started, not that the form is valid: "twelve"
    // gets true here and state 4 later.
    ASSERT_TRUE(doc_->ValidateAgainstSchema(true));
    EXPECT_EQ(doc_->GetValidationState(), 2);
    EXPECT_FALSE(doc_->ValidateAgainstSchema(true)) << "one run at a time";
    WaitForWorker();
    EXPECT_EQ(doc_->GetValidationState(), 4);
    EXPECT_FALSE(doc_->TestFlags(kDocValidating));

    // Edits while the worker checks its copy: the result no longer says anything.
    posted_ = 0;
    LoadForm("12");
    ASSERT_TRUE(doc_->ValidateAgainstSchema(true));
    for (int i = 0; i < 50; ++i) {
        IXMLDOMElementPtr count(SelectSingle(doc_->dom, u"/*/*"));
        // The text is set directly on the DOM, so the change has to be reported by
        // BumpChangeCount. The last value, 49, is still a valid count: state 1 below comes from
        // the edits, not from the content.
        count->put_text(_bstr_t(Wide(std::to_string(i)).c_str()));
        doc_->BumpChangeCount(false);
    }
    WaitForWorker();
    EXPECT_EQ(doc_->GetValidationState(), 1);
    posted_ = 0;
    // A new run on the edited form, with no further changes, reaches a verdict again.
    ASSERT_TRUE(doc_->ValidateAgainstSchema(true));
    WaitForWorker();
    EXPECT_EQ(doc_->GetValidationState(), 3);
}

} // namespace
