#include "core/layout/lists.h"

#include "core/document/doc.h"
#include "core/layout/chelement.h"
#include "core/layout/pagination.h"

#include <algorithm>

namespace {

constexpr int kKindListBlock = 12;
constexpr int kKindListItem = 13;
constexpr int kKindListBody = 14;
constexpr int kKindListLabel = 15;

int32_t BlockValueOf(POOLITEM* element, DOC* doc, int n) {
    auto* item = static_cast<CHAROVERIDE*>(element);
    if (item == nullptr) return 0;
    BlockProps format;
    format.SetDefaults();
    item->BlockFormat(format, doc);
    return format.IsSet(n) ? format.Get(n) : 0;
}

// The state takes the new box as the block being filled.
void TakeAsCurrentBlock(DOC* doc, COL* box, COL* container) {
    FormatState* s = doc->formatStack;
    const int32_t top = box->ComputeRects(doc);
    if (s == nullptr) return;
    s->block = box;
    s->y = top;
    s->container = container;
    s->line = nullptr;
    s->restartBox = nullptr;
}

template <class T> T* Make(DOC* doc, BLOCK* parent, POOLITEM* element) {
    void* memory = PoolAlloc(sizeof(T), &doc->secondPool);
    return memory != nullptr ? new (memory) T(parent, doc, element) : nullptr;
}

} // namespace

// ----- boxes

LISTBLOCKPAGE::LISTBLOCKPAGE(DOC* doc, BLOCK* parent, POOLITEM* element)
    : COL(parent, doc, element, BoxClass::ListBlock) {
    // The element is the state's current item when its box is made.
    distance = BlockValueOf(element, doc, kBlockLabelDistance);
    separation = BlockValueOf(element, doc, kBlockLabelSeparation);
}

LISTITEMBLOCK::LISTITEMBLOCK(BLOCK* parent, DOC* doc, POOLITEM* element)
    : COL(parent, doc, element, BoxClass::ListItem) {}

LISTITEMLABEL::LISTITEMLABEL(BLOCK* parent, DOC* doc, POOLITEM* element)
    : COL(parent, doc, element, BoxClass::ListLabel) {
    if (parent != nullptr && parent->Kind() == BoxClass::ListItem)
        static_cast<LISTITEMBLOCK*>(parent)->label = this;
}

LISTITEMBODY::LISTITEMBODY(BLOCK* parent, DOC* doc, POOLITEM* element)
    : COL(parent, doc, element, BoxClass::ListBody) {}

COL* LISTITEMBLOCK::OwnLabel() const {
    // The label is the item's first child while it has one (a freed label is no child).
    return label != nullptr && first_ == label && first_->Kind() == BoxClass::ListLabel ? label
                                                                                        : nullptr;
}

COL* LISTITEMBLOCK::Label() const {
    if (COL* own = OwnLabel()) return own;
    // A piece continued on a new page shows the label of the piece before it: the item
    // before it in flow, when that is a piece of the same list item.
    BLOCK* before = PrevInFlow();
    if (before != nullptr && before->Kind() == BoxClass::ListItem && before->GetItem() == GetItem())
        return static_cast<LISTITEMBLOCK*>(before)->Label();
    return nullptr;
}

COL* LISTITEMBLOCK::Body() const {
    for (BLOCK* child = first_; child != nullptr; child = child->NextBox()) {
        if (child->Kind() == BoxClass::ListBody) return static_cast<COL*>(child);
        if (child == last_) break;
    }
    return nullptr;
}

BLOCK* LISTITEMBLOCK::AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element,
                                  bool* continued) {
    FormatState* s = doc->formatStack;
    if (reason == 2) {
        const bool label = after != nullptr && after->Kind() == BoxClass::ListLabel;
        const bool body =
            after != nullptr && after->Kind() == BoxClass::ListBody && !after->IsEmpty();
        // The page filled while the label or the body was laid out: the whole item moves
        // on, unless it already is the first content of its page; then it stays and its
        // body continues on the next page (which shows this piece's label).
        if ((label || body) && first_ != nullptr && !(flags & kBoxFixed) &&
            !IsFirstContentOfPage(this)) {
            CHAROVERIDE* first = first_->Item();
            if (s != nullptr) {
                s->currentItem = first;
                s->cursor.SetItem(doc, first);
                s->cursor.offset = 0;
                s->line = nullptr;
                s->lastRun = nullptr;
                s->restartBox = nullptr;
                s->prevLineLastRun = nullptr;
            }
            RemoveChildren(doc);
            BLOCK* parent = parent_;
            bool parentContinued = false;
            // The parent frees this emptied item as it continues on the next page.
            BLOCK* continuation = parent != nullptr
                                      ? parent->AddChildFor(doc, 2, this, nullptr, &parentContinued)
                                      : nullptr;
            if (continued) *continued = true;
            if (continuation == nullptr || parentContinued || continuation == parent)
                return continuation;
            return continuation->AddChildFor(doc, 4, nullptr, first, nullptr);
        }
        return COL::AddChildFor(doc, reason, after, element, continued);
    }
    if (LINE* line = AsLine(after)) after = line->LastRun();
    if (after == nullptr && first_ != nullptr) RemoveChildren(doc);
    COL* box = static_cast<COL*>(doc->CreateBoxFor(this, element));
    if (box == nullptr) return nullptr;
    if (flags & kBoxFixed) box->SetFlags(kBoxFixed);
    if (box->Kind() == BoxClass::ListLabel) {
        // A label is the item's only child.
        if (first_ != nullptr) {
            if (s != nullptr && s->line != nullptr && ContainsBox(s->line)) s->line = nullptr;
            RemoveChildren(doc);
        }
        box->LinkAfter(nullptr);
        first_ = last_ = box;
        label = static_cast<LISTITEMLABEL*>(box);
        box->PlaceInParent(doc, 0);
    } else if (box->Kind() == BoxClass::ListBody) {
        // The body stands beside the label, from the item's top.
        if (first_ == nullptr) {
            box->LinkAfter(nullptr);
            first_ = last_ = box;
            label = nullptr;
        } else {
            box->LinkAfter(last_);
            last_ = box;
        }
        box->PlaceInParent(doc, 0);
    } else {
        // Any other child goes below what the item holds, across the body's width.
        BLOCK* below = after != nullptr && after->Parent() == this ? after : last_;
        if (below != nullptr) {
            box->LinkAfter(below);
            if (below == last_) last_ = box;
        } else {
            box->LinkAfter(nullptr);
            first_ = last_ = box;
        }
        box->COL::PlaceInParent(doc, below != nullptr ? below->Bottom(doc) : 0);
        box->outer.left = std::min(box->outer.right, content.left + ListBodyStart(this));
    }
    TakeAsCurrentBlock(doc, box, this);
    return box;
}

BLOCK* LISTITEMBLOCK::FitToContent(DOC* doc) {
    if (last_ == nullptr || last_->Kind() != BoxClass::ListBody) {
        COL::FitToContent(doc);
        return nullptr;
    }
    // As tall as the taller of label and body; a piece continued on a new page is as
    // tall as its body (its label was drawn on the page before).
    int32_t h = last_->Height();
    if (COL* own = OwnLabel()) h = std::max(h, own->Height());
    if (content.bottom - content.top == h) return nullptr;
    const int32_t bottom = content.top + h;
    outer.bottom += bottom - content.bottom;
    content.bottom = bottom;
    return parent_;
}

void LISTITEMLABEL::PlaceInParent(DOC* doc, int32_t top) {
    if (parent_ == nullptr) return;
    parent_->ContentRect(doc, outer);
    outer.right = std::max(outer.left, outer.left + ListLabelEnd(parent_));
    if (COL* parent = AsCol(parent_)) outer.bottom = parent->AvailableBottom(doc);
    if (top != 0) outer.top = top;
    if (outer.bottom < outer.top) outer.bottom = outer.top;
}

void LISTITEMBODY::PlaceInParent(DOC* doc, int32_t top) {
    if (parent_ == nullptr) return;
    parent_->ContentRect(doc, outer);
    outer.left = std::min(outer.right, outer.left + ListBodyStart(parent_));
    if (COL* parent = AsCol(parent_)) outer.bottom = parent->AvailableBottom(doc);
    if (top != 0) outer.top = top;
    if (outer.bottom < outer.top) outer.bottom = outer.top;
}

// ----- distances

namespace {

const LISTBLOCKPAGE* ListOf(BLOCK* listItem) {
    BLOCK* list = listItem != nullptr ? listItem->Parent() : nullptr;
    return list != nullptr && list->Kind() == BoxClass::ListBlock
               ? static_cast<const LISTBLOCKPAGE*>(list)
               : nullptr;
}

// Distances are kept within a page, so that sums of them cannot wrap.
int32_t Bounded(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, -kMaxPageTwips, kMaxPageTwips));
}

} // namespace

int32_t ListLabelEnd(BLOCK* listItem) {
    int64_t indent = 0;
    if (listItem != nullptr && listItem->Kind() == BoxClass::ListItem) {
        COL* label = static_cast<LISTITEMBLOCK*>(listItem)->Label();
        if (label != nullptr)
            indent = BlockValueOf(label->GetItem(), label->docData, kBlockStartIndent);
    }
    const LISTBLOCKPAGE* list = ListOf(listItem);
    const int32_t end = Bounded(indent + (list != nullptr ? list->distance : 0));
    return end < 300 ? 400 : end;
}

int32_t ListBodyStart(BLOCK* listItem) {
    const LISTBLOCKPAGE* list = ListOf(listItem);
    return Bounded(int64_t(ListLabelEnd(listItem)) + (list != nullptr ? list->separation : 0));
}

// ----- label numbers

size_t FormatLabelNumber(long n, int code, WCHAR* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    size_t length = 0;
    auto put = [&](WCHAR c) {
        if (length + 1 < size) out[length++] = c;
    };
    switch (code) {
    case 5:
    case 6: {
        WCHAR digits[24];
        int count = 0;
        unsigned long magnitude =
            n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        do {
            digits[count++] = WCHAR(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (n < 0) put(u'-');
        while (count > 0)
            put(digits[--count]);
        break;
    }
    case 7:
    case 8: {
        static const struct {
            long value;
            const char16_t* text;
        } kRoman[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"},
                      {90, u"XC"},  {50, u"L"},   {40, u"XL"}, {10, u"X"},   {9, u"IX"},
                      {5, u"V"},    {4, u"IV"},   {1, u"I"}};
        long rest = std::max(0L, n);
        for (const auto& r : kRoman) {
            // Only as many letters as the buffer takes are written, however large n is.
            while (rest >= r.value && length + 1 < size) {
                for (const char16_t* c = r.text; *c; ++c)
                    put(*c);
                rest -= r.value;
            }
        }
        out[length] = 0;
        if (code == 7) CharLowerBuffW(out, DWORD(length));
        return length;
    }
    case 10:
    case 11:
    case 12:
    case 13: {
        // Bijective base 26: 1..26 a..z, 27 aa, ..., 702 zz, 703 aaa.
        const WCHAR base = code <= 11 ? u'a' : u'A';
        WCHAR letters[16];
        int count = 0;
        for (long rest = n; rest > 0 && count < 16; rest = (rest - 1) / 26)
            letters[count++] = WCHAR(base + (rest - 1) % 26);
        while (count > 0)
            put(letters[--count]);
        break;
    }
    default:
        break;
    }
    out[length] = 0;
    return length;
}

BLOCK* CreateListBox(DOC* doc, BLOCK* parent, POOLITEM* element, int code) {
    switch (code) {
    case kKindListBlock: {
        void* memory = PoolAlloc(sizeof(LISTBLOCKPAGE), &doc->secondPool);
        return memory != nullptr ? new (memory) LISTBLOCKPAGE(doc, parent, element) : nullptr;
    }
    case kKindListItem:
        return Make<LISTITEMBLOCK>(doc, parent, element);
    case kKindListBody:
        return Make<LISTITEMBODY>(doc, parent, element);
    case kKindListLabel:
        return Make<LISTITEMLABEL>(doc, parent, element);
    default:
        return nullptr;
    }
}
