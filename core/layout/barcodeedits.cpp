/*
 * Passes a barcode's attribute and content changes on to the document, giving back its result, or
 * false at once for a null document or node.
 */
#include "core/layout/barcodeedits.h"

#include "core/document/doc.h"
#include "core/document/edittext.h"

namespace {

// The content as the content record takes it: the text, escaped, inside one wrapper.
std::u16string Wrapped(const std::u16string& text) {
    return u"<w>" + EscapeXmlText(text, false) + u"</w>";
}

} // namespace

bool BarcodeSetAttribute(DOC* doc, IXMLDOMElement* element, const WCHAR* name,
                         const std::u16string& value) {
    if (doc == nullptr || element == nullptr) return false;
    _variant_t v;
    // An empty value leaves v as VT_EMPTY instead of a zero-length string.
    if (!value.empty()) v = _variant_t(_bstr_t(value.c_str()));
    return doc->SetAttribute(element, name, v);
}

bool BarcodeReplaceContent(DOC* doc, IXMLDOMNode* node, const std::u16string& text) {
    if (doc == nullptr || node == nullptr) return false;
    return doc->ReplaceElementContent(node, Wrapped(text).c_str());
}
