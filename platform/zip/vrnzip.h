// The zip library of form packages, loaded by the programs as "Vrnzip.dll" from the
// core's folder and bound by entry name. It packs files into a zip archive (entries
// named by their path relative to a base folder; with a password, AES-256 encrypted)
// and unpacks single entries to a path the caller gives, from archives whose entries are
// stored, deflated, and plain, traditionally or AES encrypted (AES entries without a CRC,
// as 7-Zip writes them, are beyond the platform's libzip 1.7: VRNZIP_ERR_UNSUPPORTED). Passwords
// arrive as wide texts and are used as UTF-8 both ways, so a non-ASCII password reopens its
// package.
//
// Every entry returns 0 on success or one of the error numbers below (UnZipIsEncrypted
// returns a boolean). Handles are numbers of the library's own; a handle that is not
// open gives VRNZIP_ERR_ARGUMENT and touches nothing.
#pragma once

#include "platform/win32/types.h"

// Error numbers: stable; the programs show the text of the string-set key "ZIP_ERR<n>".
#define VRNZIP_OK 0
#define VRNZIP_ERR_ARGUMENT 1         // a bad handle or argument
#define VRNZIP_ERR_CANNOT_OPEN 2      // the package cannot be opened (missing, unreadable)
#define VRNZIP_ERR_NOT_ARCHIVE 3      // the file is not a zip archive
#define VRNZIP_ERR_DAMAGED 4          // the archive is damaged or cut short
#define VRNZIP_ERR_CANNOT_CREATE 5    // the package cannot be created
#define VRNZIP_ERR_FILE_NOT_FOUND 6   // the file to add cannot be read
#define VRNZIP_ERR_OUTSIDE_BASE 7     // the file to add lies outside the base folder
#define VRNZIP_ERR_PASSWORD_NEEDED 8  // the entry is encrypted and no password is set
#define VRNZIP_ERR_WRONG_PASSWORD 9   // the password does not open the entry
#define VRNZIP_ERR_UNSUPPORTED 10     // a compression or encryption method not supported
#define VRNZIP_ERR_TOO_LARGE 11       // the entry expands past the size limit
#define VRNZIP_ERR_RATIO 12           // the entry expands implausibly (a zip bomb)
#define VRNZIP_ERR_CANNOT_WRITE 13    // the destination cannot be written
#define VRNZIP_ERR_NO_MORE_ENTRIES 14 // no (further) entry
#define VRNZIP_ERR_NAME_TOO_LONG 15   // the entry name does not fit the buffer
#define VRNZIP_ERR_WRITE_FAILED 16    // the package could not be written when closed
#define VRNZIP_ERR_UNSAFE_NAME 17     // the entry name is absolute or climbs out ("..")

// The largest size, in bytes, that one entry may expand to; the environment variable
// moves it (default 256 MiB). An entry that expands more than kVrnzipMaxRatio times its
// packed size (beyond its first MiB) is refused as well.
#define VRNZIP_ENV_MAX_ENTRY_SIZE "PENNET_ZIP_MAX_ENTRY_SIZE"
#define VRNZIP_DEFAULT_MAX_ENTRY_SIZE (256ull << 20)
#define VRNZIP_MAX_RATIO 200

using VRNZIP_HANDLE = ULONG_PTR;

// The entries, as callers bind them.
// Creates (replaces) the package; files added later are named relative to baseFolder.
using ZIPCREATE = int(WINAPI*)(LPCWSTR packagePath, LPCWSTR baseFolder, VRNZIP_HANDLE* archive);
// The password for the entries added after it (empty: none).
using ZIPSETPASSWORD = int(WINAPI*)(VRNZIP_HANDLE archive, LPCWSTR password);
// Adds a file below the base folder; compress 0 stores it, any other value deflates it.
using ZIPADD = int(WINAPI*)(VRNZIP_HANDLE archive, LPCWSTR filePath, int compress);
// Writes the package and closes the handle (also on failure).
using ZIPCLOSE = int(WINAPI*)(VRNZIP_HANDLE archive);
using UNZIPOPEN = int(WINAPI*)(LPCWSTR packagePath, VRNZIP_HANDLE* archive);
// The first entry; pattern must be null or empty (every entry), flags 0.
using UNZIPFINDFIRST = int(WINAPI*)(VRNZIP_HANDLE archive, LPCWSTR pattern, DWORD flags,
                                    VRNZIP_HANDLE* find, VRNZIP_HANDLE* entry);
using UNZIPFINDNEXT = int(WINAPI*)(VRNZIP_HANDLE find, VRNZIP_HANDLE* entry);
// The entry's name with "/" between folders, zero-terminated in size characters.
using UNZIPGETFILENAME = int(WINAPI*)(VRNZIP_HANDLE archive, VRNZIP_HANDLE entry, LPWSTR name,
                                      int size);
// Unpacks the entry to exactly that path (never a path taken from the entry's name),
// through a temporary file beside it that becomes the file only when all is well.
using UNZIPFILE = int(WINAPI*)(VRNZIP_HANDLE archive, VRNZIP_HANDLE entry, LPCWSTR destination);
// Closes the archive and its find handles.
using UNZIPCLOSE = int(WINAPI*)(VRNZIP_HANDLE archive);
using UNZIPISENCRYPTED = BOOL(WINAPI*)(VRNZIP_HANDLE archive, VRNZIP_HANDLE entry);
using UNZIPSETPASSWORD = int(WINAPI*)(VRNZIP_HANDLE archive, LPCWSTR password);
// The error of the archive's last failed call (0 when none failed).
using UNZIPGETERRNO = int(WINAPI*)(VRNZIP_HANDLE archive);
