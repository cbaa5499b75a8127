// The service's inner envelopes: the form data, signed and encrypted, as Base64 text in
// the envelope of its message class ("CSSZ_RELDP" or "CSSZ_PRIHL"), built with the
// signing and encryption exports of the loaded Envoyan.
#pragma once

#include "gateway/envoyan/envoyan.h"
#include "gateway/envoyan/settings.h"
#include "gateway/envoyan/xmldom.h"

#include <string>
#include <string_view>

enum class MessageClass { None = 0, Reldp = 1, Prihl = 2 };

// 1 for "CSSZ_RELDP", 2 for "CSSZ_PRIHL" (compared exactly), None otherwise.
MessageClass MessageClassOf(const std::u16string& text);

// The Envoyan exports the build uses (null when the library lacks them).
struct CryptoExports {
    PFN_DigitalSign sign = nullptr;
    PFN_Encrypt encrypt = nullptr;
    PFN_BinaryToBase64String base64 = nullptr;
    PFN_FreePointer free = nullptr;
};

// The template of the class, as kept in the library.
std::u16string InnerTemplateText(MessageClass kind, const GatewaySettings& settings);

// Form data as UTF-8; false when the text is not valid UTF-16 (an unpaired surrogate).
bool FormDataToUtf8(const std::u16string& text, std::string& out);

class InnerEnvelope {
public:
    InnerEnvelope(MessageClass kind, const GatewaySettings& settings);
    // Puts the Base64 text into the Signature or the Body element (CMyException
    // "Signature node not found" / "Body node not found"). The text is borrowed: it must
    // stay until Xml() has been called.
    void SetSignature(const char* base64);
    void SetBody(const char* base64);
    // The document's XML text.
    std::u16string Xml() const;

private:
    void Fill(const std::u16string& xpath, const char16_t* missing, const char16_t* marker);
    MessageClass kind_;
    IXMLDOMDocument2Ptr document_;
    // The Base64 texts stand in the document as markers and join its text when it is
    // written out: megabytes of Base64 need no round trip through the document's own
    // encoding, and Base64 needs no escaping.
    std::string_view signature_, body_;
};
