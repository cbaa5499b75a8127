// The document operations the main window's commands share, on a panel of the stand-in
// core: the save dialog set up by save kind and naming, stripping extensions, recalc and
// cleaning the form (with its question), resolving links and the selected element's
// index.
#include "../corecall.h"
#include "../documentfiles.h"
#include "../savedialog.h"
#include "../uistrings.h"
#include "../xmlpanel.h"
#include "bycasename.h"
#include "corestore.h"
#include "eventloop.h"
#include "fakescript.h"
#include "platform/testing/case_name.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// TMPDIR has to be set by whoever runs the tests. Unset, it gives an empty string, and the
// fixture's folder would become /docs at the root of the file system.
QString TestFolder() {
    return QString::fromLocal8Bit(std::getenv("TMPDIR"));
}

// Expected texts are looked up at the moment of the call, so they follow the string set that
// DocumentPanel::SetUp selects instead of repeating its wording here.
QString Text(const char* key) {
    return GetLangString(QString::fromLatin1(key));
}

// --- Extensions ------------------------------------------------------------------------

struct StripCase {
    const char* name;
    const char* path;
    // True expects the folder part to stay in front of the name, false expects the bare name.
    bool keepFolder;
    const char* stripped;
};
PRINT_CASE_BY_NAME(StripCase)
class Stripping : public ::testing::TestWithParam<StripCase> {};

TEST_P(Stripping, RemovesTheLastExtensionOnly) {
    const StripCase& c = GetParam();
    // Both sides go through UTF-8 because the NonLatin row holds characters of more than one byte.
    EXPECT_EQ(StripExtension(QString::fromUtf8(c.path), c.keepFolder),
              QString::fromUtf8(c.stripped));
}

// The last dot counts only within the file name: "form.fo.fo" gives "form.fo", while the dot of
// "/a.d/form" belongs to a folder and removes nothing. In "/a/.profile" the dot is the first
// character of the name, so nothing remains once the folder is dropped too.
INSTANTIATE_TEST_SUITE_P(
    Paths, Stripping,
    ::testing::Values(StripCase{"FileName", "/a/b/form.fo", false, "form"},
                      StripCase{"KeepFolder", "/a/b/form.fo", true, "/a/b/form"},
                      StripCase{"DoubledExtension", "form.fo.fo", false, "form.fo"},
                      StripCase{"DotInFolderOnly", "/a.d/form", false, "form"},
                      StripCase{"DotInFolderOnlyKept", "/a.d/form", true, "/a.d/form"},
                      StripCase{"NoExtension", "form", false, "form"},
                      StripCase{"DotOnly", "/a/b.", true, "/a/b"},
                      StripCase{"HiddenFile", "/a/.profile", false, ""},
                      StripCase{"Empty", "", false, ""},
                      StripCase{"NonLatin", "/ú/žádost.zfo", false, "žádost"}),
    ByCaseName());

// --- A panel of the stand-in core ------------------------------------------------------

struct BoxAnswer {
    // Refusal is the default, so a test that sets no answer cannot confirm a question by accident.
    int answer = IDNO;
    QStringList texts;
    QStringList captions;
    std::vector<UINT> types;
};
// The message box hook is a plain function with no room for a context pointer, so its record has
// to be reachable without the fixture. It outlives each test, which is why SetUp assigns a fresh
// one.
BoxAnswer& Boxes() {
    static BoxAnswer boxes;
    return boxes;
}
// Stands in for the real box: it copies what would have been shown and returns at once, so no test
// waits for a person.
int AnswerBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    Boxes().texts << QString::fromUtf16(text);
    Boxes().captions << QString::fromUtf16(caption);
    Boxes().types.push_back(type);
    return Boxes().answer;
}

class DocumentPanel : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, but TearDown still runs. The hook is
    // therefore saved before the assertion that can fail.
    void SetUp() override {
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        Boxes() = BoxAnswer();
        previousHook_ = PlatformSetMessageBoxHook(AnswerBox);
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        docs_ = TestFolder() + QStringLiteral("/docs");
        // mkpath also succeeds when the folder is already there, so every test can repeat it.
        QDir().mkpath(docs_);
    }
    void TearDown() override {
        // The form takes the panel with it, leaving panel_ dangling. It goes while the hook is
        // still installed, so a box raised during destruction would land in AnswerBox and not on
        // the screen.
        form_.reset();
        PlatformSetMessageBoxHook(previousHook_);
        ResetStringSetState();
    }
    // A panel showing a document of that path (the stand-in reads no file).
    void Open(const QString& path) {
        form_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form_.get());
        panel_ = new TXMLPanel(form_.get());
        // With an empty path the panel is built and shown without being given a document.
        if (!path.isEmpty()) panel_->SetInitialDocument(path);
        layout->addWidget(panel_);
        form_->resize(400, 300);
        form_->show();
        // Work that the panel queues on being shown needs turns of the event loop before the test
        // may rely on it.
        Pump(200);
        // Calls made while opening are forgotten, so Called sees just what the test itself causes.
        core_->ClearCalls();
    }
    // Compares whole recorded strings, arguments included; a call recorded with arguments is not
    // found by its bare name.
    bool Called(const std::string& call) const {
        const auto calls = core_->Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void Script(const std::string& key, const QString& text) {
        // The UTF-16 temporary lives until ScriptText returns, not longer.
        ScriptText(core_, key.c_str(), text.toStdU16String().c_str());
    }

    FakeCore* core_ = nullptr;
    std::unique_ptr<QWidget> form_;
    // Borrowed: form_ owns the panel as its parent widget, and a second Open replaces both.
    TXMLPanel* panel_ = nullptr;
    QString docs_;
    PLATFORM_MESSAGEBOX_HOOK previousHook_ = nullptr;
};

// --- The save dialog -------------------------------------------------------------------

enum class Act { Save, ChoosePackage, Cancel };

struct SaveCase {
    const char* name;
    const char* document; // in the docs folder
    // Handed in through the variable that also brings the chosen kind back, see kindAfter.
    int currentKind;
    int naming;
    int saveKind;
    // One-based, as filterIndexShown is. Rows start from 2 to tell a kept choice from one set back
    // to 1.
    int filterIndexBefore;
    Act act;
    // What the dialog shows.
    const char* filterKey;
    // The suffix as the dialog holds it, without a dot.
    const char* extension;
    int filterIndexShown;
    const char* proposed;
    // What comes back.
    bool confirmed;
    // For a cancelled dialog this equals currentKind.
    int kindAfter;
};
PRINT_CASE_BY_NAME(SaveCase)
class SaveDialogSetup : public DocumentPanel, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveDialogSetup, ProposesTheKindsTypesAndNameAndTellsTheKindChosen) {
    const SaveCase& c = GetParam();
    Open(docs_ + u'/' + QString::fromUtf8(c.document));
    TXMLSaveDialog dialog;
    // A leftover title is planted so that the empty title expected afterwards proves it was
    // cleared.
    dialog.title = QStringLiteral("left from before");
    dialog.filterIndex = c.filterIndexBefore;
    dialog.onTypeChange = XMLSaveDialogTypeChange;
    QString folderShown, nameShown, filterShown, suffixShown;
    // Runs while the dialog is on the screen, the one time its widgets can be read. Everything is
    // read before a key is sent, because the key may change the type or end the dialog.
    dialog.onShow = [&](TXMLSaveDialog& d) {
        folderShown = d.Dialog()->directory().absolutePath();
        // The object name is the one Qt gives the edit of its own widget dialog; a native system
        // dialog would have no such child to find.
        auto* name = d.Dialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        nameShown = name->text();
        filterShown = d.Dialog()->selectedNameFilter();
        suffixShown = d.Dialog()->defaultSuffix();
        if (c.act == Act::Cancel) {
            QTest::keyClick(d.Dialog(), Qt::Key_Escape);
            return;
        }
        if (c.act == Act::ChoosePackage) {
            auto* types = d.Dialog()->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            types->setFocus();
            // One step down moves from the first type to the second. The values shown were read
            // earlier, so FormSavedAsPackage still expects "fo" and index 1 there, and sees the
            // change in the kind, 2 becoming 3.
            QTest::keyClick(types, Qt::Key_Down);
        }
        // Return has to reach the name field to accept the dialog, and the type list may hold the
        // focus by now.
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
    };
    int kind = c.currentKind;
    EXPECT_EQ(SetupSaveDialog(panel_, dialog, kind, c.naming, c.saveKind), c.confirmed);
    EXPECT_EQ(dialog.title, QString());
    EXPECT_EQ(dialog.filter, Text(c.filterKey));
    EXPECT_EQ(folderShown, docs_);
    EXPECT_EQ(nameShown, QString::fromUtf8(c.proposed));
    EXPECT_EQ(suffixShown, QString::fromLatin1(c.extension));
    // The one-based index becomes a list position. value() gives an empty string for a position
    // outside the list, so a wrong index fails the comparison without a crash.
    EXPECT_EQ(filterShown, NameFiltersFromFilter(dialog.filter).value(c.filterIndexShown - 1));
    EXPECT_EQ(kind, c.kindAfter);
}

// The kSaveFormRequest rows propose the name without its last extension, the other kinds keep it:
// "form.fo" saved as XML data stays "form.fo". XML data also keeps type 2, whereas PlainForm and
// Package go from 2 back to 1. A name that already begins with "Filled " does not get the prefix
// twice.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SaveDialogSetup,
    ::testing::Values(SaveCase{"FormOfAForm", "form.fo", 2, kNameAsIs, kSaveFormRequest, 1,
                               Act::Save, "sSaveFormTypes", "fo", 1, "form", true, 2},
                      SaveCase{"FormOfAPackage", "form.fo", 3, kNameAsIs, kSaveFormRequest, 1,
                               Act::Save, "sSaveFormTypes", "zfo", 2, "form", true, 3},
                      SaveCase{"FormSavedAsPackage", "form.fo", 2, kNameAsIs, kSaveFormRequest, 1,
                               Act::ChoosePackage, "sSaveFormTypes", "fo", 1, "form", true, 3},
                      SaveCase{"FormDoubledExtension", "form.fo.fo", 2, kNameAsIs, kSaveFormRequest,
                               1, Act::Save, "sSaveFormTypes", "fo", 1, "form.fo", true, 2},
                      SaveCase{"XmlDataKeepsTheType", "form.fo", 2, kNameAsIs, kSaveXmlData, 2,
                               Act::Save, "sXMLTypes", "xml", 2, "form.fo", true, 1},
                      SaveCase{"PlainForm", "form.zfo", 3, kNameAsIs, kSaveForm, 2, Act::Save,
                               "sFOTypes", "fo", 1, "form.zfo", true, 2},
                      SaveCase{"Package", "form.fo", 2, kNameAsIs, kSavePackage, 2, Act::Save,
                               "sZFOTypes", "zfo", 1, "form.fo", true, 3},
                      SaveCase{"Filled", "form.fo", 2, kNameFilled, kSaveFormRequest, 1, Act::Save,
                               "sSaveFormTypes", "fo", 1, "Filled form", true, 2},
                      SaveCase{"FilledOnlyOnce", "Filled form.fo", 2, kNameFilled, kSaveFormRequest,
                               1, Act::Save, "sSaveFormTypes", "fo", 1, "Filled form", true, 2},
                      SaveCase{"Updated", "form.fo", 2, kNameUpdated, kSaveForm, 1, Act::Save,
                               "sFOTypes", "fo", 1, "Updated form.fo", true, 2},
                      SaveCase{"CancelledKeepsTheKind", "form.fo", 3, kNameAsIs, kSaveFormRequest,
                               1, Act::Cancel, "sSaveFormTypes", "zfo", 2, "form", false, 3}),
    ByCaseName());

TEST_F(DocumentPanel, TheTestFormLeavesTheDialogsFolderAlone) {
    Open(docs_ + u'/' + Text("sTestFormFileName"));
    // A folder different from the document's is needed, otherwise the test could not tell whether
    // the dialog had moved.
    const QString other = TestFolder() + QStringLiteral("/other");
    QDir().mkpath(other);
    TXMLSaveDialog dialog;
    // The earlier file name is what points the dialog at the other folder before the call.
    dialog.fileName = other + QStringLiteral("/earlier.fo");
    QString folderShown;
    dialog.onShow = [&](TXMLSaveDialog& d) {
        folderShown = d.Dialog()->directory().absolutePath();
        QTest::keyClick(d.Dialog(), Qt::Key_Escape);
    };
    int kind = 2;
    EXPECT_FALSE(SetupSaveDialog(panel_, dialog, kind, kNameAsIs, kSaveForm));
    EXPECT_EQ(folderShown, other);
}

// --- Recalc and clean ------------------------------------------------------------------

TEST_F(DocumentPanel, RecalcNeedsASelection) {
    Open(docs_ + QStringLiteral("/form.fo"));
    RecalcForm(panel_);
    EXPECT_TRUE(Called("Document.RecalcExternal"));

    // A panel whose document has not been opened yet has no view to select in.
    TXMLPanel unopened;
    // The recalculation above is already on record and would make the check below fail.
    core_->ClearCalls();
    RecalcForm(&unopened);
    EXPECT_FALSE(Called("Document.RecalcExternal"));
}

struct CleanCase {
    const char* name;
    bool owner;
    int answer;
    // Whether a box is expected at all, kept apart from cleaned because the form can be emptied
    // without a question.
    bool asked;
    bool cleaned;
};
PRINT_CASE_BY_NAME(CleanCase)
class Cleaning : public DocumentPanel, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(Cleaning, EmptiesTheFormOnlyWhenAllowed) {
    const CleanCase& c = GetParam();
    Open(docs_ + QStringLiteral("/form.fo"));
    // Set after SetUp, which resets the record, and before the call that may ask.
    Boxes().answer = c.answer;
    ConfirmAndCleanForm(panel_, c.owner ? form_.get() : nullptr);
    EXPECT_EQ(Called("Document.CleanForm"), c.cleaned);
    if (c.asked) {
        // Comparing whole lists also proves that the question came exactly once.
        EXPECT_EQ(Boxes().texts, QStringList{Text("sSureCleanForm")});
        EXPECT_EQ(Boxes().captions, QStringList{Text("sMsgTitlePennet")});
        EXPECT_EQ(Boxes().types, std::vector<UINT>{MB_YESNO | MB_ICONQUESTION});
    } else {
        EXPECT_TRUE(Boxes().texts.isEmpty());
    }
}

// Closing the box counts as No. The row without an owner carries IDNO and still expects a cleaned
// form: no box appears, so the answer is not consulted.
INSTANTIATE_TEST_SUITE_P(Answers, Cleaning,
                         ::testing::Values(CleanCase{"Yes", true, IDYES, true, true},
                                           CleanCase{"No", true, IDNO, true, false},
                                           CleanCase{"BoxClosed", true, IDCANCEL, true, false},
                                           CleanCase{"NoOwnerNoQuestion", false, IDNO, false,
                                                     true}),
                         ByCaseName());

// --- Links -----------------------------------------------------------------------------

struct LinkCase {
    const char* name;
    const char* link;
    const char* askedFor; // what the core is asked to resolve; null: not scripted
    const char* resolved;
    const char* location;
};
PRINT_CASE_BY_NAME(LinkCase)
class Links : public DocumentPanel, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, ResolveToALocationThatCanBeOpened) {
    const LinkCase& c = GetParam();
    Open(docs_ + QStringLiteral("/form.fo"));
    // Rows without a script leave the core's default answer in place and expect the link itself
    // back, with its escapes decoded.
    if (c.askedFor)
        Script(std::string("Document.ResolveUrl(") + c.askedFor + ")",
               QString::fromUtf8(c.resolved));
    EXPECT_EQ(ResolveDocumentURL(panel_, QString::fromUtf8(c.link)), QString::fromUtf8(c.location));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Links,
    ::testing::Values(
        LinkCase{"Empty", "", nullptr, "", ""},
        LinkCase{"ResolvedByTheCore", "b.fo", "b.fo", "http://h/forms/b.fo", "http://h/forms/b.fo"},
        LinkCase{"UnresolvedStaysAsWritten", "mailto:a@b.example", nullptr, "",
                 "mailto:a@b.example"},
        LinkCase{"WwwGetsHttp", "www.example.com/a", "http://www.example.com/a", "",
                 "http://www.example.com/a"},
        LinkCase{"WwwInCapitals", "WWW.Example.com", "http://WWW.Example.com", "",
                 "http://WWW.Example.com"},
        LinkCase{"LocalFileLosesItsScheme", "b.fo", "b.fo", "file:///home/u/b.fo", "/home/u/b.fo"},
        LinkCase{"RemoteFileAddressKept", "http://h/x", "http://h/x", "file:///home/u/x",
                 "file:///home/u/x"},
        LinkCase{"EscapesDecodedAsUtf8", "%C5%BEaba%20a+b.fo", nullptr, "", "žaba a b.fo"},
        LinkCase{"EncodedSeparatorsStayDecoded", "a%2Fb%5Cc", nullptr, "", "a/b\\c"},
        LinkCase{"ZeroByteDropped", "a%00b", nullptr, "", "ab"},
        LinkCase{"MalformedEscapesDropped", "100%-%4x%", nullptr, "", "100-4x"},
        LinkCase{"EndsWithSlash", "http://h/forms/", nullptr, "", "http://h/forms/"},
        LinkCase{"SlashesStay", "b.fo", "b.fo", "file:///C:/forms/b.fo", "/C:/forms/b.fo"}),
    ByCaseName());

TEST_F(DocumentPanel, AHugeLinkIsDecodedWhole) {
    Open(docs_ + QStringLiteral("/form.fo"));
    const QString link =
        QStringLiteral("http://h/") + QString(100000, u'a') + QStringLiteral("%41");
    const QString location = ResolveDocumentURL(panel_, link);
    // The three characters of %41 become the single letter A, so the result is two shorter than
    // the link.
    EXPECT_EQ(location.size(), link.size() - 2);
    EXPECT_TRUE(location.endsWith(QStringLiteral("aA")));
}

// --- The selected element's index ------------------------------------------------------

struct IndexCase {
    const char* name;
    const char* path;
    int index;
};
PRINT_CASE_BY_NAME(IndexCase)
class NodeIndex : public DocumentPanel, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(NodeIndex, ReadsTheNumberInTheFirstBrackets) {
    const IndexCase& c = GetParam();
    Open(docs_ + QStringLiteral("/form.fo"));
    // Sets the path the core reports for the selection, from which the index is taken.
    Script("Mode.ElementPath", QString::fromUtf8(c.path));
    EXPECT_EQ(GetCurrentNodeIndex(panel_), c.index);
}

// "/form/row[3]/cell[7]" gives 3, the second pair being ignored. In "/form/row]x[5]" a closing
// bracket comes first and the result is 0, as for 99999999999, which does not fit an int. A minus
// sign is accepted. Zero thus stands for a missing or unreadable number as well.
INSTANTIATE_TEST_SUITE_P(Paths, NodeIndex,
                         ::testing::Values(IndexCase{"Number", "/form/row[3]/cell[7]", 3},
                                           IndexCase{"NoBrackets", "/form/row", 0},
                                           IndexCase{"Empty", "", 0},
                                           IndexCase{"NotANumber", "/form/row[last()]", 0},
                                           IndexCase{"EmptyBrackets", "/form/row[]", 0},
                                           IndexCase{"ClosingFirst", "/form/row]x[5]", 0},
                                           IndexCase{"TooLarge", "/form/row[99999999999]", 0},
                                           IndexCase{"Negative", "/form/row[-2]", -2}),
                         ByCaseName());

TEST_F(DocumentPanel, WithoutASelectionTheIndexIsZero) {
    // Made without Open, so there is no document or view to ask for a path.
    TXMLPanel unopened;
    EXPECT_EQ(GetCurrentNodeIndex(&unopened), 0);
}

} // namespace
