// Attribute and content records, and the DOM helpers the records share.
#include "core/document/domread.h"
#include "core/document/elements.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"
#include "core/foundation/fovocab.h"

#include <string_view>

namespace {

// Looks the element up afresh on each call, so a record stays usable after nodes were replaced.
// The result is also null when the path selects something other than an element.
IXMLDOMElementPtr SelectElement(DOC* doc, const WCHAR* xpath) {
    if (!doc->dom || xpath == nullptr || *xpath == 0) return nullptr;
    return IXMLDOMElementPtr(SelectSingle(doc->dom, xpath));
}

// Covers a missing attribute (VT_NULL), an unset variant and an empty string. The type test keeps
// other values out, so a number 0 is not empty.
bool IsEmptyValue(const _variant_t& value) {
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) return true;
    return VariantToText(value).length() == 0 && value.vt == VT_BSTR;
}

// The element a content change rebuilds: the element's own layout element, else that of
// its nearest ancestor with a layout identity.
IXMLDOMNodePtr LaidOutAncestor(IXMLDOMElement* element) {
    if (!AttributeText(element, u"di").empty()) return element;
    // On the ancestor axis, [1] counts outwards from the element and so picks the nearest match.
    // The result is null when no ancestor has the attribute.
    return SelectSingle(element, u"ancestor::*[@di][1]");
}

// When there is no laid-out element, or rebuilding it fails, the relayout is marked from the
// changed element instead.
void RebuildAndMark(DOC* doc, IXMLDOMNode* laidOut, IXMLDOMNode* element) {
    const UNDOLAYOUT& layout = UndoLayout();
    if (laidOut && layout.rebuildElement(doc, laidOut)) {
        layout.markRelayout(doc, PlaceOf(laidOut), 1, 2);
        return;
    }
    layout.markRelayout(doc, PlaceOf(element), 1, 2);
}

} // namespace

// ----- shared helpers

void MoveChildren(IXMLDOMNode* from, IXMLDOMNode* to) {
    // appendChild takes the child out of its old parent, so the first child is a new one each
    // round. Stopping on a failed append matters: the same child would stay first and the loop
    // would never end.
    while (from && to) {
        IXMLDOMNodePtr child, moved;
        if (!XmlCall(from, from->get_firstChild(&child)) || !child) break;
        if (!XmlCall(to, to->appendChild(child, &moved))) break;
    }
}

bool InsertNodeBefore(IXMLDOMNode* parent, IXMLDOMNode* node, IXMLDOMNode* before) {
    if (parent == nullptr || node == nullptr) return false;
    // An empty variant makes insertBefore append at the end, which is what a null "before" means
    // here.
    _variant_t where;
    if (before != nullptr) where = _variant_t(static_cast<IUnknown*>(before));
    IXMLDOMNodePtr inserted;
    return XmlCall(parent, parent->insertBefore(node, where, &inserted)) && inserted;
}

void RemoveNodes(const std::vector<IXMLDOMNodePtr>& nodes) {
    for (const IXMLDOMNodePtr& node : nodes)
        RemoveDomNode(node);
}

IXMLDOMElementPtr KeptElement(DOC* doc, const STRHANDLE& xpath, KeptNode& kept) {
    if (!doc->dom || xpath.IsEmpty()) return nullptr;
    return IXMLDOMElementPtr(FindKeptNode(doc->dom, xpath, kept));
}

// Returns a fragment whose first child is a wrapper; callers move the wrapper's children and drop
// the wrapper itself. Markup brings its own wrapper, while other text gets a <root>. So "Total 5"
// becomes <root>Total 5</root>, and a null or empty text gives an empty <root>, which clears the
// target. Markup that does not parse gives null.
IXMLDOMDocumentFragmentPtr ParseFragment(DOC* doc, const WCHAR* text) {
    const std::u16string_view content(text != nullptr ? text : u"");
    // Only the very first character decides. "<b/>" is itself the wrapper and vanishes, while "
    // <b/>" with a leading space is wrapped in <root> and keeps its b element.
    const bool markup = !content.empty() && content.front() == u'<';
    bool failed = false;
    IXMLDOMDocumentFragmentPtr fragment = ParseKeptContent(
        doc, markup ? text : (u"<root>" + std::u16string(content) + u"</root>").c_str(), &failed);
    if (!failed) return fragment;
    if (markup) return nullptr;
    // Plain text that is no XML ("Smith & Co") is taken literally.
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    IXMLDOMDocumentFragmentPtr literal;
    IXMLDOMElementPtr root;
    IXMLDOMTextPtr node;
    IXMLDOMNodePtr added;
    if (!dom || !XmlCall(dom, dom->createDocumentFragment(&literal)) || !literal ||
        !XmlCall(dom, dom->createElement(_bstr_t(u"root"), &root)) || !root ||
        !XmlCall(dom, dom->createTextNode(_bstr_t(std::u16string(content).c_str()), &node)))
        return nullptr;
    XmlCall(root, root->appendChild(node, &added));
    XmlCall(literal, literal->appendChild(root, &added));
    return literal;
}

bool IsEditorAttribute(const WCHAR* name) {
    if (name == nullptr || *name == 0) return false;
    // The bars on both sides force a whole-name match: "se" is searched as "|se|" and is not found
    // inside "|sel|".
    const std::u16string wanted = u"|" + std::u16string(name) + u"|";
    return std::u16string_view(
               u"|di|smaz|sel|xml:space|reffl|vti|currently_visible_multi_case|activated|")
               .find(wanted) != std::u16string_view::npos;
}

// The query finds elements with at least one of the names, and the loop then removes all of them.
// The list and the query must be kept in step: a name missing from the query would survive on
// elements that carry no other.
void StripEditorAttributes(IXMLDOMNode* node) {
    static constexpr const WCHAR* kNames[] = {
        u"di", u"sel", u"smaz", u"reffl", u"vti", u"currently_visible_multi_case", u"activated"};
    for (const IXMLDOMNodePtr& found :
         SelectAll(node, u"descendant-or-self::*[@di or @sel or @smaz or @reffl or @vti or "
                         u"@currently_visible_multi_case or @activated]")) {
        IXMLDOMElementPtr element(found);
        for (const WCHAR* name : kNames)
            if (element) XmlCall(element, element->removeAttribute(_bstr_t(name)));
    }
    // The root's xml:space is the editor's own; elsewhere it belongs to the form.
    IXMLDOMElementPtr root;
    // Only a document, or its document element, has a root to treat here; for a node deeper in the
    // tree xml:space is left alone.
    if (NodeType(node) == NODE_DOCUMENT)
        root = DocumentElement(IXMLDOMDocumentPtr(node));
    else if (NodeType(ParentNode(node)) == NODE_DOCUMENT)
        root = IXMLDOMElementPtr(node);
    if (root) XmlCall(root, root->removeAttribute(_bstr_t(u"xml:space")));
}

// ----- set attribute

UndoSetAttribute::UndoSetAttribute(DOC* doc, const STRHANDLE& xpath, const WCHAR* name,
                                   const VARIANT& value, IXMLDOMNode* element)
    : UndoAction(doc), xpath_(xpath), name_(name), newValue_(value) {
    element_.Keep(xpath_, element);
}

// Shared by Do and Undo. An empty value removes the attribute instead of writing an empty one, so
// undoing the first setting of an attribute takes it away again.
bool UndoSetAttribute::Apply(DOC* doc, IXMLDOMElement* element, const _variant_t& value) {
    if (IsEmptyValue(value))
        XmlCall(element, element->removeAttribute(name_));
    else
        XmlCall(element, element->setAttribute(name_, value));
    // Undo has the same layout effect as Do: a field's kind, a picture or a barcode
    // built from the old value is made again.
    PositionRecord place;
    place.xpath = xpath_;
    place.element = element_;
    place.kind = 2;
    UndoLayout().attributeEffect(doc, element, FoCodeOf(static_cast<const WCHAR*>(name_)), place);
    return true;
}

// Reads the old value anew on each run, so a redo keeps the value it really replaces. Returning
// false reports that no change was made. Missing and empty attributes count as equal, and values
// are compared as text, so a number 5 over "5" changes nothing.
bool UndoSetAttribute::Do(DOC* doc) {
    IXMLDOMElementPtr element = KeptElement(doc, xpath_, element_);
    if (!element) return false;
    oldValue_.Clear();
    XmlCall(element, element->getAttribute(name_, oldValue_.GetAddress()));
    if (IsEmptyValue(newValue_)) {
        if (IsEmptyValue(oldValue_)) return false; // nothing to remove
    } else if (oldValue_.vt != VT_NULL &&
               VariantToText(oldValue_) == VariantToText(_variant_t(_bstr_t(newValue_)))) {
        return false; // nothing changes
    }
    return Apply(doc, element,
                 IsEmptyValue(newValue_) ? _variant_t() : _variant_t(_bstr_t(newValue_)));
}

bool UndoSetAttribute::Undo(DOC* doc) {
    IXMLDOMElementPtr element = KeptElement(doc, xpath_, element_);
    return element && Apply(doc, element, oldValue_);
}

bool UndoSetAttribute::Dump() {
    return DumpRecord(u"\nUndoSetAttribute " + std::u16string(xpath_.Text()) + u"attrname:" +
                      BstrText(name_));
}

// ----- element content and text

UndoSetElementContent::UndoSetElementContent(DOC* doc, const WCHAR* xpath, const WCHAR* content)
    : UndoAction(doc), xpath_(xpath), stored_(content != nullptr ? content : u"") {}

// Exchanges the element's children with the stored content and stores what was there, so a second
// run puts the first state back. The element's own attributes are not changed.
bool UndoSetElementContent::Swap(DOC* doc) {
    IXMLDOMElementPtr element = SelectElement(doc, xpath_);
    if (!element) return false;
    // The new content is parsed before the old goes: content that does not parse
    // changes nothing.
    IXMLDOMDocumentFragmentPtr fragment = ParseFragment(doc, stored_);
    IXMLDOMNodePtr wrapper;
    if (fragment) XmlCall(fragment, fragment->get_firstChild(&wrapper));
    if (!wrapper) return false;
    IXMLDOMNodePtr laidOut = LaidOutAncestor(element);
    // Must precede the snapshot below, or text still held by the layout would be missing from the
    // stored content.
    if (laidOut) UndoLayout().writeBack(doc, laidOut);
    // The snapshot includes the element's own tag. It therefore starts with '<', and ParseFragment
    // takes that tag as the wrapper on the next run.
    const _bstr_t old(NodeXml(element).c_str());
    RemoveNodes(SelectAll(element, u"*|text()"));
    MoveChildren(wrapper, element);
    stored_ = old;
    RebuildAndMark(doc, laidOut, element);
    return true;
}

bool UndoSetElementContent::Dump() {
    return DumpRecord(u"\nUndoSetElementContent " + BstrText(xpath_));
}

UndoSetElementText::UndoSetElementText(DOC* doc, const WCHAR* xpath, const WCHAR* text)
    : UndoAction(doc), xpath_(xpath), text_(text != nullptr ? text : u"") {}

// Replaces the element's direct text nodes by a single one; child elements stay, and the new text
// goes after them.
bool UndoSetElementText::Do(DOC* doc) {
    IXMLDOMElementPtr element = SelectElement(doc, xpath_);
    if (!element) return false;
    UndoLayout().writeBack(doc, element);
    std::u16string old;
    const std::vector<IXMLDOMNodePtr> texts = SelectAll(element, u"text()");
    for (const IXMLDOMNodePtr& text : texts)
        old += NodeText(text);
    // The pieces are compared joined: "ab" and "c" around a child equal a new text "abc", so
    // nothing is changed or recorded as old content.
    if (old == BstrText(text_)) return false;
    IXMLDOMTextPtr node;
    // Created before anything is removed, so a failure here leaves the element as it was.
    if (!XmlCall(doc->dom, doc->dom->createTextNode(text_, &node)) || !node) return false;
    // The whole element is kept and not just its text, because the joined text no longer tells
    // where the pieces stood among the children.
    oldContent_ = _bstr_t(NodeXml(element).c_str());
    RemoveNodes(texts);
    InsertNodeBefore(element, node, nullptr);
    RebuildAndMark(doc, element, element);
    return true;
}

bool UndoSetElementText::Undo(DOC* doc) {
    IXMLDOMElementPtr element = SelectElement(doc, xpath_);
    if (!element) return false;
    IXMLDOMDocumentFragmentPtr fragment = ParseFragment(doc, oldContent_);
    IXMLDOMNodePtr old;
    if (fragment) XmlCall(fragment, fragment->get_firstChild(&old));
    // Checked before the current children are removed, so old content that cannot be parsed leaves
    // the element untouched.
    if (!old) return false;
    UndoLayout().writeBack(doc, element);
    RemoveNodes(SelectAll(element, u"*|text()"));
    MoveChildren(old, element);
    RebuildAndMark(doc, element, element);
    return true;
}

bool UndoSetElementText::Dump() {
    return DumpRecord(u"\nUndoSetElementText " + BstrText(xpath_));
}
