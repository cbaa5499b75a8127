// What a hot spot means to the mouse: the fixed answers of every hot-spot kind (cursor,
// category, text kind, hover delay, whether it must be armed by a rest of the pointer),
// the operations the view calls on the hot spot under the pointer, the notifications
// the host receives about it (and may veto), and the lookup of the hot spot at a point.
// Drawing registers the records (core/layout/hotspotrecord.h); the kinds' own behaviour
// beyond these fixed answers comes with the modes they start.
#pragma once

#include "core/layout/viewwindow.h"

#include <string>

class DOC;
class SELOBJ;

// Cursor ids, turned into cursors by ViewWindow::SetCursorType.
enum HotSpotCursor : int {
    kCursorIBeam = 1,
    kCursorObjectArrow = 2,
    kCursorSizeNeSw = 5,
    kCursorSizeNwSe = 6,
    kCursorSizeVertical = 7,
    kCursorSizeHorizontal = 8,
    kCursorHand = 13,
    kCursorIBeamMenu = 24,
    kCursorOpenHand = 28,
    kCursorNotArmed = 30,
    kCursorArrowPlus = 32,
    kCursorArrowMinus = 33,
    kCursorIBeamDigits = 35,
    kCursorArrow = 36,
};

// One kind's fixed answers.
struct HotSpotKindRow {
    HotSpotKind kind;
    const char* name;
    HotSpotKind parent; // the kind it derives from (the base derives from itself)
    int kindId;         // -1: the outside placeholder's kind word
    int cursor;         // -1: chosen by the hot spot's handle, margin or element state
    int category;       // 0 passive, 1 buttons, 2 rectangle handles, 3 content
    int textKind;
    int hoverDelay; // ticks of 20 ms
    bool stamped;   // must be armed (its stamp equals the hover generation) to match
};
const HotSpotKindRow& HotSpotKindInfo(HotSpotKind kind);

namespace HotSpot {
// The cursor shown over the hot spot.
int CursorId(const ACTIVERECT& spot);
// The tool-tip text (empty: no tool-tip).
std::u16string Text(const ACTIVERECT& spot, DOC* doc);
int TextKind(const ACTIVERECT& spot, DOC* doc);
std::u16string CopyText(const ACTIVERECT& spot, DOC* doc);
int KindId(const ACTIVERECT& spot);
// The hot spot's kind is the base kind or derives from it.
bool IsA(const ACTIVERECT& spot, HotSpotKind base);
int Category(const ACTIVERECT& spot);
// The mode a click starts (push: a left click; else a right click), the caller's; none
// for kinds that start none.
SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc, bool push);
void Action(const ACTIVERECT& spot, DOC* doc, POINT at);
void ContextAction(const ACTIVERECT& spot, DOC* doc, POINT at);
int Reserved9(const ACTIVERECT& spot);
void DoubleClickAction(const ACTIVERECT& spot, DOC* doc);
int HoverDelay(const ACTIVERECT& spot);
// Armed for this hover generation (kinds that need no arming always are).
bool Matches(const ACTIVERECT& spot, WORD generation);
void HoverChanged(const ACTIVERECT& spot, ViewWindow* view, bool entering);
// Tells the host an event (core/automation/events.h; 103 to 106 can veto what follows)
// with the kind id translated and a text (runs and fields: their element's XPath, else
// empty); the host's answer, true without a listener. A hot spot whose box or item is gone
// tells nothing and answers true.
bool Event(const ACTIVERECT& spot, DOC* doc, int code);
// The same with the empty text, whatever the kind.
bool BaseEvent(const ACTIVERECT& spot, DOC* doc, int code);
// The host's tool-tip text for a hot spot (event 109, asked with the text `asked`) when
// it answers one, else own.
std::u16string HostText(const ACTIVERECT& spot, DOC* doc, const std::u16string& asked,
                        const std::u16string& own);
inline std::u16string HostText(const ACTIVERECT& spot, DOC* doc, const std::u16string& own) {
    return HostText(spot, doc, own, own);
}
} // namespace HotSpot

// The hot spot under a device point of the view: the record filed there, else the
// outside placeholder (kind word 0) rebuilt in the registry's placeholder storage.
ACTIVERECT FindActiveAreaAt(ViewWindow* view, POINT device);
