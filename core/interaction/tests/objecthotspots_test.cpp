// The object hot spots on a real view, clicked as a person clicks them: an image and a frame
// handle that must first be armed by a rest of the pointer (a click before the rest meets
// the stopper), a frame's border selecting the frame, the page margins whose right click
// installs their dragging mode at once, the tool-tips (the host asked first), a barcode's
// properties through the dialog hook, and the table lines' modes.
#include "core/foundation/uitext.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/objecthotspots.h"
#include "core/interaction/tests/trackingfixture.h"
#include "core/interaction/trackingmodes.h"
#include "core/layout/preview.h"
#include "core/view/idlethread.h"
#include "core/view/windowclasses.h"

namespace {

using namespace tracking;

std::string ObjectForm() {
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>"
           "<fo:simple-page-master master-name='p' page-width='8in' page-height='10in' "
           "margin='1in'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
           "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
           "<fo:block>Opening words of the form.</fo:block>"
           "<fo:block><fo:external-graphic src='" SAMPLE_FORMS_DIR "/images/seal.png' "
           "content-width='1in' content-height='1in'/></fo:block>"
           "<fo:block><fm:barcode symbology='code128'>FORM</fm:barcode></fo:block>"
           "<fo:block-container position='absolute' left='4in' top='1.5in' width='1.5in' "
           "border='2pt solid black' "
           "height='0.8in'><fo:block>Frame</fo:block></fo:block-container>"
           "</fo:flow></fo:page-sequence></fo:root>";
}

constexpr const char16_t* kFrameXPath = u"//*[local-name()='block-container']";

int& DialogsShown() {
    static int shown = 0;
    return shown;
}

} // namespace

class ObjectHotSpotTest : public TrackingTest {
protected:
    void Open() {
        owner.application.Put(3, 1); // the margins are shown (and their hot spots drawn)
        ASSERT_TRUE(LoadText(ObjectForm()));
        Show();
        Repaint();
    }
    void Repaint() {
        InvalidateRect(ViewHwnd(), nullptr, TRUE);
        UpdateWindow(ViewHwnd());
        PumpWindows();
    }
    bool Find(HotSpotKind kind, ACTIVERECT& out, int32_t sub = -1) {
        for (const ACTIVERECT& spot : View()->hotSpots.spots)
            if (spot.kind == kind && (sub < 0 || spot.sub == sub) && spot.IsLive(doc)) {
                out = spot;
                return true;
            }
        return false;
    }
    POINT Centre(const ACTIVERECT& spot) {
        return POINT{(spot.rect.left + spot.rect.right) / 2,
                     (spot.rect.top + spot.rect.bottom) / 2};
    }
    // The pointer moved over the point and left there; the countdown to its arming.
    LONG MoveTo(POINT p) {
        POINT screen = p;
        ClientToScreen(ViewHwnd(), &screen);
        SetCursorPos(screen.x, screen.y);
        Send(WM_MOUSEMOVE, 0, At(p));
        return IdleThread().CursorTicksLeft();
    }
    // The countdown ran out: the view hears it as the idle thread tells it.
    void Rest() { Send(WM_VIEW_HOVERCURSOR, 0, 0); }
    void Click(POINT p, bool right = false) {
        const int button = right ? VK_RBUTTON : VK_LBUTTON;
        platform::user::SetKeyDown(button, true);
        Send(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, At(p));
        Send(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, At(p));
        platform::user::SetKeyDown(button, false);
        PumpWindows();
    }
    // Back to the text mode between the steps of a test.
    void Reset() {
        doc->ResetModeStack();
        Repaint();
    }
};

TEST_F(ObjectHotSpotTest, AnImageIsSelectedOnlyOnceThePointerRestedOnItForThreeTicks) {
    Open();
    ACTIVERECT image;
    ASSERT_TRUE(Find(HotSpotKind::Image, image));
    EXPECT_EQ(HotSpot::HoverDelay(image), 3);
    const POINT p = Centre(image);
    // From a frame selection, which leaves the pointer's hover to the hot spots.
    ASSERT_NE(SetFrameSelection(doc, kFrameXPath), nullptr);
    const LONG ticks = MoveTo(p);
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 3);
    Click(p);
    EXPECT_NE(dynamic_cast<SELSTOPPER*>(doc->CurrentMode()), nullptr) << "not armed yet";
    ASSERT_NE(SetFrameSelection(doc, kFrameXPath), nullptr);
    Repaint();
    MoveTo(p);
    PumpWindows();
    MoveTo(POINT{p.x + 1, p.y}); // the pointer settles on the image
    Rest();
    Click(POINT{p.x + 1, p.y});
    auto* selected = dynamic_cast<SELIMAGE*>(doc->CurrentMode());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(dynamic_cast<SELBARCODE*>(selected), nullptr);
    // A double click on the image is no double click into text.
    ASSERT_TRUE(Find(HotSpotKind::Image, image));
    SELOBJ* before = doc->CurrentMode();
    HotSpot::DoubleClickAction(image, doc);
    EXPECT_EQ(doc->CurrentMode(), before);
}

TEST_F(ObjectHotSpotTest, AnImagesToolTipIsItsSourceUnlessTheHostSaysOtherwise) {
    Open();
    ACTIVERECT image;
    ASSERT_TRUE(Find(HotSpotKind::Image, image));
    const std::u16string source = Wide(std::string(SAMPLE_FORMS_DIR) + "/images/seal.png");
    EXPECT_EQ(HotSpot::Text(image, doc), source);
    owner.Sink().Answer(kEventNeedToolTipText, _variant_t(u"The seal"));
    EXPECT_EQ(HotSpot::Text(image, doc), u"The seal");
}

TEST_F(ObjectHotSpotTest, AFramesBorderSelectsItAndAHandleResizesItAfterOneTick) {
    Open();
    ACTIVERECT frame;
    ASSERT_TRUE(Find(HotSpotKind::Frame, frame));
    Click(Centre(frame));
    ASSERT_NE(dynamic_cast<SELFRAME*>(doc->CurrentMode()), nullptr);
    Repaint(); // the selected frame shows its handles
    ACTIVERECT handle;
    ASSERT_TRUE(Find(HotSpotKind::ObjectHandle, handle, 9)) << "the bottom-right handle";
    EXPECT_EQ(HotSpot::HoverDelay(handle), 1);
    EXPECT_EQ(HotSpot::CursorId(handle), kCursorSizeNwSe);
    const POINT p = Centre(handle);
    MoveTo(p);
    Rest();
    const POINT press = p;
    platform::user::SetKeyDown(VK_LBUTTON, true);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(press));
    EXPECT_NE(dynamic_cast<RESIZEDFRAME*>(doc->CurrentMode()), nullptr);
    Send(WM_LBUTTONUP, 0, At(press));
    platform::user::SetKeyDown(VK_LBUTTON, false);
    PumpWindows();
}

TEST_F(ObjectHotSpotTest, AMarginIsArmedAfterTenTicksAndARightClickInstallsItsModeAtOnce) {
    Open();
    ACTIVERECT margin;
    ASSERT_TRUE(Find(HotSpotKind::PageMargin, margin, 5)) << "the left margin";
    EXPECT_EQ(HotSpot::HoverDelay(margin), 10);
    EXPECT_EQ(HotSpot::CursorId(margin), kCursorSizeHorizontal);
    // Asked to replace the mode, the margin's mode is the document's at once.
    SELOBJ* text = doc->CurrentMode();
    SELOBJ* created = HotSpot::CreateMode(margin, doc, false);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(doc->CurrentMode(), created);
    EXPECT_EQ(created->Previous(), text) << "the mode it replaces is not lost";
    auto* dragging = dynamic_cast<SELPAGEMARGINS*>(created);
    ASSERT_NE(dragging, nullptr);
    // It drags the body's left edge: 1 inch in from the paper.
    EXPECT_EQ(dragging->Rectangle().left, 1440);
    Reset();
    // Pushed, it is the caller's to install.
    SELOBJ* current = doc->CurrentMode();
    SELOBJ* pushed = HotSpot::CreateMode(margin, doc, true);
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(doc->CurrentMode(), current);
    delete pushed;
}

TEST_F(ObjectHotSpotTest, ABarcodesPropertiesOpenOnItsRightClickAndCancellingChangesNothing) {
    Open();
    ACTIVERECT barcode;
    ASSERT_TRUE(Find(HotSpotKind::Barcode, barcode));
    // Editing, the tool-tip is what the barcode says (or why it could not be drawn).
    const std::u16string tip = HotSpot::Text(barcode, doc);
    EXPECT_FALSE(tip.empty());
    IXMLDOMNodePtr element = SelectSingle(doc->dom, u"//*[local-name()='barcode']");
    ASSERT_TRUE(element);
    const std::u16string before = NodeXml(element);
    DialogsShown() = 0;
    const PLATFORM_DIALOG_HOOK previous = PlatformSetDialogHook([](HWND dialog) {
        ++DialogsShown();
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    HotSpot::ContextAction(barcode, doc, Centre(barcode));
    PlatformSetDialogHook(previous);
    EXPECT_GE(DialogsShown(), 1);
    EXPECT_EQ(NodeXml(SelectSingle(doc->dom, u"//*[local-name()='barcode']")), before);
    // Its events name its element.
    owner.Sink().Clear();
    EXPECT_TRUE(HotSpot::Event(barcode, doc, kEventMouseArrived));
    ASSERT_FALSE(owner.Sink().CallsOf(kEventMouseArrived).empty());
}

TEST_F(ObjectHotSpotTest, ABarcodeShowsTheFormsTipWhileTheFormIsFilledIn) {
    Open();
    IXMLDOMElementPtr element = SelectSingle(doc->dom, u"//*[local-name()='barcode']");
    ASSERT_TRUE(element);
    element->setAttribute(_bstr_t(u"formVrntooltip"), _variant_t(u"Scan me"));
    ACTIVERECT barcode;
    ASSERT_TRUE(Find(HotSpotKind::Barcode, barcode));
    doc->SetFlags(kDocFormFilling);
    EXPECT_EQ(HotSpot::Text(barcode, doc), u"Scan me");
    doc->ClearFlags(kDocFormFilling);
    EXPECT_NE(HotSpot::Text(barcode, doc), u"Scan me");
}

TEST_F(ObjectHotSpotTest, TableLinesAskTheHostThenShowTheirHint) {
    Open();
    ACTIVERECT row, column;
    row.kind = HotSpotKind::TableHLine;
    column.kind = HotSpotKind::TableVLine;
    EXPECT_EQ(HotSpot::Text(row, doc), GetUIString("TableRowHeightToolTip"));
    EXPECT_EQ(HotSpot::Text(column, doc), GetUIString("TableColumnWidthToolTip"));
    EXPECT_FALSE(std::u16string(GetUIString("TableRowHeightToolTip")).empty());
    owner.Sink().Answer(kEventNeedToolTipText, _variant_t(u"Drag me"));
    EXPECT_EQ(HotSpot::Text(column, doc), u"Drag me");
}
