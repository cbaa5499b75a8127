/*
 * Decides when a monthly check is due, asks the service library for a newer build and opens its
 * download. The start-up path runs from RunStartupUpdateCheck through IsUpdateDue to
 * RunUpdateCheck, which also serves manual checks; CheckForProgramUpdate then calls
 * CallUpdateService and stores the outcome as dates in the registry. UpdateDueAt weighs those
 * dates at the next start. The build date and the service URL are kept in a static RunState until
 * ResetUpdateCheckState clears it.
 */
#include "updatecheck.h"

#include "corecheck.h"
#include "proxysettings.h"
#include "registrykeys.h"
#include "uistrings.h"
#include "utilities.h"
#include "waitbox.h"

#include "transfer/hopwire/hopwire.h"
#include "transfer/hopwire/update.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

// The same base as OLE automation dates: 2.25 stands for 1 January 1900, 06:00.
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0));
// Days of 1 January 100 and of 31 December 9999 after the base.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958466.0;
constexpr int kProxyFlag = 1 << 27; // of "PennetViewFlags"

std::function<QDateTime()>& Clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

std::function<void(const QString&)>& TraceSink() {
    static std::function<void(const QString&)> sink;
    return sink;
}

// An empty optional means not read yet. An empty URL or an invalid date is a result too and is
// kept, so it is not read again.
struct RunState {
    std::optional<QDateTime> buildDate;
    std::optional<QString> updateUrl;
};

RunState& State() {
    static RunState state;
    return state;
}

// The name is appended directly, so any separator has to come from the edition key.
QString SettingsKey() {
    return GetEditionRegKey() + QStringLiteral("Settings");
}

void DebugLine(const QString& line) {
    const std::u16string text = line.toStdU16String();
    OutputDebugStringW(text.c_str());
}

void TraceLine(const QString& line) {
    if (TraceSink())
        TraceSink()(line);
    else
        DebugLine(line);
}

int Box(HWND owner, const QString& text, const QString& caption, UINT type) {
    const std::u16string wideText = text.toStdU16String();
    const std::u16string wideCaption = caption.toStdU16String();
    return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}

QString Lines(const char* first, const char* second) {
    return GetLangString(QString::fromLatin1(first)) + u'\n' +
           GetLangString(QString::fromLatin1(second));
}

// "yy.mm.dd", with a leading "." or not.
QDateTime ParseBuildDate(const QString& text) {
    // "24.03.15" gives 15 March 2024 at 23:59:59. "24.02.30" fits the pattern but is no date, so
    // the result is invalid and the caller falls back to the file time.
    static const QRegularExpression pattern(QStringLiteral("^\\.?(\\d\\d)\\.(\\d\\d)\\.(\\d\\d)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return {};
    const QDate date(2000 + match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    if (!date.isValid()) return {};
    return QDateTime(date, QTime(23, 59, 59));
}

SYSTEMTIME ToSystemTime(const QDateTime& time) {
    SYSTEMTIME result{};
    const QDate date = time.date();
    const QTime clock = time.time();
    result.wYear = static_cast<WORD>(date.year());
    result.wMonth = static_cast<WORD>(date.month());
    // Qt counts Monday 1 to Sunday 7, SYSTEMTIME Sunday 0 to Saturday 6; the remainder turns 7
    // into 0 and leaves the others.
    result.wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
    result.wDay = static_cast<WORD>(date.day());
    result.wHour = static_cast<WORD>(clock.hour());
    result.wMinute = static_cast<WORD>(clock.minute());
    result.wSecond = static_cast<WORD>(clock.second());
    result.wMilliseconds = static_cast<WORD>(clock.msec());
    return result;
}

// Called by the service while a check runs, so its signature and calling convention must match
// what the library expects. It only writes a debug line, with an empty text for null.
void WINAPI ServiceProgress(int code, const char* text, DWORD_PTR) {
    DebugLine(QStringLiteral("%1 (%2 -- %3)")
                  .arg(GetLangString(QStringLiteral("Update")))
                  .arg(code)
                  .arg(QString::fromUtf8(text ? text : "")));
}

// The proxy as the main window will load it: the automatic check runs before it does.
void ReadProxySettings() {
    TRegistryEx registry;
    // Without the settings key the current proxy values stay; with the key but no flags value the
    // proxy is switched off.
    if (!registry.OpenKeyReadOnly(SettingsKey())) return;
    Proxy().proxySet =
        (registry.ReadIntegerDef(QStringLiteral("PennetViewFlags"), 0) & kProxyFlag) != 0;
    Proxy().address = registry.ReadString(QStringLiteral("ProxyURL"));
}

// A missing key, a missing value and an unusable number all give nothing, so callers treat a
// damaged date like one never stored.
std::optional<QDateTime> ReadDate(const QString& name) {
    TRegistryEx registry;
    double days = 0;
    if (!registry.OpenKeyReadOnly(SettingsKey()) || !registry.ReadFloat(name, days))
        return std::nullopt;
    const QDateTime time = DaysToDateTime(days);
    if (!time.isValid()) return std::nullopt;
    return time;
}

void WriteDate(const QString& name, const QDateTime& time) {
    TRegistryEx registry;
    // If the key cannot be opened the date is dropped without a message.
    if (registry.OpenKey(SettingsKey(), true)) registry.WriteFloat(name, DateTimeToDays(time));
}

} // namespace

double DateTimeToDays(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const qint64 days = kDayZero.date().daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the base the fraction is subtracted: 28 December 1899, 18:00 is day -2 with 0.75,
    // stored as -2.75. DaysToDateTime truncates to -2 and reads 0.75 as 18:00 again.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DaysToDateTime(double days) {
    // The finite test is needed because a NaN would pass both range comparisons.
    if (!std::isfinite(days) || days < kFirstDay || days > kLastDay) return {};
    const double whole = std::trunc(days);
    const qint64 msecs = std::llround(std::fabs(days - whole) * 86400000.0);
    const QDate date = kDayZero.date().addDays(static_cast<qint64>(whole));
    // Rounding can fill the whole day: for 2.999999999 the fraction rounds to 86400000 ms, which
    // QTime cannot hold, so the result is midnight of the following day.
    if (msecs >= 86400000) return QDateTime(date.addDays(1), QTime(0, 0));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

bool IsDownloadLocation(const QString& location) {
    const QUrl url(location, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() &&
           !location.contains(QRegularExpression(QStringLiteral("\\s")));
}

void SetUpdateClock(std::function<QDateTime()> clock) {
    Clock() = std::move(clock);
}

QDateTime UpdateNow() {
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

void SetUpdateTraceLine(std::function<void(const QString&)> trace) {
    TraceSink() = std::move(trace);
}

void ReadUpdateSettings(int& interval, bool& ask) {
    // Defaults come first, so an absent settings key means a monthly check that asks.
    interval = kUpdateMonthly;
    ask = true;
    TRegistryEx registry;
    if (!registry.OpenKeyReadOnly(SettingsKey())) return;
    interval = registry.ReadIntegerDef(QStringLiteral("UpdateInterval"), kUpdateMonthly);
    ask = registry.ReadIntegerDef(QStringLiteral("UpdateMsg"), 1) != 0;
}

void WriteUpdateSettings(int interval, bool ask) {
    TRegistryEx registry;
    if (!registry.OpenKey(SettingsKey(), true)) return;
    registry.WriteInteger(QStringLiteral("UpdateInterval"), interval);
    registry.WriteInteger(QStringLiteral("UpdateMsg"), ask ? 1 : 0);
}

QDateTime ReadUpdateLastDate() {
    // With no check stored the month counts from the build date, so a fresh build is not checked
    // until it is a month old.
    return ReadDate(QStringLiteral("UpdateLastDate")).value_or(GetProgramBuildDate());
}

void WriteUpdateLastDate(const QDateTime& time) {
    WriteDate(QStringLiteral("UpdateLastDate"), time);
}

std::optional<QDateTime> ReadUpdateFailDate() {
    std::optional<QDateTime> failure = ReadDate(QStringLiteral("UpdateLastDateFail"));
    // A failure "later than now" was stored under another clock: it holds nothing back.
    if (failure && *failure > UpdateNow()) return std::nullopt;
    return failure;
}

void WriteUpdateFailDate(const QDateTime& time) {
    WriteDate(QStringLiteral("UpdateLastDateFail"), time);
}

void ClearUpdateFailDate() {
    TRegistryEx registry;
    if (registry.OpenKey(SettingsKey(), false))
        registry.DeleteValue(QStringLiteral("UpdateLastDateFail"));
}

bool IsUpdateCommandEnabled() {
    int interval = 0;
    bool ask = false;
    ReadUpdateSettings(interval, ask);
    // The other negative intervals stop only the automatic check; the command stays enabled.
    return interval != kUpdateRestricted;
}

QDateTime GetProgramBuildDate() {
    RunState& state = State();
    if (!state.buildDate) {
        QDateTime date = ParseBuildDate(ReadBuildDate());
        state.buildDate = date.isValid() ? date : ProgramFileTime();
    }
    return *state.buildDate;
}

QString GetUpdateURL() {
    RunState& state = State();
    if (!state.updateUrl) state.updateUrl = ReadUpdateURL();
    return *state.updateUrl;
}

void ResetUpdateCheckState() {
    State() = RunState{};
}

bool UpdateDueAt(const QDateTime& now, int interval, const QDateTime& lastDate,
                 const std::optional<QDateTime>& failDate) {
    // Only the sign of the interval matters: zero or more means one calendar month, whatever the
    // number.
    if (interval < 0) return false;
    // Without a usable last date (no build date either) a check is overdue.
    if (lastDate.isValid() && now < lastDate.addMonths(1)) return false;
    if (!failDate || now >= failDate->addMonths(1)) return true;
    // After a failure on 10 March the check waits out that day and is due from 11 March. On 5
    // April it is held back again, as 5 is not above 10, until the month is over on 10 April.
    return now > *failDate && now.date().day() > failDate->date().day();
}

bool IsUpdateDue(HWND owner) {
    int interval = 0;
    bool ask = false;
    ReadUpdateSettings(interval, ask);
    const QDateTime now = UpdateNow();
    if (!UpdateDueAt(now, interval, ReadUpdateLastDate(), ReadUpdateFailDate())) return false;
    if (!ask) return true;
    if (Box(owner, Lines("sGoodUpdateTime", "sManualUpdate"), GetMsgTitle(),
            MB_YESNO | MB_ICONWARNING) == IDYES)
        return true;
    // A No counts like a failure, so the question is not repeated on the same day. The last date
    // stays untouched.
    WriteUpdateFailDate(now);
    return false;
}

// The url is both input and output: it holds the service address on entry and is overwritten only
// for a newer build. The build date is passed on unchecked; CheckForProgramUpdate tests it
// beforehand.
int CallUpdateService(HWND owner, QString& url, const QDateTime& buildDate, const QString& formId,
                      int mode) {
    if (url.isEmpty()) return kUpdateFailed;
    const QString library = GetCoreFolder() + QStringLiteral("Hopwire.dll");
    const std::u16string libraryName = library.toStdU16String();
    HMODULE module = LoadLibraryExW(libraryName.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        TraceLine(
            GetLangString(QStringLiteral("sCannotFind")).replace(QStringLiteral("%s"), library));
        return kUpdateFailed;
    }
    DebugLine(GetLangString(QStringLiteral("Update")) + QStringLiteral(" URL:") + url);
    int result = kUpdateFailed;
    try {
        if (auto check = reinterpret_cast<PFN_Aktualizuj>(GetProcAddress(module, "Aktualizuj"))) {
            // Named byte arrays keep the pointers passed to the service valid throughout the call.
            const QByteArray urlText = url.toUtf8();
            const QByteArray proxy = GetProxyURL().toUtf8();
            const QByteArray form = formId.toUtf8();
            char* location = nullptr;
            DWORD length = 0;
            const DWORD answer =
                check(owner, urlText.constData(), proxy.constData(), static_cast<BYTE>(mode),
                      mode == kUpdateModeForm ? form.constData() : nullptr, ToSystemTime(buildDate),
                      &location, &length, 0, ServiceProgress);
            if (answer == HW_UPDATE_CURRENT) {
                result = kUpdateCurrent;
            } else if (answer == HW_UPDATE_NEWER && location) {
                // Copied while the library is still loaded, since the pointer came from it; the
                // given length is used, so no terminator is needed. A newer answer without a
                // location remains a failure, as does an unknown answer.
                url = QString::fromUtf8(location, static_cast<qsizetype>(length));
                result = kUpdateNewer;
            }
        }
    } catch (...) {
        // Swallowing the exception lets control reach FreeLibrary, so the module is released after
        // a failed call too.
        result = kUpdateFailed;
    }
    FreeLibrary(module);
    return result;
}

int CheckForProgramUpdate(HWND owner, bool manual, QString& location) {
    const QDateTime buildDate = GetProgramBuildDate();
    location = GetUpdateURL();
    int result = kUpdateFailed;
    // Without a build date or URL the service is not called and the last date is not moved; the
    // result stays a failure.
    if (buildDate.isValid() && !location.isEmpty()) {
        result = CallUpdateService(owner, location, buildDate, QString(), kUpdateModeProgram);
        if (result == kUpdateNewer) {
            result = Box(owner, GetLangString(QStringLiteral("sOutOfDate")), GetMsgTitle(),
                         MB_YESNO | MB_ICONWARNING) == IDYES
                         ? kUpdateNewer
                         : kUpdateDeclined;
            // Either answer to the question clears the failure date, because the service itself
            // did reply.
            ClearUpdateFailDate();
        }
        // Written whatever the service answered, so a failed call also starts a new month of
        // waiting.
        WriteUpdateLastDate(UpdateNow());
    }
    if (result == kUpdateFailed) {
        Box(owner,
            manual ? GetLangString(QStringLiteral("sUpdateFailed"))
                   : Lines("sUpdateFailed", "sManualUpdate"),
            GetMsgTitle(), MB_OK | MB_ICONERROR);
        // A manual failure leaves the automatic schedule's failure date alone.
        if (!manual) WriteUpdateFailDate(UpdateNow());
    }
    return result;
}

int RunUpdateCheck(HWND owner, bool manual) {
    // A manual check uses the proxy values already held in memory.
    if (!manual) ReadProxySettings();
    QString location;
    const int result = CheckForProgramUpdate(owner, manual, location);
    if (result == kUpdateNewer) {
        // The location comes from the service's answer, so it is tested before the shell may open
        // it. A rejected one turns the person's consent into a failure.
        if (!IsDownloadLocation(location)) {
            Box(owner, GetLangString(QStringLiteral("sUpdateFailed")), GetMsgTitle(),
                MB_OK | MB_ICONERROR);
            return kUpdateFailed;
        }
        const std::u16string file = location.toStdU16String();
        ShellExecuteW(nullptr, nullptr, file.c_str(), u"", u"", SW_SHOWMINIMIZED);
        return result;
    }
    int interval = 0;
    bool ask = false;
    ReadUpdateSettings(interval, ask);
    // An automatic check reports an up-to-date program only when the ask flag is set. Failed and
    // declined results have shown their box already.
    if (result == kUpdateCurrent && (manual || ask))
        Box(owner, GetLangString(QStringLiteral("sUpdateNotFound")),
            GetLangString(QStringLiteral("sAppTitlePennet")), MB_OK | MB_ICONINFORMATION);
    return result;
}

bool RunStartupUpdateCheck(HWND owner) {
    if (!IsUpdateDue(owner)) return false;
    // Starts as a failure, so the program carries on unless the check sets kUpdateNewer. The work
    // refers to this local variable, so it must be finished when ShowWaitBox returns.
    int result = kUpdateFailed;
    ShowWaitBox(
        nullptr, GetLangString(QStringLiteral("sUpdating")),
        [&result, owner](void*) { result = RunUpdateCheck(owner, false); }, nullptr);
    return result == kUpdateNewer;
}
