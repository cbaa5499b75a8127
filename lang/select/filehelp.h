// File and path helpers of Glossan: sequential reads, writes and seeks on one record that
// stands for a growable movable memory block, a COM stream or an open file; the 8-bit
// path operations the language libraries share. The e operations raise their failure
// code as a FileErrorRaised exception; the x operations return it.
#pragma once

#include "platform/com/stream.h"
#include "platform/win32/types.h"

// The record a caller zero-fills and then sets up for one mode. The mode is chosen on
// every call: the memory block when memoryMode is set, else the stream when not null,
// else the file.
struct READWRITE {
    DWORD memoryMode;
    HGLOBAL memory;
    DWORD reserved;
    IStream* stream;
    HANDLE file;
    LONG position;
};

enum FILEERROR : DWORD {
    FILEERROR_NONE = 0,
    FILEERROR_READ = 0xE0000000,  // the stream or file read failed, or the stream seek
    FILEERROR_WRITE = 0xE0000001, // a write failed or fell short, or the file seek failed
    FILEERROR_GROW = 0xE0000002,  // the memory block could not grow
    FILEERROR_SHORT = 0xE000000C, // fewer bytes were available or read than asked
};

// What the e operations raise.
struct FileErrorRaised {
    FILEERROR code;
};

DLLEXPORT void WINAPI eRead(READWRITE* record, void* buffer, int count);
DLLEXPORT void WINAPI eWrite(READWRITE* record, const void* buffer, int count);
DLLEXPORT void WINAPI eSeek(READWRITE* record, LONG offset, short origin);
DLLEXPORT FILEERROR WINAPI xRead(READWRITE* record, char* buffer, int count);
DLLEXPORT FILEERROR WINAPI xWrite(READWRITE* record, const char* buffer, int count);
DLLEXPORT FILEERROR WINAPI xSeek(READWRITE* record, LONG offset, short origin);

// Splits a path on "/" into folder (with its trailing "/"), name and extension (with its
// dot); each output may be null and receives at most 259 characters.
DLLEXPORT void WINAPI splitName(const char* path, char* name, char* extension, char* folder);
// Shortens a path longer than maximum to head + "..." + tail for display; a maximum too
// small for head, "..." and a tail leaves the path unchanged.
DLLEXPORT void WINAPI cutLongDir(char* path, int maximum);
// The text after the last "/", or the whole path.
DLLEXPORT char* WINAPI getFileName(const char* path);
// Opens the existing file named like name (its own folder dropped) in the folder of
// basePath; on success writes the full name back into name (a buffer of MAX_PATH bytes)
// and returns the handle, else INVALID_HANDLE_VALUE.
DLLEXPORT HANDLE WINAPI openWithSearch(char* name, const char* basePath, DWORD access,
                                       DWORD shareMode);
