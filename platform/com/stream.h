// Byte streams: ISequentialStream and IStream in their public slot order, with the seek
// origins, the STATSTG record and the STG_E_* results, and a stream over a global memory
// block. Structured storage (storages, property sets) is not part of the layer.
#pragma once

#include "platform/com/unknwn.h"
#include "platform/win32/kernel.h"
#include "platform/win32/kernel_globalmem.h"

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

enum STREAM_SEEK : DWORD {
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

enum STGTY : DWORD {
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4,
};

#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGC_DEFAULT 0
#define LOCK_WRITE 1
#define LOCK_EXCLUSIVE 2
#define LOCK_ONLYONCE 4

struct STATSTG {
    LPOLESTR pwcsName; // CoTaskMemAlloc'ed (the receiver frees it); null with STATFLAG_NONAME
    DWORD type;        // STGTY_*
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

#define STG_E_INVALIDFUNCTION PLATFORM_HR(0x80030001)
#define STG_E_PATHNOTFOUND PLATFORM_HR(0x80030003)
#define STG_E_TOOMANYOPENFILES PLATFORM_HR(0x80030004)
#define STG_E_INVALIDHANDLE PLATFORM_HR(0x80030006)
#define STG_E_INSUFFICIENTMEMORY PLATFORM_HR(0x80030008)
#define STG_E_INVALIDPOINTER PLATFORM_HR(0x80030009)
#define STG_E_NOMOREFILES PLATFORM_HR(0x80030012)
#define STG_E_DISKISWRITEPROTECTED PLATFORM_HR(0x80030013)
#define STG_E_SEEKERROR PLATFORM_HR(0x80030019)
#define STG_E_WRITEFAULT PLATFORM_HR(0x8003001D)
#define STG_E_READFAULT PLATFORM_HR(0x8003001E)
#define STG_E_SHAREVIOLATION PLATFORM_HR(0x80030020)
#define STG_E_LOCKVIOLATION PLATFORM_HR(0x80030021)
#define STG_E_FILEALREADYEXISTS PLATFORM_HR(0x80030050)
#define STG_E_INVALIDPARAMETER PLATFORM_HR(0x80030057)
#define STG_E_MEDIUMFULL PLATFORM_HR(0x80030070)
#define STG_E_INVALIDFLAG PLATFORM_HR(0x800300FF)
#define STG_E_REVERTED PLATFORM_HR(0x80030102)
#define STG_E_CANTSAVE PLATFORM_HR(0x80030103)

struct ISequentialStream : IUnknown {
    static constexpr IID iid = GuidFromText("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
    // Reads up to count bytes; *read (when asked) gets how many came. Fewer than count
    // with S_OK or S_FALSE means the end was reached.
    virtual HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    static constexpr IID iid = GuidFromText("{0000000C-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                           ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count,
                                             ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit(DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                                 DWORD type) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                                   DWORD type) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IStream** copy) = 0;

protected:
    ~IStream() = default;
};
using LPSTREAM = IStream*;

inline constexpr IID IID_ISequentialStream = ISequentialStream::iid;
inline constexpr IID IID_IStream = IStream::iid;

// A stream over a movable global memory block (a new empty one when block is null).
// The stream's size starts as the block's size; writes past the end grow the block.
// Clones share the block and have their own position. With deleteOnRelease the block
// is freed with the last of the streams over it (a block made here always is). Region locks are not
// supported (STG_E_INVALIDFUNCTION); Commit and Revert do nothing, as for the original.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
