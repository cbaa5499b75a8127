// Recent lists in the registry, the main window's recent-files menu and the temporary
// folder.
#include "platform/testing/case_name.h"
#include "recentlists.h"
#include "registrykeys.h"
#include "tempfolder.h"
#include "uistrings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Checks recent lists kept as values File0, File1 and so on under one registry key, the window
// menu that mirrors such a list, and the functions for the temporary folder. List tests build a
// list on the key, change it and compare its entries, or save and read the values back. Menu tests
// use a fixture whose window owns three actions, so a change in the list can be followed to an
// action's text, visibility and click.
const QString kKey = QStringLiteral("\\SOFTWARE\\Velmaris\\VrnXML Pennet\\RecentFiles");

void WriteValues(const QList<std::pair<QString, QString>>& values) {
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    for (const auto& [name, text] : values)
        registry.WriteString(name, text);
}

QStringList Stored() {
    TRegistryEx registry;
    registry.OpenKeyReadOnly(kKey);
    QStringList values;
    // Goes through every slot instead of stopping at the first absent one. The name stays in front
    // of the text, so that a right text in a wrong slot fails the comparison.
    for (int n = 0; n < TRecentList::kMostEntries; ++n)
        if (registry.ValueExists(QStringLiteral("File%1").arg(n)))
            values << QStringLiteral("File%1=").arg(n) +
                          registry.ReadString(QStringLiteral("File%1").arg(n));
    return values;
}

struct AddCase {
    const char* name;
    int maximum;
    QStringList before;
    const char* added;
    QStringList after;
};
PRINT_CASE_BY_NAME(AddCase)
class RecentListAdds : public ::testing::TestWithParam<AddCase> {};

TEST_P(RecentListAdds, PutsTheEntryFirst) {
    const AddCase& c = GetParam();
    TRecentList list(c.maximum, nullptr, kKey);
    // Add puts an entry in front, so the starting list is fed from its end: for {a, b, c} the
    // calls are c, b, a.
    for (auto it = c.before.crbegin(); it != c.before.crend(); ++it)
        list.Add(*it);
    ASSERT_EQ(list.Entries(), c.before);
    list.Add(QString::fromUtf8(c.added));
    EXPECT_EQ(list.Entries(), c.after);
}

const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"),
              d = QStringLiteral("d"), e = QStringLiteral("e");

// With room for four, adding e to {a, b, c, d} pushes out d. Entries match regardless of case, so
// C replaces c and goes to the front in its new spelling instead of becoming a fourth entry. An
// empty text is ignored, and a maximum of 0 keeps the list empty.
INSTANTIATE_TEST_SUITE_P(
    Lists, RecentListAdds,
    ::testing::Values(
        AddCase{"FifthDropsTheOldest", 4, {a, b, c, d}, "e", {e, a, b, c}},
        AddCase{"ListedMovesUp", 4, {a, b, c}, "c", {c, a, b}},
        AddCase{"OtherCaseMovesUpWrittenAnew", 4, {a, b, c}, "C", {QStringLiteral("C"), a, b}},
        AddCase{"EmptyIsNoEntry", 4, {a}, "", {a}}, AddCase{"NoRoomAtAll", 0, {}, "a", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecentList, LoadsAcrossGapsAndSavesInOrder) {
    WriteValues({{QStringLiteral("File0"), QStringLiteral("first")},
                 {QStringLiteral("File2"), QStringLiteral("third")},
                 {QStringLiteral("File7"), QStringLiteral("beyond the maximum")}});
    // A maximum of 4 reads File0 to File3: the absent ones are passed over, and File7 lies
    // outside.
    TRecentList list(4, nullptr, kKey);
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    list.Add(QStringLiteral("new"));
    // Saving numbers the entries afresh from 0, so the gap at File1 is filled and "third" lands in
    // File2 as the third entry.
    list.Save();
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("File0=new"), QStringLiteral("File1=first"),
                                     QStringLiteral("File2=third")}));
}

TEST(RecentList, ValuesOfOtherTypesAndAMegabyteEntryLoad) {
    const QString huge = QString(1024 * 1024, u'x');
    WriteValues(
        {{QStringLiteral("File0"), huge}, {QStringLiteral("File2"), QStringLiteral("kept")}});
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    // An integer between two strings must be skipped without ending the load, so File2 still has
    // to arrive.
    registry.WriteInteger(QStringLiteral("File1"), 5);
    registry.CloseKey();
    TRecentList list(40, nullptr, kKey);
    EXPECT_EQ(list.Maximum(), 30);
    EXPECT_EQ(list.Entries(), (QStringList{huge, QStringLiteral("kept")}));
}

class RecentFilesMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTempFolder();
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        for (int i = 0; i < 3; ++i) {
            // TFRecent is given only the window, so it has to find the actions through it, and
            // their number becomes the list's maximum. The window owns them as their parent.
            auto* item = new QAction(&window_);
            item->setObjectName(QStringLiteral("mnuRecentFile%1").arg(i));
            items_ << item;
        }
    }
    void TearDown() override {
        ResetStringSetState();
        ResetTempFolder();
    }
    QString MakeFile(const QString& name) {
        const QString path = folder_.filePath(name);
        // Opening a file for writing creates no folders, so the parents come first. The file must
        // exist, or the list leaves it out.
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    }

    QWidget window_;
    QList<QAction*> items_;
    QTemporaryDir folder_;
};

TEST_F(RecentFilesMenu, ShowsExistingFilesNumbered) {
    const QString one = MakeFile(QStringLiteral("one.fo"));
    // The 60 letters push the path past the 50 characters up to which it is shown whole, so the
    // menu text shrinks to the file name while the status tip keeps the path.
    const QString longName =
        QStringLiteral("deep/") + QString(60, u'n') + QStringLiteral("/two.fo");
    const QString two = MakeFile(longName);
    const QString gone = folder_.filePath(QStringLiteral("gone.fo"));
    const QString shortPath = QStringLiteral("/etc"); // at most 50 characters: shown whole
    WriteValues({{QStringLiteral("File0"), gone},
                 {QStringLiteral("File1"), shortPath},
                 {QStringLiteral("File2"), two}});
    TFRecent recent(&window_, nullptr, kKey);
    EXPECT_EQ(recent.Maximum(), 3);
    EXPECT_EQ(recent.Entries(), (QStringList{shortPath, two}));
    EXPECT_EQ(items_[0]->text(), QStringLiteral("&1 /etc"));
    EXPECT_EQ(items_[1]->text(), QStringLiteral("&2 two.fo"));
    EXPECT_EQ(items_[1]->statusTip(), QStringLiteral("Open ") + two);
    EXPECT_TRUE(items_[1]->isVisible());
    EXPECT_FALSE(items_[2]->isVisible());
    EXPECT_EQ(items_[2]->text(), QString());
    recent.Add(one);
    EXPECT_EQ(items_[0]->text(), QStringLiteral("&1 one.fo"));
    EXPECT_EQ(items_[2]->text(), QStringLiteral("&3 two.fo"));
}

TEST_F(RecentFilesMenu, AFileFromTheTemporaryFolderNeverEnters) {
    const QString kept = MakeFile(QStringLiteral("kept.fo"));
    const QString unpacked = TempFolder() + QStringLiteral("form.fo");
    QFile(unpacked).open(QIODevice::WriteOnly);
    ASSERT_TRUE(IsInTempFolder(unpacked));
    EXPECT_FALSE(IsInTempFolder(kept));
    TFRecent recent(&window_, nullptr, kKey);
    recent.Add(kept);
    recent.Add(unpacked);
    EXPECT_EQ(recent.Entries(), QStringList{kept});
    EXPECT_FALSE(items_[1]->isVisible());
}

TEST_F(RecentFilesMenu, AClickMovesTheFileUpAndOpensIt) {
    const QString one = MakeFile(QStringLiteral("one.fo"));
    const QString two = MakeFile(QStringLiteral("two.fo"));
    TFRecent recent(&window_, nullptr, kKey);
    QStringList opened;
    recent.onOpen = [&opened](const QString& path) { opened << path; };
    recent.Add(one);
    recent.Add(two);
    // The list reads two, one here, so the second action opens one and moves it to the front. That
    // leaves two behind the same action for the later click.
    items_[1]->trigger();
    EXPECT_EQ(opened, QStringList{one});
    EXPECT_EQ(recent.Entries(), (QStringList{one, two}));
    EXPECT_EQ(items_[0]->statusTip(), QStringLiteral("Open ") + one);
    QFile::remove(two);
    items_[1]->trigger(); // vanished meanwhile: nothing opens
    EXPECT_EQ(opened, QStringList{one});
}

TEST_F(RecentFilesMenu, AWindowWithoutItemsKeepsNoList) {
    QWidget bare;
    const QString one = MakeFile(QStringLiteral("one.fo"));
    TFRecent recent(&bare, nullptr, kKey);
    recent.Add(one);
    EXPECT_EQ(recent.Maximum(), 0);
    EXPECT_TRUE(recent.Entries().isEmpty());
}

TEST(TemporaryFolder, IsTheUsersPrivateFolderWithASeparator) {
    ResetTempFolder();
    const QString folder = TempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.endsWith(u'/'));
    EXPECT_EQ(QFileInfo(folder).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFileDevice::Permissions());
    EXPECT_TRUE(IsInTempFolder(folder + QStringLiteral("sub/file.fo")));
    // Without its separator the folder's path is also the beginning of this sibling's path, which
    // a bare prefix comparison would take for a file inside.
    EXPECT_FALSE(IsInTempFolder(folder.chopped(1) + QStringLiteral("x/file.fo")));
    EXPECT_EQ(GetLongPath(QStringLiteral("/no/such/path")), QStringLiteral("/no/such/path"));
    ResetTempFolder();
}

} // namespace
