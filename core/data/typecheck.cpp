#include "core/data/typecheck.h"

#include "core/data/datamodel.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"

#include <cstring>

namespace {

constexpr WCHAR kInternalNamespace[] = u"internal";

// The string set's text under the key; the fallback when the set has none.
std::u16string UITextOr(const std::string& key, const std::u16string& fallback) {
    const WCHAR* text = GetUIString(key.c_str());
    return text != nullptr && *text != 0 ? std::u16string(text) : fallback;
}

// A first line of the form "Error parsing '<value>' as <type> datatype.": the value's
// lexical form is wrong for the type.
bool IsParseFailure(const std::string& line) {
    static constexpr char kStart[] = "Error parsing '";
    if (line.rfind(kStart, 0) != 0) return false;
    const size_t rest = std::strlen(kStart);
    return line.find_first_not_of(" \t\r\n\f\v", rest) != std::string::npos;
}

} // namespace

std::u16string TypeCheckSchemaText() {
    return std::u16string(u"<xs:schema xmlns:xs='") + kXsdNamespace +
           u"' targetNamespace='internal' xmlns='internal'><xs:import/>"
           u"<xs:element name='pole' type='xsd:string'></xs:element></xs:schema>";
}

std::u16string TranslateValidationError(LONG code, const std::u16string& reason) {
    if (code == 0) return {};
    if (code != kValueTypeErrorCode) return reason;
    const std::string text = Utf8Of(reason);
    if (size_t cut = text.find(" constraint failed"); cut != std::string::npos) {
        const std::string facet = text.substr(0, cut);
        return UITextOr(facet, Utf16Of(facet));
    }
    if (size_t cut = text.find("\r\n"); cut != std::string::npos) {
        const std::string line = text.substr(0, cut);
        return UITextOr(IsParseFailure(line) ? "pattern" : line, Utf16Of(line));
    }
    return {};
}

namespace {

// The type-check schema the cache holds is already the one in the document: adding it
// again would only compile the model's whole schema set once more.
bool CachedSchemaIsCurrent(IXMLDOMSchemaCollection* cache, IXMLDOMNode* schemaRoot) {
    IXMLDOMNodePtr cached;
    if (!XmlCall(cache, cache->get(_bstr_t(kInternalNamespace), &cached)) || !cached) return false;
    return NodeXml(cached) == NodeXml(schemaRoot);
}

} // namespace

void DOC::BuildTypeCheckSchema() {
    FMMODEL* model = dataModel;
    if (model == nullptr || !model->typeCheckSchemaDom) return;
    LoadSeparateDom(model->typeCheckSchemaDom, TypeCheckSchemaText().c_str());
    IXMLDOMElementPtr schema = DocumentElement(model->typeCheckSchemaDom);
    IXMLDOMElementPtr data = model->InstanceRoot();
    if (!schema) return;
    const std::u16string uri = data ? NodeNamespaceUri(data) : std::u16string();
    const std::u16string prefix = data ? NodePrefix(data) : std::u16string();
    // Types of the data's own schemas are named with the data's prefix.
    if (!uri.empty() && !prefix.empty())
        XmlCall(schema, schema->setAttribute(_bstr_t((u"xmlns:" + prefix).c_str()),
                                             _variant_t(uri.c_str())));
    // Data in no namespace has its types in a schema without a target namespace, named
    // without a prefix: such a name must mean no namespace rather than the internal one,
    // and the import (without a namespace) brings that schema in.
    if (uri.empty()) XmlCall(schema, schema->removeAttribute(_bstr_t(u"xmlns")));
    IXMLDOMNodePtr first;
    XmlCall(schema, schema->get_firstChild(&first));
    IXMLDOMElementPtr import(first);
    if (import && !uri.empty())
        XmlCall(import, import->setAttribute(_bstr_t(u"namespace"), _variant_t(uri.c_str())));
}

std::u16string DOC::CheckValueType(const std::u16string& value, const std::u16string& type) {
    if (type.empty()) return {};
    FMMODEL* model = dataModel;
    if (model == nullptr || !model->typeCheckSchemaDom || !model->schemaCache) return {};
    IXMLDOMDocument2Ptr test = NewDomFromTextChecked(u"<pole xmlns='internal'/>");
    IXMLDOMElementPtr pole = test ? DocumentElement(test) : nullptr;
    IXMLDOMElementPtr schema = DocumentElement(model->typeCheckSchemaDom);
    IXMLDOMNodePtr typeAttribute = schema ? SelectSingle(schema, u"//@type") : nullptr;
    if (!pole || !typeAttribute) return {};
    XmlCall(typeAttribute, typeAttribute->put_text(_bstr_t(type.c_str())));
    if (!CachedSchemaIsCurrent(model->schemaCache, schema) &&
        !XmlCall(model->schemaCache,
                 model->schemaCache->add(_bstr_t(kInternalNamespace),
                                         _variant_t(static_cast<IUnknown*>(
                                             model->typeCheckSchemaDom.GetInterfacePtr()))))) {
        // A type the schemas do not define: no earlier type may stand in for it.
        const std::u16string reason = LastComErrorText();
        XmlCall(model->schemaCache, model->schemaCache->remove(_bstr_t(kInternalNamespace)));
        return reason.empty() ? type : reason;
    }
    XmlCall(pole, pole->put_text(_bstr_t(value.c_str())));
    XmlCall(test, test->putref_schemas(
                      _variant_t(static_cast<IUnknown*>(model->schemaCache.GetInterfacePtr()))));
    IXMLDOMParseErrorPtr error;
    XmlCall(test, test->validate(&error));
    LONG code = 0;
    _bstr_t reason;
    if (error) {
        XmlCall(error, error->get_errorCode(&code));
        XmlCall(error, error->get_reason(reason.GetAddress()));
    }
    return TranslateValidationError(code, BstrText(reason));
}
