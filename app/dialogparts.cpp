#include "dialogparts.h"

#include <QDialog>
#include <QPushButton>

QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok, Qt::Orientation orientation) {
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
