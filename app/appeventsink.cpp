/*
 * Turns the application's events 20 to 22 into calls of the host's handlers and writes their yes
 * or no back as the event's result. Without a handler the answer stays true.
 */
#include "appeventsink.h"

#include "eventresult.h"

TXMLAppEventSink::TXMLAppEventSink(TXMLObject* owner)
    : THandledSink(owner, _XMLVrnApplicationEvents::iid) {}

namespace {

// The document argument as the document interface (null for anything else).
_XMLVrnDocument* DocumentArg(const DISPPARAMS* params) {
    // COM passes arguments in reverse, so the first one is last in the array. At least one
    // argument must be present; DoInvoke checks the count before calling.
    const VARIANT& arg = params->rgvarg[params->cArgs - 1];
    IUnknown* object = nullptr;
    if (arg.vt == VT_DISPATCH)
        object = arg.pdispVal;
    else if (arg.vt == VT_UNKNOWN)
        object = arg.punkVal;
    _XMLVrnDocument* document = nullptr;
    // A successful query adds a reference, which DoInvoke releases once the handler has returned.
    if (object) object->QueryInterface(_XMLVrnDocument::iid, reinterpret_cast<void**>(&document));
    return document;
}

} // namespace

void TXMLAppEventSink::DoInvoke(DISPID id, DISPPARAMS* params, VARIANT* result) {
    if (id < 20 || id > 22) return;
    // With another count of arguments the handler is still asked, about nothing.
    const UINT expected = id == 20 ? 3 : 2;
    // Event 20 carries document, URL and a number; 21 and 22 carry only the first two.
    const bool complete = params->cArgs == expected;
    _XMLVrnDocument* document = complete ? DocumentArg(params) : nullptr;
    const std::u16string url = complete ? EventArgText(params, 2) : std::u16string();
    VARIANT_BOOL answer = VARIANT_TRUE;
    if (id == 20) {
        if (handlers_.OnLoadDataRequest)
            answer = handlers_.OnLoadDataRequest(this, document, url,
                                                 complete ? EventArgInt(params, 3) : 0);
    } else {
        const TDocUrlEvent& handler =
            id == 21 ? handlers_.OnLoadSchemaRequest : handlers_.OnLoadStyleRequest;
        if (handler) answer = handler(this, document, url);
    }
    if (document) document->Release();
    WriteBoolResult(result, answer);
}
