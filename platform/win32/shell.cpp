// ShellExecuteW over xdg-open and posix_spawn, SHGetFolderPathW over the XDG folders.
#include "platform/win32/shell.h"
#include "platform/com/hresult.h"
#include "platform/win32/kernel_text.h"

#include <QDir>
#include <QString>
#include <QStandardPaths>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

// POSIX leaves this declaration to the program. DefaultLaunch passes it to posix_spawnp so that
// the child inherits the current environment.
extern char** environ;

using namespace platform_text;

namespace {

// Needs at least one entry in argv, since args[0] names the program. posix_spawnp returns its
// error number instead of setting errno, and that number is the answer here.
int DefaultLaunch(const std::vector<std::string>& argv, const std::string& folder) {
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn call. The cast only
    // satisfies the char* signature.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child, so the working folder of this process, shared by all
    // its threads, stays as it is.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The started program is not part of this process's group: it outlives a Ctrl+C.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // No child exists after an error, so there is nothing to reap.
    if (error) return error;
    // Reap the child whenever it ends, so that it leaves no zombie behind.
    std::thread([pid] {
        int status;
        // A signal can interrupt the wait; without the retry the thread would end early and the
        // child would stay a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

// A local static is built at first use, so the lock and the hook also work when called during the
// start-up of other static objects.
std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}
PlatformLaunchHook& Hook() {
    static PlatformLaunchHook hook;
    return hook;
}

int Launch(const std::vector<std::string>& argv, const std::string& folder) {
    PlatformLaunchHook hook;
    {
        // The hook is copied under the lock and called outside it: a hook may then call
        // SetPlatformLaunchHook without a deadlock, and a slow launch holds up nobody.
        std::lock_guard guard(HookLock());
        hook = Hook();
    }
    return hook ? hook(argv, folder) : DefaultLaunch(argv, folder);
}

// The HINSTANCE only carries a number, as in Win32: above 32 means success, the rest are SE_ERR
// codes.
HINSTANCE Result(intptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

// "scheme:rest" with a scheme of two or more letters (a one-letter one is a drive).
bool IsUrl(const std::string& text) {
    size_t colon = text.find(':');
    // "C:\x" has its colon at 1 and ":x" at 0, so neither is a URL; "mailto:a" has it at 6 and
    // goes on to the letter check.
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                             c == '.'));
        if (!ok) return false;
    }
    return true;
}

// A bare program name (no "/") found as an executable on PATH.
bool OnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // With <= an empty last entry is still visited. For "/bin:" (size 5) the passes start at 0 and
    // 5, and the second gives an empty folder, which stands for the current one.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat info;
        // Folders usually carry the execute bit too, so the regular-file test is what keeps them
        // out.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Used for started programs only; a failed xdg-open is answered with SE_ERR_NOASSOC by the caller.
// Each result is below 33, so it reads as a failure.
intptr_t FromErrno(int error) {
    switch (error) {
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
        return SE_ERR_PNF;
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOMEM:
        return SE_ERR_OOM;
    default:
        return SE_ERR_NOASSOC;
    }
}

} // namespace

std::vector<std::string> SplitWindowsCommandLine(const std::u16string& text) {
    std::vector<std::string> parts;
    std::u16string current;
    // inPart separates an empty argument from mere blanks: a "" b gives three parts, the middle
    // one empty.
    bool inPart = false, quoted = false;
    for (size_t i = 0; i < text.size();) {
        char16_t c = text[i];
        if (!quoted && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')) {
            if (inPart) parts.push_back(Utf8(current.c_str(), current.size()));
            current.clear();
            inPart = false;
            ++i;
            continue;
        }
        inPart = true;
        if (c == u'\\') {
            size_t run = 0;
            while (i + run < text.size() && text[i + run] == u'\\')
                ++run;
            if (i + run < text.size() && text[i + run] == u'"') {
                // Three backslashes and a quote give one backslash and a literal quote, and i
                // moves on by 4. Two backslashes and a quote give one backslash, and i stops at
                // the quote, which the next pass handles.
                current.append(run / 2, u'\\');
                if (run % 2) {
                    current += u'"';
                    i += run + 1;
                } else {
                    i += run; // the quote groups
                }
            } else {
                // No quote follows, so a path such as C:\dir\file keeps its backslashes.
                current.append(run, u'\\');
                i += run;
            }
            continue;
        }
        if (c == u'"') {
            // The doubled quote leaves the quoting on: "a""b" becomes the single part a"b.
            if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                current += u'"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    // The last part has no blank after it to end it. An unclosed quote simply runs to the end of
    // the text.
    if (inPart) parts.push_back(Utf8(current.c_str(), current.size()));
    return parts;
}

PlatformLaunchHook SetPlatformLaunchHook(PlatformLaunchHook hook) {
    std::lock_guard guard(HookLock());
    // The moved-from hook has no defined content, so it is assigned anew before the lock is
    // released and Launch can copy it.
    PlatformLaunchHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT) {
    if (verb && *verb && QString::fromUtf16(verb).compare(u"open", Qt::CaseInsensitive) != 0)
        return Result(SE_ERR_NOASSOC);
    std::string target = Utf8(file);
    if (target.empty()) return Result(SE_ERR_FNF);
    std::string workingFolder = folder ? NativePath(folder) : std::string();
    // Checked before the launch because a spawn reports a missing working folder and a missing
    // program with the same ENOENT.
    if (!workingFolder.empty()) {
        struct stat info;
        if (::stat(workingFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return Result(SE_ERR_PNF);
    }
    // Tested before the text is converted to a native path. Parameters are not passed on for links
    // or documents.
    if (IsUrl(target)) {
        int error = Launch({"xdg-open", target}, workingFolder);
        return Result(error ? SE_ERR_NOASSOC : 42);
    }
    std::string path = NativePath(target);
    // PATH comes first: a bare name found there wins over a file of that name in the working
    // folder. It stays bare, and the launch looks it up again.
    if (!OnPath(path)) {
        // A relative document is found from the working folder, as the program would.
        std::string located =
            path[0] != '/' && !workingFolder.empty() ? workingFolder + "/" + path : path;
        struct stat info;
        if (::stat(located.c_str(), &info) != 0) {
            DWORD error = ErrorFromErrno(errno, located);
            return Result(error == ERROR_PATH_NOT_FOUND  ? SE_ERR_PNF
                          : error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED
                                                         : SE_ERR_FNF);
        }
        // A folder fails the regular-file test and so opens with xdg-open like a document.
        bool program = S_ISREG(info.st_mode) && ::access(located.c_str(), X_OK) == 0;
        if (!program) {
            int error = Launch({"xdg-open", located}, workingFolder);
            return Result(error ? SE_ERR_NOASSOC : 42);
        }
        path = located;
    }
    // argv[0] is the program itself, so the caller's parameters begin at argv[1].
    std::vector<std::string> argv{path};
    if (parameters)
        for (std::string& part : SplitWindowsCommandLine(parameters))
            argv.push_back(std::move(part));
    int error = Launch(argv, workingFolder);
    return Result(error ? FromErrno(error) : 42);
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
    if (!path) return E_INVALIDARG;
    QString location;
    // The create flag shares the integer with the folder number: 0x801A without 0x8000 is 0x001A,
    // CSIDL_APPDATA.
    switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOPDIRECTORY:
        location = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_APPDATA:
        // The generic location has no organisation or application name appended, unlike Qt's
        // AppDataLocation.
        location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    default:
        return E_INVALIDARG;
    }
    if (location.isEmpty()) return E_FAIL;
    if (!QDir(location).exists()) {
        // mkpath also makes the missing parent folders.
        if (!(folder & CSIDL_FLAG_CREATE) || !QDir().mkpath(location)) return E_FAIL;
    }
    std::u16string text = location.toStdU16String();
    // A count other than the text's length is treated as a path that did not fit into MAX_PATH
    // characters.
    if (CopyOut(text, path, MAX_PATH) != text.size()) return E_FAIL;
    return S_OK;
}
