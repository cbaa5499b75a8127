// What the undo records and the undo history need of the caret, the layout and the data
// model: placing the selection ends from kept records, the text runs' insert and delete,
// relayout marks and re-formatting, rebuilding an element's items, and refreshing the data
// bindings. Each service has a plain behaviour here, which works on the DOM alone (so a
// document without a laid-out stream edits, undoes and redoes correctly), and can be
// replaced as a whole by the layout and caret code and by tests that record the calls.
#pragma once

#include "core/document/position.h"
#include "platform/msxml.h"

#include <string>

class DOC;

// The code of DOC::MoveCaret that places the active end at a kept record.
constexpr int kMoveCaretToPosition = 29;

struct UNDOLAYOUT {
    // DocPosition::SetFromRecord on the active end. Plain: the record is kept on the end
    // when its element exists in the DOM.
    bool (*placeActive)(DOC*, const PositionRecord&) = nullptr;
    // DocPosition::ToRecordNearest. Plain: the record the end keeps.
    PositionRecord (*recordOf)(DOC*, DocPosition&) = nullptr;
    // The text run at the place takes the text (InsertText) / loses `length` characters
    // from the place on (DeleteRange). Plain: the DOM text at the place.
    bool (*insertText)(DOC*, const PositionRecord&, const WCHAR* text, int32_t length) = nullptr;
    bool (*deleteText)(DOC*, const PositionRecord&, int32_t length) = nullptr;
    // DOC::MarkRelayout: where layout must restart (the mark is kept on the element).
    void (*markRelayout)(DOC*, const PositionRecord&, int caretFlag, int letterIndex) = nullptr;
    // DOC::RelayoutFromMarks, DOC::FormatAll: the layout's restarts from the marks and its
    // whole layout.
    void (*relayoutFromMarks)(DOC*) = nullptr;
    void (*formatAll)(DOC*) = nullptr;
    // A layout step is running (its re-format request is then posted).
    bool (*layoutStepRunning)(DOC*) = nullptr;
    // DOC::MoveCaret with a kept record (extend 1 moves the other end only), DestroyCaret,
    // RefreshCaret, ValidatePositions. Plain: the ends keep the records.
    bool (*moveCaret)(DOC*, int code, const PositionRecord&, int value, int extend) = nullptr;
    void (*destroyCaret)(DOC*) = nullptr;
    void (*refreshCaret)(DOC*, bool moved) = nullptr;
    bool (*validatePositions)(DOC*) = nullptr;
    // The element's layout item writes its text back / drops its content items / drops
    // and rebuilds them (false when the element has no layout item yet). Plain: through
    // the element's `di`.
    void (*writeBack)(DOC*, IXMLDOMNode*) = nullptr;
    void (*dropContent)(DOC*, IXMLDOMNode*) = nullptr;
    bool (*rebuildElement)(DOC*, IXMLDOMNode*) = nullptr;
    // The layout effect of a changed attribute with vocabulary code `code`; place is the
    // element's place (PlaceOf), which the caller has already.
    void (*attributeEffect)(DOC*, IXMLDOMElement*, int code, const PositionRecord& place) = nullptr;
    // DOC::SyncTextToDom and DOC::DiscardLayout.
    void (*syncTextToDom)(DOC*) = nullptr;
    void (*discardLayout)(DOC*) = nullptr;
    // DOC::RefreshBindings (plain: that call), FMMODEL::InstanceRoot (plain: the model's
    // working instance; without a built model the first element under the form's
    // fm:instance), DOC::ReloadDataModel (plain: the model rebuilds its bindings).
    void (*refreshBindings)(DOC*) = nullptr;
    IXMLDOMNodePtr (*instanceRoot)(DOC*) = nullptr;
    void (*reloadDataModel)(DOC*) = nullptr;
};

// Replaces the services that are set (null members keep the plain behaviour); answers
// the previous set.
UNDOLAYOUT SetUndoLayout(const UNDOLAYOUT& services);
// The services in force (every member set).
const UNDOLAYOUT& UndoLayout();

// Whether content put into the node would be shown: always without a layout and while
// redo repeats an edit; in a form laid out on its flow, only inside the flow and the
// static contents.
bool ShowsContentOf(DOC* doc, IXMLDOMNode* node);
// A record naming the element with a character count and kind.
PositionRecord MakePosition(const WCHAR* xpath, int32_t count, int32_t kind);
// The element a record names in the document's DOM; null when gone.
IXMLDOMElementPtr SelectRecordElement(DOC* doc, const PositionRecord& position);
// The place of an element (its XPath, kind 2, count 0).
PositionRecord PlaceOf(IXMLDOMNode* node);
// The DOM text node and offset a record names, by the plain rules: inside the element
// counted from its start (kind 1) or end (3), in the text after (0) or before (2) it.
// With `create`, an element without text gets an empty text node for a count of 0.
bool LocateRecordText(DOC* doc, const PositionRecord& position, bool create,
                      IXMLDOMCharacterDataPtr& node, LONG* offset);
// For text that goes forward from the place: a place at the end of a run that another
// run follows directly (text inserted after a run stands in a run of its own) moves to
// the start of that run, which holds the characters that go, as LocateRecordText does
// for a deletion in the DOM.
void MoveOntoFollowingRun(DOC* doc, DocPosition& at);
