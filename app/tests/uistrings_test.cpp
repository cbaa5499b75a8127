// The program's texts through the real string-set library and sets compiled by the
// tests themselves.
#include "lang/strings/stringset.h"
#include "platform/testing/case_name.h"
#include "platform/win32.h"
#include "uistrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Kept outside the fixture because the message box hook is a plain function and has no access to
// the test object. SetUp empties it for each test.
QStringList boxTexts;

// Records the text and answers OK at once, so a test never stops at a box waiting for a user.
int RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    boxTexts << QString::fromStdU16String(text);
    return IDOK;
}

// Runs the texts against sets compiled into a temporary folder of the test. The library keeps its
// state across calls, such as the set it has read, so it is reset before and after each test.
class UiStrings : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        boxTexts.clear();
        // Keeps the hook found here, so that TearDown can put back the same one.
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        SetStringSetName(QStringLiteral("xmlPennet"));
    }
    void TearDown() override {
        ResetStringSetState();
        PlatformSetMessageBoxHook(previous_);
    }

    // Compiles `entries` ("key=text" lines) into <folder>/xmlPennet.<language> and reads
    // the program's set from that folder.
    void UseSet(const QString& entries, const QString& language = QStringLiteral("us")) {
        // The set is written before the folder is named, so the first text asked for already finds
        // it. The second, empty folder leaves the library where it is looked for by default.
        WriteSet(entries, language);
        SetStringSetFolders(folder_.path() + u'/', QString());
    }
    void WriteSet(const QString& entries, const QString& language) {
        // The table begins with a line of plain text, and each entry after it is marked with $$.
        // The entry sOK=Fine becomes the line $$sOK=Fine, and empty lines are left out.
        QString table = QStringLiteral("A test table.\n");
        for (const QString& line : entries.split(u'\n', Qt::SkipEmptyParts))
            table += QStringLiteral("$$") + line + u'\n';
        // Each call overwrites the same source table. That does no harm to the sets compiled
        // before, as each has its own target file.
        const QString source = folder_.filePath(QStringLiteral("table.txt"));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(table.toUtf8());
        file.close();
        // The language is the file's extension: us gives xmlPennet.us and cz gives xmlPennet.cz,
        // so sets of several languages can lie side by side in one folder.
        const QString target = folder_.filePath(QStringLiteral("xmlPennet.") + language);
        ASSERT_EQ(babelset::CompileTable(source.toUtf8().constData(), target.toUtf8().constData()),
                  babelset::CompileResult::Ok);
    }

    // Removes the folder with its sets when the fixture is destroyed, after TearDown has reset the
    // library's state.
    QTemporaryDir folder_;
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

TEST_F(UiStrings, TheBuiltEnglishSetAnswersThePrograms) {
    // Undoes what SetUp chose, so the lookup runs with the defaults.
    ResetStringSetState(); // the default name and folders: the program's own set
    EXPECT_EQ(GetLangString(QStringLiteral("sMsgTitlePennet")), QStringLiteral("Pennet"));
    EXPECT_EQ(GetLangString(QStringLiteral("sProxyPort")), QStringLiteral("Port:"));
    // A key the set lacks gives an empty text and no box. It does not come back as the key itself.
    EXPECT_EQ(GetLangString(QStringLiteral("sNoSuchKeyAnywhere")), QString());
    EXPECT_TRUE(boxTexts.isEmpty());
}

// The folder does not exist, so opening the set would bring up a box. An empty key must return
// before that point.
TEST_F(UiStrings, AnEmptyKeyIsEmptyAndOpensNothing) {
    SetStringSetFolders(folder_.path() + QStringLiteral("/missing/"), QString());
    EXPECT_EQ(GetLangString(QString()), QString());
    EXPECT_TRUE(boxTexts.isEmpty());
    // Shows that the silence above came from the empty key: the first real key in the same state
    // does report the missing file.
    GetLangString(QStringLiteral("sOK"));
    EXPECT_EQ(boxTexts.size(), 1);
}

// A good set is in place, so the missing library is the only cause. The keys come back as texts
// here, which differs from a missing set file, where the texts are empty and a box opens.
TEST_F(UiStrings, WithoutTheLibraryEveryTextIsItsKeyAndNothingIsSaid) {
    UseSet(QStringLiteral("sOK=Fine"));
    SetStringSetFolders(folder_.path() + u'/', folder_.path() + QStringLiteral("/nolibrary/"));
    EXPECT_EQ(GetLangString(QStringLiteral("sOK")), QStringLiteral("sOK"));
    EXPECT_EQ(GetLangString(QStringLiteral("sCancel")), QStringLiteral("sCancel"));
    EXPECT_TRUE(boxTexts.isEmpty());
}

TEST_F(UiStrings, AMissingSetFileIsReportedOnceByItsPath) {
    // This folder is never created, so no set can be found in it.
    const QString folder = folder_.path() + QStringLiteral("/empty/");
    SetStringSetFolders(folder, QString());
    EXPECT_EQ(GetLangString(QStringLiteral("sOK")), QString());
    // The second lookup fails like the first but must not open another box; the count below covers
    // both.
    EXPECT_EQ(GetLangString(QStringLiteral("sCancel")), QString());
    ASSERT_EQ(boxTexts.size(), 1);
    // The path is put together from the folder, the set's name and the language, here us.
    EXPECT_EQ(boxTexts[0], QStringLiteral("Cannot find \"%1xmlPennet.us\"").arg(folder));
}

// The file exists but its 3000 equal bytes are no compiled set. Unlike a missing file this is not
// reported, and the text is simply empty.
TEST_F(UiStrings, ADamagedSetFileGivesEmptyTextsWithoutACrash) {
    QFile file(folder_.filePath(QStringLiteral("xmlPennet.us")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, '\x7f'));
    file.close();
    SetStringSetFolders(folder_.path() + u'/', QString());
    EXPECT_EQ(GetLangString(QStringLiteral("sOK")), QString());
    EXPECT_TRUE(boxTexts.isEmpty());
}

// One small set with the key asked of it and the text expected. Entries are separated by line
// breaks, as UseSet takes them.
struct TestModeCase {
    const char* name;
    const char* entries;
    const char* key;
    const char* expected;
};
PRINT_CASE_BY_NAME(TestModeCase)

class UiStringsTestMode : public UiStrings, public ::testing::WithParamInterface<TestModeCase> {};

// The mode is an entry of the set itself, sTestLangMode. A value such as [t] is put in front of
// each text found, so Fine becomes [t]Fine. The value KEYS replaces the text by KEY and the key's
// name, so sOK gives KEYsOK. A key the set lacks stays empty in both modes, which keeps missing
// entries visible.
TEST_P(UiStringsTestMode, MarksOrReplacesEveryText) {
    const TestModeCase& c = GetParam();
    UseSet(QString::fromUtf8(c.entries));
    EXPECT_EQ(GetLangString(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
}

// The last case sends letters outside ASCII through the compiler and back, since the table is
// written as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Sets, UiStringsTestMode,
    ::testing::Values(
        TestModeCase{"NoMarkerNoPrefix", "sOK=Fine", "sOK", "Fine"},
        TestModeCase{"MarkerInFront", "sTestLangMode=[t]\nsOK=Fine", "sOK", "[t]Fine"},
        TestModeCase{"MarkerNotOnAMissingKey", "sTestLangMode=[t]", "sOK", ""},
        TestModeCase{"KeysShowTheirKey", "sTestLangMode=KEYS\nsOK=Fine", "sOK", "KEYsOK"},
        TestModeCase{"KeysNotOnAMissingKey", "sTestLangMode=KEYS", "sOK", ""},
        TestModeCase{"NonAsciiText", "sOK=Grüße", "sOK", "Grüße"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both languages are on disk, so the unchanged text at the end is not due to a missing file. The
// new language is reported at once by GetUILanguage, but the set read for the first text stays in
// use.
TEST_F(UiStrings, ALanguageChangeAfterTheFirstTextWaitsForTheNextRun) {
    WriteSet(QStringLiteral("sOK=Dobre"), QStringLiteral("cz"));
    UseSet(QStringLiteral("sOK=Fine"));
    EXPECT_EQ(GetLangString(QStringLiteral("sOK")), QStringLiteral("Fine"));
    SetUILanguage(QStringLiteral("cz"));
    EXPECT_EQ(GetUILanguage(), QStringLiteral("cz"));
    EXPECT_EQ(GetLangString(QStringLiteral("sOK")), QStringLiteral("Fine"));
}

// The counterpart to the test above: with no text read yet, the language set last decides which
// file is opened.
TEST_F(UiStrings, TheLanguageChosenBeforeTheFirstTextIsRead) {
    WriteSet(QStringLiteral("sOK=Dobre"), QStringLiteral("cz"));
    UseSet(QStringLiteral("sOK=Fine"));
    SetUILanguage(QString()); // ignored
    SetUILanguage(QStringLiteral("cz"));
    EXPECT_EQ(GetLangString(QStringLiteral("sOK")), QStringLiteral("Dobre"));
}

// Each control starts with a key as its text, and the one call to TranslateDialog must replace
// them all. The controls lie at different depths, such as in a group box, on a tab page or in a
// submenu, so a walk over the dialog's direct children alone would miss some.
TEST_F(UiStrings, ADialogOfEveryKindGetsItsTexts) {
    UseSet(QStringLiteral("cap=Caption\nlab=Label\nbtn=Button\nedt=Edit\nchk=Check\nrad=Radio\n"
                          "grp=Group\nitm=Item\ntab=Tab\ncol=Column\nbar=Bar\nact=Action\n"
                          "tip=Hint\nsub=Sub\nin=Inner\npop=Popup"));
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("cap"));
    auto* label = new QLabel(QStringLiteral("lab"), &dialog);
    auto* button = new QPushButton(QStringLiteral("btn"), &dialog);
    auto* edit = new QLineEdit(QStringLiteral("edt"), &dialog);
    auto* group = new QGroupBox(QStringLiteral("grp"), &dialog);
    auto* check = new QCheckBox(QStringLiteral("chk"), group);
    auto* radio = new QRadioButton(QStringLiteral("rad"), group);
    auto* combo = new QComboBox(&dialog);
    // Uses the push button's key again: a key may occur in any number of places.
    combo->addItems({QStringLiteral("itm"), QStringLiteral("btn")});
    auto* list = new QListWidget(&dialog);
    list->addItems({QStringLiteral("itm")});
    auto* tabs = new QTabWidget(&dialog);
    auto* page = new QWidget;
    auto* onPage = new QLabel(QStringLiteral("lab"), page);
    tabs->addTab(page, QStringLiteral("tab"));
    auto* table = new QTableView(&dialog);
    auto* model = new QStandardItemModel(1, 2, table);
    // The second heading is a single blank and not a key. It has to stay as it is, since a lookup
    // would find nothing for it.
    model->setHorizontalHeaderLabels({QStringLiteral("col"), QStringLiteral(" ")});
    table->setModel(model);
    auto* tree = new QTreeWidget(&dialog);
    tree->setHeaderLabels({QStringLiteral("col")});
    auto* toolBar = new QToolBar(QStringLiteral("bar"), &dialog);
    QAction* action = toolBar->addAction(QStringLiteral("act"));
    action->setToolTip(QStringLiteral("tip"));
    auto* barLabel = new QLabel(QStringLiteral("lab"), toolBar);
    barLabel->setToolTip(QStringLiteral("tip"));
    toolBar->addWidget(barLabel);
    // A popup menu belongs to the dialog only as its child, with no menu bar leading to it. Its
    // submenu and their actions must be reached from there.
    auto* popup = new QMenu(&dialog);
    QMenu* sub = popup->addMenu(QStringLiteral("sub"));
    QAction* inner = sub->addAction(QStringLiteral("in"));
    QAction* plain = popup->addAction(QStringLiteral("pop"));
    // The action now hangs in the tool bar and in the popup. If it were translated on each
    // meeting, the second time would look up Action, which is no key of the set.
    popup->addAction(action); // shown twice, translated once

    TranslateDialog(&dialog);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(label->text(), QStringLiteral("Label"));
    EXPECT_EQ(button->text(), QStringLiteral("Button"));
    EXPECT_EQ(edit->text(), QStringLiteral("Edit"));
    EXPECT_EQ(group->title(), QStringLiteral("Group"));
    EXPECT_EQ(check->text(), QStringLiteral("Check"));
    EXPECT_EQ(radio->text(), QStringLiteral("Radio"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Item"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Button"));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Item"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Tab"));
    EXPECT_EQ(onPage->text(), QStringLiteral("Label"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Column"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral(" "));
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Column"));
    EXPECT_EQ(toolBar->windowTitle(), QStringLiteral("Bar"));
    EXPECT_EQ(action->text(), QStringLiteral("Action"));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Hint"));
    EXPECT_EQ(barLabel->text(), QStringLiteral("Label"));
    EXPECT_EQ(barLabel->toolTip(), QStringLiteral("Hint"));
    EXPECT_EQ(sub->title(), QStringLiteral("Sub"));
    EXPECT_EQ(inner->text(), QStringLiteral("Inner"));
    EXPECT_EQ(plain->text(), QStringLiteral("Popup"));
}

TEST_F(UiStrings, AMainWindowGetsItsDocksStatusBarAndActions) {
    UseSet(QStringLiteral("dock=Dock\nstat=Status\nact=Action\ntip=Hint\nfile=File\nopen=Open"));
    QMainWindow window;
    auto* dock = new QDockWidget(QStringLiteral("dock"), &window);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* status = new QLabel(QStringLiteral("stat"));
    window.statusBar()->addWidget(status);
    // No menu or tool bar leads to this action, so it can be found only through the window that
    // owns it.
    auto* listed = new QAction(QStringLiteral("act"), &window); // in no menu yet
    listed->setStatusTip(QStringLiteral("tip"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("file"));
    QAction* open = file->addAction(QStringLiteral("open"));

    // Covers the parts a dialog does not have: docks, the status bar's widgets, the menu bar and
    // status tips.
    TranslateFormComponents(&window);

    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Dock"));
    EXPECT_EQ(status->text(), QStringLiteral("Status"));
    EXPECT_EQ(listed->text(), QStringLiteral("Action"));
    EXPECT_EQ(listed->statusTip(), QStringLiteral("Hint"));
    EXPECT_EQ(file->title(), QStringLiteral("File"));
    EXPECT_EQ(open->text(), QStringLiteral("Open"));
}

TEST_F(UiStrings, TranslatedLinesAndAReleasedLibraryStayKeys) {
    UseSet(QStringLiteral("sA=Alpha\nsB=Beta"));
    QStringList lines{QStringLiteral("sA"), QStringLiteral("sB")};
    // Replaces the lines in place and keeps their order.
    TranslateStrings(lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // After the release the answers are the same as with no library at all: the key comes back.
    // The set is still on disk, but a lookup does not load the library again.
    FreeStringSetLibrary();
    EXPECT_EQ(GetLangString(QStringLiteral("sA")), QStringLiteral("sA"));
}

} // namespace
