/*
 * Supplies what a form transformation needs before and after it runs, while the callers run it
 * themselves. The form's pending texts are written back before it serves as input, and the style
 * sheet comes from the form's own template or a built-in text. Afterwards the output can be logged
 * and parse errors shown.
 */
#include "core/data/formdatashared.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"

IXMLDOMDocument2Ptr FormAsRead(DOC* doc) {
    doc->SyncTextToDom();
    const std::u16string* rootSpace = FormRootSpace(doc);
    // May be the live DOM itself, so callers must only read it.
    return ReadsAsStrippedCopy(doc->dom, rootSpace) ? doc->dom : StrippedCopy(doc->dom, rootSpace);
}

IXMLDOMDocument2Ptr FormStyleSheet(DOC* doc, const WCHAR* name, const char* fallbackKey) {
    const _bstr_t templateName(name);
    if (doc->TemplateExists(templateName)) return doc->LoadTemplateSheet(templateName);
    IXMLDOMDocument2Ptr sheet = NewSeparateDom();
    if (!sheet) return nullptr;
    // Set before loadXML, because white space is dropped during parsing.
    XmlCall(sheet, sheet->put_preserveWhiteSpace(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(sheet, sheet->loadXML(_bstr_t(GetUIString(fallbackKey)), &loaded));
    return sheet;
}

void LogTransformOutput(DOC* doc, const WCHAR* line, IXMLDOMNode* output) {
    if (doc->logFileName.length() == 0) return;
    AppendToLogFile(static_cast<const WCHAR*>(doc->logFileName), line);
    AppendToLogFile(static_cast<const WCHAR*>(doc->logFileName), NodeXml(output).c_str());
}

LONG ReportFirstParseError(DOC* doc, IXMLDOMDocument* first, IXMLDOMDocument* second) {
    // Stops at the first error, so at most one is shown per call; null documents are skipped.
    for (IXMLDOMDocument* dom : {first, second}) {
        if (dom == nullptr) continue;
        IXMLDOMParseErrorPtr error;
        LONG code = 0;
        if (XmlCall(dom, dom->get_parseError(&error)) && error)
            XmlCall(error, error->get_errorCode(&code));
        if (code == 0) continue;
        ReportParseError(error, doc->window);
        return code;
    }
    return 0;
}
