// The PDF printer as the PDF printer driver: opened under the driver's names, handing each
// job to the program that registered as its receiver, taking the output and the save
// options from the job's key, and leaving no file when a job fails.
#include "platform/win32.h"
#include "platform/win32/tests/user_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>

namespace {

// Each test plays both ends of a print job: a Receiver stands in for the desktop program, and
// PrintPage sends one page through GDI to the named printer. While the job runs, the driver's
// start message reaches the hook the Receiver installed, which records the job id and writes its
// JobAnswer into that job's registry key. The tests then look at PrintPage's result, the files in
// the temporary folder and the driver's own account of the last job. A Receiver must be alive
// before PrintPage is called, and for the current driver it must also have called Register. Hooks,
// driver generation and dialog hook are shared by the whole process, so they are undone after use.
const char16_t* const kReceivers =
    u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\Receips";

// The size is in bytes and counts the terminating null, as REG_SZ expects: "No" is stored as (2 +
// 1) * 2 = 6 bytes.
void SetText(HKEY key, const char16_t* name, const std::u16string& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
}

void SetNumber(HKEY key, const char16_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// What the receiving program writes into a job's key, as text values.
struct JobAnswer {
    // When this is empty, the current driver's hook writes no file name at all, while the older
    // driver's hook writes an empty one.
    std::u16string output;
    std::u16string showDialog = u"No";
    std::u16string whenExists = u"Overwrite";
};

// A program window that answers the driver's start-of-document message as the desktop
// program does; it records the job ids it was sent.
class Receiver {
public:
    // The hooks sit in a process-wide map keyed by message number, so a second Receiver alive at
    // the same time would replace the first one's entries. They capture `this`, so the object has
    // to stay where it was built.
    explicit Receiver(JobAnswer answer) : answer_(std::move(answer)) {
        message_ = RegisterWindowMessageW(u"PDFXC3_StartDoc");
        older_ = RegisterWindowMessageW(u"PDFXC2_StartDoc");
        window_ = CreateWindowExW(0, usertest::RecordingClass(), u"program", WS_OVERLAPPEDWINDOW, 0,
                                  0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        usertest::Hooks()[message_] = [this](HWND, WPARAM, LPARAM job) {
            jobs_.push_back(DWORD(job));
            // The key is named after the job id in eight upper-case hexadecimal digits: job 26
            // gives "0000001A".
            const std::u16string name =
                u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\" +
                QString::asprintf("%.8X", unsigned(job)).toStdU16String();
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr);
            if (!answer_.output.empty()) SetText(key, u"Save.FullFileName", answer_.output);
            SetText(key, u"Save.ShowSaveDialog", answer_.showDialog);
            SetText(key, u"Save.WhenExists", answer_.whenExists);
            SetText(key, u"Compression.Graphics", u"Yes");
            // Stored as a number, unlike its neighbours; the job's option list later shows it as
            // the text "3".
            SetNumber(key, u"General.PDFSpec", 3);
            RegCloseKey(key);
            return LRESULT(0);
        };
        usertest::Hooks()[older_] = [this](HWND, WPARAM, LPARAM job) {
            jobs_.push_back(DWORD(job));
            const std::u16string name = u"Software\\DocuTrack\\PDFXChange 2\\Control\\" +
                                        QString::asprintf("%.8x", unsigned(job)).toStdU16String();
            HKEY key = nullptr;
            // Here the key is opened, not created, so it must already exist under
            // HKEY_LOCAL_MACHINE when the message arrives. If it doesn't, the job id is still
            // recorded but no answer is written.
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_ALL_ACCESS, &key) ==
                ERROR_SUCCESS) {
                SetText(key, u"FName", answer_.output);
                const BYTE embed = 1;
                RegSetValueExW(key, u"Embedd All Fonts", 0, REG_BINARY, &embed, 1);
                RegCloseKey(key);
            }
            return LRESULT(0);
        };
    }
    // The hooks go first because they point at this object and would otherwise write to a
    // destroyed jobs_.
    ~Receiver() {
        usertest::Hooks().erase(message_);
        usertest::Hooks().erase(older_);
        DestroyWindow(window_);
    }
    // Stores the window's handle as a number under the program's value name. Registering again
    // overwrites that value, so in a loop the newest Receiver is the one on record.
    void Register() {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, kReceivers, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        SetNumber(key, u"VrnXML.App", DWORD(reinterpret_cast<uintptr_t>(window_)));
        RegCloseKey(key);
    }
    const std::vector<DWORD>& Jobs() const { return jobs_; }

private:
    JobAnswer answer_;
    UINT message_ = 0, older_ = 0;
    HWND window_ = nullptr;
    std::vector<DWORD> jobs_;
};

// One page with a word on it, through the named printer; the job's result (EndDoc, or
// the failing step's SP_ERROR).
int PrintPage(const char16_t* printer, const char* word = "Driven") {
    HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, nullptr);
    // -2 tells a printer that could not be opened apart from SP_ERROR, which is -1.
    if (!dc) return -2;
    DOCINFOW info{sizeof info, u"job", nullptr, nullptr, 0};
    int result = StartDocW(dc, &info);
    if (result > 0) {
        result = StartPage(dc);
        if (result > 0) {
            // In MM_TWIPS a unit is 1/1440 inch and y grows upwards, so (1440, -1440) is one inch
            // in from the left and one inch down from the top.
            SetMapMode(dc, MM_TWIPS);
            const QString text = QString::fromLatin1(word);
            TextOutW(dc, 1440, -1440, reinterpret_cast<LPCWSTR>(text.utf16()), int(text.size()));
            result = EndPage(dc);
        }
        // The comma expression aborts the started job but keeps the failing step's code as the
        // result. A job that StartDocW refused never gets here, as there is nothing to abort.
        result = result > 0 ? EndDoc(dc) : (AbortDoc(dc), result);
    }
    DeleteDC(dc);
    return result;
}

// Gives the tool a 20 second limit and returns its standard output only; a tool that cannot start
// yields an empty text.
QString ToolOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList FilesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files);
}

class PdfDriver : public testing::Test {
protected:
    // Tests switch the generation to 0 or 2 and install dialog hooks; without this reset the next
    // test would inherit them.
    void TearDown() override {
        PlatformSetPdfDriverGeneration(3);
        PlatformSetCommonDialogHook(nullptr);
    }
    QTemporaryDir dir_;
};

// Starts at generation 3, where only the current name opens. Generation 0 refuses that name to
// OpenPrinterW and CreateDCW alike, and generation 2 accepts the older name instead.
TEST_F(PdfDriver, AnswersUnderTheDriversNameOnly) {
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(PLATFORM_PDF_DRIVER_NAME), &printer, nullptr));
    ClosePrinter(printer);
    EXPECT_FALSE(
        OpenPrinterW(const_cast<LPWSTR>(PLATFORM_PDF_DRIVER_OLDER_NAME), &printer, nullptr));
    PlatformSetPdfDriverGeneration(0);
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(PLATFORM_PDF_DRIVER_NAME), &printer, nullptr));
    EXPECT_FALSE(CreateDCW(u"WINSPOOL", PLATFORM_PDF_DRIVER_NAME, nullptr, nullptr));
    PlatformSetPdfDriverGeneration(2);
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(PLATFORM_PDF_DRIVER_NAME), &printer, nullptr));
    EXPECT_TRUE(
        OpenPrinterW(const_cast<LPWSTR>(PLATFORM_PDF_DRIVER_OLDER_NAME), &printer, nullptr));
    ClosePrinter(printer);
    HDC dc = CreateDCW(u"WINSPOOL", PLATFORM_PDF_DRIVER_OLDER_NAME, nullptr, nullptr);
    EXPECT_TRUE(dc);
    DeleteDC(dc);
}

TEST_F(PdfDriver, HandsTheJobToItsReceiverAndWritesWhereTheKeySays) {
    const QString target = dir_.filePath("exported.pdf");
    Receiver program({target.toStdU16String()});
    program.Register();
    ASSERT_GT(PrintPage(PLATFORM_PDF_DRIVER_NAME), 0);
    ASSERT_EQ(program.Jobs().size(), 1u);
    EXPECT_EQ(FilesIn(dir_), QStringList{"exported.pdf"});
    EXPECT_TRUE(ToolOutput("pdftotext", {target, "-"}).contains("Driven"));
    // Fonts are embedded.
    const QString fonts = ToolOutput("pdffonts", {target});
    // Looks for a font row whose first yes/no column, the embedded one, is "no", followed by two
    // more such columns and the object number. "no yes yes 12" matches; "yes no yes 12" does not,
    // because a digit comes where the third yes/no is needed.
    EXPECT_FALSE(fonts.contains(QRegularExpression(" no +(yes|no) +(yes|no) +\\d")))
        << fonts.toStdString();

    const PLATFORM_PDF_DRIVER_JOB job = PlatformLastPdfDriverJob();
    EXPECT_EQ(job.id, program.Jobs()[0]);
    EXPECT_EQ(QString::fromStdU16String(job.output), target);
    const std::pair<std::u16string, std::u16string> pdfVersion{u"General.PDFSpec", u"3"};
    EXPECT_NE(std::find(job.options.begin(), job.options.end(), pdfVersion), job.options.end());
    // The job's key is gone once read.
    const std::u16string key = u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\" +
                               QString::asprintf("%.8X", unsigned(job.id)).toStdU16String();
    HKEY opened = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
}

TEST_F(PdfDriver, ReplacesAnExistingFileOnlyWhenTold) {
    const QString target = dir_.filePath("exists.pdf");
    struct Case {
        const char16_t* whenExists;
        bool replaced;
    } cases[] = {{u"Overwrite", true}, {u"Append", false}, {u"", false}};
    for (const Case& c : cases) {
        // Written afresh each round, since the Overwrite round replaces the contents the next
        // round compares with.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old");
        old.close();
        Receiver program({target.toStdU16String(), u"No", c.whenExists});
        program.Register();
        const int result = PrintPage(PLATFORM_PDF_DRIVER_NAME);
        EXPECT_EQ(result > 0, c.replaced);
        QFile now(target);
        now.open(QIODevice::ReadOnly);
        EXPECT_EQ(now.readAll() == "old", !c.replaced);
        EXPECT_EQ(FilesIn(dir_), QStringList{"exists.pdf"});
    }
}

TEST_F(PdfDriver, ShowsItsSaveDialogUnlessToldNot) {
    // Static so that the lambda can use it without a capture.
    static QString chosen;
    chosen = dir_.filePath("chosen.pdf");
    PlatformSetCommonDialogHook([](PLATFORM_COMMDLG* dialog) {
        dialog->files = {chosen.toStdU16String()};
        return TRUE;
    });
    // The key names named.pdf, yet only chosen.pdf may appear: the dialog's answer takes
    // precedence over the key's.
    Receiver program({dir_.filePath("named.pdf").toStdU16String(), u"Yes"});
    program.Register();
    ASSERT_GT(PrintPage(PLATFORM_PDF_DRIVER_NAME), 0);
    EXPECT_EQ(FilesIn(dir_), QStringList{"chosen.pdf"});

    // Cancelled: no job, no file.
    PlatformSetCommonDialogHook([](PLATFORM_COMMDLG*) { return FALSE; });
    // Removes the first job's file so that the empty folder below speaks for the cancelled job
    // alone.
    QFile::remove(chosen);
    EXPECT_LT(PrintPage(PLATFORM_PDF_DRIVER_NAME), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
    EXPECT_TRUE(FilesIn(dir_).isEmpty());
}

TEST_F(PdfDriver, UnwritableTargetFailsTheJobAndLeavesNothing) {
    // An ordinary file, used below as if it were a folder; it is also the one file that must
    // remain at the end.
    QFile plain(dir_.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* name;
        QString target;
    } cases[] = {
        {"folder that is a file", dir_.filePath("plain/out.pdf")},
        {"missing folder", dir_.filePath("missing/out.pdf")},
        {"name of 5,000 characters", dir_.filePath(QString(5000, u'n') + ".pdf")},
    };
    for (const Case& c : cases) {
        Receiver program({c.target.toStdU16String()});
        program.Register();
        EXPECT_LT(PrintPage(PLATFORM_PDF_DRIVER_NAME), 0) << c.name;
        EXPECT_FALSE(QFile::exists(c.target)) << c.name;
    }
    EXPECT_EQ(FilesIn(dir_), QStringList{"plain"});
}

// A full disk: the process may not write files beyond a few kilobytes while the job runs.
TEST_F(PdfDriver, WriteCutShortAbortsTheJobAndLeavesNoPartialFile) {
    const QString target = dir_.filePath("full.pdf");
    Receiver program({target.toStdU16String()});
    program.Register();
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the driver can handle.
    auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = PrintPage(PLATFORM_PDF_DRIVER_NAME);
    // Limit and signal are restored before any check, so a failed check can't hit the limit or
    // leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_LT(result, 0);
    EXPECT_TRUE(FilesIn(dir_).isEmpty()) << FilesIn(dir_).join(", ").toStdString();
    // With room enough the same job is written.
    ASSERT_GT(PrintPage(PLATFORM_PDF_DRIVER_NAME), 0);
    EXPECT_EQ(FilesIn(dir_), QStringList{"full.pdf"});
}

TEST_F(PdfDriver, OlderDriverBroadcastsAndAddsTheExtension) {
    PlatformSetPdfDriverGeneration(2);
    // Register is not called: the older driver's message must reach the window without it. The
    // output has no extension, so "older" has to become "older.pdf".
    Receiver program({dir_.filePath("older").toStdU16String()});
    ASSERT_GT(PrintPage(PLATFORM_PDF_DRIVER_OLDER_NAME), 0);
    ASSERT_EQ(program.Jobs().size(), 1u);
    EXPECT_EQ(FilesIn(dir_), QStringList{"older.pdf"});
    const PLATFORM_PDF_DRIVER_JOB job = PlatformLastPdfDriverJob();
    // The single byte 1 that the hook stored as REG_BINARY is listed as two hexadecimal digits.
    const std::pair<std::u16string, std::u16string> embed{u"Embedd All Fonts", u"01"};
    EXPECT_NE(std::find(job.options.begin(), job.options.end(), embed), job.options.end());
}

} // namespace
