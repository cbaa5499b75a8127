/*
 * Flattens MSXML's schema object model into numbered element entries and answers questions about
 * children, text and attributes from them. A Walk goes through the global elements, then the named
 * types, then whatever was put off for depth; entries refer to their children by index. Trees for
 * namespaces sit in a process-wide cache, the tree for no namespace with its form. One shared
 * mutex covers both kinds: building takes it exclusively, questions take it shared. As the mutex
 * is not recursive, a function that holds it must use helpers that do not lock, such as
 * TreeLocked.
 */
#include "core/data/schematree.h"

#include "core/data/schemacache.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/namespaces.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

// Deeper element nesting than this is walked afterwards from a fresh start, so that a
// long chain of named types cannot exhaust the stack.
constexpr size_t kMaxWalkDepth = 200;

// The cache of trees by target namespace, and the lock over the cache and every tree in
// it (taken shared by questions, exclusively while a tree grows).
struct TreeCache {
    std::shared_mutex lock;
    // With the transparent equal_to<>, this lets the map be searched by a string view without
    // building a string.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const {
            return std::hash<std::u16string_view>()(text);
        }
    };
    // The trees are held by pointer so that their addresses survive a rehash; SchemaForNamespace
    // hands those addresses out.
    std::unordered_map<std::u16string, std::unique_ptr<schemaTree>, Hash, std::equal_to<>> trees;
};

TreeCache& Cache() {
    // Never destroyed: questions may come while the process ends.
    static TreeCache* cache = new TreeCache();
    return *cache;
}

// Takes over the BSTR and frees it, so a caller must not use it afterwards. Null gives an empty
// text.
std::u16string Text(BSTR text) {
    std::u16string out = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return out;
}

template <class I> std::u16string ItemName(I* item) {
    BSTR name = nullptr;
    if (item) item->get_name(&name);
    return Text(name);
}

template <class I> std::u16string ItemNamespace(I* item) {
    BSTR uri = nullptr;
    if (item) item->get_namespaceURI(&uri);
    return Text(uri);
}

template <class I> int ItemType(I* item) {
    SOMITEMTYPE type = SOMITEM_NULL;
    if (item) item->get_itemType(&type);
    return int(type);
}

// An occurrence as a 32-bit number; -1 stays unbounded.
int32_t Occurs(const _variant_t& value, int32_t fallback) {
    // The usual integer is taken directly. Other types go through double: a negative becomes -1,
    // 3000000000 is cut to 2147483647, and a value that will not convert throws and gives the
    // fallback.
    if (value.vt == VT_I4) return value.lVal;
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return fallback;
    try {
        const double number = double(value);
        if (number < 0) return -1;
        return number > 2147483647.0 ? INT32_MAX : int32_t(number);
    } catch (...) {
        return fallback;
    }
}

template <class I> int32_t MinOccurs(I* particle) {
    _variant_t value;
    if (particle) particle->get_minOccurs(&value);
    // 1 is what XML Schema assumes when an occurrence is not written, for the minimum and the
    // maximum alike.
    return Occurs(value, 1);
}

template <class I> int32_t MaxOccurs(I* particle) {
    _variant_t value;
    if (particle) particle->get_maxOccurs(&value);
    return Occurs(value, 1);
}

// Occurrences of a group inside another: both repeat together.
int32_t Times(int32_t outer, int32_t inner) {
    if (outer == -1 || inner == -1) return -1;
    // Multiplied in 64 bits, where two 32-bit values cannot overflow. 2 and 3 give 6, 100000 and
    // 100000 are cut to 2147483647, and an unbounded side has already answered -1.
    const int64_t product = int64_t(outer) * int64_t(inner);
    return product > INT32_MAX ? INT32_MAX : int32_t(product);
}

// The items of a collection, in order.
template <class F> void ForEachItem(ISchemaItemCollection* items, F&& visit) {
    LONG length = 0;
    if (!items || FAILED(items->get_length(&length))) return;
    for (LONG i = 0; i < length; ++i) {
        ISchemaItemPtr item;
        // The visitor gets a borrowed pointer that is released after the call; one that keeps the
        // item must take its own reference, as Add does for the global elements.
        if (SUCCEEDED(items->get_item(i, &item)) && item) visit(item.GetInterfacePtr());
    }
}

std::u16string EntryKey(uint32_t entry) {
    // The \x1 ends the number, and XML 1.0 does not allow that character in a document, so the
    // parts of a key cannot run into each other. Entry 7 with type Address of urn:a gives 7,
    // "type", "urn:a" and "Address", separated by \x1.
    const std::string digits = std::to_string(entry);
    return std::u16string(digits.begin(), digits.end()) + u'\x1';
}

// What names a named type or group for one entry; empty for an anonymous one (those are
// written inside a declaration and cannot recur by themselves).
std::u16string NamedKey(uint32_t entry, const char16_t* kind, ISchemaItem* item) {
    const std::u16string name = ItemName(item);
    if (name.empty()) return {};
    return EntryKey(entry) + kind + u'\x1' + ItemNamespace(item) + u'\x1' + name;
}

} // namespace

// ----- the walk of a schema object model

struct schemaTree::Walk {
    explicit Walk(schemaTree& into) : tree(into) {}

    // The group around the particle being visited, with its occurrences already multiplied by
    // those of the groups outside it.
    struct GroupState {
        int32_t kind = kSchemaGroupNone;
        int32_t minOccurs = 1;
        int32_t maxOccurs = 1;
    };

    schemaTree& tree;
    std::vector<uint32_t> stack; // the element declarations being walked, innermost last
    GroupState group;
    // (entry, type) pairs whose walk was left for later (too deep).
    std::vector<std::pair<uint32_t, ISchemaTypePtr>> later;

    bool HasCurrent() const { return !stack.empty(); }
    // The reference points into a vector that grows when Entry adds an element, so it must not be
    // kept across a call that may do that.
    ELEMENT& Current() { return tree.elements_[stack.back()]; }

    void AddElement(ISchemaElement* declaration) {
        ISchemaTypePtr type;
        declaration->get_type(&type);
        // Entries are found by local name alone. Declarations of the same name with different
        // types share one entry, which gathers the children, attributes and flags of them all.
        const uint32_t handle = tree.Entry(ItemName(declaration), type);
        // Linked before the early returns, so a reference or an already walked type still appears
        // as a child of its parent.
        if (HasCurrent()) AddChild(handle, declaration);
        VARIANT_BOOL reference = VARIANT_FALSE;
        declaration->get_isReference(&reference);
        // A reference has no content to walk here; the global declaration it points to is walked
        // from Add.
        if (reference != VARIANT_FALSE || !type) return;
        // A named type is walked once for an entry: an element that may contain itself
        // (directly or further down) ends there, its child reference kept.
        const std::u16string key = NamedKey(handle, u"type", type.GetInterfacePtr());
        // Anonymous types have no key and are walked at each meeting; childPairs_ and
        // attributeKeys_ then drop the repeats.
        if (!key.empty() && !tree.walkedTypes_.insert(key).second) return;
        if (stack.size() >= kMaxWalkDepth) {
            // The key is already recorded, so no other meeting walks this type for the entry;
            // Finish calls AddType directly and so is not stopped by it.
            later.emplace_back(handle, type);
            return;
        }
        // The element's own content model starts afresh; the group it stands in goes on
        // afterwards as it was.
        const GroupState outer = group;
        group = GroupState{};
        stack.push_back(handle);
        AddType(type);
        stack.pop_back();
        group = outer;
    }

    void AddChild(uint32_t handle, ISchemaElement* particle) {
        SchemaChildRef ref;
        ref.element = handle;
        ref.groupKind = group.kind;
        // In a choice each alternative takes the occurrences of the choice: for (a | b) with
        // minimum 0 and no upper bound, both children get 0 and -1. In other groups a child keeps
        // its own occurrences and those of the group are not recorded.
        if (group.kind == kSchemaGroupChoice) {
            ref.minOccurs = group.minOccurs;
            ref.maxOccurs = group.maxOccurs;
        } else {
            ref.minOccurs = MinOccurs(particle);
            ref.maxOccurs = MaxOccurs(particle);
        }
        ELEMENT& parent = Current();
        // WalkGroup sets the flag when a group ends, and the next child in a sequence or choice
        // uses it up. In (a, (b | c), d) the end of the inner choice makes d a group start.
        if ((parent.flags & kSchemaOpensGroup) &&
            (group.kind == kSchemaGroupChoice || group.kind == kSchemaGroupSequence)) {
            ref.groupStart = true;
            parent.flags &= ~uint32_t(kSchemaOpensGroup);
        }
        // Parent in the upper half, child in the lower: parent 3 and child 5 give 12884901893. A
        // repeated pair is dropped, so the first meeting fixes the child's position, kind and
        // occurrences.
        const uint64_t pair = uint64_t(stack.back()) << 32 | handle;
        if (tree.childPairs_.insert(pair).second) parent.children.push_back(ref);
    }

    void AddType(ISchemaType* type) {
        if (ItemType(type) != SOMITEM_COMPLEXTYPE) return; // simple types hold no elements
        WalkComplexType(ISchemaComplexTypePtr(type));
    }

    void WalkComplexType(ISchemaComplexType* type) {
        if (!type) return;
        SCHEMACONTENTTYPE content = SCHEMACONTENTTYPE_EMPTY;
        type->get_contentType(&content);
        // Flags are only added, since several types can feed one entry. Mixed content sets none,
        // which ElementAcceptsText reads as accepting text. Nothing is current when Add walks a
        // named type by itself, hence the checks.
        switch (content) {
        case SCHEMACONTENTTYPE_EMPTY:
            if (HasCurrent()) Current().flags |= kSchemaEmpty;
            break;
        case SCHEMACONTENTTYPE_TEXTONLY:
            if (HasCurrent()) Current().flags |= kSchemaTextOnly;
            break;
        case SCHEMACONTENTTYPE_ELEMENTONLY:
        case SCHEMACONTENTTYPE_MIXED: {
            if (content == SCHEMACONTENTTYPE_ELEMENTONLY && HasCurrent())
                Current().flags |= kSchemaElementOnly;
            ISchemaModelGroupPtr model;
            type->get_contentModel(&model);
            if (model) EnterGroup(model);
            break;
        }
        }
        if (!HasCurrent()) return;
        ISchemaItemCollectionPtr attributes;
        type->get_attributes(&attributes);
        const uint32_t current = stack.back();
        ForEachItem(attributes, [&](ISchemaItem* attribute) {
            const std::u16string name = ItemName(attribute);
            const std::u16string key = EntryKey(current) + name;
            // An attribute that reaches the entry through several types is listed once, where it
            // was first met.
            if (!name.empty() && tree.attributeKeys_.insert(key).second)
                tree.elements_[current].attributes.push_back(name);
        });
    }

    // A model group with its own kind and occurrences (within those of the group around
    // it); what follows it walks with the state from before.
    void EnterGroup(ISchemaModelGroup* model) {
        const int type = ItemType(model);
        if (type != SOMITEM_ALL && type != SOMITEM_CHOICE && type != SOMITEM_SEQUENCE &&
            type != SOMITEM_GROUP)
            return;
        if (type == SOMITEM_GROUP && HasCurrent()) {
            // A named group is walked once for an entry, as a named type is.
            const std::u16string key = NamedKey(stack.back(), u"group", model);
            if (!key.empty() && !tree.walkedTypes_.insert(key).second) return;
        }
        const GroupState outer = group;
        // A choice with maximum 3 inside a sequence with maximum 2 can occur 6 times.
        group.minOccurs = Times(outer.minOccurs, MinOccurs(model));
        group.maxOccurs = Times(outer.maxOccurs, MaxOccurs(model));
        // The MSXML item type is stored as the kind, so the kSchemaGroup constants compared in
        // AddChild must keep the same values. A named group is just a wrapper and leaves the kind
        // to the group inside it.
        if (type != SOMITEM_GROUP) group.kind = type;
        WalkGroup(model);
        group = outer;
    }

    void WalkGroup(ISchemaModelGroup* model) {
        ISchemaItemCollectionPtr particles;
        model->get_particles(&particles);
        ForEachItem(particles, [&](ISchemaItem* particle) {
            switch (ItemType(particle)) {
            case SOMITEM_ELEMENT:
                if (ISchemaElementPtr element = ISchemaElementPtr(particle)) AddElement(element);
                break;
            case SOMITEM_GROUP:
            case SOMITEM_ALL:
            case SOMITEM_CHOICE:
            case SOMITEM_SEQUENCE:
                if (ISchemaModelGroupPtr nested = ISchemaModelGroupPtr(particle))
                    EnterGroup(nested);
                break;
            default: // any, empty particles
                break;
            }
        });
        if (HasCurrent()) Current().flags |= kSchemaOpensGroup;
    }

    // The walks left for later, each from a fresh start with its entry current.
    void Finish() {
        while (!later.empty()) {
            // Copied and removed before the walk, because AddType may append to the list again and
            // move its storage.
            auto [handle, type] = later.back();
            later.pop_back();
            stack.assign(1, handle);
            group = GroupState{};
            AddType(type);
        }
        stack.clear();
    }
};

uint32_t schemaTree::Entry(const std::u16string& name, ISchemaType* type) {
    // The type counts only for a new entry; a later declaration of the same name does not change
    // typeName. A handle is an index into elements_, so entries must not be removed or reordered.
    if (auto found = byName_.find(name); found != byName_.end()) return found->second;
    const uint32_t handle = uint32_t(elements_.size());
    ELEMENT entry;
    entry.name = name;
    entry.typeName = ItemName(type);
    elements_.push_back(std::move(entry));
    byName_.emplace(name, handle);
    return handle;
}

const ELEMENT* schemaTree::Find(std::u16string_view name) const {
    auto found = byName_.find(name);
    // The pointer goes stale when the tree grows, so the caller needs the lock for as long as it
    // reads the entry.
    return found == byName_.end() ? nullptr : &elements_[found->second];
}

void schemaTree::Add(ISchema* schema) {
    if (!schema) return;
    Walk walk(*this);
    ISchemaItemCollectionPtr elements;
    schema->get_elements(&elements);
    std::vector<ISchemaElementPtr> globals;
    ForEachItem(elements, [&](ISchemaItem* item) {
        if (ISchemaElementPtr element = ISchemaElementPtr(item)) globals.push_back(element);
    });
    // Walked from last to first, which sets the order of the handles and so of
    // SchemaElementListOf.
    for (auto it = globals.rbegin(); it != globals.rend(); ++it)
        walk.AddElement(*it);
    ISchemaItemCollectionPtr types;
    schema->get_types(&types);
    // Types walked here have no entry of their own, but the elements inside them get entries even
    // when no element uses the type. This comes after the globals, so those are numbered first.
    ForEachItem(types, [&](ISchemaItem* item) {
        if (ISchemaTypePtr type = ISchemaTypePtr(item)) walk.AddType(type);
    });
    walk.Finish();
}

// ----- building and the cache

void BuildSchemaTree(ISchema* schema, schemaTree*& tree) {
    if (!schema) return;
    if (!tree) tree = new schemaTree();
    // Taken for a form's own tree too, since questions about it are answered under this same lock.
    std::unique_lock<std::shared_mutex> guard(Cache().lock);
    tree->Add(schema);
}

void RegisterSchema(ISchema* schema, const WCHAR* namespaceUri) {
    const std::u16string uri = namespaceUri ? namespaceUri : u"";
    std::unique_lock<std::shared_mutex> guard(Cache().lock);
    // The slot is created and filled under one exclusive lock, so no reader meets a null tree.
    // Registering a namespace again adds to its tree and does not replace it.
    std::unique_ptr<schemaTree>& tree = Cache().trees[uri];
    if (!tree) tree = std::make_unique<schemaTree>(uri);
    tree->Add(schema);
}

bool RegisterSchemaOfNamespace(const WCHAR* namespaceUri) {
    const std::u16string uri = namespaceUri ? namespaceUri : u"";
    {
        // The shared lock ends with this block, as RegisterSchema needs it exclusively and would
        // wait forever on its own thread. If another thread registers the namespace in between,
        // the second walk adds nothing that is already recorded.
        std::shared_lock<std::shared_mutex> guard(Cache().lock);
        if (Cache().trees.count(uri) != 0) return true;
    }
    IXMLDOMSchemaCollection2Ptr collection(SchemaCollection());
    ISchemaPtr schema;
    if (!collection || FAILED(collection->getSchema(_bstr_t(uri.c_str()), &schema)) || !schema)
        return false;
    RegisterSchema(schema, uri.c_str());
    return true;
}

namespace {

// SchemaForNamespace with the cache's lock held.
const schemaTree* TreeLocked(DOC* doc, std::u16string_view uri) {
    // The empty namespace means the form's own tree and is not looked up in the cache; without a
    // form there is none.
    if (uri.empty()) return doc ? doc->ownSchemaTree.get() : nullptr;
    auto found = Cache().trees.find(uri);
    return found == Cache().trees.end() ? nullptr : found->second.get();
}

} // namespace

const schemaTree* SchemaForNamespace(DOC* doc, const WCHAR* namespaceUri) {
    std::shared_lock<std::shared_mutex> guard(Cache().lock);
    // The lock is gone once this returns. A caller that reads the tree should fetch the pointer
    // first and then hold ReadSchemaTrees, because taking the shared lock twice on one thread is
    // not allowed.
    return TreeLocked(doc, namespaceUri ? namespaceUri : u"");
}

std::shared_lock<std::shared_mutex> ReadSchemaTrees() {
    return std::shared_lock<std::shared_mutex>(Cache().lock);
}

void DropDocumentSchemas(DOC* doc) {
    if (!doc) return;
    // Pointers that SchemaForNamespace gave for this form's own tree end here.
    doc->ownSchemaTree.reset();
    doc->ownSchemas = nullptr;
}

// ----- questions

std::u16string SchemaElementListOf(const schemaTree& tree) {
    // Takes no lock: the caller holds it or, as in SchemaElementListFromSource, is the only owner
    // of the tree.
    std::vector<bool> isChild(tree.Size(), false);
    for (const ELEMENT& entry : tree.Elements())
        for (const SchemaChildRef& child : entry.children)
            isChild[child.element] = true;
    std::u16string list;
    for (uint32_t i = 0; i < tree.Size(); ++i) {
        // What is left are elements that are no one's child. For globals a (containing b) and c,
        // the reverse walk numbers c 0, a 1 and b 2, so the list is "c|a".
        if (isChild[i]) continue;
        if (!list.empty()) list += u'|';
        list += tree.At(i).name;
    }
    return list;
}

std::u16string SchemaElementList(const WCHAR* namespaceUri) {
    const std::u16string_view uri = namespaceUri ? namespaceUri : u"";
    TreeCache& cache = Cache();
    std::shared_lock<std::shared_mutex> guard(cache.lock);
    auto found = cache.trees.find(uri);
    return found == cache.trees.end() ? std::u16string() : SchemaElementListOf(*found->second);
}

bool ElementAcceptsText(DOC* doc, const WCHAR* elementName, const WCHAR* namespaceUri) {
    const std::u16string_view name = LocalPartOf(elementName ? elementName : u"");
    const std::u16string_view uri = namespaceUri ? namespaceUri : u"";
    {
        std::shared_lock<std::shared_mutex> guard(Cache().lock);
        if (const schemaTree* tree = TreeLocked(doc, uri)) {
            const ELEMENT* entry = tree->Find(name);
            // When there is a tree it decides alone: an unknown element accepts text, and a known
            // one does unless it is marked element-only or empty.
            return entry == nullptr || (entry->flags & (kSchemaElementOnly | kSchemaEmpty)) == 0;
        }
    }
    // Without a schema, names decide. In the formatting objects namespace only the listed elements
    // accept text; elsewhere all but the listed ones do.
    if (uri == kFoNamespace)
        return name == u"block" || name == u"inline" || name == u"basic-link" ||
               name == u"table-cell";
    return !(name == u"mediaobject" || name == u"table-row" || name == u"table-body" ||
             name == u"table");
}

int SchemaAttributeList(DOC* doc, const WCHAR* elementName, const WCHAR* namespaceUri,
                        std::u16string* names, int capacity) {
    std::shared_lock<std::shared_mutex> guard(Cache().lock);
    const schemaTree* tree = TreeLocked(doc, namespaceUri ? namespaceUri : u"");
    if (!tree || !names) return 0;
    const ELEMENT* entry = tree->Find(LocalPartOf(elementName ? elementName : u""));
    if (!entry) return 0;
    int count = 0;
    for (const std::u16string& attribute : entry->attributes) {
        // Attributes beyond the capacity are left out without notice, so a count equal to the
        // capacity may mean there are more.
        if (count >= capacity) break;
        names[count++] = attribute;
    }
    return count;
}

std::u16string SchemaElementNote(DOC*, const WCHAR*, const WCHAR*) {
    return {};
}

// ----- small helpers

std::u16string_view LocalPartOf(std::u16string_view name) {
    // "fo:block" gives "block", and a name without a colon is returned whole. The result is a view
    // into the caller's text and must not outlive it.
    const size_t colon = name.find(u':');
    return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
}
