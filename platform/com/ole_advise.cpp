// The data-advise holder: the connections of a data object's sinks, told of changes.
#include "platform/com/oledata.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Enumerates copies of connections; every STATDATA handed out carries a sink reference.
class StatEnumerator final : public IEnumSTATDATA {
public:
    StatEnumerator(std::vector<STATDATA> items, size_t index)
        : items_(std::move(items)), index_(index) {
        for (STATDATA& s : items_)
            s.pAdvSink->AddRef();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumSTATDATA) {
            *object = static_cast<IEnumSTATDATA*>(this);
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
    HRESULT STDMETHODCALLTYPE Next(ULONG count, STATDATA* data, ULONG* fetched) override {
        if (!data) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && index_ < items_.size()) {
            data[n] = items_[index_++];
            data[n].pAdvSink->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        size_t left = items_.size() - index_;
        index_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        index_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumSTATDATA** copy) override {
        if (!copy) return E_INVALIDARG;
        *copy = new (std::nothrow) StatEnumerator(items_, index_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~StatEnumerator() {
        for (STATDATA& s : items_)
            s.pAdvSink->Release();
    }
    std::atomic<ULONG> references_{1};
    std::vector<STATDATA> items_;
    size_t index_;
};

class AdviseHolder final : public IDataAdviseHolder {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDataAdviseHolder) {
            *object = static_cast<IDataAdviseHolder*>(this);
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

    HRESULT STDMETHODCALLTYPE Advise(IDataObject* data, FORMATETC* format, DWORD advf,
                                     IAdviseSink* sink, DWORD* connection) override {
        if (!format || !sink) return E_INVALIDARG;
        if (connection) *connection = 0;
        STATDATA item{*format, advf, sink, 0};
        item.formatetc.ptd = nullptr; // target devices are not kept
        {
            std::lock_guard guard(lock_);
            item.dwConnection = next_++;
            sink->AddRef();
            items_.push_back(item);
        }
        if (connection) *connection = item.dwConnection;
        if ((advf & ADVF_PRIMEFIRST) && data) {
            Tell(item, data);
            if (advf & ADVF_ONLYONCE) Unadvise(item.dwConnection);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override {
        IAdviseSink* sink = nullptr;
        {
            std::lock_guard guard(lock_);
            for (auto it = items_.begin(); it != items_.end(); ++it)
                if (it->dwConnection == connection) {
                    sink = it->pAdvSink;
                    items_.erase(it);
                    break;
                }
        }
        if (!sink) return OLE_E_NOCONNECTION;
        sink->Release();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advises) override {
        if (!advises) return E_INVALIDARG;
        std::lock_guard guard(lock_);
        *advises = new (std::nothrow) StatEnumerator(items_, 0);
        return *advises ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE SendOnDataChange(IDataObject* data, DWORD, DWORD advf) override {
        if (!data) return E_INVALIDARG;
        std::vector<STATDATA> items;
        {
            std::lock_guard guard(lock_);
            items = items_;
            for (STATDATA& s : items)
                s.pAdvSink->AddRef();
        }
        for (STATDATA& s : items) {
            STATDATA told = s;
            told.advf |= advf & ADVF_NODATA;
            Tell(told, data);
            if (s.advf & ADVF_ONLYONCE) Unadvise(s.dwConnection);
            s.pAdvSink->Release();
        }
        return S_OK;
    }

private:
    ~AdviseHolder() {
        for (STATDATA& s : items_)
            s.pAdvSink->Release();
    }

    static void Tell(const STATDATA& item, IDataObject* data) {
        FORMATETC format = item.formatetc;
        STGMEDIUM medium{};
        if (!(item.advf & ADVF_NODATA) && FAILED(data->GetData(&format, &medium)))
            medium = STGMEDIUM{};
        item.pAdvSink->OnDataChange(&format, &medium);
        ReleaseStgMedium(&medium);
    }

    std::atomic<ULONG> references_{1};
    std::mutex lock_;
    std::vector<STATDATA> items_;
    DWORD next_ = 1;
};

} // namespace

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder) {
    if (!holder) return E_INVALIDARG;
    *holder = new (std::nothrow) AdviseHolder;
    return *holder ? S_OK : E_OUTOFMEMORY;
}
