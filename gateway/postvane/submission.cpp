/*
 * Carries one call from its checks to its result code. RunServiceCall refuses bad input, loads
 * Envoyan and fills a request; for a submission BuildInnerEnvelope first signs and encrypts the
 * data through Envoyan's exports and its XML becomes the request body. Send_GovTalk then runs the
 * exchange, and an error it hands back is turned into an HTML report. Failures travel as
 * exceptions to the two handlers of RunServiceCall, which tell the callback and return a negative
 * code. Envoyan must stay loaded until its buffers are given back, so the scoped objects here rely
 * on their order of declaration.
 */
#include "gateway/postvane/submission.h"

#include "gateway/envoyan/crypto.h"
#include "gateway/envoyan/dumps.h"
#include "gateway/envoyan/stringclient.h"
#include "gateway/postvane/reports.h"
#include "platform/com.h"
#include "platform/win32/module.h"
#include "platform/win32/text_format.h"

#include <memory>

namespace {

constexpr const char* kMd5Identifier = "1.2.840.113549.2.2";
constexpr const char* kRc4Identifier = "1.2.840.113549.3.4";

// A failure outside the library's error record, reported as "Exception_General".
struct UnexpectedFailure {};

// A null pointer becomes an empty string, so callers need only one test for both a missing and an
// empty argument.
std::u16string Text(const WCHAR* text) {
    return text ? std::u16string(text) : std::u16string();
}

CMyException StringFailure(const char* key, LONG code) {
    return CMyException(LibraryStrings().Lookup(key), code);
}

// The callback's answer is dropped here, so a question whose answer matters, such as code 12, has
// to call the callback directly. The text pointer holds only while the callback runs.
void Notify(ProgressCallback callback, LONG code, const std::u16string& text) {
    if (callback) callback(code, text.c_str(), u"");
}

// A code of 0 in the exception means no code of its own, which RunServiceCall reports as -2. Only
// a cancelled signing has its own: -7 from the export becomes -5 for the caller, while -5 from the
// export ends as -2.
CMyException SignFailure(int code) {
    switch (code) {
    case -7:
        return StringFailure("Sign_Storno", -5);
    case -6:
        return StringFailure("Sign_CouldNotOpenMY", 0);
    case -5:
        return StringFailure("Sign_SignerNotFound", 0);
    case -4:
        return StringFailure("Sign_BlobSizeFailed", 0);
    case -3:
        return StringFailure("Sign_MemoryAllocationError", 0);
    case -2:
        return StringFailure("Sign_Failed", 0);
    default:
        return StringFailure("Sign_UnknownException", 0);
    }
}

// The numbers differ in meaning from those of SignFailure, so the two tables can't be shared. Here
// -5 from the export, no recipient found, becomes -4 for the caller; the other codes carry 0 and
// end as -2.
CMyException EncryptFailure(int code) {
    switch (code) {
    case -8:
        return StringFailure("Encrypt_CouldNotOpenRoot", 0);
    case -7:
        return StringFailure("Encrypt_NoContext", 0);
    case -6:
        return StringFailure("Encrypt_CouldNotOpenCA", 0);
    case -5:
        return StringFailure("Encrypt_RecipientNotFound", -4);
    case -4:
        return StringFailure("Encrypt_BlobSizeFailed", 0);
    case -3:
        return StringFailure("Encrypt_MemoryAllocationError", 0);
    case -2:
        return StringFailure("Encrypt_Failed", 0);
    default:
        return StringFailure("Encrypt_UnknownException", 0);
    }
}

// The Envoyan library of one call, loaded from this library's folder.
class EnvoyanLibrary {
public:
    EnvoyanLibrary() {
        WCHAR path[4096];
        DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
        std::u16string file(path, n);
        size_t slash = file.find_last_of(u"/\\");
        file = (slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1)) +
               u"Envoyan.dll";
        // With a full path, this flag makes the loader look for Envoyan's own dependencies in
        // Envoyan's folder rather than in that of the running program.
        module_ = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ~EnvoyanLibrary() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would free the same module handle twice.
    EnvoyanLibrary(const EnvoyanLibrary&) = delete;
    EnvoyanLibrary& operator=(const EnvoyanLibrary&) = delete;
    HMODULE Module() const { return module_; }
    // Gives null when the export is absent, so each pointer has to be tested before it is called.
    template <class F> F Entry(const char* name) const {
        return reinterpret_cast<F>(GetProcAddress(module_, name));
    }

private:
    HMODULE module_ = nullptr;
};

// Buffers of Envoyan, given back to it.
struct EnvoyanBuffer {
    PFN_FreePointer free;
    void* pointer = nullptr;
    // Runs on exceptions too, so a throw between signing and encrypting still returns the buffer.
    // Don't copy a filled one: both copies would free the same pointer.
    ~EnvoyanBuffer() { Release(); }
    void Release() {
        if (pointer && free) free(pointer);
        // Cleared so that the destructor does nothing after an early Release.
        pointer = nullptr;
    }
};

struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        // S_FALSE, given when COM was already initialized on this thread, also counts as success
        // and needs its matching CoUninitialize; a failed call must not have one.
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// What Envoyan handed back, freed with the call.
struct Results : GatewayResults {
    Results() : GatewayResults{sizeof(GatewayResults), nullptr, nullptr, 0, nullptr, nullptr} {}
    ~Results() {
        for (BSTR text : {response, errorXml, departmentBody})
            if (text) SysFreeString(text);
    }
};

} // namespace

std::u16string BuildInnerEnvelope(MessageClass kind, const std::string& data, HWND owner,
                                  ProgressCallback callback, const CryptoExports& crypto,
                                  const GatewaySettings& settings) {
    InnerEnvelope envelope(kind, settings);
    // An answer of 1 to code 12 asks for a dump of the plain data; without a callback no dump is
    // written.
    if (callback && callback(12, u"", u"") == 1) {
        const char* name = kind == MessageClass::Reldp ? "DataForRELDP.xml" : "DataForPRIHL.xml";
        OutputDebugStringA((std::string("Zapisuji XML dokument do GT_") + name).c_str());
        WriteGatewayDump(name, data);
    }
    const BYTE* bytes = reinterpret_cast<const BYTE*>(data.c_str());
    Notify(callback, 27, LibraryStrings().Lookup("Pre_Signing_Start"));
    EnvoyanBuffer signature{crypto.free};
    DWORD signatureLength = 0;
    if (crypto.sign) {
        BYTE* made = nullptr;
        int code =
            crypto.sign(owner, bytes, DWORD(data.size()), &made, &signatureLength, kMd5Identifier);
        // Stored before the code is checked, so that a buffer handed out along with a failure is
        // still freed when the exception leaves.
        signature.pointer = made;
        // Not a CMyException, so it ends in the general handler as -1 and not as one of the
        // signing texts.
        if (code == kSignCoreUnavailable) throw UnexpectedFailure();
        if (code != 0) throw SignFailure(code);
    }
    // Also reached when the DigitalSign export is absent, since the pointer then stays null.
    if (!signature.pointer) throw StringFailure("Data_not_signed", 0);
    Notify(callback, 28, LibraryStrings().Lookup("Pre_Signing_Finish"));
    // The Base64 texts stay until the envelope's text is made; the binary forms go now.
    EnvoyanBuffer signatureText{crypto.free};
    if (crypto.base64)
        signatureText.pointer =
            crypto.base64(static_cast<BYTE*>(signature.pointer), signatureLength);
    envelope.SetSignature(static_cast<const char*>(signatureText.pointer));
    signature.Release();
    Notify(callback, 29, LibraryStrings().Lookup("Pre_Encrypting_Start"));
    EnvoyanBuffer message{crypto.free};
    DWORD messageLength = 0;
    if (crypto.encrypt) {
        BYTE* made = nullptr;
        // Encrypts the same bytes that were signed, not the signature; the two results go into
        // separate parts of the envelope.
        int code = crypto.encrypt(settings.serviceCertificate.c_str(), bytes, DWORD(data.size()),
                                  &made, &messageLength, kRc4Identifier);
        message.pointer = made;
        if (code != 0) throw EncryptFailure(code);
    }
    if (!message.pointer) throw StringFailure("Data_not_encrypted", 0);
    Notify(callback, 30, LibraryStrings().Lookup("Pre_Encrypting_Finish"));
    EnvoyanBuffer bodyText{crypto.free};
    if (crypto.base64)
        bodyText.pointer = crypto.base64(static_cast<BYTE*>(message.pointer), messageLength);
    envelope.SetBody(static_cast<const char*>(bodyText.pointer));
    message.Release();
    return envelope.Xml();
}

LONG RunServiceCall(const ServiceCall& call) {
    // Declared outside the try block so that COM outlasts the library, the results and the
    // handlers.
    ComScope com;
    // The callback hears nothing of this failure; the return value is the only sign.
    if (FAILED(com.hr)) return -1;
    try {
        const std::u16string className = Text(call.messageClass);
        if (className.empty()) throw StringFailure("Class_not_exists", -6);
        MessageClass kind = MessageClassOf(className);
        if (kind == MessageClass::None) throw StringFailure("Class_unknown", -6);
        // Nothing to send or to ask about is refused before anything is built or sent.
        if (call.poll && Text(call.transactionId).empty())
            throw CMyException(u"The transaction id of the submission is missing", 0);
        if (!call.poll && !call.formData) throw CMyException(u"There is no form data to submit", 0);

        // Declared before everything obtained from it, so it is unloaded last when the block is
        // left.
        EnvoyanLibrary envoyan;
        if (!envoyan.Module()) throw StringFailure("Envoyan_dll_notfound", -7);
        auto sendGovTalk = envoyan.Entry<PFN_Send_GovTalk>("Send_GovTalk");
        if (!sendGovTalk) throw CMyException(u"Nenalezena funkce Send_GovTalk v Envoyan.dll", 0);
        if (auto setLanguage = envoyan.Entry<PFN_SetLanguage>("SetLanguage"))
            setLanguage(LibraryStrings().Language());

        const GatewaySettings settings = GatewaySettings::Read();
        // The request only points to this, to the key and to the body text, so all three must live
        // until Send_GovTalk returns.
        SenderAuthentication authentication{u"clear", call.user, call.password, nullptr, nullptr};
        GatewayKey key{u"vars", call.variableSymbol};
        GatewayRequest request{};
        request.size = 40;
        request.owner = call.owner;
        request.proxy = call.proxy;
        request.messageClass = call.messageClass;
        request.authentication = &authentication;
        request.keys = &key;
        request.keyCount = 1;
        request.maxAttempts = 50;
        // Kept outside the branch below because request.body points into it during the exchange.
        std::u16string body;
        if (call.poll) {
            request.correlationId = call.transactionId;
        } else {
            std::string data;
            if (!FormDataToUtf8(call.formData, data))
                throw CMyException(u"The form data is not valid Unicode text", 0);
            CryptoExports crypto;
            crypto.sign = envoyan.Entry<PFN_DigitalSign>("DigitalSign");
            crypto.encrypt = envoyan.Entry<PFN_Encrypt>("Encrypt");
            crypto.base64 = envoyan.Entry<PFN_BinaryToBase64String>("BinaryToBase64String");
            crypto.free = envoyan.Entry<PFN_FreePointer>("FreePointer");
            body = BuildInnerEnvelope(kind, data, call.owner, call.callback, crypto, settings);
            request.body = body.c_str();
        }

        Results results;
        results.callback = call.callback;
        LONG result = sendGovTalk(&request, &results);
        if (results.errorNumber != 0) {
            std::u16string report;
            // The department's body wins over the gateway's Error element when both came back.
            // With neither, the caller's report pointer is left as it was.
            if (results.departmentBody)
                report = TransformToErrorReport(
                    Text(results.departmentBody),
                    kind == MessageClass::Reldp ? u"ERR_RELDP" : u"ERR_PRIHL", settings);
            else if (results.errorXml)
                report = TransformToErrorReport(Text(results.errorXml), u"ERR_GOVTALK", settings);
            if ((results.departmentBody || results.errorXml) && call.report)
                *call.report = report.empty()
                                   ? nullptr
                                   : SysAllocStringLen(report.data(), UINT(report.size()));
        }
        return result;
    } catch (const CMyException& failure) {
        OutputDebugStringW((u"Exception: " + failure.Text() + u"\n").c_str());
        // Example: missing form data is thrown with 0 and returned as -2, while an unknown class
        // keeps its -6.
        LONG code = failure.Code() == 0 ? -2 : failure.Code();
        Notify(call.callback, code, failure.Text());
        return code;
    } catch (...) {
        if (call.callback) call.callback(-1, LibraryStrings().Lookup("Exception_General"), nullptr);
        return -1;
    }
}
