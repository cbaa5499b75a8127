// The selection's two ends: the caret's side, ordering, collapsing and extending, the
// services the document engine asks of them, the cached tests of a placed end and the
// key of the current place.
#include "core/view/selection.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/charstream.h"
#include "core/document/editfields.h"
#include "core/document/editservices.h"
#include "core/document/undolayout.h"
#include "core/document/selobj.h"
#include "core/foundation/dockinds.h"
#include "core/foundation/namespaces.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/pagination.h"
#include "core/layout/caret.h"
#include "core/layout/viewwindow.h"
#include "core/view/caret.h"
#include "core/view/commands.h"
#include "core/view/hittest.h"
#include "core/view/motion.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// The caret side of each document's selection, by the document's live handle (a new
// document never inherits the side of a destroyed one).
std::map<ULONG_PTR, bool>& CaretSides() {
    static std::map<ULONG_PTR, bool> sides;
    return sides;
}

void TellMode(DOC* doc, bool on) {
    if (ViewWindow* view = ViewOf(doc)) view->NotifyMode(on);
}

// Cached tests of a placed position.
constexpr WORD kInChildPage = 1;
constexpr WORD kInTable = 4;
constexpr WORD kHoldsFields = 8;
// The form-field test was made for this placing (it is asked for only now and then, and
// may look through a large element).
constexpr WORD kFieldsTested = 0x10;

// The DOM element of the layout element that owns the position's item.
IXMLDOMNodePtr OwnerNode(DocPosition& p) {
    auto* item = static_cast<CHAROVERIDE*>(p.cursor.Item());
    if (item == nullptr || !item->IsLinked()) return nullptr;
    CHAROVERIDE* owner =
        item->IsElementStart() ? item : static_cast<CHAROVERIDE*>(item->OwnerElement());
    return owner != nullptr ? owner->Node() : nullptr;
}

void SetBit(DocPosition& p, WORD bit, bool on) {
    p.testBits = WORD(on ? p.testBits | bit : p.testBits & ~bit);
}

// The attributes that make an element a form field.
constexpr const WCHAR* kFieldAttributes[] = {u"formVrn",       u"formVrnlist",  u"formVrnindexlist",
                                             u"formVrnchkbx",  u"formVrnradio", u"formVrndate",
                                             u"formVrnnumber", u"formVrntime",  u"formVrnbinfile"};

} // namespace

bool CaretAtStart(DOC* doc) {
    auto& sides = CaretSides();
    const auto found = sides.find(doc->Handle().Pack());
    return found != sides.end() && found->second;
}

void SetCaretAtStart(DOC* doc, bool atStart) {
    auto& sides = CaretSides();
    // Documents that went leave their entries: dropped as they are noticed.
    std::erase_if(sides, [](const auto& e) { return !DOC::IsAlive(LIVEHANDLE::Unpack(e.first)); });
    sides[doc->Handle().Pack()] = atStart;
}

DocPosition& CaretEnd(DOC* doc) {
    return CaretAtStart(doc) || !doc->HasTextSelection() ? doc->ActivePos() : doc->OtherPos();
}

void SwapSelectionEnds(DOC* doc) {
    if (!doc->ActivePos().FollowsPosition(doc->OtherPos())) return;
    doc->activeEnd = BYTE(1 - doc->activeEnd);
    SetCaretAtStart(doc, !CaretAtStart(doc));
}

DocPosition& EndSelection(DOC* doc) {
    TellMode(doc, false);
    doc->SetRangeSelected(0);
    if (CaretAtStart(doc))
        doc->OtherPos() = doc->ActivePos();
    else
        doc->ActivePos() = doc->OtherPos();
    SetCaretAtStart(doc, false);
    if (doc->IsStateFlag2()) CreateDocumentCaret(doc, true);
    return doc->ActivePos();
}

DocPosition& StartExtending(DOC* doc, const DocPosition& place) {
    if (&place != &doc->ActivePos()) doc->ActivePos() = place;
    doc->OtherPos() = doc->ActivePos();
    SetCaretAtStart(doc, false);
    return doc->OtherPos();
}

bool CollapseSelection(DOC* doc, bool toCaret) {
    if (!doc->HasTextSelection()) return false;
    TellMode(doc, false);
    doc->SetRangeSelected(0);
    if (toCaret && !CaretAtStart(doc))
        doc->ActivePos() = doc->OtherPos();
    else
        doc->OtherPos() = doc->ActivePos();
    return true;
}

void FormatMovingEnd(DOC* doc) {
    doc->FormatUntilItem(doc->HasTextSelection() ? &doc->OtherPos() : &doc->ActivePos());
}

// ----- placing an end at a column

bool PlaceAtGoalX(DOC* doc, DocPosition& p, int32_t x, bool markEnd) {
    RUN* run = AsRun(p.HitRun());
    if (run == nullptr) return false;
    for (RUN* next = AsRun(run->NextBox()); next != nullptr && !next->IsLine() && next->left <= x;
         next = AsRun(next->NextBox()))
        run = next;
    int32_t offset = 0;
    if (x <= run->left)
        offset = 0;
    else if (x < run->left + run->width)
        offset = run->CharIndexAt(x);
    else
        offset = run->length;
    LayoutPosition at{run, offset};
    int page = p.pageIndex;
    if (IsMarkRun(run)) MoveLayoutPosition(doc, at, &page, markEnd ? MOVE_MARKEND : MOVE_MARKSTART);
    motion::TakeLayout(doc, p, at);
    CaretPos::Compute(p, LayoutOf(doc).measure.dc);
    CaretHooks().relocate(doc, p);
    return true;
}

// ----- the cached tests

void RelocatePosition(DOC* doc, DocPosition& p) {
    p.testBits = 0;
    BLOCK* run = p.HitRun();
    PAGE* page = run != nullptr ? run->OwningPage() : nullptr;
    if (page == nullptr) return;
    p.placed = 0;
    PositionAncestorTest(doc, p);
    p.placed = 1;
    if (!BoxIsLive(page)) {
        p.placed = 0;
        return;
    }
    if (page->Kind() == BoxClass::Cell)
        p.testBits = kInTable;
    else if (page->Kind() != BoxClass::DocPage)
        p.testBits = kInChildPage | kFieldsTested;
    else
        p.pageIndex = WORD(std::max(0, page->PageNumber()));
}

bool PositionAncestorTest(DOC* doc, DocPosition& p) {
    if (p.placed) return (p.testBits & kInTable) != 0;
    IXMLDOMNodePtr node = OwnerNode(p);
    bool inside = false;
    if (node) {
        // The nearest table among the element and its ancestors; the table's own start
        // marker (offset 0) still lies before it.
        const bool fo = doc->dom && IsFoOrFormNamespace(DocumentElement(doc->dom));
        const std::u16string table = RoleElementName(fo, 3);
        for (IXMLDOMNodePtr at = node; at && NodeType(at) == NODE_ELEMENT; at = ParentNode(at))
            if (NodeName(at) == table) {
                inside = at != node || p.cursor.offset != 0;
                break;
            }
    }
    SetBit(p, kInTable, inside);
    return inside;
}

bool PositionHoldsFormFields(DOC*, DocPosition& p) {
    if (p.placed && (p.testBits & kFieldsTested)) return (p.testBits & kHoldsFields) != 0;
    IXMLDOMNodePtr node = OwnerNode(p);
    bool holds = false;
    if (node) {
        std::u16string query = u".//*[";
        for (const WCHAR* name : kFieldAttributes) {
            if (query.back() != u'[') query += u" or ";
            query += u"@";
            query += name;
        }
        query += u"]";
        holds = static_cast<bool>(SelectSingle(node, query.c_str()));
    }
    SetBit(p, kHoldsFields, holds);
    SetBit(p, kFieldsTested, p.placed != 0);
    return holds;
}

// ----- moving an end off an element boundary into text

namespace {

int32_t LengthOf(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? std::max<int32_t>(0, item->DisplayLength(doc)) : 0;
}

bool PutAt(DocPosition& p, CHAROVERIDE* item, int32_t offset, bool flag) {
    p.Set(item, offset);
    p.placed = 0;
    p.hasRecord = 0;
    p.SetFlag(flag ? 1 : 0);
    return true;
}

// The text of the element itself: its text items, nested elements skipped.
int32_t OwnTextLength(DOC* doc, CHAROVERIDE* element) {
    int32_t length = 0;
    CHAROVERIDE* end = element->EndItem();
    for (CHAROVERIDE* at = element->Next(); at != nullptr && at != end; at = at->Next()) {
        if (at->IsElementStart() && at->EndItem() != nullptr)
            at = at->EndItem();
        else if (at->IsTextItem())
            length += LengthOf(doc, at);
    }
    return length;
}

// Through the text items from `from` on, to the one whose end the count reaches exactly.
bool PutAtCount(DOC* doc, DocPosition& p, CHAROVERIDE* from, int32_t count) {
    int32_t sum = 0;
    for (CHAROVERIDE* at = from; at != nullptr && at->IsTextItem() && sum < count;
         at = at->Next()) {
        sum += LengthOf(doc, at);
        if (sum == count) return PutAt(p, at, LengthOf(doc, at), true);
    }
    return false;
}

// A field that takes typing (text, date or number). The kind comes from the element's
// format when that names one, else from its field attribute.
bool TakesTextWhenFilling(DOC* doc, CHAROVERIDE* element) {
    IXMLDOMNodePtr node = element->Node();
    const int kind = FormFieldKind(doc, node);
    if (kind != kFieldNone) return FieldKindTakesTyping(kind);
    return node && SelectSingle(node, u"@formVrn|@formVrndate|@formVrnnumber");
}

bool IsText(CHAROVERIDE* item) {
    return item != nullptr && item->IsTextItem();
}

} // namespace

bool ValidatePosition(DOC* doc, DocPosition& p) {
    auto* item = static_cast<CHAROVERIDE*>(p.cursor.Item());
    if (doc == nullptr || item == nullptr || !item->IsLinked()) return false;
    const PositionRecord record = p.ToRecordNearest();
    if (record.IsEmpty() || (record.count != 0 && !item->IsElementBoundary())) return false;
    CHAROVERIDE* element = FindLayoutElementByXPath(doc, record.xpath.Text());
    CHAROVERIDE* end = element != nullptr ? element->EndItem() : nullptr;
    if (end == nullptr) return false;
    CHAROVERIDE* afterStart = element->Next();
    CHAROVERIDE* beforeEnd = end->Prev();
    if (doc->IsFlag20Set()) {
        // Filling in, only text and date fields take the caret inside.
        if (!TakesTextWhenFilling(doc, element)) return false;
        if (record.kind == PositionRecord::kBefore || record.kind == PositionRecord::kInside)
            return IsText(afterStart) && PutAt(p, afterStart, 0, true);
        return beforeEnd != nullptr && beforeEnd != element &&
               PutAt(p, beforeEnd, LengthOf(doc, beforeEnd), false);
    }
    if (record.count != 0) {
        switch (record.kind) {
        case PositionRecord::kAfter:
            return PutAtCount(doc, p, end->Next(), record.count);
        case PositionRecord::kInside:
            if (record.count == OwnTextLength(doc, element) && IsText(beforeEnd))
                return PutAt(p, beforeEnd, LengthOf(doc, beforeEnd), true);
            return PutAtCount(doc, p, afterStart, record.count);
        case PositionRecord::kInsideFromEnd:
            return record.count == OwnTextLength(doc, element) && IsText(afterStart) &&
                   PutAt(p, afterStart, 0, true);
        default:
            return false;
        }
    }
    switch (record.kind) {
    case PositionRecord::kAfter:
        return IsText(end->Next()) && PutAt(p, end->Next(), 0, true);
    case PositionRecord::kInside:
        return IsText(afterStart) && PutAt(p, afterStart, 0, true);
    case PositionRecord::kInsideFromEnd:
        return IsText(beforeEnd) && PutAt(p, beforeEnd, LengthOf(doc, beforeEnd), true);
    case PositionRecord::kBefore:
        return IsText(element->Prev()) &&
               PutAt(p, element->Prev(), LengthOf(doc, element->Prev()), true);
    default:
        return false;
    }
}

bool ValidatePositions(DOC* doc) {
    if (doc == nullptr) return false;
    bool moved = ValidatePosition(doc, doc->ActivePos());
    if (doc->HasTextSelection()) moved = ValidatePosition(doc, doc->OtherPos()) || moved;
    return moved;
}

bool SelectionOutsideFormField(DOC* doc, IXMLDOMNode* selected, bool insideSelected) {
    if (doc == nullptr || !doc->IsFlag20Set() || doc->CurrentMode() == nullptr) return false;
    IXMLDOMNodePtr node = selected;
    if (node && insideSelected) node = ParentNode(node);
    if (!node) return true;
    for (const WCHAR* name : kFieldAttributes)
        if (!AttributeText(node, name).empty()) return false;
    return true;
}

// ----- the key of the current place

std::u16string PositionKey(DOC* doc) {
    if (doc == nullptr || !doc->IsTextMode() || !doc->ActivePos().placed) return {};
    const PositionRecord record = doc->ActivePos().ToRecord(PositionRecord::kInside);
    std::u16string key = record.xpath.Text() != nullptr ? record.xpath.Text() : u"";
    for (int32_t value : {record.kind, record.count}) {
        key += u'^';
        for (char c : std::to_string(value))
            key += char16_t(c);
    }
    return key;
}

// ----- the document engine's services

namespace {

using SameSpotCall = bool (*)(DOC*, DocPosition&, DocPosition&);
SameSpotCall& RecordSameSpot() {
    static SameSpotCall call = nullptr;
    return call;
}

// The same item and offset, and the same run when both ends are placed (the end of one
// run and the start of the next are two spots). Ends without items compare their records.
bool SameSpot(DOC* doc, DocPosition& a, DocPosition& b) {
    if (a.cursor.Item() == nullptr && b.cursor.Item() == nullptr)
        return RecordSameSpot()(doc, a, b);
    if (a.cursor.Item() != b.cursor.Item() || a.cursor.offset != b.cursor.offset) return false;
    return !(a.placed && b.placed) || a.HitRun() == b.HitRun();
}

PositionRecord RecordInside(DOC*, DocPosition& end) {
    if (end.cursor.Item() != nullptr) {
        end.hasRecord = 0;
        return end.ToRecord(PositionRecord::kInside);
    }
    return end.hasRecord ? end.record : PositionRecord{};
}

using MoveCaretCall = bool (*)(DOC*, int, const PositionRecord&, int, int);
MoveCaretCall& RecordMoveCaret() {
    static MoveCaretCall call = nullptr;
    return call;
}

// An end placed again from a kept record (undo putting the selection back): through the
// caret motion when the layout is whole and up to date, else kept as the record until the
// layout shows the place (the motion would lay out over boxes that undo is still mending).
bool MoveCaretToRecord(DOC* doc, int code, const PositionRecord& record, int value, int extend) {
    const bool layoutSettled = doc->FirstPage() != nullptr && !doc->HasFormatState() &&
                               !(doc->Status() & kStatusLazyStopped) &&
                               LayoutOf(doc).markedNodes.empty();
    if (layoutSettled &&
        MoveCaret(doc, code, reinterpret_cast<LPARAM>(&record), value, extend != 0))
        return true;
    return RecordMoveCaret()(doc, code, record, value, extend);
}

void InstallSelectionServices() {
    EDITSERVICES services = EditServices();
    RecordSameSpot() = services.sameSpot;
    services.sameSpot = SameSpot;
    services.recordInside = RecordInside;
    SetEditServices(services);
    UNDOLAYOUT layout{};
    RecordMoveCaret() = UndoLayout().moveCaret;
    layout.moveCaret = MoveCaretToRecord;
    layout.validatePositions = ValidatePositions;
    SetUndoLayout(layout);
}

const bool kSelectionServicesInstalled = (InstallSelectionServices(), true);

} // namespace
