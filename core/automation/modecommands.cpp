// The mode object's commands on the current selection: the clipboard, attributes, ids and
// jumps, form-field and section marking, the ruler and barcode modes, block properties,
// inserted documents, barcode editing, moving into a form field, the language and the
// spelling check.
#include "core/automation/modecommands.h"

#include "core/automation/formelementobject.h"
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/forms/formelement.h"
#include "core/foundation/utilities.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/trackingmodes.h"
#include "core/layout/barcodedialog.h"
#include "core/layout/chelement.h"
#include "core/layout/viewwindow.h"
#include "core/view/caret.h"
#include "core/view/commands.h"
#include "core/view/languagetools.h"
#include "core/view/spellcheck.h"

#include <string>

namespace {

// The attribute every element id is kept in (template 12) and the three attribute names of
// a repeating section (templates 13 to 15; empty in the other vocabulary).
constexpr int kIdAttribute = 12;
constexpr int kSectionName = 13;
constexpr int kSectionText = 14;
constexpr int kSectionTooltip = 15;
// The character property that holds the language identifier.
constexpr int kLanguageProperty = 12;

// The form fields a jump may land in.
constexpr const WCHAR* kFieldPredicate =
    u"[@formVrn|@formVrnlist|@formVrnchkbx|@formVrnradio|@formVrnindexlist|@formVrndate|"
    u"@formVrnnumber|@formVrntime|@formVrnbinfile]";

std::u16string BstrValue(BSTR text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// The document's current mode. A view that has not settled its mode yet (it does at its
// first update) gets its default mode now, so that a command sent early is not lost.
SELOBJ* CurrentModeOf(DOC* doc) {
    if (doc == nullptr) return nullptr;
    if (doc->CurrentMode() == nullptr) doc->ResetModeStack();
    return doc->CurrentMode();
}

// The selected element: the current mode's selection node, or its parent when the mode
// says the node stands for its parent.
IXMLDOMNodePtr SelectedElement(SELOBJ* mode) {
    if (mode == nullptr) return nullptr;
    IXMLDOMNode* raw = nullptr;
    BYTE parent = 0;
    mode->SelectionNode(&raw, &parent);
    IXMLDOMNodePtr node(raw, false);
    return node && parent != 0 ? ParentNode(node) : node;
}

// One clipboard command of the current mode inside its undo group.
template <class Command> bool InGroup(DOC* doc, const char* undoKey, Command command) {
    SELOBJ* mode = CurrentModeOf(doc);
    if (mode == nullptr) return false;
    UndoGroupScope group(doc, undoKey, true);
    return command(mode);
}

// The id query of the document (DOC::ContextQuery kind 7), the id quoted as an XPath
// literal so that no id can change the query.
IXMLDOMNodePtr ElementWithId(DOC* doc, BSTR id) {
    const std::u16string value = BstrValue(id);
    return SelectSingle(doc->dom, doc->ContextQuery(7, value.c_str()).c_str());
}

// The language of the selected element's character format; 0 when it has none.
DWORD SelectionLanguage(DOC* doc) {
    IXMLDOMNodePtr node = SelectedElement(CurrentModeOf(doc));
    CHELEMENT* element = node ? NodeLayoutElement(doc, node) : nullptr;
    CharPropRef format;
    if (element == nullptr || !element->CopyOwnerFormat(format)) return 0;
    const int32_t language = format.Get(kLanguageProperty);
    return language == kPropAbsent ? 0 : DWORD(language);
}

} // namespace

namespace modecommands {

// ----- the clipboard

HRESULT Paste(DOC* doc, HWND) {
    return InGroup(doc, "PasteUs", [](SELOBJ* mode) { return mode->Paste(); }) ? S_OK : S_FALSE;
}

HRESULT Cut(DOC* doc, HWND) {
    InGroup(doc, "CutUs", [](SELOBJ* mode) { return mode->Cut(); });
    return S_OK;
}

HRESULT Delete(DOC* doc, HWND) {
    InGroup(doc, "DeleteUs", [](SELOBJ* mode) { return mode->Delete(); });
    return S_OK;
}

// ----- attributes

HRESULT SetAttribute(DOC* doc, HWND, BSTR name, VARIANT value) {
    if (name == nullptr || *name == 0 || !IsXmlQName(name)) return E_INVALIDARG;
    SELOBJ* mode = CurrentModeOf(doc);
    if (mode == nullptr) return E_UNEXPECTED;
    // While the attribute goes in, view refreshes keep their dialog updates for later.
    doc->SetFlags(kDocNoUpdateEvent);
    HRESULT result = S_OK;
    try {
        // The mode takes its own copies of the arguments and frees them.
        VARIANT copy;
        VariantInit(&copy);
        if (FAILED(VariantCopy(&copy, &value))) {
            result = E_OUTOFMEMORY;
        } else {
            mode->SetAttribute(SysAllocString(name), copy);
        }
    } catch (...) {
        result = E_UNEXPECTED;
    }
    doc->ClearFlags(kDocNoUpdateEvent);
    return result;
}

// ----- modes and block properties

HRESULT StartCreateBarcode(DOC* doc, HWND) {
    if (doc == nullptr) return E_UNEXPECTED;
    SetFrameSelection(doc, u"");
    return S_OK;
}

HRESULT StartRulerMode(DOC* doc, HWND viewWindow) {
    if (doc == nullptr) return E_UNEXPECTED;
    PushMode(doc, new SELRULER(doc));
    ViewWindow* view = ViewOf(doc);
    if (viewWindow != nullptr && view != nullptr) doc->UpdateView(view, true, true);
    return S_OK;
}

HRESULT SetBlockAttribute(DOC* doc, HWND, LONG what, LONG placement, LONG value) {
    SELOBJ* mode = CurrentModeOf(doc);
    if (mode == nullptr || !IsFoElementItem(doc)) return S_OK;
    UndoGroupScope group(doc, "setBlockAttrib", true);
    // The mode takes the value as its text (and frees it).
    mode->ApplyProperty(what, placement, SysAllocString(DecimalText(value).c_str()));
    return S_OK;
}

// ----- ids and jumps

HRESULT SetElementId(DOC* doc, HWND viewWindow, BSTR id) {
    if (doc == nullptr) return E_UNEXPECTED;
    try {
        const std::u16string name = doc->ElementTemplate(kIdAttribute);
        _bstr_t attribute(name.c_str());
        const HRESULT hr =
            SetAttribute(doc, viewWindow, attribute, _variant_t(id != nullptr ? id : u""));
        return hr == E_UNEXPECTED ? E_FAIL : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ClearElementId(DOC* doc, HWND, BSTR id) {
    if (doc == nullptr || !doc->dom) return E_UNEXPECTED;
    try {
        IXMLDOMElementPtr element = ElementWithId(doc, id);
        if (!element) return E_ACCESSDENIED;
        const std::u16string name = doc->ElementTemplate(kIdAttribute);
        doc->SetAttribute(element, name.c_str(), _variant_t(u""));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT JumpToTarget(DOC* doc, HWND, BSTR id) {
    if (doc == nullptr || !doc->dom) return E_UNEXPECTED;
    try {
        const std::u16string value = BstrValue(id);
        const std::u16string query = doc->ContextQuery(7, value.c_str());
        if (!doc->IsFlag20Set()) {
            // Designing: the element becomes the selection and is brought into view.
            if (SELELEMENTS* selection = SelectElements(doc, query.c_str()))
                selection->ShowElement(0);
            return S_OK;
        }
        // Filling in: the field the id names, else the first field after its element, else
        // the form's first field.
        IXMLDOMNodePtr target = SelectSingle(doc->dom, query.c_str());
        if (target && !IsFormFieldElement(target))
            target =
                SelectSingle(target, (std::u16string(u"following::*") + kFieldPredicate).c_str());
        if (target && EditServices().destroyFieldEditor != nullptr)
            EditServices().destroyFieldEditor(doc);
        if (!target)
            target = SelectSingle(
                doc->dom, (std::u16string(u"//fo:page-sequence//*") + kFieldPredicate).c_str());
        if (target && EditServices().createFieldEditor != nullptr)
            EditServices().createFieldEditor(doc, target);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// ----- form fields and sections

HRESULT SetAsFormFieldEx(DOC* doc, HWND viewWindow, LONG kind, BSTR name, BSTR text, BSTR tooltip,
                         BSTR type) {
    if (doc == nullptr) return E_UNEXPECTED;
    if (kind != 2 && kind != 3) return S_OK;
    UndoGroupScope group(doc, "setAsFormFieldUs", true);
    // An empty name takes the marking away: every attribute becomes empty.
    const bool clear = name == nullptr || *name == 0;
    auto set = [&](const std::u16string& attribute, BSTR given) {
        _bstr_t attributeName(attribute.c_str());
        // A refused name (the other vocabulary has none) leaves the others to be set.
        SetAttribute(
            doc, viewWindow, attributeName,
            _variant_t(clear || given == nullptr ? u"" : static_cast<const WCHAR*>(given)));
    };
    set(doc->ElementTemplate(kSectionName), name);
    set(doc->ElementTemplate(kSectionText), text);
    set(doc->ElementTemplate(kSectionTooltip), tooltip);
    if (kind == 2) set(u"formVrntype", type);
    return S_OK;
}

HRESULT SetAsFormField(DOC* doc, HWND viewWindow, BSTR name) {
    return SetAsFormFieldNamed(doc, viewWindow, name, nullptr, nullptr);
}

HRESULT SetAsFormFieldNamed(DOC* doc, HWND, BSTR name, BSTR minOccurs, BSTR maxOccurs) {
    if (doc == nullptr) return E_UNEXPECTED;
    doc->SetAsFormField(BstrValue(name), BstrValue(minOccurs), BstrValue(maxOccurs));
    return S_OK;
}

HRESULT CloneSection(DOC* doc, HWND) {
    if (doc == nullptr) return E_UNEXPECTED;
    doc->CloneFormSection(false);
    return S_OK;
}

HRESULT DeleteSection(DOC* doc, HWND) {
    if (doc == nullptr) return E_UNEXPECTED;
    doc->MoveToFormField();
    return S_OK;
}

HRESULT SelectFormElement(DOC* doc, HWND, XMLVrnFormElement* element) {
    if (doc == nullptr) return E_UNEXPECTED;
    // Only a form element object of this library names a field of this document.
    FORMELEMENT* control = nullptr;
    if (auto* field = dynamic_cast<FormFieldFace<XMLVrnFormElement>*>(element))
        control = field->Control();
    else if (auto* list = dynamic_cast<FormFieldFace<XMLVrnFormList>*>(element))
        control = list->Control();
    if (control == nullptr || control->Document() != doc) return E_INVALIDARG;
    const std::u16string xpath = control->GetElementXPath();
    PositionRecord place = MakePosition(xpath.c_str(), 0, PositionRecord::kInside);
    HideCaretAndCursor(doc);
    MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&place), 1, false);
    RefreshCaret(doc, true);
    return S_OK;
}

// ----- documents and barcodes

HRESULT InsertDocument(DOC* doc, HWND, VARIANT source) {
    SELOBJ* mode = CurrentModeOf(doc);
    if (mode == nullptr) return E_UNEXPECTED;
    PositionRecord target;
    if (doc->IsTextMode()) {
        target = doc->ActivePos().ToRecordNearest();
    } else {
        IXMLDOMNode* raw = nullptr;
        BYTE inside = 0;
        mode->SelectionNode(&raw, &inside);
        IXMLDOMNodePtr node(raw, false);
        if (!node) return S_OK;
        target = MakePosition(GetNodeXPath(node).Text(), 0,
                              inside != 0 ? PositionRecord::kInside : PositionRecord::kAfter);
    }
    doc->InsertDocument(source, target);
    return S_OK;
}

HRESULT EditBarcode(DOC* doc, HWND) {
    if (doc == nullptr) return E_UNEXPECTED;
    if (CHBARCODE* barcode = SelectedBarcode(CurrentModeOf(doc))) {
        ViewWindow* view = ViewOf(doc);
        EditBarcodeProperties(doc, barcode, view != nullptr ? view->hwnd : nullptr);
    }
    return S_OK;
}

// ----- language and spelling

HRESULT ChooseLanguage(DOC* doc, HWND viewWindow) {
    if (doc == nullptr) return E_UNEXPECTED;
    DWORD language = SelectionLanguage(doc);
    if (!::ChooseLanguage(viewWindow, &language, nullptr, nullptr, nullptr)) return S_OK;
    WCHAR code[3] = {};
    if (!LangIdToLanguageCode(language, code)) return S_OK;
    SetAttribute(doc, viewWindow, _bstr_t(u"xml:lang"), _variant_t(code));
    return S_OK;
}

HRESULT CheckSpelling(DOC* doc, HWND) {
    if (doc == nullptr) return E_UNEXPECTED;
    StartSpellCheck(doc, true, 2);
    return S_OK;
}

} // namespace modecommands
