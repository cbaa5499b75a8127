// The data model of a form: reading the bindings, giving them their dependency levels and
// recalculation order, the model's documents (model, instance, state) and the building
// and rebuilding of the model when a form is loaded or its parameters change.
#include "core/data/datamodel.h"

#include "core/data/bindstates.h"
#include "core/data/domsteps.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/foundation/debuglog.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {

void Report(const std::u16string& text) {
    PostDebugText(text.c_str(), 1);
}

IXMLDOMDocument2Ptr NewModelDom() {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    if (dom) XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    return dom;
}

// The node's deep copy becomes the document's element (replacing the one it has); false
// when nothing could be placed.
bool PlaceCopyAsRoot(IXMLDOMDocument2* dom, IXMLDOMNode* node) {
    if (dom == nullptr || node == nullptr) return false;
    IXMLDOMNodePtr copy;
    if (!XmlCall(node, node->cloneNode(VARIANT_TRUE, &copy)) || !copy) return false;
    IXMLDOMElementPtr element(copy);
    return element && XmlCall(dom, dom->putref_documentElement(element));
}

bool IsDeclarationName(std::u16string_view name) {
    return name == u"xmlns" || name.substr(0, 6) == u"xmlns:";
}

// Removes the namespace declarations of the element and its descendants (the elements
// keep their namespaces).
void RemoveNamespaceDeclarations(IXMLDOMNode* element) {
    IXMLDOMElementPtr asElement(element);
    if (!asElement) return;
    std::vector<std::u16string> declared;
    ForEachAttribute(element, [&](std::u16string_view name, std::u16string_view) {
        if (IsDeclarationName(name)) declared.emplace_back(name);
        return true;
    });
    for (const std::u16string& name : declared)
        XmlCall(asElement, asElement->removeAttribute(_bstr_t(name.c_str())));
    for (IXMLDOMNodePtr child = FirstChildNode(element); child; child = NextSiblingNode(child))
        if (NodeType(child) == NODE_ELEMENT) RemoveNamespaceDeclarations(child);
}

// The state skeleton of a copied instance: no text, no namespace declarations, every
// attribute value empty.
void MakeSkeleton(IXMLDOMNode* element) {
    IXMLDOMElementPtr asElement(element);
    if (!asElement) return;
    std::vector<std::u16string> declared, valued;
    ForEachAttribute(element, [&](std::u16string_view name, std::u16string_view value) {
        if (IsDeclarationName(name))
            declared.emplace_back(name);
        else if (!value.empty())
            valued.emplace_back(name);
        return true;
    });
    for (const std::u16string& name : declared)
        XmlCall(asElement, asElement->removeAttribute(_bstr_t(name.c_str())));
    for (const std::u16string& name : valued)
        XmlCall(asElement, asElement->setAttribute(_bstr_t(name.c_str()), _variant_t(u"")));
    IXMLDOMNodePtr child = FirstChildNode(element);
    while (child) {
        IXMLDOMNodePtr next = NextSiblingNode(child);
        const DOMNodeType type = NodeType(child);
        if (type == NODE_ELEMENT) {
            MakeSkeleton(child);
        } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
            IXMLDOMNodePtr removed;
            XmlCall(element, element->removeChild(child, &removed));
        }
        child = next;
    }
}

// The nodes of a query under the form parameters (none without them).
std::vector<IXMLDOMNodePtr> FormParamsNodes(DOC* doc, const WCHAR* path) {
    if (doc == nullptr || !doc->formParamsNode) return {};
    return SelectAll(doc->formParamsNode, path);
}

// The first binding in tree order for every Id (later bindings of the same Id are found
// by nobody, as FindBindById finds the first).
using BindIndex = std::unordered_map<std::u16string, FMBIND*>;

BindIndex IndexBinds(FMMODEL* model) {
    BindIndex index;
    model->ForEachBind([&](FMBIND* bind) {
        if (!bind->id.empty()) index.emplace(bind->id, bind);
        return false;
    });
    return index;
}

void ResolveWith(FMBIND* bind, const std::function<FMBIND*(const std::u16string&)>& find) {
    bind->dependsOn.reset();
    if (bind->depends.empty()) return;
    bind->dependsOn.emplace();
    size_t from = 0;
    for (;;) {
        const size_t bar = bind->depends.find(u'|', from);
        const std::u16string name = bind->depends.substr(
            from, bar == std::u16string::npos ? std::u16string::npos : bar - from);
        // An empty name (two bars in a row, a trailing bar) ends the list.
        if (name.empty()) break;
        if (FMBIND* found = find(name)) {
            bind->dependsOn->push_back(found);
            found->sourceFor.push_back(bind);
        } else {
            // The trace text hosts have always been shown, spelling included.
            Report(u"bind: " + bind->id + u" deppends on not existing bind: " + name);
        }
        if (bar == std::u16string::npos) break;
        from = bar + 1;
    }
}

// The levels of the bindings below the seeds (bindings without depends that are sources
// of others). An edge that closes a cycle (its target is on the chain being followed) is
// reported once and left out; the rest is acyclic, and each binding gets the length of
// the longest chain of sources above it.
void GiveLevels(const std::vector<FMBIND*>& binds) {
    std::vector<FMBIND*> seeds;
    for (FMBIND* bind : binds)
        if (bind->level == -1 && !bind->dependsOn && !bind->sourceFor.empty())
            seeds.push_back(bind);
    if (seeds.empty()) return;

    // Depth-first from each seed, without recursion: mark the edges that close cycles.
    enum : uint8_t { kNew, kOnChain, kDone };
    std::unordered_map<FMBIND*, uint8_t> mark;
    std::vector<std::pair<FMBIND*, size_t>> stack;
    std::vector<FMBIND*> reached; // in the order they are finished
    std::unordered_map<FMBIND*, std::vector<bool>> skip;
    for (FMBIND* seed : seeds) {
        if (mark[seed] != kNew) continue;
        mark[seed] = kOnChain;
        stack.emplace_back(seed, 0);
        while (!stack.empty()) {
            auto& [at, next] = stack.back();
            if (next == at->sourceFor.size()) {
                mark[at] = kDone;
                reached.push_back(at);
                stack.pop_back();
                continue;
            }
            const size_t edge = next++;
            FMBIND* target = at->sourceFor[edge];
            uint8_t& state = mark[target];
            if (state == kOnChain) {
                std::vector<bool>& skipped = skip[at];
                skipped.resize(at->sourceFor.size());
                if (!skipped[edge])
                    Report(u"bind: " + target->id + u" depends on itself through bind: " + at->id +
                           u" (the cycle is not followed)");
                skipped[edge] = true;
                continue;
            }
            if (state == kNew) {
                state = kOnChain;
                stack.emplace_back(target, 0);
            }
        }
    }
    // Finish order reversed is a topological order of the remaining edges.
    for (FMBIND* seed : seeds)
        seed->level = std::max(seed->level, 0);
    for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
        FMBIND* at = *it;
        if (at->level < 0) continue;
        const auto found = skip.find(at);
        for (size_t edge = 0; edge < at->sourceFor.size(); ++edge) {
            if (found != skip.end() && found->second[edge]) continue;
            FMBIND* target = at->sourceFor[edge];
            target->level = std::max(target->level, at->level + 1);
        }
    }
}

void AttachStatesIn(FMMODEL* model, FMBIND* bind) {
    if (bind->nodeset.empty()) return;
    IXMLDOMElementPtr root = model->StateRoot();
    if (!root) return;
    const std::u16string path = bind->AbsolutePath();
    for (const IXMLDOMNodePtr& node : SelectAll(root, path.c_str()))
        if (BINDSTATE* state = SetBindState(node, false)) state->InitFromBind(bind);
}

void ParseInto(const std::vector<IXMLDOMNodePtr>& nodes, FMBIND* parent) {
    for (const IXMLDOMNodePtr& node : nodes) {
        // Only fm:bind elements make bindings; text, comments and other elements between
        // them carry none.
        if (!IsFormVocabularyElement(node, u"bind")) continue;
        FMBIND* bind = parent->AppendChild();
        std::vector<IXMLDOMNodePtr> children;
        for (IXMLDOMNodePtr child = FirstChildNode(node); child; child = NextSiblingNode(child))
            children.push_back(child);
        if (!children.empty()) ParseInto(children, bind);
        bind->nodeset = AttributeText(node, u"nodeset");
        bind->readonly = AttributeText(node, u"readonly");
        bind->required = AttributeText(node, u"required");
        bind->relevant = AttributeText(node, u"relevant");
        bind->calculate = AttributeText(node, u"calculate");
        bind->type = AttributeText(node, u"type");
        bind->constraint = AttributeText(node, u"constraint");
        bind->constraintComment = AttributeText(node, u"constraintcomment");
        bind->id = AttributeText(node, u"Id");
        // A binding without any of the four expressions takes part in no dependency.
        if (!bind->readonly.empty() || !bind->required.empty() || !bind->relevant.empty() ||
            !bind->calculate.empty())
            bind->depends = AttributeText(node, u"depends");
    }
}

void ParseFormBinds(FMMODEL* model) {
    FMBIND::Parse(FormParamsNodes(model->document, u"fm:model/fm:bind"), model->modelDom,
                  model->rootBind.get(), model);
}

} // namespace

int ConstExprKind(const std::u16string& text) {
    if (text.empty()) return kExprEmpty;
    if (text == u"true()") return kExprTrue;
    if (text == u"false()") return kExprFalse;
    return kExprOther;
}

// ----- FMBIND

namespace {

// Counts every binding made or deleted, in any model: the kept lists of a model are good
// while it stands still.
std::atomic<uint64_t> bindTreeGeneration{1};

} // namespace

FMBIND::FMBIND() {
    ++bindTreeGeneration;
}

FMBIND::~FMBIND() {
    ++bindTreeGeneration;
    while (FMBIND* child = firstChild) {
        firstChild = child->nextSibling;
        delete child;
    }
}

FMBIND* FMBIND::AppendChild() {
    auto* child = new FMBIND;
    child->parent = this;
    FMBIND** slot = &firstChild;
    while (*slot != nullptr)
        slot = &(*slot)->nextSibling;
    *slot = child;
    return child;
}

std::u16string FMBIND::AbsolutePath() const {
    const std::u16string above = parent != nullptr ? parent->AbsolutePath() : std::u16string();
    return above.empty() ? nodeset : above + u"/" + nodeset;
}

void FMBIND::Parse(const std::vector<IXMLDOMNodePtr>& nodes, IXMLDOMNode*, FMBIND* parent,
                   FMMODEL* model) {
    // The context node would only be the context of the nested nodesets while reading;
    // nothing is selected there (paths are taken from the state and instance roots).
    if (parent == nullptr && model != nullptr) parent = model->rootBind.get();
    if (parent != nullptr) ParseInto(nodes, parent);
}

void FMBIND::ResolveDepends(FMMODEL* model) {
    ResolveWith(this, [model](const std::u16string& name) { return model->FindBindById(name); });
}

void FMBIND::RaiseLevel(int32_t n) {
    if (level >= n) return;
    level = n;
    // The same pass as the ordering, from this binding: the chain is followed once, and a
    // binding on it is not raised again.
    std::vector<FMBIND*> chain{this};
    std::unordered_set<FMBIND*> onChain{this};
    std::vector<size_t> next{0};
    while (!chain.empty()) {
        FMBIND* at = chain.back();
        if (next.back() == at->sourceFor.size()) {
            onChain.erase(at);
            chain.pop_back();
            next.pop_back();
            continue;
        }
        FMBIND* target = at->sourceFor[next.back()++];
        if (onChain.count(target) != 0 || target->level >= at->level + 1) continue;
        target->level = at->level + 1;
        chain.push_back(target);
        onChain.insert(target);
        next.push_back(0);
    }
}

void FMBIND::AttachStates(DOC* doc) {
    if (doc != nullptr && doc->dataModel != nullptr) AttachStatesIn(doc->dataModel, this);
}

void FMBIND::ReleaseStates(FMMODEL* model) {
    if (nodeset.empty() || model == nullptr) return;
    IXMLDOMElementPtr root = model->StateRoot();
    if (!root) return;
    const std::u16string path = AbsolutePath();
    for (const IXMLDOMNodePtr& node : SelectAll(root, path.c_str()))
        SetBindState(node, true);
}

std::u16string FMBIND::Dump() const {
    std::u16string text = u"\nB i n d:   " + id + u"\nreadonly: " + readonly + u"\nrequired: " +
                          required + u"\nrelevant: " + relevant + u"\ncalculate: " + calculate +
                          u"\ntype: " + type + u"\nxpath: " + nodeset + u"\ndepends: " + depends;
    const std::string number = std::to_string(level);
    text += u"\npriority: " + std::u16string(number.begin(), number.end());
    if (dependsOn) {
        text += u"\nDepens on:";
        for (const FMBIND* bind : *dependsOn)
            text += u"\n\t" + bind->id;
    }
    if (!sourceFor.empty()) {
        text += u"\nSource for:";
        for (const FMBIND* bind : sourceFor)
            text += u"\n\t" + bind->id;
    }
    text += u"\n\n";
    OutputDebugStringW(text.c_str());
    return text;
}

// ----- FMMODEL

FMMODEL::FMMODEL(DOC* owner)
    : document(owner), rootBind(std::make_unique<FMBIND>()), modelDom(NewModelDom()),
      instanceDom(NewModelDom()), stateDom(NewModelDom()), typeCheckSchemaDom(NewModelDom()) {
    schemaCache.CreateInstance(u"Msxml2.XMLSchemaCache.4.0", nullptr,
                               CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
}

FMMODEL::~FMMODEL() {
    // Every state of the state DOM goes, whether a binding or a control made it.
    if (stateDom) BindStateTable::ReleaseOwner(stateDom);
}

IXMLDOMElementPtr FMMODEL::InstanceRoot() {
    IXMLDOMElementPtr root = DocumentElement(instanceDom);
    if (root || !instanceDom) return root;
    if (!PlaceCopyAsRoot(instanceDom, ModelRoot())) return nullptr;
    RefreshSelectionNamespaces();
    BuildStateInstance();
    return DocumentElement(instanceDom);
}

IXMLDOMElementPtr FMMODEL::ModelRoot() {
    if (!modelDom) return nullptr;
    IXMLDOMElementPtr root = DocumentElement(modelDom);
    if (!root) {
        const std::vector<IXMLDOMNodePtr> instances =
            FormParamsNodes(document, u"fm:model/fm:instance");
        if (instances.empty()) return nullptr;
        IXMLDOMDocument2Ptr copy = NewDomFromNodeChecked(instances.front());
        IXMLDOMNodePtr data = SelectSingle(DocumentElement(copy), u"*");
        if (!PlaceCopyAsRoot(modelDom, data)) return nullptr;
        root = DocumentElement(modelDom);
        RemoveNamespaceDeclarations(root);
        SetSelectionNamespaces(modelDom);
    }
    return root;
}

IXMLDOMElementPtr FMMODEL::StateRoot() {
    return DocumentElement(stateDom);
}

void FMMODEL::BuildStateInstance() {
    if (!stateDom) return;
    // States left on the old skeleton (made for controls, not by bindings) go with it.
    if (IXMLDOMElementPtr old = StateRoot()) ReleaseSubtreeStates(old);
    IXMLDOMElementPtr instance = InstanceRoot();
    if (!instance || !PlaceCopyAsRoot(stateDom, instance)) return;
    MakeSkeleton(StateRoot());
}

void FMMODEL::SetSelectionNamespaces(IXMLDOMDocument2* dom) {
    if (dom == nullptr) return;
    XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    IXMLDOMElementPtr root = DocumentElement(dom);
    if (!root) return;
    const std::u16string prefix = NodePrefix(root);
    const std::u16string uri = NodeNamespaceUri(root);
    if (prefix.empty()) return;
    // The URI is quoted with a character it does not hold.
    const char16_t quote = uri.find(u'\'') == std::u16string::npos ? u'\'' : u'"';
    const std::u16string text = u"xmlns:" + prefix + u"=" + quote + uri + quote;
    XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(text.c_str())));
}

void FMMODEL::RefreshSelectionNamespaces() {
    SetSelectionNamespaces(instanceDom);
    SetSelectionNamespaces(stateDom);
    SetSelectionNamespaces(modelDom);
}

FMBIND* FMMODEL::ForEachBind(const std::function<bool(FMBIND*)>& visit) {
    return FindBindFrom(rootBind.get(), visit);
}

FMBIND* FMMODEL::FindBindFrom(FMBIND* start, const std::function<bool(FMBIND*)>& predicate) {
    FMBIND* at = start;
    while (at != nullptr) {
        if (predicate(at)) return at;
        if (at->firstChild != nullptr) {
            at = at->firstChild;
            continue;
        }
        while (at != start && at->nextSibling == nullptr) {
            at = at->parent;
            if (at == nullptr) return nullptr;
        }
        if (at == start) return nullptr;
        at = at->nextSibling;
    }
    return nullptr;
}

const std::vector<FMBIND*>& FMMODEL::AllBinds() {
    const uint64_t generation = bindTreeGeneration.load();
    if (generation == bindsGeneration_ && bindsRoot_ == rootBind.get()) return allBinds_;
    allBinds_.clear();
    checkedBinds_.clear();
    bindsById_.clear();
    bindPositions_.clear();
    ForEachBind([this](FMBIND* bind) {
        bindPositions_.emplace(bind, long(allBinds_.size()));
        allBinds_.push_back(bind);
        if (!bind->constraint.empty() || !bind->required.empty()) checkedBinds_.push_back(bind);
        if (!bind->id.empty()) bindsById_.emplace(bind->id, bind);
        return false;
    });
    bindsGeneration_ = generation;
    bindsRoot_ = rootBind.get();
    return allBinds_;
}

const std::vector<FMBIND*>& FMMODEL::CheckedBinds() {
    AllBinds();
    return checkedBinds_;
}

long FMMODEL::BindPosition(const FMBIND* bind) {
    AllBinds();
    const auto found = bindPositions_.find(bind);
    return found != bindPositions_.end() ? found->second : -1;
}

FMBIND* FMMODEL::FindBindById(const std::u16string& id) {
    if (id.empty()) return nullptr;
    AllBinds();
    // An Id given to a binding after the list was kept is found by the walk.
    if (const auto found = bindsById_.find(id);
        found != bindsById_.end() && found->second->id == id)
        return found->second;
    return ForEachBind([&id](FMBIND* bind) { return bind->id == id; });
}

void FMMODEL::VisitBinds() {
    ForEachBind([this](FMBIND* bind) {
        bind->ReleaseStates(this);
        return false;
    });
}

void FMMODEL::OrderBinds() {
    std::vector<FMBIND*> binds; // pre-order, the root excluded
    ForEachBind([&](FMBIND* bind) {
        if (bind != rootBind.get()) binds.push_back(bind);
        return false;
    });
    for (FMBIND* bind : binds) {
        bind->level = -1;
        bind->sourceFor.clear();
    }
    const BindIndex index = IndexBinds(this);
    for (FMBIND* bind : binds)
        ResolveWith(bind, [&index](const std::u16string& name) -> FMBIND* {
            const auto found = index.find(name);
            return found != index.end() ? found->second : nullptr;
        });
    GiveLevels(binds);

    order.clear();
    for (FMBIND* bind : binds)
        if (bind->level >= 1) order.push_back(bind);
    // Ascending levels; equal levels keep tree order.
    std::stable_sort(order.begin(), order.end(),
                     [](const FMBIND* a, const FMBIND* b) { return a->level < b->level; });

    RefreshSelectionNamespaces();
    for (FMBIND* bind : binds)
        AttachStatesIn(this, bind);
    rootBind->level = -1;
}

void FMMODEL::ResetBinds() {
    VisitBinds();
    order.clear();
    refreshQueue.clear();
    rootBind = std::make_unique<FMBIND>();
}

bool FMMODEL::AddFormSchemas() {
    bool all = true;
    const std::vector<IXMLDOMNodePtr> schemas = FormParamsNodes(document, u"fm:model/xs:schema");
    if (schemas.empty()) return true;
    const std::u16string dataNamespace =
        NodeNamespaceUri(SelectSingle(document->formParamsNode, u"fm:model/fm:instance/*"));
    for (const IXMLDOMNodePtr& schema : schemas) {
        bool present = false;
        std::u16string ns = AttributeText(schema, u"targetNamespace", &present);
        if (ns.empty()) ns = dataNamespace;
        IXMLDOMDocument2Ptr dom = NewDomFromNodeChecked(schema);
        // A schema without a target namespace takes the data's, as an included schema
        // would: its own unprefixed type names then name its types there.
        IXMLDOMElementPtr root = DocumentElement(dom);
        if (root && !present && !ns.empty()) {
            XmlCall(root, root->setAttribute(_bstr_t(u"targetNamespace"), _variant_t(ns.c_str())));
            bool declared = false;
            AttributeText(root, u"xmlns", &declared);
            if (!declared)
                XmlCall(root, root->setAttribute(_bstr_t(u"xmlns"), _variant_t(ns.c_str())));
        }
        // A schema the cache does not take is reported (by the XML layer) and left out:
        // the rest of the model does not depend on it.
        const bool added = root && schemaCache &&
                           XmlCall(schemaCache, schemaCache->add(_bstr_t(ns.c_str()),
                                                                 _variant_t(IUnknownPtr(dom))));
        if (!added) {
            Report(u"data model: the schema of namespace '" + ns + u"' was not loaded");
            all = false;
        }
    }
    return all;
}

bool FMMODEL::PlaceSignedData(bool replace) {
    bool placed = false;
    const LONG count =
        std::min<LONG>(document->signatureCount, LONG(document->signatureData.size()));
    for (LONG i = count; i >= 1; --i) {
        document->signatureDataIndex = i;
        IXMLDOMElementPtr data = document->signatureData[size_t(i - 1)];
        if (!data) {
            document->SetStatusBits(kStatusSignatureDataLoaded, false);
            continue;
        }
        document->SetStatusBits(kStatus21, true);
        if (!DocumentElement(instanceDom)) {
            placed = PlaceCopyAsRoot(instanceDom, data) || placed;
        } else if (replace) {
            PlaceCopyAsRoot(instanceDom, data);
            placed = true;
        }
        document->SetStatusBits(kStatusSignatureDataLoaded, true);
    }
    return placed;
}

// ----- building and rebuilding

bool BuildDataModel(DOC* doc) {
    if (doc == nullptr) return false;
    doc->FreeDataModel();
    auto model = std::make_unique<FMMODEL>(doc);
    std::u16string failure;
    try {
        if (!model->modelDom || !model->instanceDom || !model->stateDom ||
            !model->typeCheckSchemaDom || !model->schemaCache) {
            failure = u"its documents could not be made";
        } else {
            model->AddFormSchemas();
            model->PlaceSignedData(true);
            // The skeleton follows the instance as it ends up (signed data or the form's).
            model->BuildStateInstance();
            if (!model->InstanceRoot() || !model->StateRoot())
                throw std::runtime_error("the form's model holds no data");
            model->RefreshSelectionNamespaces();
            model->ModelRoot();
            ParseFormBinds(model.get());
            model->OrderBinds();
        }
    } catch (const std::exception& error) {
        const std::string what = error.what();
        failure = std::u16string(what.begin(), what.end());
    } catch (...) {
        failure = u"an unknown failure";
    }
    if (failure.empty()) {
        // Complete: attached, then computed, checked and bound to the controls.
        doc->dataModel = model.release();
        try {
            doc->RecalculateAll();
            doc->CheckModel(false);
            doc->BindAfterLoad();
            return true;
        } catch (const std::exception& error) {
            const std::string what = error.what();
            failure = std::u16string(what.begin(), what.end());
        } catch (...) {
            failure = u"an unknown failure";
        }
        doc->FreeDataModel();
    }
    Report(u"data model not built: " + failure);
    return false;
}

void RebuildDataModel(DOC* doc) {
    FMMODEL* model = doc != nullptr ? doc->dataModel : nullptr;
    if (model == nullptr) return;
    if (model->fresh) {
        model->fresh = false;
        return;
    }
    model->ResetBinds();
    model->AddFormSchemas();
    if (!model->PlaceSignedData(false)) model->BuildStateInstance();
    model->RefreshSelectionNamespaces();
    model->ModelRoot();
    ParseFormBinds(model);
    model->OrderBinds();
    doc->Recalculate();
}

namespace {

// States for the nodes the binding's nodeset selects below the state node (relative
// nodesets only), and so on down the bindings below it.
void AttachStatesBelow(FMBIND* bind, IXMLDOMNode* stateNode) {
    for (FMBIND* child = bind->firstChild; child != nullptr; child = child->nextSibling) {
        if (child->nodeset.empty() || child->nodeset[0] == u'/') continue;
        for (const IXMLDOMNodePtr& node : SelectAll(stateNode, child->nodeset.c_str())) {
            if (BINDSTATE* state = SetBindState(node, false)) state->InitFromBind(child);
            AttachStatesBelow(child, node);
        }
    }
}

} // namespace

bool AttachInsertedDataStates(FMMODEL* model, FMBIND* bind, IXMLDOMNode* dataState,
                              IXMLDOMNode* inserted) {
    IXMLDOMNodePtr parent = ParentNode(dataState);
    if (model == nullptr || bind == nullptr || inserted == nullptr || !parent) return false;
    IXMLDOMNodePtr copy, next, placed;
    if (!XmlCall(inserted, inserted->cloneNode(VARIANT_TRUE, &copy)) || !copy) return false;
    MakeSkeleton(copy);
    XmlCall(dataState, dataState->get_nextSibling(&next));
    if (next)
        XmlCall(parent, parent->insertBefore(copy, _variant_t(next.GetInterfacePtr()), &placed));
    else
        XmlCall(parent, parent->appendChild(copy, &placed));
    if (!placed) return false;
    if (BINDSTATE* state = SetBindState(placed, false)) state->InitFromBind(bind);
    AttachStatesBelow(bind, placed);
    return true;
}

IXMLDOMNodePtr ModelInstanceRoot(DOC* doc) {
    return doc != nullptr && doc->dataModel != nullptr ? doc->dataModel->InstanceRoot() : nullptr;
}

IXMLDOMNodePtr ModelInstance(DOC* doc, bool fromModel, bool firstChild) {
    if (doc == nullptr || doc->dataModel == nullptr) return nullptr;
    if (!fromModel) return doc->dataModel->InstanceRoot();
    IXMLDOMElementPtr root = doc->dataModel->ModelRoot();
    return firstChild ? SelectSingle(root, u"*") : IXMLDOMNodePtr(root);
}

// ----- the document's calls

void DOC::ReloadDataModel() {
    RebuildDataModel(this);
}

void DOC::FreeDataModel() {
    delete dataModel;
    dataModel = nullptr;
}

void DOC::OrderModelBinds() {
    if (dataModel != nullptr) dataModel->OrderBinds();
}

bool DOC::LoadModelSchemas(const std::u16string& xml) {
    IXMLDOMNodePtr model = formParamsNode ? SelectSingle(formParamsNode, u"fm:model") : nullptr;
    if (!model) return false;
    if (xml.empty()) {
        for (const IXMLDOMNodePtr& schema : SelectAll(model, u"xs:schema")) {
            IXMLDOMNodePtr removed;
            XmlCall(model, model->removeChild(schema, &removed));
        }
        return false;
    }
    IXMLDOMDocument2Ptr parsed = NewDomFromTextChecked(xml.c_str());
    IXMLDOMElementPtr root = DocumentElement(parsed);
    if (!root) return false;
    IXMLDOMNodePtr copy;
    if (!XmlCall(root, root->cloneNode(VARIANT_TRUE, &copy)) || !copy) return false;
    IXMLDOMNodePtr placed;
    if (IXMLDOMNodePtr first = SelectSingle(model, u"xs:schema"))
        return XmlCall(model, model->replaceChild(copy, first, &placed));
    return XmlCall(model, model->appendChild(copy, &placed));
}

std::u16string DOC::GetModelSchemaXml() {
    IXMLDOMNodePtr schema =
        formParamsNode ? SelectSingle(formParamsNode, u"fm:model/xs:schema") : nullptr;
    return schema ? NodeXml(schema) : std::u16string();
}

void DOC::SetModelSelection(const VARIANT& source) {
    if (dataModel == nullptr) return;
    IXMLDOMDocument2Ptr dom = NewDomFromSource(source);
    if (!dom) return;
    dataModel->modelDom = dom;
    XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    dataModel->RefreshSelectionNamespaces();
}
