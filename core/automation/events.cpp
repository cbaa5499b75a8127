// The argument records of events and the document's fire operations. Every answer the
// core reads from a host defaults to yes: no sink, a sink that answers nothing, a sink
// that fails or throws all leave the core doing its own work.
#include "core/automation/events.h"

#include "core/document/doc.h"
#include "core/document/docowner.h"

#include <cstring>
#include <iterator>

UINT ActiveRectTypeOf(int itemKind) {
    struct KindType {
        int kind;
        UINT type;
    };
    static constexpr KindType kTypes[] = {{3, 3},   {7, 1},   {10, 11}, {18, 19},
                                          {26, 2},  {29, 6},  {31, 17}, {34, 13},
                                          {35, 14}, {36, 15}, {37, 18}, {39, 20}};
    for (const KindType& entry : kTypes)
        if (entry.kind == itemKind) return entry.type;
    return 0;
}

// ----- EVENTARGS

EVENTARGS::EVENTARGS() : params{storage, nullptr, 0, 0} {
    for (VARIANT& v : storage)
        VariantInit(&v);
}

void EVENTARGS::Clear() {
    for (UINT k = 0; k < params.cArgs; ++k)
        VariantClear(&storage[k]);
    params.cArgs = 0;
}

VARIANT* EVENTARGS::Push() {
    if (params.cArgs >= kMaxArgs) return nullptr;
    // VARIANTs move bitwise; the new last-declared parameter takes the first entry.
    std::memmove(&storage[1], &storage[0], params.cArgs * sizeof(VARIANT));
    ++params.cArgs;
    VariantInit(&storage[0]);
    return &storage[0];
}

void EVENTARGS::PushUint(UINT value) {
    if (VARIANT* v = Push()) {
        v->vt = VT_UINT;
        v->uintVal = value;
    }
}

void EVENTARGS::PushText(const WCHAR* text) {
    if (VARIANT* v = Push()) {
        v->vt = VT_BSTR;
        v->bstrVal = SysAllocString(text != nullptr ? text : u"");
    }
}

void EVENTARGS::PushDispatch(IDispatch* object) {
    if (VARIANT* v = Push()) {
        v->vt = VT_DISPATCH;
        v->pdispVal = object;
        if (object) object->AddRef();
    }
}

EVENTARGS& EVENTARGS::FromTypedText(int itemKind, const WCHAR* text) {
    return FromIntAndText(ActiveRectTypeOf(itemKind), text);
}

EVENTARGS& EVENTARGS::FromTwoTexts(const WCHAR* a, const WCHAR* b) {
    Clear();
    PushText(a);
    PushText(b);
    return *this;
}

EVENTARGS& EVENTARGS::FromThreeTexts(const WCHAR* a, const WCHAR* b, const WCHAR* c) {
    FromTwoTexts(a, b);
    PushText(c);
    return *this;
}

EVENTARGS& EVENTARGS::FromIntsAndTexts(UINT i, UINT j, UINT k, const WCHAR* a, const WCHAR* b,
                                       const WCHAR* c) {
    Clear();
    for (UINT n : {i, j, k})
        PushUint(n);
    for (const WCHAR* text : {a, b, c})
        PushText(text);
    return *this;
}

EVENTARGS& EVENTARGS::FromIntAndText(UINT i, const WCHAR* text) {
    FromInt(i);
    PushText(text);
    return *this;
}

EVENTARGS& EVENTARGS::FromInt(UINT i) {
    Clear();
    PushUint(i);
    return *this;
}

EVENTARGS& EVENTARGS::FromNothing() {
    Clear();
    return *this;
}

// ----- firing

namespace {

// The document's event point when a sink listens to it.
ComConnectionPoint* ListenedPoint(ComConnectionPoint* point) {
    return point != nullptr && point->HasConnections() ? point : nullptr;
}

// The 32-bit value a number event carries (the bits of any integer VARIANT).
UINT EventNumber(const VARIANT& value) {
    switch (value.vt) {
    case VT_I2:
        return UINT(LONG(value.iVal));
    case VT_BOOL:
        return value.boolVal != 0 ? 1u : 0u;
    case VT_I1:
        return UINT(LONG(value.cVal));
    case VT_UI1:
        return value.bVal;
    case VT_UI2:
        return value.uiVal;
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
        return value.uintVal;
    default:
        return 0;
    }
}

} // namespace

ComConnectionPoint* DOC::EventPoint() const {
    return owner_ != nullptr ? owner_->DocumentEvents() : nullptr;
}

bool DOC::FireEvent(DISPID id, const VARIANT& value) {
    ComConnectionPoint* point = EventPoint();
    if (point == nullptr) return true;
    EVENTARGS args;
    switch (id) {
    case kEventUpdateDialog:
    case kEventChangeNumPages:
    case kEventStartPrintingPage:
    case kEventFocused:
        point->FireInvoke(id, &args.FromInt(EventNumber(value)).params, nullptr);
        return true;
    case kEventDocumentNew:
    case kEventDocumentOpen:
    case kEventDocumentClose:
    case kEventDocumentChanged:
    case kEventCornerButton:
        point->FireInvoke(id, &args.params, nullptr);
        return true;
    case kEventBeforeSaveCss:
    case kEventBackgroundProcess:
        return point->FireYesNo(id, &args.params);
    default:
        return true; // progress has its own operation; other ids are not events here
    }
}

bool DOC::FireProgress(DWORD position, DWORD count) {
    // Short loops report nothing; the end report (count 0) goes out.
    const LONG signedCount = LONG(count);
    if (signedCount < 0 || (signedCount >= 1 && signedCount <= 4)) return true;
    ComConnectionPoint* point = EventPoint();
    if (point == nullptr) return true;
    EVENTARGS args;
    args.PushUint(count);
    args.PushUint(position);
    return point->FireYesNo(kEventProgress, &args.params);
}

_bstr_t DOC::FireAppCall(const WCHAR* t1, const WCHAR* t2, const WCHAR* t3, const WCHAR* t4,
                         const WCHAR* t5, const WCHAR* t6) {
    ComConnectionPoint* point = EventPoint();
    if (point == nullptr) return _bstr_t(u"");
    EVENTARGS args;
    for (const WCHAR* text : {t1, t2, t3, t4, t5, t6})
        args.PushText(text);
    VARIANT answer = point->FireText(kEventAppCall, &args.params);
    if (answer.vt != VT_BSTR) return _bstr_t(u"");
    return _bstr_t(answer.bstrVal, false);
}

bool DOC::FireEventArgs(DISPID id, EVENTARGS& args) {
    ComConnectionPoint* point = ListenedPoint(EventPoint());
    return point == nullptr || point->FireYesNo(id, &args.params);
}

bool DOC::FireEventTyped(DISPID id, int itemKind, const WCHAR* text) {
    EVENTARGS args;
    return FireEventArgs(id, args.FromTypedText(itemKind, text));
}

_variant_t DOC::FireEventText(DISPID id, EVENTARGS& args) {
    ComConnectionPoint* point = ListenedPoint(EventPoint());
    if (point == nullptr) return _variant_t();
    VARIANT answer = point->FireText(id, &args.params);
    return _variant_t(answer, false);
}

bool DOC::FireLoadRequest(LONG eventId, const WCHAR* url, IXMLDOMNode* node) {
    if (eventId != kEventLoadDataRequest && eventId != kEventLoadSchemaRequest &&
        eventId != kEventLoadStyleRequest)
        return true;
    ComConnectionPoint* point = owner_ != nullptr ? owner_->ApplicationEvents() : nullptr;
    if (point == nullptr) return true;
    // The document object travels with its own reference for the length of the call.
    IDispatch* document = owner_->AutomationObject(u"curdocument");
    EVENTARGS args;
    args.PushDispatch(document);
    if (document) document->Release();
    args.PushText(url);
    if (eventId == kEventLoadDataRequest) {
        // The host can only hand the data back for the element it was asked about; the
        // number names the element's node (its identity, never dereferenced).
        IUnknown* identity = nullptr;
        if (node) node->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        args.PushUint(UINT(reinterpret_cast<uintptr_t>(identity)));
        if (identity) identity->Release();
    }
    return point->FireYesNo(eventId, &args.params);
}
