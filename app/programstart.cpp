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

// The application options a window of the program sets on the core before its first
// document: the measurement unit of the program's texts, options 18 and 3 as the program
// uses them, and unprintable characters hidden (the core shows them until told).
void SetStartOptions(_XMLVrnApplication* application) {
    const bool inches = GetLangString(QStringLiteral("sAppUnits")) == QStringLiteral("in");
    CheckCoreCall(application->put_Option(15, IntVariant(inches ? 2 : 1)));
    CheckCoreCall(application->put_Option(18, IntVariant(2)));
    CheckCoreCall(application->put_Option(19, IntVariant(0)));
}

} // namespace

QString CommandLineDocument() {
    const int x = FindSwitch(QStringLiteral("x"));
    const int value = x > 0 ? x + 1 : 0; // the start-up value is no document
    for (int i = 1; i <= ProgramParameters().size(); ++i)
        if (!IsSwitchParam(i) && i != value) return ResolveShortcut(ProgramParameters()[i - 1]);
    return {};
}

TPennetWindow::TPennetWindow(const QString& document) {
    setWindowTitle(QStringLiteral("Pennet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel_ = new TXMLPanel(this);
    panel_->SetInitialDocument(document);
    layout->addWidget(panel_);
    if (auto application = panel_->GetApplication()) {
        SetStartOptions(application);
        // Tab moves from field to field inside the form.
        panel_->SetWantTab(true);
        CheckCoreCall(application->put_Option(3, IntVariant(0)));
    }
    // The form view shows only with a form to show: the core has no template to make an
    // empty document from, so without one the window starts empty.
    panel_->setVisible(!document.isEmpty());
    resize(1000, 800);
    hwnd_ = HwndFromWidget(this);
    SetWindowLongPtrW(hwnd_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    baseProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TPennetWindow::WindowProc)));
}

TPennetWindow::~TPennetWindow() {
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWL_USERDATA, 0);
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(baseProc_));
    }
}

LRESULT CALLBACK TPennetWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<TPennetWindow*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (window && message == WM_PENNET_SHOW) {
        ++window->showMessages_;
        window->show();
        window->raise();
        window->activateWindow();
        return 0;
    }
    if (window && window->baseProc_)
        return CallWindowProcW(window->baseProc_, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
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
        start.window = std::make_unique<TPennetWindow>(CommandLineDocument());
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
        start.window->AddStateFlags(kStateTestMode);
        PostMessageW(window, WM_PENNET_SHOW, 0, 0);
    } else {
        PostMessageW(window, WM_PENNET_SHOW, 0, 0);
    }
    return start;
}
