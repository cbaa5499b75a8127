// Where the gateway libraries find what the deployment decides: the gateway's endpoint,
// the hosts an answer may move the endpoint to, the namespaces of the envelopes and the
// subject text of the service's encryption certificate. All are text values of the key
// HKEY_CURRENT_USER\SOFTWARE\Velmaris\Gateway; a missing value takes its default.
#pragma once

#include <string>
#include <vector>

struct GatewaySettings {
    std::u16string endpoint;            // "Endpoint"
    std::vector<std::u16string> hosts;  // "GatewayHosts": host names separated by ";"
    std::u16string envelopeNamespace;   // "EnvelopeNamespace"
    std::u16string reldpNamespace;      // "ReldpNamespace"
    std::u16string empNamespace;        // "EmpNamespace"
    std::u16string reldpErrorNamespace; // "ReldpErrorNamespace"
    std::u16string serviceCertificate;  // "ServiceCertificate"

    // The values as they stand now (read at every call, so a change needs no restart).
    static GatewaySettings Read();
    // Whether the URL may carry further requests: https on one of the hosts (case
    // ignored), with or without a port.
    bool AcceptsEndpoint(const std::u16string& url) const;
};

inline constexpr const char16_t* kGatewaySettingsKey = u"SOFTWARE\\Velmaris\\Gateway";
inline constexpr const char16_t* kXmlDsigNamespace = u"http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char16_t* kMsxmlDataTypesNamespace = u"urn:schemas-microsoft-com:datatypes";
