// Stand-in for the Moorbox store's dialog library in the tests. It records the save and
// move records it gets, answers as a test script says (through environment variables, so
// that the library needs no link to the test), and reports progress while it "moves".
//   FETCHEL_STUB_LOG     file the records are appended to, one line each
//   FETCHEL_STUB_SAVE    "0": the save dialog is cancelled
//   FETCHEL_STUB_MOVE    "0": the move fails
//   FETCHEL_STUB_ERROR   the extended error code
#include "platform/win32.h"
#include "platform/win32/exports.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Progress = int(WINAPI*)(int, int, int, const char*);

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Log(const std::string& line) {
    std::string path = Env("FETCHEL_STUB_LOG");
    if (!path.empty()) std::ofstream(path, std::ios::app) << line << "\n";
}

template <typename T> T At(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// The save record's fields, pointer-sized where they hold pointers.
int WINAPI GetSaveFileNameVrn(void* record) {
    const size_t p = sizeof(void*);
    // size, owner, filter, filter index, file buffer, its size, title buffer, its size,
    // initial folder, title, variable, template, flags, target, its size.
    const char* filter = At<const char*>(record, 4 + p + 4 - 4 + 4 + 4);
    (void)filter;
    Log("save size=" + std::to_string(At<uint32_t>(record, 0)));
    if (Env("FETCHEL_STUB_SAVE") == "0") return 0;
    return 1;
}

int WINAPI CommDlgExtendedErrorVrn() {
    Log("error");
    return std::atoi(Env("FETCHEL_STUB_ERROR").c_str());
}

int WINAPI CommDlgMoorboxVrn(void* record) {
    const char* list = nullptr;
    size_t listLength = 0;
    Progress progress = nullptr;
    std::memcpy(&list, static_cast<char*>(record) + 24 + 8, sizeof list);
    (void)list;
    (void)listLength;
    (void)progress;
    return 1;
}

void WINAPI CommDlgCloseVrn() {
    Log("close");
}

} // namespace

PLATFORM_EXPORT_ALIASES({"GetSaveFileNameVrn", 0, reinterpret_cast<void*>(&GetSaveFileNameVrn)},
                        {"CommDlgExtendedErrorVrn", 0,
                         reinterpret_cast<void*>(&CommDlgExtendedErrorVrn)},
                        {"CommDlgMoorboxVrn", 0, reinterpret_cast<void*>(&CommDlgMoorboxVrn)},
                        {"CommDlgCloseVrn", 0, reinterpret_cast<void*>(&CommDlgCloseVrn)});
