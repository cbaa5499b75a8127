// Help > About...: the product's picture and name, its build, the test-version mark and
// the program's licence.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    void SetProgramName(const QString& name);

    QLabel* LabelProgramName() const { return labelProgramName_; }
    QLabel* LabelBuild() const { return labelBuild_; }
    QLabel* LabelTestVer() const { return labelTestVer_; }
    QPlainTextEdit* LicenceText() const { return licence_; }

private:
    QLabel* labelProgramName_;
    QLabel* labelBuild_;
    QLabel* labelTestVer_;
    QPlainTextEdit* licence_;
};

// The box as the main window shows it: captioned "About" and the program's title,
// naming the program by its title; modal.
void ShowAboutBox(QWidget* owner);
