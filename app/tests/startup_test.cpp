// The program's start against seeded registry stores: what a person is told when the
// core or the XML engine is missing, and how the switches choose between the splash box,
// the window at once and test mode.
#include "../corecheck.h"
#include "../programstart.h"
#include "../uistrings.h"
#include "../xmlpanel.h"
#include "corestore.h"
#include "eventloop.h"
#include "platform/msxml/registration.h"
#include "platform/testing/case_name.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Texts of the message boxes shown since the last clear. It is global because the hook is a plain
// function and can carry no test object; a test that counts boxes clears it first.
std::vector<QString> boxes;

// Takes the place of the real message box: it keeps a copy of the text, ignores caption and flags,
// and answers IDOK at once, so no test waits for a person.
int RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    boxes.push_back(QString::fromUtf16(text));
    return IDOK;
}

// Without TMPDIR this is an empty string, and the paths built from it would start at the file
// system's root.
QString TestFolder() {
    return QString::fromLocal8Bit(std::getenv("TMPDIR"));
}

// The states differ in how far a start gets: with no registration or no file it ends with exit
// code 1, while a registered file that gives no working core ends with 2.
enum class Store {
    Empty,           // nothing registered
    Core,            // the built core
    CoreFileDeleted, // registered, but no file at its path
    CoreNotLoadable, // a file that is no library
    FailingCore,     // a core whose every call fails, its creation too
};

// Prepares the registration that the next StartProgram() reads. It only adds and removes nothing,
// so Empty holds only if the store is already empty when the test begins.
void Seed(Store store) {
    switch (store) {
    case Store::Empty:
        break;
    case Store::Core:
        RegisterCore(BuiltCore());
        break;
    case Store::CoreFileDeleted:
        // Nothing here creates the folder "gone", so the registered path leads to no file.
        RegisterCore(TestFolder() + QStringLiteral("/gone/libtarvex.so"));
        break;
    // The file must exist, or this would be the same case as CoreFileDeleted. Its text is written
    // out at the latest when `file` is destroyed at the end of this block, before the start tries
    // to load it.
    case Store::CoreNotLoadable: {
        const QString path = TestFolder() + QStringLiteral("/libtarvex.so");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not a library\n");
        RegisterCore(path);
        break;
    }
    case Store::FailingCore:
        // The text given here is the one the CoreFailingEveryCall row expects after the blank line
        // in the box.
        if (FakeCore* core = RegisterFakeCore()) core->Fail("*", E_FAIL, u"The core is broken");
        break;
    }
}

// Reads the window handle that test mode leaves in the registry. The flag tells a missing value
// from a stored 0: with no key or no value, `present` is false and the result is 0.
DWORD PublishedWindow(bool* present) {
    HKEY key = nullptr;
    *present = false;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Velmaris\\VrnXML Pennet", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    // `size` goes in as the room available, 4 bytes. A longer value makes the query fail, and it
    // then counts as not present.
    DWORD value = 0, size = sizeof(value), type = 0;
    *present = RegQueryValueExW(key, u"TestPennetWnd", nullptr, &type,
                                reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return value;
}

// One start of the program: the first fields are what is set up before it, the rest what must be
// seen after it. When the exit code is not 0, the fields after the message are not checked.
struct StartCase {
    const char* name;
    Store store;
    bool xmlEngineHidden;
    QStringList parameters;
    // Expected:
    int exitCode;         // 0: a window is made
    // The first line is a string key, looked up before comparing; whatever follows it is taken
    // literally.
    const char* message;  // the one box shown ("" for none)
    bool windowAtOnce;    // shown without the splash box
    bool published;       // "TestPennetWnd" written
    const char* document; // the panel's initial document
};
PRINT_CASE_BY_NAME(StartCase)

class ProgramStartup : public ::testing::TestWithParam<StartCase> {
protected:
    // The installation check keeps its answer for the whole process, so without the reset the
    // first case's result would decide all the later ones.
    void SetUp() override {
        boxes.clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        ResetCoreInstallationCheck();
    }
    // The hidden engine, the hook and the parameters outlive a test, so they are put back here,
    // also when an assertion has ended the test early.
    void TearDown() override {
        SetXmlEngineHiddenForTesting(false);
        PlatformSetMessageBoxHook(previous_);
        SetProgramParameters({});
    }

    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

// Runs one row: seed the store, start, compare the box, then the window. The store, the engine's
// state and the parameters must all be set before StartProgram(), which acts on them.
TEST_P(ProgramStartup, TellsWhyOrShowsTheWindow) {
    const StartCase& c = GetParam();
    Seed(c.store);
    SetXmlEngineHiddenForTesting(c.xmlEngineHidden);
    SetProgramParameters(c.parameters);
    ProgramStart start = StartProgram();
    EXPECT_EQ(start.exitCode, c.exitCode);
    if (*c.message) {
        // Must stop the test on failure, because boxes[0] is read below.
        ASSERT_EQ(boxes.size(), 1u);
        // The key's text as the program's set gives it (the key itself without the set).
        QString expected = QString::fromUtf8(c.message);
        // Only the part before the first line break is the key. From "sIncorrectXMLVrn\n\nThe core
        // is broken" it takes the first 16 characters, which are replaced by the program's text,
        // and "\n\nThe core is broken" stays.
        const QString key = expected.section(QLatin1Char('\n'), 0, 0);
        expected.replace(0, key.size(), GetLangString(key));
        // Only the beginning is compared, so a row such as CoreCannotBeCreated can end after the
        // blank line and leave the detail that follows open.
        EXPECT_TRUE(boxes[0].startsWith(expected)) << boxes[0].toStdString();
    }
    // A failed start must leave neither window nor splash box, and the checks below use the
    // window, so the test ends here.
    if (c.exitCode != 0) {
        EXPECT_FALSE(start.window);
        EXPECT_EQ(start.splash, nullptr);
        return;
    }
    ASSERT_TRUE(start.window);
    EXPECT_EQ(start.window->StartDocument(), QString::fromUtf8(c.document));
    EXPECT_EQ(start.splash != nullptr, !c.windowAtOnce);
    // Lets the start's pending events run. The wait must stay well below the splash box's second
    // and a half, or the box would hand over and the waiting window would already be visible.
    Pump(200);
    bool present = false;
    const DWORD handle = PublishedWindow(&present);
    EXPECT_EQ(present, c.published);
    if (c.published) {
        // The registry value has 32 bits, so the window's handle is cut to its low 32 bits before
        // comparing.
        EXPECT_EQ(handle, static_cast<DWORD>(reinterpret_cast<uintptr_t>(start.window->Window())));
        EXPECT_TRUE(start.window->TestMode());
    } else {
        EXPECT_FALSE(start.window->TestMode());
    }
    // With the splash box the window waits for it; without, it is shown once.
    EXPECT_EQ(start.window->isVisible(), c.windowAtOnce);
    EXPECT_EQ(start.window->ShowMessagesReceived(), c.windowAtOnce ? 1 : 0);
    // Closes the box ahead of its time and lets the closing run through while `start` still
    // exists.
    if (start.splash) {
        start.splash->close();
        Pump(50);
    }
    boxes.clear(); // what opening the document said is the document's concern
}

const QString kNoParameters;

// Neighbouring rows differ in one point. "-s" with "-tm" publishes the window, while "-tm" alone
// gives the splash box and publishes nothing; "-S" and "-sx" act as if "-s" were not given. In the
// last row "value" belongs to "-x", so the path after "-s" is the document. Row names become test
// names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStartup,
    ::testing::Values(
        StartCase{
            "CoreNotRegistered", Store::Empty, false, {}, 1, "sIncorrectXMLVrn", false, false, ""},
        // The file is checked first: the XML engine (hidden here) is then not asked.
        StartCase{"CoreFileDeleted",
                  Store::CoreFileDeleted,
                  true,
                  {},
                  1,
                  "sIncorrectXMLVrn",
                  false,
                  false,
                  ""},
        StartCase{
            "XmlEngineUnknown", Store::Core, true, {}, 1, "sIncorrectMsxml", false, false, ""},
        StartCase{"CoreCannotBeCreated",
                  Store::CoreNotLoadable,
                  false,
                  {},
                  2,
                  "sIncorrectXMLVrn\n\n",
                  false,
                  false,
                  ""},
        StartCase{"CoreFailingEveryCall",
                  Store::FailingCore,
                  false,
                  {"-s"},
                  2,
                  "sIncorrectXMLVrn\n\nThe core is broken",
                  false,
                  false,
                  ""},
        StartCase{"DashSwitchesSAndTm", Store::Core, false, {"-s", "-tm"}, 0, "", true, true, ""},
        StartCase{"SlashSwitchesSAndTm", Store::Core, false, {"/s", "/tm"}, 0, "", true, true, ""},
        StartCase{"TmWithoutS", Store::Core, false, {"-tm"}, 0, "", false, false, ""},
        StartCase{"SAlone", Store::Core, false, {"-s"}, 0, "", true, false, ""},
        StartCase{
            "CapitalSIsNoSwitchS", Store::Core, false, {"-S", "-tm"}, 0, "", false, false, ""},
        StartCase{"SxIsNoSwitchS", Store::Core, false, {"-sx", "-tm"}, 0, "", false, false, ""},
        StartCase{"AbsolutePathIsTheDocument",
                  Store::Core,
                  false,
                  {"/home/u/form.fo", "-s"},
                  0,
                  "",
                  true,
                  false,
                  "/home/u/form.fo"},
        StartCase{"DocumentAfterSwitches",
                  Store::Core,
                  false,
                  {"-s", "/home/u/form.fo"},
                  0,
                  "",
                  true,
                  false,
                  "/home/u/form.fo"},
        StartCase{"StartupValueIsNoDocument",
                  Store::Core,
                  false,
                  {"-x", "value", "-s", "/home/u/form.fo"},
                  0,
                  "",
                  true,
                  false,
                  "/home/u/form.fo"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Covers both kept answers, first false and then true. The first half needs a store with no core
// registered.
TEST(InstallationCheck, ASecondCheckRepeatsNothingAndSaysNothing) {
    boxes.clear();
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordBox);
    ResetCoreInstallationCheck();
    EXPECT_FALSE(CheckCoreInstallation());
    EXPECT_EQ(boxes.size(), 1u);
    // Even once the core is there, the kept answer stands.
    RegisterCore(BuiltCore());
    EXPECT_FALSE(CheckCoreInstallation());
    EXPECT_EQ(boxes.size(), 1u);
    ResetCoreInstallationCheck();
    EXPECT_TRUE(CheckCoreInstallation());
    // The engine disappears after a successful check, and the answer is still true because it is
    // not worked out again until the next reset.
    SetXmlEngineHiddenForTesting(true);
    EXPECT_TRUE(CheckCoreInstallation());
    SetXmlEngineHiddenForTesting(false);
    EXPECT_EQ(boxes.size(), 1u);
    PlatformSetMessageBoxHook(previous);
    ResetCoreInstallationCheck();
}

// The core's folder is the registered path up to and including its last slash, so no registration
// gives "/". The path under /opt need not exist: it is only read back.
TEST(CoreLocation, FoldersFollowTheRegisteredServer) {
    EXPECT_EQ(GetCoreServerPath(), QString());
    EXPECT_EQ(GetCoreFolder(), QStringLiteral("/"));
    RegisterCore(QStringLiteral("/opt/core/lib/libtarvex.so"));
    EXPECT_EQ(GetCoreServerPath(), QStringLiteral("/opt/core/lib/libtarvex.so"));
    EXPECT_EQ(GetCoreFolder(), QStringLiteral("/opt/core/lib/"));
    const QString program = GetProgramFolder();
    EXPECT_TRUE(program.endsWith(u'/'));
    // Ties the test to the name of its own executable, which must lie in the program folder as
    // app_tests.
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("app_tests")).isFile()) << program.toStdString();
}

struct SwitchCase {
    const char* name;
    QStringList parameters;
    const char* switchName;
    // Position counted from 1, with 0 for not found: in "form.fo data.xml -s" the switch "s" is at
    // 3.
    int found;          // FindSwitch
    // Asks only whether the first parameter has the form of a switch, not which one it is: true
    // for "-S" and "/dbg", false for "/home/u/form.fo", which begins with a slash too.
    bool firstIsSwitch; // IsSwitchParam(1)
    // The parameter after "-x" or "/x", and empty when x is missing or comes last.
    const char* value;  // GetSwitchValue
};
PRINT_CASE_BY_NAME(SwitchCase)

class SwitchLookup : public ::testing::TestWithParam<SwitchCase> {
protected:
    // The parameters are shared by the whole process and would otherwise reach the next test.
    void TearDown() override { SetProgramParameters({}); }
};

TEST_P(SwitchLookup, FindsExactSwitches) {
    const SwitchCase& c = GetParam();
    SetProgramParameters(c.parameters);
    EXPECT_EQ(FindSwitch(QString::fromUtf8(c.switchName)), c.found);
    EXPECT_EQ(IsSwitchParam(1), c.firstIsSwitch);
    EXPECT_EQ(GetSwitchValue(), QString::fromUtf8(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchLookup,
    ::testing::Values(SwitchCase{"NoParameters", {}, "s", 0, false, ""},
                      SwitchCase{"DashAnywhere", {"form.fo", "data.xml", "-s"}, "s", 3, false, ""},
                      SwitchCase{"SlashKnownName", {"/dbg"}, "dbg", 1, true, ""},
                      SwitchCase{"SlashPathIsNoSwitch", {"/home/u/form.fo"}, "s", 0, false, ""},
                      SwitchCase{"CaseMatters", {"-S"}, "s", 0, true, ""},
                      SwitchCase{"NoPrefixMatch", {"-sx"}, "s", 0, true, ""},
                      SwitchCase{"ValueAfterX", {"-x", "start=1", "-s"}, "x", 1, true, "start=1"},
                      SwitchCase{"XLastHasNoValue", {"form.fo", "/x"}, "x", 2, false, ""},
                      SwitchCase{"FirstOfTwo", {"-s", "-s"}, "s", 1, true, ""}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// An existing link gives the path of its target, while a path that leads nowhere comes back
// unchanged. The expected path is made canonical as well, since the test folder may itself lie
// behind a link.
TEST(CommandLineDocument, ASymbolicLinkIsResolved) {
    const QString folder = TestFolder();
    const QString target = folder + QStringLiteral("/form.fo");
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = folder + QStringLiteral("/link.fo");
    // QFile::link does not replace an existing file, so the folder must not hold a link.fo from
    // before.
    ASSERT_TRUE(QFile::link(target, link));
    SetProgramParameters({link, QStringLiteral("-s")});
    EXPECT_EQ(CommandLineDocument(), QFileInfo(target).canonicalFilePath());
    SetProgramParameters({QStringLiteral("/no/such/form.fo")});
    EXPECT_EQ(CommandLineDocument(), QStringLiteral("/no/such/form.fo"));
    SetProgramParameters({});
}

} // namespace

namespace {

// The splash box hands over to the main window as it closes, once.
TEST(SplashBox, ShowsTheMainWindowAsItCloses) {
    RegisterCore(BuiltCore());
    ResetCoreInstallationCheck();
    // There is no "-s" here, so the start goes through the splash box.
    SetProgramParameters({QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/address-notice.fo"),
                          QStringLiteral("-tm")});
    ProgramStart start = StartProgram();
    ASSERT_TRUE(start.window);
    ASSERT_NE(start.splash, nullptr);
    // The box deletes itself after closing; the QPointer then turns null, where a plain pointer
    // would dangle.
    QPointer<QWidget> splash = start.splash;
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(start.window->isVisible());
    // Longer than the box's second and a half, with some room for a slow machine.
    Pump(1800);
    EXPECT_TRUE(splash.isNull() || !splash->isVisible());
    EXPECT_TRUE(start.window->isVisible());
    EXPECT_EQ(start.window->ShowMessagesReceived(), 1);
    SetProgramParameters({});
    ResetCoreInstallationCheck();
}

} // namespace

namespace {

// Reads an option the fake core has stored. Any other type gives -1, so an option that was never
// set cannot pass for 0. A true VT_BOOL is stored as -1 and is turned into 1 here.
int OptionValue(FakeCore* core, const char* key) {
    VARIANT value = core->Value(key);
    // Numbers, and the yes-or-no options the window sets from its view flags.
    const int number = value.vt == VT_I4     ? value.lVal
                       : value.vt == VT_BOOL ? (value.boolVal ? 1 : 0)
                                             : -1;
    VariantClear(&value);
    return number;
}

// The window sets the core's application options before its panel opens the form:
// unprintable characters hidden, the measurement unit of the program's texts, and the
// panel takes the Tab key (from field to field inside the form).
TEST(ProgramWindow, SetsTheCoresOptionsBeforeTheFormOpens) {
    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    ResetCoreInstallationCheck();
    SetProgramParameters({QStringLiteral("-s"), QStringLiteral("/forms/sample.fo")});
    ProgramStart start = StartProgram();
    ASSERT_TRUE(start.window);
    Pump(200);
    EXPECT_EQ(OptionValue(core, "Application.Option(19)"), 0);
    EXPECT_EQ(OptionValue(core, "Application.Option(18)"), 2);
    EXPECT_EQ(OptionValue(core, "Application.Option(15)"),
              GetLangString(QStringLiteral("sAppUnits")) == QStringLiteral("in") ? 2 : 1);
    EXPECT_EQ(OptionValue(core, "Application.Option(3)"), 0);
    const auto calls = core->Calls();
    // Gives the index of a call's first appearance in the log, or the log's size when it is
    // missing.
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("Application.put_Option 19, 0"), at("Documents.Open \"/forms/sample.fo\""));
    // Needed beside the check above: had the form never been opened, its index would be the log's
    // size, and the order check alone would still pass.
    EXPECT_LT(at("Documents.Open \"/forms/sample.fo\""), static_cast<long>(calls.size()));
    // The answer is a set of flags in one number and is compared whole, so gaining or losing any
    // flag fails here, not just the one for Tab.
    EXPECT_EQ(SendMessageW(start.window->Panel()->Window(), WM_GETDLGCODE, 0, 0), 131);
    SetProgramParameters({});
    ResetCoreInstallationCheck();
}

} // namespace

namespace {

// Without a form on the command line the window shows without its form view and asks
// the core for no document (it has no template to make one from).
TEST(ProgramWindow, StartsWithoutAFormAsAnEmptyWindow) {
    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    // This test has no fixture, so it must clear the shared list and set the hook itself;
    // otherwise boxes from earlier tests would count.
    boxes.clear();
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordBox);
    ResetCoreInstallationCheck();
    SetProgramParameters({QStringLiteral("-s")});
    ProgramStart start = StartProgram();
    ASSERT_TRUE(start.window);
    Pump(200);
    EXPECT_TRUE(start.window->isVisible());
    EXPECT_FALSE(start.window->Panel()->isVisible());
    EXPECT_FALSE(start.window->Panel()->GetDocument());
    // Searching backwards from position 0 can match only at the start, so a call beginning with
    // "Documents." gives 0 and fails, and the others give npos.
    for (const std::string& call : core->Calls())
        EXPECT_EQ(call.rfind("Documents.", 0), std::string::npos) << call;
    EXPECT_TRUE(boxes.empty());
    PlatformSetMessageBoxHook(previous);
    SetProgramParameters({});
    // Drops the answer gained with the fake core, so that a later test checks its own store.
    ResetCoreInstallationCheck();
}

} // namespace
