// What the view's input handling needs of the interaction code (the hot spots' own
// operations, the panning and element-selection modes, drag and drop, the element context
// menu): one table of calls with plain behaviours until that code brings its own, which
// tests replace to record what the view asks.
#pragma once

#include "core/layout/viewwindow.h"

class DOC;
class SELOBJ;

// The document state bit of an OLE drag started from the document.
constexpr DWORD kDocDragSource = 0x400000;

// The events a hot spot is told about (false: the hot spot refuses what follows).
enum HotSpotEvent : int {
    kHotSpotClick = 103,
    kHotSpotDoubleClick = 104,
    kHotSpotButtonUp = 105,
    kHotSpotRightClick = 106,
    kHotSpotRightClickDone = 115,
    kHotSpotClickDone = 116,
};

struct INPUTSERVICES {
    // FindActiveAreaAt: the hot spot under a device point, or the outside placeholder.
    ACTIVERECT (*findActiveAreaAt)(ViewWindow*, POINT device) = nullptr;
    // The hot spot's operations (core/interaction/hotspots.h); tests replace them to
    // record what the view asks.
    int (*cursorId)(const ACTIVERECT&) = nullptr;
    SELOBJ* (*createMode)(DOC*, const ACTIVERECT&, int flag, SELOBJ* previous) = nullptr;
    void (*action)(DOC*, const ACTIVERECT&, POINT) = nullptr;
    void (*contextAction)(DOC*, const ACTIVERECT&, POINT) = nullptr;
    void (*doubleClickAction)(DOC*, const ACTIVERECT&) = nullptr;
    int (*hoverDelay)(const ACTIVERECT&) = nullptr;
    bool (*matches)(const ACTIVERECT&, WORD generation) = nullptr;
    void (*hoverChanged)(ViewWindow*, const ACTIVERECT&, bool on) = nullptr;
    bool (*event)(DOC*, const ACTIVERECT&, int code) = nullptr;
    // SELPANNING (core/interaction/panning.h): a panning mode pushed over the previous one,
    // whether a mode is one, the tick it started at and its speed.
    SELOBJ* (*createPanning)(DOC*, SELOBJ* previous) = nullptr;
    bool (*isPanning)(const SELOBJ*) = nullptr;
    DWORD (*panningStart)(const SELOBJ*) = nullptr;
    int32_t (*panningSpeed)(const SELOBJ*) = nullptr;
    // DragAutoScroll (mode, x, y): a drag in progress continued at a screen point. Plain:
    // no drag runs.
    bool (*dragAutoScroll)(SELOBJ*, int x, int y) = nullptr;
    // DOC::IsDragSource: an OLE drag started from the document runs (its state bit).
    bool (*isDragSource)(DOC*) = nullptr;
    // DOC::SelectElements (XPath): an element selection of the nodes replaces the current
    // mode. Plain: nothing is selected.
    void (*selectElements)(DOC*, const char16_t* xpath) = nullptr;
    // ElementContextMenu (document, view, point): the element menu at a place. Plain: none.
    int (*elementContextMenu)(DOC*, ViewWindow*, POINT) = nullptr;
    // RegisterDropTarget: the new view takes drops of text. Plain: it takes none.
    void (*registerDropTarget)(DOC*, ViewWindow*) = nullptr;
};
// Replaces the calls that are set (null members keep the plain behaviour); answers the
// previous set.
INPUTSERVICES SetInputServices(const INPUTSERVICES& services);
const INPUTSERVICES& InputServices();

// The cursor type of one of the nine areas of a frame rectangle (1 to 9: the middle is the
// arrow, the edges and corners the sizing cursors); 0 for any other value.
int CursorTypeForArea(int area);
