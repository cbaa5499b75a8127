/*
 * Builds the data of a form, delivers it and remembers the outcome in a process-wide map keyed by
 * the document's packed live handle. Both sends work on a private KeptSend copy from ReadKept, so
 * a change reaches the LastSend getters only once WriteKept has stored it. SendFormToUrl branches
 * on the signing options into a PKCS#7 message, an XML signature envelope or plain XML, then
 * writes a local file or posts. SendFormSoapData runs the data through a template, posts it and
 * runs the reply through another. Network traffic of both goes through Post. Of the kept state
 * only dataSent carries over from one send to the next.
 */
#include "core/data/sendform.h"

#include "core/data/certificates.h"
#include "core/data/formdata.h"
#include "core/data/submission.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/foundation/urlpaths.h"
#include "platform/win32.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// The kept state of each live document's last send, by its live handle: a document that
// is gone leaves its entry, and the next send drops it.
struct KeptSend {
    // Filled with a fixed cause by NothingSent, with the transport's status by the HTTP sends, or
    // with the text of the first node of a transformed SOAP answer.
    std::u16string statusText;
    std::u16string response;
    LONG result = etNoSend;
    bool dataSent = false; // a post succeeded; later sends ask first
};

// A function-local static is constructed on first use, and the language makes that construction
// thread-safe, so the lock does not depend on the initialisation order of other globals.
std::mutex& KeptLock() {
    static std::mutex lock;
    return lock;
}

std::map<ULONG_PTR, KeptSend>& KeptSends() {
    static std::map<ULONG_PTR, KeptSend> kept;
    return kept;
}

// Returns a copy, so nothing refers into the map after the lock is released. A document that has
// not sent yet gets the defaults: empty texts, etNoSend and dataSent false.
KeptSend ReadKept(const DOC* doc) {
    std::lock_guard<std::mutex> guard(KeptLock());
    auto it = KeptSends().find(doc->Handle().Pack());
    return it == KeptSends().end() ? KeptSend() : it->second;
}

void WriteKept(const DOC* doc, const KeptSend& state) {
    std::lock_guard<std::mutex> guard(KeptLock());
    auto& kept = KeptSends();
    // The sweep runs under the same lock as the store. erase returns the following iterator, which
    // keeps the loop valid after an entry is dropped.
    for (auto it = kept.begin(); it != kept.end();)
        it = DOC::IsRegistered(LIVEHANDLE::Unpack(it->first)) ? std::next(it) : kept.erase(it);
    kept[doc->Handle().Pack()] = state;
}

// The status texts of a send that delivered nothing.
constexpr const char16_t* kNoData = u"No form data to send";
constexpr const char16_t* kNoUrl = u"No address to send to";
constexpr const char16_t* kNoCertificate = u"No signing certificate found";
constexpr const char16_t* kCertificateRefused = u"The signing certificate cannot sign";
constexpr const char16_t* kSigningFailed = u"The form data could not be signed";
constexpr const char16_t* kNoTransfer = u"The transfer library Hopwire is missing";

// A _bstr_t without a string converts to a null pointer, which becomes empty text here. The
// explicit length keeps characters after an embedded null.
std::u16string Text(const _bstr_t& text) {
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string(chars, text.length()) : std::u16string();
}

// Script hosts may pass a variable by reference, so one level of VARIANT indirection is followed
// and then a BSTR is taken directly or by reference. Any other type, a number for instance, gives
// empty text, which SendFormToUrl answers with kNoUrl.
std::u16string UrlText(const VARIANT& url) {
    const VARIANT& value = url.vt == (VT_VARIANT | VT_BYREF) && url.pvarVal ? *url.pvarVal : url;
    BSTR text = value.vt == VT_BSTR                                  ? value.bstrVal
                : value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal ? *value.pbstrVal
                                                                     : nullptr;
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// Without an owner the variant stays VT_EMPTY, so the option reads as empty text, the same as one
// that holds no string.
std::u16string StringOption(DOC* doc, LONG id) {
    _variant_t value;
    if (doc->Owner()) doc->Owner()->get_Option(id, &value);
    return value.vt == VT_BSTR && value.bstrVal
               ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
               : std::u16string();
}

// Option 12 signs by default; option 21 (from the form's signing rule) 1 always signs and
// 2 never does.
bool SignsData(DOC* doc) {
    // The rule is looked at first and overrides the default: 21 = 1 with 12 = 0 signs, 21 = 2 with
    // 12 = 1 does not. With any other rule, option 12 decides, and an absent value counts as no.
    const OPTIONSET options = doc->GetEffectiveOptions();
    const int32_t rule = options.Get(21);
    if (rule == 1) return true;
    if (rule == 2) return false;
    const int32_t byDefault = options.Get(12);
    return byDefault != 0 && byDefault != kPropAbsent;
}

bool SignsAsPkcs7(DOC* doc) {
    const int32_t kind = doc->GetEffectiveOptions().Get(29);
    return kind != 0 && kind != kPropAbsent;
}

// Option 31 of the document's own set, present and 0, keeps the data's namespaces.
bool KeepsNamespaces(DOC* doc) {
    // Reads the owner's document options rather than the effective set used for signing, and needs
    // IsSet because a missing option must not pass for a stored 0.
    if (!doc->Owner()) return false;
    const OPTIONSET& own = doc->Owner()->DocumentOptions();
    return own.IsSet(31) && own.Get(31) == 0;
}

// A repeated send asks the user first; true to go on.
bool MaySendAgain(DOC* doc, const KeptSend& kept) {
    if (!kept.dataSent) return true;
    return MessageBoxW(doc->window, GetUIString("SenddataVarning"),
                       GetUIString("SenddataMSBXTitle"), MB_OKCANCEL) == IDOK;
}

std::string LocalTarget(const std::u16string& url) {
    std::string path = Utf8Of(url);
    if (path.rfind("file://", 0) == 0) path = FileUrlToPath(path.c_str());
    return path;
}

// Ends a send that stopped before delivery. S_FALSE is a success code to SUCCEEDED, so callers
// have to compare with S_OK to notice it. dataSent is left alone, so an earlier successful post
// still counts.
HRESULT NothingSent(DOC* doc, KeptSend& kept, const char16_t* cause) {
    kept.statusText = cause;
    kept.result = etNoSend;
    WriteKept(doc, kept);
    return S_FALSE;
}

// The certificate named by option 13 that may sign, or null with the cause.
PCCERT_CONTEXT SigningCertificate(DOC* doc, const char16_t** cause) {
    // The caller owns the returned context and must release it with FreeCertificate; a refused one
    // is released here. The cause is set exactly when null is returned, which lets callers pass it
    // straight to NothingSent.
    PCCERT_CONTEXT certificate =
        FindCertificateBySubjectText(doc->window, nullptr, _bstr_t(StringOption(doc, 13).c_str()));
    if (!certificate) {
        *cause = kNoCertificate;
        return nullptr;
    }
    if (!CheckSigningCertificate(doc->window, certificate)) {
        FreeCertificate(certificate);
        *cause = kCertificateRefused;
        return nullptr;
    }
    return certificate;
}

struct Credentials {
    std::u16string user, password, proxyUser, proxyPassword;
};

// The one way to the transport for all sends. The body travels as pointer and length, so a binary
// PKCS#7 message with zero bytes passes whole. Plain, XML-signed and SOAP sends pass null for the
// two signature outputs.
HRESULT Post(DOC* doc, const std::u16string& url, const Credentials& c, const std::string& body,
             const std::u16string& headers, std::u16string* reply, std::u16string* status,
             BYTE* replySigned, BYTE* signatureValid) {
    return PostToUrl(doc->window, url, c.user, c.password, StringOption(doc, 24), c.proxyUser,
                     c.proxyPassword, reinterpret_cast<const BYTE*>(body.data()),
                     DWORD(body.size()), reply, status, headers, replySigned, signatureValid);
}

HRESULT SendPkcs7(DOC* doc, KeptSend& kept, IXMLDOMDocument2* data, const std::u16string& url,
                  const Credentials& credentials) {
    const char16_t* cause = nullptr;
    PCCERT_CONTEXT certificate = SigningCertificate(doc, &cause);
    if (!certificate) return NothingSent(doc, kept, cause);
    const std::vector<uint8_t> message = SignTextPkcs7(certificate, NodeXml(data));
    // The certificate is needed only for signing, so it is released before the result is tested
    // and no later return has to free it.
    FreeCertificate(certificate);
    if (message.empty()) return NothingSent(doc, kept, kSigningFailed);
    const std::string bytes(message.begin(), message.end());
    if (IsLocalPath(Utf8Of(url).c_str())) {
        // Written through a temporary file: a failed write leaves the old file as it was.
        const HRESULT written = WriteBytesToFile(doc, LocalTarget(url), bytes);
        // The result code stays etNoSend for a file, so the returned HRESULT is what tells whether
        // the write worked.
        WriteKept(doc, kept);
        return written;
    }
    std::u16string reply;
    std::u16string status = u"HTTP send PKCS7 sign";
    BYTE replySigned = 0, signatureValid = 0;
    const HRESULT posted =
        Post(doc, url, credentials, bytes, u"", &reply, &status, &replySigned, &signatureValid);
    // E_NOTIMPL from Post is shown as the missing transfer library; any other outcome keeps
    // whatever reply arrived, on failure too.
    kept.response = posted == E_NOTIMPL ? std::u16string(kNoTransfer) : reply;
    kept.statusText = status;
    if (SUCCEEDED(posted)) {
        kept.dataSent = true;
        // An unsigned reply gives code 5, a signed one with a valid signature 7, and a signed one
        // that does not verify 8. The last still returns S_OK because the post itself succeeded,
        // so hosts must read the result code to learn of the bad signature.
        kept.result = !replySigned     ? etHTTPSend_PKCS7_OK
                      : signatureValid ? etHTTPSend_PKCS7_ResponseSigned_OK
                                       : etHTTPSend_PKCS7_ResponseSign_Error;
        WriteKept(doc, kept);
        return S_OK;
    }
    kept.result = etHTTPSend_PKCS7_Error;
    WriteKept(doc, kept);
    return S_FALSE;
}

} // namespace

HRESULT SendFormToUrl(DOC* doc, const VARIANT& url, const _bstr_t& user, const _bstr_t& password,
                      const _bstr_t& proxyUser, const _bstr_t& proxyPassword) {
    if (!doc) return E_POINTER;
    const bool sign = SignsData(doc);
    KeptSend kept = ReadKept(doc);
    kept.statusText.clear();
    kept.response.clear();
    kept.result = etNoSend;
    // Stored before any work, so the getters cannot show the previous outcome if this send stops
    // early.
    WriteKept(doc, kept);

    // The data is built before the address is examined, so when both are missing the status text
    // names the data.
    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, KeepsNamespaces(doc));
    if (!data) return NothingSent(doc, kept, kNoData);
    const std::u16string target = UrlText(url);
    if (target.empty()) return NothingSent(doc, kept, kNoUrl);
    const Credentials credentials{Text(user), Text(password), Text(proxyUser), Text(proxyPassword)};

    if (sign && SignsAsPkcs7(doc)) return SendPkcs7(doc, kept, data, target, credentials);
    if (sign) {
        const char16_t* cause = nullptr;
        PCCERT_CONTEXT certificate = SigningCertificate(doc, &cause);
        if (!certificate) return NothingSent(doc, kept, cause);
        // The subject text is copied out before the context is freed, since the envelope is built
        // from the name afterwards.
        const std::u16string subject = Text(CertificateSubjectName(certificate));
        FreeCertificate(certificate);
        HRESULT signing = S_OK;
        _variant_t source(_bstr_t(target.c_str()));
        IXMLDOMDocument2Ptr envelope =
            BuildSignatureEnvelope(data, source, subject, &signing, nullptr);
        if (FAILED(signing) || !envelope) return NothingSent(doc, kept, kSigningFailed);
        // From here the envelope stands in for the data, so the file and post branches below serve
        // signed and unsigned sends alike.
        data = envelope;
    }

    if (IsLocalPath(Utf8Of(target).c_str())) {
        const HRESULT saved = SaveDomToFile(doc, data, LocalTarget(target));
        WriteKept(doc, kept);
        return saved;
    }
    const std::string body = Utf8Of(NodeXml(data));
    // The kept state was already cleared above, so after a refusal the getters show etNoSend and
    // empty texts, which tells it from a finished post that also returns S_OK. dataSent remains
    // true and the next send asks again.
    if (!MaySendAgain(doc, kept)) return S_OK;
    std::u16string reply;
    std::u16string status = u"HTTP send";
    const HRESULT posted =
        Post(doc, target, credentials, body, u"", &reply, &status, nullptr, nullptr);
    kept.response = posted == E_NOTIMPL ? std::u16string(kNoTransfer) : reply;
    kept.statusText = status;
    if (SUCCEEDED(posted)) {
        kept.dataSent = true;
        kept.result = etHTTPSend_OK;
        WriteKept(doc, kept);
        return S_OK;
    }
    kept.result = etHTTPSend_Error;
    WriteKept(doc, kept);
    // The transport's own error code is not passed on; the caller sees S_FALSE and finds details
    // in the kept texts.
    return S_FALSE;
}

HRESULT SendFormSoapData(DOC* doc, const _bstr_t& url, const _bstr_t& action, const _bstr_t& user,
                         const _bstr_t& password, const _bstr_t& proxyUser,
                         const _bstr_t& proxyPassword) {
    if (!doc) return E_POINTER;
    KeptSend kept = ReadKept(doc);
    // Asked before the state is cleared, unlike in SendFormToUrl, so a declined send leaves the
    // previous outcome readable.
    if (!MaySendAgain(doc, kept)) return E_ABORT;
    // Nothing of an earlier send is left to be taken for this one's outcome.
    kept.statusText.clear();
    kept.response.clear();
    kept.result = etNoSend;
    WriteKept(doc, kept);

    std::u16string target = Text(url);
    std::u16string soapAction = Text(action);
    if (target.empty()) target = AttributeText(doc->formParamsNode, u"soapdatadest");
    if (soapAction.empty()) soapAction = AttributeText(doc->formParamsNode, u"soapdataaction");
    // The action goes into a request header: a line break would start headers of its own.
    for (char16_t c : soapAction) {
        // The check comes after the fallback to the form parameter, so it covers both sources. It
        // refuses everything below 0x20, including tab, carriage return and line feed, as well as
        // 0x7F.
        if (c < 0x20 || c == 0x7F) {
            kept.response = u"The SOAP action holds a control character; nothing was sent";
            kept.result = etSOAPSend_Error;
            WriteKept(doc, kept);
            return S_FALSE;
        }
    }

    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, false);
    if (!data) return NothingSent(doc, kept, kNoData);
    if (target.empty()) return NothingSent(doc, kept, kNoUrl);
    IXMLDOMDocument2Ptr request = doc->TransformWithTemplate(_bstr_t(u"soaprequest"), data);
    if (!request) {
        kept.response = u"The form has no template \"soaprequest\"; nothing was sent";
        kept.result = etSOAPSend_Error;
        WriteKept(doc, kept);
        return S_FALSE;
    }
    const std::string body = Utf8Of(NodeXml(request));
    const Credentials credentials{Text(user), Text(password), Text(proxyUser), Text(proxyPassword)};
    std::u16string reply;
    std::u16string status = u"SOAP send";
    const HRESULT posted =
        Post(doc, target, credentials, body, u"Content-Type: text/xml\r\nSOAPAction: " + soapAction,
             &reply, &status, nullptr, nullptr);
    if (FAILED(posted)) {
        kept.response = posted == E_NOTIMPL ? std::u16string(kNoTransfer) : reply;
        kept.result = etSOAPSend_Error;
        WriteKept(doc, kept);
        return S_FALSE;
    }
    // Set as soon as the post has succeeded, before the reply is examined: the data has left, so a
    // repeat must ask even when the reply is empty or unreadable.
    kept.dataSent = true;
    if (reply.empty()) {
        // An empty reply counts as a SOAP error although the method returns S_OK, so the result
        // code has to be read as well.
        kept.result = etSOAPSend_Error;
        WriteKept(doc, kept);
        return S_OK;
    }
    // The reply as it came, unless the response template reads it.
    kept.response = reply;
    IXMLDOMDocument2Ptr answer = NewSeparateDom();
    if (answer) {
        // The parser applies this setting while loading, so it has to precede loadXML.
        answer->put_preserveWhiteSpace(VARIANT_FALSE);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        answer->loadXML(_bstr_t(reply.c_str()), &loaded);
        if (!loaded) {
            IXMLDOMParseErrorPtr error;
            answer->get_parseError(&error);
            // A reply that does not parse is reported to the user, but the send goes on, and
            // kept.response still holds the raw text.
            if (error) ReportParseError(error, doc->window);
        }
        IXMLDOMDocument2Ptr read = doc->TransformWithTemplate(_bstr_t(u"soapresponse"), answer);
        IXMLDOMElementPtr root = read ? DocumentElement(read) : nullptr;
        if (root) {
            // With a data model the whole transformed root is handed over as XML. Otherwise the
            // first child of the root gives the status text and the second the response: children
            // holding "OK" and "42" end up as status "OK" and response "42". With fewer than two
            // children the raw reply stays and the result remains etNoSend.
            if (doc->HasDataModel()) {
                kept.response = NodeXml(root);
                kept.statusText.clear();
                kept.result = etSOAPSend_OK;
            } else {
                IXMLDOMNodePtr first, second;
                root->get_firstChild(&first);
                if (first) first->get_nextSibling(&second);
                if (second) {
                    kept.statusText = NodeText(first);
                    kept.response = NodeText(second);
                    kept.result = etSOAPSend_OK;
                }
            }
        }
    }
    WriteKept(doc, kept);
    return S_OK;
}

// Each getter reads the store anew under the lock, and a null document gives the same answer as
// one that never sent.
_bstr_t LastSendStatusText(const DOC* doc) {
    return doc ? _bstr_t(ReadKept(doc).statusText.c_str()) : _bstr_t(u"");
}

_bstr_t LastSendResponse(const DOC* doc) {
    return doc ? _bstr_t(ReadKept(doc).response.c_str()) : _bstr_t(u"");
}

LONG LastSendResult(const DOC* doc) {
    return doc ? ReadKept(doc).result : etNoSend;
}
