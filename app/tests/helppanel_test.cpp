// The form's help beside the form over the stand-in core: what the help view shows, the
// "showhelp" parameter, anchors, the help view's events, printing the help, and the
// Help menu's manual, support and update commands.
#include "../helpfile.h"
#include "../helppanel.h"
#include "../xmlpanel.h"
#include "bycasename.h"
#include "corestore.h"
#include "eventloop.h"
#include "fakescript.h"
#include "platform/testing/case_name.h"
#include "recordedboxes.h"
#include "uistrings.h"

#include "../corecheck.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char16_t kFormHelp[] = u"<help><h1>Help</h1><p id='fee'>Fee</p><p id='name'>Name</p></help>";

// The form view and the help panel with its help view, side by side, on the stand-in core.
class FormHelp : public ::testing::Test {
protected:
    // Builds the widgets first and TFieldHelp last, since it is given references to both panels.
    // The closing Pump() and ClearCalls() keep the calls made while the form appears out of the
    // test's log.
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        ResetStringSetState();
        RecordedBoxes().clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        form_ = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(form_.get());
        xmlPanel_ = new TXMLPanel(form_.get());
        xmlPanel_->SetInitialDocument(QStringLiteral("/forms/sample.fo"));
        layout->addWidget(xmlPanel_);
        panelHelp_ = new QWidget(form_.get());
        auto* helpLayout = new QVBoxLayout(panelHelp_);
        helpXml_ = new TXMLPanel(panelHelp_);
        helpLayout->addWidget(helpXml_);
        layout->addWidget(panelHelp_);
        // The panel starts hidden, so a test that finds it visible knows that the help code opened
        // it, unless it called ShowHelpPanel().
        panelHelp_->hide();
        TFieldHelpHost host;
        // Reads the member at each call, so a test can change isForm_ after the help object has
        // been built.
        host.isForm = [this] { return isForm_; };
        host.extractLinkTargetId = [](const QString& link) {
            const qsizetype at = link.indexOf(QStringLiteral("//*"));
            return at < 0 ? QString() : link.mid(at + 11, link.size() - at - 13);
        };
        host.linkToolTip = [](const QString& link, QString& newValue) {
            newValue = QStringLiteral("tip:") + link;
            return false;
        };
        // Only counts the request; no link is opened, and the address stays in pendingLink_ for
        // the test to compare.
        host.postOpenLink = [this] { ++posted_; };
        host.pendingLink = &pendingLink_;
        help_ = std::make_unique<TFieldHelp>(*xmlPanel_, *helpXml_, *panelHelp_, host);
        form_->resize(600, 300);
        form_->show();
        Pump(250);
        core_->ClearCalls();
    }
    void TearDown() override {
        // The help object goes before the form, because it was given panels that the form owns and
        // a pointer to pendingLink_.
        help_.reset();
        form_.reset();
        // Undoes the kind source that one test sets, so that later tests do not see its answer.
        SetDocumentKindSource(nullptr);
        PlatformSetMessageBoxHook(previous_);
        ResetStringSetState();
        core_->Reset();
    }

    // Shows the widget directly instead of through the help object, then drops the calls this
    // caused.
    void ShowHelpPanel() {
        panelHelp_->show();
        Pump(200);
        core_->ClearCalls();
    }
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        // rfind() with position 0 can match only at the start of the call, so a prefix further
        // inside an argument does not count.
        for (const std::string& call : core_->Calls())
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
    // A failed open is logged too, followed by its fallback, so the last one is what the view
    // ended up with. Empty means that nothing was opened since the log was cleared.
    std::string LastOpen() const {
        const auto opens = CallsStartingWith("Documents.Open ");
        return opens.empty() ? std::string() : opens.back();
    }
    // Builds the log entry of an open in the core's own form, so tests can compare the whole
    // entry, argument included.
    static std::string Quoted(const QString& text) {
        return "Documents.Open \"" + text.toStdString() + "\"";
    }
    static QString NoHelp() {
        return HelpStyleInstruction() + GetLangString(QStringLiteral("No help assigned"));
    }
    // Only the first open of the help fails (later ones, the fallbacks, succeed).
    void FailFirstOpen() {
        core_->Fail("Documents.Open", E_FAIL, u"cannot load");
        // Runs at each open. At the first, opens_ becomes 1 and the failure stays; at the second
        // it becomes 2 and S_OK replaces the failure. The counter is not set back, so this helper
        // works once per test.
        core_->During("Documents.Open", [this] {
            if (++opens_ > 1) core_->Fail("Documents.Open", S_OK, u"");
        });
    }

    FakeCore* core_ = nullptr;
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
    std::unique_ptr<QWidget> form_;
    // The raw widget pointers are owned by form_ through their Qt parents and must not be deleted
    // here.
    TXMLPanel* xmlPanel_ = nullptr;
    QWidget* panelHelp_ = nullptr;
    TXMLPanel* helpXml_ = nullptr;
    std::unique_ptr<TFieldHelp> help_;
    bool isForm_ = true;
    int posted_ = 0;
    int opens_ = 0;
    // Declared after help_, so it would be destroyed first; TearDown() resets help_ earlier, while
    // the pointer handed to it is still valid.
    QString pendingLink_;
};

struct LoadCase {
    const char* name;
    bool isForm;
    const char16_t* url;
    const char16_t* text;
    bool urlFails;
    // Expected HelpState() after loading. States above zero mean that a help was found, which the
    // end of the test relies on.
    int state;
    const char* shown; // "text", "plain text", "url", "none"
};
PRINT_CASE_BY_NAME(LoadCase)

class HelpLoading : public FormHelp, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HelpLoading, ShowsTheBestHelpTheFormHas) {
    const LoadCase& c = GetParam();
    isForm_ = c.isForm;
    ScriptText(core_, "Document.HelpUrl", c.url);
    ScriptText(core_, "Document.HelpText", c.text);
    // The address is tried before the text, so the first open is the one that has to fail.
    if (c.urlFails) FailFirstOpen();
    help_->RefreshHelpAfterOpen();
    EXPECT_EQ(help_->HelpState(), c.state);
    const QString text = QString::fromStdU16String(c.text);
    const std::string shown = c.shown;
    // A help text normally gets the help style instruction put in front. The text used after a
    // failed address is opened exactly as the form gave it, hence the separate "plain text". Any
    // other word, such as "none", expects the page saying that no help is assigned.
    const std::string expected = shown == "text"         ? Quoted(HelpStyleInstruction() + text)
                                 : shown == "plain text" ? Quoted(text)
                                 : shown == "url"        ? Quoted(QString::fromStdU16String(c.url))
                                                         : Quoted(NoHelp());
    EXPECT_EQ(LastOpen(), expected);
    // A help that was found is not loaded again until the next open.
    core_->ClearCalls();
    help_->LoadFieldHelp();
    // Compares two conditions: with a help found there must be no new open, and without one
    // LoadFieldHelp() must open something again.
    EXPECT_EQ(LastOpen().empty(), c.state > 0);
}

// HelpUrl also scripts a text, which shows that the address wins. NotAForm has a text as well, yet
// gets the no-help page because isForm answers false.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpLoading,
    ::testing::Values(LoadCase{"HelpText", true, u"", kFormHelp, false, kHelpText, "text"},
                      LoadCase{"HelpUrl", true, u"http://127.0.0.1:9/help.xml", kFormHelp, false,
                               kHelpUrl, "url"},
                      LoadCase{"FailingUrlFallsBackToTheText", true, u"http://127.0.0.1:9/help.xml",
                               kFormHelp, true, kHelpText, "plain text"},
                      LoadCase{"FailingUrlWithoutTextGivesNoHelp", true,
                               u"http://127.0.0.1:9/help.xml", u"", true, kHelpNone, "none"},
                      LoadCase{"FormWithoutHelp", true, u"", u"", false, kHelpNone, "none"},
                      LoadCase{"NotAForm", false, u"", kFormHelp, false, kHelpNone, "none"}),
    ByCaseName());

// The address has over 100000 characters. With an empty help text nothing is left to fall back to,
// so the state is kHelpNone and the no-help page is the last open. The long address itself is not
// compared.
TEST_F(FormHelp, AVeryLongHelpUrlIsHandedOnAndItsFailureFallsBack) {
    const std::u16string url = u"http://127.0.0.1:9/" + std::u16string(100000, u'a');
    ScriptText(core_, "Document.HelpUrl", url.c_str());
    ScriptText(core_, "Document.HelpText", u"");
    FailFirstOpen();
    help_->RefreshHelpAfterOpen();
    EXPECT_EQ(help_->HelpState(), kHelpNone);
    EXPECT_EQ(LastOpen(), Quoted(NoHelp()));
}

struct ShowHelpCase {
    const char* name;
    // The core's answer for the form parameter; an empty string stands for a missing one.
    const char16_t* parameter;
    bool visible;
};
PRINT_CASE_BY_NAME(ShowHelpCase)

class ShowHelpParameter : public FormHelp, public ::testing::WithParamInterface<ShowHelpCase> {};

// Each case has a help text and starts with a hidden panel, so only the parameter decides. Zero
// and empty leave the panel closed, while a word such as yes opens it just as 1 does.
TEST_P(ShowHelpParameter, DecidesWhetherTheHelpPanelOpens) {
    ScriptText(core_, "Document.HelpText", kFormHelp);
    ScriptText(core_, "Document.FormParameter(showhelp)", GetParam().parameter);
    help_->RefreshHelpAfterOpen();
    EXPECT_EQ(help_->HelpPanelVisible(), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(Values, ShowHelpParameter,
                         ::testing::Values(ShowHelpCase{"Zero", u"0", false},
                                           ShowHelpCase{"One", u"1", true},
                                           ShowHelpCase{"Missing", u"", false},
                                           ShowHelpCase{"Yes", u"yes", true}),
                         ByCaseName());

// No help is scripted in either half, so isForm_ alone makes the difference. The panel has to be
// shown again in between because the first half hides it.
TEST_F(FormHelp, ADocumentThatIsNoFormAndHasNoHelpHidesThePanelLeftOpen) {
    ShowHelpPanel();
    isForm_ = false;
    help_->RefreshHelpAfterOpen();
    EXPECT_FALSE(help_->HelpPanelVisible());
    // A form without help keeps it open.
    ShowHelpPanel();
    isForm_ = true;
    help_->RefreshHelpAfterOpen();
    EXPECT_TRUE(help_->HelpPanelVisible());
}

TEST_F(FormHelp, AnchorsJumpOnlyWhenTheyChangeButAlwaysOnTheFieldHelpCommand) {
    ScriptText(core_, "Document.HelpText", kFormHelp);
    // Loads the help before the panel is shown; ShowHelpPanel() then clears the log, so the jumps
    // counted below come from the five calls that follow.
    help_->RefreshHelpAfterOpen();
    ShowHelpPanel();
    ScriptText(core_, "Mode.SelectionProperty(100)", u"fee");
    help_->HelpContext();
    help_->HelpContext();   // Shift+F1 twice on the same field
    help_->ShowFieldHelp(); // the caret stays in the field
    help_->ShowFieldHelp();
    ScriptText(core_, "Mode.SelectionProperty(100)", u"name");
    help_->ShowFieldHelp(); // the caret moved to another field
    // Five calls give three jumps. Both HelpContext() calls jump to fee, the two ShowFieldHelp()
    // calls find fee already shown and do nothing, and the last one jumps because the anchor is
    // now name.
    EXPECT_EQ(CallsStartingWith("Mode.JumpToTarget"),
              (std::vector<std::string>{"Mode.JumpToTarget \"fee\"", "Mode.JumpToTarget \"fee\"",
                                        "Mode.JumpToTarget \"name\""}));
    EXPECT_EQ(help_->LastHelpAnchor(), QStringLiteral("name"));
    // A field without an anchor leaves the help where it is.
    ScriptText(core_, "Mode.SelectionProperty(100)", u"");
    // Without this the three earlier jumps would still be in the log and the check for none would
    // fail.
    core_->ClearCalls();
    help_->HelpContext();
    EXPECT_TRUE(CallsStartingWith("Mode.JumpToTarget").empty());
    EXPECT_TRUE(help_->HelpPanelVisible());
}

// The field does have an anchor, but no help is scripted, so there is no target to jump to. The
// panel opens all the same.
TEST_F(FormHelp, WithoutHelpTheFieldHelpShowsThePanelButDoesNotJump) {
    ScriptText(core_, "Mode.SelectionProperty(100)", u"fee");
    help_->HelpContext();
    EXPECT_EQ(help_->HelpState(), kHelpNone);
    EXPECT_TRUE(help_->HelpPanelVisible());
    EXPECT_TRUE(CallsStartingWith("Mode.JumpToTarget").empty());
}

TEST_F(FormHelp, AltTwoTogglesTheHelpPanel) {
    help_->ViewFormFormHelp();
    EXPECT_TRUE(help_->HelpPanelVisible());
    help_->ViewFormFormHelp();
    EXPECT_FALSE(help_->HelpPanelVisible());
}

TEST_F(FormHelp, TheOpenedHelpIsReadOnlyWithoutFormFillingAndTakesTheHelpStyle) {
    ScriptText(core_, "Document.CssPath", u"internal");
    EXPECT_EQ(help_->HelpXMLDocumentOpen(), VARIANT_TRUE);
    // A copy of the log, so the iterators that the lambda returns and calls.end() belong to the
    // same vector and stay valid when the core's log is cleared.
    const auto calls = core_->Calls();
    const auto at = [&calls](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_NE(at("Document.put_FormFillMode false"), calls.end());
    EXPECT_NE(at("Document.put_ReadOnly true"), calls.end());
    // Must stop the test on failure, because the next line dereferences the iterator.
    ASSERT_NE(at("Document.put_CssText"), calls.end());
    EXPECT_NE(at("Document.put_CssText")->find("font-family"), std::string::npos);

    // A style sheet of its own, or a document that is no plain XML, keeps its style.
    ScriptText(core_, "Document.CssPath", u"own.css");
    core_->ClearCalls();
    help_->HelpXMLDocumentOpen();
    EXPECT_TRUE(CallsStartingWith("Document.put_CssText").empty());
    ScriptText(core_, "Document.CssPath", u"");
    // Makes the document report a kind other than plain XML. With that, even an empty style path
    // must not bring in the help style.
    SetDocumentKindSource([](_XMLVrnDocument*) { return 2; });
    help_->HelpXMLDocumentOpen();
    EXPECT_TRUE(CallsStartingWith("Document.put_CssText").empty());
}

// The answer and the style go together: for internal the handler sets the style text itself, once,
// and answers VARIANT_FALSE. For another name it sets nothing and answers VARIANT_TRUE. The
// document reference is given back with Release() at the end.
TEST_F(FormHelp, TheInternalStyleSheetIsAnsweredWithTheHelpStyle) {
    _XMLVrnDocument* document = core_->LastDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(help_->HelpXMLLoadStyleRequest(document, QStringLiteral("style.css")), VARIANT_TRUE);
    EXPECT_TRUE(CallsStartingWith("Document.put_CssText").empty());
    EXPECT_EQ(help_->HelpXMLLoadStyleRequest(document, QStringLiteral("internal")), VARIANT_FALSE);
    EXPECT_EQ(CallsStartingWith("Document.put_CssText").size(), 1u);
    document->Release();
}

struct ClickCase {
    const char* name;
    // Kind 2 is a link; the row with kind 1 shows that other places in the help are left alone.
    int kind;
    const char* link;
    VARIANT_BOOL answer;
    const char* jump; // the id jumped to, "" for none
    // Number of requests after two clicks, not after one.
    int posted;
};
PRINT_CASE_BY_NAME(ClickCase)

class HelpClicks : public FormHelp, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(HelpClicks, JumpInsideTheHelpOrOpenTheLinkOnce) {
    ShowHelpPanel();
    const ClickCase& c = GetParam();
    const QString link = QString::fromUtf8(c.link);
    EXPECT_EQ(help_->HelpXMLMouseLBDown(c.kind, link), c.answer);
    // Nothing empties pendingLink_ between the clicks, so the second click on an outside link
    // gives the same answer but must not post again: posted_ stays 1.
    EXPECT_EQ(help_->HelpXMLMouseLBDown(c.kind, link), c.answer); // a second click
    const auto jumps = CallsStartingWith("Mode.JumpToTarget");
    if (std::string(c.jump).empty()) {
        EXPECT_TRUE(jumps.empty());
    } else {
        // Guards front(), which is undefined on an empty vector. How often an inside link jumps is
        // left open; only the first target is compared.
        ASSERT_FALSE(jumps.empty());
        EXPECT_EQ(jumps.front(), "Mode.JumpToTarget \"" + std::string(c.jump) + "\"");
    }
    EXPECT_EQ(posted_, c.posted);
    if (c.posted > 0) {
        EXPECT_EQ(pendingLink_, link);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, HelpClicks,
                         ::testing::Values(ClickCase{"NotALink", 1, "/help/p", VARIANT_TRUE, "", 0},
                                           ClickCase{"InternalLink", 2, "//*[@id = 'fee']",
                                                     VARIANT_FALSE, "fee", 0},
                                           ClickCase{"OtherLink", 2, "http://example.org/more.html",
                                                     VARIANT_FALSE, "", 1}),
                         ByCaseName());

// Both kinds answer VARIANT_FALSE, so only the text tells them apart. It is cleared in between, or
// the first tip would still be there at the last check.
TEST_F(FormHelp, LinksGetTheirToolTipsOtherKindsNone) {
    QString value;
    EXPECT_EQ(help_->HelpXMLNeedToolTipText(2, QStringLiteral("x.html"), value), VARIANT_FALSE);
    EXPECT_EQ(value, QStringLiteral("tip:x.html"));
    value.clear();
    EXPECT_EQ(help_->HelpXMLNeedToolTipText(1, QStringLiteral("x.html"), value), VARIANT_FALSE);
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(FormHelp, PrintingTheHelpShowsPageSetupBeforePrintingACopy) {
    ScriptText(core_, "Document.HelpText", kFormHelp);
    help_->RefreshHelpAfterOpen();
    // Kept to show that printing works on a document of its own and does not replace the one in
    // the help view.
    auto before = helpXml_->GetDocument();
    ScriptText(core_, "Document.XslFoXml", u"<fo:root/>");
    // Loading the help logs calls as well; they must not mix with the steps of printing.
    core_->ClearCalls();
    help_->HelpFilePrint();
    // Gathers the names of the interesting calls in the order they were logged, without arguments
    // and skipping the rest. No name here is the start of another, so a call adds at most one
    // entry, and a repeated or misplaced step makes the comparison fail.
    std::vector<std::string> steps;
    for (const std::string& call : core_->Calls())
        for (const char* step : {"Documents.Add", "Document.Load", "Document.put_CssText",
                                 "Document.PageSetup", "Document.PrintWithDialog"})
            if (call.rfind(step, 0) == 0) steps.push_back(step);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Documents.Add", "Document.Load", "Document.put_CssText",
                                        "Document.PageSetup", "Document.PrintWithDialog"}));
    EXPECT_EQ(helpXml_->GetDocument(), before); // the help view keeps its document
}

// An anchor and a help text are both scripted, but only the opening of the panel is checked here,
// not a jump.
TEST_F(FormHelp, TheFieldPanelsHelpLabelNeedsAModeObject) {
    ScriptText(core_, "Document.HelpText", kFormHelp);
    ScriptText(core_, "Mode.SelectionProperty(100)", u"fee");
    help_->LabelHelpClick();
    EXPECT_TRUE(help_->HelpPanelVisible());
}

// The manual, support and update commands.
class HelpMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        RecordedBoxes().clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        window_ = std::make_unique<QWidget>();
        edit_ = new QLineEdit(window_.get());
        window_->show();
        Pump(50);
    }
    // The help window does not belong to window_ in these tests' eyes, so it is closed explicitly;
    // a later test expects to find none. Removing the update check matters because a test's check
    // refers to its local variables.
    void TearDown() override {
        SetUpdateCheckProc(nullptr);
        HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0);
        window_.reset();
        PlatformSetMessageBoxHook(previous_);
        ResetStringSetState();
    }
    // File name of the page shown, without its folder, or empty when no help window exists.
    static QString Page() {
        return PlatformHelpView() ? PlatformHelpView()->source().fileName() : QString();
    }

    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
    std::unique_ptr<QWidget> window_;
    QLineEdit* edit_ = nullptr;
};

// The text check shows that the page was really loaded, since the name alone would match even if
// the file had no content.
TEST_F(HelpMenu, TheManualBesideTheProgramOpensAtItsContents) {
    THHComp help(window_.get());
    EXPECT_EQ(help.HelpPath(), GetProgramFolder() + QStringLiteral("manual/pennet.html"));
    HelpContents(window_.get(), help);
    EXPECT_TRUE(RecordedBoxes().isEmpty());
    EXPECT_EQ(Page(), QStringLiteral("pennet.html"));
    EXPECT_TRUE(PlatformHelpView()->toPlainText().contains(QStringLiteral("Opening and filling")));
}

// A relative manual path is completed with the program's folder, and the message must name that
// full path. No help window may be left behind.
TEST_F(HelpMenu, AMissingManualIsNamedWithItsPath) {
    THHComp help(window_.get(), QStringLiteral("nowhere/manual.html"));
    HelpContents(window_.get(), help);
    // Stops the test unless there is exactly one box, as front() needs an entry.
    ASSERT_EQ(RecordedBoxes().size(), 1);
    EXPECT_EQ(RecordedBoxes().front(),
              GetLangString(QStringLiteral("sCannotFind"))
                  .replace(QStringLiteral("%s"),
                           GetProgramFolder() + QStringLiteral("nowhere/manual.html")));
    EXPECT_EQ(PlatformHelpView(), nullptr);
}

TEST_F(HelpMenu, F1OpensTheFocusedControlsContextAndTheHelpClosesWithTheComponent) {
    auto help = std::make_unique<THHComp>(window_.get());
    std::vector<int> passedOn;
    // Takes the key by reference but stores its value at that moment, so the list shows whether
    // the component had already set it to 0.
    help->SetPreviousKeyDown(
        [&passedOn](int& key, Qt::KeyboardModifiers) { passedOn.push_back(key); });
    // A dynamic property of the widget. Setting it to an invalid QVariant further down removes it
    // again, which Qt treats as not having it.
    edit_->setProperty("helpContext", 300);
    edit_->setFocus();
    QTest::keyClick(edit_, Qt::Key_F1, Qt::ShiftModifier); // not plain F1: no help
    EXPECT_EQ(PlatformHelpView(), nullptr);
    QTest::keyClick(edit_, Qt::Key_F1);
    EXPECT_EQ(Page(), QStringLiteral("printing.html"));
    // Shift+F1 passed on as it came; plain F1 consumed: the kept handler sees 0.
    ASSERT_GE(passedOn.size(), 2u);
    // Counted from the end, so entries that came before the two F1 presses do not matter.
    EXPECT_EQ(passedOn[passedOn.size() - 2], Qt::Key_F1);
    EXPECT_EQ(passedOn.back(), 0);
    // A control without a context of its own: the window's, here none (the contents).
    edit_->setProperty("helpContext", QVariant());
    QTest::keyClick(edit_, Qt::Key_F1);
    EXPECT_EQ(Page(), QStringLiteral("pennet.html"));
    // Destroying the component must close the help window as well, not merely drop the key
    // handler.
    help.reset();
    EXPECT_EQ(PlatformHelpView(), nullptr);
}

TEST_F(HelpMenu, SupportOpensTheSupportPageThroughTheDesktop) {
    std::vector<std::string> launched;
    // The hook records the command instead of starting it, and its 0 reports success.
    PlatformLaunchHook previous = SetPlatformLaunchHook(
        [&launched](const std::vector<std::string>& argv, const std::string&) {
            launched = argv;
            return 0;
        });
    HelpSupport(window_.get());
    // Put back before the checks, because a failing ASSERT leaves the test at once and the hook
    // refers to the local list.
    SetPlatformLaunchHook(previous);
    ASSERT_FALSE(launched.empty());
    // The page's address is the last argument; the command in front of it is not checked.
    EXPECT_EQ(launched.back(), GetLangString(QStringLiteral("sWWWVrnSupport")).toStdString());
}

// Without a check HelpUpdate() returns 0 and leaves the window open. The check set here answers 6,
// which HelpUpdate() passes on and which closes the window. The flag it receives tells the callers
// apart: true from the menu, false from UpdateCheckCallback() at the program's start.
TEST_F(HelpMenu, UpdateRunsTheManualCheckAndANewerVersionClosesTheWindow) {
    EXPECT_EQ(HelpUpdate(window_.get()), 0); // nothing to do until a check is set
    EXPECT_TRUE(window_->isVisible());
    std::vector<bool> manual;
    SetUpdateCheckProc([&manual](HWND, bool isManual) {
        manual.push_back(isManual);
        return 6;
    });
    EXPECT_EQ(HelpUpdate(window_.get()), 6);
    EXPECT_FALSE(window_->isVisible());
    int code = 0; // the program's start
    UpdateCheckCallback(nullptr, QString(), code);
    EXPECT_EQ(manual, (std::vector<bool>{true, false}));
}

} // namespace
