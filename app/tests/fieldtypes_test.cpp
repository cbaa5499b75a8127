// The field value types: whole-value and keystroke checks with their messages, the
// error mark beside the core's, and the date and text readers.
#include "bycasename.h"
#include "fieldtypes.h"
#include "platform/testing/case_name.h"
#include "uistrings.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// An expected message written with its texts' keys: "{key}" is the key's text in the
// program's set, "{key:N}" that text with N in place of its %d.
QString Expand(const char* pattern) {
    // Works on a copy of the pattern and swaps one placeholder per pass. "{sMaxNumberLen:3}" is
    // captured as key sMaxNumberLen and number 3, and becomes that key's text with 3 where its %d
    // stood. Anything outside the braces, such as the quoted value, stays as written.
    QString text = QString::fromUtf8(pattern);
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)(?::(\\d+))?\\}"));
    QRegularExpressionMatch match;
    // Each pass searches from the start of the changed text, because a replacement shifts every
    // later offset. Inserted text is therefore searched too: a program text that held its own
    // placeholder would keep the loop running forever.
    while ((match = placeholder.match(text)).hasMatch()) {
        QString replacement = GetLangString(match.captured(1));
        // Without a number the %d stays in the text, so a pattern that forgets its ":N" fails the
        // comparison instead of passing unnoticed.
        if (match.hasCaptured(2)) replacement.replace(QStringLiteral("%d"), match.captured(2));
        text.replace(match.capturedStart(), match.capturedLength(), replacement);
    }
    return text;
}

// Every table's cases are shown by their names.
struct ByCaseName {
    // A template, so one functor serves every table whose case type has a `name`. GoogleTest puts
    // the result in the test's name, so names must be unique within a table and made of letters
    // and digits only.
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Base for the tests that compare messages. The expected and the actual message both come from the
// current string set, so rewording a text does not break them. Resetting before and after keeps a
// set chosen elsewhere from leaking in, and this test's state from leaking out.
class ProgramTexts : public ::testing::Test {
protected:
    void SetUp() override { ResetStringSetState(); } // the program's own English set
    void TearDown() override { ResetStringSetState(); }
};

// One whole-value check: the inputs `value`, `type` and `priority`, then the three results
// expected from them. `message` is a pattern for Expand, not the final text.
struct ValueCase {
    const char* name;
    const char* value;
    const char* type;
    const char* priority;
    bool valid;
    // 4 goes with a mandatory value left empty; the other rows expect 0, even where the value is
    // invalid. MandatoryInvalidValueKeepsItsMessage pins the difference: "x" in a mandatory number
    // field is wrong but not missing, so it gets 0.
    int flags;
    const char* message;
};
PRINT_CASE_BY_NAME(ValueCase)

class FieldValue : public ProgramTexts, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(FieldValue, ChecksTheWholeValue) {
    const ValueCase& c = GetParam();
    // Both outputs start with values no row expects. A check that returned early on a valid value
    // without writing them would leave -1 or "stale" behind and fail.
    int flags = -1;
    QString message = QStringLiteral("stale");
    EXPECT_EQ(ValidateFieldValue(QString::fromUtf8(c.value), QString::fromUtf8(c.type),
                                 QString::fromUtf8(c.priority), flags, message),
              c.valid);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(message, Expand(c.message));
}

// The birth number rows each break one rule. 0001010009 is 11 times 91819 and passes; 0001010000
// leaves a remainder. 805515/0004 divides too, and its month 55 counts as 5 after taking off 50.
// 0002300001 divides by 11 as well, so only its date, 30 February, rejects it. Nine digits pass
// for year 53 and fail for 54. For numbers the length comes first: "12a4" has four characters
// against a limit of 3, and its letter goes unmentioned.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldValue,
    ::testing::Values(
        ValueCase{"StringOverItsLimit", "abcdef", "string5", "", false, 0,
                  "{sMaxStrinxSize} 5 {sMaxStrinxSizeEnd}"},
        ValueCase{"StringAtItsLimit", "abcde", "string5", "", true, 0, ""},
        ValueCase{"StringWithoutLimit", "a long text of any length", "string", "", true, 0, ""},
        ValueCase{"StringWhoseRestIsNoNumberHasNoLimit", "abcdef", "string5x", "", true, 0, ""},
        ValueCase{"StringWithATooLargeLimitHasNone", "abcdef", "string99999999999", "", true, 0,
                  ""},
        ValueCase{"NumberWithComma", "1,5", "number", "", true, 0, ""},
        ValueCase{"NumberWithTwoDecimalMarks", "1,5.2", "number", "", false, 0,
                  "{sInvalidValue} \"1,5.2\". {sNumberRequired}"},
        ValueCase{"NumberWithSignsAnywhere", "+-3", "number", "", true, 0, ""},
        ValueCase{"NumberWithALetter", "12a", "number", "", false, 0,
                  "{sInvalidValue} \"12a\". {sNumberRequired}"},
        ValueCase{"NumberTooLongSaysOnlyTheLength", "12a4", "number3", "", false, 0,
                  "{sMaxNumberLen:3}"},
        ValueCase{"BirthNumberOfTheYear2000", "0001010009", "natal", "", true, 0, ""},
        ValueCase{"BirthNumberNotDivisibleBy11", "0001010000", "natal", "", false, 0,
                  "{sInvalidValue} \"0001010000\". {sNatalRequired}"},
        ValueCase{"BirthNumberMonthOffsetFifty", "805515/0004", "natal", "", true, 0, ""},
        ValueCase{"BirthNumberNineDigitsUpTo1953", "530101123", "natal", "", true, 0, ""},
        ValueCase{"BirthNumberNineDigitsOf54", "540101123", "natal", "", false, 0,
                  "{sInvalidValue} \"540101123\". {sNatalRequired}"},
        ValueCase{"BirthNumberTrailingLetter", "000101/0009a", "natal", "", false, 0,
                  "{sInvalidValue} \"000101/0009a\". {sNatalRequired}"},
        ValueCase{"BirthNumberSlashAfterEighthDigit", "00010100/09", "natal", "", false, 0,
                  "{sInvalidValue} \"00010100/09\". {sNatalRequired}"},
        ValueCase{"BirthNumberWithBlanks", " 000101 / 0009 ", "natal", "", true, 0, ""},
        ValueCase{"BirthNumberOfNoDate", "0002300001", "natal", "", false, 0,
                  "{sInvalidValue} \"0002300001\". {sNatalRequired}"},
        ValueCase{"BirthNumberOfElevenDigits", "00010100090", "natal", "", false, 0,
                  "{sInvalidValue} \"00010100090\". {sNatalRequired}"},
        ValueCase{"MailAddress", "  someone@example.org ", "email", "", true, 0, ""},
        ValueCase{"MailAddressWithoutDomainDot", "someone@example", "email", "", false, 0,
                  "{sInvalidValue} \"someone@example\". {sEMailRequired}"},
        ValueCase{"FullDateAsDigits", "29022004", "dateDDMMRRRR", "", true, 0, ""},
        ValueCase{"FullDateAsDigitsOfNoLeapYear", "29022003", "dateDDMMRRRR", "", false, 0,
                  "{sInvalidValue} \"29022003\". {sDateRequired}"},
        ValueCase{"FullDateDotted", "1. 2. 2004", "dateDDMMRRRR", "", true, 0, ""},
        ValueCase{"IsoDateOfNoDay", "2004-02-30", "dateCCYY-MM-DD", "", false, 0,
                  "{sInvalidValue} \"2004-02-30\". {sDateRequired}"},
        ValueCase{"IsoDateShort", "2004-2-3", "dateCCYY-MM-DD", "", true, 0, ""},
        ValueCase{"IsoDateWithInputLeftOver", "2004-02-03x", "dateCCYY-MM-DD", "", false, 0,
                  "{sInvalidValue} \"2004-02-03x\". {sDateRequired}"},
        ValueCase{"DayMonthOfLeapDay", "29.2.", "dateDDMM", "", true, 0, ""},
        ValueCase{"DayMonthOfNoDay", "31.4.", "dateDDMM", "", false, 0,
                  "{sInvalidValue} \"31.4.\". {sDateNoYearRequired}"},
        ValueCase{"DayMonthDigits", "2902", "dateDDMM", "", true, 0, ""},
        ValueCase{"UnknownTypeAcceptsAnything", "%s%d", "colour", "", true, 0, ""},
        ValueCase{"TypeNamesAreCaseSensitive", "abcdef", "String5", "", true, 0, ""},
        ValueCase{"EmptyMandatoryValue", "", "string5", "Mandatory", false, 4, "{sMandatoryValue}"},
        ValueCase{"EmptyMandatoryDate", "", "dateDDMM", "MANDATORY", false, 4, "{sMandatoryValue}"},
        ValueCase{"EmptyOptionalValue", "", "natal", "optional", true, 0, ""},
        ValueCase{"MandatoryInvalidValueKeepsItsMessage", "x", "number", "mandatory", false, 0,
                  "{sInvalidValue} \"x\". {sNumberRequired}"}),
    ByCaseName());

// The words are fetched from the string set rather than spelled out here, so the accepted words
// follow the set. An empty text passes, as it does for the other types: whether a value may be
// missing is decided by the priority, not by the type.
TEST_F(ProgramTexts, YesAndNoAreTheSetsTextsInAnyCase) {
    EXPECT_TRUE(IsBooleanText(QString()));
    EXPECT_TRUE(IsBooleanText(GetLangString(QStringLiteral("sTrue")).toUpper()));
    EXPECT_TRUE(IsBooleanText(GetLangString(QStringLiteral("sFalse")).toLower()));
    EXPECT_FALSE(IsBooleanText(QStringLiteral("maybe")));
    int flags = 0;
    QString message;
    EXPECT_FALSE(
        ValidateFieldValue(QStringLiteral("maybe"), QStringLiteral("boolean"), {}, flags, message));
    EXPECT_EQ(message, Expand("{sInvalidValue} \"maybe\". {sBooleanRequired}"));
}

// One edit: `insert` replaces the characters of `value` from `currentOffset` up to, not including,
// `lastOffset`. Equal offsets are a plain insertion, and an empty `insert` is a deletion. `value`
// is the text before the edit.
struct EditCase {
    const char* name;
    // Decides whether the edit is checked at all. Rows with 12 and 44 are; the row with 5 gets no
    // message although its insertion would exceed the limit of 1.
    int key;
    // Offsets may lie outside the text or run backwards, as with -1 and -5. With 10 and 20 on
    // "abc" the inserted "d" still counts, so the result has four characters and breaks the limit
    // of 3.
    int currentOffset;
    int lastOffset;
    const char* insert;
    const char* value;
    const char* type;
    const char* message;
};
PRINT_CASE_BY_NAME(EditCase)

class FieldEdit : public ProgramTexts, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEdit, ChecksTheTextTheEditWouldLeave) {
    const EditCase& c = GetParam();
    // The message is the only result looked at here. It starts out filled, so a permitted edit has
    // to clear it actively.
    QString message = QStringLiteral("stale");
    ValidateFieldText(c.key, c.currentOffset, c.lastOffset, QString::fromUtf8(c.insert),
                      QString::fromUtf8(c.value), QString::fromUtf8(c.type), message);
    EXPECT_EQ(message, Expand(c.message));
}

// The check looks at the resulting text, not at the typed character. "1,5" with "." added at 3
// becomes "1,5." and has two decimal marks, while deleting 0 to 3 of "abc" leaves an empty text,
// which a number field accepts. Typing must allow unfinished values: "000101 /" is no complete
// birth number but gets no message, whereas a second slash or an eleventh digit can no longer
// become one and is refused at once.
INSTANTIATE_TEST_SUITE_P(
    Edits, FieldEdit,
    ::testing::Values(
        // abc with XY put over its middle letter is aXYc.
        EditCase{"ReplacedMiddleOverTheLimit", 12, 1, 2, "XY", "abc", "string3", "{sMaxTextLen:3}"},
        EditCase{"ReplacedMiddleWithinTheLimit", 12, 1, 2, "XY", "abc", "string4", ""},
        EditCase{"OtherEditsAreNotLookedAt", 5, 0, 0, "toolong", "abc", "string1", ""},
        EditCase{"NumberOverItsLimit", 44, 2, 2, "3", "12", "number2", "{sMaxNumberLen:2}"},
        EditCase{"LetterInANumber", 12, 1, 1, "a", "1", "number", "{sNumberRequired}"},
        EditCase{"SecondDecimalMark", 12, 3, 3, ".", "1,5", "number", "{sNumberRequired}"},
        EditCase{"EverythingDeleted", 12, 0, 3, "", "abc", "number", ""},
        EditCase{"OffsetsBeforeTheText", 12, -1, -5, "", "abc", "string3", ""},
        EditCase{"OffsetsAfterTheText", 44, 10, 20, "d", "abc", "string3", "{sMaxTextLen:3}"},
        EditCase{"BirthNumberWhileTyping", 12, 6, 6, " /", "000101", "natal", ""},
        EditCase{"BirthNumberSecondSlash", 12, 7, 7, "/", "000101/", "natal", "{sNatalRequired}"},
        EditCase{"BirthNumberEleventhDigit", 12, 10, 10, "1", "0001010009", "natal",
                 "{sNatalRequired}"},
        EditCase{"BirthNumberLetter", 12, 0, 0, "x", "", "natal", "{sNatalRequired}"},
        EditCase{"DatesAreCheckedOnlyOnLeaving", 12, 0, 0, "x", "", "dateDDMM", ""}),
    ByCaseName());

// `mark` is the field's mark before the call and `after` the one expected afterwards; `changed` is
// the expected return value, true only when the two differ.
struct MarkCase {
    const char* name;
    const char* message;
    const char* mark;
    bool changed;
    const char* after;
};
PRINT_CASE_BY_NAME(MarkCase)

class ErrorMark : public ::testing::TestWithParam<MarkCase> {};

// The mark is passed by reference and changed in place, so the return value and the text left in
// it are checked separately.
TEST_P(ErrorMark, TouchesOnlyTheProgramsOwnMark) {
    const MarkCase& c = GetParam();
    QString mark = QString::fromUtf8(c.mark);
    EXPECT_EQ(UpdateFieldErrorMark(QString::fromUtf8(c.message), mark), c.changed);
    EXPECT_EQ(mark, QString::fromUtf8(c.after));
}

// A leading "(" tells the program's marks from the core's. A mark already present wins over a new
// message, even if it is the program's own: "(Not a number" is not replaced by "Too long". With no
// message, only a mark starting with "(" is removed, so the core's error survives the program's
// check.
INSTANTIATE_TEST_SUITE_P(
    Marks, ErrorMark,
    ::testing::Values(
        MarkCase{"MessageMarksAnUnmarkedField", "Too long", "", true, "(Too long"},
        MarkCase{"MessageKeepsTheCoresMark", "Too long", "core says no", false, "core says no"},
        MarkCase{"MessageKeepsAnEarlierMark", "Too long", "(Not a number", false, "(Not a number"},
        MarkCase{"NoMessageClearsTheProgramsMark", "", "(Too long", true, ""},
        MarkCase{"NoMessageKeepsTheCoresMark", "", "core says no", false, "core says no"},
        MarkCase{"NoMessageOnAnUnmarkedField", "", "", false, ""}),
    ByCaseName());

// `valid` is about shape only. Empty and blank texts count as valid, so a required address has to
// be enforced elsewhere.
struct MailCase {
    const char* name;
    const char* text;
    bool valid;
};
PRINT_CASE_BY_NAME(MailCase)

class MailAddress : public ::testing::TestWithParam<MailCase> {};

TEST_P(MailAddress, HasTheShapeOfAnAddress) {
    EXPECT_EQ(IsEmailText(QString::fromUtf8(GetParam().text)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MailAddress,
                         ::testing::Values(MailCase{"Empty", "", true},
                                           MailCase{"Blanks", "   ", true},
                                           MailCase{"Plain", "a@b.c", true},
                                           MailCase{"NothingBeforeTheAt", "@b.c", false},
                                           MailCase{"NothingAfterTheAt", "a@", false},
                                           MailCase{"DotFirstInTheDomain", "a@.bc", false},
                                           MailCase{"DotLastInTheDomain", "a@bc.", false},
                                           MailCase{"BlankInside", "a b@c.d", false},
                                           MailCase{"SecondAt", "a@b.c@d", false},
                                           MailCase{"NoAt", "abc.de", false}),
                         ByCaseName());

// `fullForm` chooses between day, month and year, and day and month closed by a second dot.
struct DottedCase {
    const char* name;
    const char* text;
    bool fullForm;
    bool valid;
};
PRINT_CASE_BY_NAME(DottedCase)

class DottedDate : public ::testing::TestWithParam<DottedCase> {};

TEST_P(DottedDate, ReadsDayMonthAndYear) {
    EXPECT_EQ(IsDottedDate(QString::fromUtf8(GetParam().text), GetParam().fullForm),
              GetParam().valid);
}

// Blanks around the parts are ignored, and the year may have one to four digits. Without a year
// 29.2. has to pass, since some years have that day, while 31.4. exists in none. The short form
// needs its closing dot, so "29.2" fails, and it refuses a year, so "29.2.04" fails too.
INSTANTIATE_TEST_SUITE_P(
    Forms, DottedDate,
    ::testing::Values(DottedCase{"FullShortest", "1.2.4", true, true},
                      DottedCase{"FullLongest", "01.02.2004", true, true},
                      DottedCase{"FullWithBlanks", " 1 . 2 . 2004 ", true, true},
                      DottedCase{"FullFiveYearDigits", "1.2.20040", true, false},
                      DottedCase{"FullWithoutYear", "1.2.", true, false},
                      DottedCase{"FullYearZero", "1.2.0000", true, false},
                      DottedCase{"FullDayZero", "00.2.2004", true, false},
                      DottedCase{"FullLetterForDay", "x.2.2004", true, false},
                      DottedCase{"FullThreeDots", "1.2.20.4", true, false},
                      DottedCase{"FullFirstDotTooLate", "123.2.2004", true, false},
                      DottedCase{"FullMonthTooLong", "1.123.2004", true, false},
                      DottedCase{"DayMonth", "29.2.", false, true},
                      DottedCase{"DayMonthOfNoDay", "31.4.", false, false},
                      DottedCase{"DayMonthWithYear", "29.2.04", false, false},
                      DottedCase{"DayMonthMissingDot", "29.2", false, false},
                      DottedCase{"EmptyIsValid", "", false, true}),
    ByCaseName());

// One scan of `input` by `format` into `places` slots. `values` lists the slots expected to be
// filled, from the first on, and must not be longer than `places`, because the test indexes the
// slots by it.
struct ScanCase {
    const char* name;
    const char* input;
    const char* format;
    size_t places;
    // Its size is the number of values stored. It is negative when input is left over, a literal
    // is not found, a conversion is unknown or the places run out. Input that merely ends early
    // gives a short positive count: "2004-02-" yields 2 of 3. Zero carries no sign, so a caller
    // has to compare with the full number of conversions.
    int count;
    std::vector<ScanValue> values;
};
PRINT_CASE_BY_NAME(ScanCase)

class FormattedText : public ::testing::TestWithParam<ScanCase> {};

TEST_P(FormattedText, ReadsTheFormatsConversions) {
    const ScanCase& c = GetParam();
    std::vector<ScanValue> places(c.places);
    EXPECT_EQ(ScanText(QString::fromUtf8(c.input), QString::fromUtf8(c.format), places), c.count);
    // Slots beyond the listed values are not compared; the count alone tells that nothing was read
    // into them.
    for (size_t i = 0; i < c.values.size(); ++i)
        EXPECT_EQ(places[i], c.values[i]) << "place " << i;
}

// A literal is searched for ahead, so "2004abc-7" skips "abc" and reads 7. Integers take no sign,
// and one too large for the type stores nothing. A slot holds the kind its conversion reads: a
// whole number for %d, a text for %s and a floating-point number for %f, where 1.5e3 gives 1500.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormattedText,
    ::testing::Values(ScanCase{"IsoDate", "2004-02-03", "%d-%d-%d", 3, 3, {2004, 2, 3}},
                      ScanCase{"InputLeftOver", "2004-02-03x", "%d-%d-%d", 3, -3, {2004, 2, 3}},
                      ScanCase{"NothingAfterALiteral", "2004-02-", "%d-%d-%d", 3, 2, {2004, 2}},
                      ScanCase{"LiteralNotFound", "2004 02", "%d-%d", 2, -1, {2004}},
                      ScanCase{"LiteralSkipsAhead", "2004abc-7", "%d-%d", 2, 2, {2004, 7}},
                      ScanCase{"EveryKind",
                               "  12  word 1.5e3",
                               "%d %s %f",
                               3,
                               3,
                               {12, QStringLiteral("word"), 1500.0}},
                      ScanCase{"NoSignForIntegers", "-5", "%d", 1, 0, {}},
                      ScanCase{"IntegerTooLarge", "99999999999", "%d", 1, 0, {}},
                      ScanCase{"UnknownConversion", "12 13", "%d %x", 2, -1, {12}},
                      ScanCase{"PercentLast", "12", "%", 1, 0, {}},
                      ScanCase{"FewerPlacesThanConversions", "1-2-3", "%d-%d-%d", 1, -1, {1}},
                      ScanCase{"EmptyInput", "", "%d", 1, 0, {}}),
    ByCaseName());

// Stricter than the field checks: a trailing blank is input left over, and an empty text is no
// date, although an empty date field is valid.
TEST(IsoDate, IsAValidDateWithNothingLeftOver) {
    QDate date;
    EXPECT_TRUE(ParseIsoDate(QStringLiteral("2004-02-29"), date));
    EXPECT_EQ(date, QDate(2004, 2, 29));
    EXPECT_FALSE(ParseIsoDate(QStringLiteral("2003-02-29"), date));
    EXPECT_FALSE(ParseIsoDate(QStringLiteral("10000-01-01"), date));
    EXPECT_FALSE(ParseIsoDate(QStringLiteral("2004-02-03 "), date));
    EXPECT_FALSE(ParseIsoDate(QString(), date));
}

// 2000 is divisible by 400 and keeps its leap day; 1900 is divisible by 100 only and does not.
// Years run from 1 to 9999, both included.
TEST(CalendarDate, FollowsTheGregorianLeapYears) {
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_TRUE(IsValidDate(1, 1, 1));
    EXPECT_TRUE(IsValidDate(9999, 12, 31));
    EXPECT_FALSE(IsValidDate(0, 1, 1));
    EXPECT_FALSE(IsValidDate(10000, 1, 1));
    EXPECT_FALSE(IsValidDate(2004, 13, 1));
    EXPECT_FALSE(IsValidDate(2004, 4, 31));
    EXPECT_FALSE(IsValidDate(2004, 4, 0));
}

TEST(TypeNames, LimitsAreDecimalDigitsAfterTheWord) {
    int limit = 0;
    EXPECT_TRUE(ParseStringType(QStringLiteral("string12"), limit));
    EXPECT_EQ(limit, 12);
    EXPECT_TRUE(ParseNumberType(QStringLiteral("number"), limit));
    // -1 means no limit, which keeps it apart from any limit written in digits.
    EXPECT_EQ(limit, -1);
    // The word alone decides the type. "-3" is not all digits, so the type is still a number but
    // without a limit, and a negative limit cannot arise.
    EXPECT_TRUE(ParseNumberType(QStringLiteral("number-3"), limit));
    EXPECT_EQ(limit, -1);
    EXPECT_FALSE(ParseStringType(QStringLiteral("number5"), limit));
    // A fixed count, so adding or removing a type name has to be matched here.
    EXPECT_EQ(FieldTypeNames.size(), 5);
    EXPECT_TRUE(FieldTypeNames.contains(QStringLiteral("natal")));
}

// Besides "." and ",", the decimal mark of the user's language counts, once.
TEST(NumberText, TakesTheLocalesDecimalMark) {
    // A default-constructed QLocale takes the current default, so this has to be made before
    // setDefault to have something to restore.
    const QLocale previous;
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    // These two assertions end the test on failure, so they stand before the default locale is
    // changed. After the change only EXPECT checks follow, which let the test run on to the line
    // that restores it.
    ASSERT_EQ(arabic.decimalPoint().size(), 1);
    ASSERT_NE(arabic.decimalPoint(), QStringLiteral("."));
    QLocale::setDefault(arabic);
    const QString mark = arabic.decimalPoint();
    EXPECT_TRUE(IsNumberText(QStringLiteral("1") + mark + QStringLiteral("5")));
    // The locale's mark and the comma count together, making two decimal marks in one number.
    EXPECT_FALSE(IsNumberText(QStringLiteral("1") + mark + QStringLiteral("5,2")));
    EXPECT_TRUE(IsNumberText(QStringLiteral(" - 12.5 ")));
    EXPECT_TRUE(IsNumberText(QString()));
    QLocale::setDefault(previous);
    // The same text is refused once the default is back, so the mark is looked up at each call and
    // not kept from the first one.
    EXPECT_FALSE(IsNumberText(QStringLiteral("1") + mark + QStringLiteral("5")));
}

// Tabs stay where they are: in "  a b \t" only the two leading blanks go, and the tab at the end
// also shields the blank before it.
TEST(Blanks, OnlyTheBlankCharacterIsTrimmed) {
    EXPECT_EQ(TrimLeftBlanks(QStringLiteral("  a b \t")), QStringLiteral("a b \t"));
    EXPECT_EQ(TrimRightBlanks(QStringLiteral("\t a b  ")), QStringLiteral("\t a b"));
    EXPECT_EQ(RemoveBlanks(QStringLiteral(" a b ")), QStringLiteral("ab"));
    EXPECT_EQ(DigitsToInt(QStringLiteral("0042")), 42);
    // One wrong character makes the whole result 0 rather than 4, so 0 may mean either zero or
    // unreadable text.
    EXPECT_EQ(DigitsToInt(QStringLiteral("4x")), 0);
    // An empty text has no character that is not a digit. A caller that needs at least one digit
    // has to check the length itself.
    EXPECT_TRUE(IsAllDigits(QString()));
}

} // namespace
