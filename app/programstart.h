// The program's start: the installation check, the first window, the splash box or (with
// "-s") the window at once, and test mode ("-s -tm"), which publishes the window's
// handle in the registry for test drivers.
#pragma once

#include "platform/win32.h"

#include <QWidget>

#include <memory>

class TXMLPanel;

// Posted to the main window when it is to be shown (by the splash box as it closes, or
// at once with "-s").
inline constexpr UINT WM_PENNET_SHOW = 0x1900;
// The main window's state flag of test mode.
inline constexpr int kStateTestMode = 8;

// The first window of the program: one document panel showing the command line's
// document. It shows itself when WM_PENNET_SHOW reaches its window.
class TPennetWindow : public QWidget {
public:
    explicit TPennetWindow(const QString& document);
    ~TPennetWindow() override;

    TXMLPanel* Panel() const { return panel_; }
    HWND Window() const { return hwnd_; }
    int StateFlags() const { return stateFlags_; }
    void AddStateFlags(int flags) { stateFlags_ |= flags; }
    int ShowMessagesReceived() const { return showMessages_; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    TXMLPanel* panel_ = nullptr;
    HWND hwnd_ = nullptr;
    WNDPROC baseProc_ = nullptr;
    int stateFlags_ = 0;
    int showMessages_ = 0;
};

// How the start ended: the window (none when the program ends at once) and the exit
// code for that case.
struct ProgramStart {
    std::unique_ptr<TPennetWindow> window;
    QWidget* splash = nullptr; // deletes itself once closed
    int exitCode = 0;
};

// Everything before the message loop, for the parameters set with
// SetProgramParameters (or the application's own).
ProgramStart StartProgram();
// The document a command line names: its first parameter that is neither a switch nor the
// value of "x", with a symbolic link resolved; empty when there is none.
QString CommandLineDocument();
