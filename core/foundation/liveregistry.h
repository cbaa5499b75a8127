// A registry of live objects. Code that must later ask whether an object still exists
// (a handler of a posted message, a position that may outlive its run, a pool block)
// keeps a LIVEHANDLE instead of trusting a pointer: the registry answers from its own
// table, never by reading memory that may have been freed. A handle carries the
// generation of its slot, so a slot reused by a new object does not revive old handles.
#pragma once

#include "core/foundation/lock.h"

#include <unordered_map>
#include <vector>

struct LIVEHANDLE {
    DWORD index = 0;      // slot + 1; 0 is no object
    DWORD generation = 0; // the slot's generation when the object was registered

    bool IsNull() const { return index == 0; }
    bool operator==(const LIVEHANDLE&) const = default;
    // A handle fits into a message parameter and back.
    ULONG_PTR Pack() const { return (ULONG_PTR(generation) << 32) | index; }
    static LIVEHANDLE Unpack(ULONG_PTR packed) {
        return LIVEHANDLE{DWORD(packed & 0xFFFFFFFF), DWORD(packed >> 32)};
    }
};

class LiveRegistry {
public:
    // Records object as alive and answers its handle (the same handle when it is already
    // registered).
    LIVEHANDLE Register(void* object);
    // The object is gone: its handle and its address answer "not alive" from now on.
    void Unregister(LIVEHANDLE handle);
    void Unregister(const void* object);

    bool IsAlive(LIVEHANDLE handle);
    bool IsAlive(const void* object);
    // The object of a live handle, null when it is gone.
    void* Find(LIVEHANDLE handle);
    // The handle of a registered object, a null handle otherwise.
    LIVEHANDLE HandleOf(const void* object);
    size_t Count();

private:
    struct Slot {
        void* object = nullptr;
        DWORD generation = 0;
    };
    Slot* SlotOf(LIVEHANDLE handle);

    CROWNER lock_;
    std::vector<Slot> slots_;
    std::vector<DWORD> freeSlots_;
    std::unordered_map<const void*, DWORD> byAddress_; // object -> slot
};

// Registers its owner for exactly the owner's lifetime: make it a member of the object
// to be tracked.
class LiveRegistration {
public:
    LiveRegistration(LiveRegistry& registry, void* object)
        : registry_(registry), handle_(registry.Register(object)) {}
    ~LiveRegistration() { registry_.Unregister(handle_); }
    LiveRegistration(const LiveRegistration&) = delete;
    LiveRegistration& operator=(const LiveRegistration&) = delete;
    LIVEHANDLE Handle() const { return handle_; }

private:
    LiveRegistry& registry_;
    LIVEHANDLE handle_;
};
