// The print and page-setup dialogs and the spooler: device modes and names in global blocks,
// the PDF printer, page ranges, copies, paper sizes and margins in the record's units.
#include "commdlg_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstring>

using namespace commdlgtest;

namespace {

// Checks printing from the dialogs down to the finished PDF, mostly on the PDF printer so that the
// machine needs none of its own. The print and page-setup dialogs pass a device mode and the
// printer's names in movable global blocks, which the helpers below read, build and edit. Scripted
// answers change the caller's record as a user would, and the tests free the blocks and contexts
// they get back. The spooler tests merge device modes and measure paper sizes, and the last one
// swaps the source of the default printer to see when a change is noticed.
bool HasDefaultPrinter() {
    return !QPrinterInfo::defaultPrinterName().isEmpty();
}

// Returns a copy, so that no pointer into the block is used after the unlock. A block that cannot
// be locked gives a mode of zeros.
DEVMODEW Mode(HGLOBAL block) {
    DEVMODEW dm{};
    auto* p = static_cast<DEVMODEW*>(GlobalLock(block));
    if (p) dm = *p;
    GlobalUnlock(block);
    return dm;
}

// which selects the driver (0), the device (1) or the output (2). The offsets count characters
// from the start of the block, so they are added to a WCHAR pointer. The text is copied before the
// unlock, and a block that cannot be locked gives an empty string.
std::u16string Names(HGLOBAL block, int which) {
    auto* n = static_cast<DEVNAMES*>(GlobalLock(block));
    if (!n) return {};
    WORD offsets[] = {n->wDriverOffset, n->wDeviceOffset, n->wOutputOffset};
    std::u16string s(reinterpret_cast<WCHAR*>(n) + offsets[which]);
    GlobalUnlock(block);
    return s;
}

// Chooses the PDF printer (writing to `output`) and changes the device mode as `edit` says.
HGLOBAL PdfNames(const std::u16string& output) {
    // The first four characters keep room for the four WORDs of DEVNAMES. "winspool" starts at 4
    // and takes nine with its null, so the printer's name starts at 13. The output follows that
    // name and its null, at 14 plus its length: a name of three characters puts it at 17.
    std::u16string text = std::u16string(4, u'\0') + u"winspool" + u'\0' +
                          PLATFORM_PDF_PRINTER_NAME + u'\0' + output + u'\0';
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() * sizeof(WCHAR));
    auto* p = static_cast<WCHAR*>(GlobalLock(block));
    std::copy(text.begin(), text.end(), p);
    // The header is filled in after the copy, which has just written four nulls over this place;
    // the other way round the offsets would be lost.
    auto* n = reinterpret_cast<DEVNAMES*>(p);
    n->wDriverOffset = 4;
    n->wDeviceOffset = 13;
    n->wOutputOffset =
        static_cast<WORD>(14 + std::char_traits<char16_t>::length(PLATFORM_PDF_PRINTER_NAME));
    n->wDefault = 0;
    GlobalUnlock(block);
    return block;
}

// The block must hold a device mode. The edit works on the locked block itself, so the handle
// stays the same and whoever holds it sees the change.
void EditMode(HGLOBAL block, const std::function<void(DEVMODEW&)>& edit) {
    auto* p = static_cast<DEVMODEW*>(GlobalLock(block));
    edit(*p);
    GlobalUnlock(block);
}

// Needs the pdfinfo program in the path and waits up to ten seconds for it. If it does not start,
// the result is empty and the callers' expectations on the text fail.
QString PdfInfo(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PrintDialog, ReturnDefaultWithoutAPrinterGivesNothing) {
    HookScope hook;
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNIC;
    // Both outcomes are right, depending on the machine: with a default printer everything asked
    // for is returned and must be freed, without one the record's handles stay null.
    if (HasDefaultPrinter()) {
        ASSERT_TRUE(PrintDlgW(&pd));
        EXPECT_TRUE(pd.hDC && pd.hDevMode && pd.hDevNames);
        DeleteDC(pd.hDC);
        GlobalFree(pd.hDevMode);
        GlobalFree(pd.hDevNames);
    } else {
        EXPECT_FALSE(PrintDlgW(&pd));
        EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_NODEFAULTPRN));
        EXPECT_EQ(pd.hDC, nullptr);
        EXPECT_EQ(pd.hDevMode, nullptr);
        EXPECT_EQ(pd.hDevNames, nullptr);
    }
    EXPECT_EQ(State().calls, 0); // no dialog
    // Handles given with PD_RETURNDEFAULT are an error.
    pd = PRINTDLGW{};
    // 66 bytes is the size of the packed 32-bit record, accepted beside sizeof pd.
    pd.lStructSize = 66;
    pd.Flags = PD_RETURNDEFAULT;
    // PD_RETURNDEFAULT has the call make both blocks itself, so the handles must come in null.
    // After the refusal this block is still the caller's to free.
    pd.hDevMode = GlobalAlloc(GMEM_MOVEABLE, sizeof(DEVMODEW));
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(PDERR_RETDEFFAILURE));
    GlobalFree(pd.hDevMode);
    EXPECT_FALSE(PrintDlgW(nullptr));
}

TEST(PrintDialog, ReturnDcOnThePdfPrinterPrintsTwoPagesOfTheChosenPaper) {
    HookScope hook;
    QTemporaryDir dir;
    std::u16string out = dir.filePath(QStringLiteral("two.pdf")).toStdU16String();
    State().answer = [&out](PLATFORM_COMMDLG* d) {
        auto* pd = static_cast<PRINTDLGW*>(d->record);
        // The dialog starts with the blocks filled in.
        EXPECT_TRUE(pd->hDevMode && pd->hDevNames);
        EXPECT_EQ(Mode(pd->hDevMode).dmSize, sizeof(DEVMODEW));
        // The block made for the dialog is freed before its handle is replaced, or nobody could
        // free it any more. The new one leaves with the record and is freed at the end of the
        // test.
        GlobalFree(pd->hDevNames);
        pd->hDevNames = PdfNames(out);
        EditMode(pd->hDevMode, [](DEVMODEW& dm) {
            dm.dmPaperSize = DMPAPER_A5;
            dm.dmCopies = 3;
            dm.dmCollate = DMCOLLATE_TRUE;
        });
        pd->Flags |= PD_PAGENUMS;
        // With pages 1 to 2 allowed, 0 is raised to 1 and 9 is lowered to 2 when the dialog
        // returns.
        pd->nFromPage = 0; // out of range: the dialog keeps inside it
        pd->nToPage = 9;
        return TRUE;
    };
    PRINTDLGW pd{};
    pd.lStructSize = 66;
    pd.Flags = 0x140104; // hide print-to-file, copies in the device mode, return DC, no selection
    pd.nFromPage = pd.nToPage = 1;
    pd.nMinPage = 1;
    pd.nMaxPage = 2;
    pd.nCopies = 1;
    ASSERT_TRUE(PrintDlgW(&pd));
    EXPECT_EQ(State().seen.kind, UINT(PLATFORM_COMMDLG_PRINT));
    EXPECT_EQ(pd.nFromPage, 1);
    EXPECT_EQ(pd.nToPage, 2);
    EXPECT_EQ(pd.nCopies, 1); // the copies stay in the device mode
    DEVMODEW dm = Mode(pd.hDevMode);
    EXPECT_EQ(dm.dmCopies, 3);
    EXPECT_EQ(dm.dmCollate, DMCOLLATE_TRUE);
    EXPECT_EQ(Names(pd.hDevNames, 1), PLATFORM_PDF_PRINTER_NAME);
    ASSERT_TRUE(pd.hDC);
    // No output is named here: the job writes to the file that came with the printer's names,
    // which the returned context already knows.
    DOCINFOW doc{sizeof(DOCINFOW), u"two pages", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(pd.hDC, &doc), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(pd.hDC), 0);
        Rectangle(pd.hDC, 100, 100, 1000, 1000);
        ASSERT_GT(EndPage(pd.hDC), 0);
    }
    ASSERT_GT(EndDoc(pd.hDC), 0);
    DeleteDC(pd.hDC);
    QString info = PdfInfo(QString::fromStdU16String(out));
    // The line break after the 2 keeps a count such as 20 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))))
        << info.toStdString();
    // A5: 148 x 210 mm, 419.5 x 595.3 points.
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Page size:\\s+4(19|20)(\\.\\d+)? x 595(\\.\\d+)? pts"))))
        << info.toStdString();
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

TEST(PrintDialog, CancellingLeavesTheCallersBlocks) {
    HookScope hook;
    State().answer = [](PLATFORM_COMMDLG*) { return FALSE; };
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(pd.hDevMode, nullptr); // made for the dialog, freed again
    EXPECT_EQ(pd.hDevNames, nullptr);
    EXPECT_EQ(pd.hDC, nullptr);
    // The caller's own device mode (a 212-byte one) is kept and completed.
    pd.hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 212);
    EditMode(pd.hDevMode, [](DEVMODEW& dm) {
        // Eight bytes are the three letters and the terminator, two bytes each.
        std::memcpy(dm.dmDeviceName, u"PDF", 8);
        dm.dmSize = 212;
        dm.dmFields = DM_ORIENTATION;
        dm.dmOrientation = DMORIENT_LANDSCAPE;
    });
    // Remembered to show that a cancelled dialog gives back the very same handle, not a new block
    // with equal contents.
    HGLOBAL mine = pd.hDevMode;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(pd.hDevMode, mine);
    EXPECT_EQ(Mode(pd.hDevMode).dmOrientation, DMORIENT_LANDSCAPE);
    GlobalFree(pd.hDevMode);
    // The caller gave no names block, so one is freed only if the call left one.
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

TEST(PrintDialog, TheQtDialogDrivenThroughItsWidgets) {
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("chosen.pdf"));
    // Arranged before PrintDlgW, which returns only once the dialog has closed.
    WhenDialogShows([&out](QDialog* d) {
        auto* printer = d->findChild<QComboBox*>(QStringLiteral("printer"));
        ASSERT_TRUE(printer);
        printer->setCurrentText(QString::fromUtf16(PLATFORM_PDF_PRINTER_NAME));
        d->findChild<QLineEdit*>(QStringLiteral("output"))->setText(out);
        d->findChild<QRadioButton*>(QStringLiteral("pages"))->setChecked(true);
        d->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(2);
        d->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(2);
        d->findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(2);
        d->findChild<QCheckBox*>(QStringLiteral("collate"))->setChecked(true);
        // With PD_NOSELECTION the button is not made at all, so looking for it finds nothing.
        EXPECT_EQ(d->findChild<QRadioButton*>(QStringLiteral("selection")), nullptr);
        d->accept();
    });
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION;
    pd.nFromPage = pd.nToPage = pd.nMinPage = 1;
    pd.nMaxPage = 3;
    ASSERT_TRUE(PrintDlgW(&pd));
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    // PD_USEDEVMODECOPIES is not set here, so copies and collation come back in the record, as
    // nCopies and this flag. In the test with 0x140104 they stayed in the device mode.
    EXPECT_TRUE(pd.Flags & PD_COLLATE);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 2);
    EXPECT_EQ(pd.nCopies, 2);
    // The file typed into the dialog travels as the output name of the names block, and the job
    // below prints to it without naming a file.
    EXPECT_EQ(QString::fromStdU16String(Names(pd.hDevNames, 2)), out);
    ASSERT_TRUE(pd.hDC);
    DOCINFOW doc{sizeof(DOCINFOW), u"one page", nullptr, nullptr, 0};
    StartDocW(pd.hDC, &doc);
    StartPage(pd.hDC);
    EndPage(pd.hDC);
    EndDoc(pd.hDC);
    DeleteDC(pd.hDC);
    EXPECT_TRUE(QFile::exists(out));
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

// One page-setup round. flags chooses the unit in which margins and paperSize are given,
// hundredths of a millimetre or thousandths of an inch; paper and orientation go in through the
// device mode.
struct SetupCase {
    const char* name;
    DWORD flags;
    short paper, orientation;
    RECT margins;
    POINT paperSize;
};

// GoogleTest finds this by the argument's type and shows the case's name in messages instead of
// its raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

struct PageSetup : ::testing::TestWithParam<SetupCase> {};

// The page setup of the document object: flags 0x20002A (millimetres) or 0x200026 (inches);
// one inch of margin shows as 2540 or 1000, and confirmed unchanged stays so.
TEST_P(PageSetup, PaperAndMarginsInTheRecordsUnits) {
    const SetupCase& c = GetParam();
    HookScope hook;
    // Confirms without touching anything, so every difference afterwards would come from the
    // dialog's own conversions.
    State().answer = [](PLATFORM_COMMDLG*) { return TRUE; };
    PAGESETUPDLGW psd{};
    // 84 bytes is the size of the record with 32-bit pointers.
    psd.lStructSize = 84;
    psd.Flags = c.flags;
    psd.rtMargin = c.margins;
    psd.hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
    EditMode(psd.hDevMode, [&c](DEVMODEW& dm) {
        std::memcpy(dm.dmDeviceName, u"PDF", 8);
        dm.dmSize = sizeof dm;
        // Paper and orientation count only because they are named here; a value without its bit is
        // not taken over.
        dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        dm.dmPaperSize = c.paper;
        dm.dmOrientation = c.orientation;
    });
    ASSERT_TRUE(PageSetupDlgW(&psd));
    auto* seen = static_cast<PAGESETUPDLGW*>(State().seen.record);
    EXPECT_EQ(seen, &psd);
    EXPECT_EQ(psd.ptPaperSize.x, c.paperSize.x);
    EXPECT_EQ(psd.ptPaperSize.y, c.paperSize.y);
    EXPECT_EQ(psd.rtMargin.left, c.margins.left);
    EXPECT_EQ(psd.rtMargin.bottom, c.margins.bottom);
    // The caller's conversion back to twips gives the margin it started from.
    bool mm = psd.Flags & PSD_INHUNDREDTHSOFMILLIMETERS;
    EXPECT_EQ(mm ? psd.rtMargin.left * 144 / 254 : psd.rtMargin.left * 144 / 100, 1440);
    GlobalFree(psd.hDevMode);
    // The caller passed no names block; the dialog made one, which is now the caller's to free.
    GlobalFree(psd.hDevNames);
}

// The paper sizes follow from the sheet: A4 is 210 x 297 mm, so 21000 x 29700, or 8268 x 11693 in
// thousandths of an inch. Letter lying has its sides swapped to 11000 x 8500. The function at the
// end makes the case's name part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Units, PageSetup,
                         ::testing::Values(SetupCase{"MillimetresA4",
                                                     0x20002A,
                                                     DMPAPER_A4,
                                                     DMORIENT_PORTRAIT,
                                                     {2540, 2540, 2540, 2540},
                                                     {21000, 29700}},
                                           SetupCase{"InchesA4",
                                                     0x200026,
                                                     DMPAPER_A4,
                                                     DMORIENT_PORTRAIT,
                                                     {1000, 1000, 1000, 1000},
                                                     {8268, 11693}},
                                           SetupCase{"InchesLetterLandscape",
                                                     0x200026,
                                                     DMPAPER_LETTER,
                                                     DMORIENT_LANDSCAPE,
                                                     {1000, 1000, 1000, 1000},
                                                     {11000, 8500}},
                                           SetupCase{"NoUnitsGivesMillimetres",
                                                     PSD_MARGINS,
                                                     DMPAPER_A5,
                                                     DMORIENT_PORTRAIT,
                                                     {2540, 2540, 2540, 2540},
                                                     {14800, 21000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageSetupDialog, PaperFollowsTheDeviceModeAndMarginsStayPositive) {
    HookScope hook;
    State().answer = [](PLATFORM_COMMDLG* d) {
        auto* psd = static_cast<PAGESETUPDLGW*>(d->record);
        // The sheet is changed only in the device mode; ptPaperSize must follow it, so it is
        // worked out after the answer.
        EditMode(psd->hDevMode, [](DEVMODEW& dm) { dm.dmPaperSize = DMPAPER_A5; });
        psd->rtMargin.left = -5;
        return TRUE;
    };
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
    ASSERT_TRUE(PageSetupDlgW(&psd));
    EXPECT_EQ(psd.ptPaperSize.x, 14800);
    EXPECT_EQ(psd.ptPaperSize.y, 21000);
    // The -5 of the answer is raised to 0. The other margins were never given, since PSD_MARGINS
    // is not set, and start at one inch.
    EXPECT_EQ(psd.rtMargin.left, 0);
    EXPECT_EQ(psd.rtMargin.top, 2540); // one inch when the caller gave none
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
    psd.lStructSize = 3;
    EXPECT_FALSE(PageSetupDlgW(&psd));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST(PageSetupDialog, TheQtDialogDrivenThroughItsWidgets) {
    WhenDialogShows([](QDialog* d) {
        auto* paper = d->findChild<QComboBox*>(QStringLiteral("paper"));
        ASSERT_TRUE(paper);
        // Looked up by the paper code stored with the entry, so the test depends neither on the
        // order of the list nor on its wording.
        paper->setCurrentIndex(paper->findData(int(DMPAPER_A5)));
        d->findChild<QRadioButton*>(QStringLiteral("landscape"))->setChecked(true);
        // The field counts in millimetres and the record in hundredths of them, so 10 comes back
        // as 1000. The right margin, left alone, keeps its 2000.
        d->findChild<QDoubleSpinBox*>(QStringLiteral("left"))->setValue(10);
        d->accept();
    });
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_MARGINS | PSD_DISABLEPRINTER;
    psd.rtMargin = RECT{2000, 2000, 2000, 2000};
    ASSERT_TRUE(PageSetupDlgW(&psd));
    EXPECT_EQ(psd.ptPaperSize.x, 21000); // A5 lying
    EXPECT_EQ(psd.ptPaperSize.y, 14800);
    EXPECT_EQ(psd.rtMargin.left, 1000);
    EXPECT_EQ(psd.rtMargin.right, 2000);
    DEVMODEW dm = Mode(psd.hDevMode);
    // Lying paper keeps its code: A5 stays A5, and the orientation alone swaps the sides.
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
}

TEST(Spooler, DeviceModesAreAskedAndMergedFieldByField) {
    HANDLE printer = nullptr;
    // An array, not a literal, because the printer's name is passed as a pointer to writable
    // characters.
    WCHAR unknown[] = u"no such printer";
    EXPECT_FALSE(OpenPrinterW(unknown, &printer, nullptr));
    EXPECT_EQ(GetLastError(), 1801u);
    WCHAR pdf[] = u"PDF";
    ASSERT_TRUE(OpenPrinterW(pdf, &printer, nullptr));
    // The printing without a dialog: one block for the input and the output mode.
    LONG size = DocumentPropertiesW(nullptr, printer, pdf, nullptr, nullptr, 0);
    ASSERT_GE(size, 212);
    // Two device modes lie one behind the other. The second starts size bytes after the first,
    // hence the arithmetic in bytes and not in DEVMODEW elements, as the size asked for need not
    // be that of the struct.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 2 * static_cast<SIZE_T>(size));
    auto* in = static_cast<DEVMODEW*>(GlobalLock(block));
    auto* out = reinterpret_cast<DEVMODEW*>(reinterpret_cast<BYTE*>(in) + size);
    // The mode says how large it is; merging reads no field beyond dmSize.
    in->dmSize = 212;
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, pdf, in, nullptr, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(in->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(in->dmOrientation, DMORIENT_PORTRAIT);
    in->dmOrientation = DMORIENT_LANDSCAPE;
    in->dmFields = DM_ORIENTATION;
    // A value and its bit in dmFields belong together: A3 is taken only because the next line
    // names the paper size.
    in->dmPaperSize = DMPAPER_A3;
    in->dmFields |= DM_PAPERSIZE;
    in->dmCopies = 1;
    in->dmFields |= DM_COPIES;
    in->dmCollate = DMCOLLATE_TRUE; // not named in dmFields: not taken
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, pdf, out, in, DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(out->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out->dmPaperSize, DMPAPER_A3);
    EXPECT_EQ(out->dmCollate, DMCOLLATE_FALSE);
    in->dmPaperSize = 999; // no such paper
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, pdf, out, in, DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    // The code 999 is skipped without failing the call. The result is A4 and not the A3 of the
    // call before, because each merge starts again from the printer's defaults.
    EXPECT_EQ(out->dmPaperSize, DMPAPER_A4);
    HDC dc = CreateDCW(u"winspool", pdf, nullptr, out);
    EXPECT_TRUE(dc);
    DeleteDC(dc);
    // Both in and out point into the block, so it is unlocked only after their last use.
    GlobalUnlock(block);
    GlobalFree(block);
    // Asking for output without a place to put it fails with a negative value.
    EXPECT_LT(DocumentPropertiesW(nullptr, printer, pdf, nullptr, nullptr, DM_OUT_BUFFER), 0);
    EXPECT_TRUE(ClosePrinter(printer));
    // A closed handle is no longer known, so closing it again is refused.
    EXPECT_FALSE(ClosePrinter(printer));
}

// Every code of the document object's paper table, with its sheet in twips.
struct Sheet {
    short code;
    int width, height;
};
// Twips are 1440 to the inch: Letter, 8.5 x 11 inches, is 12240 x 15840, and A4's 210 mm come to
// 11905. Some sheets, such as code 4, are wider than high as they stand. Several codes share one
// sheet, as 1 and 2 do. Codes without a row, such as 24 to 26, are not checked.
constexpr Sheet kSheets[] = {
    {1, 12240, 15840},   {2, 12240, 15840},   {3, 15840, 24480},   {4, 24480, 15840},
    {5, 12240, 20160},   {6, 7920, 12240},    {7, 10440, 15120},   {8, 16837, 23811},
    {9, 11905, 16837},   {10, 11905, 16837},  {11, 8390, 11905},   {12, 14173, 20069},
    {13, 10318, 14570},  {14, 12240, 18720},  {15, 12188, 15590},  {16, 14400, 20160},
    {17, 15840, 24480},  {18, 12240, 15840},  {19, 5508, 12707},   {20, 5940, 13680},
    {21, 6480, 14940},   {22, 6840, 15840},   {23, 7200, 16560},   {27, 6236, 12472},
    {28, 9184, 12982},   {29, 18368, 25965},  {30, 12982, 18368},  {31, 6462, 9184},
    {32, 6462, 12982},   {33, 14173, 20012},  {34, 9977, 14173},   {35, 9977, 7086},
    {36, 6236, 13039},   {37, 5580, 10800},   {38, 5220, 9360},    {39, 21348, 15840},
    {40, 12240, 17280},  {41, 12240, 18720},  {42, 14173, 20012},  {43, 5669, 8390},
    {44, 12960, 15840},  {45, 14400, 15840},  {46, 21600, 15840},  {47, 12472, 12472},
    {50, 14040, 17280},  {51, 14040, 21600},  {52, 16833, 25920},  {53, 13348, 18273},
    {54, 12600, 15840},  {55, 11905, 16837},  {56, 14040, 17280},  {57, 12869, 20182},
    {58, 17291, 27609},  {59, 12240, 18273},  {60, 11905, 18708},  {61, 8390, 11905},
    {62, 10318, 14570},  {63, 18255, 25228},  {64, 9864, 13322},   {65, 11395, 15647},
    {66, 23811, 33675},  {67, 16837, 23811},  {68, 18255, 25228},  {69, 11338, 8390},
    {70, 5952, 8390},    {75, 15840, 12240},  {76, 23811, 16837},  {77, 16837, 11905},
    {78, 11905, 8390},   {79, 20636, 14570},  {80, 14570, 10318},  {81, 8390, 5669},
    {82, 8390, 11338},   {83, 8390, 5952},    {88, 7256, 10318},   {89, 10318, 7256},
    {90, 17280, 15840},  {93, 8277, 12188},   {94, 5499, 8560},    {95, 5499, 8560},
    {96, 5782, 9354},    {97, 5782, 9977},    {98, 7086, 9977},    {99, 6236, 11792},
    {100, 6236, 12472},  {101, 6803, 13039},  {102, 9070, 13039},  {103, 6803, 17518},
    {104, 12982, 18368}, {105, 18368, 25965}, {109, 9354, 5782},   {110, 9977, 5782},
    {111, 9977, 7086},   {112, 11792, 6236},  {113, 12472, 6236},  {114, 13039, 6803},
    {115, 13039, 9070},  {116, 17518, 6803},  {117, 18368, 12982}, {118, 25965, 18368}};

TEST(Spooler, EveryPaperCodeGivesItsSheet) {
    for (const Sheet& s : kSheets) {
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        dm.dmPaperSize = s.code;
        // Portrait leaves the sheet as the table gives it, even where it is wider than high;
        // landscape would swap the sides.
        dm.dmOrientation = DMORIENT_PORTRAIT;
        // An information context is enough to ask for measures, and no job is started.
        HDC ic = CreateICW(u"winspool", u"PDF", nullptr, &dm);
        ASSERT_TRUE(ic) << s.code;
        int dpi = GetDeviceCaps(ic, LOGPIXELSX);
        // Pixels become twips, multiplied before dividing so that the integer division loses less
        // than one twip. The sheet is rounded to whole pixels beforehand (at 600 dpi a pixel is
        // 2.4 twips), which the tolerance of 10 allows for. The horizontal resolution serves for
        // the height too, so both must be equal.
        int w = GetDeviceCaps(ic, PHYSICALWIDTH) * 1440 / dpi;
        int h = GetDeviceCaps(ic, PHYSICALHEIGHT) * 1440 / dpi;
        EXPECT_NEAR(w, s.width, 10) << "paper " << s.code;
        EXPECT_NEAR(h, s.height, 10) << "paper " << s.code;
        DeleteDC(ic);
    }
}

} // namespace

namespace {

// At namespace scope because the source is a plain function pointer and cannot carry a string of
// its own.
std::u16string servedDefault; // the default printer of the print server that the test stands for
// The pointer belongs to servedDefault and holds only until that string is next changed.
LPCWSTR ServedDefault() {
    return servedDefault.c_str();
}

// Tells which device documents would measure on now: DT_RASPRINTER while a default printer is
// remembered, DT_RASDISPLAY when there is none.
int MeasuringTechnology() {
    HDC ic = PlatformCreateDefaultPrinterIC();
    int technology = GetDeviceCaps(ic, TECHNOLOGY);
    DeleteDC(ic);
    return technology;
}

// Only the start of the job matters, as that is when the default is asked for again, so it is
// aborted at once. It prints to the PDF printer by name and works even after the default has gone.
void StartAPrintJob() {
    QTemporaryDir dir;
    std::u16string out = dir.filePath(QStringLiteral("job.pdf")).toStdU16String();
    HDC dc = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, nullptr, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"job", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    AbortDoc(dc);
    DeleteDC(dc);
}

// PD_RETURNDEFAULT asks for the default printer without showing a dialog. Once the served name is
// empty the call fails and there is nothing to free; the asking alone is what the test needs.
void AskThePrintDialogForTheDefault() {
    HookScope hook;
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    if (PrintDlgW(&pd)) {
        GlobalFree(pd.hDevMode);
        GlobalFree(pd.hDevNames);
    }
}

} // namespace

// Documents measure on the default printer without asking the print server each time; a
// default that changes is taken up when the next print dialog or print job starts.
TEST(DefaultPrinter, AChangedDefaultIsTakenUpByTheNextPrintDialogOrJob) {
    // Each way of noticing the change gets a round of its own, so one cannot hide that the other
    // fails.
    const std::pair<const char*, void (*)()> starts[] = {
        {"print job", StartAPrintJob},
        {"print dialog", AskThePrintDialogForTheDefault},
    };
    for (const auto& [what, start] : starts) {
        SCOPED_TRACE(what);
        servedDefault = PLATFORM_PDF_PRINTER_NAME;
        PLATFORM_DEFAULTPRINTER_SOURCE previous = PlatformSetDefaultPrinterSource(ServedDefault);
        // The second round begins after the first has ended with no default, so installing the
        // source must also bring its name into use.
        EXPECT_EQ(MeasuringTechnology(), DT_RASPRINTER);
        servedDefault.clear(); // the machine's default printer goes away
        // Still the printer although the source now answers an empty name: measuring uses the
        // remembered one and does not ask.
        EXPECT_EQ(MeasuringTechnology(), DT_RASPRINTER);
        start();
        // Starting the job or dialog asked the source again and found no default, so measuring
        // falls back to the display.
        EXPECT_EQ(MeasuringTechnology(), DT_RASDISPLAY);
        // Put back, so that later rounds and tests do not go on asking this test's string.
        PlatformSetDefaultPrinterSource(previous);
    }
}
