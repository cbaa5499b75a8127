// The form save dialog: its package-password box and the type change, driven by keys
// and clicks while the dialog runs.
#include "bycasename.h"
#include "platform/testing/case_name.h"
#include "savedialog.h"
#include "uistrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the save dialog for real and acts on it from onShow, which is called while Execute is
// waiting. The fixture prepares the dialog's public fields as a form save needs them and offers
// helpers that press keys in its widgets; tests then read the same fields back after Execute. One
// dialog object can be executed repeatedly, and that is how the tests see which state lasts
// between uses. The string set is chosen in SetUp because filters and captions come from it.
class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        ASSERT_TRUE(folder_.isValid());
    }
    void TearDown() override { ResetStringSetState(); }

    // A save of a form, as the main window prepares it.
    void PrepareFormSave(int filterIndex, const QString& extension, const QString& name) {
        dialog_.filter = GetLangString(QStringLiteral("sSaveFormTypes"));
        dialog_.filterIndex = filterIndex;
        dialog_.defaultExt = extension;
        dialog_.fileName = folder_.filePath(name);
        dialog_.onTypeChange = XMLSaveDialogTypeChange;
    }
    static QLineEdit* NameEdit(TXMLSaveDialog& d) {
        return d.Dialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }
    static QComboBox* TypeList(TXMLSaveDialog& d) {
        return d.Dialog()->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    }
    // Another type chosen in the list by the arrow keys.
    static void ChooseType(TXMLSaveDialog& d, Qt::Key key) {
        // The key goes to the list itself, so it needs the focus. On a closed list an arrow key
        // moves the choice by one row, and at either end it changes nothing.
        TypeList(d)->setFocus();
        QTest::keyClick(TypeList(d), key);
    }
    static void Save(TXMLSaveDialog& d) {
        NameEdit(d)->setFocus();
        QTest::keyClick(NameEdit(d), Qt::Key_Return);
    }
    static void Cancel(TXMLSaveDialog& d) { QTest::keyClick(d.Dialog(), Qt::Key_Escape); }

    QTemporaryDir folder_;
    TXMLSaveDialog dialog_;
};

struct ExtensionCase {
    const char* name;
    const char* extension;
    bool enabled;
};
PRINT_CASE_BY_NAME(ExtensionCase)
class PasswordBoxEnabling : public SaveDialogTest,
                            public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(PasswordBoxEnabling, OnlyForPackages) {
    const ExtensionCase& c = GetParam();
    dialog_.filter = GetLangString(QStringLiteral("sXMLTypes"));
    dialog_.defaultExt = QString::fromLatin1(c.extension);
    // Starts as the opposite of what is expected, so the last check fails if onShow is not called
    // at all.
    bool enabled = !c.enabled;
    dialog_.onShow = [&](TXMLSaveDialog& d) {
        enabled = d.PasswordBox()->isEnabled();
        EXPECT_TRUE(d.PasswordBox()->isVisible());
        EXPECT_EQ(d.PasswordBox()->text(), QStringLiteral("Protect the package with a password"));
        // Execute returns only when the dialog ends, so each onShow has to finish with Cancel or
        // Save.
        Cancel(d);
    };
    EXPECT_FALSE(dialog_.Execute(nullptr));
    EXPECT_EQ(enabled, c.enabled);
}

// The whole extension counts, whatever its case: ZFO enables the box like zfo, while zfox, which
// merely begins with it, does not, and neither does an empty one.
INSTANTIATE_TEST_SUITE_P(Extensions, PasswordBoxEnabling,
                         ::testing::Values(ExtensionCase{"Package", "zfo", true},
                                           ExtensionCase{"PackageCapitals", "ZFO", true},
                                           ExtensionCase{"Form", "fo", false},
                                           ExtensionCase{"None", "", false},
                                           ExtensionCase{"Longer", "zfox", false},
                                           ExtensionCase{"Xml", "xml", false}),
                         ByCaseName());

TEST_F(SaveDialogTest, PasswordBoxSitsUnderTheTypeList) {
    PrepareFormSave(2, QStringLiteral("zfo"), QStringLiteral("stall.zfo"));
    dialog_.onShow = [](TXMLSaveDialog& d) {
        const QRect list = TypeList(d)->geometry();
        const QRect box = d.PasswordBox()->geometry();
        EXPECT_GE(box.top(), list.bottom());
        EXPECT_EQ(box.left(), list.left());
        // The folder was part of fileName, yet the edit shows the bare name.
        EXPECT_EQ(NameEdit(d)->text(), QStringLiteral("stall.zfo")); // the name, no folder
        Cancel(d);
    };
    dialog_.Execute(nullptr);
}

TEST_F(SaveDialogTest, TheTickIsKeptBetweenUses) {
    PrepareFormSave(2, QStringLiteral("zfo"), QStringLiteral("stall.zfo"));
    EXPECT_FALSE(dialog_.packagePassword); // off at first
    std::vector<bool> shown;
    // First use: ticked, then cancelled.
    dialog_.onShow = [&](TXMLSaveDialog& d) {
        shown.push_back(d.PasswordBox()->isChecked());
        QTest::mouseClick(d.PasswordBox(), Qt::LeftButton);
        // Cancelling discards the save but not the tick, which must still reach packagePassword.
        Cancel(d);
    };
    EXPECT_FALSE(dialog_.Execute(nullptr));
    EXPECT_TRUE(dialog_.packagePassword);
    // Second use: shown ticked, saved as it is.
    dialog_.onShow = [&](TXMLSaveDialog& d) {
        shown.push_back(d.PasswordBox()->isChecked());
        Save(d);
    };
    EXPECT_TRUE(dialog_.Execute(nullptr));
    EXPECT_TRUE(dialog_.packagePassword);
    // Third use: unticked and saved; a fourth shows it unticked.
    dialog_.onShow = [&](TXMLSaveDialog& d) {
        shown.push_back(d.PasswordBox()->isChecked());
        QTest::mouseClick(d.PasswordBox(), Qt::LeftButton);
        Save(d);
    };
    EXPECT_TRUE(dialog_.Execute(nullptr));
    dialog_.onShow = [&](TXMLSaveDialog& d) {
        shown.push_back(d.PasswordBox()->isChecked());
        Cancel(d);
    };
    dialog_.Execute(nullptr);
    // Each use records the box before touching it. It starts unticked, the click in the first use
    // makes the second show it ticked, the second leaves it so for the third, and the click in the
    // third makes the fourth show it unticked.
    EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false}));
    EXPECT_FALSE(dialog_.packagePassword);
}

TEST_F(SaveDialogTest, ADisabledBoxCannotBeTickedButKeepsItsState) {
    PrepareFormSave(1, QStringLiteral("fo"), QStringLiteral("stall.fo"));
    dialog_.packagePassword = true;
    dialog_.onShow = [](TXMLSaveDialog& d) {
        EXPECT_FALSE(d.PasswordBox()->isEnabled());
        EXPECT_TRUE(d.PasswordBox()->isChecked());
        // Qt gives a disabled box no click, so the tick set before Execute stays and is handed
        // back unchanged.
        QTest::mouseClick(d.PasswordBox(), Qt::LeftButton);
        EXPECT_TRUE(d.PasswordBox()->isChecked());
        Cancel(d);
    };
    dialog_.Execute(nullptr);
    EXPECT_TRUE(dialog_.packagePassword);
}

// A type chosen in a save of a form, then saved.
struct TypeCase {
    const char* name;
    // Counted from 1: 1 is the form type, 2 the package type.
    int startIndex;
    const char* proposed;
    Qt::Key key;
    bool enabled;
    const char* extension;
    // What the name edit shows after the type change and before saving; the saved name can differ
    // from it.
    const char* nameShown;
    int savedIndex;
    const char* saved;
};
PRINT_CASE_BY_NAME(TypeCase)
class FormSaveTypeChange : public SaveDialogTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(FormSaveTypeChange, SetsTheBoxAndTheExtension) {
    const TypeCase& c = GetParam();
    // The default extension has to agree with the starting type, as the later checks compare it
    // after the change.
    PrepareFormSave(c.startIndex, c.startIndex == 2 ? QStringLiteral("zfo") : QStringLiteral("fo"),
                    QString::fromLatin1(c.proposed));
    dialog_.onShow = [&c](TXMLSaveDialog& d) {
        ChooseType(d, c.key);
        EXPECT_EQ(d.PasswordBox()->isEnabled(), c.enabled);
        EXPECT_EQ(d.defaultExt, QString::fromLatin1(c.extension));
        EXPECT_EQ(NameEdit(d)->text(), QString::fromLatin1(c.nameShown));
        Save(d);
    };
    ASSERT_TRUE(dialog_.Execute(nullptr));
    EXPECT_EQ(dialog_.filterIndex, c.savedIndex);
    EXPECT_EQ(dialog_.fileName, folder_.filePath(QString::fromLatin1(c.saved)));
}

// A type change swaps only the last extension, so stall.v2.zfo becomes stall.v2.fo. A name without
// one stays as typed in the edit, and the new default is added on saving: stall is shown,
// stall.zfo is saved. Down on the last type moves nowhere, so index, name and box all stay as they
// were.
INSTANTIATE_TEST_SUITE_P(Types, FormSaveTypeChange,
                         ::testing::Values(TypeCase{"PackageToForm", 2, "stall.zfo", Qt::Key_Up,
                                                    false, "fo", "stall.fo", 1, "stall.fo"},
                                           TypeCase{"FormToPackage", 1, "stall.fo", Qt::Key_Down,
                                                    true, "zfo", "stall.zfo", 2, "stall.zfo"},
                                           TypeCase{"NameWithoutExtension", 1, "stall",
                                                    Qt::Key_Down, true, "zfo", "stall", 2,
                                                    "stall.zfo"},
                                           TypeCase{"DottedName", 2, "stall.v2.zfo", Qt::Key_Up,
                                                    false, "fo", "stall.v2.fo", 1, "stall.v2.fo"},
                                           TypeCase{"PastTheLastType", 2, "stall.zfo", Qt::Key_Down,
                                                    true, "zfo", "stall.zfo", 2, "stall.zfo"}),
                         ByCaseName());

TEST_F(SaveDialogTest, OtherSavesLeaveTheBoxAndExtensionAlone) {
    dialog_.filter = GetLangString(QStringLiteral("sHTMLTypes"));
    dialog_.defaultExt = QStringLiteral("zfo");
    dialog_.fileName = folder_.filePath(QStringLiteral("page.htm"));
    dialog_.onTypeChange = XMLSaveDialogTypeChange;
    dialog_.onShow = [](TXMLSaveDialog& d) {
        ChooseType(d, Qt::Key_Down);
        // The index shows that the type did change. With a filter other than the form one, the
        // same handler must still leave the extension at zfo and the box enabled.
        EXPECT_EQ(d.filterIndex, 2);
        EXPECT_TRUE(d.PasswordBox()->isEnabled());
        EXPECT_EQ(d.defaultExt, QStringLiteral("zfo"));
        Cancel(d);
    };
    dialog_.Execute(nullptr);
}

struct FilterCase {
    const char* name;
    // Names and patterns alternate, separated by bars; several patterns of one name are separated
    // by semicolons.
    const char* filter;
    std::vector<const char*> nameFilters;
};
PRINT_CASE_BY_NAME(FilterCase)
class SaveFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SaveFilters, BecomeNameFilters) {
    QStringList expected;
    for (const char* f : GetParam().nameFilters)
        expected << QString::fromUtf8(f);
    EXPECT_EQ(NameFiltersFromFilter(QString::fromUtf8(GetParam().filter)), expected);
}

// Patterns already shown in a name are not repeated, and a name without them gets them added.
// Semicolons become spaces, the form Qt's name filters use. A last name with no pattern part after
// it is dropped while the pairs before it stay, and an empty filter gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Filters, SaveFilters,
    ::testing::Values(
        FilterCase{"NamesShowingPatterns",
                   "Forms (*.fo)|*.fo|Form packages (*.zfo)|*.zfo",
                   {"Forms (*.fo)", "Form packages (*.zfo)"}},
        FilterCase{"NamesWithoutPatterns", "Forms|*.fo", {"Forms (*.fo)"}},
        FilterCase{
            "SeveralPatterns", "Pages (*.htm;*.html)|*.htm;*.html", {"Pages (*.htm *.html)"}},
        FilterCase{"NameWithoutPatternPart", "Forms (*.fo)|*.fo|Lonely", {"Forms (*.fo)"}},
        FilterCase{"Empty", "", {}}),
    ByCaseName());

} // namespace
