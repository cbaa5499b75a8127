// The document's faces onto its own XML and data: the encoding its XML declaration names,
// its XSLT style-sheet instruction and root namespace, its XSL-FO text without the
// editor's working attributes, style sheets run over it, data files loaded into it or
// attached to it, the data save target, clearing and external recalculation, and
// locations resolved against it. Style sheets always run over a separate copy of the
// form: the live document is never stripped nor written by a transformation. A failure
// is told once, owned by the document's window, and answered with its reason as error
// info.
#include "core/automation/document.h"

#include "core/data/datachanges.h"
#include "core/data/formdata.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/elements.h"
#include "core/document/instructions.h"
#include "core/document/laterparts.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/undoaction.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"

#include <string_view>
#include <utility>
#include <vector>

namespace {

HRESULT AnswerText(std::u16string_view text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool IsXmlBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The value of the encoding pseudo-attribute in the data of an XML declaration, read as
// XML writes it (blanks may stand around "=", the value between matching quotes); empty
// when the declaration names none.
std::u16string DeclaredEncoding(std::u16string_view data) {
    constexpr std::u16string_view kName = u"encoding";
    size_t at = data.find(kName);
    if (at == std::u16string_view::npos) return {};
    at += kName.size();
    while (at < data.size() && IsXmlBlank(data[at]))
        ++at;
    if (at >= data.size() || data[at] != u'=') return {};
    ++at;
    while (at < data.size() && IsXmlBlank(data[at]))
        ++at;
    if (at >= data.size() || (data[at] != u'"' && data[at] != u'\'')) return {};
    const char16_t quote = data[at++];
    const size_t end = data.find(quote, at);
    if (end == std::u16string_view::npos) return {};
    return std::u16string(data.substr(at, end - at));
}

// Reads source into dom: XML text when asText, else anything the XML layer's load takes
// (a path, a URL, a document). On failure `failure` gets the parse error's text.
bool ReadInto(IXMLDOMDocument2* dom, const VARIANT& source, bool asText, std::u16string* failure) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (asText)
        XmlCall(dom, dom->loadXML(source.bstrVal, &loaded));
    else
        XmlCall(dom, dom->load(source, &loaded));
    if (loaded != VARIANT_FALSE && DocumentElement(dom)) return true;
    IXMLDOMParseErrorPtr error;
    XmlCall(dom, dom->get_parseError(&error));
    *failure = ParseErrorText(error);
    if (failure->empty()) *failure = LastComErrorText();
    if (failure->empty()) *failure = GetUIString("ParseError");
    return false;
}

bool IsText(const VARIANT& value) {
    return value.vt == VT_BSTR && value.bstrVal != nullptr;
}

// A style sheet given as XML text (a text holding "<") or by its location, in a
// free-threaded document as the XSLT template takes it; null with the parse error's text
// in `failure` when it cannot be read.
IXMLDOMDocument2Ptr ReadStylesheet(const VARIANT& stylesheet, std::u16string* failure) {
    IXMLDOMDocument2Ptr sheet;
    if (FAILED(sheet.CreateInstance(u"Msxml2.FreeThreadedDOMDocument.4.0"))) {
        *failure = GetUIString("ParseError");
        return nullptr;
    }
    XmlCall(sheet, sheet->put_validateOnParse(VARIANT_FALSE));
    XmlCall(sheet, sheet->put_resolveExternals(VARIANT_FALSE));
    XmlCall(sheet, sheet->put_preserveWhiteSpace(VARIANT_FALSE));
    XmlCall(sheet, sheet->put_async(VARIANT_FALSE));
    const bool asText = IsText(stylesheet) && std::u16string_view(stylesheet.bstrVal).find(u'<') !=
                                                  std::u16string_view::npos;
    if (!ReadInto(sheet, stylesheet, asText, failure)) return nullptr;
    const std::u16string xsl = std::u16string(u"xmlns:xsl='") + kXslNamespace + u"'";
    XmlCall(sheet, sheet->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    XmlCall(sheet, sheet->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(xsl.c_str())));
    return sheet;
}

// A data document: a text that begins with "<" is parsed, anything else loaded as a
// location; it selects with the standard prefixes. Null with the reason in `failure`.
IXMLDOMDocument2Ptr ReadData(const VARIANT& source, std::u16string* failure) {
    IXMLDOMDocument2Ptr data = NewSeparateDom();
    if (!data) {
        *failure = GetUIString("ParseError");
        return nullptr;
    }
    const bool asText = IsText(source) && source.bstrVal[0] == u'<';
    if (!ReadInto(data, source, asText, failure)) return nullptr;
    XmlCall(data, data->put_preserveWhiteSpace(VARIANT_TRUE));
    XmlCall(data, data->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    XmlCall(data, data->setProperty(_bstr_t(u"SelectionNamespaces"),
                                    _variant_t(StandardSelectionNamespaces())));
    return data;
}

// The stylesheet parameters a parameters text names: every attribute of its document
// element (namespace declarations aside), in the element's namespace. False with the parse
// error's text when the text does not parse.
struct StylesheetParameters {
    std::u16string uri;
    std::vector<std::pair<std::u16string, std::u16string>> values;
};
bool ReadParameters(BSTR text, StylesheetParameters* parameters, std::u16string* failure) {
    if (text == nullptr || SysStringLen(text) == 0) return true;
    IXMLDOMDocument2Ptr given = NewSeparateDom();
    if (!given || !ReadInto(given, _variant_t(text), true, failure)) return false;
    IXMLDOMElementPtr root = DocumentElement(given);
    parameters->uri = NodeNamespaceUri(root);
    ForEachAttribute(root, [&](std::u16string_view name, std::u16string_view value) {
        const bool declaration = name == u"xmlns" || name.substr(0, 6) == u"xmlns:";
        if (!name.empty() && !declaration) parameters->values.emplace_back(name, value);
        return true;
    });
    return true;
}

std::u16string TransformFailureText() {
    std::u16string text = u"transformation failed";
    const std::u16string reason = LastComErrorText();
    if (!reason.empty()) text += u"\n" + reason;
    return text;
}

// Puts the caret, with an empty selection, on the field marked as activated.
void PlaceCaretOnActivatedField(DOC* doc) {
    PositionRecord record;
    record.xpath = STRHANDLE(u"//*[@activated]");
    record.count = 0;
    record.kind = PositionRecord::kInside;
    DocPosition& active = doc->ActivePos();
    active.SetFromRecord(record);
    active.cursor.Clear(); // the record places it
    doc->OtherPos() = active;
    doc->SetRangeSelected(0);
}

} // namespace

// ----- the XML declaration, the style-sheet instruction and the root

HRESULT _DocumentI::get_Encoding(BSTR* encoding) {
    if (encoding == nullptr) return Error(E_POINTER);
    std::u16string named;
    IXMLDOMNodePtr first;
    if (doc_ != nullptr && doc_->dom) XmlCall(doc_->dom, doc_->dom->get_firstChild(&first));
    if (first && NodeType(first) == NODE_PROCESSING_INSTRUCTION && NodeName(first) == u"xml") {
        _variant_t data;
        if (XmlCall(first, first->get_nodeValue(&data)) && data.vt == VT_BSTR)
            named = DeclaredEncoding(BstrText(data.bstrVal));
    }
    return AnswerText(named.empty() ? u"UTF-8" : named, encoding);
}

HRESULT _DocumentI::get_StylesheetHref(BSTR* href) {
    if (href == nullptr) return Error(E_POINTER);
    return AnswerText(doc_ != nullptr ? GetStylesheetHref(doc_->dom, false) : u"", href);
}

HRESULT _DocumentI::put_StylesheetHref(BSTR href) {
    if (doc_ == nullptr || !doc_->dom) return Error(E_FAIL);
    WriteStylesheetInstruction(doc_->dom, href, false);
    if (SysStringLen(href) > 0) doc_->BumpChangeCount(false);
    return S_OK;
}

HRESULT _DocumentI::get_RootNamespaceUri(BSTR* uri) {
    if (uri == nullptr) return Error(E_POINTER);
    IXMLDOMElementPtr root = doc_ != nullptr ? DocumentElement(doc_->dom) : nullptr;
    std::u16string text = NodeNamespaceUri(root);
    if (text.empty()) text = AttributeText(root, u"xmlns");
    return AnswerText(text, uri);
}

// ----- the XSL-FO text and transformations

HRESULT _DocumentI::get_XslFoXml(BSTR* xml) {
    if (xml == nullptr) return Error(E_POINTER);
    *xml = nullptr;
    if (doc_ == nullptr || !doc_->dom) return Error(E_FAIL);
    doc_->SyncTextToDom();
    IXMLDOMDocument2Ptr copy = StrippedCopy(doc_->dom, FormRootSpace(doc_));
    if (!copy) return Error(E_FAIL, LastComErrorText().c_str());
    return AnswerText(NodeXml(copy), xml);
}

HRESULT _DocumentI::TransformToText(VARIANT stylesheet, BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    *text = nullptr;
    if (doc_ == nullptr || !doc_->dom) return Error(E_FAIL);
    std::u16string failure;
    IXMLDOMDocument2Ptr sheet = ReadStylesheet(stylesheet, &failure);
    if (!sheet) {
        MessageBoxW(doc_->window, failure.c_str(), GetUIString("ParseError"), MB_OK);
        return Error(E_FAIL, failure.c_str());
    }
    doc_->SyncTextToDom();
    // Reading the document does not change it: its own DOM is the input.
    ClearLastComErrorText();
    BSTR output = nullptr;
    const HRESULT hr = doc_->dom->transformNode(DocumentElement(sheet), &output);
    if (FAILED(hr)) {
        ReportMsxmlCallError(hr, doc_->dom, IXMLDOMDocument::iid);
        ShowTransformFailure(doc_->window);
        return Error(E_FAIL, TransformFailureText().c_str());
    }
    *text = output != nullptr ? output : SysAllocString(u"");
    return S_OK;
}

HRESULT _DocumentI::Transform(VARIANT stylesheet, BSTR parameters, BSTR* text) {
    if (doc_ == nullptr || !doc_->dom) return Error(E_FAIL);
    doc_->SyncTextToDom();
    if (text == nullptr) return S_OK;
    *text = nullptr;
    try {
        std::u16string failure;
        StylesheetParameters given;
        if (!ReadParameters(parameters, &given, &failure))
            return Error(E_INVALIDARG, failure.c_str());
        IXMLDOMDocument2Ptr sheet = ReadStylesheet(stylesheet, &failure);
        if (!sheet) {
            MessageBoxW(doc_->window, failure.c_str(), GetUIString("ParseError"), MB_OK);
            return Error(E_FAIL, failure.c_str());
        }
        IXSLTemplatePtr xslTemplate;
        if (FAILED(xslTemplate.CreateInstance(u"Msxml2.XSLTemplate.4.0"))) return Error(E_FAIL);
        IXSLProcessorPtr processor;
        ClearLastComErrorText();
        if (XmlCall(xslTemplate, xslTemplate->putref_stylesheet(sheet)))
            XmlCall(xslTemplate, xslTemplate->createProcessor(&processor));
        if (!processor) {
            ShowTransformFailure(doc_->window);
            return Error(E_FAIL, TransformFailureText().c_str());
        }
        // The style sheet reads the form without the working attributes: a copy when the
        // form carries any (the form itself keeps every one of them), else the form itself,
        // which a transformation only reads.
        IXMLDOMDocument2Ptr input = ReadsAsStrippedCopy(doc_->dom, FormRootSpace(doc_))
                                        ? doc_->dom
                                        : StrippedCopy(doc_->dom, FormRootSpace(doc_));
        IXMLDOMDocument2Ptr result = NewSeparateDom();
        if (!input || !result) return Error(E_FAIL);
        XmlCall(processor,
                processor->put_input(_variant_t(static_cast<IDispatch*>(input.GetInterfacePtr()))));
        for (const auto& [name, value] : given.values)
            XmlCall(processor,
                    processor->addParameter(_bstr_t(name.c_str()), _variant_t(value.c_str()),
                                            _bstr_t(given.uri.c_str())));
        XmlCall(processor, processor->put_output(
                               _variant_t(static_cast<IDispatch*>(result.GetInterfacePtr()))));
        VARIANT_BOOL done = VARIANT_FALSE;
        ClearLastComErrorText();
        const HRESULT hr = processor->transform(&done);
        if (FAILED(hr) || done == VARIANT_FALSE) {
            if (FAILED(hr)) ReportMsxmlCallError(hr, processor, IXSLProcessor::iid);
            ShowTransformFailure(doc_->window);
            return Error(E_FAIL, TransformFailureText().c_str());
        }
        if (DocumentElement(result)) return AnswerText(NodeXml(result), text);
        _variant_t output;
        XmlCall(processor, processor->get_output(&output));
        return AnswerText(BstrText(VariantToText(output)), text);
    } catch (const _com_error& error) {
        DumpComError(error);
        return Error(E_FAIL, BstrText(error.Description()).c_str());
    }
}

// ----- data files

HRESULT _DocumentI::LoadFormData(VARIANT source) {
    if (doc_ == nullptr || !doc_->dom) return Error(E_FAIL);
    const bool model = doc_->HasDataModel();
    // A layout pass owns the form: the data would change under it.
    if (model && doc_->HasFormatState()) return S_FALSE;
    if (IsEmptyVariant(source)) return S_OK;
    try {
        std::u16string failure;
        IXMLDOMDocument2Ptr data = ReadData(source, &failure);
        if (!data) return Error(E_FAIL, failure.c_str());
        if (!model) {
            LoadFormDataTransform(doc_, data);
            return S_OK;
        }
        const _bstr_t dataLoad(u"dataload");
        if (doc_->TemplateExists(dataLoad)) data = doc_->TransformWithTemplate(dataLoad, data);
        UndoGroupScope group(doc_, "LoadFormDataUs", false);
        if (!data || !doc_->LoadDataIntoModel(data))
            return Error(E_FAIL, GetUIString("DataDocumentDoesNotMatchToForm"));
        PlaceCaretOnActivatedField(doc_);
        // The marks are the checks' own state, which an undo of the load puts back as the
        // checks find it then: their removal is not recorded.
        RemoveErrorMarks(doc_);
        return S_OK;
    } catch (const _com_error& error) {
        DumpComError(error);
        return Error(E_FAIL, BstrText(error.Description()).c_str());
    }
}

HRESULT _DocumentI::CheckForm(VARIANT_BOOL* passed) {
    if (doc_ == nullptr || !doc_->dom) return Error(E_FAIL);
    return CheckFormData(doc_, passed);
}

HRESULT _DocumentI::AttachDataFile(BSTR location) {
    if (doc_ == nullptr || !doc_->dom) return Error(E_FAIL);
    IXMLDOMElementPtr root = DocumentElement(doc_->dom);
    if (SysStringLen(location) == 0) {
        doc_->dataFileName = _bstr_t(u"");
        if (root) XmlCall(root, root->setAttribute(_bstr_t(u"root"), _variant_t(u"root")));
        doc_->BumpChangeCount(false);
        return S_OK;
    }
    IXMLDOMDocument2Ptr data = NewSeparateDom();
    if (!data) return Error(E_FAIL);
    XmlCall(data, data->put_preserveWhiteSpace(VARIANT_FALSE));
    const std::u16string base = ResolutionBase();
    std::string resolved = Utf8Of(BstrText(location));
    if (!base.empty()) resolved = ::ResolveUrl(resolved.c_str(), Utf8Of(base).c_str());
    // A local result carries %XX escapes: the file is read by its plain path.
    if (IsLocalPath(resolved.c_str())) resolved = FileUrlToPath(resolved.c_str());
    std::u16string failure;
    if (resolved.empty() || !ReadInto(data, _variant_t(Utf16Of(resolved).c_str()), false, &failure))
        return Error(E_FAIL, failure.empty() ? nullptr : failure.c_str());
    doc_->dataFileName = _bstr_t(location);
    if (root)
        XmlCall(root, root->setAttribute(_bstr_t(u"root"),
                                         _variant_t(NodeName(DocumentElement(data)).c_str())));
    doc_->SetStatusBits(kStatusForm, true);
    doc_->BumpChangeCount(false);
    return S_OK;
}

HRESULT _DocumentI::get_DataSaveTarget(BSTR* target) {
    if (target == nullptr) return Error(E_POINTER);
    if (doc_ == nullptr) return AnswerText(u"", target);
    *target = doc_->GetDataSaveTarget().copy();
    return S_OK;
}

HRESULT _DocumentI::put_DataSaveTarget(BSTR target) {
    if (doc_ == nullptr) return Error(E_FAIL);
    doc_->SetDataSaveTarget(target);
    doc_->BumpChangeCount(false);
    return S_OK;
}

HRESULT _DocumentI::CleanForm() {
    if (doc_ == nullptr) return Error(E_FAIL);
    ::CleanForm(doc_);
    return S_OK;
}

HRESULT _DocumentI::RecalcExternal() {
    if (doc_ == nullptr) return Error(E_FAIL);
    doc_->RecalcExternal();
    return S_OK;
}

// ----- locations

std::u16string _DocumentI::ResolutionBase() const {
    std::u16string base;
    if (doc_ == nullptr) return base;
    if (doc_->dom) {
        BSTR domUrl = nullptr;
        if (SUCCEEDED(doc_->dom->get_url(&domUrl)) && domUrl != nullptr) base = BstrText(domUrl);
        SysFreeString(domUrl);
    }
    if (base.empty()) base = Utf16Of(PathText(doc_->filePath));
    return base;
}

HRESULT _DocumentI::ResolveUrl(BSTR url, BSTR* resolved) {
    if (resolved == nullptr) return Error(E_POINTER);
    if (doc_ == nullptr || SysStringLen(url) == 0 || PathText(doc_->filePath).empty())
        return AnswerText(u"", resolved);
    const std::u16string base = ResolutionBase();
    return AnswerText(Utf16Of(::ResolveUrl(Utf8Of(BstrText(url)).c_str(), Utf8Of(base).c_str())),
                      resolved);
}
