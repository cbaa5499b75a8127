// The data document of a filled form: the model's data, or the form transformed by its
// extraction style sheet, then finished alike (root attributes for forms without a model,
// the placeholders of empty number fields taken out).
#include "core/data/datachanges.h"
#include "core/data/formdata.h"
#include "core/data/formdatashared.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr int kOptionOmitDataAttributes = 28;
constexpr WCHAR kPlaceholder[] = u"00.0";

std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The moment of extraction in UTC, seconds without fraction and a literal "Z".
std::u16string SaveDate() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return Ascii(text);
}

void PutRootAttributes(IXMLDOMElement* root) {
    char version[16];
    std::snprintf(version, sizeof version, "%d.%d", 1, 4);
    XmlCall(root,
            root->setAttribute(_bstr_t(u"Tarvex-version"), _variant_t(Ascii(version).c_str())));
    XmlCall(root, root->setAttribute(_bstr_t(u"save-date"), _variant_t(SaveDate().c_str())));
}

// Element texts that are exactly the placeholder become empty; such attributes go.
void RemovePlaceholders(IXMLDOMDocument2* data) {
    for (const IXMLDOMNodePtr& element : SelectAll(data, u"//*[text() = '00.0']"))
        XmlCall(element, element->put_text(_bstr_t(u"")));
    for (const IXMLDOMNodePtr& node : SelectAll(data, u"//*[@*= '00.0']")) {
        IXMLDOMElementPtr element(node);
        if (!element) continue;
        for (const auto& [name, value] : NodeAttributes(element))
            if (value == kPlaceholder)
                XmlCall(element, element->removeAttribute(_bstr_t(name.c_str())));
    }
}

// The form without a model through its extraction style sheet; the (empty) result document
// as it is when the form or the result reports a parse error.
IXMLDOMDocument2Ptr ExtractByStyleSheet(DOC* doc) {
    IXMLDOMDocument2Ptr sheet = FormStyleSheet(doc, u"dataextract", "Formdatatemplate");
    IXMLDOMDocument2Ptr result = NewSeparateDom();
    if (!sheet || !result) return result;
    if (!DocumentElement(sheet)) return result;
    IXMLDOMDocument2Ptr input = FormAsRead(doc);
    if (!input) return result;
    if (ReportFirstParseError(doc, doc->dom, nullptr) != 0) return result;
    XmlCall(input, input->transformNodeToObject(
                       sheet, _variant_t(static_cast<IDispatch*>(result.GetInterfacePtr()))));
    ReportFirstParseError(doc, nullptr, result);
    return result;
}

} // namespace

IXMLDOMDocument2Ptr BuildFormDataDocument(DOC* doc, bool keepNamespaces) {
    if (doc == nullptr || !doc->dom) return nullptr;
    try {
        const bool model = doc->HasDataModel();
        IXMLDOMDocument2Ptr data =
            model ? doc->ExtractData(keepNamespaces) : ExtractByStyleSheet(doc);
        if (!data) return nullptr;
        if (IXMLDOMElementPtr root = DocumentElement(data)) {
            const int32_t omit = doc->GetEffectiveOptions().Get(kOptionOmitDataAttributes);
            if (!model && omit != 1) PutRootAttributes(root);
            RemovePlaceholders(data);
        }
        return data;
    } catch (const _com_error& error) {
        DumpComError(error);
        return nullptr;
    }
}
