// The simple web and SOAP sends: the calls into the core with and without a proxy, and
// the send dialog's address, credentials, fixed target, recent addresses and data view,
// driven through its widgets over the stand-in core.
#include "corecall.h"
#include "corestore.h"
#include "eventloop.h"
#include "formsubmit.h"
#include "proxysettings.h"
#include "recordedboxes.h"
#include "recentlists.h"
#include "registrykeys.h"
#include "senddatatoweb.h"
#include "uistrings.h"
#include "websend.h"
#include "xmlpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks web and SOAP sends by comparing the calls a fake core records. The plain tests call the
// send functions directly under different proxy settings; the WebDialog fixture below builds on
// this one and operates the send dialog through its widgets, up to the functions that show it and
// send on OK. The proxy settings are shared by the whole process, so they are put back to their
// defaults before and after each test. A panel with an open document stands between the tests and
// the core, and is released before the core is reset.
class WebSend : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        Proxy() = ProxySettings();
        panel_ = std::make_unique<TXMLPanel>();
        ASSERT_TRUE(panel_->Client().OpenDocument(_variant_t(u"/forms/stall.fo")));
        // Drops what opening the document recorded, so that later comparisons start from nothing.
        core_->ClearCalls();
    }
    void TearDown() override {
        Proxy() = ProxySettings();
        panel_.reset();
        if (core_) core_->Reset();
    }
    // The document's calls from the first option write on.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const std::string& call : core_->Calls())
            if (call.rfind("Document.put_Option", 0) == 0 || call.rfind("Document.Send", 0) == 0)
                calls.push_back(call);
        return calls;
    }

    FakeCore* core_ = nullptr;
    std::unique_ptr<TXMLPanel> panel_;
};

TEST_F(WebSend, GoesThroughTheProxyOnlyWhenOneIsSet) {
    struct Case {
        const char* name;
        ProxySettings proxy;
        std::function<void(TXMLPanel*)> send;
        std::vector<std::string> calls;
    };
    const ProxySettings none;
    // Carries proxy credentials with the third field false, so they must arrive as empty texts.
    // The unset variant below has address and credentials but false in the first field, and must
    // act just like no proxy.
    const ProxySettings open{true, "proxy.example:8080", false, "pu", "pp"};
    const ProxySettings guarded{true, "proxy.example:8080", true, "pu", "pp"};
    const ProxySettings unset{false, "proxy.example:8080", true, "pu", "pp"};
    auto web = [](TXMLPanel* p) { SendDataToWeb(p, "https://office.example/in", "jana", "pw"); };
    auto soap = [](TXMLPanel* p) {
        SendDataToSoap(p, "https://soap.example/svc", "urn:submit", "jana", "pw");
    };
    // Every send is framed by two writes of option 24: first the proxy address, or an empty text
    // without a proxy, and then an empty value. A web send changes its method with the proxy, from
    // SendToUrl to SendToUrlEx with two more arguments. A SOAP send keeps one method and passes
    // empty proxy credentials when there are none.
    const Case cases[] = {
        {"web without proxy",
         none,
         web,
         {"Document.put_Option 24, \"\"",
          "Document.SendToUrl \"https://office.example/in\", \"jana\", \"pw\"",
          "Document.put_Option 24, empty"}},
        {"web with a proxy not set",
         unset,
         web,
         {"Document.put_Option 24, \"\"",
          "Document.SendToUrl \"https://office.example/in\", \"jana\", \"pw\"",
          "Document.put_Option 24, empty"}},
        {"web through a proxy",
         open,
         web,
         {"Document.put_Option 24, \"proxy.example:8080\"",
          "Document.SendToUrlEx \"https://office.example/in\", \"jana\", \"pw\", \"\", \"\"",
          "Document.put_Option 24, empty"}},
        {"web through a proxy asking for credentials",
         guarded,
         web,
         {"Document.put_Option 24, \"proxy.example:8080\"",
          "Document.SendToUrlEx \"https://office.example/in\", \"jana\", \"pw\", \"pu\", \"pp\"",
          "Document.put_Option 24, empty"}},
        {"soap without proxy",
         none,
         soap,
         {"Document.put_Option 24, \"\"",
          "Document.SendSoapData \"https://soap.example/svc\", \"urn:submit\", \"jana\", "
          "\"pw\", \"\", \"\"",
          "Document.put_Option 24, empty"}},
        {"soap through a proxy asking for credentials",
         guarded,
         soap,
         {"Document.put_Option 24, \"proxy.example:8080\"",
          "Document.SendSoapData \"https://soap.example/svc\", \"urn:submit\", \"jana\", "
          "\"pw\", \"pu\", \"pp\"",
          "Document.put_Option 24, empty"}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share one test.
        SCOPED_TRACE(c.name);
        Proxy() = c.proxy;
        core_->ClearCalls();
        c.send(panel_.get());
        EXPECT_EQ(Calls(), c.calls);
    }
}

TEST_F(WebSend, AFailedSendStillClearsTheProxy) {
    Proxy() = ProxySettings{true, "proxy.example:8080", false, "", ""};
    core_->Fail("Document.SendToUrlEx", E_FAIL, u"The server is unreachable");
    EXPECT_THROW(SendDataToWeb(panel_.get(), "https://office.example/in", "", ""), _com_error);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), "Document.put_Option 24, empty");
}

// ----- the dialog

class WebDialog : public WebSend {
protected:
    void SetUp() override {
        // The base goes first: it registers the core and opens the panel that submissions are made
        // from.
        WebSend::SetUp();
        // The last address outlives the dialogs, so one test's address would otherwise be the next
        // one's starting text.
        TSendDataToWeb::LastAddress().clear();
        // No recent addresses from earlier tests.
        RegDeleteTreeW(
            HKEY_CURRENT_USER,
            (GetEditionRegKey() + QStringLiteral("RecentDataURL")).toStdU16String().c_str());
    }
    std::unique_ptr<TFormSubmit> Submission(bool fixed) {
        // The parameter has to be on the core before the submission is created from the panel's
        // document.
        if (fixed)
            core_->SetValue("Document.FormParameter(senddataparam)", _variant_t(u"fixaddress"));
        return TFormSubmit::Create(panel_.get(), false, SubmitChannel::Web);
    }
    template <class W> static W* Find(QDialog& d, const char* name) {
        return d.findChild<W*>(QString::fromLatin1(name));
    }
};

TEST_F(WebDialog, OKNeedsAnAddressBeyondTheBareSchemeAndCredentialsFollowIt) {
    auto submit = Submission(false);
    TSendDataToWeb dialog(nullptr, panel_.get(), *submit, false);
    dialog.show();
    Pump(20);
    auto* address = Find<QComboBox>(dialog, "ComboBoxURL");
    auto* ok = Find<QPushButton>(dialog, "OK");
    auto* authentication = Find<QCheckBox>(dialog, "Authentication");
    EXPECT_EQ(address->currentText(), QStringLiteral("http://"));
    EXPECT_EQ(address->lineEdit()->cursorPosition(), 7);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(authentication->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(dialog, "EditSOAPAction")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(dialog, "EditURL")->isVisible());
    QTest::keyClicks(address->lineEdit(), "office.example");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(authentication->isEnabled());
    auto* user = Find<QLineEdit>(dialog, "EditUser");
    auto* password = Find<QLineEdit>(dialog, "EditPassword");
    EXPECT_FALSE(user->isEnabled());
    // Clicks near the left edge, on the tick mark. The middle of a wide check box can lie beyond
    // its label, where a click does not toggle it.
    QTest::mouseClick(authentication, Qt::LeftButton, {}, QPoint(4, authentication->height() / 2));
    // A disabled edit takes no keys, so typing on would only hide the real failure.
    ASSERT_TRUE(user->isEnabled());
    QTest::keyClicks(user, "jana");
    QTest::keyClicks(password, "secret");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Unticked, the credentials go.
    authentication->setChecked(false);
    EXPECT_TRUE(user->text().isEmpty() && password->text().isEmpty());
    EXPECT_FALSE(password->isEnabled());
    address->setEditText(QStringLiteral("http://"));
    EXPECT_FALSE(ok->isEnabled());
    address->setEditText(QString());
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(WebDialog, OKKeepsTheAddressForTheRunAndAmongTheRecentOnes) {
    auto submit = Submission(false);
    {
        // The dialog lives in its own block, so the address and the stored list are read after it
        // is gone, as the next dialog would find them.
        TSendDataToWeb dialog(nullptr, panel_.get(), *submit, false);
        dialog.show();
        Pump(20);
        Find<QComboBox>(dialog, "ComboBoxURL")->setEditText("https://office.example/in");
        Find<QCheckBox>(dialog, "Authentication")->setChecked(true);
        Find<QLineEdit>(dialog, "EditUser")->setText("jana");
        Find<QLineEdit>(dialog, "EditPassword")->setText("secret");
        QTest::mouseClick(Find<QPushButton>(dialog, "OK"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Target(), QStringLiteral("https://office.example/in"));
        EXPECT_EQ(dialog.User(), QStringLiteral("jana"));
        EXPECT_EQ(dialog.Password(), QStringLiteral("secret"));
    }
    EXPECT_EQ(TSendDataToWeb::LastAddress(), QStringLiteral("https://office.example/in"));
    // A separate list on the same key shows that the address reached the registry and not just the
    // dialog's memory.
    TRecentList stored(TSendDataToWeb::kRecentAddresses, nullptr,
                       GetEditionRegKey() + QStringLiteral("RecentDataURL"));
    EXPECT_EQ(stored.Entries(), QStringList{QStringLiteral("https://office.example/in")});
    // The next dialog starts at the last address and lists it.
    TSendDataToWeb again(nullptr, panel_.get(), *submit, false);
    again.show();
    Pump(20);
    auto* address = Find<QComboBox>(again, "ComboBoxURL");
    EXPECT_EQ(address->currentText(), QStringLiteral("https://office.example/in"));
    EXPECT_EQ(address->count(), 1);
    // The submission's own target comes first.
    TSendDataToWeb targeted(nullptr, panel_.get(), *submit, false);
    // Set before the dialog is shown. The last address is still stored from above, so this also
    // shows which of the two wins.
    targeted.SetTarget(QStringLiteral("https://target.example"));
    targeted.show();
    Pump(20);
    EXPECT_EQ(Find<QComboBox>(targeted, "ComboBoxURL")->currentText(),
              QStringLiteral("https://target.example"));
}

TEST_F(WebDialog, AFixedTargetIsShownReadOnlyAndSoapShowsItsAction) {
    auto submit = Submission(true);
    // The last argument makes it a SOAP dialog, with the action edit visible and its own title.
    // The fixed address comes from the submission, and swaps the address list for a read-only
    // edit.
    TSendDataToWeb dialog(nullptr, panel_.get(), *submit, true);
    dialog.SetTarget(QStringLiteral("https://soap.example/svc"));
    dialog.SetSoapAction(QStringLiteral("urn:submit"));
    dialog.show();
    Pump(20);
    auto* fixed = Find<QLineEdit>(dialog, "EditURL");
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_TRUE(fixed->isReadOnly());
    EXPECT_EQ(fixed->text(), QStringLiteral("https://soap.example/svc"));
    EXPECT_FALSE(Find<QComboBox>(dialog, "ComboBoxURL")->isVisible());
    EXPECT_TRUE(Find<QLineEdit>(dialog, "EditSOAPAction")->isVisible());
    EXPECT_EQ(Find<QLineEdit>(dialog, "EditSOAPAction")->text(), QStringLiteral("urn:submit"));
    // Nothing has been typed: a fixed target is enough to enable OK.
    EXPECT_TRUE(Find<QPushButton>(dialog, "OK")->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), GetLangString(QStringLiteral("sSendSOAPData")));
}

TEST_F(WebDialog, ShowDataShowsTheFormDataNamedAfterTheDocument) {
    core_->SetValue("Document.FormData", _variant_t(u"<stall><name>Jana</name></stall>"));
    auto submit = Submission(false);
    TSendDataToWeb dialog(nullptr, panel_.get(), *submit, false);
    dialog.show();
    Pump(20);
    QString caption;
    // The click below does not return while the data window is open, so the timer is set first. It
    // fires inside that window's event loop, notes the caption and closes the window.
    QTimer::singleShot(0, [&caption] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            caption = modal->windowTitle();
            static_cast<QDialog*>(modal)->accept();
        }
    });
    QTest::mouseClick(Find<QPushButton>(dialog, "ShowData"), Qt::LeftButton);
    EXPECT_EQ(caption, GetLangString(QStringLiteral("XML Data")) + QStringLiteral("stall.fo"));
    // A core that cannot give the data is told about; the dialog stays.
    core_->Fail("Document.get_FormData", E_FAIL, u"The data cannot be extracted");
    RecordedBoxes().clear();
    // With the hook in place the message is recorded and answered with OK, so no box waits for a
    // person. The earlier hook is put back right after the click.
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordBox);
    QTest::mouseClick(Find<QPushButton>(dialog, "ShowData"), Qt::LeftButton);
    PlatformSetMessageBoxHook(previous);
    EXPECT_EQ(RecordedBoxes(), QStringList{QStringLiteral("The data cannot be extracted")});
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(WebDialog, TheWebRunnerSendsWhatTheDialogWasGiven) {
    // The submission takes its target from here, so the dialog opens with an address and OK can be
    // clicked without typing.
    core_->SetValue("Document.DataSaveTarget", _variant_t(u"https://office.example/in"));
    auto submit = Submission(false);
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TSendDataToWeb*>(QApplication::activeModalWidget());
        // If another window is modal, or none is, there is no dialog to click and the null pointer
        // must not be used.
        if (dialog == nullptr) return;
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
    });
    // Clears the calls made so far, so that only those of the send itself are compared.
    core_->ClearCalls();
    EXPECT_TRUE(SendViaWebDialog(panel_.get(), nullptr, *submit));
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "Document.put_Option 24, \"\"",
                           "Document.SendToUrl \"https://office.example/in\", \"\", \"\"",
                           "Document.put_Option 24, empty"}));
    // Cancelled, nothing goes.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            static_cast<QDialog*>(modal)->reject();
    });
    core_->ClearCalls();
    // The SOAP runner stands in for the cancelled case: it must return false with neither an
    // option written nor a send made.
    EXPECT_FALSE(SendViaSoapDialog(panel_.get(), nullptr, *submit));
    EXPECT_TRUE(Calls().empty());
}

} // namespace
