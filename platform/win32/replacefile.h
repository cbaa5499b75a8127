// Replacing a file without ever leaving it half written: the new content goes to a
// temporary file beside the target (same folder, so the final rename stays within one
// file system), is flushed to the disk and then renamed over the target in one step.
// Until that step the old file stays as it was; a write that fails anywhere removes the
// temporary file and leaves the target untouched. A target that is a symbolic link keeps
// the link: the file it names is replaced. A write that succeeds removes the temporary
// files that earlier writes of the same target left when they were killed.
#pragma once

#include <cstddef>
#include <string>

class ReplacingFile {
public:
    // Prepares the replacement of `target` (nothing is created yet).
    explicit ReplacingFile(std::string target);
    // Removes the temporary file unless Commit succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file (empty, only the owner may read it until the commit)
    // and answers its path, which another writer may fill instead of Write (it must not
    // remove it); empty when it cannot be created (Error says why: the folder is missing
    // or read-only, the target is a folder, ...).
    const std::string& TemporaryPath();
    // Writes the bytes to the temporary file (created when needed); false when not all
    // of them could be written (a full disk, a file-size limit).
    bool Write(const void* data, size_t size);
    // Flushes the temporary file and renames it over the target; it then has the old
    // file's permissions (a new file those the umask allows). False when any step failed.
    bool Commit();
    const std::string& Error() const { return error_; }
    const std::string& Target() const { return target_; }

private:
    bool Fail(const std::string& what);
    std::string target_;
    std::string destination_; // the target with its links followed
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
};

// Writes the whole of data to path through a ReplacingFile; false (error filled when
// given) when the target was left as it was.
bool ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         std::string* error = nullptr);
