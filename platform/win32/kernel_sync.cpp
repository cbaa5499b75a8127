// Structured exceptions, critical sections, the handle table, events and waiting.
#include "platform/win32/kernel_objects.h"

#include <chrono>
#include <cstdio>
#include <unordered_map>

using namespace platform_kernel;

StructuredException::StructuredException(DWORD code, DWORD flags, std::vector<ULONG_PTR> arguments)
    : code_(code), flags_(flags), arguments_(std::move(arguments)) {
    // Formatted once at construction; snprintf cuts the text to the size of text_ and terminates
    // it. Code 0xC0000005 gives "structured exception 0xC0000005".
    std::snprintf(text_, sizeof text_, "structured exception 0x%08X", code);
}

// Turns the raise into a C++ throw, so control never returns to the caller and destructors run on
// the way to the handler. The arguments are copied first, because the caller's array may lie on
// the stack being unwound.
void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments) {
    std::vector<ULONG_PTR> kept;
    if (arguments != nullptr) {
        // Arguments past the maximum are dropped without an error.
        DWORD n = argumentCount < EXCEPTION_MAXIMUM_PARAMETERS ? argumentCount
                                                               : EXCEPTION_MAXIMUM_PARAMETERS;
        kept.assign(arguments, arguments + n);
    }
    throw StructuredException(code, flags, std::move(kept));
}

// ---------------------------------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so that a thread already inside may enter again; with a plain mutex the nested
    // entry would block on itself.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    section->OwningThread = 0;
    section->RecursionCount = 0;
    section->Initialized = TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    // A second delete does nothing, since the first one clears the flag.
    if (!section->Initialized) return;
    pthread_mutex_destroy(&section->mutex);
    section->Initialized = FALSE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(&section->mutex);
    // Written after the lock is taken, so only the owner changes these two fields. Nested entries
    // store the same id again and raise the count.
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (pthread_mutex_trylock(&section->mutex) != 0) return FALSE;
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    // A thread that does not own the section changes nothing here and leaves the mutex alone.
    if (section->OwningThread != GetCurrentThreadId() || section->RecursionCount <= 0) return;
    // Must come before the unlock, after which the next owner may already be writing its own id.
    // After two entries the first leave takes the count from 2 to 1 and keeps the owner; the
    // second reaches 0 and clears it.
    if (--section->RecursionCount == 0) section->OwningThread = 0;
    pthread_mutex_unlock(&section->mutex);
}

// ---------------------------------------------------------------------------------------

namespace {

// The lock guards the map and the counter only; the state of each object is guarded by that
// object's own mutex.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Starts above zero, so that no handle equals null; handles run 0x1000, 0x1004, 0x1008.
    uintptr_t next = 0x1000;
};

HandleTable& Handles() {
    static HandleTable* table = new HandleTable; // outlives threads still running at exit
    return *table;
}

// A wait passes for one of two reasons: the event is set, or a pulse left a credit that its ticket
// may use.
class Event : public KernelObject {
public:
    Event(bool manual, bool state) : manual_(manual), state(state) {}
    bool Signalled() const override { return state; }
    void OnWaitSatisfied() override {
        // The wait that passes takes the signal with it while the mutex is still held, so other
        // woken waits find false and sleep on. A manual-reset event stays set.
        if (!manual_) state = false;
    }
    uint64_t BeginWait() override {
        ++waiters;
        return nextTicket++;
    }
    bool SignalledFor(uint64_t ticket) const override {
        return state || (ticket < pulseLimit && pulseCredits > 0);
    }
    void EndWait(uint64_t ticket, bool satisfied) override {
        --waiters;
        if (!satisfied) return;
        // The set state is used before any credit, so a credit is spent only by a wait that
        // nothing else released.
        if (!state && ticket < pulseLimit && pulseCredits > 0)
            --pulseCredits; // woken by a pulse
        else
            OnWaitSatisfied();
    }
    // Releases the waits under way (all of them, or one for an auto-reset event) and
    // leaves the event reset; later waits are not released.
    void Pulse() {
        state = false;
        // With nobody waiting a pulse leaves no credit behind.
        if (waiters == 0) return;
        // With tickets 0, 1 and 2 waiting, nextTicket is 3 and so is the limit. A manual-reset
        // event gives 3 credits, an auto-reset one gives 1; a wait that starts later draws ticket
        // 3 and fails the test 3 < 3.
        pulseLimit = nextTicket;
        pulseCredits = manual_ ? waiters : 1;
    }

    const bool manual_;
    bool state;
    uint64_t nextTicket = 0;
    uint64_t pulseLimit = 0; // waits with an earlier ticket may take a pulse's credit
    int64_t pulseCredits = 0;
    int64_t waiters = 0;
};

} // namespace

namespace platform_kernel {

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Returns a second owner, taken under the lock, so the object outlives a CloseHandle on another
// thread.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    // Drops the table's reference. If it was the last, the destructor runs with the table lock
    // held, so destructors of kernel objects must not call the handle functions.
    return table.objects.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
}

} // namespace platform_kernel

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    // An empty name counts as no name.
    if (name != nullptr && name[0] != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return AddHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

static BOOL SetEventState(HANDLE handle, bool state) {
    std::shared_ptr<Event> event = FindHandleOf<Event>(handle);
    if (!event) return FALSE;
    {
        std::lock_guard<std::mutex> guard(event->mutex);
        event->state = state;
    }
    // Wakes all waits because each must test its own condition; for an auto-reset event the first
    // to get the mutex clears the state.
    if (state) event->changed.notify_all();
    return TRUE;
}

BOOL SetEvent(HANDLE event) {
    return SetEventState(event, true);
}

BOOL ResetEvent(HANDLE event) {
    return SetEventState(event, false);
}

BOOL PulseEvent(HANDLE handle) {
    std::shared_ptr<Event> event = FindHandleOf<Event>(handle);
    if (!event) return FALSE;
    {
        std::lock_guard<std::mutex> guard(event->mutex);
        event->Pulse();
    }
    event->changed.notify_all();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<KernelObject> object = FindHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(object->mutex);
    // The ticket is drawn and the condition first tested under one hold of the mutex, so no
    // SetEvent or PulseEvent can slip in between. A timeout of 0 makes this a plain test.
    uint64_t ticket = object->BeginWait();
    auto ready = [&] { return object->SignalledFor(ticket); };
    bool satisfied = true;
    // Needs its own branch, as wait_for would treat the value as a long but finite time.
    if (milliseconds == INFINITE)
        object->changed.wait(lock, ready);
    else
        satisfied = object->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    // Runs before the mutex is released, so that testing the signal and consuming it are one step.
    object->EndWait(ticket, satisfied);
    return satisfied ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    if (!RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
