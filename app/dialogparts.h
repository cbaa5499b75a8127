// Pieces the program's small dialogs share: components made with their names (tests and
// the translation find them by name) and the OK and Cancel pair.
#pragma once

#include <QDialogButtonBox>
#include <QPalette>
#include <QString>

#include <utility>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class TKTBImageList;

template <typename Widget, typename... Args> Widget* Named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// "OK" (the default button; accepts the dialog) and "Cancel" (rejects it), their
// captions the keys "sOK" and "sCancel".
QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok = nullptr,
                                  Qt::Orientation orientation = Qt::Horizontal);

// An edit and its label usable or not; the edit takes the window colour while usable, the
// given colour of the palette while not.
void EnableEdit(QLineEdit* edit, QLabel* label, bool enabled,
                QPalette::ColorRole disabledColour = QPalette::Button);

// Shows picture index of the image list in the label (nothing without a list); the label's
// property "imageIndex" names the picture.
void ShowImageListIcon(QLabel* image, TKTBImageList* list, int index);
