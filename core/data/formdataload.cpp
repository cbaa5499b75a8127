// Data files coming back into a form without a data model: the load style sheet merges the
// data document into a copy of the form, and only an output with a root element replaces
// the form, which is then loaded again around it (through its owner, as a new source is).
// A data document, style sheet or transformation that fails leaves the form, its field
// texts and its undo history exactly as they were.
#include "core/automation/documentload.h"
#include "core/data/formdata.h"
#include "core/data/formdatashared.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The documents being rebuilt by a load on this thread: loading them again runs the data
// of their signatures through here, which must not rebuild them once more.
thread_local std::set<const DOC*> rebuilding;

class RebuildingScope {
public:
    explicit RebuildingScope(DOC* doc) : doc_(doc) { rebuilding.insert(doc); }
    ~RebuildingScope() { rebuilding.erase(doc_); }
    RebuildingScope(const RebuildingScope&) = delete;
    RebuildingScope& operator=(const RebuildingScope&) = delete;

private:
    DOC* doc_;
};

// The form as it is saved, in a copy the load may change: no working attributes, the form
// parameters (kept outside the DOM while the form is open) back before the first child.
IXMLDOMDocument2Ptr WholeFormCopy(DOC* doc) {
    doc->SyncTextToDom();
    IXMLDOMDocument2Ptr copy = StrippedCopy(doc->dom, FormRootSpace(doc));
    IXMLDOMElementPtr root = copy ? DocumentElement(copy) : nullptr;
    if (!root || !doc->formParamsNode) return copy;
    IXMLDOMNodePtr params, first, inserted;
    XmlCall(doc->formParamsNode, doc->formParamsNode->cloneNode(VARIANT_TRUE, &params));
    XmlCall(root, root->get_firstChild(&first));
    if (params)
        XmlCall(root, root->insertBefore(
                          params,
                          first ? _variant_t(static_cast<IUnknown*>(first.GetInterfacePtr()))
                                : _variant_t(),
                          &inserted));
    return copy;
}

// The load style sheet run over the form's stripped copy with the data as "docDataFrom";
// null when the style sheet cannot be used or the run failed (the failure shown).
IXMLDOMDocument2Ptr MergeData(DOC* doc, IXMLDOMDocument2* data) {
    IXMLDOMDocument2Ptr sheet = FormStyleSheet(doc, u"dataload", "Formfillxsl");
    if (!sheet) return nullptr;
    if (ReportFirstParseError(doc, sheet, nullptr) != 0 || !DocumentElement(sheet)) return nullptr;
    XmlCall(sheet, sheet->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    XmlCall(sheet,
            sheet->setProperty(_bstr_t(u"SelectionNamespaces"),
                               _variant_t(u"xmlns:xsl='http://www.w3.org/1999/XSL/Transform'")));
    IXSLTemplatePtr xslTemplate;
    if (FAILED(xslTemplate.CreateInstance(u"Msxml2.XSLTemplate.4.0"))) return nullptr;
    IXSLProcessorPtr processor;
    ClearLastComErrorText();
    if (XmlCall(xslTemplate, xslTemplate->putref_stylesheet(sheet)))
        XmlCall(xslTemplate, xslTemplate->createProcessor(&processor));
    if (!processor) {
        ShowTransformFailure(nullptr);
        return nullptr;
    }
    IXMLDOMDocument2Ptr input = WholeFormCopy(doc);
    IXMLDOMDocument2Ptr output = NewSeparateDom();
    if (!input || !output) return nullptr;
    XmlCall(processor,
            processor->put_input(_variant_t(static_cast<IDispatch*>(input.GetInterfacePtr()))));
    XmlCall(processor,
            processor->addParameter(_bstr_t(u"docDataFrom"),
                                    _variant_t(static_cast<IDispatch*>(data)), _bstr_t(u"")));
    XmlCall(processor,
            processor->put_output(_variant_t(static_cast<IDispatch*>(output.GetInterfacePtr()))));
    VARIANT_BOOL done = VARIANT_FALSE;
    ClearLastComErrorText();
    const HRESULT hr = processor->transform(&done);
    if (FAILED(hr) || done == VARIANT_FALSE) {
        if (FAILED(hr)) ReportMsxmlCallError(hr, processor, IXSLProcessor::iid);
        ShowTransformFailure(nullptr);
        return nullptr;
    }
    return DocumentElement(output) ? output : nullptr;
}

// A template's style sheet is read as a text of its own: it keeps the declarations of the
// root's prefixes that it names, which the transformation may have dropped as redundant.
void KeepTemplateNamespaces(IXMLDOMDocument2* form) {
    IXMLDOMElementPtr root = DocumentElement(form);
    if (!root) return;
    std::vector<std::pair<std::u16string, std::u16string>> declarations;
    for (const auto& [name, value] : NodeAttributes(root))
        if (name.rfind(u"xmlns", 0) == 0) declarations.emplace_back(name, value);
    for (const IXMLDOMNodePtr& sheet :
         SelectAll(form, u"/*/*[local-name() = 'formparams']/*[local-name() = 'template']/*")) {
        IXMLDOMElementPtr element(sheet);
        if (!element) continue;
        const std::u16string text = NodeXml(element);
        for (const auto& [name, value] : declarations) {
            // Only prefixes the style sheet names (in its paths, too).
            if (name.size() <= 6 || text.find(name.substr(6) + u":") == std::u16string::npos)
                continue;
            bool present = false;
            AttributeText(element, name.c_str(), &present);
            if (!present)
                XmlCall(element,
                        element->setAttribute(_bstr_t(name.c_str()), _variant_t(value.c_str())));
        }
    }
}

// The item of the enumeration whose value is the stored value, compared as texts.
IXMLDOMNodePtr EnumItemOfValue(IXMLDOMNode* enumeration, const std::u16string& value) {
    for (const IXMLDOMNodePtr& item : SelectAll(enumeration, u"descendant::*[@value]"))
        if (AttributeText(item, u"value") == value) return item;
    return nullptr;
}

// Indexed list fields show the item text of their stored value (the value itself when the
// enumeration lacks it, or when the field shows codes).
void FillIndexedListTexts(DOC* doc, IXMLDOMDocument2* form) {
    for (const IXMLDOMNodePtr& field : SelectAll(form, u"//*[@formVrnindexlist]")) {
        const std::u16string stored = AttributeText(field, u"formVrnstate");
        if (stored.empty()) continue;
        std::u16string shown = stored;
        if (AttributeText(field, u"formVrndisplaycode").empty()) {
            const std::u16string list = AttributeText(field, u"formVrnlistname");
            IXMLDOMNodePtr enumeration = doc->GetEnumNode(_bstr_t(list.c_str()));
            IXMLDOMNodePtr item = enumeration ? EnumItemOfValue(enumeration, stored) : nullptr;
            if (item) shown = AttributeText(item, u"itemtext");
        }
        SetFirstTextValue(field, shown.c_str());
    }
}

// The document loaded again from the merged form: undo history, change counters, layout,
// prefixes and selection go; the load counts as one change.
bool RebuildAround(DOC* doc, IXMLDOMDocument2* form) {
    const _variant_t source(static_cast<IDispatch*>(form));
    DOCOWNER* owner = doc->Owner();
    HRESULT hr = owner != nullptr ? owner->Load(source) : E_NOTIMPL;
    if (hr == E_NOTIMPL) hr = LoadDocumentAgain(doc, source, nullptr);
    if (FAILED(hr)) return false;
    doc->BumpChangeCount(true);
    return true;
}

} // namespace

bool LoadFormDataByTransform(DOC* doc, IXMLDOMDocument2* data) {
    if (doc == nullptr || !doc->dom || data == nullptr || rebuilding.count(doc) != 0) return false;
    try {
        if (!DocumentElement(data)) return false;
        IXMLDOMDocument2Ptr output = MergeData(doc, data);
        if (!output) return false;
        LogTransformOutput(doc, u"vystup z loadformdata transformace", output);
        FillIndexedListTexts(doc, output);
        KeepTemplateNamespaces(output);
        RebuildingScope scope(doc);
        return RebuildAround(doc, output);
    } catch (const _com_error& error) {
        DumpComError(error);
        return false;
    }
}
