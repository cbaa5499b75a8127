// The main window's commands: what each one is called, where it is placed, which rule
// enables it, the order of the menus, and UpdateCommands, which re-applies every enabling
// rule and check mark after each update of the core, each open and save and each change
// of the panels. The rules read a plain CommandState that the window fills from the core
// and from its own flags, so that they stay a pure function of that state.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <span>
#include <string>

enum class Command : int {
    FileOpenCmd,
    FileOpenURL,
    FileSaveCmd,
    FileSaveAsCmd,
    FileSaveSigned,
    FileSaveAsPDF,
    FileProperties,
    FilePropertiesSign,
    FilePrintCmd,
    FilePrintPreview,
    FileClosePrintPreview,
    FileSendMail,
    FileMailSigned,
    FileAddSign,
    FileReload,
    FileExitCmd,
    FilePageSetupCmd,
    EditUndoCmd,
    EditRedoCmd,
    EditCutCmd,
    EditCopyCmd,
    EditPasteCmd,
    EditFindCmd,
    EditFindNextCmd,
    EditReplaceCmd,
    EditSelectAll,
    EditGoToPage,
    EditGoToBookmarks,
    ViewFullPage,
    ViewFitMargin,
    ViewFitPage,
    ViewZoom50,
    ViewZoom75,
    ViewZoom100,
    ViewZoom150,
    ViewZoom200,
    ViewZoomDlg,
    ToolsContextPanel,
    ViewFormPropPanel,
    ViewFormPennetPanel,
    ViewFormFormHelp,
    ToolsCleanForm,
    ToolsCleanElement,
    ToolsInsertRepetSection,
    ToolsDelRepetSection,
    ToolsLoadData,
    ToolsSaveDataTo,
    ToolsSendData,
    ToolsSendDataToWeb,
    ToolsSendDataSOAP,
    ToolsSendEnvoyan,
    ToolsSaveData,
    ToolsAddSignature,
    ToolsRecount,
    ToolsCheckForm,
    ToolsLanguage,
    ToolsSpell,
    ToolsPreferences,
    HelpContents,
    HelpContext,
    HelpFilePrint,
    HelpSupport,
    HelpUpdate,
    HelpAbout,
};
inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(Command::HelpAbout) + 1;
using CommandSet = std::bitset<kCommandCount>;

// When a command is enabled. "doc": the panel is visible, a document is open in it and
// none is being opened; "view": doc and the print preview is closed; "form": view, the
// document is a form and it was not opened read-only.
enum class EnableRule {
    Always,
    Never,
    Framework,     // the framework decides (select-all of the focused edit)
    SetOnOpenSave, // set after each open and save, not by UpdateCommands
    Doc,
    View,
    Form,
    DocAndPdfPrinter,
    DocAndMailClient,
    DocUnsavedFreeAndSignable,
    ViewFocusUndo,
    ViewFocusRedo,
    ViewFocusCut,
    ViewFocusCopy,
    ViewFocusPaste,
    FormAndMode,
    FormAndModeAndSearchText,
    ViewAndIsForm,
    FormAndElementAllows,
    FormAndModeCanInsertSection,
    FormAndModeCanRemoveSection,
    FormAndDataModelInactive,
    FormAndMailDataShown,
    FormAndWebDataShown,
    FormAndSoapDataShown,
    FormAndEnvoyanShown,
    ViewAndDataTarget,
    UpdateNotRestricted,
};

// Where a command appears (a set of these bits).
enum CommandPlace : unsigned {
    InFileMenu = 1u << 0,
    InEditMenu = 1u << 1,
    InViewMenu = 1u << 2,
    InDataMenu = 1u << 3,
    InToolsMenu = 1u << 4,
    InHelpMenu = 1u << 5,
    InWorkPanelsMenu = 1u << 6,
    OnStandardToolbar = 1u << 7,
    OnPennetToolbar = 1u << 8,
    OnPreviewToolbar = 1u << 9,
    InContextMenu = 1u << 10,
    InSectionMenu = 1u << 11,
    InPanelMenu = 1u << 12,
    InHelpPanelMenu = 1u << 13,
    OnPropertyPanel = 1u << 14,
};

struct CommandInfo {
    Command id;
    const char* name;     // the action's name, also the key of its caption
    const char* shortcut; // in QKeySequence's portable text; empty for none
    unsigned places;      // CommandPlace bits; 0 for none
    EnableRule rule;
    bool hiddenItem; // its menu and toolbar items start hidden
    // Its action belongs to a part of the program that is not written yet: it stays
    // disabled whatever its rule says until that part lands.
    bool notYetAvailable;
    const char* hintKey; // empty for none
};

std::span<const CommandInfo> CommandTable();
const CommandInfo& InfoOf(Command command);
// The commands whose actions exist in this build.
CommandSet AvailableCommands();

// What the rules read; the window fills it from the core and its own state.
struct CommandState {
    bool panelVisible = false;
    bool documentOpen = false;
    bool opening = false;  // state flag 0x01
    bool readOnly = false; // state flag 0x02
    bool isForm = false;   // state flag 0x08
    bool preview = false;
    bool viewFocused = false;
    bool canUndo = false;
    bool canRedo = false;
    bool modeExists = false;
    bool modeCanCut = false;
    bool modeCanCopy = false;
    bool modeCanPaste = false;
    bool modeCanInsertSection = false;
    bool modeCanRemoveSection = false;
    bool hasSearchText = false;
    bool pdfPrinterFound = false;
    bool mailClientInstalled = false;
    bool nothingUnsaved = false;
    int signatureState = 0; // 0 not signed, 3 signed and unchanged
    bool dataModelInactive = false;
    bool mailDataShown = false;
    bool webDataShown = false;
    bool soapDataShown = false;
    bool envoyanShown = false;
    bool namesDataTarget = false;
    bool updateRestricted = false;
    int zoomKind = 3; // 0 fit margin, 1 fit page, 2 whole page, 3 percentage
    int zoomPercent = 100;
    std::u16string elementPath; // the current mode's element path
    int helpState = -1;
    std::u16string fieldHelpAnchor; // the mode's selection property 100
    bool helpPanelVisible = false;
    unsigned contextBits = 0; // 1 "Form property" panel, 2 "Form pennet" panel
    bool saveSigned = false;  // the sign-on-save preference
    CommandSet available = AvailableCommands();
};

struct CommandLook {
    bool enabled = false;
    bool checked = false;
    bool visible = true;
};

// The window's commands as shown, which UpdateCommands changes in place (some checks and
// enabled states keep their value while their rule does not apply).
struct CommandsShown {
    std::array<CommandLook, kCommandCount> looks{};
    bool insertSectionButton = false;
    bool removeSectionButton = false;
    bool pdfButton = false;
    std::string addSignatureHintKey;
    int addSignatureImage = 34;
    bool fieldHelpItemVisible = false;
    bool showFieldHelp = false;      // show the current field's help in the help panel
    bool refreshPennetPanel = false; // the "Form pennet" panel is to be refreshed

    CommandLook& operator[](Command c) { return looks[static_cast<std::size_t>(c)]; }
    const CommandLook& operator[](Command c) const { return looks[static_cast<std::size_t>(c)]; }
};

// The looks at the window's creation: hidden items hidden, everything disabled.
CommandsShown InitialCommands();

// Whether the rule holds in the state (rules left to others answer false).
bool RuleHolds(EnableRule rule, const CommandState& state);

void UpdateCommands(const CommandState& state, CommandsShown& shown);

// The number in the element path's first square brackets (the text between the first
// "[" and the first "]"); 0 when there is none or it is no 32-bit decimal number.
int ElementPathNumber(const std::u16string& path);

// The menus in their order. An item names a command, or is a separator ("-"), a named
// item of its own (recent files, the data channels' menu twins) or a submenu.
struct MenuItem {
    const char* name;
    int command = -1; // a Command, or -1
    std::span<const MenuItem> children = {};
    bool IsSeparator() const;
};
struct MenuDef {
    const char* captionKey;
    std::span<const MenuItem> items;
};
std::span<const MenuDef> MainMenus();
