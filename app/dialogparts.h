// Small pieces the program's dialogs are built from: named widgets (the names tests and
// translations find them by), the OK and Cancel buttons, and edits that look disabled.
#pragma once

#include <QPalette>
#include <QString>

#include <utility>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKTBImageList;

template <typename Widget, typename... Args> Widget* Named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// "OK" (accepting) and "Cancel" (rejecting) of the dialog; ok receives the OK button.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok);

// An edit and its label usable or not; the edit takes the window colour while usable, the
// given colour of the palette while not.
void EnableEdit(QLineEdit* edit, QLabel* label, bool enabled, QPalette::ColorRole disabledColour);

// Shows picture index of the image list in the label (nothing without a list); the label's
// property "imageIndex" names the picture.
void ShowImageListIcon(QLabel* image, TKTBImageList* list, int index);
