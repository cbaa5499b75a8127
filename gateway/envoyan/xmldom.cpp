/*
 * Wraps MSXML calls so that callers deal in UTF-16 strings and smart pointers instead of BSTRs and
 * HRESULTs. Calls that return an HRESULT pass through Check, which turns a failure into
 * DomFailure, while "nothing found" and "not well-formed" stay ordinary results. A document is
 * created first, then loaded, and then searched or edited through its nodes.
 */
#include "gateway/envoyan/xmldom.h"

namespace {

void Check(HRESULT hr, const char* what) {
    // FAILED is true only for negative codes, so S_FALSE passes: an XPath without a match yields a
    // null node, not an exception.
    if (FAILED(hr)) throw DomFailure(what);
}

std::u16string FromBstr(const _bstr_t& text) {
    const WCHAR* chars = text;
    return chars ? std::u16string(chars, text.length()) : std::u16string();
}

} // namespace

IXMLDOMDocument2Ptr NewGatewayDocument(const std::u16string& selectionNamespaces) {
    IXMLDOMDocument2Ptr document;
    Check(document.CreateInstance(u"Msxml2.DOMDocument.4.0"), "create document");
    if (!document) throw DomFailure("create document");
    Check(document->put_async(VARIANT_FALSE), "async");
    Check(document->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")),
          "SelectionLanguage");
    // XPath 1.0 has no default namespace, so elements under a plain xmlns are found only through a
    // prefix bound here.
    if (!selectionNamespaces.empty())
        Check(document->setProperty(_bstr_t(u"SelectionNamespaces"),
                                    _variant_t(selectionNamespaces.c_str())),
              "SelectionNamespaces");
    return document;
}

bool LoadGatewayXml(IXMLDOMDocument2* document, const std::u16string& text) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    Check(document->loadXML(_bstr_t(text.c_str()), &ok), "loadXML");
    return ok == VARIANT_TRUE;
}

IXMLDOMNodePtr SelectNode(IXMLDOMNode* context, const std::u16string& xpath) {
    IXMLDOMNodePtr node;
    // A null context gives a null result, so the outcome of one lookup can be the context of the
    // next without a check between.
    if (!context) return node;
    Check(context->selectSingleNode(_bstr_t(xpath.c_str()), &node), "selectSingleNode");
    return node;
}

std::u16string NodeXml(IXMLDOMNode* node) {
    _bstr_t xml;
    if (!node) return {};
    // GetAddress lets the call store its BSTR straight into the wrapper, which then owns and frees
    // it.
    Check(node->get_xml(xml.GetAddress()), "xml");
    return FromBstr(xml);
}

std::u16string NodeText(IXMLDOMNode* node) {
    _bstr_t text;
    if (!node) return {};
    Check(node->get_text(text.GetAddress()), "text");
    return FromBstr(text);
}

void SetNodeText(IXMLDOMNode* node, const std::u16string& text) {
    Check(node->put_text(_bstr_t(text.c_str())), "put_text");
}

IXMLDOMNodePtr AppendElement(IXMLDOMDocument2* document, IXMLDOMNode* parent,
                             const std::u16string& name, const std::u16string& uri,
                             const std::u16string& text) {
    IXMLDOMNodePtr made, appended;
    // The namespace is fixed when the node is created; adding an xmlns attribute later would not
    // move the element into it.
    Check(document->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(name.c_str()),
                               _bstr_t(uri.c_str()), &made),
          "createNode");
    if (!made) throw DomFailure("createNode");
    if (!text.empty()) SetNodeText(made, text);
    Check(parent->appendChild(made, &appended), "appendChild");
    return appended;
}

void SetAttribute(IXMLDOMNode* element, const std::u16string& name, const std::u16string& value) {
    // The constructor queries for the element interface and leaves e null when the node is of
    // another kind.
    IXMLDOMElementPtr e(element);
    if (!e) throw DomFailure("not an element");
    Check(e->setAttribute(_bstr_t(name.c_str()), _variant_t(value.c_str())), "setAttribute");
}

void RemoveChildren(IXMLDOMNode* node) {
    while (true) {
        // Declared inside the loop so that both start null on each pass; a null child after the
        // call means that the node is empty.
        IXMLDOMNodePtr child, removed;
        Check(node->get_firstChild(&child), "firstChild");
        if (!child) return;
        Check(node->removeChild(child, &removed), "removeChild");
    }
}
