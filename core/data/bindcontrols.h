// Binding the form's controls to the nodes of the data model's instance: every field shows
// the value of its data node, every repeating section has as many copies in the form as
// its data has instances, and missing data nodes are created. A full binding walks the
// tree of controls from the form's root; an incremental one rebinds only the controls
// that recalculation queued (DOC::BindAllFields, DOC::BindAfterLoad, DOC::RefreshBindings
// and DOC::CreateDataPath are declared with DOC).
#pragma once

#include "platform/msxml.h"

#include <functional>
#include <vector>

class DOC;
class FORMELEMENT;

// The highest position ("name[n]") that creating a data path fills by appending elements.
// A step asking for a later position, or with any predicate other than a position, makes
// the creation create nothing at all.
constexpr long kMaxCreatedPosition = 10000;

// What the binder carries: the control whose children (or which itself) are bound, owned
// by whoever made it, and its document.
class BindContext {
public:
    BindContext(DOC* document, FORMELEMENT* control) : document_(document), control_(control) {}

    // Binds every child control of the context's control against the data node: sections
    // get as many copies as their data has instances and are bound into, fields take the
    // values of their data nodes (created when missing) and show their binding states.
    // contextState, when given, is the data node's state node: the children's states are
    // found below it, not by their controls' paths from the top.
    void BindChildren(IXMLDOMNode* contextData, IXMLDOMNode* contextState = nullptr);
    // Binds the context's control itself by its absolute data path, found in root.
    void BindControl(IXMLDOMNode* root, bool withoutIndexes);
    // The context's control is a section copy and its data has a new instance right after
    // the copy's own data element: the form gets a copy of the section right after it,
    // laid out where it stands (the other copies stay as they are), bound to that
    // instance (whose state node is insertedState, when known). Answers the new copy, null
    // when none was made.
    IXMLDOMNodePtr FollowInsertedInstance(IXMLDOMNode* inserted, IXMLDOMNode* insertedState);
    // The reverse walk: the values of the child controls go into the data below the node;
    // a section copy whose data is missing gets a copy of its first data instance.
    void StoreControlValues(IXMLDOMNode* contextData);

private:
    // The section's copies in the form follow the number of its data instances (the
    // element children of its data node's parent); with relayout, a changed parent is
    // rebuilt and marked for layout.
    void AdjustSectionCopies(FORMELEMENT* section, IXMLDOMNode* data, bool relayout);
    // The field takes the data node's value (its signer mark follows a changed value) and
    // shows its binding state (that of stateNode when given, else found by its path).
    void TakeValue(FORMELEMENT* field, IXMLDOMNode* data, IXMLDOMNode* stateNode);

    DOC* document_;
    FORMELEMENT* control_;
};

// Inserts count copies of the node right after it, in order, and answers them. The copies
// carry none of the editor's working attributes (layout links, marks): they are not laid
// out yet.
std::vector<IXMLDOMNodePtr> DuplicateDataNode(IXMLDOMNode* node, long count);

// Calls visit on the node, then, for an element, on each of its attributes and on each
// child node and its subtree, in document order. The walk keeps its own stack, so deep
// data cannot exhaust the call stack.
void VisitDataTree(IXMLDOMNode* node, const std::function<void(IXMLDOMNode*)>& visit);
