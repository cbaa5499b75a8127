/*
 * Brings schemas into MSXML collections and checks XML or a form against them.
 * AddSchemaToCollection is the common way in: it loads the source through LoadSchemaDocument,
 * which measures it before and after reading, then adds the document under its targetNamespace.
 * Callers read the compiled schema back from the collection and build an element tree from it. The
 * namespace of the form's root decides between the process-wide collection and cache and the
 * form's own pair. The size limit and the last checked document are shared by the whole process,
 * the first as an atomic, the second behind a mutex.
 */
#include "core/data/schemasources.h"

#include "core/automation/events.h"
#include "core/data/schemacache.h"
#include "core/data/schematree.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

std::atomic<uint64_t> sizeLimit{kDefaultSchemaSizeLimit};

std::u16string UITextOr(const char* key, const char16_t* fallback) {
    const WCHAR* text = GetUIString(key);
    return text != nullptr && text[0] != 0 ? std::u16string(text) : std::u16string(fallback);
}

std::u16string TooLargeText() {
    std::u16string text = UITextOr(
        "SchemaTooLarge", u"The schema is larger than the %s bytes a schema may have; it was not "
                          u"loaded.");
    const std::string limit = std::to_string(SchemaSizeLimit());
    // The text is searched, not used as a format string, so a translation without %s is shown as
    // it stands. With the default limit the inserted number is 4194304.
    if (size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, Utf16Of(limit));
    return text;
}

// Shows a reason the schema could not be read in the parse-error box, or hands it to the
// caller.
void Tell(const std::u16string& text, std::u16string* message) {
    if (message) {
        *message = text;
        return;
    }
    // The busy mark spans the whole time the modal box is open; the two calls must stay paired
    // around it.
    SetXmlBusy(true);
    MessageBoxW(nullptr, text.c_str(), GetUIString("ParseError"), MB_OK);
    SetXmlBusy(false);
}

// The size of a schema source before it is read: the text's or the bytes' length, a local
// file's size; 0 when it cannot be known beforehand (a URL).
uint64_t SizeBefore(const VARIANT& source) {
    if (source.vt == VT_BSTR) {
        const std::u16string text = BstrText(source.bstrVal);
        // A text with a '<' is measured as XML, in UTF-16 units: "<a/>" gives 4. Other texts are
        // taken as a path or URL.
        if (text.find(u'<') != std::u16string::npos) return text.size();
        std::string path = Utf8Of(text);
        // The local test comes first, so a text that passes both tests is measured as a file.
        if (!IsLocalPath(path.c_str()) && IsUrl(path.c_str())) return 0;
        if (path.rfind("file://", 0) == 0) path = FileUrlToPath(path.c_str());
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        // A file that cannot be measured counts as unknown, not as too large; the load that
        // follows then reports what is wrong with it.
        return error ? 0 : uint64_t(size);
    }
    if (source.vt == (VT_ARRAY | VT_UI1) && source.parray) {
        // The starting bounds describe an empty array, so if both calls fail the size is 0. Bounds
        // are inclusive: 0 to 99 gives 100 bytes.
        LONG low = 0, high = -1;
        SafeArrayGetLBound(source.parray, 1, &low);
        SafeArrayGetUBound(source.parray, 1, &high);
        return high >= low ? uint64_t(high - low + 1) : 0;
    }
    return 0;
}

bool IsXmlText(const std::u16string& text) {
    if (text.find(u"<?xml") != std::u16string::npos) return true;
    const size_t first = text.find_first_not_of(u" \t\r\n\uFEFF");
    return first != std::u16string::npos && text[first] == u'<';
}

IXMLDOMDocument2Ptr NewDom() {
    IXMLDOMDocument2Ptr dom;
    if (FAILED(dom.CreateInstance(u"Msxml2.DOMDocument.4.0")) || !dom) return nullptr;
    // Loading must be synchronous, because callers read the result and the root right after the
    // call. Validation is off for schema documents; LoadXmlWithSchemas turns it on again for its
    // own DOM. External definitions are not fetched.
    XmlCall(dom, dom->put_async(VARIANT_FALSE));
    XmlCall(dom, dom->put_validateOnParse(VARIANT_FALSE));
    XmlCall(dom, dom->put_resolveExternals(VARIANT_FALSE));
    return dom;
}

// Reads the schema document; null (and the reason told) when it cannot be read.
IXMLDOMDocument2Ptr LoadSchemaDocument(const VARIANT& given, std::u16string* message) {
    const VARIANT* source = &given;
    // A by-reference variant is opened one level, since the tests that follow look for the string
    // or array itself.
    if (source->vt == (VT_VARIANT | VT_BYREF) && source->pvarVal) source = source->pvarVal;
    // Read once, so that both size checks of this load use the same limit even if another thread
    // changes it meanwhile.
    const uint64_t limit = SchemaSizeLimit();
    if (SizeBefore(*source) > limit) {
        Tell(TooLargeText(), message);
        return nullptr;
    }
    IXMLDOMDocument2Ptr dom = NewDom();
    if (!dom) {
        Tell(u"The XML layer cannot make a document.", message);
        return nullptr;
    }
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (source->vt == VT_BSTR && IsXmlText(BstrText(source->bstrVal)))
        dom->loadXML(source->bstrVal, &loaded);
    else
        dom->load(*source, &loaded);
    IXMLDOMElementPtr root = loaded ? DocumentElement(dom) : nullptr;
    if (!root) {
        IXMLDOMParseErrorPtr error;
        dom->get_parseError(&error);
        if (message) {
            *message = ParseErrorText(error);
            // A failure must leave some text in the message: RegisterSchemaText takes an empty one
            // as success.
            if (message->empty()) *message = u"The schema holds no element.";
        } else {
            ReportParseError(error);
        }
        return nullptr;
    }
    // A schema read from a URL is measured once it is there.
    BSTR xml = nullptr;
    // The length is that of the XML as MSXML writes it back, in UTF-16 units, so it can differ
    // from the byte count of the file measured earlier.
    dom->get_xml(&xml);
    const uint64_t size = SysStringLen(xml);
    SysFreeString(xml);
    if (size > limit) {
        Tell(TooLargeText(), message);
        return nullptr;
    }
    return dom;
}

// getSchema belongs to the second collection interface, so the pointer is converted first; a null
// collection stays null and gives false.
bool HoldsSchema(IXMLDOMSchemaCollection* collection, const std::u16string& uri) {
    IXMLDOMSchemaCollection2Ptr schemas(collection);
    ISchemaPtr schema;
    return schemas && SUCCEEDED(schemas->getSchema(_bstr_t(uri.c_str()), &schema)) && schema;
}

ISchemaPtr SchemaOf(IXMLDOMSchemaCollection* collection, const std::u16string& uri) {
    IXMLDOMSchemaCollection2Ptr schemas(collection);
    ISchemaPtr schema;
    if (schemas) schemas->getSchema(_bstr_t(uri.c_str()), &schema);
    return schema;
}

// Guards the pointer's replacement and copying, not the content of the document it points to.
std::mutex validatedLock;
IXMLDOMDocument2Ptr* validated = nullptr; // kept for the process (never destroyed)

} // namespace

uint64_t SchemaSizeLimit() {
    return sizeLimit.load();
}

void SetSchemaSizeLimit(uint64_t bytes) {
    sizeLimit.store(bytes);
}

std::u16string AddSchemaToCollection(IXMLDOMSchemaCollectionPtr& holder, const VARIANT& source,
                                     std::u16string* message) {
    // Cleared first because the message, not the returned URI, tells success from failure: a
    // schema without a target namespace also answers an empty text.
    if (message) message->clear();
    if (IsEmptyVariant(source)) return {};
    IXMLDOMDocument2Ptr schema = LoadSchemaDocument(source, message);
    if (!schema) return {};
    // The collection is made only after the schema has loaded, so a schema that cannot be read
    // leaves an empty holder empty.
    if (!holder && (FAILED(holder.CreateInstance(u"Msxml2.XMLSchemaCache.4.0")) || !holder)) {
        if (message) *message = u"The XML layer cannot make a schema collection.";
        return {};
    }
    const std::u16string uri = AttributeText(DocumentElement(schema), u"targetNamespace");
    // The collection is handed the loaded document itself, whatever the schema came as.
    const HRESULT hr =
        holder->add(_bstr_t(uri.c_str()), _variant_t(static_cast<IDispatch*>(schema)));
    if (!XmlCall(holder, hr)) {
        if (message) {
            *message = LastComErrorText();
            if (message->empty()) *message = u"The schema could not be added.";
        }
        return {};
    }
    return uri;
}

std::u16string SchemaElementListFromSource(const VARIANT& source) {
    IXMLDOMSchemaCollectionPtr collection;
    // Passed so that an unreadable schema gives an empty list instead of opening the message box.
    std::u16string ignored;
    const std::u16string uri = AddSchemaToCollection(collection, source, &ignored);
    ISchemaPtr schema = collection ? SchemaOf(collection, uri) : nullptr;
    if (!schema) return {};
    schemaTree* tree = nullptr;
    BuildSchemaTree(schema, tree);
    // BuildSchemaTree allocates when it is given a null pointer and leaves the new tree to the
    // caller, which takes ownership here.
    std::unique_ptr<schemaTree> owned(tree);
    return owned ? SchemaElementListOf(*owned) : std::u16string();
}

std::u16string RegisterSchemaText(const VARIANT& source) {
    IXMLDOMSchemaCollectionPtr collection = SchemaCollection();
    std::u16string message;
    const std::u16string uri = AddSchemaToCollection(collection, source, &message);
    if (!message.empty() || !collection) return message;
    // Adds to the tree the cache already has for this namespace, or starts one.
    if (ISchemaPtr schema = SchemaOf(collection, uri)) RegisterSchema(schema, uri.c_str());
    return message;
}

std::u16string LoadXmlWithSchemas(const VARIANT& given) {
    const VARIANT* xml = &given;
    if (xml->vt == (VT_VARIANT | VT_BYREF) && xml->pvarVal) xml = xml->pvarVal;
    IXMLDOMDocument2Ptr dom = NewDom();
    if (!dom) return u"The XML layer cannot make a document.";
    // Validation and the schema collection must be set before the load, as MSXML checks while it
    // parses.
    XmlCall(dom, dom->put_validateOnParse(VARIANT_TRUE));
    if (IXMLDOMSchemaCollectionPtr schemas = SchemaCollection())
        XmlCall(dom, dom->putref_schemas(_variant_t(static_cast<IUnknown*>(schemas))));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (xml->vt == VT_BSTR)
        dom->loadXML(xml->bstrVal, &loaded);
    else
        dom->load(*xml, &loaded);
    {
        // The document is kept whether or not it loaded, so LastValidatedDocument gives the latest
        // attempt, which may have failed.
        std::lock_guard<std::mutex> guard(validatedLock);
        if (!validated) validated = new IXMLDOMDocument2Ptr();
        *validated = dom;
    }
    IXMLDOMParseErrorPtr error;
    dom->get_parseError(&error);
    BSTR reason = nullptr;
    LONG code = 0;
    if (error) {
        error->get_errorCode(&code);
        error->get_reason(&reason);
    }
    // Error code 0 means parsed and valid, and gives the empty text whatever the reason holds.
    std::u16string text = code != 0 && reason ? BstrText(reason) : std::u16string();
    SysFreeString(reason);
    return text;
}

IXMLDOMDocument2Ptr LastValidatedDocument() {
    std::lock_guard<std::mutex> guard(validatedLock);
    // The copy holds its own reference and is made under the lock, so it stays usable when another
    // load replaces the stored one.
    return validated ? *validated : nullptr;
}

bool LoadSchemaLocations(DOC* doc, const VARIANT& location) {
    if (!doc || !doc->dom) return false;
    IXMLDOMElementPtr root = DocumentElement(doc->dom);
    const std::u16string uri = root ? NodeNamespaceUri(root) : std::u16string();
    if (IsEmptyVariant(location)) {
        // A namespace's entry is shared by the forms in that namespace, while a form without one
        // has only its own collection and tree to give up.
        if (!uri.empty()) {
            if (IXMLDOMSchemaCollectionPtr collection = SchemaCollection())
                XmlCall(collection, collection->add(_bstr_t(uri.c_str()), _variant_t()));
        } else {
            DropDocumentSchemas(doc);
            XmlCall(doc->dom, doc->dom->putref_schemas(_variant_t()));
        }
        return false;
    }
    if (!uri.empty()) {
        IXMLDOMSchemaCollectionPtr collection = SchemaCollection();
        AddSchemaToCollection(collection, location);
        if (!collection) return false;
        XmlCall(doc->dom, doc->dom->putref_schemas(_variant_t(static_cast<IUnknown*>(collection))));
        // The answer depends on what the collection holds, not on this load. With a root in
        // "urn:a", a schema for "urn:b" is added but gives false; an earlier schema for "urn:a"
        // still gives true.
        if (!HoldsSchema(collection, uri)) return false;
        // Element questions on the form follow its schema from now on.
        RegisterSchemaOfNamespace(uri.c_str());
        return true;
    }
    IXMLDOMSchemaCollectionPtr own = doc->ownSchemas;
    const std::u16string target = AddSchemaToCollection(own, location);
    // Written back because the holder may have been empty and filled by the call. An existing
    // collection is kept and added to.
    doc->ownSchemas = own;
    if (!own) return false;
    // Validation reads the form's own schemas from its DOM.
    XmlCall(doc->dom, doc->dom->putref_schemas(_variant_t(static_cast<IUnknown*>(own))));
    ISchemaPtr schema = SchemaOf(own, u"");
    if (!schema) return false;
    schemaTree* tree = doc->ownSchemaTree.get();
    BuildSchemaTree(schema, tree);
    // Reset only when the form had no tree: BuildSchemaTree then made one. Otherwise `tree` is the
    // pointer already owned, and resetting to it would delete the live tree.
    if (!doc->ownSchemaTree) doc->ownSchemaTree.reset(tree);
    // A schema with a target namespace cannot describe a root without one, so it answers false.
    return target.empty();
}

void ApplySchemaLocation(DOC* doc, const WCHAR* given, bool writeAttributes) {
    if (!doc) return;
    const std::u16string location = given ? given : u"";
    // Stored before the host is asked, so an event handler already sees the new location, and it
    // stays when the host declines the load.
    doc->schemaLocation = _bstr_t(location.c_str());
    if (!location.empty()) {
        if (doc->FireLoadRequest(kEventLoadSchemaRequest, location.c_str(), nullptr)) {
            std::string resolved = Utf8Of(location);
            BSTR url = nullptr;
            // Without a document URL the location is used as given.
            if (doc->dom && SUCCEEDED(doc->dom->get_url(&url)) && url != nullptr) {
                const std::string base = Utf8Of(BstrText(url));
                if (!base.empty()) {
                    resolved = ResolveUrl(resolved.c_str(), base.c_str());
                    // A local result carries %XX escapes.
                    if (IsLocalPath(resolved.c_str())) resolved = FileUrlToPath(resolved.c_str());
                }
            }
            SysFreeString(url);
            LoadSchemaLocations(doc, _variant_t(Utf16Of(resolved).c_str()));
        }
    } else {
        LoadSchemaLocations(doc, _variant_t());
    }
    // The attributes follow the location even when the host declined or the schema did not load.
    if (!writeAttributes || !doc->dom) return;
    IXMLDOMElementPtr root = DocumentElement(doc->dom);
    if (!root) return;
    bool declared = false;
    // Only the flag is wanted: the xsi prefix has to be declared on the root for the attribute
    // written below.
    AttributeText(root, u"xmlns:xsi", &declared);
    if (!declared)
        XmlCall(root, root->setAttribute(_bstr_t(u"xmlns:xsi"), _variant_t(kXsiNamespace)));
    const std::u16string uri = NodeNamespaceUri(root);
    const WCHAR* name = uri.empty() ? u"xsi:noNamespaceSchemaLocation" : u"xsi:schemaLocation";
    if (location.empty()) {
        XmlCall(root, root->removeAttribute(_bstr_t(name)));
        return;
    }
    // The location is written as given, not as resolved, so a relative one stays relative in the
    // form. Root namespace "urn:a" and "a.xsd" give "urn:a a.xsd"; a root without a namespace gets
    // just "a.xsd".
    const std::u16string value = uri.empty() ? location : uri + u" " + location;
    XmlCall(root, root->setAttribute(_bstr_t(name), _variant_t(value.c_str())));
}
