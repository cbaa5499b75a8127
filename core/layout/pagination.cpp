/*
 * Lays out a document's flow into pages, one line at a time. LayoutFormat pushes a FormatState on
 * the document's stack, prepares it with StartDocument, StartRegion or RestartFromBox, and calls
 * FormatStep until the state is complete, a lazy stop is reached or the layout is aborted. Each
 * step acts on the code LayOutLine returns: it links the line with InsertLine, walks on with
 * AdvanceItem or continues on a new page. These methods read the top state unchecked, so it must
 * be pushed first. Messages are pumped between steps, so the document may disappear and is tested
 * through its handle.
 */
#include "core/layout/pagination.h"
#include "core/layout/viewwindow.h"

#include "core/document/charstream.h"
#include "core/document/domread.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/linebreak.h"
#include "core/layout/tables.h"
#include "core/layout/relayout.h"

#include <algorithm>

namespace {

const LAYOUTHOOKS& H() {
    return LayoutHooks();
}

bool HasView(DOC* doc) {
    return ViewOf(doc) != nullptr;
}

// Pops the state when the call ends, also when an abort unwinds it; a document that is
// gone is not touched.
class StateScope {
public:
    StateScope(FormatState& state, DOC* doc) : state_(state), handle_(doc->Handle()) {
        state_.Push(doc);
    }
    ~StateScope() {
        if (DOC::IsAlive(handle_)) state_.Pop();
    }

private:
    FormatState& state_;
    LIVEHANDLE handle_;
};

// The root of the flow: the fo:flow of a form, else the stream's first item.
CHAROVERIDE* FlowRoot(DOC* doc) {
    if (doc->BodyRoot() != nullptr) return static_cast<CHAROVERIDE*>(doc->BodyRoot());
    return static_cast<CHAROVERIDE*>(doc->GetCharStream());
}

// Just the sibling links change here; the parent's first and last child are left to the caller,
// and InsertLine sets them.
void LinkChainAfter(BLOCK* first, BLOCK* last, BLOCK* after) {
    // first..last is a standalone chain; it goes after `after` in after's sibling list.
    BLOCK* following = after->NextBox();
    after->next = first;
    first->prev = after;
    last->next = following;
    if (following) following->prev = last;
}

void LinkChainBefore(BLOCK* first, BLOCK* last, BLOCK* before) {
    BLOCK* preceding = before->PrevBox();
    before->prev = last;
    last->next = before;
    first->prev = preceding;
    if (preceding) preceding->next = first;
}

// The state continues on the page: its sequence entry and the page index the entry began at.
void TakeEntryOfPage(FormatState& s, PAGE* page) {
    // Pages made after a restart go on from the sequence and entry of the page restarted on. A
    // page that AsPage does not recognise leaves the state as it was.
    auto* docPage = AsPage(page);
    if (docPage == nullptr) return;
    s.entryIndex = docPage->entryIndex;
    s.entryStart = docPage->entryStart;
    s.sequence = docPage->sequence;
}

// The item starts the flow of a page sequence after the first.
bool IsLaterFlowStart(DOC* doc, CHAROVERIDE* item) {
    static const int flowCode = FoCodeOfExact(u"fo:flow");
    return item != nullptr && item != doc->BodyRoot() && item->IsElementStart() &&
           static_cast<CHELEMENT*>(item)->Kind() == flowCode;
}

// The item is an element that breaks to an even or an odd page and the page of the
// index (page number index + 1) is not one.
bool WantsOtherParity(CHAROVERIDE* item, int32_t pageIndex) {
    if (item == nullptr || !item->IsElementStart() || !item->TestFlags(kItemPageBreak))
        return false;
    const std::u16string side = AttributeText(item->Node(), u"break-before");
    // Page index 2 is page 3, an odd page, so an element with break-before even-page has to move
    // on from it, and one with odd-page may stay.
    const bool oddPage = pageIndex % 2 == 0;
    return (side == u"even-page" && oddPage) || (side == u"odd-page" && !oddPage);
}

} // namespace

// ----- FormatState

void FormatState::Push(DOC* doc) {
    document = doc;
    previous = doc->formatStack;
    doc->formatStack = this;
}

// A state below the top is unlinked from the middle of the stack, and the popped flag makes a
// second call do nothing. This matters when RestartFromBox pops early and StateScope pops again at
// the end.
void FormatState::Pop() {
    if (flags & kStatePopped) return;
    flags |= kStatePopped;
    if (document == nullptr) return;
    if (document->formatStack == this) {
        document->formatStack = previous;
        return;
    }
    for (FormatState* s = document->formatStack; s != nullptr; s = s->previous)
        if (s->previous == this) {
            s->previous = previous;
            return;
        }
}

void FormatState::Save(const FormatState& other) {
    *this = other;
    // The copy is on no stack although it carries other's links, so it is marked popped; Pop then
    // leaves the document's stack alone.
    flags = (other.flags & ~(kStateStepRunning | kStatePopped)) | kStatePopped;
}

void FormatState::Restore(const FormatState& saved) {
    // The state's place in the stack belongs to it and not to the saved contents, so its own links
    // are put back after the assignment, and it counts as pushed again.
    FormatState* link = previous;
    DOC* doc = document;
    *this = saved;
    previous = link;
    document = doc;
    flags &= ~(kStateStepRunning | kStatePopped);
}

const STRHANDLE& FormatState::MasterName() const {
    static const STRHANDLE none;
    const PAGESEQENTRY* table = SequenceEntries(document, sequence);
    if (table == nullptr || entryIndex < 0 || entryIndex >= kPageSequenceEntries) return none;
    const PAGESEQENTRY& entry = table[entryIndex];
    // The entry's first page takes its first master; the pages after it take the odd or
    // the even master by their page number (page index 0 is page 1, an odd page).
    const int32_t i = pageIndex - entryStart;
    // With entryStart 2, page index 2 takes first, index 3 (page 4) takes even and index 4 (page
    // 5) takes odd. An empty sided master falls back to first. The name is returned by reference,
    // which is why the fallback above is static.
    if (i <= 0 && !entry.first.IsEmpty()) return entry.first;
    const STRHANDLE& sided = (pageIndex % 2 == 0) ? entry.odd : entry.even;
    return sided.IsEmpty() ? entry.first : sided;
}

void FormatState::BlockFormat(BlockProps& out) const {
    out.SetDefaults();
    if (currentItem != nullptr) currentItem->BlockFormat(out, document);
}

int32_t FormatState::BlockValue(int n) const {
    BlockProps format;
    BlockFormat(format);
    return format.IsSet(n) ? format.Get(n) : 0;
}

int32_t FormatState::CharValue(int n) const {
    CharProps format;
    ItemCharFormat(currentItem, document, format);
    return format.IsSet(n) ? format.Get(n) : 0;
}

CHAROVERIDE* NextStreamItem(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? BuildCharStream(doc, item) : nullptr;
}

// ----- InsertLine

void InsertLine(COL* block, DOC* doc, BLOCK* oldBox, LINE* line, bool replaceRest) {
    // Puts a finished line into the block in place of oldBox's line, or at the end when oldBox is
    // null, no longer live or in another block. A line and its runs are one stretch of siblings,
    // from the line to its last run, so they are linked and removed as a stretch. With replaceRest
    // everything from the old line to the block's end goes. A null line just removes, and a null
    // block drops the line.
    FormatState* s = doc->formatStack;
    if (s) s->linkedLine = line;
    if (block == nullptr) {
        if (line) doc->RemoveBoxes(line, nullptr);
        return;
    }
    BLOCK* before = nullptr;
    BLOCK* after = nullptr;
    if (oldBox != nullptr && BoxIsLive(oldBox) && oldBox->Parent() == block) {
        BLOCK* from = oldBox;
        BLOCK* to = nullptr;
        if (RUN* run = AsRun(oldBox)) {
            from = run->Line() != nullptr ? run->Line() : run;
            to = AsLine(from) ? AsLine(from)->LastRun() : from;
        } else {
            to = oldBox;
        }
        before = from == block->FirstChild() ? nullptr : from->PrevBox();
        if (replaceRest) {
            to = block->LastChild();
            after = nullptr;
        } else {
            after = to == block->LastChild() ? nullptr : to->NextBox();
        }
        doc->RemoveBoxes(from, to);
    } else if (oldBox == nullptr) {
        before = block->LastChild();
    } else {
        before = block->LastChild();
    }
    if (line == nullptr) return;
    RUN* last = line->LastRun();
    if (before != nullptr) {
        LinkChainAfter(line, last, before);
        if (block->LastChild() == before) block->SetLastChild(last);
    } else if (after != nullptr) {
        LinkChainBefore(line, last, after);
        block->SetFirstChild(line);
    } else if (block->FirstChild() == nullptr) {
        block->SetFirstChild(line);
        block->SetLastChild(last);
    } else {
        LinkChainAfter(line, last, block->LastChild());
        block->SetLastChild(last);
    }
    if (s) ++s->linesOnPage;
}

// ----- the item walk

int DOC::AdvanceItem(bool withinLine) {
    // Moves the state to the next item that matters to layout and returns the fill code for it.
    // Within a line, an item that closes its block is reported without moving, so that the line
    // can be finished first. Items that show nothing are passed over in the loop.
    FormatState& s = *formatStack;
    CHAROVERIDE* item = s.currentItem;
    if (withinLine && ClosesBlock(item)) {
        if (item == s.alignEnd) s.flags |= kStateAlignEnded;
        return kFillBlockEnds;
    }
    for (;;) {
        CHAROVERIDE* next =
            TableWalkOrder(this, s.currentItem, NextStreamItem(this, s.currentItem));
        if (next == nullptr) return kFillStreamEnd;
        s.currentItem = next;
        s.cursor.SetItem(this, next);
        s.cursor.offset = 0;
        s.cursor.document = this;
        PageRefreshState refresh{this, next, std::max(0, s.pageIndex)};
        next->RefreshForPage(&refresh);
        if (next->IsElementStart()) ClearMarkOnReach(this, next);
        if (IsLaterFlowStart(this, next)) {
            // The next page sequence begins: the step starts it on a new page. Its end
            // closes its last line as the first flow's end does.
            if (CHAROVERIDE* end = next->EndItem()) end->SetFlags(kItemBlockLevel);
            s.flags |= kStateFirstLine;
            s.element = next;
            return kFillBlockStarts;
        }
        if (next->IsElementStart() && next->TestFlags(kItemBlockLevel)) {
            s.flags |= kStateFirstLine;
            auto* element = static_cast<CHELEMENT*>(next);
            if (element->TestFlags(kItemTableCell | kItemTableRow))
                AssignTableGrid(element, s.tableCursor.spans);
            BlockProps format;
            format.SetDefaults();
            element->BlockFormat(format, this);
            if (format.IsSet(kBlockDisplayAlign) && format.Get(kBlockDisplayAlign) != 0) {
                // Remembered so that the end of this very element is recognised later: within a
                // line, reaching alignEnd sets kStateAlignEnded.
                s.alignEnd = element->EndItem();
                s.flags |= kStateAlignOpen;
            }
            s.element = next;
            return kFillBlockStarts;
        }
        s.flags &= ~kStateFirstLine;
        if (next->TestFlags(kItemLeader | kItemImage | kItemBarcode) || next->IsElementBoundary() ||
            next->DisplayLength(this) > 0)
            return kFillNextItem;
        // The item shows nothing, so it takes the run before it as its box and the walk goes on.
        next->SetBox(this, s.lastRun);
    }
}

// ----- pages

void DOC::NewPage(DOCPAGE* afterPage) {
    FormatState& s = *formatStack;
    // Inside a block container no page is made. The page index then stays as it was, which is how
    // FormatStep sees that the next line must be forced to fit.
    if (IsBlockContainer(s.container)) return;
    s.pageIndex += 1;
    const PAGESEQENTRY* table = SequenceEntries(this, s.sequence);
    if (table == nullptr) table = pageSequence;
    if (afterPage != nullptr && s.entryIndex + 1 < kPageSequenceEntries &&
        s.pageIndex > s.entryStart) {
        // The entry is chosen before the page is built, because MasterName reads it. With a count
        // of 3 and entryStart 0, the indexes 0, 1 and 2 use the entry; at index 3 the next entry
        // takes over with entryStart 3. An entry with no master after it, or with a count below 1,
        // goes on for all further pages.
        const PAGESEQENTRY& entry = table[s.entryIndex];
        const bool nextHasMaster = !table[s.entryIndex + 1].first.IsEmpty();
        if (entry.count > 1 && nextHasMaster) {
            // The pages made from this entry so far (kept by the state, so that making a
            // page never walks the pages before it).
            const int32_t count = s.pageIndex - s.entryStart;
            if (count >= entry.count) {
                ++s.entryIndex;
                s.entryStart = s.pageIndex;
            }
        } else if (entry.count == 1 && nextHasMaster) {
            ++s.entryIndex;
            s.entryStart = s.pageIndex;
        }
    }
    if (afterPage == nullptr) {
        while (blockChain != nullptr)
            static_cast<BLOCK*>(blockChain)->Remove(this);
    }
    auto* page = new (PoolAlloc(sizeof(DOCPAGE), &secondPool))
        DOCPAGE(this, s.MasterName(), int16_t(s.entryIndex));
    page->entryStart = s.entryStart;
    page->sequence = int16_t(std::clamp<int32_t>(s.sequence, 0, INT16_MAX));
    if (afterPage != nullptr) {
        // Pages after the after-page from an earlier run go.
        while (afterPage->NextPage() != nullptr)
            afterPage->NextPage()->Remove(this);
        page->LinkAfter(afterPage);
        // Offsets add up: pages shown 800 high start at 0, 800 and 1600.
        page->viewOffset = afterPage->viewOffset + afterPage->ShownHeight(this);
    } else {
        page->LinkAfter(nullptr);
        blockChain = page;
        page->viewOffset = 0;
    }
    s.container = page;
    s.linesOnPage = 0;
    s.flags &= ~kStateForceFit;
    if (HasView(this) && ViewOf(this)->pageIndex == s.pageIndex) ViewOf(this)->RefreshPageBox();
    // The page's first box continues the flow of the page before; a later page
    // sequence's flow starts its own.
    POOLITEM* item = afterPage != nullptr && afterPage->LastChild() != nullptr &&
                             !IsLaterFlowStart(this, s.currentItem)
                         ? afterPage->LastChild()->GetItem()
                         : static_cast<POOLITEM*>(s.currentItem);
    page->AddChildFor(this, 0, nullptr, item, nullptr);
    if (s.pageIndex + 1 > pageCount) {
        // The count is a WORD, so it stops at 65535 instead of wrapping. It grows here and is
        // brought down at the end of the stream.
        pageCount = WORD(std::min<int32_t>(s.pageIndex + 1, 0xFFFF));
        FireEvent(6, _variant_t(long(pageCount)));
        SyncScrollBars();
    }
    // An element that starts on an even (odd) page and would land on an odd (even) one
    // leaves this page blank and starts on the next.
    if (afterPage != nullptr && WantsOtherParity(s.currentItem, s.pageIndex)) NewPage(page);
}

namespace {

// Starts the flow of a later page sequence on a new page; true when its box was made.
bool StartLaterSequence(DOC* doc, FormatState& s) {
    // The flows before end on their page; the sequence's flow starts on the next one with
    // the sequence's own masters.
    BLOCK* here = s.block != nullptr ? s.block : s.container;
    DOCPAGE* page = here != nullptr ? AsPage(here->OwningPage()) : nullptr;
    if (page == nullptr) return false;
    for (BLOCK* b = s.block; b != nullptr && b->IsCol(); b = b->Parent())
        b->FitToContent(doc);
    s.sequence = SequenceIndexOfFlow(s.currentItem->Node());
    if (SequenceEntries(doc, s.sequence) == nullptr) s.sequence = 0;
    s.entryIndex = 0;
    // NewPage adds one to pageIndex. After page index 4 the state holds pageIndex 4 and entryStart
    // 5, so the new page is index 5. That is not beyond entryStart, and the page takes the
    // sequence's first entry instead of moving to the second.
    s.entryStart = page->PageNumber() + 1;
    s.pageIndex = page->PageNumber();
    // Cleared so that a block found in the state after NewPage is a new one; the result rests on
    // that.
    s.block = nullptr;
    s.line = nullptr;
    s.lastRun = nullptr;
    s.prevLineLastRun = nullptr;
    doc->NewPage(page);
    return s.block != nullptr;
}

} // namespace

bool DOC::StartDocument(int caretRequest, int noPump) {
    FormatState& s = *formatStack;
    CHAROVERIDE* root = FlowRoot(this);
    if (root == nullptr) return false;
    s.currentItem = root;
    s.cursor = CharCursor{root, 0, this};
    s.entryIndex = 0;
    s.entryStart = 0;
    s.sequence = 0;
    // NewPage raises the index before using it, so -1 gives the first page index 0.
    s.pageIndex = -1;
    s.container = s.block = s.line = s.restartBox = nullptr;
    NewPage(nullptr);
    s.restartBox = nullptr;
    s.mode = kFormatDocumentAgain;
    s.caretRequest = caretRequest;
    s.flags &= ~(kStateNoPump | kStateComplete);
    if (noPump) s.flags |= kStateNoPump;
    s.lastRun = nullptr;
    for (DocPosition& end : positions)
        end.placed = 0;
    if (COL* block = AsCol(s.block)) s.y = block->ComputeRects(this);
    s.flags =
        (s.flags & ~kStateFirstLine) | (root->TestFlags(kItemBlockLevel) ? kStateFirstLine : 0);
    s.pageIndex = s.container != nullptr ? s.container->PageNumber() : 0;
    s.prevLineLastRun = nullptr;
    s.restartPage = s.lazyLimit = -1;
    s.freshBlocks = 0;
    if (HasView(this)) ViewOf(this)->SetRefreshFlag();
    s.line = nullptr;
    if (FormatState* running = s.previous;
        running != nullptr && !(running->flags & kStateComplete)) {
        // A whole-document restart inside a running layout: the running one starts over.
        FormatState* link = running->previous;
        // The step flag tells whether the running state's own FormatStep is in progress, so it
        // keeps its value, as does the link, while the rest comes from the new state.
        DWORD keep = running->flags & kStateStepRunning;
        *running = s;
        running->previous = link;
        running->flags = (running->flags & ~(kStatePopped | kStateStepRunning)) | keep;
    }
    return true;
}

// Prepares the state to fill the header or footer box. It needs the first page, whose entry and
// master name it uses, so the flow must be laid out before a region.
bool DOC::StartRegion(POOLITEM* element) {
    FormatState& s = *formatStack;
    auto* root = static_cast<CHAROVERIDE*>(element);
    DOCPAGE* first = FirstPage();
    if (root == nullptr || first == nullptr) return false;
    const bool header = element == HeaderRoot();
    s.currentItem = root;
    s.cursor = CharCursor{root, 0, this};
    s.pageIndex = 0;
    s.entryIndex = first->entryIndex;
    s.entryStart = 0;
    PAGEMASTER* master = FindPageMaster(first->masterName.Text());
    DOCLAYOUT& l = LayoutOf(this);
    HFPAGE*& slot = header ? l.header : l.footer;
    if (slot != nullptr) FreeBox(slot);
    slot = new (PoolAlloc(sizeof(HFPAGE), &secondPool)) HFPAGE(this, root, *master, header);
    s.block = slot;
    s.container = first;
    s.y = slot->ComputeRects(this);
    s.restartBox = nullptr;
    s.mode = kFormatRegion;
    s.caretRequest = 0;
    s.flags |= kStateNoPump | kStateFirstLine;
    s.flags &= ~kStateComplete;
    s.lastRun = nullptr;
    s.prevLineLastRun = nullptr;
    s.line = nullptr;
    s.linesOnPage = 1; // a region never starts a page
    return true;
}

// Prepares the state to lay out again from the run's line. False means either that there is
// nothing to start from or that a running layout covers the work: it gets to the line by itself or
// has been moved back to it.
bool DOC::RestartFromBox(RUN* run, int mode, int caretRequest, int noPump) {
    FormatState& s = *formatStack;
    if (!BoxIsLive(run)) return false;
    LINE* line = run->Line();
    // An edit may shorten the line's first word so that it now fits on the line before, so layout
    // starts one line earlier. A line that starts with a linefeed cannot give words back and is
    // taken as it is.
    if (line != nullptr && !line->TestFlags(kBoxStartsWithLinefeed)) {
        BLOCK* before =
            mode == kFormatRestartEdit ? static_cast<BLOCK*>(PrevLineOf(line)) : line->PrevInFlow();
        // Lines of different blocks never share words: the step back stays in the block.
        RUN* prevRun = AsRun(before);
        if (prevRun != nullptr && prevRun->Line() != nullptr &&
            prevRun->Line()->Parent() == line->Parent())
            line = prevRun->Line();
    }
    if (line == nullptr) return false;
    CharCursor at{line->GetItem(), line->start, this};
    FormatState* running = s.previous;
    if (running != nullptr && !(running->flags & kStateComplete)) {
        s.flags = noPump ? (s.flags | kStateNoPump) : (s.flags & ~kStateNoPump);
        const auto* atItem = static_cast<CHAROVERIDE*>(at.Item());
        const auto* runItem = static_cast<CHAROVERIDE*>(running->cursor.Item());
        // With the running cursor at offset 40 of the same item, a line starting at 55 is still
        // ahead and needs nothing; one starting at 40 or 20 makes the layout go back.
        const bool after =
            runItem != nullptr && (ItemPrecedes(runItem, atItem) ||
                                   (runItem == atItem && running->cursor.offset < at.offset));
        if (after) return false; // the running layout reaches the line by itself
        // The running layout moves back to the line.
        FormatState* target = running;
        // Popped before the move, so that the running state is on top of the stack again and
        // LayoutFormat can step that one.
        s.Pop();
        target->cursor = at;
        target->currentItem = static_cast<CHAROVERIDE*>(at.Item());
        // The larger of the two values is kept, so the merge does not lower what the running
        // layout was asked for.
        target->mode = std::max(target->mode, mode);
        target->caretRequest = std::max(target->caretRequest, caretRequest);
        target->restartBox = line;
        target->block = line->Parent();
        target->container = target->block != nullptr ? target->block->Parent() : nullptr;
        target->y = line->top;
        target->pageIndex =
            target->block != nullptr ? target->block->PageNumber() : target->pageIndex;
        if (PAGE* page = target->block != nullptr ? target->block->OwningPage() : nullptr)
            TakeEntryOfPage(*target, page);
        target->flags = (target->flags & ~(kStateFirstLine | kStateComplete)) |
                        (line->TestFlags(kBoxFirstLine) ? kStateFirstLine : 0);
        target->lastRun = AsRun(line->PrevBox());
        target->prevLineLastRun = target->lastRun;
        target->line = nullptr;
        return false;
    }
    s.mode = mode;
    if (noPump) s.flags |= kStateNoPump;
    s.cursor = at;
    if (mode == kFormatRestartEdit) s.stopCursor = at;
    s.caretRequest = caretRequest;
    s.currentItem = static_cast<CHAROVERIDE*>(at.Item());
    s.restartBox = line;
    s.block = line->Parent();
    s.container = s.block != nullptr ? s.block->Parent() : nullptr;
    s.flags &= ~kStateComplete;
    s.lastRun = nullptr;
    s.y = line->top;
    s.flags = (s.flags & ~kStateFirstLine) | (line->TestFlags(kBoxFirstLine) ? kStateFirstLine : 0);
    s.pageIndex = s.block != nullptr ? s.block->PageNumber() : 0;
    if (PAGE* page = s.block != nullptr ? s.block->OwningPage() : nullptr) {
        TakeEntryOfPage(s, page);
        s.linesOnPage = FindEnclosingLine(page) != nullptr ? 1 : 0;
    }
    // Lines and runs are siblings, so the box before a line is the last run of the line above; at
    // the start of a block there is none and the result is null.
    s.lastRun = AsRun(line->PrevBox());
    s.prevLineLastRun = s.lastRun;
    SetUpRestart(this, s, run, line, mode);
    if (HasView(this)) ViewOf(this)->SetRefreshFlag();
    s.line = nullptr;
    return true;
}

// Closes the current block and steps out to its parent. Old boxes behind it in the parent are
// removed. The block itself is left in s.line, which FormatStep passes to AddChildFor when the
// next block starts, and s.block becomes null when the parent is a page or not a column.
void DOC::FinishBlock(FormatState* state) {
    FormatState& s = *state;
    BLOCK* block = s.block;
    if (block == nullptr) return;
    s.y = block->Bottom(this);
    BLOCK* parent = block->Parent();
    if (parent != nullptr && block != parent->LastChild() && block->NextBox() != nullptr)
        RemoveBoxes(block->NextBox(), parent->LastChild());
    s.line = block;
    s.prevLineLastRun = nullptr;
    if (parent == nullptr || parent->IsPage()) {
        s.block = nullptr;
    } else {
        s.block = parent;
        s.container = parent->Parent();
        if (s.block->IsCol() == false) s.block = nullptr;
        s.tableCursor.count = 0;
    }
}

bool DOC::IsNestedFormat() const {
    return formatStack != nullptr && formatStack->previous != nullptr &&
           !(formatStack->flags & kStatePopped);
}

bool DOC::IsTextMode() {
    return H().isTextMode(this);
}

// ----- one step

bool DOC::FormatStep() {
    FormatState& s = *formatStack;
    // A step lays out one line and applies its result. It returns true just for a page break that
    // made a continuation on a new page; LayoutFormat then goes on without testing for a lazy
    // stop. A call made while this state is already in a step returns at once, since the state is
    // in the middle of a change.
    if (s.flags & kStateStepRunning) return false;
    s.flags |= kStateStepRunning;
    BLOCK* next = nullptr;
    // Taken before the line is laid out, because the restart box is removed when the new line
    // replaces it. It becomes the restart box of the next step, so old lines are replaced one by
    // one.
    if (s.restartBox != nullptr)
        next = s.restartBox->IsRun() ? NextLineOrContainer(s.restartBox) : s.restartBox->NextBox();
    int code = LayOutLine();
    for (bool repeat = true; repeat;) {
        repeat = false;
        COL* block = AsCol(s.block);
        LINE* line = AsLine(s.line);
        switch (code) {
        case kFillItemEnd:
            code = AdvanceItem(false);
            repeat = true;
            break;
        case kFillBlockStarts: {
            if (line != nullptr) {
                // When a nested block starts with no text before it, the line is empty and is
                // dropped; s.line then names the last box the parent really holds.
                if (line->IsEmpty()) {
                    RemoveBoxes(line, nullptr);
                    s.line = block != nullptr ? block->LastChild() : nullptr;
                    s.lastRun = nullptr;
                } else {
                    InsertLine(block, this, s.restartBox, line, false);
                    line->LastRun()->Segment()->SetFlags(kBoxBlockLastLine);
                }
            }
            if (IsLaterFlowStart(this, s.currentItem)) {
                if (StartLaterSequence(this, s)) NoteFreshBlock(s);
                next = nullptr;
                break;
            }
            BLOCK* owner = block != nullptr ? static_cast<BLOCK*>(block) : s.container;
            if (owner != nullptr && owner->AddChildFor(this, 3, s.line, s.currentItem, nullptr))
                NoteFreshBlock(s);
            next = nullptr;
            break;
        }
        case kFillCellOverflow: {
            // The rest of a cell that cannot get more room is left out (the cell is
            // marked): layout goes on at the cell's end. Old lines of a restart go too.
            if (s.restartBox != nullptr) InsertLine(block, this, s.restartBox, nullptr, true);
            CHAROVERIDE* end =
                block != nullptr && block->Item() != nullptr ? block->Item()->EndItem() : nullptr;
            if (end != nullptr) {
                s.currentItem = end;
                s.cursor.SetItem(this, end);
                s.cursor.offset = 0;
            }
            s.line = nullptr;
            code = kFillBlockEnds;
            repeat = true;
            break;
        }
        case kFillBlockEnds: {
            if (line != nullptr) {
                const bool onlyLine = block != nullptr && AsRun(s.restartBox) != nullptr &&
                                      s.restartBox == block->FirstChild();
                // An empty line stays when the block would otherwise be without a line, or when it
                // takes the place of the block's first one; elsewhere it is dropped.
                if (!line->IsEmpty() || (block != nullptr && block->IsEmpty()) || onlyLine ||
                    (block != nullptr && block->FirstChild() == nullptr)) {
                    InsertLine(block, this, s.restartBox, line, true);
                    if (block != nullptr) line->LastRun()->Segment()->SetFlags(kBoxBlockLastLine);
                } else {
                    RemoveBoxes(line, nullptr);
                    s.line = block != nullptr ? block->LastChild() : nullptr;
                }
            }
            // A null result of FitToContent counts as an unchanged block. When the restart meets
            // the old layout there, the boxes behind it are kept and the layout ends early.
            const bool unchanged = block != nullptr && block->FitToContent(this) == nullptr;
            if (block != nullptr && RestartMeetsOldLayout(this, s, unchanged)) {
                // The pages after keep their boxes; in continuous display they follow
                // this page's content, whose height the run may have changed.
                DOCPAGE* page = AsPage(block->OwningPage());
                if (page != nullptr && page->RenewFollowingOffsets(this)) {
                    SetStateFlag(0x1000, true); // the scroll range, at the next paint
                    if (HasView(this)) InvalidateRect(ViewOf(this)->hwnd, nullptr, TRUE);
                }
                s.flags |= kStateComplete;
                break;
            }
            FinishBlock(&s);
            next = s.line != nullptr ? s.line->NextBox() : nullptr;
            code = AdvanceItem(false);
            repeat = true;
            break;
        }
        case kFillPageFull: {
            if (s.restartBox != nullptr) InsertLine(block, this, s.restartBox, nullptr, true);
            const int32_t pageBefore = s.pageIndex;
            BLOCK* container = s.container;
            BLOCK* continuation = nullptr;
            if (BoxIsLive(container))
                continuation = container->AddChildFor(
                    this, 2, s.block, s.block != nullptr ? s.block->GetItem() : nullptr, nullptr);
            if (s.pageIndex == pageBefore)
                s.flags |= kStateForceFit; // no new page: keep the next line
            // The old boxes no longer serve as a restart point on the new page. The step ends
            // here, without settling the caret or updating prevLineLastRun.
            if (continuation != nullptr && s.pageIndex != pageBefore) {
                s.restartBox = nullptr;
                s.flags &= ~kStateStepRunning;
                return true;
            }
            break;
        }
        case kFillStreamEnd: {
            if (line != nullptr) InsertLine(block, this, s.restartBox, line, true);
            if (block != nullptr && block->Parent() != nullptr &&
                block != block->Parent()->LastChild() && block->NextBox() != nullptr)
                RemoveBoxes(block->NextBox(), block->Parent()->LastChild());
            BLOCK* here = block != nullptr ? block : s.container;
            DOCPAGE* page = here != nullptr ? AsPage(here->OwningPage()) : nullptr;
            if (page != nullptr && s.mode != kFormatRegion && here->RegionKind() == 0) {
                const WORD before = pageCount;
                // The flow ends on this page, so later pages are left over from an earlier layout.
                // Ending on index 4 after 7 pages sets the count to 5, and a view whose top page
                // was index 6 is moved to index 4. A region skips this, or it would cut the
                // document's pages.
                while (page->NextPage() != nullptr)
                    page->NextPage()->Remove(this);
                pageCount = WORD(std::min<int32_t>(page->PageNumber() + 1, 0xFFFF));
                if (pageCount != before || pageCount == 1) {
                    SyncScrollBars();
                    if (HasView(this) && ViewOf(this)->pageIndex >= pageCount)
                        ViewOf(this)->SetTopPage(pageCount - 1, ViewOf(this)->scrollY);
                }
                if (pageCount != before) FireEvent(6, _variant_t(long(pageCount)));
            }
            for (BLOCK* b = block; b != nullptr && b->IsCol(); b = b->Parent())
                b->FitToContent(this);
            // In continuous display the last page's content is where the document ends.
            if (page != nullptr && DisplayKind() != 1) SetStateFlag(0x1000, true);
            if (s.restartBox != nullptr) next = nullptr;
            if (here != nullptr && here->RegionKind() == 0) ReachedStreamEnd(this, s);
            s.flags |= kStateComplete;
            break;
        }
        case 13:
            if (line != nullptr) RemoveBoxes(line, nullptr);
            s.line = nullptr;
            code = AdvanceItem(false);
            repeat = true;
            break;
        default:
            if (line != nullptr) InsertLine(block, this, s.restartBox, line, false);
            s.flags &= ~kStateForceFit;
            break;
        }
    }
    s.prevLineLastRun = s.lastRun;
    s.restartBox = next;
    s.flags &= ~kStateStepRunning;
    // A nested layout leaves the caret alone, since the outer one has not finished its own work.
    if (!IsNestedFormat()) H().settleCaretAfterFormat(this, s.caretRequest);
    return false;
}

// ----- the pump

int DOC::PumpMessages() {
    // Handles waiting messages between two steps. A result of 1 lets the layout go on, 0 makes
    // LayoutFormat abort. The budget of 20 is lowered before the test, so at most 19 messages are
    // handled per call and a busy queue cannot hold up the layout for good.
    const LIVEHANDLE handle = Handle();
    const DWORD tick = StartTick();
    DOCLAYOUT& l = LayoutOf(this);
    for (int budget = 20;;) {
        if (--budget <= 0) return 1;
        if (GetQueueStatus(0xFF) == 0) return 1;
        if (!FireEvent(11, _variant_t())) return 1;
        MSG msg{};
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return 1;
        // This loop takes messages from the queue itself, so it has to offer them to the host's
        // accelerators before dispatching them.
        if (l.accelerators == nullptr || l.acceleratorWindow == nullptr ||
            !TranslateAcceleratorW(l.acceleratorWindow, l.accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DOC* alive = FromHandle(handle);
        // A message handler may have destroyed the document or given it another start tick; in
        // both cases this layout no longer applies. The test comes before the document's flags are
        // read.
        if (alive == nullptr || alive->StartTick() != tick) return 0;
        if (TestFlags(kDocStopLayout | kDocLayoutDetached)) {
            ClearFlags(kDocStopLayout);
            return 0;
        }
    }
}

// Ends every layout on the stack from outside. The item pointers are cleared so that no state
// refers to an item that may go away. The states stay on the stack, and each one's StateScope
// takes it off when its LayoutFormat returns.
void DOC::AbandonLayout() {
    for (FormatState* s = formatStack; s != nullptr; s = s->previous) {
        s->flags |= kStateAbandoned | kStateComplete;
        s->currentItem = nullptr;
        s->cursor.SetItem(this, nullptr);
        s->stopCursor.SetItem(this, nullptr);
        s->alignEnd = nullptr;
        s->element = nullptr;
    }
    SetFlags(kDocStopLayout);
}

// The flag is set just while a layout is on the stack; otherwise it would linger and stop the next
// one.
void StopLayoutCommand(DOC* doc) {
    if (doc != nullptr && doc->HasFormatState()) doc->SetFlags(kDocStopLayout);
}

// ----- the driver

bool LayoutFormat(DOC* doc, POOLITEM* start, int mode, int caretRequest, int noPump) {
    // A document layout with a null start is the outer call: it calls itself with the marker value
    // 1 for the flow, then lays out header and footer, which need the first page. The marker is
    // turned back into null before start is used as a pointer.
    if ((mode == kFormatDocument || mode == kFormatDocumentAgain)) {
        if (start == nullptr) {
            const LIVEHANDLE handle = doc->Handle();
            const bool result =
                LayoutFormat(doc, reinterpret_cast<POOLITEM*>(1), mode, caretRequest, noPump);
            // Laying out the flow pumps messages, so the document may be gone. The handle is
            // tested before the pointer is used, and again between header and footer.
            if (!DOC::IsAlive(handle)) return false;
            if (doc->HeaderRoot() != nullptr) doc->RelayoutRegion(doc->HeaderRoot(), true);
            if (DOC::IsAlive(handle) && doc->FooterRoot() != nullptr)
                doc->RelayoutRegion(doc->FooterRoot(), false);
            return result;
        }
        start = nullptr;
    }
    if (reinterpret_cast<uintptr_t>(start) == 1) start = nullptr;
    FormatState state;
    const LIVEHANDLE handle = doc->Handle();
    StateScope scope(state, doc);
    try {
        RUN* run = nullptr;
        if (start != nullptr) {
            // A start that is not a run box leaves run null, and the default case below then lays
            // out the whole document.
            auto* box = dynamic_cast<BLOCK*>(static_cast<POOLITEM*>(start));
            run = box != nullptr ? AsRun(box) : nullptr;
        }
        if (HasView(doc)) doc->UpdateView(doc->viewWindow, true, false);
        bool ok = false;
        switch (mode) {
        case kFormatRegion:
            ok = doc->StartRegion(start);
            state.restartBox = nullptr;
            break;
        case kFormatOwnLoop:
            // The result is ignored, because false may mean that the state was merged into the
            // running one, which this call is to step itself.
            doc->RestartFromBox(run, kFormatOwnLoop, caretRequest, 0);
            ok = true;
            break;
        case kFormatDocument:
            ok = doc->StartDocument(caretRequest, noPump);
            state.mode = kFormatDocument;
            break;
        default:
            ok = run != nullptr ? doc->RestartFromBox(run, mode, caretRequest, noPump)
                                : doc->StartDocument(caretRequest, noPump);
            break;
        }
        if (!ok) return false;
        if (state.previous != nullptr && mode != kFormatOwnLoop &&
            !(state.previous->flags & kStateComplete))
            return true; // merged into the running layout
        // A restart that runs its own loop while another layout runs steps the running
        // state (its own was merged into it).
        FormatState& active =
            (state.flags & kStatePopped) && doc->formatStack != nullptr ? *doc->formatStack : state;
        if (active.block == nullptr && active.container == nullptr) return false;
        int32_t reportedPage = -1;
        bool pumped = false;
        while (!(active.flags & kStateComplete)) {
            if (active.pageIndex != reportedPage && !pumped) {
                reportedPage = active.pageIndex;
                doc->FireProgress(DWORD(std::max(0, active.pageIndex)), doc->PageCount());
            }
            const bool pageBreak = doc->FormatStep();
            if (!DOC::IsAlive(handle)) throw LayoutAbort();
            if ((active.flags | state.flags) & kStateAbandoned) throw LayoutAbort();
            if (HasView(doc) && !doc->TestFlags(kDocStopLayout) && active.linkedLine != nullptr)
                H().drawFreshLine(doc, active.linkedLine);
            // The pump runs after every line and every page break, so that a form that
            // makes page after page can still be stopped or closed.
            if ((!doc->IsTextMode() || doc->ActivePos().placed) && !(active.flags & kStateNoPump) &&
                !(active.flags & kStateComplete)) {
                doc->FireProgressDone();
                pumped = true;
                if (doc->PumpMessages() == 0) throw LayoutAbort();
                if ((active.flags | state.flags) & kStateAbandoned) throw LayoutAbort();
            }
            if (pageBreak) continue;
            // The loop is left without kStateComplete being set: the pages laid out so far stand,
            // and this call does not do the rest.
            if (LazyStopReached(doc, active)) break;
        }
        doc->FireProgressDone();
        active.flags &= ~kStateNoPump;
        doc->ClearFlags(kDocStopLayout);
        H().settleCaretAfterFormat(doc, active.caretRequest);
        if (HasView(doc)) doc->UpdateView(doc->viewWindow, true, false);
        return true;
    } catch (const LayoutAbort&) {
        // Layouts further down the stack are marked as well, so each throws at its next check
        // instead of working on after the abort. This state is still pushed here, as the scope
        // lies outside the try block.
        if (DOC::IsAlive(handle))
            for (FormatState* s = doc->formatStack; s != nullptr; s = s->previous)
                s->flags |= kStateAbandoned;
        return false;
    }
}
