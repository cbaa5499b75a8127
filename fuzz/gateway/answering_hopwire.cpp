// The transfer library as the gateway fuzz target loads it: every request is answered
// with the next of the answers the target handed over, and once they are used up the
// transfer fails as a connection would.
#include "transfer/hopwire/hopwire.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const std::vector<std::string>* g_answers = nullptr;
size_t g_next = 0;
} // namespace

extern "C" {

DLLEXPORT void FuzzGatewayAnswers(const std::vector<std::string>* answers) {
    g_answers = answers;
    g_next = 0;
}

DLLEXPORT BOOL WINAPI Send2URL(HWND, const char*, const char*, const char*, const char*,
                               const char*, const char*, const void*, DWORD, void** response,
                               DWORD* responseLength, const char*, DWORD, DWORD_PTR,
                               TransferCallback) {
    *response = nullptr;
    *responseLength = 0;
    if (g_answers == nullptr || g_next >= g_answers->size()) return FALSE;
    const std::string& answer = (*g_answers)[g_next++];
    void* copy = std::malloc(answer.size() + 1);
    std::memcpy(copy, answer.data(), answer.size());
    static_cast<char*>(copy)[answer.size()] = '\0';
    *response = copy;
    *responseLength = DWORD(answer.size());
    return TRUE;
}

DLLEXPORT BOOL WINAPI FreeData(void* data) {
    std::free(data);
    return TRUE;
}

} // extern "C"
