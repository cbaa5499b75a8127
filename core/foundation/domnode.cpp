/*
 * Wraps DOM calls so that callers have no references or variants to free. Each helper gives back
 * what it was handed on the way out, and a failure shows as false or an empty text.
 */
#include "core/foundation/domnode.h"

bool RemoveDomNode(IXMLDOMNode* node) {
    if (node == nullptr) return false;
    IXMLDOMNode* parent = nullptr;
    if (FAILED(node->get_parentNode(&parent)) || parent == nullptr) return false;
    IXMLDOMNode* removed = nullptr;
    // The call hands back a reference of its own; the caller's reference to node is left as it
    // was.
    HRESULT hr = parent->removeChild(node, &removed);
    if (removed != nullptr) removed->Release();
    parent->Release();
    return SUCCEEDED(hr);
}

std::u16string HistoryNodeValue(IXMLDOMNode* node) {
    std::u16string text;
    if (node == nullptr) return text;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(node->get_nodeValue(&value))) {
        VARIANT asText;
        VariantInit(&asText);
        if (value.vt != VT_NULL && value.vt != VT_EMPTY &&
            SUCCEEDED(VariantChangeType(&asText, &value, 0, VT_BSTR)) && asText.bstrVal != nullptr)
            text.assign(asText.bstrVal, SysStringLen(asText.bstrVal));
        VariantClear(&asText);
    }
    VariantClear(&value);
    return text;
}
