// Shown after an open when a newer version of the form exists: update the form, save
// the newer version elsewhere, or go on with the one open.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

class TFormUpdateDialog : public QDialog {
public:
    // The dialog's results, as exec() answers them (closing the window is Storno).
    enum Result { Update = 1, Storno = 2, SaveAs = 6 };

    explicit TFormUpdateDialog(QWidget* parent = nullptr);

    // Where the newer form is.
    QString updateURL;
    // The open form came from a local file (only such a form can be updated in place).
    bool localFile = true;
    // The open form already holds the user's data (the caller asks the core).
    bool filledIn = false;

    QCheckBox* CheckBoxOpen() const { return checkBoxOpen_; }
    QPushButton* UpdateButton() const { return updateButton_; }
    QPushButton* SaveAsButton() const { return saveAsButton_; }

    void reject() override { done(Storno); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QLabel* labelUpdateFormMsg_;
    QLabel* labelUpdateFormInfo_;
    QPushButton* updateButton_;
    QPushButton* saveAsButton_;
    QPushButton* stornoButton_;
    QCheckBox* checkBoxOpen_;
};
