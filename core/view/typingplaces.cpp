// The cursor tests of the editing path: where typing, a new element or Backspace may act,
// whether a typed quote opens or closes, and carrying a cursor across the markers between
// two blocks.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editfields.h"
#include "core/document/editservices.h"
#include "core/document/layoutlinks.h"
#include "core/document/undolayout.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/view/typing.h"

#include <algorithm>

namespace {

// Answers where an edit may act and moves an end across items that show nothing. The tests start
// from the layout item under the cursor and its offset; several fall back to the end's position
// record and the DOM node it selects when the cursor has no item. The walks follow the items' Prev
// and Next links and pass over items whose display length is 0. The three movers change the end
// only through Set, once a target is found, so a walk without one leaves it as it was.
constexpr DWORD kFieldMarker = kItemTableCell | kItemTableRow;

// Vocabulary codes of the elements the tests name.
constexpr int kCodeBasicLink = 6;
constexpr int kCodeTableColumn = 18;
constexpr int kCodeTableBody = 22;
constexpr int kCodeTableRow = 23;
constexpr int kCodeTableCell = 24;
constexpr int kCodeCharacter = 26;
constexpr int kCodeExternalGraphic = 28;
constexpr int kCodeForeignObject = 29;
constexpr int kCodeLeader = 32;
constexpr int kCodePageNumber = 33;
constexpr int kCodeFlow = 53;
constexpr int kCodeBarcode = 57;
constexpr int kCodeInternalGraphic = 58;

CHAROVERIDE* ItemOf(const CharCursor& cursor) {
    return static_cast<CHAROVERIDE*>(cursor.Item());
}

// A null item and a negative display length both count as 0, so callers can compare offsets with
// the result directly.
int32_t Shown(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? std::max<int32_t>(0, item->DisplayLength(doc)) : 0;
}

// A null node gives -1, which matches none of the codes above, so a missing element is never
// refused by the tests below.
int CodeOf(IXMLDOMNode* node) {
    return node != nullptr ? FoCodeOfExact(NodeName(node)) : -1;
}

int CodeOf(CHELEMENT* element) {
    return element != nullptr ? CodeOf(element->Node()) : -1;
}

// Elements in which no new element and no text can be inserted.
bool TakesNoText(int code) {
    // Table cells and flows are not listed: a place in them passes, while the table bodies and
    // rows around the cells are refused.
    switch (code) {
    case kCodeBasicLink:
    case kCodeTableColumn:
    case kCodeTableBody:
    case kCodeTableRow:
    case kCodeCharacter:
    case kCodeExternalGraphic:
    case kCodeForeignObject:
    case kCodeLeader:
    case kCodePageNumber:
    case kCodeBarcode:
    case kCodeInternalGraphic:
        return true;
    default:
        return false;
    }
}

// Elements whose content Backspace never leaves at its start.
bool HoldsBackspace(int code) {
    return code == kCodeTableCell || code == kCodeTableRow || code == kCodeTableBody ||
           code == kCodeFlow;
}

// The element a record names, its parent for places before or after it.
IXMLDOMNodePtr RecordHolder(DOC* doc, const PositionRecord& record) {
    IXMLDOMNodePtr node = SelectRecordElement(doc, record);
    // A place beside an element lies in its parent's content. After a leader inside a block, for
    // instance, the block decides and not the leader.
    if (node && (record.kind == PositionRecord::kAfter || record.kind == PositionRecord::kBefore))
        node = ParentNode(node);
    return node;
}

// The text character before and after the cursor within its item (0 for none).
WCHAR CharBefore(DOC* doc, const CharCursor& cursor) {
    CHAROVERIDE* item = ItemOf(cursor);
    if (item == nullptr || !item->IsTextItem() || cursor.offset <= 0) return 0;
    const WCHAR* text = item->DisplayText(doc);
    // Offset 3 reads text[2]. An offset beyond the shown length gives 0 instead of reading past
    // the text.
    return text != nullptr && cursor.offset <= Shown(doc, item) ? text[cursor.offset - 1] : 0;
}

WCHAR CharAfter(DOC* doc, const CharCursor& cursor) {
    CHAROVERIDE* item = ItemOf(cursor);
    if (item == nullptr || !item->IsTextItem() || cursor.offset >= Shown(doc, item)) return 0;
    const WCHAR* text = item->DisplayText(doc);
    return text != nullptr ? text[cursor.offset] : 0;
}

} // namespace

bool CursorAcceptsText(DOC* doc, DocPosition& end) {
    if (CHAROVERIDE* item = ItemOf(end.cursor)) {
        // Before an element's start marker or after its end marker the place belongs to
        // the element around it; anywhere else to the item's own element.
        CHELEMENT* deciding = item->OwnerElement();
        const int32_t length = Shown(doc, item);
        // The end marker needs a length above 0 here: with length 0, offset 0 would already count
        // as behind it, and the place would wrongly pass to the surrounding element.
        if ((item->IsElementStart() && end.cursor.offset == 0) ||
            (item->IsElementEnd() && length > 0 && end.cursor.offset >= length))
            deciding = item->ContainingElement();
        return deciding == nullptr || !TakesNoText(CodeOf(deciding));
    }
    if (!end.hasRecord) return true;
    // An inside record with count 0 is refused before any node is looked up; the other records are
    // judged by the element that holds them.
    if (end.record.kind == PositionRecord::kInside && end.record.count == 0) return false;
    IXMLDOMNodePtr holder = RecordHolder(doc, end.record);
    return !holder || !TakesNoText(CodeOf(holder));
}

bool PositionIsEditable(DOC* doc, DocPosition& end) {
    if (doc == nullptr || !doc->dom) return false;
    const PositionRecord place = EditServices().recordInside(doc, end);
    IXMLDOMNodePtr node = RecordHolder(doc, place);
    // A place that resolves to no element is judged by the document element; only a document
    // without one is refused outright.
    if (!node || NodeType(node) != NODE_ELEMENT) node = DocumentElement(doc->dom);
    if (!node) return false;
    std::u16string uri = NodeNamespaceUri(node);
    // An element without a namespace URI is looked up under the root element's namespace.
    if (uri.empty()) uri = NodeNamespaceUri(DocumentElement(doc->dom));
    return EditServices().elementKindName(doc, NodeBaseName(node).c_str(), uri.c_str());
}

bool CursorCanBackspace(DOC*, DocPosition& end) {
    CHAROVERIDE* item = ItemOf(end.cursor);
    if (item == nullptr)
        return !(end.hasRecord && end.record.kind == PositionRecord::kInside &&
                 end.record.count == 0);
    // Past offset 0 there is something in the item itself to delete, so the element around it does
    // not matter.
    if (end.cursor.offset != 0) return true;
    if (item->IsElementStart() && HoldsBackspace(CodeOf(item->OwnerElement()))) return false;
    CHELEMENT* container = item->ContainingElement();
    // The container is its own start marker in the item chain, so this holds only for the first
    // item of its content. With "abc" directly in a cell, offset 0 is refused and offset 1 has
    // already passed above.
    return !(container != nullptr && container->Next() == item &&
             HoldsBackspace(CodeOf(container)));
}

bool CursorOnText(const CharCursor& cursor) {
    CHAROVERIDE* item = ItemOf(cursor);
    return item != nullptr && item->IsTextItem();
}

bool DOC::CanTypeAtCaret() {
    const PositionRecord record = UndoLayout().recordOf(this, ActivePos());
    // Only records with count 0 need the checks below.
    if (record.count != 0) return true;
    IXMLDOMNodePtr node = SelectRecordElement(this, record);
    if (!node) return false;
    CHELEMENT* element = NodeLayoutElement(this, node);
    // In this state the field kind of the element's character format decides alone; the
    // neighbouring item is not consulted.
    if (IsFlag20Set()) {
        if (element == nullptr) return false;
        CharProps format;
        element->GetCharFormat(format, this);
        const int32_t kind = format.Get(kCharFieldKind);
        return FieldKindTakesTyping(kind);
    }
    if (element == nullptr) return false;
    CHAROVERIDE* neighbour = nullptr;
    // Picks the item the caret touches: the one following the end marker, the one preceding the
    // start marker, or the first one inside. Typing needs that item to be text.
    switch (record.kind) {
    case PositionRecord::kAfter:
        neighbour = element->EndItem() != nullptr ? element->EndItem()->Next() : nullptr;
        break;
    case PositionRecord::kBefore:
        neighbour = element->Prev();
        break;
    default:
        neighbour = element->Next();
        break;
    }
    return neighbour != nullptr && neighbour->IsTextItem();
}

bool DOC::CaretElementHasKind() {
    // For a place before or after an element the parent is tested, so the answer is whether the
    // element holding the caret is block level.
    IXMLDOMNodePtr node = RecordHolder(this, EditServices().recordInside(this, ActivePos()));
    CHELEMENT* element = node ? NodeLayoutElement(this, node) : nullptr;
    return element != nullptr && element->TestFlags(kItemBlockLevel);
}

bool PrecededBySpace(DOC* doc, const CharCursor& cursor) {
    // Both characters come from the cursor's own item. At the end of a run CharAfter gives 0,
    // which is not a space, so the answer there does not depend on the next run.
    return CharBefore(doc, cursor) == u' ' && CharAfter(doc, cursor) != u' ';
}

bool AtBlockStart(DOC* doc, const CharCursor& cursor) {
    CHAROVERIDE* item = ItemOf(cursor);
    if (item == nullptr || cursor.offset != 0) return false;
    if (item->TestFlags(kItemBlockLevel) && item->IsElementStart()) return true;
    for (CHAROVERIDE* at = item->Prev(); at != nullptr; at = at->Prev()) {
        // The boundary is tested before the length, so a block marker that shows characters still
        // counts as the block's start. Running out of items counts as a start too.
        if (IsBlockBoundary(at)) return true;
        if (Shown(doc, at) > 0) return false;
    }
    return true;
}

void MoveToPrevItemEndInBlock(DOC* doc, DocPosition& end) {
    CHAROVERIDE* item = ItemOf(end.cursor);
    if (item == nullptr || end.cursor.offset != 0 || item->TestFlags(kItemLeader) ||
        IsBlockBoundary(item))
        return;
    for (CHAROVERIDE* at = item->Prev(); at != nullptr; at = at->Prev()) {
        // Tested before the length, since a picture or boundary that shows characters would
        // otherwise be taken as the target. From offset 0 of "cd", with an empty item between, the
        // end moves to offset 2 of "ab".
        if (IsBlockBoundary(at) || at->TestFlags(kItemImage)) return;
        if (Shown(doc, at) > 0) {
            end.Set(at, Shown(doc, at));
            return;
        }
    }
}

void MoveToNextItemStartInBlock(DOC* doc, DocPosition& end) {
    constexpr DWORD kNoTextStop = kItemBarcode | kItemImage | kItemLeader;
    CHAROVERIDE* item = ItemOf(end.cursor);
    if (item == nullptr) return;
    // In a run of 5 characters offset 3 stays and offset 5 moves on. Barcodes, pictures and
    // leaders are left from any offset.
    if (end.cursor.offset < Shown(doc, item) && !item->TestFlags(kNoTextStop)) return;
    for (CHAROVERIDE* at = item->Next(); at != nullptr; at = at->Next()) {
        if (IsBlockBoundary(at) || at->TestFlags(kNoTextStop)) return;
        if (Shown(doc, at) > 0) {
            end.Set(at, 0);
            return;
        }
    }
}

void SkipBlockMarks(DOC* doc, DocPosition& end, bool forward) {
    CHAROVERIDE* item = ItemOf(end.cursor);
    if (item == nullptr) return;
    const auto stopsWalk = [](CHAROVERIDE* at) {
        // The last item also stops the walk, so going forward it ends on an item rather than on
        // null.
        return at->IsImageItem() || at->TestFlags(kItemImage) || at->Next() == nullptr;
    };
    if (forward) {
        const int32_t length = Shown(doc, item);
        if (end.cursor.offset < length || (length == 0 && IsBlockBoundary(item)) ||
            AtBlockStart(doc, end.cursor))
            return;
        bool blockStart = false;
        CHAROVERIDE* at = item->Next();
        for (; at != nullptr; at = at->Next()) {
            // The stops come before the block start is counted, so a start marker that shows
            // characters ends the walk uncounted.
            if (at->TestFlags(kFieldMarker) || Shown(doc, at) > 0 || stopsWalk(at)) break;
            if (at->TestFlags(kItemBlockLevel) && at->IsElementStart()) {
                // Only one block start is crossed. At a second one the walk stops and the end goes
                // to offset 0 of that marker, which keeps it from skipping an empty block.
                if (blockStart) break;
                blockStart = true;
            }
        }
        if (blockStart && at != nullptr) end.Set(at, 0);
        return;
    }
    if (end.cursor.offset != 0 || item->TestFlags(kFieldMarker)) return;
    // When the cursor is on a block-level marker itself, the crossing has already begun and no
    // further block start is needed.
    bool blockStart = item->TestFlags(kItemBlockLevel) && item->Prev() != nullptr;
    CHAROVERIDE* at = item->Prev();
    for (; at != nullptr; at = at->Prev()) {
        if (at->TestFlags(kFieldMarker) || Shown(doc, at) > 0 || stopsWalk(at)) break;
        if (at->TestFlags(kItemBlockLevel) && at->IsElementStart()) blockStart = true;
    }
    // With "ab" and "cd" in neighbouring blocks whose markers show nothing, offset 0 of "cd"
    // becomes offset 2 of "ab". Without a block start in between the end stays.
    if (blockStart && at != nullptr) end.Set(at, Shown(doc, at));
}
