// Stand-ins for the binding of the controls and the repeating sections, until those parts
// arrive: every field takes its data node's value; undo and redo of data changes bind again.
#include "core/data/datamodel.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undolayout.h"
#include "core/forms/formelement.h"

bool DOC::BindAllFields() {
    if (dataModel == nullptr || !dom) return false;
    // Incremental: the controls recalculation queued.
    if (!(Status() & kStatusInstanceChanged)) {
        for (const IXMLDOMElementPtr& element : dataModel->refreshQueue) {
            FormElementPtr control(CreateFormElement(element, this));
            if (IXMLDOMNodePtr data = control ? control->GetDataNode(false) : nullptr)
                control->SetValue(NodeText(data));
        }
        const bool any = !dataModel->refreshQueue.empty();
        dataModel->refreshQueue.clear();
        return any;
    }
    SetStatusBits(kStatusInstanceChanged, false);
    BeginDataUpdate();
    VisitDescendantElements(dom, [this](IXMLDOMNode* node) {
        FormElementPtr control(CreateFormElement(node, this));
        IXMLDOMNodePtr data = control && control->GetKind() != kControlSection
                                  ? control->GetDataNode(false)
                                  : nullptr;
        if (data) control->SetValue(NodeText(data));
        return true;
    });
    EndDataUpdate();
    return true;
}
void DOC::CollapseRepeatingSections() {}

namespace {
const bool kRefreshAfterUndo = [] {
    UNDOLAYOUT services;
    services.refreshBindings = [](DOC* doc) {
        if (!(doc->Status() & kStatusRefreshBindings)) return;
        doc->SetStatusBits(kStatusRefreshBindings, false);
        doc->BindAllFields();
    };
    SetUndoLayout(services);
    return true;
}();
} // namespace
