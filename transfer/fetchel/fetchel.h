// Fetchel, the web download library (libfetchel.so): downloads of a URL into a folder (a
// page with its linked files, or one file), uploads by HTTP PUT or FTP, URL checks, a
// URL's modification time, and the capture of a page with its resources into the Moorbox
// document store. Hosts load it by name and bind the entries below by name.
#pragma once

#include "platform/win32.h"

// Receives the transfer's progress lines and failure texts (8-bit, zero-terminated).
using FetchelStatusCallback = void(WINAPI*)(const char* text);

extern "C" {

// Downloads the URL into the folder. plain: one file; otherwise the page and the files
// it links to. Posts `message` to the owner when done (see WebTransfer). 1 on success.
DLLEXPORT int WINAPI loadURL(HWND owner, const char* user, const char* password, const char* url,
                             const char* folder, int reload, UINT message, int plain,
                             FetchelStatusCallback callback, int downloadId);
// Uploads the local file to the URL (HTTP PUT, or FTP). 1 on success.
DLLEXPORT int WINAPI saveURL(HWND owner, const char* user, const char* password, const char* url,
                             const char* localFile, int deleteAfter, UINT message,
                             FetchelStatusCallback callback, int uploadId);
// option 1: passive FTP.
DLLEXPORT int WINAPI saveURL_Ex(HWND owner, const char* user, const char* password, const char* url,
                                const char* localFile, int deleteAfter, UINT message,
                                FetchelStatusCallback callback, int uploadId, int option);
// As saveURL_Ex, with the failure's kind, code and text (a buffer of 1024 bytes) handed out.
DLLEXPORT int WINAPI saveURL_ExErr(HWND owner, const char* user, const char* password,
                                   const char* url, const char* localFile, int deleteAfter,
                                   UINT message, FetchelStatusCallback callback, int uploadId,
                                   int option, int* errorKind, int* errorCode, char** errorText);
// 1 when the URL answers (or, with syntaxOnly, when it names HTTP, HTTPS or FTP).
DLLEXPORT int WINAPI checkURL(const char* url, const char* user, const char* password,
                              int syntaxOnly, int* unsupported);
// 0 on success with the Last-Modified time (GMT) in the record; 1 on failure.
DLLEXPORT int WINAPI getHttpFileTime(const char* url, SYSTEMTIME* time);
// The window procedure of the notification-area icon's window.
DLLEXPORT LRESULT WINAPI WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Captures the foreground browser's page into Moorbox. 1 when done.
DLLEXPORT int WINAPI saveDocumentFromIE_to_Moorbox(const char* workFolder);
// Hands a list of files or folders (each ending in a zero byte, the list in one more) to
// Moorbox. 1 when the store's save dialog was confirmed.
DLLEXPORT int WINAPI add_to_Moorbox(HWND owner, const char* source, const char* fileList);
}
