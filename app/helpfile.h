// The program's manual and the other commands of the Help menu. The manual is a folder
// of HTML pages beside the program; THHComp opens it through the layer's HTML Help and
// answers F1 in its owner window with the help context of the focused control.
#pragma once

#include "platform/win32.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// The manual's contents page, relative to the program's folder: the help file of the
// main window.
inline constexpr char kManualFileName[] = "manual/pennet.html";

class THHComp : public QObject {
public:
    // What the owner window did on a key before the component came (called after the
    // component's own handling, with the key as the component left it: 0 once consumed).
    using KeyDownHandler = std::function<void(int& key, Qt::KeyboardModifiers modifiers)>;

    // Loaded: watches the owner window's keys before its controls do and computes the
    // help path from the program's folder.
    explicit THHComp(QWidget* owner, const QString& helpFile = QString::fromUtf8(kManualFileName));
    // Closes every help window of the manual.
    ~THHComp() override;

    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& file);
    // The program's folder followed by the help file.
    QString HelpPath() const { return helpPath_; }
    void SetPreviousKeyDown(KeyDownHandler handler) { previous_ = std::move(handler); }

    // The manual's contents.
    void ShowContents();
    // The help context F1 opens now: the focused control's, else its parent's, else the
    // owner window's (a widget's "helpContext" property; 0 when none).
    int ActiveHelpContext() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* owner_;
    QString helpFile_;
    QString helpPath_;
    KeyDownHandler previous_;
};

// F1: the manual's contents, or an error box naming the manual's path when it is missing.
void HelpContents(QWidget* owner, THHComp& help);
// The support page of the program's string set, opened by the desktop.
void HelpSupport(QWidget* owner);

// The update check the Help menu and the program's start run (the code is 1 for a check
// the user asked for, 0 for the automatic one at start; the answer 6 means a newer
// version was started). Until one is set, there is nothing to do: the answer is 0.
using UpdateCheckProc = std::function<int(HWND owner, bool manual)>;
void SetUpdateCheckProc(UpdateCheckProc proc);
// The wait box's procedure: runs the check for the application window; value is the
// code in and the check's answer out.
void UpdateCheckCallback(void* user, const QString& text, int& value);
// Help > Update...: the check behind the "sUpdating" wait box; an answer of 6 closes the
// owner window. Answers the check's answer.
int HelpUpdate(QWidget* owner);
