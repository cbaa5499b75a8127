// The program's small services: registry locations and readers, the version text, texts,
// files and links, themes and window placement.
#include "platform/testing/case_name.h"
#include "platform/win32.h"
#include "registrykeys.h"
#include "uistrings.h"
#include "utilities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stores bytes under a type of the caller's choice, so tests can write values that a normal writer
// would not produce, such as text with an odd size. The key is created if it is absent and opened
// otherwise. A failed ASSERT leaves only this helper; the calling test runs on.
void SetRaw(HKEY root, const QString& keyPath, const QString& name, DWORD type,
            const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    const std::u16string path = keyPath.toStdU16String();
    ASSERT_EQ(
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const std::u16string valueName = name.toStdU16String();
    RegSetValueExW(key, valueName.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

// Gives the UTF-16 bytes as the registry stores text, with the closing null unless told otherwise.
// "2.1" becomes three units and a null, 8 bytes.
std::vector<BYTE> TextBytes(const QString& text, bool terminated = true) {
    std::u16string value = text.toStdU16String();
    if (terminated) value.push_back(u'\0');
    const auto* bytes = reinterpret_cast<const BYTE*>(value.data());
    // The bytes are copied into the vector here, before the local string they point into goes
    // away.
    return {bytes, bytes + value.size() * sizeof(char16_t)};
}

// Values for the product lie directly in this key. Those of one version lie in a subkey named by
// CurrVersion, for example "\2.1" below it.
const QString kInstall = QStringLiteral("SOFTWARE\\Velmaris\\VrnXML Pennet");

struct ParseCase {
    const char* name;
    const char* text;
    bool ok;
    int major;
    int minor;
};
PRINT_CASE_BY_NAME(ParseCase)
class ParseVersionCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersionCases, AnswersWithoutRaising) {
    const ParseCase& c = GetParam();
    // No row expects -7, so finding it afterwards shows that a refused text left both outputs
    // untouched. A parser that stored the major number before checking the minor would fail on
    // "1.x".
    int major = -7;
    int minor = -7;
    EXPECT_EQ(ParseVersion(QString::fromUtf8(c.text), major, minor), c.ok);
    EXPECT_EQ(major, c.ok ? c.major : -7);
    EXPECT_EQ(minor, c.ok ? c.minor : -7);
}

// A missing minor part reads as 0, but a dot with nothing after it is refused. 4294967296 is 2 to
// the power of 32 and would wrap to 0 in 32 bits, so the parser has to notice the overflow instead
// of cutting the number.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseVersionCases,
    ::testing::Values(ParseCase{"Empty", "", false, 0, 0}, ParseCase{"MajorOnly", "3", true, 3, 0},
                      ParseCase{"MajorAndMinor", "3.17", true, 3, 17},
                      ParseCase{"LargestNumber", "2147483647.0", true, 2147483647, 0},
                      ParseCase{"WordMinor", "1.x", false, 0, 0},
                      ParseCase{"WordMajor", "beta", false, 0, 0},
                      ParseCase{"DotLast", "1.", false, 0, 0},
                      ParseCase{"ThreeParts", "1.2.3", false, 0, 0},
                      ParseCase{"MajorBeyond32Bits", "4294967296", false, 0, 0},
                      ParseCase{"MinorBeyond32Bits", "1.99999999999", false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FirstLineCase {
    const char* name;
    const char* text;
    // Length to take when the text has no line break; -1 takes the whole text. When there is a
    // break, the rows show that the part before it is returned whole: "ab\rcd\ref" with 1 gives
    // "ab", not "a".
    int n;
    const char* expected;
};
PRINT_CASE_BY_NAME(FirstLineCase)
class FirstLineCases : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLineCases, StopsAtTheFirstBreak) {
    const FirstLineCase& c = GetParam();
    EXPECT_EQ(FirstLine(QString::fromUtf8(c.text), c.n), QString::fromUtf8(c.expected));
}

// A carriage return and a line feed each end the line, whichever comes first. A break at the very
// start gives an empty text even with -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, FirstLineCases,
    ::testing::Values(FirstLineCase{"OnlyCarriageReturns", "ab\rcd\ref", 1, "ab"},
                      FirstLineCase{"LineFeedBeforeReturn", "ab\ncd\r", 1, "ab"},
                      FirstLineCase{"NoBreakFirstTwo", "abc", 2, "ab"},
                      FirstLineCase{"NoBreakWhole", "abc", -1, "abc"},
                      FirstLineCase{"BreakFirst", "\nabc", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClampCase {
    const char* name;
    QRect area;
    QRect in;
    QRect out;
};
PRINT_CASE_BY_NAME(ClampCase)
class ClampCases : public ::testing::TestWithParam<ClampCase> {
protected:
    // The area source is shared by the whole process. The empty one takes away the test's lambda,
    // so later tests do not see a made-up desktop.
    void TearDown() override { SetDesktopAreaSource({}); }
};

TEST_P(ClampCases, KeepsTheWindowOnTheDesktop) {
    const ClampCase& c = GetParam();
    // The rectangle is copied into the lambda, so the source does not depend on the parameter
    // object.
    SetDesktopAreaSource([area = c.area] { return area; });
    // ClampWindowRect changes these four in place. Width and height are passed rather than right
    // and bottom, because QRect's right() is x + width - 1 and would be one short.
    int left = c.in.x(), top = c.in.y(), width = c.in.width(), height = c.in.height();
    ClampWindowRect(left, top, width, height);
    EXPECT_EQ(QRect(left, top, width, height), c.out);
}

// The rows give a margin of 20. The largest size on 1024 by 768 is 1004 by 748, and a 600 by 400
// window at the corner goes to 1024 - 600 - 20 = 404 and 768 - 400 - 20 = 348. With a panel above,
// the lower edge is 30 + 738 = 768, so the top is 348 again. A width of 500 stays although 300
// grows to 600, so 600 is not a plain minimum.
INSTANTIATE_TEST_SUITE_P(
    Windows, ClampCases,
    ::testing::Values(
        ClampCase{"SmallGrows", {0, 0, 1024, 768}, {0, 0, 300, 300}, {0, 0, 600, 400}},
        ClampCase{"FitsUntouched", {0, 0, 1024, 768}, {10, 20, 500, 450}, {10, 20, 500, 450}},
        ClampCase{"TooLargeShrinks", {0, 0, 1024, 768}, {0, 0, 2000, 1000}, {0, 0, 1004, 748}},
        ClampCase{"PastTheCornerMovesBack",
                  {0, 0, 1024, 768},
                  {900, 700, 600, 400},
                  {404, 348, 600, 400}},
        ClampCase{"AreaBelowAPanel", {0, 30, 1024, 738}, {0, 500, 600, 400}, {0, 348, 600, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LocalUrlCase {
    const char* name;
    const char* text;
    bool local;
};
PRINT_CASE_BY_NAME(LocalUrlCase)
class LocalUrlCases : public ::testing::TestWithParam<LocalUrlCase> {};

TEST_P(LocalUrlCases, TellsFilesFromAddresses) {
    EXPECT_EQ(IsLocalFileURL(QString::fromUtf8(GetParam().text)), GetParam().local);
}

// A text without a scheme counts as a file, except the empty one. The colon in "C:\" must not be
// taken for the end of a scheme, and "FILE:" in capitals must still be recognised.
INSTANTIATE_TEST_SUITE_P(
    Texts, LocalUrlCases,
    ::testing::Values(LocalUrlCase{"Empty", "", false},
                      LocalUrlCase{"AbsolutePath", "/home/u/form.fo", true},
                      LocalUrlCase{"RelativePath", "forms/form.fo", true},
                      LocalUrlCase{"DriveLetterPath", "C:\\forms\\form.fo", true},
                      LocalUrlCase{"FileAddress", "FILE:///home/u/form.fo", true},
                      LocalUrlCase{"WebAddress", "http://example.org/form.fo", false},
                      LocalUrlCase{"SecureAddress", "https://example.org/", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpanCase {
    const char* name;
    int n;
    int x;
    int width;
};
PRINT_CASE_BY_NAME(SpanCase)
class StatusSpanCases : public ::testing::TestWithParam<SpanCase> {};

TEST_P(StatusSpanCases, LastPanelReachesTheEnd) {
    // Neither value is a possible result, so an output that was not set shows up.
    int x = -1, width = -1;
    // The panels take 100, 50 and 30 of a bar 400 wide. The last starts at 100 + 50 = 150 and gets
    // the rest, 250, in place of its own 30.
    GetStatusPanelSpan({100, 50, 30}, 400, GetParam().n, x, width);
    EXPECT_EQ(x, GetParam().x);
    EXPECT_EQ(width, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Panels, StatusSpanCases,
                         ::testing::Values(SpanCase{"First", 0, 0, 100},
                                           SpanCase{"Middle", 1, 100, 50},
                                           SpanCase{"Last", 2, 150, 250}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CaptionCase {
    const char* name;
    int state;
    int signatures;
    int kind;
    const char* expected;
};
PRINT_CASE_BY_NAME(CaptionCase)
class DocStateCases : public ::testing::TestWithParam<CaptionCase> {
protected:
    void SetUp() override {
        // The captions come from the chosen string set, which is shared state. Resetting before
        // and after keeps an earlier choice out of this test and this choice out of later ones.
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
    }
    void TearDown() override { ResetStringSetState(); }
};

TEST_P(DocStateCases, NamesKindAndSignature) {
    const CaptionCase& c = GetParam();
    EXPECT_EQ(GetDocStateCaption(c.state, c.signatures, c.kind), QString::fromUtf8(c.expected));
}

// State 0 alone does not mean unsigned: with 2 signatures the caption says signed, with none it
// says not signed. States 1 and 2 give the changed and the invalid wording, and kinds 2 and 5 both
// read as a form.
INSTANTIATE_TEST_SUITE_P(
    Documents, DocStateCases,
    ::testing::Values(CaptionCase{"PlainXml", 0, 0, 0, "XML document, not signed"},
                      CaptionCase{"FoWithoutFields", 0, 0, 1, "XSL-FO document, not signed"},
                      CaptionCase{"FormChanged", 1, 1, 2, "Form, signed but changed since"},
                      CaptionCase{"FormBadSignature", 2, 1, 5, "Form, signature not valid"},
                      CaptionCase{"UnknownStateWithSignatures", 0, 2, 2, "Form, signed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionText, FromTheFileDateUntilTheCoreSetsItsNumbers) {
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("pennet"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The time can be set only while the file is open. This date supplies the end of the text
    // below: year 05, then month and day as 0103, behind the version numbers.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2005, 1, 3), QTime(12, 0)),
                                 QFileDevice::FileModificationTime));
    file.close();
    SetVersionDateFile(program);
    SetVersionNumbers(1, 0);
    EXPECT_EQ(GetVersionText(), QStringLiteral("1.0.05.0103"));
    SetVersionNumbers(1, 4);
    EXPECT_EQ(GetVersionText(), QStringLiteral("1.4.05.0103"));

    SetRaw(HKEY_LOCAL_MACHINE, kInstall, QStringLiteral("CurrVersion"), REG_SZ,
           TextBytes(QStringLiteral("2.1")));
    // A build date from the registry wins over the file's date. Its own leading dot serves as the
    // separator, so the text has one dot after 1.4 and not two.
    SetRaw(HKEY_LOCAL_MACHINE, kInstall + QStringLiteral("\\2.1"), QStringLiteral("BuildDate"),
           REG_SZ, TextBytes(QStringLiteral(".20061130")));
    EXPECT_EQ(GetVersionText(), QStringLiteral("1.4.20061130"));

    // Both sources now fail: the file does not exist and BuildDate is a number instead of text.
    // The whole version text is then empty, although the numbers 1.4 are still set.
    SetVersionDateFile(folder.filePath(QStringLiteral("missing")));
    SetRaw(HKEY_LOCAL_MACHINE, kInstall + QStringLiteral("\\2.1"), QStringLiteral("BuildDate"),
           REG_DWORD, {1, 0, 0, 0});
    EXPECT_EQ(GetVersionText(), QString());
    // Numbers and date file outlive the test, so they are put back for those that follow.
    SetVersionNumbers(1, 0);
    SetVersionDateFile(QString());
}

struct StringValueCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    const char* expected;
};
PRINT_CASE_BY_NAME(StringValueCase)
class InstallDirValues : public ::testing::TestWithParam<StringValueCase> {};

TEST_P(InstallDirValues, ReadAsAFolderOrNothing) {
    const StringValueCase& c = GetParam();
    SetRaw(HKEY_LOCAL_MACHINE, kInstall, QStringLiteral("InstallDir"), c.type, c.data);
    EXPECT_EQ(GetProductDir(true, false), QString::fromUtf8(c.expected));
}

// The folder comes back with forward slashes and exactly one at the end. In the odd-sized row only
// whole UTF-16 units count: five bytes hold "/" and "o", the fifth byte is dropped, and the
// closing slash makes "/o/". The binary row holds readable text but is refused for its type.
INSTANTIATE_TEST_SUITE_P(
    Values, InstallDirValues,
    ::testing::Values(StringValueCase{"Text", REG_SZ, TextBytes(QStringLiteral("/opt/pennet")),
                                      "/opt/pennet/"},
                      StringValueCase{"WindowsSeparators", REG_SZ,
                                      TextBytes(QStringLiteral("\\opt\\pennet\\")), "/opt/pennet/"},
                      StringValueCase{"NotTerminated", REG_SZ,
                                      TextBytes(QStringLiteral("/opt/p"), false), "/opt/p/"},
                      StringValueCase{"OddSize", REG_SZ, {'/', 0, 'o', 0, 'p'}, "/o/"},
                      StringValueCase{"Empty", REG_SZ, {}, ""},
                      StringValueCase{"Number", REG_DWORD, {1, 0, 0, 0}, ""},
                      StringValueCase{"Binary", REG_BINARY, {'/', 0, 'x', 0, 0, 0}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerValueCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    int expected;
};
PRINT_CASE_BY_NAME(IntegerValueCase)
class IntegerValues : public ::testing::TestWithParam<IntegerValueCase> {};

TEST_P(IntegerValues, ReadOrTheDefault) {
    const IntegerValueCase& c = GetParam();
    SetRaw(HKEY_CURRENT_USER, QStringLiteral("Software\\Test"), QStringLiteral("Value"), c.type,
           c.data);
    TRegistryEx registry;
    // The key was written as "Software\Test"; the separators at both ends must not stop it from
    // being found.
    ASSERT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Test\\")));
    // No valid row holds -5, so it can only mean that the default was returned.
    EXPECT_EQ(registry.ReadIntegerDef(QStringLiteral("Value"), -5), c.expected);
}

// Both the type and the size must fit: a REG_DWORD of 2 or 8 bytes gives the default instead of
// being padded or cut. Four bytes of 0xFF read as signed -1, and the text "42" is not converted.
INSTANTIATE_TEST_SUITE_P(
    Values, IntegerValues,
    ::testing::Values(IntegerValueCase{"Integer", REG_DWORD, {0x2A, 0, 0, 0}, 42},
                      IntegerValueCase{"Negative", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
                      IntegerValueCase{"ShortInteger", REG_DWORD, {0x2A, 0}, -5},
                      IntegerValueCase{"LongInteger", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, -5},
                      IntegerValueCase{"QuadWord", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, -5},
                      IntegerValueCase{"Text", REG_SZ, TextBytes(QStringLiteral("42")), -5},
                      IntegerValueCase{"Binary", REG_BINARY, {0x2A, 0, 0, 0}, -5}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs a registry with no values under kInstall at the start, as its first checks expect nothing
// but defaults. The values are then added one at a time, so each step shows what a single missing
// part leads to.
TEST(InstallData, MissingPartsGiveTheirDefaults) {
    EXPECT_EQ(GetProductDir(true, true), QString());
    EXPECT_EQ(ReadBuildDate(), QString());
    EXPECT_EQ(ReadLangVer(), QStringLiteral("us"));
    SetRaw(HKEY_LOCAL_MACHINE, kInstall, QStringLiteral("InstallDir"), REG_SZ,
           TextBytes(QStringLiteral("/opt/p")));
    // The version folder is asked for but CurrVersion is missing, so the product folder is
    // returned alone instead of an empty text.
    EXPECT_EQ(GetProductDir(true, true), QStringLiteral("/opt/p/"));
    SetRaw(HKEY_LOCAL_MACHINE, kInstall, QStringLiteral("CurrVersion"), REG_SZ,
           TextBytes(QStringLiteral("2.1")));
    EXPECT_EQ(GetProductDir(true, true), QStringLiteral("/opt/p/2.1/"));
    EXPECT_EQ(GetProductDir(false, true), QString());
    EXPECT_EQ(ReadLangVer(), QStringLiteral("us"));
    SetRaw(HKEY_LOCAL_MACHINE, kInstall + QStringLiteral("\\2.1"), QStringLiteral("LangVer"),
           REG_SZ, TextBytes(QStringLiteral("cz")));
    EXPECT_EQ(ReadLangVer(), QStringLiteral("cz"));
}

TEST(InstallData, AMegabyteValueAndKeyNameAreReadWhole) {
    // With the slash and the closing null this is 524290 units, or 1048580 bytes. A reader with a
    // buffer of fixed size would cut it or fail.
    const QString folder = QStringLiteral("/") + QString(512 * 1024, u'd');
    SetRaw(HKEY_LOCAL_MACHINE, kInstall, QStringLiteral("InstallDir"), REG_SZ, TextBytes(folder));
    EXPECT_EQ(GetProductDir(true, false), folder + u'/');
    // The version is used as part of a key path, so this one leads to a key name half a million
    // characters long. The lookup has to end in an empty date.
    const QString longVersion = QString(512 * 1024, u'v');
    SetRaw(HKEY_LOCAL_MACHINE, kInstall, QStringLiteral("CurrVersion"), REG_SZ,
           TextBytes(longVersion));
    EXPECT_EQ(ReadBuildDate(), QString()); // no such version key
}

TEST(InstallData, TheTestWindowHandleIsPublished) {
    // The value goes through INT_PTR so that it has the width of a pointer before the cast. It is
    // small enough to come back unchanged from the 32-bit integer read below.
    WriteTestWindowHandle(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)));
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(GetEditionRegKey()));
    EXPECT_EQ(registry.ReadIntegerDef(QStringLiteral("TestPennetWnd"), 0), 0x1234);
}

TEST(Utf8File, ReplacesTheTargetWithoutAMark) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("data.xml"));
    // Longer than the text that follows, so a save that wrote over the start without shortening
    // the file would leave a tail behind.
    ASSERT_TRUE(SaveUtf8File(path, QStringLiteral("old text that is longer")));
    ASSERT_TRUE(SaveUtf8File(path, QStringLiteral("<a>Grüße</a>")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9F escape. The exact comparison also rules out a byte order mark at the start.
    EXPECT_EQ(file.readAll(), QByteArray("<a>Gr\xC3\xBC\xC3\x9F"
                                         "e</a>"));
    // A helper file left in the folder by either save would show up in this list.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.xml")});
    EXPECT_FALSE(
        SaveUtf8File(folder.filePath(QStringLiteral("missing/data.xml")), QStringLiteral("x")));
}

TEST(Utf8File, AFailedWriteKeepsTheOldFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("data.xml"));
    ASSERT_TRUE(SaveUtf8File(path, QStringLiteral("kept")));
    // The file itself stays writable; only making new entries in its folder is barred. The save is
    // expected to fail here, so it has to go through a second file in that folder rather than
    // write in place.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool written = SaveUtf8File(path, QStringLiteral("lost"));
    // Given back before the first check, so the temporary folder can be deleted however the test
    // ends.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root is not bound by the folder's permissions, so its save may succeed. The last check
    // accepts either outcome as long as the content agrees with the answer.
    if (geteuid() != 0) {
        EXPECT_FALSE(written);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written ? QByteArray("lost") : QByteArray("kept"));
}

TEST(Shortcuts, ALinkLeadsToItsTargetAndOtherPathsStay) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("form.fo"));
    // Creates an empty file; the unnamed QFile closes it at the end of the statement.
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = folder.filePath(QStringLiteral("link.fo"));
    const QString linkToLink = folder.filePath(QStringLiteral("link2.fo"));
    const QString dangling = folder.filePath(QStringLiteral("dangling.fo"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QFile::link(link, linkToLink));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone.fo")), dangling));
    // The temporary folder may itself be reached through a link, so results are compared with the
    // fully resolved path and not with target.
    const QString canonical = QFileInfo(target).canonicalFilePath();
    EXPECT_EQ(ResolveShortcut(link), canonical);
    EXPECT_EQ(ResolveShortcut(linkToLink), canonical);
    // A link whose target is gone is answered with its own path, not with the missing target and
    // not with an empty text.
    EXPECT_EQ(ResolveShortcut(dangling), dangling);
    EXPECT_EQ(ResolveShortcut(target), target);
    EXPECT_EQ(ResolveShortcut(QStringLiteral("/no/such/file")), QStringLiteral("/no/such/file"));
}

TEST(Shell, DocumentsAndTheSupportPageOpenInTheDesktopsProgram) {
    ResetStringSetState();
    SetStringSetName(QStringLiteral("xmlPennet"));
    std::vector<std::vector<std::string>> launched;
    // The hook takes the place of the real launch, so no program starts. It answers 0 and keeps
    // the arguments for the checks below.
    PlatformLaunchHook previous = SetPlatformLaunchHook(
        [&launched](const std::vector<std::string>& argv, const std::string&) {
            launched.push_back(argv);
            return 0;
        });
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("form.fo"));
    QFile(document).open(QIODevice::WriteOnly);
    OpenWithShell(nullptr, document);
    OpenSupportPage(nullptr);
    // Must come before the ASSERT, which can leave the test early: the lambda refers to the local
    // list and must not stay installed after it is gone.
    SetPlatformLaunchHook(previous);
    ResetStringSetState();
    ASSERT_EQ(launched.size(), 2u);
    // Only the last argument is checked, because the program in front of it depends on the
    // desktop.
    EXPECT_EQ(launched[0].back(), document.toStdString());
    EXPECT_EQ(launched[1].back(), "https://support.pennet.example/");
}

// RecordBox is a plain function with no state of its own, so what it sees is collected here. A
// test has to clear the list before it installs the hook.
QStringList boxes;
int RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    // One entry per box: caption, text and the icon bits in hex, joined by bars. The mask drops
    // the button flags, so an error icon is recorded as 10 whatever buttons go with it.
    boxes << QString::fromStdU16String(caption) + u'|' + QString::fromStdU16String(text) + u'|' +
                 QString::number(type & MB_ICONMASK, 16);
    // Answers as if OK had been pressed, so the caller goes on without waiting for a user.
    return IDOK;
}

TEST(Messages, TitleAndMissingLibraryTextComeFromTheSet) {
    ResetStringSetState();
    SetStringSetName(QStringLiteral("xmlPennet"));
    boxes.clear();
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordBox);
    ShowCannotFindDll(nullptr, GetMsgTitle(), QStringLiteral("Hopwire.dll"));
    PlatformSetMessageBoxHook(previous);
    ResetStringSetState();
    EXPECT_EQ(boxes,
              QStringList{QStringLiteral("Pennet|Cannot find the library \"Hopwire.dll\".|10")});
}

TEST(Themes, EachRowGivesItsLookAndOthersReadAsTheFirst) {
    QWidget first, outside, classic;
    // Rows 0 and 3 are real themes and 7 is outside the table. The outside widget must match the
    // first in name, palette and style.
    ApplyTheme(&first, 0);
    ApplyTheme(&outside, 7);
    ApplyTheme(&classic, 3);
    EXPECT_EQ(outside.property("themeName").toString(), QStringLiteral("Office11Adaptive"));
    EXPECT_EQ(outside.palette(), first.palette());
    EXPECT_EQ(outside.style(), first.style());
    EXPECT_EQ(classic.property("themeName").toString(), QStringLiteral("Default"));
    // Shows that the palettes do differ between rows; without this the equality above could hold
    // even if ApplyTheme changed nothing.
    EXPECT_NE(classic.palette().color(QPalette::Window), first.palette().color(QPalette::Window));
    // A negative index falls back to the first row as well, so a bad stored number on either side
    // still gives a usable theme.
    EXPECT_STREQ(ThemeFor(-1).captionKey, "sThema2003");
    EXPECT_FALSE(ThemeFor(3).xpStyles);
    EXPECT_EQ(ThemeFor(3).flatMenuStyle, 2);
}

// The whole text must be a number: "1x" gives the default and not 1. 99999999999 is beyond the
// largest 32-bit value, 2147483647, and gives the default instead of a wrapped number.
TEST(Numbers, TextsThatAreNoNumberGiveTheDefault) {
    EXPECT_EQ(StrToIntDef(QStringLiteral("12"), 3), 12);
    EXPECT_EQ(StrToIntDef(QString(), 3), 3);
    EXPECT_EQ(StrToIntDef(QStringLiteral("1x"), 3), 3);
    EXPECT_EQ(StrToIntDef(QStringLiteral("99999999999"), 3), 3);
}

} // namespace
