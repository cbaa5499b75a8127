// The per-user local socket on which a second start of the program, or another program
// of the same user, asks the running window to open a file. Only a plain file name is
// taken, naming a regular file directly in the program's temporary folder (where the
// sender has put it); any other request is ignored, so that the socket cannot be used to
// open paths elsewhere. One request is the name in UTF-8 followed by a line feed.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// The socket's path: in the user's runtime folder, else in a folder of the user's own
// (made for the owner only) in the system's temporary folder; empty when neither is
// usable.
QString OpenFileSocketPath();

// Whether a text is a name the socket takes: one path component, not empty, "." or
// "..", no separator or control character, at most 260 characters.
bool IsAcceptableOpenFileName(const QString& name);
// The full path of an acceptable name that names an existing regular file (never a
// link) directly in the temporary folder; empty otherwise.
QString OpenFileRequestPath(const QString& name);

// Sends one name to the listener of the socket; false when none listens there or the
// name could not be written within the time.
bool SendOpenFileName(const QString& name, const QString& socketPath = OpenFileSocketPath(),
                      int timeoutMilliseconds = 3000);

class TOpenFileListener : public QObject {
public:
    // Requests open at once at most; a new one ends the oldest.
    static constexpr int kMostPeers = 16;
    // The longest request in bytes (260 characters of UTF-8 and the line feed).
    static constexpr int kMostRequestBytes = 260 * 4 + 1;

    // Called, queued on the UI thread, with the full path of each accepted request.
    using Handler = std::function<void(const QString& path)>;

    explicit TOpenFileListener(Handler handler, QObject* parent = nullptr);
    ~TOpenFileListener() override;

    // Listens on the socket (owner-only). A socket left by an ended program is replaced;
    // one that another running program listens on is left alone (false).
    bool Listen(const QString& socketPath = OpenFileSocketPath());
    bool IsListening() const;
    // How long a peer may stay without finishing its request.
    void SetIdleTimeout(int milliseconds) { idleMilliseconds_ = milliseconds; }
    int PeerCount() const { return static_cast<int>(peers_.size()); }

private:
    struct Peer {
        QLocalSocket* socket;
        QTimer* timer;
        QByteArray data;
    };

    void Accept();
    void Read(QLocalSocket* socket);
    void Drop(QLocalSocket* socket);
    void Deliver(const QByteArray& request);

    Handler handler_;
    QLocalServer* server_;
    QList<Peer> peers_; // oldest first
    int idleMilliseconds_ = 5000;
};
