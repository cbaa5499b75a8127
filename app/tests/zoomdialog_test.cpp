// View > Zoom...: the dialog over a stand-in view, typed into and clicked as a user would.
#include "../corecall.h"
#include "../xmlobject.h"
#include "bycasename.h"
#include "corestore.h"
#include "platform/testing/case_name.h"
#include "recordedboxes.h"
#include "uistrings.h"
#include "zoomdialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A view's zoom and what the dialog set on it (-1: nothing).
struct FakeZoomView : ZoomView {
    // The tests that set no kind rely on this start: a view on a percentage, where the dialog
    // opens with a percentage radio button checked.
    int kind = Percentage;
    int percent = 100;
    // Minus one cannot be taken for a kind that was set, because the kinds start at 0 (margins
    // width).
    int setKind = -1;
    int setPercent = -1;
    int ZoomKind() const override { return kind; }
    int ZoomPercent() const override { return percent; }
    // The setters write to fields of their own and leave kind and percent alone, so a test can
    // tell which setter was called and still knows what the dialog started from.
    void SetZoomKind(int k) override { setKind = k; }
    void SetZoomPercent(int p) override { setPercent = p; }
};

// Each test fills in view_, makes its own dialog over it, drives the widgets and then reads
// setKind and setPercent to see what was applied.
class ZoomDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The set is chosen before a test makes its dialog, since captions and box texts are
        // compared with this set's wording.
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        // The record is not part of the fixture, so texts from an earlier test have to go before
        // this one compares it.
        RecordedBoxes().clear();
        // The earlier hook is kept so that TearDown can put it back for whatever runs next in the
        // process.
        previous_ = PlatformSetMessageBoxHook(RecordBox);
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previous_);
        ResetStringSetState();
    }
    // The dialog on the screen and active, as after View > Zoom...
    static void ShowActive(TZoomDialog& dialog) {
        dialog.show();
        // Typed keys and focus changes need an active window. The ASSERT below leaves this helper
        // alone, not the test that called it.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Reports a missing widget by its object name. It uses EXPECT because gtest's ASSERT macros
    // cannot stand in a function that returns a value.
    template <typename Widget> static Widget* Find(const TZoomDialog& dialog, const char* name) {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The name of the one radio button checked ("" for none, "several" for more).
    static std::string CheckedRadio(const TZoomDialog& dialog) {
        std::string checked;
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
            if (!radio->isChecked()) continue;
            // No radio button is expected under this name, so two checked buttons fail the
            // comparison instead of passing as the first one found.
            if (!checked.empty()) return "several";
            checked = radio->objectName().toStdString();
        }
        return checked;
    }
    // A click on a radio button's mark (its row is wider than its text).
    static void ClickRadio(QRadioButton* radio) {
        // Without a point QTest clicks the middle of the widget, which in a wide row can lie
        // beyond the text and miss the button.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    }
    // The edit, the arrows and the slider must agree. The edit is compared as text, so after
    // typing "0120" it must read "120".
    static void ExpectPercentShown(const TZoomDialog& dialog, int percent) {
        EXPECT_EQ(dialog.EditZoom()->text(), QString::number(percent));
        EXPECT_EQ(dialog.UpDownZoom()->Position(), percent);
        EXPECT_EQ(dialog.TrackBar()->value(), percent);
    }

    // A fixture member, so it outlives the dialog that each test makes as a local over it.
    FakeZoomView view_;
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

struct OpenCase {
    const char* name;
    int kind;
    int percent;
    const char* checked;
    // What the three controls show; it differs from percent when the view's value lies outside 25
    // to 400.
    int shown;
};
PRINT_CASE_BY_NAME(OpenCase)
class ZoomDialogOpens : public ZoomDialogTest, public ::testing::WithParamInterface<OpenCase> {};

// The kind decides before the percentage does: 100 checks RadioZoom100 when the kind is 3, but
// RadioFitPage when the kind is 1.
TEST_P(ZoomDialogOpens, OnTheViewsZoom) {
    const OpenCase& c = GetParam();
    view_.kind = c.kind;
    view_.percent = c.percent;
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    EXPECT_EQ(CheckedRadio(dialog), c.checked);
    ExpectPercentShown(dialog, c.shown);
    EXPECT_EQ(view_.setKind, -1); // opening changes nothing
    // This holds for the cases out of range too: a view at 10 is shown as 25, yet nothing is
    // written back to it on opening.
    EXPECT_EQ(view_.setPercent, -1);
}

// Covers each kind, both ends of the range and a value beyond each end. WholePage shows that the
// view's percentage (64) appears in the controls even when another kind is chosen.
INSTANTIATE_TEST_SUITE_P(Views, ZoomDialogOpens,
                         ::testing::Values(OpenCase{"Percent100", 3, 100, "RadioZoom100", 100},
                                           OpenCase{"Percent150", 3, 150, "RadioPercent", 150},
                                           OpenCase{"WholePage", 2, 64, "RadioFullPage", 64},
                                           OpenCase{"PageWidth", 1, 100, "RadioFitPage", 100},
                                           OpenCase{"MarginsWidth", 0, 130, "RadioFitMargin", 130},
                                           OpenCase{"LowestPercent", 3, 25, "RadioPercent", 25},
                                           OpenCase{"HighestPercent", 3, 400, "RadioPercent", 400},
                                           OpenCase{"BelowTheRange", 3, 10, "RadioPercent", 25},
                                           OpenCase{"AboveTheRange", 3, 800, "RadioPercent", 400}),
                         ByCaseName());

// A text typed into the edit, then Return (which presses OK with the edit focused).
struct TypedCase {
    const char* name;
    const char* typed;
    int applied;       // the percentage the view is given; -1: the dialog stays open
    const char* boxed; // the box's text, "" for none
};
PRINT_CASE_BY_NAME(TypedCase)
class ZoomDialogTyped : public ZoomDialogTest, public ::testing::WithParamInterface<TypedCase> {};

// Accepted text closes the dialog and reaches the view; refused text brings up a box and leaves
// dialog, slider, arrows and view as they were.
TEST_P(ZoomDialogTyped, AppliesOrRefusesWithOK) {
    const TypedCase& c = GetParam();
    // Starting on a fit kind means the typing itself has to move the choice to RadioPercent, which
    // is checked below.
    view_.kind = ZoomView::FitPage;
    view_.percent = 150;
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    dialog.EditZoom()->setFocus();
    QTest::keyClick(dialog.EditZoom(), Qt::Key_A, Qt::ControlModifier);
    // Deleting the selection matters for the empty case: keyClicks then sends nothing, and the
    // edit would otherwise still hold 150.
    QTest::keyClick(dialog.EditZoom(), Qt::Key_Backspace);
    QTest::keyClicks(dialog.EditZoom(), QString::fromUtf8(c.typed));
    QTest::keyClick(dialog.EditZoom(), Qt::Key_Return);
    if (c.applied < 0) {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(view_.setPercent, -1);
        EXPECT_EQ(dialog.TrackBar()->value(), 150); // as they were
        EXPECT_EQ(dialog.UpDownZoom()->Position(), 150);
    } else {
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(view_.setPercent, c.applied);
        // A percentage is applied through SetZoomPercent alone, even though the view stood on a
        // fit kind.
        EXPECT_EQ(view_.setKind, -1);
        EXPECT_EQ(CheckedRadio(dialog), "RadioPercent");
        // The dialog is closed but still exists, so its widgets can be read: after typing "24"
        // they show the corrected 25.
        ExpectPercentShown(dialog, c.applied);
    }
    // No box joins to the empty text that the accepted cases expect, and a second box would add a
    // line and fail.
    EXPECT_EQ(RecordedBoxes().join(u'\n').toStdString(), c.boxed);
}

// Whole numbers out of range are moved to the nearest limit without a box (24 gives 25, 401 gives
// 400). Text that is not a whole number is refused, and so is one too large for 32 bits, which is
// not cut down to 400. An empty edit takes the view's 150.
INSTANTIATE_TEST_SUITE_P(
    Texts, ZoomDialogTyped,
    ::testing::Values(
        TypedCase{"Middle", "120", 120, ""}, TypedCase{"Lowest", "25", 25, ""},
        TypedCase{"Highest", "400", 400, ""}, TypedCase{"JustBelow", "24", 25, ""},
        TypedCase{"JustAbove", "401", 400, ""}, TypedCase{"Zero", "0", 25, ""},
        TypedCase{"Negative", "-5", 25, ""}, TypedCase{"LeadingZero", "0120", 120, ""},
        TypedCase{"Spaces", " 90 ", 90, ""}, TypedCase{"EmptyTakesTheViews", "", 150, ""},
        TypedCase{"Letters", "abc", -1, "'abc': A number is required."},
        TypedCase{"NumberThenLetter", "12a", -1, "'12a': A number is required."},
        TypedCase{"Fraction", "12.5", -1, "'12.5': A number is required."},
        TypedCase{"PastThirtyTwoBits", "99999999999", -1, "'99999999999': A number is required."}),
    ByCaseName());

// One move of a percentage control.
struct MoveCase {
    const char* name;
    int start;
    // A plain function that works the widgets of the open dialog, so that one test body serves
    // every control.
    void (*move)(TZoomDialog&);
    int shown;
};
PRINT_CASE_BY_NAME(MoveCase)
class ZoomDialogMoves : public ZoomDialogTest, public ::testing::WithParamInterface<MoveCase> {};

// Whichever control is moved, the other two must follow, the choice must be RadioPercent, and OK
// must apply the number shown.
TEST_P(ZoomDialogMoves, KeepTheThreeAlikeAndChoosePercent) {
    const MoveCase& c = GetParam();
    view_.percent = c.start;
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    c.move(dialog);
    ExpectPercentShown(dialog, c.shown);
    // A start of 100 opens on RadioZoom100, so in those cases the move has to change the choice;
    // the other starts open on RadioPercent already.
    EXPECT_EQ(CheckedRadio(dialog), "RadioPercent");
    QTest::mouseClick(Find<QPushButton>(dialog, "OK"), Qt::LeftButton);
    EXPECT_EQ(view_.setPercent, c.shown);
}

// One arrow key moves the slider by 20, as from 100 to 120.
void ArrowRight(TZoomDialog& d) {
    d.TrackBar()->setFocus();
    QTest::keyClick(d.TrackBar(), Qt::Key_Right);
}
// One page moves the slider by 25, as from 100 to 125.
void PageUp(TZoomDialog& d) {
    d.TrackBar()->setFocus();
    QTest::keyClick(d.TrackBar(), Qt::Key_PageUp);
}
void ArrowLeft(TZoomDialog& d) {
    d.TrackBar()->setFocus();
    QTest::keyClick(d.TrackBar(), Qt::Key_Left);
}
// The small arrows step by one, unlike the slider's keys.
void UpArrow(TZoomDialog& d) {
    QTest::mouseClick(d.UpDownZoom()->UpButton(), Qt::LeftButton);
}
void DownArrow(TZoomDialog& d) {
    QTest::mouseClick(d.UpDownZoom()->DownButton(), Qt::LeftButton);
}
// End drops any selection and puts the cursor behind the number, so 5 is added to 30 and gives 305
// instead of replacing it. Tab then leaves the edit.
void TypeDigitAndLeave(TZoomDialog& d) {
    d.EditZoom()->setFocus();
    QTest::keyClick(d.EditZoom(), Qt::Key_End);
    QTest::keyClick(d.EditZoom(), Qt::Key_5);
    QTest::keyClick(d.EditZoom(), Qt::Key_Tab);
}
// Makes 1000 out of 100; once the edit is left, the number must have come down to 400.
void TypeTooMuchAndLeave(TZoomDialog& d) {
    d.EditZoom()->setFocus();
    QTest::keyClick(d.EditZoom(), Qt::Key_End);
    QTest::keyClick(d.EditZoom(), Qt::Key_0);
    QTest::keyClick(d.EditZoom(), Qt::Key_Tab);
}

// A step that would pass a limit stops on it: Left from 30 would give 10 and ends at 25.
INSTANTIATE_TEST_SUITE_P(Controls, ZoomDialogMoves,
                         ::testing::Values(MoveCase{"TrackBarLine", 100, ArrowRight, 120},
                                           MoveCase{"TrackBarPage", 100, PageUp, 125},
                                           MoveCase{"TrackBarAtTheTop", 400, ArrowRight, 400},
                                           MoveCase{"TrackBarAtTheBottom", 30, ArrowLeft, 25},
                                           MoveCase{"UpArrow", 100, UpArrow, 101},
                                           MoveCase{"UpArrowAtTheTop", 399, UpArrow, 400},
                                           MoveCase{"DownArrow", 100, DownArrow, 99},
                                           MoveCase{"DownArrowAtTheBottom", 26, DownArrow, 25},
                                           MoveCase{"TypedDigit", 30, TypeDigitAndLeave, 305},
                                           MoveCase{"TypedPastTheTop", 100, TypeTooMuchAndLeave,
                                                    400}),
                         ByCaseName());

// A click beyond a limit must leave the number there, not carry it round to the other end.
TEST_F(ZoomDialogTest, ArrowsDoNotWrapAtTheLimits) {
    view_.percent = 400;
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    QTest::mouseClick(dialog.UpDownZoom()->UpButton(), Qt::LeftButton);
    ExpectPercentShown(dialog, 400);
    // Moving the slider from code must carry the arrows and the edit along; had the arrows stayed
    // at 400, the next click would give 399.
    dialog.TrackBar()->setValue(25);
    QTest::mouseClick(dialog.UpDownZoom()->DownButton(), Qt::LeftButton);
    ExpectPercentShown(dialog, 25);
}

struct KindCase {
    const char* name;
    const char* radio;
    int kind;
};
PRINT_CASE_BY_NAME(KindCase)
class ZoomDialogKinds : public ZoomDialogTest, public ::testing::WithParamInterface<KindCase> {};

// The view starts on 150 percent, and choosing a fit kind must pass on the kind without passing on
// that number.
TEST_P(ZoomDialogKinds, IgnoreThePercentage) {
    const KindCase& c = GetParam();
    view_.percent = 150;
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    ClickRadio(Find<QRadioButton>(dialog, c.radio));
    EXPECT_EQ(CheckedRadio(dialog), c.radio);
    QTest::mouseClick(Find<QPushButton>(dialog, "OK"), Qt::LeftButton);
    EXPECT_EQ(view_.setKind, c.kind);
    EXPECT_EQ(view_.setPercent, -1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZoomDialogKinds,
                         ::testing::Values(KindCase{"MarginsWidth", "RadioFitMargin", 0},
                                           KindCase{"PageWidth", "RadioFitPage", 1},
                                           KindCase{"WholePage", "RadioFullPage", 2}),
                         ByCaseName());

// The 100 percent button has no kind of its own: it puts 100 into the three controls and reaches
// the view through SetZoomPercent.
TEST_F(ZoomDialogTest, HundredPercentSetsTheControlsAndIsApplied) {
    view_.percent = 250;
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    ClickRadio(Find<QRadioButton>(dialog, "RadioZoom100"));
    // The controls changed to 100 here, but that must not move the choice to RadioPercent as a
    // user's own move of them does.
    EXPECT_EQ(CheckedRadio(dialog), "RadioZoom100");
    ExpectPercentShown(dialog, 100);
    QTest::mouseClick(Find<QPushButton>(dialog, "OK"), Qt::LeftButton);
    EXPECT_EQ(view_.setPercent, 100);
}

TEST_F(ZoomDialogTest, ARefusedTextLeftByMouseKeepsTheDialogOpen) {
    view_.percent = 150;
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    dialog.EditZoom()->setFocus();
    QTest::keyClick(dialog.EditZoom(), Qt::Key_A, Qt::ControlModifier);
    // The first key replaces the selected number, so no Backspace is needed.
    QTest::keyClicks(dialog.EditZoom(), QStringLiteral("x1"));
    auto* ok = Find<QPushButton>(dialog, "OK");
    QTest::mouseClick(ok, Qt::LeftButton); // leaving the edit refuses its text once
    // The whole list is compared, so the click on OK must not bring up a second box for the same
    // text.
    EXPECT_EQ(RecordedBoxes(), QStringList{QStringLiteral("'x1': A number is required.")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(view_.setPercent, -1);
    // A choice that needs no percentage is still applied.
    ClickRadio(Find<QRadioButton>(dialog, "RadioFullPage"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(view_.setKind, 2);
}

// A choice is made before Cancel, so the untouched view shows that a click on a radio button alone
// applies nothing.
TEST_F(ZoomDialogTest, CancelChangesNothing) {
    TZoomDialog dialog(view_);
    ShowActive(dialog);
    ClickRadio(Find<QRadioButton>(dialog, "RadioFullPage"));
    QTest::mouseClick(Find<QPushButton>(dialog, "Cancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(view_.setKind, -1);
    EXPECT_EQ(view_.setPercent, -1);
}

// The dialog is never shown here, so the captions must be in place once it is constructed. The
// ampersands mark the access keys and stay part of text().
TEST_F(ZoomDialogTest, CaptionsComeFromTheSet) {
    TZoomDialog dialog(view_);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zoom"));
    EXPECT_EQ(Find<QRadioButton>(dialog, "RadioFitMargin")->text(),
              QStringLiteral("&Margins width"));
    EXPECT_EQ(Find<QRadioButton>(dialog, "RadioZoom100")->text(), QStringLiteral("Zoom &100 %"));
}

// View > Zoom... on a form in the real core's view.
TEST_F(ZoomDialogTest, ZoomsTheFormView) {
    RegisterCore(BuiltCore());
    QWidget host;
    host.resize(400, 300);
    host.show();
    TXMLObject client;
    client.CreateApplication();
    VARIANT form = TextVariant(QStringLiteral(
        "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"><fo:layout-master-set>"
        "<fo:simple-page-master master-name=\"p\" page-width=\"100mm\" page-height=\"80mm\">"
        "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
        "<fo:page-sequence master-reference=\"p\"><fo:flow flow-name=\"xsl-region-body\">"
        "<fo:block>Zoomed form</fo:block></fo:flow></fo:page-sequence></fo:root>"));
    ASSERT_TRUE(client.OpenDocument(form));
    // The caller owns the variant's text and frees it once the document is open.
    VariantClear(&form);
    auto view = client.CreateView(HwndFromWidget(&host));
    ASSERT_TRUE(view);
    // Makes the dialog open on RadioZoom100, and makes the 150 applied later a real change.
    client.SetZoomPercent(100);
    XMLObjectZoom zoom(client);

    // ViewZoomDlgExecute does not return until the dialog closes, so the user's steps are queued
    // beforehand and run from the dialog's own event loop. The dialog is made inside that call and
    // is found as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TZoomDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(CheckedRadio(*dialog), "RadioZoom100");
        ExpectPercentShown(*dialog, 100);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        dialog->EditZoom()->setFocus();
        QTest::keyClick(dialog->EditZoom(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog->EditZoom(), QStringLiteral("150"));
        QTest::keyClick(dialog->EditZoom(), Qt::Key_Return);
    });
    ViewZoomDlgExecute(&host, zoom);
    // Read from the client and not from the adapter, so the number must have got through to the
    // form's view.
    EXPECT_EQ(client.GetZoomPercent(), 150);
    EXPECT_EQ(client.GetZoomMode(), ZoomView::Percentage);

    // The first timer fired once and is spent, so the second run needs steps of its own.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TZoomDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ClickRadio(Find<QRadioButton>(*dialog, "RadioFullPage"));
        QTest::mouseClick(Find<QPushButton>(*dialog, "OK"), Qt::LeftButton);
    });
    ViewZoomDlgExecute(&host, zoom);
    EXPECT_EQ(client.GetZoomMode(), ZoomView::WholePage);
}

} // namespace
