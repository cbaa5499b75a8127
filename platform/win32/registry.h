// The registry: hives of keys with named, typed values, kept in one file per hive
// under the registry root (PlatformRegistryRoot, moved by PENNET_REGISTRY_ROOT).
//
// Each hive is kept in memory. Changes are written back at RegFlushKey, when the last
// handle to a changed hive is closed, at process exit and at most a second after a
// change; a write-back makes a new file that then replaces the hive's file, so a crash
// never leaves a half-written store. As on Windows, only RegFlushKey promises that the
// change is on disk. Processes that write the same hive at once lose nothing: a
// write-back merges its changes into the file as it finds it. Every call sees the
// changes that other processes have written back; a hive file changed outside the
// layer (by hand, say) is read again within a tenth of a second. A hive file that
// cannot be read as a store is never overwritten: every call on that hive answers
// ERROR_BADDB and the problem is reported on stderr. Key and value names compare
// without regard to ASCII case. Left out: security, key classes, volatile keys,
// notifications, the 32/64-bit views.
#pragma once

#include "platform/win32/lasterror.h"
#include "platform/win32/types.h"

struct FILETIME;

#define HKEY_CLASSES_ROOT                                                                          \
    (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000))))
#define HKEY_CURRENT_USER                                                                          \
    (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE                                                                         \
    (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002))))

#define ERROR_KEY_DELETED 1018L

using REGSAM = DWORD;
using PHKEY = HKEY*;

// Access rights (a handle opened for reading cannot change the key).
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define KEY_READ (READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY)
#define KEY_WRITE (READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY)
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Subkey names are given with '\' between the levels.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM access, void* security, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Closing the last handle to a changed hive writes it back (without waiting for the disk).
LONG RegCloseKey(HKEY key);
// Writes the key's hive back and waits until the file is on disk.
LONG RegFlushKey(HKEY key);
// A null or empty name is the key's default (unnamed) value.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
// With data null, *size receives the size; a buffer that is too small gives
// ERROR_MORE_DATA with the needed size in *size. A missing value is ERROR_FILE_NOT_FOUND.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// Subkeys in the order of their names; *nameLength holds the buffer's size in
// characters on entry and the name's length (without the zero) on return.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                   LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWrite);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes the subkey with everything below it; with no subkey, empties the key itself
// of subkeys and values.
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
