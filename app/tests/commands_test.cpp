// The main window's commands: the enabling rules over states of the window and the core,
// the zoom and panel checks, the menus' order and the accelerator table.
#include "accelerators.h"
#include "bycasename.h"
#include "commands.h"
#include "commandstate.h"
#include "corecall.h"
#include "xmlobject.h"
#include "corecheck.h"
#include "corestore.h"
#include "eventloop.h"
#include "uistrings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using C = Command;

// Collects the ids in the order of CommandTable(), while the expected lists come out of Join
// sorted by enumerator value. The comparison in EnablingRules therefore also needs the table to
// run in enumerator order; a row moved out of place fails cases whose rules are right.
std::vector<C> Enabled(const CommandsShown& shown) {
    std::vector<C> on;
    for (const CommandInfo& info : CommandTable())
        if (shown[info.id].enabled) on.push_back(info.id);
    return on;
}

// Turns a list into one line of names so that a failed comparison shows which commands differ, not
// bare numbers. An empty list gives an empty string.
std::string Names(const std::vector<C>& commands) {
    std::string text;
    for (C c : commands)
        text += std::string(text.empty() ? "" : " ") + InfoOf(c).name;
    return text;
}

// Merges groups and sorts them by enumerator value, so groups can be named in any order.
// Duplicates stay: a command put in two joined groups is named twice and the case fails, so the
// groups below must not overlap.
std::vector<C> Join(std::initializer_list<std::vector<C>> groups) {
    std::vector<C> all;
    for (const auto& g : groups)
        all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    return all;
}

// Enabled even with no document, with the panel hidden or while a document is being opened.
// HelpUpdate is the one member that a case below takes away, through updateRestricted.
const std::vector<C> kAlways = {
    C::FileOpenCmd,      C::FileOpenURL,       C::FilePropertiesSign, C::FileClosePrintPreview,
    C::FileExitCmd,      C::ToolsContextPanel, C::ViewFormPropPanel,  C::ViewFormPennetPanel,
    C::ToolsPreferences, C::HelpContents,      C::HelpFilePrint,      C::HelpSupport,
    C::HelpUpdate,       C::HelpAbout};
// Needs an open document in a visible panel. These stay enabled in the print preview, which
// separates them from kView.
const std::vector<C> kDoc = {C::FileSaveCmd,      C::FileSaveAsCmd, C::FileSaveSigned,
                             C::FileProperties,   C::FilePrintCmd,  C::FilePrintPreview,
                             C::EditGoToBookmarks};
// Needs a view as well as a document, so the whole group goes off in the preview. A plain document
// that is no form has it too.
const std::vector<C> kView = {C::EditGoToPage, C::ViewFullPage, C::ViewFitMargin, C::ViewFitPage,
                              C::ViewZoom50,   C::ViewZoom75,   C::ViewZoom100,   C::ViewZoom150,
                              C::ViewZoom200,  C::ViewZoomDlg};
// Needs the view and a form, but neither a mode nor write access: the group stays in
// FormWithoutMode and in ReadOnlyFullForm.
const std::vector<C> kViewAndIsForm = {C::ViewFormFormHelp, C::HelpContext};
// Goes off when the form is read-only but does not need a mode, unlike EditFindCmd and
// EditReplaceCmd, which the FormWithoutMode case loses.
const std::vector<C> kForm = {C::ToolsCleanForm, C::ToolsSaveDataTo, C::ToolsRecount,
                              C::ToolsCheckForm, C::ToolsLanguage,   C::ToolsSpell};
// Depends on what can be undone, cut or pasted and on the view having the focus, not on the
// document being a form. The group stays on in a read-only form, since the flags themselves are
// taken as the answer.
const std::vector<C> kEdits = {C::EditUndoCmd, C::EditRedoCmd, C::EditCutCmd, C::EditCopyCmd,
                               C::EditPasteCmd};

// Commands that Form() alone does not enable as a group: most wait for a further flag that
// FullForm() sets. Find and Replace are the exceptions, as they already come with a form that has
// a mode.
const std::vector<C> kFullFormExtras = {
    C::FileSaveAsPDF,        C::FileSendMail,      C::FileMailSigned,
    C::FileAddSign,          C::EditFindCmd,       C::EditFindNextCmd,
    C::EditReplaceCmd,       C::ToolsCleanElement, C::ToolsInsertRepetSection,
    C::ToolsDelRepetSection, C::ToolsLoadData,     C::ToolsSendData,
    C::ToolsSendDataToWeb,   C::ToolsSendDataSOAP, C::ToolsSendEnvoyan,
    C::ToolsSaveData};

// Works on a copy, so the shared constants stay whole. Removing a command that is not in the list
// changes nothing and reports nothing.
std::vector<C> Without(std::vector<C> commands, C gone) {
    std::erase(commands, gone);
    return commands;
}
// Every rule of a full form holds, but the one of `gone`.
std::vector<C> FullFormBut(C gone) {
    // The command is taken out of kFullFormExtras alone. Naming one from another group would give
    // back the complete list, and the case would then expect the command to be enabled.
    return Join(
        {kAlways, kDoc, kView, kViewAndIsForm, kForm, kEdits, Without(kFullFormExtras, gone)});
}

// Marks every command as available, so that the result depends on the rules alone. Without this,
// commands whose action is not written yet would stay off and hide what their rule says.
CommandState AllLanded() {
    CommandState s;
    s.available.set();
    return s;
}
// The states build on each other: AllLanded, then Document, Form and FullForm, each adding flags
// to the one before. A flag added to an early state reaches the cases of all later ones.
CommandState Document() {
    CommandState s = AllLanded();
    s.panelVisible = s.documentOpen = true;
    return s;
}
CommandState Form() {
    CommandState s = Document();
    s.isForm = s.modeExists = s.viewFocused = true;
    return s;
}
// Kept apart from Form() so that edits can also be tried on a plain document, where the focus
// decides: the same flags enable nothing without viewFocused and all of kEdits with it.
CommandState WithEdits(CommandState s) {
    s.canUndo = s.canRedo = s.modeCanCut = s.modeCanCopy = s.modeCanPaste = true;
    return s;
}
// Sets what the remaining rules ask for, so that a case can take away one condition and see which
// commands fall. The signature state and the element path are values their rules accept: with
// state 1 FileAddSign goes off, and with a path starting at field[64] ToolsCleanElement does.
CommandState FullForm() {
    CommandState s = WithEdits(Form());
    s.hasSearchText = s.modeCanInsertSection = s.modeCanRemoveSection = true;
    s.dataModelInactive = s.mailDataShown = s.webDataShown = s.soapDataShown = true;
    s.envoyanShown = s.namesDataTarget = s.pdfPrinterFound = s.mailClientInstalled = true;
    s.nothingUnsaved = true;
    s.signatureState = 3;
    s.elementPath = u"field[32]/text[0]";
    return s;
}
// Applies the change to a copy and returns it, so that a case can be written as a base state and
// its one difference inside the table of values.
template <class F> CommandState Change(CommandState s, F f) {
    f(s);
    return s;
}

// The name becomes part of the test's name, so it must be unique in its suite and hold just
// letters, digits and underscores.
struct RuleCase {
    std::string name;
    CommandState state;
    std::vector<C> enabled;
};

class EnablingRules : public ::testing::TestWithParam<RuleCase> {};

// Each case starts from InitialCommands(), so a command whose rule keeps its earlier state shows
// its initial one. That is why PreviewOfFullForm does not list ToolsSaveData, although a preview
// entered later leaves it enabled.
TEST_P(EnablingRules, EnableExactlyTheirCommands) {
    CommandsShown shown = InitialCommands();
    UpdateCommands(GetParam().state, shown);
    EXPECT_EQ(Names(Enabled(shown)), Names(GetParam().enabled));
}

// The cases go from nothing open to a full form and then take single conditions away. Opening and
// a hidden panel count as no document at all, whatever else is set: FullForm() falls back to
// kAlways. The preview drops the view, form and edit groups but keeps saving as PDF, mailing and
// signing. Read-only drops kForm and the searching, section and loading or sending commands, and
// keeps the edits.
INSTANTIATE_TEST_SUITE_P(
    Commands, EnablingRules,
    ::testing::Values(
        RuleCase{"NoDocument", AllLanded(), Join({kAlways})},
        RuleCase{"NoDocumentButEveryServiceThere",
                 Change(AllLanded(),
                        [](auto& s) {
                            // Services and flags left from elsewhere must not enable anything
                            // while documentOpen and panelVisible are false.
                            s.mailClientInstalled = s.pdfPrinterFound = s.canUndo = true;
                            s.isForm = s.modeExists = s.viewFocused = true;
                        }),
                 Join({kAlways})},
        RuleCase{"DocumentBeingOpened", Change(FullForm(), [](auto& s) { s.opening = true; }),
                 Join({kAlways})},
        RuleCase{"PanelHidden", Change(FullForm(), [](auto& s) { s.panelVisible = false; }),
                 Join({kAlways})},
        RuleCase{"PlainDocument", Document(), Join({kAlways, kDoc, kView})},
        RuleCase{"PlainDocumentWithEditsNoFocus", WithEdits(Document()),
                 Join({kAlways, kDoc, kView})},
        RuleCase{"PlainDocumentWithEditsAndFocus",
                 Change(WithEdits(Document()), [](auto& s) { s.viewFocused = true; }),
                 Join({kAlways, kDoc, kView, kEdits})},
        RuleCase{"PreviewOfFullForm", Change(FullForm(), [](auto& s) { s.preview = true; }),
                 Join({kAlways,
                       kDoc,
                       {C::FileSaveAsPDF, C::FileSendMail, C::FileMailSigned, C::FileAddSign}})},
        RuleCase{"Form", Form(),
                 Join({kAlways,
                       kDoc,
                       kView,
                       kViewAndIsForm,
                       kForm,
                       {C::EditFindCmd, C::EditReplaceCmd}})},
        RuleCase{"FormWithoutMode", Change(Form(), [](auto& s) { s.modeExists = false; }),
                 Join({kAlways, kDoc, kView, kViewAndIsForm, kForm})},
        RuleCase{"ReadOnlyFullForm", Change(FullForm(), [](auto& s) { s.readOnly = true; }),
                 Join({kAlways,
                       kDoc,
                       kView,
                       kViewAndIsForm,
                       kEdits,
                       {C::FileSaveAsPDF, C::FileSendMail, C::FileMailSigned, C::FileAddSign,
                        C::ToolsSaveData}})},
        RuleCase{"FullForm", FullForm(),
                 Join({kAlways, kDoc, kView, kViewAndIsForm, kForm, kEdits, kFullFormExtras})},
        RuleCase{"FullFormSignedAndChanged",
                 Change(FullForm(), [](auto& s) { s.signatureState = 1; }),
                 FullFormBut(C::FileAddSign)},
        RuleCase{"FullFormWithUnsavedChanges",
                 Change(FullForm(), [](auto& s) { s.nothingUnsaved = false; }),
                 FullFormBut(C::FileAddSign)},
        RuleCase{"FullFormElementNotClearable",
                 Change(FullForm(), [](auto& s) { s.elementPath = u"field[64]/text[32]"; }),
                 FullFormBut(C::ToolsCleanElement)},
        RuleCase{"UpdateRestricted",
                 Change(AllLanded(), [](auto& s) { s.updateRestricted = true; }),
                 Without(kAlways, C::HelpUpdate)}),
    ByCaseName());

// A command whose action is not written yet stays disabled whatever its rule says, and
// one that is written follows its rule.
TEST(Commands, NotYetAvailableCommandsStayDisabled) {
    // The same full form, but with the real availability instead of AllLanded's, so the two
    // reasons for a disabled command can be told apart.
    CommandState state = FullForm();
    state.available = AvailableCommands();
    CommandsShown shown = InitialCommands();
    UpdateCommands(state, shown);
    for (const CommandInfo& info : CommandTable()) {
        // UpdateCommands does not decide these two kinds of rule, so RuleHolds says nothing about
        // what is shown for them.
        if (info.rule == EnableRule::Framework || info.rule == EnableRule::SetOnOpenSave) continue;
        EXPECT_EQ(shown[info.id].enabled, !info.notYetAvailable && RuleHolds(info.rule, state))
            << info.name;
    }
    // FileOpenCmd is in kAlways, so its rule holds here and just the missing availability keeps it
    // off. The next two are available and follow their rules, which proves that the mask does not
    // switch everything off.
    EXPECT_FALSE(shown[C::FileOpenCmd].enabled);
    EXPECT_TRUE(shown[C::FileExitCmd].enabled);
    EXPECT_TRUE(shown[C::EditUndoCmd].enabled);
}

// The rules others apply keep their state; the data target's "Save" keeps it while the
// view is not there.
TEST(Commands, LeaveWhatOthersDecide) {
    CommandsShown shown = InitialCommands();
    // Set by hand against a state without a document: if UpdateCommands decided these two, they
    // would be likely to go off here.
    shown[C::EditSelectAll].enabled = true;
    shown[C::ToolsAddSignature].enabled = true;
    UpdateCommands(AllLanded(), shown);
    EXPECT_TRUE(shown[C::EditSelectAll].enabled);
    EXPECT_TRUE(shown[C::ToolsAddSignature].enabled);

    // The three updates work on the same object and their order matters. The full form enables
    // ToolsSaveData, the preview has no view and leaves it as it was, and the last state has the
    // view back but names no data target, so the rule applies again and turns it off.
    UpdateCommands(FullForm(), shown);
    ASSERT_TRUE(shown[C::ToolsSaveData].enabled);
    UpdateCommands(Change(FullForm(), [](auto& s) { s.preview = true; }), shown);
    EXPECT_TRUE(shown[C::ToolsSaveData].enabled);
    UpdateCommands(Change(FullForm(), [](auto& s) { s.namesDataTarget = false; }), shown);
    EXPECT_FALSE(shown[C::ToolsSaveData].enabled);
}

// The list holds the expected check marks, which is at most one in each case.
struct ZoomCase {
    std::string name;
    int kind;
    int percent;
    std::vector<C> checked;
};

class ZoomChecks : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomChecks, FollowTheViewsZoom) {
    CommandState state = Document();
    state.zoomKind = GetParam().kind;
    state.zoomPercent = GetParam().percent;
    CommandsShown shown = InitialCommands();
    UpdateCommands(state, shown);
    std::vector<C> checked;
    // ViewZoomDlg is left out, as it opens a choice and is no zoom of its own. The order here is
    // the order in which the names are compared.
    for (C c : {C::ViewFullPage, C::ViewFitMargin, C::ViewFitPage, C::ViewZoom50, C::ViewZoom75,
                C::ViewZoom100, C::ViewZoom150, C::ViewZoom200})
        if (shown[c].checked) checked.push_back(c);
    EXPECT_EQ(Names(checked), Names(GetParam().checked));
}

// The percentage counts with kind 3 alone: FitMargin has 200 and WholePage has 100, yet neither
// checks a percentage. For 200 the match is loose, so 190 and 219 check it while 180 and 220 do
// not; 100 is strict, and 101 checks nothing.
INSTANTIATE_TEST_SUITE_P(
    Commands, ZoomChecks,
    ::testing::Values(ZoomCase{"Percent190Checks200", 3, 190, {C::ViewZoom200}},
                      ZoomCase{"Percent180ChecksNone", 3, 180, {}},
                      ZoomCase{"Percent219Checks200", 3, 219, {C::ViewZoom200}},
                      ZoomCase{"Percent220ChecksNone", 3, 220, {}},
                      ZoomCase{"Percent50", 3, 50, {C::ViewZoom50}},
                      ZoomCase{"Percent75", 3, 75, {C::ViewZoom75}},
                      ZoomCase{"Percent100", 3, 100, {C::ViewZoom100}},
                      ZoomCase{"Percent101ChecksNone", 3, 101, {}},
                      ZoomCase{"Percent150", 3, 150, {C::ViewZoom150}},
                      ZoomCase{"WholePage", 2, 100, {C::ViewFullPage}},
                      ZoomCase{"FitPage", 1, 100, {C::ViewFitPage}},
                      ZoomCase{"FitMargin", 0, 200, {C::ViewFitMargin}}),
    ByCaseName());

// A fresh state's zoom checks ViewZoom100. The preview then reports kind 2, which would check
// ViewFullPage if there were a view, so the old mark staying shows that the zoom was not looked
// at.
TEST(Commands, ZoomChecksStayWhileThereIsNoView) {
    CommandsShown shown = InitialCommands();
    UpdateCommands(Document(), shown);
    ASSERT_TRUE(shown[C::ViewZoom100].checked);
    CommandState preview = Change(Document(), [](auto& s) {
        s.preview = true;
        s.zoomKind = 2;
    });
    UpdateCommands(preview, shown);
    EXPECT_TRUE(shown[C::ViewZoom100].checked);
    EXPECT_FALSE(shown[C::ViewFullPage].checked);
}

// The image is an index into the program's button images, compared as a plain number.
struct SignOnSaveCase {
    std::string name;
    bool enabled;
    bool preference;
    std::string hint;
    int image;
};

class SignOnSave : public ::testing::TestWithParam<SignOnSaveCase> {};

TEST_P(SignOnSave, ShowsThePreference) {
    CommandsShown shown = InitialCommands();
    // Set on the shown commands and not in the state, because UpdateCommands reads this command's
    // enabling as others left it and derives the hint and image from it.
    shown[C::ToolsAddSignature].enabled = GetParam().enabled;
    CommandState state = AllLanded();
    state.saveSigned = GetParam().preference;
    UpdateCommands(state, shown);
    EXPECT_EQ(shown[C::ToolsAddSignature].checked, GetParam().preference);
    EXPECT_EQ(shown.addSignatureHintKey, GetParam().hint);
    EXPECT_EQ(shown.addSignatureImage, GetParam().image);
}

// The check mark follows the preference even while the command is disabled, but the hint and image
// do not: DisabledSigned is checked and still shows the "no signature" hint with image 34. Image
// 33 needs both the command enabled and the preference on.
INSTANTIATE_TEST_SUITE_P(
    Commands, SignOnSave,
    ::testing::Values(SignOnSaveCase{"DisabledSigned", false, true, "sHintSaveNoSignature", 34},
                      SignOnSaveCase{"DisabledUnsigned", false, false, "sHintSaveNoSignature", 34},
                      SignOnSaveCase{"Signed", true, true, "sHintSaveSigned", 33},
                      SignOnSaveCase{"Unsigned", true, false, "sHintSaveNonSigned", 34}),
    ByCaseName());

TEST(Commands, ButtonsShowWhileTheirCommandsCanRun) {
    CommandsShown shown = InitialCommands();
    UpdateCommands(FullForm(), shown);
    EXPECT_TRUE(shown.insertSectionButton && shown.removeSectionButton && shown.pdfButton);
    EXPECT_TRUE(shown[C::ToolsSendData].visible);
    EXPECT_TRUE(shown.refreshPennetPanel);
    // The same object is updated again, so the buttons must be switched off and not just left
    // unset. modeCanInsertSection stays true, which shows that the two section buttons are judged
    // apart. mailDataShown also stays true, so ToolsSendData disappears because of the missing
    // mail client.
    UpdateCommands(Change(FullForm(),
                          [](auto& s) {
                              s.modeCanRemoveSection = s.pdfPrinterFound = s.mailClientInstalled =
                                  false;
                          }),
                   shown);
    EXPECT_TRUE(shown.insertSectionButton);
    EXPECT_FALSE(shown.removeSectionButton || shown.pdfButton);
    EXPECT_FALSE(shown[C::ToolsSendData].visible);
}

// The item is the help entry itself; show asks for the help to be displayed now, which needs the
// panel to be visible as well.
struct FieldHelpCase {
    std::string name;
    int helpState;
    bool document;
    bool mode;
    std::u16string anchor;
    bool panelVisible;
    bool item;
    bool show;
};

class FieldHelp : public ::testing::TestWithParam<FieldHelpCase> {};

TEST_P(FieldHelp, ShowsItsItemOnlyWithAnAnchor) {
    const FieldHelpCase& c = GetParam();
    CommandState state = Form();
    state.helpState = c.helpState;
    state.documentOpen = c.document;
    state.modeExists = c.mode;
    state.fieldHelpAnchor = c.anchor;
    state.helpPanelVisible = c.panelVisible;
    CommandsShown shown = InitialCommands();
    // Starts visible so that the cases expecting it hidden prove that the update clears it.
    shown.fieldHelpItemVisible = true;
    UpdateCommands(state, shown);
    EXPECT_EQ(shown.fieldHelpItemVisible, c.item);
    EXPECT_EQ(shown.showFieldHelp, c.show);
}

// The item needs a document, a mode, an anchor that is not empty and a help state of 1 or 2; 0 and
// -1 give nothing. UrlHelpPanelHidden meets all of these with the panel hidden, so the item
// appears but nothing is shown. The last three cases each take away one condition from the first.
INSTANTIATE_TEST_SUITE_P(
    Commands, FieldHelp,
    ::testing::Values(FieldHelpCase{"OwnHelpPanelShown", 1, true, true, u"a1", true, true, true},
                      FieldHelpCase{"UrlHelpPanelHidden", 2, true, true, u"a1", false, true, false},
                      FieldHelpCase{"NoHelp", 0, true, true, u"a1", true, false, false},
                      FieldHelpCase{"HelpUnknown", -1, true, true, u"a1", true, false, false},
                      FieldHelpCase{"NoAnchor", 1, true, true, u"", true, false, false},
                      FieldHelpCase{"NoMode", 1, true, false, u"a1", true, false, false},
                      FieldHelpCase{"NoDocument", 1, false, true, u"a1", true, false, false}),
    ByCaseName());

struct PanelCase {
    std::string name;
    unsigned bits;
    bool helpVisible;
    bool context, property, pennet, help;
};

class PanelChecks : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelChecks, FollowContextBitsAndHelpPanel) {
    const PanelCase& c = GetParam();
    // No document is open here: the panel marks depend on the bits and on the help panel alone,
    // even though ViewFormFormHelp itself would be disabled.
    CommandState state = AllLanded();
    state.contextBits = c.bits;
    state.helpPanelVisible = c.helpVisible;
    CommandsShown shown = InitialCommands();
    UpdateCommands(state, shown);
    EXPECT_EQ(shown[C::ToolsContextPanel].checked, c.context);
    EXPECT_EQ(shown[C::ViewFormPropPanel].checked, c.property);
    EXPECT_EQ(shown[C::ViewFormPennetPanel].checked, c.pennet);
    EXPECT_EQ(shown[C::ViewFormFormHelp].checked, c.help);
}

// Bit 1 stands for the property panel and bit 2 for the pennet panel, and either one checks
// ToolsContextPanel. The help panel takes the pennet panel's mark: bits 3 with help visible check
// the context, property and help entries but not pennet. Help alone does not check the context
// entry.
INSTANTIATE_TEST_SUITE_P(
    Commands, PanelChecks,
    ::testing::Values(PanelCase{"None", 0, false, false, false, false, false},
                      PanelCase{"Both", 3, false, true, true, true, false},
                      PanelCase{"BothUnderHelp", 3, true, true, true, false, true},
                      PanelCase{"PropertyOnly", 1, false, true, true, false, false},
                      PanelCase{"PennetOnly", 2, false, true, false, true, false},
                      PanelCase{"HelpOnly", 0, true, false, false, false, true}),
    ByCaseName());

struct PathCase {
    std::string name;
    std::u16string path;
    int number;
};

class ElementPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ElementPaths, GiveTheFirstBracketsNumber) {
    EXPECT_EQ(ElementPathNumber(GetParam().path), GetParam().number);
}

// Anything that is not a whole number in a proper first pair of brackets gives 0, so 0 cannot be
// told from a real [0]. Values beyond an int give 0 and do not wrap: 2147483647 is kept,
// 2147483648 is not. A sign is read, a leading blank is refused, and a closing bracket before the
// opening one spoils the path even if a good pair follows.
INSTANTIATE_TEST_SUITE_P(
    Commands, ElementPaths,
    ::testing::Values(PathCase{"Outermost", u"field[32]/text[0]", 32},
                      PathCase{"OnlyOne", u"a[96]", 96}, PathCase{"NotANumber", u"x[abc]", 0},
                      PathCase{"OpenOnly", u"[", 0}, PathCase{"CloseOnly", u"]", 0},
                      PathCase{"Overflow", u"a[99999999999]", 0},
                      PathCase{"LargestInt", u"a[2147483647]", 2147483647},
                      PathCase{"JustAboveLargest", u"a[2147483648]", 0},
                      PathCase{"Negative", u"a[-32]", -32}, PathCase{"Empty", u"", 0},
                      PathCase{"EmptyBrackets", u"a[]", 0}, PathCase{"SignOnly", u"a[-]", 0},
                      PathCase{"CloseBeforeOpen", u"a]b[32]", 0}, PathCase{"NoClose", u"a[32", 0},
                      PathCase{"Blank", u"a[ 32]", 0}),
    ByCaseName());

// Writes a menu as one line, with a submenu's items in brackets after its name by calling itself.
// Separators appear as "-", so their places are compared too.
std::string MenuText(std::span<const MenuItem> items) {
    std::string text;
    for (const MenuItem& item : items) {
        if (!text.empty()) text += ", ";
        text += item.name;
        if (!item.children.empty()) text += " (" + MenuText(item.children) + ")";
    }
    return text;
}

TEST(Commands, MenusInTheirOrder) {
    std::vector<std::string> menus;
    for (const MenuDef& menu : MainMenus())
        menus.push_back(std::string(menu.captionKey) + ": " + MenuText(menu.items));
    // Whole menus are compared as text, so an item added, moved or dropped anywhere must be
    // entered here as well.
    EXPECT_EQ(menus,
              (std::vector<std::string>{
                  "MenuFile: FileOpenCmd, FileOpenURL, -, FileSaveCmd, FileSaveSigned, "
                  "FileSaveAsPDF, -, FileProperties, -, FilePrintCmd, FilePrintPreview, "
                  "FileSendMail, FileMailSigned, -, mnuRecentFile0, mnuRecentFile1, "
                  "mnuRecentFile2, mnuRecentFile3, mnuRecentFile4, mnuRecentFile5, "
                  "mnuRecentFile6, mnuRecentFile7, -, FileExitCmd",
                  "MenuEdit: EditUndoCmd, EditRedoCmd, -, EditCutCmd, EditCopyCmd, EditPasteCmd, "
                  "-, EditFindCmd, EditFindNextCmd, EditReplaceCmd, -, EditGoToPage, "
                  "EditGoToBookmarks",
                  "MenuView: ViewFullPage, ViewFitMargin, ViewFitPage, -, ViewZoom50, ViewZoom75, "
                  "ViewZoom100, ViewZoom150, ViewZoom200, -, ViewZoomDlg, -, MenuWorkPanels "
                  "(ToolsContextPanel, -, ViewFormPropPanel, ViewFormPennetPanel, "
                  "ViewFormFormHelp)",
                  "MenuData: ToolsCleanForm, ToolsCleanElement, -, ToolsInsertRepetSection, "
                  "ToolsDelRepetSection, -, ToolsLoadData, -, ToolsSaveDataTo, TBXItemMailData, "
                  "TBXItemSendDataToWeb, TBXItemSOAPData, -, ToolsAddSignature",
                  "MenuTools: ToolsRecount, ToolsCheckForm, -, ToolsLanguage, ToolsSpell, -, "
                  "ToolsPreferences",
                  "MenuHelp: HelpContents, HelpSupport, -, HelpUpdate, -, HelpAbout"}));
    // The data channels' menu twins run the channels' commands.
    const MenuDef& data = MainMenus()[3];
    // The positions count separators: in the data menu 0 to 8 run from ToolsCleanForm to
    // ToolsSaveDataTo, so 9 is TBXItemMailData and 11 is TBXItemSOAPData. An item inserted before
    // them shifts both numbers.
    EXPECT_EQ(data.items[9].command, static_cast<int>(C::ToolsSendData));
    EXPECT_EQ(data.items[11].command, static_cast<int>(C::ToolsSendDataSOAP));
}

// Every command's caption and hint is a text of the program's string set.
TEST(Commands, CaptionsAreInTheStringSet) {
    ResetStringSetState(); // the program's own English set
    std::vector<std::string> keys;
    for (const CommandInfo& info : CommandTable()) {
        keys.push_back(info.name);
        // A command may have no hint, which is an empty key and not a missing text.
        if (*info.hintKey) keys.push_back(info.hintKey);
    }
    for (const MenuDef& menu : MainMenus())
        keys.push_back(menu.captionKey);
    // These keys stand in neither loop above: one is the caption of the submenu in the view menu,
    // and the others are the hints that UpdateCommands chooses for ToolsAddSignature.
    for (const char* key :
         {"MenuWorkPanels", "sHintSaveNoSignature", "sHintSaveSigned", "sHintSaveNonSigned"})
        keys.push_back(key);
    for (const std::string& key : keys) {
        const QString text = GetLangString(QString::fromStdString(key));
        // An answer equal to the key counts as missing, since the key itself would then be shown
        // to the person. A text that happened to read exactly like its key would fail too.
        EXPECT_FALSE(text.isEmpty() || text == QString::fromStdString(key)) << key;
    }
    ResetStringSetState();
}

std::string KeyText(const AcceleratorEntry& e) {
    std::string text;
    if (e.flags & FCONTROL) text += "Ctrl+";
    if (e.flags & FALT) text += "Alt+";
    if (e.flags & FSHIFT) text += "Shift+";
    // Function keys have consecutive codes, so the number is the distance from VK_F1 plus one:
    // VK_F5 is 4 above it and gives "F5". Without this branch the code would be printed as a
    // letter.
    if (e.key >= VK_F1 && e.key < VK_F1 + 12) return text + "F" + std::to_string(e.key - VK_F1 + 1);
    // The four navigation keys need their own names because their codes fall on punctuation
    // characters: VK_END would print as "#". The default relies on letters and digits having
    // virtual key codes equal to their upper-case characters.
    switch (e.key) {
    case VK_END:
        return text + "End";
    case VK_HOME:
        return text + "Home";
    case VK_NEXT:
        return text + "PageDown";
    case VK_PRIOR:
        return text + "PageUp";
    default:
        return text + static_cast<char>(e.key);
    }
}

TEST(Accelerators, TableHoldsTheWindowsKeys) {
    std::vector<std::string> entries;
    for (const AcceleratorEntry& e : AcceleratorEntries()) {
        // Without FVIRTKEY the key would mean a character and not a virtual key, and KeyText would
        // misread it.
        EXPECT_TRUE(e.flags & FVIRTKEY);
        entries.push_back(std::to_string(e.id) + " " + KeyText(e));
    }
    // The ids run without a gap from 5632 to 5660 in the table's order. AnswerAccelerator is asked
    // by these numbers, so an entry put in the middle would move the meaning of all ids after it.
    EXPECT_EQ(entries, (std::vector<std::string>{"5632 Ctrl+1",
                                                 "5633 Ctrl+2",
                                                 "5634 Ctrl+A",
                                                 "5635 Ctrl+C",
                                                 "5636 Ctrl+E",
                                                 "5637 Ctrl+F",
                                                 "5638 Ctrl+H",
                                                 "5639 Ctrl+I",
                                                 "5640 Ctrl+K",
                                                 "5641 Ctrl+N",
                                                 "5642 Ctrl+O",
                                                 "5643 Ctrl+P",
                                                 "5644 Ctrl+S",
                                                 "5645 Ctrl+V",
                                                 "5646 Ctrl+End",
                                                 "5647 F1",
                                                 "5648 Ctrl+F1",
                                                 "5649 F2",
                                                 "5650 Ctrl+F2",
                                                 "5651 Alt+F4",
                                                 "5652 F5",
                                                 "5653 F8",
                                                 "5654 F9",
                                                 "5655 Ctrl+Home",
                                                 "5656 Ctrl+PageDown",
                                                 "5657 Ctrl+PageUp",
                                                 "5658 Ctrl+X",
                                                 "5659 Ctrl+Y",
                                                 "5660 Ctrl+Z"}));
}

// Three outcomes are told apart: answered with a command runs it, answered without one swallows
// the key, and not answered leaves the key to others.
struct AnswerCase {
    std::string name;
    int id;
    bool answered;
    int command; // -1: none
};

class AcceleratorAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AcceleratorAnswers, RunSwallowOrPassOn) {
    // The answer's command is optional; -1 stands in for an empty one so that both kinds of case
    // fit one comparison.
    AcceleratorAnswer answer = AnswerAccelerator(GetParam().id);
    EXPECT_EQ(answer.answered, GetParam().answered);
    EXPECT_EQ(answer.command ? static_cast<int>(*answer.command) : -1, GetParam().command);
}

constexpr int Run(C c) {
    return static_cast<int>(c);
}

// An id outside the table, such as 40000, is passed on like the keys left to others. Two keys may
// give the same command, as F1 and Ctrl+F1 do, while Ctrl+N and F5 are taken without doing
// anything.
INSTANTIATE_TEST_SUITE_P(
    Accelerators, AcceleratorAnswers,
    ::testing::Values(
        AnswerCase{"CtrlEndSwallowed", 5646, true, -1},
        AnswerCase{"CtrlHomeSwallowed", 5655, true, -1},
        AnswerCase{"CtrlPageDownSwallowed", 5656, true, -1},
        AnswerCase{"CtrlPageUpSwallowed", 5657, true, -1},
        AnswerCase{"CtrlNDoesNothing", 5641, true, -1}, AnswerCase{"F5DoesNothing", 5652, true, -1},
        AnswerCase{"CtrlIPassedOn", 5639, false, -1}, AnswerCase{"CtrlAPassedOn", 5634, false, -1},
        AnswerCase{"F9PassedOn", 5654, false, -1}, AnswerCase{"UnknownPassedOn", 40000, false, -1},
        AnswerCase{"Ctrl1Zoom100", 5632, true, Run(C::ViewZoom100)},
        AnswerCase{"Ctrl2Zoom200", 5633, true, Run(C::ViewZoom200)},
        AnswerCase{"CtrlCCopy", 5635, true, Run(C::EditCopyCmd)},
        AnswerCase{"CtrlOOpen", 5642, true, Run(C::FileOpenCmd)},
        AnswerCase{"CtrlPPrint", 5643, true, Run(C::FilePrintCmd)},
        AnswerCase{"CtrlSSave", 5644, true, Run(C::FileSaveCmd)},
        AnswerCase{"CtrlVPaste", 5645, true, Run(C::EditPasteCmd)},
        AnswerCase{"F1Help", 5647, true, Run(C::HelpContents)},
        AnswerCase{"CtrlF1Help", 5648, true, Run(C::HelpContents)},
        AnswerCase{"AltF4Exit", 5651, true, Run(C::FileExitCmd)},
        AnswerCase{"CtrlXCut", 5658, true, Run(C::EditCutCmd)},
        AnswerCase{"CtrlYRedo", 5659, true, Run(C::EditRedoCmd)},
        AnswerCase{"CtrlZUndo", 5660, true, Run(C::EditUndoCmd)}),
    ByCaseName());

// The window procedure is a plain function with no object to write to, so the list is shared by
// the whole program and must be cleared before each key.
std::vector<WPARAM>& Commands() {
    static std::vector<WPARAM> commands;
    return commands;
}

LRESULT CALLBACK RecordCommands(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    // Keeps the whole wParam and not just the id, so that the test can also check the high word,
    // which marks the source of the command.
    if (message == WM_COMMAND) Commands().push_back(wp);
    return DefWindowProcW(hwnd, message, wp, lp);
}

// Holds the entry's modifiers as the layer records them from the last input.
void HoldModifiers(HWND window, BYTE flags) {
    Qt::KeyboardModifiers mods;
    if (flags & FCONTROL) mods |= Qt::ControlModifier;
    if (flags & FALT) mods |= Qt::AltModifier;
    if (flags & FSHIFT) mods |= Qt::ShiftModifier;
    QWidget* widget = WidgetFromHwnd(window);
    // A mouse move with no button carries modifiers without being a key press, so the window gets
    // no key message of its own that could be translated too. Flags of 0 release what was held
    // before.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::NoButton, mods);
    QApplication::sendEvent(widget, &move);
}

// Each key of the table, translated by the layer, reaches the window as its command id,
// once.
TEST(Accelerators, EachKeyBecomesItsCommandOnce) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordCommands;
    wc.lpszClassName = u"PennetAcceleratorTest";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, u"acc", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    HACCEL table = CreateWindowAccelerators();
    ASSERT_TRUE(table);
    for (const AcceleratorEntry& e : AcceleratorEntries()) {
        Commands().clear();
        // Must come before the translation: an accelerator's modifiers are taken from the keyboard
        // state, as the key message does not carry them.
        HoldModifiers(window, e.flags);
        // A key pressed with Alt arrives as a system key message, so Alt+F4 is sent as
        // WM_SYSKEYDOWN and the rest as WM_KEYDOWN.
        MSG key{
            window, (e.flags & FALT) ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN), e.key, 0, 0, {0, 0},
            0};
        EXPECT_EQ(TranslateAcceleratorW(window, table, &key), 1) << KeyText(e);
        // A high word of 1 marks a command that came from an accelerator: for Ctrl+Z this is 65536
        // + 5660 = 71196. Comparing the whole list also fails if the command arrives twice.
        EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(e.id, 1)})) << KeyText(e);
    }
    // Without its modifier a key is not an accelerator.
    Commands().clear();
    // The table ends with Ctrl+Z, so Control is still held after the loop and the plain Z below
    // would be translated without this release.
    HoldModifiers(window, 0);
    MSG plainZ{window, WM_KEYDOWN, 'Z', 0, 0, {0, 0}, 0};
    EXPECT_EQ(TranslateAcceleratorW(window, table, &plainZ), 0);
    EXPECT_TRUE(Commands().empty());
    DestroyAcceleratorTable(table);
    DestroyWindow(window);
}

TEST(Accelerators, HandedToTheCoreWithTheWindow) {
    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    _XMLVrnApplication* application = CreateCoreApplication();
    ASSERT_TRUE(application);
    HACCEL table = CreateWindowAccelerators();
    // Drops the calls made while the application was created, so that the count below covers the
    // hand-over alone.
    core->ClearCalls();
    EXPECT_EQ(HandAcceleratorsToCore(application, nullptr, table), S_OK);
    const auto calls = core->Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) {
                                // Searching backwards from position 0 can match just at the start,
                                // so this tests for a prefix and accepts whatever arguments the
                                // recorded call has after the name.
                                return call.rfind("Application.SetHostWindow", 0) == 0;
                            }),
              1);
    // A missing application is an error, while the missing window in the call above is accepted
    // with S_OK.
    EXPECT_EQ(HandAcceleratorsToCore(nullptr, nullptr, table), E_POINTER);
    application->Release();
    DestroyAcceleratorTable(table);
}

} // namespace

namespace {

// The core's part of the state, read from the real core: nothing without a document; the
// open document and its view's zoom once a form is shown.
TEST(CommandState, ReadFromTheCore) {
    RegisterCore(BuiltCore());
    QWidget host;
    host.resize(300, 200);
    host.show();
    TXMLObject client;
    client.CreateApplication();
    CommandState state;
    // Filled with stale values first, so that the checks prove that reading without a document
    // clears the state instead of leaving it alone.
    state.documentOpen = state.modeExists = state.canUndo = true;
    state.elementPath = u"stale[32]";
    ReadCoreCommandState(client, state);
    EXPECT_FALSE(state.documentOpen || state.modeExists || state.canUndo);
    EXPECT_TRUE(state.elementPath.empty());

    VARIANT form = TextVariant(QStringLiteral(
        "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\" "
        "xmlns:fm=\"http://www.velmaris.org/2004/forms\" root=\"small\"><fo:layout-master-set>"
        "<fo:simple-page-master master-name=\"p\" page-width=\"100mm\" page-height=\"80mm\">"
        "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
        "<fo:page-sequence master-reference=\"p\"><fo:flow flow-name=\"xsl-region-body\">"
        "<fo:block>Name: <fo:inline formVrn=\"name\">Jana</fo:inline></fo:block>"
        "</fo:flow></fo:page-sequence></fo:root>"));
    ASSERT_TRUE(client.OpenDocument(form));
    // The text belongs to the test and can be freed here, since the document has been opened from
    // it by now.
    VariantClear(&form);
    // The view lives while someone holds it (the panel does).
    auto view = client.CreateView(HwndFromWidget(&host));
    ASSERT_TRUE(view);
    client.SetZoomPercent(150);
    // Lets the event loop turn before the state is read, so that work the core has queued for the
    // new view can run.
    Pump(300);
    ReadCoreCommandState(client, state);
    EXPECT_TRUE(state.documentOpen);
    // Compared with the client's own answer and not with a fixed value, because this test does not
    // settle whether the form has a mode at this point.
    EXPECT_EQ(state.modeExists, bool(client.GetMode()));
    EXPECT_FALSE(state.canUndo || state.canRedo);
    EXPECT_TRUE(state.nothingUnsaved);
    EXPECT_EQ(state.zoomKind, 3);
    EXPECT_EQ(state.zoomPercent, 150);
    // The panel belongs to the window, so it is set by hand here; hidden, it would count as no
    // view and the zoom marks would stay as they were. The availability is left unset, which shows
    // that the check mark does not depend on it.
    state.panelVisible = true;
    CommandsShown shown = InitialCommands();
    UpdateCommands(state, shown);
    EXPECT_TRUE(shown[Command::ViewZoom150].checked);
    client.CloseDocument();
}

} // namespace

namespace {

// A number owns no memory, so there is nothing to clear afterwards, unlike the text form below.
void Script(FakeCore* core, const char* key, LONG number) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    core->SetValue(key, v);
}

void Script(FakeCore* core, const char* key, const char16_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    core->SetValue(key, v);
    // The string was allocated here and is freed here, after the value has been handed over.
    VariantClear(&v);
}

// What the current mode tells reaches the rules; a core that fails every call leaves
// every value at "no" (nothing enabled that the core would have to allow).
TEST(CommandState, ReadsTheModeAndSurvivesFailingCalls) {
    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    QWidget host;
    host.resize(300, 200);
    TXMLObject client;
    client.CreateApplication();
    client.NewDocument();
    auto view = client.CreateView(HwndFromWidget(&host));
    ASSERT_TRUE(view);
    // The flags are scripted as 1 or as -1, the COM value for true, and both must be read as yes.
    // What is not scripted, such as redo or paste, must be read as no.
    Script(core, "Document.CanUndo", 1);
    Script(core, "Document.Saved", -1);
    Script(core, "View.ZoomMode", 3);
    Script(core, "View.ZoomPercent", 190);
    Script(core, "Mode.CanCut", 1);
    // This is the value behind modeCanInsertSection; the removal of a section is left unscripted,
    // so the two can be told apart below.
    Script(core, "Mode.CanCloneSection", -1);
    Script(core, "Mode.ElementPath", u"field[32]/text[0]");
    // The help anchor is read from the current selection, not from the element path.
    Script(core, "Mode.SelectionProperty(100)", u"help-anchor");
    CommandState state;
    ReadCoreCommandState(client, state);
    EXPECT_TRUE(state.documentOpen);
    EXPECT_TRUE(state.canUndo);
    EXPECT_TRUE(state.nothingUnsaved);
    EXPECT_FALSE(state.canRedo);
    EXPECT_TRUE(state.modeExists && state.modeCanCut && state.modeCanInsertSection);
    EXPECT_FALSE(state.modeCanPaste || state.modeCanRemoveSection);
    EXPECT_EQ(state.zoomKind, 3);
    EXPECT_EQ(state.zoomPercent, 190);
    EXPECT_EQ(state.elementPath, u"field[32]/text[0]");
    EXPECT_EQ(state.fieldHelpAnchor, u"help-anchor");

    // The same state is read again while it still holds the good values, so a failed call must
    // reset its value and not just skip it. Otherwise commands would stay enabled on answers the
    // core no longer gives.
    core->Fail("*", E_FAIL, u"The core is broken");
    ReadCoreCommandState(client, state);
    EXPECT_FALSE(state.canUndo || state.nothingUnsaved || state.modeExists || state.modeCanCut);
    EXPECT_TRUE(state.elementPath.empty() && state.fieldHelpAnchor.empty());
    core->Reset();
}

} // namespace
