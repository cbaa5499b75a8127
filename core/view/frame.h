// The frame window: a document's outermost window inside the host, holding the view, the
// two scroll bars, the corner button and (when the view layout asks) the XML tree with a
// splitter.
#pragma once

#include "platform/win32.h"

class DOC;
class POOLITEM;

class FrameWindow {
public:
    // Creates the document's frame over the host window's client area, unless the document
    // has one already; true when it was created now.
    static bool Create(DOC* doc, HWND host);
};

// The item the layout restarts from for a page whose layout stopped early: lParam of
// command 40000 must be a packed handle (LIVEHANDLE::Pack) of a live line of this
// document; its first item is answered. Null for anything else (a freed or foreign line,
// another box, a forged value): the page sequence is then formatted whole.
POOLITEM* PostedLineStart(DOC* doc, LPARAM lParam);

// The frame's WM_COMMAND ids 40000 to 40026 (the others go on to the host).
LRESULT FrameCommand(HWND frame, DOC* doc, WPARAM wParam, LPARAM lParam);
