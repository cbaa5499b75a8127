// Barcodes: the record read from the element, the pictures of the symbology libraries and
// their error placeholder, drawing, and the write-back of changed parameters.
#include "core/layout/tests/layoutfixture.h"

#include "core/document/undoaction.h"
#include "core/foundation/uitext.h"
#include "core/layout/barcode.h"
#include "core/layout/barcodeitem.h"
#include "core/layout/fonts.h"
#include "core/layout/printing.h"
#include "platform/testing/barcode_scan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The fixture keeps no item between calls. Make loads a new form each time, so the tests finish
// with one item before they make the next.
class Barcodes : public LayoutTest {
protected:
    // The barcode item of a one-barcode form.
    CHBARCODE* Make(const std::string& attributes, const std::string& text) {
        // The text goes into the markup as it stands, so callers write it as XML: "A&#9;B" reaches
        // the element as A, tab, B. Attribute values are quoted with single quotes.
        Load(FoDocument("<fo:block><fm:barcode " + attributes + ">" + text +
                        "</fm:barcode></fo:block>"));
        CHELEMENT* block = Build();
        // The new item is linked behind the barcode's own element if layout made one, otherwise
        // behind the block, so it has a place in the chain either way.
        CHELEMENT* start = Element("//fm:barcode");
        CHAROVERIDE* after = start != nullptr ? static_cast<CHAROVERIDE*>(start) : block;
        return new (AllocItem<CHBARCODE>(doc)) CHBARCODE(doc, Node("//fm:barcode"), after);
    }
    // Load returns the symbology apart from the record; a caller that needs only the record leaves
    // the pointer out.
    BARCODEPARAMS Params(CHBARCODE* item, int* symbology = nullptr) {
        BARCODEPARAMS p;
        int s = BARCODEPARAMS::Load(item, doc, p);
        if (symbology) *symbology = s;
        return p;
    }
    // Draws the item three times its size on a white surface and reads it back.
    std::string Scan(CHBARCODE* item) {
        // Sizes are in twips, 1440 to the inch, so w * 96 / 1440 is the width in pixels. The 80
        // extra pixels leave a white margin of 40 on each side, because the drawing starts at 600
        // twips and 600 * 96 / 1440 = 40. A symbol 2880 wide becomes 8640 twips, or 576 pixels, on
        // a surface of 656.
        const int w = item->Width(doc) * 3, h = item->Height(doc) * 3;
        const int dpi = 96;
        testing_support::DrawingSurface surface(w * dpi / 1440 + 80, h * dpi / 1440 + 80);
        PAINTCTX ctx;
        ctx.dc = surface.dc();
        SetupTwipsDC(ctx.dc);
        // This has to follow SetupTwipsDC: it fixes the scale to the same 96 dpi the surface was
        // sized with, whatever the device reports.
        SetViewportExtEx(ctx.dc, dpi, dpi, nullptr);
        item->Draw(doc, &ctx, RECT{600, 600, 600 + w, 600 + h});
        ctx.dc = nullptr; // the surface's
        return testing_support::ScanImage(surface.Image());
    }
};

TEST_F(Barcodes, TheRecordFollowsTheAttributes) {
    // Bar width and height are in hundredths of a millimetre, so the defaults mean 0.30 mm and
    // 25.00 mm. Lengths pass through whole twips and lose a little: 0.5 mm is 28 twips, and 28 *
    // 2540 / 1440 gives 49, not 50.
    const struct {
        const char* name;
        const char* attributes;
        int symbology;
        int32_t flags;
        int32_t narrow, height, reduction;
    } cases[] = {
        {"defaults", "", 0, 0, 30, 2500, 0},
        {"ean13 quiet and bearer", "symbology='ean13' quiet-zones='true' bearer-bars='true'", 5,
         0x8, 30, 2500, 0},
        // 2 cm is 1133 twips as lengths are parsed, so 1998 hundredths.
        {"height in cm", "barcode-height='2cm'", 0, 0, 30, 1998, 0},
        {"narrow in mm", "narrow-bar-width='0.5mm'", 0, 0, 49, 2500, 0},
        {"printer dpi true", "adjust-to-printer-dpi='true'", 0, 0x8000, 30, 2500, 0},
        {"printer dpi false", "adjust-to-printer-dpi='false'", 0, 0, 30, 2500, 0},
        {"unknown symbology", "quiet-zones='true' symbology='qr'", -1, 0, 30, 2500, 0},
        {"text not shown", "display-text='not'", 0, 0x1, 30, 2500, 0},
        {"text on top", "display-text='ontop'", 0, 0x2, 30, 2500, 0},
        {"check digit any text", "optional-checkdigit='x'", 0, 0x80, 30, 2500, 0},
        {"hibc", "code39-hibc='true'", 0, 0x180, 30, 2500, 0},
        {"flag not true", "quiet-zones='yes'", 0, 0, 30, 2500, 0},
        {"booklan forced later", "symbology='booklan' booklan='true'", 6, 0x40, 30, 2500, 0},
        {"reduction percent", "bar-width-reduction='15'", 0, 0, 30, 2500, 15},
        {"postnet masks", "symbology='postnet' quiet-zones='true' adjust-to-printer-dpi='true'", 14,
         0x8000, 30, 2500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 99, so a symbology that was never stored fails the comparison below.
        int symbology = 99;
        BARCODEPARAMS p = Params(Make(c.attributes, "ABC"), &symbology);
        EXPECT_EQ(symbology, c.symbology);
        // The flags do not all read their attribute alike: quiet-zones counts only as 'true',
        // while optional-checkdigit is set by the text 'x'. code39-hibc sets two bits, 0x100 and
        // the check digit's 0x80. A symbology masks what it does not support: postnet drops 0x8
        // but keeps 0x8000, and an unknown one loses the quiet zones too.
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.narrowBarWidth, c.narrow);
        EXPECT_EQ(p.barHeight, c.height);
        EXPECT_EQ(p.barWidthReduction, c.reduction);
        EXPECT_EQ(std::string(p.text), "ABC");
        EXPECT_EQ(p.textLength, 3);
        EXPECT_EQ(p.constantTwo, 2);
        EXPECT_GT(p.dpiX, 0);
    }
}

TEST_F(Barcodes, TextsThatDoNotFitAreNeverCut) {
    // The text: refused whole; the comment: cut at a character boundary.
    std::string longText(120, '7');
    // The é takes bytes 98 and 99. A cut after byte 98 would keep 0xC3 without its second half, so
    // the comment has to end at length 98.
    std::string comment = std::string(98, 'c') + "\xC3\xA9" + "zz"; // a two-byte character at 98
    CHBARCODE* item = Make("symbology='upc_a' comment='" + comment + "'", longText);
    BARCODEPARAMS p = Params(item);
    // The length stays at 120 although the text is emptied. That tells a refused text from an
    // element without text, and Render can report a length error.
    EXPECT_EQ(p.textLength, 120);
    EXPECT_EQ(p.text[0], 0);
    EXPECT_EQ(p.commentLength, 98);
    EXPECT_EQ(p.comment[98], 0);
    EXPECT_FALSE(item->Render(doc));
    EXPECT_EQ(item->Error(), BARCODE_ERR_SUPPLEMENT_LENGTH);
}

TEST_F(Barcodes, DataThatCannotBeEncodedGivesTheErrorPicture) {
    // The codes fall into three groups: 1 for data the symbology cannot encode, 5 for data that is
    // too long, 20 for a symbology that is not available. The second row has the right number of
    // digits but ends in 8, where the check digit of 590123412345 is 7.
    const struct {
        const char* name;
        const char* attributes;
        std::string text;
        LONG error;
    } cases[] = {
        {"ean13 letters", "symbology='ean13'", "59012341234X", 1},
        {"ean13 check digit", "symbology='ean13'", "5901234123458", 1},
        {"upc_a 200", "symbology='upc_a'", std::string(200, '1'), 5},
        {"pdf417 3000", "symbology='pdf417'", std::string(3000, 'x'), 5},
        {"empty", "", "", 1},
        {"control characters", "", "A&#9;B", 1},
        {"unknown symbology", "symbology='qr'", "ABC", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHBARCODE* item = Make(c.attributes, c.text);
        EXPECT_FALSE(item->Render(doc));
        EXPECT_EQ(item->Error(), c.error);
        // The placeholder is two inches by one whatever the error, so layout has a size to work
        // with even when Render fails.
        EXPECT_EQ(item->Width(doc), 2880);
        EXPECT_EQ(item->Height(doc), 1440);
        EXPECT_NE(item->Picture(doc), nullptr);
        EXPECT_EQ(Narrow(item->ErrorText().Text()), Narrow(SymbologyErrorText(c.error)));
        // Without this, two empty strings would pass the comparison above.
        EXPECT_FALSE(Narrow(item->ErrorText().Text()).empty());
    }
    // The placeholder says so, in red.
    CHBARCODE* item = Make("symbology='ean13'", "bad");
    // At 96 dpi the placeholder covers 192 by 96 pixels and fits this surface.
    testing_support::DrawingSurface surface(200, 100);
    PAINTCTX ctx;
    ctx.dc = surface.dc();
    SetupTwipsDC(ctx.dc);
    SetViewportExtEx(ctx.dc, 96, 96, nullptr);
    // Render is not called first, so drawing alone has to bring up the placeholder.
    item->Draw(doc, &ctx, RECT{0, 0, 2880, 1440});
    ctx.dc = nullptr;
    QImage image = surface.Image();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixel(x, y) == qRgb(255, 0, 0);
    // Only pure red counts; smoothed edges of the letters have mixed colours and are left out,
    // hence the low limit.
    EXPECT_GT(red, 50);
}

TEST_F(Barcodes, DrawnBarcodesScanBackToTheText) {
    // The scanner answers with the type, a colon and the data. EAN-13 is given 12 digits and comes
    // back with the check digit: 17 from the odd places plus 3 * 22 from the even ones is 83, and
    // 7 more reach 90. The turned row shows that orientation does not harm the symbol.
    const struct {
        const char* attributes;
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "FORM 24", "CODE-39:FORM 24"},
        {"symbology='ean13'", "590123412345", "EAN-13:5901234123457"},
        {"symbology='code128' orientation='vertical90'", "Turned", "CODE-128:Turned"},
        {"symbology='interleaved2of5'", "004217", "I2/5:004217"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CHBARCODE* item = Make(c.attributes, c.text);
        EXPECT_TRUE(item->Render(doc)) << item->Error();
        std::string found = Scan(item);
        EXPECT_NE(found.find(c.expected), std::string::npos) << found;
    }
}

TEST_F(Barcodes, PrintedBarcodesScanBackFromThePdf) {
    // The PDF printer is vector output: the barcode must be drawn there too.
    QTemporaryDir dir;
    const std::string pdf = QDir(dir.path()).filePath("barcode.pdf").toStdString();
    const std::u16string out = QString::fromStdString(pdf).toStdU16String();
    CHBARCODE* item = Make("symbology='code128'", "Printed 128");
    ASSERT_TRUE(item->Render(doc));
    // The output file is named here, so the document info below leaves its own output name null.
    HDC printer = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, out.c_str(), nullptr);
    ASSERT_NE(printer, nullptr);
    DOCINFOW info{sizeof info, u"barcode", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(printer, &info), 0);
    ASSERT_GT(StartPage(printer), 0);
    PAINTCTX ctx;
    ctx.dc = printer;
    SetupTwipsDC(printer);
    PaintSetPrinting(ctx);
    // The symbol is printed at its real size, one inch from the left and top, unlike Scan, which
    // enlarges it three times.
    item->Draw(doc, &ctx, RECT{1440, 1440, 1440 + item->Width(doc), 1440 + item->Height(doc)});
    ctx.dc = nullptr;
    ASSERT_GT(EndPage(printer), 0);
    ASSERT_GT(EndDoc(printer), 0);
    // The file is read only after the page and the document have been ended and the device
    // released, when the output is complete.
    DeleteDC(printer);
    const std::string png = QDir(dir.path()).filePath("page").toStdString();
    // With -singlefile the tool adds just ".png" to the given name and no page number, which is
    // why ".png" is appended below.
    ASSERT_EQ(testing_support::RunCommand("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + png +
                                          "' 2>/dev/null"),
              0);
    const std::string found = testing_support::ScanFile(png + ".png");
    EXPECT_NE(found.find("CODE-128:Printed 128"), std::string::npos) << found;
}

TEST_F(Barcodes, AMissingLibraryIsError20) {
    QTemporaryDir dir;
    QDir bin(QCoreApplication::applicationDirPath());
    // Every symbology library except the EAN one is copied, so the failure below can come only
    // from that gap.
    for (const QString& name : bin.entryList({"libtal*.so"}))
        if (name != "libtalean32.so")
            QFile::copy(bin.filePath(name), QDir(dir.path()).filePath(name));
    SetSymbologyLibraryFolder(dir.path().toStdU16String());
    CHBARCODE* ean = Make("symbology='ean13'", "590123412345");
    EXPECT_FALSE(ean->Render(doc));
    EXPECT_EQ(ean->Error(), BARCODE_ERR_NOT_AVAILABLE);
    EXPECT_EQ(Narrow(ean->ErrorText().Text()),
              Narrow(GetUIString("LHCS_TALERR_SymbologiIsnotavailable")));
    EXPECT_FALSE(Narrow(ean->ErrorText().Text()).empty());
    CHBARCODE* code39 = Make("", "STILL HERE");
    EXPECT_TRUE(code39->Render(doc));
    // The temporary folder is deleted when the test ends, so the setting must not go on pointing
    // to it.
    SetSymbologyLibraryFolder(u"");
}

TEST_F(Barcodes, TheDialogsChangesComeBackAsUndoableAttributes) {
    CHBARCODE* item = Make("bar-width-reduction='15' adjust-to-printer-dpi='true' "
                           "display-text='ontop' narrow-bar-width='0.3mm'",
                           "ABC");
    int symbology = 0;
    BARCODEPARAMS old = Params(item, &symbology);
    // Unchanged: only the symbology is written, and the reduction keeps its value.
    Barcode::ApplyAttributes(item, doc, symbology, old, old);
    EXPECT_EQ(Attribute("//fm:barcode", u"bar-width-reduction"), "15");
    EXPECT_EQ(Attribute("//fm:barcode", u"symbology"), "code39normal");
    BARCODEPARAMS again = Params(item);
    EXPECT_EQ(again.barWidthReduction, 15);
    EXPECT_EQ(again.narrowBarWidth, old.narrowBarWidth);

    BARCODEPARAMS now = old;
    // The old flags are 0x8002, from printer matching and text on top. Clearing both and adding
    // 0x1 leaves exactly 0x1.
    now.flags = (old.flags & ~0x8002) | 0x1; // text hidden, printer matching off
    now.barWidthReduction = -20;
    now.SetText(u"XYZ");
    // Taken after the first write-back, so undoing to this point leaves the symbology attribute in
    // place.
    const LONG before = doc->UndoIndex();
    Barcode::ApplyAttributes(item, doc, symbology, now, old);
    EXPECT_EQ(Attribute("//fm:barcode", u"display-text"), "not");
    // A flag that is switched off removes its attribute instead of writing 'false'.
    EXPECT_EQ(Attribute("//fm:barcode", u"adjust-to-printer-dpi"), "(none)");
    EXPECT_EQ(Attribute("//fm:barcode", u"bar-width-reduction"), "-20");
    EXPECT_EQ(TextOf("//fm:barcode"), "XYZ");
    EXPECT_GT(doc->UndoIndex(), before);
    BARCODEPARAMS read = Params(item);
    EXPECT_EQ(read.flags, now.flags);
    EXPECT_EQ(read.barWidthReduction, -20);
    // Each change is a step of its own; undoing them all restores the element.
    while (doc->UndoIndex() > before && doc->Undo()) {
    }
    // The loop also ends when Undo returns false, so a failed undo shows up in these checks and
    // not as a hang.
    EXPECT_EQ(Attribute("//fm:barcode", u"display-text"), "ontop");
    EXPECT_EQ(Attribute("//fm:barcode", u"adjust-to-printer-dpi"), "true");
    EXPECT_EQ(TextOf("//fm:barcode"), "ABC");
}

} // namespace
