/*
 * Checks the language-dependent calls of the Win32 layer: date and time formatting, letter case,
 * character types, keyboard language and number separators. Most tests run a table of cases, each
 * naming a locale id, an input and the exact text or bits expected. The user's default locale
 * comes from the PENNET_USER_LOCALE environment variable, which is shared by the whole process, so
 * a test that sets it unsets it again at its end. Buffer sizes and returned counts are checked at
 * their edges, together with the last error.
 */
#include "platform/win32/nls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each id equals the plain language id, which is why GetUserDefaultLangID can be compared with
// 0x0407 further down.
constexpr LCID kCzech = 0x0405;
constexpr LCID kGerman = 0x0407;
constexpr LCID kEnglish = 0x0409;
constexpr LCID kTurkish = 0x041F;

// Leaves wDayOfWeek at 0, the number for Sunday, which agrees with 29 February 2004, the day the
// weekday cases use.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// The count returned includes the terminator, so the text is n - 1 characters long. A result of 0
// means failure and gives a marker that equals none of the expected strings. A null picture
// selects the locale's own format.
std::u16string Date(LCID lcid, DWORD flags, const char16_t* picture, const SYSTEMTIME& t) {
    WCHAR buffer[100];
    int n = GetDateFormatW(lcid, flags, &t, picture, buffer, 100);
    return n > 0 ? std::u16string(buffer, n - 1) : u"<failed>";
}

// Handles the count and the failure marker in the same way as Date.
std::u16string Time(LCID lcid, DWORD flags, const char16_t* picture, const SYSTEMTIME& t) {
    WCHAR buffer[100];
    int n = GetTimeFormatW(lcid, flags, &t, picture, buffer, 100);
    return n > 0 ? std::u16string(buffer, n - 1) : u"<failed>";
}

struct DateCase {
    const char* name;
    LCID lcid;
    DWORD flags;
    const char16_t* picture;
    const char16_t* expected;
};

// Lets the test framework print a case by its name instead of by the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const DateCase& c) {
    return out << c.name;
}

class LeapDay : public ::testing::TestWithParam<DateCase> {};

} // namespace

// The same day serves every case: its month has one digit and its year ends in 04, so padded and
// short numbers come out differently.
TEST_P(LeapDay, FormatsAsTheLanguageWritesIt) {
    const DateCase& c = GetParam();
    EXPECT_EQ(Date(c.lcid, c.flags, c.picture, At(2004, 2, 29)), c.expected);
}

// In Czech the month takes the genitive (února) after a day number and the nominative (únor)
// alone. Quotes enclose literal text, and a doubled quote stands for one apostrophe both inside
// and outside them, so ''yy gives '04. A single y drops the leading zero of the two-digit year and
// gives 4. The lambda turns each name into part of a test name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Dates, LeapDay,
    ::testing::Values(
        DateCase{"EnglishShort", kEnglish, DATE_SHORTDATE, nullptr, u"2/29/2004"},
        DateCase{"EnglishLong", kEnglish, DATE_LONGDATE, nullptr, u"Sunday, February 29, 2004"},
        DateCase{"GermanShort", kGerman, 0, nullptr, u"29.02.2004"},
        DateCase{"GermanLong", kGerman, DATE_LONGDATE, nullptr, u"Sonntag, 29. Februar 2004"},
        DateCase{"CzechShort", kCzech, DATE_SHORTDATE, nullptr, u"29.02.2004"},
        DateCase{"CzechMonthAfterDay", kCzech, 0, u"d. MMMM yyyy", u"29. února 2004"},
        DateCase{"CzechMonthAlone", kCzech, 0, u"MMMM yyyy", u"únor 2004"},
        DateCase{"CzechWeekday", kCzech, 0, u"dddd", u"neděle"},
        DateCase{"QuotedLiterals", kEnglish, 0, u"'Day' d 'of' MMM, ''yy", u"Day 29 of Feb, '04"},
        DateCase{"QuoteInsideQuotes", kEnglish, 0, u"'it''s' yyyy", u"it's 2004"},
        DateCase{"ShortNumbers", kEnglish, 0, u"d/M/y", u"29/2/4"},
        DateCase{"PaddedNumbers", kEnglish, 0, u"dd-MM-yy ddd", u"29-02-04 Sun"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeFormat, MidnightAndTheLastSecond) {
    SYSTEMTIME midnight = At(2004, 2, 29, 0, 0, 0);
    SYSTEMTIME last = At(2004, 2, 29, 23, 59, 59);
    // Hour 0 shows as 12 on the 12-hour clock. German pads it to 00, while Czech writes a single
    // 0.
    EXPECT_EQ(Time(kEnglish, 0, nullptr, midnight), u"12:00:00 AM");
    EXPECT_EQ(Time(kEnglish, 0, nullptr, last), u"11:59:59 PM");
    EXPECT_EQ(Time(kGerman, 0, nullptr, midnight), u"00:00:00");
    EXPECT_EQ(Time(kGerman, 0, nullptr, last), u"23:59:59");
    EXPECT_EQ(Time(kCzech, 0, nullptr, midnight), u"0:00:00");
    EXPECT_EQ(Time(kCzech, 0, nullptr, last), u"23:59:59");
    // hh is the 12-hour form, so 23 becomes 11; the quoted h is literal, and a single t gives only
    // the first letter of the marker.
    EXPECT_EQ(Time(kEnglish, 0, u"hh'h'mm t", last), u"11h59 P");
    // Dropping the seconds also drops the colon before them, which would otherwise be left hanging
    // before PM.
    EXPECT_EQ(Time(kEnglish, TIME_NOSECONDS, u"h:mm:ss tt", last), u"11:59 PM");
    // The 24-hour flag overrides the h in the picture, and the space before tt goes away with the
    // marker.
    EXPECT_EQ(Time(kEnglish, TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT, u"h:mm:ss tt", last),
              u"23:59:59");
}

TEST(DateFormat, UserDefaultComesFromTheSetting) {
    // The variable is changed between two calls, so the setting has to be read anew rather than
    // kept from the first use.
    setenv("PENNET_USER_LOCALE", "de_DE", 1);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, 0, nullptr, At(2004, 2, 29)), u"29.02.2004");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    setenv("PENNET_USER_LOCALE", "en_US", 1);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, 0, nullptr, At(2004, 2, 29)), u"2/29/2004");
    unsetenv("PENNET_USER_LOCALE");
}

TEST(DateFormat, SizesAndErrors) {
    SYSTEMTIME day = At(2004, 2, 29);
    // Size 0 asks for the size; one short writes nothing past the end.
    EXPECT_EQ(GetDateFormatW(kEnglish, 0, &day, u"yyyy", nullptr, 0), 5);
    // Marks that show any overwriting. The call below is told of 4 places, so index 4 must keep
    // its mark.
    WCHAR buffer[5] = {u'#', u'#', u'#', u'#', u'#'};
    // Four digits and the terminator need 5 places.
    EXPECT_EQ(GetDateFormatW(kEnglish, 0, &day, u"yyyy", buffer, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer[4], u'#');
    // A format flag and a picture exclude each other, even when the buffer is large enough.
    EXPECT_EQ(GetDateFormatW(kEnglish, DATE_SHORTDATE, &day, u"yyyy", buffer, 5), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // 2003 is no leap year; the date is refused rather than carried over to 1 March.
    SYSTEMTIME impossible = At(2003, 2, 29);
    EXPECT_EQ(GetDateFormatW(kEnglish, 0, &impossible, nullptr, buffer, 5), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SYSTEMTIME late = At(2004, 2, 29, 24);
    EXPECT_EQ(GetTimeFormatW(kEnglish, 0, &late, nullptr, buffer, 5), 0);
    // Null: today.
    EXPECT_GT(GetDateFormatW(kEnglish, 0, nullptr, nullptr, nullptr, 0), 1);
}

TEST(LetterCase, ByLanguage) {
    struct Case {
        LCID lcid;
        DWORD flags;
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {kEnglish, LCMAP_UPPERCASE, u"istanbul ıi", u"ISTANBUL II"},
        {kTurkish, LCMAP_UPPERCASE, u"istanbul ıi", u"İSTANBUL Iİ"},
        {kTurkish, LCMAP_LOWERCASE, u"İSTANBUL I", u"istanbul ı"},
        {kEnglish, LCMAP_LOWERCASE, u"ÁÉ Ž I", u"áé ž i"},
        {kCzech, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, u"příliš žluťoučký",
         u"PŘÍLIŠ ŽLUŤOUČKÝ"},
        {kGerman, LCMAP_UPPERCASE, u"straße", u"STRAßE"},
    };
    for (const Case& c : cases) {
        std::u16string in(c.in);
        WCHAR out[64];
        // With an explicit length the count returned covers no terminator, so the result is read
        // by n and not as a terminated string.
        int n = LCMapStringW(c.lcid, c.flags, in.c_str(), static_cast<int>(in.size()), out, 64);
        EXPECT_EQ(std::u16string(out, n), c.out);
    }
    // -1 counts the terminator; 0 asks for the size; short buffers fail.
    WCHAR out[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(LCMapStringW(kEnglish, LCMAP_UPPERCASE, u"ab", -1, nullptr, 0), 3);
    // Three letters and the terminator need 4 places but only 3 are offered, so the mark at index
    // 3 must survive.
    EXPECT_EQ(LCMapStringW(kEnglish, LCMAP_UPPERCASE, u"abc", -1, out, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(out[3], u'#');
    EXPECT_EQ(LCMapStringW(kEnglish, LCMAP_UPPERCASE, u"ab", -1, out, 4), 3);
    EXPECT_EQ(std::u16string(out), u"AB");
    EXPECT_EQ(LCMapStringW(kEnglish, 0x00000400 /* sort key */, u"ab", -1, out, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(LetterCase, CharFunctionsUseTheUserLanguage) {
    // I and i keep their English mapping in every language: a Turkish user's roman
    // numerals lower to "mcmxcix", not with a dotless i.
    setenv("PENNET_USER_LOCALE", "tr_TR", 1);
    std::u16string text = u"kiwi";
    // Changes the text in place and returns the pointer it was given. The Turkish mapping of
    // LCMapStringW would give KİWİ here.
    EXPECT_EQ(CharUpperW(text.data()), text.data());
    EXPECT_EQ(text, u"KIWI");
    std::u16string roman = u"MCMXCIX";
    EXPECT_EQ(CharLowerBuffW(roman.data(), 7), 7u);
    EXPECT_EQ(roman, u"mcmxcix");
    // A value with only its low 16 bits in use is taken as one character, not as a pointer, and
    // the mapped character comes back in the same form.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t{u'I'}))),
              uintptr_t{u'i'});
    unsetenv("PENNET_USER_LOCALE");
    setenv("PENNET_USER_LOCALE", "cs_CZ", 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{u'ž'}))),
              uintptr_t{u'Ž'});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t{u'Ř'}))),
              uintptr_t{u'ř'});
    std::u16string buffer = u"ABCdef";
    // The count bounds the work, so the first three letters change and the rest, already lower
    // case, stay.
    EXPECT_EQ(CharLowerBuffW(buffer.data(), 3), 3u);
    EXPECT_EQ(buffer, u"abcdef");
    EXPECT_EQ(CharUpperBuffW(buffer.data(), 6), 6u);
    EXPECT_EQ(buffer, u"ABCDEF");
    unsetenv("PENNET_USER_LOCALE");

    EXPECT_TRUE(IsCharAlphaW(u'ř'));
    EXPECT_FALSE(IsCharAlphaW(u'5'));
    EXPECT_TRUE(IsCharAlphaNumericW(u'5'));
    EXPECT_FALSE(IsCharAlphaNumericW(u'-'));
    EXPECT_TRUE(IsCharUpperW(u'Ž'));
    EXPECT_FALSE(IsCharUpperW(u'ž'));
    EXPECT_TRUE(IsCharLowerW(u'ž'));
    EXPECT_TRUE(IsCharAlphaA('a'));
    // This byte is a letter in both code pages used further down, yet the 8-bit check is expected
    // to say no.
    EXPECT_FALSE(IsCharAlphaA('\xE8'));
}

// A character carries several bits at once: A is also a hex digit and z is not, tab is blank as
// well as control, and newline is a space but not blank.
TEST(CharacterTypes, PublicBitsPerCharacter) {
    struct Case {
        char16_t c;
        WORD type;
    } cases[] = {
        {u'A', C1_UPPER | C1_XDIGIT | C1_ALPHA | C1_DEFINED},
        {u'z', C1_LOWER | C1_ALPHA | C1_DEFINED},
        {u'Ř', C1_UPPER | C1_ALPHA | C1_DEFINED},
        {u'7', C1_DIGIT | C1_XDIGIT | C1_DEFINED},
        {u' ', C1_SPACE | C1_BLANK | C1_DEFINED},
        {u'\t', C1_SPACE | C1_BLANK | C1_CNTRL | C1_DEFINED},
        {u'\n', C1_SPACE | C1_CNTRL | C1_DEFINED},
        {u',', C1_PUNCT | C1_DEFINED},
        {u'+', C1_PUNCT | C1_DEFINED},
        {0x00A0, C1_SPACE | C1_BLANK | C1_DEFINED},
    };
    for (const Case& c : cases) {
        // Starts with every bit set, so a call that writes nothing cannot pass.
        WORD type = 0xFFFF;
        ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, &c.c, 1, &type));
        EXPECT_EQ(type, c.type) << std::hex << int(c.c);
    }
    // For this call -1 does not count the terminator, unlike in LCMapStringW: three entries are
    // written and the fourth keeps its mark.
    WORD types[4] = {0, 0, 0, 0xBEEF};
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, u"a1.", -1, types));
    EXPECT_EQ(types[3], 0xBEEF);
    EXPECT_FALSE(GetStringTypeW(2, u"a", 1, types));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));

    // 8-bit text in the locale's code page: 0xE8 is č in 1250 and è in 1252.
    const char text[] = "\xE8\xC8-";
    // The second byte, 0xC8, is Č in 1250 and È in 1252, an upper-case letter in both.
    WORD czech[3], german[3];
    ASSERT_TRUE(GetStringTypeExA(kCzech, CT_CTYPE1, text, 3, czech));
    ASSERT_TRUE(GetStringTypeExA(kGerman, CT_CTYPE1, text, 3, german));
    EXPECT_EQ(czech[0], C1_LOWER | C1_ALPHA | C1_DEFINED);
    EXPECT_EQ(czech[1], C1_UPPER | C1_ALPHA | C1_DEFINED);
    EXPECT_EQ(czech[2], C1_PUNCT | C1_DEFINED);
    EXPECT_EQ(german[0], C1_LOWER | C1_ALPHA | C1_DEFINED);
    EXPECT_FALSE(
        GetStringTypeExA(0x0401 /* Arabic: no code page here */, CT_CTYPE1, text, 3, czech));
}

// The bits of single bytes in the two code pages hyphenation asks about (Czech and
// English locales): letters keep alpha with their case (and hex digits their bit), so the
// "masked type above 0x180" rule refuses none of them.
TEST(CharacterTypes, BitsOfCentralAndWesternBytes) {
    // One byte with the type expected under each code page; the two differ only for 0xFF.
    struct Row {
        unsigned char byte;
        WORD cp1250, cp1252;
    };
    constexpr WORD kLower = C1_LOWER | C1_ALPHA | C1_DEFINED;
    constexpr WORD kUpper = C1_UPPER | C1_ALPHA | C1_DEFINED;
    constexpr WORD kPunct = C1_PUNCT | C1_DEFINED;
    constexpr WORD kSpace = C1_SPACE | C1_BLANK | C1_DEFINED;
    const Row rows[] = {
        {'a', kLower | C1_XDIGIT, kLower | C1_XDIGIT},
        {'A', kUpper | C1_XDIGIT, kUpper | C1_XDIGIT},
        {'z', kLower, kLower},
        {'5', C1_DIGIT | C1_XDIGIT | C1_DEFINED, C1_DIGIT | C1_XDIGIT | C1_DEFINED},
        {' ', kSpace, kSpace},
        {'\t', kSpace | C1_CNTRL, kSpace | C1_CNTRL},
        {'-', kPunct, kPunct},
        {'\'', kPunct, kPunct},
        {0xE9, kLower, kLower}, // é in both
        {0x9A, kLower, kLower}, // š in both
        {0x8A, kUpper, kUpper}, // Š in both
        {0x9E, kLower, kLower}, // ž in both
        {0xDF, kLower, kLower}, // ß in both
        {0xA0, kSpace, kSpace}, // no-break space
        {0xA9, kPunct, kPunct}, // ©
        {0x80, kPunct, kPunct}, // €
        {0xFF, kPunct, kLower}, // ˙ in 1250, ÿ in 1252
    };
    for (const Row& row : rows) {
        WORD central = 0, western = 0;
        const char byte = char(row.byte);
        ASSERT_TRUE(GetStringTypeExA(kCzech, CT_CTYPE1, &byte, 1, &central));
        ASSERT_TRUE(GetStringTypeExA(0x0409, CT_CTYPE1, &byte, 1, &western));
        EXPECT_EQ(central, row.cp1250) << std::hex << int(row.byte);
        EXPECT_EQ(western, row.cp1252) << std::hex << int(row.byte);
        // The mask keeps the punctuation, control, blank, hex digit and alpha bits. For 'a' that
        // leaves alpha and hex digit, 0x100 + 0x80 = 0x180, the highest value allowed; 'z' gives
        // 0x100 and tab 0x60.
        EXPECT_LE(central & 0x1F0, 0x180) << std::hex << int(row.byte);
    }
}

TEST(KeyboardLayout, LanguageFromTheSource) {
    // The setter returns the source it replaces. It is kept and put back below, because the source
    // is shared by the whole process.
    PlatformKeyboardLanguageSource previous =
        SetPlatformKeyboardLanguageSource([] { return LANGID{0x0405}; });
    // The language id stands in both 16-bit halves of the handle's low 32 bits, here 0x04050405.
    EXPECT_EQ(LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0))), 0x0405);
    EXPECT_EQ(HIWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0))), 0x0405);
    SetPlatformKeyboardLanguageSource(previous);
    // Qt's input method answers some language the layer knows a number for.
    EXPECT_NE(LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0))), 0);
}

TEST(LocaleInfo, SeparatorsByLanguage) {
    struct Case {
        LCID lcid;
        DWORD item;
        std::u16string expected;
    } cases[] = {
        {kEnglish, LOCALE_SDECIMAL, u"."}, {kEnglish, LOCALE_STHOUSAND, u","},
        {kCzech, LOCALE_SDECIMAL, u","},   {kCzech, LOCALE_STHOUSAND, u"\u00A0"},
        {kGerman, LOCALE_SDECIMAL, u","},  {kGerman, LOCALE_STHOUSAND, u"."},
    };
    for (const Case& c : cases) {
        WCHAR out[8] = {};
        const int n = GetLocaleInfoW(c.lcid, c.item, out, 8);
        // n counts the terminator; a failed call gives an empty string, which matches no expected
        // separator.
        EXPECT_EQ(std::u16string(out, n > 0 ? size_t(n - 1) : 0), c.expected)
            << std::hex << c.lcid << " item " << c.item;
    }
    setenv("PENNET_USER_LOCALE", "cs_CZ", 1);
    WCHAR decimal[4] = {};
    // One character and the terminator make 2.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 4), 2);
    EXPECT_EQ(decimal[0], u',');
    unsetenv("PENNET_USER_LOCALE");
    // Size 0 asks for the size; short buffers and other items fail.
    EXPECT_EQ(GetLocaleInfoW(kEnglish, LOCALE_SDECIMAL, nullptr, 0), 2);
    // Room for the separator but not for its terminator, so the call has to fail.
    WCHAR one[1] = {u'#'};
    EXPECT_EQ(GetLocaleInfoW(kEnglish, LOCALE_SDECIMAL, one, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfoW(kEnglish, 0x1001, decimal, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}
