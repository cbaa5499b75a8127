// Sealwright's entries: enveloping XML-DSig signatures of form documents. The core
// binds them at run time by their decorated names ("_sign@20", "_addData@12",
// "_verify@8", "_verifyAll@8"), found through the library's alias table.
//
// Documents are 8-bit XML texts (UTF-8). They are parsed without network access and
// without the external DTD subset; a document that declares an entity (internal or
// external) is refused. Failures, with xmlsec's own error details, are written to the
// signature log, "xmlsig.log" in the user's log folder ($XDG_STATE_HOME/pennet, else
// ~/.local/state/pennet), which is appended to only when it already exists. The entries
// are serialised: one runs at a time in a process. The XML security library starts with
// the first call and stays running; the library is not unloaded once loaded.
//
// Signature policy (signing and verifying): only what the system itself writes is
// accepted, anything else is refused as not valid before it is processed:
// - canonicalisation: Canonical XML 1.0 and 1.1 and Exclusive XML Canonicalization 1.0,
//   each with or without comments; transforms: those, enveloped signature and Base64;
//   digests SHA-1, SHA-2 and RIPEMD-160; signature methods RSA with SHA-1, SHA-2 or
//   RIPEMD-160, DSA with SHA-1 or SHA-256, and ECDSA with SHA-1 or SHA-2, which is what
//   a peer's signed form may carry. MD5 (digest or signature) and every HMAC method are
//   refused: MD5 is broken, and an HMAC signature proves nothing about its signer;
// - references: at most 16, to "" (the whole document) or "#" and an Id, each with at
//   most 8 transforms; XPath, XPath Filter 2.0, XSLT, XPointer and other documents are
//   refused, and so are Manifest elements and references of the Manifest type;
// - keys: certificates in KeyInfo/X509Data only, which must chain, now, to a trust anchor
//   (the "ROOT" store or the configured CA bundle; "CA" and the other certificates of
//   X509Data serve as intermediates). Bare key values and RetrievalMethod (also the
//   same-document form) are refused;
// - the signature value over SignedInfo is checked before any reference is dereferenced;
// - a signature is valid only when its first Object (what the core reads from the
//   envelope) is the element one of its references names by Id, or, without Object,
//   when it signs the whole document; a document in which an Id occurs twice has no
//   valid signature.
#pragma once

#include "platform/win32/types.h"

extern "C" {

// Signs the first XML-DSig Signature element of the template (XML text of `length`
// bytes, or the file `templateText` names when `length` is 0) with the private key of
// the certificate in the user's "MY" store whose subject is `subject` (the simple form
// "CZ, Org, Name"; a certificate whose subject merely contains the text is taken when
// none is equal). The certificate must be valid now and chain to a trust anchor.
// When `outLength` is not null, `output` is a `char**` that receives the signed document
// (allocated by libxml2, freed with xmlFree) and `*outLength` its byte length; otherwise
// `output` is a `const char* const*` naming the file to write. 0 on success, -1 on any
// failure (nothing is written then).
DLLEXPORT int sign(const char* templateText, int length, const char* subject, void* output,
                   int* outLength);

// Appends a data document to a signed envelope and writes the result to `outputFile`:
// of the envelope root's further dsig:Object children (after its first child) the first
// is kept and the others removed, then a new Object holding the data document's root
// is appended. The number of bytes written, or -1 when either text does not parse (the
// file is not written then) or the file cannot be written.
DLLEXPORT int addData(const char* signedText, const char* outputFile, const char* dataText);

// Verifies the first Signature of the document (XML text of `length` bytes, or the file
// `document` names when `length` is 0): 0 when it is valid, -1 otherwise.
DLLEXPORT int verify(const char* document, int length);

// Verifies the nested signatures of the document (XML text when it begins with "<", else
// a file name). Signature i (the outermost is 0) that is not valid sets bit i and bit 31;
// when all found are valid the result is 1 << (their number), so 1 for an unsigned
// document. Nesting deeper than 30 signatures is not walked: bit 30 and bit 31 are set. -1 when the
// document cannot be read, or when an error stopped the walk before any signature verified. When
// `output` is not null it receives the document as parsed (allocated by libxml2, freed with
// xmlFree).
DLLEXPORT int verifyAll(const char* document, char** output);
}

// Entry types for binders.
using SealwrightSignProc = int (*)(const char*, int, const char*, void*, int*);
using SealwrightAddDataProc = int (*)(const char*, const char*, const char*);
using SealwrightVerifyProc = int (*)(const char*, int);
using SealwrightVerifyAllProc = int (*)(const char*, char**);
