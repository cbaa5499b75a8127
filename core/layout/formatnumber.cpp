/*
 * Formats a number by running an XSLT style sheet over a document with a single element. Processor
 * compiles the sheet on the first call and keeps the outcome, good or bad, in a static record.
 * FormatNumber passes the value as the root's text and the pattern as a parameter, and falls back
 * to the unchanged value when a step fails. ResetFormatNumberCache makes the next call build the
 * processor again.
 */
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"
#include "core/layout/chtext.h"
#include "platform/win32.h"

namespace {

// The number-format processor, made on first use from the style sheet of the core's
// string set and kept; UI thread only.
struct NumberFormatter {
    IXSLProcessorPtr processor;
    bool tried = false;
};

NumberFormatter& Formatter() {
    static NumberFormatter formatter;
    return formatter;
}

IXSLProcessor* Processor() {
    NumberFormatter& formatter = Formatter();
    if (formatter.tried) return formatter.processor.GetInterfacePtr();
    // Set before any work, so each early return below also counts as the one attempt and a failed
    // setup is not repeated for every number.
    formatter.tried = true;
    const WCHAR* sheet = GetUIString("formatNumberXSL");
    if (sheet == nullptr || *sheet == 0) return nullptr;
    try {
        IXMLDOMDocument2Ptr dom;
        // An XSLTemplate accepts only a free-threaded document as its style sheet.
        if (FAILED(dom.CreateInstance(u"Msxml2.FreeThreadedDOMDocument.4.0"))) return nullptr;
        XmlCall(dom, dom->put_async(VARIANT_FALSE));
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // A sheet that does not parse is reported through loaded, so the call's own result is not
        // enough.
        if (!XmlCall(dom, dom->loadXML(_bstr_t(sheet), &loaded)) || loaded == VARIANT_FALSE)
            return nullptr;
        XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
        XmlCall(dom,
                dom->setProperty(_bstr_t(u"SelectionNamespaces"),
                                 _variant_t(u"xmlns:xsl='http://www.w3.org/1999/XSL/Transform'")));
        IXSLTemplatePtr sheetTemplate;
        if (FAILED(sheetTemplate.CreateInstance(u"Msxml2.XSLTemplate.4.0"))) return nullptr;
        if (!XmlCall(sheetTemplate, sheetTemplate->putref_stylesheet(dom))) return nullptr;
        IXSLProcessorPtr processor;
        if (!XmlCall(sheetTemplate, sheetTemplate->createProcessor(&processor))) return nullptr;
        // Stored only after every step has worked, so callers see either a usable processor or
        // null.
        formatter.processor = processor;
    } catch (const _com_error&) {
        formatter.processor = nullptr;
    }
    return formatter.processor.GetInterfacePtr();
}

} // namespace

std::u16string FormatNumber(const std::u16string& value, const std::u16string& pattern) {
    IXSLProcessor* processor = Processor();
    // Without the style sheet the value is shown as it is.
    if (processor == nullptr) return value;
    std::u16string result;
    bool done = false;
    try {
        IXMLDOMDocument2Ptr input;
        if (FAILED(input.CreateInstance(u"Msxml2.DOMDocument.4.0"))) return value;
        IXMLDOMElementPtr root;
        if (!XmlCall(input, input->createElement(_bstr_t(u"root"), &root)) || !root) return value;
        XmlCall(root, root->put_text(_bstr_t(value.c_str())));
        IXMLDOMNodePtr appended;
        XmlCall(input, input->appendChild(root, &appended));
        VARIANT source;
        VariantInit(&source);
        // The variant borrows the document's pointer without adding a reference, so it must not be
        // cleared; input keeps the document alive through the transformation.
        source.vt = VT_DISPATCH;
        source.pdispVal = input.GetInterfacePtr();
        // The processor is shared by all calls, so both the input and the pattern are set anew
        // each time.
        if (XmlCall(processor, processor->put_input(source)) &&
            XmlCall(processor,
                    processor->addParameter(_bstr_t(u"format-pattern"), _variant_t(pattern.c_str()),
                                            _bstr_t(u"")))) {
            VARIANT_BOOL finished = VARIANT_FALSE;
            done = XmlCall(processor, processor->transform(&finished)) && finished != VARIANT_FALSE;
        }
        if (done) {
            _variant_t output;
            if (XmlCall(processor, processor->get_output(&output)) && output.vt == VT_BSTR &&
                output.bstrVal != nullptr)
                result.assign(output.bstrVal, SysStringLen(output.bstrVal));
        }
    } catch (const _com_error&) {
        done = false;
    }
    // A pattern the processor rejects gives no text at all (a number it can format always
    // gives some): that is a failed transformation too.
    if (done && result.empty() && !pattern.empty()) done = false;
    if (!done) MessageBoxW(nullptr, u"transformation failed", u"Error", MB_OK);
    // An empty pattern may yield empty text without a message, and the value is returned then as
    // well.
    return result.empty() ? value : result;
}

void ResetFormatNumberCache() {
    // Both fields must be reset: with tried still set, Processor would go on returning null.
    Formatter().processor = nullptr;
    Formatter().tried = false;
}
