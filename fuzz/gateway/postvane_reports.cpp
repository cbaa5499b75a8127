// The error texts of the gateway's and the department's answers through the
// social-security library's error reports (each of its three style sheets).
#include "fuzz/fuzzsupport.h"
#include "gateway/postvane/reports.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 100000) return -1;
    const GatewaySettings settings = GatewaySettings::Read();
    const char16_t* const names[] = {u"ERR_GOVTALK", u"ERR_RELDP", u"ERR_PRIHL"};
    const std::u16string errorXml =
        FromUtf8(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        TransformToErrorReport(errorXml, names[data[0] % 3], settings);
    } catch (const ReportFailure&) {
    }
    return 0;
}
