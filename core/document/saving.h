// What saving and signing share: the file path as text, the copy of a form that is written
// (working attributes removed), writing a document or bytes to a file through a temporary
// file, and telling the user about a failed write.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// The path a VARIANT holds (UTF-8); empty for an empty, null or zero-length value.
std::string PathText(const VARIANT& path);
// The folder of the form's file, with a closing "/": what its style sheets and templates
// may read (empty for a form that has no local file).
std::u16string FormFolder(DOC* doc);
// The root element's xml:space as the document's form had it before loading set its own;
// null when the form had none.
const std::u16string* FormRootSpace(const DOC* doc);
// Gives the root element of a copy the form's own xml:space (rootSpace, null: none).
void PutBackRootSpace(IXMLDOMDocument* form, const std::u16string* rootSpace);
// A separate copy of the document's XML in which the working attributes are removed (the
// fo prefix declared for the removal) and the root has the form's own xml:space; null when
// the copy cannot be made.
IXMLDOMDocument2Ptr StrippedCopy(IXMLDOMDocument* dom, const std::u16string* rootSpace);
// Whether the document already reads as its stripped copy would: no working attribute, no
// picture carried outside it, its root's xml:space the form's own. A reader that only
// reads may then take the document itself and save the copy.
bool ReadsAsStrippedCopy(IXMLDOMDocument* dom, const std::u16string* rootSpace);
// Saves the document to the path (the XML layer writes a temporary file beside it and
// renames it over the path); the layer's result. A failure is shown to the user.
HRESULT SaveDomToFile(DOC* doc, IXMLDOMDocument* dom, const std::string& path);
// Writes the form to the path as a plain save does: the document without its working
// attributes, its root with the form's own xml:space, and the pictures carried inside the
// form; through a temporary file. A failure is shown to the user; the layer's result.
HRESULT WriteFormFile(DOC* doc, IXMLDOMDocument* dom, const std::string& path);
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
// The root of the form taken from formDom gets rootSpace (as PutBackRootSpace).
IXMLDOMDocument2Ptr BuildSignatureEnvelope(IXMLDOMDocument2* formDom, const VARIANT& source,
                                           const std::u16string& signer, HRESULT* result,
                                           std::string* signedText = nullptr,
                                           const std::u16string* rootSpace = nullptr);
