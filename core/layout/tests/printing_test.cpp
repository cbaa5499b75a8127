// Printing to the PDF printer on both paths: page counts and order (pdfinfo, pdftotext),
// ranges and copies, the abort paths, no pumping during the job, the screen layout
// afterwards, the printed page against the view's painting, and the paper codes and
// argument rules of the print entry points.
#include "core/layout/tests/drawfixture.h"

#include "core/automation/printentry.h"
#include "core/layout/fonts.h"
#include "core/layout/printing.h"
#include "platform/testing/command.h"
#include "platform/testing/printing.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <climits>

namespace {

// Each printed page says which page of the document it is.
void DrawPageNumber(DOC* doc, PAINTCTX* ctx, DOCPAGE* page) {
    int index = 0;
    for (DOCPAGE* p = doc->FirstPage(); p && p != page; p = p->NextPage())
        ++index;
    const std::u16string text = u"Sheet" + std::u16string(1, char16_t(u'1' + index));
    TextOutW(ctx->dc, 1440, 1440, text.c_str(), int(text.size()));
}

class Printing : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        previousDrawer = SetPageDrawer(DrawPageNumber);
        out = QDir(dir.path()).filePath("out.pdf").toStdString();
        PlatformSetPdfPrinterOutput(QString::fromStdString(out).toStdU16String().c_str());
        FormSpec form;
        form.flow = "<fo:block>" + Words(420) + "</fo:block>";
        ASSERT_TRUE(Load(MakeForm(form)));
        ASSERT_EQ(Pages(), 4);
    }
    void TearDown() override {
        SetPageDrawer(previousDrawer);
        PlatformSetPdfPrinterOutput(nullptr);
        PagesTest::TearDown();
    }
    // The text of each printed page, in order; empty when no file was written.
    std::vector<std::string> PrintedPages() {
        std::string text;
        if (!QFile::exists(QString::fromStdString(out))) return {};
        testing_support::RunCommand("pdftotext -layout '" + out + "' - 2>/dev/null", &text);
        std::vector<std::string> pages;
        size_t start = 0;
        for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
            std::string page = text.substr(start, ff - start);
            page.erase(0, page.find_first_not_of(" \n"));
            page.erase(page.find_last_not_of(" \n") + 1);
            pages.push_back(page);
        }
        return pages;
    }
    int PdfPageCount() {
        std::string info;
        if (testing_support::RunCommand("pdfinfo '" + out + "' 2>/dev/null", &info) != 0) return -1;
        size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    // A print-dialog record on the PDF printer with copies and collation in its device mode.
    PRINTDLGW DialogRecord(int copies, bool collate) {
        PRINTDLGW record{};
        record.lStructSize = sizeof record;
        devMode = GlobalAlloc(GHND, sizeof(DEVMODEW));
        auto* mode = static_cast<DEVMODEW*>(GlobalLock(devMode));
        mode->dmSize = sizeof(DEVMODEW);
        mode->dmFields = DM_COPIES | DM_COLLATE;
        mode->dmCopies = short(copies);
        mode->dmCollate = collate ? 1 : 0;
        record.hDC = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, nullptr, mode);
        GlobalUnlock(devMode);
        record.hDevMode = devMode;
        return record;
    }
    void Done(PRINTDLGW& record) {
        DeleteDC(record.hDC);
        GlobalFree(devMode);
    }
    QTemporaryDir dir;
    std::string out;
    HGLOBAL devMode = nullptr;
    PageDrawer previousDrawer = nullptr;
};

using Sheets = std::vector<std::string>;

TEST_F(Printing, CopiesComeCollatedOrPageByPage) {
    for (bool collate : {true, false}) {
        SCOPED_TRACE(collate ? "collated" : "not collated");
        PRINTDLGW record = DialogRecord(2, collate);
        record.Flags = PD_PAGENUMS;
        record.nFromPage = 1;
        record.nToPage = 3;
        ASSERT_TRUE(doc->PrintWithDialog(record));
        EXPECT_EQ(PdfPageCount(), 6);
        const Sheets collated{"Sheet1", "Sheet2", "Sheet3", "Sheet1", "Sheet2", "Sheet3"};
        const Sheets pageByPage{"Sheet1", "Sheet1", "Sheet2", "Sheet2", "Sheet3", "Sheet3"};
        EXPECT_EQ(PrintedPages(), collate ? collated : pageByPage);
        Done(record);
    }
}

TEST_F(Printing, WithoutPageNumbersTheDialogRecordPrintsEveryPage) {
    PRINTDLGW record = DialogRecord(1, false);
    record.nFromPage = 3;
    record.nToPage = 3;
    ASSERT_TRUE(doc->PrintWithDialog(record));
    EXPECT_EQ(PrintedPages(), (Sheets{"Sheet1", "Sheet2", "Sheet3", "Sheet4"}));
    Done(record);
}

TEST_F(Printing, RangesOnANamedPrinter) {
    ASSERT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 2, 3, 1));
    EXPECT_EQ(PrintedPages(), (Sheets{"Sheet2", "Sheet3"}));
    ASSERT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 0, 99, 1));
    EXPECT_EQ(PdfPageCount(), 4);
    ASSERT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 3, -1, 2));
    EXPECT_EQ(PdfPageCount(), 4); // pages 3 and 4, twice
    QFile::remove(QString::fromStdString(out));
    // No copies: a job that holds no page.
    EXPECT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, 4, 0));
    EXPECT_TRUE(PrintedPages().empty());
    EXPECT_FALSE(PrintDocumentOut(doc, u"WINSPOOL", u"No such printer", 1, 4, 1));
}

TEST_F(Printing, AFailingPageOrAnUnwritableFileAbortsTheJob) {
    for (bool atEnd : {false, true}) {
        testing_support::PrinterPageFailure failure(2, atEnd);
        EXPECT_FALSE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, 4, 1));
        PRINTDLGW record = DialogRecord(1, false);
        EXPECT_FALSE(doc->PrintWithDialog(record));
        Done(record);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
    }
    PlatformSetPdfPrinterOutput(u"/nonexistent-folder/out.pdf");
    EXPECT_FALSE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, 4, 1));
}

// A window whose close request would destroy the document.
bool closeHandled = false;
LRESULT CALLBACK CloserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 7) {
        closeHandled = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(Printing, NothingIsPumpedDuringAJobAndTheScreenLayoutComesBack) {
    const std::string before = DumpAll();
    WNDCLASSW wc{};
    wc.lpfnWndProc = CloserProc;
    wc.lpszClassName = u"PrintingCloser";
    RegisterClassW(&wc);
    HWND closer = CreateWindowExW(0, u"PrintingCloser", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    closeHandled = false;
    PostMessageW(closer, WM_USER + 7, 0, 0);
    static bool seenDuringJob = true;
    seenDuringJob = false;
    PageDrawer drawer = SetPageDrawer([](DOC* d, PAINTCTX* c, DOCPAGE* p) {
        seenDuringJob |= closeHandled;
        DrawPageNumber(d, c, p);
    });
    for (int i = 0; i < 2; ++i) {
        PRINTDLGW record = DialogRecord(1, false);
        EXPECT_TRUE(i == 0
                        ? doc->PrintWithDialog(record)
                        : PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, 4, 1));
        Done(record);
        EXPECT_FALSE(seenDuringJob);
        EXPECT_FALSE(closeHandled);
        EXPECT_EQ(DumpAll(), before);
        EXPECT_FALSE(LayoutOf(doc).measureBorrowed); // back on the reference device
    }
    SetPageDrawer(drawer);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_TRUE(closeHandled);
    DestroyWindow(closer);
}

TEST_F(Printing, ThePagesTextComesOutInReadingOrder) {
    // The real page drawing, measured with the real fonts: header, body and footer.
    LayoutOf(doc).measurer = nullptr;
    FormSpec form;
    form.flow = "<fo:block>" + Words(150) + "</fo:block>";
    // The body between the header and the footer, not under them: overlapping text has no
    // reading order.
    std::string xml = MakeForm(form);
    for (size_t at = 0; (at = xml.find("<fo:region-body/>", at)) != std::string::npos;)
        xml.replace(at, 17, "<fo:region-body margin-top='18pt' margin-bottom='18pt'/>");
    ASSERT_TRUE(Load(xml, true));
    const int count = Pages();
    ASSERT_GE(count, 2);
    SetPageDrawer(nullptr);
    ASSERT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, -1, 1));
    const Sheets pages = PrintedPages();
    ASSERT_EQ(int(pages.size()), count);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t header = pages[i].find("Page");
        const size_t body = pages[i].find("wwww");
        const size_t footer = pages[i].find("Footer");
        EXPECT_NE(header, std::string::npos) << pages[i];
        EXPECT_NE(body, std::string::npos);
        EXPECT_NE(footer, std::string::npos);
        EXPECT_LT(header, body);
        EXPECT_LT(body, footer);
        EXPECT_NE(pages[i].find(std::to_string(i + 1)), std::string::npos);
    }
}

// Counts the text measured, measuring with the document's own measurer.
class CountingMeasurer : public MEASURER {
public:
    explicit CountingMeasurer(MEASURER& real) : real_(real) {}
    void SelectFont(DOC* doc, const FontSpec& font, int32_t& height, int32_t& ascent,
                    int32_t& overhang) override {
        real_.SelectFont(doc, font, height, ascent, overhang);
    }
    int Measure(DOC* doc, const WCHAR* text, int count, int maxExtent, int* widths) override {
        ++measured;
        return real_.Measure(doc, text, count, maxExtent, widths);
    }
    int measured = 0;

private:
    MEASURER& real_;
};

// The pages the screen shows are the pages that print: the printer measures as the layout
// did, so a job lays nothing out again, and each printed page holds the lines its page holds.
TEST_F(Printing, OnePaginationServesTheScreenAndThePrinter) {
    LayoutOf(doc).measurer = nullptr;
    CountingMeasurer counting(MeasurerOf(doc));
    LayoutOf(doc).measurer = &counting;
    FormSpec form;
    form.regions = false;
    const char* fonts[] = {"Liberation Serif", "Liberation Sans", "DejaVu Sans"};
    int word = 0;
    for (int block = 0; block < 24; ++block) {
        form.flow += std::string("<fo:block font-family='") + fonts[block % 3] + "' font-size='" +
                     std::to_string(8 + block % 5) + ".5pt'>";
        for (int i = 0; i < 40; ++i)
            form.flow += " n" + std::to_string(10000 + word++);
        form.flow += "</fo:block>";
    }
    ASSERT_TRUE(Load(MakeForm(form), true));
    const int count = Pages();
    ASSERT_GE(count, 4);
    // The first word of each page as laid out.
    std::vector<std::string> firstWords(static_cast<size_t>(count));
    for (const LineInfo& line : Lines()) {
        std::string& first = firstWords[size_t(line.page)];
        if (!first.empty()) continue;
        const std::string text = Narrow(line.text);
        const size_t start = text.find('n');
        first = text.substr(start, 6);
    }
    const std::string before = DumpAll();
    counting.measured = 0;
    SetPageDrawer(nullptr);
    ASSERT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, -1, 1));
    EXPECT_EQ(counting.measured, 0) << "the job laid the document out again";
    EXPECT_EQ(DumpAll(), before);
    const Sheets pages = PrintedPages();
    ASSERT_EQ(int(pages.size()), count);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].find(firstWords[i]), 0u) << pages[i].substr(0, 80);
    }
    LayoutOf(doc).measurer = nullptr;
}

// Every page prints on a sheet of its own page's size, whatever the table of papers holds.
TEST_F(Printing, EachPagePrintsOnASheetOfItsOwnSize) {
    std::string xml = MakeForm([] {
        FormSpec form;
        form.flow = "<fo:block>First</fo:block><fo:block break-before='page'>Second</fo:block>"
                    "<fo:block break-before='page'>Third</fo:block>";
        return form;
    }());
    // The first page is a card of 100 x 150 mm, the others A5.
    const std::string square = "page-width='288.000000pt' page-height='288.000000pt'";
    const size_t first = xml.find(square);
    ASSERT_NE(first, std::string::npos);
    xml.replace(first, square.size(), "page-width='100mm' page-height='150mm'");
    const size_t rest = xml.find(square);
    ASSERT_NE(rest, std::string::npos);
    xml.replace(rest, square.size(), "page-width='148mm' page-height='210mm'");
    ASSERT_TRUE(Load(xml));
    ASSERT_EQ(Pages(), 3);
    ASSERT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, -1, 1));
    std::string info;
    ASSERT_EQ(testing_support::RunCommand("pdfinfo -f 1 -l 3 '" + out + "' 2>/dev/null", &info), 0);
    std::vector<std::string> sizes;
    for (size_t at = 0; (at = info.find("\nPage ", at)) != std::string::npos; ++at) {
        int page = 0;
        double w = 0, h = 0;
        if (std::sscanf(info.c_str() + at, "\nPage %d size: %lf x %lf", &page, &w, &h) != 3)
            continue;
        sizes.push_back(std::to_string(std::lround(w)) + "x" + std::to_string(std::lround(h)));
    }
    EXPECT_EQ(sizes, (std::vector<std::string>{"283x425", "420x595", "420x595"})) << info;
}

// The printed page, rendered at the screen's resolution, against the view's painting of
// the same page at 100 percent (page display, no guides, nothing selected).
class PrintedPage : public DrawTest {};

// The screen and the printer draw the one layout, measured a twip to the pixel.
TEST_F(PrintedPage, MatchesTheViewsPaintingAtTheScreensResolution) {
    owner.application.Put(3, 0); // no margin guides
    FormSpec form;
    form.width = 11905; // A4, a paper the printer takes as it stands
    form.height = 16837;
    form.margin = 1440;
    form.flow = "<fo:block font-size='12pt' background-color='#C0FFC0' border-style='solid' "
                "border-width='1pt' border-color='#800000'>" +
                Words(40) +
                "</fo:block><fo:block font-size='14pt' font-weight='bold' color='#0000C0' "
                "space-before='6pt'>" +
                Words(12, 'm') + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(form), true)); // the real fonts
    ASSERT_EQ(doc->DisplayKind(), 1);

    QTemporaryDir dir;
    const std::string pdf = QDir(dir.path()).filePath("page.pdf").toStdString();
    PlatformSetPdfPrinterOutput(QString::fromStdString(pdf).toStdU16String().c_str());
    const bool printed = PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, 1, 1);
    PlatformSetPdfPrinterOutput(nullptr);
    ASSERT_TRUE(printed);
    const int dpi = ScreenResources().pixelsX;
    const std::string png = QDir(dir.path()).filePath("page").toStdString();
    ASSERT_EQ(testing_support::RunCommand("pdftoppm -r " + std::to_string(dpi) +
                                          " -f 1 -l 1 -singlefile -png '" + pdf + "' '" + png +
                                          "' 2>/dev/null"),
              0);
    const QImage rendered =
        QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(rendered.isNull());

    MakeView(840, 1160);
    doc->RefreshPages(true); // every band, not only the first
    view->SetPageOrigin(0);
    POINT origin{0, 0};
    LPtoDP(view->ctx.dc, &origin, 1);
    const int w = int(int64_t(Page(0)->width) * dpi / 1440);
    const int h = int(int64_t(Page(0)->Height()) * dpi / 1440);
    EXPECT_NEAR(rendered.width(), w, 1);
    EXPECT_NEAR(rendered.height(), h, 1);

    int differing = 0, total = 0;
    std::string rows; // the rows that differ, for the failure message
    for (int y = 0; y < std::min(h, rendered.height()); ++y) {
        int inRow = 0;
        for (int x = 0; x < std::min(w, rendered.width()); ++x) {
            const COLORREF screen = WindowPixel(origin.x + x, origin.y + y);
            const QRgb paper = rendered.pixel(x, y);
            const int distance = std::max({std::abs(int(GetRValue(screen)) - qRed(paper)),
                                           std::abs(int(GetGValue(screen)) - qGreen(paper)),
                                           std::abs(int(GetBValue(screen)) - qBlue(paper))});
            inRow += distance > 64;
            ++total;
        }
        differing += inRow;
        if (inRow > 0) rows += " " + std::to_string(y) + ":" + std::to_string(inRow);
    }
    ASSERT_GT(total, 0);
    EXPECT_LE(differing * 100, total)
        << differing << " of " << total << " pixels differ; by row:" << rows;
}

TEST(PrintEntry, PaperCodesFromSizes) {
    EXPECT_EQ(PaperSizeFromCode(11905, 16837, 1), 9);
    EXPECT_EQ(PaperSizeFromCode(16837, 11905, 2), 9);
    EXPECT_EQ(PaperSizeFromCode(11910, 16832, 1), 9); // 5 twips off
    EXPECT_NE(PaperSizeFromCode(11915, 16837, 1), 9); // 10 twips off
    EXPECT_NE(PaperSizeFromCode(11895, 16837, 1), 9);
    EXPECT_EQ(PaperSizeFromCode(12240, 15840, 1), 1); // Letter: the first of 1, 2 and 18
    EXPECT_EQ(PaperSizeFromCode(1000, 1000, 1), 0);
}

TEST_F(Printing, TheDialogRecordStartsFromTheDocument) {
    HGLOBAL mode = GlobalAlloc(GHND, sizeof(DEVMODEW));
    PRINTDLGW record;
    FillPrintDialogRecord(doc, nullptr, mode, record);
    EXPECT_EQ(record.Flags, DWORD(0x140104));
    EXPECT_EQ(record.nFromPage, 1);
    EXPECT_EQ(record.nToPage, 1);
    EXPECT_EQ(record.nMinPage, 1);
    EXPECT_EQ(record.nMaxPage, 4);
    EXPECT_EQ(record.nCopies, 1);
    auto* dm = static_cast<DEVMODEW*>(GlobalLock(mode));
    EXPECT_EQ(dm->dmCopies, 1);
    EXPECT_EQ(dm->dmOrientation, 1);
    EXPECT_EQ(dm->dmPaperSize, 0); // a 4-inch square is no paper of the table
    GlobalUnlock(mode);
    GlobalFree(mode);
}

} // namespace
