// Implementation classes of the XML document objects (internal to platform/msxml).
#pragma once

#include "platform/msxml/fastread.h"
#include "platform/msxml/interfaces.h"
#include "platform/msxml/xmlcore.h"

#include <atomic>
#include <string>
#include <vector>

namespace msxml_impl {

using msxml_core::DocCore;

// ----- small helpers --------------------------------------------------------------------

BSTR MakeBstr(std::string_view utf8);
std::string FromBstr(BSTR text);
// Sets the thread's error info (source "msxml4.dll", the description) and returns hr.
HRESULT Fail(HRESULT hr, const std::string& description);
// The text of a VARIANT (strings, numbers, booleans); false when it has none.
bool VariantText(const VARIANT& value, std::string* text);
// The bytes of a VT_ARRAY | VT_UI1 VARIANT; false for any other kind.
bool BytesOf(const VARIANT& value, std::string* bytes);
// The interface held by a VARIANT (VT_UNKNOWN/VT_DISPATCH, also by reference), or null.
IUnknown* VariantObject(const VARIANT& value);

template <class T> HRESULT Out(T** out, T* value) {
    if (!out) {
        if (value) value->Release();
        return E_POINTER;
    }
    *out = value;
    return value ? S_OK : S_FALSE;
}

// The implementation identity of a node object, found through a private interface id.
inline constexpr IID IID_NodeInternals = GuidFromText("{6C1A4F2E-93B0-4D7E-8E21-5B9E0C7D4A11}");

class NodeBase : public msxml_core::NodeProxy {
public:
    NodeBase(DocCore* core, xmlNodePtr node);
    NodeBase(DocCore* core, xmlNodePtr owner, xmlNsPtr declaration);
    ~NodeBase() override;

    void MoveToCore(DocCore* core) override;
    void DeclarationRemoved() override { declOwner_ = nullptr; }
    virtual IXMLDOMNode* Interface() = 0;

    DocCore* core() const { return core_; }
    virtual xmlNodePtr node() const { return node_; }
    // A namespace declaration shown as an attribute ("xmlns:p").
    xmlNsPtr declaration() const { return decl_; }
    xmlNodePtr declarationOwner() const { return declOwner_; }
    bool IsDeclaration() const { return decl_ != nullptr; }

    ULONG AddRefNode() { return refs_.fetch_add(1) + 1; }
    ULONG ReleaseNode();

protected:
    DocCore* core_;
    xmlNodePtr node_ = nullptr;
    xmlNsPtr decl_ = nullptr;
    xmlNodePtr declOwner_ = nullptr;
    std::atomic<ULONG> refs_{1};
};

NodeBase* Internals(IUnknown* object);
// The names of a node as nodeName, namespaceURI, prefix and baseName give them.
std::string NamePart(NodeBase* self, XmlNamePart part);

// The node object of a node (one per node while referenced); the document node gives
// the document object. A new reference.
IXMLDOMNode* Wrap(DocCore* core, xmlNodePtr node);
IXMLDOMNode* WrapDeclaration(DocCore* core, xmlNodePtr owner, xmlNsPtr ns);
IXMLDOMNode* WrapSelected(DocCore* core, const msxml_core::Selected& item);
template <class I> HRESULT WrapAs(DocCore* core, xmlNodePtr node, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!node) return S_FALSE;
    IXMLDOMNode* n = Wrap(core, node);
    HRESULT hr = n->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    n->Release();
    return hr;
}

// The document object of a core (the existing one, or a new one). A new reference.
IXMLDOMDocument2* DocumentOf(DocCore* core);
// Created by the document class: an object for an existing core.
IXMLDOMDocument2* NewDocumentObject(DocCore* core, bool freeThreaded);

// Node lists.
IXMLDOMNodeList* NewChildList(IXMLDOMNode* parent);
IXMLDOMNodeList* NewStaticList(std::vector<IXMLDOMNode*> nodes); // takes the references
IXMLDOMSelection* NewSelection(IXMLDOMNode* context, const std::string& expr, HRESULT* hr);
IXMLDOMNamedNodeMap* NewAttributeMap(IXMLDOMNode* element);
IXMLDOMParseError* NewParseError(const msxml_core::ParseError& error);

// Transformation shared by transformNode and transformNodeToObject (and the processor).
HRESULT TransformTo(NodeBase* input, IXMLDOMNode* stylesheet, BSTR* text, VARIANT* object);
// Replaces the tree of a document object by a new tree.
HRESULT ReplaceDocumentTree(IUnknown* documentObject, xmlDocPtr tree);

// Elements below a node with a tag name ("*" for all), in document order.
std::vector<IXMLDOMNode*> ElementsByTagName(DocCore* core, xmlNodePtr root,
                                            const std::string& name);

// The nodeTypeString of a DOMNodeType ("element", "processinginstruction", ...).
const char* NodeTypeName(int type);

// Qualified name of an element or attribute.
std::string QualifiedName(xmlNodePtr node);
// Whether the node's qualified name is qname, without building the name.
bool HasQualifiedName(xmlNodePtr node, std::string_view qname);

// Detaches a node from its tree (attribute from its element, declaration from its element).
void RemoveFromParent(NodeBase* node);

// Base64 for bin.base64 typed values.
std::string Base64Encode(const unsigned char* data, size_t size);
bool Base64Decode(std::string_view text, std::vector<unsigned char>* out);

// The schema collection behind a document's "schemas" (validation and validate()).
class SchemaSetRef;
bool ValidateTree(IUnknown* schemas, xmlDocPtr doc, msxml_core::ParseError* error);

} // namespace msxml_impl
