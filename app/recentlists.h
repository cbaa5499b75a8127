// The lists of recently used files and addresses, kept in per-user registry keys as
// "File0", "File1", ... (newest first), and the main window's menu of recent files.
#pragma once

#include "platform/win32.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QObject;
class QWidget;

class TRecentList {
public:
    static constexpr int kMostEntries = 30;

    // Loads the list from the key (under HKEY_CURRENT_USER); the maximum is cut to 30.
    // The image list is kept for lists that show pictures.
    TRecentList(int maximum, HIMAGELIST images, const QString& key);
    virtual ~TRecentList();

    void Load();
    void Save();
    // Puts an entry first: an entry already listed (letters compared without regard to
    // case) moves up, written the new way; a full list drops its last entry.
    virtual void Add(const QString& entry);
    virtual bool IsValidEntry(const QString& entry) const;

    const QStringList& Entries() const { return entries_; }
    int Maximum() const { return maximum_; }
    HIMAGELIST Images() const { return images_; }

protected:
    QStringList entries_;

private:
    int maximum_;
    HIMAGELIST images_;
    QString key_;
};

// The main window's recent files, shown by its actions "mnuRecentFile0",
// "mnuRecentFile1", ... (as many as there are, numbered without a gap). Files that no
// longer exist drop out; files in the temporary folder never enter.
class TFRecent : public TRecentList {
public:
    TFRecent(QWidget* owner, HIMAGELIST images, const QString& key);
    ~TFRecent() override;

    void Add(const QString& path) override;
    bool IsValidEntry(const QString& entry) const override;
    void UpdateMenu();

    // Called with the file chosen from the menu.
    std::function<void(const QString&)> onOpen;

private:
    void ItemClicked(int index);

    QList<QAction*> items_;
    QObject* connections_;
};
