#include "core/view/inputservices.h"

#include "core/document/doc.h"

namespace {

// The document's state bit: an OLE drag started from it is running.
constexpr DWORD kDocDragSource = 0x400000;

} // namespace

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

ACTIVERECT PlainFind(ViewWindow* view, POINT device) {
    ACTIVERECT spot{HotSpotKind::Outside};
    if (view != nullptr) view->hotSpots.AtCell(device, spot);
    return spot;
}

int PlainCursorId(const ACTIVERECT& spot) {
    switch (spot.kind) {
    case HotSpotKind::Run:
    case HotSpotKind::FormRun:
    case HotSpotKind::SelText:
    case HotSpotKind::Field:
        return 1;
    case HotSpotKind::ObjectHandle:
        return CursorTypeForArea(spot.sub) != 0 ? CursorTypeForArea(spot.sub) : 36;
    default:
        return 36;
    }
}

SELOBJ* PlainCreateMode(DOC*, const ACTIVERECT&, int, SELOBJ*) {
    return nullptr;
}
void PlainAction(DOC*, const ACTIVERECT&, POINT) {}
void PlainDoubleClick(DOC*, const ACTIVERECT&) {}
int PlainHoverDelay(const ACTIVERECT&) {
    return 0;
}
bool PlainMatches(const ACTIVERECT&, WORD) {
    return true;
}
void PlainHoverChanged(ViewWindow*, const ACTIVERECT&, bool) {}
bool PlainEvent(DOC*, const ACTIVERECT&, int) {
    return true;
}
SELOBJ* PlainCreatePanning(DOC*, SELOBJ*) {
    return nullptr;
}
bool PlainIsPanning(const SELOBJ*) {
    return false;
}
DWORD PlainPanningStart(const SELOBJ*) {
    return 0;
}
int32_t PlainPanningSpeed(const SELOBJ*) {
    return 0;
}
bool PlainDragAutoScroll(SELOBJ*, int, int) {
    return false;
}
bool PlainIsDragSource(DOC* doc) {
    return doc != nullptr && doc->TestStateFlags(kDocDragSource) != 0;
}
void PlainSelectElements(DOC*, const char16_t*) {}
int PlainElementContextMenu(DOC*, ViewWindow*, POINT) {
    return 0;
}

const INPUTSERVICES kPlain{PlainFind,         PlainCursorId,       PlainCreateMode,
                           PlainAction,       PlainAction,         PlainDoubleClick,
                           PlainHoverDelay,   PlainMatches,        PlainHoverChanged,
                           PlainEvent,        PlainCreatePanning,  PlainIsPanning,
                           PlainPanningStart, PlainPanningSpeed,   PlainDragAutoScroll,
                           PlainIsDragSource, PlainSelectElements, PlainElementContextMenu};

INPUTSERVICES& Current() {
    static INPUTSERVICES services = kPlain;
    return services;
}

template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

INPUTSERVICES SetInputServices(const INPUTSERVICES& given) {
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
    return previous;
}

const INPUTSERVICES& InputServices() {
    return Current();
}

// ----- the view's hot-spot list

bool ACTIVERECTS::AtCell(POINT device, ACTIVERECT& out) const {
    for (auto it = spots.rbegin(); it != spots.rend(); ++it) {
        const RECT& r = it->rect;
        if (device.x >= r.left && device.x < r.right && device.y >= r.top && device.y < r.bottom) {
            out = *it;
            return true;
        }
    }
    return false;
}

bool SameHotSpot(const ACTIVERECT& a, const ACTIVERECT& b) {
    return a.kind == b.kind && a.sub == b.sub && a.target == b.target && a.from == b.from &&
           a.to == b.to;
}
