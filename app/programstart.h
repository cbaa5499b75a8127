// The program's start: the installation check, the first window, the splash box or (with
// "-s") the window at once, and test mode ("-s -tm"), which publishes the window's
// handle in the registry for test drivers.
#pragma once

#include "mainwindow.h"

#include <QString>
#include <QWidget>

#include <memory>

// How the start ended: the window (none when the program ends at once) and the exit
// code for that case.
struct ProgramStart {
    std::unique_ptr<TXMLPennet> window;
    QWidget* splash = nullptr; // deletes itself once closed
    int exitCode = 0;
};

// Everything before the message loop, for the parameters set with
// SetProgramParameters (or the application's own).
ProgramStart StartProgram();
// The document a command line names: its first parameter that is neither a switch nor the
// value of "x", with a symbolic link resolved; empty when there is none.
QString CommandLineDocument();
