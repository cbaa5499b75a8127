// Heaps of the kernel slice: the process heap and private heaps that a library or a
// document creates for itself and destroys with everything in it. Blocks come from the C
// allocator; every heap keeps the record of its live blocks, so a block that is not one
// of the heap's (freed already, foreign, or of a destroyed heap) is refused with an error
// instead of being touched. Heap handles carry a generation, so the handle of a destroyed
// heap stays invalid even when its slot serves a new heap.
#pragma once

#include "platform/win32/lasterror.h"
#include "platform/win32/types.h"

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

// What a heap created with HEAP_GENERATE_EXCEPTIONS raises (RaiseException) when a block
// cannot be had.
#define STATUS_NO_MEMORY 0xC0000017

// The heap of the process: created on first use, never destroyed (HeapDestroy refuses
// it with ERROR_INVALID_PARAMETER).
HANDLE GetProcessHeap();

// A private heap. initialSize is rounded up to whole pages; maximumSize 0 makes a
// growable heap, otherwise the heap never holds more than maximumSize (rounded up to
// whole pages) in blocks and their bookkeeping, and an initial size above the maximum is
// refused (ERROR_INVALID_PARAMETER). Options: HEAP_NO_SERIALIZE (the heap takes no lock;
// the caller keeps it to one thread at a time) and HEAP_GENERATE_EXCEPTIONS (a failed
// allocation raises STATUS_NO_MEMORY instead of answering null). Null with the last
// error set on failure.
HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);

// Frees every block of the heap and the heap itself. FALSE (ERROR_INVALID_HANDLE) for a
// handle that names no live heap.
BOOL HeapDestroy(HANDLE heap);

// A block of at least size bytes (a block of 0 bytes is a valid, distinct block);
// HEAP_ZERO_MEMORY clears it. Null when the heap is invalid (ERROR_INVALID_HANDLE) or
// full (ERROR_NOT_ENOUGH_MEMORY), unless the heap or the call asks for exceptions.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);

// Resizes a block, keeping its bytes; with HEAP_ZERO_MEMORY the grown part is cleared;
// with HEAP_REALLOC_IN_PLACE_ONLY the block may not move (growing then fails). Null when
// the block is not one of the heap's (ERROR_INVALID_PARAMETER) or cannot be had; the old
// block then stays valid.
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size);

// Frees a block of the heap. Freeing null succeeds; a block that is not a live block of
// the heap (already freed, of another heap) answers FALSE (ERROR_INVALID_PARAMETER).
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// The size asked for the block; (SIZE_T)-1 with ERROR_INVALID_PARAMETER when it is not a
// live block of the heap (ERROR_INVALID_HANDLE for an invalid heap).
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
