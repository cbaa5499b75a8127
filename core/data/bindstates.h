// The states of the bound nodes of a form's data instance: read-only, required, relevant
// and error bits with the error text, and the bits that say what the form controls must
// still be shown. A state lives on the matching node of the model's state DOM (an element
// by its attribute "__DIS", an attribute node by its own value) as a 32-bit id. The ids
// name entries of one table and carry the generation of their slot, so a stale or forged
// value on a node (a copied instance, a loaded file, an attribute a form wrote) names no
// state: only a live id given out for that very node finds one.
#pragma once

#include "platform/msxml.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

class DOC;
class FORMELEMENT;
struct FMBIND;

// Flag bits of a binding state.
constexpr DWORD kBindReadOnly = 0x0001;
constexpr DWORD kBindReadOnlyGiven = 0x0002;
constexpr DWORD kBindRefreshPending = 0x0004;
constexpr DWORD kBindRequired = 0x0008;
constexpr DWORD kBindRequiredGiven = 0x0010;
constexpr DWORD kBindRequiredChanged = 0x0020;
constexpr DWORD kBindRelevant = 0x0040;
constexpr DWORD kBindRelevantGiven = 0x0080;
constexpr DWORD kBindCreated = 0x0100;
constexpr DWORD kBindError = 0x2000;
constexpr DWORD kBindErrorChanged = 0x4000;
// A new state: relevant, refresh pending, required and error display to be refreshed.
constexpr DWORD kBindInitialFlags = 0x4164;

// The attribute of a state DOM element that holds its state's id.
inline constexpr const WCHAR* kStateIdAttribute = u"__DIS";

struct BINDSTATE {
    DWORD flags = kBindInitialFlags;
    IXMLDOMNodePtr stateNode; // the node of the state DOM that holds the id
    std::u16string errorText;
    uint32_t id = 0; // the table's id of this state (never 0 while it lives)
    // The value the binding checkedBy last checked against its constraint and required
    // expressions (a check that reads only this node gives the same verdict while the
    // value stays).
    const FMBIND* checkedBy = nullptr;
    std::u16string checkedValue;

    // Sets the "given" and value bits of the binding's constant expressions ("true()",
    // "false()"); other expressions set only the "given" bit.
    void InitFromBind(const FMBIND* bind);
    // callback(child state, this state) for every attribute, then every child node of the
    // state's node that has a state.
    void ForEachChildState(const std::function<void(BINDSTATE* child, BINDSTATE* parent)>& visit);
    // Bit 0 on this state and every state below it.
    void SetReadOnlyDeep(bool on);
    // Deletes the states below, then this one (which is gone afterwards). The ids stay on
    // the nodes but name nothing.
    void DeleteDeep();
    // Deletes the state whose id the node holds (an attribute's value, an element's
    // "__DIS"), when that id is live and was given out for this node.
    static void DeleteByValue(IXMLDOMNode* node);
};

// The table of live states (process-wide; states are touched on the thread that owns
// their document, the table itself is safe from any thread).
namespace BindStateTable {
// A new state for the node with a fresh id; the caller stores the id on the node.
BINDSTATE* Create(IXMLDOMNode* stateNode);
// The live state of the id; null for 0, a stale id or one never given out.
BINDSTATE* Find(uint32_t id);
// Deletes the live state of the id (nothing for any other id).
void Delete(uint32_t id);
// Deletes every live state whose node belongs to the document (a state DOM going away).
void ReleaseOwner(IXMLDOMDocument* stateDom);
// How many states live (for the tests of release).
size_t LiveCount();
} // namespace BindStateTable

// What GetBindState throws for a missing node.
struct BindingException : std::runtime_error {
    BindingException() : std::runtime_error("binding exception") {}
};

// The state the node holds: an element's "__DIS", an attribute node's value, read as an
// id of the table; null when empty, not a live id, or an id given out for another node.
// Other node kinds give null. A null node throws the text exception "binding exception".
BINDSTATE* GetBindState(IXMLDOMNode* stateNode);
// clear false: a new state (flags 0x4164) whose id goes on the node; clear true: the node
// holds 0 (its old state, if live, is deleted). Only elements and attribute nodes; other
// kinds (and null) give null and store nothing. Answers the new state (null when cleared).
BINDSTATE* SetBindState(IXMLDOMNode* stateNode, bool clear);
// The control's state: with create, DOC::FindOrCreateBindState(data name, data path);
// without, DOC::FindBindState(data path). Null without a model or state.
BINDSTATE* GetControlBindState(FORMELEMENT* control, bool create);
// The control shows the state (its error text and required mark when those changed) and
// the state is no longer pending; false for a null control or state.
bool ShowFieldState(DOC* doc, FORMELEMENT* control, BINDSTATE* state);
// The first node of the state DOM that the control's data path selects; null when none.
IXMLDOMNodePtr FormControlDataNode(FORMELEMENT* control);
// Deletes the states of the node and everything below it and takes their ids off the
// nodes (a part of the data leaving the instance).
void ReleaseSubtreeStates(IXMLDOMNode* stateNode);

// What the in-place field editors ask of the edited field's state.
namespace FieldEditorState {
// False when the control's state (not created) has an error.
bool IsValueValid(FORMELEMENT* control);
// Without a model false; with one the read-only bit of the control's state (created when
// missing); true when there is no control or no state.
bool BindStateFlag(DOC* doc, FORMELEMENT* control);
// After a committed value: DOC::RefreshFieldState of the control.
void NotifyBindingChanged(DOC* doc, FORMELEMENT* control);
// The date editor's edit state: without a model the field loses its formVrnerror.
void SetEditState(DOC* doc, IXMLDOMElement* field, bool flag);
} // namespace FieldEditorState
