// Runs a command line of a test's own making through the shell (the tests use it to
// cross-check with tools such as openssl, zip and 7z): its exit status, with its output
// and error output together in *output when asked.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testing_support {

inline int RunCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_support
