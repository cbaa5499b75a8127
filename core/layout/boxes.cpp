/*
 * Builds, places, measures and frees the tree of layout boxes: pages, columns, lines and the runs
 * in them. Layout asks a box's AddChildFor for a place for the next element; the new box comes
 * from DOC::CreateBoxFor, is linked behind its sibling, placed by PlaceInParent, given its content
 * rectangle by ComputeRects, and becomes the current block of the formatting state. When the room
 * runs out, the request climbs through the parents to the page, which starts a new one, and the
 * continuations are made on the way back down. Boxes live in a pool, so ForgetBox must run before
 * each PoolFree to clear the pointers kept outside the tree.
 */
#include "core/layout/boxes.h"

#include "core/document/domread.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/pagemaster.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/lists.h"
#include "core/layout/pagination.h"
#include "core/layout/tables.h"

#include <algorithm>

namespace {

// The element code of an fo:block-container.
constexpr int kCodeBlockContainer = 36;

// Every pointer of the document's formatting states that names the box is cleared, and
// the selection ends forget it: nothing outside the tree keeps a freed box.
void ForgetBox(DOC* doc, BLOCK* box) {
    if (doc == nullptr) return;
    // The whole stack is walked, not just its top, because an outer state can name the same box.
    for (FormatState* s = doc->formatStack; s != nullptr; s = s->previous) {
        if (s->container == box) s->container = nullptr;
        if (s->block == box) s->block = nullptr;
        if (s->line == box) s->line = nullptr;
        if (s->lastRun == box) s->lastRun = nullptr;
        if (s->restartBox == box) s->restartBox = nullptr;
        if (s->prevLineLastRun == box) s->prevLineLastRun = nullptr;
        if (s->linkedLine == box) s->linkedLine = nullptr;
    }
    // The item that names the run as its first one, and the empty items beside it that
    // lead to it, forget it: no item keeps a freed box (or the box that reused its
    // memory). The item is found by its identity, never read when it is gone.
    if (RUN* run = AsRun(box); run != nullptr && run->shownIdentity != 0)
        if (CHAROVERIDE* item = ItemFromIdentity(doc, run->shownIdentity)) {
            // Items that share a box stand next to each other, so both walks stop at the first
            // item that names another one.
            for (CHAROVERIDE* at = item; at != nullptr && at->Box() == box; at = at->Prev())
                at->ClearBox();
            for (CHAROVERIDE* at = item->Next(); at != nullptr && at->Box() == box; at = at->Next())
                at->ClearBox();
        }
    // Just a registered box can have a handle, so the flag is tested before the registry is asked.
    // An end that loses its run also counts as no longer placed.
    for (DocPosition& end : doc->positions)
        if (!end.hitRun.IsNull() && (box->flags & kBoxRegistered) &&
            end.hitRun == LiveBoxes().HandleOf(box)) {
            end.hitRun = LIVEHANDLE();
            end.placed = 0;
        }
    if (doc->layout) {
        if (doc->layout->header == box) doc->layout->header = nullptr;
        if (doc->layout->footer == box) doc->layout->footer = nullptr;
    }
}

// Frees the children of a page or region (which own no layout of their own).
void FreeChildren(DOC* doc, BLOCK* box) {
    BLOCK* child = box->FirstChild();
    BLOCK* end = box->LastChild();
    // The list is detached before anything is freed, so nobody can reach a half-freed child
    // through the box.
    box->SetFirstChild(nullptr);
    box->SetLastChild(nullptr);
    while (child != nullptr) {
        // The successor is read while the child still exists. The recorded last child ends the
        // walk, not a null link.
        BLOCK* following = child == end ? nullptr : child->NextBox();
        child->SetParent(nullptr);
        if (child->IsCol())
            doc->FreeBox(child);
        else {
            ForgetBox(doc, child);
            PoolFree(&doc->secondPool, child);
        }
        child = following;
    }
}

} // namespace

// One registry serves all documents of the process; it is made at its first use.
LiveRegistry& LiveBoxes() {
    static LiveRegistry registry;
    return registry;
}

// This reads the box itself, so the memory must still be there. To remember a box beyond its life,
// keep a handle and use BoxFromHandle.
bool BoxIsLive(const BLOCK* box) {
    return box != nullptr && box->IsValid();
}

// Boxes are registered on demand. The flag tells the destructor and ForgetBox that a handle may
// exist; a null box gives the empty handle.
LIVEHANDLE BoxHandle(BLOCK* box) {
    if (box == nullptr) return LIVEHANDLE();
    box->SetFlags(kBoxRegistered);
    return LiveBoxes().Register(box);
}

// A box must pass two tests: the registry still knows the handle, and the box calls itself valid.
// A run that was unlinked from its parent fails the second.
BLOCK* BoxFromHandle(LIVEHANDLE handle) {
    auto* box = static_cast<BLOCK*>(LiveBoxes().Find(handle));
    return box != nullptr && box->IsValid() ? box : nullptr;
}

bool BoxIsValid(LIVEHANDLE handle) {
    return BoxFromHandle(handle) != nullptr;
}

// ----- BLOCK

BLOCK::BLOCK(BoxClass cls, BLOCK* parent, POOLITEM* item)
    : parent_(parent), item_(item), kind_(cls) {
    // The constructor records the parent but does not link the box into its child list; the caller
    // does that. The item pool comes from the parent, and a box without one has no identity until
    // KeepItemIdentity is called.
    if (parent != nullptr) KeepItemIdentity(parent->itemPool_);
}

// The item's identity is kept beside its pointer; without a pool it is 0.
void BLOCK::KeepItemIdentity(SIZEPOOL* itemPool) {
    itemPool_ = itemPool;
    itemId_ = itemPool != nullptr ? itemPool->identities.IdentityOf(item_) : 0;
}

// Taking the box out of the registry makes its old handles find nothing, even when the pool reuses
// the memory.
BLOCK::~BLOCK() {
    if (flags & kBoxRegistered) LiveBoxes().Unregister(static_cast<const void*>(this));
}

bool BLOCK::IsValid() const {
    return LLITEM::IsAlive();
}

// Page numbers count from 0 here; -1 means that the box stands on no page.
int32_t BLOCK::PageNumber() {
    PAGE* page = OwningPage();
    return page != nullptr ? page->PageNumber() : -1;
}

// A box without children is empty, and so is one that holds nothing but empty boxes, at any depth.
bool BLOCK::IsEmpty() {
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        if (!child->IsEmpty()) return false;
        if (child == last_) break;
    }
    return true;
}

PAGE* BLOCK::OwningPage() {
    return parent_ != nullptr ? parent_->OwningPage() : nullptr;
}

int32_t BLOCK::Bottom(DOC*) {
    return 0;
}

// The rectangle is left untouched, so callers set it to zero first, as NaturalHeight does.
void BLOCK::ContentRect(DOC*, RECT&) {}

BLOCK* BLOCK::AddChildFor(DOC*, int, BLOCK*, POOLITEM*, bool*) {
    return nullptr;
}

// The height between the outer and the content rectangle plus the heights of the children. With an
// outer height of 1000, a content height of 900 and two lines of 240 the result is 100 + 480 =
// 580.
int32_t BLOCK::NaturalHeight(DOC* doc) {
    RECT outer{}, content{};
    OuterRect(outer);
    ContentRect(doc, content);
    int32_t height = (outer.bottom - outer.top) - (content.bottom - content.top);
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        // Runs inside a line are siblings of that line and share its height, so counting them
        // would add the same line several times.
        if (!child->IsRun() || child->IsLine()) {
            RECT r{};
            child->OuterRect(r);
            height += r.bottom - r.top;
        }
        if (child == last_) break;
    }
    return height;
}

BLOCK* BLOCK::Draw(DOC*, PAINTCTX*, const RECT*) {
    return NextBox();
}

// At the end of a parent this goes on with the first child of the parent's own successor, so it
// crosses columns and pages at the same depth. It gives null when that successor has no children.
BLOCK* BLOCK::NextInFlow() const {
    if (next != nullptr) return NextBox();
    BLOCK* up = parent_ != nullptr ? parent_->NextInFlow() : nullptr;
    return up != nullptr ? up->FirstChild() : nullptr;
}

// The mirror of NextInFlow: before the first child comes the last child of the parent's
// predecessor.
BLOCK* BLOCK::PrevInFlow() const {
    if (prev != nullptr) return PrevBox();
    BLOCK* up = parent_ != nullptr ? parent_->PrevInFlow() : nullptr;
    return up != nullptr ? up->LastChild() : nullptr;
}

// Gives 1 inside a header, 2 inside a footer and 0 in the body. The region box itself counts as
// inside.
int BLOCK::RegionKind() const {
    for (const BLOCK* box = parent_; box != nullptr; box = box->Parent())
        if (box->Kind() == BoxClass::HfPage)
            return static_cast<const HFPAGE*>(box)->isHeader ? 1 : 2;
    if (kind_ == BoxClass::HfPage) return static_cast<const HFPAGE*>(this)->isHeader ? 1 : 2;
    return 0;
}

bool BLOCK::CanBreak() {
    // Header and footer regions and positioned containers are fixed, and AddChildFor hands the
    // flag down, so nothing inside them moves to another page.
    if (flags & kBoxFixed) return false;
    // A box with a sibling before it, or with content of its own, can always be broken.
    if (parent_ == nullptr || parent_->FirstChild() != this || !IsEmpty()) return true;
    // An empty first box moves on with its parent: only what stands at the very top of
    // its page cannot go to the next one (a row or list item at the foot of a page moves
    // whole even when its first cell or label is still empty).
    return !parent_->IsPage() && parent_->CanBreak();
}

void BLOCK::ItemBlockFormat(BlockProps& out, DOC* doc) const {
    // The defaults go in first, so a missing or dead item still leaves a usable format.
    out.SetDefaults();
    CHAROVERIDE* item = Item();
    if (item != nullptr && item->IsValid()) item->BlockFormat(out, doc);
}

void BLOCK::ItemCharFormat(CharProps& out, DOC* doc) const {
    ::ItemCharFormat(Item(), doc, out);
}

DWORD BLOCK::ItemLanguage() const {
    CHAROVERIDE* item = Item();
    return item != nullptr ? item->Language() : 1024;
}

IXMLDOMNodePtr BLOCK::ItemNode() const {
    CHAROVERIDE* item = Item();
    return item != nullptr ? item->Node() : IXMLDOMNodePtr();
}

// Gives the node of the element that owns the item, where ItemNode gives the node of the item
// itself.
IXMLDOMNodePtr BLOCK::BoxOwnerNode() const {
    CHAROVERIDE* item = Item();
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    return owner != nullptr ? owner->Node() : IXMLDOMNodePtr();
}

void BLOCK::Remove(DOC* doc) {
    // The children go first, while this box still has its place in the tree.
    if (COL* col = AsCol(this)) col->RemoveChildren(doc);
    if (parent_ != nullptr) {
        // The order matters: for an only child the first pointer becomes null here, and the test
        // for the last pointer relies on that to clear it too.
        if (parent_->first_ == this)
            parent_->first_ = (parent_->last_ == this) ? nullptr : NextBox();
        if (parent_->last_ == this)
            parent_->last_ = (parent_->first_ == nullptr) ? nullptr : PrevBox();
    } else if (doc != nullptr && doc->blockChain == this) {
        // A box without a parent at the head of the chain is the first page, so the chain now
        // starts with the one after it.
        doc->blockChain = next;
    }
    if (IsPage())
        doc->FreeBoxTree(this);
    else if (IsCol())
        doc->FreeBox(this);
    else {
        ForgetBox(doc, this);
        PoolFree(&doc->secondPool, this);
    }
}

// ----- free helpers

void ItemCharFormat(CHAROVERIDE* item, DOC* doc, CharProps& out) {
    out.SetDefaults();
    if (item == nullptr) return;
    // The start and end items of an element take the format of that element; other items answer
    // for themselves.
    CHELEMENT* element = item->IsElementBoundary() ? item->OwnerElement() : nullptr;
    if (element != nullptr)
        element->GetCharFormat(out, doc);
    else
        item->CharFormat(out, doc);
}

// The search goes down, not up: it takes the box itself or the first line along its first
// children, and gives up where a first child is neither a line nor a column. Lines in later
// branches are not found.
LINE* FindEnclosingLine(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr;) {
        if (at->IsLine()) return static_cast<LINE*>(at);
        BLOCK* first = at->FirstChild();
        if (first == nullptr) return nullptr;
        if (first->IsLine()) return static_cast<LINE*>(first);
        if (!first->IsCol()) return nullptr;
        at = first;
    }
    return nullptr;
}

// Goes down along the last children and returns the first run it meets, so for a column of text
// this is the last run of its last line.
RUN* FindEnclosingRun(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr; at = at->LastChild())
        if (RUN* run = AsRun(at)) return run;
    return nullptr;
}

COL* LastChildAsCOL(BLOCK* box) {
    return box != nullptr ? AsCol(box->LastChild()) : nullptr;
}

// Climbs from the box to its page; one non-empty box before it at any level is enough for false.
// Empty boxes above it do not count.
bool IsFirstContentOfPage(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr && at->Parent() != nullptr; at = at->Parent()) {
        BLOCK* parent = at->Parent();
        // The cells before a cell stand beside it, not above it.
        if (parent->Kind() == BoxClass::Row && at->Kind() == BoxClass::Cell) continue;
        for (BLOCK* before = at; before != parent->FirstChild();) {
            before = before->PrevBox();
            if (before == nullptr) break;
            if (!before->IsEmpty()) return false;
        }
        if (parent->IsPage()) break;
    }
    return true;
}

bool IsBlockContainer(BLOCK* box) {
    CHAROVERIDE* item = box != nullptr ? box->Item() : nullptr;
    if (item == nullptr || !item->IsElementStart()) return false;
    auto* element = static_cast<CHELEMENT*>(item);
    if (element->Kind() != kCodeBlockContainer) return false;
    // A container placed by its own position (a frame: absolute, or with left or top);
    // one without a position stands in the flow like a block, so that what follows it is
    // not drawn over.
    IXMLDOMNodePtr node = element->Node();
    for (const WCHAR* name : {u"position", u"absolute-position"}) {
        const std::u16string value = AttributeText(node, name);
        if (value == u"absolute" || value == u"fixed") return true;
    }
    // A container without such a position still counts as placed when it has one of these two
    // attributes.
    bool left = false, top = false;
    AttributeText(node, u"left", &left);
    AttributeText(node, u"top", &top);
    return left || top;
}

// The element's space before is XSL-FO's space-before (not margin-top, which the same
// paragraph value holds), and is not kept at the top of a page.
static bool HasConditionalSpaceBefore(POOLITEM* item) {
    auto* element = static_cast<CHAROVERIDE*>(item);
    if (element == nullptr || !element->IsElementStart()) return false;
    IXMLDOMNodePtr node = element->Node();
    bool spaceBefore = false, marginTop = false;
    for (const auto& [name, value] : NodeAttributes(node)) {
        if (name == u"space-before" || name.rfind(u"space-before.", 0) == 0) {
            // An explicit "retain" settles the matter, whatever the other attributes say.
            if (name == u"space-before.conditionality" && value == u"retain") return false;
            spaceBefore = true;
        }
        // Margin and space share one stored value, so with both present the space cannot be told
        // apart and is kept. A block with space-before='12pt' alone gives true, with
        // margin-top='6pt' added it gives false.
        if (name == u"margin-top") marginTop = true;
    }
    return spaceBefore && !marginTop;
}

// The box before a line's head is the last run of the line above, and each run knows its line.
// Null means that something other than a run, or nothing, stands before it.
LINE* PrevLineOf(RUN* run) {
    RUN* before = run != nullptr ? AsRun(run->PrevBox()) : nullptr;
    return before != nullptr ? before->Line() : nullptr;
}

// Steps over the remaining runs of the same line, which are siblings of the line's head.
BLOCK* NextLineOrContainer(BLOCK* box) {
    for (BLOCK* at = box != nullptr ? box->NextBox() : nullptr; at != nullptr; at = at->NextBox())
        if (at->IsLine() || at->IsCol()) return at;
    return nullptr;
}

// ----- COL

COL::COL(BLOCK* parent, DOC* doc, POOLITEM* item, BoxClass cls)
    : BLOCK(cls, parent, item), docData(doc) {
    // Taken from the document and not from the parent, so a column without a parent has its item's
    // identity too.
    KeepItemIdentity(doc != nullptr ? &doc->itemPool : nullptr);
}

// The margins are stored as left, right, top, bottom, but a RECT goes left, top, right, bottom;
// hence the offsets 0, 2, 1, 3.
void COL::Insets(DOC* doc, RECT& out) {
    BlockProps format;
    ItemBlockFormat(format, doc);
    out = {format.Get(kBlockMarginLeft), format.Get(kBlockMarginLeft + 2),
           format.Get(kBlockMarginLeft + 1), format.Get(kBlockMarginLeft + 3)};
}

// The content rectangle relative to the box's own corner: margins, then drawn borders, then
// padding are taken off. For 1000 x 500 with side margins of 100, drawn borders of 20 and padding
// of 40 all round, the result is 160, 60, 840, 440. Borders and padding are stored left, top,
// right, bottom, unlike the margins.
RECT COL::BoxGeometry(int32_t w, int32_t h, const BlockProps& f) {
    auto value = [&](int n) { return f.IsSet(n) ? int32_t(f.Get(n)) : 0; };
    // Lengths that would turn a box inside out count as 0.
    auto length = [&](int n) { return std::max<int32_t>(0, value(n)); };
    RECT border{length(kBlockMarginLeft), length(kBlockMarginLeft + 2),
                w - length(kBlockMarginLeft + 1), h - length(kBlockMarginLeft + 3)};
    RECT inner = border;
    // A side is drawn when its width is not 0 and its style is above "hidden".
    auto drawn = [&](int side) {
        return value(kBlockBorderWidthLeft + side) > 0 && value(kBlockBorderStyleLeft + side) > 1;
    };
    // Sides: 0 left, 1 top, 2 right, 3 bottom.
    if (drawn(0)) inner.left += value(kBlockBorderWidthLeft);
    if (drawn(1)) inner.top += value(kBlockBorderWidthLeft + 1);
    if (drawn(2)) inner.right -= value(kBlockBorderWidthLeft + 2);
    if (drawn(3)) inner.bottom -= value(kBlockBorderWidthLeft + 3);
    return RECT{inner.left + length(kBlockPaddingLeft), inner.top + length(kBlockPaddingLeft + 1),
                inner.right - length(kBlockPaddingLeft + 2),
                inner.bottom - length(kBlockPaddingLeft + 3)};
}

// Must follow PlaceInParent, which sets the outer rectangle. The returned content top is where
// layout starts filling the box.
int32_t COL::ComputeRects(DOC* doc) {
    BlockProps format;
    ItemBlockFormat(format, doc);
    format.Put(kBlockBackground, 0);
    const RECT rel = BoxGeometry(outer.right - outer.left, Height(), format);
    if (IsBlockContainer(this)) {
        // The rectangle it was given is its content; the outer one grows around it.
        const int32_t givenW = outer.right - outer.left, givenH = outer.bottom - outer.top;
        content = outer;
        outer.left -= rel.left;
        outer.top -= rel.top;
        // Width and height were taken before the left and top edges moved. With a given width of
        // 1000 and a relative right edge of 940, the right side grows by 60.
        outer.right += givenW - rel.right;
        outer.bottom += givenH - rel.bottom;
    } else {
        content = RECT{outer.left + rel.left, outer.top + rel.top, outer.left + rel.right,
                       outer.top + rel.bottom};
    }
    return content.top;
}

// The lowest place the content may reach: the parent's limit less this box's bottom margin, border
// and padding. With a page limit of 15000 and 100 and 60 for two nested columns the inner one gets
// 14840. A header or footer keeps to its own rectangle.
int32_t COL::AvailableBottom(DOC* doc) {
    if (kind_ == BoxClass::HfPage) return content.bottom;
    if (COL* parent = AsCol(parent_))
        return parent->AvailableBottom(doc) - (outer.bottom - content.bottom);
    RECT page{};
    if (parent_ != nullptr) parent_->ContentRect(doc, page);
    return page.bottom;
}

// Moves the bottom edge and tells whether the caller should take the box as changed. A stale
// current block stops it before any measuring.
bool COL::SetContentBottom(DOC* doc, int32_t bottom) {
    FormatState* state = doc->formatStack;
    if (state != nullptr && state->block != nullptr && !BoxIsLive(state->block)) return false;
    const int32_t limit = AvailableBottom(doc);
    if (bottom > limit) {
        PAGE* page =
            state != nullptr && state->block != nullptr ? state->block->OwningPage() : nullptr;
        // The limit holds once the page has a line, or when no layout is running. On a page that
        // is still empty the box may reach past it. The cut case reports true even when the bottom
        // already stood at the limit.
        if (state == nullptr || state->block == nullptr || (page != nullptr && !page->IsEmpty())) {
            outer.bottom += limit - content.bottom;
            content.bottom = limit;
            return true;
        }
    }
    CHAROVERIDE* item = Item();
    // A fixed height is not changed by content, but the page limit above applies to it as well.
    if (item != nullptr && item->TestFlags(kItemFixedHeight)) return false;
    const bool changed = content.bottom != bottom;
    // Both rectangles move by the same amount, so the margin, border and padding below the content
    // keep their size.
    outer.bottom += bottom - content.bottom;
    content.bottom = bottom;
    return changed;
}

// Brings the bottom to that of the last child in the flow, and returns this child if the box
// changed, else null.
BLOCK* COL::FitToContent(DOC* doc) {
    CHAROVERIDE* item = Item();
    if (last_ == nullptr || (item != nullptr && item->TestFlags(kItemFixedHeight))) return nullptr;
    BLOCK* child = last_;
    // Positioned containers stand outside the flow, so they do not stretch the column.
    while (child != nullptr && IsBlockContainer(child))
        child = child == first_ ? nullptr : child->PrevBox();
    if (child == nullptr) return nullptr;
    return SetContentBottom(doc, child->Bottom(doc)) ? child : nullptr;
}

// Shifts the column with all its descendants, so no new layout is needed for a move within the
// page.
bool COL::MoveVertically(int32_t dy) {
    outer.top += dy;
    outer.bottom += dy;
    content.top += dy;
    content.bottom += dy;
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        child->MoveVertically(dy);
        if (child == last_) break;
    }
    return false;
}

// Sets the outer rectangle alone; ComputeRects must follow. A top of 0 means the start of the
// parent's content.
void COL::PlaceInParent(DOC* doc, int32_t top) {
    if (parent_ != nullptr) parent_->ContentRect(doc, outer);
    if (IsBlockContainer(this)) {
        CharProps chars;
        BlockProps block;
        ::ItemCharFormat(Item(), doc, chars);
        ItemBlockFormat(block, doc);
        // The offsets are stored in the order of the margins, so the top one stands two places
        // after the left one.
        outer.left += block.Get(kBlockOffsetLeft);
        outer.top += block.Get(kBlockOffsetLeft + 2);
        // Without a width of its own it takes the width of the area that contains it.
        const int32_t width = chars.IsSet(kCharContentWidth) ? chars.Get(kCharContentWidth) : 0;
        if (width > 0)
            outer.right = outer.left + width;
        else if (parent_ == nullptr)
            outer.right = outer.left;
        outer.bottom = outer.top + std::max<int32_t>(0, chars.Get(kCharContentHeight));
        // From now on CanBreak refuses this box, and boxes added inside it inherit the flag.
        SetFlags(kBoxFixed);
        return;
    }
    // A new column first reaches as far down as it may; FitToContent cuts it back once its content
    // is known.
    if (COL* parent = AsCol(parent_)) outer.bottom = parent->AvailableBottom(doc);
    // An explicit height is measured from the box's own top (a box placed below a sibling
    // keeps its height).
    if (top != 0) outer.top = top;
    // The space before a box that starts its page's region is discarded (XSL-FO's spaces
    // are conditional by default, margins are not): its border starts at the region's top.
    if (PAGE* page = OwningPage()) {
        RECT area{};
        page->ContentRect(doc, area);
        if (outer.top <= area.top && HasConditionalSpaceBefore(Item())) {
            BlockProps block;
            ItemBlockFormat(block, doc);
            // The box moves up by its space, which BoxGeometry later adds again. With a region top
            // of 1000 and a space of 240 the box starts at 760 and its border at 1000.
            outer.top -= std::max<int32_t>(0, block.Get(kBlockMarginLeft + 2));
        }
    }
    CHAROVERIDE* item = Item();
    if (item != nullptr && item->TestFlags(kItemFixedHeight)) {
        BlockProps block;
        ItemBlockFormat(block, doc);
        if (block.Get(kBlockOverflow) == 0) {
            CharProps chars;
            ::ItemCharFormat(item, doc, chars);
            // The smaller value wins: from a top of 1000 a height of 3000 would end at 4000, but
            // with an available bottom of 3500 the box ends there.
            outer.bottom = std::min<int32_t>(
                outer.bottom, outer.top + std::max<int32_t>(0, chars.Get(kCharContentHeight)));
        }
    }
    // A box never turns upside down.
    if (outer.bottom < outer.top) outer.bottom = outer.top;
}

// Tests the column before its children and stops at the first hit. The test is a plain function
// pointer, so what it needs must come in through arg.
bool COL::AnyInSubtree(bool (*test)(BLOCK* box, const BLOCK* arg), const BLOCK* arg) {
    if (test(this, arg)) return true;
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        COL* col = AsCol(child);
        if (col != nullptr ? col->AnyInSubtree(test, arg) : test(child, arg)) return true;
        if (child == last_) break;
    }
    return false;
}

// The column counts as containing itself.
bool COL::ContainsBox(const BLOCK* box) {
    return AnyInSubtree([](BLOCK* at, const BLOCK* wanted) { return at->IsSame(wanted); }, box);
}

void COL::RemoveChildren(DOC* doc) {
    BLOCK* child = first_;
    BLOCK* end = last_;
    // Cleared first, so that nothing finds the children through this column while they are being
    // freed.
    first_ = last_ = nullptr;
    while (child != nullptr) {
        BLOCK* following = child == end ? nullptr : child->NextBox();
        child->SetParent(nullptr);
        if (child->IsPage())
            doc->FreeBoxTree(child);
        else if (child->IsCol())
            doc->FreeBox(child);
        else {
            ForgetBox(doc, child);
            PoolFree(&doc->secondPool, child);
        }
        child = following;
    }
}

// Returns the box in which layout goes on. Reason 2 asks for a continuation on the next page;
// otherwise a box for the element is added behind the given one. Continued is set when the
// returned box is already the final one and the caller must not add another level.
BLOCK* COL::AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element, bool* continued) {
    FormatState* state = doc->formatStack;
    // The runs of a line are siblings that follow it, so a new box must go behind the last of them
    // and not into the middle of the line.
    if (LINE* line = AsLine(after)) after = line->LastRun();
    auto* elementItem = static_cast<CHAROVERIDE*>(element);
    const bool breaksBefore = elementItem != nullptr && elementItem->TestFlags(kItemPageBreak);
    // An element that asks for a page break takes the same path, unless it is the first in this
    // column; without that test it would break again on each new page.
    if (reason == 2 || (breaksBefore && first_ != nullptr)) {
        POOLITEM* restart = after != nullptr ? after->GetItem() : nullptr;
        // An empty box at the end is not left behind on this page. Its item was read above, before
        // the box is freed, and the state steps back to the sibling before it.
        if (COL* emptyBox = AsCol(after); emptyBox != nullptr && emptyBox->IsEmpty()) {
            if (state != nullptr && state->block == emptyBox)
                state->block = (emptyBox != first_) ? AsCol(emptyBox->PrevBox()) : nullptr;
            emptyBox->Remove(doc);
        } else if (after != nullptr && after != last_) {
            BLOCK* first = after->NextBox();
            // Boxes behind the given one are laid out anew on the next page, so layout restarts at
            // the item of the first one removed.
            restart = first->GetItem();
            doc->RemoveBoxes(first, last_);
        }
        // The part that stays shrinks to its remaining content before the next part is made.
        FitToContent(doc);
        bool parentContinued = false;
        BLOCK* continuation = parent_ != nullptr
                                  ? parent_->AddChildFor(doc, 2, this, nullptr, &parentContinued)
                                  : nullptr;
        // The parent has made its own continuation, and this level now adds its box inside it. For
        // a block in a section, the page gives a new page, the section goes on there, and the
        // block goes on inside the new section.
        if (continuation != nullptr && !parentContinued) {
            POOLITEM* what = (element != nullptr && breaksBefore) ? element : restart;
            return continuation->AddChildFor(doc, 1, nullptr, what, nullptr);
        }
        // The parent's box is already the right one, so it is handed on unchanged together with
        // the mark.
        if (continuation != nullptr) {
            if (continued) *continued = true;
            return continuation;
        }
        // No parent could continue, so layout stays in this column.
        return this;
    }
    // Without a box to stand behind, the column is filled from the start and its old children go.
    if (after == nullptr && first_ != nullptr) RemoveChildren(doc);
    COL* box = static_cast<COL*>(doc->CreateBoxFor(this, element));
    if (box == nullptr) return nullptr;
    // What stands in a header, footer or positioned container must not break across pages, at any
    // depth.
    if (flags & kBoxFixed) box->SetFlags(kBoxFixed);
    if (first_ != nullptr && after != nullptr) {
        box->LinkAfter(after);
        // The last pointer moves on just when the box went to the end; otherwise it was inserted
        // between siblings.
        if (after == last_) last_ = box;
        box->PlaceInParent(doc, after->Bottom(doc));
    } else {
        box->LinkAfter(nullptr);
        first_ = last_ = box;
        box->PlaceInParent(doc, 0);
    }
    if (state != nullptr) {
        // The state moves into the new box. The line and the restart box belonged to the previous
        // block and would mislead the next step.
        state->block = box;
        state->y = box->ComputeRects(doc);
        state->container = this;
        state->line = nullptr;
        state->restartBox = nullptr;
    } else {
        box->ComputeRects(doc);
    }
    return box;
}

// ----- HFPAGE

HFPAGE::HFPAGE(DOC* doc, POOLITEM* staticContent, const PAGEMASTER& master, bool header)
    : COL(doc->blockChain != nullptr ? static_cast<BLOCK*>(doc->blockChain) : nullptr, doc,
          staticContent, BoxClass::HfPage),
      isHeader(header ? 1 : 0) {
    // The region never breaks or moves to another page, and neither does anything added to it.
    SetFlags(kBoxFixed);
    const int32_t width = std::clamp(master.width, kMinPageTwips, kMaxPageTwips);
    const int32_t height = std::clamp(master.height, kMinPageTwips, kMaxPageTwips);
    outer.left = std::clamp(master.marginLeft, 0, width);
    outer.right = std::max<int32_t>(outer.left, width - std::clamp(master.marginRight, 0, width));
    // The extents are cut to the page height, and a negative one counts as 0.
    const int32_t before = std::clamp(master.headerExtent, 0, height);
    const int32_t after = std::clamp(master.footerExtent, 0, height);
    if (header) {
        outer.top = std::clamp(master.marginTop, 0, height);
        outer.bottom = outer.top + before;
    } else {
        // Measured from the foot of the page: with a height of 16838, a bottom margin of 850 and
        // an extent of 567 the footer runs from 15421 to 15988.
        outer.top =
            std::max<int32_t>(0, height - std::clamp(master.marginBottom, 0, height) - after);
        outer.bottom = outer.top + after;
    }
}

// ----- PAGE, DOCPAGE

bool PAGE::IsEmpty() {
    // A page counts as empty until a line stands in its first branch; SetContentBottom relies on
    // this to let a box pass the limit.
    return FindEnclosingLine(this) == nullptr;
}

int32_t PAGE::Bottom(DOC* doc) {
    RECT r{};
    ContentRect(doc, r);
    return r.bottom;
}

void PAGE::ContentRect(DOC*, RECT& out) {
    out = RECT{marginLeft, marginTop, width - marginRight, height - marginBottom};
    // Document pages also take off the body's insets, which come on top of the page margins.
    if (kind_ == BoxClass::DocPage) {
        const RECT& in = static_cast<DOCPAGE*>(this)->bodyInsets;
        out.left += in.left;
        out.top += in.top;
        out.right -= in.right;
        out.bottom -= in.bottom;
    }
    // Margins larger than the page give an empty rectangle, never an inverted one.
    if (out.right < out.left) out.right = out.left;
    if (out.bottom < out.top) out.bottom = out.top;
}

DOCPAGE::DOCPAGE(DOC* doc, const STRHANDLE& name, int16_t entry)
    : PAGE(BoxClass::DocPage), masterName(name), entryIndex(entry) {
    ApplyPageMaster(doc);
    cachedNumber = -1;
}

// Counts from 0 and remembers its result. For the third page the calls go back to the first one,
// which gives 0, and store 1 and 2 on the way. The first page has no predecessor and answers 0
// each time.
int32_t DOCPAGE::PageNumber() {
    if (cachedNumber > 0) return cachedNumber;
    DOCPAGE* before = PrevPage();
    if (before == nullptr) return 0;
    cachedNumber = before->PageNumber() + 1;
    return cachedNumber;
}

int32_t DOCPAGE::ContentHeight() {
    COL* first = AsCol(FirstChild());
    COL* last = AsCol(LastChild());
    if (first == nullptr || last == nullptr) return 0;
    // The last line inside the last column, else the column's own bottom.
    int32_t bottom = last->outer.bottom;
    // Goes down along the last children. From a run at the end it steps back over its siblings to
    // the line that heads them, whose bottom is the answer.
    for (BLOCK* b = last->LastChild(); b != nullptr;) {
        if (LINE* line = AsLine(b)) {
            bottom = line->bottom;
            break;
        }
        BLOCK* child = b->LastChild();
        b = child != nullptr ? child : b->PrevBox();
        if (b != nullptr && b->Parent() == nullptr) break;
    }
    return std::max(0, bottom - first->outer.top);
}

int32_t DOCPAGE::ShownHeight(DOC* doc) {
    if (doc->DisplayKind() == 1) return Height();
    // Down to the last line: a body that starts below the page's top (a region margin
    // of the form's own masters) is shown whole, so the next page starts below it.
    COL* first = AsCol(FirstChild());
    return ContentHeight() + (first != nullptr ? std::max(0, first->outer.top) : 0);
}

// Moves the pages after this one to close a gap or an overlap, and tells whether anything moved.
// With an offset of 0, a shown height of 17000 and a next page at 16800, all following pages move
// by 200; their distances from each other stay as they were.
bool DOCPAGE::RenewFollowingOffsets(DOC* doc) {
    DOCPAGE* page = this;
    DOCPAGE* next = page->NextPage();
    if (next == nullptr) return false;
    const int32_t shift = page->viewOffset + page->ShownHeight(doc) - next->viewOffset;
    if (shift == 0) return false;
    for (; next != nullptr; next = next->NextPage())
        next->viewOffset += shift;
    return true;
}

void DOCPAGE::ApplyPageMaster(DOC* doc) {
    PAGEMASTER* master = doc->FindPageMaster(masterName.Text());
    // Page setup commands can give any size: every page is brought into a range that
    // leaves a body to fill.
    width = std::clamp(master->width, kMinPageTwips, kMaxPageTwips);
    height = std::clamp(master->height, kMinPageTwips, kMaxPageTwips);
    // Each margin and inset is limited to a quarter of its side: 5000 on a width of 12000 becomes
    // 3000.
    auto margin = [](int32_t value, int32_t extent) { return std::clamp(value, 0, extent / 4); };
    marginLeft = margin(master->marginLeft, width);
    marginRight = margin(master->marginRight, width);
    marginTop = margin(master->marginTop, height);
    marginBottom = margin(master->marginBottom, height);
    bodyInsets = RECT{margin(master->bodyLeft, width), margin(master->bodyTop, height),
                      margin(master->bodyRight, width), margin(master->bodyBottom, height)};
    // Pages shown without their margins lose them from the height, so the body keeps its size.
    // This must come last, since the limits above are worked out from the full height.
    if (doc->DisplayKind() != 1) {
        height -= marginTop + marginBottom;
        marginTop = marginBottom = 0;
    }
}

BLOCK* DOCPAGE::AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element, bool*) {
    FormatState* state = doc->formatStack;
    if (AsCol(first_) != nullptr && reason == 2) {
        // NewPage does the work, and the answer is the block that the state names afterwards;
        // without a state it is null.
        doc->NewPage(this);
        return state != nullptr ? state->block : nullptr;
    }
    COL* box = static_cast<COL*>(doc->CreateBoxFor(this, element));
    if (box == nullptr) return nullptr;
    // The given box must be a child of this very page. In any other case the page starts over with
    // one column, and its old children are freed.
    if (AsCol(first_) != nullptr && after != nullptr && after->Parent() == this) {
        box->LinkAfter(after);
        if (after == last_) last_ = box;
        box->PlaceInParent(doc, after->Bottom(doc));
    } else {
        if (first_ != nullptr) FreeChildren(doc, this);
        box->LinkAfter(nullptr);
        first_ = last_ = box;
        box->PlaceInParent(doc, 0);
    }
    if (state != nullptr) {
        state->block = box;
        state->y = box->ComputeRects(doc);
        state->restartBox = nullptr;
    } else {
        box->ComputeRects(doc);
    }
    return box;
}

// ----- RUN, SEGMENT, LINE

RUN::RUN(BLOCK* parent, LINE* line, SEGMENT* segment, POOLITEM* item, BoxClass cls)
    : BLOCK(cls, parent, item), segment_(segment), line_(line) {}

// The text pointer leads into the same buffer, so there is one block to free.
RUN::~RUN() {
    if (buffer != nullptr && heap_ != nullptr) HeapFree(heap_, 0, buffer);
    buffer = nullptr;
    text = nullptr;
}

bool RUN::IsValid() const {
    if (!BLOCK::IsValid()) return false;
    // A run without a predecessor must be its parent's first child; otherwise it has been unlinked
    // and counts as dead.
    if (prev == nullptr && parent_ != nullptr && parent_->FirstChild() != this) return false;
    return GetItem() != nullptr;
}

int32_t RUN::Bottom(DOC*) {
    return line_ != nullptr ? line_->bottom : 0;
}

int32_t RUN::Top() {
    return line_ != nullptr ? line_->top : 0;
}

// A run has its own left edge and width, but its top and bottom are those of its line.
void RUN::OuterRect(RECT& out) {
    out = RECT{left, Top(), left + width, line_ != nullptr ? line_->bottom : 0};
}

// A line head carries the segment mark as well, so the walk cannot run into the next line.
RUN* RUN::LastOfSegment() {
    RUN* at = this;
    for (RUN* n = AsRun(at->NextBox()); n != nullptr && !n->TestFlags(kBoxSegmentStart);
         n = AsRun(n->NextBox()))
        at = n;
    return at;
}

// The length must be set before the call. Old text is dropped first, so a length of 0 or a failed
// allocation leaves the run without text.
void RUN::StoreText(DOC* doc, const int* widths, const WCHAR* chars) {
    if (buffer != nullptr && heap_ != nullptr) HeapFree(heap_, 0, buffer);
    buffer = nullptr;
    text = nullptr;
    if (length <= 0) return;
    heap_ = doc->privateHeap;
    // One block holds 4 bytes of width and 2 bytes of text for each character, plus a closing
    // zero. Five characters take 32 bytes, with the text starting at byte 20.
    buffer = static_cast<BYTE*>(HeapAlloc(heap_, 0, size_t(length) * 6 + 2));
    if (buffer == nullptr) return;
    auto* w = reinterpret_cast<int32_t*>(buffer);
    for (int i = 0; i < length; ++i)
        w[i] = widths[i];
    text = reinterpret_cast<WCHAR*>(buffer + size_t(length) * 4);
    std::copy_n(chars, length, text);
    text[length] = 0;
}

// The value is stored from bit 12 upwards, so 2 sets 0x2000. A value above 4 just clears the old
// alignment.
void RUN::SetAlignment(DWORD value) {
    flags &= ~kBoxAlignMask;
    if (value <= 4) flags |= (value << 12) & kBoxAlignMask;
}

const WCHAR* RUN::PageText(DOC* doc, BLOCK* page) {
    // Decided by the run's item, never by the characters it shows.
    CHAROVERIDE* item = Item();
    if (item != nullptr && item->Class() == ItemClass::PageNumber && BoxIsLive(page)) {
        // The result lies in a buffer shared by the whole layout, so it is good until the next
        // page number is asked for.
        std::u16string& out = LayoutOf(doc).pageText;
        out.clear();
        long number = long(page->PageNumber()) + 1;
        std::u16string digits;
        // Digits are put in front from the last to the first: page index 11 gives 12, then "2" and
        // "12". The loop runs at least once, so there is always a digit.
        do {
            digits.insert(digits.begin(), WCHAR('0' + number % 10));
            number /= 10;
        } while (number > 0);
        out = digits;
        return out.c_str();
    }
    return text != nullptr ? text : u"";
}

SEGMENT::SEGMENT(BLOCK* parent, LINE* line, POOLITEM* item, BoxClass cls)
    : RUN(parent, line, nullptr, item, cls) {
    // A segment is its own segment, so its first run answers like those behind it.
    segment_ = this;
    SetFlags(kBoxSegmentStart);
}

LINE::LINE(BLOCK* parent, POOLITEM* item) : SEGMENT(parent, nullptr, item, BoxClass::Line) {
    // A line is also its own first run: Line() on the head and on the runs after it leads to the
    // same object.
    line_ = this;
    SetFlags(kBoxLine | kBoxSegmentStart);
}

// The runs follow the line as siblings, up to the next line or a box that is no run.
RUN* LINE::LastRun() {
    RUN* at = this;
    for (RUN* n = AsRun(at->NextBox()); n != nullptr && !n->IsLine(); n = AsRun(n->NextBox()))
        at = n;
    return at;
}

bool LINE::IsEmpty() {
    RUN* last = LastRun();
    for (RUN* at = this; at != nullptr; at = AsRun(at->NextBox())) {
        // RunIsEmpty is asked because IsEmpty on the line itself would call this method again.
        if (!at->RunIsEmpty()) return false;
        if (at == last) break;
    }
    return true;
}

// Moving these three values moves all runs of the line, which read their top and bottom from here.
bool LINE::MoveVertically(int32_t dy) {
    baseline += dy;
    top += dy;
    bottom += dy;
    return true;
}

// ----- the document's box operations

BLOCK* DOC::CreateBoxFor(BLOCK* parent, POOLITEM* element) {
    auto* item = static_cast<CHAROVERIDE*>(element);
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    const int code = owner != nullptr ? owner->Kind() : -1;
    // Lists are asked first, then tables; an element that neither takes gets a plain column. A
    // missing item gives the code -1.
    if (BLOCK* box = CreateListBox(this, parent, element, code)) return box;
    if (BLOCK* box = CreateTableBox(this, parent, element, code)) return box;
    // Memory comes from the second pool, to which each freeing function here returns it.
    void* memory = PoolAlloc(sizeof(COL), &secondPool);
    if (memory == nullptr) return nullptr;
    return new (memory) COL(parent, this, element);
}

// Frees the column's whole subtree, then the box itself. It does not unlink the box from its
// parent; Remove does that.
void DOC::FreeBox(BLOCK* box) {
    if (COL* col = AsCol(box)) col->RemoveChildren(this);
    ForgetBox(this, box);
    PoolFree(&secondPool, box);
}

void DOC::FreeBoxTree(BLOCK* page) {
    if (page == nullptr) return;
    FreeChildren(this, page);
    ForgetBox(this, page);
    PoolFree(&secondPool, page);
}

// Removes the boxes from the first to the last, both included. The successor is read before each
// removal, because the box is gone afterwards.
void DOC::RemoveBoxes(BLOCK* first, BLOCK* last) {
    for (BLOCK* box = first; box != nullptr;) {
        BLOCK* following = box == last ? nullptr : box->NextBox();
        box->Remove(this);
        box = following;
    }
}

// Null before the document has a layout, and also after ForgetBox has dropped the region.
BLOCK* DOC::HeaderFooterBox(bool header) {
    if (!layout) return nullptr;
    return header ? static_cast<BLOCK*>(layout->header) : static_cast<BLOCK*>(layout->footer);
}

// The chain of boxes without a parent starts with the first page; it is null when there are no
// pages.
DOCPAGE* DOC::FirstPage() const {
    return static_cast<DOCPAGE*>(blockChain);
}
