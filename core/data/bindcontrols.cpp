// Binding the form's controls to the data instance: the full walk over the tree of
// controls, the incremental rebinding of queued controls, the copies of repeating sections
// that follow the data, and the creation of missing data nodes.
#include "core/data/bindcontrols.h"

#include "core/data/bindstates.h"
#include "core/data/datamodel.h"
#include "core/data/recalculate.h"
#include "core/data/domsteps.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selobj.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formcontrols.h"
#include "core/forms/formelement.h"
#include "core/layout/childitems.h"
#include "core/foundation/debuglog.h"
#include "platform/msxml/fastread.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The layout's mode that lays out every page sequence again.
constexpr int kFormatPageSequencesAgain = 18;
// The relayout mark of a parent whose sections changed: no caret request, letter "e".
constexpr int kSectionMarkCaretFlag = 0;
constexpr int kSectionMarkLetter = 4;
// The relayout mark of a parent with a new child laid out where it stands: letter "c".
constexpr int kInsertedMarkLetter = 2;
// The debug channel's code of the binder's notes.
constexpr DWORD kDebugCode = 1;

IXMLDOMNodePtr Select(IXMLDOMNode* context, const std::u16string& path) {
    return SelectDataNode(context, path);
}

// The data instances of a section: the elements beside its data node (itself included)
// that share its name; other data of the same parent is no instance of the section.
long DataInstanceCount(IXMLDOMNode* data) {
    IXMLDOMNodePtr parent = ParentNode(data);
    if (NodeType(parent) != NODE_ELEMENT) return 1;
    const std::u16string name = NodeBaseName(data), uri = NodeNamespaceUri(data);
    long count = 0;
    for (IXMLDOMNodePtr child = FirstChildNode(parent); child; child = NextSiblingNode(child))
        if (NodeType(child) == NODE_ELEMENT && NodeBaseName(child) == name &&
            NodeNamespaceUri(child) == uri)
            ++count;
    return count;
}

// ----- the steps of a data path

// The path split at "/" outside predicates and quoted literals; a leading "/" (the path
// then starts at the document) is not a step.
std::vector<std::u16string> SplitDataPath(const std::u16string& path) {
    std::vector<std::u16string> steps;
    std::u16string step;
    int depth = 0;
    char16_t quote = 0;
    for (size_t i = (!path.empty() && path[0] == u'/') ? 1 : 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']') {
            --depth;
        } else if (c == u'/' && depth == 0) {
            steps.push_back(std::move(step));
            step.clear();
            continue;
        }
        step += c;
    }
    steps.push_back(std::move(step));
    return steps;
}

bool IsNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0xC0;
}

bool IsNameChar(char16_t c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7;
}

// A qualified name: an NCName, optionally with one prefix.
bool IsQualifiedName(std::u16string_view name) {
    const size_t colon = name.find(u':');
    auto ncname = [](std::u16string_view part) {
        if (part.empty() || !IsNameStart(part[0])) return false;
        for (char16_t c : part)
            if (!IsNameChar(c)) return false;
        return true;
    };
    if (colon == std::u16string_view::npos) return ncname(name);
    return ncname(name.substr(0, colon)) && ncname(name.substr(colon + 1));
}

// A step that appending can satisfy: an element name with at most a position, or (as the
// last step) an attribute name.
struct CreatableStep {
    std::u16string name;
    bool attribute = false;
    long position = 0; // 0: no predicate
};

std::optional<CreatableStep> ParseCreatableStep(const std::u16string& step, bool last) {
    CreatableStep parsed;
    std::u16string_view text(step);
    if (!text.empty() && text[0] == u'@') {
        if (!last || !IsQualifiedName(text.substr(1))) return std::nullopt;
        parsed.attribute = true;
        parsed.name = std::u16string(text.substr(1));
        return parsed;
    }
    const size_t open = text.find(u'[');
    if (!IsQualifiedName(text.substr(0, open))) return std::nullopt;
    parsed.name = std::u16string(text.substr(0, open));
    if (open == std::u16string_view::npos) return parsed;
    std::u16string_view predicate = text.substr(open + 1);
    if (predicate.empty() || predicate.back() != u']') return std::nullopt;
    predicate.remove_suffix(1);
    while (!predicate.empty() && predicate.front() == u' ')
        predicate.remove_prefix(1);
    while (!predicate.empty() && predicate.back() == u' ')
        predicate.remove_suffix(1);
    if (predicate.empty() || predicate.size() > 9) return std::nullopt;
    long position = 0;
    for (char16_t c : predicate) {
        if (c < u'0' || c > u'9') return std::nullopt;
        position = position * 10 + (c - u'0');
    }
    if (position < 1 || position > kMaxCreatedPosition) return std::nullopt;
    parsed.position = position;
    return parsed;
}

// The namespace of new data elements: that of the context's first element child, else of
// the context element itself (a data instance keeps one namespace).
std::u16string NamespaceForNewElements(IXMLDOMNode* context) {
    for (IXMLDOMNodePtr child = FirstChildNode(context); child; child = NextSiblingNode(child))
        if (NodeType(child) == NODE_ELEMENT) return NodeNamespaceUri(child);
    return NodeType(context) == NODE_ELEMENT ? NodeNamespaceUri(context) : std::u16string();
}

// What a creation added to the nodes that existed before it, taken away again when the
// creation fails.
class CreatedNodes {
public:
    void Added(IXMLDOMNode* parent, IXMLDOMNode* node) { added_.emplace_back(parent, node); }
    void RollBack() {
        for (auto it = added_.rbegin(); it != added_.rend(); ++it) {
            auto& [parent, node] = *it;
            if (NodeType(node) == NODE_ATTRIBUTE) {
                IXMLDOMElementPtr element(parent);
                if (element)
                    XmlCall(element, element->removeAttribute(_bstr_t(NodeName(node).c_str())));
            } else {
                IXMLDOMNodePtr removed;
                XmlCall(parent, parent->removeChild(node, &removed));
            }
        }
        added_.clear();
    }

private:
    std::vector<std::pair<IXMLDOMNodePtr, IXMLDOMNodePtr>> added_;
};

IXMLDOMDocumentPtr OwnerDocument(IXMLDOMNode* node) {
    if (NodeType(node) == NODE_DOCUMENT) return IXMLDOMDocumentPtr(node);
    IXMLDOMDocumentPtr owner;
    node->get_ownerDocument(&owner);
    return owner;
}

// Creates the steps from `first` on below `at` (which exists); the last node made, or
// null after a failure (the caller then takes back what was added).
IXMLDOMNodePtr CreateSteps(IXMLDOMNode* at, const std::vector<std::u16string>& steps,
                           const std::vector<CreatableStep>& parsed, size_t first,
                           const std::u16string& namespaceUri, CreatedNodes& created) {
    IXMLDOMDocumentPtr owner = OwnerDocument(at);
    if (!owner) return nullptr;
    IXMLDOMNodePtr cur = at;
    for (size_t i = first; i < steps.size(); ++i) {
        const CreatableStep& step = parsed[i - first];
        const bool onExisting = i == first;
        if (step.attribute) {
            IXMLDOMElementPtr element(cur);
            if (!element) return nullptr;
            IXMLDOMAttributePtr attribute;
            if (!XmlCall(element,
                         element->setAttribute(_bstr_t(step.name.c_str()), _variant_t(u""))) ||
                !XmlCall(element,
                         element->getAttributeNode(_bstr_t(step.name.c_str()), &attribute)) ||
                !attribute)
                return nullptr;
            if (onExisting) created.Added(cur, attribute);
            return attribute;
        }
        // A position asks for that many elements of the name; on a new element there are
        // none yet.
        long missing = 1;
        if (step.position > 0) {
            const long existing = onExisting ? long(SelectAll(cur, step.name.c_str()).size()) : 0;
            missing = step.position - existing;
            if (missing < 1) return nullptr; // present, yet the step does not select it
        }
        IXMLDOMNodePtr last;
        for (long k = 0; k < missing; ++k) {
            IXMLDOMNodePtr made, appended;
            if (!XmlCall(owner, owner->createNode(_variant_t(LONG(NODE_ELEMENT)),
                                                  _bstr_t(step.name.c_str()),
                                                  _bstr_t(namespaceUri.c_str()), &made)) ||
                !XmlCall(cur, cur->appendChild(made, &appended)) || !appended)
                return nullptr;
            if (onExisting) created.Added(cur, appended);
            last = appended;
        }
        // What was made must be what the step names (a namespace the step's prefix does
        // not name, for one): else every later binding would append again.
        if (!SameNode(SelectSingle(cur, steps[i].c_str()), last)) return nullptr;
        cur = last;
    }
    return cur;
}

// ----- the form's layout around changed section copies

void RelayoutSectionParent(DOC* doc, IXMLDOMNode* parent) {
    if (parent == nullptr || !UndoLayout().rebuildElement(doc, parent)) return;
    IXMLDOMNodePtr grandparent = ParentNode(parent);
    if (NodeType(grandparent) != NODE_ELEMENT) grandparent = parent;
    PositionRecord mark;
    mark.Name(grandparent);
    UndoLayout().markRelayout(doc, mark, kSectionMarkCaretFlag, kSectionMarkLetter);
}

// Keeps the first `keep` children of the parent that carry the section name, removes the
// others (never the element `spared`). Answers whether any went.
bool RemoveSurplusCopies(IXMLDOMNode* parent, const std::u16string& name, long keep,
                         IXMLDOMNode* spared) {
    std::vector<IXMLDOMNodePtr> surplus;
    long seen = 0;
    for (IXMLDOMNodePtr child = FirstChildNode(parent); child; child = NextSiblingNode(child)) {
        bool present = false;
        if (NodeType(child) != NODE_ELEMENT ||
            AttributeText(child, u"formVrnrepe", &present) != name || !present)
            continue;
        if (++seen > keep && !SameNode(child, spared)) surplus.push_back(child);
    }
    for (const IXMLDOMNodePtr& node : surplus) {
        IXMLDOMNodePtr removed;
        XmlCall(parent, parent->removeChild(node, &removed));
    }
    return !surplus.empty();
}

} // namespace

// ----- creating data paths

IXMLDOMNodePtr DOC::CreateDataPath(IXMLDOMNode* context, const std::u16string& path) {
    if (context == nullptr || path.empty()) return nullptr;
    CreatedNodes created;
    try {
        const std::vector<std::u16string> steps = SplitDataPath(path);
        // Down the part of the path that exists; an absolute path from the document.
        IXMLDOMNodePtr cur = context;
        if (path[0] == u'/') cur = OwnerDocument(context);
        if (!cur) return nullptr;
        size_t first = 0;
        for (; first < steps.size(); ++first) {
            IXMLDOMNodePtr found = Select(cur, steps[first]);
            if (!found) break;
            cur = found;
        }
        if (first == steps.size()) return cur;
        // Every missing step must be one that appending satisfies, before anything is made.
        std::vector<CreatableStep> parsed;
        for (size_t i = first; i < steps.size(); ++i) {
            std::optional<CreatableStep> step = ParseCreatableStep(steps[i], i + 1 == steps.size());
            if (!step) return nullptr;
            parsed.push_back(std::move(*step));
        }
        if (NodeType(cur) == NODE_DOCUMENT && (parsed[0].attribute || parsed[0].position > 0 ||
                                               DocumentElement(IXMLDOMDocumentPtr(cur))))
            return nullptr;
        IXMLDOMNodePtr result =
            CreateSteps(cur, steps, parsed, first, NamespaceForNewElements(context), created);
        if (!result) created.RollBack();
        return result;
    } catch (...) {
        created.RollBack();
        return nullptr;
    }
}

// ----- copies of nodes and walks over data

std::vector<IXMLDOMNodePtr> DuplicateDataNode(IXMLDOMNode* node, long count) {
    std::vector<IXMLDOMNodePtr> copies;
    IXMLDOMNodePtr parent = ParentNode(node);
    if (!parent || count < 1) return copies;
    IXMLDOMNodePtr next = NextSiblingNode(node);
    for (long i = 0; i < count; ++i) {
        // A deep copy in the node's own document: it keeps the namespaces of its place and
        // needs no declarations of its own.
        IXMLDOMNodePtr copy;
        if (!XmlCall(node, node->cloneNode(VARIANT_TRUE, &copy)) || !copy) return copies;
        StripEditorAttributes(copy);
        IXMLDOMNodePtr inserted;
        if (next)
            XmlCall(parent,
                    parent->insertBefore(copy, _variant_t(next.GetInterfacePtr()), &inserted));
        else
            XmlCall(parent, parent->appendChild(copy, &inserted));
        if (inserted) copies.push_back(inserted);
    }
    return copies;
}

void VisitDataTree(IXMLDOMNode* node, const std::function<void(IXMLDOMNode*)>& visit) {
    if (node == nullptr) return;
    // The node with its attributes; answers its first child (null for any other kind).
    auto visitOne = [&](IXMLDOMNode* at) -> IXMLDOMNodePtr {
        visit(at);
        if (NodeType(at) != NODE_ELEMENT) return nullptr;
        IXMLDOMNamedNodeMapPtr attributes;
        at->get_attributes(&attributes);
        LONG length = 0;
        if (attributes) attributes->get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            IXMLDOMNodePtr attribute;
            if (SUCCEEDED(attributes->get_item(i, &attribute)) && attribute) visit(attribute);
        }
        return FirstChildNode(at);
    };
    // One entry a level: the next node to visit there.
    std::vector<IXMLDOMNodePtr> pending;
    if (IXMLDOMNodePtr child = visitOne(node)) pending.push_back(child);
    while (!pending.empty()) {
        IXMLDOMNodePtr at = pending.back();
        pending.back() = NextSiblingNode(at);
        IXMLDOMNodePtr child = visitOne(at);
        if (!pending.back()) pending.pop_back();
        if (child) pending.push_back(child);
    }
}

// ----- the binder

void BindContext::TakeValue(FORMELEMENT* field, IXMLDOMNode* data, IXMLDOMNode* stateNode) {
    if (field->SetValue(GetDataNodeValue(data))) field->SetSigner(document_->SignerIndexText());
    if (BINDSTATE* state = stateNode != nullptr ? GetBindState(stateNode) : nullptr)
        ShowFieldState(document_, field, state);
    else
        document_->RefreshFieldState(field);
}

void BindContext::AdjustSectionCopies(FORMELEMENT* section, IXMLDOMNode* data, bool relayout) {
    IXMLDOMNode* element = section->Element();
    IXMLDOMNodePtr parent = ParentNode(element);
    if (!parent || NodeType(data) != NODE_ELEMENT) return;
    const long instances = DataInstanceCount(data);
    const long copies = document_->CountSectionCopies(element);
    bool changed = false;
    if (copies < instances) {
        DuplicateDataNode(element, instances - copies);
        changed = true;
    } else if (copies > instances) {
        const std::u16string name = section->GetDataName();
        changed = !name.empty() && RemoveSurplusCopies(parent, name, instances, element);
    }
    if (changed && relayout) RelayoutSectionParent(document_, parent);
}

void BindContext::BindChildren(IXMLDOMNode* contextData, IXMLDOMNode* contextState) {
    if (control_ == nullptr || contextData == nullptr) return;
    // The state below the context's state that the same relative path names: the state
    // skeleton has the instance's shape.
    auto stateOf = [&](const std::u16string& relative) {
        return contextState != nullptr ? Select(contextState, relative) : nullptr;
    };
    for (FormElementPtr c(control_->GetFirstChildControl()); c; c.reset(c->NextField())) {
        const std::u16string relative = c->GetRelativePath(false);
        if (c->GetKind() == kControlSection) {
            IXMLDOMNodePtr data = Select(contextData, relative);
            IXMLDOMNodePtr state = data ? stateOf(relative) : nullptr;
            if (!data && !relative.empty()) data = document_->CreateDataPath(contextData, relative);
            if (!data) continue;
            AdjustSectionCopies(c.get(), data, true);
            BindContext(document_, c.get()).BindChildren(data, state);
            continue;
        }
        if (relative.empty()) {
            const std::u16string note = u"form field: " + c->GetDataName() + u" is not bind";
            PostDebugText(note.c_str(), kDebugCode);
            continue;
        }
        IXMLDOMNodePtr data = Select(contextData, relative);
        IXMLDOMNodePtr state = data ? stateOf(relative) : nullptr;
        std::u16string absolute;
        if (!data) {
            absolute = c->GetDataXPath(false);
            data = Select(contextData, absolute);
        }
        if (data) {
            TakeValue(c.get(), data, state);
            continue;
        }
        data = document_->CreateDataPath(contextData, relative);
        if (!data && !absolute.empty()) data = document_->CreateDataPath(contextData, absolute);
        if (!data) continue; // the field keeps its value and state
        c->SetValue(GetDataNodeValue(data));
        document_->RefreshFieldState(c.get());
    }
}

void BindContext::BindControl(IXMLDOMNode* root, bool withoutIndexes) {
    if (control_ == nullptr || root == nullptr) return;
    IXMLDOMNodePtr data = Select(root, control_->GetDataXPath(withoutIndexes));
    if (!data) return;
    if (control_->GetKind() == kControlSection) {
        AdjustSectionCopies(control_, data, true);
        BindChildren(data);
    } else {
        TakeValue(control_, data, nullptr);
    }
}

IXMLDOMNodePtr BindContext::FollowInsertedInstance(IXMLDOMNode* inserted,
                                                   IXMLDOMNode* insertedState) {
    if (control_ == nullptr || inserted == nullptr) return nullptr;
    IXMLDOMNode* element = control_->Element();
    IXMLDOMNodePtr parent = ParentNode(element);
    if (!parent || NodeType(parent) != NODE_ELEMENT) return nullptr;
    // What the runs about the copies still hold goes to the DOM before the copy is made.
    UndoLayout().writeBack(document_, parent);
    const std::int64_t revision = XmlElementRevision(document_->dom);
    const std::vector<IXMLDOMNodePtr> copies = DuplicateDataNode(element, 1);
    if (copies.empty()) return nullptr;
    // The copies' numbers follow the insert without counting the form's copies again.
    NoteSectionCopyInserted(element, copies.front(), revision);
    if (LinkInsertedChildItems(document_, parent, copies)) {
        PositionRecord place = PlaceOf(parent);
        place.kind = PositionRecord::kInside;
        UndoLayout().markRelayout(document_, place, kSectionMarkCaretFlag, kInsertedMarkLetter);
    } else {
        RelayoutSectionParent(document_, parent);
    }
    FormElementPtr copy(CreateFormElement(copies.front(), document_));
    if (copy) BindContext(document_, copy.get()).BindChildren(inserted, insertedState);
    return copies.front();
}

void BindContext::StoreControlValues(IXMLDOMNode* contextData) {
    if (control_ == nullptr || contextData == nullptr) return;
    for (FormElementPtr c(control_->GetFirstChildControl()); c; c.reset(c->NextField())) {
        IXMLDOMNodePtr data = Select(contextData, c->GetRelativePath(false));
        if (c->GetKind() != kControlSection) {
            if (data) SetDataNodeValue(data, c->GetValue());
            continue;
        }
        if (!data) {
            // A copy of the section's first data instance takes the place of the missing one.
            IXMLDOMNodePtr prototype = Select(contextData, c->GetRelativePath(true));
            IXMLDOMNodePtr parent = ParentNode(prototype);
            IXMLDOMNodePtr copy;
            if (!parent || !XmlCall(prototype, prototype->cloneNode(VARIANT_TRUE, &copy)) ||
                !XmlCall(parent, parent->appendChild(copy, &data)))
                continue;
        }
        BindContext(document_, c.get()).StoreControlValues(data);
    }
}

// ----- the document's entries

bool DOC::BindAllFields() {
    if (dataModel == nullptr || !dom) return false;
    if (IsDataModelMode() && !IsStatusBit19()) {
        // Incremental: only the queued controls, whatever happens on the way.
        std::vector<IXMLDOMElementPtr> queue = std::move(dataModel->refreshQueue);
        dataModel->refreshQueue.clear();
        if (queue.empty()) return false;
        try {
            IXMLDOMElementPtr root = dataModel->InstanceRoot();
            for (const IXMLDOMElementPtr& element : queue) {
                FormElementPtr control(CreateFormElement(element, this));
                if (control) BindContext(this, control.get()).BindControl(root, false);
            }
        } catch (...) {
        }
        dataModel->refreshQueue.clear();
        return true;
    }
    UndoGroupScope scope(this, STRHANDLE(u""), false);
    // Binding renames no section: each copy's number is counted once, not once a control.
    CopyNumberingScope numbering;
    // A full binding rebinds every control, the queued ones among them.
    dataModel->refreshQueue.clear();
    FormElementPtr root(CreateFormElement(DocumentElement(dom), this));
    BeginDataUpdate();
    SetStatusBits(kStatusInstanceChanged, false);
    bool bound = true;
    try {
        BindContext(this, root.get())
            .BindChildren(dataModel->InstanceRoot(), dataModel->StateRoot());
        if (IsDataModelMode()) Format(nullptr, kFormatPageSequencesAgain, 0, 0);
    } catch (...) {
        bound = false;
    }
    EndDataUpdate();
    return bound;
}

bool DOC::BindAfterLoad() {
    BeginDataUpdate();
    bool bound = false;
    try {
        bound = BindAllFields();
    } catch (...) {
    }
    SetStatusBits(kStatusDataModelMode, true);
    EndDataUpdate();
    return bound;
}

void DOC::RefreshBindings() {
    if (!(Status() & kStatusRefreshBindings)) return;
    SetStatusBits(kStatusRefreshBindings, false);
    if (dataModel == nullptr) return;
    // Nothing here renames a section: each copy's number is counted once per change.
    CopyNumberingScope numbering;
    BeginDataUpdate();
    try {
        RecalculateAll();
        CheckModel(false);
        BindAllFields();
    } catch (...) {
    }
    EndDataUpdate();
}

// ----- the clearing of the selection's field in a form with a data model

bool SELOBJ::InsertRepeatedData() {
    DOC* doc = Document();
    FormElementPtr control(EditServices().selectionFormElement(this));
    if (doc == nullptr || !control) return false;
    const BINDSTATE* state = GetControlBindState(control.get(), true);
    if (state == nullptr || (state->flags & kBindReadOnly) != 0) return false;
    BindContext(doc, control.get()).BindControl(doc->GetModelInstance(true, true), true);
    return true;
}
