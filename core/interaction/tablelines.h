// Dragging on a table while it is selected: a row or column border pulled to a new height
// or width (an inverted line follows the pointer, the host hears the prospective size,
// the release writes it), and a drag across cells that extends the selected range. The
// table selection registers the borders as hot spots; a click on one pushes the line mode.
#pragma once

#include "core/document/selections.h"
#include "core/interaction/droptarget.h"
#include "core/layout/hotspotrecord.h"
#include "core/layout/tabcursor.h"

class CHAROVERIDE;

// The layout record of a laid-out table element; none when the table is not laid out.
TABLEPARTS* LaidOutTableParts(DOC* doc, IXMLDOMNode* table);

// The border hot spots: the table's item (by identity, so that the hot spot dies with the
// table's items), the row and, for a column border, the column it ends.
struct ACTABHLINE : ACTIVERECT {
    ACTABHLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row);
};
struct ACTABVLINE : ACTABHLINE {
    ACTABVLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row, int32_t column);
};

// The line mode a border hot spot starts (the caller pushes it over the table selection);
// none for any other hot spot or one whose table is gone.
SELOBJ* CreateTableLineMode(const ACTIVERECT& spot, DOC* doc);

// The limits of a dragged size, in twips.
constexpr int32_t kMinTableLine = 144;
constexpr int32_t kMaxRowHeight = 7200;

// A line dragged over the page: the prospective value follows the pointer within its
// limits and is shown as an inverted line at base + value.
class SELGLINE : public SELOBJ {
public:
    void DragTo(ViewWindow* view, POINT client) override;
    void DrawOverlay(HDC dc, int flags) override;
    bool IsTracking() const override { return true; }
    // The value the pointer's client point stands for.
    virtual int32_t PointToValue(ViewWindow* view, POINT client) = 0;
    // Clamped into the limits, stored, the line moved and the host told.
    virtual void SetValue(int32_t value) = 0;

    bool Dragging() const { return dragging_; }
    int32_t Value() const { return value_; }
    int32_t Minimum() const { return minimum_; }
    int32_t Maximum() const { return maximum_; }
    int32_t StartSize() const { return startSize_; }

protected:
    explicit SELGLINE(DOC* doc) : SELOBJ(doc) {}
    // Hides the line when it is shown.
    void HideLine();
    int32_t Clamp(int32_t value) const {
        return value > maximum_ ? maximum_ : value < minimum_ ? minimum_ : value;
    }

    bool dragging_ = false;
    bool shown_ = false;   // the inverted line is on the view
    bool vertical_ = true; // a column border (a vertical line)
    int page_ = 0;         // the page the line stands on
    int32_t origin_ = 0;   // the pointer's x (column) or y (row) when the drag began
    int32_t value_ = 0, minimum_ = kMinTableLine, maximum_ = kMinTableLine, startSize_ = 0;
    RECT line_{}; // vertical: left = right = x; horizontal: bottom = y
    int32_t base_ = 0;
};

// A table border: the caret stays hidden, the cursor stands on the cell beside it.
class SELTABLINE : public SELGLINE {
protected:
    SELTABLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row);

public:
    // The start size plus the pointer's way from where the drag began (across for a
    // column border, down for a row border).
    int32_t PointToValue(ViewWindow* view, POINT client) override;
    // The line moves to base + value; the host hears the size (event 111, kind 5).
    void SetValue(int32_t value) override;

protected:
    CaretHider caretHider_;
    TABCURSOR cursor_;
    TABLEPARTS* parts_ = nullptr;
};

// A column border: the width of the column it ends, at least 144 twips, and no more than
// leaves 144 twips to the next column. The release writes the column's column-width.
class SELVTABLINE : public SELTABLINE {
public:
    SELVTABLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row, int32_t column);
    void ButtonUp(ViewWindow* view, int page) override;
    int32_t Column() const { return column_; }

private:
    int32_t column_ = 0;
};

// A row border: the height of the row above it, 144 to 7200 twips. The release writes the
// row's height.
class SELHTABLINE : public SELTABLINE {
public:
    SELHTABLINE(DOC* doc, CHAROVERIDE* tableItem, int32_t row);
    void ButtonUp(ViewWindow* view, int page) override;
};

// A drag across cells that extends the table selection beneath it to the cell under the
// pointer, scrolling the view near its edges; it ends with the button.
class SELTABSELECTING : public DRAGSELOBJ {
public:
    SELTABSELECTING(DOC* doc, POINT screen) : DRAGSELOBJ(doc, screen) {}
    ~SELTABSELECTING() override;
    void DragTo(ViewWindow* view, POINT client) override;
    void ButtonUp(ViewWindow*, int) override { EndMode(); }
    void Paint(ViewWindow* view, PAINTCTX* ctx) override;
    void ViewAttached(ViewWindow*) override {}
    bool DragStep(int page, int x, int y, int horizontal, int vertical) override;

private:
    HWND timerWindow_ = nullptr;
};
