// The social-security exchange dialog: one exchange with the social-security service
// through the government gateway, either a new submission of the form's data or a
// question about the state of an earlier submission (by its transaction id). The
// library that speaks to the service ("Postvane.dll" in the core's folder) is loaded for
// the one exchange; its progress reports move six steps on screen, a countdown shows the
// waits between polls, and the person may cancel from the first poll on. At the end the
// dialog shows the outcome, the service's error report in the reply viewer and, after a
// cancelled or failed exchange, the transaction box with the id.
//
// The library blocks the UI thread for the whole exchange; each of its reports runs the
// event loop for a short, bounded while, so that the dialog repaints and "Cancel" can be
// pressed. Nothing run from there starts a second exchange or closes the dialog.
#pragma once

#include "platform/com.h"
#include "platform/win32.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

// What one exchange is about.
struct SocialSecurityRequest {
    QString messageClass;   // the submission's gateway message identifier
    QString formData;       // a new submission: the form's data (XML text)
    QString user;           // a new submission: the sender's user id and password
    QString password;       //
    QString variableSymbol; // a new submission: the payment's variable symbol
    QString transactionId;  // not empty: a state query for that earlier submission
};

// The results of an exchange: 8 success; 9, 10 (after a cancel) and 11 ended without
// success; negative: a failure of the library. kExchangeNotRun: no exchange took place
// (the library or its entry is missing, or another exchange's dialog is open).
inline constexpr int kExchangeNotRun = 0;

// Runs one exchange in the dialog, shown modally over the owner, and answers its
// result.
int RunSocialSecurityExchange(QWidget* owner, const SocialSecurityRequest& request);

// The step images: in progress, done, failed.
enum StepIcon { kStepInProgress = 0, kStepDone = 1, kStepFailed = 2 };
QPixmap StepIconPixmap(int icon);

class TSendCSSZDialog : public QDialog {
public:
    static constexpr int kSteps = 6;

    explicit TSendCSSZDialog(QWidget* parent = nullptr);
    ~TSendCSSZDialog() override;

    // The dialog that exists now (one at a time), or null.
    static TSendCSSZDialog* Current();

    // Given before the dialog shows.
    void SetRequest(const SocialSecurityRequest& request) { request_ = request; }

    // The exchange's state: running while the library works, finished after it.
    bool Running() const { return running_; }
    bool Finished() const { return finished_; }
    int ExchangeResult() const { return result_; }
    const QString& TransactionId() const { return transactionId_; }
    bool CancelRequested() const { return cancelRequested_; }

    // Step n (1 to 6): its image, its label, and the icon its image shows (-1: none).
    QLabel* StepImage(int step) const { return images_[step - 1]; }
    QLabel* StepLabel(int step) const { return labels_[step - 1]; }
    int StepIconShown(int step) const { return icons_[step - 1]; }
    // The step that failure marks, 1 to 6.
    int CurrentStep() const { return current_ + 1; }

    QLabel* ErrorLabel() const { return error_; }
    QLabel* RemainLabel() const { return remain_; }
    QLabel* CountLabel() const { return count_; }
    QProgressBar* Progress() const { return progress_; }
    QStatusBar* Status() const { return status_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* TransactionButton() const { return transactionButton_; }
    QPushButton* CloseButton() const { return close_; }

    // "CancelSending": the next report answers that the exchange is to stop.
    void CancelSending();
    // The transaction box for the exchange's id, with the comment for the result; shown
    // only when an id was received.
    void ShowTransactionBox(int result);

    // Closing waits for the end of the exchange.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Prepare();
    void RunExchange();
    // Calls the library's entry for the request; false when the entry is missing.
    bool CallLibrary(HMODULE library, BSTR* reply, LONG& result);
    void ShowOutcome(BSTR reply);
    // The exchange cannot begin: the text in the error line, the current step failed.
    void FailToStart(const QString& text);
    LONG Report(LONG code, const QString& text);
    static LONG WINAPI ProgressReport(LONG code, const WCHAR* text, const WCHAR* timestamp);

    void SetIcon(int step, int icon);
    void MakeCurrent(int step, int icon);
    void SetFormattedStep(int step, const char* key, const QString& value);
    void ShowCountdown(const QString& seconds);

    SocialSecurityRequest request_;
    bool cancelRequested_ = false;
    bool stateResponseReached_ = false;
    QString transactionId_;
    QString startTime_, endTime_;
    int result_ = kExchangeNotRun;
    QString lastMessage_;
    int current_ = 0; // index of the step image last made current
    bool started_ = false, running_ = false, finished_ = false, closeRequested_ = false;
    bool debugMode_ = false;

    std::array<QLabel*, kSteps> images_{};
    std::array<QLabel*, kSteps> labels_{};
    std::array<int, kSteps> icons_{};
    QLabel* error_;
    QLabel* remain_;
    QLabel* count_;
    QProgressBar* progress_;
    QStatusBar* status_;
    QPushButton* cancel_;
    QPushButton* transactionButton_;
    QPushButton* close_;
};
