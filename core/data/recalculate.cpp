#include "core/data/recalculate.h"

#include "core/data/bindstates.h"
#include "core/data/datamodel.h"
#include "core/data/modelexpressions.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/edittext.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using ResultTexts = std::optional<std::vector<std::u16string>>;

// The verdict of an expression's result text.
bool IsTrue(const std::u16string& text) {
    return text != kFalseText;
}

// Item i of a result list, when the list exists and has one.
const std::u16string* Item(const ResultTexts& list, size_t i) {
    return list && i < list->size() ? &(*list)[i] : nullptr;
}

// The binding state of the i-th state node (a missing one raises the binding exception).
BINDSTATE* StateAt(const std::vector<IXMLDOMNodePtr>& states, size_t i) {
    return GetBindState(i < states.size() ? states[i].GetInterfacePtr() : nullptr);
}

} // namespace

bool SetDataNodeValue(IXMLDOMNode* node, const std::u16string& text) {
    if (node == nullptr) return false;
    switch (NodeType(node)) {
    case NODE_ELEMENT: {
        if (NodeText(node) == text) return false;
        if (IXMLDOMNodePtr first = SelectSingle(node, u"descendant::text()[1]"))
            return XmlCall(first, first->put_nodeValue(_variant_t(text.c_str())));
        IXMLDOMDocumentPtr owner;
        IXMLDOMTextPtr made;
        IXMLDOMNodePtr appended;
        if (!XmlCall(node, node->get_ownerDocument(&owner)) || !owner ||
            !XmlCall(owner, owner->createTextNode(_bstr_t(text.c_str()), &made)) || !made)
            return false;
        return XmlCall(node, node->appendChild(made, &appended));
    }
    case NODE_ATTRIBUTE:
        if (NodeText(node) == text) return false;
        return XmlCall(node, node->put_nodeValue(_variant_t(text.c_str())));
    default:
        return false;
    }
}

std::u16string GetDataNodeValue(IXMLDOMNode* node) {
    const DOMNodeType type = NodeType(node);
    return type == NODE_ELEMENT || type == NODE_ATTRIBUTE ? NodeText(node) : std::u16string();
}

bool DOC::RecalculateAll() {
    Recalculate();
    return true;
}

void DOC::Recalculate() {
    FMMODEL* model = dataModel;
    if (model == nullptr) return;
    // While the fields are being edited outside form filling, values stay as they are.
    if (IsDataModelMode() && !EditServices().isFormFillingMode(this)) return;
    if (model->order.empty()) return;
    IXMLDOMElementPtr root = model->InstanceRoot();
    if (!root) return;
    const std::u16string prefix = NodePrefix(root), uri = NodeNamespaceUri(root);

    // A copy: nothing here reorders the bindings, but the queue of a binding must not
    // depend on that.
    const std::vector<FMBIND*> order = model->order;
    model->recalculated.clear();
    for (FMBIND* bind : order) {
        const std::u16string path = bind->AbsolutePath();
        const std::vector<IXMLDOMNodePtr> nodes = SelectAll(root, path.c_str());
        if (nodes.empty()) continue;
        const std::vector<IXMLDOMNodePtr> states = SelectAll(model->StateRoot(), path.c_str());
        const ResultTexts calculate =
            ModelResultTexts(EvaluateModelExpression(root, path, bind->calculate, prefix, uri));
        const ResultTexts readonly =
            ModelResultTexts(EvaluateModelExpression(root, path, bind->readonly, prefix, uri));
        const ResultTexts required =
            ModelResultTexts(EvaluateModelExpression(root, path, bind->required, prefix, uri));
        // A binding whose expressions give no result keeps its states; the others are
        // still recalculated.
        if (!calculate && !readonly && !required) continue;

        // The controls are looked up only when one is to be queued: a pass that changes
        // nothing does not search the form.
        std::optional<std::vector<IXMLDOMElementPtr>> controls;
        auto queue = [&](size_t i) {
            if (!controls) controls = model->boundControls.Controls(this, bind->id);
            if (i < controls->size()) model->refreshQueue.push_back((*controls)[i]);
        };
        bool valueChanged = false;
        for (size_t i = 0; i < nodes.size(); ++i) {
            BINDSTATE* state = StateAt(states, i);
            if (const std::u16string* item = Item(readonly, i)) {
                const bool verdict = IsTrue(*item);
                if (verdict != ((state->flags & kBindReadOnly) != 0)) {
                    state->flags |= kBindRefreshPending;
                    state->SetReadOnlyDeep(verdict);
                    queue(i);
                }
            } else if (Item(calculate, i) != nullptr) {
                // A calculated node without a readonly verdict is read-only.
                state->SetReadOnlyDeep(true);
            }
            if (const std::u16string* item = Item(required, i)) {
                const bool verdict = IsTrue(*item);
                if (verdict != ((state->flags & kBindRequired) != 0)) {
                    state->flags |= kBindRequiredChanged;
                    state->flags =
                        verdict ? state->flags | kBindRequired : state->flags & ~kBindRequired;
                    queue(i);
                }
            }
            if (const std::u16string* item = Item(calculate, i))
                if (SetDataNodeValue(nodes[i], *item)) {
                    valueChanged = true;
                    if (IsDataModelMode()) queue(i);
                }
        }
        if (valueChanged) model->recalculated.push_back(bind);
    }
}

namespace {

// The checks of DOC::CheckBindValues; answers the states of the checked nodes (none when
// the binding has nothing to check).
std::vector<IXMLDOMNodePtr> CheckValuesOf(DOC* doc, FMBIND* bind) {
    FMMODEL* model = doc->dataModel;
    if (model == nullptr || bind == nullptr) return {};
    const std::u16string path = bind->AbsolutePath();
    if (path.empty() && bind->required.empty()) return {};
    if (bind->type.empty() && bind->constraint.empty() && bind->required.empty()) return {};
    IXMLDOMElementPtr root = model->InstanceRoot();
    if (!root) return {};
    const std::vector<IXMLDOMNodePtr> nodes = SelectAll(root, path.c_str());
    const std::vector<IXMLDOMNodePtr> states = SelectAll(model->StateRoot(), path.c_str());

    if (!bind->type.empty() || !bind->required.empty()) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            BINDSTATE* state = StateAt(states, i);
            std::u16string value = GetDataNodeValue(nodes[i]);
            if (value == kEmptyNumberText) value.clear();
            const std::u16string error =
                bind->type.empty() ? std::u16string() : doc->CheckValueType(value, bind->type);
            if (!error.empty()) {
                state->flags |= kBindError | kBindErrorChanged;
                state->errorText = error;
            } else if (state->flags & kBindError) {
                state->flags = (state->flags | kBindErrorChanged) & ~kBindError;
                state->errorText.clear();
            }
        }
    }
    if (!bind->constraint.empty()) {
        const ResultTexts verdicts = ModelResultTexts(doc->EvaluateModelExpression(
            root, path, bind->constraint, NodePrefix(root), NodeNamespaceUri(root)));
        // Results beyond the bound nodes' states have no state to mark.
        for (size_t i = 0; verdicts && i < verdicts->size() && i < states.size(); ++i) {
            BINDSTATE* state = StateAt(states, i);
            if ((*verdicts)[i] == kFalseText) {
                state->flags |= kBindError | kBindErrorChanged;
                state->errorText = !bind->constraintComment.empty()
                                       ? bind->constraintComment
                                       : std::u16string(GetUIString("ConstraintFailedErrorStr"));
            } else if ((*verdicts)[i] == kTrueText && bind->type.empty()) {
                state->flags = (state->flags | kBindErrorChanged) & ~kBindError;
                state->errorText.clear();
            }
        }
    }
    if (!bind->constraint.empty() || !bind->required.empty())
        for (size_t i = 0; i < nodes.size() && i < states.size(); ++i)
            if (BINDSTATE* state = GetBindState(states[i])) {
                state->checkedBy = bind;
                state->checkedValue = GetDataNodeValue(nodes[i]);
            }
    return states;
}

// The controls of the binding's nodes whose error changed go into the refresh queue (the
// i-th control of the Id shows the i-th node).
void QueueChangedErrors(DOC* doc, FMBIND* bind, const std::vector<IXMLDOMNodePtr>& states) {
    std::optional<std::vector<IXMLDOMElementPtr>> controls;
    for (size_t i = 0; i < states.size(); ++i) {
        const BINDSTATE* state = GetBindState(states[i]);
        if (state == nullptr || (state->flags & kBindErrorChanged) == 0) continue;
        if (!controls) controls = doc->dataModel->boundControls.Controls(doc, bind->id);
        if (i < controls->size()) doc->dataModel->refreshQueue.push_back((*controls)[i]);
    }
}

} // namespace

bool DOC::CheckBindValues(FMBIND* bind) {
    CheckValuesOf(this, bind);
    return false;
}

bool DOC::CheckModel(bool flag) {
    if (dataModel == nullptr) return ValidateFormFields(flag).empty();
    BuildTypeCheckSchema();
    dataModel->ForEachBind([this](FMBIND* bind) { return CheckBindValues(bind); });
    return ValidateFormFields(flag).empty();
}

namespace {

// Whether a binding's check can give another verdict after the values of the changed
// bindings changed: its own value changed (the type), or it has a constraint or required
// expression that reads another node (also one written into the instance directly), or
// one that reads only its own node when a node's value is not the one it last checked.
bool MayCheckOtherwise(DOC* doc, FMBIND* bind, const std::vector<FMBIND*>& changed) {
    const bool valueChanged = std::find(changed.begin(), changed.end(), bind) != changed.end();
    if (bind->constraint.empty() && bind->required.empty()) return valueChanged;
    if (valueChanged || !ReadsOnlyItsNode(bind->constraint) || !ReadsOnlyItsNode(bind->required))
        return true;
    FMMODEL* model = doc->dataModel;
    IXMLDOMElementPtr root = model->InstanceRoot();
    const std::u16string path = bind->AbsolutePath();
    if (!root || path.empty()) return true;
    const std::vector<IXMLDOMNodePtr> nodes = SelectAll(root, path.c_str());
    const std::vector<IXMLDOMNodePtr> states = SelectAll(model->StateRoot(), path.c_str());
    if (nodes.size() != states.size()) return true;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const BINDSTATE* state = GetBindState(states[i]);
        if (state == nullptr || state->checkedBy != bind ||
            state->checkedValue != GetDataNodeValue(nodes[i]))
            return true;
    }
    return false;
}

} // namespace

void CheckModelAfterChange(DOC* doc, FMBIND* changed) {
    FMMODEL* model = doc != nullptr ? doc->dataModel : nullptr;
    if (model == nullptr) return;
    // A type check of a value that did not change gives what it gave.
    std::vector<FMBIND*> changedValues = model->recalculated;
    if (changed != nullptr) changedValues.push_back(changed);
    std::vector<FMBIND*> checked;
    bool typed = false;
    // The bindings that can change their verdict: those whose values changed and those
    // with an expression, in the order of the bindings.
    std::vector<FMBIND*> candidates = model->CheckedBinds();
    for (FMBIND* bind : changedValues)
        if (std::find(candidates.begin(), candidates.end(), bind) == candidates.end())
            candidates.push_back(bind);
    std::stable_sort(candidates.begin(), candidates.end(), [model](FMBIND* a, FMBIND* b) {
        return model->BindPosition(a) < model->BindPosition(b);
    });
    for (FMBIND* bind : candidates)
        if (MayCheckOtherwise(doc, bind, changedValues)) {
            checked.push_back(bind);
            typed = typed || !bind->type.empty();
        }
    if (typed) doc->BuildTypeCheckSchema();
    for (FMBIND* bind : checked)
        QueueChangedErrors(doc, bind, CheckValuesOf(doc, bind));
    const EDITSERVICES& services = EditServices();
    if (doc->HasDataModel() && services.hasFieldEditor(doc)) services.applyFieldEditor(doc, true);
}
