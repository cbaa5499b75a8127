// Drawing a barcode's rectangle on a real view: the smallest side, a square with Ctrl, a
// rectangle cut to the page's width, the barcode in the form as one undo step, and the ways
// of leaving the mode without a barcode.
#include "core/document/doc.h"
#include "core/document/editcommands.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/foundation/uitext.h"
#include "core/interaction/barcodemode.h"
#include "core/interaction/tests/trackingfixture.h"

namespace {

using namespace tracking;

constexpr const char16_t* kBarcodeObject =
    u"//*[local-name()='instream-foreign-object'][*[local-name()='barcode']]";

class BarcodeTest : public TrackingTest {
protected:
    // The form with the caret inside its first paragraph.
    void OpenForm() {
        OpenFrameForm();
        IXMLDOMNodePtr block = SelectSingle(doc->dom, u"//*[local-name()='block']");
        ASSERT_TRUE(block);
        DocPosition& active = doc->ActivePos();
        active.record = MakePosition(GetNodeXPath(block).Text(), 3, 1);
        active.hasRecord = 1;
        doc->SetRangeSelected(0);
    }
    // The barcode mode as the only mode of the document, as the mode object installs it.
    CREATEBC* Install() {
        DestroyModeStack(doc);
        auto* mode = new Counted<CREATEBC>(doc);
        doc->SetCurrentMode(mode);
        return mode;
    }
    int Barcodes() {
        IXMLDOMNodeListPtr list;
        if (FAILED(doc->dom->selectNodes(_bstr_t(kBarcodeObject), &list)) || !list) return -1;
        LONG n = 0;
        list->get_length(&n);
        return int(n);
    }
    // Press, drag through the middle and release, in logical units of the first page.
    void Draw(POINT from, POINT to) {
        const POINT a = ClientOf(from), b = ClientOf(to);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, At(a));
        Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}));
        Send(WM_MOUSEMOVE, MK_LBUTTON, At(b));
        Send(WM_LBUTTONUP, 0, At(b));
        PumpWindows();
    }
};

struct DrawCase {
    const char* name;
    POINT drag; // twips, whole pixels at 100 percent
    bool ctrl;
    SIZE expected; // negative: the page's width
};
// Failure messages name the case.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class BarcodeDrawTest : public BarcodeTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(BarcodeDrawTest, InsertsTheDrawnSizeAsOneUndoStep) {
    const DrawCase& c = GetParam();
    OpenForm();
    const int before = Barcodes();
    Install();
    platform::user::SetKeyDown(VK_CONTROL, c.ctrl);
    const POINT from{1440, 1440};
    Draw(from, POINT{from.x + c.drag.x, from.y + c.drag.y});
    platform::user::SetKeyDown(VK_CONTROL, false);
    ASSERT_EQ(Barcodes(), before + 1);
    const int32_t width = c.expected.cx < 0 ? View()->PageWidth() : c.expected.cx;
    EXPECT_EQ(Attribute(kBarcodeObject, u"content-width"), LengthText(doc, width));
    EXPECT_EQ(Attribute(kBarcodeObject, u"content-height"), LengthText(doc, c.expected.cy));
    EXPECT_NE(doc->CurrentMode(), nullptr);
    EXPECT_EQ(dynamic_cast<CREATEBC*>(doc->CurrentMode()), nullptr) << "the mode is gone";
    EXPECT_EQ(std::u16string(doc->GetUndoText().Text()), GetUIString("InsertElementundostring"));
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Barcodes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, BarcodeDrawTest,
    ::testing::Values(DrawCase{"AsDrawn", {2880, 1440}, false, {2880, 1440}},
                      DrawCase{"SmallerThanTheSmallestSide", {30, 15}, false, {144, 144}},
                      DrawCase{"NarrowerThanTheSmallestSide", {30, 1440}, false, {144, 1440}},
                      DrawCase{"SquareWithCtrl", {2880, 1440}, true, {2880, 2880}},
                      DrawCase{"Leftwards", {-1200, -720}, false, {1200, 720}},
                      DrawCase{"WiderThanThePage", {30000, 1440}, false, {-1, 1440}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarcodeTest, AReleaseWithoutMovementKeepsTheMode) {
    OpenForm();
    const int before = Barcodes();
    CREATEBC* mode = Install();
    Draw(POINT{1440, 1440}, POINT{1440, 1440});
    EXPECT_EQ(doc->CurrentMode(), mode);
    // Moved in one coordinate only: still nothing.
    Draw(POINT{1440, 1440}, POINT{4320, 1440});
    EXPECT_EQ(doc->CurrentMode(), mode);
    EXPECT_EQ(Barcodes(), before);
    EXPECT_FALSE(doc->CanUndo());
}

struct AbandonCase {
    const char* name;
    UINT msg;
    WPARAM wParam;
};
// Failure messages name the case.
void PrintTo(const AbandonCase& c, std::ostream* os) {
    *os << c.name;
}

class BarcodeAbandonTest : public BarcodeTest, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(BarcodeAbandonTest, LeavesTheDefaultModeAndNoBarcode) {
    const AbandonCase& c = GetParam();
    OpenForm();
    const int before = Barcodes();
    Install();
    // A press released where it began keeps the mode; then the user gives up.
    const POINT a = ClientOf(POINT{1440, 1440});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(a));
    Send(WM_LBUTTONUP, 0, At(a));
    Send(c.msg, c.wParam, At(POINT{a.x + 80, a.y + 40}));
    PumpWindows();
    EXPECT_EQ(LiveModes(), 0);
    EXPECT_NE(doc->CurrentMode(), nullptr) << "the default mode came back";
    EXPECT_EQ(Barcodes(), before);
    EXPECT_FALSE(ButtonTrackingFlag());
}

INSTANTIATE_TEST_SUITE_P(Ways, BarcodeAbandonTest,
                         ::testing::Values(AbandonCase{"RightClick", WM_RBUTTONDOWN, MK_RBUTTON},
                                           AbandonCase{"Escape", WM_KEYDOWN, VK_ESCAPE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarcodeTest, TheOutlineFollowsThePointerOnTheWindowsImage) {
    OpenForm();
    Install();
    const std::vector<DWORD> plain = WindowPixels(ViewHwnd());
    const POINT a = ClientOf(POINT{1440, 1440});
    int w = 0, h = 0;
    DWORD* raw = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(ViewHwnd(), &w, &h, &raw));
    auto pixel = [&](const std::vector<DWORD>& image, POINT p) {
        return image[size_t(p.y) * size_t(w) + size_t(p.x)];
    };
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(a));
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{a.x + 100, a.y + 50}));
    const std::vector<DWORD> first = WindowPixels(ViewHwnd());
    // The outline's top line runs from the press point.
    const POINT onTop{a.x + 50, a.y};
    EXPECT_EQ(pixel(first, onTop), pixel(plain, onTop) ^ 0xFFFFFFu);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{a.x + 40, a.y + 120}));
    const std::vector<DWORD> second = WindowPixels(ViewHwnd());
    const POINT oldRight{a.x + 99, a.y + 25};
    EXPECT_EQ(pixel(second, oldRight), pixel(plain, oldRight)) << "the old outline is erased";
    EXPECT_EQ(pixel(second, POINT{a.x + 20, a.y}), pixel(plain, POINT{a.x + 20, a.y}) ^ 0xFFFFFFu);
    Send(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(Differences(plain, WindowPixels(ViewHwnd())), 0u) << "the outline went with the mode";
}

TEST_F(BarcodeTest, AFailedInsertionLeavesNoBarcodeModeBehind) {
    // A document of the other vocabulary has no barcode template.
    ASSERT_TRUE(LoadText("<article><para>Plain words of an article.</para></article>"));
    Show();
    Install();
    Draw(POINT{1440, 1440}, POINT{2880, 2880});
    EXPECT_EQ(LiveModes(), 0);
    EXPECT_EQ(dynamic_cast<CREATEBC*>(doc->CurrentMode()), nullptr);
    EXPECT_FALSE(doc->CanUndo());
}

} // namespace
