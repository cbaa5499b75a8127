// The dialog every save of a form goes through: the toolkit's own (not the desktop's)
// save dialog with a check box under the type list that asks for a password on the
// form package. The box's state is kept from one use to the next, and it can be used
// only while the package type ("zfo") is chosen.
#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QFileDialog;
class QWidget;

class TXMLSaveDialog {
public:
    TXMLSaveDialog();
    ~TXMLSaveDialog();
    TXMLSaveDialog(const TXMLSaveDialog&) = delete;
    TXMLSaveDialog& operator=(const TXMLSaveDialog&) = delete;

    // The types as "Name|patterns|Name|patterns..." (the string set's filter texts).
    QString filter;
    // The chosen type, from 1.
    int filterIndex = 1;
    // Given to a name typed without one; "zfo" lets the password box be used.
    QString defaultExt;
    // The proposed name (its folder is where the dialog opens), then the chosen one.
    QString fileName;
    QString title;
    // The package-password box's state, kept between uses (off at first).
    bool packagePassword = false;

    // Runs the dialog modally; false when cancelled.
    bool Execute(QWidget* owner);

    // Runs when the user picks another type, with the dialog still open (the main
    // window's XMLSaveDialogTypeChange).
    std::function<void(TXMLSaveDialog&)> onTypeChange;
    // Runs once the dialog is on the screen (for the tests, which act in it).
    std::function<void(TXMLSaveDialog&)> onShow;

    // While running: the dialog and its package-password box; otherwise null.
    QFileDialog* Dialog() const { return dialog_; }
    QCheckBox* PasswordBox() const { return passwordBox_; }
    // While running, the default extension takes effect at once.
    void SetDefaultExt(const QString& extension);

private:
    void TypeChanged(const QString& nameFilter);

    QFileDialog* dialog_ = nullptr;
    QCheckBox* passwordBox_ = nullptr;
};

// The main window's handler of a type change: only in a save of a form (the filter is
// the "sSaveFormTypes" text), the package type (the second) enables the password box and
// makes "zfo" the default extension; any other type disables it and makes it "fo".
void XMLSaveDialogTypeChange(TXMLSaveDialog& dialog);

// "Name|patterns|..." as the toolkit's name filters ("Name (patterns)").
QStringList NameFiltersFromFilter(const QString& filter);
