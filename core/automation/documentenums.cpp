// The document's enumeration slots: names, texts and the count of the enumerations of the
// form parameters, adding, replacing and removing one (one undo step each), and the
// enumeration objects. Names are compared in code.
#include "core/automation/document.h"

#include "core/automation/enumeration.h"
#include "core/automation/formedits.h"
#include "core/automation/formnodes.h"
#include "core/automation/formobject.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/forms/templateparams.h"

namespace {

// The enumeration text parsed on its own (white space between elements dropped, as the
// form keeps enumerations); null with the parse error's reason when it does not parse.
IXMLDOMElementPtr ParseEnumeration(const std::u16string& xml, std::u16string* why) {
    // The text is loaded into a document of its own, so a failed parse touches no node of the
    // form. If that document cannot be made, the result is null and why stays as the caller passed
    // it.
    IXMLDOMDocument2Ptr parsed = NewSeparateDom();
    if (!parsed) return nullptr;
    // Must come before loadXML: the setting acts while the text is being parsed and would not
    // strip white space from a tree already built.
    XmlCall(parsed, parsed->put_preserveWhiteSpace(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(parsed, parsed->loadXML(_bstr_t(xml.c_str()), &loaded));
    // The flag decides, not the call's result: loadXML reports malformed text through the flag and
    // the parse error object.
    IXMLDOMElementPtr root = loaded != VARIANT_FALSE ? DocumentElement(parsed) : nullptr;
    if (root) return root;
    IXMLDOMParseErrorPtr error;
    BSTR reason = nullptr;
    if (XmlCall(parsed, parsed->get_parseError(&error)) && error) error->get_reason(&reason);
    *why = u"The enumeration does not parse: " + BstrText(reason);
    // The reason has been copied into why by now. SysFreeString accepts null, so a missing reason
    // needs no test.
    SysFreeString(reason);
    return nullptr;
}

} // namespace

HRESULT _DocumentI::get_EnumName(LONG index, BSTR* name) {
    if (name == nullptr) return S_OK;
    _bstr_t found(u"");
    if (doc_ != nullptr) doc_->GetEnumAt(index, &found);
    return AnswerBstr(BstrText(found), name);
}

// A string key is a name and any other key is converted to a position. The text "2" looks for the
// enumeration named 2, while the number 2 reads position 2. An empty variant converts to 0 and so
// reads the first position.
HRESULT _DocumentI::get_Enum(VARIANT key, BSTR* xml) {
    if (xml == nullptr) return S_OK;
    if (doc_ == nullptr) return AnswerBstr(u"", xml);
    if (key.vt == VT_BSTR) return AnswerBstr(BstrText(doc_->FindEnum(_bstr_t(key.bstrVal))), xml);
    VARIANT position;
    // VariantChangeType clears its destination before writing, so position must be a valid variant
    // first. It ends up holding a plain integer, so nothing has to be released.
    VariantInit(&position);
    if (FAILED(VariantChangeType(&position, &key, 0, VT_I4))) return Error(DISP_E_TYPEMISMATCH);
    if (position.lVal < 0) return Error(E_INVALIDARG, u"A position is 0 or more.");
    return AnswerBstr(BstrText(doc_->GetEnumAt(position.lVal)), xml);
}

HRESULT _DocumentI::get_EnumCount(LONG* count) {
    if (count == nullptr) return S_OK;
    *count = doc_ != nullptr ? doc_->GetEnumCount() : 0;
    return S_OK;
}

// The name and the text together choose the action: an empty text removes the named enumeration, a
// known name gets new content, and an unknown name is added.
HRESULT _DocumentI::AddEnum(BSTR name, VARIANT xml) {
    if (doc_ == nullptr) return Error(E_FAIL);
    std::u16string text;
    if (!VariantAsText(xml, &text)) return Error(DISP_E_TYPEMISMATCH);
    if (!DocumentAcceptsEdits(doc_)) return Error(E_ACCESSDENIED, RefusedEditText());
    IXMLDOMNode* params = doc_->formParamsNode;
    // A form without parameters has nowhere to keep an enumeration; the call then succeeds and
    // changes nothing.
    if (params == nullptr) return S_OK;
    IXMLDOMElementPtr element = FindParamItem(params, u"enum", BstrText(name));
    if (text.empty()) {
        // Removing a name that is not there also succeeds, and no undo step is recorded for it.
        if (element) RecordRemoveChild(doc_, element);
        return S_OK;
    }
    // Parsed before anything changes: a text that does not parse leaves the old whole.
    std::u16string why;
    IXMLDOMElementPtr content = ParseEnumeration(text, &why);
    if (!content) return Error(E_INVALIDARG, why.c_str());
    if (element) {
        // The parsed root is written out again instead of passing on the caller's string, so a
        // declaration or comment outside the root is not handed over.
        RecordReplaceChildrenXml(doc_, element, u"<content>" + NodeXml(content) + u"</content>");
        return S_OK;
    }
    // The new element gets its name and content while it is still outside the form. A failure here
    // leaves the form as it was, and the single recorded append covers the finished enumeration.
    IXMLDOMElementPtr made = NewFormElement(doc_, u"enum");
    IXMLDOMNodePtr appended;
    if (!made || !XmlCall(made, made->setAttribute(_bstr_t(u"name"), _variant_t(name))) ||
        !XmlCall(made, made->appendChild(content, &appended)))
        return Error(E_OUTOFMEMORY);
    RecordAppendChild(doc_, params, made);
    return S_OK;
}

HRESULT _DocumentI::GetEnumeration(BSTR name, XMLVrnEnumeration** enumeration) {
    if (enumeration == nullptr) return Error(E_POINTER);
    *enumeration = nullptr;
    if (doc_ == nullptr) return Error(E_FAIL);
    EnumerationI* object = EnumerationI::Open(this, BstrText(name));
    if (object == nullptr) return Error(E_OUTOFMEMORY);
    // The reference is taken before Exists is asked: it goes to the caller when the enumeration is
    // there and is given back by Release when it is not. A missing name thus answers S_OK with a
    // null object, not an error.
    object->AddRef();
    if (!object->Exists()) {
        object->Release();
        return S_OK;
    }
    *enumeration = object;
    return S_OK;
}

// Unlike GetEnumeration, this needs a document that accepts edits and hands out the object without
// asking whether it exists. A flag of 0x10000 counts as false and 0x10001 as true.
HRESULT _DocumentI::GetEnumerationOf(BSTR name, LONG flag, IDispatch** enumeration) {
    if (enumeration == nullptr) return Error(E_POINTER);
    *enumeration = nullptr;
    if (doc_ == nullptr) return Error(E_FAIL);
    if (!DocumentAcceptsEdits(doc_)) return Error(E_ACCESSDENIED, RefusedEditText());
    // Only the low 16 bits of the kind carry the flag.
    EnumerationI* object = EnumerationI::Create(this, BstrText(name), (flag & 0xFFFF) != 0);
    if (object == nullptr) return Error(E_OUTOFMEMORY);
    object->AddRef();
    *enumeration = object;
    return S_OK;
}

HRESULT _DocumentI::DeleteEnumeration(BSTR name) {
    if (doc_ == nullptr) return Error(E_FAIL);
    if (!DocumentAcceptsEdits(doc_)) return Error(E_ACCESSDENIED, RefusedEditText());
    EnumerationI* object = EnumerationI::OpenUnrefreshed(this, BstrText(name));
    if (object == nullptr) return Error(E_OUTOFMEMORY);
    // Our own reference keeps the object alive through DeleteEnum. The call answers S_OK whatever
    // DeleteEnum did.
    object->AddRef();
    object->DeleteEnum(doc_);
    object->Release();
    return S_OK;
}
