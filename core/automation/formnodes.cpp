/*
 * Small DOM and COM helpers for the form objects: they walk child nodes, make elements in the form
 * namespace and turn text and nodes into out values. The DOM helpers turn a failed call or a
 * missing node into null or 0, so callers test the result, while the Answer functions return an
 * HRESULT and expect a valid out pointer.
 */
#include "core/automation/formnodes.h"

#include "core/document/doc.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"

IXMLDOMNodePtr PreviousSiblingNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr previous;
    if (node != nullptr) node->get_previousSibling(&previous);
    return previous;
}

// Zero-based. The index is checked against the length first, so with three children 0 to 2 give a
// node, while -1 and 3 give null without asking the list for an item.
IXMLDOMNodePtr ChildNodeAt(IXMLDOMNode* parent, LONG index) {
    if (parent == nullptr || index < 0) return nullptr;
    IXMLDOMNodeListPtr children;
    IXMLDOMNodePtr child;
    LONG length = 0;
    if (!XmlCall(parent, parent->get_childNodes(&children)) || !children ||
        !XmlCall(children, children->get_length(&length)) || index >= length)
        return nullptr;
    XmlCall(children, children->get_item(index, &child));
    return child;
}

LONG ChildNodeCount(IXMLDOMNode* parent) {
    IXMLDOMNodeListPtr children;
    LONG length = 0;
    // The length keeps its initial 0 if any of these steps fails, so an empty parent and an
    // unreadable one look the same.
    if (parent != nullptr && XmlCall(parent, parent->get_childNodes(&children)) && children)
        XmlCall(children, children->get_length(&length));
    return length;
}

// The element belongs to the document but is not attached to its tree; the caller has to insert
// it. The namespace is passed along with the prefixed name, because the prefix alone would not
// bind it.
IXMLDOMElementPtr NewFormElement(DOC* doc, const WCHAR* localName) {
    if (doc == nullptr || !doc->dom) return nullptr;
    IXMLDOMNodePtr made;
    const std::u16string qualified = u"fm:" + std::u16string(localName);
    XmlCall(doc->dom,
            doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(qualified.c_str()),
                                 _bstr_t(kFormNamespace), &made));
    return IXMLDOMElementPtr(made);
}

IXMLDOMElementPtr NewListItem(DOC* doc, const std::u16string& text, const std::u16string& value) {
    IXMLDOMElementPtr item = NewFormElement(doc, u"listitem");
    if (!item) return nullptr;
    // Both attributes are written even when empty, so a new item carries them from the start,
    // whereas a recorded write of an empty value removes the attribute.
    XmlCall(item, item->setAttribute(_bstr_t(u"itemtext"), _variant_t(text.c_str())));
    XmlCall(item, item->setAttribute(_bstr_t(u"value"), _variant_t(value.c_str())));
    return item;
}

// Empty and null variants count as empty text, not as a mismatch. Other types go through the
// system conversion, so the integer 42 becomes "42"; false means that conversion failed, and the
// text is then empty.
bool VariantAsText(const VARIANT& value, std::u16string* text) {
    text->clear();
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return true;
    if (value.vt == VT_BSTR) {
        // The length comes from the BSTR itself, so embedded null characters survive.
        if (value.bstrVal != nullptr) text->assign(value.bstrVal, SysStringLen(value.bstrVal));
        return true;
    }
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) return false;
    if (converted.bstrVal != nullptr)
        text->assign(converted.bstrVal, SysStringLen(converted.bstrVal));
    VariantClear(&converted);
    return true;
}

// An empty text still allocates a zero-length BSTR, so null can only mean that memory ran out. The
// caller frees the string.
HRESULT AnswerBstr(const std::u16string& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT AnswerVariantText(const std::u16string& text, VARIANT* out) {
    VariantInit(out);
    out->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
    // The type is set only once the string exists, so on failure the caller holds a valid empty
    // VARIANT.
    out->vt = VT_BSTR;
    return S_OK;
}

HRESULT AnswerNode(IXMLDOMNode* node, IDispatch** out) {
    *out = nullptr;
    if (node == nullptr) return S_OK;
    // The query adds the reference that the caller must release.
    return node->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}
