// The document's prefix map and the DOM's "SelectionNamespaces" property, kept in step so
// that every prefix that occurs in the form can be used in XPath queries.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/selectionns.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"

#include <string>

_bstr_t DOC::LookupPrefixUri(const WCHAR* prefix) {
    _bstr_t uri = prefixMap.FindValue(prefix);
    return uri.length() ? uri : _bstr_t(u"");
}

void DOC::AddSelectionNamespace(const WCHAR* prefix, const WCHAR* uri) {
    if (prefix == nullptr || *prefix == 0 || prefixMap.Find(prefix) != MHEAP_NONE) return;
    prefixMap.Insert(prefix, _bstr_t(uri ? uri : u""));
    std::u16string text = BstrText(selectionNamespaces);
    // A URI that no quote mark can hold stays mapped but undeclared, rather than making
    // the whole property unreadable.
    if (AppendNamespaceDeclaration(text, prefix, uri ? uri : u""))
        selectionNamespaces = _bstr_t(text.c_str());
    ApplySelectionNamespaces();
}

void DOC::AddNamespacesOfNode(IXMLDOMNode* node) {
    if (node == nullptr) return;
    // Called for every element made: the URI is read only for a prefix not mapped yet.
    const std::u16string prefix = NodePrefix(node);
    if (prefix.empty() || prefixMap.Find(prefix.c_str()) != MHEAP_NONE) return;
    AddSelectionNamespace(prefix.c_str(), NodeNamespaceUri(node).c_str());
}

_bstr_t DOC::SelectionNamespacesValue() const {
    std::u16string accumulated = BstrText(selectionNamespaces);
    if (!standardNamespaces_) return _bstr_t(accumulated.c_str());
    // The standard declarations first, then the form's own prefixes other than those six.
    std::u16string text = StandardSelectionNamespaces();
    for (const auto& [prefix, uri] : ParseSelectionNamespaces(accumulated)) {
        bool standard = false;
        for (const STANDARDPREFIX& p : kStandardPrefixes)
            standard = standard || prefix == p.prefix;
        if (!standard) AppendNamespaceDeclaration(text, prefix, uri);
    }
    return _bstr_t(text.c_str());
}

void DOC::ApplySelectionNamespaces() {
    XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionNamespaces"),
                                  _variant_t(SelectionNamespacesValue())));
}

bool DOC::SetStandardNamespaces() {
    for (const STANDARDPREFIX& p : kStandardPrefixes)
        prefixMap.Insert(p.prefix, _bstr_t(p.uri));
    standardNamespaces_ = true;
    ApplySelectionNamespaces();
    return true;
}
