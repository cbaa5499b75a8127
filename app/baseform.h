// The base of the program's main window: it opens files dropped on it from the desktop,
// owns the one mail file it last handed to the mail program, places itself on the
// screen within sane bounds, and offers a field check that only records its message
// (used while the whole form is checked at once).
#pragma once

#include "platform/com.h"
#include "platform/win32.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>

class TFRecent;
class TEventSender;

class TBaseForm : public QMainWindow {
public:
    explicit TBaseForm(QWidget* parent = nullptr);
    ~TBaseForm() override;

    // A file dropped on the window (or handed over by another start); the base opens
    // nothing. The main window resolves a link and opens the file.
    virtual bool OpenDroppedFile(const QString& path);
    // Opens a file (also from the recent list); the base opens nothing.
    virtual bool OpenFile(const QString& path);
    // Whether one drop may open more than one file; the base opens one.
    virtual bool AcceptsSeveralFiles() const;

    // The recent files, none until the main window makes them.
    TFRecent* RecentFiles() const { return recentFiles_.get(); }
    void SetRecentFiles(std::unique_ptr<TFRecent> list);

    // The mail file the window last made, empty when none. The file itself stays: the
    // desktop's mail program may read it after the hand-over has returned, and the
    // mail cache's sweep at a later start removes it.
    const QString& OwnedTempFile() const { return ownedTempFile_; }
    // A new mail file path of that name (its folder made) that the window now owns;
    // empty, and none owned, when the mail cache cannot be written.
    QString NewOwnedTempFile(const QString& fileName);
    // Forgets the owned file (it is not deleted, see above).
    void DeleteOwnedTempFile();
    // Hands the owned file to the mail program with the subject, no recipient and no
    // body; a failure other than the person's cancel (no file among them) is shown as
    // "sSendError". Answers the mail result (0 sent, 1 cancelled).
    int SendOwnedFileByMail(const QString& subject);

    // Moves and sizes the window, kept usable and on the desktop (ClampWindowRect).
    void SetPlacement(int left, int top, int width, int height);

    // A leave-field handler that checks the value against its type and priority and
    // only keeps the message (LastValidationMessage); true when the value is valid.
    VARIANT_BOOL ValidateLeaveFormFieldQuietly(TEventSender* sender, const std::u16string& priority,
                                               const std::u16string& value,
                                               const std::u16string& dataTypeName);
    const QString& LastValidationMessage() const { return lastValidationMessage_; }

    // A number the main window keeps for its own use; 0 at first.
    int State() const { return state_; }
    void SetState(int state) { state_ = state; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::unique_ptr<TFRecent> recentFiles_;
    QString ownedTempFile_;
    QString lastValidationMessage_;
    int state_ = 0;
};
