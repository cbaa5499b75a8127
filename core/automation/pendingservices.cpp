#include "core/automation/pendingservices.h"

#include "core/data/certificates.h"
#include "core/data/formdata.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/elements.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/base64.h"
#include "core/foundation/namespaces.h"
#include "platform/win32.h"

#include <string>

namespace pending {

namespace {

PENDINGHOOKS& Hooks() {
    static PENDINGHOOKS hooks;
    return hooks;
}

IXMLDOMElementPtr NewFormElement(DOC* doc, const std::u16string& name) {
    IXMLDOMNodePtr node;
    if (!doc->dom) return nullptr;
    XmlCall(doc->dom,
            doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t((u"fm:" + name).c_str()),
                                 _bstr_t(kFormNamespace), &node));
    return IXMLDOMElementPtr(node);
}

IXMLDOMNodePtr Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
    IXMLDOMNodePtr added;
    if (parent != nullptr && child != nullptr) XmlCall(parent, parent->appendChild(child, &added));
    return added;
}

std::vector<IXMLDOMNodePtr> Submissions(DOC* doc) {
    if (doc == nullptr || !doc->formParamsNode) return {};
    return SelectAll(doc->formParamsNode, u"fm:model/fm:submit");
}

std::u16string NameText(PCERT_NAME_BLOB name) {
    const DWORD needed = CertNameToStrW(X509_ASN_ENCODING, name, CERT_SIMPLE_NAME_STR, nullptr, 0);
    std::u16string text(needed, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, name, CERT_SIMPLE_NAME_STR, text.data(), needed);
    text.resize(needed > 0 ? needed - 1 : 0);
    return text;
}

std::u16string AttributeOf(PCCERT_CONTEXT certificate, bool issuer, LONG attribute) {
    const std::string oid = "2.5.4." + std::to_string(attribute == 0 ? 3 : attribute);
    const DWORD flags = issuer ? CERT_NAME_ISSUER_FLAG : 0;
    void* type = const_cast<char*>(oid.c_str());
    const DWORD needed =
        CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, flags, type, nullptr, 0);
    std::u16string text(needed, u'\0');
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, flags, type, text.data(), needed);
    text.resize(needed > 0 ? needed - 1 : 0);
    return text;
}

std::u16string DateText(const FILETIME& time) {
    SYSTEMTIME date{};
    if (!FileTimeToSystemTime(&time, &date)) return u"";
    WCHAR buffer[80] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer, 80);
    return buffer;
}

void PutText(VARIANT* out, const std::u16string& text) {
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocString(text.c_str());
}

// The form data as a request body: the data document's XML.
std::u16string FormDataText(DOC* doc, bool keepNamespaces) {
    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, keepNamespaces);
    return data ? NodeXml(data) : std::u16string();
}

HRESULT Send(DOC* doc, const std::u16string& url, const std::u16string& action,
             bool keepNamespaces) {
    if (doc == nullptr) return E_FAIL;
    const std::u16string body = FormDataText(doc, keepNamespaces);
    if (Hooks().send != nullptr) return Hooks().send(doc, url, action, body);
    // Without the transport the send is told as failed, never as done.
    doc->sendStatus = _bstr_t(u"The transport is not available");
    doc->sendResponse = _bstr_t(u"");
    doc->sendResult = 3;
    return E_FAIL;
}

std::u16string UrlText(VARIANT* url) {
    if (url == nullptr) return u"";
    const VARIANT& value =
        url->vt == (VT_VARIANT | VT_BYREF) && url->pvarVal ? *url->pvarVal : *url;
    return value.vt == VT_BSTR && value.bstrVal ? BstrText(value.bstrVal) : u"";
}

} // namespace

PENDINGHOOKS SetPendingHooks(const PENDINGHOOKS& hooks) {
    const PENDINGHOOKS previous = Hooks();
    Hooks() = hooks;
    return previous;
}

IXMLDOMElementPtr ReadFormSettings(DOC* doc, const std::u16string& section, bool create) {
    if (doc == nullptr) return nullptr;
    if (!doc->formParamsNode) {
        if (!create) return nullptr;
        doc->formParamsNode = NewFormElement(doc, u"formparams");
        if (!doc->formParamsNode) return nullptr;
    }
    IXMLDOMNodePtr settings = SelectSingle(doc->formParamsNode, u"fm:formsettings");
    if (section.empty()) {
        if (!settings && create) settings = NewFormElement(doc, u"formsettings");
        return IXMLDOMElementPtr(settings);
    }
    // The name is compared in code, never built into a query.
    if (settings)
        for (const IXMLDOMNodePtr& child : SelectAll(settings, u"*"))
            if (NodeName(child) == u"fm:" + section) return IXMLDOMElementPtr(child);
    if (!create) return nullptr;
    if (!settings) settings = Append(doc->formParamsNode, NewFormElement(doc, u"formsettings"));
    return IXMLDOMElementPtr(Append(settings, NewFormElement(doc, section)));
}

bool LockForm(DOC* doc, bool validate) {
    if (doc == nullptr) return false;
    if (doc->formParamsNode) {
        IXMLDOMElementPtr params(doc->formParamsNode);
        if (params)
            XmlCall(params, params->setAttribute(_bstr_t(u"lockstate"), _variant_t(u"locked")));
    }
    doc->SetStatusBit3();
    return !validate || doc->GetValidationState() != 4;
}

std::u16string FieldPathToXPath(DOC* doc, const std::u16string& path) {
    IXMLDOMElementPtr root = doc != nullptr ? DocumentElement(doc->dom) : nullptr;
    if (!root) return u"";
    IXMLDOMNodePtr current = root, last;
    bool first = true, skip = false;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t end = path.find_first_of(u"/[]", at);
        const std::u16string token =
            path.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        at = end == std::u16string::npos ? path.size() + 1 : end + 1;
        if (token.empty() || (token[0] >= u'0' && token[0] <= u'9')) continue;
        if (first) {
            first = false;
            current = last = root;
            continue;
        }
        if (skip) {
            skip = false;
            continue;
        }
        IXMLDOMNodePtr found;
        for (const IXMLDOMNodePtr& candidate : SelectAll(current, u"descendant::*")) {
            for (const IXMLDOMNodePtr& attribute : SelectAll(candidate, u"@*"))
                if (NodeText(attribute) == token) {
                    found = candidate;
                    break;
                }
            if (found) break;
        }
        if (found) {
            current = last = found;
        } else {
            current = root;
            skip = true;
        }
    }
    if (!last) return u"";
    const STRHANDLE xpath = GetNodeXPath(last);
    return xpath.Text() != nullptr ? xpath.Text() : u"";
}

std::u16string SchemaSimpleTypes(DOC* doc) {
    if (doc == nullptr || !doc->formParamsNode) return u"";
    IXMLDOMNodePtr schema = SelectSingle(doc->formParamsNode, u"fm:model/xs:schema");
    if (!schema) return u"";
    std::u16string names;
    for (const IXMLDOMNodePtr& type : SelectAll(schema, u"descendant::xs:simpleType[@name]")) {
        if (!names.empty()) names += u'|';
        names += AttributeText(type, u"name");
    }
    return names;
}

LONG HasSubmission(DOC* doc) {
    return LONG(Submissions(doc).size());
}

IXMLDOMElementPtr FindSubmissionById(DOC* doc, const std::u16string& id) {
    for (const IXMLDOMNodePtr& candidate : Submissions(doc))
        if (AttributeText(candidate, u"id") == id) return IXMLDOMElementPtr(candidate);
    return nullptr;
}

IXMLDOMElementPtr FindSubmissionByIndex(DOC* doc, LONG index) {
    const std::vector<IXMLDOMNodePtr> submissions = Submissions(doc);
    if (index < 0 || size_t(index) >= submissions.size()) return nullptr;
    return IXMLDOMElementPtr(submissions[size_t(index)]);
}

IXMLDOMElementPtr AddSubmission(DOC* doc, const std::u16string& id) {
    if (doc == nullptr || !doc->formParamsNode) return nullptr;
    IXMLDOMNodePtr model = SelectSingle(doc->formParamsNode, u"descendant::fm:model");
    if (!model) return nullptr;
    IXMLDOMElementPtr submission = NewFormElement(doc, u"submit");
    if (!submission) return nullptr;
    XmlCall(submission, submission->setAttribute(_bstr_t(u"id"), _variant_t(id.c_str())));
    return IXMLDOMElementPtr(Append(model, submission));
}

std::u16string CertificateToBase64(PCCERT_CONTEXT certificate) {
    if (certificate == nullptr || certificate->pbCertEncoded == nullptr) return u"";
    Base64Coder coder;
    coder.Encode(certificate->pbCertEncoded, certificate->cbCertEncoded);
    const std::string text = coder.Text();
    return std::u16string(text.begin(), text.end());
}

PCCERT_CONTEXT CertificateFromBase64(const std::u16string& text) {
    if (text.empty()) return nullptr;
    const std::string narrow(text.begin(), text.end());
    Base64Coder coder;
    if (!coder.DecodeText(narrow.c_str())) return nullptr;
    return CertCreateCertificateContext(X509_ASN_ENCODING, coder.Data(), coder.DataLength());
}

void ViewCertificate(HWND owner, const std::u16string& title, PCCERT_CONTEXT certificate) {
    if (certificate == nullptr) return;
    if (Hooks().viewCertificate != nullptr) {
        Hooks().viewCertificate(owner, title, certificate);
        return;
    }
    const std::u16string summary = NameText(&certificate->pCertInfo->Subject);
    MessageBoxW(owner, summary.c_str(), title.c_str(), MB_OK);
}

bool CertificateProperty(const std::u16string& text, LONG kind, LONG attribute, VARIANT* out) {
    if (kind < 0 || kind > 4) return false;
    PCCERT_CONTEXT certificate = CertificateFromBase64(text);
    if (certificate == nullptr || certificate->pCertInfo == nullptr || out == nullptr) {
        FreeCertificate(certificate);
        return true;
    }
    PCERT_INFO info = certificate->pCertInfo;
    switch (kind) {
    case 0:
    case 1:
        PutText(out, attribute == -1 ? NameText(kind == 0 ? &info->Subject : &info->Issuer)
                                     : AttributeOf(certificate, kind == 1, attribute));
        break;
    case 2:
    case 3:
        if (attribute == 0) {
            PutText(out, DateText(kind == 2 ? info->NotBefore : info->NotAfter));
        } else {
            VariantClear(out);
            out->vt = VT_FILETIME;
            out->llVal = 0;
        }
        break;
    default:
        VariantClear(out);
        out->vt = VT_I2;
        out->iVal = CertVerifyTimeValidity(nullptr, info) == 0 ? -1 : 0;
        break;
    }
    FreeCertificate(certificate);
    return true;
}

HRESULT SendToUrlEx(DOC* doc, VARIANT* url, BSTR, BSTR, BSTR, BSTR, bool keepNamespaces) {
    return Send(doc, UrlText(url), u"", keepNamespaces);
}

HRESULT SendSoapData(DOC* doc, BSTR url, BSTR action, BSTR, BSTR, BSTR, BSTR, bool keepNamespaces) {
    return Send(doc, url ? BstrText(url) : u"", action ? BstrText(action) : u"", keepNamespaces);
}

} // namespace pending
