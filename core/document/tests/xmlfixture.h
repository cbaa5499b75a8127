// Small helpers of the document tests: separate documents from texts, selection, and the
// XML text or name of a node.
#pragma once

#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/foundation/namespaces.h"

#include <gtest/gtest.h>

#include <string>

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

inline std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// "{fo}" and "{fm}" in a fixture stand for the XSL-FO and the form namespace URIs.
inline std::u16string Expand(const std::string& text) {
    std::u16string out = Wide(text);
    for (auto [mark, uri] : {std::pair{u"{fo}", kFoNamespace}, std::pair{u"{fm}", kFormNamespace}})
        for (size_t at; (at = out.find(mark)) != std::u16string::npos;)
            out.replace(at, 4, uri);
    return out;
}

inline IXMLDOMDocument2Ptr LoadDoc(const std::string& xml, const WCHAR* selection = nullptr) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    EXPECT_TRUE(LoadSeparateDom(dom, Expand(xml).c_str())) << xml;
    if (selection) dom->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(selection));
    return dom;
}

inline IXMLDOMNodePtr Select(IXMLDOMNode* context, const std::u16string& path) {
    IXMLDOMNodePtr node;
    context->selectSingleNode(_bstr_t(path.c_str()), &node);
    return node;
}

inline std::string XmlOf(IXMLDOMNode* node) {
    return node ? Narrow(NodeXml(node)) : std::string("(null)");
}
