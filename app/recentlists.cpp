/*
 * Holds lists of recent entries in memory, newest first, and moves them to and from numbered
 * registry values. The base class does the loading, saving and reordering; the derived one accepts
 * only existing files and mirrors the list in a fixed set of menu actions. A click on an action
 * finds its entry by position, so the menu is rebuilt after each change made through the derived
 * Add. Changes reach the registry only when Save is called.
 */
#include "recentlists.h"

#include "registrykeys.h"
#include "tempfolder.h"
#include "uistrings.h"

#include <QAction>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>

namespace {

QString ValueName(int n) {
    return QStringLiteral("File") + QString::number(n);
}

// The number of items found so far is the next number looked for, so the first gap ends the
// search; a null owner gives an empty list.
QList<QAction*> RecentItems(QWidget* owner) {
    QList<QAction*> items;
    while (owner) {
        auto* item = owner->findChild<QAction*>(QStringLiteral("mnuRecentFile") +
                                                QString::number(items.size()));
        if (!item) break;
        items << item;
    }
    return items;
}

} // namespace

TRecentList::TRecentList(int maximum, HIMAGELIST images, const QString& key)
    : maximum_(std::min(maximum, kMostEntries)), images_(images), key_(key) {
    // During base construction the virtual IsValidEntry is this class's own, so TFRecent's
    // vanished files are loaded too and leave later, in UpdateMenu.
    Load();
}

TRecentList::~TRecentList() = default;

// Appends to the entries already held, so it expects an empty list. Missing values read as empty
// and are skipped, so gaps in the numbering do no harm.
void TRecentList::Load() {
    TRegistryEx registry;
    if (!registry.OpenKey(key_, true)) return;
    for (int n = 0; n < maximum_; ++n) {
        const QString entry = registry.ReadString(ValueName(n));
        if (IsValidEntry(entry)) entries_ << entry;
    }
}

void TRecentList::Save() {
    TRegistryEx registry;
    if (!registry.OpenKey(key_, true)) return;
    // All 30 possible values go first, or a list that became shorter would leave old entries
    // behind its new end.
    for (int n = 0; n < kMostEntries; ++n)
        registry.DeleteValue(ValueName(n));
    for (int i = 0; i < entries_.size(); ++i)
        if (IsValidEntry(entries_[i])) registry.WriteString(ValueName(i), entries_[i]);
}

void TRecentList::Add(const QString& entry) {
    entries_.removeIf([this](const QString& listed) { return !IsValidEntry(listed); });
    if (!IsValidEntry(entry)) return;
    const auto same = [&entry](const QString& listed) {
        return listed.compare(entry, Qt::CaseInsensitive) == 0;
    };
    // An index equal to the size means not listed. With a maximum of 3 and A, B, C held, adding
    // "b" gives b, A, C, while adding D gives D, A, B.
    const qsizetype listed =
        std::find_if(entries_.cbegin(), entries_.cend(), same) - entries_.cbegin();
    if (listed < entries_.size())
        entries_.removeAt(listed);
    else if (maximum_ <= 0)
        return;
    else if (entries_.size() >= maximum_)
        entries_.removeLast();
    entries_.prepend(entry);
}

bool TRecentList::IsValidEntry(const QString& entry) const {
    return !entry.isEmpty();
}

// The base is built before items_, so the actions are searched for twice: once for the maximum,
// once to keep them. connections_ is the context of every click handler, and deleting it
// disconnects them before the list they point to is gone.
TFRecent::TFRecent(QWidget* owner, HIMAGELIST images, const QString& key)
    : TRecentList(static_cast<int>(RecentItems(owner).size()), images, key),
      items_(RecentItems(owner)), connections_(new QObject) {
    for (int i = 0; i < items_.size(); ++i)
        QObject::connect(items_[i], &QAction::triggered, connections_,
                         [this, item = items_[i]] { ItemClicked(item->data().toInt()); });
    UpdateMenu();
}

TFRecent::~TFRecent() {
    delete connections_;
}

bool TFRecent::IsValidEntry(const QString& entry) const {
    return !entry.isEmpty() && QFileInfo::exists(entry);
}

void TFRecent::Add(const QString& path) {
    const QString longPath = GetLongPath(path);
    if (IsInTempFolder(longPath)) return;
    TRecentList::Add(longPath);
    UpdateMenu();
}

void TFRecent::UpdateMenu() {
    if (items_.isEmpty()) return;
    for (QAction* item : items_) {
        item->setText(QString());
        item->setStatusTip(QString());
        item->setToolTip(QString());
        item->setVisible(false);
    }
    int i = 0;
    while (i < entries_.size() && i < items_.size()) {
        const QString& entry = entries_[i];
        if (!QFileInfo::exists(entry)) {
            // The next entry slides into position i, so i must not advance, and the menu numbers
            // stay without a gap.
            entries_.removeAt(i);
            continue;
        }
        QAction* item = items_[i];
        const QString shown = entry.size() <= 50 ? entry : QFileInfo(entry).fileName();
        item->setText(u'&' + QString::number(i + 1) + u' ' + shown);
        const QString hint = GetLangString(QStringLiteral("sRecentOpenHint")) + entry;
        item->setStatusTip(hint);
        item->setToolTip(hint);
        item->setData(i);
        item->setVisible(true);
        ++i;
    }
}

void TFRecent::ItemClicked(int index) {
    if (index < 0 || index >= entries_.size() || !IsValidEntry(entries_[index])) return;
    // Adding reorders the list and rebuilds the menu, so index no longer identifies the chosen
    // file afterwards.
    Add(entries_[index]);
    if (onOpen && !entries_.isEmpty()) onOpen(entries_[0]);
}
