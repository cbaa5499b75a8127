// Drawing pages and blocks: the order of a page's body, header and footer; the block
// containers with their visibility, clipping, list labels and hot spots; the decoration
// of a block (background, the four borders with their styles, push buttons, the crossed
// empty field, the resize handles of a selected frame); the table grid guides; and the
// frame of a page in the view with its margin guides.
#include "core/document/doc.h"
#include "core/foundation/pagemaster.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/drawing.h"
#include "core/layout/drawoptions.h"
#include "core/layout/fonts.h"
#include "core/layout/pagination.h"
#include "core/layout/tables.h"
#include "core/view/viewpages.h"

#include <algorithm>

namespace {

// Drawing runs as a chain: a container's Draw paints the box and returns the one after it, so
// DrawPage and COL::Draw simply loop until the returned box belongs elsewhere. COL::Draw first
// registers hot spots, then lets DrawDecoration paint the surroundings, set the content rectangle
// and decide whether the children are drawn at all. The cell, row and table boxes wrap that
// sequence and add guides or a repeated header on top. Rectangles are kept in logical units and
// converted to pixels just before the context switches to device mapping, so conversions must come
// before that switch. DrawPageFrame works apart from the chain and paints the paper, not the
// boxes.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// A property that is not set counts as 0, so an absent margin, border width or padding takes no
// room and an absent style draws no border.
int32_t Value(const BlockProps& f, int n) {
    return f.IsSet(n) ? int32_t(f.Get(n)) : 0;
}

LazyBitmap& HandleBitmap() {
    static LazyBitmap bitmap(kBitmapResizeHandle);
    return bitmap;
}

// The first line of a box, in its first block when it starts with one (the next line
// when that line shows no characters).
LINE* FirstLineOf(BLOCK* box) {
    // The parent test ends the walk once NextBox leads out of this box.
    for (BLOCK* c = box->FirstChild(); c != nullptr && c->Parent() == box; c = c->NextBox()) {
        if (LINE* line = AsLine(c)) {
            if (line->length == 0 && line->LastRun() == line) {
                BLOCK* after = line->NextBox();
                if (LINE* next = AsLine(after)) return next;
            }
            return line;
        }
        // Only the first container met is searched: if it holds no line the answer is null, even
        // when a later sibling has one.
        if (c->IsCol()) return FirstLineOf(c);
    }
    return nullptr;
}

CHELEMENT* ElementOf(BLOCK* box) {
    CHAROVERIDE* item = box->Item();
    return item != nullptr && item->IsElementStart() ? static_cast<CHELEMENT*>(item) : nullptr;
}

// The field element holds no text (what it shows when empty is a placeholder).
bool ElementIsEmpty(CHELEMENT* element) {
    // A missing element, or one without a node, does not count as empty, so a box with no field
    // behind it is not treated as an unfilled one.
    if (element == nullptr) return false;
    IXMLDOMNodePtr node = element->Node();
    return node != nullptr && NodeText(node).empty();
}

} // namespace

// ----- geometry and borders

int BorderSides(const BlockProps& f) {
    int sides = 0;
    const int bits[4] = {1, 4, 2, 8}; // left, top, right, bottom
    // The properties run left, top, right, bottom while the bits do not, hence the table. A side
    // counts only with a width and a style above 1: a width of 20 with style 1 adds nothing, and
    // drawn top and bottom borders alone give 4 + 8 = 12.
    for (int side = 0; side < 4; ++side)
        if (Value(f, kBlockBorderWidthLeft + side) != 0 &&
            Value(f, kBlockBorderStyleLeft + side) > 1)
            sides |= bits[side];
    return sides;
}

COLORREF BorderColour(const BlockProps& f, int side) {
    const int index = side - kBlockBorderColourLeft; // 0 left, 1 top, 2 right, 3 bottom
    const int32_t style = Value(f, kBlockBorderStyleLeft + index);
    if (style == 8 || style == 9) {
        const COLORREF base = COLORREF(f.Get(kBlockBorderColourLeft));
        const bool topOrLeft = index == 0 || index == 1;
        // Style 8 darkens top and left and lightens the other two; style 9 does the reverse. For
        // the bottom side in style 9 both comparisons are false, so they are equal and the side
        // comes out darker.
        const bool darker = (style == 8) == topOrLeft;
        return darker ? HalfShadeDarker(base) : HalfShadeLighter(base);
    }
    return COLORREF(f.Get(side));
}

// Works inwards from a w by h box at the origin: margins, then borders, then padding. With w 1000,
// left margin 100, right margin 50, left border 20 and left padding 30, the border box runs from
// 100 to 950, inner starts at 120 and content at 150.
void ComputeBoxGeometry(int32_t w, int32_t h, const BlockProps& f, BOXGEOMETRY& g) {
    g = BOXGEOMETRY();
    // Margins are stored left, right, top, bottom, unlike borders and padding, which go left, top,
    // right, bottom; the offsets here and in the content rectangle differ for that reason.
    const RECT border{Value(f, kBlockMarginLeft), Value(f, kBlockMarginLeft + 2),
                      w - Value(f, kBlockMarginLeft + 1), h - Value(f, kBlockMarginLeft + 3)};
    g.inner = border;
    const int sides = BorderSides(f);
    const COLORREF background =
        f.IsSet(kBlockBackground) ? COLORREF(f.Get(kBlockBackground)) : 0xFF000000;
    // Without borders or background the side rectangles stay empty and the colours stay none,
    // which the drawing code takes as nothing to fill.
    if (sides != 0 || !ColorIsNone(background)) {
        // Every strip spans the full border box, so strips overlap at the corners and the one
        // painted last owns the corner.
        if (sides & 4) {
            const int32_t t = Value(f, kBlockBorderWidthLeft + 1);
            g.top = RECT{border.left, border.top, border.right, border.top + t};
            g.topColour = BorderColour(f, kBlockBorderColourLeft + 1);
            g.inner.top += t;
        }
        if (sides & 8) {
            const int32_t t = Value(f, kBlockBorderWidthLeft + 3);
            g.bottom = RECT{border.left, border.bottom - t, border.right, border.bottom};
            g.bottomColour = BorderColour(f, kBlockBorderColourLeft + 3);
            g.inner.bottom -= t;
        }
        if (sides & 1) {
            const int32_t t = Value(f, kBlockBorderWidthLeft);
            g.left = RECT{border.left, border.top, border.left + t, border.bottom};
            g.leftColour = BorderColour(f, kBlockBorderColourLeft);
            g.inner.left += t;
        }
        if (sides & 2) {
            const int32_t t = Value(f, kBlockBorderWidthLeft + 2);
            g.right = RECT{border.right - t, border.top, border.right, border.bottom};
            g.rightColour = BorderColour(f, kBlockBorderColourLeft + 2);
            g.inner.right -= t;
        }
        g.background = background;
    }
    g.content = RECT{g.inner.left + Value(f, kBlockPaddingLeft),
                     g.inner.top + Value(f, kBlockPaddingLeft + 1),
                     g.inner.right - Value(f, kBlockPaddingLeft + 2),
                     g.inner.bottom - Value(f, kBlockPaddingLeft + 3)};
}

void FillBorder(HDC dc, const RECT& r, HBRUSH brush, int style, bool horizontal) {
    if (Empty(r)) return;
    if (style != 2 && style != 3) {
        FillRect(dc, &r, brush);
        return;
    }
    // The flag tells which dimension is the thickness. For a dashed side from 0 to 20 with t = 2,
    // pieces are 4 long every 6: 0-4, 6-10, 12-16, and 18-20, where the last is cut at the end of
    // the side.
    const int t = std::max<int>(1, horizontal ? r.bottom - r.top : r.right - r.left);
    const int piece = style == 2 ? t : 2 * t;
    if (horizontal) {
        for (int x = r.left; x < r.right; x += 3 * t) {
            RECT p{x, r.top, std::min<int>(x + piece, r.right), r.bottom};
            FillRect(dc, &p, brush);
        }
    } else {
        for (int y = r.top; y < r.bottom; y += 3 * t) {
            RECT p{r.left, y, r.right, std::min<int>(y + piece, r.bottom)};
            FillRect(dc, &p, brush);
        }
    }
}

// ----- pages

PAGE* PAGE::DrawPage(DOC* doc, PAINTCTX* ctx, const RECT* clip) {
    // The status bit is cleared before the command is posted, so one stop leads to one message
    // however many pages are painted afterwards.
    if (doc->Status() & kStatusLazyStopped) {
        doc->SetStatusBits(kStatusLazyStopped, false);
        // The line goes by its handle: by the time the command is handled it may be gone.
        LINE* first = nullptr;
        // Searches depth first for the page's first line: down into first children, and from a box
        // without children up to the nearest ancestor that has a next box. Reaching the page
        // itself ends the search with nothing found.
        for (BLOCK* b = FirstChild(); b != nullptr && first == nullptr;) {
            if (LINE* line = AsLine(b)) {
                first = line;
            } else if (b->FirstChild() != nullptr) {
                b = b->FirstChild();
                continue;
            }
            while (b != nullptr && b->NextBox() == nullptr && b != this)
                b = b->Parent();
            if (b == nullptr || b == this) break;
            b = b->NextBox();
        }
        // Posting rather than sending lets the painting finish before the command is handled.
        if (first != nullptr && doc->window != nullptr)
            PostMessageW(doc->window, WM_COMMAND, WPARAM(0x00099C40),
                         LPARAM(BoxHandle(first).Pack()));
    }
    RECT clipBox{};
    const RECT* boxClip = nullptr;
    // The caller's rectangle only switches clipping on; the rectangle tested against the boxes is
    // the context's own clip box, in its logical units.
    if (clip != nullptr) {
        GetClipBox(ctx->dc, &clipBox);
        boxClip = &clipBox;
    }
    // Formatting comes before the children are read, so the walk below starts from the boxes as
    // they stand afterwards.
    if (doc->HasFormatState()) doc->FormatUntilPage(PageNumber());
    BLOCK* box = FirstChild();
    while (box != nullptr && !box->IsCol())
        box = box->NextBox();
    // Draw hands back the following box, which may already lie on the next page; the owner test
    // stops there.
    while (box != nullptr && box->OwningPage() == this)
        box = box->Draw(doc, ctx, boxClip);
    // The header and footer are the first page sequence's: its pages show them.
    const DOCPAGE* docPage = AsPage(this);
    if (doc->DisplayKind() == 1) {
        if (docPage == nullptr || docPage->sequence == 0) {
            // The null clip means the header and footer are drawn without being tested against the
            // update area.
            if (BLOCK* header = doc->HeaderFooterBox(true)) header->Draw(doc, ctx, nullptr);
            if (BLOCK* footer = doc->HeaderFooterBox(false)) footer->Draw(doc, ctx, nullptr);
        }
        if (ctx->view != nullptr) {
            ctx->view->activePassed = 1;
            ctx->view->otherPassed = 1;
        }
    }
    return static_cast<PAGE*>(NextBox());
}

// ----- blocks

bool COL::IsShownOn(DOC* doc, PAINTCTX* ctx) {
    // An unset visibility is 0, shown everywhere. Printing and preview accept only 0, the screen
    // accepts 0 and 1, so 1 is a block for the screen alone and 2 is hidden in both.
    BlockProps format;
    ItemBlockFormat(format, doc);
    const int32_t display =
        format.IsSet(kBlockPrintVisibility) ? int32_t(format.Get(kBlockPrintVisibility)) : 0;
    if (ctx->IsPrinting() || ctx->IsPreview()) return display == 0;
    return display >= 0 && display < 2;
}

// The next box is returned even when this one is hidden or outside the clip, so the caller's loop
// moves on. Hot spots are registered before the clip test and do not depend on it.
BLOCK* COL::Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) {
    const bool shown = IsShownOn(doc, ctx);
    CHELEMENT* element = ElementOf(this);
    if (ctx->view != nullptr && doc->IsFlag20Set() && element != nullptr) {
        CharProps format;
        element->GetCharFormat(format, doc);
        BLOCK* firstLine = FirstLineOf(this);
        // The field kind takes precedence over a click action, and a field registers its area
        // whether or not the block is shown, while a click action needs it shown.
        if (format.IsSet(kCharFieldKind) && format.Get(kCharFieldKind) != 0) {
            CHAROVERIDE* first = element->Next();
            if (first != nullptr && first->Class() == ItemClass::Number)
                ctx->view->hotSpots.AddRect(outer, ACFRMNUMBER(firstLine));
            else
                ctx->view->hotSpots.AddRect(outer, ACFIELD(firstLine));
        } else if (shown && format.IsSet(kCharClickAction) && format.Get(kCharClickAction) != 0) {
            ctx->view->hotSpots.AddRect(outer, ACTFORMRUN(firstLine));
        }
    }
    // The order of the tests matters: DrawDecoration paints, so it must run last and only for a
    // visible box within the clip. It also sets the content rectangle used below, and its false
    // answer suppresses both label and children.
    if ((clip == nullptr || RectsIntersect(*clip, outer)) && shown &&
        DrawDecoration(doc, ctx, clip)) {
        if (element != nullptr) {
            const std::u16string label = element->ListLabelText();
            // The label sits on the baseline of the block's first line, right-aligned to end 50
            // units left of the box, so long labels grow outwards. A block without a line gets no
            // label.
            LINE* line = FirstLineOf(this);
            if (!label.empty() && line != nullptr) {
                ctx->SelectRunFont(doc, line, true);
                const UINT oldAlign = SetTextAlign(ctx->dc, TA_BASELINE | TA_RIGHT);
                ExtTextOutW(ctx->dc, outer.left - 50, line->baseline, 0, nullptr, label.c_str(),
                            UINT(label.size()), nullptr);
                SetTextAlign(ctx->dc, oldAlign);
            }
        }
        BlockProps format;
        ItemBlockFormat(format, doc);
        const bool clipped =
            format.IsSet(kBlockOverflow) && int32_t(format.Get(kBlockOverflow)) > 1;
        RECT inner = content;
        const RECT* childClip = clip;
        if (clipped) {
            // The saved state is what removes the clip region again; the Restore after the
            // children must stay under the same condition.
            ctx->Save();
            IntersectClipRect(ctx->dc, content.left, content.top, content.right, content.bottom);
            // Children are tested against the part of the content that also lies in the caller's
            // clip; with no caller clip, the content rectangle alone is used.
            if (clip != nullptr) IntersectRect(&inner, clip, &content);
            childClip = &inner;
        }
        for (BLOCK* child = FirstChild(); child != nullptr && child->Parent() == this;)
            child = child->Draw(doc, ctx, childClip);
        if (clipped) ctx->Restore();
    }
    return NextBox();
}

// Answers whether the block's contents should be drawn over the decoration. The content rectangle
// is set before either return, because COL::Draw relies on it as soon as the answer is true.
bool COL::DrawDecoration(DOC* doc, PAINTCTX* ctx, const RECT*) {
    BlockProps format;
    ItemBlockFormat(format, doc);
    BOXGEOMETRY g;
    const int32_t w = outer.right - outer.left, h = outer.bottom - outer.top;
    ComputeBoxGeometry(w, h, format, g);
    content = RECT{outer.left + g.content.left, outer.top + g.content.top,
                   outer.left + g.content.right, outer.top + g.content.bottom};

    const int32_t styles[4] = {
        Value(format, kBlockBorderStyleLeft), Value(format, kBlockBorderStyleLeft + 1),
        Value(format, kBlockBorderStyleLeft + 2), Value(format, kBlockBorderStyleLeft + 3)};
    // Four equal styles of 10 or 11 turn the block into a system push button, pressed for 11. It
    // replaces borders and background, and the true answer lets the children draw on its face.
    if (styles[0] == styles[1] && styles[1] == styles[2] && styles[2] == styles[3] &&
        (styles[0] == 10 || styles[0] == 11)) {
        ctx->Save();
        // The geometry is relative to the box, so the origin moves to its corner first, and the
        // rectangle is converted while the logical mapping still holds.
        ctx->OffsetOrigin(outer.left, outer.top);
        RECT d = RectToDevice(ctx->dc, g.inner);
        SetDeviceMapping(ctx->dc);
        DrawFrameControl(ctx->dc, &d, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (styles[0] == 11 ? DFCS_PUSHED : 0));
        ctx->Restore();
        return true;
    }

    CHELEMENT* element = ElementOf(this);
    CharProps charFormat;
    if (element != nullptr) element->GetCharFormat(charFormat, doc);
    const bool field = charFormat.IsSet(kCharFieldKind) && charFormat.Get(kCharFieldKind) != 0;
    // On screen a field takes an option colour in place of its own background. This happens after
    // the geometry is computed, so only the colour changes and never the layout.
    if (field && ctx->OnScreen() && !doc->IsStateFlag8()) {
        g.background = ElementAttributeSet(element, u"formVrnpriority")
                           ? OptionColour(doc, 33, 0xFF000000)
                           : OptionColour(doc, 20, 0xFF000000);
    }
    // False only for an empty field while option 30 is on; the diagonal line is then drawn in
    // place of the contents.
    const bool answer = !(field && OptionOn(doc, 30) && ElementIsEmpty(element));

    ctx->Save();
    ctx->OffsetOrigin(outer.left, outer.top);
    // The logical copy is needed after g turns into pixels: to tell a border rounded away from one
    // that never existed, and to place hot spots through the view's own mapping.
    const BOXGEOMETRY logical = g;
    g.top = RectToDevice(ctx->dc, g.top);
    g.bottom = RectToDevice(ctx->dc, g.bottom);
    g.left = RectToDevice(ctx->dc, g.left);
    g.right = RectToDevice(ctx->dc, g.right);
    g.inner = RectToDevice(ctx->dc, g.inner);
    // A border thinner than a pixel still shows one, taken from the inside.
    if (!Empty(logical.top) && g.top.bottom <= g.top.top) {
        g.top.bottom = g.top.top + 1;
        // The inner rectangle gives up the same pixel because the background is filled after the
        // borders and would otherwise cover it.
        g.inner.top += 1;
    }
    if (!Empty(logical.bottom) && g.bottom.bottom <= g.bottom.top) {
        g.bottom.top = g.bottom.bottom - 1;
        g.inner.bottom -= 1;
    }
    if (!Empty(logical.left) && g.left.right <= g.left.left) {
        g.left.right = g.left.left + 1;
        g.inner.left += 1;
    }
    if (!Empty(logical.right) && g.right.right <= g.right.left) {
        g.right.left = g.right.right - 1;
        g.inner.right -= 1;
    }
    SetDeviceMapping(ctx->dc);

    ViewWindow* view = ctx->view;
    const int32_t bx = outer.left, by = outer.top;
    // Gives logical page coordinates, as AddRect receives them elsewhere, whereas Register below
    // is given pixels of the view.
    auto inView = [&](RECT r) {
        OffsetRect(&r, bx, by);
        return r;
    };
    // A point of the box (logical, relative to its top-left) in the view's pixels.
    auto viewPoint = [&](int32_t x, int32_t y) {
        // Goes through the view's context because the drawing context has just been switched to
        // pixels. Both helpers need a view, so they are called only where one has been checked.
        POINT p{bx + x, by + y};
        LPtoDP(view->hotSpots.viewDC, &p, 1);
        return p;
    };
    auto viewRect = [&](const RECT& r) {
        const POINT a = viewPoint(r.left, r.top), b = viewPoint(r.right, r.bottom);
        return RECT{a.x, a.y, b.x, b.y};
    };
    if (view != nullptr && !doc->IsFlag20Set() && ctx->OnScreen()) {
        // Four bands along the borders, reaching 2 pixels towards the inside.
        const bool frame = IsBlockContainer(this);
        const ACTIVERECT spot = frame ? ACTIVERECT(ACTFRAME(this)) : ACTIVERECT(ACTBORDER(this));
        // A border one pixel high gives a band three pixels high, which is easier to hit. A side
        // that is not drawn starts from an all-zero rectangle, so its band has no area.
        RECT t = viewRect(logical.top), b = viewRect(logical.bottom), l = viewRect(logical.left),
             r = viewRect(logical.right);
        t.bottom += 2;
        b.top -= 2;
        l.right += 2;
        r.left -= 2;
        for (const RECT& band : {t, b, l, r})
            view->hotSpots.Register(band, spot);
        if (!frame && field)
            view->hotSpots.AddRect(inView(logical.inner), ACFIELD(FirstLineOf(this)));
    }

    if (element != nullptr && element->TestFlags(kItemSelected) && IsBlockContainer(this)) {
        LazyBitmap& handle = HandleBitmap();
        const SIZE size = handle.Size();
        if (handle.Get() != nullptr && size.cy != 0) {
            const RECT& in = g.inner;
            const RECT& li = logical.inner;
            const int mx = (in.left + in.right) / 2, my = (in.top + in.bottom) / 2;
            const int32_t lmx = (li.left + li.right) / 2, lmy = (li.top + li.bottom) / 2;
            // The centres run clockwise from the top-left corner; the pixel, logical and kind
            // tables share this order and must be changed together.
            const POINT centres[8] = {
                {in.left, in.top},     {mx, in.top},    {in.right, in.top},   {in.right, my},
                {in.right, in.bottom}, {mx, in.bottom}, {in.left, in.bottom}, {in.left, my}};
            const POINT logicalCentres[8] = {
                {li.left, li.top},     {lmx, li.top},    {li.right, li.top},   {li.right, lmy},
                {li.right, li.bottom}, {lmx, li.bottom}, {li.left, li.bottom}, {li.left, lmy}};
            // The kinds number the positions row by row: 2, 3, 4 along the top, 5 and 6 at the
            // sides, 7, 8, 9 along the bottom. Listed clockwise, they appear out of sequence.
            const int kinds[8] = {2, 3, 4, 6, 9, 8, 7, 5};
            if (HDC mem = CreateCompatibleDC(ctx->dc)) {
                HGDIOBJ old = SelectObject(mem, handle.Get());
                for (int i = 0; i < 8; ++i) {
                    // Half the size is taken off to centre the bitmap: a 7-pixel handle centred at
                    // 100 covers 97 up to, but not including, 104. The hot spot repeats the sum in
                    // the view's pixels.
                    const int x = centres[i].x - size.cx / 2, y = centres[i].y - size.cy / 2;
                    BitBlt(ctx->dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
                    if (view != nullptr) {
                        const POINT c = viewPoint(logicalCentres[i].x, logicalCentres[i].y);
                        const RECT r{c.x - size.cx / 2, c.y - size.cy / 2,
                                     c.x - size.cx / 2 + size.cx, c.y - size.cy / 2 + size.cy};
                        view->hotSpots.Register(r, ACTOBJHANDEL(kinds[i], this));
                    }
                }
                // The shared bitmap is deselected before the memory context goes, so it stays free
                // to be selected for the next frame.
                SelectObject(mem, old);
                DeleteDC(mem);
            }
        }
    }

    auto fill = [&](const RECT& r, COLORREF colour, int style, bool horizontal) {
        if (ColorIsNone(colour) || Empty(r)) return;
        GdiBrush brush(colour);
        FillBorder(ctx->dc, r, brush.Brush(), style, horizontal);
    };
    // Left and right come after top and bottom and so own the corners. Styles are indexed left,
    // top, right, bottom, which is why the top takes entry 1 and the bottom entry 3.
    fill(g.top, g.topColour, styles[1], true);
    fill(g.bottom, g.bottomColour, styles[3], true);
    fill(g.left, g.leftColour, styles[0], false);
    fill(g.right, g.rightColour, styles[2], false);
    // Style 4 is neither dotted nor dashed, so FillBorder fills the whole rectangle.
    fill(g.inner, g.background, 4, true);

    if (!answer) {
        // The pen keeps its visible thickness across resolutions: 1 pixel at 96 dots per inch, 2
        // at 192 and 6 at 600.
        const int width = std::max(1, GetDeviceCaps(ctx->dc, LOGPIXELSY) / 96);
        HPEN pen = CreatePen(PS_SOLID, width, 0);
        HGDIOBJ old = SelectObject(ctx->dc, pen);
        MoveToEx(ctx->dc, g.inner.left, g.inner.bottom - 1, nullptr);
        LineTo(ctx->dc, g.inner.right, g.inner.top);
        SelectObject(ctx->dc, old);
        DeleteObject(pen);
    }
    ctx->Restore();
    return answer;
}

// ----- table cells and rows

BLOCK* CELLPAGE::Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) {
    if (ctx->view != nullptr && !doc->IsFlag20Set() && ctx->OnScreen())
        if (RUN* last = FindEnclosingRun(this)) ctx->view->hotSpots.AddRect(outer, ACTRUN(last));
    // The following box is kept while the guides are drawn, since they must come after the cell's
    // background to remain visible.
    BLOCK* next = COL::Draw(doc, ctx, clip);
    DrawCellGuides(this, doc, ctx);
    return next;
}

BLOCK* TABPAGE::Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) {
    BLOCK* next = COL::Draw(doc, ctx, clip);
    // The header of the table's first page, drawn again in the room left at the top.
    COL* header = RepeatedHeader();
    // Visibility is asked again because COL::Draw returns the next box without telling whether
    // this one was shown.
    if (header != nullptr && IsShownOn(doc, ctx)) {
        ctx->Save();
        // The header rows keep their own positions and the origin moves instead: a header at 3000
        // repeated where the content starts at 200 is shifted by -2800. The rows get no clip, as a
        // clip in this page's coordinates would not match theirs.
        ctx->OffsetOrigin(0, content.top - header->outer.top);
        // The walk ends at the first row that is not a header row or after the parent's last
        // child, where the following row becomes null; IsHeaderRow therefore has to accept null.
        BLOCK* last = header->Parent() != nullptr ? header->Parent()->LastChild() : header;
        for (BLOCK* row = header; IsHeaderRow(row);) {
            BLOCK* following = row == last ? nullptr : row->NextBox();
            row->Draw(doc, ctx, nullptr);
            row = following;
        }
        ctx->Restore();
    }
    return next;
}

BLOCK* ROWPAGE::Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) {
    BLOCK* next = COL::Draw(doc, ctx, clip);
    DrawRowGuides(this, doc, ctx);
    return next;
}

// ----- table guides (called by the cell and row boxes)

void DrawCellGuides(COL* cell, DOC* doc, PAINTCTX* ctx) {
    if (ctx->OnScreen() && !ctx->IsPreview() && !doc->IsStateFlag8() && OptionOn(doc, 22)) {
        // Converted before the mapping is reset, so that a guide is exactly one device pixel wide
        // at any zoom.
        RECT d = RectToDevice(ctx->dc, cell->outer);
        ctx->ResetMapping();
        HBRUSH guide = ScreenResources().guideBrush;
        RECT right{d.right - 1, d.top, d.right, d.bottom};
        FillRect(ctx->dc, &right, guide);
        // Each cell draws its right edge and only the first also its left, so neighbours share one
        // line instead of showing two. A cell without a parent counts as first.
        if (cell->Parent() == nullptr || cell->Parent()->FirstChild() == cell) {
            RECT left{d.left, d.top, d.left + 1, d.bottom};
            FillRect(ctx->dc, &left, guide);
        }
        ctx->Restore();
    }
    if (cell->TestFlags(kBoxCellOverflow)) {
        // Converted afresh, since the Restore above has brought the logical mapping back.
        RECT d = RectToDevice(ctx->dc, cell->outer);
        ctx->ResetMapping();
        RECT button{d.right - GetSystemMetrics(SM_CYVSCROLL),
                    d.bottom - GetSystemMetrics(SM_CXHSCROLL), d.right, d.bottom};
        SetTextAlign(ctx->dc, TA_LEFT);
        DrawFrameControl(ctx->dc, &button, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_FLAT);
        ctx->Restore();
        // The whole cell reacts, not just the button in its corner.
        if (ctx->view != nullptr) ctx->view->hotSpots.AddRect(cell->outer, ACTHIDDENTEXT(cell));
    }
}

void DrawRowGuides(COL* row, DOC* doc, PAINTCTX* ctx) {
    if (!(ctx->OnScreen() && !ctx->IsPreview() && !doc->IsStateFlag8() && OptionOn(doc, 22)))
        return;
    RECT d = RectToDevice(ctx->dc, row->outer);
    ctx->ResetMapping();
    HBRUSH guide = ScreenResources().guideBrush;
    RECT bottom{d.left, d.bottom - 1, d.right, d.bottom};
    FillRect(ctx->dc, &bottom, guide);
    // As with cells, each row draws its bottom edge and the first one adds the top, which keeps a
    // single line between rows.
    if (row->Parent() == nullptr || row->Parent()->FirstChild() == row) {
        RECT top{d.left, d.top, d.right, d.top + 1};
        FillRect(ctx->dc, &top, guide);
    }
    ctx->Restore();
}

// ----- the page in the view

void DrawPageFrame(DOC* doc, ViewWindow* view, HDC dc, int pageIndex, bool showMargins, bool bare) {
    // From the view's top page when there is a view: painting never walks the document.
    DOCPAGE* page = view != nullptr ? ViewPageAt(view, pageIndex) : doc->FirstPage();
    // Without a view the page is counted from the document's first; an index past the end leaves
    // null, which the next test rejects before anything is painted.
    for (int i = 0; view == nullptr && page != nullptr && i < pageIndex; ++i)
        page = page->NextPage();
    if (page == nullptr || !BoxIsLive(page) || !page->IsLinked()) return;
    const bool pageDisplay = doc->DisplayKind() == 1;
    // Continuous display stacks pages by their content: the paper ends there, so that no
    // page paints over the next one.
    RECT paper{0, 0, page->width, page->ShownHeight(doc)};
    RECT insets{};
    page->Insets(doc, insets);
    // The top and bottom insets apply only in page display; in continuous display the margins meet
    // the paper's edges vertically and only the side insets remain.
    RECT margin{paper.left + insets.left, paper.top + (pageDisplay ? insets.top : 0),
                paper.right - insets.right, paper.bottom - (pageDisplay ? insets.bottom : 0)};
    // The paper is filled while its rectangle is still logical and before the state is saved; what
    // follows may switch to pixels.
    FillRect(dc, &paper,
             doc->IsStateFlag8() ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                                 : doc->BackgroundBrush());
    SaveDC(dc);
    SetTextColor(dc, 0);
    int headerExtent = 0, footerExtent = 0;
    if (!bare) {
        const PAGEMASTER* master = doc->FindPageMaster(page->masterName.Text());
        // Converting two points and taking their distance cancels the origin, and the absolute
        // value covers an axis running upwards. An unknown page master gives extents of 0.
        POINT ext[2] = {{0, 0}, {0, master != nullptr ? master->headerExtent : 0}};
        LPtoDP(dc, ext, 2);
        headerExtent = std::abs(ext[1].y - ext[0].y);
        POINT fext[2] = {{0, 0}, {0, master != nullptr ? master->footerExtent : 0}};
        LPtoDP(dc, fext, 2);
        footerExtent = std::abs(fext[1].y - fext[0].y);
        margin = RectToDevice(dc, margin);
        paper = RectToDevice(dc, paper);
        SetDeviceMapping(dc);
    }
    HBRUSH guide = ScreenResources().guideBrush;
    if (pageDisplay) {
        const RECT g{margin.left - 1, margin.top - 1, margin.right + 1, margin.bottom + 1};
        if (showMargins) {
            FrameRect(dc, &g, guide);
            if (headerExtent != 0) {
                RECT line{g.left, g.top + headerExtent, g.right, g.top + headerExtent + 1};
                FillRect(dc, &line, guide);
            }
            if (footerExtent != 0) {
                RECT line{g.left, g.bottom - footerExtent - 1, g.right, g.bottom - footerExtent};
                FillRect(dc, &line, guide);
            }
        }
        if (showMargins && !bare && !doc->IsFlag20Set() && view != nullptr) {
            // The bands lie in the view's pixels: the drawing context may be a band of it.
            POINT shift{0, 0};
            // When painting goes to the shared off-screen bitmap, its origin within the view is
            // added so that the bands land where the user sees the guides.
            if (dc == ScreenResources().offscreen.dc) {
                shift.x = ScreenResources().offscreen.originX;
                shift.y = ScreenResources().offscreen.originY;
            }
            auto reg = [&](RECT r, int kind) {
                OffsetRect(&r, shift.x, shift.y);
                view->hotSpots.Register(r, PAGEMARGINS(kind, page));
            };
            // The side bands are 4 pixels wide around the guide and stop 2 pixels short of each
            // end, where the horizontal bands begin, so they do not overlap them.
            reg(RECT{g.left - 2, g.top + 2, g.left + 2, g.bottom - 2}, 5);
            reg(RECT{g.right - 2, g.top + 2, g.right + 2, g.bottom - 2}, 6);
            auto hband = [&](int y, int kind) {
                reg(RECT{g.left + 2, y - 2, g.right - 2, y + 2}, kind);
            };
            // With a header the outer line is kind 10 and the header's inner line kind 3: for a
            // top at 100 and an extent of 40, they cover 98-102 and 138-142. Without one both
            // calls fall on the top line with kind 3. The footer mirrors this with 11 and 8.
            hband(g.top, headerExtent != 0 ? 10 : 3);
            hband(g.top + headerExtent, 3);
            hband(g.bottom, footerExtent != 0 ? 11 : 8);
            hband(g.bottom - footerExtent, 8);
        }
        // The page's frame and shadow.
        const RECT& p = paper;
        // The outline is left open along the right and bottom edges, where the thicker shadow
        // strokes take its place.
        const POINT frame[5] = {{p.right, p.top + 2},
                                {p.right, p.top - 1},
                                {p.left - 1, p.top - 1},
                                {p.left - 1, p.bottom},
                                {p.left + 2, p.bottom}};
        // Each pen is made, selected, and deleted after its line.
        auto stroke = [&](int width, COLORREF colour, const POINT* points, int count) {
            HPEN pen = CreatePen(PS_SOLID, width, colour);
            HGDIOBJ old = SelectObject(dc, pen);
            Polyline(dc, points, count);
            SelectObject(dc, old);
            DeleteObject(pen);
        };
        const COLORREF shadow = GetSysColor(COLOR_WINDOWTEXT);
        // The shadow starts 3 pixels in from the bottom-left and top-right corners, which makes
        // the sheet look raised.
        const POINT under[2] = {{p.left + 3, p.bottom + 1}, {p.right + 1, p.bottom + 1}};
        const POINT beside[2] = {{p.right + 1, p.bottom + 1}, {p.right + 1, p.top + 3}};
        stroke(1, 0, frame, 5);
        stroke(4, shadow, under, 2);
        stroke(3, shadow, beside, 2);
    } else if (pageIndex > 0 && view != nullptr) {
        // Continuous display separates pages by three one-pixel rows just above the page: with its
        // top at 500, window colour at 497, the guide at 498 and window colour at 499. The first
        // page has nothing above it and gets none.
        RECT client{};
        GetClientRect(view->hwnd, &client);
        // The separator reaches across the window or the paper, whichever is wider, with 16 to
        // spare on both sides.
        const int width = std::max<int>(client.right, paper.right) + 16;
        RECT a{-16, margin.top - 3, width, margin.top - 2};
        FillRect(dc, &a, GetSysColorBrush(COLOR_WINDOW));
        RECT b{-16, margin.top - 2, width, margin.top - 1};
        FillRect(dc, &b, guide);
        RECT c{-16, margin.top - 1, width, margin.top};
        FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
    }
    // Brings back the mapping and text colour from before SaveDC, so the caller can go on in
    // logical units.
    RestoreDC(dc, -1);
}
