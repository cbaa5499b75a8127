/*
 * Turns failed XML calls and parse errors into readable text and shows some of it in message
 * boxes. A failed call's COM description goes to the debug channel and into one process-wide
 * string, which stays until the next reported failure or an explicit clear. Code that wants only
 * its own failures must therefore clear that string before its sequence of calls. Parse errors
 * take a separate path: their text is built from the error object handed in, not from the stored
 * string.
 */
#include "core/document/xmlerrors.h"

#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"
#include "platform/win32/user.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Any thread's failed call may replace the text (a document's worker thread talks to the
// XML layer too), so it is guarded and handed out as copies.
std::mutex g_lastErrorLock;
std::u16string g_lastErrorText;
// A switch, not a counter: the last store wins, so nested users do not add up.
std::atomic<bool> g_busy{false};

std::u16string Widen(const char* text) {
    std::u16string out;
    // The cast to unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; *text; ++text)
        out += char16_t(static_cast<unsigned char>(*text));
    return out;
}

std::u16string BstrText(BSTR text) {
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

} // namespace

void ReportMsxmlCallError(HRESULT hr, IUnknown*, REFIID) {
    if (hr == S_OK) return;
    IErrorInfo* info = nullptr;
    // GetErrorInfo also removes the error object from the thread, so one failure can be reported
    // once and the caller must release the object.
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return;
    BSTR description = nullptr;
    info->GetDescription(&description);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
    std::u16string reason = BstrText(description);
    std::u16string text = u" Error code: " + Widen(code) + u" Reason: " + reason;
    PostDebugText(text.c_str(), 0);
    {
        std::lock_guard<std::mutex> guard(g_lastErrorLock);
        g_lastErrorText = reason;
    }
    SysFreeString(description);
    info->Release();
}

std::u16string LastComErrorText() {
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    return g_lastErrorText;
}

void ClearLastComErrorText() {
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    g_lastErrorText.clear();
}

bool IsXmlBusy() {
    return g_busy.load();
}

void SetXmlBusy(bool busy) {
    g_busy.store(busy);
}

std::u16string ParseErrorText(IXMLDOMParseError* error) {
    LONG code = 0;
    // A failed read of the code counts as no error.
    if (error == nullptr || !XmlCall(error, error->get_errorCode(&code)) || code == 0) return {};
    _bstr_t reason, source, url;
    LONG line = 0, position = 0;
    XmlCall(error, error->get_reason(reason.GetAddress()));
    XmlCall(error, error->get_srcText(source.GetAddress()));
    XmlCall(error, error->get_url(url.GetAddress()));
    XmlCall(error, error->get_line(&line));
    XmlCall(error, error->get_linepos(&position));
    auto text = [](const _bstr_t& value) {
        // An empty _bstr_t yields a null pointer, from which a string must not be built.
        return std::u16string(static_cast<const WCHAR*>(value) ? static_cast<const WCHAR*>(value)
                                                               : u"",
                              value.length());
    };
    // Codes print as signed decimals: 0xC00CE224 appears as -1072897500.
    auto number = [](LONG value) { return Widen(std::to_string(value).c_str()); };
    std::u16string report;
    report += GetUIString("ErrorCode") + number(code) + u"\n";
    report += GetUIString("Reason") + text(reason) + u"\n";
    report += GetUIString("SourceText") + text(source);
    report += u"\nURL: " + text(url) + u"\n";
    report += GetUIString("SourceLine") + number(line) + u"\n";
    report += GetUIString("SourcePos") + number(position);
    return report;
}

int ReportParseError(IXMLDOMParseError* error, HWND owner) {
    std::u16string report = ParseErrorText(error);
    if (report.empty()) return 0;
    // The box runs its own message loop, so window messages still arrive while it is open.
    SetXmlBusy(true);
    MessageBoxW(owner, report.c_str(), GetUIString("ParseError"), MB_OK);
    SetXmlBusy(false);
    return -1;
}

void ShowTransformFailure(HWND owner) {
    std::u16string message = u"transformation failed";
    const std::u16string reason = LastComErrorText();
    if (!reason.empty()) message += u"\n" + reason;
    MessageBoxW(owner, message.c_str(), u"Error", MB_OK);
}

// DumpComError is defined with the automation objects' COM services (core/automation/formobject.cpp).
