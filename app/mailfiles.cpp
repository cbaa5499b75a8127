// Files handed to the desktop's mail program, kept in the per-user mail cache.
#include "mailfiles.h"

#include "mapimail.h"
#include "platform/mapi/mapi.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::time_t kKeepSeconds = 24 * 60 * 60;

// The cache folder, made when missing and closed to everyone but its owner; false when
// it cannot be made or is not a folder of this user (a link there is never used).
bool MakeCacheFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).path())) return false;
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return (info.st_mode & 0777) == 0700 || chmod(path.constData(), 0700) == 0;
}

} // namespace

QString MailCacheFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative setting is ignored, as the desktop's rules say.
    if (!QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/pennet/mail");
}

QString NewMailFilePath(const QString& fileName) {
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == u"." || name == u"..") return {};
    const QString cache = MailCacheFolder();
    if (!MakeCacheFolder(cache)) return {};
    QByteArray folder = QFile::encodeName(cache + QStringLiteral("/XXXXXX"));
    if (!mkdtemp(folder.data())) return {}; // made for its owner only
    return QFile::decodeName(folder) + u'/' + name;
}

void SweepMailCache() {
    const fs::path cache = QFile::encodeName(MailCacheFolder()).toStdString();
    std::error_code error;
    // A link in place of the folder is not followed.
    if (!fs::is_directory(fs::symlink_status(cache, error))) return;
    const std::time_t limit = std::time(nullptr) - kKeepSeconds;
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0) continue;
        std::error_code ignored;
        if (S_ISLNK(info.st_mode))
            fs::remove(it->path(), ignored); // the link itself, never what it leads to
        else if (info.st_mtime < limit)
            fs::remove_all(it->path(), ignored); // does not follow links inside
    }
}

int SendFileByMail(HWND owner, const QString& subject, const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowSendError(owner);
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    }
    return MapiSendMail(owner, subject, {}, true, {}, {}, {}, {}, path);
}
