#include "core/layout/relayout.h"
#include "core/layout/viewwindow.h"

#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"
#include "core/layout/chelement.h"
#include "core/layout/childitems.h"
#include "core/layout/doclayout.h"
#include "core/layout/tabcursor.h"
#include "core/layout/tables.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

constexpr WCHAR kMarkAttribute[] = u"reffl";
// Posted to the document's window when a whole layout starts: the view starts afresh.
constexpr UINT kFrameRefreshView = 0x13C5;
// Vocabulary codes of the table's parts whose restarts begin at the table.
constexpr int kCodeTableBody = 22;
constexpr int kCodeTableRow = 23;

bool IsWholeLayoutMode(int mode) {
    return mode == kFormatRegion || mode == kFormatDocument || mode == kFormatDocumentAgain;
}

// The page index the view shows (0 without a view).
int32_t ViewPage(DOC* doc) {
    const ViewWindow* view = ViewOf(doc);
    return view != nullptr ? int32_t(view->pageIndex) : 0;
}

// The box stands first on its page: nothing is laid out above it there.
bool FirstOnPage(BLOCK* box) {
    for (BLOCK* b = box; b != nullptr && b->Parent() != nullptr; b = b->Parent()) {
        if (b->Parent()->FirstChild() != b) return false;
        if (b->Parent()->IsPage()) return true;
    }
    return true;
}

// The top at which a kept block is placed again: where it stood, but never above its page's
// region. A block that stands above the region had its space before discarded there, and
// placing it discards that space again (from the top it is given).
int32_t TopToPlaceAgain(DOC* doc, COL* col) {
    int32_t top = col->Top();
    if (PAGE* page = col->OwningPage()) {
        RECT area{};
        page->ContentRect(doc, area);
        top = std::max(top, area.top);
    }
    return top;
}

// The container box is where its element begins, and it begins with the child: nothing
// shown stands between the two element starts (a piece continued from the previous page
// does not begin its element).
bool BeginsElement(DOC* doc, BLOCK* container, BLOCK* child) {
    CHAROVERIDE* outer = container->Item();
    CHAROVERIDE* at = child->Item();
    for (int i = 0; i < 64 && at != nullptr; ++i) {
        at = at->Prev();
        if (at == outer) return true;
        if (at == nullptr || at->DisplayLength(doc) != 0 || at->TestFlags(kItemBlockLevel))
            return false;
    }
    return false;
}

// Layout stopped early at `page`: the page count says how far it got.
void StopEarly(DOC* doc, FormatState& s) {
    DOCLAYOUT& l = LayoutOf(doc);
    doc->SetStatusBits(kStatusLazyStopped, true);
    l.lazyEnd = s.cursor;
    l.lazyEnd.document = doc;
    const WORD count = WORD(std::min<int32_t>(s.pageIndex + 1, 0xFFFF));
    if (s.restartPage >= 0 && count != doc->pageCount) {
        doc->pageCount = count;
        doc->SyncScrollBars();
        if (ViewWindow* view = ViewOf(doc); view != nullptr && view->pageIndex >= count)
            view->SetTopPage(count - 1, view->scrollY);
        doc->FireEvent(6, _variant_t(long(count)));
    }
}

// ----- marks on elements

IXMLDOMElementPtr AsElement(IXMLDOMNode* node) {
    return IXMLDOMElementPtr(node);
}

void RemoveMarkAttribute(IXMLDOMNode* node) {
    if (IXMLDOMElementPtr element = AsElement(node))
        XmlCall(element, element->removeAttribute(_bstr_t(kMarkAttribute)));
}

// The node's mark; false (and the attribute removed) when it has none it can use.
bool ReadMark(IXMLDOMNode* node, RelayoutMark* mark) {
    bool present = false;
    const std::u16string text = AttributeText(node, kMarkAttribute, &present);
    if (!present || text.empty()) return false;
    if (ParseRelayoutMark(text.c_str(), mark)) return true;
    RemoveMarkAttribute(node);
    return false;
}

// The first node from `node` up through its parents that has a layout item.
CHAROVERIDE* LaidOutAncestor(DOC* doc, IXMLDOMNode* node, bool* itself) {
    *itself = true;
    for (IXMLDOMNodePtr at = node; at; at = ParentNode(at)) {
        if (NodeType(at) != NODE_ELEMENT) return nullptr;
        if (CHAROVERIDE* item = NodeLayoutItem(doc, at)) return item;
        *itself = false;
    }
    return nullptr;
}

// The place a mark names, as an item of the stream and an offset in it: the kept
// position placed from the marked element (found already) with the mark's count and
// kind. A mark on an element that has no layout item names the start of the nearest
// enclosing element that has one.
void PlaceOfMark(DOC* doc, CHAROVERIDE* element, bool itself, const RelayoutMark& mark,
                 CHAROVERIDE** item, int32_t* offset) {
    *item = element;
    *offset = 0;
    if (!itself || !element->IsElementStart()) return;
    DocPosition place;
    place.cursor.document = doc;
    PositionRecord record;
    record.count = mark.count;
    record.kind = mark.kind;
    if (!place.PlaceAtElement(static_cast<CHELEMENT*>(element), record)) return;
    if (auto* at = static_cast<CHAROVERIDE*>(place.cursor.Item())) {
        *item = at;
        *offset = place.cursor.offset;
    }
}

// The element start of the table that an item of a table belongs to, or null.
CHAROVERIDE* EnclosingTableStart(CHAROVERIDE* item) {
    if (item == nullptr || !item->IsElementStart()) return nullptr;
    if (item->Class() == ItemClass::Table) return item;
    auto* element = static_cast<CHELEMENT*>(item);
    if (element->Kind() == kCodeTableBody) return element->ContainingElement();
    if (element->Kind() == kCodeTableRow) {
        CHELEMENT* body = element->ContainingElement();
        return body != nullptr ? body->ContainingElement() : nullptr;
    }
    return nullptr;
}

// A marked node and the item that places it in document order (null when nothing lays
// it out).
struct MarkInOrder {
    IXMLDOMNodePtr node;
    CHAROVERIDE* item = nullptr;
};

// The marked nodes in document order (by the items that lay them out): those that nothing
// lays out first, ties in the order they were marked. Nodes whose mark is gone leave the
// list.
std::vector<MarkInOrder> MarksInOrder(DOC* doc) {
    DOCLAYOUT& l = LayoutOf(doc);
    std::vector<MarkInOrder> order;
    order.reserve(l.markedNodes.size());
    for (auto at = l.markedNodes.begin(); at != l.markedNodes.end();) {
        RelayoutMark mark;
        if (!ReadMark(*at, &mark)) {
            at = l.markedNodes.Erase(at);
            continue;
        }
        bool itself = false;
        order.push_back({*at, LaidOutAncestor(doc, *at, &itself)});
        ++at;
    }
    std::stable_sort(order.begin(), order.end(), [](const MarkInOrder& a, const MarkInOrder& b) {
        if (a.item == nullptr || b.item == nullptr) return a.item == nullptr && b.item != nullptr;
        return ItemPrecedes(a.item, b.item);
    });
    return order;
}

// The item lies where a layout that stopped early got to, or after it: continuing that
// layout lays it out afresh (it starts again from the first line of the last page and
// never stops at the old layout), so a restart from there has nothing to mend.
bool LeftForContinuation(DOC* doc, CHAROVERIDE* item) {
    if (item == nullptr || !(doc->Status() & kStatusLazyStopped)) return false;
    const auto* end = static_cast<CHAROVERIDE*>(LayoutOf(doc).lazyEnd.Item());
    return end != nullptr && !ItemPrecedes(item, end);
}

// Every mark goes without a restart, as a restart would leave it (its caret request
// done too).
void DropAllMarks(DOC* doc) {
    DOCLAYOUT& l = LayoutOf(doc);
    for (const IXMLDOMNodePtr& node : l.markedNodes)
        RemoveMarkAttribute(node);
    l.markedNodes.clear();
    ForgetChangedStretches(doc);
    doc->SetStatusBits(kStatusMarkCaret, false);
}

// The run of the last line laid out before `item` (on an enclosing table's start when
// that line stands in a table, a table being laid out again from its start); null when
// nothing before the item within reach shows on a run.
RUN* RunBefore(DOC* doc, CHAROVERIDE* item) {
    CHAROVERIDE* at = item->Prev();
    for (int i = 0; i < 100000 && at != nullptr; ++i, at = at->Prev()) {
        BLOCK* box = at->Box();
        RUN* run = box != nullptr && box->IsAlive() ? AsRun(box) : nullptr;
        if (run == nullptr || run->Item() != at) continue;
        CHAROVERIDE* table = nullptr;
        for (CHELEMENT* e = at->ContainingElement(); e != nullptr; e = e->ContainingElement())
            if (e->Class() == ItemClass::Table) table = e;
        if (table != nullptr) return RunShowingPlace(doc, table, 0);
        return RunShowingPlace(doc, at, at->DisplayLength(doc));
    }
    return nullptr;
}

// The element's children were made again in a stretch of the chain: layout restarts
// from the line before the stretch and cannot meet the old layout before the stretch's
// end. False when nothing before the stretch shows on a run.
bool RestartBeforeChangedStretch(DOC* doc, IXMLDOMNode* node, int mode, int caret) {
    CHAROVERIDE* first = nullptr;
    CHAROVERIDE* last = nullptr;
    if (!TakeChangedStretch(doc, node, &first, &last)) return false;
    // Past where a layout stopped early: its continuation lays the stretch out.
    if (LeftForContinuation(doc, first)) return true;
    RUN* run = RunBefore(doc, first);
    if (run == nullptr) return false;
    DOCLAYOUT& l = LayoutOf(doc);
    l.restartUntil.SetItem(doc, last);
    const LIVEHANDLE handle = doc->Handle();
    doc->Format(run, mode == kFormatRestartEdit ? 2 : mode, caret, 0);
    if (DOC::IsAlive(handle)) l.restartUntil.SetItem(doc, nullptr);
    return true;
}

// Restarts layout from one mark's place.
void RestartFromMark(DOC* doc, IXMLDOMNode* node, const RelayoutMark& mark) {
    bool itself = false;
    CHAROVERIDE* element = LaidOutAncestor(doc, node, &itself);
    if (element == nullptr) return;
    const LIVEHANDLE handle = doc->Handle();
    const int caret = (doc->Status() & kStatusMarkCaret) != 0 ? 1 : 0;
    struct ClearCaretRequest {
        DOC* doc;
        LIVEHANDLE handle;
        ~ClearCaretRequest() {
            if (DOC::IsAlive(handle)) doc->SetStatusBits(kStatusMarkCaret, false);
        }
    } clear{doc, handle};
    if (itself && RestartBeforeChangedStretch(doc, node, mark.mode, caret)) return;
    CHAROVERIDE* item = nullptr;
    int32_t offset = 0;
    PlaceOfMark(doc, element, itself, mark, &item, &offset);
    // A change of a table's structure (the table, its body, a row) lays the table out
    // again from its start: from the run of its start, in a mode that lays a block out
    // from its start when the restart line is its first (the table and its parts are).
    RelayoutMark restart = mark;
    if (CHAROVERIDE* table = EnclosingTableStart(item)) {
        item = table;
        offset = 0;
        if (restart.mode == kFormatRestartEdit) restart.mode = 2;
    }
    // The place's run; else the run of the element's own start (of the enclosing one for
    // a place before the element), which lies before the place.
    RUN* run = RunShowingPlace(doc, item, offset);
    if (run == nullptr && item != element) {
        item = element;
        if (mark.kind == PositionRecord::kBefore && element->IsElementStart())
            item = static_cast<CHELEMENT*>(element)->ContainingElement();
        offset = 0;
    }
    for (int climb = 0; item != nullptr && climb < 10000; ++climb) {
        if (run != nullptr || (run = RunShowingPlace(doc, item, offset)) != nullptr) {
            doc->Format(run, restart.mode, caret, 0);
            return;
        }
        if (item->IsElementStart())
            item = static_cast<CHELEMENT*>(item)->ContainingElement();
        else if (item->IsElementEnd())
            item = item->OwnerElement();
        else
            return;
        offset = 0;
    }
    // No element up to the root shows on a run (the root's content was made again): the
    // whole document is laid out again.
    if (item == nullptr && DOC::IsAlive(handle)) doc->Format(nullptr, kFormatDocument, caret, 0);
}

} // namespace

// ----- the mark text

std::u16string FormatRelayoutMark(const RelayoutMark& mark) {
    std::string text = std::to_string(mark.kind) + "||" + std::to_string(mark.count) + "||" +
                       char('a' + mark.mode);
    return std::u16string(text.begin(), text.end());
}

bool ParseRelayoutMark(const WCHAR* text, RelayoutMark* mark) {
    if (text == nullptr) return false;
    // Digits only (no sign, no spaces), at most 9 of them, so that the number fits.
    auto number = [&text](int32_t* out) {
        int32_t value = 0;
        int digits = 0;
        while (*text >= u'0' && *text <= u'9') {
            if (++digits > 9) return false;
            value = value * 10 + int32_t(*text++ - u'0');
        }
        *out = value;
        return digits > 0;
    };
    auto separator = [&text]() {
        if (text[0] != u'|' || text[1] != u'|') return false;
        text += 2;
        return true;
    };
    RelayoutMark read;
    if (!number(&read.kind) || read.kind > 3 || !separator() || !number(&read.count) ||
        !separator())
        return false;
    const WCHAR letter = *text++;
    if (letter < u'a' || letter >= u'a' + kFormatRegion || *text != 0) return false;
    read.mode = int32_t(letter - u'a');
    *mark = read;
    return true;
}

// ----- the two mark operations

void DOC::MarkRelayout(const PositionRecord& position, int caretFlag, int letterIndex) {
    if (caretFlag & 0xFF) SetStatusBits(kStatusMarkCaret, (caretFlag & 1) != 0);
    const WCHAR* xpath = position.xpath.Text();
    if (xpath == nullptr || *xpath == 0 || !dom) return;
    if (std::u16string_view(xpath) == u"all") {
        SetStatusBits(kStatusRelayoutAll, true);
        return;
    }
    if (letterIndex < 0 || letterIndex >= kFormatRegion || position.kind < 0 || position.kind > 3 ||
        position.count < 0)
        return; // a mark that could not be read back
    RelayoutMark mark{position.kind, position.count, letterIndex};
    const std::u16string text = FormatRelayoutMark(mark);
    DOCLAYOUT& l = LayoutOf(this);
    // The record's element while it still stands where it stood; else what the path
    // selects (a path of one element is kept with it for the next mark).
    std::vector<IXMLDOMNodePtr> nodes;
    if (IXMLDOMNodePtr kept = position.element.Check(dom, position.xpath)) {
        nodes.push_back(kept);
    } else {
        nodes = SelectAll(dom, xpath);
        if (nodes.size() == 1) position.element.Keep(position.xpath, nodes.front());
    }
    for (const IXMLDOMNodePtr& node : nodes) {
        IXMLDOMElementPtr element = AsElement(node);
        if (!element) continue;
        RelayoutMark old;
        if (ReadMark(node, &old)) {
            const bool earlier =
                (old.kind == mark.kind && ((mark.kind <= 1 && old.count < mark.count) ||
                                           (mark.kind >= 2 && old.count > mark.count))) ||
                (old.kind == 2 && mark.kind != 2); // before the element: before anything in it
            if (earlier) {
                if (formatStack != nullptr && formatStack->mode < 2)
                    formatStack->mode = kFormatResume;
                return;
            }
        }
        XmlCall(element, element->setAttribute(_bstr_t(kMarkAttribute), _variant_t(text.c_str())));
        l.markedNodes.Add(node);
    }
}

void DOC::RelayoutFromMarks() {
    DOCLAYOUT& l = LayoutOf(this);
    if (Status() & kStatusRelayoutAll) {
        SetStatusBits(kStatusRelayoutAll, false);
        if (dom)
            for (const IXMLDOMNodePtr& node : SelectAll(dom, u"//*[@reffl]"))
                RemoveMarkAttribute(node);
        l.markedNodes.clear();
        ForgetChangedStretches(this);
        Format(nullptr, kFormatDocument, 0, 0);
        return;
    }
    const LIVEHANDLE handle = Handle();
    // The marks are taken in document order. Each restart removes its own mark and those of
    // the elements it lays out; the order is taken again when marks were added meanwhile or
    // the next one's element is laid out by another item now. The bound only guards
    // against a mark that something keeps writing back. Marks from where a layout stopped
    // early on (all of them, the first being there) are left to its continuation: else
    // each would lay the pages up to the stop out again.
    std::vector<MarkInOrder> order;
    size_t next = 0;
    uint64_t additions = 0;
    bool fresh = false;
    for (int restarts = 0, steps = 0; restarts < 100000 && steps < 10000000 && DOC::IsAlive(handle);
         ++steps) {
        if (!fresh || l.markedNodes.Additions() != additions) {
            order = MarksInOrder(this);
            next = 0;
            additions = l.markedNodes.Additions();
            fresh = true;
        }
        if (next >= order.size()) {
            if (l.markedNodes.empty()) return;
            fresh = false; // marks left that the order did not hold
            continue;
        }
        const MarkInOrder at = order[next++];
        if (!l.markedNodes.Contains(at.node)) continue; // laid out by an earlier restart
        RelayoutMark mark;
        if (!ReadMark(at.node, &mark)) {
            l.markedNodes.Remove(at.node);
            continue;
        }
        bool itself = false;
        if (LaidOutAncestor(this, at.node, &itself) != at.item) {
            fresh = false;
            continue;
        }
        if (LeftForContinuation(this, at.item)) {
            DropAllMarks(this);
            return;
        }
        RemoveMarkAttribute(at.node);
        l.markedNodes.Remove(at.node);
        RestartFromMark(this, at.node, mark);
        ++restarts;
    }
}

// ----- what the driver asks

void ClearMarkOnReach(DOC* doc, CHAROVERIDE* element) {
    DOCLAYOUT& l = LayoutOf(doc);
    if (l.markedNodes.empty() || !element->IsElementStart()) return;
    IXMLDOMNodePtr node = element->Node();
    if (!node || !l.markedNodes.Remove(node)) return;
    RemoveMarkAttribute(node);
}

void NoteFreshBlock(FormatState& s) {
    if (s.restartPage >= 0) ++s.freshBlocks;
}

bool RestartMeetsOldLayout(DOC* doc, FormatState& s, bool unchanged) {
    if (s.restartPage < 0) return false;
    if (s.freshBlocks > 0) {
        --s.freshBlocks; // the block this run made: nothing old follows it
        return false;
    }
    if (s.keptBox != nullptr && s.keptBox == s.block) {
        // Laid out again from its start: it was placed afresh, so its old rectangle says
        // whether it changed.
        const COL* col = AsCol(s.block);
        unchanged = col != nullptr && EqualRect(&col->outer, &s.keptRect);
        s.keptBox = nullptr;
    }
    if (!unchanged || IsWholeLayoutMode(s.mode) || s.mode == kFormatResume) return false;
    // A page made by this run replaced the pages after it: nothing old is left there.
    if (s.pageIndex != s.restartPage) return false;
    const auto* stop = static_cast<CHAROVERIDE*>(s.stopCursor.Item());
    if (stop == nullptr || s.currentItem == nullptr || ItemPrecedes(s.currentItem, stop))
        return false;
    // The old layout ends where an earlier layout stopped early.
    if (doc->Status() & kStatusLazyStopped) {
        const auto* end = static_cast<CHAROVERIDE*>(LayoutOf(doc).lazyEnd.Item());
        if (end == nullptr || !ItemPrecedes(s.currentItem, end)) return false;
    }
    return true;
}

bool LazyStopReached(DOC* doc, FormatState& s) {
    // The first layout stops once the second page has its first line.
    if (s.mode == kFormatDocument && s.pageIndex == 1 && doc->PageCount() == 2 &&
        doc->Option27Off()) {
        StopEarly(doc, s);
        return true;
    }
    if (s.lazyLimit >= 0 && s.pageIndex >= s.lazyLimit && !IsWholeLayoutMode(s.mode)) {
        StopEarly(doc, s);
        return true;
    }
    if (s.mode == kFormatResume && s.restartPage >= 0) {
        const auto* until = static_cast<CHAROVERIDE*>(LayoutOf(doc).continueUntil.Item());
        if (until != nullptr && s.currentItem != nullptr && ItemPrecedes(until, s.currentItem)) {
            StopEarly(doc, s);
            return true;
        }
    }
    return false;
}

void ReachedStreamEnd(DOC* doc, FormatState& s) {
    if (s.mode == kFormatRegion) return;
    doc->SetStatusBits(kStatusLazyStopped, false);
    LayoutOf(doc).lazyEnd.SetItem(doc, nullptr);
}

RUN* RunShowingPlace(DOC* doc, CHAROVERIDE* item, int32_t offset) {
    if (item == nullptr) return nullptr;
    // An item's box may have been freed since (its memory then sits on the pool's free
    // list): only the flag word is read, never the virtual table.
    BLOCK* box = item->Box();
    RUN* run = box != nullptr && box->IsAlive() ? AsRun(box) : nullptr;
    if (run == nullptr) return nullptr;
    if (run->Item() != item) {
        // An item without characters is shown by the run of what follows it; the items
        // between must show nothing either (else the box is another item's now).
        if (item->DisplayLength(doc) != 0) return nullptr;
        CHAROVERIDE* at = item;
        for (int i = 0; i < 256 && at != nullptr && at != run->Item(); ++i) {
            at = at->Next();
            if (at != nullptr && at != run->Item() && at->DisplayLength(doc) != 0) return nullptr;
        }
        return at == run->Item() ? run : nullptr;
    }
    while (offset > run->start + run->length) {
        RUN* next = AsRun(run->NextInFlow());
        if (next == nullptr || next->Item() != item) break;
        run = next;
    }
    return run;
}

void SetUpRestart(DOC* doc, FormatState& s, RUN* run, LINE* line, int mode) {
    s.restartPage = s.pageIndex;
    s.freshBlocks = 0;
    s.keptBox = nullptr;
    s.stopCursor = CharCursor{run->GetItem(), run->start, doc};
    // A restart before a stretch made again does not meet the old layout in it.
    if (auto* until = static_cast<CHAROVERIDE*>(LayoutOf(doc).restartUntil.Item());
        until != nullptr && s.stopCursor.Item() != nullptr &&
        ItemPrecedes(static_cast<CHAROVERIDE*>(s.stopCursor.Item()), until))
        s.stopCursor = CharCursor{until, 0, doc};
    if (mode == kFormatResume) {
        const int32_t until = LayoutOf(doc).continueUntilPage;
        s.lazyLimit = until >= 0 ? until + 1 : -1;
    } else {
        s.lazyLimit = IsWholeLayoutMode(mode) ? -1 : std::max(ViewPage(doc), s.restartPage) + 1;
    }
    // The restart line is its block's first: the whole block is laid out again, and each
    // enclosing block that it begins.
    BLOCK* at = line;
    if (mode != kFormatRestartEdit && line->TestFlags(kBoxFirstLine)) {
        while (at->Parent() != nullptr && !at->Parent()->IsPage() && at->Parent()->IsCol() &&
               at->Parent()->FirstChild() == at &&
               (at == line || BeginsElement(doc, at->Parent(), at))) {
            COL* parent = AsCol(at->Parent());
            parent->RemoveChildren(doc);
            at = parent;
        }
    }
    if (COL* col = at != line ? AsCol(at) : nullptr) {
        s.block = col;
        s.container = col->Parent();
        s.restartBox = nullptr;
        s.keptBox = col;
        s.keptRect = col->outer;
        auto* element = static_cast<CHAROVERIDE*>(col->Item());
        // A cell re-enters its cell of the table (the cursor gives its width); a table
        // takes its columns again, as when its box is made.
        TABLEPARTS* parts = col->Kind() == BoxClass::Table && element != nullptr &&
                                    element->Class() == ItemClass::Table
                                ? static_cast<CHTABLE*>(element)->Parts()
                                : nullptr;
        if (IsCellBox(col)) s.tableCursor.Init(doc, element);
        if (parts != nullptr) s.tableCursor.PlaceOnTable(parts);
        col->PlaceInParent(doc, TopToPlaceAgain(doc, col));
        s.cursor = CharCursor{element, 0, doc};
        s.currentItem = element;
        s.y = col->ComputeRects(doc);
        if (parts != nullptr)
            LoadFirstRowColumns(parts, element->Node().GetInterfacePtr(), col->content.left,
                                col->content.right);
        s.flags = (s.flags & ~kStateFirstLine) |
                  (element != nullptr && element->TestFlags(kItemBlockLevel) ? kStateFirstLine : 0);
        s.pageIndex = col->PageNumber();
        s.lastRun = nullptr;
        s.prevLineLastRun = nullptr;
        s.line = nullptr;
    }
    if (s.stopCursor.Item() == nullptr) s.stopCursor = s.cursor;
    s.linesOnPage = FirstOnPage(at) ? 0 : 1;
}

// ----- the entry points

bool LayoutStartFormat(DOC* doc) {
    if (doc->window != nullptr) PostMessageW(doc->window, kFrameRefreshView, 0, 0);
    doc->SetRangeSelected(0);
    DocPosition& active = doc->ActivePos();
    if (!active.hasRecord) {
        // The stream of a form is its flow (a chain of its own).
        POOLITEM* stream = doc->BodyRoot() != nullptr ? doc->BodyRoot() : doc->GetCharStream();
        if (auto* first = static_cast<CHAROVERIDE*>(stream)) {
            active.cursor = CharCursor{first, first->DisplayLength(doc), doc};
        }
    }
    for (DocPosition& end : doc->positions)
        end.placed = 0;
    const LIVEHANDLE handle = doc->Handle();
    const bool result = doc->Format(nullptr, kFormatDocument, 1, 0);
    if (DOC::IsAlive(handle)) doc->ClearFlags(kDocLayoutDetached);
    return result;
}

bool DOC::RelayoutRegion(POOLITEM* root, bool) {
    return Format(root, kFormatRegion, 0, 0);
}

bool DOC::FormatAll() {
    if (formatStack != nullptr) return false;
    {
        FormatState state;
        state.Push(this);
        struct PopAtEnd {
            FormatState& s;
            LIVEHANDLE handle;
            ~PopAtEnd() {
                if (DOC::IsAlive(handle)) s.Pop();
            }
        } pop{state, Handle()};
        if (!StartDocument(0, 1)) return false;
        state.flags &= ~kStateComplete;
        while (!(state.flags & kStateComplete))
            FormatStep();
        if (ViewOf(this) != nullptr) UpdateView(viewWindow, true, false);
        ClearFlags(kDocStopLayout);
    }
    if (HeaderRoot() != nullptr) RelayoutRegion(HeaderRoot(), true);
    if (FooterRoot() != nullptr) RelayoutRegion(FooterRoot(), false);
    return true;
}

namespace {

// The first line of the page at which layout stopped early (the chain's last page).
LINE* LineWhereLayoutStopped(DOC* doc) {
    DOCPAGE* last = doc->FirstPage();
    while (last != nullptr && last->NextPage() != nullptr)
        last = last->NextPage();
    if (last == nullptr || last->PrevPage() == nullptr) return nullptr;
    // The page's first line: down through first children.
    for (BLOCK* box = last->FirstChild(); box != nullptr; box = box->FirstChild())
        if (LINE* line = AsLine(box)) return line;
    return nullptr;
}

// Continues a layout that stopped early, as far as the bounds set on the layout share go.
bool ContinueStoppedLayout(DOC* doc) {
    doc->SetStatusBits(kStatusLazyStopped, false);
    LINE* line = LineWhereLayoutStopped(doc);
    if (line == nullptr) return doc->Format(nullptr, kFormatDocumentAgain, 0, 0);
    return doc->Format(line, kFormatResume, 0, 0);
}

// Runs a continuation with bounds, clearing them afterwards.
template <class Setup> bool ContinueWithBound(DOC* doc, Setup setup) {
    DOCLAYOUT& l = LayoutOf(doc);
    setup(l);
    const LIVEHANDLE handle = doc->Handle();
    const bool result = ContinueStoppedLayout(doc);
    if (DOC::IsAlive(handle)) {
        l.continueUntilPage = -1;
        l.continueUntil.SetItem(doc, nullptr);
    }
    return result;
}

} // namespace

bool DOC::FormatUntilPage(int pageIndex) {
    FormatState* s = formatStack;
    if (s == nullptr) {
        // A layout that stopped early is continued to the page.
        if (!(Status() & kStatusLazyStopped) || pageIndex < PageCount() - 1) return false;
        return ContinueWithBound(this,
                                 [pageIndex](DOCLAYOUT& l) { l.continueUntilPage = pageIndex; });
    }
    if (s->pageIndex > pageIndex) return false;
    while (!(s->flags & kStateComplete) && s->pageIndex <= pageIndex) {
        FormatStep();
        if (ViewOf(this) != nullptr && s->linkedLine != nullptr)
            LayoutHooks().drawFreshLine(this, s->linkedLine);
    }
    return true;
}

bool DOC::FormatUntilItem(const DocPosition* position) {
    FormatState* s = formatStack;
    auto* item = position != nullptr ? static_cast<CHAROVERIDE*>(position->cursor.Item()) : nullptr;
    if (s == nullptr) {
        if (!(Status() & kStatusLazyStopped) || position == nullptr) return false;
        const auto* end = static_cast<CHAROVERIDE*>(LayoutOf(this).lazyEnd.Item());
        if (item != nullptr && end != nullptr && ItemPrecedes(item, end)) return false;
        return ContinueWithBound(
            this, [this, item](DOCLAYOUT& l) { l.continueUntil.SetItem(this, item); });
    }
    if (position == nullptr) return false;
    auto before = [&]() {
        const auto* at = static_cast<CHAROVERIDE*>(s->cursor.Item());
        return at != nullptr && (ItemPrecedes(at, item) ||
                                 (at == item && s->cursor.offset <= position->cursor.offset));
    };
    if (item != nullptr && !before()) return false;
    while (!(s->flags & kStateComplete) && (item == nullptr || before())) {
        FormatStep();
        if (ViewOf(this) != nullptr && s->linkedLine != nullptr)
            LayoutHooks().drawFreshLine(this, s->linkedLine);
    }
    return true;
}

bool DOC::ResumeFormat(const WCHAR* elementXPath) {
    bool result = false;
    const LIVEHANDLE handle = Handle();
    if (Status() & kStatusLazyStopped) result = ContinueStoppedLayout(this);
    if (!DOC::IsAlive(handle) || elementXPath == nullptr || *elementXPath == 0 || !dom)
        return result;
    // From a message handled while a layout runs: on until the element is laid out.
    FormatState* s = formatStack;
    if (s == nullptr) return result;
    IXMLDOMNodePtr node = SelectSingle(dom, elementXPath);
    if (!node) return result;
    while (!(s->flags & kStateComplete)) {
        CHAROVERIDE* item = NodeLayoutItem(this, node);
        if (item != nullptr && s->currentItem != nullptr && ItemPrecedes(item, s->currentItem))
            break;
        FormatStep();
        if (ViewOf(this) != nullptr && s->linkedLine != nullptr)
            LayoutHooks().drawFreshLine(this, s->linkedLine);
    }
    return true;
}
