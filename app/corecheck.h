// Where the program and the core live, whether the core and the XML engine are
// installed, how the core's application object is made, and how the command line's
// switches are looked up.
#pragma once

#include "core/automation/application.h"

#include <QString>
#include <QStringList>

// True in this program; false stands for the designer edition, which shares the
// utility code (it chooses the product key and message titles).
extern bool IsEditionPennet;

// The folder of the running program's file, with a trailing separator.
QString GetProgramFolder();
// The file registered as the core's in-process server; empty when the ProgID or its
// server key is missing (failures are silent).
QString GetCoreServerPath();
// The folder of that file with a trailing separator (a lone separator when none).
QString GetCoreFolder();
// A new reference to the core's application object; a failure raises _com_error
// carrying the core's error info.
_XMLVrnApplication* CreateCoreApplication();

// Whether the core and the XML engine are installed; tells the person why not (once:
// the answer is kept for the rest of the process).
bool CheckCoreInstallation();
// Forgets the kept answer, so that tests can check again against another store.
void ResetCoreInstallationCheck();

// The command line's parameters (without the program), numbered from 1. They default
// to the application's arguments; tests set their own.
void SetProgramParameters(const QStringList& parameters);
const QStringList& ProgramParameters();
// Parameter i is a switch: it begins with "-", or is "/" with a known switch name (any
// other "/..." is a path).
bool IsSwitchParam(int i);
// Parameter i is exactly "-name" or "/name" (case-sensitive).
bool IsSwitch(int i, const QString& name);
// The first parameter that is the switch, 0 when none is.
int FindSwitch(const QString& name);
// The parameter after the switch "x"; empty when "x" is absent or last.
QString GetSwitchValue();
