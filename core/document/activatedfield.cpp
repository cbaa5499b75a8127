// The current field's "activated" mark and the element the document last marked.
#include "core/document/activatedfield.h"

#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"

#include <unordered_map>

namespace {

// The element each open document last marked. The mark itself stays in the DOM, where
// the form's other readers look for it; this only spares the search.
std::unordered_map<const DOC*, IXMLDOMNodePtr>& Remembered() {
    static std::unordered_map<const DOC*, IXMLDOMNodePtr> remembered;
    return remembered;
}

bool BearsMark(IXMLDOMNode* node) {
    return !AttributeText(node, u"activated").empty();
}

// Whether the node's ancestors reach the document's own DOM (a removed subtree, or one
// undone away, hangs loose).
bool InDocumentTree(DOC* doc, IXMLDOMNode* node) {
    IXMLDOMNodePtr top = node;
    while (IXMLDOMNodePtr parent = ParentNode(top))
        top = parent;
    return NodeType(top) == NODE_DOCUMENT && SameNode(top, doc->dom.GetInterfacePtr());
}

} // namespace

void SetActivatedMark(DOC* doc, IXMLDOMNode* element) {
    IXMLDOMElementPtr marked(element);
    if (!marked) return;
    XmlCall(marked, marked->setAttribute(_bstr_t(u"activated"), _variant_t(u"true")));
    if (doc != nullptr) Remembered()[doc] = element;
}

IXMLDOMNodePtr ActivatedElement(DOC* doc) {
    if (doc == nullptr || !doc->dom) return nullptr;
    auto found = Remembered().find(doc);
    if (found != Remembered().end()) {
        if (found->second && BearsMark(found->second) && InDocumentTree(doc, found->second))
            return found->second;
        Remembered().erase(found);
    }
    return SelectSingle(doc->dom, u"//*[@activated]");
}

void ForgetActivatedElement(const DOC* doc) {
    Remembered().erase(doc);
}
