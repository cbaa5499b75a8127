// The DOM document (rental and free-threaded): loading, saving, node creation,
// properties, schemas and validation, and the transformations of nodes.
#include "platform/msxml/nodeimpl.h"
#include "platform/msxml/xsltcore.h"
#include "platform/com/stream.h"
#include "platform/win32/replacefile.h"

#include <libxml/valid.h>

#include <cstdio>
#include <fstream>
#include <memory>

using namespace msxml_core;

namespace msxml_impl {

HRESULT SetAttributeByName(DocCore* core, xmlNodePtr element, const std::string& name,
                           const std::string& value);

namespace {

// VARIANT_TRUE is -1 and not 1, so a C++ bool has to be mapped and cannot simply be assigned.
HRESULT Flag(VARIANT_BOOL* out, bool value) {
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Splits at the first colon: "fo:block" returns "fo" and leaves "block" in local, while "block"
// returns an empty prefix and leaves the whole name in local.
std::string SplitPrefix(const std::string& qname, std::string* local) {
    size_t colon = qname.find(':');
    if (colon == std::string::npos) {
        *local = qname;
        return {};
    }
    *local = qname.substr(colon + 1);
    return qname.substr(0, colon);
}

// Accepts a node type as a name or as a number. A string is first compared with the names of types
// 1 to 12, and one that matches none is read as a number, so the string "1" works like the integer
// 1. The result 0 means the type was not understood, and createNode refuses it in its default
// branch.
int NodeTypeOf(const VARIANT& type) {
    std::string text;
    if (type.vt == VT_BSTR) {
        text = FromBstr(type.bstrVal);
        for (int i = 1; i <= 12; ++i) {
            if (text == NodeTypeName(i)) return i;
        }
    }
    if (!VariantText(type, &text)) return 0;
    // std::stoi throws both for text without leading digits and for a number too large for an int;
    // either becomes 0.
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

// The COM object of a whole document. Tree, URL and settings live in the DocCore, which the node
// objects share; this object adds the last parse error, the schema collection and a few stored
// properties. Loads go through TakeParsed or Failed, which replace the tree and set the URL and
// parse error along with it.
class DocumentObject : public NodeImpl<IXMLDOMDocument2> {
public:
    // The document answers for the interface IXMLDOMDocument2 extends as well.
    bool Supports(REFIID riid) override { return riid == IXMLDOMDocument::iid; }

    // The null node passed to the base is deliberate, since node() below is overridden.
    // Registering as documentProxy lets DocumentOf return this same object instead of making a
    // second one.
    DocumentObject(DocCore* core, bool freeThreaded)
        : NodeImpl(core, nullptr), freeThreaded_(freeThreaded) {
        core->documentProxy = this;
    }
    ~DocumentObject() override {
        if (schemas_) schemas_->Release();
    }

    // Read from the core on each call because a load replaces the tree, so a remembered pointer
    // would dangle. The cast works because xmlDoc starts with the same fields as xmlNode.
    xmlNodePtr node() const override { return reinterpret_cast<xmlNodePtr>(core_->doc); }

    HRESULT get_doctype(IXMLDOMDocumentType** doctype) override {
        if (!doctype) return E_POINTER;
        *doctype = nullptr;
        return S_FALSE;
    }
    HRESULT get_implementation(IXMLDOMImplementation** implementation) override {
        if (implementation) *implementation = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_documentElement(IXMLDOMElement** element) override {
        return Guard([&] { return WrapAs(core_, xmlDocGetRootElement(core_->doc), element); });
    }
    // Replaces the root element if there is one and appends otherwise. old starts as null, which
    // is how a document without a root reaches the append branch.
    HRESULT putref_documentElement(IXMLDOMElement* element) override {
        if (!element) return Fail(E_INVALIDARG, "The document element cannot be null.");
        IXMLDOMElement* old = nullptr;
        get_documentElement(&old);
        HRESULT hr;
        if (old) {
            IXMLDOMNode* replaced = nullptr;
            hr = replaceChild(element, old, &replaced);
            // Two references are dropped here: the one replaceChild returns for the removed node
            // and the one get_documentElement gave for old.
            if (replaced) replaced->Release();
            old->Release();
        } else {
            hr = appendChild(element, nullptr);
        }
        return hr;
    }
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override {
        return Guard([&]() -> HRESULT {
            std::string name = FromBstr(tagName);
            // xmlValidateQName returns 0 for a valid name, and its second argument of 0 forbids
            // surrounding blanks. "fo:block" passes and "1a" does not. A prefix stays part of the
            // node name here, with no namespace bound; createNode is the way to bind one.
            if (name.empty() || xmlValidateQName(X(name), 0) != 0)
                return Fail(E_FAIL, "'" + name + "' is not a valid element name.");
            return Orphan(xmlNewDocNode(core_->doc, nullptr, X(name), nullptr), element);
        });
    }
    HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) override {
        return Guard([&] { return Orphan(xmlNewDocFragment(core_->doc), fragment); });
    }
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override {
        return Guard([&] { return Orphan(xmlNewDocText(core_->doc, X(FromBstr(data))), text); });
    }
    HRESULT createComment(BSTR data, IXMLDOMComment** comment) override {
        return Guard(
            [&] { return Orphan(xmlNewDocComment(core_->doc, X(FromBstr(data))), comment); });
    }
    HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override {
        return Guard([&] {
            std::string text = FromBstr(data);
            // The length is counted in bytes of the converted text, not in characters of the BSTR.
            return Orphan(xmlNewCDataBlock(core_->doc, X(text), static_cast<int>(text.size())),
                          cdata);
        });
    }
    HRESULT createProcessingInstruction(BSTR target, BSTR data,
                                        IXMLDOMProcessingInstruction** pi) override {
        return Guard([&]() -> HRESULT {
            std::string name = FromBstr(target);
            // A processing instruction target may not contain a colon, hence the NCName test:
            // "xml-stylesheet" passes, "a:b" is refused.
            if (name.empty() || xmlValidateNCName(X(name), 0) != 0)
                return Fail(E_FAIL, "'" + name + "' is not a valid processing instruction target.");
            return Orphan(xmlNewDocPI(core_->doc, X(name), X(FromBstr(data))), pi);
        });
    }
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override {
        return Guard([&]() -> HRESULT {
            std::string qname = FromBstr(name);
            if (qname.empty() || xmlValidateQName(X(qname), 0) != 0)
                return Fail(E_FAIL, "'" + qname + "' is not a valid attribute name.");
            xmlAttrPtr a = xmlNewDocProp(core_->doc, X(qname), BAD_CAST "");
            return Orphan(reinterpret_cast<xmlNodePtr>(a), attribute);
        });
    }
    HRESULT createEntityReference(BSTR name, IXMLDOMEntityReference** reference) override {
        if (reference) *reference = nullptr;
        (void)name;
        return Fail(E_NOTIMPL, "Entity references are expanded by the parser and are not created.");
    }
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) override {
        if (!elements) return E_POINTER;
        return Guard([&] {
            *elements = NewStaticList(ElementsByTagName(core_, node(), FromBstr(tagName)));
            return S_OK;
        });
    }
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** out) override {
        return Guard([&]() -> HRESULT {
            std::string qname = FromBstr(name), uri = FromBstr(namespaceURI), local;
            std::string prefix = SplitPrefix(qname, &local);
            int kind = NodeTypeOf(type);
            xmlDocPtr doc = core_->doc;
            switch (kind) {
            case NODE_ELEMENT: {
                if (qname.empty() || xmlValidateQName(X(qname), 0) != 0)
                    return Fail(E_FAIL, "'" + qname + "' is not a valid element name.");
                // Without a URI the whole qualified name becomes the node name. With one,
                // "fo:block" is split: the node is named "block" and "fo" goes into the namespace
                // declaration.
                xmlNodePtr e = xmlNewDocNode(doc, nullptr, X(uri.empty() ? qname : local), nullptr);
                if (!uri.empty()) {
                    // xmlNewNs only declares the namespace on the element; xmlSetNs is what puts
                    // the element into it. A null prefix makes it a default namespace. The
                    // declaration is also entered in implicitNs, as it was made by this call and
                    // not by an attribute someone set.
                    xmlNsPtr ns = xmlNewNs(e, X(uri), prefix.empty() ? nullptr : X(prefix));
                    core_->implicitNs.insert(ns);
                    xmlSetNs(e, ns);
                }
                return Orphan(e, out);
            }
            case NODE_ATTRIBUTE: {
                if (qname.empty() || xmlValidateQName(X(qname), 0) != 0)
                    return Fail(E_FAIL, "'" + qname + "' is not a valid attribute name.");
                // A default namespace does not apply to attributes, so a URI given without a
                // prefix is ignored and the attribute keeps its plain name.
                bool namespaced = !uri.empty() && !prefix.empty();
                xmlAttrPtr a = xmlNewDocProp(doc, X(namespaced ? local : qname), BAD_CAST "");
                // The attribute has no element yet, so null is passed for it and the namespace
                // comes from EnsureNamespace.
                if (namespaced) a->ns = EnsureNamespace(core_, nullptr, prefix, uri);
                return Orphan(reinterpret_cast<xmlNodePtr>(a), out);
            }
            // Text, CDATA and comment nodes start empty and ignore the name; the caller fills them
            // afterwards.
            case NODE_TEXT:
                return Orphan(xmlNewDocText(doc, BAD_CAST ""), out);
            case NODE_CDATA_SECTION:
                return Orphan(xmlNewCDataBlock(doc, BAD_CAST "", 0), out);
            case NODE_COMMENT:
                return Orphan(xmlNewDocComment(doc, BAD_CAST ""), out);
            case NODE_PROCESSING_INSTRUCTION:
                if (qname.empty() || xmlValidateNCName(X(qname), 0) != 0)
                    return Fail(E_FAIL,
                                "'" + qname + "' is not a valid processing instruction target.");
                return Orphan(xmlNewDocPI(doc, X(qname), BAD_CAST ""), out);
            case NODE_DOCUMENT_FRAGMENT:
                return Orphan(xmlNewDocFragment(doc), out);
            default:
                return Fail(E_INVALIDARG, "Nodes of this type cannot be created.");
            }
        });
    }
    HRESULT nodeFromID(BSTR id, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        return Guard([&]() -> HRESULT {
            *node = nullptr;
            // xmlGetID searches the attributes registered as IDs, not every attribute that happens
            // to be called id. It yields the attribute, so the element returned is its parent. An
            // unknown ID gives a null node and S_FALSE.
            xmlAttrPtr a = xmlGetID(core_->doc, X(FromBstr(id)));
            if (!a || !a->parent) return S_FALSE;
            *node = Wrap(core_, a->parent);
            return S_OK;
        });
    }
    // The source is tried as raw bytes, then as an object, then as text naming a file or network
    // location. Content that cannot be read or parsed gives S_FALSE with details in parseError,
    // while a source of an unusable kind gives an error code and leaves the current document in
    // place.
    HRESULT load(VARIANT source, VARIANT_BOOL* success) override {
        std::string text;
        const VARIANT* v = &source;
        // Script callers often pass a variable by reference, so one level of indirection is
        // followed before the kind is examined.
        if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
        if (std::string bytes; BytesOf(*v, &bytes)) {
            return Guard([&] { return LoadBytes(bytes, "", false, success); });
        }
        if (IUnknown* object = VariantObject(*v)) {
            NodeBase* other = Internals(object);
            // An object that is not one of this layer's own nodes can only be read through
            // IStream.
            if (!other) return Guard([&] { return LoadStream(object, success); });
            std::string xml;
            {
                // The source's lock covers the serialisation only and is released before parsing
                // starts. Because the text is complete by then, a document can even be loaded from
                // itself.
                Lock lock(other->core()->mutex);
                xml = other->IsDeclaration() ? "" : SerializeNode(other->node());
            }
            return Guard([&] { return LoadBytes(xml, "", true, success); });
        }
        if (!VariantText(*v, &text))
            return Fail(E_INVALIDARG, "The source of load must name a document.");
        return Guard([&] {
            ParseError error;
            if (!IsNetworkLocation(text)) {
                // A local file goes to the parser piece by piece, never copied whole.
                return TakeParsed(ParseFile(text, OptionsFor(text, false), &error), error, text,
                                  success);
            }
            // A network source is fetched whole before parsing, unlike a local file. A failed
            // fetch is treated like a failed parse: the document becomes empty and the call
            // returns S_FALSE.
            std::string bytes, resolved;
            if (!FetchSource(text, &bytes, &resolved, &error)) {
                Failed(error, success);
                return S_FALSE;
            }
            return LoadBytes(bytes, text, false, success);
        });
    }
    HRESULT get_readyState(LONG* state) override {
        if (!state) return E_POINTER;
        *state = 4;
        return S_OK;
    }
    HRESULT get_parseError(IXMLDOMParseError** error) override {
        if (!error) return E_POINTER;
        return Guard([&] {
            *error = NewParseError(parseError_);
            return S_OK;
        });
    }
    HRESULT get_url(BSTR* url) override {
        if (!url) return E_POINTER;
        // The URL is empty after loadXML, after a load from bytes or an object, and after a failed
        // load; the result is then null with S_FALSE.
        return Guard([&]() -> HRESULT {
            *url = core_->url.empty() ? nullptr : MakeBstr(core_->url);
            return core_->url.empty() ? S_FALSE : S_OK;
        });
    }
    HRESULT get_async(VARIANT_BOOL* async) override { return Flag(async, core_->settings.async); }
    HRESULT put_async(VARIANT_BOOL async) override {
        // Only remembered for get_async and for clones; load above does not consult it and runs to
        // its end either way.
        core_->settings.async = async != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT abort() override { return S_OK; }
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* success) override {
        // An empty URL is recorded, since the text has no location. The true flag sets textInput,
        // marking the input as text and not as the bytes of a file.
        return Guard([&] { return LoadBytes(FromBstr(xml), "", true, success); });
    }
    HRESULT save(VARIANT destination) override {
        if (IUnknown* object = VariantObject(destination)) {
            NodeBase* target = Internals(object);
            if (!target || target->IsDeclaration() || target->node()->type != XML_DOCUMENT_NODE)
                return Fail(E_INVALIDARG, "A document can be saved to a path or another document.");
            // The copy is made under this document's lock, and ReplaceDocumentTree takes the
            // target's lock after this one is released. The two are not held together here, so two
            // documents saving into each other cannot deadlock. ReplaceDocumentTree owns the copy
            // from then on.
            xmlDocPtr copy;
            {
                Lock lock(core_->mutex);
                copy = xmlCopyDoc(core_->doc, 1);
            }
            return ReplaceDocumentTree(object, copy);
        }
        std::string path;
        if (!VariantText(destination, &path) || path.empty())
            return Fail(E_INVALIDARG, "The destination of save must be a path or a document.");
        if (path.compare(0, 7, "file://") == 0) path = path.substr(7);
        std::string text;
        {
            // The lock is held while the text is produced but not while it is written, so a slow
            // disk does not block other users of the tree.
            Lock lock(core_->mutex);
            text = SerializeForSave(core_->doc);
        }
        // Through a temporary file beside the target, renamed over it only when the whole
        // text was written: a failed save leaves the old file as it was.
        ReplacingFile file(path);
        if (!file.Write(text.data(), text.size()) || !file.Commit())
            return Fail(E_ACCESSDENIED, "The file " + path + " cannot be written: " + file.Error());
        return S_OK;
    }
    HRESULT get_validateOnParse(VARIANT_BOOL* v) override {
        return Flag(v, core_->settings.validateOnParse);
    }
    HRESULT put_validateOnParse(VARIANT_BOOL v) override {
        // Takes effect at the next load, and only if a schema collection is set as well; see
        // TakeParsed.
        core_->settings.validateOnParse = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_resolveExternals(VARIANT_BOOL* v) override {
        return Flag(v, core_->settings.resolveExternals);
    }
    HRESULT put_resolveExternals(VARIANT_BOOL v) override {
        core_->settings.resolveExternals = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* v) override {
        return Flag(v, core_->settings.preserveWhiteSpace);
    }
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL v) override {
        // This flag and resolveExternals are read by OptionsFor when a parse starts. Changing them
        // leaves the tree already loaded as it is.
        core_->settings.preserveWhiteSpace = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
    HRESULT put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
    HRESULT put_ontransformnode(VARIANT) override { return E_NOTIMPL; }

    HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaces) override {
        if (namespaces) *namespaces = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_schemas(VARIANT* schemas) override {
        if (!schemas) return E_POINTER;
        return Guard([&] {
            VariantInit(schemas);
            // Without a collection the caller gets VT_NULL and S_FALSE, not an error.
            if (!schemas_) {
                schemas->vt = VT_NULL;
                return S_FALSE;
            }
            IDispatch* d = nullptr;
            // QueryInterface adds a reference, which passes to the caller inside the variant.
            schemas_->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&d));
            schemas->vt = VT_DISPATCH;
            schemas->pdispVal = d;
            return S_OK;
        });
    }
    // A value that carries no object leaves collection null, which removes the current collection
    // and so turns validation at load off.
    HRESULT putref_schemas(VARIANT schemas) override {
        IUnknown* object = VariantObject(schemas);
        IXMLDOMSchemaCollection* collection = nullptr;
        if (object && FAILED(object->QueryInterface(IXMLDOMSchemaCollection::iid,
                                                    reinterpret_cast<void**>(&collection))))
            return Fail(E_INVALIDARG, "The value is not a schema collection.");
        return Guard([&] {
            // The reference to the new collection was already taken by QueryInterface above, so
            // setting the collection that is already in place cannot destroy it at this release.
            if (schemas_) schemas_->Release();
            schemas_ = collection;
            return S_OK;
        });
    }
    HRESULT validate(IXMLDOMParseError** error) override {
        return Guard([&] {
            ParseError result;
            // The outcome goes to the caller's error object and the S_OK or S_FALSE result;
            // parseError_ keeps describing the last load. Here kErrNoSchema counts as a failure
            // like any other, while a load lets it pass.
            bool valid = ValidateTree(schemas_, core_->doc, &result);
            if (error) *error = NewParseError(result);
            return valid ? S_OK : S_FALSE;
        });
    }
    HRESULT setProperty(BSTR name, VARIANT value) override {
        std::string property = FromBstr(name), text;
        // The result is not tested, because AllowDocumentFunction works on the variant itself and
        // SelectionLanguage rejects anything but its two words.
        VariantText(value, &text);
        return Guard([&] {
            DocSettings& s = core_->settings;
            if (property == "SelectionLanguage") {
                if (text != "XPath" && text != "XSLPattern")
                    return Fail(E_FAIL, "The selection language '" + text + "' is not supported.");
                s.xpathLanguage = text == "XPath";
                return S_OK;
            }
            if (property == "SelectionNamespaces") {
                // Parsed into a local list first, so an invalid value leaves the earlier prefixes
                // in force. The text and the parsed list have to change together: getProperty
                // returns the text, and the list is its parsed form.
                std::vector<std::pair<std::string, std::string>> prefixes;
                if (!ParseSelectionNamespaces(text, &prefixes))
                    return Fail(E_FAIL, "SelectionNamespaces property value is invalid: " + text);
                s.selectionNamespaces = text;
                s.prefixes = std::move(prefixes);
                core_->TreeChanged(); // element paths may name other prefixes now
                return S_OK;
            }
            if (property == "LocalReadFolder") {
                if (value.vt != VT_BSTR)
                    return Fail(E_FAIL, "LocalReadFolder takes a folder path.");
                s.localReadFolder = text;
                return S_OK;
            }
            if (property == "AllowDocumentFunction") {
                VARIANT flag;
                VariantInit(&flag);
                // The conversion also admits numbers and strings, so 1 or "True" turns the flag
                // on. A VT_BOOL result owns no memory, so flag needs no VariantClear.
                if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL)))
                    return Fail(E_FAIL, "AllowDocumentFunction takes a Boolean value.");
                s.allowDocumentFunction = flag.boolVal != VARIANT_FALSE;
                return S_OK;
            }
            if (property == "ServerHTTPRequest" || property == "NewParser") {
                // These names are accepted so that callers setting them do not fail. The value is
                // kept for getProperty, and nothing in this class acts on it.
                other_[property] = text;
                return S_OK;
            }
            return Fail(E_FAIL, "Property name is invalid: " + property);
        });
    }
    HRESULT getProperty(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        std::string property = FromBstr(name);
        return Guard([&] {
            VariantInit(value);
            std::string text;
            // The one property returned as a Boolean; the others come back as strings. An unset
            // LocalReadFolder reads as an empty string, and a name kept in other_ is reported as
            // invalid until it has been set.
            if (property == "AllowDocumentFunction") {
                value->vt = VT_BOOL;
                value->boolVal =
                    core_->settings.allowDocumentFunction ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
            if (property == "SelectionLanguage")
                text = core_->settings.xpathLanguage ? "XPath" : "XSLPattern";
            else if (property == "SelectionNamespaces")
                text = core_->settings.selectionNamespaces;
            else if (property == "LocalReadFolder")
                text = core_->settings.localReadFolder.value_or("");
            else if (auto it = other_.find(property); it != other_.end())
                text = it->second;
            else
                return Fail(E_FAIL, "Property name is invalid: " + property);
            value->vt = VT_BSTR;
            value->bstrVal = MakeBstr(text);
            return S_OK;
        });
    }

    bool freeThreaded() const { return freeThreaded_; }

private:
    // The common end of the creation methods. A new node belongs to the document but is not linked
    // into its tree, and xmlFreeDoc does not reach such nodes, so it is registered with the core
    // before it is wrapped.
    template <class I> HRESULT Orphan(xmlNodePtr n, I** out) {
        if (!out) return E_POINTER;
        if (!n) return Fail(E_OUTOFMEMORY, "The node could not be created.");
        core_->AddOrphan(n);
        return WrapAs(core_, n, out);
    }

    // A failed load does not keep the previous content: the tree becomes an empty document and the
    // URL is cleared. The error is stored for get_parseError, and success may be null.
    void Failed(const ParseError& error, VARIANT_BOOL* success) {
        parseError_ = error;
        core_->ReplaceTree(NewEmptyDoc());
        core_->url.clear();
        if (success) *success = VARIANT_FALSE;
    }

    // An object that answers IStream is read to its end and parsed as a file's bytes; a
    // read that fails is reported as a parse error of the load.
    HRESULT LoadStream(IUnknown* object, VARIANT_BOOL* success) {
        IStream* stream = nullptr;
        if (FAILED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) ||
            !stream)
            return Fail(E_INVALIDARG, "The source object cannot be read.");
        // Releases the reference from QueryInterface on every way out, including the early returns
        // in the loop.
        std::unique_ptr<IStream, void (*)(IStream*)> held(stream, [](IStream* s) { s->Release(); });
        std::string bytes;
        HRESULT hr = S_OK;
        const uint64_t limit = GetXmlReadLimits().maxDocumentBytes;
        // got starts at 1 only to enter the loop, and is reset before each Read so that a stream
        // which leaves it untouched ends the loop. A stream of 150,000 bytes arrives at best as
        // 65,536, 65,536 and 18,928 bytes, then 0.
        for (ULONG got = 1; got;) {
            char chunk[64 * 1024];
            got = 0;
            hr = stream->Read(chunk, sizeof chunk, &got);
            if (FAILED(hr)) break;
            bytes.append(chunk, got);
            // Tested after each piece, so the buffer can pass the limit by at most one chunk of 64
            // KB.
            if (bytes.size() > limit) {
                // An endless stream ends here, like a file above the limit.
                ParseError error;
                error.errorCode = kErrTooLarge;
                error.reason = TooLargeReason(limit) + "\r\n";
                Failed(error, success);
                return S_FALSE;
            }
        }
        if (FAILED(hr)) {
            ParseError error;
            // The stream's own failure code becomes the parse error code, and filepos tells how
            // many bytes had arrived. The load itself still answers S_FALSE.
            error.errorCode = hr;
            error.reason = "The source stream could not be read.\r\n";
            error.filepos = static_cast<int32_t>(bytes.size());
            Failed(error, success);
            return S_FALSE;
        }
        return LoadBytes(bytes, "", false, success);
    }

    // Copies the settings at the moment of parsing, so a change between two loads applies to the
    // second.
    ParseOptions OptionsFor(const std::string& url, bool text) const {
        ParseOptions options;
        options.resolveExternals = core_->settings.resolveExternals;
        options.preserveWhiteSpace = core_->settings.preserveWhiteSpace;
        options.textInput = text;
        options.url = url;
        return options;
    }

    HRESULT LoadBytes(const std::string& bytes, const std::string& url, bool text,
                      VARIANT_BOOL* success) {
        ParseError error;
        // error is passed on by reference, and ParseBytes has filled it before the body of
        // TakeParsed reads it.
        return TakeParsed(ParseBytes(bytes, OptionsFor(url, text), &error), error, url, success);
    }

    // Validates a parsed tree (when a schema collection is set) and makes it the document.
    HRESULT TakeParsed(xmlDocPtr doc, const ParseError& error, const std::string& url,
                       VARIANT_BOOL* success) {
        // This method owns doc: it is either freed below or handed to the core. A null doc means
        // parsing failed and error says why.
        if (!doc) {
            Failed(error, success);
            return S_FALSE;
        }
        if (core_->settings.validateOnParse && schemas_) {
            ParseError invalid;
            // A tree for which validation reports kErrNoSchema is accepted, so a collection does
            // not have to cover every document that is loaded.
            if (!ValidateTree(schemas_, doc, &invalid) && invalid.errorCode != kErrNoSchema) {
                // The tree has not reached the core yet, so nothing else would free it.
                xmlFreeDoc(doc);
                invalid.url = url;
                Failed(invalid, success);
                return S_FALSE;
            }
        }
        // The old tree is replaced only now, after parsing and validation have both succeeded.
        core_->ReplaceTree(doc);
        core_->url = url;
        parseError_.Clear();
        if (success) *success = VARIANT_TRUE;
        return S_OK;
    }

    bool freeThreaded_;
    // Result of the last load, cleared by a successful one.
    ParseError parseError_;
    // An owned reference, released on replacement and in the destructor. Null means no validation
    // at load.
    IXMLDOMSchemaCollection* schemas_ = nullptr;
    std::map<std::string, std::string> other_;
};

} // namespace

IXMLDOMDocument2* NewDocumentObject(DocCore* core, bool freeThreaded) {
    return new DocumentObject(core, freeThreaded);
}

// Returns the registered object with an added reference if there is one, so asking twice for the
// owner of a node gives the same COM identity. Otherwise it creates an object, whose first
// reference goes to the caller.
IXMLDOMDocument2* DocumentOf(DocCore* core) {
    Lock lock(core->mutex);
    if (core->documentProxy) {
        auto* base = dynamic_cast<NodeBase*>(core->documentProxy);
        base->AddRefNode();
        return static_cast<DocumentObject*>(base);
    }
    return NewDocumentObject(core, false);
}

HRESULT CreateDOMDocument40Impl(bool freeThreaded, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* core = new DocCore();
    core->doc = NewEmptyDoc();
    // Links the libxml2 document back to its core.
    core->doc->_private = core;
    DocumentObject* doc = new DocumentObject(core, freeThreaded);
    // The document object keeps the core alive from here on, so the reference from its creation is
    // given up.
    core->Release();
    HRESULT hr = doc->QueryInterface(riid, object);
    // Drops the creation reference. If riid was supported, the caller's reference remains; if not,
    // this release destroys the object and it does not leak.
    doc->Release();
    return hr;
}

namespace ops {

// The clone gets a core of its own with the same settings and URL. The schema collection, the last
// parse error and the properties in other_ are not carried over. self has to be a DocumentObject,
// as the cast is unchecked.
HRESULT CloneDocument(NodeBase* self, bool deep, IXMLDOMNode** clone) {
    auto* source = static_cast<DocumentObject*>(self);
    auto* core = new DocCore();
    core->settings = self->core()->settings;
    core->url = self->core()->url;
    // With 0, xmlCopyDoc copies the document node without its children, so a shallow clone has no
    // root element.
    xmlDocPtr copy = xmlCopyDoc(self->core()->doc, deep ? 1 : 0);
    // Has to come before _private is set to the new core, or it could wipe that link.
    ClearPrivate(reinterpret_cast<xmlNodePtr>(copy));
    core->doc = copy;
    copy->_private = core;
    DocumentObject* doc = new DocumentObject(core, source->freeThreaded());
    core->Release();
    *clone = doc;
    return S_OK;
}

} // namespace ops

// Takes ownership of tree in every case: it is freed if the target is refused and handed to the
// target's core otherwise. Callers must not touch it afterwards.
HRESULT ReplaceDocumentTree(IUnknown* documentObject, xmlDocPtr tree) {
    NodeBase* target = Internals(documentObject);
    if (!target || target->IsDeclaration() || target->node()->type != XML_DOCUMENT_NODE) {
        xmlFreeDoc(tree);
        return Fail(E_INVALIDARG, "The output object is not a document.");
    }
    Lock lock(target->core()->mutex);
    ClearPrivate(reinterpret_cast<xmlNodePtr>(tree));
    target->core()->ReplaceTree(tree);
    return S_OK;
}

// Compiles the style sheet, runs it on the input, then delivers either text or a tree. Exactly one
// of text and object is expected; object is dereferenced whenever text is null. The lock of the
// style sheet's document is released before the input's is taken, so transforms that swap the two
// roles do not wait on each other.
HRESULT TransformTo(NodeBase* input, IXMLDOMNode* stylesheet, BSTR* text, VARIANT* object) {
    if (text) *text = nullptr;
    NodeBase* sheet = Internals(stylesheet);
    if (!sheet || sheet->IsDeclaration())
        return Fail(E_INVALIDARG, "The style sheet is not a document or an element.");
    std::string error;
    XsltRequest request;
    {
        Lock lock(sheet->core()->mutex);
        // Set before Compile, which receives the same folder for its own reads.
        request.reads.localFolder = sheet->core()->settings.localReadFolder;
        request.stylesheet =
            CompiledStylesheet::Compile(sheet->node(), &error, request.reads.localFolder);
        request.reads.allowDocumentFunction = sheet->core()->settings.allowDocumentFunction;
    }
    if (!request.stylesheet) return Fail(E_FAIL, error);
    XsltResult result;
    {
        Lock lock(input->core()->mutex);
        // A namespace declaration is not an ordinary node in libxml2, so its owner is transformed
        // in its place.
        request.input = input->IsDeclaration() ? input->declarationOwner() : input->node();
        if (!request.input) return Fail(E_FAIL, "The node cannot be transformed.");
        // The second argument tells the transformation that the result is wanted as a tree and not
        // as text.
        result = RunTransform(request, object != nullptr);
    }
    if (!result.error.empty()) return Fail(E_FAIL, result.error);
    if (text) {
        *text = MakeBstr(result.text);
        return S_OK;
    }
    IUnknown* target = VariantObject(*object);
    if (!target) {
        // The result tree has not been handed to anyone at this point, so it is freed here. On the
        // normal path ReplaceDocumentTree takes it over.
        xmlFreeDoc(result.document);
        return Fail(E_INVALIDARG, "The output of the transformation must be a document.");
    }
    return ReplaceDocumentTree(target, result.document);
}

} // namespace msxml_impl

HRESULT CreateDOMDocument40(bool freeThreaded, REFIID riid, void** object) {
    return msxml_impl::CreateDOMDocument40Impl(freeThreaded, riid, object);
}
