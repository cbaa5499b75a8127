// The sink of the application's events: the core asks its host whether it may load a
// data file, a schema or a style sheet itself.
#pragma once

#include "eventsink.h"

struct TXMLAppEventHandlers {
    TDocUrlIDEvent OnLoadDataRequest; // DISPID 20
    TDocUrlEvent OnLoadSchemaRequest; // DISPID 21
    TDocUrlEvent OnLoadStyleRequest;  // DISPID 22
};

class TXMLAppEventSink : public THandledSink<TXMLAppEventHandlers> {
public:
    explicit TXMLAppEventSink(TXMLObject* owner);

protected:
    void DoInvoke(DISPID id, DISPPARAMS* params, VARIANT* result) override;
};
