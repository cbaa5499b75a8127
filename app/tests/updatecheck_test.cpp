// The automatic update check: its schedule as a table of dates, the stored values read
// back whatever they hold, and the whole check against the real transfer library and a
// loopback server that serves a manifest (or nothing).
#include "../proxysettings.h"
#include "../registrykeys.h"
#include "../uistrings.h"
#include "../updatecheck.h"
#include "../utilities.h"
#include "corestore.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/testing/case_name.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Local time, noon unless given. The fixture's clock and most of the dates below rely on that
// noon.
QDateTime At(int year, int month, int day, int hour = 12, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Message boxes answered from a queue (IDOK when it is empty), their texts recorded.
std::deque<int> answers;
QStringList boxTexts;

// Takes the answers in the order the boxes open, so a test with two questions queues two of them.
// An unexpected box gets IDOK and still shows up in boxTexts, where the comparison catches it.
int AnswerBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    boxTexts << QString::fromUtf16(text);
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

// Expected texts are looked up by their key, so the tests hold whatever wording the set has.
QString Text(const char* key) {
    return GetLangString(QString::fromLatin1(key));
}

// Sets up the registry as an installation leaves it: CurrVersion names a subkey, here 1.0, and
// that subkey holds the build date and the update address. An empty argument writes nothing, and a
// value from an earlier call stays as it was.
void WriteInstallation(const QString& buildDate, const QString& updateUrl) {
    TRegistryEx registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(GetInstallRegKey(true), true));
    registry.WriteString(QStringLiteral("CurrVersion"), QStringLiteral("1.0"));
    ASSERT_TRUE(registry.OpenKey(GetInstallRegKey(true) + QStringLiteral("\\1.0"), true));
    if (!buildDate.isEmpty()) registry.WriteString(QStringLiteral("BuildDate"), buildDate);
    if (!updateUrl.isEmpty()) registry.WriteString(QStringLiteral("UpdateURL"), updateUrl);
}

// Opens the key that holds the user's update settings and hands the same object back, so a write
// can follow in one expression.
TRegistryEx& Settings(TRegistryEx& registry) {
    registry.OpenKey(GetEditionRegKey() + QStringLiteral("Settings"), true);
    return registry;
}

// A download folder on a loopback server: /dl/setup.ini is the manifest when one is
// set, everything else answers 404.
class UpdateServer {
public:
    // The handler reads manifest_ under the lock because Manifest may replace it while the server
    // is running. With no manifest set, even the manifest's own path gives 404, which is how a
    // test makes the service fail.
    UpdateServer()
        : server_([this](const loopback::HttpRequest& request) {
              std::lock_guard<std::mutex> guard(lock_);
              if (request.target == "/dl/setup.ini" && !manifest_.empty())
                  return loopback::Respond(200, "OK", manifest_);
              return loopback::Respond(404, "Not Found", "");
          }) {}
    // Wraps the version and the location in the section read for the program itself. The version
    // is a build date written as yymmdd, so 070301 is 1 March 2007.
    void Offer(const std::string& version, const std::string& location) {
        Manifest("<update><pennet><version>" + version + "</version><url>" + location +
                 "</url></pennet></update>");
    }
    void Manifest(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        manifest_ = text;
    }
    // Names setup.exe although the server answers only for setup.ini. The check has to derive the
    // manifest's address from the download's, and a request for any other name fails.
    QString Url() const { return QString::fromStdString(server_.Url("/dl/setup.exe")); }

private:
    // The order of the members matters. The server is made last, so the lock and the manifest
    // exist before a request can come in, and it is destroyed first, while both are still there
    // for its handler.
    std::mutex lock_;
    std::string manifest_;
    loopback::HttpServer server_;
};

// Puts each check on a fixed clock, with boxes, trace lines and program starts recorded and not
// carried out. The transfer library and the registry code are the real ones.
class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override {
        // The core's path also decides where the transfer library is looked for, as
        // MissingLibraryIsTracedAndFails shows.
        RegisterCore(BuiltCore());
        ResetUpdateCheckState();
        // The proxy settings are shared by the whole process, so one left by an earlier test would
        // otherwise steer this one's requests.
        Proxy() = ProxySettings{};
        now_ = At(2007, 3, 15);
        // Reads now_ on every call, so a test moves the time forward by assigning to it.
        SetUpdateClock([this] { return now_; });
        SetUpdateTraceLine([this](const QString& line) { traces_ << line; });
        previousBox_ = PlatformSetMessageBoxHook(AnswerBox);
        previousLaunch_ =
            SetPlatformLaunchHook([this](const std::vector<std::string>& argv, const std::string&) {
                // Keeps the command line and reports a start, but runs nothing; no browser opens
                // during the tests.
                launched_.push_back(argv);
                return 0;
            });
        answers.clear();
        boxTexts.clear();
    }
    void TearDown() override {
        // The clock, the trace line and the launch hook hold a pointer to this fixture. They must
        // be taken out before it is destroyed, or a later call would reach a dead object.
        SetUpdateClock({});
        SetUpdateTraceLine({});
        PlatformSetMessageBoxHook(previousBox_);
        SetPlatformLaunchHook(previousLaunch_);
        SetVersionDateFile(QString());
        ResetUpdateCheckState();
    }

    QDateTime now_;
    QStringList traces_;
    std::vector<std::vector<std::string>> launched_;
    PLATFORM_MESSAGEBOX_HOOK previousBox_ = nullptr;
    PlatformLaunchHook previousLaunch_;
};

// Days are counted from midnight of 30 December 1899, with the time as the fraction: 2.25 is two
// days and six hours, so 1 January 1900 at 6:00. Before the base only the whole part counts
// backwards: -1.25 goes back one day to the 29th and then forward a quarter of a day, to 6:00. The
// test checks both directions for each value.
TEST(UpdateDates, DaysSinceTheBaseReadBothWays) {
    struct Case {
        const char* name;
        double days;
        QDateTime time;
    } cases[] = {
        {"base", 0.0, At(1899, 12, 30, 0)},
        {"quarter past the second day", 2.25, At(1900, 1, 1, 6)},
        {"before the base the fraction counts forward", -1.25, At(1899, 12, 29, 6)},
        {"a recent evening", 39156.75, At(2007, 3, 15, 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DaysToDateTime(c.days), c.time);
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.time), c.days);
    }
    // Values that name no usable date must give an invalid time, which callers can test for, and
    // not some arbitrary day.
    for (double unusable : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e12, -1e9})
        EXPECT_FALSE(DaysToDateTime(unusable).isValid()) << unusable;
}

// The inputs of the schedule and its answer. An empty failure means no failure is stored, and an
// invalid last date means no check is known.
struct DueCase {
    const char* name;
    int interval;
    QDateTime last;
    std::optional<QDateTime> failure;
    QDateTime now;
    bool due;
};

class UpdateDue : public testing::TestWithParam<DueCase> {};

// UpdateDueAt gets the current time as an argument, so the dates need no clock, registry or
// fixture. After a failure on 20 March the check is due again on 21 March, is held back from 1
// April until noon on 20 April, and is free from then on. A failure on the 31st holds until the
// last day of a shorter month: 31 January until 28 February at noon.
TEST_P(UpdateDue, FollowsTheSchedule) {
    const DueCase& c = GetParam();
    EXPECT_EQ(UpdateDueAt(c.now, c.interval, c.last, c.failure), c.due);
}

// A last check so far back that it is overdue in every case. In the rows with a failure date, only
// that failure can hold the check back.
const QDateTime longAgo = At(2000, 1, 1);

// A negative interval is never due, however old the last check. The interval 31 works as a
// calendar month and not as 31 days: 15 February leads to 15 March. A day the next month lacks
// becomes its last day, so 31 January at 10:00 is due on 28 February at 10:00, or on the 29th in a
// leap year, and not a minute earlier.
INSTANTIATE_TEST_SUITE_P(
    Dates, UpdateDue,
    testing::Values(
        DueCase{"manual_only_never_due", -1, longAgo, std::nullopt, At(2007, 3, 15), false},
        DueCase{"locked_never_due", -2, longAgo, std::nullopt, At(2007, 3, 15), false},
        DueCase{"restricted_never_due", -3, longAgo, std::nullopt, At(2007, 3, 15), false},
        DueCase{"month_after_last_check", 31, At(2007, 2, 15), std::nullopt, At(2007, 3, 15), true},
        DueCase{"day_before_a_month", 31, At(2007, 2, 15), std::nullopt, At(2007, 3, 14), false},
        DueCase{"jan31_not_yet_on_feb28_before_the_hour", 31, At(2007, 1, 31, 10), std::nullopt,
                At(2007, 2, 28, 9, 59), false},
        DueCase{"jan31_due_on_feb28_at_the_hour", 31, At(2007, 1, 31, 10), std::nullopt,
                At(2007, 2, 28, 10), true},
        DueCase{"jan31_leap_year_not_on_feb28", 31, At(2008, 1, 31, 10), std::nullopt,
                At(2008, 2, 28, 23), false},
        DueCase{"jan31_leap_year_due_on_feb29", 31, At(2008, 1, 31, 10), std::nullopt,
                At(2008, 2, 29, 10), true},
        DueCase{"no_last_date_is_overdue", 31, QDateTime(), std::nullopt, At(2007, 3, 15), true},
        DueCase{"failure_20th_later_day_same_month", 31, longAgo, At(2007, 3, 20), At(2007, 3, 21),
                true},
        DueCase{"failure_20th_blocks_day_1_next_month", 31, longAgo, At(2007, 3, 20),
                At(2007, 4, 1), false},
        DueCase{"failure_20th_blocks_day_20_next_month", 31, longAgo, At(2007, 3, 20, 12),
                At(2007, 4, 20, 11), false},
        DueCase{"failure_20th_free_a_month_after", 31, longAgo, At(2007, 3, 20, 12),
                At(2007, 4, 20, 12), true},
        DueCase{"failure_20th_free_day_21_next_month", 31, longAgo, At(2007, 3, 20),
                At(2007, 4, 21), true},
        DueCase{"failure_20th_free_day_1_two_months_later", 31, longAgo, At(2007, 3, 20),
                At(2007, 5, 1), true},
        DueCase{"failure_31st_blocks_the_next_month", 31, longAgo, At(2007, 1, 31), At(2007, 2, 27),
                false},
        DueCase{"failure_31st_free_at_the_end_of_the_next_month", 31, longAgo, At(2007, 1, 31),
                At(2007, 2, 28, 12), true},
        DueCase{"failure_31st_free_two_months_later", 31, longAgo, At(2007, 1, 31), At(2007, 3, 1),
                true},
        DueCase{"failure_30th_before_a_30_day_month_free_after", 31, longAgo, At(2007, 3, 30),
                At(2007, 5, 2), true},
        DueCase{"failure_now_same_moment_blocks", 31, longAgo, At(2007, 3, 15), At(2007, 3, 15),
                false}),
    [](const testing::TestParamInfo<DueCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, StoredValuesReadBackAndUnusableOnesFallBack) {
    WriteInstallation(QStringLiteral("06.03.15"), QString());
    int interval = 0;
    bool ask = false;
    // Nothing is stored yet, so these are the defaults: interval 31, and ask first.
    ReadUpdateSettings(interval, ask);
    EXPECT_EQ(interval, 31);
    EXPECT_TRUE(ask);
    // With no stored date the build date takes its place. The text 06.03.15 reads as year, month
    // and day, and the time is the last second of that day.
    EXPECT_EQ(ReadUpdateLastDate(), QDateTime(QDate(2006, 3, 15), QTime(23, 59, 59)));
    EXPECT_FALSE(ReadUpdateFailDate());

    WriteUpdateSettings(-1, false);
    WriteUpdateLastDate(At(2007, 1, 2, 3, 4));
    WriteUpdateFailDate(At(2007, 2, 3));
    ReadUpdateSettings(interval, ask);
    EXPECT_EQ(interval, -1);
    EXPECT_FALSE(ask);
    EXPECT_EQ(ReadUpdateLastDate(), At(2007, 1, 2, 3, 4));
    EXPECT_EQ(ReadUpdateFailDate(), At(2007, 2, 3));
    ClearUpdateFailDate();
    EXPECT_FALSE(ReadUpdateFailDate());

    // Not a number, infinite, far away, a text, a failure later than now.
    TRegistryEx registry;
    // Both dates are spoiled in the same way, but they fall back differently: the last check to
    // the build date, the failure to none at all.
    for (double bad : {std::nan(""), HUGE_VAL, 1e15}) {
        Settings(registry).WriteFloat(QStringLiteral("UpdateLastDate"), bad);
        Settings(registry).WriteFloat(QStringLiteral("UpdateLastDateFail"), bad);
        EXPECT_EQ(ReadUpdateLastDate(), GetProgramBuildDate()) << bad;
        EXPECT_FALSE(ReadUpdateFailDate()) << bad;
    }
    // Here the value has the wrong type, a string where a number is expected.
    Settings(registry).WriteString(QStringLiteral("UpdateLastDate"), QStringLiteral("yesterday"));
    EXPECT_EQ(ReadUpdateLastDate(), GetProgramBuildDate());
    // The fixture's clock stands in 2007. A failure in 2030 would hold the checks back for years,
    // so it is read as none.
    WriteUpdateFailDate(At(2030, 1, 1));
    EXPECT_FALSE(ReadUpdateFailDate());
}

TEST_F(UpdateCheckTest, BuildDateFromTheInstallationOrTheProgramFile) {
    const QString file = QString::fromLocal8Bit(std::getenv("TMPDIR")) + QStringLiteral("/pennet");
    {
        QFile program(file);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("x");
        // Written out before the time is set. Data still in the buffer would reach the file on
        // closing and move its modification time to the present.
        program.flush();
        program.setFileTime(At(2005, 1, 3, 8), QFileDevice::FileModificationTime);
    }
    SetVersionDateFile(file);
    // A readable BuildDate wins, also with a dot in front. Text that is no number, a month 13 or
    // no value at all falls back to the program file's time, 3 January 2005 at 8:00.
    struct Case {
        const char* buildDate;
        QDateTime expected;
    } cases[] = {
        {"06.03.15", QDateTime(QDate(2006, 3, 15), QTime(23, 59, 59))},
        {".07.12.01", QDateTime(QDate(2007, 12, 1), QTime(23, 59, 59))},
        {"xx.yy.zz", At(2005, 1, 3, 8)},
        {"07.13.01", At(2005, 1, 3, 8)},
        {"", At(2005, 1, 3, 8)},
    };
    for (const Case& c : cases) {
        WriteInstallation(QString::fromLatin1(c.buildDate), QString());
        // WriteInstallation skips an empty date, so the value of the round before would still be
        // there. It is deleted to get a registry without a BuildDate.
        if (!*c.buildDate) {
            TRegistryEx registry(HKEY_LOCAL_MACHINE);
            registry.OpenKey(GetInstallRegKey(true) + QStringLiteral("\\1.0"), false);
            registry.DeleteValue(QStringLiteral("BuildDate"));
        }
        // Makes the next call work the date out again from what this round has stored.
        ResetUpdateCheckState();
        EXPECT_EQ(GetProgramBuildDate(), c.expected) << c.buildDate;
    }
}

TEST(UpdateLocations, OnlyWebAddressesGoToTheBrowser) {
    struct Case {
        const char* location;
        bool opened;
    } cases[] = {
        {"http://downloads.example/setup.exe", true},
        {"HTTPS://downloads.example/setup.exe", true},
        {"file:///bin/sh", false},
        {"/bin/sh", false},
        {"javascript:alert(1)", false},
        {"http:///setup.exe", false},
        {"https://downloads.example/a b", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDownloadLocation(QString::fromLatin1(c.location)), c.opened) << c.location;
}

TEST_F(UpdateCheckTest, ManualCheckUpToDateSaysSoAndRecordsTheDate) {
    UpdateServer server;
    server.Offer("060301", "http://downloads.example/setup.exe");
    WriteInstallation(QStringLiteral("06.03.15"), server.Url());
    // The interval -1 turns off only the automatic checks; a check the user asks for still runs.
    WriteUpdateSettings(-1, false);
    // The offered build 060301 is older than the installed 06.03.15, so nothing newer exists. The
    // user asked, so the result is told in a box.
    EXPECT_EQ(RunUpdateCheck(nullptr, true), kUpdateCurrent);
    EXPECT_EQ(boxTexts, QStringList{Text("sUpdateNotFound")});
    EXPECT_EQ(ReadUpdateLastDate(), now_);
    EXPECT_TRUE(launched_.empty());
}

TEST_F(UpdateCheckTest, AcceptedNewerBuildOpensItsDownloadAndClearsTheFailure) {
    UpdateServer server;
    server.Offer("070301", "https://downloads.example/setup2.exe");
    WriteInstallation(QStringLiteral("06.03.15"), server.Url());
    // A failure from before, to show that a check that succeeds removes it.
    WriteUpdateFailDate(At(2007, 3, 1));
    answers = {IDYES};
    EXPECT_EQ(RunUpdateCheck(nullptr, false), kUpdateNewer);
    EXPECT_EQ(boxTexts, QStringList{Text("sOutOfDate")});
    ASSERT_EQ(launched_.size(), 1u);
    // The address is the last argument of the command that was started.
    EXPECT_EQ(launched_[0].back(), "https://downloads.example/setup2.exe");
    EXPECT_FALSE(ReadUpdateFailDate());
    EXPECT_EQ(ReadUpdateLastDate(), now_);
}

TEST_F(UpdateCheckTest, DeclinedNewerBuildOpensNothing) {
    UpdateServer server;
    server.Offer("070301", "https://downloads.example/setup2.exe");
    WriteInstallation(QStringLiteral("06.03.15"), server.Url());
    answers = {IDNO};
    // Saying no is a result of its own, neither a failure nor up to date.
    EXPECT_EQ(RunUpdateCheck(nullptr, true), kUpdateDeclined);
    EXPECT_TRUE(launched_.empty());
}

TEST_F(UpdateCheckTest, LocalDownloadLocationOpensNothing) {
    UpdateServer server;
    server.Offer("070301", "file:///bin/sh");
    WriteInstallation(QStringLiteral("06.03.15"), server.Url());
    // The build is newer, but its location is not a web address. The check ends as failed before
    // asking, as the only box is the failure's.
    EXPECT_EQ(RunUpdateCheck(nullptr, true), kUpdateFailed);
    EXPECT_EQ(boxTexts, QStringList{Text("sUpdateFailed")});
    EXPECT_TRUE(launched_.empty());
}

TEST_F(UpdateCheckTest, FailedAutomaticCheckStoresTheFailure) {
    UpdateServer server; // no manifest, no date: the service fails
    WriteInstallation(QStringLiteral("06.03.15"), server.Url());
    // An automatic check adds a second line to the failure box, pointing to the manual update. The
    // manual checks in this suite show the first line alone.
    EXPECT_EQ(RunUpdateCheck(nullptr, false), kUpdateFailed);
    EXPECT_EQ(boxTexts, QStringList{Text("sUpdateFailed") + u'\n' + Text("sManualUpdate")});
    EXPECT_EQ(ReadUpdateFailDate(), now_);
    // A failed attempt still counts as the last check, so both dates are the clock's.
    EXPECT_EQ(ReadUpdateLastDate(), now_);
}

TEST_F(UpdateCheckTest, NoUpdateUrlFailsWithoutCallingTheService) {
    WriteInstallation(QStringLiteral("06.03.15"), QString());
    EXPECT_EQ(RunUpdateCheck(nullptr, true), kUpdateFailed);
    EXPECT_EQ(boxTexts, QStringList{Text("sUpdateFailed")});
    // The last date is still the build date: with no address no attempt was made, and nothing is
    // recorded.
    EXPECT_EQ(ReadUpdateLastDate(), QDateTime(QDate(2006, 3, 15), QTime(23, 59, 59)));
}

TEST_F(UpdateCheckTest, MissingLibraryIsTracedAndFails) {
    const QString folder = QString::fromLocal8Bit(std::getenv("TMPDIR"));
    // Registers a core in a folder that holds no transfer library. The library is expected beside
    // the core, so loading it fails.
    RegisterCore(folder + QStringLiteral("/libtarvex.so"));
    WriteInstallation(QStringLiteral("06.03.15"), QStringLiteral("http://127.0.0.1:1/setup.exe"));
    EXPECT_EQ(RunUpdateCheck(nullptr, true), kUpdateFailed);
    ASSERT_EQ(traces_.size(), 1);
    // The trace line must give the full path that was tried, while the user sees only the general
    // failure text.
    EXPECT_TRUE(traces_[0].contains(folder + QStringLiteral("/Hopwire.dll")))
        << traces_[0].toStdString();
    EXPECT_EQ(boxTexts, QStringList{Text("sUpdateFailed")});
}

TEST_F(UpdateCheckTest, FormModeComparesTheFormsIdentifier) {
    UpdateServer server;
    // Form mode reads the form section, where an id tells which form the entry is for.
    server.Manifest("<update><form><version>070301</version><url>https://forms.example/f.fo"
                    "</url><id>F1</id></form></update>");
    QString url = server.Url();
    // The address is passed in and out: it goes in as the place to ask and comes back as the
    // download from the manifest.
    EXPECT_EQ(
        CallUpdateService(nullptr, url, At(2006, 3, 15), QStringLiteral("F1"), kUpdateModeForm),
        kUpdateNewer);
    EXPECT_EQ(url, QStringLiteral("https://forms.example/f.fo"));
    // Set again because the call before replaced it. The manifest is the same, and only the
    // identifier F2 does not match, which makes the call fail.
    url = server.Url();
    EXPECT_EQ(
        CallUpdateService(nullptr, url, At(2006, 3, 15), QStringLiteral("F2"), kUpdateModeForm),
        kUpdateFailed);
    QString empty;
    // An empty address fails in program mode too, without a server being asked.
    EXPECT_EQ(CallUpdateService(nullptr, empty, At(2006, 3, 15), QString(), kUpdateModeProgram),
              kUpdateFailed);
}

TEST_F(UpdateCheckTest, StartUpQuestionDeclinedStoresTheFailure) {
    WriteInstallation(QStringLiteral("06.03.15"), QStringLiteral("http://127.0.0.1:1/setup.exe"));
    answers = {IDNO};
    // With the last check taken from the build date in 2006 the check is overdue, so the user is
    // asked. The answer no is stored like a failure, which puts the next question off.
    EXPECT_FALSE(IsUpdateDue(nullptr));
    EXPECT_EQ(boxTexts, QStringList{Text("sGoodUpdateTime") + u'\n' + Text("sManualUpdate")});
    EXPECT_EQ(ReadUpdateFailDate(), now_);
    // Not again on the failure's day; on a later day of the month it is due again.
    boxTexts.clear();
    EXPECT_FALSE(IsUpdateDue(nullptr));
    EXPECT_TRUE(boxTexts.isEmpty());
    now_ = At(2007, 3, 16);
    answers = {IDYES};
    EXPECT_TRUE(IsUpdateDue(nullptr));
}

TEST_F(UpdateCheckTest, StartUpNewerBuildAcceptedEndsTheProgram) {
    UpdateServer server;
    server.Offer("070301", "https://downloads.example/setup2.exe");
    WriteInstallation(QStringLiteral("06.03.15"), server.Url());
    // Two answers for two boxes: the question whether to check now, then the offer of the newer
    // build. With one missing, the second box would get IDOK.
    answers = {IDYES, IDYES};
    // True tells the caller that the download was opened and the program should end.
    EXPECT_TRUE(RunStartupUpdateCheck(nullptr));
    EXPECT_EQ(launched_.size(), 1u);

    // Checked now: not due again the same day.
    EXPECT_FALSE(RunStartupUpdateCheck(nullptr));
    EXPECT_EQ(launched_.size(), 1u);
}

TEST_F(UpdateCheckTest, AutomaticCheckTakesTheStoredProxy) {
    TRegistryEx registry;
    // The stored flags and the address belong together here, and both are written before the check
    // runs. SetUp has cleared the proxy in memory, so the address found afterwards can only come
    // from the registry.
    Settings(registry).WriteInteger(QStringLiteral("PennetViewFlags"), 1 << 27);
    Settings(registry).WriteString(QStringLiteral("ProxyURL"), QStringLiteral("127.0.0.1:1"));
    WriteInstallation(QStringLiteral("06.03.15"), QStringLiteral("http://127.0.0.1:1/setup.exe"));
    // The check is expected to fail, as the test runs no server. What counts is the proxy it took
    // over on the way.
    EXPECT_EQ(RunUpdateCheck(nullptr, false), kUpdateFailed);
    EXPECT_EQ(GetProxyURL(), QStringLiteral("127.0.0.1:1"));
}

TEST_F(UpdateCheckTest, RestrictedChecksDisableTheCommand) {
    EXPECT_TRUE(IsUpdateCommandEnabled());
    // The restriction alone turns the command off; the second value, which asks before a check, is
    // left on and changes nothing.
    WriteUpdateSettings(kUpdateRestricted, true);
    EXPECT_FALSE(IsUpdateCommandEnabled());
}

} // namespace
