// The transport under the form's sends: one POST of a request body through the transfer
// library Hopwire (loaded beside the core for each call), and the check of a reply that
// comes back as a signed PKCS#7 message. Such a reply counts as signed only when its
// signature verifies with an accepted digest and its signer chains to a trust anchor.
#pragma once

#include "platform/com.h"
#include "platform/crypt.h"

#include <string>

// Posts the body to the url. S_OK when the library reports success, E_FAIL when it reports
// failure (*reply then holds the library's error texts, empty when it gave none),
// E_NOTIMPL when the library or its entry is missing (nothing is written then).
// A reply of valid UTF-8 is the reply text. Other bytes that form a PKCS#7 signed message
// are checked: a verified one gives its content as the reply, replaces *status by the
// signer's common name and sets both flags (when given) to 1; one that does not verify
// (bad signature, refused digest, untrusted signer) sets *replySigned to 1 and
// *signatureValid to 0, leaves *status alone and gives an empty reply. Any other bytes are
// a plain reply, read as Latin-1, and the flags stay unwritten.
// With a proxy URL the library uses that proxy, else the system's proxy settings.
HRESULT PostToUrl(HWND owner, const std::u16string& url, const std::u16string& user,
                  const std::u16string& password, const std::u16string& proxyUrl,
                  const std::u16string& proxyUser, const std::u16string& proxyPassword,
                  const BYTE* body, DWORD bodyLength, std::u16string* reply, std::u16string* status,
                  const std::u16string& headers, BYTE* replySigned, BYTE* signatureValid);

// What a reply's bytes are as a signed message.
enum class ReplySignature {
    kNotSigned, // no PKCS#7 signed message (a plain reply)
    kVerified,  // signature and signer's chain check out
    kRefused,   // a signed message that does not verify, or whose signer is not trusted
};

// Checks the bytes as a PKCS#7 signed message with its content attached. Only MD5, SHA-1
// and SHA-256 digests are accepted. On kVerified *content receives the content and *signer
// the signer's certificate (release it with FreeCertificate); otherwise both are left
// empty. Never ends the process: a failed allocation is a refused verification.
ReplySignature VerifySignedReply(const BYTE* bytes, DWORD length, std::string* content,
                                 PCCERT_CONTEXT* signer);

// The callback handed to Hopwire (exported as "?CallBack@@YGXHPADH@Z" as well): the texts
// of codes 50 (the error's message) and 51 (HTTP status and text) are appended to the
// error text of the call whose user data it is; other codes are progress steps.
extern "C" DLLEXPORT void WINAPI CallBack(int code, const char* text, DWORD_PTR userData);

// Where Hopwire is looked for: empty (the default) means beside the core; a folder replaces
// that place (the tests point it at an empty folder to take the library away).
void SetTransferLibraryFolder(const std::u16string& folder);
