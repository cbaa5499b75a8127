// Records that change the data model's instance, and the document's operations that make
// them. They mark the bindings stale instead of touching the layout.
#include "core/data/datachanges.h"
#include "core/document/domread.h"
#include "core/document/elements.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"

namespace {

IXMLDOMNodePtr SelectInstance(DOC* doc, const _bstr_t& path) {
    IXMLDOMNodePtr root = UndoLayout().instanceRoot(doc);
    if (!root || path.length() == 0) return nullptr;
    return SelectSingle(root, path);
}

bool UndoOrRedoRunning(DOC* doc) {
    return doc->TestStateFlags(kDocUndoRunning | kDocRedoRunning) != 0;
}

// Bindings stale, instance changed, one more change. Undo and redo change the instance's
// shape behind the model's back: its states are made again for the instance as it now is
// (the first recording leaves that to the command, which knows what it changed).
void FinishDataChange(DOC* doc) {
    if (UndoOrRedoRunning(doc)) ReattachModelStates(doc);
    doc->SetStatusBits(kStatusRefreshBindings | kStatusInstanceChanged, true);
    doc->BumpChangeCount(true);
}

// A value put back or again by undo or redo: the record cannot tell which controls show
// the node, so the controls are bound again as a whole once the group is done.
void FinishValueChange(DOC* doc) {
    if (UndoOrRedoRunning(doc))
        doc->SetStatusBits(kStatusRefreshBindings | kStatusInstanceChanged, true);
    doc->BumpChangeCount(true);
}

// The document element of the parsed text, detached from its document so that it can
// move into the instance; null when the text does not parse.
IXMLDOMNodePtr ParseElement(const _bstr_t& xml) {
    IXMLDOMDocument2Ptr dom = NewDomFromTextChecked(xml);
    IXMLDOMElementPtr root = dom ? DocumentElement(dom) : nullptr;
    IXMLDOMNodePtr removed;
    if (!root || !XmlCall(dom, dom->removeChild(root, &removed))) return nullptr;
    return removed;
}

LONG ChildIndex(IXMLDOMNode* node) {
    LONG index = 0;
    IXMLDOMNodePtr at = node;
    while (at) {
        IXMLDOMNodePtr previous;
        XmlCall(at, at->get_previousSibling(&previous));
        if (!previous) break;
        at = previous;
        ++index;
    }
    return index;
}

IXMLDOMNodePtr ChildAt(IXMLDOMNode* parent, LONG index) {
    IXMLDOMNodeListPtr children;
    IXMLDOMNodePtr child;
    if (parent && XmlCall(parent, parent->get_childNodes(&children)) && children)
        XmlCall(children, children->get_item(index, &child));
    return child;
}

} // namespace

// ----- value

UndoDataNodeChangeValue::UndoDataNodeChangeValue(DOC* doc, const WCHAR* path, const WCHAR* value)
    : UndoAction(doc), path_(path), newValue_(value != nullptr ? value : u"") {}

namespace {

std::u16string ValueOf(IXMLDOMNode* node) {
    if (NodeType(node) != NODE_ATTRIBUTE) return NodeText(node);
    _variant_t value;
    XmlCall(node, node->get_nodeValue(value.GetAddress()));
    return BstrText(VariantToText(value));
}

void PutValue(IXMLDOMNode* node, const _bstr_t& value) {
    if (NodeType(node) == NODE_ATTRIBUTE)
        XmlCall(node, node->put_nodeValue(_variant_t(value)));
    else
        SetFirstTextValue(node, value);
}

} // namespace

bool UndoDataNodeChangeValue::Do(DOC* doc) {
    IXMLDOMNodePtr node = SelectInstance(doc, path_);
    if (!node) return false;
    const std::u16string old = ValueOf(node);
    oldValue_ = _bstr_t(old.c_str());
    if (old == BstrText(newValue_)) return false;
    PutValue(node, newValue_);
    FinishValueChange(doc);
    return true;
}

bool UndoDataNodeChangeValue::Undo(DOC* doc) {
    IXMLDOMNodePtr node = SelectInstance(doc, path_);
    if (!node) return false;
    PutValue(node, oldValue_);
    FinishValueChange(doc);
    return true;
}

bool UndoDataNodeChangeValue::Dump() {
    return DumpRecord(u"\nDataNodeChangeValue " + BstrText(path_) + u"newValue" +
                      BstrText(newValue_));
}

// ----- branch

UndoDataBrancheChange::UndoDataBrancheChange(DOC* doc, const WCHAR* path, const WCHAR* xml)
    : UndoAction(doc), path_(path), newXml_(xml != nullptr ? xml : u"") {
    oldXml_ = _bstr_t(NodeXml(SelectInstance(doc, path_)).c_str());
}

bool UndoDataBrancheChange::Replace(DOC* doc, const _bstr_t& xml) {
    IXMLDOMNodePtr node = SelectInstance(doc, path_);
    IXMLDOMNodePtr branch = ParseElement(xml);
    if (!node || !branch) return false;
    IXMLDOMNodePtr parent = ParentNode(node);
    IXMLDOMNodePtr replaced;
    // Also at document level: the document's element is replaced in one step.
    if (!parent || !XmlCall(parent, parent->replaceChild(branch, node, &replaced))) return false;
    FinishDataChange(doc);
    return true;
}

bool UndoDataBrancheChange::Dump() {
    return DumpRecord(u"\nUndoDataBrancheChange " + BstrText(path_) + u"newValue" +
                      BstrText(newXml_));
}

// ----- insert and delete

UndoDataInsertElement::UndoDataInsertElement(DOC* doc, const WCHAR* path, const WCHAR* xml,
                                             bool before)
    : UndoAction(doc), path_(path), xml_(xml != nullptr ? xml : u""), before_(before) {}

bool UndoDataInsertElement::Do(DOC* doc) {
    IXMLDOMNodePtr reference = SelectInstance(doc, path_);
    IXMLDOMNodePtr parent = ParentNode(reference);
    IXMLDOMNodePtr element = ParseElement(xml_);
    if (!reference || !parent || !element) return false;
    IXMLDOMNodePtr where = reference;
    if (!before_) {
        XmlCall(reference, reference->get_nextSibling(&where));
        if (where && NodeType(where) != NODE_ELEMENT) where = nullptr;
    }
    if (!InsertNodeBefore(parent, element, where)) return false;
    // Undo removes exactly what was inserted, wherever it went.
    parentPath_ = _bstr_t(GetNodeXPath(parent).Text());
    index_ = ChildIndex(element);
    FinishDataChange(doc);
    return true;
}

bool UndoDataInsertElement::Undo(DOC* doc) {
    IXMLDOMNodePtr inserted = ChildAt(SelectInstance(doc, parentPath_), index_);
    if (!inserted || !RemoveDomNode(inserted)) return false;
    FinishDataChange(doc);
    return true;
}

bool UndoDataInsertElement::Dump() {
    return DumpRecord(u"\nUndoDataBrancheChange " + BstrText(path_) + u"newValue" + BstrText(xml_));
}

UndoDataDeleteElement::UndoDataDeleteElement(DOC* doc, const WCHAR* path)
    : UndoAction(doc), path_(path) {}

bool UndoDataDeleteElement::Do(DOC* doc) {
    IXMLDOMNodePtr node = SelectInstance(doc, path_);
    IXMLDOMNodePtr parent = ParentNode(node);
    if (!node || !parent) return false;
    xml_ = _bstr_t(NodeXml(node).c_str());
    parentPath_ = _bstr_t(GetNodeXPath(parent).Text());
    index_ = ChildIndex(node);
    if (!RemoveDomNode(node)) return false;
    FinishDataChange(doc);
    return true;
}

bool UndoDataDeleteElement::Undo(DOC* doc) {
    IXMLDOMNodePtr parent = SelectInstance(doc, parentPath_);
    IXMLDOMNodePtr element = ParseElement(xml_);
    if (!parent || !element) return false;
    if (!InsertNodeBefore(parent, element, ChildAt(parent, index_))) return false;
    FinishDataChange(doc);
    return true;
}

// ----- the document's data operations

bool DOC::RecordDataInsertElement(IXMLDOMNode* element, IXMLDOMNode* reference, bool before) {
    const STRHANDLE path = GetNodeXPath(reference);
    return RecordUndo(
        new UndoDataInsertElement(this, path.Text(), NodeXml(element).c_str(), before));
}

bool DOC::RecordDataDeleteElement(IXMLDOMNode* node) {
    const STRHANDLE path = GetNodeXPath(node);
    return RecordUndo(new UndoDataDeleteElement(this, path.Text()));
}

void DOC::ReloadDataModelIfAny() {
    if (HasDataModel()) UndoLayout().reloadDataModel(this);
}
