// The client and the panel against the stand-in core: which sinks connect and when they
// let go, handlers that re-enter the client while the core is inside a call, failures
// carrying the core's text, and a core that fails every call.
#include "../corecall.h"
#include "../xmlpanel.h"
#include "corestore.h"
#include "eventloop.h"
#include "platform/testing/case_name.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

VARIANT Text(const char16_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

bool Recorded(FakeCore* core, const std::string& call) {
    const auto calls = core->Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class FakeCoreClient : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        host_.resize(300, 200);
    }
    // Fires a yes/no request of the application with no document.
    void FireStyleRequest() {
        VARIANT args[2];
        args[0] = Text(u"a.css");
        VariantInit(&args[1]);
        DISPPARAMS params{args, nullptr, 2, 0};
        VARIANT result;
        VariantInit(&result);
        core_->FireApplicationEvent(22, &params, &result);
        VariantClear(&result);
        VariantClear(&args[0]);
    }

    // A client whose style-request handler runs `handler`, with a document handler so
    // that its document sink connects.
    static void HandleStyleRequests(TXMLObject& client, std::function<VARIANT_BOOL()> handler) {
        client.AppSink().Set(&TXMLAppEventSink::Handlers::OnLoadStyleRequest,
                             TDocUrlEvent([handler](TEventSender*, _XMLVrnDocument*,
                                                    const std::u16string&) { return handler(); }));
        client.DocSink().Set(&TXMLDocEventSink::Handlers::OnDocumentChanged, TEvent());
        client.CreateApplication();
    }

    FakeCore* core_ = nullptr;
    QWidget host_;
};

TEST_F(FakeCoreClient, ADocumentSinkWithoutHandlersNeverConnects) {
    TXMLObject client;
    client.CreateApplication();
    EXPECT_EQ(core_->ApplicationSinks(), 1); // always, handlers or not
    client.NewDocument();
    auto view = client.CreateView(HwndFromWidget(&host_));
    ASSERT_TRUE(view);
    client.ConnectDocumentEvents();
    EXPECT_EQ(core_->DocumentSinks(nullptr), 0);
    // Assigning a handler takes effect at the next connection, once.
    client.DocSink().Set(&TXMLDocEventSink::Handlers::OnDocumentChanged, TEvent());
    EXPECT_EQ(core_->DocumentSinks(nullptr), 0);
    client.ConnectDocumentEvents();
    client.ConnectDocumentEvents();
    EXPECT_EQ(core_->DocumentSinks(nullptr), 1);
}

TEST_F(FakeCoreClient, ClosingTheDocumentUnadvisesItsSink) {
    TXMLObject client;
    client.DocSink().Set(&TXMLDocEventSink::Handlers::OnDocumentChanged, TEvent());
    client.CreateApplication();
    client.NewDocument();
    auto view = client.CreateView(HwndFromWidget(&host_));
    _com_ptr_t<_XMLVrnDocument> document(core_->LastDocument(), false);
    EXPECT_EQ(core_->DocumentSinks(document), 1);
    client.CloseDocument();
    EXPECT_EQ(core_->DocumentSinks(document), 0);
    EXPECT_TRUE(Recorded(core_, "Document.Close 2"));
}

TEST_F(FakeCoreClient, NavigatingUnadvisesThePreviousDocumentsSink) {
    TXMLObject client;
    client.DocSink().Set(&TXMLDocEventSink::Handlers::OnDocumentChanged, TEvent());
    client.CreateApplication();
    client.CreateHistory(HwndFromWidget(&host_));
    auto history = client.GetHistory();
    ASSERT_TRUE(history);
    VARIANT first = Text(u"/forms/first.fo");
    client.NavigateHistory(history, first);
    VariantClear(&first);
    _com_ptr_t<_XMLVrnDocument> shown(core_->LastDocument(), false);
    EXPECT_EQ(core_->DocumentSinks(shown), 1);
    VARIANT second = Text(u"/forms/second.fo");
    client.NavigateHistory(history, second);
    VariantClear(&second);
    EXPECT_EQ(core_->DocumentSinks(shown), 0);
    EXPECT_EQ(core_->DocumentSinks(nullptr), 1);
    EXPECT_TRUE(Recorded(core_, "History.Navigate \"/forms/second.fo\", false"));
    // Closing through the history lets go of the active document's sink as well.
    client.CloseDocument();
    EXPECT_EQ(core_->DocumentSinks(nullptr), 0);
}

// A handler runs while the core is still inside Open and calls back into the client
// (asking for the document and opening another one): the outer open ends with its own
// document, nothing is connected twice.
TEST_F(FakeCoreClient, HandlersReenterTheClientInsideOpen) {
    TXMLObject client;
    int entered = 0;
    HandleStyleRequests(client, [&]() -> VARIANT_BOOL {
        ++entered;
        client.GetDocument();
        if (entered == 1) {
            VARIANT inner = Text(u"/forms/inner.fo");
            EXPECT_TRUE(client.OpenDocument(inner));
            VariantClear(&inner);
        }
        return VARIANT_TRUE;
    });
    core_->During("Documents.Open", [this] { FireStyleRequest(); });
    VARIANT outer = Text(u"/forms/outer.fo");
    EXPECT_TRUE(client.OpenDocument(outer));
    VariantClear(&outer);
    EXPECT_EQ(entered, 2); // the inner open fired once more
    VARIANT name;
    VariantInit(&name);
    ASSERT_EQ(client.GetDocument()->get_FullName(&name), S_OK);
    EXPECT_EQ(std::u16string(name.bstrVal), u"/forms/outer.fo");
    VariantClear(&name);
    core_->During("Documents.Open", nullptr);
    auto view = client.CreateView(HwndFromWidget(&host_));
    EXPECT_EQ(core_->DocumentSinks(nullptr), 1);
}

// Inside CreateView the view does not exist yet: a handler resizing it finds none, and
// the sink is connected once the view is made.
TEST_F(FakeCoreClient, HandlersReenterTheClientInsideCreateView) {
    TXMLObject client;
    int entered = 0;
    HandleStyleRequests(client, [&]() -> VARIANT_BOOL {
        ++entered;
        client.ResizeView(50, 50);
        EXPECT_FALSE(client.GetView());
        return VARIANT_FALSE;
    });
    client.NewDocument();
    core_->During("Document.CreateView", [this] { FireStyleRequest(); });
    auto view = client.CreateView(HwndFromWidget(&host_));
    EXPECT_TRUE(view);
    EXPECT_EQ(entered, 1);
    EXPECT_FALSE(Recorded(core_, "View.Resize 0, 185, 50"));
    EXPECT_EQ(core_->DocumentSinks(nullptr), 1);
    client.ResizeView(50, 50);
    EXPECT_TRUE(Recorded(core_, "View.Resize 0, 185, 50"));
}

struct FailureCase {
    const char* name;
    const char* operation; // the core's operation that fails
    std::function<void(TXMLObject&)> action;
};
PRINT_CASE_BY_NAME(FailureCase)

class FailingCall : public FakeCoreClient, public ::testing::WithParamInterface<FailureCase> {};

// The client raises the core's failure with the core's own text; the client stays usable.
TEST_P(FailingCall, RaisesWithTheCoresText) {
    const FailureCase& c = GetParam();
    TXMLObject client;
    client.CreateApplication();
    client.NewDocument();
    auto view = client.CreateView(HwndFromWidget(&host_));
    core_->Fail(c.operation, E_ACCESSDENIED, u"The form is locked by its publisher");
    HRESULT raised = S_OK;
    QString text;
    try {
        c.action(client);
    } catch (const _com_error& error) {
        raised = error.Error();
        text = CoreErrorText(error);
    }
    EXPECT_EQ(raised, E_ACCESSDENIED);
    EXPECT_EQ(text, QStringLiteral("The form is locked by its publisher"));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FailingCall,
    ::testing::Values(
        FailureCase{"Undo", "Document.Undo", [](TXMLObject& c) { c.Undo(); }},
        FailureCase{"Redo", "Document.Redo", [](TXMLObject& c) { c.Redo(); }},
        FailureCase{"Print", "Document.PrintWithDialog", [](TXMLObject& c) { c.Print(); }},
        FailureCase{"SaveAs", "Document.SaveAs",
                    [](TXMLObject& c) {
                        VARIANT path = Text(u"/tmp/copy.fo");
                        try {
                            c.SaveDocumentAs(path);
                        } catch (...) {
                            VariantClear(&path);
                            throw;
                        }
                        VariantClear(&path);
                    }},
        FailureCase{"Open", "Documents.Open",
                    [](TXMLObject& c) {
                        VARIANT path = Text(u"/forms/other.fo");
                        try {
                            c.OpenDocument(path);
                        } catch (...) {
                            VariantClear(&path);
                            throw;
                        }
                        VariantClear(&path);
                    }},
        FailureCase{"ViewType", "Document.put_Option", [](TXMLObject& c) { c.SetViewType(2); }},
        FailureCase{"Zoom", "View.SetZoom", [](TXMLObject& c) { c.SetZoomPercent(150); }},
        FailureCase{"Resize", "View.Resize", [](TXMLObject& c) { c.ResizeView(300, 200); }},
        FailureCase{"Copy", "Mode.Copy", [](TXMLObject& c) { c.Copy(); }},
        FailureCase{"Mode", "View.get_Mode", [](TXMLObject& c) { c.Paste(); }},
        FailureCase{"History", "Application.CreateHistory",
                    [](TXMLObject& c) { c.CreateHistory(nullptr); }},
        FailureCase{"Path", "Document.put_FullName",
                    [](TXMLObject& c) { c.SetDocumentPath(QStringLiteral("/tmp/x.fo")); }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

std::vector<QString> boxes;
int RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    boxes.push_back(QString::fromUtf16(text));
    return IDOK;
}

class FakeCorePanel : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        boxes.clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        form_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        panel_ = new TXMLPanel(form_.get());
        panel_->SetInitialDocument(QStringLiteral("/forms/sample.fo"));
        layout->addWidget(panel_);
    }
    void TearDown() override {
        form_.reset();
        PlatformSetMessageBoxHook(previous_);
    }
    void ShowAt(int width, int height) {
        form_->resize(width, height);
        form_->show();
        Pump(250);
    }

    FakeCore* core_ = nullptr;
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
    std::unique_ptr<QWidget> form_;
    TXMLPanel* panel_ = nullptr;
};

// The panel sets the documents' label and view options before it opens its first
// document, makes the view in its own window and gives it the panel's size.
TEST_F(FakeCorePanel, OpensItsDocumentAfterSettingTheOptionsAndSizesTheView) {
    ShowAt(420, 310);
    ASSERT_TRUE(panel_->GetDocument());
    const auto calls = core_->Calls();
    auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto open = at("Documents.Open \"/forms/sample.fo\"");
    ASSERT_LT(open, static_cast<long>(calls.size()));
    EXPECT_LT(at("Documents.put_Option 1, 0, 1"), open);
    EXPECT_LT(at("Documents.put_Option 2, 1, 1"), open);
    EXPECT_GT(at("Document.CreateView window"), open);
    EXPECT_LT(at("View.Resize 0, 420, 310"), static_cast<long>(calls.size()));
    EXPECT_EQ(core_->DocumentSinks(nullptr), 1); // the panel's focus relay is a handler
    EXPECT_TRUE(boxes.empty());
}

// The core's view fills the panel: read back, the panel shows the view's grey frame, its
// white page and its dark ink.
TEST_F(FakeCorePanel, TheViewFillsThePanelAndItsPictureReadsBack) {
    ShowAt(400, 300);
    HWND view = GetWindow(panel_->Window(), GW_CHILD);
    ASSERT_TRUE(IsWindow(view));
    RECT r{};
    GetWindowRect(view, &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    int width = 0, height = 0;
    DWORD* pixels = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(view, &width, &height, &pixels));
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);
    auto at = [&](int x, int y) { return pixels[y * width + x] & 0xFFFFFF; };
    EXPECT_EQ(at(3, 3), 0x808080u);         // frame
    EXPECT_EQ(at(200, 150), 0xFFFFFFu);     // page
    EXPECT_EQ(at(10, 150), 0x000000u);      // the page's border
    EXPECT_EQ(at(200, 10 + 41), 0x000000u); // the rule under the caption
}

TEST_F(FakeCorePanel, ASmallPanelGivesTheViewItsSmallestSize) {
    form_->setMinimumSize(0, 0);
    panel_->setMinimumSize(0, 0);
    panel_->setMaximumSize(100, 20);
    ShowAt(100, 20);
    ASSERT_EQ(panel_->size(), QSize(100, 20));
    EXPECT_TRUE(Recorded(core_, "View.Resize 0, 185, 41"));
    RECT r{};
    GetWindowRect(GetWindow(panel_->Window(), GW_CHILD), &r);
    EXPECT_EQ(r.right - r.left, 185);
    EXPECT_EQ(r.bottom - r.top, 41);
}

// A core that fails every call once the panel exists: the person reads the core's text
// once, the panel stays without a document, and closing it raises nothing.
TEST_F(FakeCorePanel, ACoreFailingEveryCallGivesOneClearErrorAndNoCrash) {
    core_->Fail("*", E_FAIL, u"The core cannot work now");
    ShowAt(300, 200);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("The core cannot work now"));
    EXPECT_FALSE(panel_->GetDocument());
    form_.reset();
    EXPECT_EQ(boxes.size(), 1u);
}

// A core that cannot even be created: the client raises the core's text.
TEST(FakeCoreCreation, AFailingCreationRaisesTheCoresText) {
    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    core->Fail("*", E_OUTOFMEMORY, u"No room for the core");
    TXMLObject client;
    QString text;
    try {
        client.CreateApplication();
    } catch (const _com_error& error) {
        text = CoreErrorText(error);
    }
    EXPECT_EQ(text, QStringLiteral("No room for the core"));
    EXPECT_FALSE(client.GetApplication());
}

} // namespace

namespace {

// A panel its owner hides before the loop turns (a window started without a form) makes
// no document: the core is asked for none until the panel is shown.
TEST_F(FakeCorePanel, AHiddenPanelMakesItsFirstDocumentOnlyOnceShown) {
    panel_->SetInitialDocument(QString());
    panel_->hide();
    ShowAt(300, 200);
    EXPECT_FALSE(Recorded(core_, "Documents.Add -1"));
    EXPECT_FALSE(panel_->GetDocument());
    EXPECT_TRUE(boxes.empty());
    panel_->show();
    Pump(100);
    EXPECT_TRUE(Recorded(core_, "Documents.Add -1"));
    EXPECT_TRUE(panel_->GetDocument());
}

} // namespace

namespace {

// Turning the history on: the document goes, a history made in the panel's window gets
// the panel's label and view options (scope 0), and shows the initial document; its
// active document is the panel's document. Turning it off clears it and opens again.
TEST_F(FakeCorePanel, UsingTheHistoryMovesTheDocumentIntoIt) {
    ShowAt(300, 200);
    ASSERT_TRUE(panel_->GetDocument());
    core_->ClearCalls();
    panel_->SetUseHistory(true);
    ASSERT_TRUE(panel_->GetHistory());
    const std::vector<std::string> expected = {
        "Document.Close 2",
        "Application.CreateHistory window",
        "History.put_Option 1, 0, 0",
        "History.put_Option 2, 1, 0",
        "History.Navigate \"/forms/sample.fo\", false",
    };
    std::vector<std::string> made;
    for (const std::string& call : core_->Calls())
        if (call.rfind("Document.Close", 0) == 0 ||
            call.rfind("Application.CreateHistory", 0) == 0 ||
            call.rfind("History.put_Option", 0) == 0 || call.rfind("History.Navigate", 0) == 0)
            made.push_back(call);
    EXPECT_EQ(made, expected);
    _com_ptr_t<_XMLVrnDocument> shown(core_->LastDocument(), false);
    EXPECT_EQ(panel_->GetDocument().GetInterfacePtr(), shown.GetInterfacePtr());
    EXPECT_EQ(core_->DocumentSinks(shown), 1);
    panel_->SetUseHistory(false);
    EXPECT_FALSE(panel_->GetHistory());
    EXPECT_TRUE(Recorded(core_, "History.Clear 2"));
    EXPECT_TRUE(panel_->GetDocument());
}

} // namespace

namespace {

// A BSTR for an input, freed with the statement that takes it.
struct Bstr {
    explicit Bstr(const char16_t* text) : value(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(value); }
    operator BSTR() const { return value; }
    BSTR value;
};

std::u16string TextOf(BSTR text) {
    std::u16string out = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return out;
}

// What the later program parts read from the stand-in: the state a test scripts comes
// back from the operations that read it, and what the program writes reads back.
TEST_F(FakeCoreClient, AnswersFromTheScriptedState) {
    VARIANT value = Text(u"1.4");
    core_->SetValue("Document.FormParameter(requiredversion)", value);
    VariantClear(&value);
    value = IntVariant(3);
    core_->SetValue("Document.PageCount", value);
    core_->SetValue("Document.SignatureCount", value);
    value = IntVariant(4);
    core_->SetValue("Document.LastSendStatus", value);
    value = Text(u"http");
    core_->SetValue("Submit(send).Method", value);
    VariantClear(&value);
    value = Text(u"yes");
    core_->SetValue("Submit(send).Attribute(sign)", value);
    VariantClear(&value);
    TXMLObject client;
    client.CreateApplication();
    client.NewDocument();
    auto document = client.GetDocument();
    ASSERT_TRUE(document);
    BSTR text = nullptr;
    ASSERT_EQ(document->get_FormParameter(Bstr(u"requiredversion"), &text), S_OK);
    EXPECT_EQ(TextOf(text), u"1.4");
    ASSERT_EQ(document->get_FormParameter(Bstr(u"showhelp"), &text), S_OK);
    EXPECT_EQ(TextOf(text), u"");
    LONG number = 0;
    document->get_PageCount(&number);
    EXPECT_EQ(number, 3);
    document->get_SignatureCount(&number);
    EXPECT_EQ(number, 3);
    document->get_LastSendStatus(&number);
    EXPECT_EQ(number, 4);
    VARIANT key = Text(u"send");
    XMLVrnFormSubmit* submit = nullptr;
    ASSERT_EQ(document->GetSubmission(key, &submit), S_OK);
    VariantClear(&key);
    ASSERT_TRUE(submit);
    submit->get_Method(&text);
    EXPECT_EQ(TextOf(text), u"http");
    VARIANT sign;
    submit->GetAttribute(Bstr(u"sign"), &sign);
    EXPECT_EQ(std::u16string(sign.bstrVal), u"yes");
    VariantClear(&sign);
    submit->Release();
    key = Text(u"other");
    EXPECT_EQ(document->GetSubmission(key, &submit), S_OK);
    EXPECT_FALSE(submit);
    VariantClear(&key);
    // Written options read back, the document's before the application's.
    VARIANT zero = IntVariant(0);
    client.GetApplication()->put_Option(19, zero);
    VARIANT read;
    document->get_Option(19, &read);
    EXPECT_EQ(read.vt, VT_I4);
    EXPECT_EQ(read.lVal, 0);
    VariantClear(&read);
    // The operations the programs do not use are not there.
    EXPECT_EQ(document->Validate(), E_NOTIMPL);
}

} // namespace
