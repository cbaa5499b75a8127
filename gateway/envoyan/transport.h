// The gateway transport: each request is one HTTP POST through Hopwire's Send2URL,
// loaded from this library's folder at the first send of an exchange and kept until
// the exchange ends. The answer becomes an XML document; failures raise CMyException.
#pragma once

#include "gateway/envoyan/records.h"
#include "gateway/envoyan/xmldom.h"
#include "transfer/hopwire/hopwire.h"

#include <string>

class GatewayTransport {
public:
    GatewayTransport() = default;
    ~GatewayTransport() { Release(); }
    GatewayTransport(const GatewayTransport&) = delete;
    GatewayTransport& operator=(const GatewayTransport&) = delete;

    // One POST of the XML text; the answer document replaces the last one.
    void Send(HWND owner, const std::u16string& url, const std::u16string& proxy,
              const std::u16string& xml, const std::u16string& selectionNamespaces);
    IXMLDOMDocument2Ptr Answer() const { return answer_; }
    void Release();

    // The folder Hopwire is loaded from (this library's own; tests move it).
    static std::u16string LibraryFolder();

private:
    void Bind();
    static void WINAPI Progress(int code, const char* text, DWORD_PTR userData);

    HMODULE hopwire_ = nullptr;
    PFN_Send2URL send_ = nullptr;
    PFN_FreeData free_ = nullptr;
    IXMLDOMDocument2Ptr answer_;
};
