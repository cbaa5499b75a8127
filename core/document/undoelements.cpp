// Element records: deleting and renaming an element, splitting and joining elements, and
// cleaning an element's text or attributes.
#include "core/document/domread.h"
#include "core/document/elements.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"
#include "core/layout/chelement.h"
#include "core/layout/childitems.h"
#include "core/layout/llitem.h"
#include "platform/msxml/fastread.h"

#include <utility>
#include <vector>

namespace {

IXMLDOMElementPtr SelectElement(DOC* doc, const WCHAR* xpath) {
    if (!doc->dom || xpath == nullptr || *xpath == 0) return nullptr;
    return IXMLDOMElementPtr(SelectSingle(doc->dom, xpath));
}

// The first node of a parsed fragment (the element whose children or attributes count).
IXMLDOMNodePtr FirstOf(IXMLDOMDocumentFragment* fragment) {
    IXMLDOMNodePtr first;
    if (fragment) XmlCall(fragment, fragment->get_firstChild(&first));
    return first;
}

// Rebuilds the element's items when it has a layout element and marks relayout from its
// place, or, while its items are not built yet, from its XPath.
void RelayoutElement(DOC* doc, IXMLDOMNode* element, int caretFlag) {
    const UNDOLAYOUT& layout = UndoLayout();
    PositionRecord place = PlaceOf(element);
    if (layout.rebuildElement(doc, element)) place.kind = 1;
    layout.markRelayout(doc, place, caretFlag, 2);
}

// Children of the parent were inserted or removed, the others left as they were. Where
// the layout could change the items of those children alone (`itemsChanged`), relayout is
// marked from the parent and restarts where its children changed; else the parent's items
// are all made again.
void RelayoutChildren(DOC* doc, IXMLDOMNode* parent, bool itemsChanged, int caretFlag) {
    if (!itemsChanged) {
        RelayoutElement(doc, parent, caretFlag);
        return;
    }
    PositionRecord place = PlaceOf(parent);
    place.kind = 1;
    UndoLayout().markRelayout(doc, place, caretFlag, 2);
}

LONG TextLength(IXMLDOMNode* node) {
    IXMLDOMCharacterDataPtr data(node);
    LONG length = 0;
    if (data) XmlCall(data, data->get_length(&length));
    return length;
}

IXMLDOMNodePtr NextOf(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    if (node) XmlCall(node, node->get_nextSibling(&next));
    return next;
}

// The place before `node` among the parent's children (at their end for null): the
// number of children other than text before it and the characters of text between the
// last of them and the place.
void ChildPlace(IXMLDOMNode* parent, IXMLDOMNode* node, LONG* others, LONG* chars) {
    // One walk in the tree itself: a place far down a long flow costs no node objects.
    long fastOthers = 0, fastChars = 0;
    if (XmlChildPlace(parent, node, &fastOthers, &fastChars)) {
        *others = LONG(fastOthers);
        *chars = LONG(fastChars);
        return;
    }
    *others = 0;
    *chars = 0;
    IXMLDOMNodePtr child;
    XmlCall(parent, parent->get_firstChild(&child));
    for (; child && !SameNode(child, node); child = NextOf(child)) {
        if (NodeType(child) == NODE_TEXT) {
            *chars += TextLength(child);
        } else {
            ++*others;
            *chars = 0;
        }
    }
}

// The child that follows such a place, splitting the text node it falls inside; null at
// the parent's end. found is false when the parent has no such place. A text that has
// become shorter since (white space that layout wrote back collapsed) ends the place at
// its end.
IXMLDOMNodePtr ChildAtPlace(IXMLDOMNode* parent, LONG others, LONG chars, bool* found) {
    *found = false;
    IXMLDOMNodePtr child;
    IXMLDOMNode* after = nullptr;
    bool reached = false;
    if (XmlChildAfterOthers(parent, others, &after, &reached)) {
        if (!reached) return nullptr;
        child.Attach(after);
    } else {
        XmlCall(parent, parent->get_firstChild(&child));
        for (LONG passed = 0; passed < others; child = NextOf(child)) {
            if (!child) return nullptr;
            if (NodeType(child) != NODE_TEXT) ++passed;
        }
    }
    for (; chars > 0; child = NextOf(child)) {
        if (!child || NodeType(child) != NODE_TEXT) break;
        const LONG length = TextLength(child);
        if (chars < length) {
            IXMLDOMTextPtr second;
            if (!XmlCall(child, IXMLDOMTextPtr(child)->splitText(chars, &second)) || !second)
                return nullptr;
            *found = true;
            return second;
        }
        chars -= length;
    }
    *found = true;
    return child;
}

void Normalize(IXMLDOMNode* node) {
    IXMLDOMElementPtr element(node);
    if (element) XmlCall(element, element->normalize());
}

// A caret inside an element that goes is given the place just before it, by a record
// it is placed from again once the layout is redone.
void MoveCaretOutOf(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* element = NodeLayoutElement(doc, node);
    CHAROVERIDE* end = element != nullptr ? element->EndItem() : nullptr;
    DocPosition& active = doc->ActivePos();
    auto* item = static_cast<CHAROVERIDE*>(active.cursor.Item());
    if (end == nullptr || item == nullptr || CompareItemOrder(item, element) < 0 ||
        CompareItemOrder(item, end) > 0)
        return;
    DocPosition before;
    before.cursor.document = doc;
    if (CHAROVERIDE* previous = element->Prev()) before.Set(previous, previous->DisplayLength(doc));
    PositionRecord place = before.cursor.Item() != nullptr
                               ? before.ToRecord(PositionRecord::kInside)
                               : PositionRecord{};
    if (place.IsEmpty()) place = MakePosition(GetNodeXPath(ParentNode(node)).Text(), 0, 1);
    active.cursor.Clear();
    active.ClearHit();
    active.record = place;
    active.hasRecord = 1;
    active.SetFlag(0);
}

} // namespace

// ----- delete

UndoDeleteElement::UndoDeleteElement(DOC* doc, const STRHANDLE& xpath)
    : UndoAction(doc), xpaths_{xpath} {}

UndoDeleteElement::UndoDeleteElement(DOC* doc, std::vector<STRHANDLE> siblings)
    : UndoAction(doc), xpaths_(std::move(siblings)) {}

bool UndoDeleteElement::Do(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    // Every element is found before any goes: the paths of later siblings shift as earlier
    // ones leave.
    std::vector<IXMLDOMNodePtr> elements;
    for (const STRHANDLE& xpath : xpaths_)
        if (IXMLDOMElementPtr element = SelectElement(doc, xpath.Text()))
            elements.emplace_back(element);
    if (elements.empty()) return true; // nothing to delete
    IXMLDOMNodePtr parent = ParentNode(elements.front());
    // The document element stays: without it there is no form (and undo has no parent
    // element to put it back into).
    if (!parent || NodeType(parent) != NODE_ELEMENT) return false;
    for (const IXMLDOMNodePtr& element : elements)
        if (IsPageStructure(element) || !SameNode(ParentNode(element), parent)) return false;
    for (const IXMLDOMNodePtr& element : elements) {
        layout.writeBack(doc, element);
        MoveCaretOutOf(doc, element);
    }
    // Undo puts the parent's content back as it is now (once, however many children go):
    // text still held by the items of the elements' siblings goes into the DOM first.
    layout.writeBack(doc, parent);
    parentXPath_ = GetNodeXPath(parent);
    parentXml_ = _bstr_t(NodeXml(parent).c_str());
    for (const IXMLDOMNodePtr& element : elements) {
        if (!RemoveDomNode(element)) {
            // The content goes back as it was: no half-done deletion stays without a record.
            Undo(doc);
            return false;
        }
    }
    if (!UnlinkRemovedChildItems(doc, parent, elements)) layout.dropContent(doc, parent);
    layout.validatePositions(doc);
    layout.markRelayout(doc, MakePosition(parentXPath_.Text(), 0, 1), 1, 2);
    return true;
}

bool UndoDeleteElement::Undo(DOC* doc) {
    IXMLDOMElementPtr parent = SelectElement(doc, parentXPath_.Text());
    if (!parent) return false;
    // The kept parent is parsed before anything changes, so that a text that no longer
    // parses leaves the parent as it is.
    bool failed = false;
    IXMLDOMDocumentFragmentPtr kept = ParseKeptContent(doc, BstrText(parentXml_).c_str(), &failed);
    IXMLDOMNodePtr restored = FirstOf(kept);
    if (failed || !restored) return false;
    RemoveNodes(SelectAll(parent, u"node()"));
    UndoLayout().dropContent(doc, parent);
    MoveChildren(restored, parent);
    UndoLayout().markRelayout(doc, MakePosition(parentXPath_.Text(), 0, 2), 1, 2);
    return true;
}

// ----- rename

UndoRenameElement::UndoRenameElement(DOC* doc, const STRHANDLE& xpath, const WCHAR* newName)
    : UndoAction(doc), xpath_(xpath), newName_(newName) {}

bool UndoRenameElement::Do(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    IXMLDOMElementPtr element = SelectElement(doc, xpath_.Text());
    IXMLDOMNodePtr parent = ParentNode(element);
    if (!element || !parent) return false;
    // The parent's items are rebuilt: what they hold goes into the DOM first. The text
    // around the element stays as it is (a rename makes no text adjacent), so that the
    // text nodes other records and items know keep their identity.
    layout.writeBack(doc, parent);
    IXMLDOMElementPtr renamed = doc->CreateElementNS(newName_.Text());
    if (!renamed || !InsertNodeBefore(parent, renamed, element)) return false;
    MoveChildren(element, renamed);
    RemoveDomNode(element);
    oldShell_ = _bstr_t(NodeXml(element).c_str());
    newXPath_ = GetNodeXPath(renamed);
    RelayoutElement(doc, parent, 1);
    return true;
}

bool UndoRenameElement::Undo(DOC* doc) {
    IXMLDOMElementPtr renamed = SelectElement(doc, newXPath_.Text());
    IXMLDOMNodePtr parent = ParentNode(renamed);
    if (!renamed || !parent) return false;
    bool failed = false;
    IXMLDOMNodePtr old = FirstOf(ParseKeptContent(doc, BstrText(oldShell_).c_str(), &failed));
    if (failed || !old) return false;
    UndoLayout().writeBack(doc, parent);
    if (!InsertNodeBefore(parent, old, renamed)) return false;
    MoveChildren(renamed, old);
    RemoveDomNode(renamed);
    RelayoutElement(doc, parent, 1);
    return true;
}

bool UndoRenameElement::Dump() {
    return DumpRecord(u"\nUndoRenameElement ");
}

// ----- split and join

UndoSplitElement::UndoSplitElement(DOC* doc, const PositionRecord& position)
    : UndoAction(doc), position_(position) {}

bool UndoSplitElement::Do(DOC* doc) {
    IXMLDOMElementPtr named = SelectRecordElement(doc, position_);
    if (!named) return false;
    const bool inside = position_.kind == 1 || position_.kind == 3;
    IXMLDOMNodePtr split = inside ? IXMLDOMNodePtr(named) : ParentNode(named);
    IXMLDOMNodePtr outer = ParentNode(split);
    if (!split || !outer || NodeType(outer) != NODE_ELEMENT) return false;
    // A page sequence splits into two sequences (a form may have several); the rest of the
    // page structure does not.
    if (IsPageStructure(split) && NodeBaseName(split) != u"page-sequence") return false;
    UndoLayout().writeBack(doc, split);

    IXMLDOMNodePtr first; // the first node of the second half
    IXMLDOMNodePtr tail;
    if (position_.kind == 0) first = NextSignificantSibling(named);
    if (position_.kind == 2) first = named;
    if (inside) {
        IXMLDOMCharacterDataPtr text;
        LONG offset = 0;
        if (LocateRecordText(doc, position_, false, text, &offset)) {
            LONG length = 0;
            XmlCall(text, text->get_length(&length));
            // The split happens at the child of the element that holds the text.
            IXMLDOMNodePtr holder = text;
            while (holder && !SameNode(ParentNode(holder), split))
                holder = ParentNode(holder);
            if (SameNode(holder, text) && offset > 0 && offset < length) {
                IXMLDOMTextPtr second;
                XmlCall(text, IXMLDOMTextPtr(text)->splitText(offset, &second));
                first = NextSignificantSibling(second);
                RemoveDomNode(second);
                tail = second;
            } else if (SameNode(holder, text) && offset == 0) {
                first = holder;
            } else {
                first = NextSignificantSibling(holder);
            }
        } else if (position_.kind == 3 && position_.count == 0) {
            first = nullptr; // at the very end: everything goes to the first half
        } else {
            first = FirstSignificantChild(split);
        }
    }

    // The first half is an element of the same name in the same namespace (whatever
    // namespace the root is in), so that the XPath of the split element selects it.
    IXMLDOMNodePtr node;
    XmlCall(doc->dom,
            doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(NodeName(split).c_str()),
                                 _bstr_t(NodeNamespaceUri(split).c_str()), &node));
    IXMLDOMElementPtr made(node);
    if (!made || !InsertNodeBefore(outer, made, split)) return false;
    for (const auto& [name, value] : NodeAttributes(split)) {
        if (name == kLayoutIdAttribute || name == u"xmlns" || name.rfind(u"xmlns:", 0) == 0)
            continue;
        XmlCall(made, made->setAttribute(_bstr_t(name.c_str()), _variant_t(value.c_str())));
    }
    while (true) {
        IXMLDOMNodePtr child, moved;
        XmlCall(split, split->get_firstChild(&child));
        if (!child || SameNode(child, first)) break;
        XmlCall(made, made->appendChild(child, &moved));
    }
    if (tail) {
        IXMLDOMNodePtr child;
        XmlCall(split, split->get_firstChild(&child));
        InsertNodeBefore(split, tail, child);
    }
    firstHalf_ = GetNodeXPath(made);
    RelayoutElement(doc, split, 0);
    // The first half is a new child of the outer element and needs items of its own: a
    // later edit in it (or a range that crosses it) would otherwise find none. Where the
    // outer element is a list of child elements they are made where it stands; else the
    // outer element's items are made again. The page structure is laid out from its
    // flows, not from the page sequences' items.
    if (!IsPageStructure(split) && NodeLayoutElement(doc, made) == nullptr &&
        NodeLayoutElement(doc, outer) != nullptr) {
        if (LinkInsertedChildItems(doc, outer, {IXMLDOMNodePtr(made)}))
            RelayoutChildren(doc, outer, true, 0);
        else
            RelayoutElement(doc, outer, 0);
    }
    return true;
}

bool UndoSplitElement::Undo(DOC* doc) {
    // The first half stands where the split element stood, so its XPath is the one the
    // element had; kept from Do, because a place before or after a child that went
    // wholly into the first half selects nothing any more.
    UndoJoinElements joined(doc, firstHalf_);
    return joined.Do(doc);
}

bool UndoSplitElement::Dump() {
    return DumpRecord(u"\nUndoSplitElement " + PositionText(position_));
}

UndoJoinElements::UndoJoinElements(DOC* doc, const STRHANDLE& xpath)
    : UndoAction(doc), xpath_(xpath) {}

bool UndoJoinElements::Do(DOC* doc) {
    IXMLDOMElementPtr first = SelectElement(doc, xpath_.Text());
    if (!first) return false;
    while (true) {
        IXMLDOMNodePtr next;
        XmlCall(first, first->get_nextSibling(&next));
        if (!next || NodeType(next) != NODE_TEXT) break;
        RemoveDomNode(next);
    }
    IXMLDOMNodePtr second;
    XmlCall(first, first->get_nextSibling(&second));
    if (!second) return false;
    const UNDOLAYOUT& layout = UndoLayout();
    layout.writeBack(doc, second);
    IXMLDOMNodePtr parent = ParentNode(first);
    // When the first half has items, those of the second go and the first's content is
    // made again from the joined children: the parent's other children keep theirs (a
    // join in a flow costs what the two halves hold, not what the flow holds).
    layout.writeBack(doc, first);
    const bool apart = !IsPageStructure(first) && NodeLayoutElement(doc, first) != nullptr &&
                       UnlinkRemovedChildItems(doc, parent, {second});
    MoveChildren(second, first);
    PositionRecord place;
    if (!apart && NodeLayoutElement(doc, parent) != nullptr) {
        layout.dropContent(doc, parent);
        place = PlaceOf(parent);
    }
    // Else the element that stays takes the layout identity of the one that goes, so that
    // it keeps its items.
    bool bound = false;
    const std::u16string identity = AttributeText(second, kLayoutIdAttribute, &bound);
    RemoveDomNode(second);
    if (bound && !apart)
        XmlCall(first,
                first->setAttribute(_bstr_t(kLayoutIdAttribute), _variant_t(identity.c_str())));
    Normalize(first);
    if (apart) {
        RelayoutElement(doc, first, 0);
        RelayoutChildren(doc, parent, true, 0);
        return true;
    }
    layout.markRelayout(doc, place, 0, 2);
    return true;
}

bool UndoJoinElements::Dump() {
    return DumpRecord(std::u16string(u"\nUndoJoinElements ") + xpath_.Text());
}

// ----- clean

UndoCleanElement::UndoCleanElement(DOC* doc, const WCHAR* xpath) : UndoAction(doc), xpath_(xpath) {}

UndoCleanElement::UndoCleanElement(DOC* doc, const STRHANDLE& xpath, const KeptNode& element)
    : UndoAction(doc), xpath_(xpath), element_(element) {}

bool UndoCleanElement::Do(DOC* doc) {
    IXMLDOMElementPtr element = KeptElement(doc, xpath_, element_);
    if (!element) return false;
    // The page structure holds no text of its own: cleaning it would take all the text of
    // its flows, and undo, putting its content back whole, would replace the structure
    // that the layout's chains stand on.
    if (IsPageStructure(element)) return false;
    UndoLayout().writeBack(doc, element);
    oldXml_ = _bstr_t(NodeXml(element).c_str());
    RemoveNodes(SelectAll(element, u"descendant::text()"));
    RelayoutElement(doc, element, 0);
    return true;
}

bool UndoCleanElement::Undo(DOC* doc) {
    IXMLDOMElementPtr element = KeptElement(doc, xpath_, element_);
    if (!element) return false;
    IXMLDOMNodePtr old = FirstOf(ParseFragment(doc, oldXml_));
    if (!old) return false;
    RemoveNodes(SelectAll(element, u"*|text()"));
    MoveChildren(old, element);
    // An element whose items are not built yet is reverted all the same; layout starts
    // again from its place.
    RelayoutElement(doc, element, 0);
    return true;
}

bool UndoCleanElement::Dump() {
    return DumpRecord(u"\nUndoCleanElement " + std::u16string(xpath_.Text()));
}

UndoCleanAttr::UndoCleanAttr(DOC* doc, const WCHAR* xpath) : UndoAction(doc), xpath_(xpath) {}

bool UndoCleanAttr::Do(DOC* doc) {
    IXMLDOMElementPtr element = SelectElement(doc, xpath_);
    if (!element) return false;
    UndoLayout().writeBack(doc, element);
    IXMLDOMNodePtr shallow;
    XmlCall(element, element->cloneNode(VARIANT_FALSE, &shallow));
    if (!shallow) return false;
    oldShell_ = _bstr_t(NodeXml(shallow).c_str());
    bool bound = false;
    const std::u16string identity = AttributeText(element, kLayoutIdAttribute, &bound);
    for (const auto& attribute : NodeAttributes(element)) {
        const std::u16string& name = attribute.first;
        if (name == u"xmlns" || name.rfind(u"xmlns:", 0) == 0) continue; // declarations stay
        XmlCall(element, element->removeAttribute(_bstr_t(name.c_str())));
    }
    if (bound)
        XmlCall(element,
                element->setAttribute(_bstr_t(kLayoutIdAttribute), _variant_t(identity.c_str())));
    if (CHAROVERIDE* item = NodeLayoutItem(doc, element)) item->InvalidateContent();
    UndoLayout().markRelayout(doc, PlaceOf(element), 0, 2);
    return true;
}

bool UndoCleanAttr::Undo(DOC* doc) {
    IXMLDOMElementPtr element = SelectElement(doc, xpath_);
    if (!element) return false;
    IXMLDOMNodePtr old = FirstOf(ParseFragment(doc, oldShell_));
    if (!old) return false;
    for (const auto& [name, value] : NodeAttributes(old)) {
        if (IsEditorAttribute(name.c_str()) || name == u"xmlns" || name.rfind(u"xmlns:", 0) == 0)
            continue;
        XmlCall(element, element->setAttribute(_bstr_t(name.c_str()), _variant_t(value.c_str())));
    }
    if (CHAROVERIDE* item = NodeLayoutItem(doc, element)) item->InvalidateContent();
    UndoLayout().markRelayout(doc, PlaceOf(element), 0, 2);
    return true;
}

bool UndoCleanAttr::Dump() {
    return DumpRecord(u"\nUndoCleanAttr " + BstrText(xpath_));
}

// ----- insert

UndoInsertElement::UndoInsertElement(DOC* doc, const PositionRecord& position, IXMLDOMNode* content)
    : UndoAction(doc), start_(position) {
    std::u16string xml;
    if (NodeType(content) == NODE_DOCUMENT_FRAGMENT) {
        for (const IXMLDOMNodePtr& child : SelectAll(content, u"node()"))
            xml += NodeXml(child);
    } else {
        xml = NodeXml(content);
    }
    content_ = _bstr_t(xml.c_str());
}

bool UndoInsertElement::Do(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    if (!layout.placeActive(doc, start_)) return false;
    IXMLDOMElementPtr element = SelectRecordElement(doc, start_);
    if (!element) return false;
    // Content that does not parse inserts nothing and the record fails.
    bool failed = false;
    IXMLDOMDocumentFragmentPtr fragment =
        ParseKeptContent(doc, BstrText(content_).c_str(), &failed);
    if (failed || !fragment) return false;
    const std::vector<IXMLDOMNodePtr> nodes = SelectAll(fragment, u"node()");
    const LONG count = LONG(nodes.size());

    // Edits that the runs about the place still hold go to the DOM first: those of the
    // element for a place inside it, those of its parent for a place beside it.
    const bool beside = start_.kind == 0 || start_.kind == 2;
    layout.writeBack(doc, beside ? ParentNode(element) : IXMLDOMNodePtr(element));
    IXMLDOMNodePtr parent, before;
    if (start_.kind == 0 && start_.count == 0) {
        parent = ParentNode(element);
        XmlCall(element, element->get_nextSibling(&before));
    } else if (start_.kind == 2 && start_.count == 0) {
        parent = ParentNode(element);
        before = element;
    } else if (start_.kind == 1 && start_.count == 0) {
        parent = element;
        XmlCall(element, element->get_firstChild(&before));
    } else if (start_.kind == 3 && start_.count == 0) {
        parent = element;
    } else {
        // Inside text: the text node is split at the place.
        IXMLDOMCharacterDataPtr text;
        LONG offset = 0;
        if (!LocateRecordText(doc, start_, true, text, &offset)) return false;
        parent = ParentNode(text);
        if (!ShowsContentOf(doc, parent)) return false; // before the text is split
        LONG length = 0;
        XmlCall(text, text->get_length(&length));
        if (offset == 0) {
            before = text;
        } else if (offset < length) {
            IXMLDOMTextPtr second;
            XmlCall(text, IXMLDOMTextPtr(text)->splitText(offset, &second));
            before = second;
        } else {
            XmlCall(text, text->get_nextSibling(&before));
        }
    }
    // Nothing goes where nothing would show it (before a form's flow, say).
    if (!ShowsContentOf(doc, parent)) return false;
    // Nothing goes beside the document element: the document would not be well-formed.
    if (!parent || NodeType(parent) != NODE_ELEMENT) return false;
    ChildPlace(parent, before, &startOthers_, &startChars_);
    // The fragment's nodes move in at once.
    if (count > 0 && !InsertNodeBefore(parent, fragment, before)) return false;
    parentXPath_ = GetNodeXPath(parent);
    // The place after them: the start's, counted on over the nodes that went in (a
    // fragment's text joins no text beside it), not over the parent's children again.
    endOthers_ = startOthers_;
    endChars_ = startChars_;
    for (const IXMLDOMNodePtr& node : nodes) {
        if (NodeType(node) == NODE_TEXT) {
            endChars_ += TextLength(node);
        } else {
            ++endOthers_;
            endChars_ = 0;
        }
    }
    end_ = before && NodeType(before) == NODE_ELEMENT ? PlaceOf(before)
                                                      : MakePosition(parentXPath_.Text(), 0, 3);
    RelayoutChildren(doc, parent, LinkInsertedChildItems(doc, parent, nodes), 1);
    return true;
}

bool UndoInsertElement::Undo(DOC* doc) {
    IXMLDOMElementPtr parent = SelectElement(doc, parentXPath_.Text());
    if (!parent || startOthers_ < 0 || endOthers_ < 0) return false;
    UndoLayout().writeBack(doc, parent);
    // The end first: splitting text there leaves the start's counts as they are.
    bool found = false;
    IXMLDOMNodePtr end = ChildAtPlace(parent, endOthers_, endChars_, &found);
    if (!found) return false;
    IXMLDOMNodePtr start = ChildAtPlace(parent, startOthers_, startChars_, &found);
    if (!found) return false;
    std::vector<IXMLDOMNodePtr> inserted;
    for (IXMLDOMNodePtr at = start; at && !SameNode(at, end);) {
        inserted.push_back(at);
        IXMLDOMNodePtr next;
        XmlCall(at, at->get_nextSibling(&next));
        at = next;
    }
    RemoveNodes(inserted);
    const bool itemsChanged = UnlinkRemovedChildItems(doc, parent, inserted);
    // The text that the insertion split (or that the removal left in two) is one again;
    // nothing else of the element is merged.
    if (end && NodeType(end) == NODE_TEXT) {
        IXMLDOMNodePtr previous;
        XmlCall(end, end->get_previousSibling(&previous));
        if (previous && NodeType(previous) == NODE_TEXT) {
            BSTR data = nullptr;
            XmlCall(end, end->get_text(&data));
            IXMLDOMCharacterDataPtr merged(previous);
            XmlCall(merged, merged->appendData(data));
            SysFreeString(data);
            RemoveDomNode(end);
        }
    }
    RelayoutChildren(doc, parent, itemsChanged, 1);
    return true;
}

bool UndoInsertElement::Dump() {
    return DumpRecord(u"\nUndoInsertElement " + PositionText(start_) + u"xml:" +
                      BstrText(content_));
}
