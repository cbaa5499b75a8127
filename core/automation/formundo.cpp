// The undo steps of the form objects.
#include "core/automation/formundo.h"

#include "core/data/datachanges.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"

#include <string>

namespace {

IXMLDOMDocumentPtr OwnerOf(IXMLDOMNode* node) {
    IXMLDOMDocumentPtr owner;
    if (node != nullptr && NodeType(node) != NODE_DOCUMENT)
        XmlCall(node, node->get_ownerDocument(&owner));
    else if (node != nullptr)
        owner = IXMLDOMDocumentPtr(node);
    return owner;
}

// The node paths of a space start from: the document node of the form or of the
// instance, or the form parameters (kept apart from the form's tree while it is open).
IXMLDOMNodePtr SpaceRoot(DOC* doc, DomSpace space) {
    switch (space) {
    case DomSpace::kInstance:
        return IXMLDOMNodePtr(OwnerOf(UndoLayout().instanceRoot(doc)));
    case DomSpace::kParams:
        return doc->formParamsNode;
    case DomSpace::kForm:
        break;
    }
    return doc->dom ? IXMLDOMNodePtr(doc->dom) : nullptr;
}

IXMLDOMNodePtr ChildAt(IXMLDOMNode* parent, LONG index) {
    if (parent == nullptr || index < 0) return nullptr;
    IXMLDOMNodeListPtr children;
    IXMLDOMNodePtr child;
    if (XmlCall(parent, parent->get_childNodes(&children)) && children)
        XmlCall(children, children->get_item(index, &child));
    return child;
}

// The element's number among its parent's element children, from 1.
LONG ElementPosition(IXMLDOMNode* node) {
    LONG position = 1;
    for (IXMLDOMNodePtr at = node;;) {
        IXMLDOMNodePtr previous;
        XmlCall(at, at->get_previousSibling(&previous));
        if (!previous) return position;
        if (NodeType(previous) == NODE_ELEMENT) ++position;
        at = previous;
    }
}

// The path of an element below the space's root, as element steps "*[n]/*[m]" (names
// play no part, so no prefix needs binding); "." for the root itself, empty when the
// node is not below it.
std::u16string PathIn(DOC* doc, DomSpace space, IXMLDOMNode* node) {
    IXMLDOMNodePtr root = SpaceRoot(doc, space);
    std::u16string path;
    for (IXMLDOMNodePtr at = node; at; at = ParentNode(at)) {
        if (SameNode(at, root)) return path.empty() ? u"." : path;
        if (NodeType(at) != NODE_ELEMENT) return {};
        const std::u16string step = u"*[" + DecimalText(ElementPosition(at)) + u"]";
        path = path.empty() ? step : step + u"/" + path;
    }
    return {};
}

// The node a path of PathIn names, found by counting element children.
IXMLDOMNodePtr Find(DOC* doc, DomSpace space, const std::u16string& path) {
    IXMLDOMNodePtr at = SpaceRoot(doc, space);
    if (path.empty()) return nullptr;
    if (path == u".") return at;
    for (size_t start = 0; at && start < path.size();) {
        const size_t end = path.find(u'/', start);
        const std::u16string step =
            path.substr(start, end == std::u16string::npos ? end : end - start);
        LONG wanted = 0;
        for (char16_t c : step)
            if (c >= u'0' && c <= u'9') wanted = wanted * 10 + LONG(c - u'0');
        IXMLDOMNodePtr child = FirstChildOf(at);
        for (; child; child = NextSiblingOf(child))
            if (NodeType(child) == NODE_ELEMENT && --wanted == 0) break;
        at = child;
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return at;
}

// A change of the instance's shape: the model's states follow it (the first recording
// and undo and redo alike) and the bound fields are refreshed once the step is done.
void InstanceChanged(DOC* doc) {
    ReattachModelStates(doc);
    doc->SetStatusBits(kStatusRefreshBindings | kStatusInstanceChanged, true);
}

} // namespace

DomSpace SpaceOfNode(DOC* doc, IXMLDOMNode* node) {
    IXMLDOMNodePtr instance = UndoLayout().instanceRoot(doc);
    if (instance && node != nullptr && SameNode(OwnerOf(instance), OwnerOf(node)))
        return DomSpace::kInstance;
    for (IXMLDOMNodePtr at = node; at && doc->formParamsNode; at = ParentNode(at))
        if (SameNode(at, doc->formParamsNode)) return DomSpace::kParams;
    return DomSpace::kForm;
}

bool IsInSpace(DOC* doc, DomSpace space, IXMLDOMNode* node) {
    return node != nullptr && !PathIn(doc, space, node).empty();
}

IXMLDOMNodePtr NextSiblingOf(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    if (node != nullptr) XmlCall(node, node->get_nextSibling(&next));
    return next;
}

IXMLDOMNodePtr FirstChildOf(IXMLDOMNode* node) {
    IXMLDOMNodePtr child;
    if (node != nullptr) XmlCall(node, node->get_firstChild(&child));
    return child;
}

LONG ChildIndexOf(IXMLDOMNode* node) {
    if (!ParentNode(node)) return -1;
    LONG index = 0;
    for (IXMLDOMNodePtr at = node;;) {
        IXMLDOMNodePtr previous;
        XmlCall(at, at->get_previousSibling(&previous));
        if (!previous) return index;
        at = previous;
        ++index;
    }
}

// ----- attributes

UndoNodeAttribute::UndoNodeAttribute(DOC* doc, DomSpace space, IXMLDOMNode* element,
                                     std::u16string name, std::optional<std::u16string> value)
    : UndoAction(doc), space_(space), path_(PathIn(doc, space, element)), name_(std::move(name)),
      newValue_(std::move(value)) {}

bool UndoNodeAttribute::Apply(DOC* doc, const std::optional<std::u16string>& value) {
    IXMLDOMElementPtr element(Find(doc, space_, path_));
    if (!element) return false;
    const _bstr_t name(name_.c_str());
    bool ok = value ? XmlCall(element, element->setAttribute(name, _variant_t(value->c_str())))
                    : XmlCall(element, element->removeAttribute(name));
    if (ok && space_ == DomSpace::kInstance) InstanceChanged(doc);
    return ok;
}

bool UndoNodeAttribute::Do(DOC* doc) {
    IXMLDOMNodePtr element = Find(doc, space_, path_);
    if (!element) return false;
    bool present = false;
    const std::u16string old = AttributeText(element, name_.c_str(), &present);
    oldValue_ = present ? std::optional<std::u16string>(old) : std::nullopt;
    if (oldValue_ == newValue_) return false; // nothing would change
    return Apply(doc, newValue_);
}

bool UndoNodeAttribute::Undo(DOC* doc) {
    return Apply(doc, oldValue_);
}

// ----- insertion

UndoNodeInsert::UndoNodeInsert(DOC* doc, DomSpace space, IXMLDOMNode* parent, LONG index,
                               IXMLDOMNode* node)
    : UndoAction(doc), space_(space), parentPath_(PathIn(doc, space, parent)), index_(index),
      node_(node) {}

bool UndoNodeInsert::Do(DOC* doc) {
    IXMLDOMNodePtr parent = Find(doc, space_, parentPath_);
    if (!parent || !node_) return false;
    if (!InsertNodeBefore(parent, node_, ChildAt(parent, index_))) return false;
    placedAt_ = ChildIndexOf(node_);
    if (space_ == DomSpace::kInstance) InstanceChanged(doc);
    return true;
}

bool UndoNodeInsert::Undo(DOC* doc) {
    IXMLDOMNodePtr placed = ChildAt(Find(doc, space_, parentPath_), placedAt_);
    if (!placed || !RemoveDomNode(placed)) return false;
    node_ = placed; // redo puts back what undo took
    if (space_ == DomSpace::kInstance) InstanceChanged(doc);
    return true;
}

// ----- removal

UndoNodeRemove::UndoNodeRemove(DOC* doc, DomSpace space, IXMLDOMNode* node)
    : UndoAction(doc), space_(space), path_(PathIn(doc, space, node)) {}

bool UndoNodeRemove::Do(DOC* doc) {
    IXMLDOMNodePtr node = Find(doc, space_, path_);
    IXMLDOMNodePtr parent = ParentNode(node);
    // The document element stays: without it there is nothing to put the node back into.
    if (!node || !parent || NodeType(parent) == NODE_DOCUMENT) return false;
    parentPath_ = PathIn(doc, space_, parent);
    index_ = ChildIndexOf(node);
    if (!RemoveDomNode(node)) return false;
    node_ = node;
    if (space_ == DomSpace::kInstance) InstanceChanged(doc);
    return true;
}

bool UndoNodeRemove::Undo(DOC* doc) {
    IXMLDOMNodePtr parent = Find(doc, space_, parentPath_);
    if (!parent || !node_) return false;
    if (!InsertNodeBefore(parent, node_, ChildAt(parent, index_))) return false;
    if (space_ == DomSpace::kInstance) InstanceChanged(doc);
    return true;
}

// ----- one change

FormEdit::FormEdit(DOC* doc, const char* key) : doc_(doc) {
    scope_.emplace(doc, key, false);
}

bool FormEdit::Record(DOC::UndoAction* record, DomSpace space) {
    if (!doc_->RecordUndo(record)) return false;
    changed_ = true;
    if (space == DomSpace::kInstance) instanceChanged_ = true;
    // A form being filled in with a data model counts no record by itself: its data
    // changes count as they are made.
    if (doc_->HasDataModel() && doc_->IsFlag20Set()) doc_->BumpChangeCount(true);
    return true;
}

FormEdit::~FormEdit() {
    const bool outermost = scope_->IsBound();
    scope_.reset(); // the group closes first: the refresh is no part of the step
    if (instanceChanged_ && outermost) {
        doc_->SetStatusBits(kStatusRefreshBindings | kStatusInstanceChanged, true);
        doc_->RefreshBindings();
    }
}

bool RecordAttributeChange(DOC* doc, IXMLDOMNode* element, const std::u16string& name,
                           std::optional<std::u16string> value, const char* key) {
    const DomSpace space = SpaceOfNode(doc, element);
    FormEdit edit(doc, key);
    return edit.Record(new UndoNodeAttribute(doc, space, element, name, std::move(value)), space);
}
