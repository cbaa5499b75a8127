// A plain application object that serves the server until the real one is linked in: the
// real CreateApplicationObject (appobject.cpp) replaces this weak one. It lives as the
// real one does (one per process, counted in ServerObjectCount, events connection point)
// and answers every operation E_NOTIMPL with error info.
#include "core/automation/base.h"
#include "core/automation/server.h"

#include <new>

namespace {

class StandInApplication;
StandInApplication* instance = nullptr;

class StandInApplication final : public CDispatch<_XMLVrnApplication, CBaseCP>,
                                 public IConnectionPointContainer {
public:
    StandInApplication() : CDispatch(static_cast<IConnectionPointContainer*>(this)) {
        ServerObjectAdded();
        base_.AddConnectionPoint(_XMLVrnApplicationEvents::iid);
        instance = this;
    }
    using CDispatch::QueryInterface;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return base_.QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --count_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return base_.EnumConnectionPoints(points);
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return base_.FindConnectionPoint(riid, point);
    }

    // Every slot is made from the declaration and refuses; its parameters go unread.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STANDIN_SLOT(kind, dispid, name, flags, params)                                            \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override {                      \
        return Error(E_NOTIMPL);                                                                   \
    }
    XMLVrnApplication_SLOTS(STANDIN_SLOT)
#undef STANDIN_SLOT
#pragma GCC diagnostic pop

        private : ~StandInApplication() {
        instance = nullptr;
        ServerObjectRemoved();
    }
    ULONG count_ = 0;
};

} // namespace

__attribute__((weak)) HRESULT CreateApplicationObject(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    StandInApplication* application = instance;
    if (!application) application = new (std::nothrow) StandInApplication;
    if (!application) return E_OUTOFMEMORY;
    application->AddRef();
    HRESULT hr = application->QueryInterface(riid, object);
    application->Release();
    return hr;
}
