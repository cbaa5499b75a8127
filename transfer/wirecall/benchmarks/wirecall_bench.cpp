// A 1 MB POST with a 1 MB answer over loopback HTTPS: Wirecall's send2URL against
// Hopwire's Send2URL on the same server in the same run.
#include "transfer/hopwire/hopwire.h"
#include "transfer/wirecall/wirecall.h"

#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32/module.h"
#include "platform/win32/user.h"

#include <benchmark/benchmark.h>

namespace {

// Created on first use and shared by both benchmarks. The answer is as long as the request body,
// so the two measure the same traffic.
loopback::HttpServer& Server() {
    static loopback::HttpServer server(
        [](const loopback::HttpRequest& request) {
            return loopback::Respond(200, "OK", std::string(request.body.size(), 'r'));
        },
        loopback::SelfSigned("127.0.0.1"));
    return server;
}

// Static, so the megabyte is built once and not in each iteration.
const std::string& Body() {
    static const std::string body(1 << 20, 'b');
    return body;
}

// Answers the certificate question send2URL raises for the self-signed certificate; a real message
// box would stop the run.
int Yes(HWND, LPCWSTR, LPCWSTR, UINT) {
    return IDYES;
}

// Takes the place of the WinINet error dialog for Hopwire, so that no iteration waits for a user.
DWORD Accept(HWND, HINTERNET, DWORD, DWORD) {
    return ERROR_SUCCESS;
}

void BM_WirecallSend(benchmark::State& state) {
    PlatformSetMessageBoxHook(Yes);
    std::string url = Server().Url("/post");
    for (auto _ : state) {
        BSTR answer = nullptr;
        DWORD result = send2URL(nullptr, nullptr, 0, nullptr, url.c_str(), "", "", "", "", "",
                                Body().data(), DWORD(Body().size()), &answer, "");
        // The body is plain ASCII, so 1048576 bytes must come back as 1048576 UTF-16 units.
        if (result != 0 || SysStringLen(answer) != Body().size()) state.SkipWithError("failed");
        SysFreeString(answer);
    }
}
BENCHMARK(BM_WirecallSend)->Unit(benchmark::kMillisecond);

void BM_HopwireSend(benchmark::State& state) {
    SetInternetErrorDlgHook(Accept);
    // Hopwire's entries are bound by name at run time, before the loop, so the lookup is not part
    // of the timing.
    HMODULE hopwire = LoadLibraryW(u"Hopwire.dll");
    auto send = reinterpret_cast<PFN_Send2URL>(GetProcAddress(hopwire, "Send2URL"));
    auto release = reinterpret_cast<PFN_FreeData>(GetProcAddress(hopwire, "FreeData"));
    if (!send || !release) {
        state.SkipWithError("Hopwire missing");
        return;
    }
    std::string url = Server().Url("/post");
    for (auto _ : state) {
        void* reply = nullptr;
        DWORD length = 0;
        if (!send(nullptr, url.c_str(), "", "", "", "", "", Body().data(), DWORD(Body().size()),
                  &reply, &length, nullptr, HW_ACCESS_DIRECT, 0, nullptr) ||
            length != Body().size())
            state.SkipWithError("failed");
        // The reply belongs to the caller and is released in each iteration; otherwise a megabyte
        // per round would pile up.
        release(reply);
    }
    FreeLibrary(hopwire);
}
BENCHMARK(BM_HopwireSend)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
