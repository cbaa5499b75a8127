// HTML Help: the program's own manual in a help window of the layer. A manual is a folder
// of HTML pages; its file is the contents page (a path in the ANSI code page, UTF-8 here),
// and "context.map" beside it maps help contexts to pages, one "number=page" or
// "number=page#anchor" a line (blank lines and lines starting with "#" are skipped).
// The window is a rich-text view: it follows links only to files inside the manual's
// folder, loads pictures only from there, and runs no scripts. Compiled help files and
// the other commands of the original interface are not offered.
#pragma once

#include "platform/win32/types.h"

class QTextBrowser;

#define HH_DISPLAY_TOC 0x0001
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

// HH_DISPLAY_TOC shows the contents page; HH_HELP_CONTEXT shows the page mapped to the
// context in data (context 0, a context the map lacks, a missing map or a page outside
// the manual give the contents page). Both answer the help window, shown and raised, or
// null when the file is no readable file. HH_CLOSE_ALL closes the help window (file and
// data are ignored) and answers null; so does any other command. The caller window is
// not the help window's owner: the help stays open on its own.
HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);

// The help window's view while the window is open (null otherwise), for tests and
// screenshots.
QTextBrowser* PlatformHelpView();
