// Places in a document: a cursor in the character stream (an item and a character
// offset in it) and the kept, layout-independent record of the same place. This is the
// document's share of positions: the caret geometry and the placing operations come with
// the character stream and the layout.
#pragma once

#include "core/foundation/pool.h"
#include "core/foundation/strtable.h"

class DOC;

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

private:
    DWORD itemId_ = 0;
};

// A place named without the layout: the interned XPath of a reference element (empty
// when none), a character count and how the place relates to the element (0 after it, 1
// inside from its start, 2 before it, 3 inside from its end).
struct PositionRecord {
    STRHANDLE xpath;
    int32_t count = 0;
    int32_t kind = 0;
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
    int32_t caretExtra = 0;
    POOLITEM* hitRun = nullptr;
    int32_t hitOffset = 0;
    BYTE placed = 0;    // the hit pair and the caret geometry are valid
    BYTE hasRecord = 0; // the kept record is valid
    WORD testBits = 0;  // cached element tests
    PositionRecord record;
};
