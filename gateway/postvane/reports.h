// The error reports: three XSLT style sheets kept in the library turn the gateway's
// Error element ("ERR_GOVTALK") or the department's error Body ("ERR_RELDP",
// "ERR_PRIHL") into an HTML page.
#pragma once

#include "gateway/envoyan/settings.h"

#include <stdexcept>
#include <string>

struct ReportFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The style sheet's text, as kept in the library (the namespaces are the settings').
std::u16string ReportStyleSheet(const std::u16string& name, const GatewaySettings& settings);

// The HTML report of the error text; empty when the transform gives nothing.
// ReportFailure when the error text is not XML ("Load XML Failed") or the transform
// fails.
std::u16string TransformToErrorReport(const std::u16string& errorXml,
                                      const std::u16string& styleSheet,
                                      const GatewaySettings& settings);
