/*
 * Keeps a form's templates and enumerations as named items under its parameters node, and runs
 * templates as style sheets. Both kinds go through the same helpers, which differ only by the
 * element name passed in. New content is parsed in a separate document and its root element is
 * then moved into the form. For a transformation the template's text takes the opposite way, out
 * of the form into a document of its own, which is limited to the form's folder before it is
 * applied to the input.
 */
#include "core/forms/templates.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/forms/templateparams.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"
#include "core/document/saving.h"
#include "platform/win32.h"

#include <cstdio>

namespace {

// Local names, as the lookups compare them; the fm: prefix is added only where an item is created.
constexpr WCHAR kTemplate[] = u"template";
constexpr WCHAR kEnum[] = u"enum";

void LogLine(DOC* doc, const std::u16string& text) {
    if (doc->logFileName.length() == 0) return;
    AppendToLogFile(static_cast<const WCHAR*>(doc->logFileName), text.c_str());
}

// A template or enumeration text parsed on its own (white space not kept); null with the
// parse error when it does not parse.
IXMLDOMDocument2Ptr ParseContent(const _bstr_t& xml, IXMLDOMParseErrorPtr& error) {
    // The error is filled in only after a failed parse; it stays null when no document could be
    // created.
    IXMLDOMDocument2Ptr parsed = NewSeparateDom();
    if (!parsed) return nullptr;
    // Has to come before loadXML, because the setting takes effect while the text is being parsed.
    XmlCall(parsed, parsed->put_preserveWhiteSpace(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(parsed, parsed->loadXML(xml, &loaded));
    if (loaded != VARIANT_FALSE && DocumentElement(parsed)) return parsed;
    XmlCall(parsed, parsed->get_parseError(&error));
    return nullptr;
}

// Adds, replaces or removes the named item. The text is parsed before anything changes,
// so a text that does not parse leaves the old item whole.
bool AddParamItem(DOC* doc, const WCHAR* kind, const _bstr_t& name, const _bstr_t& xml) {
    IXMLDOMNode* params = doc->formParamsNode;
    if (!params) return false;
    IXMLDOMElementPtr element = FindParamItem(params, kind, BstrText(name));
    // An empty text means removal, and removing a name that is not there also counts as success.
    if (xml.length() == 0) {
        IXMLDOMNodePtr removed;
        if (element) XmlCall(params, params->removeChild(element, &removed));
        return true;
    }
    IXMLDOMParseErrorPtr error;
    IXMLDOMDocument2Ptr parsed = ParseContent(xml, error);
    if (!parsed) {
        // A template's author is shown why; an enumeration's caller gets the failure.
        if (std::u16string_view(kind) == kTemplate) ReportParseError(error);
        return false;
    }
    if (!element) {
        IXMLDOMNodePtr made;
        // For the kind "enum" this gives "fm:enum". The namespace passed along with it is what
        // later lookups match on.
        const std::u16string qualified = std::u16string(u"fm:") + kind;
        if (!XmlCall(doc->dom, doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)),
                                                    _bstr_t(qualified.c_str()),
                                                    _bstr_t(kFormNamespace), &made)))
            return false;
        element = made;
        // Without this attribute the next call with the same name would not find the item and
        // would add a second one.
        XmlCall(element, element->setAttribute(_bstr_t(u"name"), _variant_t(name)));
        IXMLDOMNodePtr appended;
        // A new item goes to the end, so the indexes of the existing items do not move.
        XmlCall(params, params->appendChild(element, &appended));
    } else {
        // Only the children go. The element keeps its position, and with it its index, as well as
        // its attributes, such as updateurl.
        ReplaceParamContent(element, nullptr);
    }
    // Only the root element is carried over; an XML declaration or comments outside it do not
    // reach the form.
    return ReplaceParamContent(element, DocumentElement(parsed));
}

// An index out of range gives an empty text and an empty name. The name may be null when the
// caller does not want it.
_bstr_t ItemAt(DOC* doc, const WCHAR* kind, int index, _bstr_t* name) {
    IXMLDOMElementPtr element = ParamItemAt(doc->formParamsNode, kind, index);
    if (name) *name = _bstr_t(element ? AttributeText(element, u"name").c_str() : u"");
    return _bstr_t(element ? ParamContentText(element).c_str() : u"");
}

// The parse error as the log keeps it: code, reason, source text, URL, line, position.
std::u16string LogParseError(IXMLDOMParseError* error) {
    LONG code = 0, line = 0, position = 0;
    BSTR reason = nullptr, text = nullptr, url = nullptr;
    if (error) {
        XmlCall(error, error->get_errorCode(&code));
        XmlCall(error, error->get_reason(&reason));
        XmlCall(error, error->get_srcText(&text));
        XmlCall(error, error->get_url(&url));
        XmlCall(error, error->get_line(&line));
        XmlCall(error, error->get_linepos(&position));
    }
    // Copies the string and frees it, since the getters hand over ownership; SysFreeString accepts
    // null, so an unset text needs no check.
    auto take = [](BSTR b) {
        std::u16string out = BstrText(b);
        SysFreeString(b);
        return out;
    };
    // The code is printed as a signed decimal, so a failure such as 0x80004005 appears as
    // -2147467259.
    auto number = [](long value) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%ld", value);
        return std::u16string(digits, digits + std::char_traits<char>::length(digits));
    };
    std::u16string out = u"Error code: " + number(code) + u"\nReason: " + take(reason);
    out += u"\nSource text: " + take(text) + u"\nURL: " + take(url);
    return out + u"\nSource line: " + number(line) + u"\nSource pos: " + number(position);
}

} // namespace

bool DOC::TemplateExists(const _bstr_t& name) {
    return FindParamItem(formParamsNode, kTemplate, BstrText(name)) != nullptr;
}

// Returns the stored content as it stands; a refresh from the update location happens only in
// FindFormTemplate.
_bstr_t DOC::GetTemplateAt(int index, _bstr_t* name) {
    return ItemAt(this, kTemplate, index, name);
}

// The element is the form's own node, not a copy, so a change made through it changes the form.
IXMLDOMElementPtr DOC::GetTemplateNode(int index) {
    return ParamItemAt(formParamsNode, kTemplate, index);
}

// Valid indexes run from 0 to this count less one, and removing a template moves the later ones
// down by one.
int DOC::GetTemplateCount() {
    return ParamItemCount(formParamsNode, kTemplate);
}

bool DOC::AddTemplate(const _bstr_t& name, const _bstr_t& xml) {
    return AddParamItem(this, kTemplate, name, xml);
}

_bstr_t DOC::FindEnum(const _bstr_t& name) {
    IXMLDOMElementPtr element = FindParamItem(formParamsNode, kEnum, BstrText(name));
    return _bstr_t(element ? ParamContentText(element).c_str() : u"");
}

_bstr_t DOC::GetEnumAt(int index, _bstr_t* name) {
    return ItemAt(this, kEnum, index, name);
}

int DOC::GetEnumCount() {
    return ParamItemCount(formParamsNode, kEnum);
}

bool DOC::AddEnum(const _bstr_t& name, const _bstr_t& xml) {
    return AddParamItem(this, kEnum, name, xml);
}

// Null stands both for an unknown name and for an enumeration that holds only text, where FindEnum
// would still return that text.
IXMLDOMNodePtr DOC::GetEnumNode(const _bstr_t& name) {
    IXMLDOMElementPtr element = FindParamItem(formParamsNode, kEnum, BstrText(name));
    return element ? FirstChildElement(element) : nullptr;
}

IXMLDOMDocument2Ptr DOC::LoadTemplateSheet(const _bstr_t& name) {
    IXMLDOMDocument2Ptr sheet = NewSeparateDom();
    const _bstr_t text = FindTemplate(name);
    if (!sheet || text.length() == 0) {
        LogLine(this, u"nenalezen XSLT: " + BstrText(name));
        return nullptr;
    }
    XmlCall(sheet, sheet->put_preserveWhiteSpace(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(sheet, sheet->loadXML(text, &loaded));
    if (loaded == VARIANT_FALSE) {
        IXMLDOMParseErrorPtr error;
        XmlCall(sheet, sheet->get_parseError(&error));
        LogLine(this, u"chyba pri loadovani XSLT: " + BstrText(name));
        LogLine(this, LogParseError(error));
    }
    // As for the form's other style sheets: reads only in the form's own folder and below.
    XmlCall(sheet,
            sheet->setProperty(_bstr_t(u"LocalReadFolder"), _variant_t(FormFolder(this).c_str())));
    return sheet;
}

// The result is null when there is no sheet to apply, but an empty document when the input is
// null.
IXMLDOMDocument2Ptr DOC::TransformWithTemplate(const _bstr_t& name, IXMLDOMNode* input) {
    IXMLDOMDocument2Ptr sheet = LoadTemplateSheet(name);
    if (!sheet) return nullptr;
    IXMLDOMDocument2Ptr output = NewSeparateDom();
    if (!output || !input) return output;
    const std::u16string label = BstrText(name);
    // LogLine makes the same check, but testing here first avoids serializing the whole input when
    // no log is kept.
    if (logFileName.length() != 0) LogLine(this, u"vstup do " + label + NodeXml(input));
    // The transformation writes straight into the output document, which therefore has to exist
    // beforehand.
    XmlCall(input, input->transformNodeToObject(
                       sheet, _variant_t(static_cast<IDispatch*>(output.GetInterfacePtr()))));
    if (logFileName.length() != 0) LogLine(this, u"vystup ze " + label + NodeXml(output));
    return output;
}

IXMLDOMDocument2Ptr NewDomFromText(const WCHAR* text) {
    return NewDomFromTextChecked(text);
}

IXMLDOMDocument2Ptr NewXPathDocument() {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    // Selects the query language for this document: item[1] is the first item in XPath, while
    // MSXML's older XSLPattern counts from 0.
    if (dom) XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    return dom;
}
