#include "dialogparts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok) {
    auto* buttons = new QDialogButtonBox;
    *ok = Named<QPushButton>("OK", QStringLiteral("sOK"));
    auto* cancel = Named<QPushButton>("Cancel", QStringLiteral("sCancel"));
    buttons->addButton(*ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void EnableEdit(QLineEdit* edit, QLabel* label, bool enabled, QPalette::ColorRole disabledColour) {
    edit->setEnabled(enabled);
    label->setEnabled(enabled);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base,
                     enabled ? QPalette().color(QPalette::Base) : QPalette().color(disabledColour));
    edit->setPalette(palette);
}
