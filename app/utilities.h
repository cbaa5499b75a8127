// Small services shared by the program's windows: the version text, message titles, the
// toolbar themes, the status bar's document caption, starting documents through the
// desktop, links, UTF-8 files and window placement.
#pragma once

#include "platform/win32.h"

#include <QDateTime>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// The version numbers shown by the program: 1 and 0 until the main window sets the
// core's own numbers.
void SetVersionNumbers(int major, int minor);
int VersionMajor();
int VersionMinor();
// "major.minor" followed by the installation's build date; without one,
// "major.minor.YY.MMDD" from the date the program's file was last written (read once
// per process), empty when that date cannot be read.
QString GetVersionText();
// The file whose date stands in for a build date (default: the running program); the
// date is read again after a change.
void SetVersionDateFile(const QString& path);
// The local time that file was last written (read once per process, as the date above);
// invalid when it cannot be read.
QDateTime ProgramFileTime();

// "major" or "major.minor" in decimal, each a 32-bit number; false for an empty text,
// a part that is no number, or a number too large.
bool ParseVersion(const QString& text, int& major, int& minor);

// The caption of the program's message boxes.
QString GetMsgTitle();
// The text of "sCannotFindDll", a blank, the library's name in double quotes and a full
// stop.
QString CannotFindDllText(const QString& library);
void ShowCannotFindDll(HWND owner, const QString& caption, const QString& library);
// The text up to its first line break (CR or LF); without one its first n characters,
// all of it when n is -1.
QString FirstLine(const QString& text, int n);
int StrToIntDef(const QString& text, int defaultValue);

// Opens a document, folder or address in the desktop's program for it.
void OpenWithShell(HWND owner, const QString& pathOrUrl);
void OpenSupportPage(HWND owner);
// The file a symbolic link leads to (followed to the end); any other path, or a link
// that leads nowhere, as it is.
QString ResolveShortcut(const QString& path);
// Whether a text names a local file: a path (no protocol, or a drive letter) or a
// "file:" address.
bool IsLocalFileURL(const QString& text);
// Writes the text as UTF-8 without a byte-order mark through a temporary file that
// then replaces the target, so a failed write leaves the old file whole.
bool SaveUtf8File(const QString& path, const QString& text);

// The toolbar themes, by the user's setting (an index outside 0-3 is row 0).
struct ThemeRow {
    const char* captionKey;
    const char* themeName;
    bool xpStyles;
    int flatMenuStyle;
};
const ThemeRow& ThemeFor(int index);
// Gives the window (and its children) the theme's style and colours; the window's
// property "themeName" names the theme applied.
void ApplyTheme(QWidget* window, int index);

// The part of the desktop that windows may cover; tests set their own.
void SetDesktopAreaSource(std::function<QRect()> source);
QRect DesktopArea();
// Keeps a window's rectangle usable and on the desktop: at least 600 x 400 when
// smaller than 400, at most the desktop's size less 20, moved back from the right and
// bottom edges.
void ClampWindowRect(int& left, int& top, int& width, int& height);

// Where status panel n lies in a bar of the given width: after the panels before it,
// and the last panel reaching to the bar's end.
void GetStatusPanelSpan(const QList<int>& panelWidths, int barWidth, int n, int& x, int& width);

// The status bar's caption of a document: its signature state (0 to 3; 0 with
// signatures reads as 3) applied to the caption of its kind (0 plain XML, 1 XSL-FO
// without fields, 2 or more a form).
QString GetDocStateCaption(int signatureState, int numberOfSignatures, int documentKind);
