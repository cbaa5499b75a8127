// Files handed to the desktop's mail program. The hand-over returns before the mail
// program has read its attachment, so such a file must outlive the call: each goes into
// a new folder of its own in the per-user mail cache ($XDG_CACHE_HOME, else ~/.cache,
// then "pennet/mail", entered by its owner only), keeps its name, and stays while the
// program runs. Each start removes what is older than a day.
#pragma once

#include "platform/win32.h"

#include <QString>

// The mail cache folder (not made here).
QString MailCacheFolder();
// A path for a mail file of the given name (its last part only) in a new private folder
// of the cache; empty when the folder cannot be made or the name is no file name.
QString NewMailFilePath(const QString& fileName);
// Removes the cache's entries older than a day, and any link found there (the program
// makes none); links are never followed.
void SweepMailCache();

// Hands a mail file to the mail program as the only attachment, with the subject and no
// recipient or body; a missing file (one that could not be written) or a failed
// hand-over shows the "sSendError" box. Answers the mail result (0 sent, 1 cancelled).
int SendFileByMail(HWND owner, const QString& subject, const QString& path);
