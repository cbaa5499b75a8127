// The main window against the stand-in core: the order in which its creation configures
// the core, the settings it restores and writes back (also when they are wrong, damaged
// or at the limits of their numbers), the print preview's layout, the side panels'
// rules, the accelerators, large icons and themes, and what closing writes.
#include "../accelerators.h"
#include "../corecall.h"
#include "../corecheck.h"
#include "../docproperties.h"
#include "../helpfile.h"
#include "../mainwindow.h"
#include "../openfilesocket.h"
#include "../pdfexport.h"
#include "../prefdialog.h"
#include "../proxysettings.h"
#include "../recentlists.h"
#include "../registrykeys.h"
#include "../tempfolder.h"
#include "../uistrings.h"
#include "../utilities.h"
#include "../xmlpanel.h"
#include "bycasename.h"
#include "corestore.h"
#include "eventloop.h"
#include "lang/strings/stringset.h"
#include "platform/testing/case_name.h"
#include "platform/win32/htmlhelp.h"
#include "platform/win32/shell.h"
#include "platform/win32/spooler.h"
#include "recordedboxes.h"

#include <QAction>
#include <QDir>
#include <QCheckBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Key below HKEY_CURRENT_USER that the write and read helpers here open. ForgetSettings repeats
// the same path as a literal, so the two have to change together or stored values leak from one
// test into the next.
const QString kSettings = QStringLiteral("SOFTWARE\\Velmaris\\VrnXML Pennet\\Settings");

// Deletes the two subtrees and ignores the results, so a key that is not there is no failure.
// Values directly under the parent key, such as TestPennetWnd, are not touched by it.
void ForgetSettings() {
    RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Velmaris\\VrnXML Pennet\\Settings");
    RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Velmaris\\VrnXML Pennet\\RecentFiles");
}

// ASSERT_TRUE in a void helper returns from the helper only: the failure is recorded, but the
// calling test goes on without the value. The open has to succeed right after ForgetSettings has
// deleted the key.
void WriteInteger(const char* name, int value) {
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKey(kSettings, true));
    registry.WriteInteger(QString::fromLatin1(name), value);
}

void WriteBinary(const char* name, const QByteArray& bytes) {
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKey(kSettings, true));
    registry.WriteBinary(QString::fromLatin1(name), bytes);
}

void WriteString(const char* name, const QString& text) {
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKey(kSettings, true));
    registry.WriteString(QString::fromLatin1(name), text);
}

// Gives an empty optional when the key cannot be opened or the value cannot be read as an integer.
// An empty optional never equals a number, so EXPECT_EQ against a plain int fails cleanly for an
// absent value.
std::optional<int> StoredInteger(const char* name) {
    TRegistryEx registry;
    int value = 0;
    if (!registry.OpenKeyReadOnly(kSettings) || !registry.ReadInteger(name, value)) return {};
    return value;
}

// Decodes the stored bytes with the counterpart of WindowPosBytes, which the seeds use. Empty when
// the key cannot be opened or WindowPos cannot be read as binary.
std::optional<WindowRect> StoredPlace() {
    TRegistryEx registry;
    QByteArray bytes;
    if (!registry.OpenKeyReadOnly(kSettings) ||
        !registry.ReadBinary(QStringLiteral("WindowPos"), bytes))
        return {};
    return WindowPosFromBytes(bytes);
}

// The index of the first call at or after `from` that begins with `prefix`; -1 if none.
long FindCall(const std::vector<std::string>& calls, const std::string& prefix, long from = 0) {
    // A negative start counts as 0, and a start past the end falls through to -1. The rfind with
    // position 0 can match at the front of the string only, which makes it a "begins with" test.
    for (std::size_t i = static_cast<std::size_t>(std::max(from, 0L)); i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    return -1;
}

// Counts by beginning, not by whole text. "View.SetZoom" counts a zoom with whatever arguments,
// and "View.SetZoom 1, 4, 100" would also count a call that ends in 1000, so a prefix should reach
// as far as the test means.
long CountCalls(FakeCore* core, const std::string& prefix) {
    const auto calls = core->Calls();
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
}

// Every test starts from no settings, a fixed desktop, the stand-in core and no boxes.
class MainWindowTest : public ::testing::Test {
protected:
    // Settings go first, so that no window reads what an earlier test left. The message box hook
    // is set last, and the one it replaces is kept for TearDown.
    void SetUp() override {
        ForgetSettings();
        // The expected window places depend on this size: with 1024 x 768 the largest restored
        // window is 1024 - 20 = 1004 wide and 768 - 20 = 748 high.
        SetDesktopAreaSource([] { return QRect(0, 0, 1024, 768); });
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        RecordedBoxes().clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        SetProgramParameters({});
    }
    // Puts back state that lives in the process and not in the window: parameters, hook, desktop
    // area and proxy. Without the proxy reset, the address read in SettingsComeBackAfterAClose
    // would still be set for the next test.
    void TearDown() override {
        SetProgramParameters({});
        PlatformSetMessageBoxHook(previous_);
        SetDesktopAreaSource(nullptr);
        Proxy() = ProxySettings();
        ForgetSettings();
    }

    // A form file the stand-in opens, named on the command line.
    QString FormFile() {
        const QString path = folder_.filePath(QStringLiteral("form.fo"));
        QFile file(path);
        // WriteOnly truncates, so a second call rewrites the same file and gives the same path.
        // The local QFile closes and flushes as the function returns, which makes the content
        // complete before a window opens it.
        file.open(QIODevice::WriteOnly);
        file.write("<fo:root/>");
        return path;
    }

    // Set by SetUp and not deleted by the fixture. Tests use it to preset values, to fire events
    // and to read the log of calls.
    FakeCore* core_ = nullptr;
    // The folder is removed with the fixture object, thus after TearDown and after the windows
    // that are local to a test body.
    QTemporaryDir folder_;
    // The hook that was active before SetUp, handed back in TearDown.
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

// ----- creation

struct CreationCase {
    const char* name;
    const char* units;    // the set's "sAppUnits"
    const char* language; // the UI language
    // Beginning of the log line expected for the units: option 15 gets 1 for "mm" and 2 for "in".
    const char* unitsCall;
    const char* languageCall;
};
PRINT_CASE_BY_NAME(CreationCase)

class MainWindowCreation : public MainWindowTest,
                           public ::testing::WithParamInterface<CreationCase> {
protected:
    // The string set's state is shared by the process, so it is reset here; otherwise later tests
    // would still look for their texts in this test's temporary folder.
    void TearDown() override {
        ResetStringSetState();
        MainWindowTest::TearDown();
    }
    // The program's set with the given units, compiled for the language.
    void UseSet(const QString& units, const QString& language) {
        // Writes a two-entry table, compiles it to "xmlPennet." plus the language and points the
        // string set at it. For "us" the result is xmlPennet.us, which matches the set name and UI
        // language given below.
        const QString source = folder_.filePath(QStringLiteral("table.txt"));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            ("A test table.\n$$sAppUnits=" + units + "\n$$sAppTitlePennet=Pennet\n").toUtf8());
        // The compiler gets the path and reads the file from disk, so the buffered text has to be
        // flushed by closing it first.
        file.close();
        const QString target = folder_.filePath(QStringLiteral("xmlPennet.") + language);
        ASSERT_EQ(babelset::CompileTable(source.toUtf8().constData(), target.toUtf8().constData()),
                  babelset::CompileResult::Ok);
        // The reset comes before the name, the language and the folders, so that these three are
        // what the window's creation finds.
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        SetUILanguage(language);
        SetStringSetFolders(folder_.path() + u'/', QString());
    }
};

// Language, the core's version, the options, the start-up value, the accelerators and
// the debug sink reach the core in that order.
TEST_P(MainWindowCreation, ConfiguresTheCoreInOrder) {
    const CreationCase& c = GetParam();
    UseSet(QString::fromLatin1(c.units), QString::fromLatin1(c.language));
    // "-x" takes the argument after it as the start value, and "-dbg" asks for the trace pane and
    // the debug sink. WithoutSwitchesNoStartValueAndNoTracePane checks the opposite.
    SetProgramParameters({"-x", "start-value", "-dbg"});
    // Set to 1.0 beforehand so that the 1.4 expected at the end can only have come from the core
    // during creation.
    SetVersionNumbers(1, 0);
    // Calls logged before this point are dropped, so the order below is looked for in the window's
    // creation alone.
    core_->ClearCalls();
    TXMLPennet window;
    const auto calls = core_->Calls();
    const std::vector<std::string> order = {c.languageCall,
                                            "Application.get_VersionMajor",
                                            "Application.get_VersionMinor",
                                            c.unitsCall,
                                            "Application.put_Option 18, 2",
                                            "Application.put_Option 19, 0",
                                            "Application.put_Option 3, 0",
                                            "Application.put_StartupParameter \"start-value\"",
                                            "Application.SetHostWindow window, accelerators",
                                            "Application.put_DebugSink window"};
    // Each search starts one past the last hit: a call found at index 4 lets the next one begin at
    // 5. Other calls may lie in between, but a listed call that comes too early is not found.
    long at = 0;
    for (const std::string& call : order) {
        const long found = FindCall(calls, call, at);
        // Has to be an ASSERT: going on with -1 would set the start back to 0, and the remaining
        // calls would be searched from the beginning.
        ASSERT_GE(found, 0) << call << " not in order";
        at = found + 1;
    }
    // The program's version is the core's.
    EXPECT_EQ(VersionMajor(), 1);
    // The fake core reports 4, while the test had set 0, so this is the number that shows the
    // change.
    EXPECT_EQ(VersionMinor(), 4);
    // The window has not been shown, so isVisible would be false for its children. isVisibleTo
    // asks whether the pane would show if the window did.
    EXPECT_TRUE(window.Parts().xmlDebug->isVisibleTo(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pennet"));
}

// The two cases differ in units and in language, so a call with a fixed value fails in one of
// them.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowCreation,
    ::testing::Values(CreationCase{"Millimetres", "mm", "us", "Application.put_Option 15, 1",
                                   "Application.put_Language \"us\""},
                      CreationCase{"Inches", "in", "cz", "Application.put_Option 15, 2",
                                   "Application.put_Language \"cz\""}),
    ByCaseName());

TEST_F(MainWindowTest, WithoutSwitchesNoStartValueAndNoTracePane) {
    core_->ClearCalls();
    TXMLPennet window;
    // Without "-x" the call is left out altogether; an empty start value would count as a call and
    // fail here.
    EXPECT_EQ(CountCalls(core_, "Application.put_StartupParameter"), 0);
    EXPECT_EQ(CountCalls(core_, "Application.put_DebugSink"), 0);
    EXPECT_FALSE(window.Parts().xmlDebug->isVisibleTo(&window));
    // Without a form the form view and its toolbar wait.
    EXPECT_TRUE(window.Panel()->isHidden());
    EXPECT_FALSE(window.Parts().pennetToolbar->isVisibleTo(&window));
}

// The command line's form opens in the form view, which shows, and enters the recent list.
TEST_F(MainWindowTest, TheCommandLinesFormOpensAndIsListed) {
    const QString form = FormFile();
    SetProgramParameters({"-s", form});
    // Both values are preset before the window exists. Page 3 of 7 gives the text "3 / 7" expected
    // in the status panel with index 1.
    core_->SetValue("Document.PageCount", IntVariant(7));
    core_->SetValue("View.CurrentPage", IntVariant(3));
    TXMLPennet window;
    EXPECT_FALSE(window.Panel()->isHidden());
    EXPECT_TRUE(window.Panel()->GetDocument());
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_FALSE(window.RecentFiles()->Entries().isEmpty());
    EXPECT_EQ(window.RecentFiles()->Entries().front(), form);
    window.PostShow();
    // Runs the event loop before the status text and the toolbars are read. From here on isVisible
    // can be used, since the window itself is up.
    Pump(100);
    EXPECT_EQ(window.Parts().statusPanels[1]->text(), QStringLiteral("3 / 7"));
    EXPECT_TRUE(window.Parts().pennetToolbar->isVisible());
    EXPECT_TRUE(window.Parts().standardToolBar->isVisible());
    EXPECT_TRUE(window.Action(Command::ViewZoom100)->isEnabled());
    // Commands of parts still to come stay disabled.
    EXPECT_FALSE(window.Action(Command::FileSaveCmd)->isEnabled());
    EXPECT_FALSE(window.Action(Command::FileOpenCmd)->isEnabled());
}

// ----- settings

struct SettingsCase {
    const char* name;
    // A function and not a value, because it has to run inside the test body: SetUp deletes the
    // settings after the cases have been built.
    void (*seed)();
    // Expected as read:
    int windowStyle;
    // The default 1024 is 0x400, the bit for large icons that
    // LargeIconsAndThemesFromTheToolbarPopup clears again.
    unsigned viewFlags;
    // Bit 1 stands for the properties panel and bit 2 for the "Form pennet" panel, so the default
    // 3 shows both.
    unsigned contextBits;
    int contextWidth;
    int theme;
    // A default QRect is empty, and the test takes that as "no place was restored".
    QRect geometry; // empty: the default size, no place
};
PRINT_CASE_BY_NAME(SettingsCase)

class WindowSettingsRead : public MainWindowTest,
                           public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(WindowSettingsRead, GivesTheValuesOrTheirDefaults) {
    const SettingsCase& c = GetParam();
    // Seeded before the window is made, because the settings are read during its construction.
    c.seed();
    TXMLPennet window;
    EXPECT_EQ(window.WindowStyle(), c.windowStyle);
    EXPECT_EQ(window.Settings().viewFlags, c.viewFlags);
    EXPECT_EQ(window.Settings().contextBits, c.contextBits);
    EXPECT_EQ(window.Settings().contextWidth, c.contextWidth);
    EXPECT_EQ(window.Theme(), c.theme);
    // None of the seeds writes SendDataType, so 1 is its default in each case.
    EXPECT_EQ(SendDataTypePreference(), 1);
    if (c.geometry.isEmpty()) {
        EXPECT_EQ(window.size(), QSize(687, 591));
    } else {
        EXPECT_EQ(window.pos(), c.geometry.topLeft());
        EXPECT_EQ(window.size(), c.geometry.size());
    }
    // The window stays hidden until the start shows it.
    Pump(50);
    EXPECT_FALSE(window.isVisible());
}

void SeedNothing() {}
// Each value differs from its default, for example theme 2 against 0 and width 250 against 164, so
// a value that was not read shows up in the comparison.
void SeedAll() {
    WriteInteger("Theme", 2);
    WriteInteger("WindowStyle", 0);
    WriteBinary("WindowPos", WindowPosBytes(WindowRect{40, 30, 700, 500}));
    // 8 | 0x4000 leaves out 0x400, which the default has, so defaults mixed into the stored flags
    // would be noticed.
    WriteInteger("PennetViewFlags", 8 | 0x4000);
    WriteInteger("ContextPConfig", 1);
    WriteInteger("ContextPAWidth", 250);
}
// Each value would differ from its default if it were converted: "2" against theme 0, four zero
// bytes against style 2, "8" against 1024, the bytes for 1 against 3, "250" against 164. The case
// therefore fails if a reader accepts a value of another type.
void SeedWrongTypes() {
    WriteString("Theme", QStringLiteral("2"));
    WriteBinary("WindowStyle", QByteArray(4, '\0'));
    WriteString("PennetViewFlags", QStringLiteral("8"));
    WriteBinary("ContextPConfig", QByteArray("\x01\0\0\0", 4));
    WriteString("ContextPAWidth", QStringLiteral("250"));
}
// Style 0 is needed in the place cases: with style 2 the stored place is ignored and the case
// would pass without looking at the bytes.
void SeedShortPos() {
    WriteInteger("WindowStyle", 0);
    WriteBinary("WindowPos", QByteArray(1, '\x10'));
}
// The 16 bytes of a valid place plus 84 more make 100. The beginning alone would decode well, so
// the default size expected here shows that the length has to be exact.
void SeedLongPos() {
    WriteInteger("WindowStyle", 0);
    WriteBinary("WindowPos", WindowPosBytes(WindowRect{40, 30, 700, 500}) + QByteArray(84, '\1'));
}
// The right name with an integer in place of binary data: it is treated like an absent place, and
// the window gets its default size.
void SeedPosAsInteger() {
    WriteInteger("WindowStyle", 0);
    WriteInteger("WindowPos", 12);
}
// A width of 300 is too narrow and becomes 600, while the height of 450 and the position 10, 20
// stay as stored.
void SeedNarrow() {
    WriteInteger("WindowStyle", 0);
    WriteBinary("WindowPos", WindowPosBytes(WindowRect{10, 20, 300, 450}));
}
// Left plus width is about twice INT_MAX here, so a right edge computed in int would overflow. The
// size is cut to 1004 x 748 and the position goes to 0, 0.
void SeedPosNearTheUpperLimits() {
    WriteInteger("WindowStyle", 0);
    WriteBinary("WindowPos",
                WindowPosBytes(WindowRect{INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX}));
}
// Negative extremes: the position goes to 0, 0 and the height INT_MIN becomes 400. The width 500
// stays although SeedNarrow's 300 becomes 600, so 600 replaces a width that is too small and is
// not a lower limit.
void SeedPosNearTheLowerLimits() {
    WriteInteger("WindowStyle", 0);
    WriteBinary("WindowPos", WindowPosBytes(WindowRect{INT_MIN, INT_MIN + 3, 500, INT_MIN}));
}
// Mixes both extremes: the left edge is at the lowest int and the top at the highest, with the
// largest size. Each axis has to be fitted by itself, and the result is the same 0, 0, 1004, 748.
void SeedPosAtTheLimitsBothWays() {
    WriteInteger("WindowStyle", 0);
    WriteBinary("WindowPos", WindowPosBytes(WindowRect{INT_MIN, INT_MAX, INT_MAX, INT_MAX}));
}
// The same valid place as in SeedAll, but with style 2; the default size is expected, which shows
// that the style decides whether the place is used.
void SeedPosButMaximised() {
    WriteInteger("WindowStyle", 2);
    WriteBinary("WindowPos", WindowPosBytes(WindowRect{40, 30, 700, 500}));
}
// No theme item stands for 7. The number is kept as read and not replaced by 0, which
// ThemeSevenShowsThemeZeroChecksNothingAndIsWrittenBack follows up to the close.
void SeedThemeSeven() {
    WriteInteger("Theme", 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSettingsRead,
    ::testing::Values(
        SettingsCase{"NoKey", SeedNothing, 2, 1024, 3, 164, 0, {}},
        SettingsCase{"AllStored", SeedAll, 0, 8 | 0x4000, 1, 250, 2, QRect(40, 30, 700, 500)},
        SettingsCase{"WrongTypesGiveDefaults", SeedWrongTypes, 2, 1024, 3, 164, 0, {}},
        SettingsCase{"PosOfOneByte", SeedShortPos, 0, 1024, 3, 164, 0, {}},
        SettingsCase{"PosOfHundredBytes", SeedLongPos, 0, 1024, 3, 164, 0, {}},
        SettingsCase{"PosAsInteger", SeedPosAsInteger, 0, 1024, 3, 164, 0, {}},
        SettingsCase{"Width300Gives600", SeedNarrow, 0, 1024, 3, 164, 0, QRect(10, 20, 600, 450)},
        // On a 1024 x 768 desktop: at most its size less 20, back from its edges.
        SettingsCase{"PosNearTheUpperLimits", SeedPosNearTheUpperLimits, 0, 1024, 3, 164, 0,
                     QRect(0, 0, 1004, 748)},
        SettingsCase{"PosNearTheLowerLimits", SeedPosNearTheLowerLimits, 0, 1024, 3, 164, 0,
                     QRect(0, 0, 500, 400)},
        SettingsCase{"PosAtTheLimitsBothWays", SeedPosAtTheLimitsBothWays, 0, 1024, 3, 164, 0,
                     QRect(0, 0, 1004, 748)},
        SettingsCase{"PlaceIgnoredWhenMaximised", SeedPosButMaximised, 2, 1024, 3, 164, 0, {}},
        SettingsCase{"ThemeSevenKept", SeedThemeSeven, 2, 1024, 3, 164, 7, {}}),
    ByCaseName());

// Read, changed and written back at close: what was read comes back, the window's place
// only while it is normal.
TEST_F(MainWindowTest, SettingsComeBackAfterAClose) {
    SeedAll();
    WriteInteger("SaveSigned", 1);
    WriteString("ProxyURL", QStringLiteral("proxy.example:8080"));
    // Overwrites the flags from SeedAll with one more high bit, 0x8000000, which has to survive
    // the round trip along with the others.
    WriteInteger("PennetViewFlags", 8 | 0x4000 | 0x8000000);
    {
        // The inner scope destroys the window before the registry is read, so the checks below see
        // what the close left behind.
        TXMLPennet window;
        EXPECT_TRUE(Proxy().proxySet);
        EXPECT_EQ(GetProxyAddress(), QStringLiteral("proxy.example:8080"));
        EXPECT_TRUE(SaveSignedPreference());
        window.PostShow();
        Pump(50);
        ASSERT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMaximized());
        // Moved away from the stored 40, 30, so that the 60, 70 found later proves the current
        // place was written and not the one that was read.
        window.move(60, 70);
        window.resize(700, 500);
        window.close();
    }
    EXPECT_EQ(StoredInteger("Theme"), 2);
    EXPECT_EQ(StoredInteger("WindowStyle"), 0);
    const auto place = StoredPlace();
    // Dereferencing an empty optional is undefined, so the test stops here when no place was
    // stored.
    ASSERT_TRUE(place);
    EXPECT_EQ(place->left, 60);
    EXPECT_EQ(place->top, 70);
    EXPECT_EQ(place->width, 700);
    EXPECT_EQ(place->height, 500);
    EXPECT_EQ(StoredInteger("PennetViewFlags"), 8 | 0x4000 | 0x8000000);
    EXPECT_EQ(StoredInteger("ContextPConfig"), 1);
    EXPECT_EQ(StoredInteger("SaveSigned"), 1);
    EXPECT_EQ(StoredInteger("SendDataType"), 1);
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(kSettings));
    EXPECT_EQ(registry.ReadString(QStringLiteral("ProxyURL")),
              QStringLiteral("proxy.example:8080"));
}

// The default style 2 keeps the window hidden through creation; the start's show message
// shows it maximised, and a close writes style 2 without touching the stored place.
TEST_F(MainWindowTest, StyleTwoShowsMaximisedOnTheShowMessage) {
    // A place that the window never takes up; finding it unchanged at the end shows that a
    // maximised close leaves the value alone.
    WriteBinary("WindowPos", WindowPosBytes(WindowRect{5, 6, 700, 500}));
    {
        TXMLPennet window;
        Pump(50);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.WindowStyle(), 2);
        // Posted and not sent, so the window handles it only when the event loop runs in the Pump
        // that follows.
        PostMessageW(window.Window(), WM_PENNET_SHOW, 0, 0);
        Pump(100);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMaximized());
        // Showing the window sets the style back to 0, yet 2 is stored after the close. The stored
        // value therefore has to come from the window being maximised and not from this member as
        // it stands here.
        EXPECT_EQ(window.WindowStyle(), 0);
        EXPECT_EQ(window.ShowMessagesReceived(), 1);
        window.close();
    }
    EXPECT_EQ(StoredInteger("WindowStyle"), 2);
    const auto place = StoredPlace();
    ASSERT_TRUE(place);
    // The extra parentheses keep the commas inside the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(*place, (WindowRect{5, 6, 700, 500}));
}

TEST_F(MainWindowTest, ThemeSevenShowsThemeZeroChecksNothingAndIsWrittenBack) {
    WriteInteger("Theme", 7);
    {
        TXMLPennet window;
        EXPECT_EQ(window.property("themeName").toString(), QStringLiteral("Office11Adaptive"));
        // The check marks are brought up to date when the popup is prepared, so this call has to
        // come before they are read.
        window.PrepareToolbarPopup();
        for (QAction* item : window.Parts().themeItems)
            EXPECT_FALSE(item->isChecked()) << item->objectName().toStdString();
        window.close();
    }
    EXPECT_EQ(StoredInteger("Theme"), 7);
}

TEST_F(MainWindowTest, SendDataTypeZeroIsReadAndStoredAsOne) {
    // 0 is not accepted as a value: it is raised to 1 on reading, and the close writes the 1 back.
    WriteInteger("SendDataType", 0);
    {
        TXMLPennet window;
        EXPECT_EQ(SendDataTypePreference(), 1);
        window.close();
    }
    EXPECT_EQ(StoredInteger("SendDataType"), 1);
}

// A settings store that cannot be read gives the defaults, and closing survives it (the
// layer never writes over a store it cannot read).
TEST_F(MainWindowTest, ADamagedStoreGivesTheDefaults) {
    // The registry layer keeps this root key as one file in the folder named by the environment
    // variable, so the test can damage the store by writing the file directly.
    const QString hive = QString::fromLocal8Bit(qgetenv(PLATFORM_ENV_REGISTRY_ROOT)) +
                         QStringLiteral("/HKEY_CURRENT_USER.reg");
    {
        QFile damaged(hive);
        // Truncate replaces the whole store, so no earlier content is left that could be read.
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("pennet-registry 1\nkey\nvalue Theme 4 zz\x01\x02\nkey \\\\\\\n");
    }
    Pump(300); // the store reads a changed file again within a tenth of a second
    // Checks the precondition: with a readable but empty store the window would show the same
    // defaults, and the test would prove nothing.
    ASSERT_FALSE(TRegistryEx().OpenKey(kSettings, true)) << "the store is not damaged";
    TXMLPennet window;
    EXPECT_EQ(window.WindowStyle(), 2);
    EXPECT_EQ(window.Theme(), 0);
    EXPECT_EQ(window.Settings().viewFlags, 1024u);
    window.PostShow();
    Pump(50);
    EXPECT_TRUE(window.isVisible());
    // The close has to be accepted although the settings cannot be written.
    EXPECT_TRUE(window.close());
}

// ----- closing

TEST_F(MainWindowTest, ClosingSavesTheRecentFilesAndClearsTheTestWindow) {
    const QString form = FormFile();
    SetProgramParameters({"-s", form});
    // Any number other than 0 would do; it makes the 0 expected after the close the result of
    // clearing.
    WriteTestWindowHandle(reinterpret_cast<HWND>(static_cast<INT_PTR>(1234)));
    {
        TXMLPennet window;
        window.PostShow();
        Pump(50);
        EXPECT_TRUE(window.close());
    }
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Velmaris\\VrnXML Pennet")));
    // The default of -1 tells a value that is absent from one that was written as 0.
    EXPECT_EQ(registry.ReadIntegerDef(QStringLiteral("TestPennetWnd"), -1), 0);
    ASSERT_TRUE(
        registry.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Velmaris\\VrnXML Pennet\\RecentFiles")));
    EXPECT_EQ(registry.ReadString(QStringLiteral("File0")), form);
    EXPECT_TRUE(StoredInteger("WindowStyle").has_value());
}

// The core's progress reports lay a bar over the status bar's field segment until the
// two numbers meet.
TEST_F(MainWindowTest, ProgressShowsOverTheFieldSegment) {
    SetProgramParameters({"-s", FormFile()});
    TXMLPennet window;
    window.PostShow();
    Pump(50);
    // Plays the core's progress event on the form's document. IDispatch passes arguments in
    // reverse order, so the position comes first in the array and the maximum second.
    auto progress = [this, &window](int maximum, int position) {
        VARIANT args[2];
        args[0] = IntVariant(position); // last-first
        args[1] = IntVariant(maximum);
        DISPPARAMS params{args, nullptr, 2, 0};
        // The form's document (the help view holds one of its own).
        core_->FireDocumentEventTo(window.Panel()->GetDocument(), 10, &params, nullptr);
    };
    progress(100, 30);
    // Read only after the first report, because the bar is created by it.
    QProgressBar* bar = window.Parts().progressBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 30);
    // The segment is mapped into the status bar's coordinates so that it can be compared with the
    // bar's geometry. Only the bar's top left corner is checked against it.
    const QRect segment(window.Parts().statusPanels[2]->mapTo(window.statusBar(), QPoint(0, 0)),
                        window.Parts().statusPanels[2]->size());
    EXPECT_TRUE(segment.contains(bar->geometry().topLeft()));
    progress(100, 60);
    // The second report has to update the same widget and not lay another one over it.
    EXPECT_EQ(window.Parts().progressBar, bar);
    EXPECT_EQ(bar->value(), 60);
    // Position equal to maximum ends the display and clears the pointer in the parts; the local
    // bar must not be used after this.
    progress(100, 100);
    EXPECT_EQ(window.Parts().progressBar, nullptr);
}

// ----- files handed over by other starts

// A name sent on the socket opens that file of the temporary folder in the window; a path
// elsewhere is ignored.
TEST_F(MainWindowTest, AFileHandedOverOnTheSocketOpens) {
    // Empties the ground for the test: the file has to be created after the reset, in the folder
    // the window resolves handed-over names against.
    ResetTempFolder();
    const QString name = QStringLiteral("handed-over.fo");
    QFile file(QDir(GetTempFolder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<fo:root/>");
    file.close();
    TXMLPennet window;
    // Listening has to start before the first send, or there is no receiver for the names.
    ASSERT_TRUE(window.ListenForOpenRequests());
    window.PostShow();
    Pump(50);
    core_->ClearCalls();
    // The sender gets true even for names that are refused: the result speaks of the handing over,
    // and the window decides afterwards. That is why the check is the absence of an open call.
    EXPECT_TRUE(SendOpenFileName(QStringLiteral("../x")));
    EXPECT_TRUE(SendOpenFileName(QStringLiteral("/etc/passwd")));
    Pump(200);
    EXPECT_EQ(CountCalls(core_, "Documents.Open"), 0);
    EXPECT_TRUE(SendOpenFileName(name));
    // Waits in steps of 50 for at most 40 rounds, about two seconds, and ends as soon as the
    // document is there.
    for (int i = 0; i < 40 && !window.Panel()->GetDocument(); ++i)
        Pump(50);
    // The file once (the help view opens its own help text besides).
    const auto calls = core_->Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&name](const std::string& call) {
                                return call.rfind("Documents.Open", 0) == 0 &&
                                       call.find(name.toStdString()) != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(window.Panel()->GetDocument());
    EXPECT_FALSE(window.Panel()->isHidden());
}

// ----- the print preview and the side panels

TEST_F(MainWindowTest, PreviewHidesTheEditingAndBringsItBack) {
    SetProgramParameters({"-s", FormFile()});
    TXMLPennet window;
    window.PostShow();
    Pump(50);
    // The help panel takes the place of the "Form pennet" panel, so the preview has to remember
    // this arrangement and not just the default one.
    window.SetHelpPanelVisible(true);
    ASSERT_TRUE(window.Parts().panelHelp->isVisible());
    core_->ClearCalls();
    window.RunCommand(Command::FilePrintPreview);
    // A reference to the window's own parts, so the checks after leaving the preview read the
    // current state through it.
    const MainWindowParts& parts = window.Parts();
    // Option 2 carries the kind of view: 2 for the preview here and 1 when it is closed below.
    // Exactly one call is allowed each way.
    EXPECT_EQ(CountCalls(core_, "Document.put_Option 2, 2"), 1);
    EXPECT_TRUE(window.InPreview());
    EXPECT_TRUE(window.Action(Command::FilePrintPreview)->isChecked());
    EXPECT_FALSE(parts.standardToolBar->isVisible());
    EXPECT_FALSE(parts.pennetToolbar->isVisible());
    EXPECT_TRUE(parts.printPreviewToolBar->isVisible());
    // The menus at 1, 2 and 3 disappear. The first menu stays, so the preview can still be worked
    // from it.
    for (std::size_t menu : {1u, 2u, 3u})
        EXPECT_FALSE(parts.menus[menu]->menuAction()->isVisible()) << menu;
    EXPECT_TRUE(parts.menus[0]->menuAction()->isVisible());
    EXPECT_FALSE(parts.panelHelp->isVisible());
    EXPECT_FALSE(parts.panelFormProp->isVisible());
    EXPECT_FALSE(parts.panelFormPennet->isVisible());
    // Zooming is not for the preview.
    EXPECT_FALSE(window.Action(Command::ViewZoom100)->isEnabled());

    core_->ClearCalls();
    window.RunCommand(Command::FileClosePrintPreview);
    EXPECT_EQ(CountCalls(core_, "Document.put_Option 2, 1"), 1);
    EXPECT_FALSE(window.InPreview());
    EXPECT_TRUE(parts.standardToolBar->isVisible());
    EXPECT_TRUE(parts.pennetToolbar->isVisible());
    EXPECT_FALSE(parts.printPreviewToolBar->isVisible());
    EXPECT_TRUE(parts.panelHelp->isVisible());
    EXPECT_TRUE(parts.panelFormProp->isVisible());
    EXPECT_FALSE(parts.panelFormPennet->isVisible()); // the help panel has its place
}

// The core closing the preview by itself (update flag 2) leaves the view's kind alone.
TEST_F(MainWindowTest, ThePreviewClosedByTheCoreOnlyRestoresTheLayout) {
    SetProgramParameters({"-s", FormFile()});
    TXMLPennet window;
    window.PostShow();
    Pump(50);
    window.RunCommand(Command::FilePrintPreview);
    ASSERT_TRUE(window.InPreview());
    core_->ClearCalls();
    // One argument holding the update flags, sent as event 1 of the form's document; the value 2
    // reports that the preview has ended.
    VARIANT flags = IntVariant(2);
    DISPPARAMS params{&flags, nullptr, 1, 0};
    core_->FireDocumentEventTo(window.Panel()->GetDocument(), 1, &params, nullptr);
    EXPECT_FALSE(window.InPreview());
    EXPECT_TRUE(window.Parts().standardToolBar->isVisible());
    // The comma at the end matters: the prefix covers option 2 with any value, but not options
    // such as 20. The core has already switched its view, so no call may follow.
    EXPECT_EQ(CountCalls(core_, "Document.put_Option 2,"), 0);
}

// The panels' commands over the window's docks, as a person clicks them one after the
// other; each step says what shows and what is checked.
struct PanelStep {
    Command command;
    // The same three values are compared with the check marks of the three commands, because a
    // command is checked exactly while its panel shows.
    bool prop, pennet, help; // visible afterwards
};

TEST_F(MainWindowTest, PanelCommandsFollowTheirRules) {
    WriteInteger("ContextPConfig", 3);
    SetProgramParameters({"-s", FormFile()});
    TXMLPennet window;
    window.PostShow();
    Pump(50);
    const MainWindowParts& parts = window.Parts();
    EXPECT_TRUE(parts.panelFormProp->isVisible());
    EXPECT_TRUE(parts.panelFormPennet->isVisible());
    // The steps build on each other. In context bits: 3, properties off gives 2, "Form pennet" off
    // gives 0, the context command turns both on for 3, then both off for 0, and "Form pennet" on
    // gives 2. Changing or moving one step changes what the later ones expect.
    const PanelStep steps[] = {
        {Command::ViewFormPropPanel, false, true, false},
        {Command::ViewFormPennetPanel, false, false, false},
        {Command::ToolsContextPanel, true, true, false},
        {Command::ToolsContextPanel, false, false, false},
        {Command::ViewFormPennetPanel, false, true, false},
    };
    for (const PanelStep& step : steps) {
        window.RunCommand(step.command);
        // Adds the command's name to a failure message, since the checks below are the same lines
        // for each step.
        SCOPED_TRACE(InfoOf(step.command).name);
        EXPECT_EQ(parts.panelFormProp->isVisible(), step.prop);
        EXPECT_EQ(parts.panelFormPennet->isVisible(), step.pennet);
        EXPECT_EQ(parts.panelHelp->isVisible(), step.help);
        EXPECT_EQ(window.Action(Command::ViewFormPropPanel)->isChecked(), step.prop);
        EXPECT_EQ(window.Action(Command::ViewFormPennetPanel)->isChecked(), step.pennet);
        EXPECT_EQ(window.Action(Command::ViewFormFormHelp)->isChecked(), step.help);
    }
    // The help panel takes the "Form pennet" panel's place; Alt+1 gives it back.
    window.SetHelpPanelVisible(true);
    EXPECT_FALSE(parts.panelFormPennet->isVisible());
    EXPECT_TRUE(parts.panelHelp->isVisible());
    // The panel's bit is still set while the help panel covers it, so the command does not switch
    // it off here: it brings the panel back and hides the help.
    window.RunCommand(Command::ViewFormPennetPanel);
    EXPECT_TRUE(parts.panelFormPennet->isVisible());
    EXPECT_FALSE(parts.panelHelp->isVisible());
    // A panel's own close button clears its bit and its check.
    parts.panelFormPennet->close();
    Pump(50);
    // Closing the dock has to reach the bits too; otherwise the panel would come back with the
    // next start.
    EXPECT_FALSE(window.Panels().contextBits & WorkPanels::kPennetBit);
    EXPECT_FALSE(window.Action(Command::ViewFormPennetPanel)->isChecked());
    window.close();
    // The steps had already cleared bit 1, and the dock's close button cleared bit 2, which leaves
    // 0.
    EXPECT_EQ(StoredInteger("ContextPConfig"), 0);
}

// ----- accelerators

struct AcceleratorCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Command number that goes into the low word of WM_COMMAND for the second half of the test.
    WORD id;
    const char* call; // what the command asks of the core
};
PRINT_CASE_BY_NAME(AcceleratorCase)

class MainWindowAccelerators : public MainWindowTest,
                               public ::testing::WithParamInterface<AcceleratorCase> {
protected:
    void SetUp() override {
        // The base comes first: it registers the core that is used below and clears the program
        // parameters, so the "-s" set at the end would be lost in the other order.
        MainWindowTest::SetUp();
        // Focus, undo, redo and clipboard states are answered by the core. The commands take their
        // enabled state from such answers, and a disabled command would ignore its key.
        core_->SetValue("View.HasFocus", IntVariant(1));
        core_->SetValue("Document.CanUndo", IntVariant(1));
        core_->SetValue("Document.CanRedo", IntVariant(1));
        core_->SetValue("Mode.CanCopy", IntVariant(1));
        core_->SetValue("Mode.CanCut", IntVariant(1));
        core_->SetValue("Mode.CanPaste", IntVariant(1));
        SetProgramParameters({"-s", FormFile()});
    }
};

// Typed in the form view the key runs its command once; sent by the core's pump as the
// window's WM_COMMAND it runs it once as well.
TEST_P(MainWindowAccelerators, RunTheirCommandOnce) {
    const AcceleratorCase& c = GetParam();
    TXMLPennet window;
    window.PostShow();
    Pump(50);
    // Qt matches shortcuts against the active window and the focused widget, so both are set
    // before the key is sent.
    QApplication::setActiveWindow(&window);
    window.Panel()->setFocus();
    Pump(20);
    // Brings the enabled states up to date with the preset values before the key arrives.
    window.UpdateCommands();
    core_->ClearCalls();
    QTest::keyClick(window.Panel(), c.key, c.modifiers);
    Pump(20);
    EXPECT_EQ(CountCalls(core_, c.call), 1) << "typed";
    // The log is cleared between the two ways, so each has to give exactly one call and two runs
    // cannot hide behind one total.
    core_->ClearCalls();
    // A 1 in the high word marks the message as coming from an accelerator. SendMessageW returns
    // after the window has handled it, so no Pump is needed.
    SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(c.id, 1), 0);
    EXPECT_EQ(CountCalls(core_, c.call), 1) << "through the pump";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowAccelerators,
    ::testing::Values(
        AcceleratorCase{"CtrlOne", Qt::Key_1, Qt::ControlModifier, 5632, "View.SetZoom 1, 4, 100"},
        AcceleratorCase{"CtrlTwo", Qt::Key_2, Qt::ControlModifier, 5633, "View.SetZoom 1, 4, 200"},
        AcceleratorCase{"CtrlZ", Qt::Key_Z, Qt::ControlModifier, 5660, "Document.Undo"},
        AcceleratorCase{"CtrlY", Qt::Key_Y, Qt::ControlModifier, 5659, "Document.Redo"},
        AcceleratorCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, 5635, "Mode.Copy"},
        AcceleratorCase{"CtrlX", Qt::Key_X, Qt::ControlModifier, 5658, "Mode.Cut"},
        AcceleratorCase{"CtrlV", Qt::Key_V, Qt::ControlModifier, 5645, "Mode.Paste"}),
    ByCaseName());

// View > Zoom... shows the zoom dialog over the form view's zoom; its OK sets it.
TEST_F(MainWindowTest, TheZoomDialogSetsTheViewsZoom) {
    SetProgramParameters({"-s", FormFile()});
    TXMLPennet window;
    window.PostShow();
    Pump(50);
    ASSERT_TRUE(window.Action(Command::ViewZoomDlg)->isEnabled());
    core_->ClearCalls();
    bool shown = false;
    // The command blocks in the dialog's own event loop, so the click has to be scheduled
    // beforehand. If no dialog is up when the timer fires, shown stays false and the test reports
    // it.
    QTimer::singleShot(200, &window, [&shown] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = true;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == GetLangString(QStringLiteral("sOK"))) button->click();
        dialog->reject(); // when no OK was found
    });
    window.RunCommand(Command::ViewZoomDlg);
    EXPECT_TRUE(shown);
    // Only the number of calls is checked; the arguments are those the dialog opened with.
    EXPECT_EQ(CountCalls(core_, "View.SetZoom"), 1);
}

// Ctrl+End reaching the window is answered and does nothing; Ctrl+I goes on.
TEST_F(MainWindowTest, CtrlEndIsSwallowedAndCtrlIPassedOn) {
    SetProgramParameters({"-s", FormFile()});
    TXMLPennet window;
    core_->ClearCalls();
    // The result tells whether the window took the message: true ends it there, false leaves it to
    // be handled further on, as for 5639 below.
    EXPECT_TRUE(window.AnswerCommandMessage(5646));
    EXPECT_TRUE(core_->Calls().empty());
    EXPECT_FALSE(window.AnswerCommandMessage(5639));
    // The keys of later parts are answered but their commands wait.
    EXPECT_TRUE(window.AnswerCommandMessage(5644));
    EXPECT_TRUE(core_->Calls().empty());
}

// ----- menus, toolbars, icons and themes

TEST_F(MainWindowTest, MenusFollowTheCommandTablesOrder) {
    TXMLPennet window;
    const auto menus = MainMenus();
    // Both sizes are asserted because the loops use the table's indexes to reach into the window's
    // menus.
    ASSERT_EQ(window.Parts().menus.size(), menus.size());
    for (std::size_t m = 0; m < menus.size(); ++m) {
        const QList<QAction*> items = window.Parts().menus[m]->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].items.size())) << m;
        for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
            const MenuItem& item = menus[m].items[i];
            QAction* shown = items[static_cast<qsizetype>(i)];
            // The table has four kinds of entries, tested in this order: separator, command
            // (number 0 or higher), submenu (has children) and a plain item known only by its
            // name. A command has to be the window's shared action itself and not a copy with the
            // same text.
            if (item.IsSeparator())
                EXPECT_TRUE(shown->isSeparator()) << m << ":" << i;
            else if (item.command >= 0)
                EXPECT_EQ(shown, window.Action(static_cast<Command>(item.command)));
            else if (!item.children.empty())
                EXPECT_EQ(shown->menu()->objectName(), QString::fromLatin1(item.name));
            else
                EXPECT_EQ(shown->objectName(), QString::fromLatin1(item.name));
        }
    }
}

TEST_F(MainWindowTest, LargeIconsAndThemesFromTheToolbarPopup) {
    WriteInteger("Theme", 3);
    {
        TXMLPennet window;
        const MainWindowParts& parts = window.Parts();
        // No view flags were stored, so the default 1024 applies and the toolbar starts with large
        // icons.
        EXPECT_EQ(parts.standardToolBar->iconSize(), QSize(32, 32));
        window.PrepareToolbarPopup();
        // The items are indexed by theme number, so the stored 3 checks the item at 3.
        EXPECT_TRUE(parts.themeItems[3]->isChecked());
        EXPECT_EQ(parts.themeItems[3]->text(), GetLangString(QStringLiteral("sThema2000")));
        EXPECT_FALSE(parts.themeItems[0]->isChecked());
        // Triggering the item flips the flag, and both toolbars have to follow at once, from 32 to
        // 16 pixels.
        parts.itemLargeIcon->trigger();
        EXPECT_FALSE(window.HasViewFlag(kViewLargeIcons));
        EXPECT_EQ(parts.standardToolBar->iconSize(), QSize(16, 16));
        EXPECT_EQ(parts.pennetToolbar->iconSize(), QSize(16, 16));
        parts.themeItems[1]->trigger();
        EXPECT_EQ(window.property("themeName").toString(), QStringLiteral("Office11XP"));
        window.close();
    }
    EXPECT_EQ(StoredInteger("Theme"), 1);
    // An absent value becomes -1, which has the bit 0x400 set, so the check fails for it and does
    // not pass by accident.
    EXPECT_EQ(StoredInteger("PennetViewFlags").value_or(-1) & 0x400, 0);
}

// The toolbars carry the icon library's pictures (when the library is beside the tests).
TEST_F(MainWindowTest, ToolbarsShowTheIconLibrarysPictures) {
    TXMLPennet window;
    if (!window.MenuImages().IconDllExists()) GTEST_SKIP() << "no icon library beside the tests";
    EXPECT_EQ(window.MenuImages().Count(), 40);
    EXPECT_EQ(window.ToolbarImages().Count(), 40);
    for (Command c : {Command::FileOpenCmd, Command::FilePrintCmd, Command::ToolsCheckForm}) {
        const QIcon icon = window.Action(c)->icon();
        ASSERT_FALSE(icon.isNull()) << InfoOf(c).name;
        const QImage picture = icon.pixmap(32, 32).toImage();
        // An icon can be non-null and still fully transparent. The loops look for a pixel with
        // some opacity and stop at the first one.
        bool inked = false;
        for (int y = 0; y < picture.height() && !inked; ++y)
            for (int x = 0; x < picture.width() && !inked; ++x)
                inked = qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << InfoOf(c).name;
    }
}

// ----- the side panels' rules alone

struct RuleCase {
    const char* name;
    // Starting bits: 1 for the properties panel, 2 for "Form pennet", 3 for both.
    unsigned bits;
    bool help;
    // The action under test; lambdas without captures convert to this plain function pointer.
    void (*act)(WorkPanels&);
    unsigned bitsAfter;
    bool prop, pennet, helpAfter;
};
PRINT_CASE_BY_NAME(RuleCase)

class WorkPanelRules : public ::testing::TestWithParam<RuleCase> {};

// Runs the rules on a bare WorkPanels without a window, so a failure here points to the rules and
// not to the docks.
TEST_P(WorkPanelRules, GiveThePanelsTheirPlaces) {
    const RuleCase& c = GetParam();
    WorkPanels panels;
    panels.contextBits = c.bits;
    // The panels are shown by their bits first and the help is laid over them afterwards. With
    // bits 3 and help on, the action therefore starts with "Form pennet" hidden but its bit still
    // set.
    panels.ShowByBits();
    panels.SetHelpVisible(c.help);
    c.act(panels);
    EXPECT_EQ(panels.contextBits, c.bitsAfter);
    EXPECT_EQ(panels.propVisible, c.prop);
    EXPECT_EQ(panels.pennetVisible, c.pennet);
    EXPECT_EQ(panels.helpVisible, c.helpAfter);
}

// The bits record what the user chose, and the visible flags what shows now. Covering "Form
// pennet" with the help or entering the preview leaves the bits alone, so 3 stays 3; commands and
// a panel's close change them, as 3 becomes 1 when "Form pennet" is switched off.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkPanelRules,
    ::testing::Values(
        RuleCase{"ContextPanelsOffWhenAnyOn", 1, false,
                 [](WorkPanels& p) { p.ToggleContextPanels(); }, 0, false, false, false},
        RuleCase{"ContextPanelsOnWhenNoneOn", 0, true,
                 [](WorkPanels& p) { p.ToggleContextPanels(); }, 3, true, true, false},
        RuleCase{"PennetTakesTheHelpPanelsPlace", 3, true, [](WorkPanels& p) { p.TogglePennet(); },
                 3, true, true, false},
        RuleCase{"PennetOff", 3, false, [](WorkPanels& p) { p.TogglePennet(); }, 1, true, false,
                 false},
        RuleCase{"PropOn", 2, false, [](WorkPanels& p) { p.ToggleProp(); }, 3, true, true, false},
        RuleCase{"HelpHiddenBringsPennetBack", 3, true,
                 [](WorkPanels& p) { p.SetHelpVisible(false); }, 3, true, true, false},
        RuleCase{"HelpHiddenWithoutPennetBit", 1, true,
                 [](WorkPanels& p) { p.SetHelpVisible(false); }, 1, true, false, false},
        RuleCase{"PreviewHidesAll", 3, true, [](WorkPanels& p) { p.EnterPreview(); }, 3, false,
                 false, false},
        RuleCase{"PreviewBackWithHelp", 3, true,
                 [](WorkPanels& p) {
                     // The help panel has no context bit, so its state has to be remembered across
                     // the preview separately: it comes back here, and "Form pennet" stays
                     // covered.
                     p.EnterPreview();
                     p.LeavePreview();
                 },
                 3, true, false, true},
        RuleCase{"PreviewBackWithoutHelp", 2, false,
                 [](WorkPanels& p) {
                     // Without help before the preview, the bits alone decide: 2 brings back only
                     // "Form pennet".
                     p.EnterPreview();
                     p.LeavePreview();
                 },
                 2, false, true, false},
        RuleCase{"ClosedPennetClearsItsBit", 3, false, [](WorkPanels& p) { p.PennetClosed(); }, 1,
                 true, false, false}),
    ByCaseName());

} // namespace

// ----- the form's help, the manual, preferences, properties and Export to PDF

// The dialog a command opens, looked at and closed while it shows.
template <class Dialog>
bool OpensDialog(TXMLPennet& window, Command command, std::function<void(Dialog&)> look = {}) {
    bool shown = false;
    // Scheduled before the command runs, because RunCommand does not return until the modal dialog
    // is closed.
    QTimer::singleShot(200, &window, [&shown, &look] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // A dialog of another type is dismissed, so that the command can return; shown stays
            // false and the caller's check fails.
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        shown = true;
        if (look) look(*dialog);
        // Closed by reject, so the dialog ends as cancelled after it has been looked at.
        dialog->reject();
    });
    window.RunCommand(command);
    return shown;
}

class MainWindowHelpAndTools : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The generation is only the platform's setting; DetectPdfDriver has to follow so that the
        // program takes notice. The two calls belong together wherever the generation changes.
        PlatformSetPdfDriverGeneration(3);
        DetectPdfDriver();
    }
    // Besides the base's state, these tests leave help windows, the driver generation, the
    // receiver and the dialogs' remembered pages behind. A remembered page would make the next
    // properties dialog open somewhere other than at its start.
    void TearDown() override {
        HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0);
        PlatformSetPdfDriverGeneration(3);
        DetectPdfDriver();
        SetPdfReceiver(false, nullptr);
        TBaseFilePropDialog::ForgetRememberedPage();
        TBaseSecurDialog::ForgetRememberedPage();
        MainWindowTest::TearDown();
    }
    // The window shown with the command line's form open.
    std::unique_ptr<TXMLPennet> WindowWithForm() {
        // The parameters have to be set before the window is constructed, since the form is opened
        // from them. Values the test presets in the core must likewise be set before this call.
        SetProgramParameters({"-s", FormFile()});
        auto window = std::make_unique<TXMLPennet>();
        window->PostShow();
        Pump(50);
        return window;
    }
};

// Each wired command with the state its rule asks for.
struct WiredRuleCase {
    const char* name;
    Command command;
    bool withForm;
    void (*seed)(); // before the window is made; null for nothing
    bool enabled;
};
PRINT_CASE_BY_NAME(WiredRuleCase)

class WiredCommandRules : public MainWindowHelpAndTools,
                          public ::testing::WithParamInterface<WiredRuleCase> {};

TEST_P(WiredCommandRules, EnableTheCommand) {
    const WiredRuleCase& c = GetParam();
    // Runs after SetUp, so a seed can replace the driver generation set there.
    if (c.seed) c.seed();
    std::unique_ptr<TXMLPennet> window;
    if (c.withForm) {
        window = WindowWithForm();
    } else {
        window = std::make_unique<TXMLPennet>();
    }
    window->UpdateCommands();
    EXPECT_EQ(window->Action(c.command)->isEnabled(), c.enabled);
}

// Several commands come in pairs that differ in one condition: properties and PDF export with and
// without a form, PDF export with and without the driver, and the update with and without an
// UpdateInterval of -3. FilePropertiesSign stays enabled where FileProperties does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, WiredCommandRules,
    ::testing::Values(
        WiredRuleCase{"PreferencesWithoutAForm", Command::ToolsPreferences, false, nullptr, true},
        WiredRuleCase{"ManualWithoutAForm", Command::HelpContents, false, nullptr, true},
        WiredRuleCase{"SupportWithoutAForm", Command::HelpSupport, false, nullptr, true},
        WiredRuleCase{"HelpPrintWithoutAForm", Command::HelpFilePrint, false, nullptr, true},
        WiredRuleCase{"UpdateWithoutAForm", Command::HelpUpdate, false, nullptr, true},
        WiredRuleCase{"UpdateRestricted", Command::HelpUpdate, false,
                      [] { WriteInteger("UpdateInterval", -3); }, false},
        WiredRuleCase{"PropertiesWithAForm", Command::FileProperties, true, nullptr, true},
        WiredRuleCase{"PropertiesWithoutAForm", Command::FileProperties, false, nullptr, false},
        WiredRuleCase{"SignersButtonAlways", Command::FilePropertiesSign, false, nullptr, true},
        WiredRuleCase{"PdfWithAFormAndTheDriver", Command::FileSaveAsPDF, true, nullptr, true},
        WiredRuleCase{"PdfWithoutAForm", Command::FileSaveAsPDF, false, nullptr, false},
        WiredRuleCase{"PdfWithoutTheDriver", Command::FileSaveAsPDF, true,
                      [] {
                          // SetUp has already detected generation 3, so detection is repeated
                          // after the change; a form is open here, which leaves the driver as the
                          // only reason for the disabled command.
                          PlatformSetPdfDriverGeneration(0);
                          DetectPdfDriver();
                      },
                      false}),
    ByCaseName());

TEST_F(MainWindowHelpAndTools, PreferencesShowTheirPagesWithTheWindowsSettings) {
    WriteInteger("PennetViewFlags", 8); // background spelling on
    auto window = WindowWithForm();
    int pages = 0;
    // The start values are the opposite of what is expected, so the checks fail if the dialog was
    // not looked at.
    bool spell = false, sendDataShown = true;
    EXPECT_TRUE(OpensDialog<TFPrefDialog>(*window, Command::ToolsPreferences, [&](TFPrefDialog& d) {
        pages = d.Pages()->count();
        spell = d.BackgroundSpellBox()->isChecked();
        sendDataShown = d.SendDataGroup()->isVisible();
    }));
    EXPECT_EQ(pages, 4);
    EXPECT_TRUE(spell);
    EXPECT_FALSE(sendDataShown);
}

TEST_F(MainWindowHelpAndTools, PropertiesOpenOnTheAskedPage) {
    auto window = WindowWithForm();
    EXPECT_TRUE(OpensDialog<TBaseFilePropDialog>(*window, Command::FileProperties));
    QWidget* current = nullptr;
    QWidget* security = nullptr;
    EXPECT_TRUE(OpensDialog<TBaseFilePropDialog>(*window, Command::FilePropertiesSign,
                                                 [&](TBaseFilePropDialog& d) {
                                                     current = d.Pages()->currentWidget();
                                                     security = d.SecurityPage();
                                                 }));
    // The pages belong to a dialog that is closed by now, so the pointers are compared but not
    // followed.
    EXPECT_EQ(current, security);
}

TEST_F(MainWindowHelpAndTools, F1AndTheHelpMenuOpenTheManual) {
    TXMLPennet window;
    window.UpdateCommands();
    window.RunCommand(Command::HelpContents);
    ASSERT_TRUE(PlatformHelpView());
    EXPECT_EQ(PlatformHelpView()->source().fileName(), QStringLiteral("pennet.html"));
    // The first view is closed so that the next check proves that the key opened the manual again.
    HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0);
    // F1 sent by the core's pump as the window's accelerator.
    SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(5647, 1), 0);
    ASSERT_TRUE(PlatformHelpView());
    // An empty list shows that neither way of opening the manual ended in a message box.
    EXPECT_TRUE(RecordedBoxes().isEmpty());
}

TEST_F(MainWindowHelpAndTools, SupportGoesToTheDesktopAndUpdateRunsTheManualCheck) {
    std::vector<std::string> launched;
    // Catches the launch so that no outside program starts; returning 0 reports success to the
    // caller.
    PlatformLaunchHook previous = SetPlatformLaunchHook(
        [&launched](const std::vector<std::string>& argv, const std::string&) {
            launched = argv;
            return 0;
        });
    TXMLPennet window;
    window.UpdateCommands();
    window.RunCommand(Command::HelpSupport);
    // Restored before the assertions: the hook refers to a local of this test, and an ASSERT that
    // fails would leave the function with the hook still in place.
    SetPlatformLaunchHook(previous);
    ASSERT_FALSE(launched.empty());
    // The address is expected as the last argument; the program in front of it depends on the
    // desktop.
    EXPECT_EQ(launched.back(), GetLangString(QStringLiteral("sWWWVrnSupport")).toStdString());
    // No update address in the installation data: the manual check says it failed.
    window.RunCommand(Command::HelpUpdate);
    Pump(50);
    ASSERT_FALSE(RecordedBoxes().isEmpty());
    EXPECT_TRUE(RecordedBoxes().back().contains(GetLangString(QStringLiteral("sUpdateFailed"))));
}

TEST_F(MainWindowHelpAndTools, TheHelpCommandShowsTheHelpPanel) {
    auto window = WindowWithForm();
    // The command is enabled only for a document marked as a form, so the flag is set here and the
    // states are updated afterwards.
    window->AddStateFlags(kStateIsForm);
    window->UpdateCommands();
    ASSERT_TRUE(window->Action(Command::ViewFormFormHelp)->isEnabled());
    window->RunCommand(Command::ViewFormFormHelp);
    EXPECT_TRUE(window->Parts().panelHelp->isVisible());
    EXPECT_TRUE(window->Action(Command::ViewFormFormHelp)->isChecked());
    // The same command works as a switch, so running it again hides the panel.
    window->RunCommand(Command::ViewFormFormHelp);
    EXPECT_FALSE(window->Parts().panelHelp->isVisible());
}

TEST_F(MainWindowHelpAndTools, ExportToPdfProposesTheFormsNameAsAPdf) {
    auto window = WindowWithForm();
    QString proposed;
    // Reads the proposed name from inside the modal save dialog and cancels it. The edit is found
    // by its object name, which has to stay "fileNameEdit".
    QTimer::singleShot(300, window.get(), [&proposed] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            proposed = edit->text();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    window->RunCommand(Command::FileSaveAsPDF);
    // Compared by its end, so a folder in front of the name does not matter; form.fo has to become
    // form.pdf.
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("form.pdf"))) << proposed.toStdString();
    // Cancelled: no receiver is left for the driver.
    EXPECT_FALSE(IsPdfReceiverSet());
}

// A signed document states itself once the window is up; the window's activation hides it.
TEST_F(MainWindowHelpAndTools, ASignedDocumentsStateBoxShowsUntilTheWindowIsActivated) {
    // Preset before the window opens the form, so the signature state is there when the document
    // is examined.
    core_->SetValue("Document.SignatureState", IntVariant(3));
    auto window = WindowWithForm();
    Pump(100);
    ASSERT_TRUE(DocumentStateBox());
    EXPECT_TRUE(DocumentStateBox()->isVisible());
    QApplication::setActiveWindow(window.get());
    Pump(50);
    EXPECT_FALSE(DocumentStateBox()->isVisible());
}

// With the real core the command prints the form through the driver, which the window's
// procedure steers to the name typed into the save dialog.
TEST_F(MainWindowHelpAndTools, ExportToPdfWritesTheTypedFileWithTheRealCore) {
    // Replaces the fake core from SetUp for this test, so core_ has no part in the checks below.
    RegisterCore(BuiltCore());
    const QString form = QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/address-notice.fo");
    SetProgramParameters({"-s", form});
    TXMLPennet window;
    window.PostShow();
    Pump(100);
    ASSERT_TRUE(window.Panel()->GetDocument());
    window.UpdateCommands();
    ASSERT_TRUE(window.Action(Command::FileSaveAsPDF)->isEnabled());
    const QString typed = folder_.filePath(QStringLiteral("typed.pdf"));
    QTimer::singleShot(300, &window, [&typed] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* edit = modal ? modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) return;
        edit->setText(typed);
        // The edit gets the focus and then Return, which accepts the dialog as a person typing the
        // name would.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    window.RunCommand(Command::FileSaveAsPDF);
    // Checked without running events first: the file has to be complete when RunCommand returns.
    ASSERT_TRUE(QFile::exists(typed));
    QFile pdf(typed);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with these five characters, so an empty or foreign file is told apart.
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    EXPECT_FALSE(IsPdfReceiverSet());
    window.close();
}

// The state box's "Details..." posts its message: the properties open on the security page.
TEST_F(MainWindowHelpAndTools, TheStateBoxsDetailsOpenTheSecurityPage) {
    auto window = WindowWithForm();
    bool onSecurity = false;
    // The properties dialog opens inside the Pump below, and its own event loop fires this timer.
    // The Pump's 400 has to stay longer than the 200 here, or the test could end before the dialog
    // is looked at.
    QTimer::singleShot(200, window.get(), [&onSecurity] {
        auto* dialog = dynamic_cast<TBaseFilePropDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        onSecurity = dialog->Pages()->currentWidget() == dialog->SecurityPage();
        dialog->reject();
    });
    PostMessageW(window->Window(), WM_PENNET_SIGNATURE_PROPERTIES, 0, 0);
    Pump(400);
    EXPECT_TRUE(onSecurity);
}
