// Sending the form's data: by HTTP (plain, wrapped in an XML signature, or as a signed
// PKCS#7 message), to a local file, or as a SOAP request built by the form's template. The
// outcome of the last send is kept for the document as long as it lives, where the
// automation object's getters read it back. Every send runs on the caller's thread and returns when
// the transport has finished.
#pragma once

#include "platform/com.h"

class DOC;

// The result codes of the last send, as hosts name them.
enum SendResultCode : LONG {
    etNoSend = 0,
    etSaveToFile_OK = 1,    // the host's own code, never set here
    etSaveToFile_Error = 2, // the host's own code, never set here
    etHTTPSend_OK = 3,
    etHTTPSend_Error = 4,
    etHTTPSend_PKCS7_OK = 5,
    etHTTPSend_PKCS7_Error = 6,
    etHTTPSend_PKCS7_ResponseSigned_OK = 7,
    etHTTPSend_PKCS7_ResponseSign_Error = 8,
    etSOAPSend_OK = 9,
    etSOAPSend_Error = 10,
};

// The HTTP send of the form's data to url (a text VARIANT: an http, https or ftp URL, or a
// local path or file:// URL). Options 12 and 21 decide signing, 29 the kind (PKCS#7 or XML
// signature), 13 the signing certificate's subject text, 24 the proxy. The kept state is
// cleared first. Results: S_OK after a send or a local write; S_FALSE when the post failed
// or nothing could be sent (no data, no url, no usable certificate: the status text says
// which, the result stays etNoSend); the failure of writing a local file. A repeated send
// asks the user first; declined, it sends nothing and answers S_OK.
HRESULT SendFormToUrl(DOC* doc, const VARIANT& url, const _bstr_t& user, const _bstr_t& password,
                      const _bstr_t& proxyUser, const _bstr_t& proxyPassword);

// The SOAP send: the form's "soaprequest" template turns the data into the request, posted
// with the SOAPAction header; the "soapresponse" template reads the reply. An empty url or
// action takes the form parameter "soapdatadest" or "soapdataaction". An action holding a
// control character is refused before anything is posted. S_OK (the result says how it
// went); E_ABORT when the user declines a repeated send.
HRESULT SendFormSoapData(DOC* doc, const _bstr_t& url, const _bstr_t& action, const _bstr_t& user,
                         const _bstr_t& password, const _bstr_t& proxyUser,
                         const _bstr_t& proxyPassword);

// The kept state of the last send.
_bstr_t LastSendStatusText(const DOC* doc);
_bstr_t LastSendResponse(const DOC* doc);
LONG LastSendResult(const DOC* doc);
