// The fixed texts of transfer errors, WinINet errors and session status steps.
#include "transfer/fetchel/webtransfer.h"

#include <cstdio>
#include <cstring>

namespace fetchel {

// Turns numeric codes into short English phrases through three independent lookups that share no
// state. Codes for failed transfers cover both this program's small numbers and HTTP statuses,
// WinINet error codes have their own table with two fallbacks, and session steps become progress
// lines. WebTransfer stores the first two kinds in its error record and hands the third straight
// to its status callback. An empty result is a valid answer and means there is no phrase for that
// code.
std::string WebExceptionText(DWORD code) {
    switch (code) {
    case 1:
        return "Error in URL address";
    case 2:
        return "Redirection error";
    case 3:
        return "Connection error";
    case 4:
        return "Acces denied.";
    case 5:
        return "Bad path";
    case 400:
        return "Invalid syntax";
    case 401:
        return "Access denied";
    case 402:
        return "Payment required";
    case 403:
        return "Request forbidden";
    case 404:
        return "Object not found";
    case 405:
        return "Method is not allowed";
    case 406:
        return "No response acceptable to client found";
    case 407:
        return "Proxy authentication required";
    case 408:
        return "Server timed out waiting for request";
    case 409:
        return "User should resubmit with more info";
    case 410:
        return "The resource is no longer available";
    case 500:
        return "Internal server error";
    case 501:
        return "Required not supported";
    default:
        // An unlisted code from 400 up still gets a text: 418, or the 1000 that FtpUpload passes,
        // gives kUnspecificError. A lower one such as 304 gives an empty string, which
        // WebTransfer::Record stores but does not report.
        return code >= 400 ? kUnspecificError : "";
    }
}

// Tries the fixed phrases first, then the message lookup, and last a text built from the number,
// so the result is not left empty for an unknown code. If the lookup fails for 12175, the caller
// gets "Internet error 12175."
std::string InternetErrorText(DWORD code) {
    switch (code) {
    case 12002:
        return "The operation timed out.";
    case 12005:
        return "The URL is invalid.";
    case 12006:
        return "The URL does not use a recognized protocol.";
    case 12007:
        return "The server name or address could not be resolved.";
    case 12013:
        return "The user name was not allowed.";
    case 12014:
        return "The password was not allowed.";
    case 12023:
        return "Direct Internet access is not available.";
    case 12029:
        return "A connection with the server could not be established.";
    case 12030:
        return "The connection with the server was terminated abnormally.";
    case 12031:
        return "The connection with the server was reset.";
    case 12111:
        return "The FTP session was terminated.";
    case 12152:
        return "The server returned an invalid or unrecognized response.";
    default:
        break;
    }
    char buffer[kTextBufferSize] = {};
    if (InternetGetErrorMessageA(code, buffer, sizeof buffer)) return buffer;
    std::snprintf(buffer, sizeof buffer, "Internet error %lu.", static_cast<unsigned long>(code));
    return buffer;
}

// The information pointer is read for steps 10 and 11 alone, as other steps may carry data that is
// not text.
std::string SessionStatusText(DWORD status, const void* information, DWORD length) {
    std::string detail;
    if (information && length && (status == 10 || status == 11)) {
        const char* text = static_cast<const char*>(information);
        // The length bounds the scan, so a text without a terminating zero is not read past its
        // end.
        detail.assign(text, strnlen(text, length));
    }
    char buffer[kTextBufferSize];
    switch (status) {
    case 10:
        std::snprintf(buffer, sizeof buffer, "Looking up the IP address %s", detail.c_str());
        return buffer;
    case 11:
        std::snprintf(buffer, sizeof buffer, "Successfully found the IP address %s",
                      detail.c_str());
        return buffer;
    case 20:
        return "Connecting to the server";
    case 21:
        return "Successfully connected";
    case 30:
        return "Sending the information request";
    case 31:
        return "Successfully sent the information request";
    case 40:
        return "Waiting for the server to respond";
    case 41:
        return "Successfully received a response";
    case 50:
        return "Closing the connection";
    case 51:
        return "Successfully closed the connection";
    case 60:
        return "created the new handle";
    case 70:
        return "Successfully terminated";
    case 100:
        return "Successfully completed the asynchronous operation";
    case 110:
        return "Redirected";
    default:
        return "";
    }
}

} // namespace fetchel
