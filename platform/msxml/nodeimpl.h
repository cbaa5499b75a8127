// The IXMLDOMNode implementation shared by every node class and the document class.
#pragma once

#include "platform/msxml/domimpl.h"

#include <mutex>

namespace msxml_impl {

// Operations of IXMLDOMNode, written once over NodeBase (nodeops.cpp).
namespace ops {
// Apart from the child edits, NodeImpl calls these with the core's mutex held, through Guard. self
// may stand for a namespace declaration, which has no xmlNode, so the code tests IsDeclaration()
// before it reads self->node().
HRESULT nodeName(NodeBase* self, BSTR* name);
HRESULT nodeValue(NodeBase* self, VARIANT* value);
HRESULT putNodeValue(NodeBase* self, const VARIANT& value);
DOMNodeType nodeType(NodeBase* self);
HRESULT parentNode(NodeBase* self, IXMLDOMNode** parent);
HRESULT firstChild(NodeBase* self, IXMLDOMNode** child, bool last);
HRESULT sibling(NodeBase* self, IXMLDOMNode** sibling, bool next);
HRESULT attributes(NodeBase* self, IXMLDOMNamedNodeMap** map);
// Takes its own locks, because newChild may belong to another document; call it without holding
// this core's mutex. A null ref appends. *inserted gets newChild itself with a new reference.
HRESULT insertBefore(NodeBase* self, IXMLDOMNode* newChild, IXMLDOMNode* ref,
                     IXMLDOMNode** inserted);
HRESULT replaceChild(NodeBase* self, IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                     IXMLDOMNode** replaced);
HRESULT removeChild(NodeBase* self, IXMLDOMNode* child, IXMLDOMNode** removed);
HRESULT hasChildNodes(NodeBase* self, VARIANT_BOOL* has);
HRESULT ownerDocument(NodeBase* self, IXMLDOMDocument** document);
HRESULT cloneNode(NodeBase* self, bool deep, IXMLDOMNode** clone);
HRESULT nodeTypeString(NodeBase* self, BSTR* text);
HRESULT text(NodeBase* self, BSTR* text);
HRESULT putText(NodeBase* self, BSTR text);
// A bin.base64 element gives its bytes as an array; other elements and the nodes that have a value
// give a string.
HRESULT typedValue(NodeBase* self, VARIANT* value);
HRESULT putTypedValue(NodeBase* self, const VARIANT& value);
HRESULT dataType(NodeBase* self, VARIANT* type);
HRESULT putDataType(NodeBase* self, BSTR type);
HRESULT xml(NodeBase* self, BSTR* xml);
HRESULT selectNodes(NodeBase* self, BSTR expression, IXMLDOMNodeList** nodes);
HRESULT selectSingleNode(NodeBase* self, BSTR expression, IXMLDOMNode** node);
HRESULT namespaceURI(NodeBase* self, BSTR* uri);
HRESULT prefix(NodeBase* self, BSTR* prefix);
HRESULT baseName(NodeBase* self, BSTR* name);
} // namespace ops

// The type info of an interface of this layer, made once per process.
template <class I> ITypeInfo* TypeInfoOf() {
    // The static is set up once, even when threads race for the first call. A failed creation
    // leaves null for the rest of the process, which GetTypeInfo reports as E_UNEXPECTED.
    static ITypeInfo* info = [] {
        ITypeInfo* made = nullptr;
        CreateTypeInfoFromDescription(I::Description(), &made);
        return made;
    }();
    return info;
}

// IDispatch for an object whose interface is I: late-bound calls go through I's type
// info to I's slots.
template <class I> class DispatchImpl : public I {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* shared = TypeInfoOf<I>();
        if (!shared) return E_UNEXPECTED;
        // The shared object stays for the whole process; the caller gets a reference of its own to
        // give back.
        shared->AddRef();
        *info = shared;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return DispGetIDsOfNames(TypeInfoOf<I>(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override {
        return DispInvoke(static_cast<I*>(this), TypeInfoOf<I>(), id, flags, params, result,
                          exception, argError);
    }
};

// A plain reference-counted object (lists, maps, errors, templates, schema items).
template <class I> class SimpleObject : public DispatchImpl<I> {
public:
    // Virtual, so that the delete in Release runs the derived destructor, where the lists let go
    // of their nodes.
    virtual ~SimpleObject() = default;
    ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
    // The new count is kept in a local because the members are gone after the delete.
    ULONG Release() override {
        ULONG r = refs_.fetch_sub(1) - 1;
        if (r == 0) delete this;
        return r;
    }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!Supports(riid)) return E_NOINTERFACE;
        *object = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }

protected:
    virtual bool Supports(REFIID riid) {
        return riid == IUnknown::iid || riid == IDispatch::iid || riid == I::iid;
    }

private:
    // Starts at one: the creator holds the first reference and passes it to its caller without
    // another AddRef.
    std::atomic<ULONG> refs_{1};
};

using Lock = std::lock_guard<std::recursive_mutex>;

// IXMLDOMNode over NodeBase for interface chain I (which derives from IXMLDOMNode).
template <class I> class NodeImpl : public DispatchImpl<I>, public NodeBase {
public:
    using NodeBase::NodeBase;
    // Lets code that has just a NodeBase, such as Wrap, hand the node to callers without knowing
    // I. It adds no reference.
    IXMLDOMNode* Interface() override { return static_cast<IXMLDOMNode*>(static_cast<I*>(this)); }

    // The count lives in NodeBase, so Wrap can add a reference to an existing object whatever its
    // class.
    ULONG AddRef() override { return AddRefNode(); }
    ULONG Release() override { return ReleaseNode(); }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Private path for Internals(): gives the NodeBase part without adding a reference, so the
        // result is borrowed and must not be released. The cast matters, as NodeBase is the second
        // base and lies at another address than I.
        if (riid == IID_NodeInternals) {
            *object = static_cast<NodeBase*>(this);
            return S_OK;
        }
        if (riid == IUnknown::iid || riid == IDispatch::iid || riid == IXMLDOMNode::iid ||
            riid == I::iid || Supports(riid)) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT get_nodeName(BSTR* name) override {
        return Guard([&] { return ops::nodeName(this, name); });
    }
    HRESULT get_nodeValue(VARIANT* value) override {
        return Guard([&] { return ops::nodeValue(this, value); });
    }
    HRESULT put_nodeValue(VARIANT value) override {
        return Guard([&] { return ops::putNodeValue(this, value); });
    }
    HRESULT get_nodeType(DOMNodeType* type) override {
        if (!type) return E_POINTER;
        return Guard([&] {
            *type = ops::nodeType(this);
            return S_OK;
        });
    }
    HRESULT get_parentNode(IXMLDOMNode** parent) override {
        return Guard([&] { return ops::parentNode(this, parent); });
    }
    // The list holds its own reference to this node. No lock is taken, as the children are not
    // read until the list is used.
    HRESULT get_childNodes(IXMLDOMNodeList** children) override {
        if (!children) return E_POINTER;
        *children = NewChildList(Interface());
        return S_OK;
    }
    HRESULT get_firstChild(IXMLDOMNode** child) override {
        return Guard([&] { return ops::firstChild(this, child, false); });
    }
    HRESULT get_lastChild(IXMLDOMNode** child) override {
        return Guard([&] { return ops::firstChild(this, child, true); });
    }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override {
        return Guard([&] { return ops::sibling(this, sibling, false); });
    }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
        return Guard([&] { return ops::sibling(this, sibling, true); });
    }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** map) override {
        return Guard([&] { return ops::attributes(this, map); });
    }
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** inserted) override {
        // VariantObject lends its pointer, while QueryInterface adds a reference that is released
        // after the call. A variant without an object, such as VT_NULL or VT_EMPTY, leaves refNode
        // null and so appends.
        IUnknown* ref = VariantObject(refChild);
        IXMLDOMNode* refNode = nullptr;
        if (ref &&
            FAILED(ref->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&refNode))))
            return Fail(E_INVALIDARG, "The reference node is not a node.");
        // Not under Guard: the operation locks the cores of both nodes, and holding this one first
        // could deadlock with a thread that moves a node the other way.
        HRESULT hr = ops::insertBefore(this, newChild, refNode, inserted);
        if (refNode) refNode->Release();
        return hr;
    }
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                         IXMLDOMNode** replaced) override {
        return ops::replaceChild(this, newChild, oldChild, replaced);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override {
        return ops::removeChild(this, child, removed);
    }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) override {
        return ops::insertBefore(this, newChild, nullptr, appended);
    }
    HRESULT hasChildNodes(VARIANT_BOOL* has) override {
        return Guard([&] { return ops::hasChildNodes(this, has); });
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override {
        return Guard([&] { return ops::ownerDocument(this, document); });
    }
    // VARIANT_TRUE is -1, yet a caller may pass 1; a value other than 0 counts as deep.
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override {
        return Guard([&] { return ops::cloneNode(this, deep != VARIANT_FALSE, clone); });
    }
    HRESULT get_nodeTypeString(BSTR* text) override {
        return Guard([&] { return ops::nodeTypeString(this, text); });
    }
    HRESULT get_text(BSTR* text) override {
        return Guard([&] { return ops::text(this, text); });
    }
    HRESULT put_text(BSTR text) override {
        return Guard([&] { return ops::putText(this, text); });
    }
    HRESULT get_specified(VARIANT_BOOL* specified) override {
        if (!specified) return E_POINTER;
        *specified = VARIANT_TRUE;
        return S_OK;
    }
    // No declaration is looked up: null with S_FALSE tells the caller there is none.
    HRESULT get_definition(IXMLDOMNode** definition) override {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        return S_FALSE;
    }
    HRESULT get_nodeTypedValue(VARIANT* value) override {
        return Guard([&] { return ops::typedValue(this, value); });
    }
    HRESULT put_nodeTypedValue(VARIANT value) override {
        return Guard([&] { return ops::putTypedValue(this, value); });
    }
    HRESULT get_dataType(VARIANT* type) override {
        return Guard([&] { return ops::dataType(this, type); });
    }
    HRESULT put_dataType(BSTR type) override {
        return Guard([&] { return ops::putDataType(this, type); });
    }
    HRESULT get_xml(BSTR* xml) override {
        return Guard([&] { return ops::xml(this, xml); });
    }
    // TransformTo serves both transforms: this one passes a string to fill and no target,
    // transformNodeToObject does the reverse. Neither holds this core's lock when calling it.
    HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* output) override {
        return TransformTo(this, stylesheet, output, nullptr);
    }
    HRESULT selectNodes(BSTR expression, IXMLDOMNodeList** nodes) override {
        return Guard([&] { return ops::selectNodes(this, expression, nodes); });
    }
    HRESULT selectSingleNode(BSTR expression, IXMLDOMNode** node) override {
        return Guard([&] { return ops::selectSingleNode(this, expression, node); });
    }
    HRESULT get_parsed(VARIANT_BOOL* parsed) override {
        if (!parsed) return E_POINTER;
        *parsed = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_namespaceURI(BSTR* uri) override {
        return Guard([&] { return ops::namespaceURI(this, uri); });
    }
    HRESULT get_prefix(BSTR* prefix) override {
        return Guard([&] { return ops::prefix(this, prefix); });
    }
    HRESULT get_baseName(BSTR* name) override {
        return Guard([&] { return ops::baseName(this, name); });
    }
    HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) override {
        return TransformTo(this, stylesheet, nullptr, &output);
    }

protected:
    // Further interface ids of a derived class, on top of those QueryInterface tests itself. They
    // are answered with the same I* pointer, so they must name bases of I: CharacterDataImpl adds
    // IXMLDOMCharacterData this way.
    virtual bool Supports(REFIID) { return false; }
    // Runs f with the document's mutex held, so a read or an edit is not mixed with that of
    // another thread. The mutex is recursive, so f may call Wrap and other functions that lock it
    // again. The caller needs a reference on this node for the whole call, as the node is what
    // keeps the core and its mutex.
    template <class F> HRESULT Guard(F&& f) {
        Lock lock(core_->mutex);
        return f();
    }
};

} // namespace msxml_impl
