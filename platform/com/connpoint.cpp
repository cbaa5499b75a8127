// Connection points and their enumerator.
#include "platform/com/connpoint.h"

#include <new>

// Keeps the sinks that clients advise for an outgoing interface and delivers events to them
// through IDispatch::Invoke. Advise stores a counted sink beside its cookie, Unadvise drops the
// pair, and the Fire methods all reach the sinks through CallSinks, which works on a snapshot.
// ComConnectionPoints holds one reference to each point of an object. PointEnumerator walks a copy
// of that list and keeps the owner alive meanwhile. A point's container pointer is not counted, so
// the point must be detached before the container is gone.
ComConnectionPoint* ComConnectionPoint::Create(REFIID outgoing,
                                               IConnectionPointContainer* container) {
    return new (std::nothrow) ComConnectionPoint(outgoing, container);
}

ComConnectionPoint::ComConnectionPoint(REFIID outgoing, IConnectionPointContainer* container)
    : outgoing_(outgoing), container_(container) {}

ComConnectionPoint::~ComConnectionPoint() {
    for (auto& [cookie, sink] : sinks_)
        sink->Release();
}

HRESULT ComConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG ComConnectionPoint::AddRef() {
    return ++count_;
}

ULONG ComConnectionPoint::Release() {
    // The new count is kept in a local because the member is gone after the delete.
    ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

HRESULT ComConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = outgoing_;
    return S_OK;
}

HRESULT ComConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = nullptr;
    // Null once DetachContainer has run, which happens when a client holds the point longer than
    // its container lives.
    if (!container_) return E_UNEXPECTED;
    return container_->QueryInterface(IID_IConnectionPointContainer,
                                      reinterpret_cast<void**>(container));
}

HRESULT ComConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    void* face = nullptr;
    // The reference this query returns is the one sinks_ keeps. The pointer is stored as
    // IDispatch*, so the outgoing interface must derive from IDispatch.
    HRESULT hr = sink->QueryInterface(outgoing_, &face);
    if (FAILED(hr) || !face) {
        hr = sink->QueryInterface(IID_IDispatch, &face);
        if (FAILED(hr) || !face) return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    // The next counter value that is not 0 and not in use.
    DWORD value = nextCookie_;
    for (;;) {
        if (value == 0) value = 1;
        bool used = false;
        for (auto& entry : sinks_)
            used = used || entry.first == value;
        if (!used) break;
        ++value;
    }
    // May wrap: after cookie 0xFFFFFFFF this is 0, which the next Advise turns into 1, or into 2
    // if 1 is still in use.
    nextCookie_ = value + 1;
    sinks_.emplace_back(value, static_cast<IDispatch*>(face));
    *cookie = value;
    if (pending_ != 0) {
        // Cleared before firing, so a sink that advises again from its handler does not fire the
        // event a second time. The cookie is already stored by then, and the event goes to every
        // advised sink, not just the new one.
        DISPID id = std::exchange(pending_, 0);
        FireInvoke(id, nullptr, nullptr);
    }
    return S_OK;
}

HRESULT ComConnectionPoint::Unadvise(DWORD cookie) {
    if (cookie == 0) return S_OK;
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->first == cookie) {
            IDispatch* sink = it->second;
            // The entry goes before the Release, which may run the sink's own code and re-enter
            // this point; the list must not still hold the sink then. The erase also invalidates
            // the iterator, hence the local copy.
            sinks_.erase(it);
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ComConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
}

HRESULT ComConnectionPoint::FireInvoke(DISPID id, DISPPARAMS* params, VARIANT* result) {
    if (result) VariantClear(result);
    return CallSinks(id, params, result);
}

HRESULT ComConnectionPoint::CallSinks(DISPID id, DISPPARAMS* params, VARIANT* result) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A snapshot with its own references: sinks may unadvise while they are called.
    std::vector<IDispatch*> snapshot;
    snapshot.reserve(sinks_.size());
    for (auto& entry : sinks_) {
        entry.second->AddRef();
        snapshot.push_back(entry.second);
    }
    // Each sink starts from the caller's preset result, so an earlier sink's answer (a
    // text, say) neither leaks nor answers for a later sink that says nothing.
    VARIANT preset;
    VariantInit(&preset);
    // With one sink or none the preset is never restored, so the copy is skipped.
    if (result && snapshot.size() > 1) VariantCopy(&preset, result);
    // A handler may drop the last outside reference to this point; this one keeps it alive until
    // the matching Release, after which only locals are used.
    AddRef();
    HRESULT last = S_OK;
    for (size_t k = 0; k < snapshot.size(); ++k) {
        if (result && k > 0) {
            VariantClear(result);
            VariantCopy(result, &preset);
        }
        try {
            last = snapshot[k]->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, params ? params : &none,
                                       result, nullptr, nullptr);
        } catch (...) {
            // Leaves only the loop, so the references of sinks that were not called are still
            // released below.
            break;
        }
    }
    VariantClear(&preset);
    for (IDispatch* sink : snapshot)
        sink->Release();
    Release();
    return last;
}

bool ComConnectionPoint::FireYesNo(DISPID id, DISPPARAMS* params) {
    VARIANT answer;
    VariantInit(&answer);
    answer.vt = VT_BOOL;
    answer.boolVal = VARIANT_TRUE;
    // Goes past FireInvoke, which would clear the preset true. With two sinks, where the first
    // answers false and the second nothing, the result is set back to true before the second call
    // and the event reads as yes.
    CallSinks(id, params, &answer);
    bool yes = answer.iVal != 0;
    VariantClear(&answer);
    return yes;
}

VARIANT ComConnectionPoint::FireText(DISPID id, DISPPARAMS* params) {
    VARIANT answer;
    VariantInit(&answer);
    FireInvoke(id, params, &answer);
    // Other types are cleared to VT_EMPTY; a BSTR passes to the caller, who must clear it.
    if (answer.vt != VT_BSTR) VariantClear(&answer);
    return answer;
}

// ---------------------------------------------------------------------------------------

namespace {

// Enumerates a snapshot of connection points; keeps the container's owner alive.
class PointEnumerator final : public IEnumConnectionPoints {
public:
    PointEnumerator(IUnknown* owner, std::vector<ComConnectionPoint*> points, ULONG cursor)
        : owner_(owner), points_(std::move(points)), cursor_(cursor) {
        for (ComConnectionPoint* p : points_)
            p->AddRef();
        // Pairs with count_ starting at 1: the enumerator holds one owner reference for each of
        // its own.
        owner_->AddRef();
    }
    ~PointEnumerator() {
        for (ComConnectionPoint* p : points_)
            p->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IEnumConnectionPoints) return E_NOINTERFACE;
        *object = static_cast<IEnumConnectionPoints*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        owner_->AddRef();
        return ++count_;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // Copied first because the delete destroys the member. The owner is released last, after
        // the destructor has given back the points.
        IUnknown* owner = owner_;
        ULONG left = --count_;
        if (left == 0) delete this;
        owner->Release();
        return left;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points,
                                   ULONG* fetched) override {
        if (!points || (!fetched && count != 1)) return E_POINTER;
        ULONG done = 0;
        // With three points and the cursor at 2, a request for two stores one point, sets fetched
        // to 1 and answers S_FALSE.
        while (done < count && cursor_ < points_.size()) {
            points[done] = points_[cursor_++];
            points[done]->AddRef();
            ++done;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // Cannot underflow, since the cursor never passes the size. With three points and the
        // cursor at 1, skipping 5 moves it to 3 and answers S_FALSE.
        ULONG left = static_cast<ULONG>(points_.size()) - cursor_;
        cursor_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) override {
        if (!copy) return E_POINTER;
        *copy = new (std::nothrow) PointEnumerator(owner_, points_, cursor_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::atomic<ULONG> count_{1};
    IUnknown* owner_;
    std::vector<ComConnectionPoint*> points_;
    ULONG cursor_;
};

} // namespace

ComConnectionPoints::~ComConnectionPoints() {
    for (ComConnectionPoint* p : points_) {
        p->DetachContainer();
        p->Release();
    }
}

ComConnectionPoint* ComConnectionPoints::Add(REFIID outgoing,
                                             IConnectionPointContainer* container) {
    ComConnectionPoint* point = ComConnectionPoint::Create(outgoing, container);
    // The list takes over the reference from Create, so the returned pointer is borrowed.
    // Duplicates are not checked; Find answers the first match.
    if (point) points_.push_back(point);
    return point;
}

ComConnectionPoint* ComConnectionPoints::Find(REFIID outgoing) const {
    for (ComConnectionPoint* p : points_)
        if (p->Outgoing() == outgoing) return p;
    return nullptr;
}

bool ComConnectionPoints::HasConnections() const {
    for (ComConnectionPoint* p : points_)
        if (p->HasConnections()) return true;
    return false;
}

HRESULT ComConnectionPoints::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = Find(riid);
    if (!*point) return E_NOINTERFACE;
    (*point)->AddRef();
    return S_OK;
}

HRESULT ComConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (!points) return E_POINTER;
    *points = new (std::nothrow) PointEnumerator(owner_, points_, 0);
    return *points ? S_OK : E_OUTOFMEMORY;
}
