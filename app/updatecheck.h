// The automatic update check: at most once a month and with the person's consent, the
// program asks the update service of the transfer library (Hopwire, loaded from the
// core's folder for each call) whether a newer build can be downloaded, and opens the
// download when the person agrees. The schedule lives under the settings key; the build
// date and the update URL come from the installation data.
#pragma once

#include "platform/win32.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Results of the checks.
inline constexpr int kUpdateFailed = -1;
inline constexpr int kUpdateCurrent = 0;
inline constexpr int kUpdateNewer = 6;    // also: the person accepted the newer build
inline constexpr int kUpdateDeclined = 7; // the person declined the newer build
// Modes of the service: the program itself, or a form by its identifier.
inline constexpr int kUpdateModeProgram = 1;
inline constexpr int kUpdateModeForm = 2;
// Interval values: a monthly check, or manual checks only (locked, or restricted with
// the "Update..." command disabled).
inline constexpr int kUpdateMonthly = 31;
inline constexpr int kUpdateManual = -1;
inline constexpr int kUpdateManualLocked = -2;
inline constexpr int kUpdateRestricted = -3;

// Dates as the registry keeps them: days since 30 December 1899, the time of day as the
// fraction (for days before the base, the fraction still counts forward).
double DateTimeToDays(const QDateTime& time);
// Invalid for a value that is not a number or lies outside the years 100 to 9999.
QDateTime DaysToDateTime(double days);

// The clock of the checks (local time); an empty function restores the system's.
void SetUpdateClock(std::function<QDateTime()> clock);
QDateTime UpdateNow();

// The registry accessors of the schedule (settings key + "Settings").
void ReadUpdateSettings(int& interval, bool& ask);
void WriteUpdateSettings(int interval, bool ask);
// The last completed check; the build date when none is stored (invalid without either).
QDateTime ReadUpdateLastDate();
void WriteUpdateLastDate(const QDateTime& time);
// The last failed or declined automatic check; nothing when none (or an unusable one:
// not a number, out of range, or later than now) is stored.
std::optional<QDateTime> ReadUpdateFailDate();
void WriteUpdateFailDate(const QDateTime& time);
void ClearUpdateFailDate();
// Whether "Update..." is offered: not when checks are restricted.
bool IsUpdateCommandEnabled();

// The build date: "BuildDate" ("yy.mm.dd", a leading "." allowed) at 23:59:59, else (or
// when it is no such date) the time the program's file was last written. The build
// date and the update URL are read once per run.
QDateTime GetProgramBuildDate();
QString GetUpdateURL();
// Forgets what was read once per run (tests change the installation data).
void ResetUpdateCheckState();

// Whether an automatic check is due at `now`: a month after the last check, and, after a
// failure, not before a later day of the month than the failure's within the month that
// follows it (a month after the failure it no longer holds the check back).
bool UpdateDueAt(const QDateTime& now, int interval, const QDateTime& lastDate,
                 const std::optional<QDateTime>& failDate);

// Start-up: whether the automatic check is due; asks the person first when the ask flag
// is set (No stores the failure date and makes it not due).
bool IsUpdateDue(HWND owner);
// The check and its messages; opens the download (an absolute http or https URL only)
// for kUpdateNewer.
int RunUpdateCheck(HWND owner, bool manual);
// The check and its question, before the download is opened; the location on
// kUpdateNewer.
int CheckForProgramUpdate(HWND owner, bool manual, QString& location);
// One call of the update service. An empty URL, a missing library or a failure of the
// service give kUpdateFailed; a newer build replaces url by its download location.
int CallUpdateService(HWND owner, QString& url, const QDateTime& buildDate, const QString& formId,
                      int mode);

// Whether a download location may be handed to the browser: an absolute http or https
// URL with a host (anything else could start a program or open a local file).
bool IsDownloadLocation(const QString& location);

// Step 6 of the start: the due check inside the wait box; true when a newer build was
// started and the program is to end at once.
bool RunStartupUpdateCheck(HWND owner);

// Where the check's trace lines go (the trace window once the main window has one);
// empty: the debug output.
void SetUpdateTraceLine(std::function<void(const QString&)> trace);
