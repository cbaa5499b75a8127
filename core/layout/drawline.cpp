// Drawing a line: the alignment of each segment (made on its first drawing), every run
// (pictures, barcodes, tags, text with its background, leaders, the line-break mark and
// misspelling marks), the underline and overline of each segment, the hot spots that
// make runs clickable, and last the selection hatch over the line.
#include "core/document/doc.h"
#include "core/layout/boxes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/doclayout.h"
#include "core/layout/drawing.h"
#include "core/layout/drawoptions.h"
#include "core/layout/fielditems.h"
#include "core/layout/fonts.h"
#include "core/layout/imageitems.h"
#include "platform/imaging.h"

#include <algorithm>
#include <string>

namespace {

// MM_TEXT with zero origins (the caller saved the context).
FontSpec RunFont(DOC* doc, RUN* run) {
    // A run without an item, or whose item has no owner element, gets the default character
    // properties, so callers receive a usable font description in either case.
    FontSpec spec;
    CHAROVERIDE* item = run->Item();
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    if (owner != nullptr) {
        owner->FontSpec(spec, doc);
    } else {
        CharProps defaults;
        defaults.SetDefaults();
        defaults.ToFontSpec(spec);
    }
    return spec;
}

// Counts the no-break space (160) as a space that justification may widen. The trimming of
// trailing spaces in Align and JustifySegmentRuns tests 0x20 alone, so a no-break space at the end
// of a segment keeps its width.
bool IsSpace(WCHAR c) {
    return c == 0x20 || c == 160;
}

// The runs of a segment, from the segment up to the next segment start or a box that is
// no run.
template <class F> void ForEachSegmentRun(SEGMENT* segment, F&& f) {
    // The next run is read before the callback is called, and the callback's second argument tells
    // it that this is the segment's last run. The starting segment is visited without testing its
    // own flag; a kBoxSegmentStart flag on a later run ends the walk.
    for (RUN* r = segment; r != nullptr;) {
        RUN* next = AsRun(r->NextBox());
        if (next != nullptr && next->TestFlags(kBoxSegmentStart)) next = nullptr;
        f(r, next == nullptr);
        r = next;
    }
}

// Gives the x of a character boundary by adding the advances in front of it. The offset counts
// from the start of the item's text, so the run's own start is taken off and the result clamped to
// the run. With start 10, length 5 and offset 12, two widths are added to left; an offset of 30
// gives the right end of all five.
int32_t CharX(RUN* run, int32_t offset) {
    int32_t x = run->left;
    const int32_t* w = run->Widths();
    const int32_t n = std::clamp<int32_t>(offset - run->start, 0, run->length);
    for (int32_t i = 0; i < n && w != nullptr; ++i)
        x += w[i];
    return x;
}

// Where a selection end lies: in the segment (0), before it (-1) or after it (1).
int PositionAgainstSegment(DocPosition& pos, SEGMENT* segment) {
    // A position whose run is gone or no longer live counts as lying after the segment. Within one
    // item the text offsets decide; between two items their document order does.
    RUN* run = AsRun(pos.HitRun());
    if (run == nullptr || !BoxIsLive(run)) return 1;
    if (run->Segment() == segment) return 0;
    CHAROVERIDE* a = run->Item();
    CHAROVERIDE* b = segment->Item();
    if (a == nullptr || b == nullptr) return 1;
    if (a == b) return run->start + pos.hitOffset < segment->start ? -1 : 1;
    return ItemPrecedes(a, b) ? -1 : 1;
}

// The function-local static makes one brush object that all drawings share, so callers must not
// delete the handle they get from it.
LazyPatternBrush& HatchBrush() {
    static LazyPatternBrush brush(kBitmapHatch);
    return brush;
}
LazyPatternBrush& ZigzagBrush() {
    static LazyPatternBrush brush(kBitmapZigzag);
    return brush;
}
// The sign shows what a click would do: a collapsed element gets the expand bitmap, an open one
// the collapse bitmap.
LazyBitmap& SignBitmap(bool collapsed) {
    static LazyBitmap plus(kBitmapExpandSign);
    static LazyBitmap minus(kBitmapCollapseSign);
    return collapsed ? plus : minus;
}

// Hot spots are registered while a view is painted on screen, never while printing or
// while one freshly laid-out line is drawn.
bool WantsHotSpots(PAINTCTX* ctx) {
    return ctx->view != nullptr && !ctx->TestFlags(kPaintPrinting | kPaintImmediate);
}

void AddHotSpot(PAINTCTX* ctx, const RECT& logical, const ACTIVERECT& spot) {
    if (WantsHotSpots(ctx)) ctx->view->hotSpots.AddRect(logical, spot);
}

} // namespace

// ----- run accessors

DWORD RUN::AlignmentKind() const {
    // Going by how Align acts on the result, 1 is centred, 2 is right, 3 is justified and the rest
    // stay at the left limit. Justified falls back to 0 when the run, its segment or the segment's
    // last run carries a forced break or ends the block, because a short closing line must not be
    // stretched across the full width.
    DWORD kind = Alignment();
    if (kind == 3) {
        const DWORD stop = kBoxForcedBreak | kBoxBlockLastLine;
        if ((flags & stop) || (segment_ != nullptr && segment_->TestFlags(stop))) return 0;
        if (segment_ != nullptr && segment_->LastOfSegment()->TestFlags(stop)) return 0;
    }
    return kind;
}

// The walk crosses line ends as long as the boxes are runs, so the result may belong to another
// line. LINE::Draw therefore compares its Line() before using its limits.
RUN* RUN::NextSegmentRun() {
    for (RUN* r = AsRun(NextBox()); r != nullptr; r = AsRun(r->NextBox()))
        if (r->TestFlags(kBoxSegmentStart)) return r;
    return nullptr;
}

int32_t RUN::GetSegmentStart() const {
    return segment_ != nullptr ? segment_->limitLeft : left;
}

int32_t RUN::GetSegmentEnd() const {
    return segment_ != nullptr ? segment_->limitRight : left + width;
}

bool RUN::IsItemSelected() const {
    const POOLITEM* item = GetItem();
    return item != nullptr && (item->flags & kItemSelected) != 0;
}

// The mask drops the style bits 0x20 and 0x40, since underline and overline are drawn as separate
// bars by the segment and need no font of their own. The laid-out height wins over the nominal
// size when it is positive.
void RUN::FontKey(FONTKEY& key, DOC* doc) {
    const FontSpec spec = RunFont(doc, this);
    key.family = spec.family;
    key.style = uint16_t(spec.style & 0x1F);
    key.height = int16_t(height > 0 ? height : spec.size);
}

COLORREF RUN::FontColour(DOC* doc) {
    return RunFont(doc, this).colour;
}

// Returns -1 for a point before the line, 1 for one after it and 0 for one inside, edges included.
// The right edge comes from the last run's segment because a line can hold several segments, each
// with its own limits.
int LINE::PointTest(int32_t x, int32_t y) {
    if (y < top || x < limitLeft) return -1;
    RUN* last = LastRun();
    SEGMENT* seg = last != nullptr ? last->Segment() : this;
    if (y > bottom || x > (seg != nullptr ? seg->limitRight : limitRight)) return 1;
    return 0;
}

// Splits the free space into whole units without losing the remainder: what one division leaves
// over is carried into the next. For 10 units over 3 spaces the sums are 10, 11 and 12, giving 3,
// 3 and 4. With no spaces the loop is skipped, so nothing is divided by zero and 0 is returned. A
// null extras is allowed.
int32_t JustifySpaces(int32_t freeSpace, int32_t spaces, int32_t* extras) {
    int32_t carry = 0;
    for (int32_t i = 0; i < spaces; ++i) {
        const int32_t sum = carry + freeSpace;
        if (extras != nullptr) extras[i] = sum / spaces;
        carry = sum % spaces;
    }
    return carry;
}

// ----- alignment

void SEGMENT::Align(PAINTCTX* ctx, DOC* doc, ViewWindow* view) {
    // Places the runs side by side from the left limit, measures what is left over and then shifts
    // or stretches them. The stamp is held at 1 or more, so a segment aligned without a view, or
    // with a step of 0, still carries a non-zero mark.
    alignStamp = view != nullptr ? std::max<WORD>(1, view->twipsStep) : 1;
    const bool justify = AlignmentKind() == 3;
    int32_t w = 0;
    int32_t spaces = 0, pendingSpaces = 0;
    FontSpec lastFont;
    ForEachSegmentRun(this, [&](RUN* r, bool last) {
        r->left = limitLeft + w;
        lastFont = RunFont(doc, r);
        ctx->SelectRunFont(doc, r, false);
        int32_t width = 0;
        if (r->TestFlags(kBoxObject | kBoxLeader)) {
            width = r->width;
        } else if (r->length > 0 && r->text != nullptr) {
            // Trailing spaces of the last run are left out of the measured width, so centred and
            // right-aligned text lines up by its visible end.
            int32_t count = r->length;
            if (last)
                while (count > 0 && r->text[count - 1] == 0x20)
                    --count;
            const int32_t* widths = r->Widths();
            for (int32_t i = 0; i < count; ++i)
                width += widths[i];
            // An element boundary takes the run's stored width in place of the sum of its
            // characters, and its characters are not counted as spaces to stretch.
            const bool tag = IsElementBoundary(r->Item());
            if (tag) width = r->width;
            if (justify && !tag) {
                // Spaces are held back as pending and counted once a character that is no space
                // follows, even in a later run. Spaces at the very end of the segment thus take no
                // share: "a b" followed by a no-break space counts one.
                for (int32_t i = 0; i < count; ++i) {
                    if (IsSpace(r->text[i])) {
                        ++pendingSpaces;
                    } else {
                        spaces += pendingSpaces;
                        pendingSpaces = 0;
                    }
                }
            }
        }
        w += width;
    });
    // With limits 0 and 5000 and runs 4400 wide, and no extra from the last font, 600 is left: a
    // centred segment moves by 300, a right-aligned one by 600, and a justified one with four
    // spaces gains 150 at each. The value is negative when the runs are wider than the limits.
    freeSpace = limitRight - limitLeft - w + lastFont.extra;
    spaceCount = spaces;
    switch (AlignmentKind()) {
    case 1:
        RUN::ShiftSegmentRuns(this, true);
        break;
    case 2:
        RUN::ShiftSegmentRuns(this, false);
        break;
    case 3:
        // Without a space to widen, a justified segment stays at the left limit. This test also
        // keeps the division by spaceCount in JustifySegmentRuns away from zero.
        if (spaceCount == 0)
            freeSpace = 0;
        else
            RUN::JustifySegmentRuns(this);
        break;
    default:
        break;
    }
    // The caret moved with the runs: placed again.
    if (view != nullptr && doc->viewWindow == view) {
        // An end of the selection is recomputed only if it was already placed and its run lies in
        // this segment; positions elsewhere did not move.
        auto replace = [&](DocPosition& pos) {
            RUN* run = pos.placed ? AsRun(pos.HitRun()) : nullptr;
            if (run == nullptr || run->Segment() != this) return;
            CaretPos::Compute(pos, view->ctx.dc);
            PlaceDocCaret(doc);
        };
        replace(doc->ActivePos());
        if (doc->HasTextSelection()) replace(doc->OtherPos());
    }
}

// Moves the whole segment by one amount, so the distances between its runs stay as Align set them.
void RUN::ShiftSegmentRuns(SEGMENT* segment, bool half) {
    const int32_t shift = half ? segment->freeSpace / 2 : segment->freeSpace;
    ForEachSegmentRun(segment, [&](RUN* r, bool) { r->left += shift; });
}

// Uses the same carry as JustifySpaces, but the carry runs on from one run to the next, so
// rounding is spread over the whole segment. It needs Align to have set freeSpace and a non-zero
// spaceCount first.
void RUN::JustifySegmentRuns(SEGMENT* segment) {
    int32_t x = segment->limitLeft;
    int32_t carry = 0;
    const int32_t spaces = segment->spaceCount;
    const int32_t free = segment->freeSpace;
    RUN* lastRun = segment;
    ForEachSegmentRun(segment, [&](RUN* r, bool last) {
        lastRun = r;
        r->left = x;
        if (!IsElementBoundary(r->Item()) && !r->TestFlags(kBoxObject | kBoxLeader) &&
            r->text != nullptr && r->length > 0) {
            int32_t count = r->length;
            // Must trim just as Align does, otherwise spaces that were not counted there would
            // take a share here.
            if (last)
                while (count > 0 && r->text[count - 1] == 0x20)
                    --count;
            // The added space is written into the run's own width array and not kept apart. Where
            // the widened spaces are those that Align counted, aligning again measures the
            // stretched widths, finds no free space and adds nothing more.
            auto* widths = reinterpret_cast<int32_t*>(r->buffer);
            for (int32_t i = 0; i < count; ++i) {
                if (!IsSpace(r->text[i])) continue;
                const int32_t sum = carry + free;
                widths[i] += sum / spaces;
                r->width += sum / spaces;
                carry = sum % spaces;
            }
        }
        // Uses the width just enlarged, so each following run starts after the space added in
        // front of it.
        x += r->width;
    });
    lastRun->left += carry;
}

// ----- drawing a line

BLOCK* LINE::Draw(DOC* doc, PAINTCTX* ctx, const RECT* clip) {
    // The box that follows the line is found before the clip test, so a line outside the clip
    // still tells the caller where to go on.
    RUN* lastRun = LastRun();
    BLOCK* after = lastRun != nullptr ? lastRun->NextBox() : NextBox();
    RECT content{};
    if (parent_ != nullptr) parent_->ContentRect(doc, content);
    // The clip test takes the parent's content width and not the line's own limits, so marks and
    // backgrounds beside the text still count as part of the line.
    const RECT lineRect{content.left, top, content.right, bottom};
    if (clip != nullptr && !RectsIntersect(*clip, lineRect)) return after;

    ViewWindow* view = ctx->view;
    // The selection is worked out for screen output alone, in a mode that shows it; printing
    // leaves the hatch out.
    const bool showSelection =
        doc->HasTextSelection() && ctx->OnScreen() && LineShowsSelection(doc);
    if (view != nullptr && doc->IsOption1Is1())
        AddHotSpot(ctx, RECT{limitLeft, top, limitRight, bottom}, ACTLINEEND(this));

    RECT selection{0, 0, 0, 0};
    bool inside = false;
    for (SEGMENT* segment = this; segment != nullptr;) {
        // Alignment must come before the selection part is computed and before the runs are drawn,
        // because it moves the runs and places the caret positions read below.
        if (segment->NeedsAlignment()) segment->Align(ctx, doc, view);
        bool hasPart = false;
        RECT part{};
        if (view != nullptr && showSelection) {
            DocPosition& active = doc->ActivePos();
            DocPosition& other = doc->OtherPos();
            // The value 2 stands for an end that has no place yet. It leaves the view's passed
            // flags as they were, while -1 and 1 set them afresh.
            const int activeAt = active.placed ? PositionAgainstSegment(active, segment) : 2;
            const int otherAt = other.placed ? PositionAgainstSegment(other, segment) : 2;
            if (activeAt == 0) {
                inside = true;
                view->activePassed = 1;
            } else if (activeAt != 2) {
                view->activePassed = activeAt < 0;
            }
            if (otherAt == 0)
                inside = true;
            else if (otherAt != 2)
                view->otherPassed = otherAt < 0;
            // A segment holding an end of the selection is marked, and so is one that lies after
            // the active end and not yet after the other. The two flags live in the view, so they
            // carry from one line to the next, while inside lasts for this line.
            if (inside || (view->activePassed && !view->otherPassed)) {
                hasPart = true;
                // An end that lies in this segment bounds the part at its caret; a side without an
                // end runs to the segment's limit. On the right, that limit is cut back to where
                // the next segment of the same line begins, so two parts do not overlap.
                part.left = activeAt == 0 ? active.caretLeft - active.originX : segment->limitLeft;
                int32_t right = segment->limitRight;
                RUN* nextSegment = segment->NextSegmentRun();
                if (nextSegment != nullptr && nextSegment->Line() == this)
                    right = std::min(right, static_cast<SEGMENT*>(nextSegment)->limitLeft);
                part.right = otherAt == 0 ? other.caretLeft - other.originX : right;
                part.top = top;
                part.bottom = bottom;
                // With both ends in one segment the active one may be on the right, for instance
                // after selecting backwards, so the sides are put in order.
                if (part.right < part.left) std::swap(part.left, part.right);
                if (IsRectEmpty(&selection))
                    selection = part;
                else
                    UnionRect(&selection, &selection, &part);
            }
            // Done after the part is built: this segment still counts as selected up to the other
            // end, and those after it no longer do.
            if (otherAt == 0) {
                view->otherPassed = 1;
                inside = false;
            }
        }
        BLOCK* next = segment->DrawRuns(doc, ctx, clip);
        if (hasPart && part.right > part.left) AddHotSpot(ctx, part, ACTSELTEXT(segment));
        // DrawRuns returns the box after the segment's last run. A further segment continues the
        // loop; a box of another kind, or none, ends the line.
        segment = next != nullptr && next->Kind() == BoxClass::Segment ? static_cast<SEGMENT*>(next)
                                                                       : nullptr;
    }

    // The hatch comes after all the runs because it combines with the pixels already there; drawn
    // earlier, it would be covered by opaque backgrounds. White for the 1 bits leaves those pixels
    // unchanged under AND.
    if (!IsRectEmpty(&selection)) {
        // Where the hatch has 0 bits the selection colour is ANDed into the picture.
        ctx->Save();
        SetBkColor(ctx->dc, RGB(255, 255, 255));
        SetTextColor(ctx->dc, OptionColour(doc, 9, kDefaultSelectionColour));
        SetROP2(ctx->dc, R2_MASKPEN);
        HBRUSH hatch = HatchBrush().Get();
        if (hatch != nullptr) {
            // The rectangle is converted while the logical mapping is still in force. Clip regions
            // are measured in device units, so the mapping is switched before the region is used.
            const RECT d = RectToDevice(ctx->dc, selection);
            POINT org{0, 0};
            LPtoDP(ctx->dc, &org, 1);
            SetDeviceMapping(ctx->dc);
            HRGN region = CreateRectRgn(d.left, d.top, d.right, d.bottom);
            ExtSelectClipRgn(ctx->dc, region, RGN_AND);
            HGDIOBJ old = SelectObject(ctx->dc, hatch);
            // D AND P: the fill of the region through the mask pen.
            PatBlt(ctx->dc, d.left, d.top, d.right - d.left, d.bottom - d.top, 0x00A000C9);
            SelectObject(ctx->dc, old);
            DeleteObject(region);
        }
        ctx->Restore();
    }
    return after;
}

// Draws the runs first and gathers their decoration bits and greatest height on the way, so the
// bars are drawn in a second pass at one common level even where font sizes differ.
BLOCK* SEGMENT::DrawRuns(DOC* doc, PAINTCTX* ctx, const RECT* clip) {
    if (spaceCount == 0) freeSpace = 0;
    DWORD decoration = 0;
    int32_t decorationHeight = height;
    BLOCK* after = NextBox();
    ForEachSegmentRun(this, [&](RUN* r, bool) {
        decoration |= RunFont(doc, r).style & 0x60;
        r->DrawRun(doc, ctx, clip, 0);
        decorationHeight = std::max(decorationHeight, r->height);
        after = r->NextBox();
    });
    if (decoration != 0) DrawDecorations(doc, ctx, decorationHeight);
    return after;
}

// All measures follow from the height h. For h = 200, the thickness t is 10, the underline starts
// 15 below the baseline, and the overline starts at base + 15 - 200 + 30, which is 155 above it.
void SEGMENT::DrawDecorations(DOC* doc, PAINTCTX* ctx, int32_t h) {
    const int16_t t = int16_t(h * 5 / 100);
    const int32_t base = line_ != nullptr ? line_->baseline : 0;
    const int32_t y = base + h * 10 / 100 - t / 2;
    int32_t start = left;
    ForEachSegmentRun(this, [&](RUN* r, bool) {
        const FontSpec font = RunFont(doc, r);
        const int32_t rightEnd = r->left + r->width;
        if ((font.style & 0x60) && rightEnd != 0) {
            // A decorated run is drawn from where the last bar ended, which closes gaps between
            // neighbouring decorated runs. An undecorated run moves the start on to the next run's
            // left edge. The cap at limitRight keeps the bar from following trailing spaces out of
            // the segment.
            const int32_t end = std::min(rightEnd, limitRight);
            GdiBrush brush(font.colour);
            DrawDecorationLine(ctx, brush.Brush(), start, end, y, t, y - h, font.style);
            start = end;
        } else {
            RUN* next = AsRun(r->NextBox());
            start = next != nullptr ? next->left : rightEnd;
        }
    });
}

void DrawDecorationLine(PAINTCTX* ctx, HBRUSH brush, int32_t x1, int32_t x2, int32_t y, int32_t t,
                        int32_t textTop, DWORD style) {
    auto bar = [&](int32_t at) {
        RECT r{x1, at, x2, at + t};
        RECT d = RectToDevice(ctx->dc, r);
        // A thin bar can round to zero pixels, so its height is raised to one. An empty width is
        // skipped instead, since there is nothing to underline.
        if (d.bottom <= d.top) d.bottom = d.top + 1;
        if (d.right <= d.left) return;
        ctx->Save();
        SetDeviceMapping(ctx->dc);
        FillRect(ctx->dc, &d, brush);
        ctx->Restore();
    };
    if (style & 0x20) bar(y);
    if (style & 0x40) bar(textTop + 3 * t);
}

// ----- drawing a run

namespace {

// Tells whether a boundary is drawn as a tag. When it is not, activeHidden reports whether the
// boundary should still react to the mouse; for items that are no boundary both answers are false.
bool ShownAsTag(DOC* doc, CHAROVERIDE* item, bool* activeHidden) {
    *activeHidden = false;
    if (!IsElementBoundary(item)) return false;
    if (item->TestFlags(kItemShowTags)) return true;
    *activeHidden = doc->IsOption1Is16();
    return false;
}

void DrawTag(RUN* run, DOC* doc, PAINTCTX* ctx, int hover, int32_t base) {
    CHAROVERIDE* item = run->Item();
    const RECT tag{run->left, base - run->ascent, run->left + run->width,
                   base - run->ascent + run->height};
    const RECT d = RectToDevice(ctx->dc, tag);
    const int w = d.right - d.left, h = d.bottom - d.top;
    // Leaves before Save, so no context state has to be put back.
    if (w < 11) return; // too narrow to draw or to click
    ctx->Save();
    if (hover == 0 && ctx->view != nullptr) {
        // The tag is split in three for clicking: a strip half as wide as the tag is high at each
        // end, which stands for the position before or after the element, and the middle for the
        // element itself.
        const int32_t hl = (tag.bottom - tag.top) / 2;
        AddHotSpot(ctx, RECT{tag.left, tag.top, tag.left + hl, tag.bottom}, ACTELEMENTPREV(run));
        AddHotSpot(ctx, RECT{tag.left + hl, tag.top, tag.right - hl, tag.bottom}, ACTELEMENT(run));
        AddHotSpot(ctx, RECT{tag.right - hl, tag.top, tag.right, tag.bottom}, ACTELEMENTNEXT(run));
    }
    SetDeviceMapping(ctx->dc);
    // The shapes are built in device pixels from the corner cut u and the straight edge b. For w =
    // 60 and h = 24, u is 4 and b is 44, so the pointed shapes end at 4 + 44 + 12 = 60, the full
    // width. An end tag points left, an open start tag right, and a collapsed one has cut corners
    // on both sides.
    const int u = h / 6;
    const int b = w - u - h / 2;
    std::vector<POINT> pts;
    if (item->IsElementEnd()) {
        pts = {{h / 2, 0},     {h / 2 + b, 0}, {h / 2 + b + u, u}, {h / 2 + b + u, h - u},
               {h / 2 + b, h}, {h / 2, h},     {0, h / 2},         {h / 2, 0}};
    } else if (item->IsCollapsed()) {
        pts = {{u, 0},     {u + b, 0}, {2 * u + b, u}, {2 * u + b, h - u}, {u + b, h}, {u, h},
               {0, h - u}, {0, u},     {u, 0}};
    } else {
        pts = {{u, 0}, {u + b, 0}, {u + b + h / 2, h / 2}, {u + b, h}, {u, h}, {0, h - u},
               {0, u}, {u, 0}};
    }
    HRGN region = CreatePolygonRgn(pts.data(), int(pts.size()), WINDING);
    OffsetRgn(region, d.left, d.top);
    GdiBrush frame(OptionColour(doc, 7, kDefaultTagFrameColour));
    GdiBrush fill(OptionColour(doc, 8, kDefaultTagFillColour));
    const bool strong = hover == 1 || item->TestFlags(kItemSelected);
    FillRgn(ctx->dc, region, strong ? frame.Brush() : fill.Brush());
    FrameRgn(ctx->dc, region, frame.Brush(), 1, 1);
    DeleteObject(region);
    if (item->IsElementStart()) {
        LazyBitmap& sign = SignBitmap(item->IsCollapsed());
        const SIZE size = sign.Size();
        // The sign is left out if it would not fit within the tag's height. Its distance from the
        // left equals the one from the top: 5 pixels for a tag 20 high and a sign 9 high.
        if (sign.Get() != nullptr && size.cy < h) {
            const int x = d.left + (h - size.cy) / 2;
            const int y = d.top + (h - size.cy) / 2;
            if (HDC mem = CreateCompatibleDC(ctx->dc)) {
                HGDIOBJ old = SelectObject(mem, sign.Get());
                BitBlt(ctx->dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
                SelectObject(mem, old);
                DeleteDC(mem);
            }
            if (hover == 0 && WantsHotSpots(ctx)) {
                // The sign's rectangle back in the view's pixels.
                RECT r{x, y, x + size.cx, y + size.cy};
                OffsetRect(&r, ctx->originX, ctx->originY);
                ctx->view->hotSpots.Register(r, ACTEXPANDSIGN(run));
            }
        }
    }
    ctx->Restore();
}

// Later tests override earlier ones: an error beats a priority mark, which beats the signer's
// colour, which beats the document option. The error colour is a light red, as COLORREF keeps red
// in the lowest byte.
COLORREF FieldBackground(DOC* doc, CHAROVERIDE* item) {
    COLORREF colour = OptionColour(doc, 20, 0xFF000000);
    CHELEMENT* owner = item->OwnerElement();
    if (owner == nullptr) return colour;
    const std::u16string signer = AttributeText(owner->Node(), u"formVrnsigner");
    if (!signer.empty()) colour = doc->GetSignerColour(signer.c_str());
    if (ElementAttributeSet(owner, u"formVrnerror"))
        colour = 0x6464FF;
    else if (ElementAttributeSet(owner, u"formVrnpriority"))
        colour = OptionColour(doc, 33, 0xFF000000);
    return colour;
}

void DrawLeader(RUN* run, DOC* doc, PAINTCTX* ctx, int32_t base) {
    auto* leader = static_cast<CHLEADER*>(run->Item());
    RECT rect{};
    run->OuterRect(rect);
    if (run->Item()->TestFlags(kItemSelected) && ctx->OnScreen()) {
        GdiBrush sel(OptionColour(doc, 9, kDefaultSelectionColour));
        FillRect(ctx->dc, &rect, sel.Brush());
    }
    CharProps format;
    ItemCharFormat(leader, doc, format);
    switch (leader->Pattern(doc)) {
    case 1: { // rule
        // A thickness of 0 or less draws nothing, and it must leave here because the dotted and
        // dashed styles divide by t.
        const int32_t t = format.Get(kCharRuleThickness);
        if (t <= 0) return;
        GdiBrush brush(ctx->textColour == 0xFFFF ? 0 : ctx->textColour);
        // Clips each bar to the right edge of the leader, so the pattern loops may pass a last
        // piece that reaches beyond it.
        auto bar = [&](int32_t x1, int32_t x2, int32_t y) {
            RECT r{x1, y, std::min(x2, rect.right), y + t};
            RECT d = RectToDevice(ctx->dc, r);
            if (d.bottom <= d.top) d.bottom = d.top + 1;
            if (d.right <= d.left) return;
            ctx->Save();
            SetDeviceMapping(ctx->dc);
            FillRect(ctx->dc, &d, brush.Brush());
            ctx->Restore();
        };
        const int32_t width = rect.right - rect.left;
        switch (format.Get(kCharRuleStyle)) {
        case 0: // none
        case 7: // inherit
            return;
        // For a width of 100 and t = 10, n is 3: squares at 0, 30 and 60, then a last one at 90
        // from the remainder.
        case 1: { // dotted: squares every 3 thicknesses
            int32_t n = (width / t) / 3, x = rect.left;
            for (int32_t i = 0; i < n; ++i, x += 3 * t)
                bar(x, x + t, base);
            if (x < rect.right) bar(x, x + t, base);
            return;
        }
        // For a width of 100 and t = 5, n is 2: dashes from 0 to 25 and 40 to 65, then a last one
        // from 80 that is cut at 100.
        case 2: { // dashed: 5 thicknesses every 8
            int32_t n = (width / t) / 8, x = rect.left;
            for (int32_t i = 0; i < n; ++i, x += 8 * t)
                bar(x, x + 5 * t, base);
            if (x < rect.right) bar(x, x + 5 * t, base);
            return;
        }
        case 4: // double
            bar(rect.left, rect.right, base);
            bar(rect.left, rect.right, base + 2 * t);
            return;
        default: // solid, groove, ridge
            bar(rect.left, rect.right, base);
            return;
        }
    }
    case 2: { // dots
        const int32_t patternWidth = format.Get(kCharLeaderPatternWidth);
        int32_t count = 0;
        std::vector<INT> dx;
        // With a pattern width, every dot gets that advance: 520 units at a width of 50 give 10
        // dots. Without one, the font's own spacing is used, and the 5 added to the dot's width
        // keeps the estimated count on the low side.
        if (patternWidth > 0) {
            count = (rect.right - rect.left) / patternWidth;
            dx.assign(size_t(std::max(0, count)), patternWidth);
        } else {
            SIZE dot{};
            GetTextExtentPoint32W(ctx->dc, u".", 1, &dot);
            count = (rect.right - rect.left) / (dot.cx + 5);
        }
        if (count < 1) return;
        std::u16string dots(size_t(count), u'.');
        ExtTextOutW(ctx->dc, rect.left, base, ETO_CLIPPED, &rect, dots.c_str(), UINT(count),
                    dx.empty() ? nullptr : dx.data());
        return;
    }
    default: // space and use-content draw nothing here
        return;
    }
}

} // namespace

void RUN::DrawRun(DOC* doc, PAINTCTX* ctx, const RECT* clip, int hover) {
    CHAROVERIDE* item = Item();
    if (item == nullptr) return;
    const WCHAR* chars = PageText(doc, ctx->box);
    int32_t textLength = chars != nullptr ? DisplayTextLength(chars) : 0;
    // The run's length is the upper bound, because the advances passed with the text are per
    // character of the run.
    if (textLength > length) textLength = length;
    bool activeHidden = false;
    const bool tag = ShownAsTag(doc, item, &activeHidden);
    ViewWindow* view = ctx->view;
    // A tag is placed from the unshifted baseline. The shift for raised or lowered text is added
    // afterwards, so it affects the text, the leader and the line-break mark.
    int32_t base = line_ != nullptr ? line_->baseline : 0;
    const int32_t top = line_ != nullptr ? line_->top : 0;
    const int32_t bottom = line_ != nullptr ? line_->bottom : 0;

    // 1. Inline objects.
    if (TestFlags(kBoxObject)) {
        if (item->IsImageItem()) {
            DrawPictureRun(this, doc, ctx);
            textLength = 0;
        } else if (item->Class() == ItemClass::Barcode) {
            DrawBarcodeRun(static_cast<CHBARCODE*>(item), doc, ctx, this);
        }
    }
    // 2. Font and colour.
    ctx->SelectRunFont(doc, this, true);
    // 3. Tags.
    if (textLength > 0 && tag) DrawTag(this, doc, ctx, hover, base);
    // 4. Raised or lowered text.
    if (HasBaselineShift(doc)) base += BaselineShift(doc);
    // 5. Text.
    if (textLength > 0 && text != nullptr) {
        UINT options = 0;
        COLORREF background = 0xFF000000;
        // Selection takes precedence over the field background, and neither is painted when
        // printing. A selected tag is skipped here because DrawTag already fills it with the
        // stronger colour.
        if (item->TestFlags(kItemSelected) && !tag && ctx->OnScreen()) {
            background = OptionColour(doc, 9, kDefaultSelectionColour);
        } else if (TestFlags(kBoxFieldContent) && ctx->OnScreen() && !doc->IsStateFlag8()) {
            background = FieldBackground(doc, item);
        }
        // The background covers the full height of the line, not just the run's, so neighbouring
        // runs of different sizes form one even band.
        const RECT rect{left, top, left + width, bottom};
        COLORREF oldBk = 0;
        const bool opaque = !ColorIsNone(background);
        if (opaque) {
            options |= ETO_OPAQUE;
            oldBk = SetBkColor(ctx->dc, background);
        }
        const COLORREF before = ctx->textColour;
        COLORREF colour = before;
        // The order decides the colour: a hidden boundary that still reacts comes first, then the
        // selection, and a hovered link overrides both.
        if (activeHidden) {
            colour = hover == 1 ? 0x0000FF : OptionColour(doc, 7, kDefaultTagFrameColour);
        } else if (item->TestFlags(kItemSelected) && view != nullptr) {
            colour = OptionColour(doc, 14, before);
        }
        CHELEMENT* owner = item->OwnerElement();
        if (hover == 1 && owner != nullptr && owner->TestFlags(kItemLink)) {
            // Hovering lightens the link. A colour that lightening leaves unchanged is darkened
            // instead, so the change stays visible.
            colour = HalfShadeLighter(before) == before ? HalfShadeDarker(before)
                                                        : HalfShadeLighter(before);
        }
        ctx->SetColour(colour);
        ExtTextOutW(ctx->dc, left, base, options, opaque ? &rect : nullptr, chars, UINT(textLength),
                    reinterpret_cast<const INT*>(Widths()));
        // The colour is put back so that the leader and the line-break mark drawn below use the
        // run's own colour and not the hover or selection one.
        ctx->SetColour(before);
        if (opaque) SetBkColor(ctx->dc, RGB(255, 255, 255));
        (void)oldBk;
    }
    // 6. Leaders.
    if (TestFlags(kBoxLeader) && item->Class() == ItemClass::Leader)
        DrawLeader(this, doc, ctx, base);
    // 7. Hot spots.
    if (view != nullptr && !ctx->TestFlags(kPaintPrinting | kPaintImmediate) && hover == 0) {
        // The first run of a segment reaches to the segment's left limit and the last one to its
        // right limit, so a click in the blank space beside aligned text still finds a run.
        RECT r{left, top, left + width, bottom};
        RUN* next = AsRun(NextBox());
        if (segment_ != nullptr && (next == nullptr || next->TestFlags(kBoxSegmentStart)))
            r.right = segment_->limitRight;
        if (TestFlags(kBoxSegmentStart) && segment_ != nullptr) r.left = segment_->limitLeft;
        const bool linkElement = owner_is_link(item);
        if (activeHidden && !item->TestFlags(kItemLeader)) {
            if (item->TestFlags(kItemSelected))
                AddHotSpot(ctx, r,
                           item->IsElementEnd() ? ACTIVERECT(ACTELEMENTPREV(this))
                                                : ACTIVERECT(ACTELEMENTNEXT(this)));
            else
                AddHotSpot(ctx, r, ACTELEMENT(this));
        }
        // The first matching case wins, so a run gets at most one spot here: field text, then a
        // run with a click action, then a form field, and last plain text. A run of a link element
        // is handled below unless it is shown as a tag.
        if (!linkElement || tag) {
            if (item->IsTextItem() && (static_cast<CHTEXT*>(item)->RunFlags() & kRunFieldText)) {
                AddHotSpot(ctx, r,
                           item->Class() == ItemClass::Number ? ACTIVERECT(ACFRMNUMBER(this))
                                                              : ACTIVERECT(ACFIELD(this)));
            } else if (!tag && doc->IsFlag20Set() && ItemAction(doc, item) != 0) {
                AddHotSpot(ctx, r, ACTFORMRUN(this));
            } else if (item->Class() == ItemClass::Character &&
                       static_cast<CHCHARACTER*>(item)->IsFormField(doc)) {
                AddHotSpot(ctx, r, ACFRMCHKBX(this));
            } else if (!tag && !IsElementBoundary(item) && !TestFlags(kBoxLeader | kBoxObject)) {
                AddHotSpot(ctx, r, ACTRUN(this));
            }
        }
        if (linkElement && !tag) {
            AddHotSpot(ctx, r,
                       LinkIncludes(doc, item) ? ACTIVERECT(ACTINCLUDELINK(this))
                                               : ACTIVERECT(ACTLINK(this)));
        }
    }
    // 8. The line-break mark.
    if (ctx->OnScreen() && !ctx->IsPreview() && OptionOn(doc, 19) && !doc->IsStateFlag8() &&
        TestFlags(kBoxForcedBreak)) {
        static const WCHAR kMark[] = {0x00B6, 0};
        ExtTextOutW(ctx->dc, left + width, base, 0, nullptr, kMark, 1, nullptr);
    }
    // 9. Misspellings.
    if (view != nullptr && item->IsTextItem() && static_cast<CHTEXT*>(item)->MisspelledCount() > 0)
        DrawMisspellings(doc, ctx, clip);
}

// ----- misspelling marks

int CHTEXTMisspelledRangesIn(CHTEXT* text, int32_t start, int32_t length, int& first, int& last) {
    // Ranges are stored as a gap from the end of the previous range plus a length. Gaps and
    // lengths 3, 4 and 2, 5 mean 3 to 7 and 9 to 14, ends excluded. A run from 5 to 10 meets both,
    // so first is 0, last is 1 and the result is 2. Without a match both indexes stay -1.
    first = -1;
    last = -1;
    const MISSPELLED* ranges = text->Misspelled();
    const int count = text->MisspelledCount();
    int32_t at = 0;
    int found = 0;
    for (int i = 0; i < count && ranges != nullptr; ++i) {
        const int32_t s = at + ranges[i].gap;
        const int32_t e = s + ranges[i].length;
        at = e;
        if (s < start + length && start < e) {
            if (first < 0) first = i;
            last = i;
            ++found;
        }
    }
    return found;
}

void RUN::DrawMisspellings(DOC* doc, PAINTCTX* ctx, const RECT*) {
    auto* t = static_cast<CHTEXT*>(Item());
    int first = 0, last = 0;
    if (CHTEXTMisspelledRangesIn(t, start, length, first, last) == 0) return;
    const MISSPELLED* ranges = t->Misspelled();
    int32_t at = 0;
    // Starts at range 0 although drawing begins at first, because a range's position is known only
    // by adding up all those before it.
    for (int i = 0; i <= last; ++i) {
        const int32_t s = at + ranges[i].gap;
        const int32_t e = s + ranges[i].length;
        at = e;
        if (i >= first) DrawMisspelledRange(doc, ctx, s, e);
    }
}

// Supplies a red strip of 400 by 2 pixels as the source for the zigzag. The context and bitmap are
// created once and kept; callers must not delete them. A null result means that either could not
// be made.
HDC GetWaveSourceDC() {
    static HDC source = nullptr;
    static HBITMAP bitmap = nullptr;
    if (source == nullptr) {
        SCREENRESOURCES& screen = ScreenResources();
        source = CreateCompatibleDC(screen.offscreen.dc);
        bitmap = CreateCompatibleBitmap(screen.offscreen.dc, 400, 2);
    }
    if (source == nullptr || bitmap == nullptr) return nullptr;
    SelectObject(source, bitmap);
    SetDeviceMapping(source);
    RECT all{0, 0, 400, 2};
    GdiBrush red(RGB(255, 0, 0));
    FillRect(source, &all, red.Brush());
    return source;
}

void RUN::DrawMisspelledRange(DOC*, PAINTCTX* ctx, int32_t from, int32_t to) {
    // A misspelled word can be split over several runs. Each run cuts the range to its own
    // characters and draws its share.
    to = std::min(to, start + length);
    from = std::max(from, start);
    if (to <= from) return;
    const int32_t x1 = CharX(this, from), x2 = CharX(this, to);
    const int32_t base = line_ != nullptr ? line_->baseline : 0;
    const RECT mark{x1, Top(), x2, base};
    HDC source = GetWaveSourceDC();
    HBRUSH zigzag = ZigzagBrush().Get();
    if (source != nullptr && zigzag != nullptr) {
        POINT p[2] = {{x1, base}, {x2, base}};
        LPtoDP(ctx->dc, p, 2);
        ctx->Save();
        SetDeviceMapping(ctx->dc);
        SetTextColor(ctx->dc, 0);
        SetBkColor(ctx->dc, RGB(255, 255, 255));
        // The pattern's origin is moved to the start of the mark, so the zigzag begins in the same
        // phase wherever the word stands. This has to happen before the brush is selected, as GDI
        // fixes the origin at that point.
        UnrealizeObject(zigzag);
        SetBrushOrgEx(ctx->dc, p[0].x, p[0].y, nullptr);
        HGDIOBJ old = SelectObject(ctx->dc, zigzag);
        // Where the pattern is white the red source is taken; elsewhere the picture stays.
        BitBlt(ctx->dc, p[0].x, p[0].y, std::min(400L, long(p[1].x - p[0].x)), 2, source, 0, 0,
               0x00CA0749);
        SelectObject(ctx->dc, old);
        ctx->Restore();
    }
    // The clickable area is registered even if the bitmap or brush was missing, and it covers the
    // word from the run's top to the baseline, not just the thin mark.
    if (WantsHotSpots(ctx)) {
        ctx->view->hotSpots.SetClip(nullptr);
        AddHotSpot(ctx, mark, ACSPELL(this, from, to));
    }
}

// ----- pictures

void DrawPictureRun(RUN* run, DOC* doc, PAINTCTX* ctx) {
    auto* image = static_cast<CHIMAGE*>(run->Item());
    const int32_t base = run->Line() != nullptr ? run->Line()->baseline : 0;
    // The picture stands on the baseline and extends upwards by the run's height.
    const RECT rect{run->left, base - run->height, run->left + run->width, base};
    ctx->Save();
    if (ctx->OnScreen() && !doc->IsFlag20Set()) AddHotSpot(ctx, rect, ACTIMAGE(run));
    RECT d = RectToDevice(ctx->dc, rect);
    const LONG picture = image->Load(doc);
    const int w = d.right - d.left, h = d.bottom - d.top;
    // A negative handle from Load, or a size that rounds to zero pixels, leaves the space blank;
    // the hot spot above is registered regardless.
    if (picture >= 0 && w > 0 && h > 0) {
        if (GetDeviceCaps(ctx->dc, TECHNOLOGY) == DT_RASPRINTER) {
            d.left = std::max<LONG>(0, d.left);
            d.top = std::max<LONG>(0, d.top);
            ImgPrintStretched(picture, ctx->dc, d.left, d.top, w, h);
        } else if (d.left < 1 || d.top < 1) {
            // Drawn whole into a bitmap of its own, then copied: the part that lies before
            // the device's origin is cut off by the copy, not by the picture's drawing.
            HDC mem = CreateCompatibleDC(ctx->dc);
            HBITMAP bitmap = mem != nullptr ? CreateCompatibleBitmap(ctx->dc, w, h) : nullptr;
            if (bitmap != nullptr) {
                HGDIOBJ old = SelectObject(mem, bitmap);
                ImgDrawStretched(picture, mem, 0, 0, w, h);
                ctx->ResetMapping();
                BitBlt(ctx->dc, d.left, d.top, w, h, mem, 0, 0, SRCCOPY);
                ctx->Restore();
                SelectObject(mem, old);
                DeleteObject(bitmap);
            }
            if (mem != nullptr) DeleteDC(mem);
        } else {
            ImgDrawStretched(picture, ctx->dc, d.left, d.top, w, h);
        }
    }
    ctx->Restore();
}
