// Asks for a user name and a password (the caller gives the caption saying what for).
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

class TUserNameBox : public QDialog {
public:
    explicit TUserNameBox(QWidget* parent = nullptr);

    QString UserName() const;
    QString Password() const;
    void SetUserName(const QString& name);

    QLineEdit* EditUserName() const { return editUserName_; }
    QLineEdit* EditPassword() const { return editPassword_; }

private:
    QLineEdit* editUserName_;
    QLineEdit* editPassword_;
};

// Shows the box modally with the caption and the name proposed; true with what was
// typed when it was closed with OK.
bool AskUserName(QWidget* owner, const QString& caption, QString& userName, QString& password);
