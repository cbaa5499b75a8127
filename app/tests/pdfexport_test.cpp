// Export to PDF through the layer's PDF printer driver: the output name's rules, the
// receiver and the job's options in the registry, and the whole export of a sample form
// by the real core (the PDF read back with pdfinfo and pdftotext).
#include "../pdfexport.h"
#include "../savedialog.h"
#include "../xmlobject.h"
#include "corestore.h"

#include "platform/testing/case_name.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// TMPDIR must be set by whatever starts the test. When it is missing the result is empty, and the
// paths built from it would begin at the root of the file system.
QString TestFolder() {
    return QString::fromLocal8Bit(std::getenv("TMPDIR"));
}

// The key under HKEY_CURRENT_USER in which the tests look for the program's receiver entry,
// "VrnXML.App". The entry is there while a receiver is set and gone once it has been used or
// cleared.
const char16_t* const kReceivers =
    u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\Receips";

// A value of a key as text (strings as they are, numbers in decimal, bytes in hex); "-"
// when the key or value is missing.
QString Value(HKEY root, const std::u16string& path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return QStringLiteral("-");
    DWORD type = 0;
    // The zeroed buffer ends a text even when it was stored without its terminator. A value of
    // more than 1024 bytes makes the query fail and so reads as "-", like a missing one.
    BYTE data[1024] = {};
    DWORD size = sizeof data;
    const LONG status = RegQueryValueExW(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return QStringLiteral("-");
    // The form of the result shows part of the type: a DWORD 0 reads "0", while a single zero byte
    // reads "00". A stored empty string gives an empty text, which differs from the "-" of a
    // missing value.
    if (type == REG_SZ) return QString::fromUtf16(reinterpret_cast<const char16_t*>(data));
    if (type == REG_DWORD) return QString::number(*reinterpret_cast<const DWORD*>(data));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).toHex());
}

// Runs a command-line tool and returns what it printed. A tool that cannot be started gives an
// empty text, so the caller's search in the text fails and no separate error path is needed.
QString Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

LRESULT CALLBACK ProgramWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The driver's message is offered to the export code first. True means it was the driver's and
    // goes no further; every other message gets the default handling, which creating and
    // destroying the window rely on.
    if (DispatchPdfDriverMessage(message, wParam, lParam)) return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A top-level window that passes the driver's message on, as the main window does.
HWND MakeProgramWindow() {
    // The static runs the registration once per process. Registering the same class name again
    // would fail, so later windows reuse the first result.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ProgramWindowProc;
        wc.lpszClassName = u"PdfExportTestWindow";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    // The style lacks WS_VISIBLE, so the window is created hidden; it is needed only as a target
    // for messages. The caller owns the handle and has to destroy it.
    return CreateWindowExW(0, u"PdfExportTestWindow", u"program", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                           200, nullptr, nullptr, nullptr, nullptr);
}

// Types the path into the save dialog's name and presses Return, as a person would.
void TypeAndSave(TXMLSaveDialog& d, const QString& path) {
    // "fileNameEdit" is the object name Qt gives the name field in its own file dialog, so this
    // depends on the Qt dialog being used and not a native one.
    auto* edit = d.Dialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    edit->setText(path);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
}

// Gives each test a known desktop folder and the newer driver, detected afresh. The driver's
// generation, the detected state and the receiver all outlive a test, so both ends of a test set
// them.
class PdfExport : public testing::Test {
protected:
    void SetUp() override {
        // The desktop of a temporary XDG setting.
        desktop_ = TestFolder() + QStringLiteral("/desk");
        QDir().mkpath(desktop_);
        QDir().mkpath(QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")));
        // user-dirs.dirs is where XDG desktops record the user's folders. The output name test
        // expects names without a folder to land in the one written here.
        QFile dirs(QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")) +
                   QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"" + desktop_.toUtf8() + "\"\n");
        // Closing flushes the line to disk; until then it may sit in the QFile's buffer, where a
        // reader of the file would not find it.
        dirs.close();
        PlatformSetPdfDriverGeneration(3);
        // Detection has to follow each change of generation, because the version, printer name and
        // message the tests check are those found by the latest detection.
        DetectPdfDriver();
    }
    void TearDown() override {
        PlatformSetPdfDriverGeneration(3);
        DetectPdfDriver();
        // A receiver left by a test that stopped early would otherwise be picked up by the next
        // driver message.
        SetPdfReceiver(false, nullptr);
    }
    QString desktop_;
};

// A dot counts as the start of an extension only inside the file name and not as its first
// character. "/home/a.b/form" has its dot in the folder and ".hidden" starts with one, so both get
// ".pdf" added, while "two.dots.fo" loses only ".fo". A name without a folder goes to the desktop.
TEST_F(PdfExport, OutputNameReplacesOnlyTheFileNamesExtension) {
    struct Case {
        const char* path;
        const char* output; // "~" stands for the desktop folder
    } cases[] = {
        {"/home/a/form.fo", "/home/a/form.pdf"},
        {"/home/a.b/form", "/home/a.b/form.pdf"},
        {"/home/a.b/form.fo", "/home/a.b/form.pdf"},
        {"/home/a/two.dots.fo", "/home/a/two.dots.pdf"},
        {"/home/a/.hidden", "/home/a/.hidden.pdf"},
        {"form.fo", "~/form.pdf"},
        {"form", "~/form.pdf"},
    };
    for (const Case& c : cases) {
        SetPdfOutputName(QString::fromUtf8(c.path));
        EXPECT_EQ(PdfOutputName(), QString::fromUtf8(c.output).replace(u'~', desktop_)) << c.path;
    }
}

TEST_F(PdfExport, DriverDetectedByItsPrinterName) {
    EXPECT_EQ(PdfDriverVersion(), kPdfDriverNewer);
    EXPECT_EQ(GetPdfPrinterName(), QStringLiteral("PDF-XChange 3.0"));
    // RegisterWindowMessageW returns the same number for the same text, so registering the text
    // again shows which one the export code used.
    EXPECT_EQ(PdfStartDocMessage(), RegisterWindowMessageW(u"PDFXC3_StartDoc"));
    EXPECT_TRUE(IsPdfExportAvailable());
    PlatformSetPdfDriverGeneration(2);
    EXPECT_EQ(DetectPdfDriver(), kPdfDriverOlder);
    EXPECT_EQ(GetPdfPrinterName(), QStringLiteral("PDF-XChange 2.5 DE"));
    EXPECT_EQ(PdfStartDocMessage(), RegisterWindowMessageW(u"PDFXC2_StartDoc"));
}

TEST_F(PdfExport, FirstStartOfDocumentMessageWritesTheJobsOptions) {
    SetPdfOutputName(QStringLiteral("/forms/stall.fo"));
    // No window exists behind this handle. The test only needs a recognisable number: 0x10012 is
    // read back from the registry as "65554".
    const HWND window = reinterpret_cast<HWND>(uintptr_t(0x10012));
    SetPdfReceiver(true, window);
    EXPECT_TRUE(IsPdfReceiverSet());
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kReceivers, u"VrnXML.App"), QString::number(0x10012));

    // The lParam carries the job's number, and the job's key is named after it in eight
    // hexadecimal digits: 0x2A gives 0000002A. This first message also uses up the receiver, as
    // the next two checks show.
    EXPECT_TRUE(DispatchPdfDriverMessage(PdfStartDocMessage(), 0, 0x2A));
    EXPECT_FALSE(IsPdfReceiverSet());
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kReceivers, u"VrnXML.App"), QStringLiteral("-"));
    const std::u16string job =
        u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\0000002A";
    // Value() turns numbers into decimal text, so an expected "1" matches a DWORD 1 as well as the
    // string "1". The table checks contents and not registry types.
    struct Option {
        const char16_t* name;
        const char* value;
    } options[] = {
        {u"Save.FullFileName", "/forms/stall.pdf"},
        {u"Save.ShowSaveDialog", "No"},
        {u"Save.WhenExists", "Overwrite"},
        {u"Compression.Graphics", "Yes"},
        {u"Compression.ASCII", "No"},
        {u"Compression.Text", "Yes"},
        {u"Compression.Color.Method", "Auto"},
        {u"Compression.Indexed.Method", "Auto"},
        {u"Compression.Mono.Method", "Auto"},
        {u"Fonts.Embedd.All", "1"},
        {u"Save.App.Run", "Default"},
        {u"Links.Analize", "1"},
        {u"Email.Type", "0"},
        {u"General.PDFSpec", "3"},
        {u"Security.Use", "0"},
        {u"Info.Use", "0"},
        {u"Watermarks.Print", "0"},
    };
    for (const Option& o : options)
        EXPECT_EQ(Value(HKEY_CURRENT_USER, job, o.name), QString::fromLatin1(o.value))
            << QString::fromUtf16(o.name).toStdString();

    // A second message finds no receiver: no key for its job.
    EXPECT_TRUE(DispatchPdfDriverMessage(PdfStartDocMessage(), 0, 0x2B));
    // The message was still reported as handled: true says that it belongs to the driver, not that
    // options were written. The missing value under this key shows the difference.
    const std::u16string second =
        u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\0000002B";
    EXPECT_EQ(Value(HKEY_CURRENT_USER, second, u"Save.FullFileName"), QStringLiteral("-"));
    // Any other message is not the driver's.
    EXPECT_FALSE(DispatchPdfDriverMessage(WM_USER, 0, 0x2C));
}

TEST_F(PdfExport, OlderDriversOptionsGoOnlyIntoTheKeyItMade) {
    PlatformSetPdfDriverGeneration(2);
    DetectPdfDriver();
    SetPdfOutputName(QStringLiteral("/forms/stall.fo"));
    const std::u16string job = u"Software\\DocuTrack\\PDFXChange 2\\Control\\0000002a";
    // This first call finds no key for the job and must not create one, so FName stays missing.
    WritePdfJobOptions2(0x2A);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, job, u"FName"), QStringLiteral("-"));

    HKEY key = nullptr;
    // Takes the driver's part by creating the job's key. The same call with the same number then
    // fills it in.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, job.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    WritePdfJobOptions2(0x2A);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, job, u"FName"), QStringLiteral("/forms/stall.pdf"));
    // These expectations use all forms of Value(): "00" and "01" are single bytes, "-" means that
    // CompressionASCII was not written, and the empty text for RunApp means a value that exists
    // but holds nothing.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, job, u"Compression Used"), QStringLiteral("00"));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, job, u"CompressionASCII"), QStringLiteral("-"));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, job, u"Embedd All Fonts"), QStringLiteral("01"));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, job, u"RunApp"), QString());
}

// The real core prints a sample form to the driver.
class PdfExportRoad : public PdfExport {
protected:
    // The base part runs first, so the driver is in place before the core opens the sample. The
    // document, its page count and the window are then ready for PrintDocumentToPdf in each test.
    void SetUp() override {
        PdfExport::SetUp();
        RegisterCore(BuiltCore());
        client_.CreateApplication();
        VARIANT source;
        VariantInit(&source);
        source.vt = VT_BSTR;
        const QString path = QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/address-notice.fo");
        // SysAllocString makes its own copy of the path, and VariantClear frees that copy once the
        // document has been opened.
        source.bstrVal = SysAllocString(reinterpret_cast<const OLECHAR*>(path.utf16()));
        ASSERT_TRUE(client_.OpenDocument(source));
        VariantClear(&source);
        document_ = client_.GetDocument();
        ASSERT_TRUE(document_);
        LONG pages = 0;
        document_->get_PageCount(&pages);
        pages_ = pages;
        window_ = MakeProgramWindow();
        ASSERT_TRUE(window_);
    }
    void TearDown() override {
        DestroyWindow(window_);
        // The fixture drops its own reference before the client closes the document. The base's
        // TearDown comes last and resets the driver.
        document_ = nullptr;
        client_.CloseDocument();
        PdfExport::TearDown();
    }
    void ExpectPdf(const QString& file) {
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        const QString info = Tool(QStringLiteral("pdfinfo"), {file});
        // The word boundary after the number keeps a count of 1 from matching "Pages: 12".
        EXPECT_TRUE(
            info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages_))))
            << info.toStdString();
        const QString text = Tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        // Any run of characters other than letters, digits and underscores may stand between the
        // words, so a line break placed by the layout or by pdftotext does no harm.
        EXPECT_TRUE(
            text.contains(QRegularExpression(QStringLiteral("Change\\W+of\\W+address\\W+notice"))))
            << text.toStdString();
    }

    TXMLObject client_;
    _com_ptr_t<_XMLVrnDocument> document_;
    int pages_ = 0;
    HWND window_ = nullptr;
};

TEST_F(PdfExportRoad, NewerDriverWritesTheChosenFile) {
    // The chosen name ends in ".fo" and its folder has a dot too. The file must appear as
    // out.d/notice.pdf, with only the name's extension replaced.
    const QString chosen = TestFolder() + QStringLiteral("/out.d/notice.fo");
    QDir().mkpath(TestFolder() + QStringLiteral("/out.d"));
    ASSERT_TRUE(PrintDocumentToPdf(window_, document_, chosen));
    ExpectPdf(TestFolder() + QStringLiteral("/out.d/notice.pdf"));
    EXPECT_FALSE(IsPdfReceiverSet());
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kReceivers, u"VrnXML.App"), QStringLiteral("-"));
}

TEST_F(PdfExportRoad, OlderDriverWritesTheChosenFile) {
    PlatformSetPdfDriverGeneration(2);
    DetectPdfDriver();
    // This name already ends in ".pdf", so the output name is the chosen path itself.
    const QString chosen = TestFolder() + QStringLiteral("/older.pdf");
    ASSERT_TRUE(PrintDocumentToPdf(window_, document_, chosen));
    ExpectPdf(chosen);
}

TEST_F(PdfExportRoad, UnwritableTargetFailsAndLeavesNothing) {
    struct Case {
        const char* name;
        QString chosen;
    } cases[] = {
        {"missing folder", TestFolder() + QStringLiteral("/missing/notice.pdf")},
        {"name of 5,000 characters", TestFolder() + u'/' + QString(5000, u'n') + ".pdf"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PrintDocumentToPdf(window_, document_, c.chosen)) << c.name;
        EXPECT_FALSE(QFile::exists(c.chosen)) << c.name;
        // No start of a job may be left waiting after a failure, or the next driver message would
        // use this receiver and its file name.
        EXPECT_FALSE(IsPdfReceiverSet()) << c.name;
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kReceivers, u"VrnXML.App"), QStringLiteral("-"));
    }
}

TEST_F(PdfExportRoad, CommandProposesTheDocumentsNameAndWritesTheTypedOne) {
    QString proposed;
    const QString typed = TestFolder() + QStringLiteral("/typed.pdf");
    ASSERT_TRUE(ExportToPdf(nullptr, window_, document_, [&](TXMLSaveDialog& d) {
        // The proposal has to be read here, while the dialog is open and before another name is
        // typed over it.
        proposed = d.fileName;
        TypeAndSave(d, typed);
    }));
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/samples/forms/address-notice.pdf")))
        << proposed.toStdString();
    ExpectPdf(typed);
}

TEST_F(PdfExportRoad, NoDriverOffersNoCommand) {
    PlatformSetPdfDriverGeneration(0);
    EXPECT_EQ(DetectPdfDriver(), kPdfDriverNone);
    EXPECT_FALSE(IsPdfExportAvailable());
    // Without a driver the message is still the older driver's, so the message cannot be used to
    // tell whether a driver is present; IsPdfExportAvailable is the test for that.
    EXPECT_EQ(PdfStartDocMessage(), RegisterWindowMessageW(u"PDFXC2_StartDoc"));
    bool shown = false;
    // The callback would set the flag if the dialog came up, so an unchanged flag shows that the
    // command gave up before offering a name.
    EXPECT_FALSE(ExportToPdf(nullptr, window_, document_, [&](TXMLSaveDialog&) { shown = true; }));
    EXPECT_FALSE(shown);
}

} // namespace
