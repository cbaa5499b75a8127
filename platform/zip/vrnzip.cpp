// The zip library of form packages over libzip (see vrnzip.h).
#include "platform/zip/vrnzip.h"

#include "platform/win32/kernel_text.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

namespace fs = std::filesystem;

using platform_text::NativePath;
using platform_text::Utf8;
using platform_text::Wide;

// Overwrites a password before its memory is given back.
void Wipe(std::string& secret) {
    // Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
    // about to be released.
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

// One open package, for packing or for unpacking. It owns the libzip archive and discards it when
// destroyed, which drops changes not yet written; ZipClose therefore clears the pointer once
// libzip has freed the archive.
struct Archive {
    zip_t* zip = nullptr;
    // Fixed when the package is opened; ArchiveOf uses it to keep packing and unpacking calls to
    // their own kind of handle.
    bool writing = false;
    fs::path base; // packing: entries are named relative to it
    std::string password;
    // Kept for UnZipGetErrNo. A later success overwrites an earlier error.
    int lastError = VRNZIP_OK;
    ~Archive() {
        Wipe(password);
        if (zip) zip_discard(zip);
    }
};

// A walk through an archive's entries. It names the archive by handle and not by pointer, so it
// cannot reach an archive that has been closed.
struct Find {
    VRNZIP_HANDLE archive = 0;
    // The 1-based number of the entry handed out last, which is also the 0-based index of the one
    // to come.
    zip_int64_t next = 0;
};

// Open archives and find handles by number, so that a stale handle finds nothing.
struct Handles {
    // Guards the maps, the counter and the archives in them. Callers hold it while they use an
    // archive, so two threads do not work on the same one.
    std::mutex mutex;
    // One counter serves archives and finds, so a find number is not mistaken for an archive. It
    // is raised before use, which keeps 0 free to mean no handle.
    VRNZIP_HANDLE last = 0;
    std::map<VRNZIP_HANDLE, std::unique_ptr<Archive>> archives;
    std::map<VRNZIP_HANDLE, Find> finds;
};

Handles& TheHandles() {
    // Destroyed with the library, so that unloading it leaves nothing behind.
    static Handles handles;
    return handles;
}

// Stores the result and hands it back, so a caller can record and return in one statement. A null
// archive is allowed and records nothing.
int Record(Archive* archive, int error) {
    if (archive) archive->lastError = error;
    return error;
}

// Turns a libzip error code into one of the library's own. The encrypted flag matters only for
// failed checksums and failed inflation.
int FromLibzip(int error, bool encrypted) {
    switch (error) {
    case ZIP_ER_OK:
        return VRNZIP_OK;
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
        return VRNZIP_ERR_CANNOT_OPEN;
    case ZIP_ER_NOZIP:
        return VRNZIP_ERR_NOT_ARCHIVE;
    case ZIP_ER_NOPASSWD:
        return VRNZIP_ERR_PASSWORD_NEEDED;
    case ZIP_ER_WRONGPASSWD:
        return VRNZIP_ERR_WRONG_PASSWORD;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
        // A traditional password that passed its one-byte check but is wrong shows here:
        // the bytes it decrypts fail to inflate or fail the CRC.
        return encrypted ? VRNZIP_ERR_WRONG_PASSWORD : VRNZIP_ERR_DAMAGED;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return VRNZIP_ERR_UNSUPPORTED;
    case ZIP_ER_MEMORY:
    case ZIP_ER_INVAL:
        return VRNZIP_ERR_ARGUMENT;
    // Codes without a case of their own count as a damaged package.
    default:
        return VRNZIP_ERR_DAMAGED;
    }
}

uint64_t MaxEntrySize() {
    // Read again at each call, so a change of the environment applies to the next entry without
    // reloading the library.
    const char* value = std::getenv(VRNZIP_ENV_MAX_ENTRY_SIZE);
    if (!value || !*value) return VRNZIP_DEFAULT_MAX_ENTRY_SIZE;
    char* end = nullptr;
    unsigned long long limit = std::strtoull(value, &end, 10);
    // The whole value must be a number: "100000" is taken, while "100k" stops at the k and falls
    // back to the default.
    return end && !*end ? limit : VRNZIP_DEFAULT_MAX_ENTRY_SIZE;
}

// An entry name that could reach outside a folder if it were ever used as a path.
bool UnsafeName(const std::string& name) {
    // Refuses an empty name, one that starts at the root with either slash, and one with a drive
    // letter such as "C:x".
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return true;
    size_t start = 0;
    // Compares whole parts between slashes of either kind: "a/../b" is refused, "a..b" is not. For
    // "a/" the last round looks at an empty part at the end of the name, then start passes the
    // size and the loop ends.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// Gives the archive its handle.
VRNZIP_HANDLE Register(std::unique_ptr<Archive> archive) {
    // Takes the lock itself; the mutex is not recursive, so a caller must not already hold it.
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    VRNZIP_HANDLE handle = ++handles.last;
    handles.archives[handle] = std::move(archive);
    return handle;
}

// Finds an archive of the wanted kind, or null for an unknown handle and for one of the other
// kind. The caller must hold the lock for as long as it uses the pointer.
Archive* ArchiveOf(Handles& handles, VRNZIP_HANDLE handle, bool writing) {
    auto it = handles.archives.find(handle);
    return it != handles.archives.end() && it->second->writing == writing ? it->second.get()
                                                                          : nullptr;
}

bool EntryIndex(Archive* archive, VRNZIP_HANDLE entry, zip_uint64_t& index) {
    // Entry handles are libzip indexes plus one, so 0 can mean none: in an archive of three
    // entries, 1 to 3 become 0 to 2.
    if (!entry || static_cast<zip_int64_t>(entry) > zip_get_num_entries(archive->zip, 0))
        return false;
    index = entry - 1;
    return true;
}

// Copies the entry into the open temporary file; the error number.
int CopyEntry(zip_file_t* file, int out, const zip_stat_t& stat, bool encrypted) {
    // Reads in steps of 64 KB and applies both limits before each write, so no bytes past a limit
    // reach the disk. The caller closes both files and removes the temporary one on failure.
    const uint64_t limit = MaxEntrySize();
    const uint64_t packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    uint64_t written = 0;
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer.get(), 1 << 16);
        if (n < 0) {
            int error = zip_error_code_zip(zip_file_get_error(file));
            // WinZip AES entries of the second kind carry no CRC, and this libzip (1.7)
            // still checks one at their end: not a wrong password (the AES password is
            // checked when the entry opens) but a kind of entry it cannot read.
            bool aesWithoutCrc = stat.encryption_method >= ZIP_EM_AES_128 &&
                                 stat.encryption_method <= ZIP_EM_AES_256 &&
                                 (stat.valid & ZIP_STAT_CRC) && stat.crc == 0;
            if (error == ZIP_ER_CRC && aesWithoutCrc) return VRNZIP_ERR_UNSUPPORTED;
            return FromLibzip(error, encrypted);
        }
        if (n == 0) return VRNZIP_OK;
        written += static_cast<uint64_t>(n);
        // The sizes in the headers may lie: the bytes actually unpacked count.
        if (written > limit) return VRNZIP_ERR_TOO_LARGE;
        // The ratio counts only after 1 MiB of output, so small files that compress very well
        // still pass. Dividing the output, instead of multiplying the packed size, cannot
        // overflow.
        if (written > (1u << 20) && written / VRNZIP_MAX_RATIO > packed) return VRNZIP_ERR_RATIO;
        // A write may take fewer bytes than it was given, so the rest is offered again until the
        // block is done.
        for (zip_int64_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.get() + done, static_cast<size_t>(n - done));
            if (w <= 0) return VRNZIP_ERR_CANNOT_WRITE;
            done += w;
        }
    }
}

// Shared by the packing and unpacking entries; the flag makes each accept only its own kind of
// archive.
int SetPassword(VRNZIP_HANDLE handle, LPCWSTR password, bool writing) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    Archive* archive = ArchiveOf(handles, handle, writing);
    if (!archive) return VRNZIP_ERR_ARGUMENT;
    // The old password is overwritten first, since assigning a new one could release its memory
    // with the text still in it.
    Wipe(archive->password);
    archive->password = Utf8(password);
    return Record(archive, VRNZIP_OK);
}

} // namespace

extern "C" {

DLLEXPORT int WINAPI ZipCreate(LPCWSTR packagePath, LPCWSTR baseFolder, VRNZIP_HANDLE* archive) {
    // Cleared before any check, so the caller holds 0 after every failure and not an old handle.
    if (archive) *archive = 0;
    std::string path = NativePath(packagePath), base = NativePath(baseFolder);
    if (!archive || path.empty() || base.empty()) return VRNZIP_ERR_ARGUMENT;
    std::error_code error;
    auto made = std::make_unique<Archive>();
    made->writing = true;
    // Links and dots are resolved here and again for each added file, so that the two paths can be
    // compared part by part.
    made->base = fs::weakly_canonical(base, error);
    // Resolving also accepts a path that does not exist, so the folder has to be checked
    // separately.
    if (error || !fs::is_directory(made->base, error)) return VRNZIP_ERR_CANNOT_CREATE;
    int code = 0;
    // An existing package is treated as empty; its file is replaced only when ZipClose writes the
    // new one.
    made->zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!made->zip) return VRNZIP_ERR_CANNOT_CREATE;
    *archive = Register(std::move(made));
    return VRNZIP_OK;
}

DLLEXPORT int WINAPI ZipSetPassword(VRNZIP_HANDLE handle, LPCWSTR password) {
    return SetPassword(handle, password, true);
}

DLLEXPORT int WINAPI ZipAdd(VRNZIP_HANDLE handle, LPCWSTR filePath, int compress) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    Archive* archive = ArchiveOf(handles, handle, true);
    if (!archive) return VRNZIP_ERR_ARGUMENT;
    std::string given = NativePath(filePath);
    if (given.empty()) return Record(archive, VRNZIP_ERR_ARGUMENT);
    std::error_code error;
    // A relative path is taken from the base folder, not from the current directory. A link is
    // followed, so a link inside the base to a file elsewhere is judged by where it leads.
    fs::path file = fs::weakly_canonical(
        fs::path(given).is_absolute() ? fs::path(given) : archive->base / given, error);
    if (error || !fs::is_regular_file(file, error))
        return Record(archive, VRNZIP_ERR_FILE_NOT_FOUND);
    // For a base of /a/src and a file /a/other.fo this gives "../other.fo", whose climbing part
    // UnsafeName then refuses. A file below the base gives its entry name, with forward slashes.
    fs::path relative = file.lexically_relative(archive->base);
    std::string name = relative.generic_string();
    if (relative.empty() || UnsafeName(name)) return Record(archive, VRNZIP_ERR_OUTSIDE_BASE);
    // The source refers to the file by path and its content is read when the archive is closed, so
    // the file must stay in place until then.
    zip_source_t* source = zip_source_file(archive->zip, file.c_str(), 0, -1);
    if (!source) return Record(archive, VRNZIP_ERR_FILE_NOT_FOUND);
    zip_int64_t index =
        zip_file_add(archive->zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // libzip takes over the source only when the add succeeds; after a failure it still has to
        // be freed here.
        zip_source_free(source);
        return Record(archive, VRNZIP_ERR_CANNOT_CREATE);
    }
    zip_uint64_t entry = static_cast<zip_uint64_t>(index);
    // Compression and encryption are set for each entry, with the password held now; setting
    // another later does not change entries already added.
    if (zip_set_file_compression(archive->zip, entry, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) <
            0 ||
        (!archive->password.empty() && zip_file_set_encryption(archive->zip, entry, ZIP_EM_AES_256,
                                                               archive->password.c_str()) < 0)) {
        // Takes the entry out again, so that a file meant to be encrypted is not written without
        // encryption.
        zip_delete(archive->zip, entry);
        return Record(archive, VRNZIP_ERR_UNSUPPORTED);
    }
    return Record(archive, VRNZIP_OK);
}

DLLEXPORT int WINAPI ZipClose(VRNZIP_HANDLE handle) {
    // The archive is moved out under the lock and written after its release, so a long write does
    // not block other calls. The handle is gone from then on, even when writing fails.
    std::unique_ptr<Archive> archive;
    {
        Handles& handles = TheHandles();
        std::lock_guard<std::mutex> lock(handles.mutex);
        if (!ArchiveOf(handles, handle, true)) return VRNZIP_ERR_ARGUMENT;
        archive = std::move(handles.archives[handle]);
        handles.archives.erase(handle);
    }
    // libzip writes a temporary file beside the package and renames it when done.
    if (zip_close(archive->zip) != 0) return VRNZIP_ERR_WRITE_FAILED;
    archive->zip = nullptr;
    return VRNZIP_OK;
}

DLLEXPORT int WINAPI UnZipOpen(LPCWSTR packagePath, VRNZIP_HANDLE* archive) {
    if (archive) *archive = 0;
    std::string path = NativePath(packagePath);
    if (!archive || path.empty()) return VRNZIP_ERR_ARGUMENT;
    std::error_code error;
    // Tells a missing file or a folder apart from a file that is not a zip.
    if (!fs::is_regular_file(path, error)) return VRNZIP_ERR_CANNOT_OPEN;
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // No entry has been read yet, so a failure here cannot come from a password.
    if (!zip) return FromLibzip(code, false);
    auto made = std::make_unique<Archive>();
    made->zip = zip;
    *archive = Register(std::move(made));
    return VRNZIP_OK;
}

DLLEXPORT int WINAPI UnZipFindFirst(VRNZIP_HANDLE handle, LPCWSTR pattern, DWORD flags,
                                    VRNZIP_HANDLE* find, VRNZIP_HANDLE* entry) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    Archive* archive = ArchiveOf(handles, handle, false);
    if (find) *find = 0;
    if (entry) *entry = 0;
    if (!archive) return VRNZIP_ERR_ARGUMENT;
    // Searching by pattern and flags is not offered: only a null or empty pattern and flags of 0
    // are accepted.
    if (!find || !entry || (pattern && *pattern) || flags)
        return Record(archive, VRNZIP_ERR_ARGUMENT);
    if (zip_get_num_entries(archive->zip, 0) <= 0)
        return Record(archive, VRNZIP_ERR_NO_MORE_ENTRIES);
    *find = ++handles.last;
    // Entry 1 is handed out at once, so the walk starts with that number.
    handles.finds[*find] = Find{handle, 1};
    *entry = 1;
    return Record(archive, VRNZIP_OK);
}

DLLEXPORT int WINAPI UnZipFindNext(VRNZIP_HANDLE find, VRNZIP_HANDLE* entry) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    if (entry) *entry = 0;
    auto it = handles.finds.find(find);
    Archive* archive =
        it == handles.finds.end() ? nullptr : ArchiveOf(handles, it->second.archive, false);
    if (!archive || !entry) return VRNZIP_ERR_ARGUMENT;
    // With three entries the first call gave 1; the next ones raise the number to 2 and 3, and the
    // call after that finds 3 >= 3 and stops. The position stays put, so asking again gives the
    // same answer.
    if (it->second.next >= zip_get_num_entries(archive->zip, 0))
        return Record(archive, VRNZIP_ERR_NO_MORE_ENTRIES);
    *entry = static_cast<VRNZIP_HANDLE>(++it->second.next);
    return Record(archive, VRNZIP_OK);
}

DLLEXPORT int WINAPI UnZipGetFileName(VRNZIP_HANDLE handle, VRNZIP_HANDLE entry, LPWSTR name,
                                      int size) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    Archive* archive = ArchiveOf(handles, handle, false);
    zip_uint64_t index = 0;
    if (!archive) return VRNZIP_ERR_ARGUMENT;
    if (!name || size <= 0 || !EntryIndex(archive, entry, index))
        return Record(archive, VRNZIP_ERR_ARGUMENT);
    // Emptied once the arguments are accepted, so a failure below leaves an empty string in the
    // buffer.
    name[0] = 0;
    const char* text = zip_get_name(archive->zip, index, ZIP_FL_ENC_GUESS);
    if (!text) return Record(archive, VRNZIP_ERR_DAMAGED);
    std::u16string wide = Wide(text);
    // The size counts UTF-16 units including the closing zero: "form.fo" has 7 and needs a size of
    // at least 8. A longer name is refused, not cut.
    if (wide.size() >= static_cast<size_t>(size)) return Record(archive, VRNZIP_ERR_NAME_TOO_LONG);
    std::copy(wide.begin(), wide.end(), name);
    name[wide.size()] = 0;
    return Record(archive, VRNZIP_OK);
}

// A bad handle or entry also gives FALSE, and no error is recorded, so FALSE alone does not prove
// that the entry is plain.
DLLEXPORT BOOL WINAPI UnZipIsEncrypted(VRNZIP_HANDLE handle, VRNZIP_HANDLE entry) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    Archive* archive = ArchiveOf(handles, handle, false);
    zip_uint64_t index = 0;
    zip_stat_t stat;
    if (!archive || !EntryIndex(archive, entry, index) ||
        zip_stat_index(archive->zip, index, 0, &stat) != 0)
        return FALSE;
    return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
}

DLLEXPORT int WINAPI UnZipSetPassword(VRNZIP_HANDLE handle, LPCWSTR password) {
    return SetPassword(handle, password, false);
}

// Checks the entry's name, size and password before opening it, unpacks to a temporary file and
// renames that to the target only when everything succeeded. The lock is held throughout, so other
// calls wait for a long entry.
DLLEXPORT int WINAPI UnZipFile(VRNZIP_HANDLE handle, VRNZIP_HANDLE entry, LPCWSTR destination) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    Archive* archive = ArchiveOf(handles, handle, false);
    zip_uint64_t index = 0;
    if (!archive) return VRNZIP_ERR_ARGUMENT;
    std::string target = NativePath(destination);
    if (target.empty() || !EntryIndex(archive, entry, index))
        return Record(archive, VRNZIP_ERR_ARGUMENT);
    zip_stat_t stat;
    if (zip_stat_index(archive->zip, index, 0, &stat) != 0)
        return Record(archive, VRNZIP_ERR_DAMAGED);
    // The name is not used to build the target path, but an entry with such a name is refused all
    // the same.
    if (UnsafeName(stat.name ? stat.name : "")) return Record(archive, VRNZIP_ERR_UNSAFE_NAME);
    // An early refusal from the size in the header; CopyEntry counts the real bytes later.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > MaxEntrySize())
        return Record(archive, VRNZIP_ERR_TOO_LARGE);
    bool encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    if (encrypted && archive->password.empty()) return Record(archive, VRNZIP_ERR_PASSWORD_NEEDED);
    zip_file_t* file = zip_fopen_index_encrypted(archive->zip, index, 0,
                                                 encrypted ? archive->password.c_str() : nullptr);
    // A wrong AES password, and most wrong traditional ones, are found here, before any file is
    // created.
    if (!file)
        return Record(archive,
                      FromLibzip(zip_error_code_zip(zip_get_error(archive->zip)), encrypted));

    // Made beside the target, and so on the same file system, where a rename replaces the target
    // in one step. An older file there stays whole if unpacking fails.
    std::string temporary = target + ".vrnzip-XXXXXX";
    // mkstemp writes the chosen letters over the six X in the string, so the string then holds the
    // real name for the rename or the removal.
    int out = mkstemp(temporary.data());
    if (out < 0) {
        zip_fclose(file);
        return Record(archive, VRNZIP_ERR_CANNOT_WRITE);
    }
    int result = CopyEntry(file, out, stat, encrypted);
    int closed = zip_fclose(file);
    // An error from closing counts only when copying went well; otherwise the first error is kept.
    if (result == VRNZIP_OK && closed != 0) result = FromLibzip(closed, encrypted);
    // Closing can report a write that failed late, so it comes before the rename.
    if (::close(out) != 0 && result == VRNZIP_OK) result = VRNZIP_ERR_CANNOT_WRITE;
    if (result == VRNZIP_OK && std::rename(temporary.c_str(), target.c_str()) != 0)
        result = VRNZIP_ERR_CANNOT_WRITE;
    if (result != VRNZIP_OK) ::unlink(temporary.c_str());
    return Record(archive, result);
}

DLLEXPORT int WINAPI UnZipClose(VRNZIP_HANDLE handle) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    if (!ArchiveOf(handles, handle, false)) return VRNZIP_ERR_ARGUMENT;
    // The archive's finds go with it. Erasing returns the following element, so the loop does not
    // step on from a removed one.
    for (auto it = handles.finds.begin(); it != handles.finds.end();)
        it = it->second.archive == handle ? handles.finds.erase(it) : std::next(it);
    handles.archives.erase(handle); // discards the read-only archive
    return VRNZIP_OK;
}

DLLEXPORT int WINAPI UnZipGetErrNo(VRNZIP_HANDLE handle) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    // Looks in the map directly, so it answers for packing archives as well. An unknown or closed
    // handle gives the argument error, the same number an archive may have recorded itself.
    auto it = handles.archives.find(handle);
    return it == handles.archives.end() ? VRNZIP_ERR_ARGUMENT : it->second->lastError;
}

} // extern "C"
