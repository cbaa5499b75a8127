// The Moorbox store's dialog library, the move into the store, and add_to_Moorbox.
#include "transfer/fetchel/fetchel.h"
#include "transfer/fetchel/dialogs.h"
#include "transfer/fetchel/moorbox.h"
#include "transfer/fetchel/progress.h"

#include "platform/win32/maker_folder.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fetchel {

namespace {

namespace fs = std::filesystem;

// Pairs of label and pattern, each ending in a zero byte; the literal's own terminator supplies
// the second zero that closes the list.
const char kFilter[] = "Only Directories\0\\\0All Files\0*.*\0";
const char kInitialFolder[] = ":DTollbase/Moorbox/";

uint32_t g_addVariable = 0;

// Binds all four entries or none. It owns the handle it is given: on a missing entry it unloads
// the library and clears the store, so that the library test in FindMoorboxStore does not take a
// half-bound store for a ready one.
bool Bind(HMODULE library) {
    MoorboxStore& store = TheMoorboxStore();
    store.library = library;
    store.getSaveFileName = reinterpret_cast<decltype(store.getSaveFileName)>(
        GetProcAddress(library, "GetSaveFileNameVrn"));
    store.extendedError = reinterpret_cast<decltype(store.extendedError)>(
        GetProcAddress(library, "CommDlgExtendedErrorVrn"));
    store.move =
        reinterpret_cast<decltype(store.move)>(GetProcAddress(library, "CommDlgMoorboxVrn"));
    store.close =
        reinterpret_cast<decltype(store.close)>(GetProcAddress(library, "CommDlgCloseVrn"));
    if (store.getSaveFileName && store.extendedError && store.move && store.close) return true;
    FreeLibrary(library);
    store = {};
    return false;
}

// The move's progress, counted over the callbacks of one move.
std::atomic<int> g_moveCount{0};
std::atomic<bool> g_moveCountFailed{false};

// Passed to the store as the move's callback. The bar shows files already done: with three files,
// the first notice moves nothing, the next two set 1 and 2, and the end sets 3.
int WINAPI MoveProgress(intptr_t, int code, intptr_t, const char* text) {
    switch (code) {
    case kMoveFile:
        ProgressSetFile(text);
        if (g_moveCount > 0) ProgressSetPosition(g_moveCount);
        ++g_moveCount;
        return 0;
    case kMoveEnded:
        ProgressSetPosition(g_moveCount);
        // A number of file notices that differs from the dialog's range counts as a failure, even
        // when the move itself returns success. The count must be compared before it is reset.
        g_moveCountFailed = ProgressRange() != g_moveCount;
        g_moveCount = 0;
        return 0;
    case kMoveAskStop:
        return ProgressCancelRequested() ? 1 : 0;
    default:
        return 0;
    }
}

// Lives on the stack of MoveIntoStore, which is enough because ShowProgress joins the worker
// before it returns; failed is read after that join.
struct MoveWork {
    MoorboxMoveRecord record;
    const char* failureText;
    bool askErrorCode;
    bool failed = false;
};

void RunMove(void* parameter) {
    auto& work = *static_cast<MoveWork*>(parameter);
    MoorboxStore& store = TheMoorboxStore();
    g_moveCount = 0;
    g_moveCountFailed = false;
    work.record.progress = MoveProgress;
    const bool moved = store.move(&work.record) != 0;
    work.failed = !moved || g_moveCountFailed;
    if (!work.failed) {
        ProgressClose();
        return;
    }
    ProgressSetState(work.failureText);
    if (work.askErrorCode && store.extendedError() == kStoreBusyError)
        ProgressClose();
    else
        ProgressFinish();
}

// The number of files in a list of files and folders (folders counted recursively).
int CountFiles(const char* list) {
    // Entries that do not exist add nothing, and an error while walking a folder ends that
    // folder's walk without throwing. The total becomes the progress range that MoveProgress
    // checks.
    int count = 0;
    std::error_code error;
    for (const char* entry = list; *entry; entry += std::strlen(entry) + 1) {
        fs::path path(entry);
        if (fs::is_regular_file(path, error)) {
            ++count;
        } else if (fs::is_directory(path, error)) {
            for (auto it = fs::recursive_directory_iterator(
                     path, fs::directory_options::skip_permission_denied, error);
                 !error && it != fs::recursive_directory_iterator(); it.increment(error))
                if (it->is_regular_file(error)) ++count;
        }
    }
    return count;
}

size_t ListLength(const char* list) {
    // Counts every terminator, the list's final one included: "a", "bc" and the closing zero take
    // 2 + 3 + 1 = 6 bytes.
    const char* end = list;
    while (*end)
        end += std::strlen(end) + 1;
    return size_t(end - list) + 1;
}

const PLATFORM_DIALOG_ITEM kConnectingItems[] = {
    {u"STATIC", u"Connecting to Moorbox\nin progress...", 0xFFFF, SS_CENTER, 0, 10, 10, 120, 20},
};
PLATFORM_DIALOG_RESOURCE(203, (PLATFORM_DIALOG_TEMPLATE{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0,
                                                        0, 140, 40, u"Moorbox", 8, u"MS Sans Serif",
                                                        kConnectingItems,
                                                        int(std::size(kConnectingItems))}));

struct Search {
    std::thread worker;
    std::atomic<bool> found{false};
};

INT_PTR CALLBACK ConnectingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        RECT desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        CentreIn(dialog, desktop);
        auto* search = reinterpret_cast<Search*>(lParam);
        // The search starts once the dialog exists, so the worker has a window to post to. It
        // posts rather than calling EndDialog, which belongs on the dialog's own thread.
        search->worker = std::thread([search, dialog] {
            search->found = FindMoorboxStore();
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool FindMoorboxStoreWithDialog() {
    Search search;
    DialogBoxParamW(PlatformCurrentModule(), MAKEINTRESOURCEW(203), nullptr, ConnectingDialogProc,
                    reinterpret_cast<LPARAM>(&search));
    // The worker uses search, a local, so it must end before this returns. If the dialog did not
    // open, no worker was started and found is still false.
    if (search.worker.joinable()) search.worker.join();
    return search.found;
}

MoorboxStore& TheMoorboxStore() {
    static MoorboxStore store;
    return store;
}

bool FindMoorboxStore() {
    MoorboxStore& store = TheMoorboxStore();
    if (store.library) return true;
    // Beside this library first.
    char16_t own[MAX_PATH] = {};
    GetModuleFileNameW(PlatformCurrentModule(), own, MAX_PATH);
    std::u16string folder(own);
    folder = folder.substr(0, folder.find_last_of(u'/') + 1);
    // The first library that loads settles the search: when Bind rejects it, the shared folder is
    // not tried.
    if (HMODULE library = LoadLibraryW((folder + u"CDlgVrn.dll").c_str())) return Bind(library);
    // Then the shared folder that the registry names.
    std::u16string shared;
    if (PlatformMakerSharedFolder(shared, true, MakerFolderFallback::SystemCommonFiles) !=
        ERROR_SUCCESS)
        return false;
    if (HMODULE library = LoadLibraryW((shared + u"CDlgVrn.dll").c_str())) return Bind(library);
    return false;
}

void ReleaseMoorboxStore() {
    MoorboxStore& store = TheMoorboxStore();
    if (!store.library) return;
    // The close entry lies in the library, so it is called before the unload. Clearing the store
    // lets the next search load it afresh.
    store.close();
    FreeLibrary(store.library);
    store = {};
}

// The record points into this object's own arrays. A copy would still point at the original's
// buffers, so pass it by reference, as MoveIntoStore does.
MoorboxSave::MoorboxSave(uint32_t* variable) {
    record.filter = kFilter;
    record.file = file;
    record.fileSize = sizeof file;
    record.fileTitle = fileTitle;
    record.fileTitleSize = sizeof fileTitle;
    record.initialFolder = kInitialFolder;
    record.title = "Save to Moorbox folder";
    record.variable = variable;
    record.templateName = "MoorboxShell_SaveFile";
    record.target = target;
    record.targetSize = sizeof target;
}

bool MoveIntoStore(HWND owner, const std::string& source, const std::string& fileList,
                   int fileCount, MoorboxSave& save, const char* failureText, bool askErrorCode) {
    MoveWork work;
    work.failureText = failureText;
    work.askErrorCode = askErrorCode;
    // The move gets the same target and file buffers that were handed to the save dialog, so the
    // dialog has to run first with this save object.
    work.record.target = save.target;
    work.record.targetSize = sizeof save.target;
    work.record.fileList = fileList.data();
    work.record.fileListLength = uint32_t(fileList.size());
    work.record.file = save.file;
    work.record.fileSize = sizeof save.file;
    ProgressStart start;
    start.dialogId = 202;
    start.instance = PlatformCurrentModule();
    start.owner = owner;
    start.title = "Adding Page to Moorbox in Progress";
    start.flags = kProgressBar;
    start.source = source.c_str();
    start.state = "Moving files to Moorbox";
    start.rangeMax = WORD(fileCount);
    start.parameter = &work;
    start.worker = RunMove;
    ShowProgress(&start);
    return !work.failed;
}

} // namespace fetchel

using namespace fetchel;

extern "C" DLLEXPORT int WINAPI add_to_Moorbox(HWND owner, const char* source,
                                               const char* fileList) {
    if (!fileList || !*fileList) return 0;
    const size_t length = ListLength(fileList);
    if (length <= 2) return 0;
    const int files = CountFiles(fileList);
    if (files < 1) return 0;
    if (!FindMoorboxStore()) return 0;
    HCURSOR cursor = GetCursor();
    MoorboxSave save(&g_addVariable);
    const int confirmed = TheMoorboxStore().getSaveFileName(&save.record) ? 1 : 0;
    // The string is built with an explicit length, since the zero bytes inside the list would
    // otherwise end it after the first entry.
    if (confirmed)
        MoveIntoStore(owner, source ? source : "", std::string(fileList, length), files, save,
                      "Adding files to Moorbox failed.", true);
    // Must follow the move, which calls through the store's pointers. The return value tells of
    // the confirmation alone, not of whether the move succeeded.
    ReleaseMoorboxStore();
    SetCursor(cursor);
    return confirmed;
}
