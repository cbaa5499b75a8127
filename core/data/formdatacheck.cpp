// The check a form goes through before its data leave it: the data model's own check of
// types, required values and constraints, then the form's "datacheck" style sheet, whose
// report lists errors (item: text and focus path) and warnings (warning: text). Errors mark
// their fields, warnings are shown together when there is no error, and the field editor
// opens on the first faulty field.
#include "core/data/bindstates.h"
#include "core/data/datamodel.h"
#include "core/data/formdata.h"
#include "core/data/formdatashared.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/separatedom.h"
#include "core/document/undoaction.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"
#include "platform/win32.h"

#include <string>
#include <vector>

namespace {

constexpr WCHAR kErrorMark[] = u"formVrnerror";

struct ReportItem {
    std::u16string text;
    std::u16string focus;
};

// The form's "datacheck" style sheet (null when the form has none or it has no root); the
// error marks of the form go either way.
IXMLDOMDocument2Ptr TakeCheckSheet(DOC* doc) {
    IXMLDOMDocument2Ptr sheet = doc->LoadTemplateSheet(_bstr_t(u"datacheck"));
    RemoveErrorMarks(doc);
    return sheet && DocumentElement(sheet) ? sheet : nullptr;
}

// The report of the style sheet over the input, written to the log.
IXMLDOMDocument2Ptr RunCheck(DOC* doc, IXMLDOMDocument2* sheet, IXMLDOMNode* input,
                             const WCHAR* logLine) {
    IXMLDOMDocument2Ptr report = NewSeparateDom();
    if (!report) return nullptr;
    XmlCall(input, input->transformNodeToObject(
                       sheet, _variant_t(static_cast<IDispatch*>(report.GetInterfacePtr()))));
    LogTransformOutput(doc, logLine, report);
    return report;
}

std::vector<ReportItem> Items(IXMLDOMDocument2* report) {
    std::vector<ReportItem> items;
    for (const IXMLDOMNodePtr& item : SelectAll(report, u"/*/item")) {
        IXMLDOMNodePtr text = SelectSingle(item, u"text");
        IXMLDOMNodePtr focus = SelectSingle(item, u"focus");
        items.push_back({text ? NodeText(text) : u"", focus ? NodeText(focus) : u""});
    }
    return items;
}

// Every warning's text followed by a line feed, shown in one box; nothing without any.
void ShowWarnings(DOC* doc, IXMLDOMDocument2* report) {
    std::u16string warnings;
    for (const IXMLDOMNodePtr& text : SelectAll(report, u"/*/warning/text"))
        warnings += NodeText(text) + u"\n";
    if (warnings.empty()) return;
    MessageBoxW(doc->window, warnings.c_str(), GetUIString("WarningDlgTitle"),
                MB_ICONWARNING | MB_OK);
}

// The focus path as the report's author wrote it, below the context; null when it selects
// nothing or does not parse.
IXMLDOMNodePtr Focus(IXMLDOMNode* context, const std::u16string& path) {
    if (context == nullptr || path.empty()) return nullptr;
    return SelectSingle(context, path.c_str());
}

// The check of a form without a data model; the place to focus, or the parse error's code.
HRESULT CheckPlainForm(DOC* doc, VARIANT_BOOL* ok, IXMLDOMNodePtr& place) {
    IXMLDOMDocument2Ptr sheet = TakeCheckSheet(doc);
    if (!sheet) return S_OK;
    IXMLDOMDocument2Ptr input = FormAsRead(doc);
    if (!input) return S_OK;
    IXMLDOMDocument2Ptr report =
        RunCheck(doc, sheet, input, u"vystup z datacheck, vstupem je cely dokument");
    if (const LONG code = ReportFirstParseError(doc, doc->dom, report)) return HRESULT(code);
    if (!report || !DocumentElement(report)) return S_OK;
    const std::vector<ReportItem> items = Items(report);
    for (const ReportItem& item : items) {
        *ok = VARIANT_FALSE;
        IXMLDOMElementPtr field(Focus(doc->dom, item.focus));
        UndoGroupScope group(doc, "SetAttrUs", false);
        if (field) doc->SetAttribute(field, kErrorMark, _variant_t(item.text.c_str()));
    }
    if (items.empty())
        ShowWarnings(doc, report);
    else
        place = Focus(doc->dom, items.front().focus);
    return S_OK;
}

} // namespace

void RemoveErrorMarks(DOC* doc) {
    IXMLDOMNodeListPtr marks;
    if (!XmlCall(doc->dom, doc->dom->selectNodes(_bstr_t(u"//@formVrnerror"), &marks)) || !marks)
        return;
    IXMLDOMSelectionPtr selection(marks);
    if (selection) XmlCall(selection, selection->removeAll());
}

IXMLDOMNodePtr DOC::DataCheck() {
    IXMLDOMDocument2Ptr sheet = TakeCheckSheet(this);
    if (!sheet || dataModel == nullptr) return nullptr;
    IXMLDOMElementPtr instanceRoot = dataModel->InstanceRoot();
    IXMLDOMDocumentPtr instance;
    if (instanceRoot) XmlCall(instanceRoot, instanceRoot->get_ownerDocument(&instance));
    if (!instance) return nullptr;
    IXMLDOMDocument2Ptr report =
        RunCheck(this, sheet, instance, u"vystup z datacheck, vstupem jsou cela data");
    if (ReportFirstParseError(this, instance, report) != 0) return nullptr;
    if (!report || !DocumentElement(report)) return nullptr;
    IXMLDOMNodePtr result;
    bool allClear = true;
    bool first = true;
    IXMLDOMElementPtr stateRoot = dataModel->StateRoot();
    for (const ReportItem& item : Items(report)) {
        IXMLDOMNodePtr node = Focus(stateRoot, item.focus);
        if (first) result = node;
        first = false;
        BINDSTATE* state = node ? GetBindState(node) : nullptr;
        if (state == nullptr) continue;
        state->flags |= kBindError | kBindErrorChanged;
        state->errorText = item.text;
        allClear = false;
    }
    if (allClear) ShowWarnings(this, report);
    if (result) {
        ValidateFormFields(false);
        BindAllFields();
    }
    return result;
}

HRESULT CheckFormData(DOC* doc, VARIANT_BOOL* given) {
    VARIANT_BOOL ignored = VARIANT_TRUE;
    VARIANT_BOOL* ok = given != nullptr ? given : &ignored;
    *ok = VARIANT_TRUE;
    if (doc == nullptr || !doc->dom) return E_FAIL;
    try {
        const EDITSERVICES& services = EditServices();
        IXMLDOMNodePtr place;
        if (doc->HasDataModel() && doc->dataModel != nullptr) {
            if (services.hasFieldEditor(doc)) services.commitFieldEditor(doc, 1);
            if (doc->Status() & kStatusNoImmediateRecalc) doc->RecalculateAll();
            const bool passed = doc->CheckModel(true);
            doc->BindAllFields();
            if (!passed) {
                *ok = VARIANT_FALSE;
                place = SelectSingle(doc->dom, u"//*[@formVrnerror]");
            } else {
                RemoveErrorMarks(doc);
            }
            if (!place) {
                place = doc->DataCheck();
                if (place) *ok = VARIANT_FALSE;
            }
        } else {
            const HRESULT checked = CheckPlainForm(doc, ok, place);
            if (checked != S_OK) return checked;
        }
        if (place) {
            services.destroyFieldEditor(doc);
            services.createFieldEditor(doc, place);
        }
        return S_OK;
    } catch (const _com_error& error) {
        DumpComError(error);
        return E_FAIL;
    }
}
