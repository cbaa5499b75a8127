// Cursors and positions: moving a cursor over the character stream, naming a place by a
// layout-independent record and placing it again from one, ordering places, and the
// mapping between cursors and the runs that show them.
#include "core/layout/positions.h"

#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "platform/win32.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

CHAROVERIDE* AsItem(POOLITEM* item) {
    return static_cast<CHAROVERIDE*>(item);
}

int32_t Length(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? std::max<int32_t>(0, item->DisplayLength(doc)) : 0;
}

// The characters a run holds of the DOM, which records count: an empty field's blank
// placeholder is shown but holds none.
int32_t CountedLength(DOC* doc, CHAROVERIDE* item) {
    if (item != nullptr && item->IsTextItem()) return static_cast<CHTEXT*>(item)->DomLength(doc);
    return Length(doc, item);
}

// A cursor offset inside a run as a count of the run's DOM characters, and back.
int32_t CountedOffset(DOC* doc, CHAROVERIDE* item, int32_t offset) {
    if (item != nullptr && item->IsTextItem())
        return static_cast<CHTEXT*>(item)->DomOffset(doc, offset);
    return std::min(offset, Length(doc, item));
}
int32_t ShownOffset(DOC* doc, CHAROVERIDE* item, int32_t count) {
    if (item != nullptr && item->IsTextItem())
        return static_cast<CHTEXT*>(item)->DisplayOffset(doc, count);
    return count;
}

// The record naming the element that the item stands for or in (empty without one).
PositionRecord MakeRecord(CHAROVERIDE* item, int32_t count, int32_t kind) {
    PositionRecord record;
    CHELEMENT* element = item != nullptr ? item->OwnerElement() : nullptr;
    if (element != nullptr) record.Name(element->Node());
    record.count = count;
    record.kind = kind;
    return record;
}

} // namespace

// ----- CharCursor

void CharCursor::Set(POOLITEM* item, int32_t at) {
    SetItem(document, item);
    offset = item == nullptr ? 0 : std::clamp<int32_t>(at, 0, Length(document, AsItem(item)));
}

void CharCursor::StepForward() {
    CHAROVERIDE* item = AsItem(Item());
    if (item == nullptr) return;
    if (offset < Length(document, item)) {
        ++offset;
        return;
    }
    if (CHAROVERIDE* next = BuildCharStream(document, item)) Set(next, 0);
}

void CharCursor::StepBack() {
    CHAROVERIDE* item = AsItem(Item());
    if (item == nullptr) return;
    if (offset > 0) {
        --offset;
        return;
    }
    if (CHAROVERIDE* previous = item->Prev()) Set(previous, Length(document, previous));
}

void CharCursor::Advance(int32_t n) {
    CHAROVERIDE* item = AsItem(Item());
    if (item != nullptr && n >= 0 && offset + n <= Length(document, item)) offset += n;
}

void CharCursor::SetAt(DOC* doc) {
    document = doc;
    Set(doc != nullptr ? doc->GetCharStream() : nullptr, 0);
}

const WCHAR* CharCursor::TextPtr() const {
    CHAROVERIDE* item = AsItem(Item());
    const WCHAR* text = item != nullptr ? item->DisplayText(document) : nullptr;
    if (text == nullptr) return nullptr;
    const int32_t length = DisplayTextLength(text);
    return text + std::clamp<int32_t>(offset, 0, length);
}

WCHAR CharCursor::CurrentChar() const {
    const WCHAR* at = TextPtr();
    return at != nullptr ? *at : 0;
}

bool CharCursor::GetBlockFormat(BlockProps& out) const {
    out.SetDefaults();
    CHAROVERIDE* item = AsItem(Item());
    return item != nullptr && item->BlockFormat(out, document);
}

bool CharCursor::SetFromRun(DOC* doc, BLOCK* box, int32_t runOffset) {
    document = doc;
    RUN* run = AsRun(box);
    if (run == nullptr || !BoxIsLive(run)) {
        Set(doc != nullptr ? doc->GetCharStream() : nullptr, 0);
        return run == nullptr;
    }
    CHAROVERIDE* item = run->Item();
    if (item != nullptr && item->IsAlive()) {
        if (run->TestFlags(kBoxShowsSubstitute) && item->IsElementBoundary())
            Set(item, runOffset == 0 ? 0 : Length(doc, item));
        else
            Set(item, run->start + std::max<int32_t>(0, runOffset));
        return true;
    }
    BLOCK* parent = run->Parent();
    CHAROVERIDE* shown = parent != nullptr ? parent->Item() : nullptr;
    if (shown == nullptr || !shown->IsAlive()) return false;
    Set(shown, 0);
    return true;
}

// ----- PositionRecord

std::u16string PositionRecord::Describe() const {
    static const char* const kTexts[] = {"characters after the end of element",
                                         "characters inside element",
                                         "characters before the start of element",
                                         "characters inside element, counted from its end"};
    const char* text = kind >= 0 && kind <= 3 ? kTexts[kind] : "characters, unknown kind, at";
    std::u16string out;
    for (char c : std::to_string(count))
        out += WCHAR(c);
    out += u' ';
    for (const char* c = text; *c; ++c)
        out += WCHAR(*c);
    out += u' ';
    out += xpath.Text();
    return out;
}

void PositionRecord::Dump() const {
    const std::u16string text = Describe() + u"\n";
    OutputDebugStringW(text.c_str());
}

// ----- DocPosition: cursor and order

void DocPosition::Set(POOLITEM* item, int32_t at) {
    cursor.Set(item, at);
    hasRecord = 0;
}

void DocPosition::Assign(const DocPosition& other) {
    cursor = other.cursor;
}

bool DocPosition::Equals(const DocPosition& other) const {
    return cursor.Item() == other.cursor.Item() && cursor.offset == other.cursor.offset;
}

bool DocPosition::IsBefore(const DocPosition& other) const {
    CHAROVERIDE* mine = AsItem(cursor.Item());
    CHAROVERIDE* theirs = AsItem(other.cursor.Item());
    if (mine == nullptr || theirs == nullptr) return false;
    if (mine == theirs) return cursor.offset < other.cursor.offset;
    return CompareItemOrder(mine, theirs) < 0;
}

bool DocPosition::IsAfter(const DocPosition& other) const {
    CHAROVERIDE* mine = AsItem(cursor.Item());
    CHAROVERIDE* theirs = AsItem(other.cursor.Item());
    if (mine == nullptr || theirs == nullptr) return false;
    if (mine == theirs) return cursor.offset > other.cursor.offset;
    return CompareItemOrder(mine, theirs) > 0;
}

bool DocPosition::IsInsideItem() const {
    CHAROVERIDE* item = AsItem(cursor.Item());
    return item != nullptr && item->IsAlive() && cursor.offset >= 0 &&
           cursor.offset <= Length(cursor.document, item);
}

// ----- records

PositionRecord DocPosition::ToRecord(int32_t kind) {
    CHAROVERIDE* item = AsItem(cursor.Item());
    if (hasRecord && (item == nullptr || !record.DirectionDiffers(kind))) return record;
    DOC* doc = cursor.document;
    PositionRecord result;
    if (item == nullptr || !item->IsAlive()) {
        // Nothing to name: the empty record, which is not kept as valid.
        record = result;
        hasRecord = 0;
        return result;
    }
    int32_t at = cursor.offset;
    if (kind <= 1) {
        // Backward: text runs are counted up to the first other item.
        if (item->IsElementBoundary() && at == 0 && item->Prev() != nullptr &&
            (Length(doc, item) != 0 || item->IsElementEnd())) {
            item = item->Prev();
            at = Length(doc, item);
        }
        int32_t count = 0;
        if (item->IsTextItem()) {
            count = CountedOffset(doc, item, at);
            for (item = item->Prev(); item != nullptr && item->IsTextItem(); item = item->Prev())
                count += CountedLength(doc, item);
        }
        if (item != nullptr)
            result =
                MakeRecord(item, count,
                           item->IsElementEnd() ? PositionRecord::kAfter : PositionRecord::kInside);
    } else {
        // Forward: text runs are counted up to the first other item (made as needed).
        if (item->IsElementBoundary() && at != 0) {
            item = BuildCharStream(doc, item);
            at = 0;
        }
        int32_t count = 0;
        if (item != nullptr && item->IsTextItem()) {
            count = CountedLength(doc, item) - CountedOffset(doc, item, at);
            for (item = BuildCharStream(doc, item); item != nullptr && item->IsTextItem();
                 item = BuildCharStream(doc, item))
                count += CountedLength(doc, item);
        }
        if (item != nullptr)
            result = MakeRecord(item, count,
                                item->IsElementEnd() ? PositionRecord::kInsideFromEnd
                                                     : PositionRecord::kBefore);
    }
    record = result;
    hasRecord = result.IsEmpty() ? 0 : 1;
    return result;
}

PositionRecord DocPosition::ToRecordNearest() {
    if (hasRecord) return record;
    CHAROVERIDE* item = AsItem(cursor.Item());
    DOC* doc = cursor.document;
    if (item == nullptr || !item->IsAlive()) return ToRecord(PositionRecord::kInside);
    PositionRecord result;
    if (item->IsTextItem()) {
        CHAROVERIDE* previous = item->Prev();
        if (cursor.offset == 0 && previous != nullptr && previous->IsElementEnd()) {
            result = MakeRecord(previous, 0, PositionRecord::kAfter);
        } else {
            CHELEMENT* owner = item->OwnerElement();
            int32_t count = CountedOffset(doc, item, cursor.offset);
            if (owner != nullptr)
                for (CHAROVERIDE* run = owner->FirstTextInElement(); run != nullptr && run != item;
                     run = NextTextInElement(owner, run))
                    count += CountedLength(doc, run);
            result = MakeRecord(item, count, PositionRecord::kInside);
        }
    } else if (item->IsElementStart()) {
        result = MakeRecord(item, 0,
                            cursor.offset != 0 ? PositionRecord::kInside : PositionRecord::kBefore);
    } else if (item->IsElementEnd()) {
        result = MakeRecord(
            item, 0, cursor.offset != 0 ? PositionRecord::kAfter : PositionRecord::kInsideFromEnd);
    } else {
        // Pictures, leaders, attribute values: named by the walk back to their element.
        return ToRecord(PositionRecord::kInside);
    }
    record = result;
    hasRecord = result.IsEmpty() ? 0 : 1;
    return result;
}

bool DocPosition::SetFromRecord(const PositionRecord& from) {
    placed = 0;
    const PositionRecord given = from; // `from` may be the kept record itself
    record = given;
    hasRecord = 1;
    DOC* doc = cursor.document;
    if (doc == nullptr) return false;
    // Found through the kept record, which keeps the element found for the next time.
    CHELEMENT* element = LayoutElementOfRecord(doc, record);
    if (&from != &record) from.element = record.element; // found once for both
    if (element == nullptr) {
        if (!SelectRecordElement(doc, record)) hasRecord = 0;
        return false;
    }
    bool clamped = false;
    const bool placed = PlaceAtElement(element, given, &clamped);
    // A count past the element's characters (they were replaced by fewer) names no place
    // any more: the record is made again from where the cursor stands, else a command
    // would reach past the element's end through it while the cursor shows the end. (A
    // count past the shown text alone is kept: the DOM may hold text no run shows.)
    IXMLDOMCharacterDataPtr text;
    LONG offset = 0;
    if (clamped && !LocateRecordText(doc, given, false, text, &offset)) hasRecord = 0;
    return placed;
}

bool DocPosition::PlaceAtElement(CHELEMENT* element, const PositionRecord& given, bool* clamped) {
    DOC* doc = cursor.document;
    if (doc == nullptr || element == nullptr) return false;
    const int32_t count = std::max<int32_t>(0, given.count);
    bool ranPast = false;
    CHAROVERIDE* end = element->EndItem();
    placedCount = -1;
    auto placeInRun = [&](CHAROVERIDE* run, int32_t domCount) {
        cursor.Set(run, ShownOffset(doc, run, domCount));
        placedCount = domCount;
    };
    if (given.kind == PositionRecord::kInside || given.kind == PositionRecord::kInsideFromEnd) {
        // The stream is made lazily: the element's content items are made first.
        for (CHAROVERIDE* at = element; at != nullptr && at != end;)
            at = BuildCharStream(doc, at);
    }
    switch (given.kind) {
    case PositionRecord::kAfter: {
        if (end == nullptr) return false;
        cursor.Set(end, Length(doc, end));
        int32_t remaining = count;
        for (CHAROVERIDE* run = remaining > 0 ? BuildCharStream(doc, end) : nullptr;
             run != nullptr && run->IsTextItem(); run = BuildCharStream(doc, run)) {
            const int32_t length = CountedLength(doc, run);
            if (length >= remaining) {
                placeInRun(run, remaining);
                break;
            }
            remaining -= length;
        }
        break;
    }
    case PositionRecord::kInside: {
        cursor.Set(element, Length(doc, element));
        int32_t remaining = count;
        CHAROVERIDE* last = nullptr;
        for (CHAROVERIDE* run = remaining > 0 ? element->FirstTextInElement() : nullptr;
             run != nullptr; run = NextTextInElement(element, run)) {
            const int32_t length = CountedLength(doc, run);
            last = run;
            if (length >= remaining) {
                placeInRun(run, remaining);
                last = nullptr;
                break;
            }
            remaining -= length;
        }
        if (last != nullptr) cursor.Set(last, Length(doc, last));
        ranPast = remaining > 0 && (last != nullptr || element->FirstTextInElement() == nullptr);
        break;
    }
    case PositionRecord::kBefore: {
        if (count == 0) {
            cursor.Set(element, 0);
            break;
        }
        // Walking back from the element: text runs use up the count, whole elements are
        // passed over uncounted. The walk ends at the first element start it meets (the
        // place just inside it) or at the start of the stream, never visiting an item
        // twice.
        int32_t remaining = count;
        CHAROVERIDE* at = element;
        for (;;) {
            CHAROVERIDE* previous = at->Prev();
            if (previous == nullptr) {
                cursor.Set(at, 0);
                break;
            }
            if (previous->IsTextItem()) {
                const int32_t length = CountedLength(doc, previous);
                if (length >= remaining) {
                    placeInRun(previous, length - remaining);
                    break;
                }
                remaining -= length;
                at = previous;
            } else if (previous->IsElementEnd() && previous->OwnerElement() != nullptr) {
                at = previous->OwnerElement();
            } else if (previous->IsElementStart()) {
                cursor.Set(previous, Length(doc, previous));
                break;
            } else {
                at = previous; // pictures, leaders: no text runs, nothing counted
            }
        }
        break;
    }
    case PositionRecord::kInsideFromEnd: {
        CHAROVERIDE* beforeEnd = end != nullptr ? end->Prev() : nullptr;
        if (count == 0 || element->FirstTextInElement() == nullptr) {
            if (beforeEnd != nullptr && beforeEnd->IsTextItem())
                placeInRun(beforeEnd, CountedLength(doc, beforeEnd));
            else if (beforeEnd != nullptr)
                cursor.Set(beforeEnd, Length(doc, beforeEnd));
            else
                cursor.Set(element, Length(doc, element));
            break;
        }
        int32_t remaining = std::max<int32_t>(0, ElementTextLength(doc, element) - count);
        CHAROVERIDE* last = nullptr;
        for (CHAROVERIDE* run = element->FirstTextInElement(); run != nullptr;
             run = NextTextInElement(element, run)) {
            const int32_t length = CountedLength(doc, run);
            last = run;
            if (length > remaining) {
                placeInRun(run, remaining);
                last = nullptr;
                break;
            }
            remaining -= length;
        }
        if (last != nullptr) cursor.Set(last, Length(doc, last));
        break;
    }
    default:
        return false;
    }
    if (clamped != nullptr) *clamped = ranPast;
    return true;
}

bool DocPosition::Refresh() {
    if (!hasRecord) return false;
    SetFromRecord(record);
    return IsInsideItem();
}

// ----- order

namespace {

// Where a record's place lies relative to its element: before it, inside it, after it.
int KindRank(int32_t kind) {
    switch (kind) {
    case PositionRecord::kBefore:
        return 0;
    case PositionRecord::kInside:
    case PositionRecord::kInsideFromEnd:
        return 1;
    default:
        return 2;
    }
}

// The order of two records: negative when a's place comes first, positive when b's does,
// 0 when they name the same place or cannot be ordered (unordered set then).
int CompareRecords(DOC* doc, const PositionRecord& a, const PositionRecord& b, bool* ordered) {
    *ordered = true;
    if (a.xpath == b.xpath) {
        if (a.kind == b.kind) {
            const int diff = a.count < b.count ? -1 : (a.count > b.count ? 1 : 0);
            return a.kind <= 1 ? diff : -diff;
        }
        const int ra = KindRank(a.kind), rb = KindRank(b.kind);
        if (ra != rb) return ra < rb ? -1 : 1;
        // One counted from the start, one from the end of the same element: compared on
        // the element's text when it is laid out, else the start comes first.
        int32_t total = -1;
        if (CHELEMENT* element = LayoutElementOfRecord(doc, a))
            total = ElementTextLength(doc, element);
        if (total < 0) return a.kind == PositionRecord::kInside ? -1 : 1;
        const int32_t fa = a.kind == PositionRecord::kInside ? a.count : total - a.count;
        const int32_t fb = b.kind == PositionRecord::kInside ? b.count : total - b.count;
        return fa < fb ? -1 : (fa > fb ? 1 : 0);
    }
    IXMLDOMElementPtr na = SelectRecordElement(doc, a);
    IXMLDOMElementPtr nb = SelectRecordElement(doc, b);
    if (!na || !nb) {
        *ordered = false;
        return 0;
    }
    int ancestor = 0;
    const int order = CompareNodeOrder(na, nb, &ancestor);
    if (ancestor == 0) return order;
    // One element holds the other: the place after the outer one follows everything
    // inside it, the place before it precedes everything inside it.
    const PositionRecord& outer = ancestor > 0 ? a : b;
    const int sign = ancestor > 0 ? 1 : -1;
    if (outer.kind == PositionRecord::kAfter) return sign;
    if (outer.kind == PositionRecord::kBefore) return -sign;
    *ordered = false;
    return 0;
}

// The run of a placed position that holds it (null when not placed).
BLOCK* PlacedRun(const DocPosition& position) {
    return position.placed ? position.HitRun() : nullptr;
}

// The order of two places: 1 when a's comes after b's, -1 when before, 0 when neither
// (the same place in unrelated runs, or places that cannot be ordered). Placed places
// compare in the stream; at one item and offset, a run directly after the other's
// decides. Others compare by their records.
int ComparePlaces(DocPosition& a, DocPosition& b) {
    if (a.cursor.Item() != nullptr && b.cursor.Item() != nullptr) {
        if (a.IsAfter(b)) return 1;
        if (a.IsBefore(b)) return -1;
        BLOCK* ra = PlacedRun(a);
        BLOCK* rb = PlacedRun(b);
        if (!a.Equals(b) || ra == nullptr || rb == nullptr) return 0;
        if (ra->PrevBox() == rb) return 1;
        return ra->NextBox() == rb ? -1 : 0;
    }
    const PositionRecord ka = a.ToRecord(PositionRecord::kInside);
    const PositionRecord kb = b.ToRecord(PositionRecord::kInside);
    if (ka.IsEmpty() || kb.IsEmpty()) return 0;
    bool ordered = false;
    const int order = CompareRecords(a.cursor.document, ka, kb, &ordered);
    return ordered ? order : 0;
}

} // namespace

bool DocPosition::FollowsPosition(DocPosition& other) {
    return ComparePlaces(*this, other) > 0;
}

bool DocPosition::PrecedesPosition(DocPosition& other) {
    return ComparePlaces(*this, other) < 0;
}

// ----- element content and DOM order

CHAROVERIDE* NextTextInElement(CHAROVERIDE* element, CHAROVERIDE* run) {
    CHAROVERIDE* end = element != nullptr ? element->EndItem() : nullptr;
    for (CHAROVERIDE* at = run != nullptr ? run->Next() : nullptr; at != nullptr && at != end;
         at = at->Next()) {
        if (at->IsTextItem()) return at;
        if (at->IsElementStart() && at->EndItem() != nullptr) at = at->EndItem();
    }
    return nullptr;
}

int32_t ElementTextLength(DOC* doc, CHAROVERIDE* element) {
    int32_t total = 0;
    for (CHAROVERIDE* run = element != nullptr ? element->FirstTextInElement() : nullptr;
         run != nullptr; run = NextTextInElement(element, run))
        total += CountedLength(doc, run);
    return total;
}

int CompareNodeOrder(IXMLDOMNode* a, IXMLDOMNode* b, int* ancestor) {
    *ancestor = 0;
    if (SameNode(a, b)) return 0;
    auto chain = [](IXMLDOMNode* node) {
        std::vector<IXMLDOMNodePtr> out;
        for (IXMLDOMNodePtr at = node; at; at = ParentNode(at))
            out.push_back(at);
        std::reverse(out.begin(), out.end());
        return out;
    };
    const std::vector<IXMLDOMNodePtr> ca = chain(a), cb = chain(b);
    size_t common = 0;
    while (common < ca.size() && common < cb.size() && SameNode(ca[common], cb[common]))
        ++common;
    if (common == ca.size()) {
        *ancestor = 1; // a holds b: a's start comes first
        return -1;
    }
    if (common == cb.size()) {
        *ancestor = -1;
        return 1;
    }
    // Siblings under the common parent: whichever is met first walking forward.
    IXMLDOMNodePtr sa = ca[common], sb = cb[common];
    for (IXMLDOMNodePtr at = sa; at;) {
        IXMLDOMNodePtr next;
        if (FAILED(at->get_nextSibling(&next))) break;
        if (next && SameNode(next, sb)) return -1;
        at = next;
    }
    return 1;
}

// ----- layout positions

BLOCK* ItemLiveBox(CHAROVERIDE* item) {
    BLOCK* box = item != nullptr ? item->Box() : nullptr;
    // Read through the flag word, never the box's operations: the box may be gone.
    if (box == nullptr || (box->flags & (kItemAlive | kItemLinked)) != (kItemAlive | kItemLinked))
        return nullptr;
    return BoxIsLive(box) ? box : nullptr;
}

BLOCK* RunShowing(DOC* doc, CHAROVERIDE* item) {
    BLOCK* box = ItemLiveBox(item);
    for (int steps = 0; box == nullptr && item != nullptr && steps < 64; ++steps) {
        if (item->DisplayLength(doc) != 0 && !item->IsElementBoundary()) break;
        // Only items that exist are walked: what layout has reached is built already, and
        // building from an item outside the laid-out chain (the document's root before
        // its flow) would make a second set of items for nodes that have theirs.
        item = item->IsElementStart() && item->IsCollapsed() ? item->EndItem() : item->Next();
        box = ItemLiveBox(item);
    }
    return box;
}

RUN* NextRunOfItem(RUN* run) {
    BLOCK* next = run->NextBox();
    if (next == nullptr) next = run->NextInFlow();
    RUN* following = AsRun(next);
    return following != nullptr && following->Item() == run->Item() ? following : nullptr;
}

namespace {

// The last run shown for the content of the element that ends at `end` (null when none of
// the few items before the marker has a run, or the element is empty).
RUN* LastRunInsideElement(CHAROVERIDE* end) {
    CHAROVERIDE* start = end->OwnerElement();
    int steps = 0;
    for (CHAROVERIDE* at = end->Prev(); at != nullptr && at != start && steps < 64;
         at = at->Prev(), ++steps) {
        RUN* run = AsRun(ItemLiveBox(at));
        if (run == nullptr) continue;
        while (RUN* next = NextRunOfItem(run))
            run = next;
        return run;
    }
    return nullptr;
}

} // namespace

bool PositionToRun(DOC* doc, CharCursor& cursor, LayoutPosition& out, bool resetCursor) {
    out = LayoutPosition{};
    CHAROVERIDE* item = AsItem(cursor.Item());
    if (doc == nullptr || item == nullptr) return false;
    int32_t n = cursor.offset;
    if (item->Class() == ItemClass::Table && item->Prev() != nullptr) {
        item = item->Prev();
        n = Length(doc, item);
    }
    BLOCK* box = nullptr;
    // The stream's first item (the document's root, or the body's root that the flow's
    // chain starts with) shows nothing of its own: the first line of the top block.
    if ((item == AsItem(doc->StreamRoot()) || item == AsItem(doc->BodyRoot())) &&
        doc->FirstPage() != nullptr)
        box = FindEnclosingLine(doc->FirstPage());
    if (box == nullptr) box = ItemLiveBox(item);
    if (box == nullptr && item->IsElementEnd() && n == 0) {
        // The place before an element's end marker, which shows nothing of its own, is the
        // end of the element's last run: the enclosing element's run would put it at the
        // element's start. The cursor keeps its place (the end marker names it exactly).
        if (RUN* last = LastRunInsideElement(item)) {
            out = LayoutPosition{last, last->length};
            return true;
        }
    }
    if (box == nullptr) {
        // An element that lost its layout: the nearest enclosing one that has some.
        for (CHAROVERIDE* up = item->ContainingElement(); up != nullptr && box == nullptr;
             up = up->ContainingElement())
            box = ItemLiveBox(up);
        if (box == nullptr) box = ItemLiveBox(AsItem(doc->GetCharStream()));
        if (box == nullptr) return false;
        n = 0;
    }
    // Read through the flag word: a run's item may have been freed under it.
    while (box != nullptr &&
           (box->Item() == nullptr || !box->Item()->IsAlive() || !box->Item()->IsLinked())) {
        box = box->Parent();
        n = 0;
    }
    RUN* run = AsRun(box);
    if (run == nullptr && box != nullptr) run = FindEnclosingLine(box);
    if (run == nullptr) return false;
    if (run->Item() == item) {
        for (RUN* next = NextRunOfItem(run); next != nullptr && next->start <= n;
             next = NextRunOfItem(next))
            run = next;
        if (run->TestFlags(kBoxShowsSubstitute) && item->IsElementBoundary())
            out.offset = n == 0 ? 0 : run->length;
        else
            out.offset = std::clamp<int32_t>(n - run->start, 0, run->length);
    } else if (run->Item() == item->Next() && IsTextItem(run->Item())) {
        out.offset = 0;
    } else {
        out.offset = run->length;
    }
    out.run = run;
    if (resetCursor) cursor.SetFromRun(doc, run, out.offset);
    return true;
}

bool CharPosLess(const LayoutPosition& a, const LayoutPosition& b) {
    if (a.run == nullptr || b.run == nullptr) return false;
    if (a.run->Item() == b.run->Item()) {
        if (a.run == b.run) return b.offset < a.offset;
        return b.run->start < a.run->start;
    }
    return CompareItemOrder(b.run->Item(), a.run->Item()) < 0;
}

BLOCK* FindBlockOfNode(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* element = NodeLayoutElement(doc, node);
    if (element == nullptr) return nullptr;
    // The element's first run lies inside its first block; continuations of the block
    // open the following pages.
    BLOCK* block = nullptr;
    for (BLOCK* at = RunShowing(doc, element); at != nullptr; at = at->Parent())
        if (at->IsCol() && at->Item() == element) {
            block = at;
            break;
        }
    if (block == nullptr) return nullptr;
    PAGE* page = block->OwningPage();
    for (DOCPAGE* next = AsPage(page) != nullptr ? AsPage(page)->NextPage() : nullptr;
         next != nullptr; next = next->NextPage()) {
        BLOCK* found = nullptr;
        for (BLOCK* at = next->FirstChild(); at != nullptr && at->IsCol(); at = at->FirstChild())
            if (at->Item() == element) {
                found = at;
                break;
            }
        if (found == nullptr) break;
        block = found;
    }
    return block;
}
