// The Moorbox store's dialog library (outside the system, found by name): its records,
// its progress codes, and the move of a file list into the store under the progress
// dialog.
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <string>

namespace fetchel {

// The save dialog's record; pointer fields are pointer-sized, in the record's order.
struct MoorboxSaveRecord {
    uint32_t size = sizeof(MoorboxSaveRecord);
    HWND owner = nullptr;
    uint32_t reserved8 = 0;
    const char* filter = nullptr; // entries separated by zero bytes, ending in two
    uint32_t reserved16[2] = {};
    uint32_t filterIndex = 1;
    char* file = nullptr;
    uint32_t fileSize = 0;
    char* fileTitle = nullptr;
    uint32_t fileTitleSize = 0;
    const char* initialFolder = nullptr;
    const char* title = nullptr;
    uint32_t reserved52[6] = {};
    uint32_t* variable = nullptr;
    const char* templateName = nullptr;
    uint32_t reserved84 = 0;
    uint32_t flags = 0x141F0;
    uint8_t reserved92[46] = {};
    char* target = nullptr;
    uint32_t targetSize = 0;
};

using MoorboxProgress = int(WINAPI*)(intptr_t, int code, intptr_t, const char* text);
constexpr int kMoveFile = 33768;
constexpr int kMoveEnded = 33769;
constexpr int kMoveAskStop = 33770;
constexpr int kStoreBusyError = 40960;

// The move operation's record.
struct MoorboxMoveRecord {
    uint32_t size = sizeof(MoorboxMoveRecord);
    uint32_t reserved4 = 0;
    uint32_t operation = 7;
    uint32_t reserved12 = 0;
    char* target = nullptr;
    uint32_t targetSize = 0;
    const char* fileList = nullptr; // full paths, each ending in a zero byte, then one more
    uint32_t fileListLength = 0;    // final zero included
    uint32_t reserved32 = 0;
    char* file = nullptr;
    uint32_t fileSize = 0;
    MoorboxProgress progress = nullptr;
};

// The library and its four entries, bound once per process until unloaded.
struct MoorboxStore {
    HMODULE library = nullptr;
    int(WINAPI* getSaveFileName)(MoorboxSaveRecord*) = nullptr;
    int(WINAPI* extendedError)() = nullptr;
    int(WINAPI* move)(MoorboxMoveRecord*) = nullptr;
    void(WINAPI* close)() = nullptr;
};
// Finds the library (beside Fetchel, then in the shared folder the registry names); false
// when it or one of its entries is missing.
bool FindMoorboxStore();
// The same search on a worker thread while the dialog "Moorbox" says it is connecting.
bool FindMoorboxStoreWithDialog();
MoorboxStore& TheMoorboxStore();
// Calls the close entry and unloads the library.
void ReleaseMoorboxStore();

// The save dialog's buffers and the record pointing at them.
struct MoorboxSave {
    char file[260] = {};
    char fileTitle[260] = "Add to Moorbox";
    char target[260] = {};
    MoorboxSaveRecord record;
    explicit MoorboxSave(uint32_t* variable);
};

// Moves the list into the store under the progress dialog 202; false when the move failed.
// When the store then reports kStoreBusyError the dialog closes; otherwise it stays with
// the failure text until the user closes it.
bool MoveIntoStore(HWND owner, const std::string& source, const std::string& fileList,
                   int fileCount, MoorboxSave& save, const char* failureText, bool askErrorCode);

} // namespace fetchel
