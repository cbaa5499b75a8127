/*
 * Makes XML documents that stand apart from their source, and changes element prefixes by
 * rebuilding the elements. The helpers create a document with NewSeparateDom and mostly fill it
 * through LoadSeparateDom; nodes pass through their XML text, so a copy shares nothing with the
 * tree it came from. Prefix changes give RenameElements a rule that chooses elements and their new
 * names, and RenameElement builds each replacement. That work is done on a copy with the original
 * text kept at hand, because a rename that stops half way leaves a damaged tree.
 */
#include "core/document/separatedom.h"

#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"

#include <functional>

namespace {

// The reason string is read and released with its _bstr_t; nothing is handed to the caller.
void DropParseError(IXMLDOMDocument2* dom) {
    IXMLDOMParseErrorPtr error;
    if (!XmlCall(dom, dom->get_parseError(&error)) || !error) return;
    _bstr_t reason;
    XmlCall(error, error->get_reason(reason.GetAddress()));
}

// A copy of the element under another name, with its attributes and children, put in
// its place. Null when a step fails (the element may then have lost some children).
IXMLDOMNodePtr RenameElement(IXMLDOMDocument2* dom, IXMLDOMNode* element,
                             const std::u16string& name, const std::u16string& uri,
                             const std::u16string& droppedDeclaration) {
    // The DOM offers no way to rename a node in place, so a new element is made with the name and
    // namespace, filled from the old one and put where that one stood.
    IXMLDOMNodePtr made;
    if (!XmlCall(dom, dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(name.c_str()),
                                      _bstr_t(uri.c_str()), &made)) ||
        !made)
        return nullptr;
    IXMLDOMElementPtr renamed(made);
    IXMLDOMNamedNodeMapPtr attributes;
    LONG count = 0;
    if (!XmlCall(element, element->get_attributes(&attributes)) || !attributes ||
        !XmlCall(attributes, attributes->get_length(&count)))
        return nullptr;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr attribute, copy;
        if (!XmlCall(attributes, attributes->get_item(i, &attribute)) || !attribute) return nullptr;
        if (NodeName(attribute) == droppedDeclaration) continue;
        // An attribute can belong to only one element, so a clone is attached. The old element
        // keeps its own attributes, which also keeps count and the index valid during the loop.
        if (!XmlCall(attribute, attribute->cloneNode(VARIANT_TRUE, &copy)) || !copy) return nullptr;
        IXMLDOMAttributePtr copied(copy);
        IXMLDOMAttributePtr replaced;
        if (!copied || !XmlCall(renamed, renamed->setAttributeNode(copied, &replaced)))
            return nullptr;
    }
    // appendChild takes the child out of the old element, so the first child is a new one on each
    // pass until none is left. The order of the children is kept.
    while (true) {
        IXMLDOMNodePtr child, moved;
        if (!XmlCall(element, element->get_firstChild(&child))) return nullptr;
        if (!child) break;
        if (!XmlCall(renamed, renamed->appendChild(child, &moved))) return nullptr;
    }
    // Out with the old element first: a document holds one element at a time.
    IXMLDOMNodePtr parent = ParentNode(element), next, removed, inserted;
    // The next sibling has to be read before the removal, since a removed element has no siblings.
    if (!parent || !XmlCall(element, element->get_nextSibling(&next)) ||
        !XmlCall(parent, parent->removeChild(element, &removed)))
        return nullptr;
    // When the element was the last child, the variant stays empty and insertBefore appends at the
    // end.
    _variant_t before;
    if (next) before = _variant_t(static_cast<IUnknown*>(next.GetInterfacePtr()));
    if (!XmlCall(parent, parent->insertBefore(made, before, &inserted))) return nullptr;
    return made;
}

using RenameRule =
    std::function<bool(IXMLDOMNode* element, std::u16string* name, std::u16string* uri)>;

// Renames, in document order, every element below node that the rule asks for.
bool RenameElements(IXMLDOMDocument2* dom, IXMLDOMNode* node, const RenameRule& rule,
                    const std::u16string& droppedDeclaration) {
    // The node itself is not put to the rule, only what lies below it. Callers pass the document,
    // so that the document element is included.
    IXMLDOMNodePtr child;
    if (!XmlCall(node, node->get_firstChild(&child))) return false;
    while (child) {
        if (NodeType(child) == NODE_ELEMENT) {
            std::u16string name, uri;
            if (rule(child, &name, &uri)) {
                // The walk continues from the replacement: it now holds the children and the place
                // among the siblings, while the old element is out of the tree.
                child = RenameElement(dom, child, name, uri, droppedDeclaration);
                if (!child) return false;
            }
            if (!RenameElements(dom, child, rule, droppedDeclaration)) return false;
        }
        IXMLDOMNodePtr next;
        if (!XmlCall(child, child->get_nextSibling(&next))) return false;
        child = next;
    }
    return true;
}

IXMLDOMElementPtr DocumentElement(IXMLDOMDocument2* dom) {
    IXMLDOMElementPtr root;
    XmlCall(dom, dom->get_documentElement(&root));
    return root;
}

} // namespace

IXMLDOMDocument2Ptr NewSeparateDom() {
    IXMLDOMDocument2Ptr dom;
    if (FAILED(
            dom.CreateInstance(u"Msxml2.DOMDocument.4.0", nullptr,
                               CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
        return nullptr;
    // These settings steer the parser, so they are made before anything is loaded. With async off,
    // a load returns only when it has finished, and its result can be tested at once.
    XmlCall(dom, dom->put_validateOnParse(VARIANT_FALSE));
    XmlCall(dom, dom->put_resolveExternals(VARIANT_FALSE));
    XmlCall(dom, dom->put_preserveWhiteSpace(VARIANT_TRUE));
    XmlCall(dom, dom->put_async(VARIANT_FALSE));
    return dom;
}

bool LoadSeparateDom(IXMLDOMDocument2* dom, const WCHAR* text) {
    // A null document is accepted, so callers may pass the result of NewSeparateDom unchecked.
    if (dom == nullptr) return false;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(dom, dom->loadXML(_bstr_t(text ? text : u""), &loaded));
    XmlCall(dom, dom->put_preserveWhiteSpace(VARIANT_TRUE));
    if (loaded != VARIANT_FALSE) return true;
    DropParseError(dom);
    return false;
}

// The copy is made by writing the node out and parsing it again. A lone text node such as abc is
// no XML document and gives null. The local document pointer ends with the call, but an MSXML node
// keeps its document alive.
IXMLDOMNodePtr NewDomFromNode(IXMLDOMNode* node) {
    if (node == nullptr) return nullptr;
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    if (!LoadSeparateDom(dom, NodeXml(node).c_str())) return nullptr;
    IXMLDOMNodePtr first;
    XmlCall(dom, dom->get_firstChild(&first));
    return first;
}

// The answer is the document rather than its first node, so a null node or a failed parse still
// gives a usable empty document. It is null only when no document could be made.
IXMLDOMDocument2Ptr NewDomFromNodeChecked(IXMLDOMNode* node) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    if (node != nullptr) LoadSeparateDom(dom, NodeXml(node).c_str());
    return dom;
}

IXMLDOMDocument2Ptr NewDomFromTextChecked(const WCHAR* text) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    LoadSeparateDom(dom, text);
    return dom;
}

IXMLDOMDocument2Ptr NewDomFromSource(const VARIANT& source) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    if (!dom) return dom;
    bool loaded;
    // Only the very first character decides: "<a/>" is parsed, while the same text with a space
    // before it is handed to load as a location.
    if (source.vt == VT_BSTR && source.bstrVal != nullptr && source.bstrVal[0] == u'<') {
        loaded = LoadSeparateDom(dom, source.bstrVal);
    } else {
        VARIANT_BOOL ok = VARIANT_FALSE;
        XmlCall(dom, dom->load(source, &ok));
        XmlCall(dom, dom->put_preserveWhiteSpace(VARIANT_TRUE));
        loaded = ok != VARIANT_FALSE;
    }
    // The selection settings are made even when the load failed, so later queries on the empty
    // document follow the same rules.
    XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionNamespaces"),
                                  _variant_t(StandardSelectionNamespaces())));
    if (!loaded) DropParseError(dom);
    return dom;
}

// With the prefix a, <a:x xmlns:a="u"><a:y/><z/></a:x> becomes <x><y/><z/></x>, the renamed
// elements being in no namespace. A node without a prefix gives a plain copy.
IXMLDOMDocument2Ptr StripNodePrefix(IXMLDOMNode* node) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    if (node == nullptr) return dom;
    std::u16string text = NodeXml(node);
    std::u16string prefix = NodePrefix(node);
    if (!LoadSeparateDom(dom, text.c_str()) || prefix.empty()) return dom;
    std::u16string declaration = u"xmlns:" + prefix;
    RenameRule stripped = [&](IXMLDOMNode* element, std::u16string* name, std::u16string* uri) {
        if (NodePrefix(element) != prefix) return false;
        *name = NodeBaseName(element);
        uri->clear();
        return true;
    };
    bool renamed = RenameElements(dom, dom, stripped, declaration);
    // Each renamed element has already lost its own declaration of the prefix; this step removes
    // one still found on the document element.
    if (renamed) {
        IXMLDOMElementPtr root = DocumentElement(dom);
        IXMLDOMAttributePtr left;
        if (root && XmlCall(root, root->getAttributeNode(_bstr_t(declaration.c_str()), &left)) &&
            left)
            renamed = XmlCall(root, root->removeAttribute(_bstr_t(declaration.c_str())));
    }
    // A rename that failed half way gives the node's copy as it was.
    if (!renamed) LoadSeparateDom(dom, text.c_str());
    return dom;
}

// With prefix p and uri u, <r><c/></r> becomes <p:r xmlns:p="u"><p:c/></p:r>. The renaming runs on
// a copy, so the early returns leave the caller's document untouched. An empty or null prefix
// changes nothing.
IXMLDOMDocument2Ptr AddPrefixToDocument(IXMLDOMDocument2* document, const WCHAR* prefix,
                                        const WCHAR* uri) {
    IXMLDOMDocument2Ptr result(document);
    if (document == nullptr || prefix == nullptr || *prefix == 0) return result;
    std::u16string original = NodeXml(document);
    IXMLDOMDocument2Ptr copy = NewSeparateDom();
    if (!LoadSeparateDom(copy, original.c_str())) return result;
    std::u16string p(prefix), u(uri ? uri : u"");
    RenameRule prefixed = [&](IXMLDOMNode* element, std::u16string* name, std::u16string* ns) {
        if (!NodePrefix(element).empty()) return false;
        *name = p + u':' + NodeBaseName(element);
        *ns = u;
        return true;
    };
    if (!RenameElements(copy, copy, prefixed, std::u16string())) return result;
    IXMLDOMElementPtr root = DocumentElement(copy);
    // One declaration on the document element serves the prefixed elements below it.
    if (!root ||
        !XmlCall(root, root->setAttribute(_bstr_t((u"xmlns:" + p).c_str()), _variant_t(u.c_str()))))
        return result;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Loading replaces the whole content, so nodes fetched from the document earlier no longer
    // belong to its tree. A failed load would leave it empty, which is why the original text is
    // then loaded again.
    XmlCall(document, document->loadXML(_bstr_t(NodeXml(copy).c_str()), &loaded));
    if (loaded == VARIANT_FALSE)
        XmlCall(document, document->loadXML(_bstr_t(original.c_str()), &loaded));
    return result;
}

// Characters are only ever left out, so a shorter result proves a removal: "a", tab, "b", line
// feed goes from 4 characters to 2 and sets removed. The pointer may be null.
std::u16string StripControlChars(std::u16string_view text, bool* removed) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text)
        if (c != 9 && c != 10 && c != 13) out += c;
    if (removed) *removed = out.size() != text.size();
    return out;
}

IXMLDOMDocumentFragmentPtr FragmentFromStoredText(const WCHAR* text) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    IXMLDOMDocumentFragmentPtr fragment;
    // The fragment is made by the same document that then loads the text, so the nodes move within
    // one document. Null is answered only when the document or the fragment could not be made.
    if (!dom || !XmlCall(dom, dom->createDocumentFragment(&fragment))) return fragment;
    if (!LoadSeparateDom(dom, text)) return fragment;
    IXMLDOMElementPtr root = DocumentElement(dom);
    // root does not change, so the loop ends through its breaks: when no child is left, or when a
    // move fails. Nodes moved before a failure stay in the fragment.
    while (root) {
        IXMLDOMNodePtr child, moved;
        if (!XmlCall(root, root->get_firstChild(&child)) || !child) break;
        if (!XmlCall(fragment, fragment->appendChild(child, &moved))) break;
    }
    return fragment;
}
