// The shell: opening documents, links and programs, and the user's special folders.
// Documents and links open in the desktop's programs through xdg-open; a program is
// started directly with its parameters split as a Windows command line, never through
// a command interpreter, so nothing in them is ever run as shell syntax.
#pragma once

#include "platform/win32/kernel_file.h"

#include <functional>
#include <string>
#include <vector>

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWDEFAULT 10

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_NOASSOC 31

// With no verb or "open": a URL ("scheme:" followed by text, a drive-letter path excepted)
// and an existing document or folder open with xdg-open; an executable file, or a bare
// program name found on PATH, starts with the parameters, in folder when given. Answers
// a value above 32 on success, else SE_ERR_FNF (nothing of that name), SE_ERR_PNF (a
// folder on the way or the working folder is missing), SE_ERR_ACCESSDENIED,
// SE_ERR_NOASSOC (another verb, or the launch failed). The window and the show command
// are accepted; the desktop decides how the program shows.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                        INT show);

// A parameter text split as a Windows program splits its command line: blanks separate,
// double quotes group, 2n backslashes before a quote give n and the quote groups, 2n+1
// give n and a literal quote, other backslashes are literal, "" inside quotes is a quote.
std::vector<std::string> SplitWindowsCommandLine(const std::u16string& text);

// How the shell starts a process: the program (looked up on PATH when it has no "/"),
// its arguments (argv[0] first) and the working folder ("" for the current one). Answers
// 0 or the errno of the failure. The default spawns the process detached and reaps it.
using PlatformLaunchHook =
    std::function<int(const std::vector<std::string>& argv, const std::string& folder)>;
// Replaces the hook (an empty function restores the default); answers the previous one.
PlatformLaunchHook SetPlatformLaunchHook(PlatformLaunchHook hook);

#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001A
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

// CSIDL_DESKTOPDIRECTORY is the XDG desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs,
// else ~/Desktop); CSIDL_APPDATA is XDG_DATA_HOME (else ~/.local/share). With
// CSIDL_FLAG_CREATE the folder is made when missing. path holds MAX_PATH characters.
// E_INVALIDARG for another folder, E_FAIL when the folder is missing and not to be made
// or cannot be made.
HRESULT SHGetFolderPathW(HWND window, int folder, HANDLE token, DWORD flags, LPWSTR path);
