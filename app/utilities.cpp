/*
 * Provides the stateless text, file and layout helpers of the program's windows along with a
 * little process-wide state. That state is the version numbers, the cached date of the program
 * file and the replaceable source of the desktop area. GetVersionText combines the first two when
 * the registry gives no build date, and ClampWindowRect places windows within whatever area the
 * third reports. Theme lookups share one row number across the theme table and the palette
 * colours.
 */
#include "utilities.h"

#include "registrykeys.h"
#include "uistrings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QSaveFile>
#include <QScreen>
#include <QStyleFactory>
#include <QUrl>
#include <QWidget>

#include <limits>
#include <optional>

namespace {

int versionMajor = 1;
int versionMinor = 0;

// The cached date together with the file it belongs to. read also turns true after a failed
// attempt, so an unreadable file is not tried again until the state is replaced.
struct VersionDate {
    QString file;   // empty: the running program
    QDateTime time; // invalid when the file's time cannot be read
    bool read = false;
};

VersionDate& VersionDateState() {
    static VersionDate state;
    return state;
}

// Fills the cache on the first call and returns a reference into it, so its value changes once
// SetVersionDateFile has replaced the state.
const QDateTime& ProgramFileWritten() {
    VersionDate& state = VersionDateState();
    if (!state.read) {
        const QString file =
            state.file.isEmpty() ? QCoreApplication::applicationFilePath() : state.file;
        const QFileInfo info(file);
        const QDateTime written = info.lastModified();
        // Converted to local time here so that the date taken from it is the local calendar day.
        if (info.exists() && written.isValid()) state.time = written.toLocalTime();
        state.read = true;
    }
    return state.time;
}

std::optional<QDate> ProgramFileDate() {
    const QDateTime& written = ProgramFileWritten();
    if (!written.isValid()) return std::nullopt;
    return written.date();
}

// One decimal 32-bit number.
bool ParseNumber(const QString& text, int& number) {
    bool ok = false;
    // Parsed in 64 bits and then checked against the int range: "2147483648" parses but is
    // refused. number is left alone on failure.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    number = static_cast<int>(value);
    return true;
}

// The row order is shared with the colours in ThemePalette, and row 3 also has its own highlight
// there. A new row needs a face colour and wider index checks in ThemeFor and ApplyTheme.
const ThemeRow kThemes[] = {
    {"sThema2003", "Office11Adaptive", true, 1},
    {"sThema2003Silver", "Office11XP", true, 1},
    {"sThemaXP", "OfficeXP", true, 1},
    {"sThema2000", "Default", false, 2},
};

// The colours of a theme: the bars' face of each row.
QPalette ThemePalette(int row) {
    // Indexed without a check, so row must already be within 0 to 3.
    static const QColor faces[] = {QColor(0xC4, 0xDA, 0xFA), QColor(0xDD, 0xDF, 0xE8),
                                   QColor(0xEF, 0xED, 0xDE), QColor(0xD4, 0xD0, 0xC8)};
    // Given one colour, QPalette derives the remaining roles from it; the two set below are then
    // overridden.
    QPalette palette(faces[row]);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight,
                     row == 3 ? QColor(0x0A, 0x24, 0x6A) : QColor(0x31, 0x6A, 0xC5));
    return palette;
}

// Styles live as long as the process: widgets do not own the style they are given.
QStyle* ThemeStyle(bool xpStyles) {
    static QStyle* modern = QStyleFactory::create(QStringLiteral("Fusion"));
    static QStyle* classic = [] {
        // The factory returns null for a style that is not available, and Fusion then takes its
        // place.
        QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
        return style ? style : QStyleFactory::create(QStringLiteral("Fusion"));
    }();
    return xpStyles ? modern : classic;
}

// A static inside the function is built on first use, so it does not depend on the order in which
// globals are initialised.
std::function<QRect()>& DesktopAreaSource() {
    static std::function<QRect()> source;
    return source;
}

} // namespace

void SetVersionNumbers(int major, int minor) {
    versionMajor = major;
    versionMinor = minor;
}

int VersionMajor() {
    return versionMajor;
}

int VersionMinor() {
    return versionMinor;
}

void SetVersionDateFile(const QString& path) {
    // Replacing the whole state also resets read, which makes the next query look at the new file.
    VersionDateState() = VersionDate{path, QDateTime(), false};
}

QDateTime ProgramFileTime() {
    return ProgramFileWritten();
}

// The build date is appended without a separator, so it must bring its own. Without one, version
// 3.1 and a file written on 5 March 2024 give "3.1.24.0305": the year less 2000, then month and
// day padded to two digits.
QString GetVersionText() {
    const QString buildDate = ReadBuildDate();
    if (!buildDate.isEmpty())
        return QStringLiteral("%1.%2").arg(versionMajor).arg(versionMinor) + buildDate;
    const std::optional<QDate> date = ProgramFileDate();
    if (!date) return {};
    return QString::asprintf("%d.%d.%.2u.%.2u%.2u", versionMajor, versionMinor,
                             static_cast<unsigned>(date->year() - 2000),
                             static_cast<unsigned>(date->month()),
                             static_cast<unsigned>(date->day()));
}

// "5" gives 5 and 0, "5.2" gives 5 and 2. Only the first dot splits, so "5.2.1" fails on "2.1",
// and "5." fails on its empty second part. The outputs are written only on success.
bool ParseVersion(const QString& text, int& major, int& minor) {
    if (text.isEmpty()) return false;
    const qsizetype dot = text.indexOf(u'.');
    int first = 0;
    int second = 0;
    if (dot < 0) {
        if (!ParseNumber(text, first)) return false;
    } else if (!ParseNumber(text.left(dot), first) || !ParseNumber(text.mid(dot + 1), second)) {
        return false;
    }
    major = first;
    minor = second;
    return true;
}

QString GetMsgTitle() {
    return GetLangString(QStringLiteral("sMsgTitlePennet"));
}

QString CannotFindDllText(const QString& library) {
    return GetLangString(QStringLiteral("sCannotFindDll")) + QStringLiteral(" \"") + library +
           QStringLiteral("\".");
}

void ShowCannotFindDll(HWND owner, const QString& caption, const QString& library) {
    const std::u16string text = CannotFindDllText(library).toStdU16String();
    const std::u16string title = caption.toStdU16String();
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

// A line break takes precedence over n, even when the first line is longer than n. For "ab\r\ncd"
// the breaks are at 2 and 3 and the smaller one gives "ab". Without a break, a negative n other
// than -1 gives an empty text.
QString FirstLine(const QString& text, int n) {
    const qsizetype cr = text.indexOf(u'\r');
    const qsizetype lf = text.indexOf(u'\n');
    if (cr >= 0 || lf >= 0) return text.left(cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf));
    return n == -1 ? text : text.left(std::max(n, 0));
}

int StrToIntDef(const QString& text, int defaultValue) {
    int value = 0;
    return ParseNumber(text, value) ? value : defaultValue;
}

void OpenWithShell(HWND, const QString& pathOrUrl) {
    const std::u16string file = pathOrUrl.toStdU16String();
    // A null verb asks the shell for the default action of the file's type.
    ShellExecuteW(nullptr, nullptr, file.c_str(), u"", u"", SW_SHOWNORMAL);
}

void OpenSupportPage(HWND owner) {
    OpenWithShell(owner, GetLangString(QStringLiteral("sWWWVrnSupport")));
}

QString ResolveShortcut(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    // The canonical path is empty when the target does not exist, and the link's own path is then
    // returned.
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

bool IsLocalFileURL(const QString& text) {
    if (text.isEmpty()) return false;
    const QString scheme = QUrl(text).scheme().toLower();
    // "C:\..." parses with the drive letter as its scheme.
    return scheme.isEmpty() || scheme.size() == 1 || scheme == QStringLiteral("file");
}

bool SaveUtf8File(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    // Without a commit the target is not replaced, so a short write only discards the temporary
    // file.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

const ThemeRow& ThemeFor(int index) {
    return kThemes[index >= 0 && index <= 3 ? index : 0];
}

void ApplyTheme(QWidget* window, int index) {
    // The row number is worked out again because the palette needs it as well as the table entry.
    const int row = index >= 0 && index <= 3 ? index : 0;
    const ThemeRow& theme = kThemes[row];
    window->setStyle(ThemeStyle(theme.xpStyles));
    window->setPalette(ThemePalette(row));
    window->setProperty("themeName", QString::fromLatin1(theme.themeName));
}

void SetDesktopAreaSource(std::function<QRect()> source) {
    // Setting an empty function brings back the primary screen's area.
    DesktopAreaSource() = std::move(source);
}

QRect DesktopArea() {
    if (DesktopAreaSource()) return DesktopAreaSource()();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A fixed area keeps callers working when no screen is present.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Sizes are settled before positions, because the edge tests use the final width and height. On a
// 1920 wide desktop starting at 0, left 1800 and width 300 become width 600 and left 1920 - 20 -
// 600 = 1300. A width from 400 to 599 is kept as it is.
void ClampWindowRect(int& left, int& top, int& width, int& height) {
    const QRect area = DesktopArea();
    if (width < 400) width = 600;
    // Comes after the minimum, so the desktop's limit wins: on an area 500 wide, 600 becomes 480.
    if (width > area.width()) width = area.width() - 20;
    if (height < 400) height = 400;
    if (height > area.height()) height = area.height() - 20;
    // In 64 bits: a stored position near the integer limits must not overflow.
    if (qint64(left) + width > qint64(area.x()) + area.width())
        left = area.x() + area.width() - 20 - width;
    if (qint64(top) + height > qint64(area.y()) + area.height())
        top = area.y() + area.height() - 20 - height;
}

// With panels of 100, 50 and 80 in a bar of 400, panel 1 gets x 100 and width 50, while the last,
// panel 2, gets x 150 and width 250 instead of its own 80. An index outside the list gives width
// 0.
void GetStatusPanelSpan(const QList<int>& panelWidths, int barWidth, int n, int& x, int& width) {
    x = 0;
    for (int i = 0; i < n && i < panelWidths.size(); ++i)
        x += panelWidths[i];
    if (n < 0 || n >= panelWidths.size()) {
        width = 0;
        return;
    }
    if (n + 1 < panelWidths.size()) {
        width = panelWidths[n];
        return;
    }
    width = barWidth - x;
}

QString GetDocStateCaption(int signatureState, int numberOfSignatures, int documentKind) {
    static const char* const states[] = {"sNotSigned", "sSignedButModified",
                                         "sSignedSignVerificationFailed", "sSignedNotModified"};
    // An unknown state reads as 0 first, so it too becomes 3 when there are signatures: state 9
    // with two signatures shows "sSignedNotModified".
    int state = signatureState >= 0 && signatureState <= 3 ? signatureState : 0;
    if (state == 0 && numberOfSignatures > 0) state = 3;
    const char* kind = documentKind <= 0   ? "sXMLDocument"
                       : documentKind == 1 ? "sFODocument"
                                           : "sForm";
    // The translated state text carries a "%s" where the translated kind is put in.
    return GetLangString(QString::fromLatin1(states[state]))
        .replace(QStringLiteral("%s"), GetLangString(QString::fromLatin1(kind)));
}
