// List layout: an fo:list-block is a column of list items, each item two boxes side by
// side, the label on the left and the body to its right, both starting at the item's
// top; the item is as tall as the taller of the two. The label is as wide as the list's
// provisional distance between starts (plus the label's own start indent); the body
// starts a provisional label separation further right. Also the label text of a number
// in decimal, roman numerals or letters.
#pragma once

#include "core/layout/boxes.h"

#include <cstddef>

class LISTITEMLABEL;

class LISTBLOCKPAGE : public COL {
public:
    LISTBLOCKPAGE(DOC* doc, BLOCK* parent, POOLITEM* element);
    DWORD Size() const override { return sizeof(LISTBLOCKPAGE); }
    // provisional-distance-between-starts and provisional-label-separation, in twips.
    int32_t distance = 0;
    int32_t separation = 0;
};

class LISTITEMBLOCK : public COL {
public:
    LISTITEMBLOCK(BLOCK* parent, DOC* doc, POOLITEM* element);
    DWORD Size() const override { return sizeof(LISTITEMBLOCK); }
    bool IsEmpty() override { return first_ == nullptr; }
    BLOCK* AddChildFor(DOC* doc, int reason, BLOCK* after, POOLITEM* element,
                       bool* continued) override;
    BLOCK* FitToContent(DOC* doc) override;

    // The item's own label box; for a piece of an item continued on a new page, the label
    // of the piece before it.
    COL* Label() const;
    // The first child that is a body, or null.
    COL* Body() const;
    // The label box of this piece (set by the label as it is made).
    LISTITEMLABEL* label = nullptr;

private:
    COL* OwnLabel() const;
};

class LISTITEMLABEL : public COL {
public:
    LISTITEMLABEL(BLOCK* parent, DOC* doc, POOLITEM* element);
    DWORD Size() const override { return sizeof(LISTITEMLABEL); }
    void PlaceInParent(DOC* doc, int32_t top) override;
};

class LISTITEMBODY : public COL {
public:
    LISTITEMBODY(BLOCK* parent, DOC* doc, POOLITEM* element);
    DWORD Size() const override { return sizeof(LISTITEMBODY); }
    void PlaceInParent(DOC* doc, int32_t top) override;
};

// The label's width in a list item: the label's start indent plus the list's distance
// between starts; a result below 300 becomes 400.
int32_t ListLabelEnd(BLOCK* listItem);
// Where the body starts: ListLabelEnd plus the list's label separation.
int32_t ListBodyStart(BLOCK* listItem);

// Writes the label text of n in the list style `code` (5, 6 decimal; 7 roman lower case,
// 8 upper case; 10, 11 letters lower case, 12, 13 upper case; any other code no text)
// into out, which holds size characters; the text is cut to size - 1 characters and
// always terminated. Answers the number of characters written.
size_t FormatLabelNumber(long n, int code, WCHAR* out, size_t size);

// The list box for the element code (12 to 15) made from the document's layout pool;
// null for any other code.
BLOCK* CreateListBox(DOC* doc, BLOCK* parent, POOLITEM* element, int code);
