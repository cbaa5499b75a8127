// The submit object.
#include "core/automation/formsubmit.h"

#include "core/automation/formundo.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"

#include <new>

namespace {

// Exposes the attributes of a submit element as COM properties, plus a pair of calls that take the
// attribute name from the caller. Reads first check that the document is still alive and then look
// at the element itself. Writes also need an editable document and an element still in the form,
// and end in RecordAttributeChange under this one key, so they share one undo description. Once
// the document is gone the element is null and calls answer disconnected.
const char kChangeModelKey[] = "ChangeModelUs";

} // namespace

FormSubmitI* FormSubmitI::Create(_DocumentI* document, IXMLDOMElement* element) {
    return new (document) FormSubmitI(document, element);
}

HRESULT FormSubmitI::GetYesNo(const WCHAR* attribute, VARIANT_BOOL* out) const {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (out == nullptr) return S_OK;
    // The comparison is exact: "False" or "0" reads as yes, and so does a missing element.
    const bool no = element_ && AttributeText(element_, attribute) == u"false";
    *out = no ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT FormSubmitI::PutYesNo(const WCHAR* attribute, VARIANT_BOOL on) {
    // VARIANT_TRUE is -1, so a caller passing 1 writes "false".
    return WriteAttribute(element_, attribute, on == VARIANT_TRUE ? u"true" : u"false",
                          kChangeModelKey);
}

// The text and yes/no properties, each over its attribute.
#define SUBMIT_TEXT_PROPERTY(Name, attribute)                                                      \
    HRESULT FormSubmitI::get_##Name(BSTR* out) {                                                   \
        return AnswerAttribute(element_, attribute, out);                                          \
    }                                                                                              \
    HRESULT FormSubmitI::put_##Name(BSTR value) {                                                  \
        return WriteAttribute(element_, attribute, TextOf(value), kChangeModelKey);                \
    }
#define SUBMIT_YES_NO_PROPERTY(Name, attribute)                                                    \
    HRESULT FormSubmitI::get_##Name(VARIANT_BOOL* out) {                                           \
        return GetYesNo(attribute, out);                                                           \
    }                                                                                              \
    HRESULT FormSubmitI::put_##Name(VARIANT_BOOL on) {                                             \
        return PutYesNo(attribute, on);                                                            \
    }

// A null BSTR put through a text property becomes empty text, which sets the attribute to ""
// rather than removing it.
SUBMIT_TEXT_PROPERTY(Id, u"id")
SUBMIT_TEXT_PROPERTY(BindElement, u"bindelement")
SUBMIT_TEXT_PROPERTY(Action, u"action")
SUBMIT_TEXT_PROPERTY(Method, u"method")
SUBMIT_TEXT_PROPERTY(Replace, u"replace")
SUBMIT_TEXT_PROPERTY(ReplaceBind, u"replacebind")
SUBMIT_YES_NO_PROPERTY(OmitXmlDeclaration, u"omit-xml-declaration")
SUBMIT_YES_NO_PROPERTY(Validate, u"validate")
SUBMIT_YES_NO_PROPERTY(Relevant, u"relevant")
SUBMIT_YES_NO_PROPERTY(CutNamespaces, u"cutnamespaces")

#undef SUBMIT_TEXT_PROPERTY
#undef SUBMIT_YES_NO_PROPERTY

HRESULT FormSubmitI::GetAttribute(BSTR name, VARIANT* value) {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (value == nullptr) return S_OK;
    // Initialised without clearing, so the caller's variant is taken as holding nothing to free.
    // VT_NULL is then the answer when there is no element or name to ask for.
    VariantInit(value);
    value->vt = VT_NULL;
    if (!element_ || name == nullptr) return S_OK;
    XmlCall(element_, element_->getAttribute(name, value));
    return S_OK;
}

HRESULT FormSubmitI::SetAttribute(BSTR name, VARIANT value) {
    DOC* doc = nullptr;
    if (HRESULT hr = ReachForEdit(doc, element_); hr != S_OK) return hr;
    const std::u16string attribute = TextOf(name);
    if (attribute.empty()) return S_OK;
    // The value as the XML layer writes it: its text form.
    _variant_t text;
    // Converting into a separate variant leaves the caller's value alone: the number 5 becomes
    // "5", while VT_NULL has no text form and is refused as a type mismatch.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR)
        return Error(DISP_E_TYPEMISMATCH);
    // Writing the value already there records no change, and the caller still gets S_OK.
    RecordAttributeChange(doc, element_, attribute, TextOf(text.bstrVal), kChangeModelKey);
    return S_OK;
}
