// The value types of form fields as the program checks them: which type names exist,
// what each accepts as a whole value (when the caret leaves a field) and while typing
// (each edit of a field), the messages those checks give, and how a message is kept as
// the program's own error mark in the field's "formVrnerror" attribute beside the
// core's marks. Also the small formatted-text reader the ISO dates are read with.
// Nothing here fails for bad input: every check answers through its result.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// The type words a field may declare ("string" and "number" may be followed by a
// maximum length).
extern const QStringList FieldTypeNames;

// The flags of a whole-value check whose only fault is a missing mandatory value: the
// Yes/No style of the question the caller asks then.
constexpr int kMandatoryValueMissing = 4;

// The check when the caret leaves a field: true when the value fits the type and the
// priority; otherwise the message says why (flags kMandatoryValueMissing when only a
// mandatory value is missing, else 0).
bool ValidateFieldValue(const QString& value, const QString& dataTypeName, const QString& priority,
                        int& flags, QString& message);
// The check of one edit (key 12 or 44; every other edit is allowed unseen): the text
// the edit would leave is the value up to currentOffset, the inserted text, then the
// value after lastOffset. An empty message allows the edit.
void ValidateFieldText(int key, int currentOffset, int lastOffset, const QString& textToInsert,
                       const QString& value, const QString& dataTypeName, QString& message);

// Keeps the program's mark (a text beginning with "(") in step with the message: a
// message marks an unmarked field, an empty message clears the program's own mark; a
// mark of the core is never touched. True when the mark changed.
bool UpdateFieldErrorMark(const QString& message, QString& mark);

// "mandatory" in any letter case.
bool IsMandatoryKeyword(const QString& text);
// Whether the type name is a "string" (or "number") type, and its maximum length: -1
// when the name has none or its rest is no decimal number.
bool ParseStringType(const QString& dataTypeName, int& limit);
bool ParseNumberType(const QString& dataTypeName, int& limit);

bool IsNumberText(const QString& text);
bool IsBooleanText(const QString& text);
bool IsBirthNumber(const QString& text);
bool IsBirthNumberPrefix(const QString& text);
bool IsEmailText(const QString& text);
// Eight digits DDMMYYYY or the full dotted form.
bool IsDayMonthYearDate(const QString& text);
// Four digits DDMM, a day of that month in a leap year.
bool IsDayMonthDigits(const QString& text);
// Eight digits DDMMYYYY.
bool IsDateDigits(const QString& text);
// "d.m.yyyy" (full form) or "d.m." (day-month form, any day of a leap year); blanks
// are ignored.
bool IsDottedDate(const QString& text, bool fullForm);
// Year, month and day read from the text by a ScanText format.
bool IsDateByFormat(const QString& text, const QString& format);
bool IsAllDigits(const QString& text);
// The number of an all-digit text; 0 for any other text or one too large.
int DigitsToInt(const QString& text);
QString TrimLeftBlanks(const QString& text);
QString TrimRightBlanks(const QString& text);
QString RemoveBlanks(const QString& text);

// One value read by ScanText: "%d" an integer, "%f" a floating-point number, "%s" a
// word.
using ScanValue = std::variant<std::monostate, int, double, QString>;
// Reads as many conversions of the format as there are places into them, in order.
// Blanks in the format are skipped; another character of the format skips the input
// past its next occurrence. Answers the number of values read, negated when input is
// left over after at least one.
int ScanText(const QString& input, const QString& format, std::vector<ScanValue>& places);
// "year-month-day" of a valid date, nothing left over.
bool ParseIsoDate(const QString& text, QDate& date);
// A Gregorian date of the years 1 to 9999.
bool IsValidDate(int year, int month, int day);
