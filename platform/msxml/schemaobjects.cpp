// The XML Schema cache object and the objects of the schema object model.
#include "platform/msxml/nodeimpl.h"
#include "platform/msxml/schemacore.h"

using namespace msxml_core;

namespace msxml_impl {

namespace {

// Private interface id that asks a schema cache for its SchemaSet instead of a COM interface.
// SchemaCache::QueryInterface answers it; addCollection and ValidateTree ask it to reach the set
// behind a plain interface pointer, and an object that does not know the id fails the query and is
// turned down.
inline constexpr IID IID_SchemaSetInternals =
    GuidFromText("{0E8B5A42-7D1C-4F3B-9A6E-2C4D8B1F7E53}");

using Model = std::shared_ptr<SomModel>;

// Gives the text as a new BSTR, which the caller frees under the COM rules. An empty field still
// gives S_OK, so a caller cannot tell an absent value from an empty one by the result code.
HRESULT Str(BSTR* out, const std::string& text) {
    if (!out) return E_POINTER;
    *out = MakeBstr(text);
    return S_OK;
}

// VARIANT_TRUE is -1, not 1, so the bool is mapped and not cast.
HRESULT Bool(VARIANT_BOOL* out, bool value) {
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// The VARIANT counts as uninitialised output: VariantInit overwrites it without freeing what it
// held. An unbounded maxOccurs goes out as the number -1.
HRESULT Occurs(VARIANT* out, int value) {
    if (!out) return E_POINTER;
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = value;
    return S_OK;
}

// Declared ahead because the templates below create wrappers, while the definitions need the
// complete wrapper classes that derive from those templates.
ISchemaItem* WrapItem(const Model& model, const SomItem* item);
ISchemaItemCollection* NewCollection(const Model& model, std::vector<const SomItem*> items);

// Wraps an item and hands it out as the interface the getter promises. An absent item is not an
// error: the result is S_FALSE with a null pointer, as for an element whose type is null. Each
// call makes a new wrapper, so two calls for one item give different objects.
template <class I> HRESULT WrapTo(const Model& model, const SomItem* item, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!item) return S_FALSE;
    ISchemaItem* wrapped = WrapItem(model, item);
    // The query takes the caller's reference and the Release drops the one from creation. If the
    // item's class does not support the interface, that Release ends the wrapper and the query's
    // error is returned.
    HRESULT hr = wrapped->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    wrapped->Release();
    return hr;
}

// Gives a collection over a copy of the pointer list. An empty list still gives a collection, of
// length 0, with S_OK, which is how getters with nothing to list answer by passing {}.
template <class I> HRESULT Items(const Model& model, std::vector<const SomItem*> items, I** out) {
    if (!out) return E_POINTER;
    *out = NewCollection(model, std::move(items));
    return S_OK;
}

// ISchemaItem over one item; I is the item's most derived interface.
template <class I> class ItemImpl : public SimpleObject<I> {
public:
    // The item must belong to the model passed with it: item_ is a bare pointer, and only the
    // share in model_ keeps it alive. That share lets a wrapper outlive the cache it came from.
    ItemImpl(Model model, const SomItem* item) : model_(std::move(model)), item_(item) {}

    HRESULT get_name(BSTR* name) override { return Str(name, item_->name); }
    HRESULT get_namespaceURI(BSTR* uri) override { return Str(uri, item_->ns); }
    HRESULT get_schema(ISchema** schema) override { return WrapTo(model_, item_->schema, schema); }
    HRESULT get_id(BSTR* id) override { return Str(id, item_->id); }
    // The model stores SOMITEMTYPE numbers as plain int, so a cast is enough. WrapItem chooses the
    // class from the same number, which keeps the reported type and the interfaces in step.
    HRESULT get_itemType(SOMITEMTYPE* type) override {
        if (!type) return E_POINTER;
        *type = static_cast<SOMITEMTYPE>(item_->itemType);
        return S_OK;
    }
    // The pointer is cleared even though the call fails, so a caller that ignores the result sees
    // null and not a stale value.
    HRESULT get_unhandledAttributes(IDispatch** attributes) override {
        if (attributes) *attributes = nullptr;
        return E_NOTIMPL;
    }
    // The annotation node is ignored and the answer is "not written", with a success code.
    HRESULT writeAnnotation(IUnknown*, VARIANT_BOOL* written) override {
        return Bool(written, false);
    }

protected:
    // Accepts the most derived interface through SimpleObject, then the common ISchemaItem, then
    // whatever More adds for the level in between.
    bool Supports(REFIID riid) override {
        return SimpleObject<I>::Supports(riid) || riid == ISchemaItem::iid || More(riid);
    }
    // Hook for the one interface between ISchemaItem and I. ParticleImpl and TypeImpl override it;
    // a class that derives straight from ItemImpl has none and keeps false.
    virtual bool More(REFIID) { return false; }
    Model model_;
    const SomItem* item_;
};

template <class I> class ParticleImpl : public ItemImpl<I> {
public:
    using ItemImpl<I>::ItemImpl;
    // The base depends on the template parameter, so its members are found only through this->.
    HRESULT get_minOccurs(VARIANT* v) override { return Occurs(v, this->item_->minOccurs); }
    HRESULT get_maxOccurs(VARIANT* v) override { return Occurs(v, this->item_->maxOccurs); }

protected:
    bool More(REFIID riid) override { return riid == ISchemaParticle::iid; }
};

class SchemaObject : public ItemImpl<ISchema> {
public:
    using ItemImpl::ItemImpl;
    HRESULT get_targetNamespace(BSTR* uri) override { return Str(uri, item_->ns); }
    HRESULT get_version(BSTR* version) override { return Str(version, item_->version); }
    HRESULT get_types(ISchemaItemCollection** c) override { return Items(model_, item_->types, c); }
    HRESULT get_elements(ISchemaItemCollection** c) override {
        return Items(model_, item_->elements, c);
    }
    // Reads schemaAttributes, the list of a schema item. The attributes list of the same struct is
    // the one ComplexTypeObject shows.
    HRESULT get_attributes(ISchemaItemCollection** c) override {
        return Items(model_, item_->schemaAttributes, c);
    }
    HRESULT get_attributeGroups(ISchemaItemCollection** c) override {
        return Items(model_, item_->attributeGroups, c);
    }
    HRESULT get_modelGroups(ISchemaItemCollection** c) override {
        return Items(model_, item_->modelGroups, c);
    }
    HRESULT get_notations(ISchemaItemCollection** c) override { return Items(model_, {}, c); }
    HRESULT get_schemaLocations(ISchemaStringCollection** locations) override {
        if (locations) *locations = nullptr;
        return E_NOTIMPL;
    }
};

class ElementObject : public ParticleImpl<ISchemaElement> {
public:
    using ParticleImpl::ParticleImpl;
    HRESULT get_type(ISchemaType** type) override { return WrapTo(model_, item_->type, type); }
    // The model item records no scope, so the answer is null with S_FALSE, the same form WrapTo
    // gives an absent item.
    HRESULT get_scope(ISchemaComplexType** scope) override {
        if (scope) *scope = nullptr;
        return S_FALSE;
    }
    HRESULT get_defaultValue(BSTR* v) override { return Str(v, item_->defaultValue); }
    HRESULT get_fixedValue(BSTR* v) override { return Str(v, item_->fixedValue); }
    HRESULT get_isNillable(VARIANT_BOOL* v) override { return Bool(v, item_->isNillable); }
    HRESULT get_identityConstraints(ISchemaItemCollection** c) override {
        return Items(model_, {}, c);
    }
    HRESULT get_substitutionGroup(ISchemaElement** element) override {
        if (element) *element = nullptr;
        return S_FALSE;
    }
    HRESULT get_substitutionGroupExclusions(SCHEMADERIVATIONMETHOD* m) override { return None(m); }
    HRESULT get_disallowedSubstitutions(SCHEMADERIVATIONMETHOD* m) override { return None(m); }
    HRESULT get_isAbstract(VARIANT_BOOL* v) override { return Bool(v, item_->isAbstract); }
    HRESULT get_isReference(VARIANT_BOOL* v) override { return Bool(v, item_->isReference); }

private:
    static HRESULT None(SCHEMADERIVATIONMETHOD* m) {
        if (!m) return E_POINTER;
        *m = SCHEMADERIVATIONMETHOD_NONE;
        return S_OK;
    }
};

class AttributeObject : public ItemImpl<ISchemaAttribute> {
public:
    using ItemImpl::ItemImpl;
    HRESULT get_type(ISchemaType** type) override { return WrapTo(model_, item_->type, type); }
    HRESULT get_scope(ISchemaComplexType** scope) override {
        if (scope) *scope = nullptr;
        return S_FALSE;
    }
    HRESULT get_defaultValue(BSTR* v) override { return Str(v, item_->defaultValue); }
    HRESULT get_fixedValue(BSTR* v) override { return Str(v, item_->fixedValue); }
    HRESULT get_use(SCHEMAUSE* use) override {
        if (!use) return E_POINTER;
        *use = static_cast<SCHEMAUSE>(item_->use);
        return S_OK;
    }
    HRESULT get_isReference(VARIANT_BOOL* v) override { return Bool(v, item_->isReference); }
};

// Types: the facets are not part of the model read here.
template <class I> class TypeImpl : public ItemImpl<I> {
public:
    using ItemImpl<I>::ItemImpl;
    HRESULT get_baseTypes(ISchemaItemCollection** c) override { return Items(this->model_, {}, c); }
    // Also serves get_derivedBy and the prohibited substitutions of complex types, so a change
    // here changes those answers too.
    HRESULT get_final(SCHEMADERIVATIONMETHOD* m) override {
        if (!m) return E_POINTER;
        *m = SCHEMADERIVATIONMETHOD_NONE;
        return S_OK;
    }
    // Complex types have no variety. Every other item wrapped as a type is reported as atomic.
    HRESULT get_variety(SCHEMATYPEVARIETY* v) override {
        if (!v) return E_POINTER;
        *v = this->item_->itemType == SOMITEM_COMPLEXTYPE ? SCHEMATYPEVARIETY_NONE
                                                          : SCHEMATYPEVARIETY_ATOMIC;
        return S_OK;
    }
    HRESULT get_derivedBy(SCHEMADERIVATIONMETHOD* m) override { return get_final(m); }
    // This method and the facet getters below leave their out parameters untouched, so a caller
    // must test the result before reading them.
    HRESULT isValid(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_minExclusive(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_minInclusive(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_maxExclusive(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_maxInclusive(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_totalDigits(VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_fractionDigits(VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_length(VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_minLength(VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_maxLength(VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_enumeration(ISchemaStringCollection**) override { return E_NOTIMPL; }
    HRESULT get_whitespace(SCHEMAWHITESPACE*) override { return E_NOTIMPL; }
    HRESULT get_patterns(ISchemaStringCollection**) override { return E_NOTIMPL; }

protected:
    bool More(REFIID riid) override { return riid == ISchemaType::iid; }
};

// Serves simple types and also any item type WrapItem has no case for.
class TypeObject : public TypeImpl<ISchemaType> {
public:
    using TypeImpl::TypeImpl;
};

class ComplexTypeObject : public TypeImpl<ISchemaComplexType> {
public:
    using TypeImpl::TypeImpl;
    HRESULT get_isAbstract(VARIANT_BOOL* v) override { return Bool(v, item_->isAbstract); }
    HRESULT get_anyAttribute(ISchemaAny** any) override {
        if (any) *any = nullptr;
        return S_FALSE;
    }
    HRESULT get_attributes(ISchemaItemCollection** c) override {
        return Items(model_, item_->attributes, c);
    }
    HRESULT get_contentType(SCHEMACONTENTTYPE* type) override {
        if (!type) return E_POINTER;
        *type = static_cast<SCHEMACONTENTTYPE>(item_->contentType);
        return S_OK;
    }
    // Works only for items that WrapItem turns into a ModelGroupObject: a sequence answers the
    // ISchemaModelGroup query, while a null content model gives S_FALSE.
    HRESULT get_contentModel(ISchemaModelGroup** model) override {
        return WrapTo(model_, item_->contentModel, model);
    }
    HRESULT get_prohibitedSubstitutions(SCHEMADERIVATIONMETHOD* m) override { return get_final(m); }
};

class ModelGroupObject : public ParticleImpl<ISchemaModelGroup> {
public:
    using ParticleImpl::ParticleImpl;
    HRESULT get_particles(ISchemaItemCollection** c) override {
        return Items(model_, item_->particles, c);
    }
};

class AnyObject : public ParticleImpl<ISchemaAny> {
public:
    using ParticleImpl::ParticleImpl;
    HRESULT get_namespaces(ISchemaStringCollection** namespaces) override {
        if (namespaces) *namespaces = nullptr;
        return E_NOTIMPL;
    }
    // The model keeps no such value for a wildcard, so each one reports 0.
    HRESULT get_processContents(LONG* process) override {
        if (!process) return E_POINTER;
        *process = 0;
        return S_OK;
    }
};

// A fixed list of items: it holds its own copy of the pointers and a share of the model. Wrappers
// are made on each access and not kept.
class Collection : public SimpleObject<ISchemaItemCollection> {
public:
    Collection(Model model, std::vector<const SomItem*> items)
        : model_(std::move(model)), items_(std::move(items)) {}
    // Indexes start at 0. With three items, 2 gives the last one, while 3 and -1 give E_INVALIDARG
    // and a null item.
    HRESULT get_item(LONG index, ISchemaItem** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
        *item = WrapItem(model_, items_[index]);
        return S_OK;
    }
    // Passes no namespace, so the local name alone decides.
    HRESULT itemByName(BSTR name, ISchemaItem** item) override {
        return Find(FromBstr(name), nullptr, item);
    }
    // The namespace always takes part here: an empty one matches only items whose own namespace is
    // empty.
    HRESULT itemByQName(BSTR name, BSTR namespaceURI, ISchemaItem** item) override {
        std::string ns = FromBstr(namespaceURI);
        return Find(FromBstr(name), &ns, item);
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(items_.size());
        return S_OK;
    }
    HRESULT get__newEnum(IUnknown** enumerator) override {
        if (enumerator) *enumerator = nullptr;
        return E_NOTIMPL;
    }

private:
    // A null ns means any namespace, which differs from a pointer to an empty string. The first
    // match in list order wins, so for a name present in two namespaces itemByName gives the
    // earlier item. No match is S_FALSE with a null item, not an error.
    HRESULT Find(const std::string& name, const std::string* ns, ISchemaItem** item) {
        if (!item) return E_POINTER;
        *item = nullptr;
        for (const SomItem* i : items_) {
            if (i->name == name && (!ns || i->ns == *ns)) {
                *item = WrapItem(model_, i);
                return S_OK;
            }
        }
        return S_FALSE;
    }
    Model model_;
    std::vector<const SomItem*> items_;
};

// Creates the wrapper class for an item's type and returns it with the creation reference, which
// the caller must release or pass on. The item must not be null; WrapTo checks that first. A new
// case has to return a class that supports the interface its getters ask WrapTo for.
ISchemaItem* WrapItem(const Model& model, const SomItem* item) {
    switch (item->itemType) {
    case SOMITEM_SCHEMA:
        return new SchemaObject(model, item);
    case SOMITEM_ELEMENT:
        return new ElementObject(model, item);
    case SOMITEM_ATTRIBUTE:
        return new AttributeObject(model, item);
    case SOMITEM_COMPLEXTYPE:
        return new ComplexTypeObject(model, item);
    case SOMITEM_ALL:
    case SOMITEM_CHOICE:
    case SOMITEM_SEQUENCE:
    case SOMITEM_GROUP:
    case SOMITEM_EMPTYPARTICLE:
        return new ModelGroupObject(model, item);
    case SOMITEM_ANY:
        return new AnyObject(model, item);
    default:
        return new TypeObject(model, item);
    }
}

ISchemaItemCollection* NewCollection(const Model& model, std::vector<const SomItem*> items) {
    return new Collection(model, std::move(items));
}

// ----- the schema cache -----------------------------------------------------------------

class SchemaCache : public SimpleObject<IXMLDOMSchemaCollection2> {
public:
    // Made with the cache and shared by nothing else in this class. Pointers given out through
    // IID_SchemaSetInternals point into it, so they last no longer than the cache object.
    std::shared_ptr<SchemaSet> set = std::make_shared<SchemaSet>();

    HRESULT QueryInterface(REFIID riid, void** object) override {
        // The pointer handed out is borrowed: no reference is added, so the asker must not release
        // it and must hold the cache while using it. With a null object the test fails and the
        // base class handles the call.
        if (riid == IID_SchemaSetInternals && object) {
            *object = set.get();
            return S_OK;
        }
        return SimpleObject::QueryInterface(riid, object);
    }

    // Takes the schema from a document object, from bytes, or from a text that is either markup or
    // a location, and in that order of trial. Each way ends with source set, and the set then
    // copies it. A failure before or in Add leaves the set as it was.
    HRESULT add(BSTR namespaceURI, VARIANT schema) override {
        std::string ns = FromBstr(namespaceURI);
        std::string text;
        // parsed is a tree made here, which this method must free. source is only the tree to read
        // and may belong to another document object.
        xmlDocPtr parsed = nullptr;
        xmlDocPtr source = nullptr;
        // Held through a pointer because only the document branch locks, yet the lock must last
        // until Add has copied the tree; another thread could otherwise change it during the copy.
        std::unique_ptr<std::lock_guard<std::recursive_mutex>> lock;
        if (IUnknown* object = VariantObject(schema)) {
            NodeBase* node = Internals(object);
            // Only the document node itself is accepted; the root element of a schema is refused.
            // The order of the tests matters, since node is read only after it is known not to be
            // null.
            if (!node || node->IsDeclaration() || node->node()->type != XML_DOCUMENT_NODE)
                return Fail(E_INVALIDARG,
                            "A schema is added from a document, a location or a text.");
            lock = std::make_unique<std::lock_guard<std::recursive_mutex>>(node->core()->mutex);
            source = node->core()->doc;
        } else if (std::string bytes; BytesOf(schema, &bytes)) {
            ParseError error;
            parsed = ParseBytes(bytes, ParseOptions{}, &error);
            if (!parsed) return Fail(E_FAIL, "The schema does not parse: " + error.reason);
            source = parsed;
        } else if (!VariantText(schema, &text) || Trim(text).empty()) {
            // An empty entry: the namespace has no schema any more.
            set->Remove(ns);
            return S_OK;
        } else {
            ParseError error;
            std::string bytes = text, url;
            ParseOptions options;
            // Trim(text) has a first character here, because blank text took the branch above. So
            // "  <xs:schema" is parsed as markup, while "types.xsd" is fetched as a location.
            if (Trim(text)[0] == '<') {
                options.textInput = true;
            } else {
                std::string resolved;
                // Replaces bytes, which held the location itself until now, with the content found
                // there.
                if (!FetchSource(text, &bytes, &resolved, &error))
                    return Fail(E_FAIL, error.reason);
                options.url = text;
            }
            parsed = ParseBytes(bytes, options, &error);
            if (!parsed) return Fail(E_FAIL, "The schema does not parse: " + error.reason);
            source = parsed;
        }
        std::string error;
        bool ok = set->Add(ns, source, &error);
        // The set keeps its own copy, so the tree goes whether or not Add succeeded. A document
        // object's tree is left alone because parsed is null then.
        if (parsed) xmlFreeDoc(parsed);
        return ok ? S_OK : Fail(E_FAIL, error);
    }
    // Returns the root element of a new document built from a copy, so edits made through it do
    // not reach the set. An unknown namespace gives S_FALSE with a null node.
    HRESULT get(BSTR namespaceURI, IXMLDOMNode** schema) override {
        if (!schema) return E_POINTER;
        *schema = nullptr;
        xmlDocPtr copy = set->Copy(FromBstr(namespaceURI));
        if (!copy) return S_FALSE;
        IXMLDOMDocument2* doc = nullptr;
        CreateDOMDocument40(false, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&doc));
        // Hands the copy over to the new document; nothing here frees it afterwards.
        ReplaceDocumentTree(doc, copy);
        IXMLDOMElement* root = nullptr;
        doc->get_documentElement(&root);
        // The root element is still used after this, so it must keep its tree alive without the
        // document object.
        doc->Release();
        if (!root) return S_FALSE;
        HRESULT hr = root->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(schema));
        root->Release();
        return hr;
    }
    HRESULT remove(BSTR namespaceURI) override {
        set->Remove(FromBstr(namespaceURI));
        return S_OK;
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(set->Namespaces().size());
        return S_OK;
    }
    // The list is taken anew on each call, so an index is good only until the next add or remove.
    HRESULT get_namespaceURI(LONG index, BSTR* uri) override {
        if (!uri) return E_POINTER;
        std::vector<std::string> all = set->Namespaces();
        if (index < 0 || static_cast<size_t>(index) >= all.size()) return E_INVALIDARG;
        *uri = MakeBstr(all[index]);
        return S_OK;
    }
    // Adds the other cache's schemas one at a time. It stops at the first that fails, and those
    // added before it stay.
    HRESULT addCollection(IXMLDOMSchemaCollection* other) override {
        void* p = nullptr;
        if (!other || FAILED(other->QueryInterface(IID_SchemaSetInternals, &p)))
            return Fail(E_INVALIDARG, "The collection is not a schema cache.");
        auto* from = static_cast<SchemaSet*>(p);
        for (const std::string& ns : from->Namespaces()) {
            xmlDocPtr copy = from->Copy(ns);
            std::string error;
            bool ok = set->Add(ns, copy, &error);
            // Add makes its own copy, so this one is freed before the result is tested, which
            // covers both outcomes.
            xmlFreeDoc(copy);
            if (!ok) return Fail(E_FAIL, error);
        }
        return S_OK;
    }
    HRESULT get__newEnum(IUnknown** enumerator) override {
        if (enumerator) *enumerator = nullptr;
        return E_NOTIMPL;
    }
    // Nothing is left to check: Add accepts a schema only if the whole set compiles with it.
    HRESULT validate() override { return S_OK; }
    HRESULT put_validateOnLoad(VARIANT_BOOL validate) override {
        // Any nonzero value counts as true, so a caller that puts 1 reads back VARIANT_TRUE.
        validateOnLoad_ = validate != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_validateOnLoad(VARIANT_BOOL* validate) override {
        return Bool(validate, validateOnLoad_);
    }
    // The local share keeps the model in place during the lookup, and the wrapper takes its own.
    // The object returned therefore stays usable when the set later changes.
    HRESULT getSchema(BSTR namespaceURI, ISchema** schema) override {
        if (!schema) return E_POINTER;
        *schema = nullptr;
        Model model = set->Model();
        auto it = model->schemas.find(FromBstr(namespaceURI));
        if (it == model->schemas.end()) return S_FALSE;
        return WrapTo(model, it->second, schema);
    }
    HRESULT getDeclaration(IXMLDOMNode*, ISchemaItem** item) override {
        if (item) *item = nullptr;
        return E_NOTIMPL;
    }

protected:
    bool Supports(REFIID riid) override {
        // Adds the older base interface, which the template argument does not cover.
        return SimpleObject::Supports(riid) || riid == IXMLDOMSchemaCollection::iid;
    }

private:
    bool validateOnLoad_ = true;
};

} // namespace

// Validates a tree against the cache behind schemas. A null pointer or an object that is not a
// schema cache counts as having no schema: the result is false with kErrNoSchema. error must not
// be null.
bool ValidateTree(IUnknown* schemas, xmlDocPtr doc, ParseError* error) {
    void* p = nullptr;
    if (!schemas || FAILED(schemas->QueryInterface(IID_SchemaSetInternals, &p))) {
        // Clears what an earlier failure left, such as a line or source text, before the new code
        // and reason are set.
        error->Clear();
        error->errorCode = kErrNoSchema;
        error->reason =
            "Validate failed because the root element had no associated DTD/schema.\r\n";
        return false;
    }
    return static_cast<SchemaSet*>(p)->Validate(doc, error);
}

} // namespace msxml_impl

HRESULT CreateXMLSchemaCache40(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* made = new msxml_impl::SchemaCache();
    // On success the query adds the caller's reference and the Release drops the one from
    // creation. For an unsupported interface that Release destroys the new cache.
    HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
}
