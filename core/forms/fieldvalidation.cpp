// Field validation before a form's data is delivered: every field, in document order, is
// checked once and the walk stops at the first that fails. Without a data model the host
// judges each field (event 113: priority, value, declared type); with one, each bound
// field's required check decides.
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/data/datamodel.h"
#include "core/forms/binds.h"
#include "core/forms/formcontrols.h"
#include "core/foundation/uitext.h"

#include <string>
#include <vector>

namespace {

// The fields of the form's page sequences, in document order (repeating sections are not
// fields).
std::vector<IXMLDOMNodePtr> FormFields(DOC* doc) {
    return SelectAll(doc->dom, u"//fo:page-sequence//*[@formVrn|@formVrnlist|@formVrnchkbx|"
                               u"@formVrnradio|@formVrnindexlist|@formVrndate|@formVrnnumber|"
                               u"@formVrntime|@formVrnbinfile]");
}

// The value the host judges: the element's text; a number field still showing its empty
// mask counts as empty.
std::u16string FieldValue(IXMLDOMNode* field) {
    std::u16string value = NodeText(field);
    if (value == u"00.0" && !AttributeText(field, u"formVrnnumber").empty()) value.clear();
    return value;
}

std::u16string ValidateWithHost(DOC* doc) {
    doc->SyncTextToDom();
    for (const IXMLDOMNodePtr& field : FormFields(doc)) {
        const std::u16string priority = AttributeText(field, u"formVrnpriority");
        const std::u16string value = FieldValue(field);
        const std::u16string type = AttributeText(field, u"formVrntype");
        EVENTARGS args;
        if (doc->FireEventArgs(kEventLeaveFormField,
                               args.FromThreeTexts(priority.c_str(), value.c_str(), type.c_str())))
            continue;
        // The person goes on in the rejected field.
        const EDITSERVICES& services = EditServices();
        services.destroyFieldEditor(doc);
        services.createFieldEditor(doc, field);
        const STRHANDLE xpath = GetNodeXPath(field);
        return xpath.IsEmpty() ? std::u16string() : std::u16string(xpath.Text());
    }
    return {};
}

} // namespace

std::u16string DOC::ValidateFormFields(bool applyRequired) {
    if (!dom) return {};
    if (!HasDataModel()) return ValidateWithHost(this);
    const EDITSERVICES& services = EditServices();
    if (services.hasFieldEditor(this)) services.applyFieldEditor(this, true);
    for (const IXMLDOMNodePtr& field : FormFields(this)) {
        FormElementPtr control(CreateFormElement(field, this));
        if (control && !CheckRequiredField(control.get(), applyRequired))
            return control->GetElementXPath();
    }
    return {};
}

bool DOC::CheckRequiredField(FORMELEMENT* control, bool applyRequired) {
    BINDSTATE* state = control != nullptr ? GetControlBindState(control, false) : nullptr;
    if (state == nullptr) return true;
    if (applyRequired && (state->flags & kBindRequired)) {
        const WCHAR* text = GetUIString("LHCS_ValueRequired");
        const std::u16string required = text != nullptr ? text : u"";
        if (control->GetValue().empty()) {
            state->flags |= kBindError | kBindErrorChanged;
            state->errorText = required;
        } else if ((state->flags & kBindError) && state->errorText == required) {
            // Only the required error goes; a type or constraint error stays.
            state->flags = (state->flags | kBindErrorChanged) & ~kBindError;
            state->errorText.clear();
        }
    }
    if ((state->flags & kBindErrorChanged) && dataModel != nullptr)
        dataModel->refreshQueue.emplace_back(control->Element());
    return (state->flags & kBindError) == 0;
}
