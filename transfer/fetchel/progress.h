// The modal progress dialog of the page capture: the work runs on a worker thread that
// reports through the setters below; the dialog shows an animated logo, three text lines
// and an optional progress bar, and lets the user ask for cancellation. One such dialog
// at a time per process.
#pragma once

#include "platform/win32.h"

#include <string>

namespace fetchel {

constexpr WORD kProgressBar = 0x0001; // flag: the dialog gets a progress bar

struct ProgressStart {
    int dialogId = 0;             // 201 or 202; 0: no dialog
    HINSTANCE instance = nullptr; // the module holding the dialog
    HWND owner = nullptr;         // centred over it (over the desktop when not a window)
    const char* title = nullptr;  // optional window title
    WORD flags = 0;
    const char* source = nullptr; // the three lines, each optional
    const char* file = nullptr;
    const char* state = nullptr;
    WORD rangeMax = 0;
    void* parameter = nullptr;
    void (*worker)(void* parameter) = nullptr; // started once the dialog is open
};

// Runs the dialog; true when it ended with OK. False at once without a record or dialog id.
bool ShowProgress(const ProgressStart* start);
void ProgressSetSource(const char* text);
void ProgressSetFile(const char* text);
void ProgressSetState(const char* text);
void ProgressSetPosition(int position);
// The progress bar's range maximum (0 without a bar).
int ProgressRange();
bool ProgressCancelRequested();
bool ProgressFinished();
// Stops the logo and turns Cancel into an enabled "OK"; the user closes the dialog.
void ProgressFinish();
// Closes the dialog as OK.
void ProgressClose();

// For the tests: the open dialog, the logo frame showing, the progress position.
HWND ProgressWindow();
int ProgressLogoFrame();
int ProgressPosition();

} // namespace fetchel
