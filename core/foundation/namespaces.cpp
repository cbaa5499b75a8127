#include "core/foundation/namespaces.h"

#include "core/document/xmlerrors.h"

#include <string>

const WCHAR* StandardSelectionNamespaces() {
    static const std::u16string text = [] {
        std::u16string declarations;
        for (const STANDARDPREFIX& p : kStandardPrefixes) {
            if (!declarations.empty()) declarations += u' ';
            declarations += std::u16string(u"xmlns:") + p.prefix + u"='" + p.uri + u"'";
        }
        return declarations;
    }();
    return text.c_str();
}

bool IsFoOrFormNamespace(IXMLDOMNode* node) {
    if (node == nullptr) return false;
    _bstr_t uri;
    if (!XmlCall(node, node->get_namespaceURI(uri.GetAddress()))) return false;
    const WCHAR* text = uri;
    if (text == nullptr) return false;
    std::u16string_view value(text, uri.length());
    return value == kFoNamespace || value == kFormNamespace;
}
