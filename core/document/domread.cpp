#include "core/document/domread.h"

#include "core/document/xmlerrors.h"

namespace {

template <class Getter> std::u16string ReadText(IXMLDOMNode* node, Getter getter) {
    if (node == nullptr) return {};
    BSTR text = nullptr;
    if (!XmlCall(node, (node->*getter)(&text))) return {};
    std::u16string out = BstrText(text);
    SysFreeString(text);
    return out;
}

} // namespace

std::u16string BstrText(BSTR text) {
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

std::u16string BstrText(const _bstr_t& text) {
    const WCHAR* characters = text;
    return characters ? std::u16string(characters, text.length()) : std::u16string();
}

std::u16string NodeName(IXMLDOMNode* node) {
    return ReadText(node, &IXMLDOMNode::get_nodeName);
}

std::u16string NodeNamespaceUri(IXMLDOMNode* node) {
    return ReadText(node, &IXMLDOMNode::get_namespaceURI);
}

std::u16string NodePrefix(IXMLDOMNode* node) {
    return ReadText(node, &IXMLDOMNode::get_prefix);
}

std::u16string NodeBaseName(IXMLDOMNode* node) {
    return ReadText(node, &IXMLDOMNode::get_baseName);
}

std::u16string NodeXml(IXMLDOMNode* node) {
    return ReadText(node, &IXMLDOMNode::get_xml);
}

DOMNodeType NodeType(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    if (node == nullptr || !XmlCall(node, node->get_nodeType(&type))) return NODE_INVALID;
    return type;
}

IXMLDOMNodePtr ParentNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent;
    if (node != nullptr) XmlCall(node, node->get_parentNode(&parent));
    return parent;
}
