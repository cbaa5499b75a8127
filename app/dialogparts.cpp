/*
 * Makes the button pair and sets the look of edits and icon labels for other dialogs, keeping no
 * state, so that each function works just on what it is passed.
 */
#include "dialogparts.h"

#include "imagelists.h"
#include "toolbaricons.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok, Qt::Orientation orientation) {
    // The box has no parent yet: the caller's layout, or the caller itself, has to take it over.
    auto* buttons = new QDialogButtonBox(orientation);
    auto* okButton = Named<QPushButton>("OK", QStringLiteral("sOK"));
    okButton->setDefault(true);
    auto* cancel = Named<QPushButton>("Cancel", QStringLiteral("sCancel"));
    buttons->addButton(okButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    if (ok) *ok = okButton;
    return buttons;
}

void EnableEdit(QLineEdit* edit, QLabel* label, bool enabled, QPalette::ColorRole disabledColour) {
    edit->setEnabled(enabled);
    label->setEnabled(enabled);
    QPalette palette = edit->palette();
    // A fresh QPalette holds the application's default colours, so enabling again restores the
    // normal base whatever colour was set before.
    palette.setColor(QPalette::Base,
                     enabled ? QPalette().color(QPalette::Base) : QPalette().color(disabledColour));
    edit->setPalette(palette);
}

void ShowImageListIcon(QLabel* image, TKTBImageList* list, int index) {
    if (!list) return;
    image->setProperty("imageIndex", index);
    image->setPixmap(ImageListPicture(*list, index));
}
