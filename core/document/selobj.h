// The interaction mode as the document sees it: the document holds the current mode and
// deletes it when it closes; a pushed mode links to the one it replaced. The modes
// themselves come with the interaction code.
#pragma once

#include "platform/win32.h"

class DOC;

class SELOBJ {
public:
    SELOBJ(DOC* doc, SELOBJ* previous) : doc_(doc), previous_(previous) {}
    // Clears the document's current-mode reference when this is the current mode.
    virtual ~SELOBJ();
    SELOBJ(const SELOBJ&) = delete;
    SELOBJ& operator=(const SELOBJ&) = delete;

    // Lets go of what the mode holds (its nodes, hot spots, captured input) before it is
    // deleted.
    virtual void Clear() {}
    // The mode's copy and delete operations (the clipboard commands and a paste over a
    // selection call them); false where the mode has none.
    virtual bool Copy() { return false; }
    virtual bool Delete() { return false; }
    // Painting: the mode's overlay while the view paints, and its XOR overlay after a
    // line was drawn at once.
    virtual void Paint(class ViewWindow* view, class PAINTCTX* ctx) { (void)view, (void)ctx; }
    virtual void DrawOverlay(HDC dc, int flags) { (void)dc, (void)flags; }

    DOC* Document() const { return doc_; }
    SELOBJ* Previous() const { return previous_; }

    // Input as the modes that stand in for others take it (the interaction code gives the
    // rest): a command code with its argument (true when handled), the pointer dragged to a
    // point, and ending the mode (the previous mode becomes current and this one goes).
    virtual bool Command(int argument, int code) {
        (void)argument, (void)code;
        return false;
    }
    virtual void DragTo(int x, int y) { (void)x, (void)y; }
    virtual void EndMode();

    // ----- the caret motion's calls (the modes give the bodies)
    // The mode's view field, set or cleared as a selection appears or goes.
    virtual void SetView(class ViewWindow* view) { (void)view; }
    virtual void ClearView() {}

private:
    DOC* doc_;
    SELOBJ* previous_;
};
