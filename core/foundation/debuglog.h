// Diagnostics of the core: texts posted to the host's trace window (if the host named
// one) and a per-document log file (if the document was given one). Both are
// fire-and-forget: nothing the core does depends on them.
#pragma once

#include "platform/win32/types.h"

// Appends the text to the file as UTF-16 (two bytes a character, no byte-order mark),
// creating the file when it does not exist. Nothing happens when it cannot be opened.
void DebugLogAppend(const WCHAR* fileName, const WCHAR* text);

// A document's log entry: with a non-empty log file name, a line break, then the text
// (the body of DOC::AppendToLog).
void AppendToLogFile(const WCHAR* logFileName, const WCHAR* text);
