// Loopback servers for the transfer tests: HTTP, HTTPS with a self-signed certificate
// made on the spot, and a small FTP server (passive mode) over a folder. Each listens on
// a free port of 127.0.0.1, serves every connection on its own thread and stops (closing
// every connection, stalled ones included) when destroyed. Header-only, shared by the
// tests of the WinINet layer and of Hopwire.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

// ---------------------------------------------------------------------------------------
// Sockets
// ---------------------------------------------------------------------------------------

inline int Listen(int* port) {
    // SOCK_CLOEXEC keeps the socket out of programs that a test starts, which could otherwise hold
    // the port open.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one it took.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        // On failure the caller's port is left as it was.
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    // Clients can connect from here on, even before anyone accepts: the kernel queues them.
    return fd;
}

// A loopback port that refuses connections: bound but never listening, held by the
// returned socket (close it when done), so that no other server of a parallel test can
// take the port meanwhile.
inline int RefusingPort(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // As in Listen, the port is not written on failure.
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Waits up to timeoutMs for a connection; -1 when none came.
inline int AcceptWithin(int listener, int timeoutMs) {
    pollfd p{listener, POLLIN, 0};
    // A timeout gives 0 and an error gives -1; both count as no connection.
    if (::poll(&p, 1, timeoutMs) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// A byte stream over a socket, optionally TLS.
class Stream {
public:
    // The stream owns the descriptor from here on. With a TLS context the handshake runs inside
    // the constructor and blocks until it ends, so callers check Failed() before they read.
    Stream(int fd, SSL_CTX* tls) : fd_(fd) {
        if (tls) {
            ssl_ = SSL_new(tls);
            SSL_set_fd(ssl_, fd_);
            if (SSL_accept(ssl_) <= 0) failed_ = true;
        }
    }
    ~Stream() {
        if (ssl_) {
            // The closing notice has to go out before the socket closes, and OpenSSL does not
            // allow SSL_shutdown after a failed handshake. SSL_free leaves a descriptor given
            // through SSL_set_fd open, hence the separate close.
            if (!failed_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    bool Failed() const { return failed_; }
    int Read(char* buffer, int size) {
        if (failed_) return -1;
        // Both calls return 0 or less at the end of the stream or on an error, which is all the
        // callers below test for. Bytes already held in buffered_ are not returned here.
        return ssl_ ? SSL_read(ssl_, buffer, size) : int(::recv(fd_, buffer, size, 0));
    }
    bool Write(const std::string& data) {
        size_t done = 0;
        while (done < data.size() && !failed_) {
            // One call may take only part of the data, so the loop goes on from what was sent.
            // MSG_NOSIGNAL turns a connection closed by the client into an error return instead of
            // a SIGPIPE that would end the test program.
            int n = ssl_ ? SSL_write(ssl_, data.data() + done, int(data.size() - done))
                         : int(::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            if (n <= 0) return false;
            done += size_t(n);
        }
        return !failed_;
    }
    // Reads up to and including the delimiter; false at the end of the stream.
    bool ReadUntil(const std::string& delimiter, std::string& out) {
        while (true) {
            size_t at = buffered_.find(delimiter);
            if (at != std::string::npos) {
                out = buffered_.substr(0, at + delimiter.size());
                // Whatever came after the delimiter stays for the next read. When a request's head
                // and body arrive in one chunk, the body waits here for ReadExactly.
                buffered_.erase(0, at + delimiter.size());
                return true;
            }
            char chunk[4096];
            int n = Read(chunk, sizeof chunk);
            // When the stream ends early, out is untouched and the partial text stays in
            // buffered_.
            if (n <= 0) return false;
            buffered_.append(chunk, size_t(n));
        }
    }
    bool ReadExactly(size_t count, std::string& out) {
        // Loops because a chunk may bring fewer bytes than needed; surplus bytes stay buffered.
        while (buffered_.size() < count) {
            char chunk[4096];
            int n = Read(chunk, sizeof chunk);
            if (n <= 0) return false;
            buffered_.append(chunk, size_t(n));
        }
        out = buffered_.substr(0, count);
        buffered_.erase(0, count);
        return true;
    }
    std::string ReadToEnd() {
        // Starts with what earlier reads left over, which would otherwise be lost from the front.
        std::string out = buffered_;
        buffered_.clear();
        char chunk[4096];
        int n;
        while ((n = Read(chunk, sizeof chunk)) > 0)
            out.append(chunk, size_t(n));
        return out;
    }
    int Fd() const { return fd_; }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
    // Bytes taken from the socket but not yet handed out by the reading methods.
    std::string buffered_;
};

// Accepts connections on a thread and runs a handler for each on its own thread.
class Acceptor {
public:
    using Handler = std::function<void(int fd)>;

    explicit Acceptor(Handler handler) : handler_(std::move(handler)) {
        // If no port can be had, port_ stays 0 and listener_ is -1. poll ignores a negative
        // descriptor, so Run then just waits for the stop.
        listener_ = Listen(&port_);
        // The thread starts last, since Run uses the listener at once.
        thread_ = std::thread([this] { Run(); });
    }
    ~Acceptor() { Stop(); }

    int Port() const { return port_; }
    bool Stopping() const { return stopping_; }

    // Waits up to the time (or until the server stops); true when stopping.
    bool WaitForStop(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> guard(lock_);
        // The lock is released during the wait, so other connections can still open and end. If
        // the server is already stopping, this returns true without waiting.
        return stopped_.wait_for(guard, time, [this] { return stopping_.load(); });
    }

    void Stop() {
        // Only the first call does the work; the destructor's call after an explicit Stop returns
        // here.
        if (stopping_.exchange(true)) return;
        stopped_.notify_all();
        // With the accepting thread gone, no connection or worker can be added to the lists walked
        // below.
        if (thread_.joinable()) thread_.join();
        {
            // Shutting down wakes workers that are blocked in a read or write. The descriptors are
            // not closed here, because the handler's Stream does that.
            std::lock_guard<std::mutex> guard(lock_);
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
        }
        // Joined without holding lock_: each worker takes it at its end to leave open_, so holding
        // it here would deadlock.
        for (auto& worker : workers_)
            worker.join();
        if (listener_ >= 0) ::close(listener_);
    }

private:
    void Run() {
        while (!stopping_) {
            // The short wait bounds how long Stop has to wait for this loop to see the flag: about
            // 50 ms.
            int fd = AcceptWithin(listener_, 50);
            if (fd < 0) continue;
            // Held until the worker is in the list, so that a very quick connection cannot take
            // itself out of open_ in between.
            std::lock_guard<std::mutex> guard(lock_);
            open_.push_back(fd);
            workers_.emplace_back([this, fd] {
                // The handler has to close the descriptor; both servers do so by wrapping it in a
                // Stream.
                handler_(fd);
                std::lock_guard<std::mutex> inner(lock_);
                open_.remove(fd);
            });
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::condition_variable stopped_;
    std::list<int> open_;
    // Finished threads stay listed until Stop joins them, as a thread cannot join itself.
    std::list<std::thread> workers_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------------------
// TLS certificates
// ---------------------------------------------------------------------------------------

struct Certificate {
    EVP_PKEY* key = nullptr;
    X509* x509 = nullptr;
    Certificate() = default;
    // Two copies would free the same key and certificate twice; the object is shared by shared_ptr
    // instead.
    Certificate(const Certificate&) = delete;
    ~Certificate() {
        // Both calls accept null, so a partly filled certificate is released correctly too.
        X509_free(x509);
        EVP_PKEY_free(key);
    }
};

// A self-signed certificate for the name (also as subjectAltName), valid from
// notBeforeDays to notAfterDays counted from now.
inline std::shared_ptr<Certificate> SelfSigned(const std::string& name, long notBeforeDays = -1,
                                               long notAfterDays = 30) {
    auto certificate = std::make_shared<Certificate>();
    certificate->key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    certificate->x509 = x;
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions such as
    // subjectAltName.
    X509_set_version(x, 2);
    // Each certificate of the process gets its own serial number, also when tests make them on
    // several threads.
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Days become seconds: the default -1 gives -86400, so the certificate has been valid since
    // yesterday. A negative notAfterDays makes one that has already expired.
    X509_gmtime_adj(X509_getm_notBefore(x), notBeforeDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), notAfterDays * 86400);
    X509_set_pubkey(x, certificate->key);
    X509_NAME* subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    // Issuer and subject being the same name, together with the signature by its own key, make it
    // self-signed.
    X509_set_issuer_name(x, subject);
    X509V3_CTX context;
    X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
    std::string san =
        (name.find_first_not_of("0123456789.") == std::string::npos ? "IP:" : "DNS:") + name;
    if (X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, san.c_str())) {
        X509_add_ext(x, ext, -1);
        // X509_add_ext stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(ext);
    }
    // Signed last, because the signature covers everything set above.
    X509_sign(x, certificate->key, EVP_sha256());
    return certificate;
}

// ---------------------------------------------------------------------------------------
// HTTP
// ---------------------------------------------------------------------------------------

struct HttpRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    // The name must be given in lower case. A missing header and one with an empty value both
    // return an empty string.
    std::string Header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? "" : it->second;
    }
};

struct HttpReply {
    std::string raw;    // written as it stands
    bool stall = false; // write raw, then keep the connection silent until the server stops
};

inline HttpReply Respond(int status, const std::string& reason, const std::string& body,
                         const std::string& extraHeaders = "") {
    std::ostringstream out;
    // Serve answers one request per connection, so the client is told not to reuse it. Each line
    // in extraHeaders has to bring its own "\r\n"; the one after them is the blank line that ends
    // the head.
    out << "HTTP/1.1 " << status << " " << reason << "\r\nContent-Length: " << body.size()
        << "\r\nConnection: close\r\n"
        << extraHeaders << "\r\n"
        << body;
    return {out.str(), false};
}

class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // tls: null for plain HTTP.
    HttpServer(Handler handler, std::shared_ptr<Certificate> tls = nullptr)
        : handler_(std::move(handler)) {
        // Set before the acceptor starts; otherwise an early connection would be served without
        // TLS.
        if (tls) UseCertificate(std::move(tls));
        acceptor_ = std::make_unique<Acceptor>([this](int fd) { Serve(fd); });
    }
    ~HttpServer() {
        // The acceptor goes first, since its workers use the context, the handler and the request
        // list until they are joined.
        acceptor_.reset();
        if (context_) SSL_CTX_free(context_);
    }

    int Port() const { return acceptor_->Port(); }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return std::string(context_ ? "https://" : "http://") + host + ":" +
               std::to_string(Port()) + path;
    }
    // Serves with another certificate from now on.
    void UseCertificate(std::shared_ptr<Certificate> certificate) {
        std::lock_guard<std::mutex> guard(lock_);
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, certificate->x509);
        SSL_CTX_use_PrivateKey(context, certificate->key);
        // The new context is complete before the old one is given up, and Serve fetches it under
        // the same lock, so a connection gets one or the other whole.
        if (context_) SSL_CTX_free(context_); // connections keep their own reference
        context_ = context;
        certificate_ = std::move(certificate);
    }
    std::vector<HttpRequest> Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    void Serve(int fd) {
        SSL_CTX* context;
        {
            std::lock_guard<std::mutex> guard(lock_);
            context = context_;
            // The extra reference keeps the context alive if UseCertificate replaces it before the
            // handshake begins.
            if (context) SSL_CTX_up_ref(context);
        }
        Stream stream(fd, context);
        // SSL_new has taken its own reference, so the one from above can go.
        if (context) SSL_CTX_free(context);
        if (stream.Failed()) return;
        std::string head;
        if (!stream.ReadUntil("\r\n\r\n", head)) return;
        HttpRequest request;
        std::istringstream lines(head);
        std::string line;
        std::getline(lines, line);
        std::istringstream first(line);
        // "GET /a HTTP/1.1" gives the method GET and the target /a; the version is left unread.
        first >> request.method >> request.target;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t colon = line.find(':');
            // Also skips the blank line that ends the head.
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (auto& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            size_t start = line.find_first_not_of(' ', colon + 1);
            request.headers[name] = start == std::string::npos ? "" : line.substr(start);
        }
        // Without the header this is 0 and no body is read.
        size_t length = std::strtoul(request.Header("content-length").c_str(), nullptr, 10);
        if (length && !stream.ReadExactly(length, request.body)) return;
        {
            // Recorded before the reply goes out, so a test that has its answer finds the request
            // in Requests().
            std::lock_guard<std::mutex> guard(lock_);
            requests_.push_back(request);
        }
        // Called without the lock on the connection's own thread: a handler may call Requests(),
        // but needs its own guard for state shared between connections.
        HttpReply reply = handler_(request);
        stream.Write(reply.raw);
        // The stream is still in scope here, so the client sees an open, silent connection until
        // the stop or for at most five minutes.
        if (reply.stall) acceptor_->WaitForStop(std::chrono::minutes(5));
    }

    Handler handler_;
    std::mutex lock_;
    SSL_CTX* context_ = nullptr;
    std::shared_ptr<Certificate> certificate_;
    std::vector<HttpRequest> requests_;
    std::unique_ptr<Acceptor> acceptor_;
};

// ---------------------------------------------------------------------------------------
// FTP (passive mode only), serving a folder as its root
// ---------------------------------------------------------------------------------------

class FtpServer {
public:
    FtpServer(std::filesystem::path root, std::string user, std::string password)
        : root_(std::move(root)), user_(std::move(user)), password_(std::move(password)) {
        acceptor_ = std::make_unique<Acceptor>([this](int fd) { Serve(fd); });
    }
    ~FtpServer() { acceptor_.reset(); }
    int Port() const { return acceptor_->Port(); }
    // Uploads fail (552) after this many bytes; -1: never.
    void FailUploadsAfter(long bytes) { failAfter_ = bytes; }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }

private:
    std::filesystem::path Resolve(const std::string& cwd, const std::string& name) const {
        // A leading slash means from the served root, anything else from the current folder: "b"
        // in "/a" becomes "/a/b", which is then appended to root_.
        std::string path = !name.empty() && name[0] == '/' ? name : cwd + "/" + name;
        std::filesystem::path out = root_;
        for (auto& part : std::filesystem::path(path)) {
            std::string s = part.string();
            if (s.empty() || s == "/" || s == ".") continue;
            // An empty path stands for a refused name, and every command that resolves one answers
            // it with a 550.
            if (s == "..") return {};
            out /= s;
        }
        return out;
    }

    void Serve(int fd) {
        Stream control(fd, nullptr);
        auto reply = [&](const std::string& text) { control.Write(text + "\r\n"); };
        // In FTP the server speaks first; clients wait for this greeting.
        reply("220 ready");
        std::string cwd = "/";
        std::string user;
        bool loggedIn = false;
        int dataListener = -1;
        std::string line;
        // Ends when the client closes the connection or Stop shuts it down.
        while (control.ReadUntil("\r\n", line)) {
            line.resize(line.size() - 2);
            {
                std::lock_guard<std::mutex> guard(lock_);
                commands_.push_back(line);
            }
            // "CWD docs" splits into "CWD" and "docs". Without a space the whole line is the verb
            // and the argument stays empty.
            std::string verb = line.substr(0, line.find(' '));
            std::string argument = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
            for (auto& c : verb)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if (verb == "USER") {
                user = argument;
                reply("331 password please");
            } else if (verb == "PASS") {
                // The user name is judged only here, together with the password, so USER gets the
                // same 331 for any name.
                loggedIn = user == user_ && argument == password_;
                reply(loggedIn ? "230 logged in" : "530 login incorrect");
            } else if (!loggedIn && verb != "QUIT") {
                reply("530 not logged in");
            } else if (verb == "PWD") {
                reply("257 \"" + cwd + "\"");
            } else if (verb == "CWD") {
                std::filesystem::path target = Resolve(cwd, argument);
                if (!target.empty() && std::filesystem::is_directory(target)) {
                    // The folder is kept as seen from the root, since PWD reports it and Resolve
                    // builds on it. The root relative to itself is ".", hence the "/." turned into
                    // "/".
                    std::string relative =
                        "/" + std::filesystem::relative(target, root_).generic_string();
                    cwd = relative == "/." ? "/" : relative;
                    reply("250 ok");
                } else {
                    reply("550 no such folder");
                }
            } else if (verb == "TYPE" || verb == "NOOP" || verb == "MODE" || verb == "STRU") {
                reply("200 ok");
            } else if (verb == "SYST") {
                reply("215 UNIX Type: L8");
            } else if (verb == "PASV") {
                // A listener from an earlier PASV that was never used is given up for the new one.
                if (dataListener >= 0) ::close(dataListener);
                int port = 0;
                dataListener = Listen(&port);
                // The port goes out as two bytes: 50000 is 195 * 256 + 80 and is sent as "195,80".
                reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                      std::to_string(port % 256) + ")");
            } else if (verb == "MKD") {
                std::filesystem::path folder = Resolve(cwd, argument);
                std::error_code ignored;
                // create_directory returns false for a folder that already exists, so that gets a
                // 550 as well. The error code overload keeps a missing parent from throwing.
                if (!folder.empty() && std::filesystem::create_directory(folder, ignored))
                    reply("257 created");
                else
                    reply("550 cannot create the folder");
            } else if (verb == "SIZE") {
                std::filesystem::path file = Resolve(cwd, argument);
                if (!file.empty() && std::filesystem::is_regular_file(file))
                    reply("213 " + std::to_string(std::filesystem::file_size(file)));
                else
                    reply("550 no such file");
            } else if (verb == "RETR" || verb == "STOR") {
                std::filesystem::path file = Resolve(cwd, argument);
                bool readable = !file.empty() && std::filesystem::is_regular_file(file);
                // A transfer needs a PASV before it. An upload may name a new file, while a
                // download needs an existing regular one.
                if (dataListener < 0 || file.empty() || (verb == "RETR" && !readable)) {
                    reply("550 cannot open the file");
                    continue;
                }
                reply("150 opening data connection");
                // The client may already be queued, as the port has been listening since PASV. The
                // listener serves one transfer and is then closed, so the next one needs a new
                // PASV.
                int dataFd = AcceptWithin(dataListener, 5000);
                ::close(dataListener);
                dataListener = -1;
                if (dataFd < 0) {
                    reply("425 no data connection");
                    continue;
                }
                Stream data(dataFd, nullptr);
                if (verb == "RETR") {
                    std::ifstream in(file, std::ios::binary);
                    std::string content((std::istreambuf_iterator<char>(in)), {});
                    // The shutdown that follows marks the end of the file for the client, as
                    // passive transfers here announce no length.
                    data.Write(content);
                    ::shutdown(dataFd, SHUT_WR);
                    reply("226 done");
                } else {
                    // The client's closing of the data connection is what ends an upload.
                    std::string content = data.ReadToEnd();
                    long limit = failAfter_;
                    // Checked once everything has arrived and before anything is written: with a
                    // limit of 10, 10 bytes are stored, while 11 get the 552 and leave no file.
                    if (limit >= 0 && long(content.size()) > limit) {
                        reply("552 storage exceeded");
                        continue;
                    }
                    // The temporary stream is closed at the end of the statement, so the file is
                    // complete on disk before the 226. An existing file is replaced.
                    std::ofstream(file, std::ios::binary) << content;
                    reply("226 stored");
                }
            } else if (verb == "QUIT") {
                reply("221 bye");
                break;
            } else {
                reply("502 not implemented");
            }
        }
        // Covers a PASV that no transfer followed before the connection ended.
        if (dataListener >= 0) ::close(dataListener);
    }

    std::filesystem::path root_;
    std::string user_;
    std::string password_;
    // Atomic because the test sets it while connection threads read it.
    std::atomic<long> failAfter_{-1};
    std::mutex lock_;
    std::vector<std::string> commands_;
    std::unique_ptr<Acceptor> acceptor_;
};

} // namespace loopback
