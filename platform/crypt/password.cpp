/*
 * Asks for certificate passwords through one replaceable hook held in an atomic pointer.
 * AskPassword calls the current hook with a fixed buffer, converts the answer to UTF-8 and wipes
 * the buffer. Null is replaced by the default hook on installation, so the pointer can be called
 * without a check.
 */
#include "platform/crypt/password.h"

#include "platform/crypt/internal.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QThread>

#include <openssl/crypto.h>

#include <atomic>

namespace platform_crypt {

namespace {

// The default: a password box on the user-interface thread, nothing elsewhere.
BOOL DefaultHook(LPCWSTR fileName, DWORD attempt, LPWSTR buffer, DWORD bufferChars) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A zero bufferChars must be refused here, because bufferChars - 1 below would wrap around.
    if (!application || QThread::currentThread() != application->thread() || !bufferChars ||
        QGuiApplication::platformName() == QLatin1String("offscreen"))
        return FALSE; // no one could answer
    QString file = QFileInfo(QString::fromUtf16(fileName)).fileName();
    QString prompt = attempt > 1 ? QString("Wrong password. Password for %1:").arg(file)
                                 : QString("Password for %1:").arg(file);
    bool ok = false;
    QString password = QInputDialog::getText(nullptr, QString("Certificate password"), prompt,
                                             QLineEdit::Password, QString(), &ok);
    if (ok) {
        // Leaves room for the terminator: with 256 characters, at most 255 are copied and a longer
        // password is cut.
        qsizetype count = std::min<qsizetype>(password.size(), bufferChars - 1);
        std::copy(password.utf16(), password.utf16() + count, buffer);
        buffer[count] = 0;
    }
    password.fill(QChar(u' '));
    return ok ? TRUE : FALSE;
}

std::atomic<PLATFORM_CERT_PASSWORD_HOOK> hook{&DefaultHook};

} // namespace

bool AskPassword(const std::string& path, DWORD attempt, std::string& password) {
    WCHAR buffer[256] = {};
    std::u16string file = Utf16(path);
    bool given = hook.load()(file.c_str(), attempt, buffer, 256) != FALSE;
    // Terminates the text even if a hook filled all 256 characters, since Utf8 reads up to the
    // zero.
    buffer[255] = 0;
    if (given) password = Utf8(buffer);
    OPENSSL_cleanse(buffer, sizeof buffer);
    return given;
}

} // namespace platform_crypt

PLATFORM_CERT_PASSWORD_HOOK PlatformSetCertPasswordHook(PLATFORM_CERT_PASSWORD_HOOK newHook) {
    return platform_crypt::hook.exchange(newHook ? newHook : &platform_crypt::DefaultHook);
}
