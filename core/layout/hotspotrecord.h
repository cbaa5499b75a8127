// Hot spots as drawing registers them: a rectangle of the view that means something to the
// mouse (a text run, an element mark, a frame handle, a page margin...) and the view's
// registry of them over a region grid in device pixels. A hot spot is a small tagged value
// record of a fixed size; the boxes and items it stands for are kept as the layout's checked
// handles, so a hot spot that outlived its box (a relayout freed it) finds nothing instead
// of reading freed memory. What each kind answers (cursor, tool-tip, mode, events) lives with
// the interaction code (core/interaction/hotspots.h).
#pragma once

#include "core/foundation/liveregistry.h"
#include "core/foundation/regiongrid.h"
#include "platform/win32.h"

#include <cstdint>
#include <vector>

class DOC;
class BLOCK;
class CHAROVERIDE;
class ViewWindow;

// The kinds, the base first. Their fixed answers are the interaction code's kind table.
enum class HotSpotKind : BYTE {
    Base,
    Outside, // the placeholder where the mouse is over no hot spot
    SelText,
    Run,
    FormRun,
    Field,
    FormCheckBox,
    FormNumber,
    Element,
    ElementPrev,
    ElementNext,
    LineEnd,
    ExpandSign,
    Link,
    IncludeLink,
    Spell,
    HiddenText,
    SectionMark,
    Image,
    Barcode,
    Frame,
    Border,
    ObjectHandle,
    PageMargin,
    TableHLine,
    TableVLine,
};
constexpr int kHotSpotKindCount = int(HotSpotKind::TableVLine) + 1;

// Record indices: the two top values are reserved.
constexpr WORD kHotSpotNone = 0xFFFE;        // no hot spot is current
constexpr WORD kHotSpotPlaceholder = 0xFFFF; // the outside placeholder

// One hot spot. `box` and `item` are checked handles (null handles when the kind has none).
struct ACTIVERECT {
    HotSpotKind kind = HotSpotKind::Base;
    BYTE flag = 0;                    // the section mark's add flag
    WORD reserved = 0;                // set to 0, read by nothing
    WORD armed = 0;                   // the hover generation written when the pointer rested on it
    WORD index = kHotSpotPlaceholder; // its record in the registry (set by Register)
    int32_t sub = 0;  // outside kind word, handle type, margin type, first table line value
    int32_t from = 0; // misspelled range start / second table line value
    int32_t to = 0;   // misspelled range end / third table line value
    LIVEHANDLE box{}; // the layout box it stands for
    DWORD item = 0;   // the identity of the item it stands for (0: none)
    RECT rect{};      // where it was registered, in device pixels

    // The box, null once it was freed (or for kinds without one).
    BLOCK* Box() const;
    // The item, null once it was freed (or for kinds without one).
    CHAROVERIDE* Item(DOC* doc) const;
    // Whether what the hot spot stands for still exists.
    bool IsLive(DOC* doc) const;
    void SetArmedStamp(WORD generation) { armed = generation; }
};
static_assert(sizeof(ACTIVERECT) == 48, "hot-spot records have a fixed size");

// Constructors of the kinds drawing registers, one per kind over a box.
ACTIVERECT MakeBoxHotSpot(HotSpotKind kind, BLOCK* box, int32_t sub = 0);
#define DECLARE_HOTSPOT(name, hotKind)                                                             \
    struct name : ACTIVERECT {                                                                     \
        explicit name(BLOCK* b) : ACTIVERECT(MakeBoxHotSpot(HotSpotKind::hotKind, b)) {}           \
    }
DECLARE_HOTSPOT(ACTRUN, Run);
DECLARE_HOTSPOT(ACTFORMRUN, FormRun);
DECLARE_HOTSPOT(ACTSELTEXT, SelText);
DECLARE_HOTSPOT(ACTELEMENT, Element);
DECLARE_HOTSPOT(ACTELEMENTPREV, ElementPrev);
DECLARE_HOTSPOT(ACTELEMENTNEXT, ElementNext);
DECLARE_HOTSPOT(ACTIMAGE, Image);
DECLARE_HOTSPOT(ACTLINK, Link);
DECLARE_HOTSPOT(ACTINCLUDELINK, IncludeLink);
DECLARE_HOTSPOT(ACTLINEEND, LineEnd);
DECLARE_HOTSPOT(ACTEXPANDSIGN, ExpandSign);
DECLARE_HOTSPOT(ACFIELD, Field);
DECLARE_HOTSPOT(ACFRMCHKBX, FormCheckBox);
DECLARE_HOTSPOT(ACFRMNUMBER, FormNumber);
DECLARE_HOTSPOT(ACTFRAME, Frame);
DECLARE_HOTSPOT(ACTBORDER, Border);
DECLARE_HOTSPOT(ACTHIDDENTEXT, HiddenText);
#undef DECLARE_HOTSPOT

struct ACSPELL : ACTIVERECT {
    ACSPELL(BLOCK* run, int32_t fromOffset, int32_t toOffset)
        : ACTIVERECT(MakeBoxHotSpot(HotSpotKind::Spell, run)) {
        from = fromOffset;
        to = toOffset;
    }
};
struct ACTOBJHANDEL : ACTIVERECT {
    ACTOBJHANDEL(int handleKind, BLOCK* frame)
        : ACTIVERECT(MakeBoxHotSpot(HotSpotKind::ObjectHandle, frame, handleKind)) {}
};
struct PAGEMARGINS : ACTIVERECT {
    PAGEMARGINS(int marginKind, BLOCK* page)
        : ACTIVERECT(MakeBoxHotSpot(HotSpotKind::PageMargin, page, marginKind)) {}
};
// The barcode over its item (kept by identity in the document's item table).
struct ACTBARCODE : ACTIVERECT {
    ACTBARCODE(DOC* doc, CHAROVERIDE* barcode);
};
// The placeholder: the view is over no hot spot.
struct ACOUTSIDE : ACTIVERECT {
    explicit ACOUTSIDE(int32_t kindWord = 0) {
        kind = HotSpotKind::Outside;
        sub = kindWord;
    }
};

// The view's hot spots: a region grid over the screen in device pixels whose cells hold
// record indices, the records, the hot spot under the pointer and the hover generation.
class ACTIVERECTS : public VMATRIX {
public:
    // The most records the registry holds; the next registration resets it.
    static constexpr size_t kMaxRecords = 41666;

    ACTIVERECTS();

    // Converts the logical rectangle through the view's device context and registers it.
    void AddRect(const RECT& logical, const ACTIVERECT& spot);
    // Files a copy of the hot spot over a device rectangle (clipped to the grid and to the
    // clip rectangle; the last registration wins where rectangles overlap); its record
    // index, 0 when nothing was registered. When the records or the grid cannot grow, the
    // registry is reset and the view invalidated so that the next paint registers again.
    int Register(const RECT& device, const ACTIVERECT& spot);
    // The rectangle outside which registrations are dropped (null: none).
    void SetClip(const RECT* keep) { VMATRIX::SetClip(keep); }
    // Drops every record (the grid's reset hook); kept while the document handles a left
    // button press, so that the clicked hot spot can still make its mode.
    void Clear();
    void OnReset() override { Clear(); }
    // Set while the view handles a left button press: resets keep the records then.
    void HoldForClick(bool held) { clickHeld_ = held; }
    // Forgets the hot spots in a device rectangle (those of a band about to be painted).
    void RemoveRect(const RECT& device, bool touching = false);
    bool HasRecords() const { return !spots.empty(); }
    // The view's content moved by dx / dy pixels: the hot spots move with it.
    void ScrollX(int dx);
    void ScrollY(int dy);

    // The live hot spot filed at a device point; false where there is none (outside the
    // grid, an empty cell, or a hot spot whose box or item is gone).
    bool AtCell(POINT device, ACTIVERECT& out) const;
    // The hot spot under the pointer: the placeholder kind when none is current, the
    // placeholder also once the current index went stale (records dropped since).
    ACTIVERECT Current() const;
    // The raw current index (kHotSpotNone, kHotSpotPlaceholder or a record index).
    WORD CurrentIndex() const { return current; }
    void SetCurrent(const ACTIVERECT& spot) { current = spot.index; }
    // Makes the hot spot the one under the pointer, telling the old and the new one;
    // always true. A notification that throws resets the registry.
    bool Hover(ViewWindow* view, const ACTIVERECT& spot);
    // The hover generation (16 bits, wrapping).
    WORD Generation() const { return generation; }
    void NextGeneration() { ++generation; }
    void RaiseGeneration() { NextGeneration(); }
    // Writes the generation into the armed stamp of a record (nothing for the placeholder).
    void Arm(const ACTIVERECT& spot, WORD stamp);
    // The placeholder storage: rebuilt with kind word 0 and answered.
    const ACTIVERECT& Placeholder();

    HDC viewDC = nullptr;
    ViewWindow* owner = nullptr;
    std::vector<ACTIVERECT> spots; // the records, by index

private:
    DOC* Document() const;
    WORD generation = 0;
    WORD current = kHotSpotNone;
    ACTIVERECT placeholder = ACOUTSIDE(0);
    bool clickHeld_ = false;
};

// The same hot spot: the same record, or the same kind over the same thing.
bool SameHotSpot(const ACTIVERECT& a, const ACTIVERECT& b);
