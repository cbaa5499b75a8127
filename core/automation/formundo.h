// The undo steps of the form objects' DOM changes: an attribute set or removed, a node
// inserted under a parent, a node removed. Like every undo record they find their nodes
// by absolute XPath when they run, so an older step still acts on its own node after
// later steps were undone; a removed or inserted node is kept by its record, so that undo
// and redo put back the very node a host's object holds. Each change through a form
// object is one FormEdit: one undo group, counted as any step.
#pragma once

#include "core/document/undoaction.h"

#include <optional>
#include <string>

// The tree a record's paths are resolved in: the form itself, its parameters (the data
// model's binds and submissions; kept apart from the form's tree while it is open) or
// the data model's working instance (data items). Paths are element steps from the
// tree's root ("*[2]/*[1]").
enum class DomSpace { kForm, kParams, kInstance };

// The space a node lives in for this document: the instance when its owner document is
// the instance's, the parameters when it lies below them, else the form.
DomSpace SpaceOfNode(DOC* doc, IXMLDOMNode* node);
// Whether the node stands in the tree of the space (a removed node does not).
bool IsInSpace(DOC* doc, DomSpace space, IXMLDOMNode* node);

// Sets (a value) or removes (none) an attribute of the element at the path.
class UndoNodeAttribute : public DOC::UndoAction {
public:
    UndoNodeAttribute(DOC* doc, DomSpace space, IXMLDOMNode* element, std::u16string name,
                      std::optional<std::u16string> value);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;

private:
    bool Apply(DOC* doc, const std::optional<std::u16string>& value);

    DomSpace space_;
    std::u16string path_, name_;
    std::optional<std::u16string> newValue_, oldValue_;
};

// Inserts a node (kept by the record) under the parent at the path, before the child at
// the index (appended with -1).
class UndoNodeInsert : public DOC::UndoAction {
public:
    UndoNodeInsert(DOC* doc, DomSpace space, IXMLDOMNode* parent, LONG index, IXMLDOMNode* node);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;

private:
    DomSpace space_;
    std::u16string parentPath_;
    LONG index_;
    LONG placedAt_ = -1;
    IXMLDOMNodePtr node_;
};

// Removes the node at the path; undo puts the same node back at its place.
class UndoNodeRemove : public DOC::UndoAction {
public:
    UndoNodeRemove(DOC* doc, DomSpace space, IXMLDOMNode* node);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;

private:
    DomSpace space_;
    std::u16string path_, parentPath_;
    LONG index_ = -1;
    IXMLDOMNodePtr node_;
};

// The index of a node among its parent's children (-1 without parent).
LONG ChildIndexOf(IXMLDOMNode* node);
// The node's next sibling and first child (null for none or a null node).
IXMLDOMNodePtr NextSiblingOf(IXMLDOMNode* node);
IXMLDOMNodePtr FirstChildOf(IXMLDOMNode* node);

// One change of a form object: refused with E_ACCESSDENIED (by the object) when the
// document does not accept edits; else an undo group with the description of the string
// key, which the records join. An instance change refreshes the bindings when it ends.
class FormEdit {
public:
    FormEdit(DOC* doc, const char* key);
    ~FormEdit();
    FormEdit(const FormEdit&) = delete;
    FormEdit& operator=(const FormEdit&) = delete;

    // Records the step (DOC::RecordUndo); false when nothing changed.
    bool Record(DOC::UndoAction* record, DomSpace space);
    bool Changed() const { return changed_; }

private:
    DOC* doc_;
    std::optional<UndoGroupScope> scope_;
    bool changed_ = false;
    bool instanceChanged_ = false;
};
