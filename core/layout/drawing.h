// Drawing the laid-out document: lines and their runs, blocks with their borders and
// backgrounds, page frames, and the view's painting through the shared off-screen bitmap.
// Everything is drawn in twips relative to the page being drawn; screen-only decoration
// (guides, hot spots, field colours, selection, marks) is left out when printing and in
// the preview.
#pragma once

#include "core/foundation/formats.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"

class DOC;
class BLOCK;
class COL;
class LINE;
class RUN;
class SEGMENT;
class DOCPAGE;
class CHBARCODE;

// Item flag: the item lies in the selection (set by the selection code).
constexpr DWORD kItemSelected = 0x2000000;

// The decoration record of a block: the four border rectangles (empty when a side is not
// drawn), the inner rectangle (where the background goes) and the content rectangle,
// each relative to the box's top-left corner, and the colours of the sides and the
// background (none until set).
struct BOXGEOMETRY {
    RECT top{}, bottom{}, left{}, right{};
    RECT inner{};
    RECT content{};
    COLORREF topColour = 0xFF000000, bottomColour = 0xFF000000, leftColour = 0xFF000000,
             rightColour = 0xFF000000, background = 0xFF000000;
};
void ComputeBoxGeometry(int32_t width, int32_t height, const BlockProps& format, BOXGEOMETRY& out);

// Side bits of the drawn borders: 1 left, 2 right, 4 top, 8 bottom.
int BorderSides(const BlockProps& format);
// The colour of a side (17 left, 18 top, 19 right, 20 bottom); inset and outset shade
// the left colour for every side.
COLORREF BorderColour(const BlockProps& format, int side);

// Fills a border rectangle (device pixels): solid, or for "dotted" and "dashed" pieces
// of t (dotted) or 2t (dashed) every 3t along the side, t the thickness.
void FillBorder(HDC dc, const RECT& rect, HBRUSH brush, int style, bool horizontal);

// The justification of a segment: each space gets (carry + free) / spaces more and the
// carry runs on as (carry + free) % spaces. Answers the extra widths of `count` spaces
// in order and the final carry (for the tests and the drawing alike).
int32_t JustifySpaces(int32_t freeSpace, int32_t spaces, int32_t* extras);

// An underline (style 0x20) at y or an overline (0x40) at textTop + 3t, t thick and at
// least one device pixel, from x1 to x2.
void DrawDecorationLine(PAINTCTX* ctx, HBRUSH brush, int32_t x1, int32_t x2, int32_t y, int32_t t,
                        int32_t textTop, DWORD style);

// The grid guides of a table cell (and its overflow button) and of a table row, drawn
// after the box itself by the cell and row boxes.
void DrawCellGuides(COL* cell, DOC* doc, PAINTCTX* ctx);
void DrawRowGuides(COL* row, DOC* doc, PAINTCTX* ctx);

// The paper and frame of a page in the view.
void DrawPageFrame(DOC* doc, ViewWindow* view, HDC dc, int pageIndex, bool showMargins, bool bare);

// The view's painting.
void PaintView(DOC* doc, ViewWindow* view);
void RepaintView(DOC* doc, ViewWindow* view);
void MapLikeView(ViewWindow* view, HDC target, HDC viewDC);
// The document's brushes (DOC::WorkspaceBrush, DOC::BackgroundBrush): the work-space
// colour in page display, else the paper; the paper is option 11 in form filling, else 10.
// The background of a signed field is DOC::GetSignerColour's (core/data/datachanges.h).

// The caret as painting hides and shows it (DOC::ShowCaret; the plain behaviour does
// nothing until the view's caret code gives one), and DOC::PlaceCaret through the caret's
// calls.
void SetShowCaretHook(void (*show)(DOC*, bool));
void ShowDocCaret(DOC* doc, bool show);
void PlaceDocCaret(DOC* doc);

// The barcode item's own drawing, called for a barcode run.
void DrawBarcodeRun(CHBARCODE* item, DOC* doc, PAINTCTX* ctx, RUN* run);
