// Places in a document: a cursor in the character stream (an item and a character
// offset in it) and the kept, layout-independent record of the same place. The walks,
// records and caret geometry are the layout's (core/layout/positions.cpp, caret.cpp):
// they need the items and boxes.
#pragma once

#include "core/document/nodeaddress.h"
#include "core/foundation/liveregistry.h"
#include "core/foundation/pool.h"
#include "core/foundation/strtable.h"
#include "platform/win32/types.h"

#include <string>

class CHELEMENT;
class DOC;
class BLOCK;
class PAGE;
struct BlockProps;

// A place in the character stream: an inline item (an object of the pooled item family)
// and an offset in it, for the document whose stream it walks. The item is held by its
// identity in the document's item pool, so an end whose item was freed (even when its
// memory was reused) maps to nothing instead of to another item.
struct CharCursor {
    CharCursor() = default;
    // On item of doc's stream at offset.
    CharCursor(POOLITEM* item, int32_t at, DOC* doc) : offset(at) { SetItem(doc, item); }

    int32_t offset = 0;
    DOC* document = nullptr;

    // The item, or null when none is set or the item is gone.
    POOLITEM* Item() const;
    // Places the cursor on an item of doc's stream (document := doc); null clears the item.
    void SetItem(DOC* doc, POOLITEM* item);
    // The identity held (0 for none).
    DWORD ItemId() const { return itemId_; }

    // document := doc; the cursor goes onto the stream's root at offset 0 only when the
    // stream exists already (it is never made here).
    void InitAtStart(DOC* doc);

    // The element nesting depth at the cursor (the root element's content is depth 1).
    int NestingDepth() const;

    // ----- moving (core/layout/positions.cpp)
    // On item at offset, clamped to the item's display length (0 for no item).
    void Set(POOLITEM* item, int32_t at);
    void Clear() { Set(nullptr, 0); }
    // One character on; at the end of the item, onto the next item at 0 (made from the
    // DOM when needed); at the end of the stream it stays.
    void StepForward();
    // One character back; at the start of the item, onto the end of the previous item.
    void StepBack();
    // offset + n when that stays within the item; else nothing.
    void Advance(int32_t n);
    // document := doc and onto the stream's root at 0, making the stream when needed.
    void SetAt(DOC* doc);
    // The cursor's character in the item's display text (null without text).
    const WCHAR* TextPtr() const;
    // The character at the offset; 0 at the end or without text.
    WCHAR CurrentChar() const;
    // The paragraph format of the item (defaults without an item).
    bool GetBlockFormat(BlockProps& out) const;
    // From a layout position (a run and an offset in it); false when the run shows a dead
    // item and its parent none either (the cursor is then unchanged).
    bool SetFromRun(DOC* doc, BLOCK* run, int32_t runOffset);

private:
    DWORD itemId_ = 0;
};

// A place named without the layout: the interned XPath of a reference element (empty
// when none), a character count and how the place relates to the element.
struct PositionRecord {
    enum Kind : int32_t {
        kAfter = 0,        // count characters after the element's end
        kInside = 1,       // count characters inside, from its start
        kBefore = 2,       // count characters before its start
        kInsideFromEnd = 3 // count characters inside, back from its end
    };
    STRHANDLE xpath;
    int32_t count = 0;
    int32_t kind = 0;
    // The element the path named when the record was made or last found: finding the
    // element again checks it before resolving the path (core/document/nodeaddress.h).
    mutable KeptNode element{};

    bool IsEmpty() const { return xpath.IsEmpty(); }
    // Names the element: its XPath, with the element kept beside it.
    void Name(IXMLDOMNode* node);
    // Exactly one of the two kinds walks forward (2, 3) and the other backward (0, 1).
    bool DirectionDiffers(int32_t otherKind) const { return (kind > 1) != (otherKind > 1); }
    // The record as a debug text, written to the debugger output (and answered).
    std::u16string Describe() const;
    void Dump() const;
};

// One end of the selection: the cursor, the caret geometry, the layout run that shows
// the place (the hit pair) and the kept record it is placed again from after relayout.
class DocPosition {
public:
    // The cursor is not set, the hit pair is cleared and the kept record is empty.
    DocPosition();
    // Clears the hit pair (the run that holds the caret and the offset in it).
    void ClearHit();

    CharCursor cursor;
    WORD pageIndex = 0;
    WORD pageNumber = 0;
    int32_t caretLeft = 0;
    int32_t caretTop = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t caretHeight = 0;
    int32_t caretExtra = 0; // the remembered x of vertical caret motion
    // The run that shows the place, kept by its handle: a run freed by relayout is then
    // known as gone, never read.
    LIVEHANDLE hitRun;
    int32_t hitOffset = 0;
    BYTE placed = 0;    // the hit pair and the caret geometry are valid
    BYTE hasRecord = 0; // the kept record is valid
    WORD testBits = 0;  // cached element tests
    BYTE byteFlag = 0;  // DocPosition::SetFlag
    PositionRecord record;
    // When SetFromRecord put the cursor inside a text run: the run's DOM characters
    // before the place the record names (-1 otherwise). The display may drop or join white
    // space there, so that the cursor shows the nearest place; read right after placing.
    int32_t placedCount = -1;

    // ----- the cursor and the record (core/layout/positions.cpp)
    void Set(POOLITEM* item, int32_t at);
    // Copies the cursor only.
    void Assign(const DocPosition& other);
    bool HasRecord() const { return hasRecord != 0; }
    void SetFlag(BYTE value) { byteFlag = value; }
    bool Equals(const DocPosition& other) const;
    bool IsBefore(const DocPosition& other) const;
    bool IsAfter(const DocPosition& other) const;
    // The record of the place looking backward (kinds 0, 1) or forward (2, 3); kept.
    PositionRecord ToRecord(int32_t kind);
    // The record naming the place by its nearest element; kept.
    PositionRecord ToRecordNearest();
    // Places the cursor from a record; false when the record's element has no layout
    // element (the cursor then stays where it was).
    bool SetFromRecord(const PositionRecord& from);
    // Places the cursor at the record's count and kind from its element, already found
    // (the kept record is left as it is). `clamped` tells whether the count ran past the
    // characters there, so that the cursor stands at the nearest end instead.
    bool PlaceAtElement(CHELEMENT* element, const PositionRecord& given, bool* clamped = nullptr);
    // Placed again from the kept record; whether the place lies inside its item.
    bool Refresh();
    // The item is alive and the offset lies within its display length.
    bool IsInsideItem() const;
    // Order of two places, also when one or both are not placed in the stream.
    bool FollowsPosition(DocPosition& other);
    bool PrecedesPosition(DocPosition& other);

    // ----- the layout (core/layout/caret.cpp)
    // The cursor's item and offset.
    POOLITEM* Get(int32_t* at) const;
    // The live run of the hit pair, null when there is none or it was freed.
    BLOCK* HitRun() const;
    void SetHit(BLOCK* run, int32_t at);
    // The page of the hit run when placed, else null.
    PAGE* Page() const;
    // Ties the place to the run that shows it and computes the caret geometry.
    bool AnchorToLayout(HDC dc);
};
