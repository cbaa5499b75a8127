// Test helper: the code of the structured exception a statement raises (0 when it
// raises none).
#pragma once

#include "platform/win32.h"

template <class F> DWORD RaisedCode(F&& statement) {
    try {
        statement();
    } catch (const StructuredException& e) {
        return e.Code();
    }
    return 0;
}

inline DWORD PageState(const void* at) {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(at, &info, sizeof info);
    return info.State;
}

// Runs check in a child process whose address space is limited to what it already uses
// plus extraBytes, so that reservations and thread stacks beyond that fail; answers the
// value check returned (0..255), or -1 when the child did not end normally.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// The address sanitizer's runtime maps memory of its own for each new thread and stops the
// process when that fails, so thread creation cannot be made to fail under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

template <class F> int RunWithAddressLimit(size_t extraBytes, F&& check) {
    pid_t child = fork();
    if (child == 0) {
        alarm(20);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
        rlimit r{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(254);
        _exit(check() & 0xFF);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
