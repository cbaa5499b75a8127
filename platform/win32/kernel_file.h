// Files through handles, and the process's environment: user name, temporary and
// current folders, environment variables. Paths are native; a `\` in a path is taken as
// a folder separator where the path enters. Share modes are accepted, not enforced (no
// Linux file lock stops another program the way a Windows share mode would).
#pragma once

#include "platform/win32/kernel.h"

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define GENERIC_ALL 0x10000000

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFF

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFF
#define INVALID_FILE_SIZE 0xFFFFFFFF

#define MAX_PATH 260

#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_DISK_FULL 112L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L

struct OVERLAPPED; // overlapped input and output is not supported: must be null
using LPOVERLAPPED = OVERLAPPED*;

// Opens or creates a file. The last error follows the original: ERROR_FILE_NOT_FOUND for
// a missing file, ERROR_PATH_NOT_FOUND for a missing folder on the way, ERROR_ACCESS_DENIED
// without permission (a folder opened as a file included), ERROR_FILE_EXISTS for
// CREATE_NEW on an existing file. CREATE_ALWAYS and OPEN_ALWAYS on an existing file
// succeed with ERROR_ALREADY_EXISTS. New files get the process's default rights.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The same with a UTF-8 name.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to count bytes at the file pointer; at the end TRUE with *read 0. A handle
// opened without GENERIC_READ gives ERROR_ACCESS_DENIED.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);

// Moves the file pointer (with *distanceHigh, when given, as the high 32 bits of a 64-bit
// distance) and answers the new position's low 32 bits (its high bits in *distanceHigh).
// INVALID_SET_FILE_POINTER with ERROR_NEGATIVE_SEEK before the start of the file.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// The size's low 32 bits (the high ones in *high when given).
DWORD GetFileSize(HANDLE file, LPDWORD high);

// Deletes a file (UTF-8 name). The last error follows the original: ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND for a missing folder on the way, ERROR_ACCESS_DENIED for a folder,
// a read-only file (see FILE_ATTRIBUTE_READONLY below) or a folder the user may not change.
// A link is deleted, not what it points to. Handles still open on the file keep reading it
// (share modes are not enforced).
BOOL DeleteFileA(LPCSTR name);

// FILE_ATTRIBUTE_DIRECTORY, _READONLY (the user may not write it), _HIDDEN (a name that
// starts with a dot), or FILE_ATTRIBUTE_NORMAL when none applies; INVALID_FILE_ATTRIBUTES
// with the last error of CreateFileW when nothing is there.
DWORD GetFileAttributesW(LPCWSTR name);
// ERROR_ALREADY_EXISTS when the folder is there, ERROR_PATH_NOT_FOUND when its parent is
// missing.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);

// The buffer functions below answer, on success, the characters written without the
// terminator; when the buffer is null or too small, the size needed with the terminator
// (nothing written); 0 with the last error on failure.

// The user's own temporary folder, ending with "/": a folder of the user under $TMPDIR
// (or /tmp) that only its owner may enter, made on first use. A folder of that name that
// another user owns, or a link, is never used; a fresh private one is made instead.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// ERROR_ENVVAR_NOT_FOUND for an unset variable.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// %NAME% is replaced by the variable's value; an unset variable stays as written. Answers
// the size with the terminator, also on success, as the original does.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR buffer, DWORD size);
// The login name of the process's user. *size is in characters with the terminator;
// ERROR_INSUFFICIENT_BUFFER with the needed size in *size.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// Long and short names are the same here: the path (with `\` as "/") when it exists,
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND otherwise.
DWORD GetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD size);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
