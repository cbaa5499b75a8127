// Barcode creation: the user draws the rectangle of a new barcode (press, drag, release);
// the barcode is inserted at the caret with the drawn size and the mode removes itself.
#pragma once

#include "core/document/selobj.h"
#include "core/interaction/modelife.h"

class CREATEBC : public SELOBJ {
public:
    // The smallest side of a barcode drawn with the mouse (twips).
    static constexpr int32_t kMinimumSize = 144;

    explicit CREATEBC(DOC* doc);
    ~CREATEBC() override;

    int Click(const ACTIVERECT& spot, POINT at) override;
    void BeginTrack(ViewWindow* view, POINT at, int page, int flag) override;
    void DragTo(ViewWindow* view, POINT client) override;
    void ButtonUp(ViewWindow* view, int page) override;
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    void EndMode() override;
    void Paint(ViewWindow*, PAINTCTX*) override {}
    void ViewAttached(ViewWindow* view) override;
    void DrawOverlay(HDC, int) override {}
    bool IsTracking() const override { return true; }

    // Inserts the barcode (the given rectangle, else the drawn one, at least the minimum
    // size); the mode is gone afterwards either way. Whether the barcode was inserted.
    bool Finish(ViewWindow* view, const RECT* rectangle);
    // Inverts the rectangle's outline on the view.
    void DrawRect(ViewWindow* view);
    // Square with Ctrl; never wider than the page.
    void Constrain(ViewWindow* view);

    const RECT& Rectangle() const { return rect_; }

private:
    void AfterCreate();

    POINT start_{}, current_{};
    RECT rect_{};
    int32_t minimum_ = kMinimumSize;
    ModeLife life_;
};

// The outline of a logical rectangle inverted in one-pixel lines (nothing when it has no
// width or no height).
void DrawInvertedRect(HDC dc, const RECT& rectangle);
