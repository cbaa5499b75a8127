// The stream over a global memory block. The block and the stream's size are shared by
// the stream and its clones; each has its own position.
#include "platform/com/stream.h"
#include "platform/com/comobject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// State common to a stream and its clones, held through shared_ptr. Every access after
// construction goes through lock; the last stream to go destroys it, and with it the block if
// deleteOnRelease is set.
struct SharedBlock {
    std::mutex lock;
    HGLOBAL block = nullptr;
    ULONGLONG size = 0; // the stream's size; the block may be larger
    bool deleteOnRelease = false;
    ~SharedBlock() {
        // Runs only once no stream refers to the block any more, so no lock is needed.
        if (deleteOnRelease && block) GlobalFree(block);
    }
    // Makes the block hold at least size bytes (lock held); the new bytes are zero.
    bool Reserve(ULONGLONG wanted) {
        if (wanted <= GlobalSize(block)) return true;
        // Grow geometrically so that many small writes stay cheap.
        ULONGLONG grown = std::max<ULONGLONG>(wanted, GlobalSize(block) * 3 / 2);
        // The result is only tested: reallocating a movable block keeps its handle, though the
        // memory behind it may move.
        return GlobalReAlloc(block, grown, GMEM_MOVEABLE | GMEM_ZEROINIT) ||
               GlobalReAlloc(block, wanted, GMEM_MOVEABLE | GMEM_ZEROINIT);
    }
};

class MemoryStream final : public platform_com::ComObject<IStream, ISequentialStream> {
public:
    MemoryStream(std::shared_ptr<SharedBlock> shared, ULONGLONG position)
        : shared_(std::move(shared)), position_(position) {}

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        std::lock_guard guard(shared_->lock);
        ULONG n = 0;
        // The position may lie past the end after a Seek or after a clone shrank the stream; the
        // test keeps the unsigned subtraction from wrapping. With size 100 and position 90, a
        // request for 64 gives 10.
        if (position_ < shared_->size)
            n = static_cast<ULONG>(std::min<ULONGLONG>(count, shared_->size - position_));
        if (n) {
            const BYTE* data = static_cast<const BYTE*>(GlobalLock(shared_->block));
            if (!data) return STG_E_READFAULT;
            std::memcpy(buffer, data + position_, n);
            GlobalUnlock(shared_->block);
        }
        position_ += n;
        // Reaching the end is no error: the caller gets S_OK with a smaller count, or 0.
        if (read) *read = n;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override {
        if (written) *written = 0;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        // An empty write returns before Reserve, so it does not extend the stream even when the
        // position is past the end.
        if (!count) return S_OK;
        std::lock_guard guard(shared_->lock);
        ULONGLONG end = position_ + count;
        if (!shared_->Reserve(end)) return STG_E_MEDIUMFULL;
        // Locked only after Reserve, because growing may move the memory and leave an earlier
        // pointer stale.
        BYTE* data = static_cast<BYTE*>(GlobalLock(shared_->block));
        if (!data) return STG_E_WRITEFAULT;
        // When the position was beyond the old size, the gap reads as zero: Reserve zeroes new
        // bytes and SetSize clears the ones it cuts off.
        std::memcpy(data + position_, buffer, count);
        GlobalUnlock(shared_->block);
        position_ = end;
        // Overwriting in the middle keeps the size: 20 bytes at position 10 of a 100-byte stream
        // end at 30, and the size stays 100.
        shared_->size = std::max(shared_->size, end);
        if (written) *written = count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* newPosition) override {
        std::lock_guard guard(shared_->lock);
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<LONGLONG>(shared_->size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target;
        // Positions before the start or beyond the signed range are refused and leave position_
        // unchanged. Past the end is allowed: from the end of a 10-byte stream, -4 gives 6 and +5
        // gives 15.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(target);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        std::lock_guard guard(shared_->lock);
        if (size.QuadPart > shared_->size) {
            // Growing needs no clearing here, as every byte of the block past the stream's size is
            // already zero.
            if (!shared_->Reserve(size.QuadPart)) return STG_E_MEDIUMFULL;
        } else if (size.QuadPart < shared_->size) {
            // The bytes past the new end read as zero should the stream grow again.
            BYTE* data = static_cast<BYTE*>(GlobalLock(shared_->block));
            if (data) {
                std::memset(data + size.QuadPart, 0, shared_->size - size.QuadPart);
                GlobalUnlock(shared_->block);
            }
        }
        // Only the size changes: the block is not made smaller, and the positions of this stream
        // and its clones stay put.
        shared_->size = size.QuadPart;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (!target) return STG_E_INVALIDPOINTER;
        ULONGLONG totalRead = 0, totalWritten = 0;
        HRESULT hr = S_OK;
        // Copying goes through a local buffer so that the lock is free during target->Write. The
        // target may be a clone sharing the same mutex, which would otherwise deadlock.
        BYTE chunk[64 * 1024];
        while (totalRead < count.QuadPart) {
            // A count of 150000 is copied as 65536, 65536 and 18928 bytes.
            ULONG want =
                static_cast<ULONG>(std::min<ULONGLONG>(sizeof chunk, count.QuadPart - totalRead));
            ULONG got = 0;
            hr = Read(chunk, want, &got);
            // A count larger than what remains is allowed; the copy then ends at the first empty
            // read.
            if (FAILED(hr) || got == 0) break;
            totalRead += got;
            ULONG put = 0;
            hr = target->Write(chunk, got, &put);
            // Added before the result is checked, so the totals also cover what a failing target
            // did accept. The source position has by then moved past the whole chunk.
            totalWritten += put;
            if (FAILED(hr)) break;
        }
        if (read) read->QuadPart = totalRead;
        if (written) written->QuadPart = totalWritten;
        // Success codes other than S_OK from the target are reported as S_OK.
        return FAILED(hr) ? hr : S_OK;
    }

    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        std::lock_guard guard(shared_->lock);
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // The shared size, not the block's, which may be larger after growth. The other fields
        // stay zero, so pwcsName is null and there is no name to free.
        stat->cbSize.QuadPart = shared_->size;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (!copy) return STG_E_INVALIDPOINTER;
        // The clone starts at this stream's current position; the lock keeps another thread's Read
        // or Seek from changing it meanwhile. Afterwards the two move independently.
        std::lock_guard guard(shared_->lock);
        *copy = new (std::nothrow) MemoryStream(shared_, position_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~MemoryStream() override = default;

    std::shared_ptr<SharedBlock> shared_;
    ULONGLONG position_;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    auto shared = std::make_shared<SharedBlock>();
    if (block) {
        SetLastError(NO_ERROR);
        shared->size = GlobalSize(block);
        // A size of 0 is also right for an empty block, so the last error, cleared above, tells
        // that case from a bad handle. shared->block is still null here, so nothing is freed on
        // this return.
        if (shared->size == 0 && GetLastError() == ERROR_INVALID_HANDLE) return E_INVALIDARG;
    } else {
        // Nobody else can reach a block made here, so it always goes with the streams.
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block) return E_OUTOFMEMORY;
        // From here on SharedBlock frees the new block, also when creating the stream below fails.
        deleteOnRelease = TRUE;
    }
    shared->block = block;
    shared->deleteOnRelease = deleteOnRelease;
    *stream = new (std::nothrow) MemoryStream(std::move(shared), 0);
    return *stream ? S_OK : E_OUTOFMEMORY;
}
