// The inline item chain. A loaded form's content is held twice: in the DOM, which is what
// is saved, and in one doubly linked chain of inline items beside it, which is what
// layout, drawing, the caret and the editing commands work on: an element start, the
// element's content items, an element end, and so on in document order. LLITEM and
// CHAROVERIDE are the two bases of every item: the flag word, the sequence number that
// orders the items of a chain, the layout box and the virtual operations every item
// answers. Items are made with placement new on memory of the document's item pool
// (PoolAlloc) and freed only through PoolFree; the pool owns their memory.
#pragma once

#include "core/foundation/formats.h"
#include "core/foundation/pool.h"
#include "core/foundation/strtable.h"
#include "platform/msxml.h"

class DOC;
class BLOCK;
class CHELEMENT;
class CHAROVERIDE;

// Flag word of inline items (POOLITEM::flags).
constexpr DWORD kItemAlive = 0x1;
constexpr DWORD kItemLinked = 0x2;
constexpr DWORD kItemCollapsed = 0x4;  // content skipped and hidden
constexpr DWORD kItemBlockLevel = 0x8; // its text runs start after a line feed
constexpr DWORD kItemPageBreak = 0x20; // break-before="page"
constexpr DWORD kItemTableCell = 0x40;
constexpr DWORD kItemTableRow = 0x80;
constexpr DWORD kItemListItem = 0x100; // also numbers a rule-styled element
constexpr DWORD kItemLeader = 0x200;
constexpr DWORD kItemElementEnd = 0x400;
constexpr DWORD kItemRowEnd = 0x1000;
constexpr DWORD kItemFormatsStale = 0x2000; // resolve the element's formats again
constexpr DWORD kItemTable = 0x8000;
constexpr DWORD kItemImage = 0x10000;
constexpr DWORD kItemFieldContent = 0x20000; // drawn as a form field
constexpr DWORD kItemFirstOfChain = 0x40000;
constexpr DWORD kItemLink = 0x80000;
constexpr DWORD kItemFixedHeight = 0x100000;
constexpr DWORD kItemTagStale = 0x200000;
constexpr DWORD kItemCollapseSpaces = 0x400000; // two spaces in a row become one
constexpr DWORD kItemStructural = 0x800000;     // tags never shown
constexpr DWORD kItemShowTags = 0x1000000;
constexpr DWORD kItemInherited = 0xC000000; // passed from parent to child, read by nobody here
constexpr DWORD kItemBarcode = 0x10000000;

// The three chains of a document: the flow, and the static contents of the regions
// before and after the body. Items of different chains order by chain, then by number.
enum ItemChain : BYTE { kChainFlow = 0, kChainHeader = 1, kChainFooter = 2 };

// The concrete class of an item, for the type tests that walks use freely.
enum class ItemClass : BYTE {
    None,
    Element,
    Table,
    ElementEnd,
    Text,
    Number,
    Attribute,
    PageNumber,
    Leader,
    Character,
    Image,
    ImageInline,
    Barcode,
};

// What pagination hands an item before the page it stands on is laid out or drawn.
struct PageRefreshState {
    DOC* document = nullptr;
    CHAROVERIDE* current = nullptr; // the item being laid out
    int pageIndex = 0;              // 0-based
};

// The list node: neighbours (POOLITEM) and the flag word with its two protected bits.
class LLITEM : public POOLITEM {
public:
    LLITEM() { flags = kItemAlive; }
    ~LLITEM() override { flags &= ~kItemAlive; }
    LLITEM(const LLITEM&) = delete;
    LLITEM& operator=(const LLITEM&) = delete;

    // The pool owns the memory: deleting an item frees nothing.
    static void operator delete(void*) {}

    // Bits 0x1 (alive) and 0x2 (linked) are masked out of the argument.
    void SetFlags(DWORD bits) { flags |= bits & ~(kItemAlive | kItemLinked); }
    void ClearFlags(DWORD bits) { flags &= ~(bits & ~(kItemAlive | kItemLinked)); }
    void ChangeFlags(DWORD bits, bool on) { on ? SetFlags(bits) : ClearFlags(bits); }
    DWORD TestFlags(DWORD bits) const { return flags & bits; }

    // Bits 0x1 and 0x2 of a live item. A pointer kept past the item's life is no item:
    // holders that may outlive it keep its identity (ItemIdentities) and look it up.
    bool IsAlive() const { return (flags & kItemAlive) != 0; }
    bool IsLinked() const { return (flags & kItemLinked) != 0; }
    virtual bool IsValid() const { return IsAlive() && IsLinked(); }

    LLITEM* Next() const { return static_cast<LLITEM*>(next); }
};

// The base of all inline items.
class CHAROVERIDE : public LLITEM {
public:
    explicit CHAROVERIDE(ItemClass cls) : itemClass_(cls) {}

    // ----- the item's operations, in slot order after LLITEM's
    virtual bool AcceptsText() { return true; }
    // The element start that owns the item (an element start answers itself).
    virtual CHELEMENT* OwnerElement() = 0;
    // The element in which the item stands.
    virtual CHELEMENT* ContainingElement() = 0;
    // The DOM node the item stands for.
    virtual IXMLDOMNodePtr Node() = 0;
    // The end marker that closes the item's element.
    virtual CHAROVERIDE* EndItem() = 0;
    virtual int32_t DisplayLength(DOC* doc) = 0;
    // The characters shown, zero-terminated, valid until the item changes; null for none.
    virtual const WCHAR* DisplayText(DOC* doc) = 0;
    virtual bool CharFormat(CharProps& format, DOC* doc) = 0;
    virtual bool BlockFormat(BlockProps& format, DOC* doc) = 0;
    // Deletes the characters [from, to).
    virtual bool DeleteRange(int32_t /*from*/, int32_t /*to*/) { return false; }
    // Writes pending edits into the DOM.
    virtual bool WriteBack() = 0;
    virtual DWORD Language() { return 0; }
    virtual bool InsertText(const WCHAR* /*text*/, int32_t /*offset*/) { return false; }
    // Updates page-dependent content (state null: no page known).
    virtual bool RefreshForPage(const PageRefreshState* /*state*/) { return false; }

    // ----- linking and order
    // The items of a chain carry increasing order numbers with gaps between them, so
    // that an item linked between two others takes a number between theirs and nothing
    // else changes. Only when two neighbours' numbers meet are the numbers of a small
    // stretch around the place spread out again; the stretch is the narrowest aligned
    // range of numbers that is sparse enough, which keeps the cost per link logarithmic
    // in the chain's length on average, however many items go to one place.
    // Links the item after predecessor and gives it predecessor's chain and a number
    // between predecessor's and its new follower's; with no predecessor the item is a
    // chain of its own, numbered 0, in the flow.
    void LinkAfter(CHAROVERIDE* predecessor);
    // Restores increasing numbers after this item (after SetSequence): each following
    // item whose number is not above its predecessor's takes a new one, up to the first
    // that is in order.
    void Renumber();
    // Puts this item and every following one into a chain.
    void SetChain(ItemChain chain);
    ItemChain Chain() const { return chain_; }
    // The item's order number in its chain: only comparisons between items of one chain
    // mean anything (the numbers are not places: neighbours are seldom 1 apart).
    int64_t Sequence() const { return sequence_; }
    void SetSequence(int64_t sequence) { sequence_ = sequence; }

    // ----- walks
    CHAROVERIDE* Prev() const { return static_cast<CHAROVERIDE*>(prev); }
    CHAROVERIDE* Next() const { return static_cast<CHAROVERIDE*>(next); }
    // The next item; for a collapsed element start the item after its end marker.
    CHAROVERIDE* NextAfterContent();
    // The nesting depth: steps along ContainingElement until null, counting this item.
    int CountItems();
    // The first text run after the item up to its EndItem, stepping over nested elements.
    CHAROVERIDE* FirstTextInElement();
    bool IsCollapsed() const { return (flags & kItemCollapsed) != 0; }
    bool FormatsStale() const { return (flags & kItemFormatsStale) != 0; }

    // ----- type tests
    ItemClass Class() const { return itemClass_; }
    bool IsElementStart() const {
        return itemClass_ == ItemClass::Element || itemClass_ == ItemClass::Table;
    }
    bool IsElementEnd() const { return itemClass_ == ItemClass::ElementEnd; }
    bool IsElementBoundary() const { return IsElementStart() || IsElementEnd(); }
    bool IsTextItem() const {
        return itemClass_ == ItemClass::Text || itemClass_ == ItemClass::Number;
    }
    bool IsImageItem() const {
        return itemClass_ == ItemClass::Image || itemClass_ == ItemClass::ImageInline;
    }

    // ----- the owner's formats
    bool CopyOwnerFormat(CharPropRef& format);
    bool CopyOwnerBlockFormat(BlockPropRef& format);
    void SetOwnerBlockValue(int n, int32_t value);
    // The absolute XPath of the owner element's node; empty when there is none.
    STRHANDLE GetOwnerNodeName();

    // ----- layout box
    // The first run that shows the item while that run lives: the box is named by its
    // identity in the document's box pool as well, so a run freed without the item
    // hearing of it answers null instead of freed memory.
    BLOCK* Box() const;
    void SetBox(DOC* doc, BLOCK* box);
    void ClearBox() { box_ = nullptr; }

    // From the item to its element's end marker (exclusive): element starts get their
    // formats marked stale, text runs write back and empty their display text.
    void InvalidateContent();

protected:
    // Takes a number between predecessor's and that of the item after this one.
    void NumberAfter(CHAROVERIDE* predecessor);

    DWORD boxId_ = 0; // first: it fills the room after the base's fields
    int64_t sequence_ = 0;
    BLOCK* box_ = nullptr;
    SIZEPOOL* boxPool_ = nullptr;
    ItemClass itemClass_;
    ItemChain chain_ = kChainFlow;
};

// The base of content items that stand inside one element (text runs, attribute values,
// page numbers, leaders, characters, pictures): the owner element start, whose formats,
// node and end the item answers.
class OWNEDITEM : public CHAROVERIDE {
public:
    CHELEMENT* OwnerElement() override { return Owner(); }
    CHELEMENT* ContainingElement() override { return Owner(); }
    IXMLDOMNodePtr Node() override;
    CHAROVERIDE* EndItem() override;
    bool CharFormat(CharProps& format, DOC* doc) override;
    bool BlockFormat(BlockProps& format, DOC* doc) override;

protected:
    OWNEDITEM(ItemClass cls, CHELEMENT* owner);
    // Value n of the owner's resolved character format; 0 without owner.
    int32_t OwnerCharValue(int n, DOC* doc);
    // The owner while it lives. An owner can be freed before its content items (its
    // tags removed, its part of the stream made again while layout still walks the
    // content): the item then answers no owner instead of reading freed memory.
    CHELEMENT* Owner() const;
    CHELEMENT* owner_ = nullptr;

private:
    SIZEPOOL* ownerPool_ = nullptr; // the owner's document's item pool, null without one
    DWORD ownerId_ = 0;
};

// The length of a zero-terminated text (0 for null).
int32_t DisplayTextLength(const WCHAR* text);

// Free forms of the type tests (null answers false).
inline bool IsElementBoundary(const CHAROVERIDE* item) {
    return item != nullptr && item->IsElementBoundary();
}
inline bool IsElementEnd(const CHAROVERIDE* item) {
    return item != nullptr && item->IsElementEnd();
}
inline bool IsTextItem(const CHAROVERIDE* item) {
    return item != nullptr && item->IsTextItem();
}

// An item that begins or ends a block: a block element's start or end marker, a table
// cell's or row's marker (an end marker answers for its element).
bool IsBlockBoundary(CHAROVERIDE* item);

// Order of two items: by chain (flow, header, footer), then by sequence number.
// Negative when a comes first, 0 for the same place, positive when b does.
int CompareItemOrder(const CHAROVERIDE* a, const CHAROVERIDE* b);
inline bool ItemPrecedes(const CHAROVERIDE* a, const CHAROVERIDE* b) {
    return CompareItemOrder(a, b) < 0;
}

// Memory for an item of the document's item pool: new (AllocItem<CHTEXT>(doc)) CHTEXT(...).
void* AllocItemMemory(DOC* doc, DWORD size);
template <class T> void* AllocItem(DOC* doc) {
    return AllocItemMemory(doc, sizeof(T));
}
// Unlinks and frees one item to the document's item pool.
void FreeItem(DOC* doc, CHAROVERIDE* item);

// The identity of an item in its document's table (registered on first use), and the
// live item of an identity (null when the item is gone or the identity is forged).
DWORD ItemIdentity(DOC* doc, CHAROVERIDE* item);
CHAROVERIDE* ItemFromIdentity(DOC* doc, DWORD identity);
