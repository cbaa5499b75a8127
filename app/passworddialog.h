// Asks for the password of a form package, once or twice (a new password is typed again
// to confirm it). The typed text is kept no longer than the caller needs it.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class TSetPasswordDialog : public QDialog {
public:
    // With confirm the password is typed twice and both must agree.
    explicit TSetPasswordDialog(bool confirm, QWidget* parent = nullptr);
    ~TSetPasswordDialog() override;

    QLineEdit* EditPassword() const { return editPassword_; }
    QLineEdit* EditConfirm() const { return editConfirm_; }

    // The typed password (after OK); the edits are emptied, so the dialog holds it no more.
    QString TakePassword();

    void accept() override;

private:
    void ClearEdits();

    QLabel* labelConfirm_;
    QLineEdit* editPassword_;
    QLineEdit* editConfirm_;
};

// True with the typed password when the dialog was closed with OK; false with an empty
// password otherwise.
bool AskPassword(QWidget* owner, QString& password, bool confirm);

// Overwrites a text's characters before it is let go (when nothing else shares them).
void WipeText(QString& text);
