// The sink of a document's events: changes, progress, focus, the form's calls into its
// host, and the mouse, key and field events of the view.
#pragma once

#include "eventsink.h"

// The callbacks a host can set; the number beside each is the dispatch id that DoInvoke maps to
// it. Any may stay empty: the document, field and node events are then dropped, while the mouse,
// key, position and tooltip events answer true in its place.
struct TXMLDocEventHandlers {
    TDocIntEvent OnUpdateDialog;              // 1
    TEvent OnDocumentNew;                     // 2
    TEvent OnDocumentOpen;                    // 3
    TEvent OnDocumentClose;                   // 4
    TEvent OnDocumentChanged;                 // 5
    TDocIntEvent OnDocumentChangeNumPages;    // 6
    TDocIntEvent OnDocumentStartPrintingPage; // 7
    TEvent OnBeforeSaveCSS;                   // 8
    TEvent OnCornerBtnPressed;                // 9
    TFromPosEvent OnProgress;                 // 10
    TEvent OnBackgroundProcess;               // 11
    TDocIntEvent OnFocused;                   // 12
    TAppCallEvent OnAppCall;                  // 13
    TXPathEvent OnMouseArrivedToACR;          // 101
    TXPathEvent OnMouseLeaveACR;              // 102
    TXPathEvent OnMouseLBDown;                // 103
    TXPathEvent OnMouseLBDblClk;              // 104
    TXPathEvent OnMouseLBUp;                  // 105
    TXPathEvent OnMouseRBDown;                // 106
    TXPathEvent OnMouseRBDblClk;              // 107
    TXPathEvent OnMouseRBUp;                  // 108
    // Differs in type from its neighbours because it also hands back a text through its last
    // argument, so XPathHandler cannot return it.
    TXPathEventS OnNeedToolTipText;           // 109
    TXPathEvent OnKeyReturn;                  // 110
    TXPathEvent OnPositionChanging;           // 111
    TTextForNode OnGetTextForNode;            // 112
    TLeaveFormField OnLeaveFormField;         // 113
    TFormFieldKeyDown OnFormFieldKeyDown;     // 114
    TXPathEvent OnAfterMouseRBDown;           // 115
    TXPathEvent OnAfterMouseLBDown;           // 116
};

// Adds the mapping from ids to handlers and no data of its own: the handlers and the owner are
// kept by the base.
class TXMLDocEventSink : public THandledSink<TXMLDocEventHandlers> {
public:
    explicit TXMLDocEventSink(TXMLObject* owner);

protected:
    void DoInvoke(DISPID id, DISPPARAMS* params, VARIANT* result) override;

private:
    // The handler of a mouse, key or position event (101-111 but 109, 115, 116).
    const TXPathEvent* XPathHandler(DISPID id) const;
};
