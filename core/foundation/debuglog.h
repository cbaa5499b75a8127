// Diagnostics of the core: texts posted to the host's trace window (if the host named
// one) and a per-document log file (if the document was given one). Both are
// fire-and-forget: nothing the core does depends on them.
#pragma once

#include "platform/win32/types.h"

// The host's trace window (null: none). The first non-null window also registers the
// window message "xmlVrndbgmsg" that carries the texts.
void SetDebugSink(HWND window);
HWND DebugSinkWindow();
UINT DebugSinkMessage();

// Posts a diagnostic text to the trace window in pieces of at most 240 characters, each
// a global atom in wParam that the receiver reads and deletes; lParam is the code, with
// bit 31 set on every piece but the last. False when every piece was posted (or there is
// no trace window), true when a piece could not be posted (the others still are). An
// empty text posts nothing. Callable from any thread.
bool PostDebugText(const WCHAR* text, DWORD code);

// A warning of the layout (a feature of the form that is not supported, a font that is not
// installed): posted to the trace window and written to the platform's debug output, which
// a command-line host sends to its standard error.
void ReportLayoutWarning(const WCHAR* text);

// Appends the text to the file as UTF-16 (two bytes a character, no byte-order mark),
// creating the file when it does not exist. Nothing happens when it cannot be opened.
void DebugLogAppend(const WCHAR* fileName, const WCHAR* text);

// A document's log entry: with a non-empty log file name, a line break, then the text
// (the body of DOC::AppendToLog).
void AppendToLogFile(const WCHAR* logFileName, const WCHAR* text);
