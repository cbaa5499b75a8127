// Deleting, restructuring and attribute commands: the selected range, one node, renaming,
// replacing content or text, removing an element's tags, setting an attribute and
// emptying elements, alone or over an element or table selection.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/elements.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/document/selectionxml.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Elements whose tags stay: the list and table structure and the page structure, from
// the document element through the masters to the flow and the static contents (by
// vocabulary code).
bool KeepsItsTags(IXMLDOMNode* node) {
    if (IsPageStructure(node)) return true;
    switch (FoCodeOfExact(NodeName(node))) {
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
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

bool RecordInsertion(DOC* doc, const PositionRecord& place, IXMLDOMNode* content,
                     PositionRecord* end) {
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

namespace {

CHAROVERIDE* ItemOf(const DocPosition& end) {
    return static_cast<CHAROVERIDE*>(end.cursor.Item());
}

// The element an item stands in: a run's own element, an element's parent.
CHELEMENT* ParentElementOf(CHAROVERIDE* item) {
    return item != nullptr ? item->ContainingElement() : nullptr;
}

// The elements from S (an element start) to E (the end item of the last of them) when
// they are whole siblings; empty otherwise.
std::vector<IXMLDOMNodePtr> WholeSiblings(CHAROVERIDE* S, CHAROVERIDE* E) {
    std::vector<IXMLDOMNodePtr> nodes;
    CHELEMENT* parent = S->ContainingElement();
    for (CHAROVERIDE* at = S; at != nullptr;) {
        if (at->IsElementStart()) {
            CHAROVERIDE* end = at->EndItem();
            if (end == nullptr || at->ContainingElement() != parent) return {};
            nodes.push_back(at->Node());
            if (end == E) return nodes;
            at = end->Next();
        } else if (at->IsTextItem() && at->ContainingElement() == parent) {
            at = at->Next(); // text between the elements stays
        } else {
            return {};
        }
    }
    return {};
}

bool IsFieldText(CHAROVERIDE* item) {
    return item != nullptr && item->IsTextItem() &&
           (static_cast<CHTEXT*>(item)->RunFlags() & kRunFieldText);
}

void SetEnd(DocPosition& end, CHAROVERIDE* item, int32_t offset) {
    end.cursor.Set(item, offset);
    end.hasRecord = 0;
}

void SetAtEnd(DOC* doc, DocPosition& end, CHAROVERIDE* item) {
    SetEnd(end, item, item != nullptr ? item->DisplayLength(doc) : 0);
}

// A copy of an end: the cursor and the kept record.
void CopyEnd(DocPosition& to, const DocPosition& from) {
    to.Assign(from);
    to.record = from.record;
    to.hasRecord = from.hasRecord;
}

// The range within one element's text of a document without laid-out items: its
// characters go, the selection collapses onto its start.
bool DeleteTextOfRecords(DOC* doc) {
    const PositionRecord start = ActiveRecord(doc);
    const PositionRecord end = UndoLayout().recordOf(doc, doc->OtherPos());
    if (start.kind != 1 || end.kind != 1 || start.xpath.IsEmpty() ||
        std::u16string(start.xpath.Text()) != std::u16string(end.xpath.Text()) ||
        start.count >= end.count)
        return false;
    std::u16string text;
    if (!TextBetween(doc, start, end.count, &text)) return false;
    const bool done = doc->RecordUndo(new UndoDeleteText(doc, start, text.c_str()));
    doc->OtherPos().record = start;
    doc->OtherPos().hasRecord = doc->ActivePos().hasRecord;
    doc->SetRangeSelected(0);
    if (done) doc->RecordUndo(new UndoSetPos(doc, start));
    doc->SetStateFlags(kDocEdited);
    return done;
}

// A block deletion whose undo gives back exactly what was there: the innermost element
// that holds both ends keeps its content before the deletion, and undo puts that content
// back (the deleted range's own XML is, for an uneven range, only its text). Where the
// range began is reported once it is applied.
class UndoDeleteRange : public DOC::UndoAction {
public:
    UndoDeleteRange(DOC* doc, const PositionRecord& start, const PositionRecord& end,
                    PositionRecord* out)
        : UndoAction(doc), block_(doc, start, end), start_(start), end_(end), out_(out) {}
    bool Do(DOC* doc) override {
        IXMLDOMNodePtr container = CommonElement(doc);
        if (!container) return false;
        UndoLayout().writeBack(doc, container);
        containerXPath_ = GetNodeXPath(container);
        saved_ = _bstr_t(NodeXml(container).c_str());
        const bool done = block_.Do(doc);
        if (done && out_ != nullptr) *out_ = block_.InsertPosition();
        out_ = nullptr;
        return done;
    }
    bool Undo(DOC* doc) override {
        IXMLDOMElementPtr container =
            SelectRecordElement(doc, MakePosition(containerXPath_.Text(), 0, 1));
        if (!container) return false;
        bool failed = false;
        IXMLDOMDocumentFragmentPtr kept = ParseKeptContent(doc, BstrText(saved_).c_str(), &failed);
        IXMLDOMNodePtr restored;
        if (kept) XmlCall(kept, kept->get_firstChild(&restored));
        if (failed || !restored) return false;
        const UNDOLAYOUT& layout = UndoLayout();
        // The items go while their nodes are still in the DOM.
        layout.dropContent(doc, container);
        RemoveNodes(SelectAll(container, u"node()"));
        MoveChildren(restored, container);
        layout.rebuildElement(doc, container);
        layout.markRelayout(doc, MakePosition(containerXPath_.Text(), 0, 1), 1, 2);
        return true;
    }

private:
    IXMLDOMNodePtr NodeOf(DOC* doc, const PositionRecord& place) {
        IXMLDOMNodePtr node = SelectRecordElement(doc, place);
        return node && (place.kind == 0 || place.kind == 2) ? ParentNode(node) : node;
    }
    // The innermost element that holds both ends' elements.
    IXMLDOMNodePtr CommonElement(DOC* doc) {
        IXMLDOMNodePtr a = NodeOf(doc, start_);
        IXMLDOMNodePtr b = NodeOf(doc, end_);
        for (IXMLDOMNodePtr at = a; at && NodeType(at) == NODE_ELEMENT; at = ParentNode(at))
            if (SameNode(at, b) || IsDescendantOf(b, at)) return at;
        return nullptr;
    }

    UndoDeleteBlock block_;
    PositionRecord start_, end_;
    PositionRecord* out_;
    STRHANDLE containerXPath_;
    _bstr_t saved_;
};

} // namespace

void DOC::BalanceRange(DocPosition& start, DocPosition& end) {
    if (IsFlag20Set()) {
        // Form filling: the range stays inside one field.
        if (start.Equals(end)) return;
        CHAROVERIDE* S = ItemOf(start);
        CHAROVERIDE* E = ItemOf(end);
        if (S == nullptr || E == nullptr) return;
        if (IsFieldText(S)) {
            if (IsFieldText(E) && E->OwnerElement() != S->OwnerElement()) {
                CHAROVERIDE* endItem = S->OwnerElement()->EndItem();
                SetAtEnd(this, end, endItem != nullptr ? endItem->Prev() : S);
            }
            return;
        }
        if (IsFieldText(E)) {
            if (E->OwnerElement() != S->OwnerElement()) SetEnd(start, E->OwnerElement()->Next(), 0);
            return;
        }
        if (E->IsTextItem()) return;
        end.Assign(start);
        return;
    }
    MoveToPrevItemEnd(this, end);
    MoveToNextItemStart(this, start);
    start.hasRecord = end.hasRecord = 0;
    start.ToRecord(PositionRecord::kInside);
    end.ToRecord(PositionRecord::kInside);
    if (start.Equals(end)) return;
    CHAROVERIDE* S = ItemOf(start);
    CHAROVERIDE* E = ItemOf(end);
    if (S == nullptr || E == nullptr) return;
    const int32_t s = start.cursor.offset;
    const int32_t e = end.cursor.offset;
    if (S->IsTextItem() && E->IsTextItem() && S->OwnerElement() == E->OwnerElement()) return;
    if (E->IsElementEnd() && S->IsElementStart() && S->EndItem() != S && E == S->EndItem() &&
        (s == 0 || e == 0))
        return;
    CHELEMENT* O = S->OwnerElement();
    if (O == nullptr) return;
    CHAROVERIDE* newS = S;
    int32_t news = s;
    CHAROVERIDE* newE = E;
    int32_t newe = e;
    // The end climbs until its parent element is `parent`.
    auto climb = [&](CHELEMENT* parent) {
        while (newE != nullptr && ParentElementOf(newE) != nullptr &&
               ParentElementOf(newE) != parent) {
            CHAROVERIDE* up = ParentElementOf(newE)->EndItem();
            if (up == nullptr) break;
            newE = up;
            newe = up->DisplayLength(this);
        }
    };
    if (O->EndItem() == E) {
        if (s == 0 || e != 0) {
            newS = O;
            news = 0;
            newE = O->EndItem();
            newe = newE->DisplayLength(this);
        }
    } else if (O->EndItem() != nullptr && ItemPrecedes(E, O->EndItem())) {
        // The end lies inside O.
        if (S != O || s != 0) {
            climb(O);
        } else {
            newE = O->EndItem();
            newe = newE->DisplayLength(this);
        }
    } else {
        // The end lies after O: the start climbs to the child of the common ancestor.
        CHELEMENT* top = O;
        while (CHELEMENT* parent = top->ContainingElement()) {
            if (parent->EndItem() != nullptr && ItemPrecedes(E, parent->EndItem())) break;
            top = parent;
        }
        newS = top;
        news = 0;
        CHELEMENT* owner = E->OwnerElement();
        if (owner != nullptr && ItemPrecedes(newS, owner)) {
            newE = owner->EndItem();
            newe = newE != nullptr ? newE->DisplayLength(this) : 0;
            climb(top->ContainingElement());
        }
    }
    if (newS != S || news != s) SetEnd(start, newS, news);
    if (newE != E || newe != e) SetEnd(end, newE, newe);
}

void DOC::NormalizeDeleteRange() {
    // Filling in, an end on a field's boundary first goes into the field's text.
    if (IsFlag20Set()) UndoLayout().validatePositions(this);
    DocPosition start, end;
    CopyEnd(start, ActivePos());
    CopyEnd(end, OtherPos());
    BalanceRange(start, end);
    const EDITSERVICES& services = EditServices();
    for (auto [copy, real] : {std::pair{&start, &ActivePos()}, std::pair{&end, &OtherPos()}}) {
        if (copy->cursor.Item() == real->cursor.Item() &&
            copy->cursor.offset == real->cursor.offset)
            continue;
        real->Set(copy->cursor.Item(), copy->cursor.offset);
        real->hasRecord = 0;
        LayoutPosition run;
        PositionToRun(this, real->cursor, run, false);
        services.updatePositionView(this, *real, true, true);
    }
}

bool DOC::DeleteSelection() {
    UndoGroupScope scope(this, "DeleteUs", true);
    DocPosition& active = ActivePos();
    DocPosition& other = OtherPos();
    // Without laid-out items the ends are their kept records alone.
    if (active.cursor.Item() == nullptr || other.cursor.Item() == nullptr) {
        if (EditServices().sameSpot(this, active, other)) return false;
        return DeleteTextOfRecords(this);
    }
    // Both ends at one place select nothing: widening them to whole items would. Ends the
    // wrong way round delete nothing either (callers order them first): balancing such a
    // range could put its ends in order around other text.
    if (active.Equals(other) || !active.PrecedesPosition(other)) return false;
    NormalizeDeleteRange();
    if (active.Equals(other) || !active.PrecedesPosition(other)) return false;
    CHAROVERIDE* S = ItemOf(active);
    CHAROVERIDE* E = ItemOf(other);
    if (S != E) {
        // A range of whole sibling elements: the elements themselves go, each by its own
        // record, so that undo puts back exactly them.
        if (S->IsElementStart() && active.cursor.offset == 0 && E->IsElementEnd() &&
            other.cursor.offset == E->DisplayLength(this)) {
            const std::vector<IXMLDOMNodePtr> nodes = WholeSiblings(S, E);
            if (!nodes.empty()) {
                IXMLDOMNodePtr previous = PrevSignificantSibling(nodes.front());
                while (previous && NodeType(previous) != NODE_ELEMENT)
                    previous = PrevSignificantSibling(previous);
                const PositionRecord caret =
                    previous
                        ? MakePosition(GetNodeXPath(previous).Text(), 0, PositionRecord::kAfter)
                        : MakePosition(GetNodeXPath(ParentNode(nodes.front())).Text(), 0,
                                       PositionRecord::kInside);
                bool done = true;
                for (const IXMLDOMNodePtr& node : nodes)
                    done = DeleteNode(node) && done;
                active.SetFlag(0);
                CopyEnd(other, active);
                SetRangeSelected(0);
                RecordUndo(new UndoSetPos(this, caret));
                SetStateFlags(kDocEdited);
                return done;
            }
        }
        const PositionRecord start = active.ToRecordNearest();
        const PositionRecord end = other.ToRecordNearest();
        PositionRecord insertAt;
        const bool done = RecordUndo(new UndoDeleteRange(this, start, end, &insertAt));
        active.SetFlag(0);
        CopyEnd(other, active);
        SetRangeSelected(0);
        if (done) RecordUndo(new UndoSetPos(this, insertAt));
        SetStateFlags(kDocEdited);
        return done;
    }
    if (S->IsTextItem() && (static_cast<CHTEXT*>(S)->RunFlags() & kRunSubstitute)) return false;
    const WCHAR* text = S->DisplayText(this);
    const int32_t from = active.cursor.offset;
    const int32_t to = std::min(other.cursor.offset, S->DisplayLength(this));
    if (text == nullptr || from >= to) return false;
    const std::u16string removed(text + from, size_t(to - from));
    const bool done =
        RecordUndo(new UndoDeleteText(this, active.ToRecordNearest(), removed.c_str()));
    active.SetFlag(0);
    CopyEnd(other, active);
    SetRangeSelected(0);
    if (done) RecordUndo(new UndoSetPos(this, active.ToRecordNearest()));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::DeleteNode(IXMLDOMNode* node) {
    return node != nullptr && RecordUndo(new UndoDeleteElement(this, GetNodeXPath(node)));
}

bool DOC::DeleteNodes(const std::vector<IXMLDOMNodePtr>& nodes) {
    // Identity by the node's IUnknown: the same node may come as different interfaces.
    const auto identity = [](IXMLDOMNode* node) { return IUnknownPtr(node).GetInterfacePtr(); };
    std::unordered_set<IUnknown*> doomed;
    for (const IXMLDOMNodePtr& node : nodes)
        if (node) doomed.insert(identity(node));
    // The parents in the order their first child comes, each with its doomed children.
    std::vector<std::pair<IXMLDOMNodePtr, std::vector<IXMLDOMNodePtr>>> groups;
    std::unordered_map<IUnknown*, size_t> groupOf;
    std::unordered_set<IUnknown*> taken;
    for (const IXMLDOMNodePtr& node : nodes) {
        if (!node || !taken.insert(identity(node)).second) continue;
        IXMLDOMNodePtr parent = ParentNode(node);
        // Nodes out of this document's tree (an undo took them out) have nothing to delete.
        bool inside = false;
        IXMLDOMNodePtr top = node;
        for (IXMLDOMNodePtr at = parent; at; at = ParentNode(at)) {
            inside = inside || doomed.count(identity(at)) != 0;
            top = at;
        }
        if (inside || !parent || !SameNode(top, IXMLDOMNodePtr(dom))) continue;
        const auto [at, added] = groupOf.try_emplace(identity(parent), groups.size());
        if (added) groups.emplace_back(parent, std::vector<IXMLDOMNodePtr>{});
        groups[at->second].second.push_back(node);
    }
    bool done = !groups.empty();
    for (const auto& [parent, children] : groups) {
        // The paths now: an earlier group's deletion may have moved these children.
        std::vector<STRHANDLE> paths;
        paths.reserve(children.size());
        for (const IXMLDOMNodePtr& child : children)
            paths.push_back(GetNodeXPath(child));
        done = RecordUndo(new UndoDeleteElement(this, std::move(paths))) && done;
    }
    return done;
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
    // A field editor on a field inside the replaced content would edit a node that is gone.
    const EDITSERVICES& services = EditServices();
    if (node != nullptr && IsDescendantOf(services.fieldEditorNode(this), node)) {
        services.destroyFieldEditor(this);
        if (!IsAlive(this)) return false;
    }
    if (node == nullptr) return false;
    const STRHANDLE xpath = GetNodeXPath(node);
    const bool done =
        RecordUndo(new UndoSetElementContent(this, xpath.Text(), xml != nullptr ? xml : u""));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::ReplaceElementText(IXMLDOMNode* node, const WCHAR* text) {
    // The page structure holds no text of its own: replacing the flow's content would
    // leave text that no page shows.
    if (node != nullptr && IsPageStructure(node)) return false;
    if (IsUndoSuppressed()) {
        if (node == nullptr) return false;
        SetFirstTextValue(node, text != nullptr ? text : u"");
        UndoLayout().dropContent(this, node);
        return true;
    }
    UndoGroupScope scope(this, "ReplaceElementTextUs", true);
    if (node == nullptr) return false;
    const STRHANDLE xpath = GetNodeXPath(node);
    const bool done =
        RecordUndo(new UndoSetElementText(this, xpath.Text(), text != nullptr ? text : u""));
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
            for (const IXMLDOMNodePtr& inner : SelectAll(node, u"node()"))
                content += NodeXml(inner);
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
    const bool done = RecordUndo(new UndoSetAttribute(this, xpath, name, value, element));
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
    if (!table) return false;
    const std::vector<IXMLDOMNodePtr> cells = RangeCells();
    for (size_t i = 0; i < cells.size(); ++i) {
        doc->FireProgress(DWORD(i), DWORD(cells.size()));
        const STRHANDLE xpath = GetNodeXPath(cells[i]);
        if (attributes)
            doc->RecordUndo(new UndoCleanAttr(doc, xpath.Text()));
        else
            doc->RecordUndo(new UndoCleanElement(doc, xpath.Text()));
    }
    doc->SetStateFlags(kDocEdited);
    return true;
}
