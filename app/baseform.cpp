/*
 * Implements the main window's shared behaviour: dropped files, the mail file, placement and a
 * silent field check. A drop is reduced to its local files, and each readable one goes to the
 * virtual OpenDroppedFile until one opens, or through the whole list if AcceptsSeveralFiles says
 * so. The base versions of these virtuals refuse, so a derived window decides what is really
 * opened.
 */
#include "baseform.h"

#include "fieldtypes.h"
#include "mailfiles.h"
#include "recentlists.h"
#include "utilities.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

// The local files among dropped data, in the order they were dropped.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

// Folders are refused too, since only a regular file passes isFile().
bool IsReadableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

TBaseForm::TBaseForm(QWidget* parent) : QMainWindow(parent) {}

// Defined here because the header only declares TFRecent, and deleting the list needs the complete
// type.
TBaseForm::~TBaseForm() = default;

bool TBaseForm::OpenDroppedFile(const QString&) {
    return false;
}

bool TBaseForm::OpenFile(const QString&) {
    return false;
}

bool TBaseForm::AcceptsSeveralFiles() const {
    return false;
}

// Destroys the previous list, so pointers obtained earlier from RecentFiles() become invalid.
void TBaseForm::SetRecentFiles(std::unique_ptr<TFRecent> list) {
    recentFiles_ = std::move(list);
}

QString TBaseForm::NewOwnedTempFile(const QString& fileName) {
    ownedTempFile_ = NewMailFilePath(fileName);
    return ownedTempFile_;
}

void TBaseForm::DeleteOwnedTempFile() {
    ownedTempFile_.clear();
}

int TBaseForm::SendOwnedFileByMail(const QString& subject) {
    return SendFileByMail(HwndFromWidget(this), subject, ownedTempFile_);
}

void TBaseForm::SetPlacement(int left, int top, int width, int height) {
    ClampWindowRect(left, top, width, height);
    move(left, top);
    resize(width, height);
}

// The sender is ignored and the flags are dropped; only the validity and the message outlive the
// call.
VARIANT_BOOL TBaseForm::ValidateLeaveFormFieldQuietly(TEventSender*, const std::u16string& priority,
                                                      const std::u16string& value,
                                                      const std::u16string& dataTypeName) {
    int flags = 0;
    const bool valid = ValidateFieldValue(
        QString::fromStdU16String(value), QString::fromStdU16String(dataTypeName),
        QString::fromStdU16String(priority), flags, lastValidationMessage_);
    return valid ? VARIANT_TRUE : VARIANT_FALSE;
}

void TBaseForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Files from the desktop may be dropped once the window is on the screen.
    setAcceptDrops(true);
}

void TBaseForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Qt asks again on every move, so the answer must match the one given on entering.
void TBaseForm::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TBaseForm::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    raise();
    activateWindow();
    // The last dropped file is tried first; one that opens ends the drop unless the
    // window takes several.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        // With a, b and c dropped, c is tried first; if it is unreadable or does not open, b
        // follows, then a.
        if (!IsReadableFile(files[i])) continue;
        if (OpenDroppedFile(files[i]) && !AcceptsSeveralFiles()) break;
    }
}
