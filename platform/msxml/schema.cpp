// XML Schema sets: compilation of all namespaces together, validation with errors in the
// parse-error form, and the schema object model read from the schema documents.
#include "platform/msxml/schemacore.h"
#include "platform/msxml/interfaces.h"

#include <libxml/xmlschemas.h>

#include <regex>

namespace msxml_core {

namespace {

// Keeps one schema document per target namespace and turns the whole set into two results: a
// compiled libxml2 schema used for validation, and a tree of linked items that describes the
// declarations. Add and Remove change the documents under mutex_, recompile at once and drop the
// cached model, which Model rebuilds at its next call. Compile works on serialized text, so the
// compiled schema does not point into the stored trees. Libxml2 errors go through Capture, which
// keeps the first one, and Validate hands it to ValidationError to be reworded. Builder reads the
// stored trees directly and first indexes all documents, so that references across namespaces
// resolve.
constexpr const char* kXsNs = "http://www.w3.org/2001/XMLSchema";
// Target namespace of the generated driver schema. XML Schema forbids a schema to import its own
// target namespace, so this must differ from the namespaces in the set.
constexpr const char* kDriverNs = "urn:x-platform-schema-set";

// Receives the first real error of one libxml2 run. The text lives in message, because the strings
// inside an xmlError belong to libxml2 and do not last beyond the callback.
struct ErrorCapture {
    bool have = false;
    xmlError first{};
    std::string message;
    std::string str1;
};

// Structured error callback for both compiling and validating; data is the ErrorCapture of the
// running call. Warnings are dropped, and so is everything after the first error, so later
// consequences of that error do not replace it.
void Capture(void* data, xmlErrorPtr error) {
    auto* capture = static_cast<ErrorCapture*>(data);
    if (!error || error->level < XML_ERR_ERROR || capture->have) return;
    capture->have = true;
    capture->first = *error;
    capture->message = Trim(error->message ? error->message : "");
    // The struct was copied member by member, so its pointers still refer to memory owned by
    // libxml2. They are cleared so that nobody follows or frees them later; code and line stay
    // usable.
    capture->first.message = nullptr;
    capture->first.file = nullptr;
    capture->first.str1 = capture->first.str2 = capture->first.str3 = nullptr;
    capture->first.ctxt = capture->first.node = nullptr;
}

// Writes the tree as UTF-8 text with its own XML declaration. If libxml2 delivers no buffer, text
// stays null, size stays 0 and the result is an empty string.
std::string SerializeDoc(xmlDocPtr doc) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
    std::string s(reinterpret_cast<const char*>(text ? text : BAD_CAST ""), size);
    xmlFree(text);
    return s;
}

std::string TargetNamespace(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // xmlGetProp returns an allocated copy, which is why it is freed below once it has been turned
    // into a string.
    xmlChar* tns = root ? xmlGetProp(root, BAD_CAST "targetNamespace") : nullptr;
    std::string s = Cstr(tns);
    xmlFree(tns);
    return s;
}

// Maps a libxml2 facet error code to the facet's name in XML Schema. A null result means the error
// is not about a single facet, and ValidationError goes on to its other cases.
const char* FacetName(int code) {
    switch (code) {
    case XML_SCHEMAV_CVC_LENGTH_VALID:
        return "length";
    case XML_SCHEMAV_CVC_MINLENGTH_VALID:
        return "minLength";
    case XML_SCHEMAV_CVC_MAXLENGTH_VALID:
        return "maxLength";
    case XML_SCHEMAV_CVC_MININCLUSIVE_VALID:
        return "minInclusive";
    case XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID:
        return "maxInclusive";
    case XML_SCHEMAV_CVC_MINEXCLUSIVE_VALID:
        return "minExclusive";
    case XML_SCHEMAV_CVC_MAXEXCLUSIVE_VALID:
        return "maxExclusive";
    case XML_SCHEMAV_CVC_TOTALDIGITS_VALID:
        return "totalDigits";
    case XML_SCHEMAV_CVC_FRACTIONDIGITS_VALID:
        return "fractionDigits";
    case XML_SCHEMAV_CVC_PATTERN_VALID:
        return "pattern";
    case XML_SCHEMAV_CVC_ENUMERATION_VALID:
        return "enumeration";
    default:
        return nullptr;
    }
}

// "Element '{ns}name'" or "Element 'name', attribute 'a'" at the start of a message.
std::string Subject(const std::string& message, bool* attribute) {
    // Group 1 is the element and group 3 the attribute, if there is one. "Element '{urn:a}item',
    // attribute 'qty': ..." gives "qty" with attribute set; without the attribute part the result
    // is "{urn:a}item", braces included.
    static const std::regex element(R"(^Element '([^']*)'(, attribute '([^']*)')?)");
    std::smatch m;
    *attribute = false;
    // A message of another form names no subject; the caller then goes on with an empty name and
    // treats it as an element.
    if (!std::regex_search(message, m, element)) return {};
    if (m[3].matched) {
        *attribute = true;
        return m[3].str();
    }
    return m[1].str();
}

} // namespace

// Sorts a libxml2 validation error into one of three classes: a failed facet, a value that does
// not parse as its type, or a fault of structure, which counts as an attribute or a content error.
// error.message must be set by the caller, since Capture clears that pointer.
ParseError ValidationError(const xmlError& error) {
    ParseError out;
    std::string message = Trim(error.message ? error.message : "");
    out.line = error.line;
    bool attribute = false;
    std::string subject = Subject(message, &attribute);
    std::string tail = std::string("The ") + (attribute ? "attribute" : "element") + ": '" +
                       subject + "' has an invalid value according to its data type.\r\n";
    // Facets come first because their wording needs only the facet's name and the subject, for
    // example "maxLength constraint failed." followed by the tail.
    if (const char* facet = FacetName(error.code)) {
        out.errorCode = kErrDatatype;
        out.reason = std::string(facet) + " constraint failed.\r\n" + tail;
        return out;
    }
    if (error.code == XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1 ||
        error.code == XML_SCHEMAV_CVC_TYPE_3_1_2 || error.code == XML_SCHEMAV_CVC_FACET_VALID) {
        // "Element 'x': 'value' is not a valid value of the atomic type 'xs:decimal'."
        std::string rest = message;
        // Cuts off the subject so that the value pattern can be anchored at the start. "Element
        // 'x': 'abc' is not a valid value..." becomes "'abc' is not a valid value..."; the 3 skips
        // the quote, the colon and the space.
        if (size_t cut = rest.find("': ");
            rest.rfind("Element '", 0) == 0 && cut != std::string::npos)
            rest = rest.substr(cut + 3);
        // Group 1 is the rejected value and group 2 the type name. The name is optional because
        // libxml2 gives none for a type declared inline.
        static const std::regex value(
            R"(^'(.*)' is not a valid value of (?:the )?(?:local )?(?:atomic |list |union )?type(?: '([^']*)')?)");
        std::smatch m;
        // If the pattern does not match, these defaults go into the reason: an empty value and the
        // type "anonymous".
        std::string text, type = "anonymous";
        if (std::regex_search(rest, m, value)) {
            text = m[1].str();
            if (m[2].matched) {
                type = m[2].str();
                // Drops a prefix or a namespace in braces: "xs:decimal" becomes "decimal", and
                // "{urn:a}Price" becomes "Price".
                size_t colon = type.find_last_of(":}");
                if (colon != std::string::npos) type = type.substr(colon + 1);
            }
        }
        out.errorCode = kErrDatatype;
        out.reason = "Error parsing '" + text + "' as " + type + " datatype.\r\n" + tail;
        return out;
    }
    // The range test relies on the four cvc-attribute codes being consecutive in libxml2's
    // enumeration.
    bool attributeError =
        error.code >= XML_SCHEMAV_CVC_ATTRIBUTE_1 && error.code <= XML_SCHEMAV_CVC_ATTRIBUTE_4;
    // These complex-type codes also concern attributes: 3.2.1 and 3.2.2 report an attribute that
    // is not allowed, 4 a required one that is missing. Whatever is left counts as a content error
    // and keeps libxml2's own message.
    attributeError = attributeError || error.code == XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_1 ||
                     error.code == XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_2 ||
                     error.code == XML_SCHEMAV_CVC_COMPLEX_TYPE_4;
    out.errorCode = attributeError ? kErrAttribute : kErrContent;
    out.reason = message + "\r\n";
    return out;
}

// ----- the set --------------------------------------------------------------------------

SchemaSet::~SchemaSet() {
    // The set owns both the compiled schema and the documents. compiled_ is a void pointer and
    // null when nothing is compiled, so it needs the check and the cast.
    if (compiled_) xmlSchemaFree(static_cast<xmlSchemaPtr>(compiled_));
    for (auto& [ns, doc] : docs_)
        xmlFreeDoc(doc);
}

// Compiles the given documents without touching the members, so that Add can try out a changed set
// first. On success the caller owns *compiled; on failure *compiled is null and *error holds the
// first message.
bool SchemaSet::Compile(const std::map<std::string, xmlDocPtr>& docs, void** compiled,
                        std::string* error) {
    *compiled = nullptr;
    // An empty set is no failure: the result is true with a null schema, which Validate treats as
    // having no schema.
    if (docs.empty()) return true;
    std::map<std::string, std::string> provided;
    std::string driver;
    if (docs.size() == 1) {
        driver = SerializeDoc(docs.begin()->second);
    } else {
        // One driver schema imports every namespace of the set.
        driver =
            std::string("<xs:schema xmlns:xs='") + kXsNs + "' targetNamespace='" + kDriverNs + "'>";
        // The counter gives each document its own made-up address. With the namespaces "" and
        // "urn:a", the map order yields x-platform-schema:0 for "" and x-platform-schema:1 for
        // "urn:a".
        int index = 0;
        for (auto& [ns, doc] : docs) {
            std::string address = "x-platform-schema:" + std::to_string(index++);
            provided[address] = SerializeDoc(doc);
            driver += "<xs:import schemaLocation='" + address + "'";
            // A schema without a target namespace is imported without a namespace attribute. XML
            // Schema allows that only when the importing schema has a target namespace, which the
            // driver does.
            if (!ns.empty()) driver += " namespace='" + EscapeText(ns, true) + "'";
            driver += "/>";
        }
        driver += "</xs:schema>";
    }
    LoadPolicy policy;
    policy.allowExternal = true; // imports and includes are read like load reads
    // The policy holds only a pointer to the map. provided and policy are declared before scope,
    // so they are destroyed after it.
    policy.provided = &provided;
    PolicyScope scope(&policy);
    ErrorCapture capture;
    // Errors from reading the XML itself go to the general handler, errors from the schema parser
    // to the handler set on the context below. Both feed the same capture, so the earliest one
    // wins.
    xmlSetStructuredErrorFunc(&capture, Capture);
    xmlSchemaParserCtxtPtr ctxt =
        xmlSchemaNewMemParserCtxt(driver.data(), static_cast<int>(driver.size()));
    xmlSchemaSetParserStructuredErrors(ctxt, Capture, &capture);
    xmlSchemaPtr schema = xmlSchemaParse(ctxt);
    xmlSchemaFreeParserCtxt(ctxt);
    // capture is a local variable, so the general handler must be removed before the function
    // returns; otherwise a later libxml2 error would write through a dangling pointer.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // libxml2 may return a schema although it has reported an error. Such a schema is rejected and
    // freed too.
    if (!schema || capture.have) {
        if (schema) xmlSchemaFree(schema);
        *error = capture.message.empty() ? "The schema is not valid." : capture.message;
        return false;
    }
    *compiled = schema;
    return true;
}

// Puts a copy of the schema under ns, replacing a document already there. The caller keeps
// ownership of schema. If any check or the compilation fails, the set stays as it was and *error
// says why.
bool SchemaSet::Add(const std::string& ns, xmlDocPtr schema, std::string* error) {
    xmlNodePtr root = xmlDocGetRootElement(schema);
    if (!root || !root->ns || !xmlStrEqual(root->ns->href, BAD_CAST kXsNs) ||
        !xmlStrEqual(root->name, BAD_CAST "schema")) {
        *error = "The document is not an XML Schema (xs:schema root element expected).";
        return false;
    }
    std::string target = TargetNamespace(schema);
    // ns is the key by which Validate looks up a root element, so it must equal the declared
    // target namespace.
    if (target != ns) {
        *error = "The target namespace '" + target +
                 "' of the schema does not match the namespace '" + ns + "' it is added under.";
        return false;
    }
    xmlDocPtr copy = xmlCopyDoc(schema, 1);
    // A tree can hold its XML declaration as a processing instruction named "xml". SerializeDoc
    // writes a declaration of its own, and a second one would make the text malformed, so this
    // node is removed from the copy.
    xmlNodePtr first = copy->children;
    if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        xmlUnlinkNode(first);
        xmlFreeNode(first);
    }
    ClearPrivate(reinterpret_cast<xmlNodePtr>(copy));
    copy->_private = nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Copies only the pointers; the trees are shared with docs_. The new document is tried in this
    // map while docs_ and compiled_ remain valid.
    std::map<std::string, xmlDocPtr> next = docs_;
    next[ns] = copy;
    void* compiled = nullptr;
    if (!Compile(next, &compiled, error)) {
        // Only the new copy is freed here, since the other pointers in next still belong to docs_.
        xmlFreeDoc(copy);
        return false;
    }
    // The replaced tree is freed only now, after the compilation has succeeded, because until then
    // it is still part of the set.
    if (auto it = docs_.find(ns); it != docs_.end()) xmlFreeDoc(it->second);
    docs_[ns] = copy;
    if (compiled_) xmlSchemaFree(static_cast<xmlSchemaPtr>(compiled_));
    compiled_ = compiled;
    // The cached model describes the old documents. Callers that still hold it keep it alive
    // through their shared_ptr.
    model_.reset();
    return true;
}

// Takes a namespace out and recompiles the rest; an unknown namespace changes nothing. Unlike Add,
// this is not undone when compilation fails.
void SchemaSet::Remove(const std::string& ns) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = docs_.find(ns);
    if (it == docs_.end()) return;
    xmlFreeDoc(it->second);
    docs_.erase(it);
    if (compiled_) xmlSchemaFree(static_cast<xmlSchemaPtr>(compiled_));
    // Cleared first so that the freed schema is not reachable. If the remaining documents do not
    // compile without the removed one, compiled_ stays null and Validate answers kErrNoSchema
    // until a later change compiles.
    compiled_ = nullptr;
    std::string ignored;
    Compile(docs_, &compiled_, &ignored);
    model_.reset();
}

bool SchemaSet::Has(const std::string& ns) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return docs_.count(ns) != 0;
}

// The names come out in the sorted order of the map; a schema without a target namespace appears
// as an empty string.
std::vector<std::string> SchemaSet::Namespaces() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> out;
    for (auto& [ns, doc] : docs_)
        out.push_back(ns);
    return out;
}

// Returns a deep copy that the caller must free with xmlFreeDoc, or null if the namespace is not
// in the set.
xmlDocPtr SchemaSet::Copy(const std::string& ns) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = docs_.find(ns);
    return it == docs_.end() ? nullptr : xmlCopyDoc(it->second, 1);
}

// Validates doc against the compiled set and fills *error with the first error only. The lock is
// held throughout, so Add and Remove cannot free compiled_ during the run.
bool SchemaSet::Validate(xmlDocPtr doc, ParseError* error) {
    error->Clear();
    xmlNodePtr root = xmlDocGetRootElement(doc);
    std::string ns = root && root->ns ? Cstr(root->ns->href) : "";
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The namespace of the root element must itself be in the set. A root without a namespace
    // needs a schema stored under the empty string.
    if (!root || !docs_.count(ns) || !compiled_) {
        error->errorCode = kErrNoSchema;
        error->reason =
            "Validate failed because the root element had no associated DTD/schema.\r\n";
        return false;
    }
    ErrorCapture capture;
    xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(static_cast<xmlSchemaPtr>(compiled_));
    xmlSchemaSetValidStructuredErrors(ctxt, Capture, &capture);
    int rc = xmlSchemaValidateDoc(ctxt, doc);
    xmlSchemaFreeValidCtxt(ctxt);
    // xmlSchemaValidateDoc returns 0 for a valid document, a positive code for an invalid one and
    // -1 for an internal failure.
    if (rc == 0 && !capture.have) return true;
    xmlError first = capture.first;
    // If the run failed without a captured error, first is all zero. ValidationError then finds no
    // matching code and reports this general text as a content error.
    std::string message = capture.message.empty() ? "The document is not valid." : capture.message;
    // Capture cleared the pointer, so it is set again to the saved text; message outlives the call
    // below.
    first.message = message.data();
    *error = ValidationError(first);
    // Set after the assignment above, which replaces the whole error object.
    if (doc->URL) error->url = Cstr(doc->URL);
    return false;
}

// ----- schema object model --------------------------------------------------------------

namespace {

// Maps the local name of a built-in XML Schema type to its item type. 0 means the name is unknown,
// and TypeByName then falls back to a plain simple type.
int BuiltinType(const std::string& local) {
    static const std::map<std::string, int> table = {
        {"anyType", SOMITEM_ANYTYPE},
        {"anyURI", SOMITEM_DATATYPE_ANYURI},
        {"base64Binary", SOMITEM_DATATYPE_BASE64BINARY},
        {"boolean", SOMITEM_DATATYPE_BOOLEAN},
        {"byte", SOMITEM_DATATYPE_BYTE},
        {"date", SOMITEM_DATATYPE_DATE},
        {"dateTime", SOMITEM_DATATYPE_DATETIME},
        {"gDay", SOMITEM_DATATYPE_DAY},
        {"decimal", SOMITEM_DATATYPE_DECIMAL},
        {"double", SOMITEM_DATATYPE_DOUBLE},
        {"duration", SOMITEM_DATATYPE_DURATION},
        {"ENTITIES", SOMITEM_DATATYPE_ENTITIES},
        {"ENTITY", SOMITEM_DATATYPE_ENTITY},
        {"float", SOMITEM_DATATYPE_FLOAT},
        {"hexBinary", SOMITEM_DATATYPE_HEXBINARY},
        {"ID", SOMITEM_DATATYPE_ID},
        {"IDREF", SOMITEM_DATATYPE_IDREF},
        {"IDREFS", SOMITEM_DATATYPE_IDREFS},
        {"int", SOMITEM_DATATYPE_INT},
        {"integer", SOMITEM_DATATYPE_INTEGER},
        {"language", SOMITEM_DATATYPE_LANGUAGE},
        {"long", SOMITEM_DATATYPE_LONG},
        {"gMonth", SOMITEM_DATATYPE_MONTH},
        {"gMonthDay", SOMITEM_DATATYPE_MONTHDAY},
        {"Name", SOMITEM_DATATYPE_NAME},
        {"NCName", SOMITEM_DATATYPE_NCNAME},
        {"negativeInteger", SOMITEM_DATATYPE_NEGATIVEINTEGER},
        {"NMTOKEN", SOMITEM_DATATYPE_NMTOKEN},
        {"NMTOKENS", SOMITEM_DATATYPE_NMTOKENS},
        {"nonNegativeInteger", SOMITEM_DATATYPE_NONNEGATIVEINTEGER},
        {"nonPositiveInteger", SOMITEM_DATATYPE_NONPOSITIVEINTEGER},
        {"normalizedString", SOMITEM_DATATYPE_NORMALIZEDSTRING},
        {"NOTATION", SOMITEM_DATATYPE_NOTATION},
        {"positiveInteger", SOMITEM_DATATYPE_POSITIVEINTEGER},
        {"QName", SOMITEM_DATATYPE_QNAME},
        {"short", SOMITEM_DATATYPE_SHORT},
        {"string", SOMITEM_DATATYPE_STRING},
        {"time", SOMITEM_DATATYPE_TIME},
        {"token", SOMITEM_DATATYPE_TOKEN},
        {"unsignedByte", SOMITEM_DATATYPE_UNSIGNEDBYTE},
        {"unsignedInt", SOMITEM_DATATYPE_UNSIGNEDINT},
        {"unsignedLong", SOMITEM_DATATYPE_UNSIGNEDLONG},
        {"unsignedShort", SOMITEM_DATATYPE_UNSIGNEDSHORT},
        {"gYear", SOMITEM_DATATYPE_YEAR},
        {"gYearMonth", SOMITEM_DATATYPE_YEARMONTH},
        {"anySimpleType", SOMITEM_DATATYPE_ANYSIMPLETYPE},
    };
    auto it = table.find(local);
    return it == table.end() ? 0 : it->second;
}

// Tests for an element of the XML Schema namespace; a null local accepts any name. It also accepts
// a null node, and it filters out text and comment nodes while children are walked.
bool IsXs(xmlNodePtr n, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && n->ns && xmlStrEqual(n->ns->href, BAD_CAST kXsNs) &&
           (!local || xmlStrEqual(n->name, BAD_CAST local));
}

// Reads an attribute that has no namespace. Callers take an empty result to mean that the
// attribute is absent.
std::string Attr(xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetNoNsProp(n, BAD_CAST name);
    std::string s = Cstr(v);
    xmlFree(v);
    return s;
}

// Reads minOccurs or maxOccurs. A missing value gives 1, the default in XML Schema, and
// "unbounded" gives -1; text that is no number or does not fit an int also gives 1.
int Occurs(xmlNodePtr n, const char* name) {
    std::string v = Trim(Attr(n, name));
    if (v.empty()) return 1;
    if (v == "unbounded") return -1;
    try {
        return std::stoi(v);
    } catch (...) {
        return 1;
    }
}

using QName = std::pair<std::string, std::string>; // namespace, local

// Turns the schema documents into items owned by the model. Index must have run for all documents
// before Build, because a name in one may refer to a declaration in another. built_ maps a node to
// its item, so a declaration reached by several paths yields one item and recursive declarations
// come to an end.
class Builder {
public:
    explicit Builder(SomModel* model) : model_(model) {}

    void Index(xmlDocPtr doc) {
        xmlNodePtr root = xmlDocGetRootElement(doc);
        std::string tns = Attr(root, "targetNamespace");
        roots_.push_back(root);
        // Only top-level declarations can be referred to by name, so only they are indexed. Other
        // children, such as xs:annotation or xs:import, match no branch and are skipped.
        for (xmlNodePtr c = root->children; c; c = c->next) {
            if (!IsXs(c, nullptr)) continue;
            QName key{tns, Attr(c, "name")};
            std::string kind = Cstr(c->name);
            if (kind == "element")
                elements_[key] = c;
            else if (kind == "complexType" || kind == "simpleType")
                types_[key] = c;
            else if (kind == "group")
                groups_[key] = c;
            else if (kind == "attributeGroup")
                attributeGroups_[key] = c;
            else if (kind == "attribute")
                attributes_[key] = c;
        }
    }

    // Works in two passes. The schema items of all roots must exist first, because building one
    // schema can pull in declarations of another, and SchemaOf has to find their schema item.
    void Build() {
        for (xmlNodePtr root : roots_) {
            std::string tns = Attr(root, "targetNamespace");
            SomItem* schema = New(SOMITEM_SCHEMA, "", tns);
            schema->schema = schema;
            schema->version = Attr(root, "version");
            schema->id = Attr(root, "id");
            // The set holds one document per target namespace, so no entry overwrites another.
            model_->schemas[tns] = schema;
            schemaOf_[root] = schema;
        }
        for (xmlNodePtr root : roots_) {
            // The map stores const pointers, but New created the object as non-const, so casting
            // the const away is allowed.
            SomItem* schema = const_cast<SomItem*>(schemaOf_[root]);
            for (xmlNodePtr c = root->children; c; c = c->next) {
                if (IsXs(c, "element"))
                    schema->elements.push_back(Element(c, true));
                else if (IsXs(c, "complexType") || IsXs(c, "simpleType"))
                    schema->types.push_back(Type(c));
                else if (IsXs(c, "attribute"))
                    schema->schemaAttributes.push_back(Attribute(c, true));
                else if (IsXs(c, "group"))
                    schema->modelGroups.push_back(GroupDefinition(c));
            }
        }
    }

private:
    SomItem* New(int type, std::string name, std::string ns) {
        // Items are allocated one by one, so the raw pointers between them stay valid while this
        // vector grows. They live as long as the model.
        model_->items.push_back(std::make_unique<SomItem>());
        SomItem* item = model_->items.back().get();
        item->itemType = type;
        item->name = std::move(name);
        item->ns = std::move(ns);
        return item;
    }

    // Climbs to the topmost element; its parent is the document, which is not an element node.
    xmlNodePtr RootOf(xmlNodePtr n) {
        while (n->parent && n->parent->type == XML_ELEMENT_NODE)
            n = n->parent;
        return n;
    }
    const SomItem* SchemaOf(xmlNodePtr n) { return schemaOf_[RootOf(n)]; }
    std::string TargetOf(xmlNodePtr n) { return Attr(RootOf(n), "targetNamespace"); }

    // Splits a qualified name and looks up its prefix from the context node upwards. With
    // xmlns:p="urn:a", "p:Price" gives {"urn:a", "Price"}. A name without a prefix takes the
    // default namespace, not the target namespace; an undeclared prefix gives an empty one.
    QName Resolve(xmlNodePtr context, const std::string& qname) {
        size_t colon = qname.find(':');
        std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
        std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        xmlNsPtr ns = xmlSearchNs(context->doc, context, prefix.empty() ? nullptr : X(prefix));
        return {ns ? Cstr(ns->href) : "", local};
    }

    // Finds the item for a type name. Built-in types have no node to serve as key, so they are
    // cached by name in builtins_. A name that no document defines gives null.
    const SomItem* TypeByName(xmlNodePtr context, const std::string& qname) {
        QName name = Resolve(context, qname);
        if (name.first == kXsNs) {
            int builtin = BuiltinType(name.second);
            auto key = "builtin:" + name.second;
            if (auto it = builtins_.find(key); it != builtins_.end()) return it->second;
            SomItem* item = New(builtin ? builtin : SOMITEM_SIMPLETYPE, name.second, kXsNs);
            builtins_[key] = item;
            return item;
        }
        auto it = types_.find(name);
        return it == types_.end() ? nullptr : Type(it->second);
    }

    const SomItem* AnyTypeItem() {
        if (!anyType_) anyType_ = New(SOMITEM_ANYTYPE, "anyType", kXsNs);
        return anyType_;
    }

    // Decides whether a declaration belongs to the target namespace. Global ones do; for local
    // ones the form attribute wins, then elementFormDefault or attributeFormDefault on the root,
    // and without either the name is unqualified.
    bool Qualified(xmlNodePtr decl, bool global, const char* defaultAttr) {
        if (global) return true;
        std::string form = Attr(decl, "form");
        if (!form.empty()) return form == "qualified";
        return Attr(RootOf(decl), defaultAttr) == "qualified";
    }

    const SomItem* Element(xmlNodePtr decl, bool global) {
        if (auto it = built_.find(decl); it != built_.end()) return it->second;
        std::string ref = Attr(decl, "ref");
        // A reference gets an item of its own, apart from the global declaration, because it
        // carries its own minOccurs and maxOccurs.
        if (!ref.empty()) {
            QName target = Resolve(decl, ref);
            SomItem* item = New(SOMITEM_ELEMENT, target.second, target.first);
            built_[decl] = item;
            item->schema = SchemaOf(decl);
            item->isReference = true;
            item->minOccurs = Occurs(decl, "minOccurs");
            item->maxOccurs = Occurs(decl, "maxOccurs");
            if (auto it = elements_.find(target); it != elements_.end())
                item->type = Element(it->second, true)->type;
            return item;
        }
        SomItem* item = New(SOMITEM_ELEMENT, Attr(decl, "name"),
                            Qualified(decl, global, "elementFormDefault") ? TargetOf(decl) : "");
        // Recorded before the type is resolved. An element whose type contains the same element
        // again would otherwise recurse without end; the inner visit gets this item, still being
        // filled.
        built_[decl] = item;
        item->schema = SchemaOf(decl);
        item->id = Attr(decl, "id");
        // A global declaration has no occurrence of its own, so both values are 1.
        item->minOccurs = global ? 1 : Occurs(decl, "minOccurs");
        item->maxOccurs = global ? 1 : Occurs(decl, "maxOccurs");
        item->isAbstract = Attr(decl, "abstract") == "true";
        item->isNillable = Attr(decl, "nillable") == "true";
        item->defaultValue = Attr(decl, "default");
        item->fixedValue = Attr(decl, "fixed");
        std::string type = Attr(decl, "type");
        if (!type.empty()) {
            item->type = TypeByName(decl, type);
        } else {
            for (xmlNodePtr c = decl->children; c && !item->type; c = c->next) {
                if (IsXs(c, "complexType") || IsXs(c, "simpleType")) item->type = Type(c);
            }
        }
        // XML Schema gives an element without a type the type anyType. A type name that cannot be
        // found ends here as well.
        if (!item->type) item->type = AnyTypeItem();
        return item;
    }

    const SomItem* Attribute(xmlNodePtr decl, bool global) {
        if (auto it = built_.find(decl); it != built_.end()) return it->second;
        std::string ref = Attr(decl, "ref");
        SomItem* item;
        if (!ref.empty()) {
            QName target = Resolve(decl, ref);
            item = New(SOMITEM_ATTRIBUTE, target.second, target.first);
            item->isReference = true;
            if (auto it = attributes_.find(target); it != attributes_.end())
                item->type = Attribute(it->second, true)->type;
        } else {
            item = New(SOMITEM_ATTRIBUTE, Attr(decl, "name"),
                       Qualified(decl, global, "attributeFormDefault") ? TargetOf(decl) : "");
            std::string type = Attr(decl, "type");
            if (!type.empty()) item->type = TypeByName(decl, type);
            // An inline simple type is the other way to give the type. Unlike Element, this method
            // puts in no default if there is neither.
            for (xmlNodePtr c = decl->children; c && !item->type; c = c->next) {
                if (IsXs(c, "simpleType")) item->type = Type(c);
            }
        }
        built_[decl] = item;
        item->schema = SchemaOf(decl);
        std::string use = Attr(decl, "use");
        // Any other value, and a missing one, counts as optional, which is the default in XML
        // Schema.
        item->use = use == "required"     ? SCHEMAUSE_REQUIRED
                    : use == "prohibited" ? SCHEMAUSE_PROHIBITED
                                          : SCHEMAUSE_OPTIONAL;
        item->defaultValue = Attr(decl, "default");
        item->fixedValue = Attr(decl, "fixed");
        return item;
    }

    // Appends the attributes of a type or group to *out in document order, with references to
    // attribute groups replaced by the attributes they contain.
    void Attributes(xmlNodePtr holder, std::vector<const SomItem*>* out, int depth = 0) {
        // Attribute groups are not recorded in built_, so this limit is what ends a group that
        // refers to itself, directly or through others.
        if (depth > 32) return;
        for (xmlNodePtr c = holder->children; c; c = c->next) {
            if (IsXs(c, "attribute")) {
                out->push_back(Attribute(c, false));
            } else if (IsXs(c, "attributeGroup")) {
                std::string ref = Attr(c, "ref");
                auto it = attributeGroups_.find(Resolve(c, ref));
                if (!ref.empty() && it != attributeGroups_.end())
                    Attributes(it->second, out, depth + 1);
            }
        }
    }

    // Builds the item for one part of a content model. Null means the node is no particle, for
    // example an annotation or text, and callers skip it.
    const SomItem* Particle(xmlNodePtr n) {
        if (IsXs(n, "element")) return Element(n, false);
        if (IsXs(n, "sequence") || IsXs(n, "choice") || IsXs(n, "all")) return ModelGroup(n);
        if (IsXs(n, "group")) {
            if (auto it = built_.find(n); it != built_.end()) return it->second;
            // A group reference has its own occurrence range, so it gets its own item and takes
            // over the particles of the definition.
            SomItem* item = New(SOMITEM_GROUP, "", "");
            built_[n] = item;
            item->schema = SchemaOf(n);
            item->minOccurs = Occurs(n, "minOccurs");
            item->maxOccurs = Occurs(n, "maxOccurs");
            std::string ref = Attr(n, "ref");
            if (!ref.empty()) {
                QName target = Resolve(n, ref);
                item->name = target.second;
                item->ns = target.first;
                if (auto it = groups_.find(target); it != groups_.end())
                    item->particles = GroupDefinition(it->second)->particles;
            }
            return item;
        }
        if (IsXs(n, "any")) {
            // Not recorded in built_: the enclosing group is, so its children are walked only
            // once.
            SomItem* item = New(SOMITEM_ANY, "", "");
            item->schema = SchemaOf(n);
            item->minOccurs = Occurs(n, "minOccurs");
            item->maxOccurs = Occurs(n, "maxOccurs");
            return item;
        }
        return nullptr;
    }

    const SomItem* GroupDefinition(xmlNodePtr def) {
        if (auto it = built_.find(def); it != built_.end()) return it->second;
        SomItem* item = New(SOMITEM_GROUP, Attr(def, "name"), TargetOf(def));
        // Recorded before the children are visited, because a particle inside may lead back to
        // this group.
        built_[def] = item;
        item->schema = SchemaOf(def);
        for (xmlNodePtr c = def->children; c; c = c->next) {
            if (const SomItem* p = Particle(c)) item->particles.push_back(p);
        }
        return item;
    }

    const SomItem* ModelGroup(xmlNodePtr n) {
        if (auto it = built_.find(n); it != built_.end()) return it->second;
        // Particle calls this only for all, choice and sequence, so the last case needs no test.
        int type = IsXs(n, "all")      ? SOMITEM_ALL
                   : IsXs(n, "choice") ? SOMITEM_CHOICE
                                       : SOMITEM_SEQUENCE;
        SomItem* item = New(type, "", "");
        built_[n] = item;
        item->schema = SchemaOf(n);
        item->minOccurs = Occurs(n, "minOccurs");
        item->maxOccurs = Occurs(n, "maxOccurs");
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (const SomItem* p = Particle(c)) item->particles.push_back(p);
        }
        return item;
    }

    // One item stands for the empty content of all types in the model, so it belongs to no
    // particular schema.
    const SomItem* EmptyModel() {
        if (!empty_) empty_ = New(SOMITEM_EMPTYPARTICLE, "", "");
        return empty_;
    }

    // Finds the node that holds a type's content. XML Schema allows at most one of these four
    // directly under a type or derivation, so the first is enough.
    static xmlNodePtr FirstParticle(xmlNodePtr holder) {
        for (xmlNodePtr c = holder->children; c; c = c->next) {
            if (IsXs(c, "sequence") || IsXs(c, "choice") || IsXs(c, "all") || IsXs(c, "group"))
                return c;
        }
        return nullptr;
    }

    // Builds a simple or complex type, named or inline. For a complex type it collects the
    // attributes, the content model and the kind of content, and joins in the base type when the
    // type is an extension.
    const SomItem* Type(xmlNodePtr decl) {
        if (auto it = built_.find(decl); it != built_.end()) return it->second;
        bool complex = IsXs(decl, "complexType");
        std::string name = Attr(decl, "name");
        SomItem* item = New(complex ? SOMITEM_COMPLEXTYPE : SOMITEM_SIMPLETYPE, name,
                            name.empty() ? "" : TargetOf(decl));
        // Recorded before the content is read, so that a recursive type, such as a tree node
        // containing nodes of its own type, finds this item and stops.
        built_[decl] = item;
        item->schema = SchemaOf(decl);
        item->id = Attr(decl, "id");
        // Nothing more is read for a simple type; its facets and base do not enter the model.
        if (!complex) return item;
        item->isAbstract = Attr(decl, "abstract") == "true";
        bool mixed = Attr(decl, "mixed") == "true";
        const SomItem* model = nullptr;
        int content = SCHEMACONTENTTYPE_EMPTY;
        xmlNodePtr simple = nullptr, complexContent = nullptr;
        for (xmlNodePtr c = decl->children; c; c = c->next) {
            if (IsXs(c, "simpleContent"))
                simple = c;
            else if (IsXs(c, "complexContent"))
                complexContent = c;
        }
        if (simple) {
            content = SCHEMACONTENTTYPE_TEXTONLY;
            for (xmlNodePtr d = simple->children; d; d = d->next) {
                if (IsXs(d, "extension") || IsXs(d, "restriction"))
                    Attributes(d, &item->attributes);
            }
        } else if (complexContent) {
            // mixed may stand on the type or on its complexContent; either one is enough.
            mixed = mixed || Attr(complexContent, "mixed") == "true";
            for (xmlNodePtr d = complexContent->children; d; d = d->next) {
                bool extension = IsXs(d, "extension");
                if (!extension && !IsXs(d, "restriction")) continue;
                const SomItem* base = TypeByName(d, Attr(d, "base"));
                xmlNodePtr own = FirstParticle(d);
                const SomItem* ownModel = own ? Particle(own) : nullptr;
                // An extension adds to its base: the base attributes come first and its own are
                // appended below.
                if (extension && base && base->itemType == SOMITEM_COMPLEXTYPE) {
                    item->attributes = base->attributes;
                    const SomItem* baseModel =
                        base->contentModel && base->contentModel->itemType != SOMITEM_EMPTYPARTICLE
                            ? base->contentModel
                            : nullptr;
                    // The base content comes before the added content. A base with (a, b) extended
                    // by (c) becomes a sequence of two particles, (a, b) and (c); the items are
                    // shared, not copied.
                    if (baseModel && ownModel) {
                        SomItem* both = New(SOMITEM_SEQUENCE, "", "");
                        both->schema = item->schema;
                        both->particles = {baseModel, ownModel};
                        model = both;
                    } else {
                        model = baseModel ? baseModel : ownModel;
                    }
                    // An extension that adds only attributes to a text-only base keeps the
                    // text-only content instead of becoming empty.
                    if (!model && base->contentType == SCHEMACONTENTTYPE_TEXTONLY)
                        content = SCHEMACONTENTTYPE_TEXTONLY;
                } else {
                    // A restriction states its whole content anew, so the base's model is not
                    // taken over. An extension whose base is unknown or not a complex type ends
                    // here too.
                    model = ownModel;
                }
                Attributes(d, &item->attributes);
            }
        } else if (xmlNodePtr particle = FirstParticle(decl)) {
            model = Particle(particle);
        }
        // In the short form the attributes stand directly under the type; otherwise they stand
        // inside the extension or restriction and were collected above.
        if (!complexContent && !simple) Attributes(decl, &item->attributes);
        // The order matters: mixed overrides the other kinds, even without any particle. A mixed
        // type without child elements is thus MIXED with the empty model.
        if (model) content = SCHEMACONTENTTYPE_ELEMENTONLY;
        if (mixed) content = SCHEMACONTENTTYPE_MIXED;
        item->contentType = content;
        item->contentModel = model ? model : EmptyModel();
        return item;
    }

    SomModel* model_;
    std::vector<xmlNodePtr> roots_;
    std::map<xmlNodePtr, const SomItem*> schemaOf_;
    // Top-level declarations by namespace and local name. The nodes belong to the documents of the
    // set, so the builder must not be used after those change.
    std::map<QName, xmlNodePtr> elements_, types_, groups_, attributeGroups_, attributes_;
    std::map<xmlNodePtr, const SomItem*> built_;
    std::map<std::string, const SomItem*> builtins_;
    SomItem* anyType_ = nullptr;
    SomItem* empty_ = nullptr;
};

} // namespace

// Returns the item tree, built on first use and shared until Add or Remove discards it. For an
// empty set the model is empty, not null.
std::shared_ptr<SomModel> SchemaSet::Model() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (model_) return model_;
    auto model = std::make_shared<SomModel>();
    // The builder exists only in this call, under the lock, because it holds pointers into docs_.
    // The items themselves keep strings, numbers and links to each other.
    Builder builder(model.get());
    for (auto& [ns, doc] : docs_)
        builder.Index(doc);
    if (!docs_.empty()) builder.Build();
    // Stored only after the build is complete, so an exception on the way leaves no half-built
    // model in the cache.
    model_ = model;
    return model_;
}

} // namespace msxml_core
