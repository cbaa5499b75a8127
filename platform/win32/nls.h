// Locale and text services: dates and times as a language writes them, letter case by
// language, character types, and the keyboard's language. Locales are QLocale; an LCID
// names one through its LANGID. The user default locale is the one the setting
// PENNET_USER_LOCALE names ("cs_CZ", ...) when it is set, else the process's locale
// (from LC_ALL, LC_TIME or LANG).
#pragma once

#include "platform/win32/kernel.h"

#include <functional>

using LPWORD = WORD*;

#define MAKELANGID(primary, sub) ((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary))
#define PRIMARYLANGID(lang) (static_cast<WORD>(lang) & 0x3FF)
#define SUBLANGID(lang) (static_cast<WORD>(lang) >> 10)
#define MAKELCID(lang, sort)                                                                       \
    ((static_cast<DWORD>(static_cast<WORD>(sort)) << 16) |                                         \
     static_cast<DWORD>(static_cast<WORD>(lang)))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))

#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7F
#define LANG_CZECH 0x05
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_TURKISH 0x1F
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SORT_DEFAULT 0x0

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007F
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000

#define ERROR_INVALID_FLAGS 1004L

// The user default locale and language as Windows numbers (0x0409 for en_US; a language
// without a number of its own answers its primary language's default).
LCID GetUserDefaultLCID();
LANGID GetUserDefaultLangID();

// ---------------------------------------------------------------------------------------
// Dates and times
// ---------------------------------------------------------------------------------------

#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

// Formats a date (null: today) with a picture: d dd ddd dddd (day, with a zero, short and
// long weekday), M MM MMM MMMM (month; the long name in the form the language uses after a
// day number when the picture has one), y yy yyyy (year), gg (era); text in 'quotes' is
// literal ('' is a quote), other characters stand as they are. Without a picture the
// locale's short date (DATE_SHORTDATE, the default) or long date. Answers the characters
// written with the terminator, or with size 0 the size needed; 0 with
// ERROR_INSUFFICIENT_BUFFER (nothing written past size), ERROR_INVALID_FLAGS (a picture
// and a date flag together) or ERROR_INVALID_PARAMETER (an impossible date).
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer,
                   int size);
// The same for a time (null: now): h hh (12-hour), H HH (24-hour), m mm, s ss, t tt (the
// first letter or the whole AM/PM text). The default picture is the locale's time with
// seconds.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                   int size);

// ---------------------------------------------------------------------------------------
// Locale information
// ---------------------------------------------------------------------------------------

#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F

// One item of a locale's conventions: LOCALE_SDECIMAL (the decimal separator) or
// LOCALE_STHOUSAND (the digit group separator). Answers the characters written with the
// terminator, or with size 0 the size needed; 0 with ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_FLAGS (another item) or ERROR_INVALID_PARAMETER (an unknown locale).
int GetLocaleInfoW(LCID locale, DWORD item, LPWSTR buffer, int size);

// ---------------------------------------------------------------------------------------
// Letter case and character types
// ---------------------------------------------------------------------------------------

#define LCMAP_LOWERCASE 0x00000100
#define LCMAP_UPPERCASE 0x00000200
#define LCMAP_LINGUISTIC_CASING 0x01000000

// Case mapping one character for one (Turkish and Azeri map i to İ and ı to I). Counts of
// -1 mean zero-terminated (the terminator is counted). Answers the characters written, or
// with size 0 the size needed. Other mappings: ERROR_INVALID_FLAGS.
int LCMapStringW(LCID locale, DWORD flags, LPCWSTR source, int sourceCount, LPWSTR target,
                 int targetCount);

// The user default language's case. A "string" whose value fits in 16 bits is one
// character, answered converted in the same form.
LPWSTR CharUpperW(LPWSTR text);
LPWSTR CharLowerW(LPWSTR text);
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);
BOOL IsCharAlphaW(WCHAR c);
BOOL IsCharAlphaNumericW(WCHAR c);
BOOL IsCharUpperW(WCHAR c);
BOOL IsCharLowerW(WCHAR c);
// A character of the ANSI code page (UTF-8 here, so only ASCII letters qualify).
BOOL IsCharAlphaA(CHAR c);

#define CT_CTYPE1 0x00000001
#define C1_UPPER 0x0001
#define C1_LOWER 0x0002
#define C1_DIGIT 0x0004
#define C1_SPACE 0x0008
#define C1_PUNCT 0x0010
#define C1_CNTRL 0x0020
#define C1_BLANK 0x0040
#define C1_XDIGIT 0x0080
#define C1_ALPHA 0x0100
#define C1_DEFINED 0x0200

// One C1_* word per character (count -1: up to the terminator, not counting it). Only
// CT_CTYPE1 is kept; others give ERROR_INVALID_FLAGS.
BOOL GetStringTypeW(DWORD infoType, LPCWSTR text, int count, LPWORD types);
// The same for 8-bit text in the Windows code page of the locale (1250 for Czech, 1252
// for German and English, 1254 for Turkish, ...): one word per byte. ERROR_INVALID_PARAMETER
// for a locale the layer has no code page for.
BOOL GetStringTypeExA(LCID locale, DWORD infoType, LPCSTR text, int count, LPWORD types);

// ---------------------------------------------------------------------------------------
// Keyboard language
// ---------------------------------------------------------------------------------------

PLATFORM_DECLARE_HANDLE(HKL);

// GetKeyboardLayout(0): the input method's language in both halves of the low 32 bits (a
// LANGID in the low word). The layer has one input method, so every thread id answers
// the same.
HKL GetKeyboardLayout(DWORD threadId);
// Replaces where the keyboard's language comes from (an empty function: Qt's input
// method); answers the previous source.
using PlatformKeyboardLanguageSource = std::function<LANGID()>;
PlatformKeyboardLanguageSource
SetPlatformKeyboardLanguageSource(PlatformKeyboardLanguageSource source);
