// What an XML Schema allows, kept as a compact content model per namespace: for each
// element name its declared type, its possible child elements with their occurrences,
// its attributes and what content it may hold. Trees are built once from the XML layer's
// schema object model and answer every later question (may this element hold text,
// which elements may follow here) without touching the schema again.
//
// One tree per target namespace lives in a process-wide cache for as long as the process;
// a form whose root has no namespace keeps a tree of its own (DOC::ownSchemaTree).
// Building and querying happen on the UI thread; the cache itself may be read from any
// thread.
#pragma once

#include "core/document/elements.h" // IsEmptyVariant
#include "platform/msxml.h"

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DOC;

// Flags of an element entry.
enum SchemaElementFlags : uint32_t {
    kSchemaTextOnly = 0x1,    // simple content
    kSchemaEmpty = 0x2,       // empty content
    kSchemaElementOnly = 0x4, // child elements only (mixed content sets none of the three)
    kSchemaOpensGroup = 0x8,  // the next child reference starts a choice or sequence
};

// Kinds of model group a child reference occurs in (the schema object model's item types).
enum SchemaGroupKind : int32_t {
    kSchemaGroupNone = 0,
    kSchemaGroupReference = 0x4100, // a named group used by reference
    kSchemaGroupAll = 0x4101,
    kSchemaGroupChoice = 0x4102,
    kSchemaGroupSequence = 0x4103,
};

// A child element an entry may hold: the child's entry (an index into the same tree),
// its occurrences (-1 for unbounded) and the group it occurs in.
struct SchemaChildRef {
    uint32_t element = 0;
    int32_t minOccurs = 1;
    int32_t maxOccurs = 1;
    int32_t groupKind = kSchemaGroupNone;
    bool groupStart = false; // the first reference of a choice or sequence
};

// One element name of a tree. Local declarations of one name anywhere in the schema
// share the entry: its type name is the first one seen, its children and attributes
// are the union of all of them.
struct ELEMENT {
    std::u16string name;
    std::u16string typeName;
    std::vector<SchemaChildRef> children;   // in walk order, one per child entry
    std::vector<std::u16string> attributes; // in walk order, no duplicates
    uint32_t flags = kSchemaOpensGroup;
};

class schemaTree {
public:
    explicit schemaTree(std::u16string namespaceUri = {})
        : namespaceUri_(std::move(namespaceUri)) {}
    schemaTree(const schemaTree&) = delete;
    schemaTree& operator=(const schemaTree&) = delete;

    const std::u16string& NamespaceUri() const { return namespaceUri_; }
    // The entry of a local name, or null when the schema declares no such element.
    const ELEMENT* Find(std::u16string_view name) const;
    // Entries in the order they were first seen.
    const std::vector<ELEMENT>& Elements() const { return elements_; }
    const ELEMENT& At(uint32_t handle) const { return elements_[handle]; }
    size_t Size() const { return elements_.size(); }

    // Adds what the schema declares (its global elements, then its global types) to the
    // tree; a repeated schema or a second one adds to what is there.
    void Add(ISchema* schema);

private:
    struct Walk;
    uint32_t Entry(const std::u16string& name, ISchemaType* type);

    std::u16string namespaceUri_;
    std::vector<ELEMENT> elements_;
    // By name, with look-ups by view (no copy of the key for a question).
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const {
            return std::hash<std::u16string_view>()(text);
        }
    };
    std::unordered_map<std::u16string, uint32_t, NameHash, std::equal_to<>> byName_;
    // Which child references and attributes each entry has already, and which types were
    // walked for it (so a content model that contains itself is walked once).
    std::unordered_set<uint64_t> childPairs_;
    std::unordered_set<std::u16string> attributeKeys_;
    std::unordered_set<std::u16string> walkedTypes_;
};

// ----- building and the cache

// Fills the tree from the schema (nothing for a null schema). A null tree makes a new one
// with an empty namespace, which the caller then owns.
void BuildSchemaTree(ISchema* schema, schemaTree*& tree);
// Makes the namespace's cached tree when there is none and adds the schema to it.
void RegisterSchema(ISchema* schema, const WCHAR* namespaceUri);
// Makes sure the namespace has a cached tree when the process-wide collection holds a
// schema for it; whether a tree is cached afterwards.
bool RegisterSchemaOfNamespace(const WCHAR* namespaceUri);
// The namespace's cached tree; for an empty namespace the document's own tree. Null when
// there is none.
const schemaTree* SchemaForNamespace(DOC* doc, const WCHAR* namespaceUri);
// Held while a tree found here is read outside these functions (trees grow under it).
std::shared_lock<std::shared_mutex> ReadSchemaTrees();
// The document lets go of its own schema collection and tree (a cleared schema location,
// or form data that replace its DOM).
void DropDocumentSchemas(DOC* doc);

// ----- questions

// The top-level elements of the namespace's cached tree (those no entry names as a
// child), in the order they were first seen, each name followed by nothing and joined by
// "|". Empty when the namespace has no cached tree.
std::u16string SchemaElementList(const WCHAR* namespaceUri);
// The same for a tree (a tree that is not cached).
std::u16string SchemaElementListOf(const schemaTree& tree);
// Whether the element (a prefix is dropped) may hold text: with a schema, unless its
// declaration has element-only or empty content (an undeclared element may); without one,
// the fixed rules of XSL-FO and of other vocabularies.
bool ElementAcceptsText(DOC* doc, const WCHAR* elementName, const WCHAR* namespaceUri);
// The attribute names the element's declaration allows, at most `capacity`, in order.
constexpr int kSchemaAttributeSlots = 50;
int SchemaAttributeList(DOC* doc, const WCHAR* elementName, const WCHAR* namespaceUri,
                        std::u16string* names, int capacity = kSchemaAttributeSlots);
// A note on the element from its schema: none is kept, so always the empty text.
std::u16string SchemaElementNote(DOC* doc, const WCHAR* elementName, const WCHAR* namespaceUri);

// ----- small helpers

// The reference holds no node.
inline bool NodeRefIsNull(const IXMLDOMNodePtr& node) {
    return node == nullptr;
}
// The local part of a qualified name (everything after the first ':').
std::u16string_view LocalPartOf(std::u16string_view name);
