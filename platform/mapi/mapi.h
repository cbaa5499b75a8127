// Simple MAPI: sending one message through the user's mail program. The library the
// programs load as "MAPI32.DLL" exports MAPISendMail; behind it the layer builds a MIME
// message (UTF-8 text, Base64 attachments, encoded headers) and hands it over through
// one replaceable hook. The default hand-over writes an ".eml" file into the outbox
// folder that PENNET_MAIL_OUTBOX names, or else starts `xdg-email` with the subject,
// body, recipients and attachments as separate arguments (no shell). Texts are UTF-8.
// The mail program's own cancel cannot be seen from here.
#pragma once

#include "platform/win32/types.h"

using LHANDLE = ULONG_PTR;
using FLAGS = ULONG;

// Recipient classes.
#define MAPI_ORIG 0
#define MAPI_TO 1
#define MAPI_CC 2
#define MAPI_BCC 3

// MAPISendMail flags.
#define MAPI_LOGON_UI 0x00000001
#define MAPI_NEW_SESSION 0x00000002
#define MAPI_DIALOG 0x00000008

// Results.
#define SUCCESS_SUCCESS 0
#define MAPI_USER_ABORT 1
#define MAPI_E_FAILURE 2
#define MAPI_E_LOGIN_FAILURE 3
#define MAPI_E_INSUFFICIENT_MEMORY 5
#define MAPI_E_ATTACHMENT_NOT_FOUND 11
#define MAPI_E_ATTACHMENT_OPEN_FAILURE 12
#define MAPI_E_ATTACHMENT_WRITE_FAILURE 13
#define MAPI_E_BAD_RECIPTYPE 15
#define MAPI_E_INVALID_RECIPS 25

// A recipient or the originator. The address is "SMTP:" followed by the mail address
// (the prefix may be left out); without a name the address is shown.
struct MapiRecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass;
    LPSTR lpszName;
    LPSTR lpszAddress;
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};
using lpMapiRecipDesc = MapiRecipDesc*;

// An attachment: the file's full path; its name in the message is lpszFileName, or the
// path's last part.
struct MapiFileDesc {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    LPVOID lpFileType;
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiMessage {
    ULONG ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    FLAGS flFlags;
    lpMapiRecipDesc lpOriginator;
    ULONG nRecipCount;
    lpMapiRecipDesc lpRecips;
    ULONG nFileCount;
    lpMapiFileDesc lpFiles;
};
using lpMapiMessage = MapiMessage*;

// The entry as callers bind it from the library.
using LPMAPISENDMAIL = ULONG(WINAPI*)(LHANDLE lhSession, ULONG_PTR ulUIParam,
                                      lpMapiMessage lpMessage, FLAGS flFlags, ULONG ulReserved);

// The outbox folder setting.
#define PLATFORM_ENV_MAIL_OUTBOX "PENNET_MAIL_OUTBOX"

// What the hand-over receives: the whole MIME message and its parts (recipients as bare
// addresses, attachments as the paths of copies in the user's cache folder, which
// outlive the call by a day, so that a mail program started by the hand-over still finds
// them after the caller has removed its own files). Valid for the call only.
struct PLATFORM_MAIL {
    const char* mime;
    size_t mimeSize;
    const char* subject;
    const char* body;
    const char* const* to;
    int toCount;
    const char* const* cc;
    int ccCount;
    const char* const* bcc;
    int bccCount;
    const char* const* attachments;
    int attachmentCount;
};
// Returns a MAPI result (SUCCESS_SUCCESS when handed over).
using PLATFORM_MAIL_HOOK = ULONG (*)(const PLATFORM_MAIL* mail);

// Installs a hook (null restores the default hand-over) and returns the one it replaces.
PLATFORM_MAIL_HOOK PlatformSetMailHook(PLATFORM_MAIL_HOOK hook);

// Whether mail can be handed over: a hook is installed, or the outbox folder exists, or
// `xdg-email` is on the PATH. The library refuses to load otherwise, so that the
// programs find no mail client.
BOOL PlatformMailHandOverAvailable();

// What MAPISendMail does: checks the message (a recipient or originator whose name or
// address holds a line break or is not a plain mail address: MAPI_E_INVALID_RECIPS; an
// unknown class: MAPI_E_BAD_RECIPTYPE; an attachment that is not there:
// MAPI_E_ATTACHMENT_NOT_FOUND; one whose copy cannot be written:
// MAPI_E_ATTACHMENT_WRITE_FAILURE), builds it and hands it over. Line breaks in the subject
// become blanks. Session, window and flags are accepted and not needed.
ULONG PlatformSendMail(const MapiMessage* message);
