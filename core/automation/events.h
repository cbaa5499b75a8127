// Events to the host: the DISPIDs of the document's and the application's outgoing
// interfaces, the argument records that the firing code fills on its stack, and the
// mapping of the core's item kinds to the hot-spot types the host sees. The firing
// itself is done by the document (DOC::FireEvent and its siblings, events.cpp), which
// reaches the connection points through its owner, the automation document.
#pragma once

#include "platform/com.h"

// _XMLVrnDocumentEvents.
enum DocumentEventId : DISPID {
    kEventUpdateDialog = 1,
    kEventDocumentNew = 2,
    kEventDocumentOpen = 3,
    kEventDocumentClose = 4,
    kEventDocumentChanged = 5,
    kEventChangeNumPages = 6,
    kEventStartPrintingPage = 7,
    kEventBeforeSaveCss = 8,
    kEventCornerButton = 9,
    kEventProgress = 10,
    kEventBackgroundProcess = 11,
    kEventFocused = 12,
    kEventAppCall = 13,
    kEventMouseArrived = 101,
    kEventMouseLeave = 102,
    kEventMouseLeftDown = 103,
    kEventMouseLeftDoubleClick = 104,
    kEventMouseLeftUp = 105,
    kEventMouseRightDown = 106,
    kEventMouseRightDoubleClick = 107,
    kEventMouseRightUp = 108,
    kEventNeedToolTipText = 109,
    kEventKeyReturn = 110,
    kEventPositionChanging = 111,
    kEventGetTextForNode = 112,
    kEventLeaveFormField = 113,
    kEventFormFieldKeyDown = 114,
    kEventAfterMouseRightDown = 115,
    kEventAfterMouseLeftDown = 116,
};

// _XMLVrnApplicationEvents: the host is asked whether the core may load a resource.
enum ApplicationEventId : DISPID {
    kEventLoadDataRequest = 20,
    kEventLoadSchemaRequest = 21,
    kEventLoadStyleRequest = 22,
};

// The hot-spot type the host sees for one of the core's item kinds; 0 for kinds that
// have none.
UINT ActiveRectTypeOf(int itemKind);

// The arguments of one firing: a DISPPARAMS head over inline room for six VARIANTs,
// filled in the reverse order DISPPARAMS prescribes (its first entry is the event's last
// parameter). Texts are BSTR copies ("" for a null text), numbers VT_UINT. The record
// lives on the firing code's stack and clears what it filled when it goes.
struct EVENTARGS {
    static constexpr UINT kMaxArgs = 6;

    DISPPARAMS params;
    VARIANT storage[kMaxArgs];

    EVENTARGS();
    ~EVENTARGS() { Clear(); }
    EVENTARGS(const EVENTARGS&) = delete;
    EVENTARGS& operator=(const EVENTARGS&) = delete;

    // Each builder replaces what the record held; parameters in declaration order.
    EVENTARGS& FromTypedText(int itemKind, const WCHAR* text); // hot-spot type, text
    EVENTARGS& FromTwoTexts(const WCHAR* a, const WCHAR* b);
    EVENTARGS& FromThreeTexts(const WCHAR* a, const WCHAR* b, const WCHAR* c);
    EVENTARGS& FromIntsAndTexts(UINT i, UINT j, UINT k, const WCHAR* a, const WCHAR* b,
                                const WCHAR* c);
    EVENTARGS& FromIntAndText(UINT i, const WCHAR* text);
    // One number; no parameters at all.
    EVENTARGS& FromInt(UINT i);
    EVENTARGS& FromNothing();
    // Empties the record, freeing its texts.
    void Clear();

    // Adds the next parameter in declaration order (the builders' step): the entries
    // already there move up one place and the new one goes first. Ignored when full.
    void PushUint(UINT value);
    void PushText(const WCHAR* text);
    void PushDispatch(IDispatch* object); // takes a new reference, released by Clear

private:
    VARIANT* Push();
};
