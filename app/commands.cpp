/*
 * Decides which commands are enabled, visible and checked, and describes the main menus. A
 * constant table gives each command its rule, and RuleHolds judges a rule against a CommandState,
 * which is only read. The caller gets a CommandsShown from InitialCommands once and passes the
 * same object to every UpdateCommands call, since some entries are left as they were and must
 * carry over. The menu tables refer back to the commands by number. Nothing here touches a widget
 * or the core: the results are plain data for the caller to apply.
 */
#include "commands.h"

#include <cstdint>

namespace {

using R = EnableRule;

// Placements, shortened for the table below.
constexpr unsigned F = InFileMenu, E = InEditMenu, V = InViewMenu, D = InDataMenu, T = InToolsMenu,
                   H = InHelpMenu, W = InWorkPanelsMenu, SB = OnStandardToolbar,
                   PB = OnPennetToolbar, PV = OnPreviewToolbar, CM = InContextMenu,
                   SM = InSectionMenu, PM = InPanelMenu, HM = InHelpPanelMenu, PP = OnPropertyPanel;
// Names for the table's two flag columns: the first says whether the menu item starts hidden, the
// second whether the command is not yet available.
constexpr bool Hidden = true, Shown = false, Later = true, Now = false;

// In the order of the Command enumeration (checked by the tests).
constexpr CommandInfo kCommands[] = {
    {Command::FileOpenCmd, "FileOpenCmd", "Ctrl+O", F | SB, R::Always, Shown, Later, ""},
    {Command::FileOpenURL, "FileOpenURL", "", F, R::Always, Shown, Later, ""},
    {Command::FileSaveCmd, "FileSaveCmd", "Ctrl+S", F | SB, R::Doc, Shown, Later, ""},
    {Command::FileSaveAsCmd, "FileSaveAsCmd", "", 0, R::Doc, Shown, Later, ""},
    {Command::FileSaveSigned, "FileSaveSigned", "", F, R::Doc, Shown, Later, ""},
    {Command::FileSaveAsPDF, "FileSaveAsPDF", "", F | SB, R::DocAndPdfPrinter, Shown, Now, ""},
    {Command::FileProperties, "FileProperties", "Alt+Return", F, R::Doc, Shown, Now, ""},
    {Command::FilePropertiesSign, "FilePropertiesSign", "", PP, R::Always, Shown, Now, ""},
    {Command::FilePrintCmd, "FilePrintCmd", "Ctrl+P", F | SB, R::Doc, Shown, Later, ""},
    {Command::FilePrintPreview, "FilePrintPreview", "", F, R::Doc, Shown, Now, ""},
    {Command::FileClosePrintPreview, "FileClosePrintPreview", "", PV, R::Always, Shown, Now, ""},
    {Command::FileSendMail, "FileSendMail", "Ctrl+E", F, R::DocAndMailClient, Shown, Later, ""},
    {Command::FileMailSigned, "FileMailSigned", "", F, R::DocAndMailClient, Shown, Later, ""},
    {Command::FileAddSign, "FileAddSign", "", 0, R::DocUnsavedFreeAndSignable, Shown, Later, ""},
    {Command::FileReload, "FileReload", "F5", SB, R::Never, Hidden, Now, ""},
    {Command::FileExitCmd, "FileExitCmd", "", F, R::Always, Shown, Now, ""},
    {Command::FilePageSetupCmd, "FilePageSetupCmd", "", 0, R::Never, Shown, Now, ""},
    {Command::EditUndoCmd, "EditUndoCmd", "Ctrl+Z", E, R::ViewFocusUndo, Shown, Now, ""},
    {Command::EditRedoCmd, "EditRedoCmd", "Ctrl+Y", E, R::ViewFocusRedo, Shown, Now, ""},
    {Command::EditCutCmd, "EditCutCmd", "Ctrl+X", E | CM, R::ViewFocusCut, Shown, Now, ""},
    {Command::EditCopyCmd, "EditCopyCmd", "Ctrl+C", E | CM, R::ViewFocusCopy, Shown, Now, ""},
    {Command::EditPasteCmd, "EditPasteCmd", "Ctrl+V", E | CM, R::ViewFocusPaste, Shown, Now, ""},
    {Command::EditFindCmd, "EditFindCmd", "Ctrl+F", E, R::FormAndMode, Shown, Later, ""},
    {Command::EditFindNextCmd, "EditFindNextCmd", "F3", E, R::FormAndModeAndSearchText, Shown,
     Later, ""},
    {Command::EditReplaceCmd, "EditReplaceCmd", "Ctrl+H", E, R::FormAndMode, Shown, Later, ""},
    {Command::EditSelectAll, "EditSelectAll", "Ctrl+A", 0, R::Framework, Shown, Now, ""},
    {Command::EditGoToPage, "EditGoToPage", "Ctrl+G", E, R::View, Shown, Later, ""},
    {Command::EditGoToBookmarks, "EditGoToBookmarks", "", E, R::Doc, Shown, Later, ""},
    {Command::ViewFullPage, "ViewFullPage", "", V, R::View, Shown, Now, ""},
    {Command::ViewFitMargin, "ViewFitMargin", "", V, R::View, Shown, Now, ""},
    {Command::ViewFitPage, "ViewFitPage", "", V, R::View, Shown, Now, ""},
    {Command::ViewZoom50, "ViewZoom50", "", V, R::View, Hidden, Now, ""},
    {Command::ViewZoom75, "ViewZoom75", "", V, R::View, Hidden, Now, ""},
    {Command::ViewZoom100, "ViewZoom100", "Ctrl+1", V, R::View, Shown, Now, ""},
    {Command::ViewZoom150, "ViewZoom150", "", V, R::View, Hidden, Now, ""},
    {Command::ViewZoom200, "ViewZoom200", "Ctrl+2", V, R::View, Shown, Now, ""},
    {Command::ViewZoomDlg, "ViewZoomDlg", "", V, R::View, Shown, Now, ""},
    {Command::ToolsContextPanel, "ToolsContextPanel", "Ctrl+K", V | W, R::Always, Hidden, Now, ""},
    {Command::ViewFormPropPanel, "ViewFormPropPanel", "Alt+0", V | W | PM, R::Always, Shown, Now,
     ""},
    {Command::ViewFormPennetPanel, "ViewFormPennetPanel", "Alt+1", V | W | PM, R::Always, Shown,
     Now, ""},
    {Command::ViewFormFormHelp, "ViewFormFormHelp", "Alt+2", V | W | PM, R::ViewAndIsForm, Shown,
     Now, ""},
    {Command::ToolsCleanForm, "ToolsCleanForm", "", D | PB, R::Form, Shown, Later, ""},
    {Command::ToolsCleanElement, "ToolsCleanElement", "", D | PB | CM, R::FormAndElementAllows,
     Shown, Later, ""},
    {Command::ToolsInsertRepetSection, "ToolsInsertRepetSection", "", D | PB | SM,
     R::FormAndModeCanInsertSection, Shown, Later, ""},
    {Command::ToolsDelRepetSection, "ToolsDelRepetSection", "", D | PB | SM,
     R::FormAndModeCanRemoveSection, Shown, Later, ""},
    {Command::ToolsLoadData, "ToolsLoadData", "", D, R::FormAndDataModelInactive, Shown, Later, ""},
    {Command::ToolsSaveDataTo, "ToolsSaveDataTo", "", D | PB, R::Form, Shown, Later, ""},
    {Command::ToolsSendData, "ToolsSendData", "", D | PB, R::FormAndMailDataShown, Shown, Later,
     ""},
    {Command::ToolsSendDataToWeb, "ToolsSendDataToWeb", "", D | PB, R::FormAndWebDataShown, Shown,
     Later, ""},
    {Command::ToolsSendDataSOAP, "ToolsSendDataSOAP", "", D | PB, R::FormAndSoapDataShown, Shown,
     Later, ""},
    {Command::ToolsSendEnvoyan, "ToolsSendEnvoyan", "", PB, R::FormAndEnvoyanShown, Shown, Later,
     "ToolsSendEnvoyanHint"},
    {Command::ToolsSaveData, "ToolsSaveData", "", 0, R::ViewAndDataTarget, Shown, Later, ""},
    {Command::ToolsAddSignature, "ToolsAddSignature", "", D | PB, R::SetOnOpenSave, Hidden, Now,
     ""},
    {Command::ToolsRecount, "ToolsRecount", "F9", T | PB, R::Form, Shown, Later, ""},
    {Command::ToolsCheckForm, "ToolsCheckForm", "Shift+F9", T | PB, R::Form, Shown, Later,
     "CheckFormHint"},
    {Command::ToolsLanguage, "ToolsLanguage", "", T, R::Form, Shown, Later, ""},
    {Command::ToolsSpell, "ToolsSpell", "F7", T, R::Form, Shown, Later, ""},
    {Command::ToolsPreferences, "ToolsPreferences", "", T, R::Always, Shown, Now, ""},
    {Command::HelpContents, "HelpContents", "F1", H, R::Always, Shown, Now, ""},
    {Command::HelpContext, "HelpContext", "Shift+F1", CM, R::ViewAndIsForm, Shown, Now, ""},
    {Command::HelpFilePrint, "HelpFilePrint", "", HM, R::Always, Shown, Now, ""},
    {Command::HelpSupport, "HelpSupport", "", H, R::Always, Shown, Now, ""},
    {Command::HelpUpdate, "HelpUpdate", "", H, R::UpdateNotRestricted, Shown, Now, ""},
    {Command::HelpAbout, "HelpAbout", "", H, R::Always, Shown, Later, ""},
};
// A command added to the enumeration without a row here, or the reverse, stops the build.
static_assert(std::size(kCommands) == kCommandCount);

// Checks that row k describes the command with the value k. InfoOf and the menu builder use a
// command's value as the index, so a row out of place would silently give them another command's
// data.
constexpr bool InEnumOrder() {
    for (std::size_t k = 0; k < std::size(kCommands); ++k)
        if (static_cast<std::size_t>(kCommands[k].id) != k) return false;
    return true;
}
static_assert(InEnumOrder());

// The element flag that lets the current field be cleared.
constexpr int kElementCanBeCleared = 32;

void SetEnabled(CommandsShown& shown, Command c, bool enabled) {
    shown[c].enabled = enabled;
}

// Step 1: the zoom items' checks from the view's zoom.
void CheckZoom(const CommandState& s, CommandsShown& shown) {
    // The percentage counts only in zoom kind 3. In the other kinds all five percent items are
    // cleared, even if the state still holds, say, 100.
    bool percent = s.zoomKind == 3;
    shown[Command::ViewZoom50].checked = percent && s.zoomPercent == 50;
    shown[Command::ViewZoom75].checked = percent && s.zoomPercent == 75;
    shown[Command::ViewZoom100].checked = percent && s.zoomPercent == 100;
    shown[Command::ViewZoom150].checked = percent && s.zoomPercent == 150;
    // Near 200 % counts as 200 % (the zoom dialog's steps land there).
    shown[Command::ViewZoom200].checked =
        percent && s.zoomPercent > 200 - 20 && s.zoomPercent < 200 + 20;
    // At most one of these three is checked, and none in kind 3. A zoom of 120 % therefore leaves
    // every zoom item unchecked.
    shown[Command::ViewFullPage].checked = s.zoomKind == 2;
    shown[Command::ViewFitPage].checked = s.zoomKind == 1;
    shown[Command::ViewFitMargin].checked = s.zoomKind == 0;
}

// Step 3: the "Save Data Signed" check, hint and picture follow the preference.
void ShowSignOnSave(const CommandState& s, CommandsShown& shown) {
    // UpdateCommands never sets whether this command is enabled, so the value read here is the one
    // that other code left in the object.
    CommandLook& look = shown[Command::ToolsAddSignature];
    // The check follows the preference even while the command is disabled, but the hint and
    // picture do not: disabled with the preference on gives a checked item with picture 34.
    // Picture 33 needs both enabled and checked.
    look.checked = s.saveSigned;
    if (!look.enabled) {
        shown.addSignatureHintKey = "sHintSaveNoSignature";
        shown.addSignatureImage = 34;
    } else if (look.checked) {
        shown.addSignatureHintKey = "sHintSaveSigned";
        shown.addSignatureImage = 33;
    } else {
        shown.addSignatureHintKey = "sHintSaveNonSigned";
        shown.addSignatureImage = 34;
    }
}

} // namespace

// The span refers to the constant table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const CommandInfo> CommandTable() {
    return kCommands;
}

// The index is not checked against the table's size, so the argument must be a real command value.
const CommandInfo& InfoOf(Command command) {
    return kCommands[static_cast<std::size_t>(command)];
}

// One bit per command, at the command's own value: FileOpenCmd is marked Later and gets 0,
// FileSaveAsPDF is marked Now and gets 1. UpdateCommands reads a set of this shape from the state
// and keeps commands with a 0 disabled.
CommandSet AvailableCommands() {
    CommandSet set;
    for (const CommandInfo& info : kCommands)
        set[static_cast<std::size_t>(info.id)] = !info.notYetAvailable;
    return set;
}

// Sets the visibility from the table, so ViewZoom50 for instance starts hidden, and leaves the
// rest at the defaults of the type. The hint is the one that ShowSignOnSave picks for a disabled
// command.
CommandsShown InitialCommands() {
    CommandsShown shown;
    for (const CommandInfo& info : kCommands)
        shown[info.id].visible = !info.hiddenItem;
    shown.addSignatureHintKey = "sHintSaveNoSignature";
    return shown;
}

// Answers whether the state meets one rule, without regard to the command's availability, which
// UpdateCommands adds.
bool RuleHolds(EnableRule rule, const CommandState& s) {
    // Three conditions, each narrower than the one before. In the preview doc holds but view does
    // not, so printing stays possible while zooming is not. A read-only form meets view but not
    // form, so it can be zoomed but not cleared.
    const bool doc = s.panelVisible && s.documentOpen && !s.opening;
    const bool view = doc && !s.preview;
    const bool form = view && s.isForm && !s.readOnly;
    switch (rule) {
    case R::Always:
        return true;
    case R::Never:
    // For this rule and the next one false does not mean disabled: UpdateCommands skips both
    // before it would ask.
    case R::Framework:
    case R::SetOnOpenSave:
        return false;
    case R::Doc:
        return doc;
    case R::View:
        return view;
    case R::Form:
        return form;
    case R::DocAndPdfPrinter:
        return doc && s.pdfPrinterFound;
    case R::DocAndMailClient:
        return doc && s.mailClientInstalled;
    case R::DocUnsavedFreeAndSignable:
        return doc && s.nothingUnsaved && (s.signatureState == 0 || s.signatureState == 3);
    case R::ViewFocusUndo:
        return view && s.viewFocused && s.canUndo;
    case R::ViewFocusRedo:
        return view && s.viewFocused && s.canRedo;
    case R::ViewFocusCut:
        return view && s.viewFocused && s.modeCanCut;
    case R::ViewFocusCopy:
        return view && s.viewFocused && s.modeCanCopy;
    case R::ViewFocusPaste:
        return view && s.viewFocused && s.modeCanPaste;
    case R::FormAndMode:
        return form && s.modeExists;
    case R::FormAndModeAndSearchText:
        return form && s.modeExists && s.hasSearchText;
    case R::ViewAndIsForm:
        // Unlike the form condition this one ignores the read-only flag, so help on the form is
        // also offered for a form that cannot be filled in.
        return view && s.isForm;
    case R::FormAndElementAllows:
        // The path carries a number in brackets, tested for one bit: "a[33]" is 32 + 1 and passes,
        // "a[31]" lacks the bit and fails. A path without a readable number counts as 0 and fails
        // too.
        return form && (ElementPathNumber(s.elementPath) & kElementCanBeCleared) != 0;
    case R::FormAndModeCanInsertSection:
        return form && s.modeExists && s.modeCanInsertSection;
    case R::FormAndModeCanRemoveSection:
        return form && s.modeExists && s.modeCanRemoveSection;
    case R::FormAndDataModelInactive:
        return form && s.dataModelInactive;
    case R::FormAndMailDataShown:
        return form && s.mailDataShown;
    case R::FormAndWebDataShown:
        return form && s.webDataShown;
    case R::FormAndSoapDataShown:
        return form && s.soapDataShown;
    case R::FormAndEnvoyanShown:
        return form && s.envoyanShown;
    case R::ViewAndDataTarget:
        return view && s.namesDataTarget;
    case R::UpdateNotRestricted:
        // The one condition here that looks at no document or panel.
        return !s.updateRestricted;
    }
    // Reached only by a value that no case names; such a rule never enables anything.
    return false;
}

// Brings the whole object up to date from one state. The step numbers in the comments are not the
// order of the code: the table's rules run first because the section and PDF buttons copy their
// results.
void UpdateCommands(const CommandState& s, CommandsShown& shown) {
    // Taken once, as it decides about both the data target's "Save" and the zoom checks. Without a
    // view the zoom checks keep their last values.
    const bool view = RuleHolds(R::View, s);
    // The table's rules; commands whose rule others apply keep their state.
    for (const CommandInfo& info : kCommands) {
        // The enabled flag from before the call stays in place for these two rules.
        if (info.rule == R::Framework || info.rule == R::SetOnOpenSave) continue;
        // Step 2: the data target's "Save" is re-evaluated only while the view holds.
        if (info.id == Command::ToolsSaveData && !view) continue;
        // Both parts must hold: a command that is not available stays disabled however well the
        // state suits its rule.
        SetEnabled(shown, info.id,
                   s.available[static_cast<std::size_t>(info.id)] && RuleHolds(info.rule, s));
    }
    // Step 1 (step 4, the element's clear flag, is part of ToolsCleanElement's rule).
    if (view) CheckZoom(s, shown);
    // Runs with or without a document, so a changed preference shows at once.
    ShowSignOnSave(s, shown);
    // Step 5: the buttons that show only while they can be used.
    shown.insertSectionButton = shown[Command::ToolsInsertRepetSection].enabled;
    // Copies a flag that the loop above has just set, so it must stay after the loop.
    shown.removeSectionButton = shown[Command::ToolsDelRepetSection].enabled;
    shown.pdfButton = shown[Command::FileSaveAsPDF].enabled;
    // This line only hides the item; with a mail client its visibility stays as it was before the
    // call.
    if (!s.mailClientInstalled) shown[Command::ToolsSendData].visible = false;
    // Step 6.
    shown.refreshPennetPanel = true;
    // Step 7: the field help item, and the field's help in the help panel.
    shown.fieldHelpItemVisible =
        s.helpState > 0 && s.documentOpen && s.modeExists && !s.fieldHelpAnchor.empty();
    // Having help for the field is not enough here: the help panel must be open as well.
    shown.showFieldHelp = shown.fieldHelpItemVisible && s.helpPanelVisible;
    // Step 8: the panel commands' checks.
    shown[Command::ToolsContextPanel].checked = s.contextBits != 0;
    // Bits 1 and 2 stand for two panels: a value of 3 checks both, and 0 clears these and the
    // context panel's item.
    shown[Command::ViewFormPropPanel].checked = (s.contextBits & 1) != 0;
    // An open help panel takes the check from this item even if bit 2 is set, so this item and the
    // help item are never checked together.
    shown[Command::ViewFormPennetPanel].checked = !s.helpPanelVisible && (s.contextBits & 2) != 0;
    shown[Command::ViewFormFormHelp].checked = s.helpPanelVisible;
}

// Reads the whole number between the first "[" and the first "]" of a path: "a[32]" gives 32,
// "a[-7]" gives -7 and "a[+5]" gives 5. Missing or reversed brackets, an empty pair, any other
// character and a number outside the range of int all give 0, so a caller cannot tell them from a
// real 0.
int ElementPathNumber(const std::u16string& path) {
    std::size_t open = path.find(u'[');
    std::size_t close = path.find(u']');
    if (open == std::u16string::npos || close == std::u16string::npos || close < open) return 0;
    // For "a[32]" the brackets are at 1 and 4, which leaves 4 - 1 - 1 = 2 characters from position
    // 2 on.
    std::u16string_view text(path.data() + open + 1, close - open - 1);
    bool negative = !text.empty() && text[0] == u'-';
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) text.remove_prefix(1);
    // Catches both "[]" and a sign without digits.
    if (text.empty()) return 0;
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c - u'0');
        // Stopping inside the loop keeps a long run of digits from overflowing 64 bits. The limit
        // is one above the largest int, because 2147483648 is still valid after a minus sign.
        if (value > std::int64_t{INT32_MAX} + 1) return 0;
    }
    if (negative) value = -value;
    // Rejects 2147483648 without a minus sign, which the limit in the loop lets through.
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<int>(value);
}

bool MenuItem::IsSeparator() const {
    // The second character is read only if the first is a dash, so an empty name is no danger, and
    // a longer name such as "-x" is no separator.
    return name[0] == '-' && name[1] == '\0';
}

namespace {

constexpr int C(Command c) {
    return static_cast<int>(c);
}
constexpr MenuItem Sep{"-"};
// Takes the command's own name from the table unless another is given. The index relies on the
// table's order, which is checked above at compile time.
constexpr MenuItem Item(Command c, const char* name = nullptr) {
    return MenuItem{name ? name : kCommands[static_cast<std::size_t>(c)].name, C(c)};
}

// The recent-file entries have a name but no command from the table, so UpdateCommands does not
// govern them.
constexpr MenuItem kFileMenu[] = {
    Item(Command::FileOpenCmd),
    Item(Command::FileOpenURL),
    Sep,
    Item(Command::FileSaveCmd),
    Item(Command::FileSaveSigned),
    Item(Command::FileSaveAsPDF),
    Sep,
    Item(Command::FileProperties),
    Sep,
    Item(Command::FilePrintCmd),
    Item(Command::FilePrintPreview),
    Item(Command::FileSendMail),
    Item(Command::FileMailSigned),
    Sep,
    {"mnuRecentFile0"},
    {"mnuRecentFile1"},
    {"mnuRecentFile2"},
    {"mnuRecentFile3"},
    {"mnuRecentFile4"},
    {"mnuRecentFile5"},
    {"mnuRecentFile6"},
    {"mnuRecentFile7"},
    Sep,
    Item(Command::FileExitCmd),
};
// The order here is the order in the menu. The placement flags in the command table name the same
// ten commands, but the compiler does not compare the two, so a change to one needs the other.
constexpr MenuItem kEditMenu[] = {
    Item(Command::EditUndoCmd),
    Item(Command::EditRedoCmd),
    Sep,
    Item(Command::EditCutCmd),
    Item(Command::EditCopyCmd),
    Item(Command::EditPasteCmd),
    Sep,
    Item(Command::EditFindCmd),
    Item(Command::EditFindNextCmd),
    Item(Command::EditReplaceCmd),
    Sep,
    Item(Command::EditGoToPage),
    Item(Command::EditGoToBookmarks),
};
// Defined ahead of the View menu, whose last entry refers to it as its submenu.
constexpr MenuItem kWorkPanelsMenu[] = {
    Item(Command::ToolsContextPanel), Sep,
    Item(Command::ViewFormPropPanel), Item(Command::ViewFormPennetPanel),
    Item(Command::ViewFormFormHelp),
};
constexpr MenuItem kViewMenu[] = {
    Item(Command::ViewFullPage),
    Item(Command::ViewFitMargin),
    Item(Command::ViewFitPage),
    Sep,
    Item(Command::ViewZoom50),
    Item(Command::ViewZoom75),
    Item(Command::ViewZoom100),
    Item(Command::ViewZoom150),
    Item(Command::ViewZoom200),
    Sep,
    Item(Command::ViewZoomDlg),
    Sep,
    {"MenuWorkPanels", -1, kWorkPanelsMenu},
};
// Three items carry names of their own, yet their state still comes from the command beside the
// name: "TBXItemMailData" follows ToolsSendData.
constexpr MenuItem kDataMenu[] = {
    Item(Command::ToolsCleanForm),
    Item(Command::ToolsCleanElement),
    Sep,
    Item(Command::ToolsInsertRepetSection),
    Item(Command::ToolsDelRepetSection),
    Sep,
    Item(Command::ToolsLoadData),
    Sep,
    Item(Command::ToolsSaveDataTo),
    Item(Command::ToolsSendData, "TBXItemMailData"),
    Item(Command::ToolsSendDataToWeb, "TBXItemSendDataToWeb"),
    Item(Command::ToolsSendDataSOAP, "TBXItemSOAPData"),
    Sep,
    Item(Command::ToolsAddSignature),
};
constexpr MenuItem kToolsMenu[] = {
    Item(Command::ToolsRecount),     Item(Command::ToolsCheckForm), Sep,
    Item(Command::ToolsLanguage),    Item(Command::ToolsSpell),     Sep,
    Item(Command::ToolsPreferences),
};
constexpr MenuItem kHelpMenu[] = {
    Item(Command::HelpContents), Item(Command::HelpSupport), Sep, Item(Command::HelpUpdate), Sep,
    Item(Command::HelpAbout),
};

// Lists only the top-level menus, from left to right; the work panels are reached through the View
// menu.
constexpr MenuDef kMenus[] = {
    {"MenuFile", kFileMenu}, {"MenuEdit", kEditMenu},   {"MenuView", kViewMenu},
    {"MenuData", kDataMenu}, {"MenuTools", kToolsMenu}, {"MenuHelp", kHelpMenu},
};

} // namespace

std::span<const MenuDef> MainMenus() {
    return kMenus;
}
