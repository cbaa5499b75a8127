// A field's value into the instance, data loaded into the instance, the form cleared and
// the instance reset; the colours of signed fields and the current signer's number.
#include "core/data/datachanges.h"

#include "core/data/bindstates.h"
#include "core/data/datamodel.h"
#include "core/data/recalculate.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/separatedom.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/foundation/domnode.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// The instance's own rewriting (recalculation, checks, binding) is no undo step.
class DataUpdate {
public:
    explicit DataUpdate(DOC* doc) : doc_(doc) { doc_->BeginDataUpdate(); }
    ~DataUpdate() { doc_->EndDataUpdate(); }
    DataUpdate(const DataUpdate&) = delete;
    DataUpdate& operator=(const DataUpdate&) = delete;

private:
    DOC* doc_;
};

// The leading decimal number of a signer mark (blanks and a sign allowed, 0 without
// digits); far beyond any count of signatures it stays at a bound instead of wrapping.
int64_t SignerNumber(const WCHAR* text) {
    if (text == nullptr) return 0;
    while (*text == u' ' || *text == u'\t')
        ++text;
    const bool negative = *text == u'-';
    if (*text == u'-' || *text == u'+') ++text;
    constexpr int64_t kBound = int64_t(1) << 40;
    int64_t number = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text)
        number = std::min(kBound, number * 10 + (*text - u'0'));
    return negative ? -number : number;
}

// A copy of the document in which every element without prefix and namespace is in the
// namespace uri (declared on the root as the default namespace); null when it fails.
IXMLDOMDocument2Ptr MoveIntoDefaultNamespace(IXMLDOMDocument2* document,
                                             const std::u16string& uri) {
    IXMLDOMElementPtr root = DocumentElement(document);
    if (!root) return nullptr;
    XmlCall(root, root->setAttribute(_bstr_t(u"xmlns"), _variant_t(uri.c_str())));
    IXMLDOMDocument2Ptr moved = NewDomFromTextChecked(NodeXml(root).c_str());
    IXMLDOMElementPtr movedRoot = DocumentElement(moved);
    return movedRoot && NodeNamespaceUri(movedRoot) == uri ? moved : nullptr;
}

bool NoImmediateRecalculation(DOC* doc) {
    return (doc->Status() & kStatusNoImmediateRecalc) != 0;
}

// The data's root element as text in the instance root's namespace: as it is when the
// namespaces agree, moved into the instance's namespace when it has none; empty when
// the two cannot be matched.
std::u16string DataInInstanceNamespace(IXMLDOMElement* data, IXMLDOMElement* instance) {
    if (NodeBaseName(data) != NodeBaseName(instance)) return {};
    const std::u16string uri = NodeNamespaceUri(instance);
    if (NodeNamespaceUri(data) == uri) return NodeXml(data);
    if (!NodeNamespaceUri(data).empty() || !NodePrefix(data).empty()) return {};
    IXMLDOMDocument2Ptr copy = NewDomFromNodeChecked(data);
    if (!DocumentElement(copy)) return {};
    const std::u16string prefix = NodePrefix(instance);
    if (prefix.empty()) {
        // A default namespace: every unprefixed element without one takes it.
        IXMLDOMDocument2Ptr moved = MoveIntoDefaultNamespace(copy, uri);
        return moved ? NodeXml(DocumentElement(moved)) : std::u16string();
    }
    AddPrefixToDocument(copy, prefix.c_str(), uri.c_str());
    IXMLDOMElementPtr root = DocumentElement(copy);
    return root && NodeNamespaceUri(root) == uri ? NodeXml(root) : std::u16string();
}

} // namespace

// ----- states

void ReattachModelStates(DOC* doc) {
    FMMODEL* model = doc != nullptr ? doc->dataModel : nullptr;
    if (model == nullptr) return;
    // Every state goes, also those made for nodes no binding names.
    if (IXMLDOMElementPtr states = model->StateRoot()) ReleaseSubtreeStates(states);
    model->BuildStateInstance();
    model->ForEachBind([doc](FMBIND* bind) {
        bind->AttachStates(doc);
        return false;
    });
}

void FMMODEL::ResetInstance() {
    // The model root holds no namespace declarations: neither does its copy.
    IXMLDOMElementPtr stored = ModelRoot();
    IXMLDOMNodePtr copy;
    if (!stored || !instanceDom || !XmlCall(stored, stored->cloneNode(VARIANT_TRUE, &copy)) ||
        !copy)
        return;
    XmlCall(instanceDom, instanceDom->putref_documentElement(IXMLDOMElementPtr(copy)));
    SetSelectionNamespaces(instanceDom);
    ReattachModelStates(document);
}

// ----- a field's value

bool DOC::MarkControlRelayout(FORMELEMENT* control) {
    IXMLDOMNodePtr parent = control != nullptr ? ParentNode(control->Element()) : nullptr;
    if (parent && NodeType(parent) == NODE_ELEMENT)
        UndoLayout().markRelayout(this, PlaceOf(parent), 0, 4);
    return true;
}

bool DOC::ChangeFormField(FORMELEMENT* control, bool withoutRefresh) {
    if (control == nullptr || dataModel == nullptr || IsUndoSuppressed()) return false;
    FMBIND* bind = dataModel->FindBindById(control->GetDataName());
    const std::u16string path = control->GetDataXPath(false);
    if (path.empty()) return false;
    UndoGroupScope scope(this, "ChangeFormField", false);
    if (!RecordUndo(new UndoDataNodeChangeValue(this, path.c_str(), control->GetValue().c_str())))
        return false;
    DataUpdate update(this);
    const bool immediate = !NoImmediateRecalculation(this);
    dataModel->recalculated.clear();
    if (immediate && bind != nullptr && bind->level >= 0 && !control->HasExternFlag())
        RecalculateAll();
    if (immediate) CheckModelAfterChange(this, bind);
    if (!withoutRefresh) {
        MarkControlRelayout(control);
        BindAllFields();
    }
    return true;
}

// ----- loading and clearing

bool DOC::LoadDataIntoModel(IXMLDOMDocument* data) {
    // Recording while the model rewrites itself would apply the load without keeping it.
    if (dataModel == nullptr || data == nullptr || IsUndoSuppressed()) return false;
    IXMLDOMElementPtr root = DocumentElement(data);
    IXMLDOMElementPtr instance = dataModel->InstanceRoot();
    if (!root || !instance) return false;
    const std::u16string text = DataInInstanceNamespace(root, instance);
    if (text.empty()) return false;
    UndoGroupScope scope(this, "LoadFormDataUs", false);
    if (!RecordUndo(new UndoDataBrancheChange(this, u"/*", text.c_str()))) return false;
    ReattachModelStates(this);
    RecalculateAll();
    BindAllFields();
    CheckModel(false);
    SetStatusBits(kStatusInstanceChanged, true);
    return BindAllFields();
}

void CleanForm(DOC* doc) {
    if (doc == nullptr) return;
    UndoGroupScope scope(doc, "CleanFormUs", false);
    const EDITSERVICES& services = EditServices();
    if (services.hasFieldEditor(doc)) services.destroyFieldEditor(doc);
    if (doc->HasDataModel() && doc->dataModel != nullptr) {
        IXMLDOMDocument2Ptr stored = NewDomFromNodeChecked(doc->dataModel->ModelRoot());
        if (DocumentElement(stored)) doc->LoadDataIntoModel(stored);
        return;
    }
    doc->CollapseRepeatingSections();
    services.selectElements(doc, kFormFieldSelection);
    // The element selection the mode now holds; without modes the fields are selected here.
    if (auto* selection = dynamic_cast<SELELEMENTS*>(doc->CurrentMode())) {
        selection->ClearFormFields();
        return;
    }
    IXMLDOMNodeListPtr fields;
    if (doc->dom) XmlCall(doc->dom, doc->dom->selectNodes(_bstr_t(kFormFieldSelection), &fields));
    SELELEMENTS selection(doc, nullptr, fields);
    selection.ClearFormFields();
}

// ----- signers

COLORREF DOC::GetSignerColour(const WCHAR* signer) {
    const int64_t number = SignerNumber(signer);
    if (number >= signatureCount) return kDefaultSignerColour;
    const int64_t index = int64_t(signatureCount) - 1 - number;
    return index >= 0 && index < int64_t(kSignerColours.size()) ? kSignerColours[size_t(index)]
                                                                : kDefaultSignerColour;
}

std::u16string DOC::SignerIndexText() {
    if (signatureDataIndex <= 0) return {};
    const std::string digits = std::to_string(signatureDataIndex);
    return std::u16string(digits.begin(), digits.end());
}
