// The dialog shown when a newer version of the open form exists.
#include "bycasename.h"
#include "formupdatedialog.h"
#include "platform/testing/case_name.h"
#include "uistrings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shows the update dialog in several form states and checks what it offers and which result each
// way of closing it gives. The string set is a state shared by the whole program, so the fixture
// resets it before choosing one and again after each test. Two tables drive the tests: one sets
// the dialog's fields before show() and checks its buttons, texts and tick box, the other closes a
// dialog and reads result(). A last test reads the tick box after the dialog has closed.
class FormUpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
    }
    void TearDown() override { ResetStringSetState(); }
};

struct UpdateCase {
    const char* name;
    bool filledIn;
    // Matters only for an empty form: both filled rows expect the same dialog whichever way this
    // is set.
    bool localFile;
    bool updateShown;
    bool updateEnabled;
    // Object name of the button that Enter presses; no other push button may be the default.
    const char* defaultButton;
    bool openShown;
    // Key of the info text, looked up with GetLangString() rather than compared as it stands.
    const char* info;
};
PRINT_CASE_BY_NAME(UpdateCase)
class FormUpdateOffers : public FormUpdateDialogTest,
                         public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(FormUpdateOffers, FollowTheFormsState) {
    const UpdateCase& c = GetParam();
    TFormUpdateDialog dialog;
    // The fields are set before show() and the checks come after it, because Qt reports a child
    // widget as visible only once its window is shown.
    dialog.updateURL = QStringLiteral("https://forms.example/stall.fo");
    dialog.filledIn = c.filledIn;
    dialog.localFile = c.localFile;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Newer form"));
    // The labels are found by object name, so these names must stay as they are even if the texts
    // change.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LabelUpdateFormMsg"))->text(),
              QStringLiteral("A newer version of this form is available at "
                             "https://forms.example/stall.fo."));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LabelUpdateFormInfo"))->text(),
              GetLangString(QString::fromLatin1(c.info)));
    EXPECT_EQ(dialog.UpdateButton()->isVisible(), c.updateShown);
    EXPECT_EQ(dialog.UpdateButton()->isEnabled(), c.updateEnabled);
    EXPECT_TRUE(dialog.SaveAsButton()->isVisible());
    EXPECT_EQ(dialog.CheckBoxOpen()->isVisible(), c.openShown);
    // The box starts ticked whenever it is offered, so one column serves for both checks.
    EXPECT_EQ(dialog.CheckBoxOpen()->isChecked(), c.openShown);
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        EXPECT_EQ(button->isDefault(), button->objectName() == QLatin1String(c.defaultButton))
            << button->objectName().toStdString();
}

// The update button is hidden for a filled form but stays enabled. For an empty form it is shown
// and is the default, yet it is enabled only when the form is a local file.
INSTANTIATE_TEST_SUITE_P(Forms, FormUpdateOffers,
                         ::testing::Values(UpdateCase{"FilledIn", true, true, false, true,
                                                      "SaveAsButton", true, "sUpdateFilledForm"},
                                           UpdateCase{"FilledInFromURL", true, false, false, true,
                                                      "SaveAsButton", true, "sUpdateFilledForm"},
                                           UpdateCase{"EmptyLocal", false, true, true, true,
                                                      "UpdateButton", false, "sUpdateEmptyForm"},
                                           UpdateCase{"EmptyFromURL", false, false, true, false,
                                                      "UpdateButton", false, "sUpdateEmptyForm"}),
                         ByCaseName());

struct ResultCase {
    const char* name;
    const char* button; // "" for the window's close (Escape)
    // Escape must give 2, the same result as StornoButton.
    int result;
};
PRINT_CASE_BY_NAME(ResultCase)
class FormUpdateResults : public FormUpdateDialogTest,
                          public ::testing::WithParamInterface<ResultCase> {};

TEST_P(FormUpdateResults, AreTheButtonsOwn) {
    const ResultCase& c = GetParam();
    TFormUpdateDialog dialog;
    // show() returns at once, unlike exec(), so the test itself can send the click or key and then
    // read the result.
    dialog.show();
    if (*c.button)
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(c.button)),
                          Qt::LeftButton);
    else
        QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), c.result);
}

INSTANTIATE_TEST_SUITE_P(Buttons, FormUpdateResults,
                         ::testing::Values(ResultCase{"Update", "UpdateButton", 1},
                                           ResultCase{"SaveAs", "SaveAsButton", 6},
                                           ResultCase{"Storno", "StornoButton", 2},
                                           ResultCase{"Escape", "", 2}),
                         ByCaseName());

// A filled form starts with the box ticked, so one click clears it. The dialog closes but is not
// destroyed, which lets the caller still read the box after SaveAs.
TEST_F(FormUpdateDialogTest, TheOpenTickIsReadAfterSaveAs) {
    TFormUpdateDialog dialog;
    dialog.filledIn = true;
    dialog.show();
    QTest::mouseClick(dialog.CheckBoxOpen(), Qt::LeftButton);
    QTest::mouseClick(dialog.SaveAsButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), TFormUpdateDialog::SaveAs);
    EXPECT_FALSE(dialog.CheckBoxOpen()->isChecked());
}

} // namespace
