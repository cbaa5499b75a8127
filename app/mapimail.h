// Mail through the user's mail client over Simple MAPI: whether a client is registered
// whose library sends mail, and one message with at most one recipient and one
// attachment handed to it (its compose window asks for the rest). The mail client's own
// cancel may not be visible: a message handed over counts as sent.
#pragma once

#include "platform/win32.h"

#include <QString>

// Whether the registered mail client's library ("DLLPath" of the client named under
// HKEY_LOCAL_MACHINE "Software\Clients\Mail", environment variables expanded) loads and
// sends mail. Tested once per process: a client installed later counts after a restart.
bool IsMapiAvailable();
// Forgets the answer (for tests, which register clients of their own).
void ResetMapiAvailability();

// The information box saying that the mail could not be handed over ("sSendError").
void ShowSendError(HWND owner);

// The library sending goes through: "MAPI32.DLL" unless set (for tests, which need a
// library that cannot send or is not there); an empty name restores the default.
void SetMapiLibraryName(const QString& name);

// The result when the mail library cannot be loaded.
inline constexpr int kMapiLibraryMissing = -1;

// Hands one message to the mail library with the dialog flags. Empty texts are left out;
// an originator and a recipient are added only with an address (named by the address
// when no name is given), the attachment only with a path. Answers the library's result
// (0 sent, 1 cancelled by the user), kMapiLibraryMissing, or a failure other than both
// when the library does not send mail. With showErrors every result but 0 and 1 shows
// the "sSendError" box.
int MapiSendMail(HWND owner, const QString& subject, const QString& noteText, bool showErrors,
                 const QString& recipientAddress, const QString& recipientName,
                 const QString& senderAddress, const QString& senderName,
                 const QString& attachmentPath);
