// What saving and signing share: the file path as text, the copy of a form that is written
// (working attributes removed), writing a document or bytes to a file through a temporary
// file, and telling the user about a failed write.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// The path a VARIANT holds (UTF-8); empty for an empty, null or zero-length value.
std::string PathText(const VARIANT& path);
// A separate copy of the document's XML in which the working attributes are removed (the
// fo prefix declared for the removal); null when the copy cannot be made.
IXMLDOMDocument2Ptr StrippedCopy(IXMLDOMDocument* dom);
// Saves the document to the path (the XML layer writes a temporary file beside it and
// renames it over the path); the layer's result. A failure is shown to the user.
HRESULT SaveDomToFile(DOC* doc, IXMLDOMDocument* dom, const std::string& path);
// Writes the bytes to the path the same way; S_OK or E_FAIL (shown to the user).
HRESULT WriteBytesToFile(DOC* doc, const std::string& path, const std::string& bytes);
// Shows "SaveFailed" with the path and the reason, owned by the document's window.
void ReportSaveFailure(DOC* doc, const std::string& path, const std::u16string& reason);
// Today's local date as "%04d-%02d-%02d".
std::u16string FormatDate();
// A new form-id: a number from 0 to 2^31 - 1 of a generator seeded once from the system's
// entropy source.
std::u16string NewFormId();

// The enveloping signature around the form (the given DOM without its working attributes,
// else the document the source names, which wraps a signed file once more), signed by the
// signer's certificate. result: S_OK, STG_E_FILENOTFOUND for an empty source or no form,
// else the signing failure; signedText (when given) receives the signed text.
IXMLDOMDocument2Ptr BuildSignatureEnvelope(IXMLDOMDocument2* formDom, const VARIANT& source,
                                           const std::u16string& signer, HRESULT* result,
                                           std::string* signedText = nullptr);
