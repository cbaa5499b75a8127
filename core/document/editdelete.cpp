// Deleting, restructuring and attribute commands: the selected range, one node, renaming,
// replacing content or text, removing an element's tags, setting an attribute and
// emptying elements, alone or over an element or table selection.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/fovocab.h"

namespace {

// Elements whose tags stay: the list and table structure (by vocabulary code).
bool KeepsItsTags(IXMLDOMNode* node) {
    switch (FoCodeOfExact(NodeName(node))) {
    case 12: case 13: case 14: case 15: case 17: case 18: case 20: case 21: case 22: case 23:
    case 24:
        return true;
    default:
        return false;
    }
}

// A rename that reports the element's new XPath once, when it is first applied.
class ReportingRename : public UndoRenameElement {
public:
    ReportingRename(DOC* doc, const STRHANDLE& xpath, const WCHAR* name, STRHANDLE* out)
        : UndoRenameElement(doc, xpath, name), out_(out) {}
    bool Do(DOC* doc) override {
        const bool done = UndoRenameElement::Do(doc);
        if (done && out_ != nullptr) *out_ = NewElementXPath();
        out_ = nullptr;
        return done;
    }

private:
    STRHANDLE* out_;
};

// The text of the element between two counts of its text (one element, counted from its
// start); false when the counts do not lie in one text node.
bool TextBetween(DOC* doc, const PositionRecord& start, int32_t end, std::u16string* text) {
    IXMLDOMCharacterDataPtr node;
    LONG offset = 0;
    if (!LocateRecordText(doc, start, false, node, &offset)) return false;
    LONG length = 0;
    XmlCall(node, node->get_length(&length));
    const LONG wanted = end - start.count;
    if (wanted <= 0 || offset + wanted > length) return false;
    BSTR data = nullptr;
    if (!XmlCall(node, node->substringData(offset, wanted, &data))) return false;
    *text = BstrText(data);
    SysFreeString(data);
    return true;
}

} // namespace

bool RecordInsertion(DOC* doc, const PositionRecord& place, IXMLDOMNode* content, PositionRecord* end) {
    class Reporting : public UndoInsertElement {
    public:
        Reporting(DOC* d, const PositionRecord& p, IXMLDOMNode* c, PositionRecord* out)
            : UndoInsertElement(d, p, c), out_(out) {}
        bool Do(DOC* d) override {
            const bool done = UndoInsertElement::Do(d);
            if (done && out_ != nullptr) *out_ = EndPosition();
            out_ = nullptr;
            return done;
        }

    private:
        PositionRecord* out_;
    };
    return doc->RecordUndo(new Reporting(doc, place, content, end));
}

bool DOC::DeleteSelection() {
    UndoGroupScope scope(this, "DeleteUs", true);
    const EDITSERVICES& services = EditServices();
    if (services.sameSpot(this, ActivePos(), OtherPos())) return false;
    // The range within one element's text: its characters go, the selection collapses
    // onto its start.
    const PositionRecord start = ActiveRecord(this);
    const PositionRecord end = UndoLayout().recordOf(this, OtherPos());
    if (start.kind != 1 || end.kind != 1 || start.xpath.IsEmpty() ||
        std::u16string(start.xpath.Text()) != std::u16string(end.xpath.Text()) || start.count >= end.count)
        return false;
    std::u16string text;
    if (!TextBetween(this, start, end.count, &text)) return false;
    const bool done = RecordUndo(new UndoDeleteText(this, start, text.c_str()));
    OtherPos().record = start;
    OtherPos().hasRecord = ActivePos().hasRecord;
    SetRangeSelected(0);
    if (done) RecordUndo(new UndoSetPos(this, start));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::DeleteNode(IXMLDOMNode* node) {
    return node != nullptr && RecordUndo(new UndoDeleteElement(this, GetNodeXPath(node)));
}

STRHANDLE DOC::RenameElement(IXMLDOMNode* node, const STRHANDLE& name) {
    UndoGroupScope scope(this, "RenameElementUs", true);
    STRHANDLE renamed;
    if (node == nullptr || name.IsEmpty()) return renamed;
    RecordUndo(new ReportingRename(this, GetNodeXPath(node), name.Text(), &renamed));
    SetStateFlags(kDocEdited);
    return renamed;
}

bool DOC::ReplaceElementContent(IXMLDOMNode* node, const WCHAR* xml) {
    UndoGroupScope scope(this, "ReplaceElementContentUs", true);
    if (node == nullptr) return false;
    const STRHANDLE xpath = GetNodeXPath(node);
    const bool done = RecordUndo(new UndoSetElementContent(this, xpath.Text(), xml != nullptr ? xml : u""));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::ReplaceElementText(IXMLDOMNode* node, const WCHAR* text) {
    if (IsUndoSuppressed()) {
        if (node == nullptr) return false;
        SetFirstTextValue(node, text != nullptr ? text : u"");
        UndoLayout().dropContent(this, node);
        return true;
    }
    UndoGroupScope scope(this, "ReplaceElementTextUs", true);
    if (node == nullptr) return false;
    const STRHANDLE xpath = GetNodeXPath(node);
    const bool done = RecordUndo(new UndoSetElementText(this, xpath.Text(), text != nullptr ? text : u""));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::RemoveContainerTag(IXMLDOMNode* node) {
    UndoGroupScope scope(this, "RemoveConatainerTagUs", true);
    if (node == nullptr || KeepsItsTags(node)) return false;
    IXMLDOMNodePtr parent = ParentNode(node);
    if (!parent || NodeType(parent) != NODE_ELEMENT) return false;
    // The parent's content with the element replaced by its own content: one record that
    // undo swaps back exactly.
    UndoLayout().writeBack(this, parent);
    std::u16string content = u"<content>";
    for (const IXMLDOMNodePtr& child : SelectAll(parent, u"node()")) {
        if (SameNode(child, node)) {
            for (const IXMLDOMNodePtr& inner : SelectAll(node, u"node()")) content += NodeXml(inner);
        } else {
            content += NodeXml(child);
        }
    }
    content += u"</content>";
    const STRHANDLE xpath = GetNodeXPath(parent);
    const bool done = RecordUndo(new UndoSetElementContent(this, xpath.Text(), content.c_str()));
    if (done) SetStateFlags(kDocEdited);
    return done;
}

bool DOC::SetAttribute(IXMLDOMElement* element, const WCHAR* name, const VARIANT& value) {
    if (element == nullptr || name == nullptr) return false;
    if (IsUndoSuppressed()) {
        return XmlCall(element, element->setAttribute(_bstr_t(name), value));
    }
    const STRHANDLE xpath = GetNodeXPath(element);
    UndoGroupScope scope(this, "SetAttrUs", true);
    const bool done = RecordUndo(new UndoSetAttribute(this, xpath, name, value));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::CleanElement(IXMLDOMNode* node) {
    UndoGroupScope scope(this, "CleanElementundostring", true);
    const STRHANDLE xpath = GetNodeXPath(node);
    const bool done = node != nullptr && RecordUndo(new UndoCleanElement(this, xpath.Text()));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::CleanAttributes(IXMLDOMNode* node) {
    UndoGroupScope scope(this, "CleanAttributesundostring", true);
    const STRHANDLE xpath = GetNodeXPath(node);
    const bool done = node != nullptr && RecordUndo(new UndoCleanAttr(this, xpath.Text()));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::CleanElementAtCaret() {
    UndoGroupScope scope(this, "CleanElementundostring", true);
    const PositionRecord place = EditServices().recordInside(this, ActivePos());
    IXMLDOMNodePtr node = SelectRecordElement(this, place);
    if (node && (place.kind == 0 || place.kind == 2)) node = ParentNode(node);
    if (!node) return false;
    const STRHANDLE xpath = GetNodeXPath(node);
    const bool done = RecordUndo(new UndoCleanElement(this, xpath.Text()));
    if (done) {
        PositionRecord caret = place;
        if (caret.kind == 1) caret.count = 0;
        RecordUndo(new UndoSetPos(this, caret));
    }
    SetStateFlags(kDocEdited);
    return done;
}

// ----- element selections

namespace {

template <class Apply> bool ForEachSelected(SELELEMENTS* selection, const char* key, Apply apply) {
    if (!selection->nodes) return false;
    DOC* doc = selection->Document();
    LONG count = 0;
    XmlCall(selection->nodes, selection->nodes->get_length(&count));
    UndoGroupScope scope(doc, key, true);
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr node;
        XmlCall(selection->nodes, selection->nodes->get_item(i, &node));
        doc->FireProgress(DWORD(i), DWORD(count));
        if (node) apply(doc, node);
    }
    doc->FireProgressDone();
    return true;
}

} // namespace

bool SELELEMENTS::CleanElements() {
    return ForEachSelected(this, "CleanElementsUs", [](DOC* doc, IXMLDOMNode* node) {
        const STRHANDLE xpath = GetNodeXPath(node);
        doc->RecordUndo(new UndoCleanElement(doc, xpath.Text()));
        doc->SetStateFlags(kDocEdited);
    });
}

bool SELELEMENTS::CleanAttributes() {
    return ForEachSelected(this, "CleanElementsUs", [](DOC* doc, IXMLDOMNode* node) {
        const STRHANDLE xpath = GetNodeXPath(node);
        doc->RecordUndo(new UndoCleanAttr(doc, xpath.Text()));
        doc->SetStateFlags(kDocEdited);
    });
}

bool SELELEMENTS::ClearFormFields() {
    return ForEachSelected(this, "CleanElementsUs",
                           [](DOC* doc, IXMLDOMNode* node) { doc->ClearFormFields(node); });
}

// ----- table selections

bool SELTABLE::CleanCells() {
    return CleanRange("CleanElementsUs", false);
}

bool SELTABLE::CleanCellAttributes() {
    return CleanRange("CleanAttributesUs", true);
}

bool SELTABLE::CleanRange(const char* key, bool attributes) {
    DOC* doc = Document();
    UndoGroupScope scope(doc, key, true);
    std::unique_ptr<TableCellWalk> cursor = CursorAtActiveCorner();
    if (!cursor) return false;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        cursor->GoToRow(row);
        if (cursor->Row() != row) break; // the table has no such row
        cursor->GoToColumn(firstColumn);
        for (;;) {
            doc->FireProgress(DWORD(lastRow - firstRow), DWORD(lastRow - firstRow));
            IXMLDOMNodePtr cell = cursor->CellText();
            if (cell) {
                const STRHANDLE xpath = GetNodeXPath(cell);
                if (attributes)
                    doc->RecordUndo(new UndoCleanAttr(doc, xpath.Text()));
                else
                    doc->RecordUndo(new UndoCleanElement(doc, xpath.Text()));
            }
            if (cursor->Column() >= lastColumn || !cursor->NextCell()) break;
        }
    }
    doc->SetStateFlags(kDocEdited);
    return true;
}
