// Repeating sections: the queries behind the section commands, making an element a
// section, inserting and removing copies (in the form itself, or through the data model's
// instance when the form has one) and reducing every section to its first copy. Section
// names are compared in code and never become part of a query.
#include "core/forms/sections.h"

#include "core/data/bindcontrols.h"
#include "core/data/bindstates.h"
#include "core/data/datamodel.h"
#include "core/data/domsteps.h"
#include "core/document/activatedfield.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/forms/expressioneval.h"
#include "core/forms/formcontrols.h"
#include "core/foundation/namespaces.h"
#include "platform/msxml/fastread.h"

#include <climits>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr const WCHAR* kSectionName = u"formVrnrepe";

// The node the current mode selects: the first node of an element selection (elementSelection
// tells), else the element that holds the active end (its parent for a place beside an
// element). A node that is not an element stands for its parent element.
IXMLDOMNodePtr SelectedNode(DOC* doc, bool* elementSelection = nullptr) {
    if (elementSelection != nullptr) *elementSelection = false;
    IXMLDOMNodePtr node;
    if (auto* elements = dynamic_cast<SELELEMENTS*>(doc->CurrentMode());
        elements != nullptr && elements->nodes) {
        XmlCall(elements->nodes, elements->nodes->get_item(0, &node));
        if (node && elementSelection != nullptr) *elementSelection = true;
    }
    if (!node) {
        const PositionRecord place = EditServices().recordInside(doc, doc->ActivePos());
        node = SelectRecordElement(doc, place);
        if (node && (place.kind == PositionRecord::kAfter || place.kind == PositionRecord::kBefore))
            node = ParentNode(node);
    }
    while (node && NodeType(node) != NODE_ELEMENT)
        node = ParentNode(node);
    return node;
}

bool IsSection(IXMLDOMNode* node) {
    return node != nullptr && HasFormAttribute(node, kSectionName);
}

std::u16string XPathOf(IXMLDOMNode* node) {
    const STRHANDLE xpath = GetNodeXPath(node);
    return xpath.IsEmpty() ? std::u16string() : std::u16string(xpath.Text());
}

bool HasTabStop(IXMLDOMNode* node) {
    return AttributeText(node, u"formVrntabstop") == u"1";
}

// The first descendant of the copy that passes the test, in document order.
IXMLDOMNodePtr FirstDescendant(IXMLDOMNode* copy, bool (*test)(IXMLDOMNode*)) {
    IXMLDOMNodePtr found;
    VisitDescendantElements(copy, [&](IXMLDOMNode* node) {
        if (test(node)) found = node;
        return !found;
    });
    return found;
}

// Sets and clears the guard around an insert or removal, on every way out.
class SectionGuard {
public:
    explicit SectionGuard(DOC* doc) : doc_(doc) {
        doc_->SetStatusBits(kStatusSectionEditing, true);
    }
    ~SectionGuard() { doc_->SetStatusBits(kStatusSectionEditing, false); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    DOC* doc_;
};

// The maximum allows one more copy of the section; false also for a limit that is not a
// number.
bool HasRoomFor(DOC* doc, IXMLDOMNode* section, bool* invalid) {
    const SectionLimit maximum = ReadSectionLimit(section, u"formVrnmaxoccurs");
    *invalid = maximum.state == SectionLimit::kInvalid;
    if (maximum.state != SectionLimit::kNumber) return !*invalid;
    return doc->CountSectionCopies(section) < maximum.value;
}

// The field that receives the caret in a new copy: the one with formVrntabstop "1", else
// the copy's first field.
IXMLDOMNodePtr FieldToActivateIn(IXMLDOMNode* copy) {
    if (IXMLDOMNodePtr field = FirstDescendant(copy, HasTabStop)) return field;
    return FirstDescendant(copy, IsFormFieldElement);
}

// Marks the field for the caret (a working attribute, written directly) and puts the caret
// at its start when the group is done, and again on redo. Called before the mode stack
// starts again, so that the new form-filling mode opens its editor right in this field.
void ActivateField(DOC* doc, IXMLDOMNode* field) {
    if (!IXMLDOMElementPtr(field)) return;
    SetActivatedMark(doc, field);
    doc->RecordUndo(
        new UndoSetPos(doc, MakePosition(XPathOf(field).c_str(), 0, PositionRecord::kInside)));
}

// Inserts a copy of the section right after it as one recorded insert; the copy, or null
// when nothing was inserted. The copy leaves behind what only the open document holds.
IXMLDOMNodePtr InsertSectionCopy(DOC* doc, IXMLDOMNode* section) {
    IXMLDOMNodePtr copy;
    if (!XmlCall(section, section->cloneNode(VARIANT_TRUE, &copy)) || !copy) return nullptr;
    StripEditorAttributes(copy);
    const std::u16string xpath = XPathOf(section);
    if (!doc->RecordUndo(new UndoInsertElement(
            doc, MakePosition(xpath.c_str(), 0, PositionRecord::kAfter), copy)))
        return nullptr;
    IXMLDOMNodePtr inserted;
    XmlCall(section, section->get_nextSibling(&inserted));
    return IsSection(inserted) ? inserted : nullptr;
}

// The section's copy and the enclosing copies up to the first one not full: the section
// the insert copies, or null when every section up the chain is full (or a limit is not a
// number).
IXMLDOMNodePtr SectionWithRoom(DOC* doc, IXMLDOMNode* section) {
    for (IXMLDOMNodePtr at = section; at; at = FindRepeatSection(at)) {
        bool invalid = false;
        if (HasRoomFor(doc, at, &invalid)) return at;
        if (invalid) return nullptr;
    }
    return nullptr;
}

// ----- with a data model the copies follow the instance: a copy is a data element, and
// the form's copies are bound to the instance's anew

// The section control around the field that form filling works on; null outside form
// filling, without a field or outside a section.
FormElementPtr SelectedSectionControl(DOC* doc) {
    const EDITSERVICES& services = EditServices();
    if (!services.isFormFillingMode(doc)) return nullptr;
    FormElementPtr control(services.selectionFormElement(doc->CurrentMode()));
    if (!control) control.reset(CreateFormElement(SelectedNode(doc), doc));
    if (!control) return nullptr;
    FormElementPtr parent(control->GetParentControl());
    if (!parent || parent->GetKind() != kControlSection) return nullptr;
    return parent;
}

// The form's controls bound to the instance again: the changed data asked for a full
// binding, which also gives the new data their states before anything reads them.
void RebindForm(DOC* doc) {
    doc->BindAllFields();
}

// A copy of the section's data as the form first defined it goes right after the section's
// data element, as one recorded data insert; then the form follows the data.
bool CloneDataCopy(DOC* doc, FORMELEMENT* section) {
    IXMLDOMNodePtr data = section->GetDataNode(false);
    IXMLDOMNodePtr prototype = section->GetDataNode(true);
    if (!data || !prototype || NodeType(prototype) != NODE_ELEMENT) return false;
    IXMLDOMNodePtr dataState = FormControlDataNode(section);
    if (!doc->RecordDataInsertElement(prototype, data, false)) return false;
    IXMLDOMNodePtr inserted;
    XmlCall(data, data->get_nextSibling(&inserted));
    // While the form follows its data, only the new instance needs states and a copy in
    // the form: the other copies keep their data, values and states. The controls that
    // the recalculation then changes are rebound alone.
    if (doc->IsDataModelMode() && inserted && dataState) {
        // The form's own following of the data is no undo step.
        doc->BeginDataUpdate();
        const bool followed =
            AttachInsertedDataStates(doc->dataModel,
                                     doc->dataModel->FindBindById(section->GetDataName()),
                                     dataState, inserted) &&
            BindContext(doc, section).FollowInsertedInstance(inserted, NextSiblingNode(dataState));
        if (followed) {
            doc->SetStatusBits(kStatusInstanceChanged, false);
            doc->RecalculateAll();
            doc->BindAllFields();
        }
        doc->EndDataUpdate();
        if (followed) return true;
    }
    RebindForm(doc);
    doc->RecalculateAll();
    doc->SetStatusBits(kStatusInstanceChanged, true);
    RebindForm(doc);
    return true;
}

bool CloneDataSection(DOC* doc) {
    // The insert renames no section: the copies' numbers are counted once per change.
    CopyNumberingScope numbering;
    FormElementPtr section = SelectedSectionControl(doc);
    if (!section) return false;
    const EDITSERVICES& services = EditServices();
    if (services.hasFieldEditor(doc)) services.commitFieldEditor(doc, 1);
    const bool inserted = CloneDataCopy(doc, section.get());
    if (inserted) doc->SetStateFlags(kDocEdited);
    return inserted;
}

// The section's data element leaves the instance as one recorded data removal, its
// states with it.
bool RemoveDataCopy(DOC* doc, FORMELEMENT* section) {
    IXMLDOMNodePtr data = section->GetDataNode(false);
    if (!data) return false;
    IXMLDOMNodePtr stateNode = FormControlDataNode(section);
    if (!doc->RecordDataDeleteElement(data)) return false;
    if (stateNode) {
        ReleaseSubtreeStates(stateNode);
        // The state skeleton keeps the instance's shape, so that later paths name the
        // same nodes in both.
        RemoveNodes({stateNode});
    }
    return true;
}

bool DeleteDataSection(DOC* doc) {
    FormElementPtr section = SelectedSectionControl(doc);
    if (!section) return false;
    SectionGuard guard(doc);
    UndoGroupScope scope(doc, "DeleteFormSectionundostring", true);
    // The removal renames no section: the copies' numbers are counted once per change.
    CopyNumberingScope numbering;
    IXMLDOMNodePtr element = section->Element();
    IXMLDOMNodePtr field = PrecedingElement(element, HasTabStop);
    if (!field) field = PrecedingElement(element, IsFormFieldElement);
    const EDITSERVICES& services = EditServices();
    services.destroyFieldEditor(doc);
    if (!RemoveDataCopy(doc, section.get())) return false;
    section.reset();
    RemoveXmlAttributes(doc->dom.GetInterfacePtr(), {u"activated"});
    doc->RecalculateAll();
    doc->SetStatusBits(kStatusInstanceChanged, true);
    RebindForm(doc);
    ActivateField(doc, field);
    services.resetModeStack(doc);
    doc->SetStateFlags(kDocEdited);
    return true;
}

} // namespace

SectionLimit ReadSectionLimit(IXMLDOMNode* section, const WCHAR* name) {
    const std::u16string text = AttributeText(section, name);
    size_t at = 0, end = text.size();
    while (at < end && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    while (end > at && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    SectionLimit limit;
    if (at == end) return limit;
    limit.state = SectionLimit::kInvalid;
    bool negative = false;
    if (text[at] == u'-' || text[at] == u'+') negative = text[at++] == u'-';
    if (at == end) return limit;
    long long value = 0;
    for (; at < end; ++at) {
        if (text[at] < u'0' || text[at] > u'9') return limit;
        value = value * 10 + (text[at] - u'0');
        if (value > LLONG_MAX / 20) return limit;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return limit;
    limit.state = SectionLimit::kNumber;
    limit.value = value;
    return limit;
}

int DOC::CountSectionCopies(IXMLDOMNode* section) {
    const std::u16string name = AttributeText(section, kSectionName);
    if (name.empty()) return 0;
    IXMLDOMNodePtr scope = FindRepeatSection(section);
    if (!scope) {
        IXMLDOMDocumentPtr owner;
        XmlCall(section, section->get_ownerDocument(&owner));
        scope = owner;
    }
    return int(CountCopiesInScope(scope, name, nullptr, nullptr));
}

bool DOC::InRepeatingSection() {
    return FindRepeatSectionOrSelf(SelectedNode(this)) != nullptr;
}

bool DOC::CanCloneSection() {
    IXMLDOMNodePtr section = FindRepeatSection(SelectedNode(this));
    bool invalid = false;
    return section && HasRoomFor(this, section, &invalid);
}

bool DOC::CanRemoveSection() {
    bool elementSelection = false;
    IXMLDOMNodePtr node = SelectedNode(this, &elementSelection);
    IXMLDOMNodePtr section = elementSelection && IsSection(node) ? node : FindRepeatSection(node);
    if (!section) return false;
    const SectionLimit minimum = ReadSectionLimit(section, u"formVrnminoccurs");
    if (minimum.state == SectionLimit::kInvalid) return false;
    long long least = minimum.state == SectionLimit::kNumber ? minimum.value : 1;
    if (HasDataModel() && least < 1) least = 1;
    return CountSectionCopies(section) > least;
}

std::u16string DOC::SelectCurrentSection(bool outer) {
    bool elementSelection = false;
    IXMLDOMNodePtr node = SelectedNode(this, &elementSelection);
    if (elementSelection && IsSection(node)) return XPathOf(node);
    IXMLDOMNodePtr section = outer ? FindRepeatSection(node) : FindRepeatSectionOrSelf(node);
    if (!section) return {};
    const std::u16string xpath = XPathOf(section);
    EditServices().selectElements(this, xpath.c_str());
    return xpath;
}

IXMLDOMNodePtr DOC::FormFieldTarget() {
    IXMLDOMNodePtr node = SelectedNode(this);
    if (!node) return nullptr;
    if (FormElementPtr control{CreateFormElement(node, this)};
        control && control->GetKind() != kControlSection)
        return nullptr; // a field cannot become a section
    if (NodeNamespaceUri(node) != kFoNamespace) return nullptr;
    const std::u16string name = NodeBaseName(node);
    for (const WCHAR* itself : {u"list-block", u"list-item", u"table", u"table-row", u"inline",
                                u"block", u"block-container"})
        if (name == itself) return node;
    for (const WCHAR* part : {u"table-header", u"table-footer", u"table-body", u"table-cell"})
        if (name == part) return ParentNode(node);
    return nullptr;
}

bool DOC::SetAsFormField(const std::u16string& name, const std::u16string& minimum,
                         const std::u16string& maximum) {
    UndoGroupScope scope(this, "setAsFormFieldUs", true);
    IXMLDOMElementPtr target(FormFieldTarget());
    if (!target) return false;
    SetAttribute(target, kSectionName, _variant_t(name.c_str()));
    SetAttribute(target, u"formVrnminoccurs", _variant_t(minimum.c_str()));
    SetAttribute(target, u"formVrnmaxoccurs", _variant_t(maximum.c_str()));
    SetStateFlags(kDocEdited);
    return true;
}

void DOC::ResetSectionFields(IXMLDOMNode* copy) {
    if (copy == nullptr) return;
    const std::u16string onInsert = AttributeText(copy, u"formVrnoninsert");
    if (!onInsert.empty()) {
        EvaluateExpression(this, copy, onInsert);
        return;
    }
    std::vector<IXMLDOMNodePtr> fields;
    VisitDescendantElements(copy, [&](IXMLDOMNode* node) {
        if (IsFormFieldElement(node)) fields.emplace_back(node);
        return true;
    });
    UndoGroupScope scope(this, "CleanElementsUs", true);
    for (const IXMLDOMNodePtr& field : fields)
        ClearFormFields(field);
}

bool DOC::CloneFormSection(bool reset) {
    if (Status() & kStatusSectionEditing) return false;
    SectionGuard guard(this);
    UndoGroupScope scope(this, "CloneFormSectionundostring", true);
    if (HasDataModel()) return CloneDataSection(this);
    IXMLDOMNodePtr section = SectionWithRoom(this, FindRepeatSectionOrSelf(SelectedNode(this)));
    if (!section) return false;
    const EDITSERVICES& services = EditServices();
    IXMLDOMNodePtr copy = InsertSectionCopy(this, section);
    if (!copy) return false;
    if (reset) ResetSectionFields(copy);
    IXMLDOMNodePtr field = FieldToActivateIn(copy);
    services.destroyFieldEditor(this);
    ActivateField(this, field);
    services.resetModeStack(this);
    SetStateFlags(kDocEdited);
    return true;
}

bool DOC::DeleteFormSection() {
    if (Status() & kStatusSectionEditing) return false;
    if (HasDataModel()) return DeleteDataSection(this);
    IXMLDOMNodePtr section = FindRepeatSectionOrSelf(SelectedNode(this));
    if (!section) return false;
    SectionGuard guard(this);
    UndoGroupScope scope(this, "DeleteFormSectionundostring", true);
    // The caret goes on to the first field after the section's next sibling (outside it),
    // else back to the nearest field before the section.
    IXMLDOMNodePtr next, field;
    XmlCall(section, section->get_nextSibling(&next));
    field = next ? FollowingElement(next, IsFormFieldElement)
                 : PrecedingElement(section, IsFormFieldElement);
    const EDITSERVICES& services = EditServices();
    services.destroyFieldEditor(this);
    const bool removed = DeleteNode(section);
    if (removed) ActivateField(this, field);
    // No mode keeps the removed section selected.
    services.resetModeStack(this);
    SetStateFlags(kDocEdited);
    return removed;
}

void DOC::CollapseRepeatingSections() {
    if (!dom) return;
    // The first copy of every name in document order stays; every later one goes, wherever
    // it lies. A copy inside one that goes goes with it.
    std::unordered_set<std::u16string> seen;
    std::vector<IXMLDOMNodePtr> doomed;
    VisitDescendantElements(dom.GetInterfacePtr(), [&](IXMLDOMNode* node) {
        bool present = false;
        const std::u16string name = AttributeText(node, kSectionName, &present);
        if (!present || seen.insert(name).second) return true;
        // The doomed subtrees are disjoint and met in document order: only the last one
        // can hold the node.
        if (doomed.empty() || !IsInSubtree(node, doomed.back())) doomed.emplace_back(node);
        return true;
    });
    if (doomed.empty()) return;
    UndoGroupScope scope(this, "DeleteFormSectionundostring", true);
    EditServices().destroyFieldEditor(this);
    // From the end, so that the paths of the earlier ones stay what they were.
    for (auto at = doomed.rbegin(); at != doomed.rend(); ++at)
        DeleteNode(*at);
    EditServices().resetModeStack(this);
    SetStateFlags(kDocEdited);
}
