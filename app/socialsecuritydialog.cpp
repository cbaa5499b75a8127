/*
 * Runs one blocking exchange through Postvane.dll and shows its course. RunSocialSecurityExchange
 * builds the dialog and hands it the request; the first show event prepares the steps and queues
 * RunExchange, which loads the library and calls it. While that call blocks, the library calls
 * back into ProgressReport, which finds the dialog through exchangeDialog and passes the report on
 * to Report, whose answer carries the cancel flag back. When the call returns, ShowOutcome works
 * from its result and from what the reports left behind, such as the last message and the
 * transaction id.
 */
#include "socialsecuritydialog.h"

#include "corecheck.h"
#include "databrowser.h"
#include "dialogparts.h"
#include "gateway/postvane/postvane.h"
#include "imagelists.h"
#include "proxysettings.h"
#include "sendresult.h"
#include "transactionbox.h"
#include "uistrings.h"
#include "utilities.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using PFN_Set_CSSZ_Language = void(WINAPI*)(const char*);

// How long one report of the library lets the event loop run: enough to repaint and to
// take a click, short against the second between the countdown's reports.
constexpr int kEventLoopMilliseconds = 40;

constexpr int kIconSize = 16;

// The step images and their caption keys, top to bottom.
struct StepRow {
    const char* image;
    const char* label;
    const char* captionKey;
};
// Row i belongs to step i + 1, so the order must follow the step numbers used in Report: index 3
// is step 4.
constexpr std::array<StepRow, TSendCSSZDialog::kSteps> kStepRows = {{
    {"Image01", "LabelStep1", "step1signAndCrypt"},
    {"Image1", "LabelStep2", "step2sendDoc"},
    {"Image2", "LabelStep3", "step3respDoc"},
    {"Image3", "LabelStep4", "step4stateProc"},
    {"Image4", "LabelStep5", "step5respState"},
    {"Image5", "LabelStep6", "step6finish"},
}};

TSendCSSZDialog* openDialog = nullptr;
// The dialog whose exchange runs: the library's reports carry no context.
TSendCSSZDialog* exchangeDialog = nullptr;

// The text is copied, so the dialog can keep it after the report has returned; null becomes an
// empty string.
QString WideText(const WCHAR* text) {
    return text ? QString::fromUtf16(text) : QString();
}

// Points into the string's own buffer, so the string must stay alive and unchanged until the call
// that receives the pointer has returned.
const WCHAR* Wide(const QString& text) {
    return reinterpret_cast<const WCHAR*>(text.utf16());
}

// A round badge with a white mark: an arrow (in progress), a tick (done), a cross
// (failed).
QPixmap DrawStepIcon(int icon) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    static const QColor fills[] = {QColor(0x1f, 0x6f, 0xc5), QColor(0x2e, 0x9a, 0x3c),
                                   QColor(0xd0, 0x2b, 0x2b)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(fills[icon]);
    painter.drawEllipse(QRectF(0.5, 0.5, kIconSize - 1.0, kIconSize - 1.0));
    QPen mark(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
    case kStepInProgress:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        path.moveTo(6, 4);
        path.lineTo(12, 8);
        path.lineTo(6, 12);
        path.closeSubpath();
        break;
    case kStepDone:
        path.moveTo(4.5, 8.5);
        path.lineTo(7, 11);
        path.lineTo(11.5, 5);
        break;
    default:
        path.moveTo(5, 5);
        path.lineTo(11, 11);
        path.moveTo(11, 5);
        path.lineTo(5, 11);
        break;
    }
    painter.drawPath(path);
    return pixmap;
}

int NumberIn(const QString& text) {
    return StrToIntDef(text.trimmed(), 0);
}

} // namespace

QPixmap StepIconPixmap(int icon) {
    // Drawn on the first call and not at program start, because a QPixmap needs the application
    // object to exist.
    static const std::array<QPixmap, 3> icons = {
        DrawStepIcon(kStepInProgress), DrawStepIcon(kStepDone), DrawStepIcon(kStepFailed)};
    // A number out of range still gives a badge: -1 becomes the arrow, 7 the cross.
    return icons[std::clamp(icon, 0, 2)];
}

TSendCSSZDialog::TSendCSSZDialog(QWidget* parent) : QDialog(parent) {
    if (!openDialog) openDialog = this;
    setWindowTitle(QStringLiteral("sSendCSSZTitle"));
    icons_.fill(-1);
    auto* steps = new QGridLayout;
    steps->setColumnMinimumWidth(0, kIconSize + 4);
    steps->setColumnStretch(1, 1);
    for (int i = 0; i < kSteps; ++i) {
        images_[i] = Named<QLabel>(kStepRows[i].image);
        images_[i]->setFixedSize(kIconSize, kIconSize);
        labels_[i] =
            Named<QLabel>(kStepRows[i].label, QString::fromLatin1(kStepRows[i].captionKey));
        steps->addWidget(images_[i], i, 0);
        steps->addWidget(labels_[i], i, 1);
    }
    error_ = Named<QLabel>("LabelError");
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    // Messages from the library appear literally, even where they look like markup.
    error_->setTextFormat(Qt::PlainText);
    QFont bold = error_->font();
    bold.setBold(true);
    error_->setFont(bold);
    error_->hide();
    remain_ = Named<QLabel>("LabelZbyva", QStringLiteral("Remain"));
    remain_->hide();
    count_ = Named<QLabel>("LabelKolik");
    count_->hide();
    progress_ = Named<QProgressBar>("ProgressBar");
    progress_->setRange(0, 10);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    status_ = Named<QStatusBar>("StatusBar");
    status_->setSizeGripEnabled(false);
    cancel_ = Named<QPushButton>("CancelSending", QStringLiteral("sCancelSending"));
    cancel_->setEnabled(false);
    transactionButton_ =
        Named<QPushButton>("ButtonTransactionID", QStringLiteral("sTransactionButton"));
    transactionButton_->hide();
    close_ = Named<QPushButton>("Close", QStringLiteral("sClose"));
    connect(cancel_, &QPushButton::clicked, this, &TSendCSSZDialog::CancelSending);
    connect(transactionButton_, &QPushButton::clicked, this,
            [this] { ShowTransactionBox(result_); });
    connect(close_, &QPushButton::clicked, this, &TSendCSSZDialog::reject);

    auto* countdown = new QHBoxLayout;
    countdown->addWidget(remain_);
    countdown->addWidget(count_);
    countdown->addWidget(progress_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addWidget(transactionButton_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(steps);
    layout->addWidget(error_);
    layout->addLayout(countdown);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    setMinimumWidth(420);
}

TSendCSSZDialog::~TSendCSSZDialog() {
    if (openDialog == this) openDialog = nullptr;
    if (exchangeDialog == this) exchangeDialog = nullptr;
}

TSendCSSZDialog* TSendCSSZDialog::Current() {
    return openDialog;
}

void TSendCSSZDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt can send further show events, for example after the dialog was hidden; the flag keeps
    // them from starting the exchange again.
    if (started_) return;
    started_ = true;
    Prepare();
    // The exchange runs once, from the event loop, after the dialog is on screen.
    QTimer::singleShot(0, this, &TSendCSSZDialog::RunExchange);
}

void TSendCSSZDialog::Prepare() {
    TranslateDialog(this);
    SetFormattedStep(4, "step4stateProc", QStringLiteral("0"));
    SetFormattedStep(6, "step6finish", QStringLiteral("0"));
    debugMode_ = FindSwitch(QStringLiteral("dbg")) > 0;
    if (!request_.transactionId.isEmpty()) {
        // A state query goes on from a submission made earlier.
        for (int step = 1; step <= 3; ++step) {
            labels_[step - 1]->setEnabled(false);
            SetIcon(step, kStepDone);
        }
        MakeCurrent(4, kStepInProgress);
    } else {
        MakeCurrent(1, kStepInProgress);
    }
}

void TSendCSSZDialog::SetIcon(int step, int icon) {
    icons_[step - 1] = icon;
    images_[step - 1]->setPixmap(StepIconPixmap(icon));
}

// The step set here is the one that FailToStart and ShowOutcome mark with the cross; SetIcon alone
// leaves it as it is.
void TSendCSSZDialog::MakeCurrent(int step, int icon) {
    SetIcon(step, icon);
    current_ = step - 1;
}

// Fetches the text anew each time, so that %s is there to be replaced again when report 24 or 25
// brings a new value.
void TSendCSSZDialog::SetFormattedStep(int step, const char* key, const QString& value) {
    labels_[step - 1]->setText(
        GetLangString(QString::fromLatin1(key)).replace(QStringLiteral("%s"), value));
}

void TSendCSSZDialog::ShowCountdown(const QString& seconds) {
    count_->setText(seconds);
    count_->show();
    remain_->show();
}

void TSendCSSZDialog::FailToStart(const QString& text) {
    error_->setText(text);
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    error_->setPalette(palette);
    error_->show();
    SetIcon(CurrentStep(), kStepFailed);
    cancel_->setEnabled(false);
    close_->setEnabled(true);
    finished_ = true;
}

// Does nothing when the dialog was closed before the queued call came. After that the order
// matters: lock Close and register the dialog, call the library, clear that state, show the
// outcome, unload the library and last carry out a close that was asked for meanwhile.
void TSendCSSZDialog::RunExchange() {
    // One exchange at a time in the process, and once per dialog.
    if (running_ || finished_ || exchangeDialog || !isVisible()) return;
    const QString path = GetCoreFolder() + QStringLiteral("Postvane.dll");
    HMODULE library = LoadLibraryExW(Wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        FailToStart(CannotFindDllText(IconLibraryFileName(path)));
        return;
    }
    close_->setEnabled(false);
    running_ = true;
    exchangeDialog = this;
    // This entry is optional: a library without it is called all the same. The converted language
    // name is a temporary that lasts just until the call returns.
    if (auto language =
            reinterpret_cast<PFN_Set_CSSZ_Language>(GetProcAddress(library, "Set_CSSZ_Language")))
        language(GetUILanguage().toUtf8().constData());
    BSTR reply = nullptr;
    // The library's reports answer "stop" once the dialog is gone; nothing of it is
    // touched after the call then.
    QPointer<TSendCSSZDialog> alive(this);
    // A local and not the member, because the dialog may be destroyed while the call runs.
    LONG result = kExchangeNotRun;
    const bool called = CallLibrary(library, &reply, result);
    // ShowOutcome, which otherwise frees the reply, cannot run any more, so the reply is released
    // here.
    if (!alive) {
        if (reply) SysFreeString(reply);
        FreeLibrary(library);
        return;
    }
    result_ = result;
    // Cleared before the outcome is shown, because that can open modal boxes with event loops of
    // their own, and reject merely notes a close while running_ is set.
    running_ = false;
    exchangeDialog = nullptr;
    if (called)
        ShowOutcome(reply);
    else
        FailToStart(
            CannotFindDllText(IconLibraryFileName(path) + QStringLiteral(": ") +
                              (request_.transactionId.isEmpty() ? QStringLiteral("Send_CSSZ")
                                                                : QStringLiteral("Poll_CSSZ"))));
    FreeLibrary(library);
    if (closeRequested_) QDialog::reject();
}

// A transaction id selects Poll_CSSZ, which gets no form data, user or password; without one
// Send_CSSZ gets them. When the entry is missing, reply and result stay as the caller set them, so
// the exchange counts as not run.
bool TSendCSSZDialog::CallLibrary(HMODULE library, BSTR* reply, LONG& result) {
    const HWND owner = HwndFromWidget(cancel_);
    const QString proxy = GetProxyURL();
    if (!request_.transactionId.isEmpty()) {
        auto poll = reinterpret_cast<PFN_Poll_CSSZ>(GetProcAddress(library, "Poll_CSSZ"));
        if (!poll) return false;
        result = poll(owner, Wide(proxy), Wide(request_.messageClass), Wide(request_.transactionId),
                      &TSendCSSZDialog::ProgressReport, reply);
        return true;
    }
    auto send = reinterpret_cast<PFN_Send_CSSZ>(GetProcAddress(library, "Send_CSSZ"));
    if (!send) return false;
    result = send(owner, Wide(proxy), Wide(request_.messageClass), Wide(request_.formData),
                  Wide(request_.user), Wide(request_.password), Wide(request_.variableSymbol),
                  &TSendCSSZDialog::ProgressReport, reply);
    return true;
}

// Takes over the reply and frees it. Results 0 to 7 and those above 11 leave the error line empty
// and the step icons as the reports set them.
void TSendCSSZDialog::ShowOutcome(BSTR reply) {
    error_->clear();
    error_->show();
    progress_->hide();
    remain_->hide();
    count_->hide();
    QPalette palette = error_->palette();
    if (result_ == 8) {
        palette.setColor(QPalette::WindowText,
                         QApplication::palette(this).color(QPalette::WindowText));
        error_->setText(lastMessage_);
    } else if (result_ < 0 || (result_ >= 9 && result_ <= 11)) {
        palette.setColor(QPalette::WindowText, Qt::red);
        SetIcon(CurrentStep(), kStepFailed);
        error_->setText(lastMessage_);
    }
    error_->setPalette(palette);
    cancel_->setEnabled(false);
    close_->setEnabled(true);
    transactionButton_->setVisible(result_ != 8 && !transactionId_.isEmpty());
    // The 10 selects the cancel comment whatever the library returned; the last branch below then
    // shows no second box.
    if (cancelRequested_) ShowTransactionBox(10);
    if (reply) {
        // The length comes from the BSTR, so a null character inside does not cut the report
        // short, and the copy lets the BSTR go before the viewer opens.
        const QString report = QString::fromUtf16(reply, SysStringLen(reply));
        SysFreeString(reply);
        ShowSendResponse(this, lastMessage_, QString(), 0, 0, kBrowseAsHtml, report);
    } else if (!cancelRequested_ && result_ != 8) {
        ShowTransactionBox(result_);
    }
    finished_ = true;
}

// The library calls this on its own terms, without a context. With no dialog registered, as after
// its destruction during the exchange, the answer -1 asks the library to stop.
LONG WINAPI TSendCSSZDialog::ProgressReport(LONG code, const WCHAR* text, const WCHAR*) {
    TSendCSSZDialog* dialog = exchangeDialog;
    if (!dialog) return -1;
    return dialog->Report(code, WideText(text));
}

// Runs inside the library's blocking call. It first updates the steps and kept values, then lets
// the event loop run, then answers: -1 to stop, 0 to go on. Code 12 is a question of its own,
// answered with 1 in debug mode and 0 otherwise, even after a cancel.
LONG TSendCSSZDialog::Report(LONG code, const QString& text) {
    switch (code) {
    case 30:
        MakeCurrent(1, kStepInProgress);
        break;
    case 1:
        SetIcon(1, kStepDone);
        MakeCurrent(2, kStepInProgress);
        break;
    case 2:
        SetIcon(2, kStepDone);
        MakeCurrent(3, kStepInProgress);
        break;
    case 3:
        // A repeated report 3 must not enable the button again once it was pressed.
        if (!cancelRequested_) cancel_->setEnabled(true);
        SetIcon(3, kStepDone);
        MakeCurrent(4, kStepInProgress);
        break;
    case 5:
        SetIcon(4, kStepDone);
        MakeCurrent(5, kStepInProgress);
        stateResponseReached_ = true;
        break;
    case 6:
        SetIcon(4, kStepDone);
        // Without an earlier report 5 no state answer was reached, so step 4 ends with the cross
        // and step 5 stays without an icon.
        if (stateResponseReached_)
            SetIcon(5, kStepDone);
        else
            SetIcon(4, kStepFailed);
        MakeCurrent(6, kStepInProgress);
        break;
    case 8:
        SetIcon(6, kStepDone);
        lastMessage_ = text;
        break;
    case 9:
    case 10:
    case 11:
        lastMessage_ = text;
        break;
    case 16:
        // With the text "10" the maximum becomes 10, and a later report 17 with "7" moves the bar
        // to 10 - 7 = 3. A maximum of 0 makes Qt show the bar as busy.
        progress_->setMaximum(std::max(NumberIn(text), 0));
        progress_->setValue(0);
        ShowCountdown(text);
        break;
    case 17:
        if (!cancelRequested_) {
            progress_->setValue(progress_->maximum() - NumberIn(text));
            ShowCountdown(text);
        }
        break;
    case 18:
        progress_->setValue(progress_->maximum());
        count_->setText(QStringLiteral("0"));
        break;
    case 19:
        startTime_ = text;
        break;
    case 20:
        endTime_ = text;
        break;
    case 22:
        transactionId_ = text;
        break;
    case 23:
        transactionId_.clear();
        break;
    case 24:
        SetFormattedStep(4, "step4stateProc", text);
        break;
    case 25:
        SetFormattedStep(6, "step6finish", text);
        break;
    // The library gets its answer after the person has closed this box. The strings are locals
    // because MessageBoxW takes bare pointers into them.
    case -4: {
        const std::u16string message =
            GetLangString(QStringLiteral("sRecCertNotFound")).toStdU16String();
        const std::u16string title = GetMsgTitle().toStdU16String();
        MessageBoxW(HwndFromWidget(this), message.c_str(), title.c_str(),
                    MB_OK | MB_ICONINFORMATION);
        break;
    }
    default:
        break;
    }
    if (code < 0) lastMessage_ = text;
    // Codes such as 2, 12, 22 and 30 show their text in the status bar; the outcome messages (8 to
    // 11), the countdown and times (16 to 20) and the step values (24 and 25) do not.
    const bool statusText = code > 0 && !(code >= 8 && code <= 11) && !(code >= 16 && code <= 20) &&
                            code != 24 && code != 25;
    if (statusText) status_->showMessage(text);
    // The answer stands as the report found the cancel flag; a press taken while the
    // event loop runs below is answered by the next report.
    const LONG answer = code == 12 ? (debugMode_ ? 1 : 0) : (cancelRequested_ ? -1 : 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, kEventLoopMilliseconds);
    return answer;
}

// Only sets the flag: the library learns of it from the answer to a report. Close is enabled now
// so that reject can note a wish to close while the library still works.
void TSendCSSZDialog::CancelSending() {
    cancelRequested_ = true;
    cancel_->setEnabled(false);
    close_->setEnabled(true);
}

void TSendCSSZDialog::ShowTransactionBox(int result) {
    if (transactionId_.isEmpty()) return;
    TSendCSSZCanceledDialog box(this);
    box.SetCaption(lastMessage_);
    box.SetCommentKey(result == 10 ? QStringLiteral("sLabelOnCancelComment")
                                   : QStringLiteral("sLabelOnErrorComment"));
    box.SetTimes(startTime_, endTime_);
    box.SetTransactionId(transactionId_);
    box.exec();
}

void TSendCSSZDialog::reject() {
    // Closing while the library works would leave it reporting to a dialog that is gone:
    // a close asked for then (possible once the exchange is cancelled) waits for its end.
    if (running_) {
        // While the library works, Close is enabled only after a cancel; before that a close, also
        // one by the Esc key, is dropped.
        if (close_->isEnabled()) closeRequested_ = true;
        return;
    }
    if (!close_->isEnabled()) return;
    QDialog::reject();
}

// The request must be set before exec, because showing the dialog starts the exchange. A dialog
// that already exists gives kExchangeNotRun at once.
int RunSocialSecurityExchange(QWidget* owner, const SocialSecurityRequest& request) {
    if (TSendCSSZDialog::Current()) return kExchangeNotRun;
    TSendCSSZDialog dialog(owner);
    dialog.SetRequest(request);
    dialog.exec();
    return dialog.ExchangeResult();
}
