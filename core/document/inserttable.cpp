// Inserting a frame (an absolutely positioned block container drawn over a page) and a
// fixed-layout table: the whole structure is built in a fragment and goes in with one
// insertion record.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"

namespace {

void Set(IXMLDOMElement* element, const WCHAR* name, const std::u16string& value) {
    XmlCall(element, element->setAttribute(_bstr_t(name), _variant_t(value.c_str())));
}

// Where a table goes for the caret's place: a table, a table's body, header or footer, or
// a row holds only table parts, so a caret inside one of them (between its rows or cells)
// puts the table at the start of its first cell instead. A table among the cells of a
// row is no part of the table's structure, and the layout of the row cannot get past it.
PositionRecord TablePlace(DOC* doc, PositionRecord place) {
    if (place.kind != PositionRecord::kInside && place.kind != PositionRecord::kInsideFromEnd)
        return place;
    IXMLDOMNodePtr node = SelectSingle(doc->dom, place.xpath.Text());
    if (!node || !IsFoOrFormNamespace(node)) return place;
    const std::u16string name = NodeBaseName(node);
    if (name != u"table" && name != u"table-body" && name != u"table-header" &&
        name != u"table-footer" && name != u"table-row")
        return place;
    IXMLDOMNodePtr cell = SelectSingle(node, u".//fo:table-cell");
    if (!cell) return place;
    place.xpath = GetNodeXPath(cell);
    place.count = 0;
    place.kind = PositionRecord::kInside;
    place.element = {};
    return place;
}

} // namespace

bool DOC::InsertFrame(const RECT& rectangle) {
    IXMLDOMDocumentFragmentPtr fragment = NewFragment(this);
    const bool selected = HasTextSelection();
    UndoGroupScope scope(this, "InsertBCundostring", true);
    IXMLDOMElementPtr frame = NewFoElement(this, u"fo:block-container");
    if (!frame || !fragment) return false;
    Set(frame, u"border-color", u"black");
    Set(frame, u"border-style", u"solid");
    Set(frame, u"border-width", u".5mm");
    Set(frame, u"position", u"absolute");
    Set(frame, u"padding", u"1mm");
    // Relative to the page or frame under the top-left corner, inserted at its start.
    POINT origin{0, 0};
    const PositionRecord place =
        EditServices().findFrameAt(this, POINT{rectangle.left, rectangle.top}, &origin);
    Set(frame, u"top", LengthText(this, rectangle.top - origin.y));
    Set(frame, u"left", LengthText(this, rectangle.left - origin.x));
    Set(frame, u"height", LengthText(this, rectangle.bottom - rectangle.top));
    Set(frame, u"width", LengthText(this, rectangle.right - rectangle.left));
    AppendNode(fragment, frame);
    IXMLDOMElementPtr block = NewFoElement(this, u"fo:block");
    AppendNode(frame, block);
    if (selected) {
        IXMLDOMDocumentFragmentPtr taken = SelectionFragment(this);
        DeleteSelection();
        if (taken) MoveChildren(taken, block);
    } else {
        AppendText(this, block, u"....");
    }
    ClearSelectionMarks();
    const bool done = RecordUndo(new UndoInsertElement(this, place, fragment));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::InsertBarcode(const RECT& rectangle) {
    // The barcode template (number 23) without a text, sized as the object it stands in.
    constexpr int kTemplateBarcode = 23;
    IXMLDOMDocumentFragmentPtr fragment =
        ParseFragment(this, FillElementTemplate(kTemplateBarcode, {u""}).c_str());
    IXMLDOMElementPtr object =
        fragment ? IXMLDOMElementPtr(FirstSignificantChild(fragment)) : nullptr;
    if (!object) return false;
    Set(object, u"content-width", LengthText(this, std::abs(rectangle.right - rectangle.left)));
    Set(object, u"content-height", LengthText(this, std::abs(rectangle.bottom - rectangle.top)));
    UndoGroupScope scope(this, "InsertElementundostring", true);
    const bool done = RecordUndo(new UndoInsertElement(this, ActiveRecord(this), fragment));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::InsertTable(int columns, int rows) {
    // A table needs a cell: a count below 1 would give a row without cells (which table
    // layout cannot get past) or a body without rows.
    if (columns < 1 || rows < 1 || columns > kMaxTableCount || rows > kMaxTableCount) return false;
    IXMLDOMDocumentFragmentPtr fragment = NewFragment(this);
    UndoGroupScope scope(this, "InsertTasbleUs", true);
    IXMLDOMElementPtr table = NewFoElement(this, u"fo:table");
    if (!table || !fragment) return false;
    AddNamespacesOfNode(table);
    Set(table, u"table-layout", u"fixed");
    IXMLDOMElementPtr column = NewFoElement(this, u"fo:table-column");
    XmlCall(column,
            column->setAttribute(_bstr_t(u"number-columns-repeated"), _variant_t(LONG(columns))));
    IXMLDOMElementPtr body = NewFoElement(this, u"fo:table-body");
    IXMLDOMElementPtr row = NewFoElement(this, u"fo:table-row");
    IXMLDOMElementPtr cell = NewFoElement(this, u"fo:table-cell");
    if (!column || !body || !row || !cell) return false;
    AppendNode(table, column);
    AppendNode(fragment, table);
    for (int i = 0; i < columns; ++i) {
        IXMLDOMNodePtr copy;
        XmlCall(cell, cell->cloneNode(VARIANT_TRUE, &copy));
        AppendNode(row, copy);
    }
    for (int i = 0; i < rows; ++i) {
        IXMLDOMNodePtr copy;
        XmlCall(row, row->cloneNode(VARIANT_TRUE, &copy));
        AppendNode(body, copy);
    }
    ClearSelectionMarks();
    AppendNode(table, body);
    IXMLDOMElementPtr first(SelectSingle(table, u".//fo:table-cell"));
    if (first) Set(first, u"sel", u"caret");
    const PositionRecord place = TablePlace(this, ActiveRecord(this));
    ClearSelectionMarks();
    bool done = RecordUndo(new UndoInsertElement(this, place, fragment));
    if (done) {
        // The caret goes into the first cell by the cell's own path: the layout that
        // follows places the caret again at each of its steps until it reaches the cell,
        // and a search of the whole form for the mark at every step took minutes.
        PositionRecord caret = MakePosition(u"//*[@sel='caret']", 0, 1);
        if (IXMLDOMElementPtr cell = SelectSingle(dom, caret.xpath.Text())) {
            caret.xpath = GetNodeXPath(cell);
            XmlCall(cell, cell->removeAttribute(_bstr_t(u"sel")));
        }
        done = RecordUndo(new UndoSetPos(this, caret));
    }
    SetStateFlags(kDocEdited);
    return done;
}
