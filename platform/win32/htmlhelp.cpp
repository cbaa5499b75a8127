// The help window of the layer: one rich-text view that shows the pages of one manual
// at a time and keeps to that manual's folder.
#include "platform/win32/htmlhelp.h"
#include "platform/win32/user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace {

// A view that never leaves its manual: links and pictures resolve only to files inside
// the manual's folder; anything else (another folder, a web address, a mail link) is not
// followed and not fetched.
class HelpView : public QTextBrowser {
public:
    explicit HelpView(const QString& root) : root_(root) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(640, 560);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
            const QUrl target = source().resolved(link);
            if (Inside(target)) Show(target);
        });
    }

    const QString& Root() const { return root_; }

    void Show(const QUrl& page) {
        setSource(page);
        if (!documentTitle().isEmpty()) setWindowTitle(documentTitle());
    }

    // A local file under the manual's folder (after following links and "..").
    bool Inside(const QUrl& url) const {
        if (!url.isLocalFile()) return false;
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        return !path.isEmpty() && path.startsWith(root_ + u'/');
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (!Inside(url)) return {};
        return QTextBrowser::loadResource(type, url);
    }

private:
    QString root_; // canonical, without a trailing separator
};

QPointer<HelpView> helpView;

// The page a context opens: the map's entry, when it names a page of the manual.
QUrl ContextPage(const QFileInfo& contents, const QString& root, DWORD_PTR context) {
    if (context == 0) return {};
    QFile map(QDir(root).filePath(QStringLiteral("context.map")));
    if (!map.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    while (!map.atEnd()) {
        const QString line = QString::fromUtf8(map.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        bool number = false;
        const qulonglong id = line.left(equals).trimmed().toULongLong(&number);
        if (!number || id != context) continue;
        return QUrl::fromLocalFile(contents.absoluteFilePath())
            .resolved(QUrl(line.mid(equals + 1).trimmed()));
    }
    return {};
}

HWND ShowManual(LPCSTR file, UINT command, DWORD_PTR data) {
    if (file == nullptr) return nullptr;
    const QFileInfo contents(QString::fromUtf8(file));
    if (!contents.isFile() || !contents.isReadable()) return nullptr;
    const QString root = contents.canonicalPath();
    if (helpView && helpView->Root() != root) delete helpView.data();
    if (!helpView) helpView = new HelpView(root);
    const QUrl contentsPage = QUrl::fromLocalFile(contents.canonicalFilePath());
    QUrl page = command == HH_HELP_CONTEXT ? ContextPage(contents, root, data) : QUrl();
    if (page.isEmpty() || !helpView->Inside(page)) page = contentsPage;
    helpView->Show(page);
    helpView->show();
    // The offscreen platform (tests) cannot raise windows and says so on every call.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) helpView->raise();
    helpView->activateWindow();
    return HwndFromWidget(helpView);
}

} // namespace

HWND HtmlHelpA(HWND, LPCSTR file, UINT command, DWORD_PTR data) {
    switch (command) {
    case HH_DISPLAY_TOC:
    case HH_HELP_CONTEXT:
        return ShowManual(file, command, data);
    case HH_CLOSE_ALL:
        delete helpView.data();
        return nullptr;
    default:
        return nullptr;
    }
}

QTextBrowser* PlatformHelpView() {
    return helpView.data();
}
