// Node objects: one object per referenced node, the typed node classes, and the
// operations of IXMLDOMNode.
#include "platform/msxml/nodeimpl.h"

#include <libxml/xpathInternals.h>

#include <climits>
#include <cstring>

using namespace msxml_core;

namespace msxml_impl {

// ----- helpers --------------------------------------------------------------------------

BSTR MakeBstr(std::string_view utf8) {
    // Decoded straight into the string: the xml of a large document is one BSTR.
    size_t length = Utf16Length(utf8);
    // SysAllocStringLen takes its length as a UINT; without this test the cast would cut a larger
    // length short and ToUtf16 would write past the allocation.
    if (length > UINT_MAX) return nullptr;
    // A null source leaves the characters unset but allocates room for them and the terminator, so
    // ToUtf16 can fill the string in place.
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (text) ToUtf16(utf8, text);
    return text;
}

// Uses the stored length instead of looking for a terminator, so embedded null characters survive.
// A null BSTR is an empty string.
std::string FromBstr(BSTR text) {
    if (!text) return {};
    return ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

// Sets the thread's COM error info to the description and returns hr unchanged, so that callers
// can write "return Fail(...)". If the error object cannot be made, the code is still returned,
// just without a new text.
HRESULT Fail(HRESULT hr, const std::string& description) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
        std::u16string text = ToUtf16(description);
        std::u16string source = u"msxml4.dll";
        create->SetDescription(text.data());
        create->SetSource(source.data());
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info)))) {
            // SetErrorInfo keeps a reference of its own, so both local references are released
            // here.
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return hr;
}

// Returns false and leaves *text as it was for an empty or null value and for one that has no
// string form. Callers that ignore the result therefore start from an empty string, as
// putNodeValue does.
bool VariantText(const VARIANT& value, std::string* text) {
    const VARIANT* v = &value;
    // Script engines pass variables as a reference to another variant; one such level is followed.
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    if (v->vt == VT_BSTR) {
        *text = FromBstr(v->bstrVal);
        return true;
    }
    if (v->vt == (VT_BSTR | VT_BYREF)) {
        *text = v->pbstrVal ? FromBstr(*v->pbstrVal) : "";
        return true;
    }
    if (v->vt == VT_EMPTY || v->vt == VT_NULL) return false;
    if (v->vt == VT_I4) { // the common number: decimal digits, as the conversion writes it
        *text = std::to_string(v->lVal);
        return true;
    }
    VARIANT converted;
    VariantInit(&converted);
    // The const_cast is needed for the signature; the source is not changed, because the result
    // goes to a variant of its own.
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(v), 0, VT_BSTR))) return false;
    *text = FromBstr(converted.bstrVal);
    VariantClear(&converted);
    return true;
}

// Returns the object pointer held by the variant without adding a reference, so it is good for as
// long as the variant is. Null means that the value is not an object or holds a null one.
IUnknown* VariantObject(const VARIANT& value) {
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    switch (v->vt) {
    case VT_UNKNOWN:
        return v->punkVal;
    case VT_DISPATCH:
        return v->pdispVal;
    case VT_UNKNOWN | VT_BYREF:
        return v->ppunkVal ? *v->ppunkVal : nullptr;
    case VT_DISPATCH | VT_BYREF:
        return v->ppdispVal ? *v->ppdispVal : nullptr;
    default:
        return nullptr;
    }
}

// The bytes of a VT_ARRAY | VT_UI1 value.
bool BytesOf(const VARIANT& value, std::string* bytes) {
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    // False means "not a byte array", so the caller can try another reading; a null array below is
    // a valid value of zero bytes.
    if (v->vt != (VT_ARRAY | VT_UI1) && v->vt != (VT_ARRAY | VT_UI1 | VT_BYREF)) return false;
    SAFEARRAY* array = v->vt & VT_BYREF ? *v->pparray : v->parray;
    bytes->clear();
    if (!array) return true;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(array, 1, &lo);
    SafeArrayGetUBound(array, 1, &hi);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // Bounds are inclusive: 0 and 2 give 2 - 0 + 1 = 3 bytes, and an empty array with 0 and -1
    // gives 0. The data pointer refers to the first element whatever the lower bound.
    bytes->assign(static_cast<const char*>(data), static_cast<size_t>(hi - lo + 1));
    SafeArrayUnaccessData(array);
    return true;
}

// Gets from an interface pointer to the node behind it. Objects of other implementations do not
// know the private id, so they give null, which callers report as an invalid argument. No
// reference is added: the result lives as long as the caller's hold on object.
NodeBase* Internals(IUnknown* object) {
    if (!object) return nullptr;
    void* p = nullptr;
    if (FAILED(object->QueryInterface(IID_NodeInternals, &p))) return nullptr;
    return static_cast<NodeBase*>(p);
}

// type is a DOMNodeType number, not a libxml2 one: a document type is 10 here but XML_DTD_NODE is
// 14, which would miss the table. Go through ops::nodeType first. Numbers outside 0 to 12 give an
// empty name.
const char* NodeTypeName(int type) {
    static const char* names[] = {"",
                                  "element",
                                  "attribute",
                                  "text",
                                  "cdatasection",
                                  "entityreference",
                                  "entity",
                                  "processinginstruction",
                                  "comment",
                                  "document",
                                  "documenttype",
                                  "documentfragment",
                                  "notation"};
    return type >= 0 && type <= 12 ? names[type] : "";
}

// A node in a default namespace has an xmlNs without a prefix, so its name stays bare; with prefix
// p and local name item the result is "p:item".
std::string QualifiedName(xmlNodePtr node) {
    std::string name = Cstr(node->name);
    if (node->ns && node->ns->prefix) return std::string(Cstr(node->ns->prefix)) + ":" + name;
    return name;
}

bool HasQualifiedName(xmlNodePtr node, std::string_view qname) {
    // Compared in place: attribute lookups run for every element of a large form.
    std::string_view local = Cstr(node->name);
    if (node->ns && node->ns->prefix) {
        std::string_view prefix = Cstr(node->ns->prefix);
        // The length test comes first and makes the later accesses fall inside qname: for "p:item"
        // it is 1 + 1 + 4 = 6, so the colon is looked for at index 1 and the local name starts at
        // 2.
        return qname.size() == prefix.size() + 1 + local.size() &&
               qname.compare(0, prefix.size(), prefix) == 0 && qname[prefix.size()] == ':' &&
               qname.substr(prefix.size() + 1) == local;
    }
    return qname == local;
}

// ----- node identity and lifetime -------------------------------------------------------

NodeBase::NodeBase(DocCore* core, xmlNodePtr node) : core_(core), node_(node) {
    core_->AddRef();
    // The link back from the libxml2 node is how Wrap finds this object again, which keeps it to
    // one object per node. A null node_ is the document's own object, found through
    // core->documentProxy instead.
    if (node_) node_->_private = this;
}

// A namespace declaration is an xmlNs, not an xmlNode, so node_ stays null and the back link sits
// in the xmlNs. The owner element is kept beside it, since an xmlNs does not point to its element.
NodeBase::NodeBase(DocCore* core, xmlNodePtr owner, xmlNsPtr declaration)
    : core_(core), decl_(declaration), declOwner_(owner) {
    core_->AddRef();
    decl_->_private = this;
}

NodeBase::~NodeBase() {
    core_->Release();
}

// Used when the node changes document. The new core is referenced before the old one is released,
// so passing the present core is harmless too. The object's count of references is unaffected.
void NodeBase::MoveToCore(DocCore* core) {
    core->AddRef();
    DocCore* old = core_;
    core_ = core;
    old->Release();
}

// Drops a reference and, at zero, unlinks the object from its node before deleting it. The extra
// reference on the core keeps the mutex alive until after the lock is gone, as the destructor
// gives up the object's own reference to that core.
ULONG NodeBase::ReleaseNode() {
    DocCore* core = core_;
    core->AddRef();
    ULONG left;
    {
        Lock lock(core->mutex);
        // Counted down under the lock that Wrap takes: otherwise Wrap could find _private and hand
        // out an object whose count had just reached zero.
        left = refs_.fetch_sub(1) - 1;
        if (left == 0) {
            if (decl_) {
                decl_->_private = nullptr;
            } else if (!node_) {
                // The test leaves documentProxy alone if it refers to some other object by now.
                if (core->documentProxy == static_cast<NodeProxy*>(this))
                    core->documentProxy = nullptr;
            } else {
                // The link is cleared before the core collects, since the node may not exist any
                // more afterwards.
                node_->_private = nullptr;
                core_->CollectOrphanOf(node_);
            }
        }
    }
    // Deleted outside the lock, because the destructor releases the core.
    if (left == 0) delete this;
    core->Release();
    return left;
}

// ----- typed node classes ---------------------------------------------------------------

namespace {

// Offsets and lengths of the data methods count UTF-16 units, as a BSTR does, while libxml2 stores
// UTF-8. A character outside the basic plane is four bytes there but two units here, so the data
// is converted before it is measured or cut.
std::u16string Data16(xmlNodePtr n) {
    return ToUtf16(Cstr(n->content));
}

// Meant for text, CDATA, comment and processing instruction nodes, whose content libxml2 stores as
// given. On an element the same call would read entity references in the text.
void SetContent(xmlNodePtr n, const std::string& text) {
    xmlNodeSetContent(n, X(text));
}

template <class I> class CharacterDataImpl : public NodeImpl<I> {
public:
    using NodeImpl<I>::NodeImpl;
    HRESULT get_data(BSTR* data) override {
        return this->Guard([&] { return Str(data, Cstr(this->node()->content)); });
    }
    HRESULT put_data(BSTR data) override {
        return this->Guard([&] {
            SetContent(this->node(), FromBstr(data));
            return S_OK;
        });
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        return this->Guard([&] {
            *length = static_cast<LONG>(Data16(this->node()).size());
            return S_OK;
        });
    }
    HRESULT substringData(LONG offset, LONG count, BSTR* data) override {
        return this->Guard([&] {
            std::u16string s = Data16(this->node());
            // An offset equal to the size is allowed and gives an empty string. A count that runs
            // past the end is cut: "hello" with offset 3 and count 10 gives "lo".
            if (offset < 0 || count < 0 || static_cast<size_t>(offset) > s.size())
                return Fail(E_INVALIDARG, "The offset is outside the data.");
            return Str(data, ToUtf8(s.substr(offset, count)));
        });
    }
    // The offset -1 stands for the end of the data, which Edit looks up under the lock.
    HRESULT appendData(BSTR data) override { return Edit(-1, 0, data); }
    HRESULT insertData(LONG offset, BSTR data) override { return Edit(offset, 0, data); }
    HRESULT deleteData(LONG offset, LONG count) override { return Edit(offset, count, nullptr); }
    HRESULT replaceData(LONG offset, LONG count, BSTR data) override {
        return Edit(offset, count, data);
    }

protected:
    static HRESULT Str(BSTR* out, std::string_view text) {
        if (!out) return E_POINTER;
        *out = MakeBstr(text);
        return S_OK;
    }
    bool Supports(REFIID riid) override { return riid == IXMLDOMCharacterData::iid; }
    // The edits of character data meet here as "replace count units at offset by data": inserting
    // is a count of 0, deleting is null data. The whole content is converted, changed and written
    // back under one lock.
    HRESULT Edit(LONG offset, LONG count, BSTR data) {
        return this->Guard([&] {
            std::u16string s = Data16(this->node());
            size_t at = offset < 0 ? s.size() : static_cast<size_t>(offset);
            if (at > s.size() || count < 0)
                return Fail(E_INVALIDARG, "The offset is outside the data.");
            std::u16string insert = data ? std::u16string(data, SysStringLen(data)) : u"";
            // The count is cut to what is left: replacing 10 units at offset 3 of "hello" by "p"
            // gives "help". Without the limit a huge count would still be passed on to the string.
            s.replace(at, std::min<size_t>(count, s.size() - at), insert);
            SetContent(this->node(), ToUtf8(s));
            return S_OK;
        });
    }
};

template <class I> class TextImpl : public CharacterDataImpl<I> {
public:
    using CharacterDataImpl<I>::CharacterDataImpl;
    HRESULT splitText(LONG offset, IXMLDOMText** rest) override {
        return this->Guard([&]() -> HRESULT {
            xmlNodePtr n = this->node();
            std::u16string s = Data16(n);
            if (offset < 0 || static_cast<size_t>(offset) > s.size())
                return Fail(E_INVALIDARG, "The offset is outside the data.");
            // The tail is copied before the node is shortened: "hello" split at 2 leaves "he" in
            // this node and puts "llo" into the new one. Splitting at the end gives an empty new
            // node.
            std::string tail = ToUtf8(s.substr(offset));
            SetContent(n, ToUtf8(s.substr(0, offset)));
            // The new node keeps the kind of the old one, so a split CDATA section becomes two.
            // xmlNewCDataBlock wants the length in UTF-8 bytes, hence tail.size() and not the
            // UTF-16 count.
            xmlNodePtr made = n->type == XML_CDATA_SECTION_NODE
                                  ? xmlNewCDataBlock(n->doc, X(tail), static_cast<int>(tail.size()))
                                  : xmlNewDocText(n->doc, X(tail));
            // In a tree the new node goes right behind this one; a null n->next appends it.
            // Without a parent no tree holds the new node, so it is recorded with the core as an
            // orphan.
            if (n->parent)
                InsertChild(this->core(), n->parent, made, n->next);
            else
                this->core()->AddOrphan(made);
            return WrapAs(this->core(), made, rest);
        });
    }

protected:
    bool Supports(REFIID riid) override {
        return riid == IXMLDOMCharacterData::iid || riid == IXMLDOMText::iid;
    }
};

class TextNode : public TextImpl<IXMLDOMText> {
public:
    using TextImpl::TextImpl;
};

class CDataNode : public TextImpl<IXMLDOMCDATASection> {
public:
    using TextImpl::TextImpl;
};

class CommentNode : public CharacterDataImpl<IXMLDOMComment> {
public:
    using CharacterDataImpl::CharacterDataImpl;
};

class PINode : public NodeImpl<IXMLDOMProcessingInstruction> {
public:
    using NodeImpl::NodeImpl;
    HRESULT get_target(BSTR* target) override {
        if (!target) return E_POINTER;
        return Guard([&] {
            *target = MakeBstr(Cstr(node()->name));
            return S_OK;
        });
    }
    HRESULT get_data(BSTR* data) override {
        if (!data) return E_POINTER;
        return Guard([&] {
            *data = MakeBstr(Cstr(node()->content));
            return S_OK;
        });
    }
    HRESULT put_data(BSTR data) override {
        return Guard([&] {
            SetContent(node(), FromBstr(data));
            return S_OK;
        });
    }
};

class FragmentNode : public NodeImpl<IXMLDOMDocumentFragment> {
public:
    using NodeImpl::NodeImpl;
};

// Stands for the kinds without a class of their own in Wrap, such as entity references and
// document types. They answer to the general node interface and to no more specific one.
class OtherNode : public NodeImpl<IXMLDOMNode> {
public:
    using NodeImpl::NodeImpl;
};

} // namespace

// Attribute and element classes live in elements.cpp.
IXMLDOMNode* NewElementObject(DocCore* core, xmlNodePtr node);
IXMLDOMNode* NewAttributeObject(DocCore* core, xmlNodePtr node);
IXMLDOMNode* NewDeclarationObject(DocCore* core, xmlNodePtr owner, xmlNsPtr ns);

// Returns the object of a node with a reference the caller must release: the existing one if the
// node is already wrapped, else a new one. Null in gives null out. Going through here is what
// makes pointer comparison of nodes work.
IXMLDOMNode* Wrap(DocCore* core, xmlNodePtr node) {
    if (!node) return nullptr;
    Lock lock(core->mutex);
    // Tested before _private, because the document's object is tracked by the core and not by the
    // xmlDoc.
    if (node->type == XML_DOCUMENT_NODE) return DocumentOf(core);
    if (node->_private) {
        // NodeBase is the only kind of proxy this layer keeps.
        auto* base = static_cast<NodeBase*>(static_cast<NodeProxy*>(node->_private));
        base->AddRefNode();
        return base->Interface();
    }
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return NewElementObject(core, node);
    case XML_ATTRIBUTE_NODE:
        return NewAttributeObject(core, node);
    case XML_TEXT_NODE:
        return (new TextNode(core, node))->Interface();
    case XML_CDATA_SECTION_NODE:
        return (new CDataNode(core, node))->Interface();
    case XML_COMMENT_NODE:
        return (new CommentNode(core, node))->Interface();
    case XML_PI_NODE:
        return (new PINode(core, node))->Interface();
    case XML_DOCUMENT_FRAG_NODE:
        return (new FragmentNode(core, node))->Interface();
    default:
        return (new OtherNode(core, node))->Interface();
    }
}

// The counterpart of Wrap for namespace declarations, with the same rule of one object and the
// same ownership of the result. The owner is needed just when a new object is made.
IXMLDOMNode* WrapDeclaration(DocCore* core, xmlNodePtr owner, xmlNsPtr ns) {
    Lock lock(core->mutex);
    if (ns->_private) {
        auto* base = static_cast<NodeBase*>(static_cast<NodeProxy*>(ns->_private));
        base->AddRefNode();
        return base->Interface();
    }
    return NewDeclarationObject(core, owner, ns);
}

IXMLDOMNode* WrapSelected(DocCore* core, const Selected& item) {
    // A selected item is a namespace declaration if ns is set, and then nsOwner names its element;
    // otherwise node holds the result.
    return item.ns ? WrapDeclaration(core, item.nsOwner, item.ns) : Wrap(core, item.node);
}

// Takes a node or a declaration out of its tree and does nothing if it is already out, so a
// selection may hold nodes that were removed meanwhile. The caller holds the lock of the node's
// core.
void RemoveFromParent(NodeBase* node) {
    DocCore* core = node->core();
    if (node->IsDeclaration()) {
        if (node->declarationOwner())
            RemoveDeclaration(core, node->declarationOwner(), node->declaration());
        return;
    }
    xmlNodePtr n = node->node();
    if (n->type == XML_DOCUMENT_NODE) return;
    if (n->parent || n->prev || n->next) DetachNode(core, n);
}

// ----- IXMLDOMNode operations -----------------------------------------------------------

// The names of a node as nodeName, namespaceURI, prefix and baseName give them.
std::string NamePart(NodeBase* self, XmlNamePart part) {
    // For xmlns:p="urn:a" the name is "xmlns:p", the prefix "xmlns" and the base name "p"; for a
    // default declaration they are "xmlns", empty and "xmlns".
    if (self->IsDeclaration()) {
        xmlNsPtr ns = self->declaration();
        switch (part) {
        case XmlNamePart::Name:
            return ns->prefix ? std::string("xmlns:") + Cstr(ns->prefix) : "xmlns";
        case XmlNamePart::NamespaceUri:
            return "http://www.w3.org/2000/xmlns/";
        case XmlNamePart::Prefix:
            return ns->prefix ? "xmlns" : "";
        case XmlNamePart::BaseName:
            return ns->prefix ? Cstr(ns->prefix) : "xmlns";
        }
    }
    xmlNodePtr n = self->node();
    // The ns field may be read on elements and attributes. Other libxml2 structures, such as the
    // document or an entity, share just the first fields with xmlNode and hold something else at
    // that place.
    const bool named = n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE;
    switch (part) {
    case XmlNamePart::Name:
        switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            return QualifiedName(n);
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        case XML_DOCUMENT_FRAG_NODE:
            return "#document-fragment";
        // For the remaining kinds the libxml2 name is the DOM name too: the target of a processing
        // instruction, the name of an entity reference or of a document type.
        default:
            return Cstr(n->name);
        }
    case XmlNamePart::NamespaceUri:
        return named && n->ns ? Cstr(n->ns->href) : "";
    case XmlNamePart::Prefix:
        return named && n->ns ? Cstr(n->ns->prefix) : "";
    case XmlNamePart::BaseName:
        return named || n->type == XML_PI_NODE || n->type == XML_ENTITY_REF_NODE ? Cstr(n->name)
                                                                                : "";
    }
    return "";
}

namespace ops {

namespace {

HRESULT Text(BSTR* out, std::string_view text) {
    if (!out) return E_POINTER;
    *out = MakeBstr(text);
    return S_OK;
}

constexpr const char* kXmlnsUri = "http://www.w3.org/2000/xmlns/";
constexpr const char* kDatatypesUri = "urn:schemas-microsoft-com:datatypes";

// Compares the namespace URI and the local name, so the attribute is found under whatever prefix
// the document binds. The type test must come first, as properties exists on elements alone.
xmlAttrPtr DataTypeAttribute(xmlNodePtr element) {
    if (element->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (a->ns && xmlStrEqual(a->ns->href, BAD_CAST kDatatypesUri) &&
            xmlStrEqual(a->name, BAD_CAST "dt"))
            return a;
    }
    return nullptr;
}

std::string DataTypeOf(xmlNodePtr element) {
    xmlAttrPtr a = DataTypeAttribute(element);
    // An xmlAttr begins with the same fields as an xmlNode, which allows the cast. No attribute
    // gives an empty string, which callers take as "no data type".
    return a ? NodeText(reinterpret_cast<xmlNodePtr>(a), true) : "";
}

// The kinds whose nodeValue is a string; elements, documents and fragments have a null value
// instead, though they do have text.
bool HasValue(xmlElementType t) {
    return t == XML_TEXT_NODE || t == XML_CDATA_SECTION_NODE || t == XML_COMMENT_NODE ||
           t == XML_PI_NODE || t == XML_ATTRIBUTE_NODE;
}

// Null for a declaration that is on no element, so callers test the result before they search from
// it.
xmlNodePtr ContextOf(NodeBase* self) {
    return self->IsDeclaration() ? self->declarationOwner() : self->node();
}

} // namespace

HRESULT nodeName(NodeBase* self, BSTR* name) {
    return Text(name, NamePart(self, XmlNamePart::Name));
}

// Mapped case by case, since the libxml2 numbers and the DOM numbers differ for some kinds:
// XML_DTD_NODE is 14 against 10, XML_ENTITY_DECL 17 against 6. A declaration presents itself as an
// attribute.
DOMNodeType nodeType(NodeBase* self) {
    if (self->IsDeclaration()) return NODE_ATTRIBUTE;
    switch (self->node()->type) {
    case XML_ELEMENT_NODE:
        return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
        return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
        return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
        return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
        return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_DECL:
        return NODE_ENTITY;
    case XML_PI_NODE:
        return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
        return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
        return NODE_DOCUMENT;
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE:
        return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE:
        return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE:
        return NODE_NOTATION;
    default:
        return NODE_INVALID;
    }
}

HRESULT nodeValue(NodeBase* self, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (self->IsDeclaration()) {
        value->vt = VT_BSTR;
        value->bstrVal = MakeBstr(Cstr(self->declaration()->href));
        return S_OK;
    }
    xmlNodePtr n = self->node();
    if (!HasValue(n->type)) {
        value->vt = VT_NULL;
        return S_FALSE;
    }
    value->vt = VT_BSTR;
    // White space is kept whatever the document's setting, unlike in text(), which follows
    // preserveWhiteSpace.
    value->bstrVal = MakeBstr(NodeText(n, true));
    return S_OK;
}

HRESULT putNodeValue(NodeBase* self, const VARIANT& value) {
    std::string text;
    // The result is ignored on purpose of the DOM rule that null clears: a null or empty variant
    // leaves text empty, and that becomes the value.
    VariantText(value, &text);
    // Tested here because putText accepts elements and would replace their content, whereas an
    // element has no node value to set.
    if (!self->IsDeclaration() && !HasValue(self->node()->type))
        return Fail(E_FAIL, "This operation cannot be performed on a node of this type.");
    BSTR b = MakeBstr(text);
    HRESULT hr = putText(self, b);
    SysFreeString(b);
    return hr;
}

HRESULT parentNode(NodeBase* self, IXMLDOMNode** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (self->IsDeclaration()) return S_FALSE;
    xmlNodePtr n = self->node();
    // libxml2 links an attribute to its element through parent, but in the DOM an attribute has
    // none. For the top element the parent is the xmlDoc, which Wrap turns into the document
    // object.
    if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE || !n->parent) return S_FALSE;
    *parent = Wrap(self->core(), n->parent);
    return S_OK;
}

HRESULT firstChild(NodeBase* self, IXMLDOMNode** child, bool last) {
    if (!child) return E_POINTER;
    *child = nullptr;
    if (self->IsDeclaration()) return S_FALSE;
    xmlNodePtr n = self->node();
    // The children link of an entity reference leads to the entity's declaration, so following it
    // would leave this tree.
    if (n->type == XML_ENTITY_REF_NODE) return S_FALSE;
    xmlNodePtr c = last ? n->last : n->children;
    if (!c) return S_FALSE;
    *child = Wrap(self->core(), c);
    return S_OK;
}

HRESULT sibling(NodeBase* self, IXMLDOMNode** sibling, bool next) {
    if (!sibling) return E_POINTER;
    *sibling = nullptr;
    if (self->IsDeclaration()) return S_FALSE;
    xmlNodePtr n = self->node();
    // The attributes of an element are chained through next and prev in libxml2; the DOM does not
    // count them as siblings.
    if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE) return S_FALSE;
    xmlNodePtr s = next ? n->next : n->prev;
    if (!s) return S_FALSE;
    *sibling = Wrap(self->core(), s);
    return S_OK;
}

HRESULT attributes(NodeBase* self, IXMLDOMNamedNodeMap** map) {
    if (!map) return E_POINTER;
    *map = nullptr;
    // An element without attributes still gets a map; null with S_FALSE is for nodes that cannot
    // have attributes.
    if (self->IsDeclaration() || self->node()->type != XML_ELEMENT_NODE) return S_FALSE;
    *map = NewAttributeMap(self->Interface());
    return S_OK;
}

// Moves the children of a fragment of another document, in order, before ref: each is
// adopted on its own (libxml2 cannot adopt a fragment node), and the fragment stays with
// its document, empty.
static void InsertForeignFragment(DocCore* pc, DocCore* cc, xmlNodePtr parent,
                                  xmlNodePtr fragment, xmlNodePtr ref) {
    // The loop ends because InsertChild takes the first child out of the fragment in every round.
    // Inserting before the same ref keeps the order: a then b before r gives a, r and then a, b,
    // r.
    while (xmlNodePtr c = fragment->children) {
        AdoptIntoCore(pc, cc, c);
        InsertChild(pc, parent, c, ref);
    }
}

// Inserts newChild before ref (null: appends); with `leaving`, a child of self that the
// same edit removes afterwards, under the same lock (replaceChild).
static HRESULT InsertOrReplace(NodeBase* self, IXMLDOMNode* newChild, NodeBase* refNode,
                               NodeBase* leaving) {
    NodeBase* child = Internals(newChild);
    if (!child)
        return Fail(E_INVALIDARG, "The node to insert is not a node of this document model.");
    // A declaration has no xmlNode, so neither end of an insertion can be one; this also makes
    // both node() calls below usable.
    if (child->IsDeclaration() || self->IsDeclaration())
        return Fail(E_FAIL, "This operation cannot be performed with a node of type ATTRIBUTE.");
    DocCore* pc = self->core();
    DocCore* cc = child->core();
    // Adopting a node releases its reference to the old core, which might be the last one while
    // that core's mutex is still locked. These references hold both cores until the lock has
    // ended.
    pc->AddRef();
    cc->AddRef();
    HRESULT hr = S_OK;
    {
        DualLock lock(pc, cc);
        xmlNodePtr p = self->node();
        xmlNodePtr c = child->node();
        xmlNodePtr r = refNode ? refNode->node() : nullptr;
        xmlNodePtr gone = leaving ? leaving->node() : nullptr;
        // The declaration test comes first because r is not usable in that case. The cores are
        // compared before the parents, so the nodes of another document are not read further.
        if (refNode && (refNode->IsDeclaration() || refNode->core() != pc || r->parent != p)) {
            hr = Fail(E_INVALIDARG, "The reference node is not a child of this node.");
        } else if (leaving && (leaving->core() != pc || gone->parent != p)) {
            hr = Fail(E_INVALIDARG, "The node to replace is not a child of this node.");
        } else {
            // gone is handed to the check so that it can allow for a child that leaves in the same
            // edit, such as a document element replaced by another one. A reason in words means
            // refusal, and nothing has been changed by then.
            std::string why = CheckInsert(p, c, gone);
            if (!why.empty()) {
                hr = Fail(E_FAIL, why);
            } else if (c != r) {
                // A node inserted before itself is already in place. Unlinking it first would take
                // away the very position it is to go to.
                if (cc != pc && c->type == XML_DOCUMENT_FRAG_NODE) {
                    InsertForeignFragment(pc, cc, p, c, r);
                } else {
                    // The node is brought into the target document before it is linked, as a
                    // libxml2 tree expects its nodes to belong to one document.
                    if (cc != pc) AdoptIntoCore(pc, cc, c);
                    InsertChild(pc, p, c, r);
                }
            }
            // Removed last because the leaving child also marks the position: replacing b by x in
            // a, b, c goes over a, x, b, c to a, x, c. After a failure it stays where it was.
            if (SUCCEEDED(hr) && gone) DetachNode(pc, gone);
        }
    }
    pc->Release();
    cc->Release();
    return hr;
}

HRESULT insertBefore(NodeBase* self, IXMLDOMNode* newChild, IXMLDOMNode* ref,
                     IXMLDOMNode** inserted) {
    if (inserted) *inserted = nullptr;
    NodeBase* refNode = ref ? Internals(ref) : nullptr;
    // A null ref means append, so a ref that is not one of our nodes must be refused here;
    // otherwise it would look like null and append as well.
    if (ref && !refNode)
        return Fail(E_INVALIDARG, "The reference node is not a node of this document model.");
    HRESULT hr = InsertOrReplace(self, newChild, refNode, nullptr);
    if (SUCCEEDED(hr) && inserted) {
        // The caller gets back the pointer it passed. For a fragment that is the fragment itself,
        // empty after its children have moved.
        newChild->AddRef();
        *inserted = newChild;
    }
    return hr;
}

HRESULT replaceChild(NodeBase* self, IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                     IXMLDOMNode** replaced) {
    if (replaced) *replaced = nullptr;
    NodeBase* old = Internals(oldChild);
    if (!old || old->IsDeclaration())
        return Fail(E_INVALIDARG, "The node to replace is not a child of this node.");
    // Two different interface pointers can name one node, so the internals are compared as well.
    // Replacing a child by itself changes nothing, but it must still be a child of this node,
    // which the other branch checks.
    if (newChild != oldChild && Internals(newChild) != old) {
        // old is both the reference and the node that leaves, so the new child takes exactly its
        // place under one lock.
        HRESULT hr = InsertOrReplace(self, newChild, old, old);
        if (FAILED(hr)) return hr;
    } else {
        Lock lock(self->core()->mutex);
        if (old->core() != self->core() || old->node()->parent != self->node())
            return Fail(E_INVALIDARG, "The node to replace is not a child of this node.");
    }
    if (replaced) {
        oldChild->AddRef();
        *replaced = oldChild;
    }
    return S_OK;
}

HRESULT removeChild(NodeBase* self, IXMLDOMNode* child, IXMLDOMNode** removed) {
    if (removed) *removed = nullptr;
    NodeBase* c = Internals(child);
    if (!c) return Fail(E_INVALIDARG, "The node to remove is not a node of this document model.");
    Lock lock(self->core()->mutex);
    // The core is compared first, so that the links of a node in another document, whose lock is
    // not held, are not read. The attribute test is needed because an attribute's parent is its
    // element too, though it is not a child.
    if (c->core() != self->core() || c->IsDeclaration() || c->node()->parent != self->node() ||
        c->node()->type == XML_ATTRIBUTE_NODE)
        return Fail(E_INVALIDARG, "The node to remove is not a child of this node.");
    DetachNode(self->core(), c->node());
    if (removed) {
        child->AddRef();
        *removed = child;
    }
    return S_OK;
}

HRESULT hasChildNodes(NodeBase* self, VARIANT_BOOL* has) {
    if (!has) return E_POINTER;
    bool any = !self->IsDeclaration() && self->node()->children &&
               self->node()->type != XML_ENTITY_REF_NODE;
    *has = any ? VARIANT_TRUE : VARIANT_FALSE;
    // S_FALSE goes with VARIANT_FALSE, so callers that look at the HRESULT get the same answer as
    // those that look at the value.
    return any ? S_OK : S_FALSE;
}

HRESULT ownerDocument(NodeBase* self, IXMLDOMDocument** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    // The document itself has no owner document.
    if (!self->IsDeclaration() && self->node()->type == XML_DOCUMENT_NODE) return S_FALSE;
    *document = DocumentOf(self->core());
    return S_OK;
}

HRESULT CloneDocument(NodeBase* self, bool deep, IXMLDOMNode** clone);

HRESULT cloneNode(NodeBase* self, bool deep, IXMLDOMNode** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    if (self->IsDeclaration()) {
        xmlNsPtr ns = self->declaration();
        std::string name = ns->prefix ? std::string("xmlns:") + Cstr(ns->prefix) : "xmlns";
        // The copy of a declaration belongs to no element, so it is made as a plain attribute
        // named like the declaration, for example "xmlns:p", with the URI as its value. It is
        // recorded as an orphan because no tree holds it.
        xmlAttrPtr a = xmlNewDocProp(self->core()->doc, X(name), ns->href);
        self->core()->AddOrphan(reinterpret_cast<xmlNodePtr>(a));
        *clone = Wrap(self->core(), reinterpret_cast<xmlNodePtr>(a));
        return S_OK;
    }
    if (self->node()->type == XML_DOCUMENT_NODE) return CloneDocument(self, deep, clone);
    xmlNodePtr copy = CopyNode(self->core(), self->node(), deep);
    if (!copy) return Fail(E_OUTOFMEMORY, "The node could not be copied.");
    *clone = Wrap(self->core(), copy);
    return S_OK;
}

HRESULT nodeTypeString(NodeBase* self, BSTR* text) {
    return Text(text, NodeTypeName(nodeType(self)));
}

HRESULT text(NodeBase* self, BSTR* out) {
    if (self->IsDeclaration()) return Text(out, Cstr(self->declaration()->href));
    // The document's preserveWhiteSpace setting decides how white space in the text is treated;
    // the methods that need the exact content pass true instead.
    return Text(out, NodeText(self->node(), self->core()->settings.preserveWhiteSpace));
}

void SetAttributeValue(DocCore* core, xmlNodePtr attr, const std::string& value);

// The common end of setting a text, a node value or a typed value; the node's kind decides what is
// replaced. The caller holds the core's lock.
HRESULT putText(NodeBase* self, BSTR text) {
    std::string value = FromBstr(text);
    DocCore* core = self->core();
    if (self->IsDeclaration()) {
        if (!self->declarationOwner())
            return Fail(E_FAIL, "The namespace declaration is not on an element.");
        std::string prefix = Cstr(self->declaration()->prefix);
        // Changing a declaration binds its prefix to another namespace, which is refused if the
        // prefix is in use. The error then names the prefix, and the caller sees E_FAIL.
        if (!SetDeclaration(core, self->declarationOwner(), prefix, value))
            return Fail(E_FAIL, "The namespace prefix '" + prefix +
                                    "' is in use and cannot be bound to another namespace.");
        return S_OK;
    }
    xmlNodePtr n = self->node();
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
        SetElementText(core, n, value);
        return S_OK;
    case XML_ATTRIBUTE_NODE:
        SetAttributeValue(core, n, value);
        return S_OK;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // These kinds hold raw text, so markup characters go in unescaped: "a<b" is stored as
        // those three characters.
        xmlNodeSetContent(n, X(value));
        return S_OK;
    default:
        return Fail(E_FAIL, "The text of a node of this type cannot be set.");
    }
}

// Decodes the content of a bin.base64 element into a new byte array; the caller frees it with
// VariantClear. Other elements give their text as a string, although their nodeValue is null, and
// kinds without text content here give VT_NULL with S_FALSE.
HRESULT typedValue(NodeBase* self, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (!self->IsDeclaration() && DataTypeOf(self->node()) == "bin.base64") {
        std::vector<unsigned char> bytes;
        if (!Base64Decode(NodeText(self->node(), true), &bytes))
            return Fail(E_FAIL, "The value is not valid bin.base64 data.");
        // Empty content is valid and gives an array of zero elements, not a null one. The copy
        // below is skipped then, as the vector may have no buffer to point to.
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
        if (!array) return Fail(E_OUTOFMEMORY, "Not enough memory for the value.");
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
        value->vt = VT_ARRAY | VT_UI1;
        value->parray = array;
        return S_OK;
    }
    if (!self->IsDeclaration() && !HasValue(self->node()->type) &&
        self->node()->type != XML_ELEMENT_NODE) {
        value->vt = VT_NULL;
        return S_FALSE;
    }
    BSTR b = nullptr;
    HRESULT hr = text(self, &b);
    value->vt = VT_BSTR;
    value->bstrVal = b;
    return hr;
}

HRESULT putTypedValue(NodeBase* self, const VARIANT& value) {
    if (!self->IsDeclaration() && DataTypeOf(self->node()) == "bin.base64") {
        const VARIANT* v = &value;
        if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
        // Just byte arrays are encoded. A string assigned to a bin.base64 element falls through to
        // putText and is stored as given, so text that is already encoded is not encoded twice.
        SAFEARRAY* array = v->vt == (VT_ARRAY | VT_UI1)              ? v->parray
                           : v->vt == (VT_ARRAY | VT_UI1 | VT_BYREF) ? *v->pparray
                                                                     : nullptr;
        if (array) {
            LONG lo = 0, hi = -1;
            SafeArrayGetLBound(array, 1, &lo);
            SafeArrayGetUBound(array, 1, &hi);
            void* data = nullptr;
            SafeArrayAccessData(array, &data);
            std::string text = Base64Encode(static_cast<const unsigned char*>(data),
                                            static_cast<size_t>(hi - lo + 1));
            SafeArrayUnaccessData(array);
            // DataTypeOf gives a type for elements alone, so the node is known to be an element
            // here.
            SetElementText(self->core(), self->node(), text);
            return S_OK;
        }
    }
    std::string text;
    VariantText(value, &text);
    BSTR b = MakeBstr(text);
    HRESULT hr = putText(self, b);
    SysFreeString(b);
    return hr;
}

HRESULT dataType(NodeBase* self, VARIANT* type) {
    if (!type) return E_POINTER;
    VariantInit(type);
    std::string dt = self->IsDeclaration() ? "" : DataTypeOf(self->node());
    // No type is VT_NULL with S_FALSE, not an empty string.
    if (dt.empty()) {
        type->vt = VT_NULL;
        return S_FALSE;
    }
    type->vt = VT_BSTR;
    type->bstrVal = MakeBstr(dt);
    return S_OK;
}

HRESULT putDataType(NodeBase* self, BSTR type) {
    if (self->IsDeclaration() || self->node()->type != XML_ELEMENT_NODE)
        return Fail(E_FAIL, "A data type can be set on elements only.");
    std::string dt = FromBstr(type);
    xmlNodePtr element = self->node();
    // Makes sure that the dt prefix stands for the datatypes namespace at this element before an
    // attribute can use it. Null means that the prefix already has another meaning here.
    xmlNsPtr ns = EnsureNamespace(self->core(), element, "dt", kDatatypesUri);
    if (!ns) return Fail(E_FAIL, "The prefix dt is bound to another namespace on this element.");
    // An attribute that exists, under whatever prefix, is changed in place; adding a second one
    // with the same namespace and local name would make the element ill-formed.
    if (xmlAttrPtr a = DataTypeAttribute(element))
        SetAttributeValue(self->core(), reinterpret_cast<xmlNodePtr>(a), dt);
    else
        xmlNewNsProp(element, ns, BAD_CAST "dt", X(dt));
    return S_OK;
}

HRESULT xml(NodeBase* self, BSTR* out) {
    if (self->IsDeclaration()) {
        xmlNsPtr ns = self->declaration();
        std::string name = ns->prefix ? std::string("xmlns:") + Cstr(ns->prefix) : "xmlns";
        // A declaration is written the way it stands in a tag, such as xmlns:p="urn:a", with the
        // URI escaped for use between quotes.
        return Text(out, name + "=\"" + EscapeText(Cstr(ns->href), true) + "\"");
    }
    HRESULT hr = S_OK;
    // The text is turned into the BSTR inside the callback, without a copy in between. This relies
    // on the callback getting the whole text in one call, as a second call would replace *out.
    SerializeNode(self->node(), [&](std::string_view text) { hr = Text(out, text); });
    return hr;
}

HRESULT selectNodes(NodeBase* self, BSTR expression, IXMLDOMNodeList** nodes) {
    if (!nodes) return E_POINTER;
    HRESULT hr = S_OK;
    *nodes = NewSelection(self->Interface(), FromBstr(expression), &hr);
    return hr;
}

HRESULT selectSingleNode(NodeBase* self, BSTR expression, IXMLDOMNode** node) {
    if (!node) return E_POINTER;
    *node = nullptr;
    std::vector<Selected> found;
    std::string error;
    if (!ContextOf(self)) return Fail(E_FAIL, "The namespace declaration is not on an element.");
    // The expression is evaluated in full, then just the first result is wrapped, so no objects
    // are made for the others. Nothing found is S_FALSE with a null node, not an error.
    if (!SelectNodes(self->core(), ContextOf(self), FromBstr(expression), &found, &error))
        return Fail(E_FAIL, error);
    if (found.empty()) return S_FALSE;
    *node = WrapSelected(self->core(), found.front());
    return S_OK;
}

HRESULT namespaceURI(NodeBase* self, BSTR* uri) {
    return Text(uri, NamePart(self, XmlNamePart::NamespaceUri));
}

HRESULT prefix(NodeBase* self, BSTR* out) {
    return Text(out, NamePart(self, XmlNamePart::Prefix));
}

HRESULT baseName(NodeBase* self, BSTR* name) {
    return Text(name, NamePart(self, XmlNamePart::BaseName));
}

} // namespace ops

// Collects the elements below root, not root itself, in document order. The name is compared as
// written, prefix included, and "*" matches every element. The returned references belong to the
// caller, which suits NewStaticList.
std::vector<IXMLDOMNode*> ElementsByTagName(DocCore* core, xmlNodePtr root,
                                            const std::string& name) {
    std::vector<IXMLDOMNode*> out;
    // An explicit stack instead of recursion, so that deep nesting does not use up the call stack.
    std::vector<xmlNodePtr> stack;
    // Pushed last to first, so the first child is popped first. With a (holding b) and c, the
    // stack is c, a; a comes off and b goes on, then b and c follow: a, b, c.
    for (xmlNodePtr c = root->last; c; c = c->prev)
        stack.push_back(c);
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        // Skipping other kinds also keeps the walk from entering an entity reference, whose
        // children link leads out of the tree.
        if (n->type != XML_ELEMENT_NODE) continue;
        if (name == "*" || QualifiedName(n) == name) out.push_back(Wrap(core, n));
        for (xmlNodePtr c = n->last; c; c = c->prev)
            stack.push_back(c);
    }
    return out;
}

// ----- base64 ---------------------------------------------------------------------------

std::string Base64Encode(const unsigned char* data, size_t size) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes gives four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Packs up to three bytes into 24 bits and cuts them into four numbers of 6 bits. "Hi" is
        // 0x48 0x69, so v is 0x486900 and the numbers are 18, 6 and 36: "SGk" and one "=" for the
        // missing byte.
        uint32_t v = data[i] << 16;
        if (i + 1 < size) v |= data[i + 1] << 8;
        if (i + 2 < size) v |= data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < size ? table[(v >> 6) & 63] : '=';
        out += i + 2 < size ? table[v & 63] : '=';
    }
    return out;
}

// Returns false on a character outside the alphabet; *out may then hold the bytes decoded before
// it, so callers must look at the result first. White space is skipped, as the text may be broken
// into lines.
bool Base64Decode(std::string_view text, std::vector<unsigned char>* out) {
    out->clear();
    uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (IsXmlSpace(c))
            continue;
        else
            return false;
        // Once a "=" was seen, just more "=" and white space may follow.
        if (padding) return false;
        // Collects 6 bits per character and gives out a byte once 8 are there. For "SGk=": 18 and
        // 6 make 12 bits, giving 72 with 4 left; 36 makes 10, giving 105 with 2 left. Old high
        // bits run out of the unsigned buffer without harm, as the mask keeps just the wanted
        // byte.
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    // Bits left over that do not fill a byte are dropped, and the padding is not counted, so "SGk"
    // decodes like "SGk=".
    return true;
}

} // namespace msxml_impl
