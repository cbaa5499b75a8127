/*
 * Builds the xmlns declarations that let queries use the standard prefixes, and tests whether a
 * node belongs to the XSL-FO or the form namespace.
 */
#include "core/foundation/namespaces.h"

#include "core/document/domread.h"
#include "core/document/xmlerrors.h"

#include <string>

const WCHAR* StandardSelectionNamespaces() {
    // Built on the first call and kept, so the returned pointer stays valid for later callers.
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
    const std::u16string uri = NodeNamespaceUri(node);
    return uri == kFoNamespace || uri == kFormNamespace;
}
