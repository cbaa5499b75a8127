// Stand-in for the Moorbox store's dialog library in the tests. It records the records it
// gets in a log file and answers as the test's environment says:
//   FETCHEL_STUB_LOG     the log file, one line per call
//   FETCHEL_STUB_SAVE    "0": the save dialog is cancelled
//   FETCHEL_STUB_MOVE    "0": the move fails
//   FETCHEL_STUB_SKIP    "1": one file fewer is reported than moved
//   FETCHEL_STUB_ERROR   the extended error code
//   FETCHEL_STUB_DEST    the folder the "moved" files are copied into
#include "transfer/fetchel/moorbox.h"

#include "platform/win32/exports.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fetchel::MoorboxMoveRecord;
using fetchel::MoorboxSaveRecord;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The file is opened and closed for each line, so a test can read the log after a call, or remove
// it to start afresh.
void Log(const std::string& line) {
    std::string path = Env("FETCHEL_STUB_LOG");
    if (!path.empty()) std::ofstream(path, std::ios::app) << line << "\n";
}

// Walks a list of zero-terminated entries up to the empty one and makes it printable: "A", "B"
// becomes "A|B|". A null list gives "".
std::string Filter(const char* filter) {
    std::string out;
    for (const char* entry = filter; entry && *entry; entry += std::strlen(entry) + 1)
        out += std::string(entry) + "|";
    return out;
}

// The request is logged before the answer is chosen, so a cancelled save leaves its line too.
int WINAPI GetSaveFileNameVrn(MoorboxSaveRecord* record) {
    Log(std::string("save ") + (record->size == sizeof(MoorboxSaveRecord) ? "sized" : "bad size") +
        " title=" + record->title + " template=" + record->templateName +
        " filter=" + Filter(record->filter) + " index=" + std::to_string(record->filterIndex) +
        " initial=" + record->initialFolder + " name=" + record->fileTitle + " flags=" +
        std::to_string(record->flags) + " variable=" + (record->variable ? "set" : "none"));
    if (Env("FETCHEL_STUB_SAVE") == "0") return 0;
    // Copies at most targetSize - 1 characters and fills what remains of that length with zeros.
    std::strncpy(record->target, "Moorbox:/inbox", record->targetSize - 1);
    return 1;
}

int WINAPI CommDlgExtendedErrorVrn() {
    Log("error");
    // An unset variable reads as "", which atoi turns into 0.
    return std::atoi(Env("FETCHEL_STUB_ERROR").c_str());
}

// Walks the list, expands folders into the files below them, reports and copies each file, then
// asks about stopping and announces the end. The result is chosen last, so even a move told to
// fail has copied its files and reported its progress.
int WINAPI CommDlgMoorboxVrn(MoorboxMoveRecord* record) {
    std::string entries;
    int files = 0;
    const fs::path destination = Env("FETCHEL_STUB_DEST");
    for (const char* entry = record->fileList; *entry; entry += std::strlen(entry) + 1) {
        entries += std::string(entry) + "|";
        fs::path source(entry);
        std::error_code ignored;
        std::vector<fs::path> found;
        if (fs::is_directory(source)) {
            for (auto& item : fs::recursive_directory_iterator(source))
                if (item.is_regular_file()) found.push_back(item.path());
        } else {
            found.push_back(source);
        }
        for (const auto& file : found) {
            ++files;
            // With the skip set, the first file is still counted and copied but not reported, so
            // the caller's count ends one lower than the files= value in the log.
            if (Env("FETCHEL_STUB_SKIP") != "1" || files > 1)
                record->progress(0, fetchel::kMoveFile, 0, file.filename().c_str());
            if (!destination.empty()) {
                // Files from a folder keep the folder's own name in front: for the entry docs,
                // sub/b.txt is stored as docs/sub/b.txt. A file listed directly is stored under
                // its bare name.
                fs::path relative = fs::is_directory(source)
                                        ? source.filename() / fs::relative(file, source)
                                        : file.filename();
                fs::create_directories((destination / relative).parent_path(), ignored);
                // Errors go into a code that isn't looked at, so a failed copy throws nothing and
                // shows up as a file missing from the destination.
                fs::copy_file(file, destination / relative, fs::copy_options::overwrite_existing,
                              ignored);
            }
        }
    }
    // The caller is asked once, after the last file; its answer is logged as stop= and doesn't
    // interrupt the copying.
    const int stop = record->progress(0, fetchel::kMoveAskStop, 0, nullptr);
    record->progress(0, fetchel::kMoveEnded, 0, nullptr);
    Log("move operation=" + std::to_string(record->operation) + " target=" + record->target +
        " length=" + std::to_string(record->fileListLength) + " files=" + std::to_string(files) +
        " stop=" + std::to_string(stop) + " list=" + entries);
    return Env("FETCHEL_STUB_MOVE") == "0" ? 0 : 1;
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
