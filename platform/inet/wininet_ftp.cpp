// WinINet on libcurl: FTP folders, downloads and uploads.
#include "platform/inet/wininet_internal.h"
#include "platform/win32/lasterror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wininet_internal {

namespace {

// ---------------------------------------------------------------------------------------
// FTP
// ---------------------------------------------------------------------------------------

// The absolute remote path of a name, seen from the connection's current folder.
std::string FtpPath(const Connection& connection, const std::string& name) {
    // A name starting with "/" is absolute; others are joined to ftpDirectory. With "/pub/" as the
    // current folder, "a.txt" gives "/pub/a.txt" and an empty name gives the folder itself.
    std::string path = !name.empty() && name[0] == '/' ? name : connection.ftpDirectory + name;
    // Collapse "//" so that the URL names each folder once.
    std::string out;
    for (char ch : path) {
        if (ch == '/' && !out.empty() && out.back() == '/') continue;
        out += ch;
    }
    return out.empty() ? "/" : out;
}

// An ftp URL naming an absolute path ("%2F": the first change of folder is to the root).
std::string FtpUrl(const Connection& connection, const std::string& absolutePath) {
    INTERNET_PORT port = connection.port ? connection.port : INTERNET_DEFAULT_FTP_PORT;
    // The leading slash is dropped because "%2F" already stands for it: after the port,
    // "/pub/a.txt" becomes "/%2Fpub/a.txt".
    std::string rest = absolutePath.substr(absolutePath[0] == '/' ? 1 : 0);
    return "ftp://" + HostForUrl(connection.host) + ":" + std::to_string(port) + "/%2F" +
           EscapePath(rest);
}

// Sets what the FTP transfers have in common; the caller adds the URL and the kind of transfer
// afterwards.
void ApplyFtp(Easy& easy, const Connection& connection) {
    ApplySession(easy, *connection.session, connection);
    CURL* c = easy.handle;
    if (!connection.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, connection.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, connection.password.c_str());
    }
    // In passive mode curl is told to skip EPSV and send PASV at once. Otherwise "-" selects
    // active mode with curl's default local address.
    if (connection.flags & INTERNET_FLAG_PASSIVE)
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L); // PASV
    else
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
}

// This is curl's read callback for an upload and runs on the worker thread of FtpOpenFileA, which
// waits for started. It blocks until there is data or the data has ended, because returning 0
// earlier would tell curl that the file is complete. With room for 3 bytes and 5 pending, 3 go out
// and 2 wait for the next call.
size_t FeedUpload(char* out, size_t size, size_t count, void* source) {
    FtpFile* file = static_cast<FtpFile*>(source);
    std::unique_lock<std::mutex> guard(file->lock);
    file->started = true;
    file->changed.notify_all();
    file->changed.wait(guard, [&] { return !file->pending.empty() || file->endOfData; });
    size_t n = std::min(size * count, file->pending.size());
    std::memcpy(out, file->pending.data(), n);
    file->pending.erase(0, n);
    if (file->pending.empty()) file->changed.notify_all();
    return n; // 0 once the data has ended: the upload is complete
}

} // namespace

// Logs in and changes to the folder (a path ending in "/"), reading nothing.
bool FtpProbe(const Connection& connection, const std::string& folder) {
    Easy easy;
    if (!easy.handle) return false;
    ApplyFtp(easy, connection);
    std::string url = FtpUrl(connection, folder);
    // For the root, FtpUrl drops the only slash and leaves "/%2F", so one is added here. The slash
    // at the end makes curl treat the path as a folder to enter rather than a file.
    if (url.back() != '/') url += '/';
    curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.handle, CURLOPT_NOBODY, 1L);
    if (DWORD error = easy.Perform()) {
        SetLastError(error);
        return false;
    }
    return true;
}

} // namespace wininet_internal

using namespace wininet_internal;

// The current folder is a string kept on the connection, from which later calls build absolute
// paths. It changes only after the probe has entered the new folder, so a failed call leaves the
// old one in place.
BOOL FtpSetCurrentDirectoryA(HINTERNET connectionHandle, LPCSTR directory) {
    auto connection = Find<Connection>(connectionHandle, Kind::Connection);
    if (!connection) return FALSE;
    if (connection->service != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    std::string folder = FtpPath(*connection, Text(directory));
    // FtpPath joins names to the folder without adding a slash, so the stored path has to end in
    // one.
    if (folder.back() != '/') folder += '/';
    if (!FtpProbe(*connection, folder)) return FALSE;
    connection->ftpDirectory = folder;
    return TRUE;
}

// A read downloads the whole file into body before the handle is returned. A write returns while
// the upload is still running on a worker thread, which takes its data through FeedUpload.
HINTERNET FtpOpenFileA(HINTERNET connectionHandle, LPCSTR fileName, DWORD access, DWORD flags,
                       DWORD_PTR context) {
    auto connection = Find<Connection>(connectionHandle, Kind::Connection);
    if (!connection) return nullptr;
    if (connection->service != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    if (Text(fileName).empty() || (access != GENERIC_READ && access != GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto file = std::make_shared<FtpFile>();
    file->connection = connection;
    file->context = context;
    file->writing = access == GENERIC_WRITE;
    std::string url = FtpUrl(*connection, FtpPath(*connection, Text(fileName)));
    (void)flags; // transfers are binary

    if (!file->writing) {
        Easy easy;
        if (!easy.handle) {
            SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
            return nullptr;
        }
        ApplyFtp(easy, *connection);
        curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, AppendBody);
        curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &file->body);
        if (DWORD error = easy.Perform()) {
            SetLastError(error);
            return nullptr;
        }
        return AddHandle(file);
    }

    FtpFile* raw = file.get();
    // The worker gets a plain pointer, which does not keep the file alive, so the FtpFile must
    // outlive the thread. The URL is copied because the local string goes away when this function
    // returns.
    file->worker = std::thread([raw, url] {
        Easy easy;
        DWORD error = ERROR_INTERNET_INTERNAL_ERROR;
        if (easy.handle) {
            ApplyFtp(easy, *raw->connection);
            curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy.handle, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy.handle, CURLOPT_READFUNCTION, FeedUpload);
            curl_easy_setopt(easy.handle, CURLOPT_READDATA, raw);
            error = easy.Perform();
        }
        // The result is published under the lock. The wake-up also releases FtpOpenFileA when the
        // transfer failed before FeedUpload was called.
        std::lock_guard<std::mutex> guard(raw->lock);
        raw->done = true;
        raw->error = error;
        raw->changed.notify_all();
    });
    // The file is open once the server takes the data (or the transfer has failed).
    {
        std::unique_lock<std::mutex> guard(file->lock);
        file->changed.wait(guard, [&] { return file->started || file->done; });
        // A failure known by now makes the open itself fail; a later one stays in the file's error
        // field. The code is copied while the lock is held, since the worker writes the same
        // field.
        if (file->done && file->error) {
            DWORD error = file->error;
            guard.unlock();
            file->Finish();
            SetLastError(error);
            return nullptr;
        }
    }
    return AddHandle(file);
}

namespace {

std::shared_ptr<Connection> FtpConnection(HINTERNET handle) {
    auto connection = Find<Connection>(handle, Kind::Connection);
    if (connection && connection->service != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return connection;
}

} // namespace

// Creates the folder with a raw MKD command, which curl sends after the login and before the
// request proper. The request names the root and asks for no body, so nothing is transferred.
BOOL FtpCreateDirectoryA(HINTERNET connectionHandle, LPCSTR directory) {
    auto connection = FtpConnection(connectionHandle);
    if (!connection) return FALSE;
    std::string path = FtpPath(*connection, Text(directory));
    // An empty name needs its own test, because FtpPath would turn it into the current folder.
    if (Text(directory).empty() || path == "/") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A trailing slash is not part of the new name: "/pub/new/" is sent as "MKD /pub/new".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    Easy easy;
    if (!easy.handle) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return FALSE;
    }
    ApplyFtp(easy, *connection);
    std::string url = FtpUrl(*connection, "/");
    curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.handle, CURLOPT_NOBODY, 1L);
    std::string command = "MKD " + path;
    curl_slist* commands = curl_slist_append(nullptr, command.c_str());
    curl_easy_setopt(easy.handle, CURLOPT_QUOTE, commands);
    DWORD error = easy.Perform();
    // curl keeps a pointer to the list and makes no copy, so it may be freed only after the
    // transfer.
    curl_slist_free_all(commands);
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Uploads on the calling thread and returns when the transfer is over. The local file is opened
// first, so a missing one fails before any connection is made.
BOOL FtpPutFileA(HINTERNET connectionHandle, LPCSTR localFile, LPCSTR remoteFile, DWORD,
                 DWORD_PTR) {
    auto connection = FtpConnection(connectionHandle);
    if (!connection) return FALSE;
    if (Text(localFile).empty() || Text(remoteFile).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FILE* source = std::fopen(localFile, "rb");
    if (!source) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    Easy easy;
    DWORD error = ERROR_INTERNET_INTERNAL_ERROR;
    if (easy.handle) {
        ApplyFtp(easy, *connection);
        std::string url = FtpUrl(*connection, FtpPath(*connection, Text(remoteFile)));
        curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.handle, CURLOPT_UPLOAD, 1L);
        // No read callback is set here, so curl reads the FILE itself; it has to stay open until
        // Perform returns.
        curl_easy_setopt(easy.handle, CURLOPT_READDATA, source); // curl's fread
        error = easy.Perform();
    }
    std::fclose(source);
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
