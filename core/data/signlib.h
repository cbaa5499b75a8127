// The core's way to the signature library Sealwright: loaded by file name beside the core
// for each call and bound by the decorated names its alias table serves. A missing library
// or entry is a failure of the call, never a silent success.
#pragma once

#include "platform/com.h"

#include <string>

// Signs the enveloping signature template (sent as UTF-8, exactly as given) with the
// certificate of the user's "MY" store whose subject is the signer; S_OK with the signed
// text, else a failure: HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) or
// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) without the library or its entry, E_FAIL when
// the library refused or answered no text.
HRESULT SignLibSign(const std::u16string& xmlText, const std::u16string& signer,
                    std::string* signedText);

// Verifies every nested signature of the source: a string (a path, or the XML text when it
// starts with "<"), or the document's bytes (a byte array or a stream, read from its
// start; they must hold the XML text, never a path). The library's code: -1 when the library or
// its entry is missing or the document cannot be read; negative when a signature failed
// (bit i: signature i, the outermost being 0, did not verify); otherwise 1 << (the number
// of signatures). keptText receives the document text as the library read it.
LONG SignLibVerifyAll(const VARIANT& source, std::string* keptText);

// Verifies the first signature of the signed document file at path: 0 when it verifies,
// -1 when it does not or the library or its entry is missing.
LONG SignLibVerify(const std::u16string& path);

// Writes the signed text with the data document added to path: through a temporary file
// beside it (the library writes that one), renamed over path only when the library
// succeeded. The library's byte count, or -1 on any failure (the old file then stays).
int SignLibAddData(const std::string& keptText, const std::string& path,
                   const std::string& dataText);

// Where the library is looked for: empty (the default) means beside the core; a folder
// replaces that place (the tests point it at an empty folder to take the library away).
void SetSignLibraryFolder(const std::u16string& folder);
