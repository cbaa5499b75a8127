// Elements, attributes (namespace declarations included) and the attribute map.
#include "platform/msxml/fastread.h"
#include "platform/msxml/nodeimpl.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace msxml_core;

namespace msxml_impl {

namespace {

// Namespace under which XML reports declarations themselves. FindQualifiedItem compares against
// it, because libxml2 keeps declarations in the element's nsDef list and not among its attributes,
// so a plain attribute search would miss them.
constexpr const char* kXmlnsUri = "http://www.w3.org/2000/xmlns/";

// Walks the element's property list and returns the first match, or null. Namespace declarations
// are not in that list, so callers test IsDeclarationName first and go to FindDeclaration for
// those names.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view qname) {
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (HasQualifiedName(reinterpret_cast<xmlNodePtr>(a), qname)) return a;
    }
    return nullptr;
}

// Matches by local name and namespace URI and ignores the prefix: p:id and q:id are the same
// attribute when both prefixes are bound to one URI. An attribute without a namespace counts as
// having the URI "", so an empty uri finds unprefixed attributes.
xmlAttrPtr FindQualified(xmlNodePtr element, const std::string& local, const std::string& uri) {
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        std::string href = a->ns ? Cstr(a->ns->href) : "";
        if (Cstr(a->name) == local && href == uri) return a;
    }
    return nullptr;
}

// An attribute that still has an object, on itself or on a node below it, is detached and lives
// on, since that object points at the node. Without one, xmlRemoveProp unlinks and frees it, so
// the caller must not touch the pointer afterwards.
void DropAttribute(DocCore* core, xmlAttrPtr a) {
    auto* n = reinterpret_cast<xmlNodePtr>(a);
    if (SubtreeHasProxy(n))
        DetachNode(core, n);
    else
        xmlRemoveProp(a);
}

// The value getAttribute answers for a qualified name (a declaration name gives the
// namespace); false when the element has no such attribute.
bool AttributeValue(xmlNodePtr element, std::string_view qname, std::string* out) {
    std::string prefix;
    // For "xmlns" the prefix comes back empty and the default declaration is looked up with a null
    // prefix; for "xmlns:p" the declaration of p is used. On failure out is left as it was.
    if (IsDeclarationName(qname, &prefix)) {
        xmlNsPtr ns = FindDeclaration(element, prefix.empty() ? nullptr : X(prefix));
        if (!ns) return false;
        *out = Cstr(ns->href);
        return true;
    }
    xmlAttrPtr a = FindAttribute(element, qname);
    if (!a) return false;
    *out = NodeText(reinterpret_cast<xmlNodePtr>(a), true);
    return true;
}

HRESULT Value(BSTR* out, const std::string& text) {
    if (!out) return E_POINTER;
    *out = MakeBstr(text);
    return S_OK;
}

} // namespace

namespace ops {

// Replaces the content of an attribute while keeping the attribute node, so objects that refer to
// the node stay valid.
void SetAttributeValue(DocCore* core, xmlNodePtr attr, const std::string& value) {
    // Each unlink moves attr->children on to the next child, which is what ends the loop. A child
    // with an object becomes an orphan of the core instead of being freed under that object.
    while (xmlNodePtr c = attr->children) {
        xmlUnlinkNode(c);
        if (SubtreeHasProxy(c))
            core->AddOrphan(c);
        else
            xmlFreeNode(c);
    }
    // The value becomes one literal text node: an "&" in it is plain text and is not read as the
    // start of an entity. The node is linked by hand, and children and last must both point at it.
    xmlNodePtr text = xmlNewDocText(attr->doc, X(value));
    text->parent = attr;
    attr->children = attr->last = text;
}

} // namespace ops

// Sets an attribute by qualified name: an existing one keeps its identity; a prefix is
// resolved in scope (an undeclared prefix stays part of the name).
HRESULT SetAttributeByName(DocCore* core, xmlNodePtr element, const std::string& name,
                           const std::string& value) {
    std::string prefix;
    // Declarations are handled before the attribute lookup, because they change the namespace
    // binding of the element. SetDeclaration can refuse this, which is reported as E_FAIL.
    if (IsDeclarationName(name, &prefix)) {
        if (!SetDeclaration(core, element, prefix, value))
            return Fail(E_FAIL, "The namespace prefix '" + prefix +
                                    "' is in use and cannot be bound to another namespace.");
        return S_OK;
    }
    if (xmlAttrPtr a = FindAttribute(element, name)) {
        ops::SetAttributeValue(core, reinterpret_cast<xmlNodePtr>(a), value);
        return S_OK;
    }
    // For "p:a" with p in scope, the attribute is created as local name "a" in that namespace.
    // xmlSearchNs also walks up the ancestors and knows the built-in prefix "xml", so "xml:space"
    // needs no declaration. A leading colon gives no prefix and goes on to the name check below.
    size_t colon = name.find(':');
    if (colon != std::string::npos && colon > 0) {
        std::string p = name.substr(0, colon);
        if (xmlNsPtr ns = xmlSearchNs(element->doc, element, X(p))) {
            xmlNewNsProp(element, ns, X(name.substr(colon + 1)), X(value));
            return S_OK;
        }
    }
    // Reached by unprefixed names and by names whose prefix is not in scope. "p:a" with p
    // undeclared is still a valid QName, so it is stored whole as the name, without a namespace;
    // HasSplitName allows for such names.
    if (name.empty() || xmlValidateQName(X(name), 0) != 0)
        return Fail(E_INVALIDARG, "'" + name + "' is not a valid attribute name.");
    xmlNewProp(element, X(name), X(value));
    return S_OK;
}

namespace {

class ElementNode : public NodeImpl<IXMLDOMElement> {
public:
    using NodeImpl::NodeImpl;

    HRESULT get_tagName(BSTR* name) override {
        return Guard([&] { return Value(name, QualifiedName(node())); });
    }
    // A missing attribute gives VT_NULL and S_FALSE, which lets the caller tell it from an empty
    // value, returned as an empty VT_BSTR with S_OK. VariantInit frees nothing, so whatever the
    // caller's VARIANT held before is not released here.
    HRESULT getAttribute(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        return Guard([&] {
            VariantInit(value);
            std::string text;
            if (AttributeValue(node(), FromBstr(name), &text)) {
                value->vt = VT_BSTR;
                value->bstrVal = MakeBstr(text);
                return S_OK;
            }
            value->vt = VT_NULL;
            return S_FALSE;
        });
    }
    HRESULT setAttribute(BSTR name, VARIANT value) override {
        std::string text;
        VariantText(value, &text);
        return Guard([&] { return SetAttributeByName(core(), node(), FromBstr(name), text); });
    }
    // Removing a name the element does not have is a success, so the caller cannot learn from the
    // result whether anything was removed.
    HRESULT removeAttribute(BSTR name) override {
        return Guard([&] {
            std::string qname = FromBstr(name), prefix;
            if (IsDeclarationName(qname, &prefix)) {
                if (xmlNsPtr ns = FindDeclaration(node(), prefix.empty() ? nullptr : X(prefix)))
                    RemoveDeclaration(core(), node(), ns);
                return S_OK;
            }
            if (xmlAttrPtr a = FindAttribute(node(), qname)) DropAttribute(core(), a);
            return S_OK;
        });
    }
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override {
        if (!attribute) return E_POINTER;
        return Guard([&]() -> HRESULT {
            *attribute = nullptr;
            std::string qname = FromBstr(name), prefix;
            IXMLDOMNode* found = nullptr;
            if (IsDeclarationName(qname, &prefix)) {
                if (xmlNsPtr ns = FindDeclaration(node(), prefix.empty() ? nullptr : X(prefix)))
                    found = WrapDeclaration(core(), node(), ns);
            } else if (xmlAttrPtr a = FindAttribute(node(), qname)) {
                found = Wrap(core(), reinterpret_cast<xmlNodePtr>(a));
            }
            if (!found) return S_FALSE;
            // Wrap and WrapDeclaration hand over a new reference, and QueryInterface adds another
            // one for the caller. Releasing found afterwards leaves the caller with exactly one.
            HRESULT hr =
                found->QueryInterface(IXMLDOMAttribute::iid, reinterpret_cast<void**>(attribute));
            found->Release();
            return hr;
        });
    }
    // Checks the argument, then works under the locks of two cores, since the attribute may come
    // from another document. A declaration object is accepted as well and has to be tested first,
    // as the type check is meant for real nodes.
    HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override {
        if (replaced) *replaced = nullptr;
        NodeBase* a = Internals(attribute);
        if (!a || (!a->IsDeclaration() && a->node()->type != XML_ATTRIBUTE_NODE))
            return Fail(E_INVALIDARG, "The node is not an attribute.");
        DocCore* ec = core();
        DocCore* ac = a->core();
        // The references keep both cores, and the mutexes in them, alive until DualLock has gone
        // out of scope, even if Attach moves the attribute away from its old core. That is why the
        // releases stand after the inner block.
        ec->AddRef();
        ac->AddRef();
        HRESULT hr = S_OK;
        {
            DualLock lock(ec, ac);
            hr = Attach(a, replaced);
        }
        ec->Release();
        ac->Release();
        return hr;
    }
    HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override {
        if (removed) *removed = nullptr;
        NodeBase* a = Internals(attribute);
        if (!a) return Fail(E_INVALIDARG, "The node is not an attribute.");
        return Guard([&] {
            // Ownership is tested in two ways: a declaration has no parent link and records its
            // owner in the object, while a real attribute points at its element through parent. A
            // declaration that was already removed has a null owner and is refused.
            bool mine = a->IsDeclaration()
                            ? a->declarationOwner() == node()
                            : a->node()->parent == node() && a->node()->type == XML_ATTRIBUTE_NODE;
            if (!mine) return Fail(E_INVALIDARG, "The attribute does not belong to this element.");
            RemoveFromParent(a);
            if (removed) {
                attribute->AddRef();
                *removed = attribute;
            }
            return S_OK;
        });
    }
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) override {
        if (!elements) return E_POINTER;
        return Guard([&] {
            *elements = NewStaticList(ElementsByTagName(core(), node(), FromBstr(tagName)));
            return S_OK;
        });
    }
    HRESULT normalize() override {
        return Guard([&] {
            // An explicit stack replaces recursion, so a deeply nested tree does not use up the
            // call stack. Elements are visited in no particular order, which does not matter
            // because each child list is merged on its own.
            std::vector<xmlNodePtr> stack{node()};
            while (!stack.empty()) {
                xmlNodePtr n = stack.back();
                stack.pop_back();
                for (xmlNodePtr c = n->children; c; c = c->next) {
                    // The inner loop stays on c until its neighbour is no longer text: "a", "b",
                    // "c" becomes "ab", "c" and then "abc". The first node of a run survives.
                    // CDATA sections have another node type, so they are left alone and end a run.
                    while (c->type == XML_TEXT_NODE && c->next && c->next->type == XML_TEXT_NODE) {
                        xmlNodePtr next = c->next;
                        std::string merged = std::string(Cstr(c->content)) + Cstr(next->content);
                        xmlNodeSetContent(c, X(merged));
                        xmlUnlinkNode(next);
                        core()->TreeChanged();
                        // The merged node has left the tree but may still have an object; then the
                        // core keeps it as an orphan, with its old text. Otherwise it is freed at
                        // once.
                        if (SubtreeHasProxy(next))
                            core()->AddOrphan(next);
                        else
                            xmlFreeNode(next);
                    }
                    if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
                }
            }
            return S_OK;
        });
    }

private:
    // Links a detached attribute into this element; setAttributeNode calls it with both cores
    // locked. An attribute that is already here is a success without change, and one that belongs
    // to another element is refused, since a node can stand in one property list only.
    HRESULT Attach(NodeBase* a, IXMLDOMAttribute** replaced) {
        xmlNodePtr element = node();
        if (a->IsDeclaration()) {
            if (a->declarationOwner() == element) return S_OK;
            // A declaration is not moved. Its prefix and URI are declared on this element instead,
            // and the object passed in goes on standing for the declaration it had.
            xmlNsPtr ns = a->declaration();
            if (!SetDeclaration(core(), element, Cstr(ns->prefix), Cstr(ns->href)))
                return Fail(E_FAIL, "The namespace prefix is in use with another namespace.");
            return S_OK;
        }
        xmlNodePtr attr = a->node();
        if (attr->parent == element) return S_OK;
        if (attr->parent)
            return Fail(E_FAIL, "The attribute is in use by another element; remove it first.");
        // An attribute node named "xmlns" or "xmlns:p" that carries no namespace is turned into a
        // real declaration here. Linked as a plain attribute it would be missed by the lookups,
        // which search nsDef for such names.
        std::string qname = QualifiedName(attr), prefix;
        if (!attr->ns && IsDeclarationName(qname, &prefix))
            return SetAttributeByName(core(), element, qname, NodeText(attr, true));
        if (a->core() != core()) AdoptIntoCore(core(), a->core(), attr);
        // The namespace is settled before the old attribute is taken out, so a prefix conflict
        // leaves the element's attributes as they were. The attr->ns pointer must be exchanged
        // too, because it may refer to a declaration in the tree the attribute came from.
        xmlNsPtr ns = nullptr;
        if (attr->ns) {
            ns = EnsureNamespace(core(), element, Cstr(attr->ns->prefix), Cstr(attr->ns->href));
            if (!ns)
                return Fail(E_FAIL, "The attribute's prefix is bound to another namespace here.");
        }
        // With a namespace, the attribute to replace is found by URI and local name, so one
        // written with a different prefix is replaced as well. Without one, the qualified name
        // decides.
        xmlAttrPtr old = attr->ns ? FindQualified(element, Cstr(attr->name), Cstr(attr->ns->href))
                                  : FindAttribute(element, qname);
        if (old) {
            auto* oldNode = reinterpret_cast<xmlNodePtr>(old);
            // The old node is detached and, if the caller wants it, wrapped before CollectOrphanOf
            // runs, so that by then it already has an object holding on to it.
            DetachNode(core(), oldNode);
            if (replaced) WrapAs(core(), oldNode, replaced);
            core()->CollectOrphanOf(oldNode);
        }
        // The attribute stops being an orphan of the core before it joins the element, as from
        // here on the tree owns it.
        core()->RemoveOrphan(attr);
        attr->ns = ns;
        // The list is linked by hand at its end, which keeps the existing attributes in order.
        // Both next and prev have to be set, since libxml2 walks and unlinks through both.
        auto* link = reinterpret_cast<xmlAttrPtr>(attr);
        link->parent = element;
        link->next = nullptr;
        link->prev = nullptr;
        if (!element->properties) {
            element->properties = link;
        } else {
            xmlAttrPtr last = element->properties;
            while (last->next)
                last = last->next;
            last->next = link;
            link->prev = last;
        }
        return S_OK;
    }
};

// Serves real attributes and namespace declarations alike: the two inherited constructors take
// either a node or an owner with its declaration, and name and value are answered by the general
// node methods.
class AttributeNode : public NodeImpl<IXMLDOMAttribute> {
public:
    using NodeImpl::NodeImpl;

    HRESULT get_name(BSTR* name) override { return get_nodeName(name); }
    HRESULT get_value(VARIANT* value) override { return get_nodeValue(value); }
    HRESULT put_value(VARIANT value) override { return put_nodeValue(value); }
};

// The attribute map of an element: its namespace declarations, then its attributes.
class AttributeMap : public SimpleObject<IXMLDOMNamedNodeMap> {
public:
    // The map is a live view and copies nothing: each call reads the element's lists again. The
    // reference on element_ also keeps base_ valid, which is an unowned pointer into the same
    // object.
    explicit AttributeMap(IXMLDOMNode* element) : element_(element), base_(Internals(element)) {
        element_->AddRef();
    }
    ~AttributeMap() override { element_->Release(); }

    HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        Lock lock(base_->core()->mutex);
        *item = Find(FromBstr(name));
        return *item ? S_OK : S_FALSE;
    }
    // Takes no lock here, because setAttributeNode locks both cores itself. The replaced attribute
    // comes back as IXMLDOMAttribute and is queried for the node interface before its first
    // reference is released.
    HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** replaced) override {
        if (replaced) *replaced = nullptr;
        IXMLDOMAttribute* attribute = nullptr;
        if (!item || FAILED(item->QueryInterface(IXMLDOMAttribute::iid,
                                                 reinterpret_cast<void**>(&attribute))))
            return Fail(E_INVALIDARG, "Only attributes can be put into an attribute map.");
        IXMLDOMElement* element = nullptr;
        element_->QueryInterface(IXMLDOMElement::iid, reinterpret_cast<void**>(&element));
        IXMLDOMAttribute* old = nullptr;
        HRESULT hr = element->setAttributeNode(attribute, &old);
        element->Release();
        attribute->Release();
        if (old) {
            if (replaced) old->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(replaced));
            old->Release();
        }
        return hr;
    }
    HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) override {
        Lock lock(base_->core()->mutex);
        IXMLDOMNode* item = Find(FromBstr(name));
        return Remove(item, removed);
    }
    HRESULT get_item(LONG index, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        Lock lock(base_->core()->mutex);
        *item = At(index);
        return *item ? S_OK : S_FALSE;
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        Lock lock(base_->core()->mutex);
        *length = Count();
        return S_OK;
    }
    HRESULT getQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        Lock lock(base_->core()->mutex);
        *item = FindQualifiedItem(FromBstr(baseName), FromBstr(namespaceURI));
        return *item ? S_OK : S_FALSE;
    }
    HRESULT removeQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** removed) override {
        Lock lock(base_->core()->mutex);
        return Remove(FindQualifiedItem(FromBstr(baseName), FromBstr(namespaceURI)), removed);
    }
    // The position is a plain index into the live lists, so adding or removing attributes during a
    // walk shifts what comes next. At the end it does not advance, and reset starts again from 0.
    HRESULT nextNode(IXMLDOMNode** next) override {
        if (!next) return E_POINTER;
        Lock lock(base_->core()->mutex);
        *next = At(position_);
        if (*next) ++position_;
        return *next ? S_OK : S_FALSE;
    }
    HRESULT reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT get__newEnum(IUnknown** enumerator) override {
        if (enumerator) *enumerator = nullptr;
        return E_NOTIMPL;
    }

private:
    xmlNodePtr element() const { return base_->node(); }
    LONG Count() const {
        LONG n = 0;
        for (xmlNsPtr ns = element()->nsDef; ns; ns = ns->next)
            ++n;
        for (xmlAttrPtr a = element()->properties; a; a = a->next)
            ++n;
        return n;
    }
    // The index counts through the declarations first and then the attributes. With two
    // declarations and three attributes, index 3 is down to 1 after the declarations and so gives
    // the second attribute. An index at or past Count gives null.
    IXMLDOMNode* At(LONG index) const {
        if (index < 0) return nullptr;
        for (xmlNsPtr ns = element()->nsDef; ns; ns = ns->next) {
            if (index-- == 0) return WrapDeclaration(base_->core(), element(), ns);
        }
        for (xmlAttrPtr a = element()->properties; a; a = a->next) {
            if (index-- == 0) return Wrap(base_->core(), reinterpret_cast<xmlNodePtr>(a));
        }
        return nullptr;
    }
    IXMLDOMNode* Find(const std::string& name) const {
        std::string prefix;
        if (IsDeclarationName(name, &prefix)) {
            xmlNsPtr ns = FindDeclaration(element(), prefix.empty() ? nullptr : X(prefix));
            return ns ? WrapDeclaration(base_->core(), element(), ns) : nullptr;
        }
        xmlAttrPtr a = FindAttribute(element(), name);
        return a ? Wrap(base_->core(), reinterpret_cast<xmlNodePtr>(a)) : nullptr;
    }
    // In the namespace of declarations the local name is the declared prefix, and "xmlns" itself
    // stands for the default declaration.
    IXMLDOMNode* FindQualifiedItem(const std::string& local, const std::string& uri) const {
        if (uri == kXmlnsUri) {
            xmlNsPtr ns = FindDeclaration(element(), local == "xmlns" ? nullptr : X(local));
            return ns ? WrapDeclaration(base_->core(), element(), ns) : nullptr;
        }
        xmlAttrPtr a = FindQualified(element(), local, uri);
        return a ? Wrap(base_->core(), reinterpret_cast<xmlNodePtr>(a)) : nullptr;
    }
    // Takes over the caller's reference on item: it is either passed on through removed or
    // released here, so no path needs an extra AddRef. A null item, meaning the lookup found
    // nothing, gives S_FALSE.
    HRESULT Remove(IXMLDOMNode* item, IXMLDOMNode** removed) {
        if (removed) *removed = nullptr;
        if (!item) return S_FALSE;
        RemoveFromParent(Internals(item));
        if (removed)
            *removed = item;
        else
            item->Release();
        return S_OK;
    }

    IXMLDOMNode* element_;
    NodeBase* base_;
    LONG position_ = 0;
};

} // namespace

// The count of a node object starts at 1, and the returned pointer carries that reference to the
// caller.
IXMLDOMNode* NewElementObject(DocCore* core, xmlNodePtr node) {
    return (new ElementNode(core, node))->Interface();
}

IXMLDOMNode* NewAttributeObject(DocCore* core, xmlNodePtr node) {
    return (new AttributeNode(core, node))->Interface();
}

IXMLDOMNode* NewDeclarationObject(DocCore* core, xmlNodePtr owner, xmlNsPtr ns) {
    return (new AttributeNode(core, owner, ns))->Interface();
}

// The argument must be an element object: the map reads nsDef and properties straight from its
// node, and setNamedItem uses its IXMLDOMElement interface without checking the query.
IXMLDOMNamedNodeMap* NewAttributeMap(IXMLDOMNode* element) {
    return new AttributeMap(element);
}

} // namespace msxml_impl

using namespace msxml_impl;

namespace {

// A qualified name split once into prefix and local name, compared with each attribute in
// place (as HasQualifiedName compares): the walks meet every attribute of a large form.
struct SplitName {
    std::string qname, prefix, local;
};

// "p:a" is split into prefix "p" and local name "a"; a name without a colon has an empty prefix
// and its local name equals the whole. Doing this once per call spares the walk any splitting or
// conversion.
std::vector<SplitName> SplitNames(std::initializer_list<std::u16string_view> names) {
    std::vector<SplitName> split;
    for (std::u16string_view name : names) {
        const std::string qname = ToUtf8(name);
        const size_t colon = qname.find(':');
        split.push_back(colon == std::string::npos
                            ? SplitName{qname, std::string(), qname}
                            : SplitName{qname, qname.substr(0, colon), qname.substr(colon + 1)});
    }
    return split;
}

// An attribute without a prefix is compared with the whole qualified name, so "p:a" also finds an
// attribute stored under that full name because its prefix was undeclared. Comparing first
// characters up front rejects most mismatches cheaply; on an empty name that character is the
// terminating zero.
bool HasSplitName(xmlAttrPtr a, const SplitName& name) {
    const char* local = reinterpret_cast<const char*>(a->name);
    const xmlChar* prefix = a->ns != nullptr ? a->ns->prefix : nullptr;
    if (prefix == nullptr) return local[0] == name.qname[0] && name.qname == local;
    return !name.prefix.empty() && local[0] == name.local[0] && name.local == local &&
           name.prefix == reinterpret_cast<const char*>(prefix);
}

// Calls found(attribute) for the first attribute of each name on every element of the
// subtree of root (root included), in document order; found answers false to stop the
// walk. The attribute may be dropped by found.
template <class Found>
void WalkNamedAttributes(xmlNodePtr root, const std::vector<SplitName>& split, Found found) {
    // One flag per name, cleared for each element, so that a name is reported at most once per
    // element.
    std::vector<bool> met(split.size());
    for (xmlNodePtr n = root; n != nullptr;) {
        if (n->type == XML_ELEMENT_NODE && n->properties != nullptr) {
            std::fill(met.begin(), met.end(), false);
            for (xmlAttrPtr a = n->properties, next; a; a = next) {
                // The successor is read before found runs, because found may free the attribute.
                next = a->next;
                for (size_t i = 0; i < split.size(); ++i) {
                    if (met[i] || !HasSplitName(a, split[i])) continue;
                    met[i] = true;
                    if (!found(a)) return;
                    break;
                }
            }
        }
        // Document order over the child nodes (attributes are not children).
        const bool hasChildren = (n->type == XML_ELEMENT_NODE || n == root) && n->children;
        // Apart from root, only elements are entered. The child of an entity reference is the
        // entity's declaration in libxml2, whose parent is not the reference, so climbing back up
        // would leave the subtree.
        if (hasChildren) {
            n = n->children;
            continue;
        }
        // Climbs until a node has a following sibling or root is reached. Reaching root ends the
        // walk, so root's own siblings are never visited.
        while (n != root && n->next == nullptr)
            n = n->parent;
        n = n == root ? nullptr : n->next;
    }
}

} // namespace

// Returns the number of attributes removed in the whole subtree, or -1 when node is not an object
// of this layer or is a declaration. Two elements that each carry "a" and "b" give 4 for those
// names. Unlike removeAttribute it looks at real attributes only, so a name such as "xmlns:p" does
// not remove a declaration.
long RemoveXmlAttributes(IXMLDOMNode* node, std::initializer_list<std::u16string_view> names) {
    NodeBase* base = Internals(node);
    if (base == nullptr || base->IsDeclaration() || base->node() == nullptr) return -1;
    const std::vector<SplitName> split = SplitNames(names);
    DocCore* core = base->core();
    Lock lock(core->mutex);
    long removed = 0;
    // The first attribute of each name goes, as removeAttribute takes it.
    WalkNamedAttributes(base->node(), split, [&](xmlAttrPtr a) {
        DropAttribute(core, a);
        ++removed;
        return true;
    });
    return removed;
}

// Answers 1 or 0, or -1 for an unsuitable node, so the result must not be used as a plain boolean.
// The callback returns false to end the walk at the first hit.
int HasXmlAttributes(IXMLDOMNode* node, std::initializer_list<std::u16string_view> names) {
    NodeBase* base = Internals(node);
    if (base == nullptr || base->IsDeclaration() || base->node() == nullptr) return -1;
    const std::vector<SplitName> split = SplitNames(names);
    Lock lock(base->core()->mutex);
    bool found = false;
    WalkNamedAttributes(base->node(), split, [&](xmlAttrPtr) {
        found = true;
        return false;
    });
    return found ? 1 : 0;
}

// Returns 1 with the value, 0 when the attribute is missing and -1 for an unsuitable argument;
// value is written only in the first case. Going through AttributeValue, it also answers
// declaration names with their namespace URI.
int ReadXmlAttribute(IXMLDOMNode* node, std::u16string_view name, std::u16string* value) {
    NodeBase* base = Internals(node);
    if (base == nullptr || base->IsDeclaration() || base->node() == nullptr ||
        base->node()->type != XML_ELEMENT_NODE || value == nullptr)
        return -1;
    Lock lock(base->core()->mutex);
    std::string text;
    if (!AttributeValue(base->node(), ToUtf8(name), &text)) return 0;
    *value = ToUtf16(text);
    return 1;
}
