// Element items: every laid-out element is bracketed in the item chain by an element
// start (CHELEMENT), which carries the element's resolved formats, knows its DOM node and
// shows its tag when tags are shown, and an element end (CHELEMEND). CHTABLE is the
// element start of an fo:table with the table's column list.
#pragma once

#include "core/foundation/ptrarray.h"
#include "core/layout/llitem.h"

#include <string>

class CHELEMEND;
class CHTEXT;

class CHELEMENT : public CHAROVERIDE {
public:
    // Links itself after predecessor, its end marker directly after itself, writes its
    // identity into the node's `di` attribute and resolves its formats. end must be
    // constructed (pool memory); doc may be null only for elements without a node.
    CHELEMENT(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor, CHELEMEND* end);
    ~CHELEMENT() override;

    DWORD Size() const override { return sizeof(CHELEMENT); }
    bool AcceptsText() override;
    CHELEMENT* OwnerElement() override { return this; }
    CHELEMENT* ContainingElement() override;
    IXMLDOMNodePtr Node() override { return node_; }
    CHAROVERIDE* EndItem() override;
    int32_t DisplayLength(DOC* doc) override;
    const WCHAR* DisplayText(DOC* doc) override;
    // The initial character format: defaults, "Arial" and the application's initial size.
    bool CharFormat(CharProps& format, DOC* doc) override;
    bool BlockFormat(BlockProps& format, DOC* doc) override;
    bool WriteBack() override;

    // Formats from the FO properties (FO and form namespaces), else from the document's
    // style-sheet rules (the default formats without a document). Clears the stale mark.
    bool ResolveFormats(DOC* doc);
    // Formats of an element outside the FO and form namespaces: inherited from the parent
    // element, then the best matching style-sheet rule merged in, and the item flags that
    // rule implies (block, new page, list item, collapsed). True when a rule matched.
    bool ResolveFormat(DOC* doc);
    // The label drawn before an element that style-sheet rules make a list item: a bullet
    // or its number among same-named siblings (after its parent's label and "." when the
    // parent is numbered too); empty for other elements.
    std::u16string ListLabelText();
    // The resolved character format (resolved first when stale).
    bool GetCharFormat(CharProps& format, DOC* doc);
    // The element start of the DOM parent node (through its `di`), null when none.
    CHELEMENT* ParentElement() { return ContainingElement(); }
    // The resolved character format as the font cache keys on it.
    void FontSpec(::FontSpec& spec, DOC* doc);
    CHTEXT* FirstText();
    void ClearTagText() { tagText_.Release(); }
    void ExpandAll();
    void ExpandToDepth(int depth);
    // Saves pending typing, drops the positions inside, frees the content items.
    void DropContent(DOC* doc);
    bool IsListNumbered() const { return (flags & kItemListItem) != 0; }
    BLOCK* GetLayoutBox() const { return box_; }

    DOC* Document() const { return doc_; }
    int16_t Kind() const { return kind_; }
    BYTE ColumnSpan() const { return columnSpan_; }
    BYTE RowSpan() const { return rowSpan_; }
    // A cell's column and row in its table's grid, a row's row (set as layout walks the
    // table); 32-bit, so that tables of any size keep distinct indexes.
    int32_t GridColumn() const { return gridColumn_; }
    int32_t GridRow() const { return gridRow_; }
    void SetGrid(int32_t column, int32_t row) {
        gridColumn_ = column;
        gridRow_ = row;
    }
    CHELEMEND* End() const { return end_; }
    const CharPropRef& CharFormatRef() const { return charFormat_; }
    const BlockPropRef& BlockFormatRef() const { return blockFormat_; }
    // Sets value n of the paragraph format (table layout writes column data this way).
    void SetBlockValue(int n, int32_t value) { blockFormat_.Set(n, value); }

private:
    friend bool FoPropertyParser(CHELEMENT* item, DOC* doc);
    friend class CHTABLE;
    CHELEMENT(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor, CHELEMEND* end, ItemClass cls);

    CharPropRef charFormat_;
    BlockPropRef blockFormat_;
    STRHANDLE tagText_;
    int16_t kind_ = -1;
    WORD word_ = 0;
    BYTE columnSpan_ = 0;
    BYTE rowSpan_ = 0;
    int32_t gridColumn_ = 0;
    int32_t gridRow_ = 0;
    IXMLDOMNodePtr node_;
    CHELEMEND* end_ = nullptr;
    DOC* doc_ = nullptr;
};

class CHELEMEND : public CHAROVERIDE {
public:
    CHELEMEND() : CHAROVERIDE(ItemClass::ElementEnd) {}

    DWORD Size() const override { return sizeof(CHELEMEND); }
    bool AcceptsText() override;
    CHELEMENT* OwnerElement() override { return owner_; }
    CHELEMENT* ContainingElement() override;
    IXMLDOMNodePtr Node() override;
    CHAROVERIDE* EndItem() override { return this; }
    int32_t DisplayLength(DOC* doc) override;
    const WCHAR* DisplayText(DOC* doc) override;
    bool CharFormat(CharProps& format, DOC* doc) override;
    bool BlockFormat(BlockProps& format, DOC* doc) override;
    bool WriteBack() override { return false; }

    // Stores the owner, takes its show-tags bit, sets the end bit and links after
    // predecessor; 0x40000 when the owner has no previous item.
    void Attach(CHELEMENT* owner, CHAROVERIDE* predecessor);

private:
    CHELEMENT* owner_ = nullptr;
    std::u16string endTagText_;
};

// One entry of a table's column array: the fo:table-column node it was made from, its
// width code (a packed length or percentage; 0 or less: automatic), the width layout
// gives it, and its background colour (top byte 0xFF: none).
struct TABLECOLUMN {
    IXMLDOMNodePtr node;
    int32_t widthCode = 0;
    int32_t actualWidth = 0;
    COLORREF colour = 0xFF000000;
};

class CHTABLE;

// The table parts record owned by a table start.
struct TABLEPARTS {
    ARRAYCURSOR<TABLECOLUMN, 10> columns; // cursor over the column array
    CHTABLE* table = nullptr;
    CHAROVERIDE* header = nullptr;
    CHAROVERIDE* footer = nullptr;
    DWORD word = 0;

    // Empties the column array, then adds every leading fo:table-column child of the
    // table's node (AddTableColumn); the first other significant child ends the walk.
    void LoadTableColumns();
    unsigned ColumnCount();
};

class CHTABLE : public CHELEMENT {
public:
    CHTABLE(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor, CHELEMEND* end);
    ~CHTABLE() override;
    DWORD Size() const override { return sizeof(CHTABLE); }
    TABLEPARTS* Parts() const { return parts_; }

private:
    TABLEPARTS* parts_ = nullptr;
};

// Makes an element pair from the document's item pool: a start of the class (CHELEMENT
// or CHTABLE) linked after predecessor, with its end directly after it.
template <class T> T* MakeElementPair(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor) {
    auto* end = new (AllocItem<CHELEMEND>(doc)) CHELEMEND();
    return new (AllocItem<T>(doc)) T(doc, node, predecessor, end);
}
