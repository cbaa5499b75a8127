/*
 * Evaluates an XPath expression, or runs a form template, and hands the outcome back as plain
 * text. CallXslFunction first builds a one-off sheet around the expression, then chooses the
 * input: a copy of the reference node, or the whole form document when the reference is empty and
 * there is no root element. Layout content is brought into the DOM before the transformation reads
 * it. RunXsltWithParams builds no sheet: it fills a TEMPLATERUN, leaves the work to
 * RunFormTemplate and turns the result into a string.
 */
#include "core/forms/xslfunctions.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/templaterun.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/layout/chelement.h"

namespace {

// A missing text becomes the empty string, because a std::u16string must not be constructed from a
// null pointer.
std::u16string UIText(const char* key) {
    const WCHAR* text = GetUIString(key);
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// "ErrorCode" text, the code in decimal, " Reason: " and the parser's reason.
std::u16string ParseFailureText(IXMLDOMDocument2* sheet) {
    IXMLDOMParseErrorPtr error;
    // Code 0 and a null reason stand when the parse error cannot be fetched.
    LONG code = 0;
    BSTR reason = nullptr;
    if (XmlCall(sheet, sheet->get_parseError(&error)) && error) {
        XmlCall(error, error->get_errorCode(&code));
        XmlCall(error, error->get_reason(&reason));
    }
    _bstr_t reasonText;
    // Attach takes over the BSTR without copying it, so reasonText frees it.
    reasonText.Attach(reason);
    const std::string number = std::to_string(code);
    return UIText("ErrorCode") + std::u16string(number.begin(), number.end()) + u" Reason: " +
           BstrText(reasonText);
}

// The core's expression style sheet with the expression in place: it goes into the select
// attribute of the sheet's first xsl:value-of through the DOM, so no character of it can
// end the attribute or add markup. Null with the failure text when the sheet does not
// parse (a damaged string set).
IXMLDOMDocument2Ptr ExpressionSheet(DOC* doc, std::u16string_view expression,
                                    std::u16string* failure) {
    IXMLDOMDocument2Ptr sheet = NewSeparateDom();
    if (!sheet) return nullptr;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(sheet, sheet->loadXML(_bstr_t(UIText("formfuncxsl").c_str()), &loaded));
    if (loaded == VARIANT_FALSE) {
        *failure = ParseFailureText(sheet);
        return nullptr;
    }
    const std::u16string xsl = std::u16string(u"xmlns:xsl='") + kXslNamespace + u"'";
    // MSXML resolves the xsl prefix of the query below through SelectionNamespaces, not through
    // the declarations inside the sheet, so both properties must be set before SelectSingle.
    XmlCall(sheet, sheet->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    XmlCall(sheet, sheet->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(xsl.c_str())));
    IXMLDOMElementPtr slot(SelectSingle(sheet, u"//xsl:value-of"));
    if (!slot) {
        *failure = UIText("ErrorCode") + u"0 Reason: no xsl:value-of";
        return nullptr;
    }
    // A string_view need not end in a zero, which c_str() guarantees for the variant.
    const std::u16string text(expression);
    XmlCall(slot, slot->setAttribute(_bstr_t(u"select"), _variant_t(text.c_str())));
    // As for every style sheet of a form: reads only in the form's own folder and below.
    XmlCall(sheet,
            sheet->setProperty(_bstr_t(u"LocalReadFolder"), _variant_t(FormFolder(doc).c_str())));
    return sheet;
}

std::u16string TransformText(IXMLDOMNode* input, IXMLDOMDocument2* sheet) {
    BSTR raw = nullptr;
    XmlCall(input, input->transformNode(sheet, &raw));
    _bstr_t out;
    out.Attach(raw);
    return BstrText(out);
}

} // namespace

std::u16string CallXslFunction(DOC* doc, IXMLDOMNode* context, std::u16string_view expression,
                               std::u16string_view referenceXPath) {
    if (expression.empty() || doc == nullptr || !doc->dom) return std::u16string();
    std::u16string failure;
    // A null sheet with no failure text means that no DOM could be created; the caller then gets
    // the empty text.
    IXMLDOMDocument2Ptr sheet = ExpressionSheet(doc, expression, &failure);
    if (!sheet) return failure;

    const std::u16string reference(referenceXPath);
    // Stays null for a non-empty reference without a context, which ends in the same message as a
    // reference that matches nothing.
    IXMLDOMNodePtr node;
    if (reference.empty())
        node = DocumentElement(doc->dom);
    else if (context != nullptr)
        node = SelectSingle(context, reference.c_str());
    if (node) {
        // Must precede the copy, which would not show later changes to the node.
        if (CHELEMENT* item = NodeLayoutElement(doc, node)) item->WriteBack();
        IXMLDOMDocument2Ptr copy = NewDomFromNodeChecked(node);
        if (!copy) return std::u16string();
        // An empty value may be a genuine result or a failed run. Clearing first ensures that an
        // error left by an earlier call is not returned as this one's.
        ClearLastComErrorText();
        std::u16string value = TransformText(copy, sheet);
        return value.empty() ? LastComErrorText() : value;
    }
    if (!reference.empty()) return u"the reference selects no node";
    doc->SyncTextToDom();
    return TransformText(doc->dom, sheet);
}

std::u16string RunXsltWithParams(DOC* doc, IXMLDOMNode* context, std::u16string_view templateName,
                                 std::u16string_view inputXPath, std::u16string_view startMode,
                                 std::u16string_view startModeUri) {
    // The context is required here even when inputXPath is empty.
    if (doc == nullptr || context == nullptr) return std::u16string();
    TEMPLATERUN run;
    run.context = context;
    run.templateName = templateName;
    run.inputXPath = inputXPath;
    run.startMode = startMode;
    run.startModeUri = startModeUri;
    run.typedParameters = true;
    run.outputElementRequired = true;
    run.functionLogTexts = true;
    const TEMPLATERESULT result = RunFormTemplate(doc, run);
    // An incomplete run gives the empty text even if it had produced some output.
    if (!result.completed) return std::u16string();
    if (!result.xmlOutput) return BstrText(result.text);
    return result.output ? NodeXml(result.output) : std::u16string();
}
