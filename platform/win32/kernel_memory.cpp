// Reserved and committed memory over mmap. A reservation is one PROT_NONE mapping that
// is not backed (MAP_NORESERVE); committing maps fresh, accounted, zero-filled pages at
// fixed addresses inside it, decommitting maps them back to unbacked no-access pages. The
// layer keeps a table of its reservations with the state of every page, so that commits
// outside a reservation fail and VirtualQuery can answer without touching the memory.
#include "platform/win32/kernel.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

constexpr uintptr_t kPage = PLATFORM_PAGE_SIZE;
constexpr BYTE kReserved = 0; // page state: reserved, not committed

struct Reservation {
    size_t size;               // bytes, a multiple of the page size
    std::vector<BYTE> protect; // per page: kReserved or the committed page's protection
};

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::map<uintptr_t, Reservation>& Table() {
    static std::map<uintptr_t, Reservation> table;
    return table;
}

uintptr_t PageDown(uintptr_t a) {
    return a & ~(kPage - 1);
}

bool ValidProtect(DWORD protect) {
    return protect == PAGE_NOACCESS || protect == PAGE_READONLY || protect == PAGE_READWRITE;
}

int ProtFlags(DWORD protect) {
    switch (protect) {
    case PAGE_READONLY:
        return PROT_READ;
    case PAGE_READWRITE:
        return PROT_READ | PROT_WRITE;
    default:
        return PROT_NONE;
    }
}

// The reservation that wholly holds [start, end), or Table().end(). Needs the lock.
std::map<uintptr_t, Reservation>::iterator Holding(uintptr_t start, uintptr_t end) {
    auto& table = Table();
    auto it = table.upper_bound(start);
    if (it == table.begin()) return table.end();
    --it;
    if (start < it->first || end > it->first + it->second.size || end < start) return table.end();
    return it;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Commits the pages of [start, end) inside reservation r (lock held).
bool CommitPages(uintptr_t base, Reservation& r, uintptr_t start, uintptr_t end, DWORD protect) {
    // Map fresh pages over the runs that are only reserved; the accounting of the kernel
    // may refuse them, which is the commit failure the callers handle.
    size_t first = (start - base) / kPage;
    size_t last = (end - base) / kPage;
    for (size_t p = first; p < last;) {
        if (r.protect[p] != kReserved) {
            ++p;
            continue;
        }
        size_t q = p;
        while (q < last && r.protect[q] == kReserved)
            ++q;
        void* at = reinterpret_cast<void*>(base + p * kPage);
        void* got = mmap(at, (q - p) * kPage, ProtFlags(protect),
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (got == MAP_FAILED) {
            // Nothing of this run was committed; earlier runs stay committed, as a partial
            // commit would leave them on the original too.
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        for (size_t i = p; i < q; ++i)
            r.protect[i] = static_cast<BYTE>(protect);
        p = q;
    }
    // Pages that were committed already keep their contents and take the new protection.
    if (mprotect(reinterpret_cast<void*>(start), end - start, ProtFlags(protect)) != 0)
        return Fail(ERROR_INVALID_ADDRESS);
    for (size_t i = first; i < last; ++i)
        r.protect[i] = static_cast<BYTE>(protect);
    return true;
}

bool DecommitPages(uintptr_t base, Reservation& r, uintptr_t start, uintptr_t end) {
    void* got = mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    if (got == MAP_FAILED) return Fail(ERROR_INVALID_ADDRESS);
    for (size_t i = (start - base) / kPage; i < (end - base) / kPage; ++i)
        r.protect[i] = kReserved;
    return true;
}

} // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
    if (size == 0 || !ValidProtect(protect) || (allocationType & (MEM_RESERVE | MEM_COMMIT)) == 0 ||
        (allocationType & ~(MEM_RESERVE | MEM_COMMIT)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(TableLock());
    if ((allocationType & MEM_RESERVE) || address == nullptr) {
        // A new reservation; the layer chooses where it lies.
        if (address != nullptr) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        if (size > (SIZE_T(1) << 46)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        size_t bytes = (size + kPage - 1) & ~(kPage - 1);
        void* base =
            mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        uintptr_t b = reinterpret_cast<uintptr_t>(base);
        Reservation& r = Table()[b];
        r.size = bytes;
        r.protect.assign(bytes / kPage, kReserved);
        if (allocationType & MEM_COMMIT) {
            if (!CommitPages(b, r, b, b + bytes, protect)) {
                munmap(base, bytes);
                Table().erase(b);
                return nullptr;
            }
        }
        return base;
    }
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    uintptr_t start = PageDown(a);
    uintptr_t end = PageDown(a + size + kPage - 1);
    auto it = Holding(start, end);
    if (it == Table().end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    if (!CommitPages(it->first, it->second, start, end, protect)) return nullptr;
    return reinterpret_cast<LPVOID>(start);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
    std::lock_guard<std::mutex> guard(TableLock());
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    if (freeType == MEM_RELEASE) {
        auto it = Table().find(a);
        if (size != 0 || it == Table().end()) return Fail(ERROR_INVALID_PARAMETER);
        munmap(address, it->second.size);
        Table().erase(it);
        return TRUE;
    }
    if (freeType != MEM_DECOMMIT) return Fail(ERROR_INVALID_PARAMETER);
    auto it = Holding(PageDown(a), PageDown(a) + 1);
    if (it == Table().end()) return Fail(ERROR_INVALID_ADDRESS);
    uintptr_t start = PageDown(a);
    uintptr_t end = size == 0 ? it->first + it->second.size : PageDown(a + size + kPage - 1);
    if (size == 0 && a != it->first) return Fail(ERROR_INVALID_PARAMETER);
    if (end > it->first + it->second.size) return Fail(ERROR_INVALID_ADDRESS);
    return DecommitPages(it->first, it->second, start, end) ? TRUE : FALSE;
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, DWORD* oldProtect) {
    if (!ValidProtect(newProtect) || size == 0) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(TableLock());
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    uintptr_t start = PageDown(a);
    uintptr_t end = PageDown(a + size + kPage - 1);
    auto it = Holding(start, end);
    if (it == Table().end()) return Fail(ERROR_INVALID_ADDRESS);
    Reservation& r = it->second;
    size_t first = (start - it->first) / kPage;
    size_t last = (end - it->first) / kPage;
    for (size_t i = first; i < last; ++i)
        if (r.protect[i] == kReserved) return Fail(ERROR_INVALID_ADDRESS);
    if (oldProtect) *oldProtect = r.protect[first];
    if (mprotect(reinterpret_cast<void*>(start), end - start, ProtFlags(newProtect)) != 0)
        return Fail(ERROR_INVALID_ADDRESS);
    for (size_t i = first; i < last; ++i)
        r.protect[i] = static_cast<BYTE>(newProtect);
    return TRUE;
}

SIZE_T VirtualQuery(LPCVOID address, MEMORY_BASIC_INFORMATION* info, SIZE_T length) {
    if (info == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(TableLock());
    uintptr_t start = PageDown(reinterpret_cast<uintptr_t>(address));
    auto it = Holding(start, start + 1);
    *info = {};
    info->BaseAddress = reinterpret_cast<LPVOID>(start);
    if (it == Table().end()) {
        // Outside the layer's reservations: free as far as the next reservation.
        auto next = Table().upper_bound(start);
        info->State = MEM_FREE;
        info->RegionSize = next == Table().end() ? kPage : next->first - start;
        return sizeof(MEMORY_BASIC_INFORMATION);
    }
    const Reservation& r = it->second;
    size_t first = (start - it->first) / kPage;
    size_t p = first;
    while (p < r.protect.size() && r.protect[p] == r.protect[first])
        ++p;
    info->AllocationBase = reinterpret_cast<LPVOID>(it->first);
    info->AllocationProtect = PAGE_NOACCESS;
    info->RegionSize = (p - first) * kPage;
    info->State = r.protect[first] == kReserved ? MEM_RESERVE : MEM_COMMIT;
    info->Protect = r.protect[first] == kReserved ? 0 : r.protect[first];
    info->Type = MEM_PRIVATE;
    return sizeof(MEMORY_BASIC_INFORMATION);
}

void PlatformKeepFreedMemory() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Above the ceilings the library's own dynamic thresholds reach (32 MB for
        // mappings), so that a page of a print job or a document's text is never mapped
        // afresh; the heap's top is trimmed only past 128 MB.
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TOP_PAD, 4 << 20);
    });
#endif
}
