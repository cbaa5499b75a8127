// The file-backed registry store.
//
// A hive file is text: a header line, then one "key" line per key (its path from the
// hive's root, '\' between levels) followed by its "value" lines (name, type, data in
// hexadecimal). Names are UTF-8 with '%XX' escapes for '%', '\', '@', blanks and
// control characters; "@" alone is the default value's name.
//
// In memory a hive is a tree of keys whose values and subkeys are ordered maps that
// compare names without regard to ASCII case. Every change is applied to the tree and
// kept in the hive's list of pending changes until it is written back. A write-back
// takes the store's lock file, reads the hive file again when another process replaced
// it since (replaying the pending changes on top), writes the tree to a new file and
// renames it over the old. Reads take no file lock: they compare the hive file's
// identity (inode, size, time) with the one the tree was read from, and read the file
// again (with the pending changes replayed) only when it differs.
#include "platform/win32/registry.h"

#include "platform/win32/kernel.h"
#include "platform/win32/paths.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <time.h>
#include <unordered_map>
#include <vector>

namespace {

using Name = std::u16string;
using NameView = std::u16string_view;
using Clock = std::chrono::steady_clock;

constexpr const char* kHeader = "pennet-registry 1";
constexpr const char* kHiveNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                      "HKEY_LOCAL_MACHINE"};
// The longest a change waits in memory before it is written back.
constexpr auto kWriteBackDelay = std::chrono::seconds(1);
// How often a read looks at the hive file itself, for changes made to it outside the
// layer (a write-back of the layer is seen at once, through the change counters).
constexpr long long kOutsideCheckMs = 100;

long long CoarseMillis() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

char16_t FoldChar(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Orders names without regard to ASCII case; looks up by view, without a copy.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(NameView a, NameView b) const {
        size_t n = std::min(a.size(), b.size());
        for (size_t k = 0; k < n; ++k) {
            char16_t x = FoldChar(a[k]), y = FoldChar(b[k]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

std::string ToUtf8(NameView text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

bool FromUtf8(std::string_view text, Name& out) {
    out.clear();
    if (text.empty()) return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), n);
    return true;
}

// ---------------------------------------------------------------------------------------
// The tree of a hive and the changes made to it

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::map<Name, Value, NoCaseLess> values;                 // by name as first given
    std::map<Name, std::unique_ptr<Key>, NoCaseLess> subkeys; // by name as first given
};

using KeyPath = std::vector<Name>;
using SharedPath = std::shared_ptr<const KeyPath>;

Key* Walk(Key& root, const KeyPath& path, size_t depth) {
    Key* key = &root;
    for (size_t k = 0; k < depth && key; ++k) {
        auto it = key->subkeys.find(NameView(path[k]));
        key = it == key->subkeys.end() ? nullptr : it->second.get();
    }
    return key;
}

Key* Walk(Key& root, const KeyPath& path) {
    return Walk(root, path, path.size());
}

// One change to a hive, kept until it is written back so that it can be replayed on
// the file as another process left it. `path` is the key's path from the hive's root.
struct Change {
    enum Kind { CreateKey, DeleteKey, DeleteTree, EmptyKey, SetValue, DeleteValue };
    Change(Kind kind, SharedPath path, NameView name = {}, DWORD type = REG_NONE)
        : kind(kind), path(std::move(path)), name(name), type(type) {}
    Kind kind;
    SharedPath path;
    Name name; // of the value
    DWORD type;
    std::vector<BYTE> data;
};

// Applies a change to a tree. Answers what the call that made the change answers;
// `changed` says whether the tree changed. Replaying ignores the answer: a change
// that no longer fits (its key was deleted by another process) is dropped.
LONG Apply(Key& root, const Change& change, bool& changed) {
    changed = false;
    const KeyPath& path = *change.path;
    switch (change.kind) {
    case Change::CreateKey: {
        Key* current = &root;
        for (const Name& part : path) {
            auto it = current->subkeys.find(NameView(part));
            if (it == current->subkeys.end()) {
                it = current->subkeys.emplace(part, std::make_unique<Key>()).first;
                changed = true;
            }
            current = it->second.get();
        }
        return ERROR_SUCCESS;
    }
    case Change::DeleteKey:
    case Change::DeleteTree: {
        if (path.empty()) return ERROR_INVALID_PARAMETER;
        Key* parent = Walk(root, path, path.size() - 1);
        if (!parent) return ERROR_FILE_NOT_FOUND;
        auto it = parent->subkeys.find(NameView(path.back()));
        if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
        if (change.kind == Change::DeleteKey && !it->second->subkeys.empty())
            return ERROR_ACCESS_DENIED;
        parent->subkeys.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    }
    case Change::EmptyKey: {
        Key* key = Walk(root, path);
        if (!key) return ERROR_KEY_DELETED;
        changed = !key->subkeys.empty() || !key->values.empty();
        key->subkeys.clear();
        key->values.clear();
        return ERROR_SUCCESS;
    }
    case Change::SetValue: {
        Key* key = Walk(root, path);
        if (!key) return ERROR_KEY_DELETED;
        Value& v = key->values[change.name];
        v.type = change.type;
        v.data = change.data;
        changed = true;
        return ERROR_SUCCESS;
    }
    case Change::DeleteValue: {
        Key* key = Walk(root, path);
        if (!key) return ERROR_KEY_DELETED;
        auto it = key->values.find(NameView(change.name));
        if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
        key->values.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    }
    }
    return ERROR_INVALID_PARAMETER;
}

// ---------------------------------------------------------------------------------------
// Reading and writing hive files

void AppendEscaped(std::string& out, NameView name) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : ToUtf8(name)) {
        if (c <= 0x20 || c == '%' || c == '\\' || c == '@' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

int HexDigit(char c) {
    return (c >= '0' && c <= '9')   ? c - '0'
           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                    : -1;
}

bool Unescape(std::string_view text, Name& out) {
    std::string utf8;
    utf8.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            utf8.push_back(text[k]);
            continue;
        }
        if (k + 2 >= text.size()) return false;
        int high = HexDigit(text[k + 1]), low = HexDigit(text[k + 2]);
        if (high < 0 || low < 0) return false;
        utf8.push_back(static_cast<char>(high * 16 + low));
        k += 2;
    }
    return FromUtf8(utf8, out);
}

void WriteKey(std::string& out, const Key& key, std::string& path) {
    static const char* hex = "0123456789abcdef";
    out += "key";
    if (!path.empty()) {
        out += ' ';
        out += path;
    }
    out += '\n';
    for (const auto& [name, v] : key.values) {
        out += "value ";
        if (name.empty())
            out += '@';
        else
            AppendEscaped(out, name);
        out += ' ';
        out += std::to_string(v.type);
        out += ' ';
        for (BYTE b : v.data) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += '\n';
    }
    for (const auto& [name, sub] : key.subkeys) {
        size_t length = path.size();
        if (!path.empty()) path += '\\';
        AppendEscaped(path, name);
        WriteKey(out, *sub, path);
        path.resize(length);
    }
}

std::string HiveText(const Key& root) {
    std::string out = kHeader;
    out += '\n';
    std::string path;
    WriteKey(out, root, path);
    return out;
}

// Takes the next blank-separated field of `line`.
std::string_view NextField(std::string_view& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    std::string_view field = line.substr(start, end - start);
    line.remove_prefix(end);
    return field;
}

// Parses a hive file's text in one pass; on failure `problem` says where.
bool ParseHive(std::string_view text, Key& root, std::string& problem) {
    int number = 0;
    auto fail = [&](const char* what) {
        problem = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    Key* current = nullptr;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            if (line != kHeader) {
                problem = "not a registry store (missing header)";
                return false;
            }
            first = false;
            continue;
        }
        if (line.empty()) continue;
        if (line == "key" || line.starts_with("key ")) {
            current = &root;
            std::string_view path = line.size() > 4 ? line.substr(4) : std::string_view();
            while (!path.empty()) {
                size_t slash = path.find('\\');
                std::string_view part = path.substr(0, slash);
                Name component;
                if (part.empty() || !Unescape(part, component)) return fail("bad key name");
                auto it = current->subkeys.find(NameView(component));
                if (it == current->subkeys.end())
                    it = current->subkeys.emplace(std::move(component), std::make_unique<Key>())
                             .first;
                current = it->second.get();
                if (slash == std::string_view::npos) break;
                path.remove_prefix(slash + 1);
                if (path.empty()) return fail("bad key name");
            }
            continue;
        }
        if (!line.starts_with("value ")) return fail("unknown line");
        if (!current) return fail("value outside a key");
        std::string_view fields = line.substr(6);
        std::string_view nameText = NextField(fields), typeText = NextField(fields),
                         hexText = NextField(fields);
        if (nameText.empty() || typeText.empty() || !NextField(fields).empty() ||
            typeText.size() > 10)
            return fail("bad value line");
        unsigned long long type = 0;
        for (char c : typeText) {
            if (c < '0' || c > '9') return fail("bad value line");
            type = type * 10 + static_cast<unsigned>(c - '0');
        }
        if (type > 0xFFFFFFFFULL) return fail("bad value line");
        Name name;
        if (nameText != "@" && !Unescape(nameText, name)) return fail("bad value name");
        if (hexText.size() % 2) return fail("bad value data");
        Value v;
        v.type = static_cast<DWORD>(type);
        v.data.resize(hexText.size() / 2);
        for (size_t k = 0; k < v.data.size(); ++k) {
            int high = HexDigit(hexText[2 * k]), low = HexDigit(hexText[2 * k + 1]);
            if (high < 0 || low < 0) return fail("bad value data");
            v.data[k] = static_cast<BYTE>(high * 16 + low);
        }
        // Files written here list values in order: adding at the end costs nothing.
        auto& values = current->values;
        if (values.empty() || NoCaseLess()(values.rbegin()->first, name)) {
            values.emplace_hint(values.end(), std::move(name), std::move(v));
        } else if (!values.emplace(std::move(name), std::move(v)).second) {
            return fail("value given twice");
        }
    }
    if (first) {
        problem = "not a registry store (missing header)";
        return false;
    }
    return true;
}

struct FileSignature {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    bool operator==(const FileSignature&) const = default;
};

FileSignature SignatureOf(const struct stat& st) {
    FileSignature s;
    s.exists = true;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

FileSignature SignatureOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? SignatureOf(st) : FileSignature();
}

bool FolderExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SyncPath(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Holds the store's lock file while a write-back reads and replaces a hive, so that
// processes do not interleave their write-backs.
class StoreLock {
public:
    explicit StoreLock(const std::string& folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// The store's change counters, one per hive, in the store's lock file, which every
// process using the store maps: a write-back bumps its hive's counter, so that a read
// learns without a system call whether the hive was written since it was read.
class ChangeCounters {
public:
    using Counter = std::atomic<unsigned long long>;
    static_assert(Counter::is_always_lock_free);

    explicit ChangeCounters(std::string folder) : folder_(std::move(folder)) {}

    // Hive `index`'s counter; null while the store's folder does not exist.
    Counter* At(int index, bool retryNow = false) {
        if (!counters_) {
            long long now = CoarseMillis();
            if (!retryNow && triedAt_ != 0 && now - triedAt_ < kOutsideCheckMs) return nullptr;
            triedAt_ = now;
            Map();
        }
        return counters_ ? &counters_[index] : nullptr;
    }

private:
    static constexpr size_t kBytes = 4096;

    void Map() {
        int fd = ::open((folder_ + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        struct stat st;
        if (::fstat(fd, &st) == 0 &&
            (st.st_size >= static_cast<off_t>(kBytes) || ::ftruncate(fd, kBytes) == 0)) {
            void* at = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) counters_ = static_cast<Counter*>(at);
        }
        ::close(fd);
    }

    std::string folder_;
    Counter* counters_ = nullptr;
    long long triedAt_ = 0;
};

// ---------------------------------------------------------------------------------------
// Hives in memory

struct Hive {
    std::string folder;
    std::string file;
    int index = 0; // of the hive, for its change counter
    ChangeCounters* counters = nullptr;
    unsigned long long seen = 0; // the change counter when the file was last looked at
    long long checkedAt = 0;     // when the file itself was last looked at
    Key root;
    bool loaded = false;
    bool corrupt = false;
    bool folderSeen = false; // the store's folder existed when the hive was read
    bool unsynced = false;   // written back but perhaps not yet on disk
    bool reportedFailure = false;
    FileSignature signature;     // of the file the tree was read from or written to
    std::vector<Change> pending; // changes not yet written back
    Clock::time_point firstPending;
    int handles = 0; // open handles on keys of this hive
};

// Reads the hive file again and replays the pending changes on it.
LONG Reload(Hive& hive) {
    if (ChangeCounters::Counter* counter = hive.counters->At(hive.index))
        hive.seen = counter->load(std::memory_order_acquire);
    hive.checkedAt = CoarseMillis();
    hive.root = Key();
    hive.loaded = true;
    hive.corrupt = false;
    int fd = ::open(hive.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            hive.loaded = false;
            return ERROR_CANTREAD;
        }
        hive.signature = FileSignature();
        hive.folderSeen = FolderExists(hive.folder);
    } else {
        struct stat st;
        std::string text;
        bool ok = ::fstat(fd, &st) == 0;
        if (ok) {
            text.resize(static_cast<size_t>(st.st_size));
            size_t done = 0;
            while (ok && done < text.size()) {
                ssize_t n = ::read(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0)
                    ok = false;
                else
                    done += static_cast<size_t>(n);
            }
        }
        ::close(fd);
        if (!ok) {
            hive.loaded = false;
            return ERROR_CANTREAD;
        }
        hive.signature = SignatureOf(st);
        hive.folderSeen = true;
        std::string problem;
        if (!ParseHive(text, hive.root, problem)) {
            hive.root = Key();
            hive.corrupt = true;
            std::fprintf(stderr,
                         "registry: the store file %s is damaged (%s); it is left as it is and "
                         "its keys cannot be used\n",
                         hive.file.c_str(), problem.c_str());
            return ERROR_BADDB;
        }
    }
    for (const Change& change : hive.pending) {
        bool changed;
        Apply(hive.root, change, changed);
    }
    return ERROR_SUCCESS;
}

// Brings the tree up to date with the hive file.
LONG Refresh(Hive& hive) {
    if (hive.loaded) {
        LONG status = hive.corrupt ? ERROR_BADDB : ERROR_SUCCESS;
        ChangeCounters::Counter* counter = hive.counters->At(hive.index);
        unsigned long long count = counter ? counter->load(std::memory_order_acquire) : 0;
        long long now = CoarseMillis();
        if (counter && count == hive.seen && now - hive.checkedAt < kOutsideCheckMs) return status;
        hive.seen = count;
        hive.checkedAt = now;
        if (SignatureOf(hive.file) == hive.signature) return status;
    }
    return Reload(hive);
}

enum class WriteBack { Explicit, Close, Timer, Exit };

// Writes the pending changes back, merged into the hive file as it is now.
LONG Flush(Hive& hive, WriteBack why) {
    bool durable = why == WriteBack::Explicit;
    if (hive.pending.empty()) {
        if (!durable || !hive.unsynced) return hive.corrupt ? ERROR_BADDB : ERROR_SUCCESS;
        bool synced = SyncPath(hive.file, O_RDONLY) && SyncPath(hive.folder, O_RDONLY);
        hive.unsynced = !synced;
        return synced ? ERROR_SUCCESS : ERROR_CANTWRITE;
    }
    // A store whose folder was removed while its changes waited (a temporary store of a
    // test, say) is not made again behind the back of whoever removed it.
    if (why != WriteBack::Explicit && hive.folderSeen && !FolderExists(hive.folder)) {
        hive.pending.clear();
        hive.loaded = false;
        return ERROR_SUCCESS;
    }
    StoreLock lock(hive.folder);
    if (SignatureOf(hive.file) != hive.signature || !hive.loaded) {
        LONG status = Reload(hive);
        if (status != ERROR_SUCCESS) return status;
    }
    if (hive.corrupt) return ERROR_BADDB;
    std::string text = HiveText(hive.root);
    std::string temp = hive.file + ".new." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return ERROR_CANTWRITE;
    bool ok = WriteAll(fd, text) && (!durable || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), hive.file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    hive.signature = SignatureOf(hive.file);
    if (ChangeCounters::Counter* counter = hive.counters->At(hive.index, true))
        hive.seen = counter->fetch_add(1, std::memory_order_acq_rel) + 1;
    hive.folderSeen = true;
    hive.pending.clear();
    hive.reportedFailure = false;
    hive.unsynced = durable ? !SyncPath(hive.folder, O_RDONLY) : true;
    return durable && hive.unsynced ? ERROR_CANTWRITE : ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Process state: open handles, hives, and the write-back thread

struct Handle {
    Hive* hive = nullptr;
    SharedPath path;
    REGSAM access = 0;
};

struct State {
    std::mutex mutex;
    std::condition_variable wake;                       // a hive has changes to write back
    std::map<std::string, std::unique_ptr<Hive>> hives; // by file path
    std::map<std::string, std::unique_ptr<ChangeCounters>> counters; // by folder
    std::unordered_map<uintptr_t, Handle> handles;
    uintptr_t next = 0x1000;
    bool writerStarted = false;
    bool exiting = false;
    // The hives of the root seen last, so that a call on a predefined key does not
    // look them up by path.
    std::string lastRoot;
    Hive* lastHives[3] = {};
    SharedPath rootPath = std::make_shared<const KeyPath>();
};

State& TheState();

void ReportFailure(Hive& hive, LONG status) {
    if (hive.reportedFailure) return;
    hive.reportedFailure = true;
    std::fprintf(stderr, "registry: the changes to %s cannot be written back (error %ld)\n",
                 hive.file.c_str(), static_cast<long>(status));
}

// Writes back every hive whose oldest change has waited long enough; sleeps until the
// next one is due.
void WriteBackLoop() {
    State& state = TheState();
    std::unique_lock lock(state.mutex);
    for (;;) {
        Clock::time_point now = Clock::now(), due = Clock::time_point::max();
        for (auto& [file, hive] : state.hives) {
            if (hive->pending.empty()) continue;
            Clock::time_point at = hive->firstPending + kWriteBackDelay;
            if (at <= now) {
                LONG status = Flush(*hive, WriteBack::Timer);
                if (status != ERROR_SUCCESS) {
                    ReportFailure(*hive, status);
                    hive->firstPending = now; // try again later
                    at = now + kWriteBackDelay;
                }
            }
            if (!hive->pending.empty() && at < due) due = at;
        }
        if (due == Clock::time_point::max())
            state.wake.wait(lock);
        else
            state.wake.wait_until(lock, due);
    }
}

void WriteBackAtExit() {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    state.exiting = true;
    for (auto& [file, hive] : state.hives) {
        if (hive->pending.empty()) continue;
        LONG status = Flush(*hive, WriteBack::Exit);
        if (status != ERROR_SUCCESS) ReportFailure(*hive, status);
    }
}

State* theState = nullptr;

State& TheState() {
    // Kept for the life of the process: keys may be used from static destructors.
    static State* state = [] {
        theState = new State;
        std::atexit(WriteBackAtExit);
        // A child of fork gets the state without the write-back thread, and leaves the
        // parent's changes to the parent.
        pthread_atfork([] { theState->mutex.lock(); }, [] { theState->mutex.unlock(); },
                       [] {
                           theState->writerStarted = false;
                           for (auto& [file, hive] : theState->hives) {
                               hive->pending.clear();
                               hive->loaded = false;
                           }
                           theState->mutex.unlock();
                       });
        return theState;
    }();
    return *state;
}

// Keeps a change made by a call: written back at once while the process exits, else
// within the write-back delay.
void Record(State& state, Hive& hive, Change change) {
    bool first = hive.pending.empty();
    hive.pending.push_back(std::move(change));
    if (state.exiting) {
        LONG status = Flush(hive, WriteBack::Exit);
        if (status != ERROR_SUCCESS) ReportFailure(hive, status);
        return;
    }
    if (!first) return;
    hive.firstPending = Clock::now();
    if (!state.writerStarted) {
        state.writerStarted = true;
        std::thread(WriteBackLoop).detach();
    }
    state.wake.notify_one();
}

Hive& HiveAt(State& state, const std::string& root, int index) {
    if (root != state.lastRoot) {
        state.lastRoot = root;
        std::unique_ptr<ChangeCounters>& counters = state.counters[root];
        if (!counters) counters = std::make_unique<ChangeCounters>(root);
        for (int k = 0; k < 3; ++k) {
            std::string file = root + "/" + kHiveNames[k] + ".reg";
            std::unique_ptr<Hive>& hive = state.hives[file];
            if (!hive) {
                hive = std::make_unique<Hive>();
                hive->folder = root;
                hive->file = file;
                hive->index = k;
                hive->counters = counters.get();
            }
            state.lastHives[k] = hive.get();
        }
    }
    return *state.lastHives[index];
}

int PredefinedHive(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return 0;
    if (key == HKEY_CURRENT_USER) return 1;
    if (key == HKEY_LOCAL_MACHINE) return 2;
    return -1;
}

bool SplitPath(LPCWSTR subKey, KeyPath& out) {
    if (!subKey) return true;
    const char16_t* start = subKey;
    for (const char16_t* p = subKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (p > start) {
                if (p - start > 255) return false;
                out.emplace_back(start, p);
            }
            if (*p == 0) break;
            start = p + 1;
        }
    }
    return true;
}

SharedPath Joined(const SharedPath& base, const KeyPath& sub) {
    if (sub.empty()) return base;
    auto path = std::make_shared<KeyPath>(*base);
    path->insert(path->end(), sub.begin(), sub.end());
    return path;
}

// The hive, key and access of a handle, with the hive brought up to date.
struct Target {
    State& state;
    Hive* hive = nullptr;
    Key* key = nullptr;
    Handle handle;
};

// Runs one call on the key that `key` stands for, under the state's lock. `need` is
// the access the call needs of the handle.
template <class F> LONG OnKey(HKEY key, REGSAM need, F&& call) {
    State& state = TheState();
    std::string root;
    int predefined = PredefinedHive(key);
    if (predefined >= 0) root = PlatformRegistryRoot();
    std::lock_guard guard(state.mutex);
    Target target{state, nullptr, nullptr, {}};
    if (predefined >= 0) {
        target.handle.hive = &HiveAt(state, root, predefined);
        target.handle.path = state.rootPath;
        target.handle.access = KEY_ALL_ACCESS;
    } else {
        auto it = state.handles.find(reinterpret_cast<uintptr_t>(key));
        if (it == state.handles.end()) return ERROR_INVALID_HANDLE;
        target.handle = it->second;
    }
    if ((target.handle.access & need) != need) return ERROR_ACCESS_DENIED;
    target.hive = target.handle.hive;
    LONG status = Refresh(*target.hive);
    if (status != ERROR_SUCCESS) return status;
    target.key = Walk(target.hive->root, *target.handle.path);
    if (!target.key) return ERROR_KEY_DELETED;
    return call(target);
}

// Applies a change made by a call and keeps it for the write-back.
LONG Commit(Target& target, Change change) {
    bool changed = false;
    LONG status = Apply(target.hive->root, change, changed);
    if (changed) Record(target.state, *target.hive, std::move(change));
    return status;
}

HKEY NewHandle(State& state, Handle handle) {
    uintptr_t value = state.next;
    state.next += 4;
    ++handle.hive->handles;
    state.handles.emplace(value, std::move(handle));
    return reinterpret_cast<HKEY>(value);
}

DWORD CopyName(const Name& name, LPWSTR out, LPDWORD length) {
    if (!length) return ERROR_INVALID_PARAMETER;
    if (!out || *length <= name.size()) {
        *length = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
    out[name.size()] = 0;
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

NameView ValueName(LPCWSTR name) {
    return name ? NameView(name) : NameView();
}

} // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*,
                     PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyPath sub;
    if (!SplitPath(subKey, sub)) return ERROR_INVALID_PARAMETER;
    return OnKey(key, 0, [&](Target& target) -> LONG {
        SharedPath path = Joined(target.handle.path, sub);
        bool exists = Walk(*target.key, sub) != nullptr;
        if (!exists && !(target.handle.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        if (!exists) Commit(target, Change(Change::CreateKey, path));
        *result = NewHandle(target.state, Handle{target.hive, path, access});
        if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyPath sub;
    if (!SplitPath(subKey, sub)) return ERROR_INVALID_PARAMETER;
    return OnKey(key, 0, [&](Target& target) -> LONG {
        if (!Walk(*target.key, sub)) return ERROR_FILE_NOT_FOUND;
        *result =
            NewHandle(target.state, Handle{target.hive, Joined(target.handle.path, sub), access});
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    if (PredefinedHive(key) >= 0) return ERROR_SUCCESS;
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    auto it = state.handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == state.handles.end()) return ERROR_INVALID_HANDLE;
    Hive& hive = *it->second.hive;
    state.handles.erase(it);
    if (--hive.handles == 0 && !hive.pending.empty()) {
        // A failure is reported and the changes wait for the next write-back.
        LONG status = Flush(hive, WriteBack::Close);
        if (status != ERROR_SUCCESS) ReportFailure(hive, status);
    }
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    return OnKey(key, 0,
                 [&](Target& target) -> LONG { return Flush(*target.hive, WriteBack::Explicit); });
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    return OnKey(key, KEY_SET_VALUE, [&](Target& target) -> LONG {
        Change change(Change::SetValue, target.handle.path, ValueName(name), type);
        change.data.assign(data, data + size);
        return Commit(target, std::move(change));
    });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    return OnKey(key, KEY_QUERY_VALUE, [&](Target& target) -> LONG {
        auto it = target.key->values.find(ValueName(name));
        if (it == target.key->values.end()) return ERROR_FILE_NOT_FOUND;
        const Value& v = it->second;
        if (type) *type = v.type;
        if (!size) return ERROR_SUCCESS;
        DWORD needed = static_cast<DWORD>(v.data.size());
        if (data) {
            if (*size < needed) {
                *size = needed;
                return ERROR_MORE_DATA;
            }
            if (needed) std::memcpy(data, v.data.data(), needed);
        }
        *size = needed;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
    return OnKey(key, KEY_SET_VALUE, [&](Target& target) -> LONG {
        return Commit(target, Change(Change::DeleteValue, target.handle.path, ValueName(name)));
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                   LPDWORD classLength, FILETIME*) {
    return OnKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Target& target) -> LONG {
        const auto& subkeys = target.key->subkeys;
        if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
        auto it = subkeys.begin();
        std::advance(it, index);
        if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
        if (classLength) *classLength = 0;
        return CopyName(it->first, name, nameLength);
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    KeyPath sub;
    if (!SplitPath(subKey, sub) || sub.empty()) return ERROR_INVALID_PARAMETER;
    return OnKey(key, 0, [&](Target& target) -> LONG {
        return Commit(target, Change(Change::DeleteKey, Joined(target.handle.path, sub)));
    });
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    KeyPath sub;
    if (!SplitPath(subKey, sub)) return ERROR_INVALID_PARAMETER;
    return OnKey(key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, [&](Target& target) {
        if (sub.empty()) return Commit(target, Change(Change::EmptyKey, target.handle.path));
        return Commit(target, Change(Change::DeleteTree, Joined(target.handle.path, sub)));
    });
}
