// The data-advise holder: the connections of a data object's sinks, told of changes.
#include "platform/com/oledata.h"
#include "platform/com/comobject.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Keeps a list of advise connections and tells their sinks when data changes. Advise adds an entry
// with a reference to its sink, and Unadvise or the holder's destructor drops that reference. The
// mutex guards the list and the connection counter, and it is released before any call to a sink
// or data object, since such a call may come back into the holder.
void HoldSink(STATDATA& item) {
    item.pAdvSink->AddRef();
}
void DropSink(STATDATA& item) {
    item.pAdvSink->Release();
}
// Every STATDATA handed out carries a reference to its sink.
using StatEnumerator = platform_com::ListEnumerator<IEnumSTATDATA, STATDATA, HoldSink, DropSink>;

class AdviseHolder final : public platform_com::ComObject<IDataAdviseHolder> {
public:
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
        // The number is stored before the first notification, so a sink that is called back at
        // once can already use it to disconnect.
        if (connection) *connection = item.dwConnection;
        // With both flags this first notification is the only one and the connection ends here.
        // Without a data object nothing is sent, and a once-only connection waits for the next
        // change.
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
        // Done outside the lock: the last release may run sink code that calls this holder, and
        // the mutex is not recursive.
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
            // These references keep the sinks alive while the copied list is worked through
            // unlocked. A sink disconnected meanwhile by another one is still told of this change.
            for (STATDATA& s : items)
                s.pAdvSink->AddRef();
        }
        for (STATDATA& s : items) {
            STATDATA told = s;
            // The sender can suppress the data for everyone, but its other flags are ignored; the
            // once-only test below uses the flags given at registration.
            told.advf |= advf & ADVF_NODATA;
            Tell(told, data);
            if (s.advf & ADVF_ONLYONCE) Unadvise(s.dwConnection);
            s.pAdvSink->Release();
        }
        return S_OK;
    }

private:
    ~AdviseHolder() override {
        for (STATDATA& s : items_)
            s.pAdvSink->Release();
    }

    static void Tell(const STATDATA& item, IDataObject* data) {
        FORMATETC format = item.formatetc;
        STGMEDIUM medium{};
        // When the data can't be had, the sink is still told of the change, with an empty medium.
        if (!(item.advf & ADVF_NODATA) && FAILED(data->GetData(&format, &medium)))
            medium = STGMEDIUM{};
        item.pAdvSink->OnDataChange(&format, &medium);
        ReleaseStgMedium(&medium);
    }

    std::mutex lock_;
    std::vector<STATDATA> items_;
    // Starts at 1, as Advise uses 0 for a connection that was not made.
    DWORD next_ = 1;
};

} // namespace

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder) {
    if (!holder) return E_INVALIDARG;
    *holder = new (std::nothrow) AdviseHolder;
    return *holder ? S_OK : E_OUTOFMEMORY;
}
