// The document panel with the real core in process (found through a seeded store): the
// first document, the view's size and picture, options, history, focus and keys.
#include "../corecall.h"
#include "../xmlpanel.h"
#include "corestore.h"
#include "eventloop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// A small form given as text: the panel opens it like a file.
const char* const kSmallForm =
    "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"><fo:layout-master-set>"
    "<fo:simple-page-master master-name=\"p\" page-width=\"100mm\" page-height=\"80mm\">"
    "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
    "<fo:page-sequence master-reference=\"p\"><fo:flow flow-name=\"xsl-region-body\">"
    "<fo:block>Small form</fo:block></fo:flow></fo:page-sequence></fo:root>";

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, so the
// calling test carries on. The client must already have its application, because without one
// OpenDocument answers false.
void OpenSmallForm(TXMLObject& client) {
    VARIANT form = TextVariant(QString::fromUtf8(kSmallForm));
    ASSERT_TRUE(client.OpenDocument(form));
    VariantClear(&form);
}

QString SampleForm() {
    return QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/market-stall-application.fo");
}

// The core's view window inside the panel's window.
HWND ViewWindow(TXMLPanel& panel) {
    // GW_CHILD gives the topmost child window, or null while the panel has none, so call this
    // after the panel has been shown.
    return GetWindow(panel.Window(), GW_CHILD);
}

// Each test gets a fresh form holding one panel that is not yet shown. Tests can therefore change
// the initial document or options first and then call ShowAt, which is what makes the panel open
// its document.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        // The core has to be registered before the panel needs it to open a document.
        RegisterCore(BuiltCore());
        form_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form_.get());
        // Without margins the panel takes the form's whole area, so the size given to ShowAt is
        // also the size expected of the view.
        layout->setContentsMargins(0, 0, 0, 0);
        panel_ = new TXMLPanel(form_.get());
        panel_->SetInitialDocument(QString::fromUtf8(kSmallForm));
        layout->addWidget(panel_);
        panel_->SetOnCreate([this](TXMLPanel* sender) {
            EXPECT_EQ(sender, panel_);
            ++created_;
        });
    }
    // The form is the panel's Qt parent and deletes it, so panel_ must not be used after this.
    void TearDown() override { form_.reset(); }

    void ShowAt(int width, int height) {
        form_->resize(width, height);
        form_->show();
        // The document is opened while events are being handled, so the loop has to run before a
        // test looks at the result.
        Pump(300);
    }

    std::unique_ptr<QWidget> form_;
    TXMLPanel* panel_ = nullptr;
    int created_ = 0;
};

TEST_F(Panel, OpensItsInitialDocumentAndRaisesOnCreateOnce) {
    EXPECT_FALSE(panel_->GetDocument());
    EXPECT_EQ(created_, 0); // the owner finishes building first
    ShowAt(400, 300);
    EXPECT_TRUE(panel_->GetDocument());
    EXPECT_TRUE(panel_->GetView());
    EXPECT_EQ(created_, 1);
    // More events are handled to show that OnCreate is not raised a second time.
    Pump(100);
    EXPECT_EQ(created_, 1);
}

TEST_F(Panel, TheViewFillsThePanelAndShowsTheForm) {
    // Replaces the short text set by the fixture; this works because the panel has not been shown
    // yet.
    panel_->SetInitialDocument(SampleForm());
    ShowAt(500, 400);
    ASSERT_TRUE(panel_->GetDocument());
    HWND view = ViewWindow(*panel_);
    ASSERT_TRUE(IsWindow(view));
    RECT r{};
    GetWindowRect(view, &r);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 400);
    Pump(300);
    // The page is painted by the largest window of the view's frame.
    HWND page = nullptr;
    long largest = 0;
    // Walks the window tree with a stack: take a window, measure it, then push its children. The
    // view itself is left out of the comparison because, as the outermost window, it would
    // otherwise win. On equal areas the window met first stays.
    std::vector<HWND> pending{view};
    while (!pending.empty()) {
        HWND h = pending.back();
        pending.pop_back();
        RECT c{};
        GetWindowRect(h, &c);
        const long area = long(c.right - c.left) * (c.bottom - c.top);
        if (h != view && area > largest) {
            largest = area;
            page = h;
        }
        for (HWND child = GetWindow(h, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            pending.push_back(child);
    }
    ASSERT_TRUE(page);
    int width = 0, height = 0;
    DWORD* pixels = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(page, &width, &height, &pixels));
    // The view measures 500 by 400, or 200000 pixels; the page window must cover more than 120000
    // of them, which leaves room for the frame around it.
    EXPECT_GT(width * height, 400 * 300);
    std::set<DWORD> colours;
    int dark = 0;
    for (int i = 0; i < width * height; ++i) {
        // Drops the top byte, so that pixels differing only there count as one colour.
        const DWORD rgb = pixels[i] & 0xFFFFFF;
        colours.insert(rgb);
        // The sum of the three channels runs from 0 to 765. A grey of 60 gives 180 and counts as
        // dark, while a grey of 70 gives 210 and does not.
        const int sum = (rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF);
        dark += sum < 200;
    }
    // A page with text on it: many shades, and dark ink.
    EXPECT_GT(colours.size(), 8u);
    EXPECT_GT(dark, 500);
}

TEST_F(Panel, ASmallPanelGivesTheViewItsSmallestSize) {
    // The minimum sizes are lifted so that the form can shrink this far, and the maximum keeps the
    // panel at 100 by 20 even if the form's window ends up larger.
    form_->setMinimumSize(0, 0);
    panel_->setMinimumSize(0, 0);
    panel_->setMaximumSize(100, 20);
    ShowAt(100, 20);
    // Makes sure the panel really is that small; otherwise the sizes below would say nothing about
    // the lower limit. The view then stays at 185 by 41 and is larger than the panel holding it.
    ASSERT_EQ(panel_->size(), QSize(100, 20));
    RECT r{};
    GetWindowRect(ViewWindow(*panel_), &r);
    EXPECT_EQ(r.right - r.left, 185);
    EXPECT_EQ(r.bottom - r.top, 41);
}

TEST_F(Panel, AnswersTheKeysItWantsAndLetsTabGoUnlessItWantsTab) {
    auto* after = new QLineEdit(form_.get());
    form_->layout()->addWidget(after);
    ShowAt(400, 300);
    // 129 is DLGC_WANTCHARS (128) plus DLGC_WANTARROWS (1). Wanting Tab adds DLGC_WANTTAB (2),
    // which gives the 131 expected further down.
    EXPECT_EQ(SendMessageW(panel_->Window(), WM_GETDLGCODE, 0, 0), 129);
    panel_->SetFocus();
    Pump(50);
    // Focus may rest on the panel or on a widget inside it, so the key is sent to whichever one
    // has it.
    QWidget* inside = QApplication::focusWidget();
    ASSERT_TRUE(inside == panel_ || panel_->isAncestorOf(inside));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(inside, &tab);
    EXPECT_EQ(QApplication::focusWidget(), after);

    panel_->SetWantTab(true);
    EXPECT_EQ(SendMessageW(panel_->Window(), WM_GETDLGCODE, 0, 0), 131);
    // The first Tab moved focus to the line edit, so it has to be brought back before the second
    // try.
    panel_->SetFocus();
    Pump(50);
    inside = QApplication::focusWidget();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(inside, &again);
    Pump(50);
    EXPECT_NE(QApplication::focusWidget(), after);
}

TEST_F(Panel, ContextMenuOpensAtTheTopLeftCorner) {
    ShowAt(400, 300);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    panel_->SetPopupMenu(&menu);
    // The click lies at (150, 120), yet the menu is expected at the panel's origin: the mouse
    // position does not decide where it opens.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(150, 120),
                            panel_->mapToGlobal(QPoint(150, 120)));
    QApplication::sendEvent(panel_, &event);
    // The menu is still open when sendEvent returns, so showing it must not block until a choice
    // is made.
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), panel_->mapToGlobal(QPoint(0, 0)));
    menu.hide();
}

TEST_F(Panel, UpdateDialogRelayAnswersTrueOnceTheHandlerIsCleared) {
    // The handler answers false so that its reply can be told apart from the true that the relay
    // gives without a handler.
    panel_->SetOnUpdateDialog([](TEventSender*, int) -> VARIANT_BOOL { return VARIANT_FALSE; });
    const TDocIntEvent& relay =
        panel_->Client().DocSink().Get(&TXMLDocEventSink::Handlers::OnUpdateDialog);
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay(nullptr, 1), VARIANT_FALSE);
    panel_->SetOnUpdateDialog(nullptr);
    // Clearing the panel's handler must leave the relay itself in place, since it is what supplies
    // the default answer.
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay(nullptr, 1), VARIANT_TRUE);
}

TEST_F(Panel, TheDocumentSinkIsConnectedOnceAViewExists) {
    ShowAt(300, 200);
    // The panel's focus relay is a handler: the sink listens to the document.
    EXPECT_TRUE(panel_->Client().DocSink().Connected());
}

TEST(Client, WithoutDocumentHandlersTheDocumentSinkStaysUnconnected) {
    RegisterCore(BuiltCore());
    QWidget host;
    host.resize(300, 200);
    host.show();
    TXMLObject client;
    // Connects the application sink at once, whereas the document sink waits until there is a
    // handler to serve.
    client.CreateApplication();
    EXPECT_TRUE(client.AppSink().Connected());
    OpenSmallForm(client);
    auto view = client.CreateView(HwndFromWidget(&host));
    EXPECT_TRUE(view);
    EXPECT_FALSE(client.DocSink().Connected());
    // A default-constructed event is enough to count as a handler. Setting it does not connect the
    // sink by itself here; ConnectDocumentEvents is called for that, and CloseDocument ends the
    // connection again.
    client.DocSink().Set(&TXMLDocEventSink::Handlers::OnDocumentChanged, TEvent());
    client.ConnectDocumentEvents();
    EXPECT_TRUE(client.DocSink().Connected());
    client.CloseDocument();
    EXPECT_FALSE(client.DocSink().Connected());
}

TEST(Client, NotAWindowMakesNoView) {
    RegisterCore(BuiltCore());
    TXMLObject client;
    client.CreateApplication();
    // With application and document in place, the window handle is the one thing wrong. The
    // refused handle must not be kept as the parent window either.
    OpenSmallForm(client);
    EXPECT_FALSE(client.CreateView(reinterpret_cast<HWND>(0x7777)));
    EXPECT_EQ(client.ParentWindow(), nullptr);
}

// A plain function serves as the hook and cannot capture anything, so the count lives outside the
// test and is reset at its start. Answering IDOK at once keeps a real box from halting the run.
int coreBoxes = 0;
int CountBox(HWND, LPCWSTR, LPCWSTR, UINT) {
    ++coreBoxes;
    return IDOK;
}

// The core tells the person itself; the client keeps the document it had.
TEST(Client, OpeningAMissingFileKeepsTheDocument) {
    RegisterCore(BuiltCore());
    coreBoxes = 0;
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(CountBox);
    TXMLObject client;
    client.CreateApplication();
    OpenSmallForm(client);
    // Holding this reference keeps the old document alive, so an equal pointer below really means
    // the same object and not a reused address.
    auto before = client.GetDocument();
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // The variant owns this string, and VariantClear frees it after the try block, whether the
    // call returned or threw.
    source.bstrVal = SysAllocString(u"/no/such/folder/form.fo");
    bool opened = true;
    // The refusal may come as a false result or as a _com_error with a failure code; both are
    // accepted, and at most one message box.
    try {
        opened = client.OpenDocument(source);
    } catch (const _com_error& error) {
        opened = false;
        EXPECT_TRUE(FAILED(error.Error()));
    }
    VariantClear(&source);
    EXPECT_FALSE(opened);
    EXPECT_EQ(client.GetDocument().GetInterfacePtr(), before.GetInterfacePtr());
    EXPECT_LE(coreBoxes, 1);
    // The hook applies to the whole process, so the earlier one is put back for the tests that
    // follow.
    PlatformSetMessageBoxHook(previous);
}

} // namespace

namespace {

// Label types set before any document exists go to the documents collection, which the
// opened document inherits.
TEST_F(Panel, LabelTypeSetEarlyReadsBackOnceADocumentIsOpen) {
    EXPECT_FALSE(panel_->GetDocument());
    panel_->SetLabelType(ltSmall);
    EXPECT_EQ(panel_->LabelType(), ltSmall);
    ShowAt(300, 200);
    ASSERT_TRUE(panel_->GetDocument());
    EXPECT_EQ(panel_->LabelType(), ltSmall);
    // With the document now open, each change must read back at once, without more events being
    // handled.
    panel_->SetLabelType(ltNormal);
    EXPECT_EQ(panel_->LabelType(), ltNormal);
    panel_->SetLabelType(ltNone);
    EXPECT_EQ(panel_->LabelType(), ltNone);
}

// With a history the panel's document is the history's active one: turning it on makes a
// history that carries the panel's label type, with a new document in it; the same value
// again changes nothing; turning it off releases the history and makes a plain document.
TEST_F(Panel, UseHistoryChangesOnlyWhenItDiffers) {
    ShowAt(300, 200);
    auto first = panel_->GetDocument();
    ASSERT_TRUE(first);
    // History is off to begin with, so this repeats the current value and must keep the very same
    // document.
    panel_->SetUseHistory(false);
    EXPECT_EQ(panel_->GetDocument().GetInterfacePtr(), first.GetInterfacePtr());
    EXPECT_FALSE(panel_->GetHistory());

    // Set before the switch, so that the new document can show below that the label type was
    // carried over.
    panel_->SetLabelType(ltSmall);
    panel_->SetUseHistory(true);
    auto history = panel_->GetHistory();
    ASSERT_TRUE(history);
    auto inHistory = panel_->GetDocument();
    ASSERT_TRUE(inHistory);
    // The local variable first still holds the old document, so a different pointer proves that a
    // new one was made.
    EXPECT_NE(inHistory.GetInterfacePtr(), first.GetInterfacePtr());
    EXPECT_EQ(panel_->LabelType(), ltSmall);

    panel_->SetUseHistory(true);
    EXPECT_EQ(panel_->GetHistory().GetInterfacePtr(), history.GetInterfacePtr());
    EXPECT_EQ(panel_->GetDocument().GetInterfacePtr(), inHistory.GetInterfacePtr());

    panel_->SetUseHistory(false);
    EXPECT_FALSE(panel_->GetHistory());
    auto plain = panel_->GetDocument();
    ASSERT_TRUE(plain);
    EXPECT_NE(plain.GetInterfacePtr(), inHistory.GetInterfacePtr());
}

} // namespace

namespace {

// Without the objects they need, the client's operations do nothing and answer their
// defaults.
TEST(Client, WithoutApplicationOrDocumentNothingHappens) {
    // CreateApplication is left out on purpose, so each call below meets a client that has neither
    // application, document nor view.
    TXMLObject client;
    client.NewDocument();
    EXPECT_FALSE(client.GetDocument());
    VARIANT source = TextVariant(QString::fromUtf8(kSmallForm));
    EXPECT_FALSE(client.OpenDocument(source));
    client.SaveDocumentAs(source);
    VariantClear(&source);
    client.Print();
    client.Undo();
    client.Redo();
    client.Cut();
    client.Copy();
    client.Paste();
    // These values differ from the defaults read below, which shows that they were dropped and not
    // stored: type 2 reads as 1, zoom kind 1 as 3, and 150 percent as 100.
    client.SetViewType(2);
    client.SetZoomMode(1);
    client.SetZoomPercent(150);
    client.ResizeView(10, 10);
    client.SetDocumentPath(QStringLiteral("/tmp/x.fo"));
    client.CloseDocument();
    client.ReleaseHistory();
    EXPECT_EQ(client.GetViewType(), 1);
    EXPECT_EQ(client.GetZoomMode(), 3);
    EXPECT_EQ(client.GetZoomPercent(), 100);
    EXPECT_FALSE(client.GetView());
    EXPECT_FALSE(client.GetMode());
}

struct ViewTypeCase {
    int set;
    int read;
};

// View types the core knows pass; any other reads as pages (1).
TEST(Client, ViewTypesOutsideTheKnownOnesBecomePages) {
    RegisterCore(BuiltCore());
    TXMLObject client;
    client.CreateApplication();
    OpenSmallForm(client);
    // Types 0, 2, 5 and 1 read back as set, while 6 and -1, on either side of them, both read as
    // 1.
    for (ViewTypeCase c : {ViewTypeCase{0, 0}, ViewTypeCase{2, 2}, ViewTypeCase{5, 5},
                           ViewTypeCase{1, 1}, ViewTypeCase{6, 1}, ViewTypeCase{-1, 1}}) {
        client.SetViewType(c.set);
        EXPECT_EQ(client.GetViewType(), c.read) << "set " << c.set;
    }
}

TEST(Client, ZoomKindsAndPercentages) {
    RegisterCore(BuiltCore());
    QWidget host;
    host.resize(400, 300);
    host.show();
    TXMLObject client;
    client.CreateApplication();
    // The order matters: the application opens the document, and the view is made for that
    // document before its zoom is set.
    OpenSmallForm(client);
    // The view lives while someone holds it (the panel does).
    auto view = client.CreateView(HwndFromWidget(&host));
    ASSERT_TRUE(view);
    client.SetZoomMode(1);
    EXPECT_EQ(client.GetZoomMode(), 1);
    // Setting a percentage replaces the zoom kind chosen before: kind 1 now reads as 3.
    client.SetZoomPercent(150);
    EXPECT_EQ(client.GetZoomPercent(), 150);
    EXPECT_EQ(client.GetZoomMode(), 3); // a percentage reads as "other"
    client.SetZoomMode(4);              // only kinds 0 to 2 are set this way
    // The refused kind 4 leaves both the reported kind and the 150 percent as they were.
    EXPECT_EQ(client.GetZoomMode(), 3);
    EXPECT_EQ(client.GetZoomPercent(), 150);
}

} // namespace
