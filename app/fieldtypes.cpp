// The value types of form fields: type names, whole-value and keystroke checks, error
// marks and the formatted-text reader.
#include "fieldtypes.h"

#include "uistrings.h"

#include <QLocale>

#include <tuple>

// Base names only: "string" and "number" may carry a length after them in a field's type. The date
// types that ValidateFieldValue also knows are not listed.
const QStringList FieldTypeNames = {QStringLiteral("string"), QStringLiteral("number"),
                                    QStringLiteral("boolean"), QStringLiteral("natal"),
                                    QStringLiteral("email")};

namespace {

// Only the plain space counts as a blank in these checks; a tab is an ordinary character.
constexpr QChar kBlank = u' ';
// The leap year a day and month without a year are checked in (so 29 February passes).
constexpr int kLeapYear = 1984;

// Accepts the ASCII digits alone, not the digits of other scripts that QChar::isDigit would let
// through.
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A type word followed by an optional maximum length; a rest that is no decimal number
// (or one too large to be a length) means no limit.
bool ParseLimitedType(const QString& dataTypeName, const QString& word, int& limit) {
    // "string20" gives 20, "string" gives -1 and "stringAB" also matches with -1. The word is
    // compared as a prefix only, so any type name that begins with it is taken.
    limit = -1;
    if (!dataTypeName.startsWith(word)) return false;
    const QString rest = dataTypeName.mid(word.size());
    // The test for an empty rest is needed because IsAllDigits accepts an empty text.
    if (!rest.isEmpty() && IsAllDigits(rest)) {
        bool ok = false;
        const int n = rest.toInt(&ok);
        if (ok) limit = n;
    }
    return true;
}

// The set's format text with its one %d replaced by the number (the text is never used
// as a printf format, so a stray conversion in a translation cannot do harm).
QString FormatLimit(const QString& key, int limit) {
    QString text = GetLangString(key);
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(limit));
    return text;
}

// All three texts go into one arg call, so a "%1" typed by the user into the value is shown as it
// is and not replaced in turn.
QString InvalidValueMessage(const QString& value, const QString& requirementKey) {
    return QStringLiteral("%1 \"%2\". %3")
        .arg(GetLangString(QStringLiteral("sInvalidValue")), value, GetLangString(requirementKey));
}

// Point and comma count in every locale; the locale's own separator is added when it is a single
// character.
bool IsDecimalMark(QChar c) {
    if (c == u'.' || c == u',') return true;
    const QString separator = QLocale().decimalPoint();
    return separator.size() == 1 && c == separator.at(0);
}

} // namespace

bool ValidateFieldValue(const QString& value, const QString& dataTypeName, const QString& priority,
                        int& flags, QString& message) {
    // Both outputs are reset first. The type is then tried as string, as number and in the table
    // of rules, and a type none of them knows is valid. The flags become nonzero only for a
    // missing mandatory value.
    message.clear();
    flags = 0;
    bool valid = true;
    int limit = -1;
    if (ParseStringType(dataTypeName, limit)) {
        valid = limit < 0 || value.size() <= limit;
        if (!valid)
            message = QStringLiteral("%1 %2 %3")
                          .arg(GetLangString(QStringLiteral("sMaxStrinxSize")))
                          .arg(limit)
                          .arg(GetLangString(QStringLiteral("sMaxStrinxSizeEnd")));
    } else if (ParseNumberType(dataTypeName, limit)) {
        // The length covers every character, blanks and signs included: "1 234" needs a limit of
        // at least 5. A length message already set is kept, even when the text is no number
        // either.
        const bool fits = limit < 0 || value.size() <= limit;
        if (!fits) message = FormatLimit(QStringLiteral("sMaxNumberLen"), limit);
        valid = fits && IsNumberText(value);
        if (!valid && message.isEmpty())
            message = InvalidValueMessage(value, QStringLiteral("sNumberRequired"));
    } else {
        // A rule applies to one exact type name, with no length after it. The check is a plain
        // function pointer, so the lambdas in the table must not capture anything.
        struct Rule {
            const char16_t* typeName;
            bool (*check)(const QString&);
            const char16_t* requirementKey;
        };
        static const Rule rules[] = {
            {u"boolean", IsBooleanText, u"sBooleanRequired"},
            {u"natal", IsBirthNumber, u"sNatalRequired"},
            {u"email", IsEmailText, u"sEMailRequired"},
            {u"dateDDMMRRRR", IsDayMonthYearDate, u"sDateRequired"},
            {u"dateCCYY-MM-DD",
             [](const QString& text) { return IsDateByFormat(text, QStringLiteral("%d-%d-%d")); },
             u"sDateRequired"},
            {u"dateDDMM",
             [](const QString& text) {
                 return IsDayMonthDigits(text) || IsDottedDate(text, false);
             },
             u"sDateNoYearRequired"},
        };
        for (const Rule& rule : rules) {
            if (dataTypeName != QStringView(rule.typeName)) continue;
            valid = rule.check(value);
            if (!valid)
                message = InvalidValueMessage(value, QString::fromUtf16(rule.requirementKey));
            break;
        }
    }
    // An empty value passes the type checks above, so a missing mandatory value is found only
    // here, and a type error is reported ahead of it.
    if (valid && value.isEmpty() && IsMandatoryKeyword(priority)) {
        message = GetLangString(QStringLiteral("sMandatoryValue"));
        flags = kMandatoryValueMissing;
        valid = false;
    }
    return valid;
}

void ValidateFieldText(int key, int currentOffset, int lastOffset, const QString& textToInsert,
                       const QString& value, const QString& dataTypeName, QString& message) {
    // An empty message on return means there is nothing to object to in the edit.
    message.clear();
    // Only these two edits of the core carry a text to look at.
    if (key != 12 && key != 44) return;
    // Builds the text as it will be after the edit: in "abcdef", offsets 2 and 4 with "X" give
    // "abXef". Equal offsets insert without replacing.
    const QString text = (currentOffset > 0 ? value.left(currentOffset) : QString()) +
                         textToInsert + value.mid(qMax(0, lastOffset));
    // An edit that empties the field is let through; whether it may stay empty is for
    // ValidateFieldValue to decide.
    if (text.isEmpty()) return;
    int limit = -1;
    if (ParseStringType(dataTypeName, limit)) {
        if (limit >= 0 && text.size() > limit)
            message = FormatLimit(QStringLiteral("sMaxTextLen"), limit);
    } else if (ParseNumberType(dataTypeName, limit)) {
        if (limit >= 0 && text.size() > limit)
            message = FormatLimit(QStringLiteral("sMaxNumberLen"), limit);
        else if (!IsNumberText(text))
            message = GetLangString(QStringLiteral("sNumberRequired"));
    } else if (dataTypeName == u"natal") {
        // The text may still be half typed, so only the looser prefix check applies. Types without
        // a branch here are checked only as whole values.
        if (!IsBirthNumberPrefix(text)) message = GetLangString(QStringLiteral("sNatalRequired"));
    }
}

// The result tells whether the mark changed. Marks set here begin with "(", which is how they are
// told from others. A mark already present is not replaced, even by a new message, and only one
// beginning with "(" is cleared once the message is empty.
bool UpdateFieldErrorMark(const QString& message, QString& mark) {
    if (!message.isEmpty()) {
        if (!mark.isEmpty()) return false; // the core's mark, or one already there
        mark = u'(' + message;
        return true;
    }
    if (!mark.startsWith(u'(')) return false;
    mark.clear();
    return true;
}

// Compared without regard to case, but as the whole text: blanks around the word make it fail.
bool IsMandatoryKeyword(const QString& text) {
    return text.toLower() == u"mandatory";
}

bool ParseStringType(const QString& dataTypeName, int& limit) {
    return ParseLimitedType(dataTypeName, QStringLiteral("string"), limit);
}

bool ParseNumberType(const QString& dataTypeName, int& limit) {
    return ParseLimitedType(dataTypeName, QStringLiteral("number"), limit);
}

// Looks at the characters, not at the number as a whole, so unfinished input such as "-" or an
// empty text passes and the keystroke check can use it too. "-12,5" is accepted, while "1,234.5"
// has two marks and is not.
bool IsNumberText(const QString& text) {
    int marks = 0;
    for (QChar c : text) {
        if (IsDigit(c) || c == kBlank || c == u'+' || c == u'-') continue;
        if (!IsDecimalMark(c) || ++marks > 1) return false;
    }
    return true;
}

bool IsBooleanText(const QString& text) {
    // The accepted words come from the current language's texts, so the same value may pass in one
    // language and fail in another.
    if (text.isEmpty()) return true;
    const QString lower = text.toLower();
    return lower == GetLangString(QStringLiteral("sFalse")).toLower() ||
           lower == GetLangString(QStringLiteral("sTrue")).toLower();
}

// Limits only the kinds and numbers of characters: up to ten digits, one slash anywhere, and
// blanks. "12/34" passes here while typing but fails IsBirthNumber.
bool IsBirthNumberPrefix(const QString& text) {
    int digits = 0, slashes = 0;
    for (QChar c : text) {
        if (IsDigit(c)) {
            if (++digits > 10) return false;
        } else if (c == u'/') {
            if (++slashes > 1) return false;
        } else if (c != kBlank) {
            return false;
        }
    }
    return true;
}

bool IsBirthNumber(const QString& text) {
    if (text.isEmpty()) return true;
    QString digits;
    bool slash = false;
    for (QChar c : text) {
        if (IsDigit(c)) {
            // An eleventh digit is refused at once. The slash is optional, but may come only once
            // and directly after the sixth digit, blanks aside.
            if (digits.size() == 10) return false;
            digits += c;
        } else if (c == u'/' && !slash && digits.size() == 6) {
            slash = true;
        } else if (c != kBlank) {
            return false;
        }
    }
    if (digits.size() != 10 && digits.size() != 9) return false;
    const int yy = digits.mid(0, 2).toInt();
    int mm = digits.mid(2, 2).toInt();
    const int dd = digits.mid(4, 2).toInt();
    // Offsets the month digits may carry.
    if (mm > 70) mm -= 70;
    // The larger offsets are tried first: 81 has lost 70 and is 11, and 62 loses 50 here and
    // becomes 12, where taking off 20 first would spoil it. A month such as 45 ends as 25 and
    // fails the date check.
    if (mm > 50) mm -= 50;
    if (mm > 20) mm -= 20;
    // Tuples compare year, then month, then day, using the month without its offset.
    const bool upToLimit = std::make_tuple(yy, mm, dd) <= std::make_tuple(53, 12, 31);
    int year = 1900 + yy;
    // The number of digits settles the century. Ten digits starting with 53 mean 2053 and with 54
    // mean 1954; nine digits starting with 53 mean 1953, and from 54 on they are refused.
    if (digits.size() == 10) {
        if (upToLimit) year = 2000 + yy;
    } else if (!upToLimit) {
        return false;
    }
    // The date must exist, and ten digits must also divide by 11: 540101/0010 is 1 January 1954,
    // and 5401010010 = 11 * 491000910. Nine digits have no such test.
    if (!IsValidDate(year, mm, dd)) return false;
    // Ten digits always fit 64 bits.
    return digits.size() != 10 || digits.toLongLong() % 11 == 0;
}

bool IsEmailText(const QString& text) {
    const QString trimmed = TrimRightBlanks(TrimLeftBlanks(text));
    if (trimmed.isEmpty()) return true;
    const qsizetype p = trimmed.indexOf(u'@') + 1; // counted from 1
    const qsizetype n = trimmed.size();
    if (!(1 < p && p < n) || trimmed.contains(kBlank)) return false;
    const QString domain = trimmed.mid(p);
    const qsizetype q = domain.indexOf(u'.') + 1;
    // The domain's first dot needs text on both sides, so "a@.c" and "a@b." fail, as does a second
    // "@".
    return 1 < q && q < domain.size() && !domain.contains(u'@');
}

bool IsDayMonthYearDate(const QString& text) {
    return IsDateDigits(text) || IsDottedDate(text, true);
}

bool IsDayMonthDigits(const QString& text) {
    if (text.isEmpty()) return true;
    // Day first, then month: "2902" is 29 February and passes in the leap year, "3002" does not.
    return text.size() == 4 && IsAllDigits(text) &&
           IsValidDate(kLeapYear, DigitsToInt(text.mid(2, 2)), DigitsToInt(text.left(2)));
}

bool IsDateDigits(const QString& text) {
    if (text.isEmpty()) return true;
    // Eight digits as day, month and year: "29022023" is refused because 2023 has no 29 February.
    return text.size() == 8 && IsAllDigits(text) &&
           IsValidDate(DigitsToInt(text.mid(4, 4)), DigitsToInt(text.mid(2, 2)),
                       DigitsToInt(text.left(2)));
}

bool IsDottedDate(const QString& text, bool fullForm) {
    if (text.isEmpty()) return true;
    // Blanks may stand anywhere, so "1. 2. 2024" is read as "1.2.2024".
    const QString compact = RemoveBlanks(text);
    const qsizetype length = compact.size();
    // The bounds are the shortest and longest forms: "1.2.3" to "31.12.2024" with a year, "1.2."
    // to "31.12." without.
    if (fullForm ? (length < 5 || length > 10) : (length < 4 || length > 6)) return false;
    if (compact.count(u'.') != 2) return false;
    // Positions counted from 1.
    const qsizetype first = compact.indexOf(u'.') + 1;
    // The 1-based position of the first dot is also the 0-based index just after it, so the search
    // goes on from there. In "1.2.2024" first is 2 and second is 4.
    const qsizetype second = compact.indexOf(u'.', first) + 1;
    if (first < 2 || first > 3 || second < 2 || second > 6) return false;
    // A distance of 2 or 3 between the dots means a month of one or two characters.
    if (second - first != 2 && second - first != 3) return false;
    const qsizetype after = length - second;
    if (fullForm ? (after < 1 || after > 4) : after != 0) return false;
    const int day = DigitsToInt(compact.left(first - 1));
    const int month = DigitsToInt(compact.mid(first, second - first - 1));
    const int year = fullForm ? DigitsToInt(compact.mid(second)) : kLeapYear;
    // DigitsToInt gives 0 for anything but digits, so testing for zero also rejects letters in any
    // of the three parts.
    return day != 0 && month != 0 && year != 0 && IsValidDate(year, month, day);
}

// The format must yield year, month and day in that order, each as an integer; another conversion
// leaves a different type in the place and the date fails. Input left after the third number makes
// ScanText negative, so it fails as well.
bool IsDateByFormat(const QString& text, const QString& format) {
    if (text.isEmpty()) return true;
    std::vector<ScanValue> places(3);
    if (ScanText(text, format, places) != 3) return false;
    const int* year = std::get_if<int>(&places[0]);
    const int* month = std::get_if<int>(&places[1]);
    const int* day = std::get_if<int>(&places[2]);
    return year && month && day && IsValidDate(*year, *month, *day);
}

// An empty text counts as all digits; callers that need at least one digit must test for that
// themselves.
bool IsAllDigits(const QString& text) {
    for (QChar c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// 0 stands for an empty text, a character that is no digit or a number too large for an int, so
// callers cannot tell these from a real zero.
int DigitsToInt(const QString& text) {
    if (text.isEmpty() || !IsAllDigits(text)) return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

QString TrimLeftBlanks(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == kBlank)
        ++start;
    return text.mid(start);
}

QString TrimRightBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == kBlank)
        --end;
    return text.left(end);
}

QString RemoveBlanks(const QString& text) {
    QString result = text;
    result.remove(kBlank);
    return result;
}

// Returns how many places were filled, negated if input remains. With "%d-%d-%d", "2024-05-17"
// gives 3, "2024-05-17x" gives -3 and "2024-05" gives 2. Places beyond that count keep their old
// content.
int ScanText(const QString& input, const QString& format, std::vector<ScanValue>& places) {
    qsizetype in = 0, at = 0;
    int count = 0;
    size_t place = 0;
    // The longest run at the input position of characters the predicate accepts.
    const auto run = [&](auto accepts) {
        const qsizetype start = in;
        while (in < input.size() && accepts(input.at(in)))
            ++in;
        return input.mid(start, in - start);
    };
    while (place < places.size()) {
        // The next conversion: blanks skipped, literals looked for in the input.
        QChar conversion;
        while (at < format.size()) {
            const QChar c = format.at(at++);
            if (c == kBlank) continue;
            if (c != u'%') {
                // The literal is searched for from the current position on, so text in front of it
                // is passed over: "2024 x-5" still yields 2024 and 5.
                const qsizetype found = input.indexOf(c, in);
                if (found < 0) break;
                in = found + 1;
                // Leaving this inner loop early keeps the conversion empty, and the test after the
                // loop then ends the scan.
                if (in >= input.size()) break; // nothing of the input after it
                continue;
            }
            if (at < format.size()) conversion = format.at(at++);
            break;
        }
        if (conversion != u'd' && conversion != u'f' && conversion != u's') break;
        while (in < input.size() && input.at(in) == kBlank)
            ++in;
        if (conversion == u'd') {
            bool ok = false;
            // No sign is accepted, since the run holds digits only.
            const int value = run(IsDigit).toInt(&ok);
            if (!ok) break; // no digits, or more than an integer holds
            places[place] = value;
        } else if (conversion == u'f') {
            bool ok = false;
            const double value = run([](QChar c) {
                                     return IsDigit(c) || c == u'+' || c == u'-' || c == u'.' ||
                                            c == u'E' || c == u'e';
                                 }).toDouble(&ok);
            if (!ok) break;
            places[place] = value;
        } else {
            const QString word = run([](QChar c) { return c != kBlank; });
            if (word.isEmpty()) break;
            places[place] = word;
        }
        ++place;
        ++count;
    }
    // When nothing was read the result is 0, whether or not input remains.
    return count > 0 && in < input.size() ? -count : count;
}

bool ParseIsoDate(const QString& text, QDate& date) {
    std::vector<ScanValue> places(3);
    if (ScanText(text, QStringLiteral("%d-%d-%d"), places) != 3) return false;
    // Three successful %d conversions guarantee integers here, so std::get cannot throw. The
    // output date is written only once the values form a real date.
    const int year = std::get<int>(places[0]), month = std::get<int>(places[1]),
              day = std::get<int>(places[2]);
    if (!IsValidDate(year, month, day)) return false;
    date = QDate(year, month, day);
    return true;
}

bool IsValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    // The month length is taken from the first of the month, which exists for any year and month
    // that passed the test above; asking with an invalid day would give 0 days.
    return day <= QDate(year, month, 1).daysInMonth();
}
