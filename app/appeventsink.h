// The sink of the application's events: the core asks its host whether it may load a
// data file, a schema or a style sheet itself.
#pragma once

#include "eventsink.h"

class TXMLAppEventSink : public TEventSink {
public:
    struct Handlers {
        TDocUrlIDEvent OnLoadDataRequest; // DISPID 20
        TDocUrlEvent OnLoadSchemaRequest; // DISPID 21
        TDocUrlEvent OnLoadStyleRequest;  // DISPID 22
    };

    explicit TXMLAppEventSink(TXMLObject* owner);

    template <class H> void Set(H Handlers::*slot, H handler) {
        Assign(handlers_.*slot, std::move(handler));
    }
    template <class H> const H& Get(H Handlers::*slot) const { return handlers_.*slot; }

protected:
    void DoInvoke(DISPID id, DISPPARAMS* params, VARIANT* result) override;

private:
    Handlers handlers_;
};
