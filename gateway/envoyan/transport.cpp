/*
 * Posts XML text through a library loaded at run time and turns the reply bytes into a DOM
 * document. Send binds the library if needed, converts its strings, makes the call, decodes the
 * UTF-8 reply and parses it into a fresh document kept for Answer. Progress collects error text
 * during that call, which becomes the message of the exception. Release drops the document and the
 * library, after which the next Send binds again.
 */
#include "gateway/envoyan/transport.h"

#include "gateway/envoyan/stringclient.h"
#include "gateway/envoyan/text.h"
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"
#include "platform/win32/text_format.h"

namespace {

// Converts to the code page; false when a character cannot be written.
bool Narrow(UINT codePage, const std::u16string& text, std::string& out) {
    out.clear();
    // WideCharToMultiByte returns 0 for a zero length, which would read as a failure below; an
    // empty proxy has to pass.
    if (text.empty()) return true;
    int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    if (n <= 0) return false;
    out.resize(size_t(n));
    return WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                               nullptr) == n;
}

} // namespace

std::u16string GatewayTransport::LibraryFolder() {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    std::u16string folder(path, n);
    size_t slash = folder.find_last_of(u"/\\");
    // Keeps the separator so that a file name can be appended directly: "C:\app\x.dll" gives
    // "C:\app\".
    return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

void GatewayTransport::Bind() {
    if (hopwire_) return;
    std::u16string path = LibraryFolder() + u"Hopwire.dll";
    // The altered search path makes the loader look for Hopwire's own dependencies in Hopwire's
    // folder instead of the executable's.
    hopwire_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!hopwire_) throw CMyException(LibraryStrings().Lookup("Hopwire_notfound"), -8);
    send_ = reinterpret_cast<PFN_Send2URL>(GetProcAddress(hopwire_, "Send2URL"));
    if (!send_) throw CMyException(u"Nenalezena funkce Send2URL ve Hopwire.dll", 0);
    free_ = reinterpret_cast<PFN_FreeData>(GetProcAddress(hopwire_, "FreeData"));
    if (!free_) throw CMyException(u"Nenalezena funkce FreeData ve Hopwire.dll", 0);
}

// userData is the address of the errors string on Send's stack, so it is valid only while Send
// runs. Text of the two listed codes is appended, so several reports join into one message.
void WINAPI GatewayTransport::Progress(int code, const char* text, DWORD_PTR userData) {
    if (code == HW_REQUEST_ERROR || code == HW_REQUEST_STATUS)
        *reinterpret_cast<std::u16string*>(userData) += FromAnsi(text);
}

void GatewayTransport::Send(HWND owner, const std::u16string& url, const std::u16string& proxy,
                            const std::u16string& xml, const std::u16string& selectionNamespaces) {
    Bind();
    std::string url8, proxy8, data;
    if (!Narrow(CP_ACP, url, url8) || !Narrow(CP_ACP, proxy, proxy8) || !Narrow(CP_UTF8, xml, data))
        throw CMyException(u"Unicode conversion failed", 0);
    std::u16string errors;
    void* reply = nullptr;
    DWORD replyLength = 0;
    // The proxy pointer and the access mode must agree: an empty proxy gives null with
    // HW_ACCESS_PRECONFIG, otherwise the name goes with HW_ACCESS_PROXY.
    BOOL sent =
        send_(owner, url8.c_str(), nullptr, nullptr, proxy8.empty() ? nullptr : proxy8.c_str(),
              nullptr, nullptr, data.data(), DWORD(data.size()), &reply, &replyLength,
              "Content-Type: text/xml\r\nTimeOut: 90000",
              proxy8.empty() ? HW_ACCESS_PRECONFIG : HW_ACCESS_PROXY,
              reinterpret_cast<DWORD_PTR>(&errors), &GatewayTransport::Progress);
    // Without a reply buffer there is nothing to free, so this throw can leave at once; later
    // failures must first reach free_.
    if (!reply) throw CMyException(errors, -3);
    bool loaded = true;
    answer_ = nullptr;
    try {
        std::u16string text;
        if (replyLength) {
            int n = MultiByteToWideChar(CP_UTF8, 0, static_cast<const char*>(reply),
                                        int(replyLength), nullptr, 0);
            text.resize(size_t(n > 0 ? n : 0));
            if (n > 0)
                MultiByteToWideChar(CP_UTF8, 0, static_cast<const char*>(reply), int(replyLength),
                                    text.data(), n);
        }
        answer_ = NewGatewayDocument(selectionNamespaces);
        LoadGatewayXml(answer_, text); // not XML: an empty document
    } catch (...) {
        // The exception is swallowed here and remembered in loaded, so that the reply is freed on
        // both paths before Send throws its own.
        OutputDebugStringW(u"Exception occurred during loading XML response");
        answer_ = nullptr;
        loaded = false;
    }
    free_(reply);
    if (!sent || !loaded) throw CMyException(errors, -3);
}

void GatewayTransport::Release() {
    answer_ = nullptr;
    if (hopwire_) FreeLibrary(hopwire_);
    // The null handle is what makes Bind load again, and it lets the destructor repeat Release
    // without a second FreeLibrary.
    hopwire_ = nullptr;
    send_ = nullptr;
    free_ = nullptr;
}
