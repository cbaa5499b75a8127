/*
 * Keeps the hot spots of a view and finds the one under a device point. Register writes a record's
 * index into the grid cells its rectangle covers, and AtCell goes back from cell to index to
 * record. Records name their box or item by handle or identity instead of by pointer, so a target
 * that has gone can be noticed at lookup.
 */
#include "core/layout/hotspotrecord.h"

#include "core/document/doc.h"
#include "core/layout/boxes.h"
#include "core/layout/viewwindow.h"

#include <algorithm>

namespace {} // namespace

// ----- the record

BLOCK* ACTIVERECT::Box() const {
    return box == LIVEHANDLE{} ? nullptr : BoxFromHandle(box);
}

CHAROVERIDE* ACTIVERECT::Item(DOC* doc) const {
    return item == 0 || doc == nullptr ? nullptr : ItemFromIdentity(doc, item);
}

// A spot that names neither box nor item is live. One that names an item is not live without a
// document to look it up in.
bool ACTIVERECT::IsLive(DOC* doc) const {
    if (box != LIVEHANDLE{} && Box() == nullptr) return false;
    if (item != 0 && Item(doc) == nullptr) return false;
    return true;
}

ACTIVERECT MakeBoxHotSpot(HotSpotKind kind, BLOCK* box, int32_t sub) {
    ACTIVERECT spot;
    spot.kind = kind;
    spot.sub = sub;
    if (box != nullptr) spot.box = BoxHandle(box);
    return spot;
}

ACTBARCODE::ACTBARCODE(DOC* doc, CHAROVERIDE* barcode) {
    kind = HotSpotKind::Barcode;
    if (doc != nullptr && barcode != nullptr) item = ItemIdentity(doc, barcode);
}

bool SameHotSpot(const ACTIVERECT& a, const ACTIVERECT& b) {
    // If either spot has a registered index, the indices alone decide; the fields are compared
    // only between two placeholders, and rect is left out.
    if (a.index != kHotSpotPlaceholder || b.index != kHotSpotPlaceholder) return a.index == b.index;
    return a.kind == b.kind && a.sub == b.sub && a.box == b.box && a.item == b.item &&
           a.from == b.from && a.to == b.to;
}

// ----- the registry

ACTIVERECTS::ACTIVERECTS()
    : VMATRIX(std::max(1, GetSystemMetrics(SM_CXSCREEN)),
              std::max(1, GetSystemMetrics(SM_CYSCREEN))) {}

DOC* ACTIVERECTS::Document() const {
    return owner != nullptr ? owner->document : nullptr;
}

void ACTIVERECTS::AddRect(const RECT& logical, const ACTIVERECT& spot) {
    RECT d = logical;
    if (viewDC != nullptr) {
        d = RectToDevice(viewDC, logical);
        // The mapping may flip an axis, and Register refuses a rectangle whose right is not beyond
        // its left, so the sides are put in order.
        if (d.right < d.left) std::swap(d.left, d.right);
        if (d.bottom < d.top) std::swap(d.top, d.bottom);
    }
    Register(d, spot);
}

int ACTIVERECTS::Register(const RECT& device, const ACTIVERECT& spot) {
    if (device.right <= device.left || device.bottom <= device.top) return 0;
    if (spots.size() >= kMaxRecords) {
        // Out of room: start over, and let the next paint register what is visible.
        VMATRIX::Reset();
        spots.clear();
        // An old index would point into the dropped records.
        current = kHotSpotNone;
        if (owner != nullptr && owner->hwnd != nullptr) InvalidateRect(owner->hwnd, nullptr, FALSE);
        return 0;
    }
    // The index is the position the record is about to take. It is pushed only if the grid
    // accepted the rectangle, so index and position stay equal.
    const WORD index = WORD(spots.size());
    if (!VMATRIX::AddRect(device, index)) return 0; // nothing of it is inside the grid or clip
    ACTIVERECT kept = spot;
    kept.index = index;
    kept.rect = device;
    spots.push_back(kept);
    return index;
}

void ACTIVERECTS::Clear() {
    // While a click is held the records stay, so their indices remain valid.
    if (clickHeld_) return;
    spots.clear();
    current = kHotSpotNone;
}

void ACTIVERECTS::RemoveRect(const RECT& device, bool touching) {
    (void)touching; // cells are forgotten exactly; a band repainted registers anew
    // Only the cells are emptied. The record stays in spots, since erasing it would shift the
    // indices stored in other cells.
    VMATRIX::RemoveRect(device);
}

void ACTIVERECTS::ScrollX(int dx) {
    VMATRIX::ScrollX(dx);
    // The stored rectangles move by the same distance as the cells, so both keep describing the
    // same place.
    for (ACTIVERECT& s : spots)
        OffsetRect(&s.rect, dx, 0);
}

void ACTIVERECTS::ScrollY(int dy) {
    VMATRIX::ScrollY(dy);
    for (ACTIVERECT& s : spots)
        OffsetRect(&s.rect, 0, dy);
}

bool ACTIVERECTS::AtCell(POINT device, ACTIVERECT& out) const {
    const WORD index = CellAt(device.x, device.y);
    // Clear empties the records but not the grid, so a cell can still hold an index past their
    // end. On false, out is left untouched.
    if (index == REGION_EMPTY || index >= spots.size()) return false;
    const ACTIVERECT& spot = spots[index];
    if (!spot.IsLive(Document())) return false;
    out = spot;
    return true;
}

ACTIVERECT ACTIVERECTS::Current() const {
    ACTIVERECT none = ACOUTSIDE(0);
    none.index = kHotSpotNone;
    if (current == kHotSpotNone) return none;
    if (current == kHotSpotPlaceholder) return placeholder;
    if (current >= spots.size()) {
        // The records were dropped since: none now, the placeholder from now on.
        const_cast<ACTIVERECTS*>(this)->current = kHotSpotPlaceholder;
        return none;
    }
    return spots[current];
}

void ACTIVERECTS::Arm(const ACTIVERECT& spot, WORD stamp) {
    // The stamp goes to the stored record, not to the caller's copy; an index past the end is
    // ignored.
    if (spot.index < spots.size()) spots[spot.index].SetArmedStamp(stamp);
}

const ACTIVERECT& ACTIVERECTS::Placeholder() {
    // Each call resets the shared placeholder, so what an earlier caller put there is lost.
    placeholder = ACOUTSIDE(0);
    return placeholder;
}
