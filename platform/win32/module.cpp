// Run-time loading of shared libraries (dlopen) with the Windows module contract.
#include "platform/win32/module.h"

#include "platform/win32/kernel.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// UTF-16 to UTF-8 in two passes, the first for the size. A length of -1 makes the count include
// the terminator, so "abc" gives n = 4 and the final resize cuts the string back to 3. A failed
// conversion leaves one zero byte and so ends as an empty string.
std::string Narrow(LPCWSTR text) {
    if (!text || !*text) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::u16string Wide(const std::string& text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so n has no terminator in it and the string needs no
    // trimming afterwards.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

bool FileExists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

// "/opt/app/libx.so" gives "/opt/app". A file directly under the root gives an empty string, which
// becomes right again when a caller appends "/" and a file name.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ProgramPath() {
    char buffer[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// ---------------------------------------------------------------------------------------
// Loaded objects of the process

struct LoadedObject {
    uintptr_t base = 0; // where the object is mapped: its module handle
    uintptr_t bias = 0; // the dynamic linker's load address (link_map::l_addr)
    std::string path;
};

// A fresh snapshot on each call, in the dynamic linker's order with the program first; callers
// rely on front() being the program.
std::vector<LoadedObject> LoadedObjects() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* list = static_cast<std::vector<LoadedObject>*>(data);
            uintptr_t lowest = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min<uintptr_t>(lowest, info->dlpi_phdr[i].p_vaddr);
            // An object without a loadable segment has no base to serve as a handle. Returning 0
            // goes on to the next object.
            if (lowest == UINTPTR_MAX) return 0;
            LoadedObject object;
            object.bias = info->dlpi_addr;
            // Rounded down to a 4 KiB page: with a load address of 0 and a lowest segment at
            // 0x400040 the base is 0x400000. It has to equal the dli_fbase that dladdr reports,
            // because BaseOfAddress results are compared with it.
            object.base = info->dlpi_addr + (lowest & ~static_cast<uintptr_t>(0xFFF));
            // The first object is the program, which has no name of its own here.
            object.path =
                list->empty() ? ProgramPath() : std::string(info->dlpi_name ? info->dlpi_name : "");
            list->push_back(object);
            return 0;
        },
        &objects);
    return objects;
}

// Turns a dlopen handle into the base address used as module handle, by finding the object with
// the same load address and name. An empty link map name, as the program has, is matched by
// address alone, since LoadedObjects gives the program its real path. 0 means not found.
uintptr_t BaseOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
    for (const LoadedObject& o : LoadedObjects())
        if (o.bias == map->l_addr && (o.path == map->l_name || !map->l_name || !*map->l_name))
            return o.base;
    return 0;
}

// The base of the object that contains the address, or 0 when no loaded object does. It serves
// both to identify a caller and to check which library a symbol really comes from.
uintptr_t BaseOfAddress(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fbase) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

bool FindObject(uintptr_t base, LoadedObject& found) {
    for (const LoadedObject& o : LoadedObjects())
        if (o.base == base) {
            found = o;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------
// Names

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + k])) != suffix[k])
            return false;
    return true;
}

// "X.dll" (or "X" without extension) -> "libx.so"; names of shared objects stay.
std::string MappedFileName(const std::string& base) {
    if (EndsWithNoCase(base, ".so") || base.find(".so.") != std::string::npos) return base;
    // Only a final ".dll" is cut off, so "Foo.Bar.dll" becomes "libfoo.bar.so", while "Foo.Bar"
    // has another extension and stays as it is.
    std::string stem = base;
    if (EndsWithNoCase(base, ".dll"))
        stem = base.substr(0, base.size() - 4);
    else if (base.find('.') != std::string::npos)
        return base; // some other file: taken as it is
    for (char& c : stem)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "lib" + stem + ".so";
}

struct ResolvedName {
    std::string folder; // given with the name, or empty
    std::string file;   // the mapped file name
};

// Splits a Windows or POSIX path at its last separator: "plugins\Foo.dll" gives folder "plugins"
// and file "libfoo.so". Only the file name is mapped and lowered; the folder keeps its spelling.
// An empty folder means that the name came without one and has to be searched for.
ResolvedName Resolve(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    ResolvedName r;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        r.folder = path.substr(0, slash);
        if (r.folder.empty()) r.folder = "/";
        path = path.substr(slash + 1);
    }
    r.file = MappedFileName(path);
    return r;
}

// ---------------------------------------------------------------------------------------
// Libraries loaded through this layer

struct Module {
    void* handle = nullptr;
    std::string path;
    long references = 0;
    std::vector<void*> dependencies; // loaded first from the library's folder
    DLLMAIN main = nullptr;
};

struct Loader {
    // Recursive because DllMain runs while the lock is held and may itself load or free libraries
    // on the same thread.
    std::recursive_mutex mutex;
    std::map<uintptr_t, Module> modules; // by base address
};

Loader& TheLoader() {
    static Loader* loader = new Loader; // kept for the life of the process
    return *loader;
}

// Reads `size` bytes at `offset` of the file; false past its end.
bool ReadAt(std::ifstream& in, uint64_t offset, void* data, size_t size) {
    // A read that ran into the end of the file leaves error flags set, and the next seek would
    // fail without this reset.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

// The DT_NEEDED names of an ELF shared object (only its headers, dynamic section and
// string table are read).
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> needed;
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header;
    if (!in || !ReadAt(in, 0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phnum > 512)
        return needed;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!ReadAt(in, header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
        return needed;
    // Translates a link-time address into a file offset through the segment that holds it. With a
    // segment at address 0x2000, file offset 0x1000 and file size 0x500, address 0x2100 gives
    // 0x1100. UINT64_MAX means that no segment has file data for the address.
    auto offsetOf = [&](Elf64_Addr address) -> uint64_t {
        for (const Elf64_Phdr& p : segments)
            if (p.p_type == PT_LOAD && address >= p.p_vaddr && address < p.p_vaddr + p.p_filesz)
                return address - p.p_vaddr + p.p_offset;
        return UINT64_MAX;
    };
    for (const Elf64_Phdr& p : segments) {
        if (p.p_type != PT_DYNAMIC || p.p_filesz > (1u << 20)) continue;
        std::vector<Elf64_Dyn> entries(p.p_filesz / sizeof(Elf64_Dyn));
        if (!ReadAt(in, p.p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn))) continue;
        // The names are offsets into the string table, whose own entry may follow them, so they
        // are collected first and resolved after the loop.
        std::vector<Elf64_Xword> names;
        Elf64_Addr strtab = 0;
        for (const Elf64_Dyn& d : entries) {
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag == DT_NEEDED)
                names.push_back(d.d_un.d_val);
            else if (d.d_tag == DT_STRTAB)
                strtab = d.d_un.d_ptr;
        }
        uint64_t table = offsetOf(strtab);
        if (table == UINT64_MAX) continue;
        for (Elf64_Xword n : names) {
            // The last byte is never written by the read, so the name stays terminated; at most
            // 255 characters are kept. Reading fewer bytes near the end of the file is normal,
            // which is why the flags are cleared before each seek.
            char name[256] = {};
            in.clear();
            in.seekg(static_cast<std::streamoff>(table + n));
            in.read(name, sizeof name - 1);
            if (in.gcount() > 0 && name[0]) needed.emplace_back(name);
        }
    }
    return needed;
}

// Loads, from `folder`, the libraries that `path` needs and that lie there (depth
// first), so that the dynamic linker binds the library to them.
void PreloadFromFolder(const std::string& path, const std::string& folder,
                       std::vector<void*>& loaded, int depth) {
    // Bounds the recursion, since libraries may need each other in a circle.
    if (depth > 8) return;
    for (const std::string& name : NeededLibraries(path)) {
        std::string candidate = folder + "/" + name;
        if (!FileExists(candidate)) continue;
        // The candidate's own needs come first, so that they are already loaded when it is opened.
        // A candidate that fails to open is passed over; the dlopen of the main library decides
        // the outcome.
        PreloadFromFolder(candidate, folder, loaded, depth + 1);
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            loaded.push_back(handle);
    }
}

// Closes in reverse order of loading, so a library goes before the ones it depends on. Clearing
// the list keeps a handle from being closed twice.
void CloseAll(std::vector<void*>& handles) {
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
        dlclose(*it);
    handles.clear();
}

// Opens one file and enters it in the loader's map, or adds a reference if it is there already.
// The lock is held throughout, DllMain included, so other threads cannot get a module from here
// before it is initialised. On failure the handles opened on the way are closed and the last error
// is set.
HMODULE LoadFile(const std::string& path, DWORD flags) {
    Loader& loader = TheLoader();
    std::lock_guard guard(loader.mutex);
    std::vector<void*> dependencies;
    if (flags & LOAD_WITH_ALTERED_SEARCH_PATH)
        PreloadFromFolder(path, FolderOf(path), dependencies, 0);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Fetched before CloseAll, because a dlclose may discard the message.
        const char* error = dlerror();
        CloseAll(dependencies);
        // The dynamic linker uses the same wording for a missing dependency, so a file that exists
        // can also end in ERROR_MOD_NOT_FOUND.
        bool missing = error && std::strstr(error, "cannot open shared object file");
        SetLastError(missing ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    uintptr_t base = BaseOfHandle(handle);
    auto it = loader.modules.find(base);
    if (it != loader.modules.end()) {
        // Already loaded through this layer: one more reference on the same module.
        ++it->second.references;
        // The dlopen above counted once more in the dynamic linker. That count is given back, as
        // the record keeps one handle for all references.
        dlclose(handle);
        CloseAll(dependencies);
        return reinterpret_cast<HMODULE>(base);
    }
    Module module;
    module.handle = handle;
    module.path = path;
    module.references = 1;
    module.dependencies = std::move(dependencies);
    // dlsym also searches dependencies. Without the base check, a library with no DllMain of its
    // own would run that of a library it depends on.
    if (void* entry = dlsym(handle, "DllMain"); entry && BaseOfAddress(entry) == base)
        module.main = reinterpret_cast<DLLMAIN>(entry);
    // Entered before DllMain runs, so that a nested load of the same library finds this record and
    // does not start it a second time.
    loader.modules[base] = module;
    if (module.main) {
        BOOL accepted = FALSE;
        try {
            accepted = module.main(reinterpret_cast<HINSTANCE>(base), DLL_PROCESS_ATTACH, nullptr);
        } catch (...) {
            accepted = FALSE;
        }
        if (!accepted) {
            // A copy, since erasing the record destroys the handles that still have to be closed.
            // The error is set last, so that code run by dlclose cannot replace it.
            Module refused = loader.modules[base];
            loader.modules.erase(base);
            dlclose(refused.handle);
            CloseAll(refused.dependencies);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return reinterpret_cast<HMODULE>(base);
}

// Libraries that the layer itself provides beside the programs. A system library of the
// same file name (a desktop's "libcryptui.so") is something else: never taken instead.
bool ProvidedByTheLayer(const std::string& file) {
    for (const char* own : {"libcryptui.so", "libmapi32.so", "libvrnzip.so"})
        if (file == own) return true;
    return false;
}

// A name with a folder is looked for there alone. A bare name is tried beside the calling module,
// then beside the program, then on the system's search path. The first file that exists decides:
// if it fails to load, no later place is tried.
HMODULE LoadByName(LPCWSTR name, DWORD flags, const void* caller) {
    std::string text = Narrow(name);
    if (text.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ResolvedName r = Resolve(text);
    std::vector<std::string> candidates;
    if (!r.folder.empty()) {
        candidates.push_back(r.folder + "/" + r.file);
    } else {
        LoadedObject callerObject;
        if (FindObject(BaseOfAddress(caller), callerObject))
            candidates.push_back(FolderOf(callerObject.path) + "/" + r.file);
        candidates.push_back(FolderOf(ProgramPath()) + "/" + r.file);
    }
    for (const std::string& candidate : candidates)
        if (FileExists(candidate)) return LoadFile(candidate, flags);
    if (r.folder.empty() && !ProvidedByTheLayer(r.file)) {
        // The system's search path; a library there is loaded by its bare name.
        if (void* probe = dlopen(r.file.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            link_map* map = nullptr;
            std::string path = r.file;
            if (dlinfo(probe, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
                path = map->l_name;
            HMODULE module = LoadFile(path, flags);
            dlclose(probe);
            return module;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// A dlopen handle for any module of the process; the caller dlcloses it.
void* OpenHandle(uintptr_t base) {
    LoadedObject object;
    if (!FindObject(base, object)) return nullptr;
    // The program is opened with a null name. For the others RTLD_NOLOAD yields a handle only if
    // the object is still loaded, so asking for a symbol never brings a library in.
    if (object.base == LoadedObjects().front().base) return dlopen(nullptr, RTLD_LAZY);
    return dlopen(object.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

const PLATFORM_EXPORT_ALIAS* AliasTable(void* handle, uintptr_t base) {
    void* entry = dlsym(handle, PLATFORM_EXPORT_ALIAS_TABLE_SYMBOL);
    // dlsym also searches the library's dependencies: only the library's own table counts.
    if (!entry || BaseOfAddress(entry) != base) return nullptr;
    // The exported symbol is a function, and the table is what it returns.
    return reinterpret_cast<PlatformExportAliasTableProc>(entry)();
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
    // The return address is taken here because it must lie in the calling module; one level deeper
    // it would point into this function.
    return LoadByName(name, 0, __builtin_return_address(0));
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD flags) {
    return LoadByName(name, flags, __builtin_return_address(0));
}

// Gives back one reference. The last one runs DllMain with DLL_PROCESS_DETACH while the code and
// its dependencies are still mapped, then closes the library before the dependencies. Handles not
// loaded through this layer, such as the program's, are refused with ERROR_INVALID_HANDLE.
BOOL FreeLibrary(HMODULE module) {
    Loader& loader = TheLoader();
    std::lock_guard guard(loader.mutex);
    auto it = loader.modules.find(reinterpret_cast<uintptr_t>(module));
    if (!module || it == loader.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--it->second.references > 0) return TRUE;
    Module gone = it->second;
    if (gone.main) {
        try {
            // An exception must not leave here, or the record and its handles would stay behind.
            gone.main(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, nullptr);
        } catch (...) {
        }
    }
    loader.modules.erase(reinterpret_cast<uintptr_t>(module));
    dlclose(gone.handle);
    CloseAll(gone.dependencies);
    return TRUE;
}

// Looks first among the module's own dynamic symbols, then in its alias table, so a real export
// wins over an alias of the same name. A null module means the program.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    uintptr_t base = module ? reinterpret_cast<uintptr_t>(module) : LoadedObjects().front().base;
    void* handle = OpenHandle(base);
    if (!handle || !name) {
        if (handle) dlclose(handle);
        SetLastError(handle ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* found = nullptr;
    // By the Windows convention a pointer value up to 0xFFFF is an ordinal and not the address of
    // a name. It must not be read as a string, and it can be found only through the alias table.
    auto ordinal = reinterpret_cast<uintptr_t>(name);
    if (ordinal > 0xFFFF) {
        void* symbol = dlsym(handle, name);
        // dlsym also searches the libraries a module depends on; only the module's own
        // entries count.
        if (symbol && BaseOfAddress(symbol) == base) found = symbol;
    }
    if (!found) {
        if (const PLATFORM_EXPORT_ALIAS* alias = AliasTable(handle, base)) {
            // An entry with a null proc ends the table. Ordinal 0 never matches.
            for (; alias->proc; ++alias) {
                bool match = ordinal <= 0xFFFF
                                 ? (ordinal != 0 && alias->ordinal == ordinal)
                                 : (alias->name && std::strcmp(alias->name, name) == 0);
                if (match) {
                    found = alias->proc;
                    break;
                }
            }
        }
    }
    // Gives back only the count taken by OpenHandle; the address stays valid for as long as the
    // module is otherwise kept loaded.
    dlclose(handle);
    if (!found) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(found);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    LoadedObject object;
    std::vector<LoadedObject> objects = LoadedObjects();
    if (!module) {
        object = objects.front();
    } else if (!FindObject(reinterpret_cast<uintptr_t>(module), object)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::u16string path = Wide(object.path);
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equality counts as too small because the terminator needs a place. A path of 10 units with
    // size 8 gives 7 units and a zero, and 8 is returned, so a result equal to size tells the
    // caller that the path was cut.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), (size - 1) * sizeof(WCHAR));
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.data(), path.size() * sizeof(WCHAR));
    fileName[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// Searches all loaded objects, including those not loaded through this layer, and takes no
// reference. The name is mapped as for loading, so "Foo.dll" finds "libfoo.so"; a folder, if
// given, must match exactly.
HMODULE GetModuleHandleW(LPCWSTR name) {
    std::vector<LoadedObject> objects = LoadedObjects();
    if (!name) return reinterpret_cast<HMODULE>(objects.front().base);
    ResolvedName r = Resolve(Narrow(name));
    for (const LoadedObject& o : objects) {
        std::string file =
            o.path.substr(o.path.rfind('/') == std::string::npos ? 0 : o.path.rfind('/') + 1);
        if (file == r.file && (r.folder.empty() || FolderOf(o.path) == r.folder))
            return reinterpret_cast<HMODULE>(o.base);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    // With the address flag, name is not text but an address inside the wanted module.
    HMODULE found = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                        ? reinterpret_cast<HMODULE>(BaseOfAddress(name))
                        : GetModuleHandleW(name);
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN))) {
        // A counted handle of a library loaded through this layer is one more reference.
        Loader& loader = TheLoader();
        // The count is raised under the loader's lock, and the caller owes one FreeLibrary for it.
        // Objects without a record have no count to raise.
        std::lock_guard guard(loader.mutex);
        auto it = loader.modules.find(reinterpret_cast<uintptr_t>(found));
        if (it != loader.modules.end()) ++it->second.references;
    }
    *module = found;
    return TRUE;
}

// DllMain is called here for process attach and detach only, so there are no thread notifications
// to turn off.
BOOL DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}
