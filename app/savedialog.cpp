/*
 * Runs the save dialog for forms and carries its choices back into the object's public fields.
 * Execute builds a fresh QFileDialog from those fields, places the password check box in its grid
 * and publishes both through dialog_ and passwordBox_ while the dialog runs. A pick in the type
 * list goes through TypeChanged to onTypeChange; XMLSaveDialogTypeChange fits that hook and
 * switches the check box and the default extension through the published pointers.
 */
#include "savedialog.h"

#include "uistrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QRegularExpression>
#include <QTimer>

// Takes the parts in pairs, so a last name without patterns is dropped. "Form
// (*.fo)|*.fo|Package|*.zfo;*.xml" gives "Form (*.fo)" and "Package (*.zfo *.xml)".
QStringList NameFiltersFromFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A name that shows its patterns already has them replaced by the pattern part,
        // which is what the toolkit reads from the last parentheses.
        static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        QString name = parts[i];
        name.remove(trailingPatterns);
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(u';', u' ');
        filters << name + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}

TXMLSaveDialog::TXMLSaveDialog() = default;
TXMLSaveDialog::~TXMLSaveDialog() = default;

void TXMLSaveDialog::SetDefaultExt(const QString& extension) {
    defaultExt = extension;
    if (dialog_) dialog_->setDefaultSuffix(extension);
}

void TXMLSaveDialog::TypeChanged(const QString& nameFilter) {
    // Set before the callback, which reads it. Positions count from 1, and a filter not in the
    // list gives 0 because indexOf answers -1.
    filterIndex = static_cast<int>(dialog_->nameFilters().indexOf(nameFilter)) + 1;
    if (onTypeChange) onTypeChange(*this);
}

bool TXMLSaveDialog::Execute(QWidget* owner) {
    QFileDialog dialog(owner, title);
    // The check box is placed by the grid and type list of the toolkit's own dialog; a desktop
    // dialog would not offer them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = NameFiltersFromFilter(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (filterIndex >= 1 && filterIndex <= filters.size())
            dialog.selectNameFilter(filters[filterIndex - 1]);
    }
    dialog.setDefaultSuffix(defaultExt);
    if (!fileName.isEmpty()) {
        // The name box shows the name alone; its folder is where the dialog opens.
        const QFileInfo proposed(fileName);
        if (fileName.contains(u'/')) dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }

    // The package-password box, under the type list and as wide as it.
    auto* box = new QCheckBox(GetLangString(QStringLiteral("sPackagePassword")), &dialog);
    box->setObjectName(QStringLiteral("PackagePassword"));
    box->setChecked(packagePassword);
    // The starting state follows defaultExt, not filterIndex, so a caller has to set the two to
    // match.
    box->setEnabled(defaultExt.compare(QStringLiteral("zfo"), Qt::CaseInsensitive) == 0);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    auto* typeList = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const int typeIndex = grid && typeList ? grid->indexOf(typeList) : -1;
    if (typeIndex >= 0) {
        int row = 0, column = 0, rows = 1, columns = 1;
        grid->getItemPosition(typeIndex, &row, &column, &rows, &columns);
        // A type list in row 3 that spans one row puts the box in row 4, in the same columns.
        grid->addWidget(box, row + rows, column, 1, columns);
    } else if (grid) {
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    }

    dialog_ = &dialog;
    passwordBox_ = box;
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [this](const QString& nameFilter) { TypeChanged(nameFilter); });
    // The zero timer fires once exec runs the event loop, so onShow finds the dialog open and both
    // pointers set.
    if (onShow) QTimer::singleShot(0, &dialog, [this] { onShow(*this); });
    const bool chosen = dialog.exec() == QDialog::Accepted;
    // Taken over after a cancel too, unlike the file name.
    packagePassword = box->isChecked();
    if (chosen) {
        fileName = dialog.selectedFiles().value(0);
        const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
        if (index >= 0) filterIndex = index + 1;
    }
    // The dialog is a local that dies on return, so the pointers must not outlive it.
    dialog_ = nullptr;
    passwordBox_ = nullptr;
    return chosen;
}

void XMLSaveDialogTypeChange(TXMLSaveDialog& dialog) {
    if (dialog.filter != GetLangString(QStringLiteral("sSaveFormTypes"))) return;
    const bool package = dialog.filterIndex == 2;
    if (dialog.PasswordBox()) dialog.PasswordBox()->setEnabled(package);
    dialog.SetDefaultExt(package ? QStringLiteral("zfo") : QStringLiteral("fo"));
}
