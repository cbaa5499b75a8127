// The document's faces onto its form parameters and signatures: the help text and its
// update location, the templates, the named form parameters, the settings sections, the
// lock that turns the form into plain XSL-FO, the form's XSL functions, the signatures
// with their certificates and the signing itself, the check of the fields, and the
// picture data of an image element.
#include "core/automation/document.h"

#include "core/automation/formnodes.h"
#include "core/data/modelparts.h"
#include "core/forms/formlock.h"
#include "core/data/certificates.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/elements.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/forms/xslfunctions.h"

#include <cstring>
#include <string>

namespace {

// COM treats a null string as an empty one, and so do the setters here: passing null clears a
// value just as an empty text does.
std::u16string Text(BSTR text) {
    return text != nullptr ? BstrText(text) : std::u16string();
}

// Looked up anew on each call, so no member keeps a help element that put_HelpText has removed.
// Null covers three cases: no document, no form parameters, and no help element.
IXMLDOMElementPtr HelpElement(DOC* doc) {
    return doc != nullptr && doc->formParamsNode
               ? IXMLDOMElementPtr(SelectSingle(doc->formParamsNode, u"fm:help"))
               : nullptr;
}

void SetAttribute(IXMLDOMElement* element, const WCHAR* name, const std::u16string& value) {
    XmlCall(element, element->setAttribute(_bstr_t(name), _variant_t(value.c_str())));
}

void RemoveAttribute(IXMLDOMElement* element, const WCHAR* name) {
    XmlCall(element, element->removeAttribute(_bstr_t(name)));
}

// The text parsed as an XML fragment with one root; null with the parse error's reason.
IXMLDOMElementPtr ParseFragment(const std::u16string& text, std::u16string* why) {
    // The white space setting stays as NewSeparateDom leaves it, unlike in ParseEnumeration, which
    // turns it off explicitly.
    IXMLDOMDocument2Ptr parsed = NewSeparateDom();
    if (!parsed) return nullptr;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(parsed, parsed->loadXML(_bstr_t(text.c_str()), &loaded));
    IXMLDOMElementPtr root = loaded != VARIANT_FALSE ? DocumentElement(parsed) : nullptr;
    if (root) return root;
    IXMLDOMParseErrorPtr error;
    XmlCall(parsed, parsed->get_parseError(&error));
    *why = ParseErrorText(error);
    // Gives the caller a general message when the parser supplies no text of its own.
    if (why->empty()) *why = GetUIString("ParseError");
    return nullptr;
}

// The bytes of a one-dimensional byte array (also given by reference); false for anything
// else.
bool ByteArray(const VARIANT& value, SAFEARRAY** array) {
    // Only the pointer is handed out. The array still belongs to the caller, who must keep it
    // alive while the bytes are read, and nothing here frees it.
    if (value.vt == (VT_ARRAY | VT_UI1))
        *array = value.parray;
    else if (value.vt == (VT_ARRAY | VT_UI1 | VT_BYREF) && value.pparray != nullptr)
        *array = *value.pparray;
    else
        return false;
    // A null array and one with two or more dimensions are refused, because the callers read a
    // single pair of bounds.
    return *array != nullptr && SafeArrayGetDim(*array) == 1;
}

// The form parameters stand in the form's tree while it is signed (loading keeps them
// apart), before the root's first child as a saved form holds them.
class FormParamsInTree {
public:
    // Parameters that already have a parent are left where they are, and parent_ stays null. The
    // destructor then takes out only what this object put in.
    explicit FormParamsInTree(DOC* doc) : params_(doc->formParamsNode) {
        IXMLDOMElementPtr root = DocumentElement(doc->dom);
        if (!params_ || !root || ParentNode(params_)) return;
        IXMLDOMNodePtr first, inserted;
        XmlCall(root, root->get_firstChild(&first));
        // insertBefore with an empty reference variant appends, so a root without children is
        // handled by the same call.
        XmlCall(root, root->insertBefore(
                          params_,
                          first ? _variant_t(static_cast<IUnknown*>(first.GetInterfacePtr()))
                                : _variant_t(),
                          &inserted));
        // Remembered only when the insertion worked; otherwise there is nothing to undo.
        parent_ = inserted ? IXMLDOMNodePtr(root) : nullptr;
    }
    // Runs when the scope in SignWith closes, so the parameters leave the tree on failure as well
    // as on success.
    ~FormParamsInTree() {
        IXMLDOMNodePtr removed;
        if (parent_) XmlCall(parent_, parent_->removeChild(params_, &removed));
    }
    // A copy would try to take the same node out a second time.
    FormParamsInTree(const FormParamsInTree&) = delete;
    FormParamsInTree& operator=(const FormParamsInTree&) = delete;

private:
    IXMLDOMNodePtr params_;
    IXMLDOMNodePtr parent_;
};

} // namespace

// ----- the help text

HRESULT _DocumentI::get_HelpText(BSTR* text) {
    // The answer is the XML of the help element's first child, markup included, not its plain
    // text. Without help it is an empty string.
    if (text == nullptr) return Error(E_POINTER);
    IXMLDOMNodePtr first;
    if (IXMLDOMElementPtr help = HelpElement(doc_)) XmlCall(help, help->get_firstChild(&first));
    return AnswerBstr(first ? NodeXml(first) : u"", text);
}

HRESULT _DocumentI::put_HelpText(BSTR text) {
    if (doc_ == nullptr) return Error(E_FAIL);
    if (!doc_->formParamsNode) return S_OK;
    const std::u16string xml = Text(text);
    // Parsed before anything changes: a text that does not parse leaves the old help.
    IXMLDOMElementPtr content;
    if (!xml.empty()) {
        std::u16string why;
        content = ParseFragment(xml, &why);
        if (!content) return Error(E_INVALIDARG, why.c_str());
    }
    IXMLDOMElementPtr help = HelpElement(doc_);
    if (xml.empty()) {
        // This drops the whole element, so the update location and the embed mark, which are its
        // attributes, go with the text.
        if (help) RemoveDomNode(help);
    } else {
        if (!help) {
            IXMLDOMNodePtr made, added;
            // createNode is used because it takes the namespace. The fm prefix alone would not put
            // the element where HelpElement's query finds it.
            XmlCall(doc_->dom,
                    doc_->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(u"fm:help"),
                                          _bstr_t(kFormNamespace), &made));
            if (made)
                XmlCall(doc_->formParamsNode, doc_->formParamsNode->appendChild(made, &added));
            // If creating or appending failed, help stays null and the content below is skipped.
            help = added;
        } else {
            // Only the child is exchanged. The element stays, so a new text keeps the update
            // location and the embed mark.
            IXMLDOMNodePtr old, removed;
            XmlCall(help, help->get_firstChild(&old));
            if (old) XmlCall(help, help->removeChild(old, &removed));
        }
        IXMLDOMNodePtr added;
        if (help) XmlCall(help, help->appendChild(content, &added));
    }
    // Counts as a change even when there was no help to remove. The count is also what
    // get_SignatureState compares, so an edit ends the signed state.
    doc_->BumpChangeCount(false);
    return S_OK;
}

HRESULT _DocumentI::get_HelpUrl(BSTR* url) {
    if (url == nullptr) return Error(E_POINTER);
    IXMLDOMElementPtr help = HelpElement(doc_);
    return AnswerBstr(help ? AttributeText(help, u"updateurl") : u"", url);
}

HRESULT _DocumentI::put_HelpUrl(BSTR url) {
    if (doc_ == nullptr || !doc_->formParamsNode) return S_OK;
    IXMLDOMElementPtr help = HelpElement(doc_);
    // The location is an attribute of the help element, so the help text has to be put first.
    // Without form parameters the call above has already succeeded without doing anything.
    if (!help) return E_FAIL;
    SetAttribute(help, u"updateurl", Text(url));
    doc_->BumpChangeCount(false);
    return S_OK;
}

// Only the exact text false means not embedded. A missing attribute, or a missing help element,
// reads as embedded.
HRESULT _DocumentI::get_HelpNotEmbedded(VARIANT_BOOL* notEmbedded) {
    if (notEmbedded == nullptr) return Error(E_POINTER);
    IXMLDOMElementPtr help = HelpElement(doc_);
    *notEmbedded = help && AttributeText(help, u"embed") == u"false" ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT _DocumentI::put_HelpNotEmbedded(VARIANT_BOOL notEmbedded) {
    IXMLDOMElementPtr help = HelpElement(doc_);
    if (!help) return E_FAIL;
    // Embedding is the default and is stored as no attribute at all. VARIANT_TRUE is -1, and any
    // other value, 1 included, removes the mark.
    if (notEmbedded == VARIANT_TRUE)
        SetAttribute(help, u"embed", u"false");
    else
        RemoveAttribute(help, u"embed");
    doc_->BumpChangeCount(false);
    return S_OK;
}

// ----- templates

HRESULT _DocumentI::get_TemplateUpdateUrl(LONG index, BSTR* url) {
    if (url == nullptr) return Error(E_POINTER);
    // GetTemplateXml decides which positions exist; its null becomes the invalid argument error
    // below.
    IXMLDOMElementPtr element = doc_ != nullptr ? doc_->GetTemplateXml(int(index)) : nullptr;
    if (!element) return Error(E_INVALIDARG, u"The form has no template at that position.");
    return AnswerBstr(AttributeText(element, u"updateurl"), url);
}

HRESULT _DocumentI::put_TemplateUpdateUrl(LONG index, BSTR url) {
    IXMLDOMElementPtr element = doc_ != nullptr ? doc_->GetTemplateXml(int(index)) : nullptr;
    if (!element) return Error(E_INVALIDARG, u"The form has no template at that position.");
    SetAttribute(element, u"updateurl", Text(url));
    return S_OK;
}

HRESULT _DocumentI::get_TemplateName(LONG index, BSTR* name) {
    if (name == nullptr) return S_OK;
    _bstr_t found(u"");
    // A negative position answers an empty name here, whereas get_Template reports it as an error.
    if (doc_ != nullptr && index >= 0) doc_->GetTemplateAt(int(index), &found);
    return AnswerBstr(BstrText(found), name);
}

HRESULT _DocumentI::get_Template(VARIANT key, BSTR* xml) {
    if (xml == nullptr) return S_OK;
    if (doc_ == nullptr) return AnswerBstr(u"", xml);
    // A string is taken as a name even if it consists of digits; only other types are converted to
    // a position.
    if (key.vt == VT_BSTR)
        return AnswerBstr(BstrText(doc_->FindTemplate(_bstr_t(key.bstrVal))), xml);
    _variant_t position;
    if (FAILED(VariantChangeType(&position, &key, 0, VT_I4))) return Error(DISP_E_TYPEMISMATCH);
    if (position.lVal < 0) return Error(E_INVALIDARG, u"A position is 0 or more.");
    return AnswerBstr(BstrText(doc_->GetTemplateAt(int(position.lVal))), xml);
}

HRESULT _DocumentI::get_TemplateCount(LONG* count) {
    if (count == nullptr) return S_OK;
    *count = doc_ != nullptr ? doc_->GetTemplateCount() : 0;
    return S_OK;
}

HRESULT _DocumentI::AddTemplate(BSTR name, VARIANT xml) {
    if (doc_ == nullptr) return Error(E_FAIL);
    std::u16string text;
    // The type is checked before the parameters, so an unsuitable value is reported even for a
    // form that could not store a template.
    if (!VariantAsText(xml, &text)) return Error(DISP_E_TYPEMISMATCH);
    if (!doc_->formParamsNode) return S_OK;
    if (!doc_->AddTemplate(_bstr_t(Text(name).c_str()), _bstr_t(text.c_str())))
        return Error(E_INVALIDARG, u"The template does not parse.");
    doc_->BumpChangeCount(false);
    return S_OK;
}

// ----- the named form parameters

namespace {

// The named parameters are plain attributes of the form parameters node. The getters for the id,
// the dates, the URLs and the SOAP settings all read through here.
std::u16string FormParameter(DOC* doc, const WCHAR* name) {
    return doc != nullptr && doc->formParamsNode ? AttributeText(doc->formParamsNode, name) : u"";
}

// Sets (empty: removes) the parameter and counts a change; nothing without parameters.
void PutFormParameter(DOC* doc, const std::u16string& name, const std::u16string& value) {
    // An empty name is ignored, since an attribute needs one. The setters answer S_OK in this case
    // too, so the caller is not told that nothing was stored.
    if (doc == nullptr || name.empty()) return;
    IXMLDOMElementPtr params(doc->formParamsNode);
    if (!params) return;
    if (value.empty())
        RemoveAttribute(params, name.c_str());
    else
        SetAttribute(params, name.c_str(), value);
    // Counted without comparing old and new, so writing the same value again is a change as well.
    doc->BumpChangeCount(false);
}

} // namespace

HRESULT _DocumentI::get_FormId(BSTR* id) {
    return id != nullptr ? AnswerBstr(FormParameter(doc_, u"form-id"), id) : S_OK;
}

HRESULT _DocumentI::get_CreationDate(BSTR* date) {
    return date != nullptr ? AnswerBstr(FormParameter(doc_, u"creationdate"), date) : S_OK;
}

HRESULT _DocumentI::get_UpdateUrl(BSTR* url) {
    return url != nullptr ? AnswerBstr(FormParameter(doc_, u"updateurl"), url) : S_OK;
}

HRESULT _DocumentI::put_UpdateUrl(BSTR url) {
    PutFormParameter(doc_, u"updateurl", Text(url));
    return S_OK;
}

// Reaches the same attributes as the dedicated properties: asking for updateurl gives what
// get_UpdateUrl gives.
HRESULT _DocumentI::get_FormParameter(BSTR name, BSTR* value) {
    const std::u16string wanted = Text(name);
    if (value == nullptr) return S_OK;
    return AnswerBstr(wanted.empty() ? u"" : FormParameter(doc_, wanted.c_str()), value);
}

HRESULT _DocumentI::put_FormParameter(BSTR name, BSTR value) {
    PutFormParameter(doc_, Text(name), Text(value));
    return S_OK;
}

HRESULT _DocumentI::get_SoapDataDest(BSTR* url) {
    return url != nullptr ? AnswerBstr(FormParameter(doc_, u"soapdatadest"), url) : S_OK;
}

HRESULT _DocumentI::put_SoapDataDest(BSTR url) {
    PutFormParameter(doc_, u"soapdatadest", Text(url));
    return S_OK;
}

HRESULT _DocumentI::get_SoapDataAction(BSTR* action) {
    return action != nullptr ? AnswerBstr(FormParameter(doc_, u"soapdataaction"), action) : S_OK;
}

HRESULT _DocumentI::put_SoapDataAction(BSTR action) {
    PutFormParameter(doc_, u"soapdataaction", Text(action));
    return S_OK;
}

// ----- settings sections

HRESULT _DocumentI::get_FormSetting(BSTR section, BSTR name, VARIANT* value) {
    if (value == nullptr) return S_OK;
    // The caller's variant may hold anything on entry. It stays empty when the section is missing,
    // which differs from the null given for a missing setting in a section that exists.
    VariantInit(value);
    IXMLDOMElementPtr element = ::ReadFormSettings(doc_, Text(section), false);
    if (!element) return S_OK;
    // An absent setting reads as null.
    const HRESULT hr = element->getAttribute(_bstr_t(Text(name).c_str()), value);
    // getAttribute answers S_FALSE for a missing attribute. That is not a failure, so the null
    // value reaches the caller with S_OK.
    return FAILED(hr) ? Error(hr) : S_OK;
}

// With a name, one setting is written, or removed when the value is empty. With only a section,
// the whole section is removed. With neither, nothing happens.
HRESULT _DocumentI::put_FormSetting(BSTR section, BSTR name, VARIANT value) {
    if (doc_ == nullptr) return Error(E_FAIL);
    const std::u16string sectionText = Text(section), nameText = Text(name);
    if (!nameText.empty()) {
        // The last argument asks for the section to be made when it is missing; reading and
        // removing pass false, so they do not create one.
        IXMLDOMElementPtr element = ::ReadFormSettings(doc_, sectionText, true);
        if (!element) return Error(E_FAIL, u"The settings section cannot be made.");
        if (IsEmptyVariant(value))
            RemoveAttribute(element, nameText.c_str());
        else
            XmlCall(element, element->setAttribute(_bstr_t(nameText.c_str()), value));
        doc_->BumpChangeCount(false);
    } else if (!sectionText.empty()) {
        if (IXMLDOMElementPtr element = ::ReadFormSettings(doc_, sectionText, false))
            RemoveDomNode(element);
    }
    return S_OK;
}

// ----- the lock and the form's functions

HRESULT _DocumentI::LockForm(VARIANT_BOOL lock) {
    // Only VARIANT_TRUE asks for the lock; any other value passes false. The form is laid out
    // again in both cases.
    if (doc_ == nullptr) return Error(E_FAIL);
    ::LockForm(doc_, lock == VARIANT_TRUE);
    // The stripped form is laid out afresh, so the view shows it without its fields.
    doc_->Format(nullptr, 18, 0, 0);
    return S_OK;
}

HRESULT _DocumentI::CallXslFunction(BSTR name, BSTR* result) {
    if (result == nullptr) return Error(E_POINTER);
    std::u16string value;
    // The function is evaluated with the form's root element as its context. Without a document or
    // a root the answer is an empty text, not an error.
    if (doc_ != nullptr)
        if (IXMLDOMElementPtr root = DocumentElement(doc_->dom))
            value = ::CallXslFunction(doc_, root, Text(name), u"");
    return AnswerBstr(value, result);
}

// ----- signatures and certificates

HRESULT _DocumentI::get_SignatureState(LONG* state) {
    // For example, a form signed at change count 7 answers its stored state while the count is 7,
    // and 0 once an edit has made it 8.
    if (state == nullptr) return Error(E_POINTER);
    // A form changed since it was signed (or loaded signed) no longer stands signed.
    *state = doc_ == nullptr || doc_->ChangeCount() != doc_->signedFileChangeCount
                 ? 0
                 : doc_->signatureState;
    return S_OK;
}

HRESULT _DocumentI::get_SignatureCount(LONG* count) {
    if (count == nullptr) return Error(E_POINTER);
    *count = doc_ != nullptr ? doc_->signatureCount : 0;
    return S_OK;
}

HRESULT _DocumentI::ShowCertificate(HWND owner, LONG index) {
    // The count and the list are checked separately because they can differ: a reload sets the
    // count to 0 without emptying the list itself. The sign is tested first, as a negative index
    // would become huge as size_t.
    if (doc_ == nullptr || index < 0 || index >= doc_->signatureCount ||
        size_t(index) >= doc_->certificateTexts.size())
        return STG_E_INVALIDPARAMETER;
    const std::u16string text = BstrText(doc_->certificateTexts[size_t(index)]);
    // A signature without certificate text has nothing to show, which is not treated as an error.
    if (text.empty()) return S_OK;
    PCCERT_CONTEXT certificate = CertificateFromBase64(Utf8Of(text).c_str());
    ViewCertificate(owner, GetUIString("LM_VIEW_CERT_INFO_DLG_TITLE"), certificate);
    // The certificate context is ours from the decoding on and has to outlive the viewer call.
    FreeCertificate(certificate);
    return S_OK;
}

HRESULT _DocumentI::get_CertificateProperty(LONG index, LONG kind, LONG value, VARIANT* property) {
    if (property == nullptr || doc_ == nullptr) return S_OK;
    // Every kind reads the signature at the index only when there is one.
    if (index < 0 || index >= doc_->signatureCount) return S_OK;
    const size_t at = size_t(index);
    // This kind is answered from the signature data alone, so it works for a signature that has no
    // certificate text. The other kinds are read from the certificate.
    if (kind == 6) {
        // Releases what the caller's variant held, so it must be an initialized variant.
        VariantClear(property);
        property->vt = VT_BOOL;
        // Right after SignWith the entry is a null element, so a freshly signed form answers false
        // here.
        property->boolVal = at < doc_->signatureData.size() && doc_->signatureData[at]
                                ? VARIANT_TRUE
                                : VARIANT_FALSE;
        return S_OK;
    }
    if (at >= doc_->certificateTexts.size()) return S_OK;
    const std::u16string text = BstrText(doc_->certificateTexts[at]);
    if (!text.empty()) CertificateProperty(Utf8Of(text).c_str(), kind, value, property);
    return S_OK;
}

HRESULT _DocumentI::get_SignatureText(BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    return AnswerBstr(doc_ != nullptr ? BstrText(doc_->PublisherText()) : u"", text);
}

HRESULT _DocumentI::put_SignatureText(BSTR text) {
    if (doc_ == nullptr) return Error(E_FAIL);
    doc_->SetPublisherText(_bstr_t(Text(text).c_str()));
    // The text is part of what counts as a change, so setting it after signing ends the signed
    // state.
    doc_->BumpChangeCount(false);
    return S_OK;
}

HRESULT _DocumentI::Sign(BSTR certificate) {
    std::u16string subject = Text(certificate);
    // Without a subject the one kept in option 13 is used. If that is not a string, SignWith
    // receives the empty subject and passes it on to the certificate search.
    if (subject.empty()) {
        _variant_t option;
        get_Option(13, &option);
        if (option.vt == VT_BSTR && option.bstrVal != nullptr) subject = BstrText(option.bstrVal);
    }
    return SignWith(subject);
}

// Picks and checks the certificate, builds the signed envelope from the current tree, writes it
// over the form's file, and only then updates the document's signature fields. Each step can leave
// early, and the fields then keep their old values.
HRESULT _DocumentI::SignWith(const std::u16string& subject) {
    if (doc_ == nullptr) return Error(E_FAIL);
    PCCERT_CONTEXT found =
        FindCertificateBySubjectText(doc_->window, nullptr, _bstr_t(subject.c_str()));
    // Finding no certificate counts as a cancelled signing: E_ABORT goes back without an error
    // text.
    if (found == nullptr) return E_ABORT;
    if (!CheckSigningCertificate(doc_->window, found)) {
        FreeCertificate(found);
        return E_ABORT;
    }
    // The name and the Base64 text are taken now because the context is freed two lines below,
    // while both are needed until the end.
    const std::u16string signer(static_cast<const WCHAR*>(CertificateSubjectName(found)));
    const std::u16string certificateText = BstrText(CertificateToBase64(found));
    FreeCertificate(found);

    // Signed with this certificate and unchanged since: nothing to sign again.
    if (doc_->signatureCount > 0 && !doc_->certificateTexts.empty() &&
        BstrText(doc_->certificateTexts[0]) == certificateText && doc_->signatureState == 3 &&
        doc_->ChangeCount() == doc_->signedFileChangeCount)
        return S_OK;

    const std::string path = PathText(doc_->filePath);
    if (path.empty()) return Error(STG_E_FILENOTFOUND, u"The form has no file to sign into.");
    // Text still held by the editor must be in the tree before the envelope is built; otherwise
    // the signature would cover the older content.
    doc_->SyncTextToDom();
    HRESULT built = S_OK;
    IXMLDOMDocument2Ptr envelope;
    {
        // Lives only while the envelope is built. The parameters are out of the tree again before
        // the result is checked and the file is written.
        FormParamsInTree params(doc_);
        envelope = BuildSignatureEnvelope(doc_->dom, doc_->filePath, signer, &built, nullptr,
                                          FormRootSpace(doc_));
    }
    if (FAILED(built) || !envelope || !DocumentElement(envelope))
        return Error(FAILED(built) ? built : E_FAIL, u"The form could not be signed.");
    // Written through a temporary file renamed over the form: a failure leaves it whole.
    const HRESULT written = SaveDomToFile(doc_, envelope, path);
    if (FAILED(written)) return Error(written, u"The signed form could not be written.");

    // Reached only once the file is written, so a failed write leaves the previous signature state
    // in place.
    doc_->savedPath = doc_->filePath;
    // The lists are replaced, not extended: a form that had three signatures reports one after
    // this. The count and the three lists must keep the same length, as they are read by the same
    // index.
    doc_->signatureCount = 1;
    doc_->certificateTexts.assign(1, _bstr_t(certificateText.c_str()));
    doc_->signatureData.assign(1, IXMLDOMElementPtr());
    doc_->signatureStates.assign(1, 4);
    doc_->signedFile = _bstr_t(static_cast<BSTR>(_bstr_t(doc_->filePath)));
    // Ties the signature to the present content. While the counts are equal, signing again with
    // the same certificate returns early above without rewriting the file.
    doc_->signedFileChangeCount = doc_->ChangeCount();
    doc_->signatureState = 3;
    doc_->MarkSaved(false);
    return S_OK;
}

// ----- the fields and pictures

HRESULT _DocumentI::ValidateFormFields(BSTR* message) {
    // The check runs even when the caller wants no message; only handing the text back depends on
    // the pointer.
    const std::u16string found = doc_ != nullptr ? doc_->ValidateFormFields(true) : u"";
    return message != nullptr ? AnswerBstr(found, message) : S_OK;
}

HRESULT _DocumentI::SetImageData(IDispatch* node, VARIANT bytes) {
    // A string is accepted and ignored: the picture stays as it is and the call succeeds.
    if (bytes.vt == VT_BSTR) return S_OK;
    SAFEARRAY* array = nullptr;
    if (!ByteArray(bytes, &array))
        return Error(DISP_E_TYPEMISMATCH, u"The picture data must be an array of bytes.");
    if (doc_ == nullptr || doc_->TestFlags(kDocLayoutDetached)) return S_OK;
    // Asks the object for its DOM node interface, so both a null and an object that is no node end
    // in the error below.
    IXMLDOMNodePtr element(node);
    if (!element) return Error(E_INVALIDARG, u"The picture belongs to no element.");
    // These starting values describe an empty array, so a bound that cannot be read gives size 0.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    // Both bounds are inclusive and the lower one need not be 0: bounds 1 and 4 give 4 bytes, and
    // 0 and -1 give none.
    const size_t size = upper >= lower ? size_t(upper - lower + 1) : 0;
    // At least one byte is requested, because a movable block of size 0 would be a discarded one
    // without memory.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size != 0 ? size : 1);
    if (block == nullptr) return Error(E_OUTOFMEMORY);
    void* data = nullptr;
    // Locks the array while its bytes are copied; the matching unaccess call below releases it.
    if (size != 0 && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        // A movable block is a handle, not an address, so it has to be locked to be written.
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
        SafeArrayUnaccessData(array);
    }
    // The block is passed on with the element and is not freed here.
    doc_->SetImageData(block, element);
    return S_OK;
}
