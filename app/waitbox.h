// The "Please wait" box: runs a long operation on the UI thread inside its own modal
// loop while it shows a message, and closes when the operation returns. An exception
// from the operation closes the box first and then reaches the runner's caller.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

using WaitProc1 = std::function<void(void* user)>;
using WaitProc2 = std::function<void(void* user, const QString& text, int& value)>;
using WaitProc3 =
    std::function<void(void* user, const QByteArray& text, void* pointer, int& value)>;

class TMsgWaiting : public QDialog {
public:
    explicit TMsgWaiting(QWidget* owner);

    WaitProc1 procedure1;
    void* user1 = nullptr;
    WaitProc2 procedure2;
    void* user2 = nullptr;
    WaitProc3 procedure3;
    void* user3 = nullptr;
    QString wideText;
    QByteArray text;
    int* value = nullptr; // in and out; the runner's own variable
    void* pointer = nullptr;
    QString message;

    QProgressBar* Progress() const { return progress_; }
    // What the procedures raised, for the runner to pass on once the box has closed.
    std::exception_ptr Failure() const { return failure_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the box's private message (WM_RUN_WAIT_CALLBACK) does: queued once the box
    // is shown, so that it runs inside the box's modal loop.
    void RunProcedures();

    QLabel* text_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QTimer* timer_;
    bool started_ = false;
    std::exception_ptr failure_;
};

// Each runs the procedure behind a wait box owned by owner, then frees the box; what
// the procedure raised is raised again here.
void ShowWaitBox(QWidget* owner, const QString& message, const WaitProc1& procedure, void* user);
void RunWithWaitBox(QWidget* owner, const QString& message, const QString& text, int& value,
                    const WaitProc2& procedure, void* user);
void RunWithWaitBox3(QWidget* owner, const QString& message, const QByteArray& text, int& value,
                     void* pointer, const WaitProc3& procedure, void* user);
