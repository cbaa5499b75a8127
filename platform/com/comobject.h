// Internal to the layer: reference counting and QueryInterface for the layer's own COM
// objects. Interface is the interface the object implements; Others are the interfaces it
// derives from that it answers as well (IUnknown always).
#pragma once

#include "platform/com/unknwn.h"

#include <atomic>
#include <new>
#include <utility>
#include <vector>

namespace platform_com {

template <class Interface, class... Others> class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == Interface::iid || ((riid == Others::iid) || ...)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (!left) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

// An enumerator (Next, Skip, Reset, Clone) over its own copy of a list. Hold takes what an
// item refers to for one more owner (the enumerator's copy, or a receiver of Next); Drop
// gives it back.
template <class IEnum, class Item, void (*Hold)(Item&), void (*Drop)(Item&)>
class ListEnumerator final : public ComObject<IEnum> {
public:
    ListEnumerator(std::vector<Item> items, size_t index)
        : items_(std::move(items)), index_(index) {
        for (Item& item : items_)
            Hold(item);
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
        if (!out) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && index_ < items_.size()) {
            out[n] = items_[index_++];
            Hold(out[n++]);
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        size_t left = items_.size() - index_;
        index_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        index_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnum** copy) override {
        if (!copy) return E_INVALIDARG;
        *copy = new (std::nothrow) ListEnumerator(items_, index_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~ListEnumerator() override {
        for (Item& item : items_)
            Drop(item);
    }

    std::vector<Item> items_;
    size_t index_;
};

template <class Item> void NothingToHold(Item&) {}

} // namespace platform_com
