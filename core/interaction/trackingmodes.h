// The modes that follow the mouse while something shown as a rectangle or a line is dragged
// over the page: a page margin, a frame's handles, a frame moved by mouse or arrow keys, and
// the ruler. They draw the rectangle or line as an inverting overlay on the view, tell the
// host the current measure as a status text (event 111), and apply the result on button up.
// Coordinates are logical view units (twips of the page).
#pragma once

#include "core/document/selobj.h"
#include "core/interaction/modelife.h"

#include <string>

// The value moved to the next multiple of step in the given direction (increase: towards
// larger values, negative values mirrored). A value within a fifth of a step of a grid line
// moves a whole step from that line.
int32_t SnapToGrid(int32_t value, bool increase, int32_t step);

// The status text of a tracking mode: the UI text of the key with its "%s" replaced by the
// value (the value after the text when the text has no "%s").
std::u16string TrackingStatusText(const char* key, const std::u16string& value);
// Tells the host a status text (event 111 with the kind: 3 frames and ruler, 5 margins).
void FireTrackingStatus(DOC* doc, int kind, const std::u16string& text);

// What a rectangle tracking mode drags.
enum TrackKind : int {
    kTrackMove = 1,
    kTrackTopLeft = 2,
    kTrackTop = 3,
    kTrackTopRight = 4,
    kTrackLeft = 5,
    kTrackRight = 6,
    kTrackBottomLeft = 7,
    kTrackBottom = 8,
    kTrackBottomRight = 9,
    kTrackHeaderEdge = 10, // the edge of the page's header: shown, never applied
    kTrackFooterEdge = 11, // the edge of the page's footer: shown, never applied
};

// The shared base of the rectangle tracking modes: the rectangle as dragged, one tracked
// value per axis with its limits, and the four inverted bars of the overlay.
class SELRECT : public SELOBJ {
public:
    struct TrackedValue {
        int32_t current = 0, start = 0, lower = 0, upper = 0;
        int32_t Clamp(int32_t value) const {
            return value > upper ? upper : value < lower ? lower : value;
        }
    };

    void BeginTrack(ViewWindow* view, POINT at, int page, int flag) override;
    void DragTo(ViewWindow* view, POINT client) override;
    void ButtonUp(ViewWindow* view, int page) override;
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    void ViewNotify1(WPARAM) override {}
    void ViewNotify2(WPARAM, bool) override {}
    bool ViewQuery() override { return true; }
    void UpdateStatus() override {}
    void ViewAttached(ViewWindow* view) override;
    void DrawOverlay(HDC dc, int flags) override;
    bool IsTracking() const override { return true; }

    // The new horizontal and vertical values for a logical point.
    virtual void TrackPoint(POINT at, int32_t& horizontal, int32_t& vertical) = 0;
    // Takes the values (clamped into their limits) and places the rectangle after them.
    virtual void MoveEdges(int32_t horizontal, int32_t vertical) = 0;
    // The value on the next grid line: 14-twip steps while Shift is held, else 144.
    int32_t Snap(int32_t value, bool increase) const;

    int Kind() const { return kind_; }
    const RECT& Rectangle() const { return rect_; }
    const RECT& InitialRectangle() const { return initial_; }
    const TrackedValue& Horizontal() const { return h_; }
    const TrackedValue& Vertical() const { return v_; }

protected:
    SELRECT(DOC* doc, const RECT* rectangle, int kind);
    // The overlay drawn on the document's view, when it has one.
    void ToggleOverlay();
    // The view's device context with the mode's page mapped.
    HDC ViewContext() const;

    POINT start_{};
    int32_t pixelWidth_ = 1, pixelHeight_ = 1;
    int kind_;
    TrackedValue h_, v_;
    RECT initial_{};
    RECT rect_{};
    WORD page_ = 0;
    ModeLife life_;
};

// Drags one page margin (or shows the header or footer edge) of the area the page-margin hot
// spot names.
class SELPAGEMARGINS : public SELRECT {
public:
    SELPAGEMARGINS(DOC* doc, const RECT& area, int kind, int page);
    void TrackPoint(POINT at, int32_t& horizontal, int32_t& vertical) override;
    void MoveEdges(int32_t horizontal, int32_t vertical) override;
    void ButtonUp(ViewWindow* view, int page) override;

private:
    int32_t pageWidth_ = 0, pageHeight_ = 0;
};

// Resizes a frame (a positioned block container) by one of its eight handles, or moves it
// (kind 1); the frame is found by its XPath and kept inside the content of its parent box.
class RESIZEDFRAME : public SELRECT {
public:
    RESIZEDFRAME(DOC* doc, const std::u16string& frameXPath, int kind);
    void TrackPoint(POINT at, int32_t& horizontal, int32_t& vertical) override;
    void MoveEdges(int32_t horizontal, int32_t vertical) override;
    void ButtonUp(ViewWindow* view, int page) override;
    void EndMode() override;
    void DrawOverlay(HDC dc, int flags) override;

    float Aspect() const { return aspect_; }
    const RECT& ParentRectangle() const { return parent_; }

protected:
    // Writes the changed position and size to the frame element as one undo step.
    void ApplyFrame();

private:
    float aspect_ = 0;
    std::u16string xpath_;
    RECT parent_{};
};

// Moves a frame by mouse or, one grid step at a time, by the arrow keys; Enter applies.
class MOVEDFRAME : public RESIZEDFRAME {
public:
    MOVEDFRAME(DOC* doc, const std::u16string& frameXPath);
    int Click(const ACTIVERECT& spot, POINT at) override;
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    bool Command(int code, LPARAM argument) override;
    bool ViewQuery() override;
    void Paint(ViewWindow* view, PAINTCTX* ctx) override;

private:
    // Applies the move (Enter, the host's query) and attaches the mode current afterwards.
    void Apply();
};

// The inert base of the ruler: a click starts tracking, a right click ends the mode.
class SELECTOBJECTS : public SELOBJ {
public:
    explicit SELECTOBJECTS(DOC* doc) : SELOBJ(doc) {}
    int Click(const ACTIVERECT& spot, POINT at) override;
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    void BeginTrack(ViewWindow*, POINT, int, int) override {}
    void ButtonUp(ViewWindow*, int) override {}
    void EndMode() override {}
    void Paint(ViewWindow*, PAINTCTX*) override {}
    void ViewAttached(ViewWindow*) override {}
    void DrawOverlay(HDC, int) override {}
};

// The ruler: a dashed line from the press point to the pointer, its length told to the host.
// The host's status is emptied half a second after the ruler ends.
class SELRULER : public SELECTOBJECTS {
public:
    explicit SELRULER(DOC* doc);
    ~SELRULER() override;
    void BeginTrack(ViewWindow* view, POINT at, int page, int flag) override;
    void DragTo(ViewWindow* view, POINT client) override;
    void DrawOverlay(HDC dc, int flags) override;
    void UpdateStatus() override;
    void ButtonUp(ViewWindow* view, int page) override;
    void EndMode() override;
    bool IsTracking() const override { return true; }

    // The line's length in whole twips.
    int32_t Length() const;

private:
    POINT start_{}, current_{};
    RECT line_{};
    bool drawn_ = false;
    ModeLife life_;
};

// How long after the ruler ends the host's status is emptied (milliseconds).
constexpr UINT kRulerStatusDelay = 500;
