/*
 * Keeps one process-wide table of function pointers through which input handling reaches the hot
 * spot, panning and drag code. The table starts as a copy of the plain set, whose entries either
 * forward to that code or do nothing. Callers read it through InputServices, and SetInputServices
 * overwrites it in place and hands back the old contents. No lock guards the table.
 */
#include "core/view/inputservices.h"

#include "core/document/doc.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/panning.h"

namespace {

// The document's state bit: an OLE drag started from it is running.

} // namespace

// Areas on opposite sides share a cursor, and their numbers add up to 11: 4 and 7 both give 5, 2
// and 9 both give 6.
int CursorTypeForArea(int area) {
    switch (area) {
    case 1:
        return 36;
    case 2:
    case 9:
        return 6;
    case 3:
    case 8:
        return 7;
    case 4:
    case 7:
        return 5;
    case 5:
    case 6:
        return 8;
    default:
        return 0;
    }
}

namespace {

// Only a flag of exactly 1 becomes true, so 2 counts as false; the previous mode is not passed on.
SELOBJ* PlainCreateMode(DOC* doc, const ACTIVERECT& spot, int flag, SELOBJ*) {
    return HotSpot::CreateMode(spot, doc, flag == 1);
}
void PlainAction(DOC* doc, const ACTIVERECT& spot, POINT at) {
    HotSpot::Action(spot, doc, at);
}
void PlainContextAction(DOC* doc, const ACTIVERECT& spot, POINT at) {
    HotSpot::ContextAction(spot, doc, at);
}
void PlainDoubleClick(DOC* doc, const ACTIVERECT& spot) {
    HotSpot::DoubleClickAction(spot, doc);
}
void PlainHoverChanged(ViewWindow* view, const ACTIVERECT& spot, bool on) {
    HotSpot::HoverChanged(spot, view, on);
}
bool PlainEvent(DOC* doc, const ACTIVERECT& spot, int code) {
    return HotSpot::Event(spot, doc, code);
}
bool PlainDragAutoScroll(SELOBJ*, int, int) {
    return false;
}
// A null document answers false.
bool PlainIsDragSource(DOC* doc) {
    return doc != nullptr && doc->TestStateFlags(kDocDragSource) != 0;
}
void PlainSelectElements(DOC*, const char16_t*) {}
void PlainRegisterDropTarget(DOC*, ViewWindow*) {}
int PlainElementContextMenu(DOC*, ViewWindow*, POINT) {
    return 0;
}

// Filled by position, so the order must follow the members of INPUTSERVICES. Entries with the same
// signature, such as action and contextAction, would swap without a compile error.
const INPUTSERVICES kPlain{FindActiveAreaAt,       HotSpot::CursorId,
                           PlainCreateMode,        PlainAction,
                           PlainContextAction,     PlainDoubleClick,
                           HotSpot::HoverDelay,    HotSpot::Matches,
                           PlainHoverChanged,      PlainEvent,
                           CreatePanningMode,      IsPanningMode,
                           PanningStartTick,       PanningOffset,
                           PlainDragAutoScroll,    PlainIsDragSource,
                           PlainSelectElements,    PlainElementContextMenu,
                           PlainRegisterDropTarget};

INPUTSERVICES& Current() {
    static INPUTSERVICES services = kPlain;
    return services;
}

// Null selects the plain call, not the one now in place.
template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

// Every call is set anew: giving only cursorId also puts the others back to plain. The returned
// set has no null members, so passing it back restores the earlier state exactly.
INPUTSERVICES SetInputServices(const INPUTSERVICES& given) {
    // Copied before the first Take, because s refers to the same table.
    const INPUTSERVICES previous = Current();
    INPUTSERVICES& s = Current();
    Take(s.findActiveAreaAt, given.findActiveAreaAt, kPlain.findActiveAreaAt);
    Take(s.cursorId, given.cursorId, kPlain.cursorId);
    Take(s.createMode, given.createMode, kPlain.createMode);
    Take(s.action, given.action, kPlain.action);
    Take(s.contextAction, given.contextAction, kPlain.contextAction);
    Take(s.doubleClickAction, given.doubleClickAction, kPlain.doubleClickAction);
    Take(s.hoverDelay, given.hoverDelay, kPlain.hoverDelay);
    Take(s.matches, given.matches, kPlain.matches);
    Take(s.hoverChanged, given.hoverChanged, kPlain.hoverChanged);
    Take(s.event, given.event, kPlain.event);
    Take(s.createPanning, given.createPanning, kPlain.createPanning);
    Take(s.isPanning, given.isPanning, kPlain.isPanning);
    Take(s.panningStart, given.panningStart, kPlain.panningStart);
    Take(s.panningSpeed, given.panningSpeed, kPlain.panningSpeed);
    Take(s.dragAutoScroll, given.dragAutoScroll, kPlain.dragAutoScroll);
    Take(s.isDragSource, given.isDragSource, kPlain.isDragSource);
    Take(s.selectElements, given.selectElements, kPlain.selectElements);
    Take(s.elementContextMenu, given.elementContextMenu, kPlain.elementContextMenu);
    Take(s.registerDropTarget, given.registerDropTarget, kPlain.registerDropTarget);
    return previous;
}

// The reference is to the live table, so a later SetInputServices shows through it.
const INPUTSERVICES& InputServices() {
    return Current();
}
