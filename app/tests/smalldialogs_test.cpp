// The small dialogs of the main window: go to page, open an address, user name and
// about, typed into and clicked as a person would.
#include "../aboutbox.h"
#include "../gotopagebox.h"
#include "../openurlbox.h"
#include "../recentlists.h"
#include "../updowncontrol.h"
#include "../usernamebox.h"
#include "../utilities.h"
#include "bycasename.h"
#include "platform/testing/case_name.h"
#include "typing.h"
#include "uistrings.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The string set state is shared by the whole process. It is reset on both sides of a test, so the
// English titles checked here depend on no earlier test and no later test inherits a change.
class SmallDialogs : public ::testing::Test {
protected:
    void SetUp() override { ResetStringSetState(); } // the program's own English set
    void TearDown() override { ResetStringSetState(); }

    // Waits until the window is active, because typed keys and the focus check need that.
    // ASSERT_TRUE leaves only this helper when it fails, and the calling test goes on.
    static void ShowActive(QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
};

// A number typed over the page of the go-to box of a 12-page document open on page 3.
struct PageCase {
    // For example, "40" typed into the 12-page box shows "12", leaves OK enabled and chooses page
    // 12.
    const char* name;
    const char* typed;
    const char* shown; // the edit after typing
    bool okEnabled;
    int page; // chosen with Return; 0: Return does not close the box
};
PRINT_CASE_BY_NAME(PageCase)
class GoToPageTyped : public SmallDialogs, public ::testing::WithParamInterface<PageCase> {};

TEST_P(GoToPageTyped, ChoosesAPageOfTheDocument) {
    const PageCase& c = GetParam();
    TGoToPageBox box;
    box.SetPageCount(12);
    // No case in the table expects 3, neither in the edit nor as the page, so a value that stayed
    // at its start fails the case.
    box.SetCurrentPage(3);
    ShowActive(box);
    EXPECT_EQ(box.EditPage()->text(), QStringLiteral("3"));
    TypeOver(box.EditPage(), QString::fromUtf8(c.typed));
    // The edit is checked before Return is pressed, so a number above the page count has to be
    // corrected during typing and not on closing.
    EXPECT_EQ(box.EditPage()->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(box.ButtonOK()->isEnabled(), c.okEnabled);
    QTest::keyClick(box.EditPage(), Qt::Key_Return);
    if (c.page) {
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_EQ(box.Page(), c.page);
    } else {
        // The result code would prove nothing here: a dialog that was never closed has the same
        // result as a rejected one. Being still visible shows that Return was refused.
        EXPECT_TRUE(box.isVisible());
    }
}

// Numbers above the count are replaced by the last page, even 99999999999, which does not fit into
// a 32-bit integer. Zero, negative numbers, letters and an empty edit stay as typed and only
// disable OK.
INSTANTIATE_TEST_SUITE_P(
    Numbers, GoToPageTyped,
    ::testing::Values(PageCase{"APage", "7", "7", true, 7},
                      PageCase{"TheLastPage", "12", "12", true, 12},
                      PageCase{"AboveThePageCount", "40", "12", true, 12},
                      PageCase{"FarAboveThePageCount", "999999", "12", true, 12},
                      PageCase{"Zero", "0", "0", false, 0}, PageCase{"Nothing", "", "", false, 0},
                      PageCase{"NoNumber", "abc", "abc", false, 0},
                      PageCase{"TooLargeForANumber", "99999999999", "12", true, 12},
                      PageCase{"Negative", "-2", "-2", false, 0}),
    ByCaseName());

TEST_F(SmallDialogs, GoToPageArrowsStayWithinTheDocument) {
    TGoToPageBox box;
    box.SetPageCount(4);
    box.SetCurrentPage(3);
    ShowActive(box);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Go To"));
    QToolButton* up = box.UpDownPage()->UpButton();
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(box.EditPage()->text(), QStringLiteral("4"));
    QTest::mouseClick(up, Qt::LeftButton); // no page 5
    EXPECT_EQ(box.EditPage()->text(), QStringLiteral("4"));
    // Five clicks from page 4 are two more than needed: 4, 3, 2, 1, and then the edit must stay at
    // 1.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(box.UpDownPage()->DownButton(), Qt::LeftButton);
    EXPECT_EQ(box.EditPage()->text(), QStringLiteral("1"));
    QTest::mouseClick(box.ButtonOK(), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.Page(), 1);
}

TEST_F(SmallDialogs, AskGoToPageCancelledChoosesNothing) {
    // No page has the number -1, so finding it afterwards shows that a cancelled box leaves the
    // caller's variable alone.
    int page = -1;
    // Queued before the call, since AskGoToPage returns only after the box has closed and the key
    // must arrive inside its modal loop.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(AskGoToPage(nullptr, 5, 2, page));
    EXPECT_EQ(page, -1);
}

class OpenURL : public SmallDialogs {
protected:
    // Ends in a separator because the list's name is appended to it directly.
    static QString Root() { return QStringLiteral("\\SOFTWARE\\Test\\Pennet\\"); }
    static QStringList Stored() {
        // Builds a new list object for each reading, so a test sees what was stored and not what
        // an open box holds in memory.
        return TRecentList(TRecentList::kMostEntries, nullptr, Root() + QStringLiteral("RecentURL"))
            .Entries();
    }
    // The box typed into and closed with Return; answers what the caller gets.
    static QString TypeAndOpen(const QString& address) {
        QString chosen;
        // Capturing the address by reference works because the timer fires in the modal loop,
        // while this function is still waiting in AskOpenURL.
        QTimer::singleShot(0, [&address] {
            auto* box = dynamic_cast<TOpenURLBox*>(QApplication::activeModalWidget());
            if (!box) return;
            TypeOver(box->ComboBoxURL()->lineEdit(), address);
            QTest::keyClick(box->ComboBoxURL()->lineEdit(), Qt::Key_Return);
        });
        // The bracketed text equals none of the addresses typed, so a box that was cancelled by
        // mistake fails the comparison.
        if (!AskOpenURL(nullptr, Root(), chosen)) return QStringLiteral("(cancelled)");
        return chosen;
    }
};

TEST_F(OpenURL, OKIsEnabledByAnyText) {
    TOpenURLBox box;
    box.SetSettingsRoot(Root());
    ShowActive(box);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Open URL"));
    EXPECT_FALSE(box.ButtonOK()->isEnabled());
    EXPECT_TRUE(box.ComboBoxURL()->hasFocus());
    // OK depends on the edit being non-empty, not on the text making sense: three spaces enable
    // it, and clearing them disables it again.
    TypeText(box.ComboBoxURL()->lineEdit(), QStringLiteral("   "));
    EXPECT_TRUE(box.ButtonOK()->isEnabled()); // spaces too
    TypeOver(box.ComboBoxURL()->lineEdit(), {});
    EXPECT_FALSE(box.ButtonOK()->isEnabled());
}

TEST_F(OpenURL, ShowsTheAddressGiven) {
    TOpenURLBox box;
    box.SetSettingsRoot(Root());
    box.SetAddress(QStringLiteral("http://forms.example/a.fo"));
    ShowActive(box);
    EXPECT_EQ(box.ComboBoxURL()->currentText(), QStringLiteral("http://forms.example/a.fo"));
    EXPECT_TRUE(box.ButtonOK()->isEnabled());
}

// Each address opened goes first in the list, which keeps the last ten and offers them
// the next time; the caller gets the address trimmed.
TEST_F(OpenURL, KeepsTheLastTenAddresses) {
    // Twelve addresses go into a list of ten, so 1 and 2 drop out and 12 to 3 remain, newest
    // first. The surrounding spaces show the difference between the two results: the caller gets
    // the address trimmed, while the list stores it as typed.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(TypeAndOpen(QStringLiteral(" http://forms.example/%1.fo ").arg(i)),
                  QStringLiteral("http://forms.example/%1.fo").arg(i));
    const QStringList stored = Stored();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.front(), QStringLiteral(" http://forms.example/12.fo "));
    EXPECT_EQ(stored.back(), QStringLiteral(" http://forms.example/3.fo "));

    TOpenURLBox box;
    box.SetSettingsRoot(Root());
    ShowActive(box);
    ASSERT_EQ(box.ComboBoxURL()->count(), 10);
    EXPECT_EQ(box.ComboBoxURL()->itemText(0), stored.front());
    EXPECT_TRUE(box.ComboBoxURL()->currentText().isEmpty()); // no address given
    // An address chosen again moves up, not in twice.
    box.ComboBoxURL()->setCurrentIndex(4);
    QTest::keyClick(box.ComboBoxURL()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // Entry 4, counted from 0 in the order 12, 11, 10, 9, 8, is address 8. The copy taken before
    // the choice still has the old order, so it can name the expected front entry.
    EXPECT_EQ(Stored().front(), stored[4]);
    EXPECT_EQ(Stored().size(), 10);
}

TEST_F(OpenURL, CancelStoresNothing) {
    QTimer::singleShot(0, [] {
        auto* box = dynamic_cast<TOpenURLBox*>(QApplication::activeModalWidget());
        if (!box) return;
        TypeText(box->ComboBoxURL()->lineEdit(), QStringLiteral("http://x.example/"));
        QTest::keyClick(box->ComboBoxURL()->lineEdit(), Qt::Key_Escape);
    });
    QString address;
    EXPECT_FALSE(AskOpenURL(nullptr, Root(), address));
    // Holds only if nothing was stored under this root before the test, as the check is for an
    // empty list and not for an unchanged one.
    EXPECT_TRUE(Stored().isEmpty());
}

TEST_F(OpenURL, DefaultRootIsTheDesignersOwn) {
    // No settings root is set here, so the address must land in the list under
    // DesignerSettingsRoot().
    TOpenURLBox box;
    box.SetAddress(QStringLiteral("http://d.example/"));
    ShowActive(box);
    QTest::keyClick(box.ComboBoxURL()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(
        TRecentList(10, nullptr, DesignerSettingsRoot() + QStringLiteral("RecentURL")).Entries(),
        QStringList{QStringLiteral("http://d.example/")});
}

TEST_F(SmallDialogs, UserNameBoxKeepsWhatWasTyped) {
    QTimer::singleShot(0, [] {
        auto* box = dynamic_cast<TUserNameBox*>(QApplication::activeModalWidget());
        if (!box) return;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Proxy"));
        EXPECT_EQ(box->EditUserName()->text(), QStringLiteral("old"));
        EXPECT_EQ(box->EditPassword()->echoMode(), QLineEdit::Password);
        // The user name is typed over because the edit starts with "old", whereas the password
        // edit starts empty. The accented letter in the password checks that text beyond ASCII
        // comes back unchanged.
        TypeOver(box->EditUserName(), QStringLiteral("jana"));
        TypeText(box->EditPassword(), QStringLiteral("Tajné-1"));
        QTest::keyClick(box->EditPassword(), Qt::Key_Return);
    });
    QString user = QStringLiteral("old"), password;
    EXPECT_TRUE(AskUserName(nullptr, QStringLiteral("Proxy"), user, password));
    EXPECT_EQ(user, QStringLiteral("jana"));
    EXPECT_EQ(password, QStringLiteral("Tajné-1"));

    // The second box starts from the values the first one returned. A letter is typed before
    // Escape, so the test would notice if a cancelled box still handed its text over.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            TypeText(modal->findChild<QLineEdit*>(QStringLiteral("EditPassword")),
                     QStringLiteral("x"));
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(AskUserName(nullptr, QStringLiteral("Proxy"), user, password));
    EXPECT_EQ(password, QStringLiteral("Tajné-1")); // nothing taken from a cancelled box
}

// This caption applies when the box is made directly. AskUserName puts the caller's text in its
// place, as the "Proxy" title in the test before shows.
TEST_F(SmallDialogs, UserNameBoxHasItsOwnCaption) {
    TUserNameBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("User Name"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("LabelPassword"))->text(),
              QStringLiteral("Password:"));
}

TEST_F(SmallDialogs, AboutBoxNamesTheProgramItsBuildAndLicence) {
    // The texts are copied out while the box is open, as it is out of reach once ShowAboutBox
    // returns. If the box was never found they stay empty and the checks fail.
    QString title, name, build, licence;
    bool testMarkShown = false;
    QTimer::singleShot(0, [&] {
        auto* box = dynamic_cast<TAboutBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        name = box->LabelProgramName()->text();
        build = box->LabelBuild()->text();
        licence = box->LicenceText()->toPlainText();
        // Visibility has to be read before the box closes, since a label in a closed window does
        // not count as visible.
        testMarkShown = box->LabelTestVer()->isVisible();
        QTest::keyClick(box, Qt::Key_Return);
    });
    ShowAboutBox(nullptr);
    EXPECT_EQ(title, QStringLiteral("About Pennet"));
    EXPECT_EQ(name, QStringLiteral("Pennet"));
    EXPECT_EQ(build, QStringLiteral("Build: ") + GetVersionText());
    EXPECT_TRUE(testMarkShown);
    EXPECT_TRUE(licence.contains(QStringLiteral("without any warranty")));
}

TEST_F(SmallDialogs, AboutBoxVersionIsTheCores) {
    // Set before the box is made, because its build label is checked right after construction.
    SetVersionNumbers(1, 4);
    TAboutBox box;
    EXPECT_TRUE(box.LabelBuild()->text().startsWith(QStringLiteral("Build: 1.4")));
    EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("Image"))->pixmap().isNull());
    // The version numbers outlive the test, so they are set back for the others. The checks above
    // do not stop the test on failure, so this line is reached.
    SetVersionNumbers(1, 0);
}

} // namespace
