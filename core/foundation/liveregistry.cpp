/*
 * Answers whether an object still exists from its own tables, without reading the object. A slot
 * holds address and generation, byAddress_ leads from address to slot, and freeSlots_ lists slots
 * open for reuse; Register and Unregister keep the three in step under lock_.
 */
#include "core/foundation/liveregistry.h"

// The caller must hold lock_, and the pointer is good only until Register grows slots_.
LiveRegistry::Slot* LiveRegistry::SlotOf(LIVEHANDLE handle) {
    if (handle.index == 0 || handle.index > slots_.size()) return nullptr;
    Slot& slot = slots_[handle.index - 1];
    return slot.object != nullptr && slot.generation == handle.generation ? &slot : nullptr;
}

LIVEHANDLE LiveRegistry::Register(void* object) {
    if (object == nullptr) return {};
    LockGuard guard(lock_);
    auto known = byAddress_.find(object);
    if (known != byAddress_.end())
        return LIVEHANDLE{known->second + 1, slots_[known->second].generation};
    DWORD slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = DWORD(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot].object = object;
    // Slot 0 first gives handle {1, 1} and, when reused, {1, 2}, so SlotOf rejects the old one.
    ++slots_[slot].generation;
    byAddress_[object] = slot;
    return LIVEHANDLE{slot + 1, slots_[slot].generation};
}

void LiveRegistry::Unregister(LIVEHANDLE handle) {
    LockGuard guard(lock_);
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) return;
    // The slot still supplies the map key here, so it is cleared afterwards.
    byAddress_.erase(slot->object);
    slot->object = nullptr;
    freeSlots_.push_back(handle.index - 1);
}

void LiveRegistry::Unregister(const void* object) {
    // The lock is released between the two calls; a handle that went stale meanwhile changes
    // nothing.
    Unregister(HandleOf(object));
}

bool LiveRegistry::IsAlive(LIVEHANDLE handle) {
    LockGuard guard(lock_);
    return SlotOf(handle) != nullptr;
}

bool LiveRegistry::IsAlive(const void* object) {
    LockGuard guard(lock_);
    return object != nullptr && byAddress_.count(object) != 0;
}

void* LiveRegistry::Find(LIVEHANDLE handle) {
    LockGuard guard(lock_);
    Slot* slot = SlotOf(handle);
    return slot == nullptr ? nullptr : slot->object;
}

LIVEHANDLE LiveRegistry::HandleOf(const void* object) {
    LockGuard guard(lock_);
    auto known = byAddress_.find(object);
    if (known == byAddress_.end()) return {};
    return LIVEHANDLE{known->second + 1, slots_[known->second].generation};
}

size_t LiveRegistry::Count() {
    LockGuard guard(lock_);
    return byAddress_.size();
}
