/*
 * Holds both ends of the open-file request. The sender writes one name and a line feed; the
 * listener gathers bytes for each peer until the line feed, checks the name, and queues the full
 * path to the handler. A peer leaves the list only through Drop, whether it has finished, failed,
 * timed out or been pushed out by a newer one. Both ends must agree on OpenFileSocketPath, which
 * depends on the user's environment.
 */
#include "openfilesocket.h"

#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMostNameCharacters = 260;

// A folder of this user's only, made when missing; false for anything else there (a
// link, another user's folder).
bool IsPrivateFolder(const QString& folder, bool make) {
    const QByteArray path = QFile::encodeName(folder);
    // A folder that already exists is no failure here; the checks below judge its kind and owner.
    if (make && mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    // Group and others must have no rights. Mode 0755 leaves 055 under the mask: with make it is
    // narrowed to 0700, without make the folder is refused.
    return (info.st_mode & 077) == 0 || (make && chmod(path.constData(), 0700) == 0);
}

// Whether a program listens on the socket now.
bool SomeoneListens(const QString& socketPath) {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    return probe.waitForConnected(500);
}

} // namespace

QString OpenFileSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is only checked, never made or changed; one that does not pass leads to
    // the fallback below, whose name carries the user id to keep users apart.
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime, false))
        return runtime + QStringLiteral("/pennet-open-file");
    const QString own = QDir::tempPath() + QStringLiteral("/pennet-%1").arg(getuid());
    if (IsPrivateFolder(own, true)) return own + QStringLiteral("/open-file");
    return {};
}

bool IsAcceptableOpenFileName(const QString& name) {
    if (name.isEmpty() || name.size() > kMostNameCharacters || name == u"." || name == u"..")
        return false;
    for (const QChar ch : name) {
        // A backslash separates folders where the senders may come from.
        if (ch == u'/' || ch == u'\\' || ch.category() == QChar::Other_Control) return false;
    }
    return true;
}

QString OpenFileRequestPath(const QString& name) {
    if (!IsAcceptableOpenFileName(name)) return {};
    const QString folder = TempFolder();
    if (folder.isEmpty()) return {};
    // Joined without a separator, so TempFolder() has to end with one.
    const QString path = folder + name;
    struct stat info {};
    // Never through a link: it could lead anywhere.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return path;
}

bool SendOpenFileName(const QString& name, const QString& socketPath, int timeoutMilliseconds) {
    // A line feed within the name would end the request early, and the listener would take the
    // first part for the whole name.
    if (socketPath.isEmpty() || name.contains(u'\n')) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    socket.write(name.toUtf8() + '\n');
    // write() only fills a buffer. The time limit applies to each wait, not to the whole transfer.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
    socket.disconnectFromServer();
    // True means that the bytes were written; the listener sends no answer, so a refused name
    // looks the same.
    return true;
}

TOpenFileListener::TOpenFileListener(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
}

TOpenFileListener::~TOpenFileListener() {
    // Drop removes the front peer each time, which ends the loop, and the sockets are aborted
    // while peers_ still exists.
    while (!peers_.isEmpty())
        Drop(peers_.front().socket);
}

bool TOpenFileListener::Listen(const QString& socketPath) {
    if (socketPath.isEmpty() || server_->isListening()) return false;
    // Listening replaces whatever is at the path: never the socket of a running program.
    if (SomeoneListens(socketPath)) return false;
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

bool TOpenFileListener::IsListening() const {
    return server_->isListening();
}

void TOpenFileListener::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Checked before the new peer is added: with 16 open the oldest goes, leaving 15 and room
        // for this one.
        if (peers_.size() >= kMostPeers) Drop(peers_.front().socket);
        socket->setReadBufferSize(kMostRequestBytes + 1);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] { Drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Drop(socket); });
        peers_.append(Peer{socket, timer, {}});
        // Started once and not restarted by Read, so it limits the whole request: sending a byte
        // now and then does not prolong it.
        timer->start(idleMilliseconds_);
        // What came with the connection is read at once.
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

void TOpenFileListener::Read(QLocalSocket* socket) {
    const auto peer = std::find_if(peers_.begin(), peers_.end(),
                                   [socket](const Peer& p) { return p.socket == socket; });
    if (peer == peers_.end()) return;
    while (socket->bytesAvailable() > 0) {
        // Reads at most one byte beyond the longest request in total, 1042 bytes, however much the
        // peer sends.
        peer->data += socket->read(kMostRequestBytes + 1 - peer->data.size());
        const qsizetype end = peer->data.indexOf('\n');
        if (end >= 0) {
            Deliver(peer->data.left(end));
            // Bytes after the first line feed are ignored. Drop erases the peer, so the iterator
            // must not be used afterwards.
            Drop(socket);
            return;
        }
        if (peer->data.size() > kMostRequestBytes - 1) { // no room left for the line feed
            Drop(socket);
            return;
        }
    }
}

// An unknown socket is ignored, so a second call does nothing. The signals are disconnected before
// abort(), which could otherwise raise disconnected and enter here again. Deletion is deferred
// because the call may come from a signal of the socket or of its child timer.
void TOpenFileListener::Drop(QLocalSocket* socket) {
    const auto peer = std::find_if(peers_.begin(), peers_.end(),
                                   [socket](const Peer& p) { return p.socket == socket; });
    if (peer == peers_.end()) return;
    peer->timer->stop();
    peers_.erase(peer);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TOpenFileListener::Deliver(const QByteArray& request) {
    // Stateless makes a character cut off at the end an error instead of a remainder kept for a
    // next call. The decoding runs when the result becomes a QString, so hasError() is asked after
    // that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8(request);
    if (utf8.hasError()) return;
    const QString path = OpenFileRequestPath(name);
    if (path.isEmpty()) return;
    // Opened after the socket's signal has returned: opening may run a loop of its own.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            if (handler_) handler_(path);
        },
        Qt::QueuedConnection);
}
