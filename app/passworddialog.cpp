/*
 * Shows a modal box that takes a password once or twice and hands it to the caller while leaving
 * few copies in memory. AskPassword drives it: it wipes the caller's old text, runs the dialog
 * and, after OK, moves the typed text out through TakePassword. When the confirmation is shown,
 * accept compares the two edits and keeps the box open if they differ. The destructor empties the
 * edits again, so cancelling drops the typed text too.
 */
#include "passworddialog.h"

#include "dialogparts.h"
#include "uistrings.h"
#include "utilities.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// A shared text is just released: writing to it would make QString copy the characters first and
// overwrite that copy, not the buffer the other holder still uses.
void WipeText(QString& text) {
    if (!text.isDetached()) {
        text.clear();
        return;
    }
    // The fill has to come before clear, which gives up the buffer without overwriting it.
    std::fill(text.begin(), text.end(), QChar(u'\0'));
    text.clear();
}

TSetPasswordDialog::TSetPasswordDialog(bool confirm, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("SetPasswordDialog"));
    auto* labelPassword = new QLabel(QStringLiteral("sPasswordLabel"));
    labelPassword->setObjectName(QStringLiteral("LabelPassword"));
    labelConfirm_ = new QLabel(QStringLiteral("sConfirmPasswordLabel"));
    labelConfirm_->setObjectName(QStringLiteral("LabelConfirm"));
    editPassword_ = new QLineEdit;
    editPassword_->setObjectName(QStringLiteral("EditPassword"));
    editConfirm_ = new QLineEdit;
    editConfirm_->setObjectName(QStringLiteral("EditConfirm"));
    for (QLineEdit* edit : {editPassword_, editConfirm_}) {
        edit->setEchoMode(QLineEdit::Password);
        // "*" for each character, as the program shows passwords everywhere.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    labelPassword->setBuddy(editPassword_);
    labelConfirm_->setBuddy(editConfirm_);

    QDialogButtonBox* buttons = OkCancelButtons(this);

    // Without the confirmation the one edit sits in the middle of the space of two.
    auto* grid = new QGridLayout;
    grid->addWidget(labelPassword, 0, 0);
    grid->addWidget(editPassword_, 0, 1);
    grid->addWidget(labelConfirm_, 1, 0);
    grid->addWidget(editConfirm_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(buttons);
    TranslateDialog(this);
    labelConfirm_->setVisible(confirm);
    editConfirm_->setVisible(confirm);
    // A dialog border: not resizable, at its own size unless the texts need more.
    setFixedSize(QSize(311, 125).expandedTo(sizeHint()));
}

TSetPasswordDialog::~TSetPasswordDialog() {
    ClearEdits();
}

void TSetPasswordDialog::ClearEdits() {
    // Setting the text (rather than clearing it) also drops the edits' undo records.
    editPassword_->setText(QString());
    editConfirm_->setText(QString());
}

void TSetPasswordDialog::accept() {
    // isHidden tells whether the constructor hid the edit, whereas isVisible would also be false
    // while the dialog itself is not shown. Two empty texts count as equal and are accepted.
    if (!editConfirm_->isHidden()) {
        QString password = editPassword_->text();
        QString confirmation = editConfirm_->text();
        const bool same = password == confirmation;
        WipeText(password);
        WipeText(confirmation);
        if (!same) {
            const std::u16string text =
                GetLangString(QStringLiteral("sInvalidNewPassword")).toStdU16String();
            const std::u16string title = GetMsgTitle().toStdU16String();
            MessageBoxW(HwndFromWidget(this), text.c_str(), title.c_str(), MB_OK);
            // Returning before QDialog::accept keeps the box open with both texts in place.
            return;
        }
    }
    QDialog::accept();
}

QString TSetPasswordDialog::TakePassword() {
    QString password = editPassword_->text();
    ClearEdits(); // the returned text is now the only one
    return password;
}

bool AskPassword(QWidget* owner, QString& password, bool confirm) {
    // Emptied before the dialog runs, so a cancel returns false with an empty password.
    WipeText(password);
    TSetPasswordDialog dialog(confirm, owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    password = dialog.TakePassword();
    return true;
}
