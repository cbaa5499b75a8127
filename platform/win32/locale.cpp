// Locales by Windows number, date and time pictures, letter case and character types,
// over QLocale and QChar.
#include "platform/win32/nls.h"
#include "platform/win32/kernel_text.h"

#include <QChar>
#include <QDate>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Windows language numbers of the locales the layer knows, with their 8-bit code pages.
struct LocaleEntry {
    // The low 10 bits name the language, the bits above them the country variant.
    LANGID lang;
    const char* name;
    UINT codePage;
};
// Order matters: both lookups fall back to the first entry of a language, so its main country has
// to stand before the others, as de_DE stands before de_AT and de_CH.
constexpr LocaleEntry kLocales[] = {
    {0x0405, "cs_CZ", 1250}, {0x0407, "de_DE", 1252}, {0x0409, "en_US", 1252},
    {0x0809, "en_GB", 1252}, {0x0C07, "de_AT", 1252}, {0x0807, "de_CH", 1252},
    {0x041B, "sk_SK", 1250}, {0x0415, "pl_PL", 1250}, {0x040E, "hu_HU", 1250},
    {0x041A, "hr_HR", 1250}, {0x0424, "sl_SI", 1250}, {0x0418, "ro_RO", 1250},
    {0x041F, "tr_TR", 1254}, {0x042C, "az_AZ", 1254}, {0x040C, "fr_FR", 1252},
    {0x0410, "it_IT", 1252}, {0x0C0A, "es_ES", 1252}, {0x0413, "nl_NL", 1252},
    {0x0816, "pt_PT", 1252}, {0x0416, "pt_BR", 1252}, {0x041D, "sv_SE", 1252},
    {0x0406, "da_DK", 1252}, {0x0414, "nb_NO", 1252}, {0x040B, "fi_FI", 1252},
    {0x0419, "ru_RU", 1251}, {0x0422, "uk_UA", 1251}, {0x0402, "bg_BG", 1251},
    {0x0408, "el_GR", 1253}, {0x0425, "et_EE", 1257}, {0x0426, "lv_LV", 1257},
    {0x0427, "lt_LT", 1257},
};

// Tries the exact number first. 0x1007, a German variant not in the table, shares primary language
// 0x07 with 0x0407 and so gets de_DE. Null means that the language itself is unknown.
const LocaleEntry* EntryOf(LANGID lang) {
    for (const LocaleEntry& e : kLocales)
        if (e.lang == lang) return &e;
    // A language without its own country variant: the primary language's first entry.
    for (const LocaleEntry& e : kLocales)
        if (PRIMARYLANGID(e.lang) == PRIMARYLANGID(lang)) return &e;
    return nullptr;
}

QLocale UserLocale() {
    // Read anew on each call; an unset or empty variable leaves the application's default QLocale
    // in charge.
    if (const char* setting = std::getenv("PENNET_USER_LOCALE"); setting && *setting)
        return QLocale(QString::fromUtf8(setting));
    return QLocale();
}

// A neutral primary language counts as the default whatever its sublanguage.
bool IsDefault(LCID lcid) {
    LANGID lang = LANGIDFROMLCID(lcid);
    return lang == LOCALE_USER_DEFAULT || lang == LOCALE_SYSTEM_DEFAULT ||
           PRIMARYLANGID(lang) == LANG_NEUTRAL;
}

// The locale of an LCID; false for one the layer does not know.
bool LocaleOf(LCID lcid, QLocale* locale) {
    // Defaults are resolved before the table is searched, so they follow the user's setting and
    // not a fixed entry.
    if (IsDefault(lcid)) {
        *locale = UserLocale();
        return true;
    }
    if (LANGIDFROMLCID(lcid) == LOCALE_INVARIANT) {
        *locale = QLocale::c();
        return true;
    }
    const LocaleEntry* entry = EntryOf(LANGIDFROMLCID(lcid));
    // The output is left untouched here, so callers must check the result before using it.
    if (!entry) return false;
    *locale = QLocale(QString::fromLatin1(entry->name));
    return true;
}

// The way back from a QLocale: exact name, then language alone, then English. "de_LU" is not
// listed and becomes 0x0407 through "de"; "ja_JP" matches nothing and becomes 0x0409. The result
// is therefore a number that the table knows.
LANGID LangIdOf(const QLocale& locale) {
    QString name = locale.name(); // "cs_CZ"
    for (const LocaleEntry& e : kLocales)
        if (name == QLatin1String(e.name)) return e.lang;
    QString language = name.section(u'_', 0, 0);
    for (const LocaleEntry& e : kLocales)
        if (QString::fromLatin1(e.name).section(u'_', 0, 0) == language) return e.lang;
    return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
}

bool TurkicCase(const QLocale& locale) {
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

// Turkish and Azeri pair i with dotted capital U+0130 and dotless U+0131 with I. These four cases
// must come before the general mapping, which would pair i with I. The result is one code point,
// so texts keep their length.
char32_t MapCase(char32_t c, bool upper, bool turkic) {
    if (turkic) {
        if (upper && c == u'i') return 0x0130;
        if (upper && c == 0x0131) return u'I';
        if (!upper && c == u'I') return 0x0131;
        if (!upper && c == 0x0130) return u'i';
    }
    return upper ? QChar::toUpper(c) : QChar::toLower(c);
}

// Maps count UTF-16 units in place, one for one (pairs stay pairs; a simple case mapping
// never leaves its plane).
void MapBuffer(char16_t* text, size_t count, bool upper, bool turkic) {
    for (size_t i = 0; i < count; ++i) {
        char16_t c = text[i];
        // Both halves are needed to find the character's case. A half without its partner falls
        // through to the single-unit path below.
        if (QChar::isHighSurrogate(c) && i + 1 < count && QChar::isLowSurrogate(text[i + 1])) {
            char32_t mapped = MapCase(QChar::surrogateToUcs4(c, text[i + 1]), upper, turkic);
            // The two units are overwritten only if the result still needs two.
            if (QChar::requiresSurrogates(mapped)) {
                text[i] = QChar::highSurrogate(mapped);
                text[i + 1] = QChar::lowSurrogate(mapped);
            }
            // Steps over the low half, which the loop would otherwise map on its own.
            ++i;
            continue;
        }
        char32_t mapped = MapCase(c, upper, turkic);
        if (!QChar::requiresSurrogates(mapped)) text[i] = static_cast<char16_t>(mapped);
    }
}

// The 0 serves as a failure for the functions that return a length and as FALSE for those that
// return BOOL.
int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Copies a result with its terminator under the GetDateFormatW rules.
int Answer(const QString& text, LPWSTR buffer, int size) {
    // Size and result both count the terminator, unlike CopyOut. A text of 8 units needs 9: size 0
    // just returns 9, size 8 fails and size 9 writes it.
    int needed = static_cast<int>(text.size()) + 1;
    if (size == 0) return needed;
    if (!buffer || size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, text.utf16(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return needed;
}

// A picture split into runs of one letter and literal texts.
struct Token {
    QChar letter; // null for a literal
    int count;
    QString literal;
};

// The caller names the letters that have a meaning; other characters become literals. With the
// date letters, "d. MMMM yyyy" gives d of 1, ". ", M of 4, " " and y of 4.
QList<Token> Tokenize(const QString& picture, const QString& letters) {
    QList<Token> tokens;
    // Neighbouring literals are merged, which DatePicture relies on: it quotes each one, and two
    // in a row would come out as 'a''b', which reads back as a'b.
    auto literal = [&](const QString& text) {
        if (!tokens.isEmpty() && tokens.back().letter.isNull())
            tokens.back().literal += text;
        else
            tokens.append(Token{QChar(), 0, text});
    };
    for (qsizetype i = 0; i < picture.size();) {
        QChar c = picture[i];
        // Has to be tested before the single quote, or the pair would be taken for an empty quoted
        // text and vanish.
        if (c == u'\'' && i + 1 < picture.size() && picture[i + 1] == u'\'') {
            literal(QStringLiteral("'")); // '' is a quote, inside or outside quotes
            i += 2;
            continue;
        }
        if (c == u'\'') {
            QString text;
            ++i;
            // A quote that is never closed takes the rest of the picture as literal text.
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += picture[i++];
            }
            literal(text);
            continue;
        }
        if (letters.contains(c)) {
            int n = 0;
            // The length of the run selects the form, so the whole run is one token: "ddd" is a
            // single day name, not three numbers.
            while (i < picture.size() && picture[i] == c)
                ++n, ++i;
            tokens.append(Token{c, n, {}});
            continue;
        }
        literal(QString(c));
        ++i;
    }
    return tokens;
}

QString Padded(int value, int width) {
    // Pads but never cuts: 5 at width 2 gives "05", while 2024 at width 2 stays "2024".
    return QString::number(value).rightJustified(width, u'0');
}

QString FormatDate(const QLocale& locale, const QDate& date, const QString& picture) {
    QList<Token> tokens = Tokenize(picture, QStringLiteral("dMyg"));
    // Many languages inflect the month beside a day number: Czech has "května" after a day but
    // "květen" alone. The whole picture is scanned first, as the day may come after the month. Day
    // names (ddd and longer) do not count as a number.
    bool hasDayNumber = false;
    for (const Token& t : tokens)
        if (t.letter == u'd' && t.count <= 2) hasDayNumber = true;
    QString out;
    for (const Token& t : tokens) {
        if (t.letter.isNull()) {
            out += t.literal;
        } else if (t.letter == u'd') {
            out += t.count == 1   ? QString::number(date.day())
                   : t.count == 2 ? Padded(date.day(), 2)
                   : t.count == 3 ? locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)
                                  : locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        } else if (t.letter == u'M') {
            // Used by runs of three or more; shorter runs print the number and ignore it.
            QLocale::FormatType type = t.count == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
            out += t.count == 1   ? QString::number(date.month())
                   : t.count == 2 ? Padded(date.month(), 2)
                   : hasDayNumber ? locale.monthName(date.month(), type)
                                  : locale.standaloneMonthName(date.month(), type);
        } else if (t.letter == u'y') {
            // For 2005, y gives "5", yy gives "05" and three or more give "2005".
            out += t.count == 1   ? QString::number(date.year() % 100)
                   : t.count == 2 ? Padded(date.year() % 100, 2)
                                  : Padded(date.year(), 4);
        } else {
            // The remaining letter is g; the era has one text, whatever the locale or the length
            // of the run.
            out += QStringLiteral("A.D.");
        }
    }
    return out;
}

// Literals are held back until the next part is known to be printed. With "h:mm:ss tt",
// TIME_NOSECONDS and 14:05:09, "2" and ":05" are written, the second ":" goes with the seconds,
// and " PM" follows, giving "2:05 PM".
QString FormatTime(const QLocale& locale, int hour, int minute, int second, const QString& picture,
                   DWORD flags) {
    QList<Token> tokens = Tokenize(picture, QStringLiteral("hHmst"));
    // Dropped parts take the literal text before them (their separator) along.
    auto dropped = [&](const Token& t) {
        // Dropping the minutes drops the seconds as well.
        if (t.letter == u's') return (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0;
        if (t.letter == u'm') return (flags & TIME_NOMINUTESORSECONDS) != 0;
        if (t.letter == u't') return (flags & TIME_NOTIMEMARKER) != 0;
        return false;
    };
    QString out;
    QString pending; // literal text waiting for the next part
    for (const Token& t : tokens) {
        if (t.letter.isNull()) {
            pending += t.literal;
            continue;
        }
        if (dropped(t)) {
            // Forgets the separator that led up to the dropped part; without this "h:mm:ss" would
            // end in a stray colon.
            pending.clear();
            continue;
        }
        out += pending;
        pending.clear();
        QChar letter = t.letter;
        // The 24-hour flag overrides the picture's own letter, and the last branch below then
        // prints no marker text.
        if (letter == u'h' && (flags & TIME_FORCE24HOURFORMAT)) letter = u'H';
        int width = t.count >= 2 ? 2 : 1;
        if (letter == u'h') {
            // Midnight and noon both show as 12, and 13 shows as 1.
            int h12 = hour % 12 == 0 ? 12 : hour % 12;
            out += Padded(h12, width);
        } else if (letter == u'H') {
            out += Padded(hour, width);
        } else if (letter == u'm') {
            out += Padded(minute, width);
        } else if (letter == u's') {
            out += Padded(second, width);
        } else if (!(flags & TIME_FORCE24HOURFORMAT)) {
            QString marker = hour < 12 ? locale.amText() : locale.pmText();
            // A single t gives the first character of the marker, longer runs the full text.
            out += t.count == 1 ? marker.left(1) : marker;
        }
    }
    // Text after the last printed part has no later part to release it, so it is added here.
    out += pending;
    return out;
}

// The locale's own pictures in Windows form. Qt writes them nearly alike; two-digit years
// widen to four, as Windows writes its default dates, and the time loses the zone.
QString DatePicture(const QLocale& locale, bool longDate) {
    QString picture = locale.dateFormat(longDate ? QLocale::LongFormat : QLocale::ShortFormat);
    // The era letter is left out of this set, so a g in the locale's picture counts as text.
    QList<Token> tokens = Tokenize(picture, QStringLiteral("dMy"));
    QString out;
    for (const Token& t : tokens) {
        if (t.letter.isNull()) {
            QString quoted = t.literal;
            // The picture is parsed again by FormatDate, so literals go out quoted, with inner
            // quotes doubled. Otherwise a word such as the Spanish "de" would have its d read as a
            // day.
            quoted.replace(u'\'', QStringLiteral("''"));
            out += u'\'' + quoted + u'\'';
        } else {
            // "dd.MM.yy" comes out as dd'.'MM'.'yyyy.
            int count = t.letter == u'y' ? 4 : t.count;
            out += QString(count, t.letter);
        }
    }
    return out;
}

// Rewrites Qt's long time format letter by letter. "h:mm:ss AP t" becomes "h:mm:ss tt": AP turns
// into tt, the zone letter goes, and the space before it is trimmed.
QString TimePicture(const QLocale& locale) {
    QString qt = locale.timeFormat(QLocale::LongFormat);
    // In Qt, h means 12 hours only when the format also has an AM/PM marker; in a Windows picture
    // the letter alone decides. The whole format must therefore be searched before the first h is
    // translated.
    bool twelveHour = qt.contains(u'A') || qt.contains(u'a');
    QString out;
    for (qsizetype i = 0; i < qt.size();) {
        QChar c = qt[i];
        qsizetype n = 1;
        while (i + n < qt.size() && qt[i + n] == c)
            ++n;
        if (c == u'\'') {
            // Quoted text is copied with its quotes, so letters inside it are not translated.
            // Without a closing quote it runs to the end.
            qsizetype end = qt.indexOf(u'\'', i + 1);
            end = end < 0 ? qt.size() : end + 1;
            out += qt.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'h')
            out += QString(n, twelveHour ? u'h' : u'H');
        else if (c == u'H' || c == u'm' || c == u's')
            out += QString(n, c);
        else if (c == u'A' || c == u'a') {
            out += QStringLiteral("tt");
            // The P belongs to the marker; left in place it would be quoted as literal text.
            if (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p')) ++n;
        } else if (c == u't' || c == u'z') {
            // the zone and milliseconds have no Windows letter
        } else {
            // Spaces and punctuation mean nothing to the parser and stay bare; anything else is
            // quoted so that it cannot be taken for a picture letter.
            out += c == u' ' || c.isPunct() ? QString(n, c) : u'\'' + QString(n, c) + u'\'';
        }
        i += n;
    }
    return out.trimmed();
}

bool ValidDate(const SYSTEMTIME& t) {
    // Knows the length of each month and leap years; the day of the week is ignored, since
    // FormatDate derives it from the date.
    return QDate::isValid(t.wYear, t.wMonth, t.wDay);
}

} // namespace

LCID GetUserDefaultLCID() {
    return LangIdOf(UserLocale());
}

LANGID GetUserDefaultLangID() {
    return LangIdOf(UserLocale());
}

int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer,
                   int size) {
    // A size of 0 asks for the length, and only then may the buffer be null.
    if (size < 0 || (size > 0 && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD kind = flags & (DATE_SHORTDATE | DATE_LONGDATE);
    // Short and long exclude each other, and neither can be combined with a picture of the
    // caller's own.
    if (kind == (DATE_SHORTDATE | DATE_LONGDATE) || (picture && kind))
        return Fail(ERROR_INVALID_FLAGS);
    if (flags & ~(DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP))
        return Fail(ERROR_INVALID_FLAGS);
    QLocale locale;
    if (!LocaleOf(lcid, &locale)) return Fail(ERROR_INVALID_PARAMETER);
    SYSTEMTIME now;
    // Null stands for the current local time, held in a local variable that lives until the text
    // is built.
    if (!date) {
        GetLocalTime(&now);
        date = &now;
    }
    if (!ValidDate(*date)) return Fail(ERROR_INVALID_PARAMETER);
    // With neither kind given, the short form is used.
    QString pictureText =
        picture ? QString::fromUtf16(picture) : DatePicture(locale, kind == DATE_LONGDATE);
    return Answer(FormatDate(locale, QDate(date->wYear, date->wMonth, date->wDay), pictureText),
                  buffer, size);
}

int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                   int size) {
    if (size < 0 || (size > 0 && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
    // The two LOCALE_ flags are accepted but change nothing in the result.
    if (flags & ~(TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                  TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP))
        return Fail(ERROR_INVALID_FLAGS);
    QLocale locale;
    if (!LocaleOf(lcid, &locale)) return Fail(ERROR_INVALID_PARAMETER);
    SYSTEMTIME now;
    if (!time) {
        GetLocalTime(&now);
        time = &now;
    }
    // Just the time fields are checked; the date in the structure may hold anything.
    if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59)
        return Fail(ERROR_INVALID_PARAMETER);
    QString pictureText = picture ? QString::fromUtf16(picture) : TimePicture(locale);
    return Answer(FormatTime(locale, time->wHour, time->wMinute, time->wSecond, pictureText, flags),
                  buffer, size);
}

int GetLocaleInfoW(LCID lcid, DWORD item, LPWSTR buffer, int size) {
    if (size < 0 || (size > 0 && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
    // These modifiers are removed first, so that the item can be compared by plain equality.
    item &= ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP);
    if (item != LOCALE_SDECIMAL && item != LOCALE_STHOUSAND) return Fail(ERROR_INVALID_FLAGS);
    QLocale locale;
    if (!LocaleOf(lcid, &locale)) return Fail(ERROR_INVALID_PARAMETER);
    return Answer(item == LOCALE_SDECIMAL ? locale.decimalPoint() : locale.groupSeparator(), buffer,
                  size);
}

int LCMapStringW(LCID lcid, DWORD flags, LPCWSTR source, int sourceCount, LPWSTR target,
                 int targetCount) {
    // The linguistic flag is accepted and removed; the Turkish rules depend on the locale alone.
    // What is left must be exactly one direction, so both at once, or neither, fails.
    DWORD mapping = flags & ~LCMAP_LINGUISTIC_CASING;
    if (mapping != LCMAP_LOWERCASE && mapping != LCMAP_UPPERCASE) return Fail(ERROR_INVALID_FLAGS);
    if (!source || sourceCount == 0 || sourceCount < -1 || targetCount < 0 ||
        (targetCount > 0 && !target))
        return Fail(ERROR_INVALID_PARAMETER);
    QLocale locale;
    if (!LocaleOf(lcid, &locale)) return Fail(ERROR_INVALID_PARAMETER);
    // With -1 the terminator is counted and copied too: "abc" gives 4. With an explicit count just
    // those units are mapped and no terminator is added.
    size_t count = sourceCount == -1 ? platform_text::WideLength(source) + 1
                                     : static_cast<size_t>(sourceCount);
    // A length query; mapping is one for one, so the source count is the answer.
    if (targetCount == 0) return static_cast<int>(count);
    if (static_cast<size_t>(targetCount) < count) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Mapped in a copy, so source and target may be the same buffer or overlap.
    std::u16string mapped(source, count);
    MapBuffer(mapped.data(), count, mapping == LCMAP_UPPERCASE, TurkicCase(locale));
    std::memcpy(target, mapped.data(), count * sizeof(char16_t));
    return static_cast<int>(count);
}

namespace {

// The character functions map I and i as in English whatever the user's language (only
// LCMapStringW with a Turkish or Azeri locale uses the dotted and dotless forms), so that
// texts such as roman numerals keep their letters.
LPWSTR CaseOf(LPWSTR text, bool upper) {
    const bool turkic = false;
    uintptr_t value = reinterpret_cast<uintptr_t>(text);
    // A value that fits in 16 bits is a character passed in place of a pointer, and it goes back
    // the same way: 0x61 in upper case returns 0x41. A null pointer also lands here and comes back
    // as null, so it is never read through.
    if (value >> 16 == 0) {
        char16_t c = static_cast<char16_t>(value);
        MapBuffer(&c, 1, upper, turkic);
        return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(c));
    }
    MapBuffer(text, platform_text::WideLength(text), upper, turkic);
    return text;
}

// Works on exactly length units and does not stop at a zero among them. The buffer is changed in
// place.
DWORD CaseOfBuffer(LPWSTR text, DWORD length, bool upper) {
    if (!text) return 0;
    MapBuffer(text, length, upper, false);
    return length;
}

WORD TypeOf(char32_t c) {
    QChar::Category category = QChar::category(c);
    // Unassigned code points get no bits at all, not even C1_DEFINED.
    if (category == QChar::Other_NotAssigned) return 0;
    // The bits add up: "A" ends with defined, upper, alpha and hexadecimal digit.
    WORD type = C1_DEFINED;
    if (QChar::isUpper(c)) type |= C1_UPPER;
    if (QChar::isLower(c)) type |= C1_LOWER;
    if (category == QChar::Number_DecimalDigit) type |= C1_DIGIT;
    if (QChar::isSpace(c)) type |= C1_SPACE;
    if (QChar::isPunct(c) || QChar::isSymbol(c)) type |= C1_PUNCT;
    if (category == QChar::Other_Control) type |= C1_CNTRL;
    // The tab is a control character by category, so it has to be named here to count as blank.
    if (c == u'\t' || category == QChar::Separator_Space) type |= C1_BLANK;
    // Hexadecimal digits are the ASCII ones alone, unlike C1_DIGIT, which takes decimal digits of
    // any script.
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
        type |= C1_XDIGIT;
    if (QChar::isLetter(c)) type |= C1_ALPHA;
    return type;
}

} // namespace

LPWSTR CharUpperW(LPWSTR text) {
    return CaseOf(text, true);
}
LPWSTR CharLowerW(LPWSTR text) {
    return CaseOf(text, false);
}
DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
    return CaseOfBuffer(text, length, true);
}
DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
    return CaseOfBuffer(text, length, false);
}
BOOL IsCharAlphaW(WCHAR c) {
    return QChar::isLetter(c);
}
BOOL IsCharAlphaNumericW(WCHAR c) {
    return QChar::isLetterOrNumber(c);
}
BOOL IsCharUpperW(WCHAR c) {
    return QChar::isUpper(c);
}
BOOL IsCharLowerW(WCHAR c) {
    return QChar::isLower(c);
}
BOOL IsCharAlphaA(CHAR c) {
    // CHAR may be signed; the cast keeps bytes from 0x80 up from turning negative and passing the
    // ASCII test. Those bytes are never letters here, as no code page is known.
    unsigned char b = static_cast<unsigned char>(c);
    return b < 0x80 && QChar::isLetter(b);
}

BOOL GetStringTypeW(DWORD infoType, LPCWSTR text, int count, LPWORD types) {
    if (infoType != CT_CTYPE1) return Fail(ERROR_INVALID_FLAGS);
    if (!text || !types || count == 0 || count < -1) return Fail(ERROR_INVALID_PARAMETER);
    // With -1 the terminator is left out, unlike in LCMapStringW. The caller's array needs one
    // entry for each unit counted.
    size_t n = count == -1 ? platform_text::WideLength(text) : static_cast<size_t>(count);
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
            // Both halves get the type of the whole character, so the entries stay in step with
            // the units of the text.
            types[i] = types[i + 1] = TypeOf(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
            continue;
        }
        types[i] = TypeOf(c);
    }
    return TRUE;
}

BOOL GetStringTypeExA(LCID lcid, DWORD infoType, LPCSTR text, int count, LPWORD types) {
    if (infoType != CT_CTYPE1) return Fail(ERROR_INVALID_FLAGS);
    if (!text || !types || count == 0 || count < -1) return Fail(ERROR_INVALID_PARAMETER);
    UINT codePage = 0;
    // The bytes mean different characters in different code pages, so the locale is needed to
    // choose one; a default locale goes through the user's language to reach its table entry.
    if (IsDefault(lcid)) {
        const LocaleEntry* entry = EntryOf(GetUserDefaultLangID());
        codePage = entry ? entry->codePage : 1252;
    } else if (const LocaleEntry* entry = EntryOf(LANGIDFROMLCID(lcid))) {
        codePage = entry->codePage;
    } else {
        // Without a table entry there is no code page to decode with, so nothing is written.
        return Fail(ERROR_INVALID_PARAMETER);
    }
    size_t n = count == -1 ? std::strlen(text) : static_cast<size_t>(count);
    for (size_t i = 0; i < n; ++i) {
        WCHAR c = 0;
        // Single-byte code pages: every byte is one character.
        if (MultiByteToWideChar(codePage, 0, text + i, 1, &c, 1) != 1) c = 0xFFFF;
        // 0xFFFF marks a byte that could not be converted; it gets type 0 and the loop goes on
        // with the next.
        types[i] = c == 0xFFFF ? 0 : TypeOf(c);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Keyboard language
// ---------------------------------------------------------------------------------------

namespace {

std::mutex& SourceLock() {
    // Created on first use, so it is ready even for a call made while other static objects are
    // still being set up.
    static std::mutex lock;
    return lock;
}
PlatformKeyboardLanguageSource& Source() {
    static PlatformKeyboardLanguageSource source;
    return source;
}

} // namespace

PlatformKeyboardLanguageSource
SetPlatformKeyboardLanguageSource(PlatformKeyboardLanguageSource source) {
    std::lock_guard guard(SourceLock());
    // The old source is moved out and returned, so that a caller can put it back later. An empty
    // source restores the built-in choice in GetKeyboardLayout.
    PlatformKeyboardLanguageSource previous = std::move(Source());
    Source() = std::move(source);
    return previous;
}

// Asks the installed source first, then the input method of a running GUI application, then the
// user's locale. The thread argument is ignored.
HKL GetKeyboardLayout(DWORD) {
    PlatformKeyboardLanguageSource source;
    {
        std::lock_guard guard(SourceLock());
        // Copied under the lock and called after its release, so a source may itself call
        // SetPlatformKeyboardLanguageSource without blocking on this mutex.
        source = Source();
    }
    LANGID lang;
    if (source)
        lang = source();
    else if (QInputMethod* method = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                        ? QGuiApplication::inputMethod()
                                        : nullptr)
        lang = LangIdOf(method->locale());
    else
        lang = GetUserDefaultLangID();
    // The language fills both halves: 0x0405 gives 0x04050405. The mask keeps the upper half of a
    // 64-bit handle zero even if the 32-bit value is widened with its sign.
    return reinterpret_cast<HKL>(static_cast<uintptr_t>(MAKELONG(lang, lang)) & 0xFFFFFFFFu);
}
