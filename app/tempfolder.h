// The program's temporary folder for downloaded and unpacked files: the user's own
// private temporary folder, fixed for the run.
#pragma once

#include <QString>

// The long form of a path (the path itself when it cannot be found).
QString GetLongPath(const QString& path);
// The system's temporary folder for this user in long form, with a trailing "/".
QString GetTempFolder();
// The folder the program uses, computed on first use and kept for the run.
const QString& TempFolder();
// Computes the folder again on next use (for tests, whose temporary folders change).
void ResetTempFolder();
// Whether a path's folder lies in the temporary folder.
bool IsInTempFolder(const QString& path);
