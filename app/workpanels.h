// How the main window's side panels share the right dock: the "Form property" and "Form
// pennet" context panels, which the person switches on and off (remembered as the context
// bits), and the help panel, which never shows together with the "Form pennet" panel.
// The print preview hides them all and brings back what was there when it closes. A
// plain state with the rules as operations, so that the window only shows what it says.
#pragma once

struct WorkPanels {
    // The context bits: 1 the "Form property" panel, 2 the "Form pennet" panel.
    static constexpr unsigned kPropBit = 1;
    static constexpr unsigned kPennetBit = 2;

    unsigned contextBits = 0;
    bool propVisible = false;
    bool pennetVisible = false;
    bool helpVisible = false;
    bool preview = false;
    // Whether the help panel showed when the preview opened.
    bool helpVisibleBeforePreview = false;

    // The panels as the context bits say (at the window's creation).
    void ShowByBits();
    // "Context Panels": both on, or both off when any was on; the help panel goes.
    void ToggleContextPanels();
    // "Form property panel".
    void ToggleProp();
    // "Form pennet panel": takes the help panel's place when it is there.
    void TogglePennet();
    // The help panel shown or hidden (the "Form pennet" panel makes room for it, and
    // comes back as its bit says when it goes).
    void SetHelpVisible(bool visible);
    // A context panel closed by its own close button.
    void PropClosed();
    void PennetClosed();
    // The print preview's layout on and off.
    void EnterPreview();
    void LeavePreview();

    // The checks of the panel commands.
    bool ContextPanelsChecked() const { return contextBits != 0; }
    bool PropChecked() const { return propVisible; }
    bool PennetChecked() const { return pennetVisible; }
    bool HelpChecked() const { return helpVisible; }
};
