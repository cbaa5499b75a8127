// The text editing mode's neighbours: the drag-selection mode it pushes when the user drags
// outside a selection, and the calls that come with other parts of the core (the OLE drag
// of a selected range, the schema's element choices), replaceable as a whole.
#pragma once

#include "core/document/position.h"
#include "core/document/selections.h"

// Calls of the text modes that other parts of the core provide. Null members keep the
// plain behaviour.
struct TEXTMODEHOOKS {
    // StartTextDrag: the OLE drag of the selected range; returns after the drop. Plain:
    // nothing (no drag happens).
    void (*startTextDrag)(SELOBJ* mode) = nullptr;
};
// The OLE drag of a mode's selection (the call in force).
void StartTextDrag(SELOBJ* mode);

// Replaces the calls that are set; answers the previous set.
TEXTMODEHOOKS SetTextModeHooks(const TEXTMODEHOOKS& hooks);
const TEXTMODEHOOKS& TextModeHooks();

// The short-lived mode of a drag that selects text: every step widens the selection from
// where the drag began to the pointer (to whole words unless Ctrl is held), never beyond the
// element where it began, and scrolls the view when the pointer leaves it. The button going
// up ends it; a fresh text mode then takes the place of the whole stack, the selection kept.
class SELTEXTSELECTING : public SELOBJ {
public:
    // The drag began at a screen point; the active position is where it began.
    SELTEXTSELECTING(DOC* doc, POINT screen);
    ~SELTEXTSELECTING() override;

    void DragTo(ViewWindow* view, POINT client) override;
    void ButtonUp(ViewWindow*, int) override { EndMode(); }
    void EndMode() override;
    void ViewAttached(ViewWindow*) override {}
    // One step at a logical point of a page, after the view was scrolled by the amounts.
    bool DragStep(int page, int x, int y, int horizontal, int vertical) override;

    // How long the view waits before it repeats a step that scrolled (ms).
    static constexpr UINT kRepeatDelayMs = 50;

private:
    // Scroll amounts for a pointer outside the client area, then one step.
    void DragAutoScroll(ViewWindow* view);
    // An end moved back inside the element where the drag began.
    void KeepInsideStartElement(DocPosition& end, const DocPosition& other);

    POINT screen_;
    DocPosition anchor_, target_, previousTarget_, previousAnchor_;
    CharCursor startElement_; // the element start item that owns where the drag began
    HWND timerWindow_ = nullptr;
};
