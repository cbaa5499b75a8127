// The file-backed registry store.
//
// A hive file is text: a header line, then one "key" line per key (its path from the
// hive's root, '\' between levels) followed by its "value" lines (name, type, data in
// hexadecimal). Names are UTF-8 with '%XX' escapes for '%', '\', '@', blanks and
// control characters; "@" alone is the default value's name.
#include "platform/win32/registry.h"

#include "platform/win32/kernel.h"
#include "platform/win32/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Name = std::u16string;

constexpr const char* kHeader = "pennet-registry 1";
constexpr const char* kHiveNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                      "HKEY_LOCAL_MACHINE"};

Name Fold(const Name& name) {
    Name folded = name;
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return folded;
}

bool SameName(const Name& a, const Name& b) {
    return Fold(a) == Fold(b);
}

std::string ToUtf8(const Name& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

bool FromUtf8(const std::string& text, Name& out) {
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

struct Value {
    Name name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    Name name;
    std::vector<Value> values;
    std::map<Name, std::unique_ptr<Key>> subkeys; // by folded name

    Value* FindValue(const Name& valueName) {
        for (Value& v : values)
            if (SameName(v.name, valueName)) return &v;
        return nullptr;
    }
    Key* FindSubkey(const Name& subName) {
        auto it = subkeys.find(Fold(subName));
        return it == subkeys.end() ? nullptr : it->second.get();
    }
};

struct FileSignature {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    bool operator==(const FileSignature&) const = default;
};

FileSignature SignatureOf(const std::string& path) {
    struct stat st;
    FileSignature s;
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

struct Hive {
    Key root;
    bool loaded = false;
    bool corrupt = false;
    FileSignature signature;
};

// ---------------------------------------------------------------------------------------
// Reading and writing hive files

std::string Escape(const Name& name) {
    std::string utf8 = ToUtf8(name);
    std::string out;
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c == '%' || c == '\\' || c == '@' || c == 0x7F) {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

bool Unescape(const std::string& text, Name& out) {
    std::string utf8;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            utf8.push_back(text[k]);
            continue;
        }
        unsigned value = 0;
        for (int d = 1; d <= 2; ++d) {
            if (k + d >= text.size()) return false;
            char c = text[k + d];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        utf8.push_back(static_cast<char>(value));
        k += 2;
    }
    return FromUtf8(utf8, out);
}

void WriteKey(std::ostream& out, const Key& key, const std::string& path) {
    out << "key" << (path.empty() ? "" : " ") << path << '\n';
    static const char* hex = "0123456789abcdef";
    for (const Value& v : key.values) {
        out << "value " << (v.name.empty() ? "@" : Escape(v.name)) << ' ' << v.type << ' ';
        for (BYTE b : v.data)
            out << hex[b >> 4] << hex[b & 15];
        out << '\n';
    }
    for (const auto& [folded, sub] : key.subkeys)
        WriteKey(out, *sub, path.empty() ? Escape(sub->name) : path + "\\" + Escape(sub->name));
}

// Parses a hive file; on failure `problem` says where.
bool ParseHive(std::istream& in, Key& root, std::string& problem) {
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        problem = "not a registry store (missing header)";
        return false;
    }
    Key* current = nullptr;
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        auto fail = [&](const char* what) {
            problem = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (line.empty()) continue;
        if (line == "key" || line.rfind("key ", 0) == 0) {
            current = &root;
            std::string path = line.size() > 4 ? line.substr(4) : std::string();
            size_t start = 0;
            while (!path.empty() && start <= path.size()) {
                size_t end = path.find('\\', start);
                if (end == std::string::npos) end = path.size();
                Name component;
                if (end == start || !Unescape(path.substr(start, end - start), component))
                    return fail("bad key name");
                Key* sub = current->FindSubkey(component);
                if (!sub) {
                    auto fresh = std::make_unique<Key>();
                    fresh->name = component;
                    sub = fresh.get();
                    current->subkeys.emplace(Fold(component), std::move(fresh));
                }
                current = sub;
                start = end + 1;
            }
            continue;
        }
        if (line.rfind("value ", 0) == 0) {
            if (!current) return fail("value outside a key");
            std::istringstream fields(line.substr(6));
            std::string name, hex;
            long long type = -1;
            fields >> name >> type;
            if (!fields || type < 0 || type > 0xFFFFFFFFLL) return fail("bad value line");
            fields >> hex;
            std::string rest;
            if (fields >> rest) return fail("bad value line");
            Value v;
            if (name != "@" && !Unescape(name, v.name)) return fail("bad value name");
            v.type = static_cast<DWORD>(type);
            if (hex.size() % 2) return fail("bad value data");
            for (size_t k = 0; k < hex.size(); k += 2) {
                unsigned byte;
                if (std::sscanf(hex.c_str() + k, "%2x", &byte) != 1 ||
                    !std::isxdigit(static_cast<unsigned char>(hex[k])) ||
                    !std::isxdigit(static_cast<unsigned char>(hex[k + 1])))
                    return fail("bad value data");
                v.data.push_back(static_cast<BYTE>(byte));
            }
            if (current->FindValue(v.name)) return fail("value given twice");
            current->values.push_back(std::move(v));
            continue;
        }
        return fail("unknown line");
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Process state: open handles and loaded hives

struct Handle {
    int hive = 0;
    std::vector<Name> path;
    REGSAM access = 0;
};

struct State {
    std::mutex mutex;
    std::map<std::string, Hive> hives; // by file path
    std::map<uintptr_t, Handle> handles;
    uintptr_t next = 0x1000;
};

State& TheState() {
    // Kept for the life of the process: keys may be used from static destructors.
    static State* state = new State;
    return *state;
}

int PredefinedHive(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return 0;
    if (key == HKEY_CURRENT_USER) return 1;
    if (key == HKEY_LOCAL_MACHINE) return 2;
    return -1;
}

bool SplitPath(LPCWSTR subKey, std::vector<Name>& out) {
    if (!subKey) return true;
    Name part;
    for (const char16_t* p = subKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!part.empty()) {
                if (part.size() > 255) return false;
                out.push_back(part);
            }
            part.clear();
            if (*p == 0) break;
        } else {
            part.push_back(*p);
        }
    }
    return true;
}

Key* Walk(Key& root, const std::vector<Name>& path) {
    Key* key = &root;
    for (const Name& part : path) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
    }
    return key;
}

// Holds the store's lock file for one call, so that processes do not interleave a read
// and a rewrite of the same hive.
class StoreLock {
public:
    StoreLock(const std::string& root, bool exclusive) {
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        fd_ = ::open((root + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

LONG Load(Hive& hive, const std::string& file) {
    FileSignature now = SignatureOf(file);
    if (hive.loaded && now == hive.signature) return hive.corrupt ? ERROR_BADDB : ERROR_SUCCESS;
    hive.root = Key();
    hive.loaded = true;
    hive.corrupt = false;
    hive.signature = now;
    if (!now.exists) return ERROR_SUCCESS;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        hive.loaded = false;
        return ERROR_CANTREAD;
    }
    std::string problem;
    if (!ParseHive(in, hive.root, problem)) {
        hive.root = Key();
        hive.corrupt = true;
        std::fprintf(stderr,
                     "registry: the store file %s is damaged (%s); it is left as it is and "
                     "its keys cannot be used\n",
                     file.c_str(), problem.c_str());
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

LONG Save(Hive& hive, const std::string& file) {
    std::ostringstream text;
    text << kHeader << '\n';
    WriteKey(text, hive.root, std::string());
    std::string data = text.str();
    std::string temp = file + ".new." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return ERROR_CANTWRITE;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == data.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    hive.signature = SignatureOf(file);
    return ERROR_SUCCESS;
}

// Runs one call on the key that `key` stands for. `need` is the access the call needs
// of the handle; `write` says the call may change the hive (it then sets *changed).
template <class F> LONG OnKey(HKEY key, REGSAM need, bool write, F&& call) {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    Handle handle;
    int predefined = PredefinedHive(key);
    if (predefined >= 0) {
        handle.hive = predefined;
        handle.access = KEY_ALL_ACCESS;
    } else {
        auto it = state.handles.find(reinterpret_cast<uintptr_t>(key));
        if (it == state.handles.end()) return ERROR_INVALID_HANDLE;
        handle = it->second;
    }
    if ((handle.access & need) != need) return ERROR_ACCESS_DENIED;
    std::string root = PlatformRegistryRoot();
    std::string file = root + "/" + kHiveNames[handle.hive] + ".reg";
    StoreLock lock(root, write);
    Hive& hive = state.hives[file];
    LONG status = Load(hive, file);
    if (status != ERROR_SUCCESS) return status;
    Key* base = Walk(hive.root, handle.path);
    if (!base) return ERROR_KEY_DELETED;
    bool changed = false;
    status = call(*base, handle, changed);
    if (changed) {
        LONG saved = Save(hive, file);
        if (saved != ERROR_SUCCESS) {
            hive.loaded = false; // drop the change that could not be kept
            return saved;
        }
    }
    return status;
}

HKEY NewHandle(const Handle& handle) {
    State& state = TheState();
    uintptr_t value = state.next;
    state.next += 4;
    state.handles[value] = handle;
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

} // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*,
                     PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<Name> path;
    if (!SplitPath(subKey, path)) return ERROR_INVALID_PARAMETER;
    return OnKey(key, 0, true, [&](Key& base, const Handle& handle, bool& changed) -> LONG {
        if (!path.empty() && !(handle.access & KEY_CREATE_SUB_KEY) && !Walk(base, path))
            return ERROR_ACCESS_DENIED;
        Key* current = &base;
        bool created = false;
        for (const Name& part : path) {
            Key* sub = current->FindSubkey(part);
            if (!sub) {
                auto fresh = std::make_unique<Key>();
                fresh->name = part;
                sub = fresh.get();
                current->subkeys.emplace(Fold(part), std::move(fresh));
                created = true;
            }
            current = sub;
        }
        changed = created;
        Handle opened{handle.hive, handle.path, access};
        opened.path.insert(opened.path.end(), path.begin(), path.end());
        *result = NewHandle(opened);
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<Name> path;
    if (!SplitPath(subKey, path)) return ERROR_INVALID_PARAMETER;
    return OnKey(key, 0, false, [&](Key& base, const Handle& handle, bool&) -> LONG {
        if (!Walk(base, path)) return ERROR_FILE_NOT_FOUND;
        Handle opened{handle.hive, handle.path, access};
        opened.path.insert(opened.path.end(), path.begin(), path.end());
        *result = NewHandle(opened);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    if (PredefinedHive(key) >= 0) return ERROR_SUCCESS;
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    return state.handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                                 : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    Name valueName = name ? Name(name) : Name();
    return OnKey(key, KEY_SET_VALUE, true, [&](Key& base, const Handle&, bool& changed) -> LONG {
        Value* v = base.FindValue(valueName);
        if (!v) {
            base.values.push_back(Value{valueName, REG_NONE, {}});
            v = &base.values.back();
        }
        v->type = type;
        v->data.assign(data, data + size);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Name valueName = name ? Name(name) : Name();
    return OnKey(key, KEY_QUERY_VALUE, false, [&](Key& base, const Handle&, bool&) -> LONG {
        Value* v = base.FindValue(valueName);
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (type) *type = v->type;
        if (!size) return ERROR_SUCCESS;
        DWORD needed = static_cast<DWORD>(v->data.size());
        if (data) {
            if (*size < needed) {
                *size = needed;
                return ERROR_MORE_DATA;
            }
            if (needed) std::memcpy(data, v->data.data(), needed);
        }
        *size = needed;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
    Name valueName = name ? Name(name) : Name();
    return OnKey(key, KEY_SET_VALUE, true, [&](Key& base, const Handle&, bool& changed) -> LONG {
        for (auto it = base.values.begin(); it != base.values.end(); ++it) {
            if (SameName(it->name, valueName)) {
                base.values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                   LPDWORD classLength, FILETIME*) {
    return OnKey(key, KEY_ENUMERATE_SUB_KEYS, false, [&](Key& base, const Handle&, bool&) -> LONG {
        if (index >= base.subkeys.size()) return ERROR_NO_MORE_ITEMS;
        auto it = base.subkeys.begin();
        std::advance(it, index);
        if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
        if (classLength) *classLength = 0;
        return CopyName(it->second->name, name, nameLength);
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    std::vector<Name> path;
    if (!SplitPath(subKey, path) || path.empty()) return ERROR_INVALID_PARAMETER;
    return OnKey(key, 0, true, [&](Key& base, const Handle&, bool& changed) -> LONG {
        std::vector<Name> parentPath(path.begin(), path.end() - 1);
        Key* parent = Walk(base, parentPath);
        Key* target = parent ? parent->FindSubkey(path.back()) : nullptr;
        if (!target) return ERROR_FILE_NOT_FOUND;
        if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
        parent->subkeys.erase(Fold(path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    std::vector<Name> path;
    if (!SplitPath(subKey, path)) return ERROR_INVALID_PARAMETER;
    return OnKey(key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, true,
                 [&](Key& base, const Handle&, bool& changed) -> LONG {
                     if (path.empty()) {
                         changed = !base.subkeys.empty() || !base.values.empty();
                         base.subkeys.clear();
                         base.values.clear();
                         return ERROR_SUCCESS;
                     }
                     std::vector<Name> parentPath(path.begin(), path.end() - 1);
                     Key* parent = Walk(base, parentPath);
                     if (!parent || !parent->FindSubkey(path.back())) return ERROR_FILE_NOT_FOUND;
                     parent->subkeys.erase(Fold(path.back()));
                     changed = true;
                     return ERROR_SUCCESS;
                 });
}
