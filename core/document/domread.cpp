/*
 * Wraps single DOM reads so that callers get plain strings, node pointers or lists instead of
 * HRESULTs and BSTRs to free. Names, attribute values and attribute walks first try the XML
 * layer's direct readers and fall back to COM calls when those decline. The COM results pass
 * through XmlCall, and a failure turns into an empty or null result, so callers cannot tell a
 * failed read from a missing value. No state is kept between calls.
 */
#include "core/document/domread.h"

#include "core/document/xmlerrors.h"

namespace {

// The getter is a pointer to an IXMLDOMNode member, so one body serves each string property. The
// BSTR it returns belongs to this function, which copies it before freeing it.
template <class Getter> std::u16string ReadText(IXMLDOMNode* node, Getter getter) {
    if (node == nullptr) return {};
    BSTR text = nullptr;
    if (!XmlCall(node, (node->*getter)(&text))) return {};
    std::u16string out = BstrText(text);
    SysFreeString(text);
    return out;
}

// A name read straight from the XML layer's node when it can, else through the call.
template <class Getter>
std::u16string ReadName(IXMLDOMNode* node, XmlNamePart part, Getter getter) {
    std::u16string name;
    if (node != nullptr && ReadXmlName(node, part, &name)) return name;
    return ReadText(node, getter);
}

} // namespace

std::u16string BstrText(BSTR text) {
    // Taking the length from SysStringLen keeps characters after an embedded null, which a scan
    // for the terminator would lose.
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

std::u16string BstrText(const _bstr_t& text) {
    const WCHAR* characters = text;
    return characters ? std::u16string(characters, text.length()) : std::u16string();
}

std::u16string NodeName(IXMLDOMNode* node) {
    return ReadName(node, XmlNamePart::Name, &IXMLDOMNode::get_nodeName);
}

std::u16string NodeNamespaceUri(IXMLDOMNode* node) {
    return ReadName(node, XmlNamePart::NamespaceUri, &IXMLDOMNode::get_namespaceURI);
}

std::u16string NodePrefix(IXMLDOMNode* node) {
    return ReadName(node, XmlNamePart::Prefix, &IXMLDOMNode::get_prefix);
}

std::u16string NodeBaseName(IXMLDOMNode* node) {
    return ReadName(node, XmlNamePart::BaseName, &IXMLDOMNode::get_baseName);
}

std::u16string NodeXml(IXMLDOMNode* node) {
    return ReadText(node, &IXMLDOMNode::get_xml);
}

DOMNodeType NodeType(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    // Returns the constant rather than the variable, so whatever a failed call left in type is not
    // passed on.
    if (node == nullptr || !XmlCall(node, node->get_nodeType(&type))) return NODE_INVALID;
    return type;
}

IXMLDOMNodePtr ParentNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent;
    if (node != nullptr) XmlCall(node, node->get_parentNode(&parent));
    return parent;
}

IXMLDOMNodePtr SelectSingle(IXMLDOMNode* context, const WCHAR* path) {
    IXMLDOMNodePtr found;
    if (context != nullptr && path != nullptr)
        XmlCall(context, context->selectSingleNode(_bstr_t(path), &found));
    return found;
}

std::vector<IXMLDOMNodePtr> SelectAll(IXMLDOMNode* context, const WCHAR* path) {
    std::vector<IXMLDOMNodePtr> nodes;
    IXMLDOMNodeListPtr list;
    if (context == nullptr || path == nullptr ||
        !XmlCall(context, context->selectNodes(_bstr_t(path), &list)) || !list)
        return nodes;
    LONG count = 0;
    if (!XmlCall(list, list->get_length(&count))) return nodes;
    nodes.reserve(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr node;
        // Items that fail or come back null are skipped, so the result can be shorter than the
        // list: if item 1 of 3 fails, item 2 lands at index 1.
        if (XmlCall(list, list->get_item(i, &node)) && node) nodes.push_back(node);
    }
    return nodes;
}

std::u16string AttributeText(IXMLDOMNode* node, const WCHAR* name, bool* present) {
    // Set before the early returns, so the caller's flag is defined on each path.
    if (present != nullptr) *present = false;
    if (node == nullptr || name == nullptr) return {};
    std::u16string text;
    // 1 means found and 0 means absent; both are final. An attribute with an empty value still
    // sets present, which is how it differs from an absent one.
    switch (ReadXmlAttribute(node, name, &text)) {
    case 1:
        if (present != nullptr) *present = true;
        return text;
    case 0:
        return {};
    default: // not the XML layer's own element: through the call
        break;
    }
    // The conversion queries for the element interface and gives null for other node kinds, such
    // as text.
    IXMLDOMElementPtr element(node);
    if (!element) return {};
    _variant_t value;
    // For a missing attribute getAttribute succeeds with a VT_NULL value, so the type check is
    // what detects absence.
    if (!XmlCall(element, element->getAttribute(_bstr_t(name), &value)) || value.vt != VT_BSTR)
        return {};
    if (present != nullptr) *present = true;
    return BstrText(value.bstrVal);
}

IXMLDOMElementPtr DocumentElement(IXMLDOMDocument* dom) {
    IXMLDOMElementPtr root;
    if (dom != nullptr) XmlCall(dom, dom->get_documentElement(&root));
    return root;
}

std::u16string NodeText(IXMLDOMNode* node) {
    return ReadText(node, &IXMLDOMNode::get_text);
}

void ForEachAttribute(IXMLDOMNode* node,
                      const std::function<bool(std::u16string_view, std::u16string_view)>& visit) {
    // A true answer from the direct walk ends the work here; going on would visit the attributes a
    // second time.
    if (node == nullptr || VisitXmlAttributes(node, visit)) return;
    IXMLDOMNamedNodeMapPtr attributes;
    if (!XmlCall(node, node->get_attributes(&attributes)) || !attributes) return;
    LONG count = 0;
    if (!XmlCall(attributes, attributes->get_length(&count))) return;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr attribute;
        if (!XmlCall(attributes, attributes->get_item(i, &attribute)) || !attribute) continue;
        BSTR name = nullptr;
        if (!XmlCall(attribute, attribute->get_nodeName(&name))) continue;
        _bstr_t ownedName;
        // Attach takes over the BSTR without copying, so it is freed on continue and on early
        // return too. The views given to visit point into these strings and expire after the call.
        ownedName.Attach(name);
        BSTR value = nullptr;
        if (!XmlCall(attribute, attribute->get_text(&value))) continue;
        _bstr_t ownedValue;
        ownedValue.Attach(value);
        if (!visit(std::u16string_view(name ? name : u"", SysStringLen(name)),
                   std::u16string_view(value ? value : u"", SysStringLen(value))))
            return;
    }
}

std::vector<std::pair<std::u16string, std::u16string>> NodeAttributes(IXMLDOMNode* node) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    ForEachAttribute(node, [&](std::u16string_view name, std::u16string_view value) {
        // Builds owned strings from the views, which do not outlive this call.
        pairs.emplace_back(name, value);
        return true;
    });
    return pairs;
}
