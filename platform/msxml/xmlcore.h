// The libxml2 core under the XML document objects: documents with node lifetime
// tracking, tree edits that never merge or free nodes behind a reference, namespace
// reconciliation, serialisation, parsing with parse errors, XPath selection, XSLT and
// XML Schema. Plain C++ over libxml2 and libxslt; the COM classes sit on top of it.
// Internal to platform/msxml: it includes libxml2 headers.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "platform/msxml/limits.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace msxml_core {

// ----- text helpers ---------------------------------------------------------------------

std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);
// UTF-16 units of a UTF-8 text, and the conversion into a buffer of that many units.
size_t Utf16Length(std::string_view text);
void ToUtf16(std::string_view text, char16_t* out);
inline const char* Cstr(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}
inline const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}
bool IsXmlSpace(char c);
std::string Trim(std::string_view text);

// ----- parse errors ---------------------------------------------------------------------

// The fields of a parse or validation error as the parse-error object reports them.
struct ParseError {
    int32_t errorCode = 0; // HRESULT-style code; 0 = no error
    std::string reason;    // ends with "\r\n" like the reasons of the original parser
    std::string srcText;   // the failing line of the source
    std::string url;
    int32_t line = 0;
    int32_t linepos = 0;
    int32_t filepos = 0;
    void Clear() { *this = ParseError{}; }
};

// Error codes given by the layer. The parse-error codes the system compares are the
// public ones; others are stable codes of this layer.
constexpr int32_t kErrResourceNotFound = static_cast<int32_t>(0x800C0005); // cannot load
constexpr int32_t kErrMalformed = static_cast<int32_t>(0xC00CE504);        // not well-formed
constexpr int32_t kErrNoRoot = static_cast<int32_t>(0xC00CE558);           // no document element
constexpr int32_t kErrForbidden = static_cast<int32_t>(0x80070005);        // access denied
constexpr int32_t kErrDatatype = static_cast<int32_t>(0xC00CE184);         // value of a simple type
constexpr int32_t kErrContent = static_cast<int32_t>(0xC00CE00D);          // content model
constexpr int32_t kErrAttribute = static_cast<int32_t>(0xC00CE00E);        // attribute not valid
constexpr int32_t kErrNoSchema = static_cast<int32_t>(0xC00CE224); // nothing to validate against
constexpr int32_t kErrSchemaInvalid = static_cast<int32_t>(0xC00CE1A0); // schema does not compile
constexpr int32_t kErrXslt = static_cast<int32_t>(0x80004005);          // transformation failed
constexpr int32_t kErrTooLarge = static_cast<int32_t>(0x800700DF);      // beyond a read limit

// ----- documents and node lifetime ------------------------------------------------------

struct DocCore;

// A live reference to a node, kept in node->_private (or in the _private of a namespace
// declaration). The core moves it when its node moves to another document.
class NodeProxy {
public:
    virtual ~NodeProxy() = default;
    virtual void MoveToCore(DocCore* core) = 0;
    // A namespace declaration left its element (it lives on in the document).
    virtual void DeclarationRemoved() {}
};

// Parser and selection settings of one document.
struct DocSettings {
    bool async = true;
    bool validateOnParse = true;
    bool resolveExternals = false;
    bool preserveWhiteSpace = false;
    bool xpathLanguage = true; // "SelectionLanguage" (XPath; XSLPattern evaluates as XPath)
    // As a style sheet: document() may read any location (see DocumentReadPolicy).
    bool allowDocumentFunction = false;
    // As a style sheet: the "LocalReadFolder" property (see DocumentReadPolicy::localFolder).
    std::optional<std::string> localReadFolder;
    std::string selectionNamespaces;
    std::vector<std::pair<std::string, std::string>> prefixes; // parsed selectionNamespaces
};

class XPathCache;

// One tree: the libxml2 document, its detached subtrees and its lock. Reference counted:
// the document object and every node reference hold it, so a node stays valid while
// referenced and a detached subtree is freed with its last reference or its document.
struct DocCore {
    DocCore();
    ~DocCore();
    DocCore(const DocCore&) = delete;
    DocCore& operator=(const DocCore&) = delete;

    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Replaces the tree (after a load). Nodes of the old tree that are still referenced
    // keep living in a retired core of their own.
    void ReplaceTree(xmlDocPtr fresh);

    // Marks a subtree as detached from the tree (removed, created, or replaced); it is
    // made self-contained in its namespaces.
    void AddOrphan(xmlNodePtr root);
    void RemoveOrphan(xmlNodePtr root) { orphans.erase(root); }
    // Called when a node reference ends: frees the detached subtree holding the node
    // when nothing in it is referenced any more.
    void CollectOrphanOf(xmlNodePtr node);

    // Every edit that inserts, removes, moves or replaces nodes (a load of the whole tree
    // too), or that changes how paths name elements (the selection namespaces), counts
    // here: a node's path found at one revision holds while the revision stays.
    void TreeChanged() { ++treeRevision; }
    // The same for the element nodes alone: an edit that inserts, removes, moves or
    // replaces elements (an edit of text, comments or processing instructions does not).
    void ElementsChanged() { ++elementRevision; }
    // ElementsChanged when the node is an element or a fragment (which may hold some).
    void ElementsChangedBy(xmlNodePtr node) {
        if (node == nullptr || node->type == XML_ELEMENT_NODE ||
            node->type == XML_DOCUMENT_FRAG_NODE)
            ElementsChanged();
    }

    xmlDocPtr doc = nullptr;
    std::uint64_t treeRevision = 0;
    std::uint64_t elementRevision = 0;
    // Sibling positions (XmlSiblingPosition) counted at one revision, by node and test:
    // commands and their undo records name the same element again and again, and on a
    // long flat form each count walks thousands of siblings.
    std::uint64_t positionsRevision = 0;
    std::unordered_map<std::uintptr_t, long> siblingPositions;
    std::recursive_mutex mutex;
    std::atomic<long> refs{1};
    std::unordered_set<xmlNodePtr> orphans;
    std::unordered_set<xmlNsPtr> implicitNs; // declarations the layer made itself
    std::unique_ptr<XPathCache> xpath;
    DocSettings settings;
    std::string url;
    NodeProxy* documentProxy = nullptr; // the document object, weak
};

DocCore* CoreOf(xmlDocPtr doc);
xmlDocPtr NewEmptyDoc();

// Locks two cores (a cross-document insert) in a fixed order.
class DualLock {
public:
    DualLock(DocCore* a, DocCore* b);
    ~DualLock();

private:
    DocCore* first_;
    DocCore* second_;
};

// ----- tree edits -----------------------------------------------------------------------

bool SubtreeHasProxy(xmlNodePtr root);
// Clears the node references of a copied tree (copies never share them).
void ClearPrivate(xmlNodePtr root);
xmlNodePtr SubtreeRoot(xmlNodePtr node);

// Detaches a node from its parent (attribute: from its element) and keeps it as an
// orphan of its document.
void DetachNode(DocCore* core, xmlNodePtr node);

// Checks whether child may be inserted under parent (type rules, no cycles, one document
// element). Returns an empty text or the reason.
// `leaving` is a child that the same edit removes (replaceChild): it does not count as
// the document's element.
std::string CheckInsert(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr leaving = nullptr);

// Inserts child (of any document; a node of another document is moved there) before ref
// (null = append). A fragment inserts its children. Returns the first inserted node.
// Text nodes are never merged.
xmlNodePtr InsertChild(DocCore* core, xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref);

// Moves a node of another core into this one (detached, an orphan of target).
void AdoptIntoCore(DocCore* target, DocCore* source, xmlNodePtr node);

// Ensures that every namespace referenced in the subtree is declared inside it or in the
// scope of its parent, and drops declarations the layer made that have become redundant.
void ReconcileNamespaces(DocCore* core, xmlNodePtr root);

// Sets an element's text: its children are replaced by one text node.
void SetElementText(DocCore* core, xmlNodePtr element, const std::string& text);

// Deep or shallow copy, detached, in the same document.
xmlNodePtr CopyNode(DocCore* core, xmlNodePtr node, bool deep);

// Removes white-space-only text nodes outside xml:space="preserve" (a load without
// preserveWhiteSpace). spaceAttributes false: the caller knows that the tree holds no
// xml:space attribute.
void StripBlankText(xmlNodePtr root, bool preserve, bool spaceAttributes = true);

// Text of a node as the text property gives it. Without preserve, every text piece is
// trimmed and the non-empty pieces are joined by one space.
std::string NodeText(xmlNodePtr node, bool preserve);

// ----- namespace declarations as attributes ---------------------------------------------

// The namespace declarations of an element appear as attributes named "xmlns" or
// "xmlns:p". Returns the declaration on the element itself, or null.
xmlNsPtr FindDeclaration(xmlNodePtr element, const xmlChar* prefix);
bool IsDeclarationName(std::string_view qname, std::string* prefix);
// Declares (or changes an unused) prefix; false when the prefix is bound differently in use.
bool SetDeclaration(DocCore* core, xmlNodePtr element, const std::string& prefix,
                    const std::string& uri);
// Removes a declaration; elements using it keep their namespace (it is redeclared on
// output when needed).
void RemoveDeclaration(DocCore* core, xmlNodePtr element, xmlNsPtr ns);

// Finds or creates the namespace for prefix/uri in scope of element (declared on it when
// missing). For a detached attribute (element null) the declaration lives in the document.
xmlNsPtr EnsureNamespace(DocCore* core, xmlNodePtr element, const std::string& prefix,
                         const std::string& uri);

// ----- serialisation --------------------------------------------------------------------

// The xml property of a node: a subtree carries every namespace declaration it needs. A
// document gives its top-level nodes each followed by CR LF; the XML declaration is
// written without its encoding.
std::string SerializeNode(xmlNodePtr node);
// The same text handed to take while it lies in the serialiser's buffer (no copy).
void SerializeNode(xmlNodePtr node, const std::function<void(std::string_view)>& take);
// The text of a file written by save: the declaration keeps (or gets) its encoding, UTF-8.
std::string SerializeForSave(xmlDocPtr doc);
// Writes that text to out and closes it; false when a write failed. rootMissing, when
// given, is what MissingNamespaces gathered over the document element's subtree as it
// will be written.
bool WriteForSave(xmlDocPtr doc, xmlOutputBufferPtr out,
                  const std::vector<xmlNsPtr>* rootMissing = nullptr);

// The namespaces that a subtree references while their declarations lie outside it: a
// written subtree carries them on its top element. Fed in document order: each element
// (its declarations, then its own namespace), then its attributes' namespaces.
class MissingNamespaces {
public:
    explicit MissingNamespaces(xmlNodePtr root);
    void Element(xmlNodePtr element);
    void Reference(xmlNsPtr ns);
    const std::vector<xmlNsPtr>& Missing() const { return missing_; }

private:
    std::unordered_set<xmlNsPtr> declared_;
    std::unordered_set<std::string> prefixes_;
    std::vector<xmlNsPtr> missing_;
    xmlNsPtr lastDeclared_ = nullptr; // most nodes share the namespace of the one before
};
std::string EscapeText(std::string_view text, bool attribute);

// ----- parsing --------------------------------------------------------------------------

struct ParseOptions {
    bool resolveExternals = false;
    bool textInput = false; // UTF-8 from a string: an encoding declaration is ignored
    bool preserveWhiteSpace = false;
    std::string url; // for messages and relative references
};

// Parses bytes into a fresh document; on failure returns null and fills error. The XML
// declaration of the source becomes the "xml" processing instruction.
xmlDocPtr ParseBytes(const std::string& bytes, const ParseOptions& options, ParseError* error);

// The entity expansion of one parse (or of one schema compilation with what it loads):
// every entity reference adds the size of its replacement text, which may reach at most
// the limit's multiple of the bytes parsed.
struct EntityBudget {
    uint64_t sourceBytes = 0;
    uint64_t expanded = 0;
    bool exceeded = false;
    struct Known {
        const xmlChar* content;
        uint64_t size;
    };
    std::unordered_map<const void*, Known> sizes; // replacement size per entity
    // Entities whose text is plain character data, handed to the parser as such (see
    // parse.cpp): the text with references replaced, and the stand-in entity.
    struct Plain {
        const xmlChar* content = nullptr;
        bool plain = false;
        std::string text;
        std::shared_ptr<void> stand;
    };
    std::unordered_map<const void*, Plain> plain;
};

// Parses a local file (a path or a file:// URL) as ParseBytes parses bytes, read by the
// parser piece by piece within the read limits of FetchSource.
xmlDocPtr ParseFile(const std::string& location, const ParseOptions& options, ParseError* error);

// Who may load external resources on this thread while a parse or transformation runs:
// external entities and DTDs only when resolveExternals is on.
struct LoadPolicy {
    bool allowExternal = false;
    const std::map<std::string, std::string>* provided = nullptr; // served by address first
    bool refused = false;
    std::string refusedUrl;
    EntityBudget entities;
};
class PolicyScope {
public:
    explicit PolicyScope(LoadPolicy* policy);
    ~PolicyScope();
    PolicyScope(const PolicyScope&) = delete;
    PolicyScope& operator=(const PolicyScope&) = delete;

private:
    LoadPolicy* previous_;
};

// Reads a path, a file:// URL or an http(s) URL within the read limits (GetXmlReadLimits):
// a local source must be a regular file. Returns false with error on failure; the code
// is kErrResourceNotFound when the source does not exist or cannot be reached, and
// kErrForbidden or kErrTooLarge when it is refused.
bool FetchSource(const std::string& location, std::string* bytes, std::string* resolvedUrl,
                 ParseError* error);

// The reason given when a source is larger than maxDocumentBytes.
std::string TooLargeReason(uint64_t limit);
// The file path of a local location (a path or a file:// URL; "\\" becomes "/").
std::string LocalPathOf(const std::string& location);
// True when location names a network resource (http, https, ftp).
bool IsNetworkLocation(std::string_view location);
// Resolves a relative reference against a base URL or path.
std::string ResolveLocation(const std::string& base, const std::string& ref);

// ----- XPath ----------------------------------------------------------------------------

// Parses a "SelectionNamespaces" text: xmlns declarations separated by white space. A
// declaration without a prefix binds nothing. Returns false when the text is malformed.
bool ParseSelectionNamespaces(const std::string& text,
                              std::vector<std::pair<std::string, std::string>>* out);

// One selected item: a node, or a namespace node (declaration ns on element owner).
struct Selected {
    xmlNodePtr node = nullptr;
    xmlNsPtr ns = nullptr;
    xmlNodePtr nsOwner = nullptr;
};

// Compiled expressions, cached per document.
class XPathCache {
public:
    ~XPathCache();
    xmlXPathCompExprPtr Get(const std::string& expr, std::string* error);
    // The evaluation context of the document's tree, made once and reused by every query
    // (its object cache with it); the prefixes are registered again when the document's
    // selection namespaces differ from those it holds. Null when out of memory.
    xmlXPathContextPtr Context(xmlDocPtr doc, const DocSettings& settings);
    void Clear();
    // The nodes a structural path (see IsStructuralPath) selected from a context at one tree
    // revision: the same while the revision is the same. Null when not kept.
    const std::vector<Selected>* KeptResult(std::uint64_t revision, xmlNodePtr context,
                                            const std::string& expr);
    void KeepResult(std::uint64_t revision, xmlNodePtr context, const std::string& expr,
                    const std::vector<Selected>& nodes);

private:
    std::map<std::string, xmlXPathCompExprPtr> compiled_;
    std::uint64_t resultsRevision_ = 0;
    std::unordered_map<std::string, std::vector<Selected>> results_;
    xmlXPathContextPtr context_ = nullptr;
    std::vector<std::pair<std::string, std::string>> registered_; // the context's prefixes
};

// Evaluates expr from context as a node-set in document order. Returns false with an
// error text when the expression does not compile or does not give a node-set.
bool SelectNodes(DocCore* core, xmlNodePtr context, const std::string& expr,
                 std::vector<Selected>* out, std::string* error);

} // namespace msxml_core
