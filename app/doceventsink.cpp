/*
 * Translates the core's document events, which arrive as a dispatch id with arguments, into calls
 * of the typed handlers a host has set. DoInvoke first settles the ids with argument shapes of
 * their own, 1 to 13 and 112 to 114; there a missing handler leaves the result untouched. The
 * mouse, key and position events share one shape and find their handler through XPathHandler,
 * apart from the tooltip event, which is treated separately. Other ids from 100 up are answered
 * with true.
 */
#include "doceventsink.h"

#include "eventresult.h"
#include "xmlobject.h"

TXMLDocEventSink::TXMLDocEventSink(TXMLObject* owner)
    : THandledSink(owner, _XMLVrnDocumentEvents::iid) {}

// Returns a pointer into handlers_, so a listed id gives a non-null pointer even while its handler
// is unset; the caller still has to test the handler. Id 109 gives null, as its handler has
// another type.
const TXPathEvent* TXMLDocEventSink::XPathHandler(DISPID id) const {
    switch (id) {
    case 101:
        return &handlers_.OnMouseArrivedToACR;
    case 102:
        return &handlers_.OnMouseLeaveACR;
    case 103:
        return &handlers_.OnMouseLBDown;
    case 104:
        return &handlers_.OnMouseLBDblClk;
    case 105:
        return &handlers_.OnMouseLBUp;
    case 106:
        return &handlers_.OnMouseRBDown;
    case 107:
        return &handlers_.OnMouseRBDblClk;
    case 108:
        return &handlers_.OnMouseRBUp;
    case 110:
        return &handlers_.OnKeyReturn;
    case 111:
        return &handlers_.OnPositionChanging;
    case 115:
        return &handlers_.OnAfterMouseRBDown;
    case 116:
        return &handlers_.OnAfterMouseLBDown;
    default:
        return nullptr;
    }
}

void TXMLDocEventSink::DoInvoke(DISPID id, DISPPARAMS* params, VARIANT* result) {
    const UINT n = params->cArgs;
    // The field and node events name the client object as their sender, the document
    // events the sink.
    TEventSender* owner = Owner();
    // A lone argument is the value of the integer events; anything else reads as 0.
    auto single = [&] { return n == 1 ? EventArgInt(params, 1) : 0; };
    auto call = [&](const TEvent& handler) {
        if (handler) handler(this);
    };
    auto callInt = [&](const TDocIntEvent& handler) {
        if (handler) handler(this, single());
    };
    switch (id) {
    case 112:
        if (handlers_.OnGetTextForNode && n == 2)
            WriteTextResult(result, handlers_.OnGetTextForNode(owner, EventArgText(params, 1),
                                                               EventArgText(params, 2)));
        return;
    case 113:
        // The last two positions are the ones read, and the first one as well when there are
        // exactly three. With two arguments the handler gets an empty text and positions 1 and 2.
        if (handlers_.OnLeaveFormField && n >= 2)
            WriteBoolResult(result, handlers_.OnLeaveFormField(
                                        owner, n == 3 ? EventArgText(params, 1) : u"",
                                        EventArgText(params, n - 1), EventArgText(params, n)));
        return;
    case 114:
        // The last six arguments count: of six these are positions 1 to 6, of seven 2 to 7.
        if (handlers_.OnFormFieldKeyDown && n >= 6)
            WriteBoolResult(result,
                            handlers_.OnFormFieldKeyDown(
                                owner, EventArgInt(params, n - 5), EventArgInt(params, n - 4),
                                EventArgInt(params, n - 3), EventArgText(params, n - 2),
                                EventArgText(params, n - 1), EventArgText(params, n)));
        return;
    case 1:
        return callInt(handlers_.OnUpdateDialog);
    case 2:
        return call(handlers_.OnDocumentNew);
    case 3:
        return call(handlers_.OnDocumentOpen);
    case 4:
        return call(handlers_.OnDocumentClose);
    case 5:
        return call(handlers_.OnDocumentChanged);
    case 6:
        return callInt(handlers_.OnDocumentChangeNumPages);
    case 7:
        return callInt(handlers_.OnDocumentStartPrintingPage);
    case 8:
        return call(handlers_.OnBeforeSaveCSS);
    case 9:
        return call(handlers_.OnCornerBtnPressed);
    case 10:
        if (handlers_.OnProgress) {
            const bool both = n == 2;
            handlers_.OnProgress(this, both ? EventArgInt(params, 1) : 0,
                                 both ? EventArgInt(params, 2) : 0);
        }
        return;
    case 11:
        return call(handlers_.OnBackgroundProcess);
    case 12:
        return callInt(handlers_.OnFocused);
    case 13:
        if (handlers_.OnAppCall && n == 6)
            WriteTextResult(
                result, handlers_.OnAppCall(this, EventArgText(params, 1), EventArgText(params, 2),
                                            EventArgText(params, 3), EventArgText(params, 4),
                                            EventArgText(params, 5), EventArgText(params, 6)));
        return;
    default:
        break;
    }
    if (id < 100) return; // 0 and 14-99 (and what is below): nothing
    const bool pointEvent = (id >= 101 && id <= 111) || id == 115 || id == 116;
    if (!pointEvent) {
        WriteBoolResult(result, VARIANT_TRUE);
        return;
    }
    // These events carry the path last and the kind just before it. Missing arguments read as an
    // empty path and 0, and the handler is still called.
    const std::u16string xpath = n >= 1 ? EventArgText(params, n) : u"";
    // Only the low byte is kept: 0x0102 arrives as 2.
    const auto kind = static_cast<unsigned char>(n >= 2 ? EventArgInt(params, n - 1) & 0xFF : 0);
    // Has to be settled before the lookup below, which dereferences XPathHandler's answer and
    // would get null for 109.
    if (id == 109) {
        if (!handlers_.OnNeedToolTipText) {
            WriteBoolResult(result, VARIANT_TRUE);
            return;
        }
        std::u16string newValue;
        // False from the handler means that its text is to be the answer; after true the result
        // stays as it came.
        if (!handlers_.OnNeedToolTipText(owner, kind, xpath, newValue))
            WriteTextResult(result, newValue);
        return;
    }
    const TXPathEvent& handler = *XPathHandler(id);
    WriteBoolResult(result, handler ? handler(owner, kind, xpath) : VARIANT_TRUE);
}
