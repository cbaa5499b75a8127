// Pennet, the desktop program that fills in forms through the core.
#include "corecheck.h"
#include "programstart.h"
#include "uistrings.h"

#include "platform/com.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CoInitialize(nullptr);
    int code = 0;
    {
        // The inner block ends start's life before the string set is freed and COM is closed.
        ProgramStart start = StartProgram();
        if (start.window) {
            QObject::connect(&application, &QApplication::lastWindowClosed, &application,
                             &QApplication::quit);
            code = application.exec();
        } else {
            // Without a window no event loop runs, and the start's own code becomes the exit code.
            code = start.exitCode;
        }
    }
    FreeStringSetLibrary();
    CoUninitialize();
    return code;
}
