// Cheap attribute reading over the node's own libxml2 element.
#include "platform/msxml/fastread.h"

#include "platform/msxml/nodeimpl.h"

using namespace msxml_core;
using namespace msxml_impl;

bool VisitXmlAttributes(IXMLDOMNode* node,
                        const std::function<bool(std::u16string_view, std::u16string_view)>& visit) {
    NodeBase* base = Internals(node);
    if (base == nullptr) return false;
    // Internals answers an unowned pointer: the caller's reference keeps the node alive.
    if (base->IsDeclaration() || base->node() == nullptr ||
        base->node()->type != XML_ELEMENT_NODE)
        return false;
    DocCore* core = base->core();
    Lock lock(core->mutex);
    xmlNodePtr element = base->node();
    std::u16string name, value; // reused: one allocation for the whole element at most
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        name = u"xmlns";
        if (ns->prefix) name += u":" + ToUtf16(Cstr(ns->prefix));
        value = ToUtf16(Cstr(ns->href));
        if (!visit(name, value)) return true;
    }
    const bool preserve = core->settings.preserveWhiteSpace;
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        auto* n = reinterpret_cast<xmlNodePtr>(a);
        name.clear();
        if (a->ns && a->ns->prefix) {
            name = ToUtf16(Cstr(a->ns->prefix));
            name += u':';
        }
        name += ToUtf16(Cstr(a->name));
        value = ToUtf16(NodeText(n, preserve));
        if (!visit(name, value)) return true;
    }
    return true;
}

bool ReadXmlName(IXMLDOMNode* node, XmlNamePart part, std::u16string* out) {
    NodeBase* base = Internals(node);
    if (base == nullptr || out == nullptr) return false;
    Lock lock(base->core()->mutex);
    *out = ToUtf16(NamePart(base, part));
    return true;
}
