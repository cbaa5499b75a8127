// What the view commands need of the view window: the page and point under an edge of the visible
// area, scrolling the view, telling the interaction mode and repainting the selection. Each works
// on the document's view when it has one and does nothing without one.
#pragma once

#include "platform/win32.h"

class DOC;
class PAGE;

// The view scrolls vertically by dy twips (never above its top).
void ScrollViewBy(DOC* doc, int32_t dy);
// Attaches (on) or detaches the view to the current interaction mode.
void NotifyModeOfView(DOC* doc, bool on);
// The selection's part of the view is repainted (code 2: the frame changes, 1: done).
void InvalidateSelectionOfView(DOC* doc, int code);

// A point of the view's visible area in the coordinates of the page under it.
struct VIEWPOINT {
    PAGE* page = nullptr;
    int pageIndex = 0;
    POINT at{};
    int32_t left = 0; // the visible area's left edge in the page's coordinates
};
// The point a view-point command (Page Up, Page Down, view top, view bottom) aims at;
// false without a view or a page there.
bool ViewPointFor(DOC* doc, int code, int32_t goalX, VIEWPOINT& out);
