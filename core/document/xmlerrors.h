// How the core talks to the XML layer: every call goes through XmlCall, which hands a
// failed HRESULT to the one reporter and lets the caller go on with an empty result
// (nothing is thrown); dereferencing a null smart reference raises _com_error(E_POINTER),
// which the large operations (load, save, transformation) catch. The reporter posts the
// failure to the debug channel and keeps its description as the last error text, which
// operations that run a sequence of calls read to say what went wrong. Parse errors of
// loaded documents have a text form and a message box of their own.
#pragma once

#include "platform/msxml.h"

#include <string>

// Reports a failed call (hr) made on iface, an interface of type iid: posts " Error code:
// 0x<eight hexadecimal digits> Reason: <description>" to the debug channel and keeps the
// description as the last error text. Nothing happens for a success or when the failing
// call left no error info on the thread. Callable from any thread.
void ReportMsxmlCallError(HRESULT hr, IUnknown* iface, REFIID iid);

// A copy of the last error text (empty before the first reported failure).
std::u16string LastComErrorText();
void ClearLastComErrorText();

// The process-wide busy flag: set while a parse error box is shown and while a field
// editor starts; the view update does nothing meanwhile.
bool IsXmlBusy();
void SetXmlBusy(bool busy);

// The parse error as text: error code, reason, source text, URL, line and position, each
// after its label from the core's string set, one to a line. Empty when the error code
// is 0 (or there is no error object).
std::u16string ParseErrorText(IXMLDOMParseError* error);
// Shows ParseErrorText in a message box owned by the window (null: none; caption
// "ParseError" from the string set), with the busy flag set meanwhile; -1 then, 0 when
// there was no error.
int ReportParseError(IXMLDOMParseError* error, HWND owner = nullptr);

// Shows "transformation failed" (caption "Error", fixed texts), with the XML layer's last
// error text on a line of its own, owned by the window (null: no owner).
void ShowTransformFailure(HWND owner);
// Writes a raised COM error (code, meaning, source, description) to the diagnostic output
// (the trace window and the platform's debug output), never to the standard output.
void DumpComError(const _com_error& error);
// The text DumpComError writes.
std::u16string ComErrorText(const _com_error& error);

// Calls through to the XML layer: XmlCall(node, node->get_parentNode(&parent)). True when
// the call succeeded; a failure is reported and answers false.
template <class I> bool XmlCall(I* iface, HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    ReportMsxmlCallError(hr, iface, I::iid);
    return false;
}
template <class I> bool XmlCall(const _com_ptr_t<I>& iface, HRESULT hr) {
    return XmlCall<I>(iface.GetInterfacePtr(), hr);
}
