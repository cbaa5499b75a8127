// Positions on the laid-out stream: mapping a character-stream cursor to the run that
// shows it and back, ordering layout positions, and finding the block of a DOM node.
// The cursor and record operations themselves are members of CharCursor and
// DocPosition (core/document/position.h), built in positions.cpp.
#pragma once

#include "core/document/position.h"
#include "core/layout/boxes.h"

// A place in the layout: a run and an offset among its characters.
struct LayoutPosition {
    RUN* run = nullptr;
    int32_t offset = 0;
};

// The run and offset that show the cursor's place; false when the cursor has no item or
// the item has no box yet. With resetCursor the cursor is set from the result.
bool PositionToRun(DOC* doc, CharCursor& cursor, LayoutPosition& out, bool resetCursor);
// Layout position b lies strictly before layout position a.
bool CharPosLess(const LayoutPosition& a, const LayoutPosition& b);
// The column value kept with a position: always 1.
inline int RunPositionX(const LayoutPosition&) {
    return 1;
}
// The last block of the document's block chain whose element is the node's layout
// element; null when it has none or its box is no block.
BLOCK* FindBlockOfNode(DOC* doc, IXMLDOMNode* node);

// The item's first run when the item still names a live box (null otherwise).
BLOCK* ItemLiveBox(CHAROVERIDE* item);
// The run that shows an item: its own, or for an item without one (an empty element
// end, a block's start) the run of the first following item that has one.
BLOCK* RunShowing(DOC* doc, CHAROVERIDE* item);
// The next run in flow after run that shows the same item (null when none).
RUN* NextRunOfItem(RUN* run);

// The text runs of an element's own content (nested elements stepped over), in order.
CHAROVERIDE* NextTextInElement(CHAROVERIDE* element, CHAROVERIDE* run);
// The sum of the display lengths of an element's own text runs.
int32_t ElementTextLength(DOC* doc, CHAROVERIDE* element);

// Document order of two DOM nodes: negative when a comes first, positive when b does, 0
// for the same node; ancestor (when one contains the other: 1 a contains b, -1 b
// contains a, else 0).
int CompareNodeOrder(IXMLDOMNode* a, IXMLDOMNode* b, int* ancestor);
