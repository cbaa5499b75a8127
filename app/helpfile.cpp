// The manual through the layer's HTML Help, and the Help menu's support and update
// commands.
#include "helpfile.h"

#include "corecheck.h"
#include "uistrings.h"
#include "utilities.h"
#include "waitbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace {

// The function-local static is built on the first call, so a check can be set at any point of
// start-up. SetUpdateCheckProc and UpdateCheckCallback share this one object, which is empty until
// set.
UpdateCheckProc& UpdateCheck() {
    static UpdateCheckProc proc;
    return proc;
}

// A null widget, an absent property and a value that is no number all give 0, the value
// ActiveHelpContext reads as "look further up".
int HelpContextOf(const QWidget* widget) {
    return widget ? widget->property("helpContext").toInt() : 0;
}

} // namespace

THHComp::THHComp(QWidget* owner, const QString& helpFile) : QObject(owner), owner_(owner) {
    // Key preview: the owner sees F1 before the focused control does, wherever the focus is.
    qApp->installEventFilter(this);
    SetHelpFile(helpFile);
}

THHComp::~THHComp() {
    qApp->removeEventFilter(this);
    const QByteArray path = helpPath_.toUtf8();
    HtmlHelpA(nullptr, path.constData(), HH_CLOSE_ALL, 0);
}

// File and path change together, because F1 and the destructor use the stored path. The folder is
// joined without a separator, so GetProgramFolder has to end in one.
void THHComp::SetHelpFile(const QString& file) {
    helpFile_ = file;
    helpPath_ = GetProgramFolder() + file;
}

void THHComp::ShowContents() {
    const QByteArray path = helpPath_.toUtf8();
    HtmlHelpA(nullptr, path.constData(), HH_DISPLAY_TOC, 0);
}

int THHComp::ActiveHelpContext() const {
    QWidget* active = QApplication::focusWidget();
    // Focus in another top-level window, such as a dialog, counts as no focus, which leaves the
    // owner's own context.
    if (active && active->window() != owner_) active = nullptr;
    int context = HelpContextOf(active);
    // The search goes one parent up and no further. A parent that is the owner is skipped here
    // because the next step reads the owner anyway.
    if (context == 0 && active && active->parentWidget() && active->parentWidget() != owner_)
        context = HelpContextOf(active->parentWidget());
    if (context == 0) context = HelpContextOf(owner_);
    return context;
}

bool THHComp::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application, the filter sees the events of objects that are not widgets
    // too; the cast below relies on this test.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Each key press reaches the filter once per widget it is offered to; only the
    // focused widget's (or the owner's, without focus) counts.
    if (widget->window() != owner_ ||
        (QApplication::focusWidget() && widget != QApplication::focusWidget()))
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // The previous handler gets this local copy by reference, so what it writes there does not
    // change the event itself.
    int key = keyEvent->key();
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    const bool plainF1 = key == Qt::Key_F1 &&
                         !(modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier));
    if (plainF1) {
        const int context = ActiveHelpContext();
        if (!helpFile_.isEmpty()) {
            const QByteArray path = helpPath_.toUtf8();
            HtmlHelpA(nullptr, path.constData(), HH_HELP_CONTEXT, DWORD_PTR(context));
        }
        // F1 counts as consumed even with an empty help file, when no help is opened.
        key = 0;
    }
    if (previous_) previous_(key, modifiers);
    // Plain F1 stops here; other keys, Shift+F1 among them, go on to the focused widget.
    return plainF1;
}

void HelpContents(QWidget* owner, THHComp& help) {
    const QString path = GetProgramFolder() + help.HelpFile();
    if (QFileInfo(path).isFile()) {
        help.ShowContents();
        return;
    }
    const QString text =
        GetLangString(QStringLiteral("sCannotFind")).replace(QStringLiteral("%s"), path);
    const QString title = GetMsgTitle();
    MessageBoxW(owner ? HwndFromWidget(owner) : nullptr, reinterpret_cast<LPCWSTR>(text.utf16()),
                reinterpret_cast<LPCWSTR>(title.utf16()), MB_OK | MB_ICONERROR);
}

void HelpSupport(QWidget* owner) {
    OpenSupportPage(owner ? HwndFromWidget(owner) : nullptr);
}

void SetUpdateCheckProc(UpdateCheckProc proc) {
    UpdateCheck() = std::move(proc);
}

void UpdateCheckCallback(void* user, const QString&, int& value) {
    auto* owner = static_cast<QWidget*>(user);
    const bool manual = value != 0;
    HWND window = owner ? HwndFromWidget(owner->window()) : nullptr;
    value = UpdateCheck() ? UpdateCheck()(window, manual) : 0;
}

int HelpUpdate(QWidget* owner) {
    // The 1 goes in as the "manual" code, and the same variable comes back holding the check's
    // answer.
    int value = 1;
    RunWithWaitBox(owner, GetLangString(QStringLiteral("sUpdating")), QString(), value,
                   UpdateCheckCallback, owner);
    if (value == 6 && owner) owner->window()->close();
    return value;
}
