#include "core/document/elements.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/arena.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/namespaces.h"

#include <cstring>
#include <mutex>

namespace {

class SharedPool {
public:
    SharedPool() : pool_(&arena_, Pool12::kRecordSize) {}
    void* Alloc() {
        std::lock_guard<std::mutex> guard(lock_);
        return pool_.Alloc();
    }
    void Free(void* record) {
        std::lock_guard<std::mutex> guard(lock_);
        pool_.Free(record);
    }

private:
    std::mutex lock_;
    ARENA arena_;
    FIXEDPOOL pool_;
};

SharedPool& Pool() {
    static SharedPool pool;
    return pool;
}

// Characters that never occur in a URI: a namespace declaration holding one does not
// parse, so such a prefix is left out of the wrapper rather than failing the content.
bool CanDeclare(const _bstr_t& uri) {
    const WCHAR* text = uri;
    for (; text && *text; ++text)
        if (*text <= 0x20 ||
            std::u16string_view(u"\"<>\\^`{|}").find(*text) != std::u16string_view::npos)
            return false;
    return true;
}

// The text as an XML attribute value in double quotes.
std::u16string AttributeValue(const WCHAR* text) {
    std::u16string out = u"\"";
    for (; text && *text; ++text) {
        switch (*text) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += *text;
        }
    }
    return out + u'"';
}

} // namespace

_bstr_t VariantToText(const VARIANT& value) {
    if (value.vt == VT_BSTR) return _bstr_t(value.bstrVal, true);
    return _bstr_t(u"");
}

bool IsEmptyVariant(const VARIANT& value) {
    return value.vt == VT_EMPTY || value.vt == VT_NULL ||
           (value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0);
}

WCHAR* AnsiToWideNew(const char* text) {
    if (text == nullptr) return nullptr;
    int length = int(std::strlen(text));
    auto* wide = new WCHAR[length + 1];
    int made = length == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, text, length, wide, length);
    wide[made > 0 ? made : 0] = 0;
    return wide;
}

void* Pool12::Alloc() {
    return Pool().Alloc();
}

void Pool12::Free(void* record) {
    if (record != nullptr) Pool().Free(record);
}

IXMLDOMElementPtr DOC::CreateElementNS(const WCHAR* qualifiedName) {
    std::u16string name(qualifiedName ? qualifiedName : u"");
    _bstr_t uri;
    size_t colon = name.find(u':');
    if (colon != std::u16string::npos) {
        uri = prefixMap.FindValue(name.substr(0, colon).c_str());
    } else {
        IXMLDOMElementPtr root;
        XmlCall(dom, dom->get_documentElement(&root));
        if (root) uri = _bstr_t(NodeNamespaceUri(root).c_str());
    }
    IXMLDOMNodePtr node;
    XmlCall(dom, dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(name.c_str()),
                                 uri.length() ? uri : _bstr_t(u""), &node));
    return IXMLDOMElementPtr(node);
}

IXMLDOMDocumentFragmentPtr ParseKeptContent(DOC* doc, const WCHAR* text, bool* failed) {
    std::u16string wrapped = u"<start";
    if (doc != nullptr)
        doc->prefixMap.ForEach([&](const WCHAR* prefix, const _bstr_t& uri) {
            std::u16string_view name(prefix);
            if (name == u"xml" || name == u"xmlns") return; // reserved, never declared
            if (!CanDeclare(uri)) return;
            wrapped += std::u16string(u" xmlns:") + prefix + u'=' + AttributeValue(uri);
        });
    wrapped += u'>';
    wrapped += text ? text : u"";
    wrapped += u"</start>";

    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    IXMLDOMDocumentFragmentPtr fragment;
    if (!dom) {
        if (failed) *failed = true;
        return fragment;
    }
    bool parsed = LoadSeparateDom(dom, wrapped.c_str());
    XmlCall(dom, dom->createDocumentFragment(&fragment));
    if (!parsed) {
        if (failed) *failed = true;
        return fragment;
    }
    IXMLDOMElementPtr root;
    XmlCall(dom, dom->get_documentElement(&root));
    IXMLDOMNodeListPtr children;
    LONG count = 0;
    if (root && XmlCall(root, root->get_childNodes(&children)) && children)
        XmlCall(children, children->get_length(&count));
    for (LONG i = 0; i < count && fragment; ++i) {
        IXMLDOMNodePtr child, moved;
        if (!XmlCall(root, root->get_firstChild(&child)) || !child) break;
        XmlCall(fragment, fragment->appendChild(child, &moved));
    }
    // Kept content was taken from elements whose layout items are gone by the time it is
    // put back: their layout identities would bind the new elements to freed or other
    // items. The records build the items of what they put back anew.
    if (fragment)
        for (const IXMLDOMNodePtr& bound : SelectAll(fragment, u"descendant::*[@di]")) {
            IXMLDOMElementPtr element(bound);
            if (element) XmlCall(element, element->removeAttribute(_bstr_t(kLayoutIdAttribute)));
        }
    return fragment;
}

bool IsPageStructure(IXMLDOMNode* node) {
    // The vocabulary's codes from fo:root to fo:static-content, by namespace and local
    // name: a form may write them with any prefix, or with none in a default namespace.
    if (node == nullptr || NodeNamespaceUri(node) != kFoNamespace) return false;
    const int code = FoCodeOfExact(u"fo:" + NodeBaseName(node));
    return code >= 37 && code <= 54;
}
