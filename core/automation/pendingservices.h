// Stand-ins for core operations that the automation document forwards to and that other
// parts of the core are still building: the form's settings sections, submissions and
// simple-type names of its data model, the form lock, the certificate conversions,
// properties and viewer, and the sending of the form's data. Each stand-in does exactly
// what its operation is to do as far as the document's faces rely on it; when the real
// operation lands, its stand-in here is replaced by a call to it.
#pragma once

#include "platform/com.h"
#include "platform/crypt.h"
#include "platform/msxml.h"

#include <string>

class DOC;

namespace pending {

// The section element of fm:formsettings named `section` (fm:formsettings itself for an
// empty name); with create, the missing elements (and the form parameters) are made.
IXMLDOMElementPtr ReadFormSettings(DOC* doc, const std::u16string& section, bool create);

// Converts the form to plain XSL-FO (its form attributes stripped, the lock recorded in
// the form parameters); with validate, answers whether the last schema check found no
// error, else true.
bool LockForm(DOC* doc, bool validate);

// The absolute XPath of the element a path of field names leads to (each name the value
// of an attribute of a descendant; positions are ignored); empty when none.
std::u16string FieldPathToXPath(DOC* doc, const std::u16string& path);

// The names of the named simple types of the model's schema, joined by "|".
std::u16string SchemaSimpleTypes(DOC* doc);
// fm:model/fm:submit elements: how many there are, the one with that id, the one at a
// 0-based position, a new one with that id appended to fm:model (null without it).
LONG HasSubmission(DOC* doc);
IXMLDOMElementPtr FindSubmissionById(DOC* doc, const std::u16string& id);
IXMLDOMElementPtr FindSubmissionByIndex(DOC* doc, LONG index);
IXMLDOMElementPtr AddSubmission(DOC* doc, const std::u16string& id);

// The certificate's encoded bytes as Base64 text (empty for none), a certificate made from
// such a text (null for an empty or broken text; FreeCertificate releases it), the
// certificate shown to the user in the system's viewer, and one of its properties (false
// for an unknown kind; out is then not written).
std::u16string CertificateToBase64(PCCERT_CONTEXT certificate);
PCCERT_CONTEXT CertificateFromBase64(const std::u16string& text);
void ViewCertificate(HWND owner, const std::u16string& title, PCCERT_CONTEXT certificate);
bool CertificateProperty(const std::u16string& certificate, LONG kind, LONG attribute,
                         VARIANT* out);

// Sends the form's data (built as for get_FormData) to the URL by HTTP or HTTPS; keeps
// the status text, the response and the result code in the document.
HRESULT SendToUrlEx(DOC* doc, VARIANT* url, BSTR user, BSTR password, BSTR proxyUser,
                    BSTR proxyPassword, bool keepNamespaces);
// Sends the form's data as a SOAP request with the SOAPAction header.
HRESULT SendSoapData(DOC* doc, BSTR url, BSTR action, BSTR user, BSTR password, BSTR proxyUser,
                     BSTR proxyPassword, bool keepNamespaces);

// Tests replace what a stand-in cannot do offline: the viewer and the two sends.
struct PENDINGHOOKS {
    void (*viewCertificate)(HWND, const std::u16string&, PCCERT_CONTEXT) = nullptr;
    HRESULT (*send)
    (DOC*, const std::u16string& url, const std::u16string& action,
     const std::u16string& body) = nullptr;
};
PENDINGHOOKS SetPendingHooks(const PENDINGHOOKS& hooks);

} // namespace pending
