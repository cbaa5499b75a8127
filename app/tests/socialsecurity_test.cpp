// The social-security exchange dialog with the real Postvane and Envoyan against the
// gateway stand-in: its steps and images, the countdown, cancel, the transaction box,
// the error report, and what it shows when the library or its entry is missing.
#include "bycasename.h"
#include "corestore.h"
#include "databrowser.h"
#include "gateway/envoyan/tests/gatewaytest.h"
#include "recordedboxes.h"
#include "sendresult.h"
#include "socialsecuritydialog.h"
#include "transactionbox.h"
#include "uistrings.h"
#include "utilities.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Written out rather than looked up, so a changed or missing entry in the string set makes the
// tests fail.
const char* const kFinishOk = "The submission is complete.";
const char* const kFinishStopped = "The submission was stopped.";
const char* const kFinishError = "The submission ended with an error.";

QString Text(const char* text) {
    return QString::fromUtf8(text);
}

// What a transaction box showed.
struct SeenBox {
    // The last field is what the clipboard held after the copy button was pressed, kept apart from
    // the id the box displayed.
    QString caption, comment, start, end, id, copied;
};

// What the reply viewer showed.
struct SeenReport {
    QString first, second, page;
    bool asHtml = false;
};

// Plays the person at the screen while an exchange runs: on every turn of the event loop
// it hands the running dialog to `during`, answers transaction boxes (copying the id),
// and once the exchange is over hands the dialog to `after` and closes it.
class Person {
public:
    // Called on every turn while the exchange runs, so a handler that should act once needs a flag
    // of its own.
    std::function<void(TSendCSSZDialog*)> during;
    // Called once at most, because closedIt blocks the branch afterwards. It runs before the
    // dialog is closed, so visibility and labels can still be read.
    std::function<void(TSendCSSZDialog*)> after;
    std::vector<SeenBox> boxes;
    std::vector<SeenReport> reports;
    bool closedIt = false;

    // Two hands: a timer does not fire again while its own handler runs, and the dialog's
    // handler may open a box.
    Person() {
        // An interval of 0 makes a timer fire on every turn of the event loop, including the
        // nested loops of modal boxes.
        for (QTimer* timer : {&dialogs_, &boxes_})
            timer->setInterval(0);
        // The connections belong to the timers, which are members, so they end with this object
        // and cannot call into it afterwards.
        QObject::connect(&dialogs_, &QTimer::timeout, [this] { Turn(); });
        QObject::connect(&boxes_, &QTimer::timeout, [this] { AnswerBox(); });
        dialogs_.start();
        boxes_.start();
    }

private:
    void AnswerBox() {
        if (auto* viewer = dynamic_cast<TSendResponseDialog*>(QApplication::activeModalWidget())) {
            // A viewer can be the active modal widget without being on screen. Skipping it then
            // means it is read only as the person would see it.
            if (!viewer->isVisible()) return;
            reports.push_back({viewer->Info1()->text(), viewer->Info2()->text(),
                               viewer->HtmlView()->toPlainText(), viewer->ShownAsHtml()});
            // Ends the viewer's modal loop, which lets the dialog that opened it carry on.
            viewer->accept();
            return;
        }
        if (auto* box = dynamic_cast<TSendCSSZCanceledDialog*>(QApplication::activeModalWidget())) {
            if (!box->isVisible()) return;
            SeenBox seen{
                box->windowTitle(),     box->Comment()->text(),           box->TimeStart()->text(),
                box->TimeEnd()->text(), box->TransactionIdEdit()->text(), {}};
            // Cleared first, so that the text read back can only have come from the copy button
            // and not from an earlier box.
            QApplication::clipboard()->clear();
            QTest::mouseClick(box->CopyButton(), Qt::LeftButton);
            seen.copied = QApplication::clipboard()->text();
            boxes.push_back(seen);
            box->accept();
        }
    }

    void Turn() {
        TSendCSSZDialog* dialog = TSendCSSZDialog::Current();
        // There may be no running dialog at all, before an exchange starts or after its dialog was
        // destroyed.
        if (!dialog || !dialog->isVisible()) return;
        if (dialog->Running()) {
            // The handler may delete the dialog, as one test does, so nothing after this call in
            // this turn may touch the pointer.
            if (during) during(dialog);
        } else if (dialog->Finished() && QApplication::activeModalWidget() != nullptr &&
                   QApplication::activeModalWidget() != dialog) {
            // Closing the dialog now would pull it away from under the box. The other timer
            // answers that box, and a later turn gets past this point.
            return; // a box of the dialog's own is still open
        } else if (dialog->Finished() && !closedIt) {
            // The handler may press the transaction button, which opens a box with its own modal
            // loop. This timer cannot fire again meanwhile, so the handler is not entered twice,
            // and the second timer closes the box.
            if (after) after(dialog);
            closedIt = true;
            QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        }
    }

    QTimer dialogs_, boxes_;
};

// A request without a transaction id begins a new submission. The user name and variable symbol
// chosen here are looked up again in the first message the gateway receives.
SocialSecurityRequest Submission() {
    SocialSecurityRequest request;
    request.messageClass = QStringLiteral("CSSZ_RELDP");
    request.formData =
        QStringLiteral("<Form xmlns=\"urn:test:form\"><Name>Jiří Novák</Name></Form>");
    request.user = QStringLiteral("user7");
    request.password = QStringLiteral("s3cret");
    request.variableSymbol = QStringLiteral("998877");
    return request;
}

// Carries only the message class and the id of an earlier transaction. The id is what makes the
// dialog start at step 4.
SocialSecurityRequest StateQuery(const QString& id) {
    SocialSecurityRequest request;
    request.messageClass = QStringLiteral("CSSZ_RELDP");
    request.transactionId = id;
    return request;
}

// The interval is the number of seconds the dialog counts down before it asks for the state: "2"
// makes the countdown start at 2.
gatewaytest::AnswerSpec Ack(const std::string& interval = "") {
    gatewaytest::AnswerSpec a;
    a.pollInterval = interval;
    return a;
}

// Used both for the answer to a state query, with a body, and for the answer to the message that
// ends the exchange, where the body stays empty.
gatewaytest::AnswerSpec Response(const std::string& body = "") {
    gatewaytest::AnswerSpec a;
    a.qualifier = "response";
    a.body = body;
    return a;
}

// Entry 0 of the result is step 1, and -1 stands for a step without an image. Each label's pixels
// are compared with the known icons and must agree with what the dialog reports, so a correct
// record with a wrong picture on screen fails too.
std::vector<int> Icons(const TSendCSSZDialog& dialog) {
    std::vector<int> icons;
    for (int step = 1; step <= TSendCSSZDialog::kSteps; ++step) {
        // What the image shows, read back from the label itself.
        const QImage shown = dialog.StepImage(step)->pixmap().toImage();
        int icon = -1;
        for (int i = kStepInProgress; i <= kStepFailed; ++i)
            if (!shown.isNull() && shown == StepIconPixmap(i).toImage()) icon = i;
        EXPECT_EQ(icon, dialog.StepIconShown(step)) << "step " << step;
        icons.push_back(icon);
    }
    return icons;
}

bool ShownRed(const QLabel* label) {
    return label->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

class SocialSecurity : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        // Has to follow the reset above, which would otherwise undo the choice of string set.
        SetStringSetName(QStringLiteral("xmlPennet"));
        // The core's folder is the build's output folder, where Postvane is.
        RegisterCore(BuiltCore());
        // Envoyan stays loaded through the test, so that its waits can be shortened.
        envoyan_ = gatewaytest::LoadBuilt("libenvoyan.so");
        // Stops SetUp before the handle is used. TearDown still runs then, which is why it tests
        // the handle before freeing it.
        ASSERT_NE(envoyan_, nullptr);
        // Replaces the library's one-second wait with one that returns at once, so the countdowns
        // run through all their values without taking that time.
        reinterpret_cast<void(WINAPI*)(void (*)())>(
            GetProcAddress(envoyan_, "EnvoyanSetSecondWait"))(gatewaytest::NoWait);
        gatewaytest::InstallStores();
        gatewaytest::UseStandIn(gateway);
        RecordedBoxes().clear();
        // Keeps the program's message boxes from blocking a test: they are recorded instead, in a
        // list emptied just before because other tests share it.
        previousBoxHook_ = PlatformSetMessageBoxHook(RecordBox);
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previousBoxHook_);
        if (envoyan_) FreeLibrary(envoyan_);
        ResetStringSetState();
    }

    // Shows the dialog for the request and lets the exchange run to its end.
    int RunShown(TSendCSSZDialog& dialog, const SocialSecurityRequest& request) {
        // The request goes in before the dialog is shown, since showing it is what sets the
        // exchange going once events are processed.
        dialog.SetRequest(request);
        dialog.show();
        QElapsedTimer clock;
        clock.start();
        // The limit of 60 seconds makes an exchange that never finishes fail the check below. It
        // is looked at only between turns, so it cannot interrupt a turn that does not return.
        while (!dialog.Finished() && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(dialog.Finished());
        return dialog.ExchangeResult();
    }

    gatewaytest::GatewayStandIn gateway;
    gatewaytest::FakeCore core{gatewaytest::SignerSubject()};
    testpki::PasswordHook password{testpki::GivePassword};

private:
    HMODULE envoyan_ = nullptr;
    PLATFORM_MESSAGEBOX_HOOK previousBoxHook_ = nullptr;
};

TEST(StepIcons, AreRoundBadgesOfTheirOwnColour) {
    const QImage progress = StepIconPixmap(kStepInProgress).toImage();
    const QImage done = StepIconPixmap(kStepDone).toImage();
    const QImage failed = StepIconPixmap(kStepFailed).toImage();
    for (const QImage* icon : {&progress, &done, &failed}) {
        ASSERT_EQ(icon->size(), QSize(16, 16));
        EXPECT_EQ(icon->pixelColor(0, 0).alpha(), 0); // the corner is outside the badge
    }
    // Inside the badge, away from its white mark.
    const QColor p = progress.pixelColor(8, 2), d = done.pixelColor(8, 2),
                 f = failed.pixelColor(8, 2);
    EXPECT_GT(p.blue(), std::max(p.red(), p.green()));
    EXPECT_GT(d.green(), std::max(d.red(), d.blue()));
    EXPECT_GT(f.red(), std::max(f.green(), f.blue()));
    // The marks: white at the centre of the arrow and where the cross's strokes meet.
    EXPECT_EQ(progress.pixelColor(8, 8), QColor(Qt::white));
    // The centre of the cross may keep a slight tint of the red badge, so green only has to exceed
    // 200 instead of being full white.
    EXPECT_EQ(failed.pixelColor(8, 8).red(), 255);
    EXPECT_GT(failed.pixelColor(8, 8).green(), 200);
}

TEST_F(SocialSecurity, WholeSubmissionGoesThroughAllSixSteps) {
    // Answers are used in order: the first acknowledges the submission, the second answers the
    // state query, and the last answers the message that ends the exchange. That makes the three
    // requests counted below.
    gateway.Answer(Ack("2"));
    gateway.Answer(Response("<Accepted/>"));
    gateway.Answer(Response());
    Person person;
    bool closeEverEnabled = false, cancelEnabledAtCountdown = false;
    QStringList countdown;
    person.during = [&](TSendCSSZDialog* dialog) {
        // Collected over all turns, because the close button must stay disabled through the whole
        // run and not just at one moment.
        closeEverEnabled |= dialog->CloseButton()->isEnabled();
        if (dialog->RemainLabel()->isVisible()) {
            cancelEnabledAtCountdown |= dialog->CancelButton()->isEnabled();
            // The handler sees the same number on many turns, so a text is added only when it
            // differs from the last one.
            if (countdown.isEmpty() || countdown.back() != dialog->CountLabel()->text())
                countdown << dialog->CountLabel()->text();
        }
    };
    std::vector<int> icons;
    QString error, step4, step6;
    // These start at the opposite of what is expected, so the checks fail if the handler was never
    // called.
    bool red = true, transactionButton = true, progressShown = true, cancelEnabled = true;
    person.after = [&](TSendCSSZDialog* dialog) {
        icons = Icons(*dialog);
        error = dialog->ErrorLabel()->text();
        red = ShownRed(dialog->ErrorLabel());
        transactionButton = dialog->TransactionButton()->isVisible();
        progressShown = dialog->Progress()->isVisible();
        cancelEnabled = dialog->CancelButton()->isEnabled();
        step4 = dialog->StepLabel(4)->text();
        step6 = dialog->StepLabel(6)->text();
    };
    const int result = RunSocialSecurityExchange(nullptr, Submission());

    // In these tests 8 comes with the text for a complete submission, 9 with the one for an error
    // and 10 with the one for a stopped exchange.
    EXPECT_EQ(result, 8);
    EXPECT_TRUE(person.closedIt);
    EXPECT_EQ(icons, std::vector<int>(6, kStepDone));
    EXPECT_EQ(error, Text(kFinishOk));
    EXPECT_FALSE(red);
    EXPECT_FALSE(transactionButton);
    EXPECT_FALSE(progressShown);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_EQ(step4, QStringLiteral("Asking for the state of the processing (attempt 1)"));
    EXPECT_EQ(step6, QStringLiteral("Ending the exchange (attempt 1)"));
    EXPECT_FALSE(closeEverEnabled);
    EXPECT_TRUE(cancelEnabledAtCountdown);
    EXPECT_EQ(countdown.front(), QStringLiteral("2"));
    EXPECT_EQ(countdown.back(), QStringLiteral("0"));
    EXPECT_TRUE(person.boxes.empty());
    EXPECT_TRUE(person.reports.empty());
    // The dialog must have withdrawn itself as the running one, or a later exchange would find it
    // still registered.
    EXPECT_EQ(TSendCSSZDialog::Current(), nullptr);

    auto requests = gateway.Requests();
    // Stops the test if a request is missing, before the first one is read by index.
    ASSERT_EQ(requests.size(), 3u);
    gatewaytest::Xml submit(requests[0].body);
    EXPECT_EQ(submit.Text("//g:SenderDetails/g:IDAuthentication/g:SenderID"), "user7");
    EXPECT_EQ(submit.Text("//g:Keys/g:Key[@Type='vars']"), "998877");
}

TEST_F(SocialSecurity, StateQueryStartsAtStepFourWithTheFirstThreeDone) {
    gateway.Answer(Response("<State/>"));
    gateway.Answer(Response());
    TSendCSSZDialog dialog;
    dialog.SetRequest(StateQuery(QStringLiteral("TX42")));
    // No events are processed between this call and RunShown, so the checks that follow read the
    // starting state: three steps already done, the fourth in progress, and attempt 0 because
    // nothing has been asked yet.
    dialog.show();
    // As shown, before the exchange begins.
    EXPECT_EQ(Icons(dialog),
              (std::vector<int>{kStepDone, kStepDone, kStepDone, kStepInProgress, -1, -1}));
    for (int step = 1; step <= 6; ++step)
        EXPECT_EQ(dialog.StepLabel(step)->isEnabled(), step > 3) << step;
    EXPECT_EQ(dialog.CurrentStep(), 4);
    EXPECT_EQ(dialog.StepLabel(4)->text(),
              QStringLiteral("Asking for the state of the processing (attempt 0)"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sending to the social-security service"));
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());

    Person person;
    EXPECT_EQ(RunShown(dialog, StateQuery(QStringLiteral("TX42"))), 8);
    auto requests = gateway.Requests();
    ASSERT_FALSE(requests.empty());
    gatewaytest::Xml poll(requests[0].body);
    // The first message is already a poll that carries the given id, so nothing was submitted on
    // the way.
    EXPECT_EQ(poll.Text("//g:MessageDetails/g:Qualifier"), "poll");
    EXPECT_EQ(poll.Text("//g:MessageDetails/g:CorrelationID"), "TX42");
    EXPECT_EQ(Icons(dialog)[3], kStepDone);
}

TEST_F(SocialSecurity, CancelDuringTheCountdownStopsAndShowsTheTransaction) {
    gateway.Answer(Ack("5"));
    Person person;
    bool cancelled = false, closeEnabledAfterCancel = false;
    int valueAtCancel = -1;
    QString countAtCancel;
    QStringList afterCancel; // the countdown as seen after the press
    person.during = [&](TSendCSSZDialog* dialog) {
        // Waits until one of the five seconds has passed. The bar then stands at 1, a value that
        // differs from both its start and its end.
        if (!cancelled && dialog->RemainLabel()->isVisible() &&
            dialog->CountLabel()->text() == QStringLiteral("4")) {
            valueAtCancel = dialog->Progress()->value();
            countAtCancel = dialog->CountLabel()->text();
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
            cancelled = true;
            closeEnabledAfterCancel = dialog->CloseButton()->isEnabled();
            EXPECT_FALSE(dialog->CancelButton()->isEnabled());
        } else if (cancelled) {
            // Records number and bar together. "4/1" is the frozen state and "0/5" the one after
            // the wait ended, whereas "3/2" would mean that the countdown kept going after the
            // press.
            afterCancel << QStringLiteral("%1/%2")
                               .arg(dialog->CountLabel()->text())
                               .arg(dialog->Progress()->value());
        }
    };
    std::vector<int> icons;
    QString error;
    bool red = false, transactionButton = false;
    person.after = [&](TSendCSSZDialog* dialog) {
        icons = Icons(*dialog);
        error = dialog->ErrorLabel()->text();
        red = ShownRed(dialog->ErrorLabel());
        transactionButton = dialog->TransactionButton()->isVisible();
        // The button shows the box again.
        QTest::mouseClick(dialog->TransactionButton(), Qt::LeftButton);
    };
    const int result = RunSocialSecurityExchange(nullptr, Submission());

    EXPECT_EQ(result, 10);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(valueAtCancel, 1);
    EXPECT_TRUE(closeEnabledAfterCancel);
    // The bar stood still after the press until the wait ended.
    for (const QString& seen : afterCancel)
        EXPECT_TRUE(seen == QStringLiteral("4/1") || seen == QStringLiteral("0/5"))
            << seen.toStdString();
    // The wait belongs to step 4, so cancelling in it fails that step, and steps 5 and 6 never get
    // an image.
    EXPECT_EQ(icons, (std::vector<int>{kStepDone, kStepDone, kStepDone, kStepFailed, -1, -1}));
    EXPECT_EQ(error, Text(kFinishStopped));
    EXPECT_TRUE(red);
    EXPECT_TRUE(transactionButton);
    // The dialog opens the first box by itself when the exchange stops. The second comes from the
    // button pressed in the handler, and both must show the same content.
    ASSERT_EQ(person.boxes.size(), 2u);
    for (const SeenBox& box : person.boxes) {
        EXPECT_EQ(box.caption, Text(kFinishStopped));
        EXPECT_EQ(box.comment, GetLangString(QStringLiteral("sLabelOnCancelComment")));
        EXPECT_EQ(box.id, QStringLiteral("C0FFEE"));
        EXPECT_EQ(box.copied, QStringLiteral("C0FFEE"));
        EXPECT_FALSE(box.start.isEmpty());
        EXPECT_FALSE(box.end.isEmpty());
    }
    // Nothing went to the gateway after the submission.
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

TEST_F(SocialSecurity, RefusedSubmissionShowsTheServicesReport) {
    // The submission itself is acknowledged. The refusal arrives only as the answer to the state
    // query that follows.
    gateway.Answer(Ack());
    gatewaytest::AnswerSpec refusal;
    refusal.qualifier = "error";
    refusal.error = gatewaytest::ErrorXml("Gateway", "4711", "business", "Refused by the office");
    gateway.Answer(refusal);
    Person person;
    TSendCSSZDialog dialog;
    const int result = RunShown(dialog, Submission());
    EXPECT_EQ(result, 9) << dialog.ErrorLabel()->text().toStdString();
    EXPECT_EQ(dialog.ErrorLabel()->text(), Text(kFinishError));
    EXPECT_TRUE(ShownRed(dialog.ErrorLabel()));
    // Steps count from 1 and the vector from 0, hence the subtraction.
    EXPECT_EQ(Icons(dialog)[dialog.CurrentStep() - 1], kStepFailed);
    ASSERT_EQ(person.reports.size(), 1u);
    const SeenReport& report = person.reports[0];
    EXPECT_EQ(report.first, Text(kFinishError));
    EXPECT_EQ(report.second, QString());
    EXPECT_TRUE(report.asHtml);
    EXPECT_TRUE(report.page.contains(QStringLiteral("Refused by the office")))
        << report.page.toStdString();
    // The report takes the place of the transaction box; the button still offers it.
    EXPECT_TRUE(person.boxes.empty());
    // The button's visibility is tied to the id: without a transaction there would be nothing for
    // its box to show.
    EXPECT_EQ(dialog.TransactionButton()->isVisible(), !dialog.TransactionId().isEmpty());
    EXPECT_TRUE(dialog.CloseButton()->isEnabled());
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
}

TEST_F(SocialSecurity, MissingRecipientCertificateIsToldDuringTheExchange) {
    // Changes the setting to a name that matches no certificate in the installed stores. The
    // lookup fails in step 1, before anything is sent, so the gateway needs no answers.
    gatewaytest::SetSetting(u"ServiceCertificate", u"Unknown Service");
    Person person;
    TSendCSSZDialog dialog;
    EXPECT_EQ(RunShown(dialog, Submission()), -4);
    // The person is told twice, by a message box during the exchange and by the dialog's error
    // label.
    EXPECT_EQ(RecordedBoxes(), QStringList{GetLangString(QStringLiteral("sRecCertNotFound"))});
    EXPECT_EQ(dialog.ErrorLabel()->text(),
              QStringLiteral("The recipient's certificate was not found."));
    EXPECT_EQ(Icons(dialog), (std::vector<int>{kStepFailed, -1, -1, -1, -1, -1}));
    EXPECT_FALSE(dialog.TransactionButton()->isVisible());
    EXPECT_TRUE(person.boxes.empty());
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(SocialSecurity, MissingLibraryIsNamedAndTheFirstStepFails) {
    QTemporaryDir empty;
    // Postvane is looked for in the folder of the registered core. Pointing the core at an empty
    // folder makes the library impossible to find, and the message must give the full path that
    // was tried.
    RegisterCore(empty.filePath(QStringLiteral("libtarvex.so")));
    TSendCSSZDialog dialog;
    EXPECT_EQ(RunShown(dialog, Submission()), kExchangeNotRun);
    EXPECT_EQ(dialog.ErrorLabel()->text(),
              QStringLiteral("Cannot find the library \"%1\".")
                  .arg(empty.filePath(QStringLiteral("libpostvane.so"))));
    EXPECT_TRUE(dialog.ErrorLabel()->isVisible());
    EXPECT_TRUE(ShownRed(dialog.ErrorLabel()));
    EXPECT_EQ(Icons(dialog), (std::vector<int>{kStepFailed, -1, -1, -1, -1, -1}));
    EXPECT_TRUE(dialog.CloseButton()->isEnabled());
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    // With no exchange running, the close button takes effect at once.
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(gateway.Requests().empty());
}

// The entry looked up depends on the kind of request, and so does the step that shows the failure.
struct EntryCase {
    const char* name;
    bool stateQuery;
    const char* entry;
    int failedStep;
};

class MissingEntries : public SocialSecurity, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MissingEntries, AreNamedAndTheCurrentStepFails) {
    const EntryCase& c = GetParam();
    // A library that is there but has none of the exchange's entries.
    QTemporaryDir folder;
    // Copies a real shared library under the expected name, so that loading succeeds and only the
    // lookup of the entry can fail.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(NULLICONS_LIBRARY),
                            folder.filePath(QStringLiteral("libpostvane.so"))));
    RegisterCore(folder.filePath(QStringLiteral("libtarvex.so")));
    TSendCSSZDialog dialog;
    EXPECT_EQ(RunShown(dialog, c.stateQuery ? StateQuery(QStringLiteral("TX42")) : Submission()),
              kExchangeNotRun);
    // The message names path and entry together, separated by a colon, which tells this case apart
    // from a library that is not there.
    EXPECT_EQ(dialog.ErrorLabel()->text(),
              QStringLiteral("Cannot find the library \"%1: %2\".")
                  .arg(folder.filePath(QStringLiteral("libpostvane.so")), Text(c.entry)));
    EXPECT_EQ(dialog.StepIconShown(c.failedStep), kStepFailed);
    EXPECT_TRUE(dialog.CloseButton()->isEnabled());
    EXPECT_TRUE(gateway.Requests().empty());
}

// A submission fails at step 1, where it begins. A state query counts its first three steps as
// done, so its failure shows at step 4.
INSTANTIATE_TEST_SUITE_P(Entries, MissingEntries,
                         ::testing::Values(EntryCase{"Submission", false, "Send_CSSZ", 1},
                                           EntryCase{"StateQuery", true, "Poll_CSSZ", 4}),
                         ByCaseName());

TEST_F(SocialSecurity, NothingRunFromTheEventLoopEntersTheExchangeAgain) {
    gateway.Answer(Ack("3"));
    gateway.Answer(Response("<Accepted/>"));
    gateway.Answer(Response());
    Person person;
    bool tried = false;
    int secondResult = -100;
    bool stayedOpen = false;
    person.during = [&](TSendCSSZDialog* dialog) {
        // Acts once, at the first countdown, when the exchange is certainly under way and its wait
        // is letting events through.
        if (tried || !dialog->RemainLabel()->isVisible()) return;
        tried = true;
        // A second exchange, a second start of this one, and closing the dialog.
        secondResult = RunSocialSecurityExchange(nullptr, Submission());
        // Show and activation events are sent directly to the running dialog, to check that
        // neither starts its exchange again.
        QShowEvent shown;
        QApplication::sendEvent(dialog, &shown);
        QEvent activated(QEvent::WindowActivate);
        QApplication::sendEvent(dialog, &activated);
        // Three ways of closing are tried in turn: the Escape key, reject and a window close. The
        // dialog must stay visible and running through all of them.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->reject();
        dialog->close();
        stayedOpen = dialog->isVisible() && dialog->Running();
    };
    const int result = RunSocialSecurityExchange(nullptr, Submission());
    EXPECT_TRUE(tried);
    EXPECT_EQ(secondResult, kExchangeNotRun);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, 8);
    // Still the three requests of one exchange, so none of the attempts reached the gateway.
    EXPECT_EQ(gateway.Requests().size(), 3u);
}

TEST_F(SocialSecurity, ADialogGoneDuringTheExchangeStopsIt) {
    gateway.Answer(Ack("5"));
    gateway.Answer(Response("<Accepted/>"));
    gateway.Answer(Response());
    Person person;
    bool deleted = false;
    person.during = [&](TSendCSSZDialog* dialog) {
        if (deleted || !dialog->RemainLabel()->isVisible()) return;
        deleted = true;
        // Deletes the dialog while its own exchange is still on the call stack, waiting in the
        // countdown. The exchange must notice this and stop without using the dialog again.
        delete dialog;
    };
    // Created on the heap because the handler deletes it. RunShown cannot be used here, as it
    // reads the dialog after the loop, so this loop looks only at the flag.
    auto* dialog = new TSendCSSZDialog;
    dialog->SetRequest(Submission());
    dialog->show();
    QElapsedTimer clock;
    clock.start();
    // The exchange runs inside one turn of this loop: once the turn that saw the dialog go
    // has returned, the exchange has ended.
    while (!deleted && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(TSendCSSZDialog::Current(), nullptr);
    // Stopped at the first wait: nothing after the submission.
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

TEST_F(SocialSecurity, CloseAfterCancelWaitsForTheEndOfTheExchange) {
    gateway.Answer(Ack("3"));
    Person person;
    bool pressed = false, openAfterPress = false;
    person.during = [&](TSendCSSZDialog* dialog) {
        // Both conditions are needed: the countdown must be showing and the cancel button enabled,
        // or the click would have no effect.
        if (pressed || !dialog->CancelButton()->isEnabled() || !dialog->RemainLabel()->isVisible())
            return;
        pressed = true;
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        // Cancel has just enabled this button, but the exchange is still in its wait. The press
        // must be remembered and not carried out, so the dialog is still visible right afterwards.
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        openAfterPress = dialog->isVisible();
    };
    EXPECT_EQ(RunSocialSecurityExchange(nullptr, Submission()), 10);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(openAfterPress);
    // The transaction box came first, then the dialog closed by itself.
    EXPECT_EQ(person.boxes.size(), 1u);
    // The Person closes a dialog only if it finds it finished and still visible. That it never did
    // shows that the dialog acted on the earlier press by itself.
    EXPECT_FALSE(person.closedIt);
}

} // namespace
