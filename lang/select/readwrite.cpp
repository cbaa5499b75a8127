// eRead, eWrite and eSeek over the three kinds of READWRITE, and their x forms.
#include "lang/select/filehelp.h"

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/kernel_globalmem.h"

#include <cstring>

namespace {

// The e forms let this exception out to their caller; the x forms turn it into a return code
// through Catching.
[[noreturn]] void Raise(FILEERROR code) {
    throw FileErrorRaised{code};
}

enum class Mode { Memory, Stream, File };

// The order decides: the memory flag wins over a stream, and the file handle is what remains.
Mode ModeOf(const READWRITE* record) {
    if (record->memoryMode) return Mode::Memory;
    if (record->stream) return Mode::Stream;
    return Mode::File;
}

// The position after moving by count; a count that is negative or would overflow the
// 32-bit position is refused with the operation's failure code.
LONG Advance(LONG position, LONGLONG count, FILEERROR failure) {
    // The sum is taken in 64 bits so that it cannot wrap: 0x7FFFFFF0 plus 0x20 gives 0x80000010,
    // which is refused.
    LONGLONG next = LONGLONG(position) + count;
    if (count < 0 || next < 0 || next > 0x7FFFFFFF) Raise(failure);
    return LONG(next);
}

// Makes the memory block at least size bytes long, the added bytes zero.
void GrowBlock(READWRITE* record, LONG size) {
    SIZE_T current = record->memory ? GlobalSize(record->memory) : 0;
    // The block is never shrunk, so a seek or write inside it leaves its size alone.
    if (SIZE_T(size) <= current) return;
    HGLOBAL grown = record->memory
                        ? GlobalReAlloc(record->memory, SIZE_T(size), GMEM_MOVEABLE | GMEM_ZEROINIT)
                        : nullptr;
    // A record without a block also ends here, since only an existing block can be grown. When the
    // reallocation fails, the record still holds its old block.
    if (!grown) Raise(FILEERROR_GROW);
    record->memory = grown;
}

// The caller must have checked that position and count lie inside the block. The pointer for the
// direction not taken may be null.
void CopyAt(HGLOBAL block, LONG position, void* to, const void* from, int count, bool toBlock,
            FILEERROR failure) {
    // A movable block has a usable address only while it is locked.
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    if (!bytes) Raise(failure);
    if (toBlock)
        std::memcpy(bytes + position, from, size_t(count));
    else
        std::memcpy(to, bytes + position, size_t(count));
    GlobalUnlock(block);
}

// Exceptions of other types are reported as FILEERROR_READ, whichever operation ran.
template <typename Operation> FILEERROR Catching(Operation operation) {
    try {
        operation();
        return FILEERROR_NONE;
    } catch (const FileErrorRaised& raised) {
        return raised.code;
    } catch (...) {
        return FILEERROR_READ;
    }
}

} // namespace

// Reads the whole count or raises. The record's position is stored last, so a failed read leaves
// it where it was.
void WINAPI eRead(READWRITE* record, void* buffer, int count) {
    if (!record || (count > 0 && !buffer)) Raise(FILEERROR_READ);
    LONG next = Advance(record->position, count, FILEERROR_SHORT);
    switch (ModeOf(record)) {
    case Mode::Memory: {
        SIZE_T size = record->memory ? GlobalSize(record->memory) : 0;
        // An empty or absent block is refused even for a count of zero. In a block of 100 bytes,
        // 10 bytes at position 95 would end at 105 and are refused too.
        if (size == 0 || size < SIZE_T(next)) Raise(FILEERROR_SHORT);
        if (count)
            CopyAt(record->memory, record->position, buffer, nullptr, count, false,
                   FILEERROR_SHORT);
        break;
    }
    case Mode::Stream: {
        ULONG read = 0;
        if (FAILED(record->stream->Read(buffer, ULONG(count), &read))) Raise(FILEERROR_READ);
        // A stream can report success and still deliver fewer bytes, so the count is compared
        // separately.
        if (read < ULONG(count)) Raise(FILEERROR_SHORT);
        break;
    }
    case Mode::File: {
        DWORD read = 0;
        if (!ReadFile(record->file, buffer, DWORD(count), &read, nullptr)) Raise(FILEERROR_READ);
        // At the end of a file ReadFile succeeds with fewer bytes or none, which counts as short
        // here.
        if (read < DWORD(count)) Raise(FILEERROR_SHORT);
        break;
    }
    }
    record->position = next;
}

void WINAPI eWrite(READWRITE* record, const void* buffer, int count) {
    // This comes before the null checks, so an empty write succeeds even without a record or
    // buffer.
    if (count == 0) return;
    if (!record || !buffer) Raise(FILEERROR_WRITE);
    LONG next = Advance(record->position, count, FILEERROR_WRITE);
    switch (ModeOf(record)) {
    case Mode::Memory:
        // Growing comes first so that the copy has room. A failure here raises FILEERROR_GROW, not
        // the write code.
        GrowBlock(record, next);
        CopyAt(record->memory, record->position, nullptr, buffer, count, true, FILEERROR_WRITE);
        break;
    case Mode::Stream: {
        ULONG written = 0;
        if (FAILED(record->stream->Write(buffer, ULONG(count), &written)) || written < ULONG(count))
            Raise(FILEERROR_WRITE);
        break;
    }
    case Mode::File: {
        DWORD written = 0;
        if (!WriteFile(record->file, buffer, DWORD(count), &written, nullptr) ||
            written < DWORD(count))
            Raise(FILEERROR_WRITE);
        break;
    }
    }
    record->position = next;
}

void WINAPI eSeek(READWRITE* record, LONG offset, short origin) {
    Mode mode = record ? ModeOf(record) : Mode::File;
    // The failure code of a seek in this mode.
    FILEERROR failure = mode == Mode::Stream ? FILEERROR_READ : FILEERROR_WRITE;
    // A null record was given file mode above, so it raises the write code.
    if (!record || origin < 0 || origin > 2) Raise(failure);
    LONG next = 0;
    switch (mode) {
    case Mode::Memory: {
        LONGLONG end = record->memory ? LONGLONG(GlobalSize(record->memory)) : 0;
        // The end is the block's size, not the furthest byte written. With 100 bytes, an offset of
        // 20 from origin 2 gives 120, and the block grows to that size with zeros.
        LONGLONG base = origin == 0 ? 0 : origin == 1 ? record->position : end;
        LONGLONG target = base + offset;
        if (target < 0 || target > 0x7FFFFFFF) Raise(FILEERROR_GROW);
        next = LONG(target);
        GrowBlock(record, next);
        break;
    }
    case Mode::Stream: {
        LARGE_INTEGER move;
        move.QuadPart = LONGLONG(offset);
        ULARGE_INTEGER reached{};
        if (FAILED(record->stream->Seek(move, DWORD(origin), &reached))) Raise(FILEERROR_READ);
        // The record keeps a 32-bit signed position, so a stream position beyond that range cannot
        // be stored.
        if (reached.QuadPart > 0x7FFFFFFF) Raise(FILEERROR_READ);
        next = LONG(reached.QuadPart);
        break;
    }
    case Mode::File: {
        // INVALID_SET_FILE_POINTER can also be a valid low half of a position. The last error
        // tells the two apart, so it must be cleared before the call.
        SetLastError(NO_ERROR);
        DWORD reached = SetFilePointer(record->file, offset, nullptr, DWORD(origin));
        if (reached == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
            Raise(FILEERROR_WRITE);
        next = LONG(reached);
        break;
    }
    }
    record->position = next;
}

FILEERROR WINAPI xRead(READWRITE* record, char* buffer, int count) {
    return Catching([&] { eRead(record, buffer, count); });
}

FILEERROR WINAPI xWrite(READWRITE* record, const char* buffer, int count) {
    return Catching([&] { eWrite(record, buffer, count); });
}

FILEERROR WINAPI xSeek(READWRITE* record, LONG offset, short origin) {
    return Catching([&] { eSeek(record, offset, origin); });
}
