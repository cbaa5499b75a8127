// The gateway's answers to one exchange (submission, polls, delete request), separated by
// zero bytes in the fuzzer's input, through the envelope client's state machine: each
// answer read as the gateway's envelope, its header, qualifier, body and errors taken.
#include "fuzz/fuzzsupport.h"
#include "gateway/envoyan/exchange.h"
#include "platform/win32.h"

namespace {

void NoWait() {}

LONG WINAPI Progress(LONG, const WCHAR*, const WCHAR*) {
    return 0;
}

using SetAnswers = void (*)(const std::vector<std::string>*);

SetAnswers AnswerSetter() {
    // The answering library beside the target, where the transport looks for its own.
    static SetAnswers setter = [] {
        const std::u16string path = GatewayTransport::LibraryFolder() + u"Hopwire.dll";
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        auto entry =
            module != nullptr
                ? reinterpret_cast<SetAnswers>(GetProcAddress(module, "FuzzGatewayAnswers"))
                : nullptr;
        if (entry == nullptr)
            FuzzFailure("the answering transfer library is not beside the target");
        return entry;
    }();
    return setter;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    SetSecondWait(NoWait);
    AnswerSetter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return -1;
    std::vector<std::string> answers;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= bytes.size() && answers.size() < 12;) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        answers.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    AnswerSetter()(&answers);
    GatewaySettings settings = GatewaySettings::Read();
    settings.endpoint = u"https://gateway.invalid/submission";
    settings.hosts = {u"gateway.invalid"};
    SenderAuthentication authentication{u"clear", u"user7", u"s3cret", nullptr, nullptr};
    GatewayKey keys[1] = {{u"vars", u"123"}};
    {
        GatewayExchange exchange(nullptr, Progress, settings);
        try {
            exchange.SetClass(u"CSSZ_RELDP");
            exchange.SetSubmission(&authentication, u"<Data xmlns=\"urn:test:data\">1</Data>", keys,
                                   1);
            exchange.SetMaxAttempts(4);
            exchange.Run();
            GatewayResults results{sizeof(GatewayResults), nullptr, nullptr, 0, nullptr, nullptr};
            exchange.FillResults(&results);
            for (BSTR text : {results.response, results.errorXml, results.departmentBody})
                if (text) SysFreeString(text);
        } catch (...) {
            // The exported entry turns every failure into its result the same way.
        }
    }
    AnswerSetter()(nullptr);
    return 0;
}
