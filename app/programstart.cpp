#include "programstart.h"

#include "corecall.h"
#include "corecheck.h"
#include "mailfiles.h"
#include "registrykeys.h"
#include "uistrings.h"
#include "utilities.h"
#include "xmlpanel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long the splash box stays before it hands over to the main window.
constexpr int kSplashMilliseconds = 1200;

// The box shown while the program starts; it hands over to the main window as it closes.
QWidget* ShowSplash(HWND mainWindow) {
    auto* splash = new QLabel(QStringLiteral("Pennet"));
    splash->setObjectName(QStringLiteral("PennetSplash"));
    splash->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    // The main window is not shown yet when the box closes: that is no reason to end.
    splash->setAttribute(Qt::WA_QuitOnClose, false);
    splash->setAlignment(Qt::AlignCenter);
    QFont font = splash->font();
    font.setPointSize(28);
    font.setBold(true);
    splash->setFont(font);
    splash->resize(360, 160);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->availableGeometry().center() - splash->rect().center());
    splash->show();
    QTimer::singleShot(kSplashMilliseconds, splash, [splash, mainWindow] {
        PostMessageW(mainWindow, WM_PENNET_SHOW, 0, 0);
        splash->close();
    });
    return splash;
}

} // namespace

QString CommandLineDocument() {
    const int x = FindSwitch(QStringLiteral("x"));
    const int value = x > 0 ? x + 1 : 0; // the start-up value is no document
    for (int i = 1; i <= ProgramParameters().size(); ++i)
        if (!IsSwitchParam(i) && i != value) return ResolveShortcut(ProgramParameters()[i - 1]);
    return {};
}

ProgramStart StartProgram() {
    ProgramStart start;
    IsEditionPennet = true;
    // The texts come from the program's set, read through the library in the core's
    // folder, both looked for only when the first text is asked for.
    SetStringSetName(QStringLiteral("xmlPennet"));
    SetUILanguage(ReadLangVer());
    SetStringSetFolders(GetProgramFolder(), GetCoreFolder());
    if (!CheckCoreInstallation()) {
        start.exitCode = 1;
        return start;
    }
    // Mail files of earlier runs that the mail program has long read.
    SweepMailCache();
    // The update check is never due yet: the program goes on to its window.
    try {
        start.window = std::make_unique<TXMLPennet>();
    } catch (const _com_error& error) {
        // Without the core's application nothing can be shown: say why and end.
        const QString text = GetLangString(QStringLiteral("sIncorrectXMLVrn")) +
                             QStringLiteral("\n\n") + CoreErrorText(error);
        const std::u16string wide = text.toStdU16String();
        MessageBoxW(nullptr, wide.c_str(), u"Pennet", MB_OK | MB_ICONERROR);
        start.exitCode = 2;
        return start;
    }
    const HWND window = start.window->Window();
    if (FindSwitch(QStringLiteral("s")) == 0) {
        start.splash = ShowSplash(window);
    } else if (FindSwitch(QStringLiteral("tm")) > 0) {
        WriteTestWindowHandle(window);
        start.window->SetTestMode(true);
        start.window->PostShow();
    } else {
        start.window->PostShow();
    }
    return start;
}
