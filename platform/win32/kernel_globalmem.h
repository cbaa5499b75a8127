// Global and local memory blocks: the movable byte blocks that clipboard and drag
// payloads and memory streams travel in. A movable block is named by a handle that is
// never reused and is checked against the record of live blocks on every call, so a
// freed, foreign or made-up handle gives ERROR_INVALID_HANDLE instead of a crash. A fixed
// block's handle is its address, as in the original.
#pragma once

#include "platform/win32/lasterror.h"
#include "platform/win32/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DDESHARE 0x2000 // accepted, meaningless: blocks are never shared between processes
#define GMEM_SHARE GMEM_DDESHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define ERROR_NOT_LOCKED 158L

// A block of size bytes (0 is allowed: a movable block of size 0 has no memory and
// locks to null). Null with ERROR_NOT_ENOUGH_MEMORY when the memory cannot be had, or
// ERROR_INVALID_PARAMETER for unknown flags.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);

// Resizes a block keeping its bytes; with GMEM_ZEROINIT the added bytes are zero. A
// locked movable block only moves when GMEM_MOVEABLE is given; otherwise it must fit
// where it is (ERROR_NOT_ENOUGH_MEMORY). A fixed block that moves gets a new handle (its
// new address). GMEM_MODIFY changes nothing here but is accepted. Null on failure with
// the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T size, UINT flags);

// The block's address, counting one more lock; null for a block of size 0 or a bad
// handle. Locks nest: every GlobalLock needs its GlobalUnlock.
LPVOID GlobalLock(HGLOBAL block);

// TRUE while locks remain. FALSE with NO_ERROR when the last lock went, FALSE with
// ERROR_NOT_LOCKED for a movable block that was not locked (a fixed block counts no
// locks), FALSE with ERROR_INVALID_HANDLE for a bad handle.
BOOL GlobalUnlock(HGLOBAL block);

// The size asked for at allocation or the last reallocation; 0 with
// ERROR_INVALID_HANDLE for a bad handle.
SIZE_T GlobalSize(HGLOBAL block);

// Null on success; the handle itself with ERROR_INVALID_HANDLE for a handle that names no
// live block (a second free of the same handle among them).
HGLOBAL GlobalFree(HGLOBAL block);

// The local heap is the same store under its own names (FormatMessageW hands out its
// buffers with LocalAlloc).
HLOCAL LocalAlloc(UINT flags, SIZE_T size);
HLOCAL LocalFree(HLOCAL block);
