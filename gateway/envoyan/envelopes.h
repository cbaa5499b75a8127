// The four envelope templates of the gateway (submission, poll, delete request, data
// request), kept in the library as texts, and how each request fills them. The
// envelope namespace is a setting; XPath expressions bind it to the prefix "gvt".
#pragma once

#include "gateway/envoyan/records.h"
#include "gateway/envoyan/xmldom.h"

#include <string>

enum class EnvelopeTemplate { Submission, Polling, DeleteRequest, DataRequest };

class EnvoyanEnvelopes {
public:
    explicit EnvoyanEnvelopes(std::u16string envelopeNamespace);

    // "xmlns:gvt='<namespace>'": the binding every envelope and answer gets.
    std::u16string SelectionNamespaces() const;
    const std::u16string& Namespace() const { return namespace_; }
    // The template's text, as kept in the library.
    std::u16string TemplateText(EnvelopeTemplate kind) const;

    // A submission: class, authentication (may be null), keys, body. A body that is not
    // well-formed XML is refused (CMyException code 0) before anything is sent.
    IXMLDOMDocument2Ptr Submission(const std::u16string& messageClass,
                                   const SenderAuthentication* authentication,
                                   const GatewayKey* keys, long keyCount,
                                   const std::u16string& body) const;
    IXMLDOMDocument2Ptr Poll(const std::u16string& messageClass,
                             const std::u16string& correlationId) const;
    IXMLDOMDocument2Ptr DeleteRequest(const std::u16string& messageClass,
                                      const std::u16string& correlationId) const;
    // start and end: "YYYY-MM-DDThh:mm:ss" (a fraction is ignored).
    IXMLDOMDocument2Ptr DataRequest(const std::u16string& messageClass,
                                    const SenderAuthentication* authentication,
                                    const GatewayKey* keys, long keyCount,
                                    const std::u16string& start, const std::u16string& end) const;

    // The envelope's text for a dump: the authentication Value elements left empty.
    static std::u16string DumpText(IXMLDOMDocument2* envelope);

private:
    IXMLDOMDocument2Ptr Load(EnvelopeTemplate kind) const;
    void SetHeaderValue(IXMLDOMNode* header, const std::u16string& path,
                        const std::u16string& text) const;
    void AddAuthentication(IXMLDOMDocument2* document,
                           const SenderAuthentication* authentication) const;
    void AddKeys(IXMLDOMDocument2* document, const GatewayKey* keys, long keyCount) const;
    // The class, the sender's authentication and the keys of a submission or data
    // request; answers the Body element (the texts name what is missing).
    IXMLDOMNodePtr FillSender(IXMLDOMDocument2* document, const char16_t* noHeader,
                              const std::u16string& messageClass,
                              const SenderAuthentication* authentication, const GatewayKey* keys,
                              long keyCount, const char16_t* noBody) const;
    IXMLDOMDocument2Ptr PollOrDelete(EnvelopeTemplate kind, const std::u16string& messageClass,
                                     const std::u16string& correlationId) const;

    std::u16string namespace_;
};
