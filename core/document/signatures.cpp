// The signature envelope: a signed form is an enveloping XML-DSig signature whose Object
// holds the form's root element; signing again wraps the whole previous envelope. The
// cryptographic work is Sealwright's (core/data/signlib.h); here the envelope is built,
// certificates are chosen and checked, the envelope is written, and a signed file is read
// back into its form, its certificates and the state of each signature.
#include "core/data/certificates.h"
#include "core/data/signlib.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/saving.h"
#include "core/document/savingparts.h"
#include "core/document/separatedom.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/layout/imagecache.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The envelope before signing, its Object holding the form's root element (its XML).
std::u16string EnvelopeText(DWORD n, const std::u16string& content) {
    // The Id starts with an underscore because an XML Id may not start with a digit. The Reference
    // URI and the Object's Id are made from the same text, so n = 500 gives '#_500' and '_500'; if
    // the two differed, the reference would point at nothing. The content is inserted without
    // escaping, so it has to be one well-formed element without an XML declaration of its own.
    const std::string digits = std::to_string(n);
    const std::u16string id = u"_" + std::u16string(digits.begin(), digits.end());
    return std::u16string(u"<?xml version='1.0' encoding='UTF-8'?>"
                          u"<dsig:Signature xmlns:dsig='") +
           kDsigNamespace +
           u"'><dsig:SignedInfo>"
           u"<dsig:CanonicalizationMethod Algorithm='http://www.w3.org/2001/10/xml-exc-c14n#'/>"
           u"<dsig:SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#rsa-sha1'/>"
           u"<dsig:Reference URI='#" +
           id +
           u"'><dsig:Transforms><dsig:Transform "
           u"Algorithm='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'/></dsig:Transforms>"
           u"<dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
           u"<dsig:DigestValue></dsig:DigestValue></dsig:Reference></dsig:SignedInfo>"
           u"<dsig:SignatureValue></dsig:SignatureValue>"
           u"<dsig:KeyInfo><dsig:X509Data><dsig:X509Certificate></dsig:X509Certificate>"
           u"</dsig:X509Data></dsig:KeyInfo>"
           u"<dsig:Object Id='" +
           id + u"' MimeType='text/xml'>" + content + u"</dsig:Object></dsig:Signature>";
}

// The prefix binding in the form MSXML's SelectionNamespaces property takes; without it an XPath
// query using dsig: fails.
std::u16string DsigDeclaration() {
    return std::u16string(u"xmlns:dsig='") + kDsigNamespace + u"'";
}

// The first number from n on whose Id ("_" n) the form does not use yet: a form signed
// twice within one tick would otherwise carry one Id twice, and no signature of a document
// with a doubled Id verifies.
DWORD UnusedIdNumber(IXMLDOMDocument2* form, DWORD n) {
    // Id attributes are collected at any depth, so those of envelopes already nested in the form
    // count too. With _500 and _501 taken, n = 500 gives 502.
    std::vector<std::u16string> ids;
    for (const IXMLDOMNodePtr& id : SelectAll(form, u"//@Id")) ids.push_back(NodeText(id));
    for (;; ++n) {
        const std::string text = "_" + std::to_string(n);
        if (std::find(ids.begin(), ids.end(), std::u16string(text.begin(), text.end())) ==
            ids.end())
            return n;
    }
}

std::u16string Utf16(const std::string& text) {
    // MultiByteToWideChar fails on a length of zero, so empty text is answered first. The first
    // call below measures and the second converts; as the length is passed explicitly, no
    // terminator is counted or written.
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(std::max(n, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// Tells XML text from a file path by the first character that is neither white space nor a byte
// order mark: '<' means XML. A null, empty or blank string counts as no XML text.
bool IsXmlTextSource(BSTR text) {
    for (UINT i = 0, n = SysStringLen(text); i < n; ++i) {
        const WCHAR c = text[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF) continue;
        return c == u'<';
    }
    return false;
}

// The certificates of a chosen list, freed with the list.
struct CertificateList {
    // The list owns these contexts and its destructor frees them, so it must not be copied: two
    // lists would free the same contexts.
    std::vector<PCCERT_CONTEXT> items;
    ~CertificateList() {
        for (PCCERT_CONTEXT c : items) FreeCertificate(c);
    }
    // Takes over an array as ChooseCertificates returns it, ended by a null entry. The array
    // itself is deleted here while the contexts live on in the list; a null array adds nothing.
    void Take(PCCERT_CONTEXT* array) {
        for (PCCERT_CONTEXT* at = array; at && *at; ++at) items.push_back(*at);
        delete[] array;
    }
};

} // namespace

// Builds the envelope around the form (the given DOM, else the document the source names)
// and signs it; signedText receives the library's signed text.
IXMLDOMDocument2Ptr BuildSignatureEnvelope(IXMLDOMDocument2* formDom, const VARIANT& source,
                                           const std::u16string& signer, HRESULT* result,
                                           std::string* signedText,
                                           const std::u16string* rootSpace) {
    *result = S_OK;
    // Cleared before the first return, so that an early failure never leaves text of an earlier
    // call behind; SignOnSave takes empty text as a failure.
    if (signedText) signedText->clear();
    // An empty source is refused even when a DOM is given, and the caller's own DOM comes back
    // instead of an envelope.
    if (source.vt == VT_EMPTY) {
        *result = STG_E_FILENOTFOUND;
        return formDom;
    }
    IXMLDOMDocument2Ptr envelope = NewSeparateDom();
    IXMLDOMDocument2Ptr form = NewSeparateDom();
    if (!envelope || !form) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (formDom) {
        // The live form is copied through its XML text, so the image collecting and attribute
        // stripping below change the copy and not the document being edited.
        BSTR xml = nullptr;
        XmlCall(formDom, formDom->get_xml(&xml));
        XmlCall(form, form->loadXML(xml, &ok));
        SysFreeString(xml);
    } else {
        XmlCall(form, form->load(source, &ok));
        if (ok == VARIANT_FALSE) {
            IXMLDOMParseErrorPtr error;
            XmlCall(form, form->get_parseError(&error));
            ReportParseError(error);
        }
    }
    IXMLDOMElementPtr formRoot = DocumentElement(form);
    if (!formRoot) {
        *result = STG_E_FILENOTFOUND;
        return envelope;
    }
    XmlCall(form, form->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    // These changes are made for a live form alone. A file that is already signed has to go into
    // the new envelope as it stands, since a change to the signed content would break the digest
    // of the signature inside it.
    if (formDom) CollectInlineImages(form);
    const std::u16string fo = std::u16string(u"xmlns:fo='") + kFoNamespace + u"' " + DsigDeclaration();
    XmlCall(form, form->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(fo.c_str())));
    if (formDom) {
        StripEditorAttributes(form);
        PutBackRootSpace(form, rootSpace);
    }

    const DWORD n = UnusedIdNumber(form, GetTickCount());
    const std::u16string text = EnvelopeText(n, NodeXml(formRoot));
    // The unsigned envelope is parsed before signing, so content that does not fit into it ends
    // here with E_FAIL. It is also what the caller gets back when signing fails.
    if (!LoadSeparateDom(envelope, text.c_str())) {
        *result = E_FAIL;
        return envelope;
    }
    XmlCall(envelope, envelope->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    std::string signedBytes;
    *result = SignLibSign(text, signer, &signedBytes);
    if (SUCCEEDED(*result)) {
        if (!LoadSeparateDom(envelope, Utf16(signedBytes).c_str())) {
            IXMLDOMParseErrorPtr error;
            XmlCall(envelope, envelope->get_parseError(&error));
            ReportParseError(error);
        }
        // The library's bytes are handed out as they came, not written anew from the DOM, so the
        // caller can store exactly what was signed. They are moved, so this has to follow the
        // reload above.
        if (signedText) *signedText = std::move(signedBytes);
    }
    return envelope;
}

// Returns a new array ended by a null entry, or null when the dialog is cancelled or nothing is
// chosen. The caller owns both the array and its contexts. alreadySigned is written only when an
// array is returned.
PCCERT_CONTEXT* DOC::ChooseCertificates(bool* alreadySigned, bool flag) {
    // True when the document has signatures and has not changed since the signed file was read or
    // written. A new signature can then wrap that file; after a change the earlier signatures no
    // longer fit the form.
    const bool already = signatureCount > 0 && ChangeCount() == signedFileChangeCount;
    SIGNDIALOGPARAMS params;
    params.certificateTexts = already ? &certificateTexts : nullptr;
    params.alreadySigned = already ? 1 : 0;
    params.flag = flag ? 1 : 0;
    int chosen = SavingServices().certificateDialog(
        this, already ? kAddSignatureDialog : kCertificateListDialog, &params);
    int count = 0;
    while (count < SIGNDIALOGPARAMS::kSlots && params.chosen[count]) ++count;
    // A cancelled dialog may still have filled slots, so the whole slot array is released here.
    if (chosen <= 0 || count == 0) {
        for (PCCERT_CONTEXT c : params.chosen) FreeCertificate(c);
        return nullptr;
    }
    auto* array = new PCCERT_CONTEXT[count + 1];
    for (int i = 0; i < count; ++i) array[i] = params.chosen[i];
    array[count] = nullptr;
    // Contexts behind the first gap are not handed out and are freed here. With slots A, B, null,
    // D the count is 2, the caller gets A and B, and the loop starts at 3 and frees D.
    for (int i = count + 1; i < SIGNDIALOGPARAMS::kSlots; ++i) FreeCertificate(params.chosen[i]);
    if (alreadySigned) *alreadySigned = already;
    return array;
}

// Signs once for each certificate and writes the file after each round, because the next round
// reads that file back and wraps it. The first round wraps the live form, or the existing signed
// file when the form is unchanged. The signature lists are brought up to date even if a later
// round fails, since the file then holds the earlier rounds' signatures.
HRESULT DOC::SignOnSave(bool flag) {
    CertificateList list;
    bool already = false;
    _variant_t subject;
    if (Owner()) Owner()->get_Option(13, &subject);
    // A subject text in this option replaces the dialog. If no certificate matches it, the list
    // stays empty and the save ends with E_ABORT, just as after a cancelled dialog.
    if (subject.vt == VT_BSTR && SysStringLen(subject.bstrVal) > 0) {
        if (PCCERT_CONTEXT found =
                FindCertificateBySubjectText(window, nullptr, _bstr_t(subject.bstrVal)))
            list.items.push_back(found);
        already = signatureCount > 0 && ChangeCount() == signedFileChangeCount;
    } else {
        list.Take(ChooseCertificates(&already, flag));
    }
    if (list.items.empty()) return E_ABORT;
    // The typed text has to reach the DOM before the first round, which signs the DOM's XML.
    SyncTextToDom();
    // Every certificate is checked before anything is written; a refused one fails the
    // save and the document stays unsaved.
    for (PCCERT_CONTEXT certificate : list.items)
        if (!CheckSigningCertificate(window, certificate)) return E_FAIL;

    const std::string path = PathText(filePath);
    if (path.empty()) return STG_E_FILENOTFOUND;
    HRESULT result = S_OK;
    LONG signedNow = 0;
    for (PCCERT_CONTEXT certificate : list.items) {
        const std::u16string signer(static_cast<const WCHAR*>(CertificateSubjectName(certificate)));
        HRESULT code = S_OK;
        std::string signedText;
        if (!already) {
            BuildSignatureEnvelope(dom, filePath, signer, &code, &signedText, FormRootSpace(this));
        } else {
            // Without a saved path the form's source is wrapped. From the second round on,
            // savedPath is the file the round before has written.
            if (PathText(savedPath).empty()) savedPath = source;
            BuildSignatureEnvelope(nullptr, savedPath, signer, &code, &signedText);
        }
        // A success code other than S_OK counts as a failure too, and so does empty text, which
        // would otherwise overwrite the file with nothing.
        if (code != S_OK || signedText.empty()) {
            result = code != S_OK ? code : E_FAIL;
            ReportSaveFailure(this, path, GetUIString("SignFailed"));
            break;
        }
        result = WriteBytesToFile(this, path, signedText);
        if (FAILED(result)) break;
        savedPath = filePath;
        // The live form was wrapped afresh, so earlier signatures are not in the new file. A
        // changed form that had two signatures and is signed once ends with one; an unchanged one
        // ends with three.
        if (!already) signatureCount = 0;
        already = true;
        ++signedNow;
    }
    if (signedNow > 0) {
        // What the file holds now: the earlier signatures inside the new ones.
        signatureCount += signedNow;
        // New entries go to the front because a new signature encloses the older ones and
        // ReadSignatures lists the outermost first. The resizing below then cuts off entries of
        // signatures the file no longer holds.
        certificateTexts.insert(certificateTexts.begin(), size_t(signedNow), _bstr_t(u""));
        signatureData.insert(signatureData.begin(), size_t(signedNow), IXMLDOMElementPtr());
        signatureStates.insert(signatureStates.begin(), size_t(signedNow), 4);
        certificateTexts.resize(size_t(signatureCount));
        signatureData.resize(size_t(signatureCount));
        signatureStates.resize(size_t(signatureCount));
        signedFile = _bstr_t(static_cast<BSTR>(_bstr_t(filePath)));
        // Later saves compare against this count to tell whether the form still matches the signed
        // file.
        signedFileChangeCount = ChangeCount();
    }
    if (result == S_OK) {
        MarkSaved(false);
        signatureState = 3;
        if (IsStatusBit2() && FireEvent(8, _variant_t())) SaveStyleSheet();
    }
    return result;
}

// Returns the loaded document itself when it has no signature, a new document holding just the
// form when it has, and null when the innermost envelope holds no form. In the first case the
// signature members keep their values.
IXMLDOMDocument2Ptr DOC::ReadSignatures(IXMLDOMDocument2* loaded, const VARIANT& source) {
    XmlCall(loaded, loaded->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    XmlCall(loaded, loaded->setProperty(_bstr_t(u"SelectionNamespaces"),
                                        _variant_t(DsigDeclaration().c_str())));
    // The matches come in document order, so an enclosing signature precedes the one inside it:
    // index 0 is the outermost and the last one wraps the form itself.
    const std::vector<IXMLDOMNodePtr> signatures = SelectAll(loaded, u"//dsig:Signature");
    if (signatures.empty()) return loaded;

    std::string kept;
    const LONG code = SignLibVerifyAll(source, &kept);
    signedText.reset();
    if (!kept.empty()) {
        signedText = std::make_unique<char[]>(kept.size() + 1);
        // The extra byte copies the string's terminating zero, so the kept text can be read as a C
        // string.
        std::memcpy(signedText.get(), kept.data(), kept.size() + 1);
    }
    const size_t count = signatures.size();
    // All verified: the library counts the signatures it verified (1 << their number); a
    // count that differs from what the document holds verifies nothing.
    const bool allVerified = code >= 0 && count < 31 && code == (LONG(1) << count);
    certificateTexts.assign(count, _bstr_t(u""));
    signatureData.assign(count, IXMLDOMElementPtr());
    signatureStates.assign(count, 1);
    signatureState = 3;
    for (size_t i = 0; i < count; ++i) {
        // Only the mask reports single signatures, and only the first 31 of them.
        bool verified = allVerified || (code < 0 && code != -1 && i < 31 &&
                                        ((static_cast<DWORD>(code) >> i) & 1u) == 0);
        if (code < 0 && i >= 31) verified = false;
        const IXMLDOMNodePtr& signature = signatures[i];
        IXMLDOMNodePtr certificate = SelectSingle(
            signature, u"dsig:KeyInfo/dsig:X509Data/dsig:X509Certificate/text()");
        signatureData[i] = IXMLDOMElementPtr(SelectSingle(signature, u"dsig:Object[2]/*"));
        if (certificate) certificateTexts[i] = _bstr_t(NodeText(certificate).c_str());
        // 1 stands for not verified, 4 for verified with a certificate text and 3 for verified
        // without one. A single unverified signature also sets the state of the whole document to
        // 1.
        signatureStates[i] = !verified ? 1 : certificate ? 4 : 3;
        if (!verified) signatureState = 1;
    }
    signatureCount = LONG(count);

    // The form is taken from the innermost signature; the first Object of an outer one holds
    // another envelope.
    IXMLDOMNodePtr object = SelectSingle(signatures.back(), u"dsig:Object[1]");
    IXMLDOMNodePtr formRoot = object ? SelectSingle(object, u"*") : nullptr;
    IXMLDOMDocument2Ptr form = formRoot ? NewDomFromNodeChecked(formRoot) : nullptr;
    if (!form || !DocumentElement(form)) return nullptr;
    XmlCall(form, form->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    IXMLDOMProcessingInstructionPtr declaration;
    IXMLDOMNodePtr first, inserted;
    // A document made from a single node starts at its root element, so the XML declaration is put
    // in front of it here.
    XmlCall(form, form->createProcessingInstruction(_bstr_t(u"xml"), _bstr_t(u"version='1.0'"),
                                                    &declaration));
    XmlCall(form, form->get_firstChild(&first));
    if (declaration && first)
        XmlCall(form, form->insertBefore(declaration,
                                         _variant_t(static_cast<IUnknown*>(first.GetInterfacePtr())),
                                         &inserted));
    // An unchanged plain save leaves the file the signed form was read from as it is.
    signedFile = source.vt == VT_BSTR && !IsXmlTextSource(source.bstrVal) ? _bstr_t(filePath)
                                                                           : _bstr_t(u"");
    signedFileChangeCount = ChangeCount();
    return form;
}
