// The data item object.
#include "core/automation/dataitem.h"

#include "core/automation/formundo.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"

#include <new>

namespace {

// The element's attribute nodes in order.
std::vector<IXMLDOMNodePtr> AttributesOf(IXMLDOMNode* element) {
    std::vector<IXMLDOMNodePtr> nodes;
    IXMLDOMNamedNodeMapPtr map;
    // No element, a failed read and a missing map all give the same empty list, so callers loop
    // over the result without a check of their own.
    if (element == nullptr || !XmlCall(element, element->get_attributes(&map)) || !map)
        return nodes;
    LONG count = 0;
    XmlCall(map, map->get_length(&count));
    for (LONG k = 0; k < count; ++k) {
        IXMLDOMNodePtr node;
        // An attribute that cannot be fetched is left out, so the list can be shorter than count.
        if (XmlCall(map, map->get_item(k, &node)) && node) nodes.push_back(node);
    }
    return nodes;
}

// The first element at or after the node among its siblings.
IXMLDOMNodePtr ElementFrom(IXMLDOMNodePtr node) {
    while (node && NodeType(node) != NODE_ELEMENT)
        node = NextSiblingOf(node);
    return node;
}

// Text, comments and other nodes ahead of the first element are passed over; the result is null
// when the element holds no child element.
IXMLDOMNodePtr FirstChildElement(IXMLDOMNode* element) {
    return ElementFrom(FirstChildOf(element));
}

IXMLDOMNodePtr NextElement(IXMLDOMNode* node) {
    return ElementFrom(NextSiblingOf(node));
}

// Shared by the edits of this object: value changes, additions, removals and moves are all made
// under this one key.
const char kChangeDataKey[] = "ChangeDataUs";

// A missing node or owner document gives -1, which PathStillHolds treats as a revision that never
// matches.
std::int64_t TreeRevisionOf(IXMLDOMNode* node) {
    IXMLDOMDocumentPtr owner;
    if (node == nullptr || !XmlCall(node, node->get_ownerDocument(&owner)) || !owner) return -1;
    return XmlTreeRevision(owner);
}

// The number n of a path's last step "...[n]"; 0 when it has none.
LONG LastStepPosition(const std::u16string& path) {
    // For "/data[1]/record[12]" the digits between the last brackets give 12. A path that does not
    // end in "]" gives 0, and so does a last predicate holding anything but digits, so 0 means
    // that no number can be counted on from.
    if (path.empty() || path.back() != u']') return 0;
    const size_t open = path.rfind(u'[');
    if (open == std::u16string::npos) return 0;
    LONG position = 0;
    for (size_t k = open + 1; k + 1 < path.size(); ++k) {
        if (path[k] < u'0' || path[k] > u'9') return 0;
        position = position * 10 + LONG(path[k] - u'0');
    }
    return position;
}

} // namespace

// ----- making

FormDataItemI* FormDataItemI::Create(_DocumentI* document, IXMLDOMElement* element,
                                     const std::u16string& attribute) {
    return Create(document, element, attribute, {});
}

// A null element makes no item. An empty elementPath is allowed and has the path worked out from
// the tree; one that is given must be the path of this very element, since it is stored unchecked.
FormDataItemI* FormDataItemI::Create(_DocumentI* document, IXMLDOMElement* element,
                                     const std::u16string& attribute, std::u16string elementPath) {
    if (element == nullptr) return nullptr;
    return new (document) FormDataItemI(document, element, attribute, std::move(elementPath));
}

FormDataItemI::FormDataItemI(_DocumentI* document, IXMLDOMElement* element,
                             std::u16string attribute, std::u16string elementPath)
    : FormObject(document, 1), element_(element), attribute_(std::move(attribute)) {
    SetXPath(std::move(elementPath));
}

// Stores the path together with the tree revision it was read under; the two belong together,
// because PathStillHolds judges the path by that revision. A path derived by the walk saves the
// GetNodeXPath call. For attribute "n" on "/data[1]/record[2]" the element path stays as it is and
// xpath_ becomes "/data[1]/record[2]/@n".
void FormDataItemI::SetXPath(std::u16string elementPath) {
    revision_ = TreeRevisionOf(element_);
    elementPath_ = elementPath.empty() ? std::u16string(GetNodeXPath(element_).Text())
                                       : std::move(elementPath);
    xpath_ = IsAttribute() ? elementPath_ + u"/@" + attribute_ : elementPath_;
}

// Paths of neighbours may be derived from elementPath_ only while this is true. Once the tree's
// revision has moved on, a step number may be out of date, and the callers pass an empty path so
// that the new item works out its own.
bool FormDataItemI::PathStillHolds() const {
    return revision_ >= 0 && revision_ == TreeRevisionOf(element_);
}

// Derives the path of an adjacent sibling element from this element's path, so that a walk need
// not work out each path from the root. An empty result is no error: SetXPath then asks
// GetNodeXPath. A last slash at position 0 means this is the root element, which has no sibling
// elements to number.
std::u16string FormDataItemI::SiblingPath(IXMLDOMNode* sibling, bool next) const {
    const size_t slash = elementPath_.rfind(u'/');
    if (sibling == nullptr || slash == std::u16string::npos || slash == 0 || !PathStillHolds())
        return {};
    // A sibling under the same name test is numbered one off this element; any other is
    // counted among its own preceding siblings.
    const LONG mine = LastStepPosition(elementPath_);
    // A bracket lying before the last slash belongs to an earlier step; the last step then has no
    // number to count from.
    const size_t open = elementPath_.rfind(u'[');
    if (open == std::u16string::npos || open < slash) return {};
    const bool sameName = NodeName(sibling) == NodeName(element_) &&
                          NodeNamespaceUri(sibling) == NodeNamespaceUri(element_);
    // Under the same name and namespace the step's name test is reused as this path spells it;
    // otherwise the sibling's own step name is taken.
    const std::u16string name =
        sameName ? elementPath_.substr(slash + 1, open - slash - 1) : NodeXPathStepName(sibling);
    LONG position = 0;
    // One off is right only because the sibling is the adjacent element: from "/data[1]/record[3]"
    // the next record is "/data[1]/record[4]" and the previous one "/data[1]/record[2]". A sibling
    // of another name starts its own count, over all elements when its step is "*" and over those
    // of its name otherwise.
    if (sameName && mine > 0)
        position = next ? mine + 1 : mine - 1;
    else
        position = XmlSiblingPosition(sibling, name == u"*" ? XmlSiblingTest::Element
                                                            : XmlSiblingTest::SameName);
    // Positions start at 1, so a smaller number means the derivation failed and the path has to be
    // read from the tree.
    if (position < 1) return {};
    return elementPath_.substr(0, slash) + u"/" + name + u"[" + DecimalText(position) + u"]";
}

std::u16string FormDataItemI::FirstChildPath(IXMLDOMNode* child) const {
    if (child == nullptr || !PathStillHolds()) return {};
    // The first element child is the first under any name test.
    return elementPath_ + u"/" + NodeXPathStepName(child) + u"[1]";
}

// Besides the interfaces of the base class, the class's own id gives the implementation object
// itself, with a reference that the caller has to release.
HRESULT FormDataItemI::QueryInterface(REFIID riid, void** object) {
    if (riid == kClassIid && object != nullptr) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return FormObject::QueryInterface(riid, object);
}

// An attribute item holds its element and the attribute's name, not the attribute node, so the
// node is looked up on each call and is null once the attribute is gone.
IXMLDOMNodePtr FormDataItemI::NodeOf() const {
    if (!element_) return nullptr;
    if (!IsAttribute()) return IXMLDOMNodePtr(element_);
    IXMLDOMAttributePtr attribute;
    XmlCall(element_, element_->getAttributeNode(_bstr_t(attribute_.c_str()), &attribute));
    return IXMLDOMNodePtr(attribute);
}

// For the last of the siblings record, note, record, record the result is "[3]", since note is not
// counted. Names alone are compared here, without the namespace. Attributes have no such step and
// give an empty string.
std::u16string FormDataItemI::SiblingIndexStep() const {
    if (IsAttribute() || !element_) return {};
    // Same-named preceding siblings counted in code: the name never enters a query.
    const std::u16string name = NodeName(element_);
    LONG position = 1;
    IXMLDOMNodePtr at(element_);
    for (;;) {
        IXMLDOMNodePtr previous;
        XmlCall(at, at->get_previousSibling(&previous));
        if (!previous) break;
        if (NodeType(previous) == NODE_ELEMENT && NodeName(previous) == name) ++position;
        at = previous;
    }
    return u"[" + DecimalText(position) + u"]";
}

// A null element, or a node that is no element, answers S_OK with a null item, which is how the
// walk reports its end. The out pointer is written unchecked, so callers test it first.
HRESULT FormDataItemI::Answer(IXMLDOMNode* element, const std::u16string& attribute,
                              XMLVrnFormDataItem** out, std::u16string elementPath) const {
    IXMLDOMElementPtr asElement(element);
    *out = asElement ? Create(Document(), asElement, attribute, std::move(elementPath)) : nullptr;
    return S_OK;
}

// ----- reading

HRESULT FormDataItemI::get_Kind(LONG* kind) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (kind != nullptr) *kind = IsAttribute() ? 2 : 1;
    return S_OK;
}

HRESULT FormDataItemI::get_Value(BSTR* value) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (value == nullptr) return S_OK;
    if (IsAttribute()) return AnswerText(AttributeText(element_, attribute_.c_str()), value);
    // The element's own text: its direct text children joined in order.
    std::u16string text;
    // Text inside child elements does not count: "<a>x<b>y</b>z</a>" reads as "xz". CDATA sections
    // are nodes of another type and are left out too.
    for (IXMLDOMNodePtr child = FirstChildOf(element_); child; child = NextSiblingOf(child))
        if (NodeType(child) == NODE_TEXT) text += NodeText(child);
    return AnswerText(text, value);
}

HRESULT FormDataItemI::get_Name(BSTR* name) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerText(IsAttribute() ? attribute_ : NodeName(element_), name);
}

HRESULT FormDataItemI::get_Prefix(BSTR* prefix) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerText(NodePrefix(NodeOf()), prefix);
}

HRESULT FormDataItemI::get_NamespaceURI(BSTR* uri) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerText(NodeNamespaceUri(NodeOf()), uri);
}

HRESULT FormDataItemI::get_XPath(BSTR* xpath) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    // This is the text stored by the last SetXPath, at creation or after a move made through this
    // item; it is not worked out again here.
    return AnswerText(xpath_, xpath);
}

HRESULT FormDataItemI::IsSameNode(XMLVrnFormDataItem* other, VARIANT_BOOL* same) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (same == nullptr) return S_OK;
    // Two items made separately for one node are different objects, so the nodes are compared and
    // not the pointers.
    FormDataItemI* item = OwnObject<FormDataItemI>(other);
    *same = item != nullptr && SameNode(NodeOf(), item->NodeOf()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ----- the walk

HRESULT FormDataItemI::get_NextSibling(XMLVrnFormDataItem** item) {
    // Attributes and child elements form one list of children, attributes first. In "<r a=''
    // b=''><c/></r>" the first child of r is a, then come b and c, and after c the answer is null.
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (item == nullptr) return S_OK;
    if (!IsAttribute()) {
        IXMLDOMNodePtr next = NextElement(element_);
        return Answer(next, {}, item, SiblingPath(next, true));
    }
    const std::vector<IXMLDOMNodePtr> attributes = AttributesOf(element_);
    // A neighbouring attribute sits on the same element, so the element path carries over
    // unchanged while the revision holds.
    const std::u16string path = PathStillHolds() ? elementPath_ : std::u16string();
    // The loop stops one short of the end because the last attribute has no attribute after it. It
    // falls through to the child elements, as does an attribute that is no longer in the list.
    for (size_t k = 0; k + 1 < attributes.size(); ++k)
        if (NodeName(attributes[k]) == attribute_)
            return Answer(element_, NodeName(attributes[k + 1]), item, path);
    // After the last attribute come the child elements.
    IXMLDOMNodePtr child = FirstChildElement(element_);
    return Answer(child, {}, item, FirstChildPath(child));
}

HRESULT FormDataItemI::get_PreviousSibling(XMLVrnFormDataItem** item) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (item == nullptr) return S_OK;
    *item = nullptr;
    if (!IsAttribute()) {
        IXMLDOMNodePtr previous = PrevSignificantSibling(element_);
        if (NodeType(previous) != NODE_ELEMENT) return S_OK;
        return Answer(previous, {}, item, SiblingPath(previous, false));
    }
    const std::vector<IXMLDOMNodePtr> attributes = AttributesOf(element_);
    const std::u16string path = PathStillHolds() ? elementPath_ : std::u16string();
    // Starting at 1 leaves out the first attribute, which has nothing before it; the item set to
    // null above is then the answer.
    for (size_t k = 1; k < attributes.size(); ++k)
        if (NodeName(attributes[k]) == attribute_)
            return Answer(element_, NodeName(attributes[k - 1]), item, path);
    return S_OK;
}

HRESULT FormDataItemI::get_Parent(XMLVrnFormDataItem** item) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (item == nullptr) return S_OK;
    const bool holds = PathStillHolds();
    // The parent of an attribute item is the element that carries it, so the path needs no
    // shortening.
    if (IsAttribute()) return Answer(element_, {}, item, holds ? elementPath_ : std::u16string());
    IXMLDOMNodePtr parent = ParentNode(element_);
    // The root element's parent is the document node, which is no data item, so the walk upwards
    // ends here with null.
    if (NodeType(parent) != NODE_ELEMENT) return Answer(nullptr, {}, item);
    const size_t slash = elementPath_.rfind(u'/');
    // Cutting off the last step gives the parent's path: "/data[1]/record[2]" becomes "/data[1]".
    // A slash at position 0 would leave an empty string.
    const bool derived = holds && slash != std::u16string::npos && slash > 0;
    return Answer(parent, {}, item, derived ? elementPath_.substr(0, slash) : std::u16string());
}

HRESULT FormDataItemI::get_FirstChild(XMLVrnFormDataItem** item) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (item == nullptr) return S_OK;
    *item = nullptr;
    if (IsAttribute()) return S_OK;
    IXMLDOMNamedNodeMapPtr map;
    LONG count = 0;
    if (XmlCall(element_, element_->get_attributes(&map)) && map)
        XmlCall(map, map->get_length(&count));
    // Attributes come before child elements, in the order get_NextSibling follows. Only an element
    // without attributes, or whose first one cannot be fetched, goes straight to its first child
    // element; an empty element without attributes answers null.
    if (count > 0) {
        IXMLDOMNodePtr first;
        XmlCall(map, map->get_item(0, &first));
        if (first)
            return Answer(element_, NodeName(first), item,
                          PathStillHolds() ? elementPath_ : std::u16string());
    }
    IXMLDOMNodePtr child = FirstChildElement(element_);
    return Answer(child, {}, item, FirstChildPath(child));
}

// ----- changes

HRESULT FormDataItemI::put_Value(BSTR value) {
    DOC* doc = nullptr;
    if (HRESULT hr = ReachForEdit(doc, element_); hr != S_OK) return hr;
    const DomSpace space = SpaceOfNode(doc, element_);
    FormEdit edit(doc, kChangeDataKey);
    // An attribute is written in whichever space its element belongs to, an element's value only
    // in the instance space. For an element elsewhere no record is made and the answer is still
    // S_OK.
    if (IsAttribute())
        edit.Record(new UndoNodeAttribute(doc, space, element_, attribute_, TextOf(value)), space);
    else if (space == DomSpace::kInstance)
        edit.Record(
            new UndoDataNodeChangeValue(doc, GetNodeXPath(element_).Text(), TextOf(value).c_str()),
            space);
    return S_OK;
}

HRESULT FormDataItemI::AddChild(LONG kind, BSTR name, XMLVrnFormDataItem** item) {
    // Cleared before the first check, so that each early return, S_OK or not, leaves the caller
    // with null and not a stale pointer.
    if (item != nullptr) *item = nullptr;
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (IsAttribute()) return S_OK; // an attribute has no children
    if (HRESULT hr = ReachForEdit(doc, element_); hr != S_OK) return hr;
    const std::u16string childName = TextOf(name);
    const DomSpace space = SpaceOfNode(doc, element_);
    FormEdit edit(doc, kChangeDataKey);
    // The kinds are those get_Kind reports: 1 makes an element, and any other number takes the
    // attribute branch below.
    if (kind == 1) {
        IXMLDOMDocumentPtr owner;
        IXMLDOMNodePtr made;
        XmlCall(element_, element_->get_ownerDocument(&owner));
        // The new element takes this element's namespace, so a child added under a namespaced
        // parent belongs to the same vocabulary. If it cannot be created, nothing is recorded and
        // the item stays null with S_OK.
        if (!owner ||
            !XmlCall(owner,
                     owner->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(childName.c_str()),
                                       _bstr_t(NodeNamespaceUri(element_).c_str()), &made)) ||
            !made)
            return S_OK;
        if (!edit.Record(new UndoNodeInsert(doc, space, element_, -1, made), space)) return S_OK;
        // The path is left empty because the insertion has just changed the tree; the new item
        // reads its own.
        return item != nullptr ? Answer(made, {}, item) : S_OK;
    }
    edit.Record(new UndoNodeAttribute(doc, space, element_, childName, std::u16string()), space);
    // The attribute is read back after the edit, and an item is handed out only if it is really
    // there. The flag is needed because a new attribute's text is empty and looks the same as a
    // missing one.
    bool present = false;
    AttributeText(element_, childName.c_str(), &present);
    return present && item != nullptr ? Answer(element_, childName, item) : S_OK;
}

HRESULT FormDataItemI::RemoveChild(XMLVrnFormDataItem* child) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    FormDataItemI* removed = OwnObject<FormDataItemI>(child);
    // A child that is null or not one of these items is ignored with S_OK, before any edit is
    // asked for.
    if (removed == nullptr || !removed->element_) return S_OK;
    if (HRESULT hr = ReachForEdit(doc, element_); hr != S_OK) return hr;
    const DomSpace space = SpaceOfNode(doc, element_);
    FormEdit edit(doc, kChangeDataKey);
    // Passing no value takes the attribute away, whereas the empty string AddChild passes leaves
    // it present without text. An element is removed only when it is a direct child; a deeper
    // descendant is left alone and the answer is S_OK.
    if (removed->IsAttribute())
        edit.Record(new UndoNodeAttribute(doc, space, element_, removed->attribute_, std::nullopt),
                    space);
    else if (SameNode(ParentNode(removed->element_), element_))
        edit.Record(new UndoNodeRemove(doc, space, removed->element_), space);
    return S_OK;
}

HRESULT FormDataItemI::MoveTo(XMLVrnFormDataItem* target, VARIANT_BOOL before) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    FormDataItemI* to = OwnObject<FormDataItemI>(target);
    if (to == nullptr || !to->element_)
        return Error(E_INVALIDARG, u"The target is no data item of this form.");
    if (HRESULT hr = ReachForEdit(doc, element_); hr != S_OK) return hr;
    const DomSpace space = SpaceOfNode(doc, element_);
    // The undo records of a move take one space for both ends, so source and target must lie in
    // the same one.
    if (!IsInSpace(doc, space, to->element_))
        return Error(E_INVALIDARG, u"The target is no data item of this form.");
    if (SameNode(to->element_, element_))
        return Error(E_UNEXPECTED, u"An item cannot move onto itself.");
    // The before flag matters only to elements, as attributes are moved by name without a place.
    // It is compared with 0 because VARIANT_TRUE is -1.
    const HRESULT hr = IsAttribute() ? MoveAttribute(doc, to) : MoveElement(doc, to, before != 0);
    // A moved element has a new path and the tree a new shape, so the path is read afresh and not
    // derived from the old one.
    if (hr == S_OK) SetXPath({});
    return hr;
}

HRESULT FormDataItemI::MoveAttribute(DOC* doc, FormDataItemI* target) {
    bool present = false;
    const std::u16string value = AttributeText(element_, attribute_.c_str(), &present);
    // The flag separates a missing attribute from an empty one: an empty attribute can still be
    // moved.
    if (!present) return Error(E_UNEXPECTED, u"The attribute is gone.");
    // Only a value that has text blocks the move; a target attribute that is present but empty is
    // overwritten.
    if (!AttributeText(target->element_, attribute_.c_str()).empty())
        return Error(E_UNEXPECTED, u"The target already has a value for this attribute.");
    const DomSpace space = SpaceOfNode(doc, element_);
    FormEdit edit(doc, kChangeDataKey);
    // Setting the target and clearing the source are two records within one edit. The value was
    // read beforehand, so it does not depend on the source still having it.
    edit.Record(new UndoNodeAttribute(doc, space, target->element_, attribute_, value), space);
    edit.Record(new UndoNodeAttribute(doc, space, element_, attribute_, std::nullopt), space);
    return S_OK;
}

HRESULT FormDataItemI::MoveElement(DOC* doc, FormDataItemI* target, bool before) {
    // Once taken out, the element would carry the target away with it and leave no place in the
    // tree to insert into.
    if (IsDescendantOf(target->element_, element_))
        return Error(E_UNEXPECTED, u"An element cannot move into itself.");
    // With before set, the element becomes a sibling just ahead of the target; otherwise it
    // becomes the target's first child, at index 0.
    IXMLDOMNodePtr parent =
        before ? ParentNode(target->element_) : IXMLDOMNodePtr(target->element_);
    // The first test keeps a second element from landing beside the root, the second keeps the
    // root itself in place; a document can have just one root element.
    if (NodeType(parent) != NODE_ELEMENT || NodeType(ParentNode(element_)) != NODE_ELEMENT)
        return Error(E_UNEXPECTED, u"The data's root element cannot move or gain a sibling.");
    const DomSpace space = SpaceOfNode(doc, element_);
    FormEdit edit(doc, kChangeDataKey);
    // If the removal is not recorded the element is still where it was, so inserting it must not
    // follow.
    if (!edit.Record(new UndoNodeRemove(doc, space, element_), space)) return S_OK;
    // The place is taken once the element is out: its removal may have shifted it.
    const LONG index = before ? ChildIndexOf(target->element_) : 0;
    // With children a, b, c, moving a before c first leaves b, c, where c has index 1, and
    // inserting there gives b, a, c. The index 2 that c had before the removal would have put a
    // behind it.
    edit.Record(new UndoNodeInsert(doc, space, parent, index, element_), space);
    return S_OK;
}
