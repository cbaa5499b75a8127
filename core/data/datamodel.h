// The data model of a form (fm:model under the form parameters): its schemas, its data
// instance and its bindings. The model keeps four documents: the model DOM (the data as
// the form stores it), the instance DOM (the working data), the state DOM (a skeleton of
// the instance whose nodes hold the binding states) and the internal type-check schema.
// The bindings form a tree (nested fm:bind elements); their "depends" links give each a
// level, and the bindings that depend on others are recalculated in the order of levels.
#pragma once

#include "core/data/boundcontrols.h"
#include "platform/msxml.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class DOC;
struct FMMODEL;

// What kind of expression a binding text is, without evaluating it.
constexpr int kExprEmpty = 0;
constexpr int kExprTrue = 1;  // "true()"
constexpr int kExprFalse = 2; // "false()"
constexpr int kExprOther = 3;
int ConstExprKind(const std::u16string& text);

// One binding (an fm:bind element).
struct FMBIND {
    FMBIND* parent = nullptr;
    FMBIND* nextSibling = nullptr;
    FMBIND* firstChild = nullptr;
    std::u16string readonly, required, relevant, calculate, type;
    std::u16string id;
    std::u16string nodeset;
    std::u16string depends;
    std::u16string constraint, constraintComment;
    // The length of the longest chain of sources above this binding; -1 without links, 0
    // for a pure source.
    int32_t level = -1;
    // The bindings named in depends that exist, in the order (and with the repeats) of
    // the names; absent when depends is empty.
    std::optional<std::vector<FMBIND*>> dependsOn;
    // The bindings whose depends names this one, once per mention.
    std::vector<FMBIND*> sourceFor;

    FMBIND();
    FMBIND(const FMBIND&) = delete;
    FMBIND& operator=(const FMBIND&) = delete;
    // Deletes the children, which unlink themselves.
    ~FMBIND();

    // A new binding appended as this one's last child.
    FMBIND* AppendChild();
    // The parent's path + "/" + own nodeset (own nodeset when the parent's path is empty).
    std::u16string AbsolutePath() const;
    // Reads the fm:bind elements among the nodes into bindings under the parent (the
    // model's root bind when null); nested elements become children. Only element
    // children of fm:bind make bindings; comments and text between them are skipped.
    static void Parse(const std::vector<IXMLDOMNodePtr>& nodes, IXMLDOMNode* context,
                      FMBIND* parent, FMMODEL* model);
    // Links depends to the bindings it names; a missing name is reported on the debug
    // channel and skipped; an empty name ends the list.
    void ResolveDepends(FMMODEL* model);
    // Raises the level to at least n and the levels below it; a binding already on the
    // chain being raised is not raised again (cycle: reported once on the debug channel).
    void RaiseLevel(int32_t n);
    // Creates the states of the nodes the binding's path selects in the state DOM.
    void AttachStates(DOC* doc);
    // Deletes the states of the nodes the binding's path selects and takes their ids off.
    void ReleaseStates(FMMODEL* model);
    // The debug listing of the binding (also written to the debugger output).
    std::u16string Dump() const;
};

struct FMMODEL {
    explicit FMMODEL(DOC* document);
    ~FMMODEL();
    FMMODEL(const FMMODEL&) = delete;
    FMMODEL& operator=(const FMMODEL&) = delete;

    DOC* document = nullptr; // not owned
    std::unique_ptr<FMBIND> rootBind;
    bool fresh = true; // until the first reload request
    IXMLDOMDocument2Ptr modelDom;
    IXMLDOMDocument2Ptr instanceDom;
    IXMLDOMDocument2Ptr stateDom;
    IXMLDOMDocument2Ptr typeCheckSchemaDom;
    IXMLDOMSchemaCollectionPtr schemaCache;
    // The bindings that depend on others, in recalculation order (ascending level, equal
    // levels in tree order).
    std::vector<FMBIND*> order;
    // Form control elements whose state changed and that must be rebound and refreshed.
    std::vector<IXMLDOMElementPtr> refreshQueue;
    // The bindings whose node values the last recalculation changed (each once).
    std::vector<FMBIND*> recalculated;
    // The form's controls by the Ids of their bindings.
    BoundControlIndex boundControls;

private:
    // The bindings of AllBinds and the first binding of each Id, as the tree stood at
    // bindsGeneration.
    std::vector<FMBIND*> allBinds_, checkedBinds_;
    std::unordered_map<std::u16string, FMBIND*> bindsById_;
    std::unordered_map<const FMBIND*, long> bindPositions_;
    uint64_t bindsGeneration_ = 0;
    const FMBIND* bindsRoot_ = nullptr;

public:
    // The working data root (filled from the model root when empty; then the selection
    // namespaces are set again and the state DOM is rebuilt).
    IXMLDOMElementPtr InstanceRoot();
    // The data root as the form stores it, without namespace declarations (read on first
    // use); null when the form has no instance.
    IXMLDOMElementPtr ModelRoot();
    IXMLDOMElementPtr StateRoot();
    // The state DOM made again from the instance: same elements and attributes, no text,
    // no namespace declarations, empty attribute values.
    void BuildStateInstance();
    static void SetSelectionNamespaces(IXMLDOMDocument2* dom);
    void RefreshSelectionNamespaces();

    // Pre-order walk over the bindings from the root bind (the root included); the first
    // binding for which visit answers true is returned, else null.
    FMBIND* ForEachBind(const std::function<bool(FMBIND*)>& visit);
    // The same walk from start, ending when the climb back reaches start.
    FMBIND* FindBindFrom(FMBIND* start, const std::function<bool(FMBIND*)>& predicate);
    // The first binding whose non-empty Id equals the text (compared in code).
    FMBIND* FindBindById(const std::u16string& id);
    // Every binding in pre-order (the root included), kept until a binding is made or
    // deleted anywhere.
    const std::vector<FMBIND*>& AllBinds();
    // The bindings with a constraint or required expression, in pre-order, kept likewise.
    const std::vector<FMBIND*>& CheckedBinds();
    // The binding's place in AllBinds; -1 for one that is not in this model.
    long BindPosition(const FMBIND* bind);
    // Releases the states of every binding.
    void VisitBinds();
    // Links the depends, gives the levels, makes the order list and attaches the states.
    void OrderBinds();
    // Releases all states, empties the order and the queue and starts a new bind tree.
    void ResetBinds();
    // Adds the form's fm:model/xs:schema elements to the schema cache (a schema without
    // targetNamespace under the data root's namespace); false when one did not load.
    bool AddFormSchemas();
    // The instance root becomes the signed data of the first signature (in document
    // order) that holds some; answers whether any was placed. replace: an existing root
    // is replaced (building) rather than kept (rebuilding).
    bool PlaceSignedData(bool replace);
    // The instance made again from the data as the form stores it, with new states
    // (core/data/datachanges.cpp).
    void ResetInstance();
};

// The model-side services of the document that the loading and undo paths reach through
// their service tables (core/document/laterparts.h, undolayout.h).
bool BuildDataModel(DOC* doc);
void RebuildDataModel(DOC* doc);
IXMLDOMNodePtr ModelInstanceRoot(DOC* doc);
// The data element `inserted` came into the instance right after the element whose state
// node is dataState, both data of the binding: its skeleton goes into the state DOM right
// after dataState, with states for the binding and the bindings below it (the rest of the
// state DOM stays as it is, so every later path names the same nodes in both). False when
// nothing was placed.
bool AttachInsertedDataStates(FMMODEL* model, FMBIND* bind, IXMLDOMNode* dataState,
                              IXMLDOMNode* inserted);
// DOC::GetModelInstance: fromModel false the instance root; true the model root (or its
// first element child with firstChild). Null without a model.
IXMLDOMNodePtr ModelInstance(DOC* doc, bool fromModel, bool firstChild);
