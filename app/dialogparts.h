// Pieces the program's small dialogs share: components made with their names (tests and
// the translation find them by name) and the OK and Cancel pair.
#pragma once

#include <QDialogButtonBox>
#include <QString>

#include <utility>

class QDialog;
class QPushButton;

template <typename Widget, typename... Args> Widget* Named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// "OK" (the default button; accepts the dialog) and "Cancel" (rejects it), their
// captions the keys "sOK" and "sCancel".
QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok = nullptr,
                                  Qt::Orientation orientation = Qt::Horizontal);
