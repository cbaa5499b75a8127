/*
 * Builds a small dialog with a name and a password field and copies what was typed back to the
 * caller. AskUserName keeps the box on the stack, proposes the caller's name and reads both fields
 * after the modal loop has ended.
 */
#include "usernamebox.h"

#include "dialogparts.h"
#include "uistrings.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TUserNameBox::TUserNameBox(QWidget* parent) : QDialog(parent) {
    // The texts set here are string keys, translated at the end of the constructor.
    setWindowTitle(QStringLiteral("sUserNameCaption"));
    auto* labelUser = Named<QLabel>("LabelUserName", QStringLiteral("sUserNameLabel"));
    auto* labelPassword = Named<QLabel>("LabelPassword", QStringLiteral("sPasswordLabel"));
    editUserName_ = Named<QLineEdit>("EditUserName");
    editPassword_ = Named<QLineEdit>("EditPassword");
    editPassword_->setEchoMode(QLineEdit::Password);
    // "*" for each character, as the program shows passwords everywhere.
    editPassword_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    labelUser->setBuddy(editUserName_);
    labelPassword->setBuddy(editPassword_);
    auto* grid = new QGridLayout;
    grid->addWidget(labelUser, 0, 0);
    grid->addWidget(editUserName_, 0, 1);
    grid->addWidget(labelPassword, 1, 0);
    grid->addWidget(editPassword_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(OkCancelButtons(this));
    // Comes last, once the layout has made the labels and fields children of the dialog and the
    // buttons exist.
    TranslateDialog(this);
}

QString TUserNameBox::UserName() const {
    return editUserName_->text();
}

QString TUserNameBox::Password() const {
    return editPassword_->text();
}

void TUserNameBox::SetUserName(const QString& name) {
    editUserName_->setText(name);
}

bool AskUserName(QWidget* owner, const QString& caption, QString& userName, QString& password) {
    TUserNameBox box(owner);
    // Replaces the constructor's title, so the caption must arrive ready to show.
    box.setWindowTitle(caption);
    box.SetUserName(userName);
    // On any other close both of the caller's strings keep their values.
    if (box.exec() != QDialog::Accepted) return false;
    userName = box.UserName();
    password = box.Password();
    return true;
}
