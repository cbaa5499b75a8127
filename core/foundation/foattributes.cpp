#include "core/foundation/foattributes.h"

#include "core/document/xmlerrors.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/fovocab.h"
#include "platform/msxml.h"

namespace {

// The attribute's text; false when the call failed or threw. An absent attribute or a
// value that is no string reads as the empty text.
bool ReadAttributeText(IXMLDOMElement* element, const WCHAR* name, std::u16string& text) {
    text.clear();
    if (!element || !name || !*name) return false;
    try {
        _bstr_t attribute(name);
        _variant_t value;
        if (!XmlCall(element, element->getAttribute(attribute, &value))) return false;
        if (value.vt == VT_BSTR && value.bstrVal)
            text.assign(value.bstrVal, SysStringLen(value.bstrVal));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::u16string GetFoAttribute(IXMLDOMElement* element, int code) {
    std::u16string text;
    ReadAttributeText(element, FoPropertyName(code), text);
    return text;
}

bool ReadLengthAttr(IXMLDOMElement* element, const WCHAR* name, int32_t& twips) {
    std::u16string text;
    if (!ReadAttributeText(element, name, text) || text.empty()) return false;
    twips = ParseLength(text);
    return true;
}
