#include "programstart.h"

#include "corecall.h"
#include "corecheck.h"
#include "mailfiles.h"
#include "pdfexport.h"
#include "registrykeys.h"
#include "splashbox.h"
#include "uistrings.h"
#include "updatecheck.h"
#include "utilities.h"
#include "xmlpanel.h"

#include <QPointer>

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
    // Which PDF driver "Export to PDF" prints to, fixed for the run.
    DetectPdfDriver();
    // The monthly update check: a newer build that was started ends this one at once.
    if (RunStartupUpdateCheck(nullptr)) return start;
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
    // Later starts hand their files to this window.
    start.window->ListenForOpenRequests();
    if (FindSwitch(QStringLiteral("s")) == 0) {
        QPointer<TXMLPennet> shown = start.window.get();
        auto* splash = new TFSplashBox([shown] {
            if (shown) shown->PostShow();
        });
        splash->show();
        start.splash = splash;
    } else if (FindSwitch(QStringLiteral("tm")) > 0) {
        WriteTestWindowHandle(window);
        start.window->SetTestMode(true);
        start.window->PostShow();
    } else {
        start.window->PostShow();
    }
    return start;
}
