// The package password dialog and AskPassword, typed into as a user would.
#include "bycasename.h"
#include "passworddialog.h"
#include "platform/testing/case_name.h"
#include "recordedboxes.h"
#include "typing.h"
#include "uistrings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Every test starts from the "xmlPennet" strings and an empty record of message boxes, and types
// into a real dialog. Warnings go through the message box hook into RecordedBoxes(), so a test
// compares their text, and an empty record proves that none was raised.
class PasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        RecordedBoxes().clear();
        // The earlier hook is kept so that TearDown can put it back; the hook would otherwise stay
        // in force for the tests that follow in the same process.
        previous_ = PlatformSetMessageBoxHook(RecordBox);
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previous_);
        ResetStringSetState();
    }
    // The texts are read as UTF-8, which lets the NonLatin case reach the edit as characters and
    // not as single bytes.
    static void Type(QLineEdit* edit, const char* text) { TypeText(edit, QString::fromUtf8(text)); }

    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

// The two texts typed with confirmation, then Return.
struct ConfirmCase {
    const char* name;
    const char* password;
    const char* confirmation;
    bool closes;
};
PRINT_CASE_BY_NAME(ConfirmCase)
class PasswordConfirmation : public PasswordDialogTest,
                             public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(PasswordConfirmation, ClosesOnlyWhenBothAgree) {
    const ConfirmCase& c = GetParam();
    TSetPasswordDialog dialog(true);
    dialog.show();
    Type(dialog.EditPassword(), c.password);
    Type(dialog.EditConfirm(), c.confirmation);
    QTest::keyClick(dialog.EditConfirm(), Qt::Key_Return);
    // A refused dialog stays open with its result still 0, which is also the value of
    // QDialog::Rejected. The visibility check is therefore what tells a refusal from a dialog
    // closed by Cancel.
    EXPECT_EQ(dialog.isVisible(), !c.closes);
    EXPECT_EQ(dialog.result(), c.closes ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(RecordedBoxes(),
              c.closes ? QStringList()
                       : QStringList{QStringLiteral(
                             "The two passwords differ. Please type the same password twice.")});
    if (c.closes) {
        // TakePassword has to come before the two checks below, as it is the call that empties
        // both edits. With BothEmpty those checks hold anyway; the cases with text give them their
        // meaning.
        EXPECT_EQ(dialog.TakePassword(), QString::fromUtf8(c.password));
        EXPECT_TRUE(dialog.EditPassword()->text().isEmpty()); // held no longer
        EXPECT_TRUE(dialog.EditConfirm()->text().isEmpty());
    } else {
        EXPECT_EQ(dialog.EditPassword()->text(), QString::fromUtf8(c.password));
    }
}

// Most refused pairs differ in one respect only: a last character, the case of a letter, a missing
// end or an added space. "Tiger-2" is a beginning of "Tiger-27", so comparing just the shorter
// length would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordConfirmation,
    ::testing::Values(ConfirmCase{"Same", "Tiger-27", "Tiger-27", true},
                      ConfirmCase{"BothEmpty", "", "", true},
                      ConfirmCase{"OneCharacterDiffers", "Tiger-27", "Tiger-28", false},
                      ConfirmCase{"CaseDiffers", "tiger", "Tiger", false},
                      ConfirmCase{"ConfirmationShorter", "Tiger-27", "Tiger-2", false},
                      ConfirmCase{"ConfirmationEmpty", "Tiger-27", "", false},
                      ConfirmCase{"PasswordEmpty", "", "x", false},
                      ConfirmCase{"TrailingSpace", "Tiger", "Tiger ", false},
                      ConfirmCase{"NonLatin", "Žluťoučký kůň", "Žluťoučký kůň", true}),
    ByCaseName());

TEST_F(PasswordDialogTest, WithoutConfirmationOneEditAndNoCheck) {
    TSetPasswordDialog dialog(false);
    // A child widget reports isVisible() as false until its window is shown, so without this call
    // the checks for hidden widgets would pass whatever the dialog did.
    dialog.show();
    EXPECT_TRUE(dialog.EditPassword()->isVisible());
    EXPECT_FALSE(dialog.EditConfirm()->isVisible());
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("LabelConfirm"))->isVisible());
    Type(dialog.EditPassword(), "only once");
    QTest::keyClick(dialog.EditPassword(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(RecordedBoxes().isEmpty());
}

TEST_F(PasswordDialogTest, EditsShowStarsAndCaptionsComeFromTheSet) {
    TSetPasswordDialog dialog(true);
    EXPECT_EQ(dialog.EditPassword()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.EditConfirm()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Password"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LabelConfirm"))->text(),
              QStringLiteral("Confirm password:"));
}

// AskPassword with the dialog answered by keys once it is on the screen.
struct AskCase {
    const char* name;
    bool confirm;
    const char* typed;
    Qt::Key closingKey;
    bool answered;
    // What the caller's variable holds afterwards: the typed text after Return, an empty text
    // after Escape.
    const char* password;
};
PRINT_CASE_BY_NAME(AskCase)
class AskPasswordCases : public PasswordDialogTest,
                         public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskPasswordCases, AnswerWithThePasswordOrNone) {
    const AskCase& c = GetParam();
    // AskPassword does not return until its dialog closes, so the keys are queued beforehand. The
    // timer fires inside the dialog's own event loop, when the dialog is already the active modal
    // widget.
    QTimer::singleShot(0, [&c] {
        auto* dialog = dynamic_cast<TSetPasswordDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Type(dialog->EditPassword(), c.typed);
        if (c.confirm) Type(dialog->EditConfirm(), c.typed);
        QTest::keyClick(dialog->focusWidget(), c.closingKey);
    });
    // The variable starts with a text so that the cancelled cases prove it is emptied. Starting
    // from an empty one, a cancel that left it untouched would pass too.
    QString password = QStringLiteral("left from before");
    EXPECT_EQ(AskPassword(nullptr, password, c.confirm), c.answered);
    EXPECT_EQ(password, QString::fromUtf8(c.password));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AskPasswordCases,
    ::testing::Values(AskCase{"OK", false, "open sesame", Qt::Key_Return, true, "open sesame"},
                      AskCase{"OKConfirmed", true, "open sesame", Qt::Key_Return, true,
                              "open sesame"},
                      AskCase{"EmptyOK", false, "", Qt::Key_Return, true, ""},
                      AskCase{"Cancelled", false, "open sesame", Qt::Key_Escape, false, ""},
                      AskCase{"CancelledConfirmed", true, "x", Qt::Key_Escape, false, ""}),
    ByCaseName());

TEST_F(PasswordDialogTest, WipeTextEmptiesSharedAndOwnTexts) {
    QString own = QStringLiteral("secret");
    // A QStringLiteral refers to constant data in the program; detaching gives the string a buffer
    // of its own, which is the case to be wiped here.
    own.detach();
    WipeText(own);
    EXPECT_TRUE(own.isEmpty());
    const QString kept = QStringLiteral("shared");
    // Copying a QString shares one buffer between both, so wiping the characters in place would
    // change "kept" as well.
    QString shared = kept;
    WipeText(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(kept, QStringLiteral("shared")); // another holder's text is left alone
}

} // namespace
