#include "mainwindowlayout.h"

#include "imagelists.h"
#include "toolbaricons.h"
#include "uistrings.h"
#include "xmlpanel.h"

#include <QAction>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Captions come from the language strings by key. Object names elsewhere use the raw key instead,
// so a lookup by name works in any language.
QString Text(const char* key) {
    return GetLangString(QString::fromLatin1(key));
}

// The pictures of the icon library by command.
struct CommandImage {
    Command command;
    // Position of the picture in the image lists, the same in the small and the large one. Two
    // commands may share it, as FileSaveCmd and FileSaveAsCmd share 2.
    int index;
};
// Each command has at most one row here, because the search stops at the first match. A command
// without a row, such as FileReload, gets an empty icon.
constexpr CommandImage kCommandImages[] = {
    {Command::FileOpenCmd, 0},
    {Command::FileOpenURL, 1},
    {Command::FileSaveCmd, 2},
    {Command::FileSaveAsCmd, 2},
    {Command::FileSaveSigned, 3},
    {Command::FilePrintCmd, 4},
    {Command::FilePrintPreview, 5},
    {Command::FileSendMail, 6},
    {Command::FileSaveAsPDF, 7},
    {Command::EditUndoCmd, 8},
    {Command::EditRedoCmd, 9},
    {Command::EditCutCmd, 10},
    {Command::EditCopyCmd, 11},
    {Command::EditPasteCmd, 12},
    {Command::EditFindCmd, 14},
    {Command::EditReplaceCmd, 15},
    {Command::ViewZoomDlg, 20},
    {Command::EditGoToPage, 21},
    {Command::ToolsCleanForm, 27},
    {Command::ToolsCleanElement, 28},
    {Command::ToolsInsertRepetSection, 29},
    {Command::ToolsDelRepetSection, 30},
    {Command::ToolsSaveDataTo, 31},
    {Command::ToolsSendData, 32},
    {Command::ToolsAddSignature, 34},
    {Command::ToolsSendDataToWeb, 35},
    {Command::ToolsSendDataSOAP, 36},
    {Command::ToolsRecount, 37},
    {Command::ToolsCheckForm, 38},
};

// The toolbars' items in their order: a command's own action, a twin ("name" set), or a
// separator (no command).
struct BarItem {
    const char* twin; // null: the command's own action
    // Kept as an int so that -1 can stand beside the command numbers; MakeToolBar casts it back to
    // Command.
    int command;      // -1: a separator
};
constexpr BarItem Own(Command c) {
    return {nullptr, static_cast<int>(c)};
}
constexpr BarItem TwinOf(const char* name, Command c) {
    return {name, static_cast<int>(c)};
}
// MakeToolBar tests the negative command first, so the null twin is not taken for a command's own
// action here.
constexpr BarItem kSeparator{nullptr, -1};

constexpr BarItem kStandardItems[] = {
    Own(Command::FileOpenCmd),
    TwinOf("ReloadBtn", Command::FileReload),
    kSeparator,
    Own(Command::FileSaveCmd),
    TwinOf("SaveAsPDFBtn", Command::FileSaveAsPDF),
    Own(Command::FilePrintCmd),
    TwinOf("PrintPreviewBtn", Command::FilePrintPreview),
    TwinOf("SendMailBtn", Command::FileSendMail),
};
// The order here is the order on the bar. The twins start hidden, so at first only the five
// commands placed with their own action can show between the separators.
constexpr BarItem kPennetItems[] = {
    Own(Command::ToolsCleanForm),
    Own(Command::ToolsCleanElement),
    kSeparator,
    TwinOf("InsertRepetSectionBtn", Command::ToolsInsertRepetSection),
    TwinOf("DelRepetSectionBtn", Command::ToolsDelRepetSection),
    kSeparator,
    Own(Command::ToolsSaveDataTo),
    TwinOf("ItemMailData", Command::ToolsSendData),
    TwinOf("ItemSendDataToWeb", Command::ToolsSendDataToWeb),
    TwinOf("ItemSendEnvoyan", Command::ToolsSendEnvoyan),
    TwinOf("ItemSendSOAPData", Command::ToolsSendDataSOAP),
    kSeparator,
    TwinOf("SaveDataSignedBtn", Command::ToolsAddSignature),
    kSeparator,
    Own(Command::ToolsRecount),
    Own(Command::ToolsCheckForm),
};

// Creates the actions and stores each under its command's number, not its place in the table.
// CommandTable must therefore cover every slot of parts.actions, because the code below and the
// other steps use the slots without a null check.
void MakeActions(QMainWindow* window, MainWindowParts& parts) {
    for (const CommandInfo& info : CommandTable()) {
        auto* action = new QAction(window);
        action->setObjectName(QString::fromLatin1(info.name));
        action->setText(Text(info.name));
        // An empty string means no hint, and the pointer itself must not be null. Without a hint,
        // Qt derives the tooltip from the action's text.
        if (*info.hintKey) action->setToolTip(Text(info.hintKey));
        if (*info.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // Visibility belongs to the action, so a hidden command disappears from every menu and
        // toolbar that shows this same action. That is why some toolbar buttons are twins with a
        // visibility of their own.
        action->setVisible(!info.hiddenItem);
        // Nothing can be chosen until UpdateCommands has applied the enabling rules for the first
        // time.
        action->setEnabled(false);
        parts.actions[static_cast<std::size_t>(info.id)] = action;
    }
    // Check items.
    for (Command c :
         {Command::FilePrintPreview, Command::ViewFullPage, Command::ViewFitMargin,
          Command::ViewFitPage, Command::ViewZoom50, Command::ViewZoom75, Command::ViewZoom100,
          Command::ViewZoom150, Command::ViewZoom200, Command::ToolsContextPanel,
          Command::ViewFormPropPanel, Command::ViewFormPennetPanel, Command::ViewFormFormHelp,
          Command::ToolsAddSignature})
        parts.Action(c)->setCheckable(true);
    // Menus and toolbars show the shortcuts; the window answers them itself.
    window->addActions(QList<QAction*>(parts.actions.begin(), parts.actions.end()));
}

// Adds the items in order and calls itself for submenus. The tests run from separator to children
// to command, so an item with children becomes a submenu even if it also carries a command; what
// is left over becomes a named placeholder.
QMenu* FillMenu(QMenu* menu, std::span<const MenuItem> items, MainWindowParts& parts) {
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (!item.children.empty()) {
            QMenu* sub = menu->addMenu(Text(item.name));
            sub->setObjectName(QString::fromLatin1(item.name));
            FillMenu(sub, item.children, parts);
            // This submenu alone is remembered in parts; the others can be reached only through
            // their object name or their parent menu.
            if (QString::fromLatin1(item.name) == QStringLiteral("MenuWorkPanels"))
                parts.workPanelsMenu = sub;
        } else if (item.command >= 0) {
            menu->addAction(parts.actions[static_cast<std::size_t>(item.command)]);
        } else {
            // A named item of its own: the recent files, hidden until their list fills them.
            auto* own = menu->addAction(QString());
            // With no caption and no command, the object name is the only handle by which later
            // code can find this item and fill it.
            own->setObjectName(QString::fromLatin1(item.name));
            own->setVisible(false);
        }
    }
    return menu;
}

void MakeMenuBar(QMainWindow* window, MainWindowParts& parts) {
    QMenuBar* bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    for (const MenuDef& def : MainMenus()) {
        QMenu* menu = bar->addMenu(Text(def.captionKey));
        menu->setObjectName(QString::fromLatin1(def.captionKey));
        FillMenu(menu, def.items, parts);
        // parts.menus keeps the order of MainMenus, so an index into one fits the other.
        parts.menus.push_back(menu);
    }
}

// Builds one bar from its item list. A command's own action is shared with the menus, while a twin
// is a new action owned by the bar and recorded in parts.twins.
QToolBar* MakeToolBar(QMainWindow* window, const char* name, const char* titleKey,
                      std::span<const BarItem> items, MainWindowParts& parts) {
    auto* bar = new QToolBar(Text(titleKey), window);
    bar->setObjectName(QString::fromLatin1(name));
    for (const BarItem& item : items) {
        // Must come before the lookup below, where -1 would index outside parts.actions.
        if (item.command < 0) {
            bar->addSeparator();
            continue;
        }
        QAction* own = parts.actions[static_cast<std::size_t>(item.command)];
        if (!item.twin) {
            bar->addAction(own);
            continue;
        }
        // Text and tooltip are copied once. If the command's own action changes them later, the
        // twin keeps the old ones unless it is updated too.
        auto* twin = new QAction(own->text(), bar);
        twin->setObjectName(QString::fromLatin1(item.twin));
        twin->setToolTip(own->toolTip());
        twin->setVisible(false);
        twin->setEnabled(false);
        // A click on the twin runs the command through its own action: ReloadBtn triggers
        // FileReload, whose handlers cannot tell the difference. For a checkable command such as
        // FilePrintPreview, trigger also flips the check on the own action, not on the twin. Using
        // own as the context ends the connection when that action is destroyed.
        QObject::connect(twin, &QAction::triggered, own, [own] { own->trigger(); });
        bar->addAction(twin);
        // The command is stored with the twin so that later passes, such as ApplyCommandImages,
        // can copy state from the right action.
        parts.twins.push_back({item.twin, static_cast<Command>(item.command), twin});
    }
    window->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

void MakeToolBars(QMainWindow* window, MainWindowParts& parts) {
    parts.standardToolBar =
        MakeToolBar(window, "StandardToolBar", "sStandardToolBar", kStandardItems, parts);
    // The bar creates a button for an action only when the action is added, so this lookup has to
    // follow MakeToolBar. If no tool button comes back, openButton is left untouched.
    if (auto* button = qobject_cast<QToolButton*>(
            parts.standardToolBar->widgetForAction(parts.Action(Command::FileOpenCmd)))) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        parts.openButton = button;
    }
    parts.pennetToolbar =
        MakeToolBar(window, "PennetToolbar", "sPennetToolbar", kPennetItems, parts);
    // The preview's bar: one text-only item, shown only in the preview.
    auto* preview = new QToolBar(Text("sPrintPreviewToolBar"), window);
    preview->setObjectName(QStringLiteral("PrintPreviewToolBar"));
    preview->setToolButtonStyle(Qt::ToolButtonTextOnly);
    preview->addAction(parts.Action(Command::FileClosePrintPreview));
    // The break puts the preview bar on a row of its own below the other two.
    window->addToolBarBreak(Qt::TopToolBarArea);
    window->addToolBar(Qt::TopToolBarArea, preview);
    preview->hide();
    parts.printPreviewToolBar = preview;

    // The toolbars' popup: large icons and the themes.
    auto* popup = new QMenu(window);
    popup->setObjectName(QStringLiteral("PopupMenuToolbar"));
    parts.itemLargeIcon = popup->addAction(Text("sLargeIcons"));
    parts.itemLargeIcon->setObjectName(QStringLiteral("ItemLargeIcon"));
    parts.itemLargeIcon->setCheckable(true);
    QMenu* themes = popup->addMenu(Text("sThemeMenu"));
    themes->setObjectName(QStringLiteral("ThemeMenu"));
    // Makes Theme0Item to Theme3Item, with the theme number as the item's data. The captions stay
    // empty until PrepareToolbarPopup fills them. The count must not exceed the size of
    // parts.themeItems.
    for (int i = 0; i < 4; ++i) {
        QAction* item = themes->addAction(QString());
        item->setObjectName(QStringLiteral("Theme%1Item").arg(i));
        item->setData(i); // its tag
        // The items are in no action group, so Qt does not keep them exclusive; whoever checks one
        // theme must uncheck the others.
        item->setCheckable(true);
        parts.themeItems[static_cast<std::size_t>(i)] = item;
    }
    parts.popupMenuToolbar = popup;
    // PreventContextMenu delivers right clicks to the bar as plain mouse events and does not pass
    // them on to the parent. With the default policy, QMainWindow would open its own menu for
    // switching bars and docks on and off.
    for (QToolBar* bar : {parts.standardToolBar, parts.pennetToolbar, preview})
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
}

// The label is made without a parent; the layout hands it to the widget it is installed on, which
// then owns it. A null name leaves the label without an object name.
QLabel* AddLabel(QVBoxLayout* layout, const QString& text, const char* name = nullptr) {
    auto* label = new QLabel(text);
    if (name) label->setObjectName(QString::fromLatin1(name));
    layout->addWidget(label);
    return label;
}

// Returns the label so that a caller can still name it, as is done for LabelInfo.
QLabel* AddHeader(QVBoxLayout* layout, const char* key) {
    QLabel* header = AddLabel(layout, Text(key));
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    return header;
}

// Wraps a side panel's content in a dock, which takes ownership of it. The content must already
// have its layout, since Qt does not show a widget whose layout is added after setWidget.
QDockWidget* MakeDock(QMainWindow* window, const char* name, const char* titleKey,
                      QWidget* content) {
    auto* dock = new QDockWidget(Text(titleKey), window);
    dock->setObjectName(QString::fromLatin1(name));
    dock->setAllowedAreas(Qt::RightDockWidgetArea);
    // Without the floatable feature and with only the right area allowed, a panel can be closed or
    // reordered on the right side but cannot be pulled out of the window.
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    dock->setWidget(content);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    // Panels start hidden; which ones appear is decided after the window is built.
    dock->hide();
    return dock;
}

void MakeFormPennetPanel(QMainWindow* window, MainWindowParts& parts) {
    auto* content = new QWidget;
    content->setMinimumWidth(185);
    auto* layout = new QVBoxLayout(content);
    AddHeader(layout, "sFieldHeader");
    parts.labelName = AddLabel(layout, QString(), "LabelName");
    parts.labelHelp = AddLabel(layout, Text("HelpContext"), "LabelHelp");
    parts.labelHelp->setToolTip(Text("NapovedaHint"));
    // This is an ordinary label dressed as a link. It has no click handling of its own, so a click
    // has to be caught from outside, for instance by an event filter.
    parts.labelHelp->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    parts.labelHelp->setCursor(Qt::PointingHandCursor);
    // Only a measure for the help link's width.
    parts.labelSizing = AddLabel(layout, QString(), "LabelSizing");
    parts.labelSizing->hide();
    parts.labelMandatory = AddLabel(layout, Text("sValueMandatory"), "LabelMandatory");
    parts.labelMandatory->hide();
    AddHeader(layout, "sInfoHeader")->setObjectName(QStringLiteral("LabelInfo"));
    parts.labelError = AddLabel(layout, QString(), "LabelError");
    parts.labelError->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    parts.labelError->setWordWrap(true);
    parts.labelError->hide();
    parts.labelTooltip = AddLabel(layout, QString(), "LabelTooltip");
    parts.labelTooltip->setWordWrap(true);
    layout->addStretch(1);
    parts.panelFormPennet = MakeDock(window, "PanelFormPennet", "sPanelFormPennet", content);
}

// Builds the panel with the form's identification and security parts. Its height stays between 80
// and 185 pixels, so in a shared column the other docks take up the remaining space.
void MakeFormPropPanel(QMainWindow* window, MainWindowParts& parts) {
    auto* content = new QWidget;
    content->setMinimumHeight(80);
    content->setMaximumHeight(185);
    auto* layout = new QVBoxLayout(content);
    AddHeader(layout, "sIdentificationHeader");
    auto* id = new QHBoxLayout;
    id->addWidget(new QLabel(Text("sFormIdLabel")));
    parts.labelFormId = new QLabel;
    parts.labelFormId->setObjectName(QStringLiteral("LabelFormID"));
    id->addWidget(parts.labelFormId, 1);
    layout->addLayout(id);
    auto* date = new QHBoxLayout;
    date->addWidget(new QLabel(Text("sFormDateLabel")));
    parts.labelFormDate = new QLabel;
    parts.labelFormDate->setObjectName(QStringLiteral("LabelFormDate"));
    date->addWidget(parts.labelFormDate, 1);
    layout->addLayout(date);
    AddHeader(layout, "sSecurityHeader");
    auto* security = new QHBoxLayout;
    parts.toolButtonSign = new QToolButton;
    parts.toolButtonSign->setObjectName(QStringLiteral("ToolButtonSign"));
    // The button takes its icon, tooltip and enabled state from this action and follows later
    // changes, so it needs no update of its own.
    parts.toolButtonSign->setDefaultAction(parts.Action(Command::FilePropertiesSign));
    parts.toolButtonSign->setAutoRaise(true);
    security->addWidget(parts.toolButtonSign);
    auto* texts = new QVBoxLayout;
    parts.labelSaved = new QLabel(Text("sChanged"));
    parts.labelSaved->setObjectName(QStringLiteral("LabelSaved"));
    parts.labelSaved->setStyleSheet(QStringLiteral("color: red;"));
    // A hidden label takes no room in the layout, so the signature text moves up until this one is
    // shown.
    parts.labelSaved->hide();
    texts->addWidget(parts.labelSaved);
    parts.labelSignInfo = new QLabel;
    parts.labelSignInfo->setObjectName(QStringLiteral("LabelSignInfo"));
    parts.labelSignInfo->setWordWrap(true);
    texts->addWidget(parts.labelSignInfo);
    security->addLayout(texts, 1);
    layout->addLayout(security);
    layout->addStretch(1);
    parts.panelFormProp = MakeDock(window, "PanelFormProp", "sPanelFormProp", content);
}

// Builds the second TXMLPanel, which serves as the help view beside the form. Its popup menu
// offers printing only, through the same action as elsewhere in the window.
void MakeHelpPanel(QMainWindow* window, MainWindowParts& parts) {
    parts.helpXml = new TXMLPanel;
    parts.helpXml->setObjectName(QStringLiteral("HelpXML"));
    parts.helpXml->setMinimumSize(81, 41);
    parts.helpXml->SetViewType(vpNormal);
    parts.panelHelp = MakeDock(window, "PanelHelp", "sHelpPanelCaption", parts.helpXml);
    // It makes its document only once the help panel shows a form's help (the dock shows
    // what it is given, so it is hidden once it is there).
    parts.helpXml->hide();
    parts.helpFileMenu = new QMenu(window);
    parts.helpFileMenu->setObjectName(QStringLiteral("HelpFileMenu"));
    parts.helpFileMenu->addAction(parts.Action(Command::HelpFilePrint));
    parts.helpXml->SetPopupMenu(parts.helpFileMenu);
}

void MakeStatusBar(QMainWindow* window, MainWindowParts& parts) {
    QStatusBar* bar = window->statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    const char* names[] = {"StatusState", "StatusPage", "StatusField", "StatusOverwrite"};
    // The loop runs over parts.statusPanels, so names must hold at least as many entries; a fifth
    // segment needs a fifth name.
    for (std::size_t i = 0; i < parts.statusPanels.size(); ++i) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        parts.statusPanels[i] = label;
    }
    parts.statusPanels[0]->setFixedWidth(kStatusStateWidth);
    parts.statusPanels[1]->setMinimumWidth(kStatusPageWidth);
    parts.statusPanels[1]->setAlignment(Qt::AlignCenter);
    parts.statusPanels[1]->setToolTip(Text("sStatusPanelPage"));
    // Caps the minimum at 200 pixels: a kStatusFieldWidth of 350 would give 200, one of 150 would
    // stay 150. Otherwise a long segment could force a large minimum width on the whole window.
    parts.statusPanels[2]->setMinimumWidth(qMin(kStatusFieldWidth, 200));
    parts.statusPanels[2]->setToolTip(Text("sStatusPanelFieldInfo"));
    parts.statusPanels[3]->setAlignment(Qt::AlignCenter);
    parts.statusPanels[3]->setToolTip(Text("sStatusPanelOverwrite"));
    bar->addWidget(parts.statusPanels[0]);
    bar->addWidget(parts.statusPanels[1]);
    // The stretch of 1 gives this segment all the spare width, which keeps the overwrite segment
    // at the right edge. Segments added with addWidget are covered while the status bar shows a
    // temporary message.
    bar->addWidget(parts.statusPanels[2], 1);
    bar->addWidget(parts.statusPanels[3]);
}

void MakeWorkSpace(QMainWindow* window, MainWindowParts& parts) {
    auto* space = new QWidget;
    space->setObjectName(QStringLiteral("PanelWorkSpace"));
    space->setBackgroundRole(QPalette::Dark);
    space->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(space);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("SplitterDebug"));
    // Dragging the handle stops at a child's minimum size, so the form view cannot be squeezed
    // away by accident.
    splitter->setChildrenCollapsible(false);
    parts.xmlPanel = new TXMLPanel;
    parts.xmlPanel->setObjectName(QStringLiteral("XMLPanel"));
    parts.xmlPanel->setMinimumSize(169, 41);
    splitter->addWidget(parts.xmlPanel);
    parts.xmlDebug = new QPlainTextEdit;
    parts.xmlDebug->setObjectName(QStringLiteral("XMLDebug"));
    parts.xmlDebug->setReadOnly(true);
    parts.xmlDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    // While this is hidden the splitter gives its whole height to the form view.
    parts.xmlDebug->hide();
    splitter->addWidget(parts.xmlDebug);
    // When the window grows, the extra height goes to the form view and the text pane below keeps
    // its size.
    splitter->setStretchFactor(0, 1);
    layout->addWidget(splitter);
    parts.splitterDebug = splitter;
    parts.workSpace = space;
    window->setCentralWidget(space);
}

// Builds three popups from the commands' own actions, so their items are enabled and checked along
// with the menus. Only the first is attached here, to the form view; the other two are kept in
// parts for whoever opens them.
void MakeContextMenus(QMainWindow* window, MainWindowParts& parts) {
    parts.contextMenu = new QMenu(window);
    parts.contextMenu->setObjectName(QStringLiteral("ContextMenu"));
    parts.contextMenu->addAction(parts.Action(Command::EditCutCmd));
    parts.contextMenu->addAction(parts.Action(Command::EditCopyCmd));
    parts.contextMenu->addAction(parts.Action(Command::EditPasteCmd));
    parts.contextMenu->addSeparator();
    parts.contextMenu->addAction(parts.Action(Command::ToolsCleanElement));
    // A separate action lets the popup hide its help item without hiding HelpContext in the menus.
    // As with the toolbar twins, the text is copied once.
    parts.fieldHelpItem = new QAction(parts.Action(Command::HelpContext)->text(), window);
    parts.fieldHelpItem->setObjectName(QStringLiteral("TBXItemFieldHelp"));
    parts.fieldHelpItem->setVisible(false);
    QObject::connect(parts.fieldHelpItem, &QAction::triggered, parts.Action(Command::HelpContext),
                     &QAction::trigger);
    parts.contextMenu->addAction(parts.fieldHelpItem);
    parts.xmlPanel->SetPopupMenu(parts.contextMenu);

    parts.contextPanelMenu = new QMenu(window);
    parts.contextPanelMenu->setObjectName(QStringLiteral("ContextPanelMenu"));
    parts.contextPanelMenu->addAction(parts.Action(Command::ViewFormPropPanel));
    parts.contextPanelMenu->addAction(parts.Action(Command::ViewFormPennetPanel));
    parts.contextPanelMenu->addSeparator();
    parts.contextPanelMenu->addAction(parts.Action(Command::ViewFormFormHelp));

    parts.sectionMenu = new QMenu(window);
    parts.sectionMenu->setObjectName(QStringLiteral("RepeSectMenu"));
    parts.sectionMenu->addAction(parts.Action(Command::ToolsInsertRepetSection));
    parts.sectionMenu->addAction(parts.Action(Command::ToolsDelRepetSection));
}

} // namespace

// Finds a twin by its exact, case-sensitive name and returns null for an unknown one. Commands
// placed with their own action, such as FileOpenCmd, are not in this list.
QAction* MainWindowParts::Twin(const char* name) const {
    for (const ToolbarTwin& twin : twins)
        if (qstrcmp(twin.name, name) == 0) return twin.action;
    return nullptr;
}

void BuildMainWindow(QMainWindow* window, MainWindowParts& parts) {
    MakeActions(window, parts);
    MakeMenuBar(window, parts);
    MakeToolBars(window, parts);
    MakeWorkSpace(window, parts);
    MakeFormPennetPanel(window, parts);
    MakeFormPropPanel(window, parts);
    MakeHelpPanel(window, parts);
    MakeStatusBar(window, parts);
    MakeContextMenus(window, parts);
    // This replaces Qt's default options and leaves out tabbed docks, so panels are placed beside
    // or below one another and do not cover each other as tabs.
    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
}

// Gives 36 for ToolsSendDataSOAP, for example, and -1 for a command without a picture, which
// callers must test before using it as an index.
int CommandImageIndex(Command command) {
    for (const CommandImage& image : kCommandImages)
        if (image.command == command) return image.index;
    return -1;
}

// Sets the icons anew on each call, so it can be repeated after the image lists change. It
// overwrites any icon set in between: ToolsAddSignature goes back to picture 34, and a caller that
// wants the other picture must set it again afterwards.
void ApplyCommandImages(MainWindowParts& parts, const TKTBImageList& menuImages,
                        const TKTBImageList& toolbarImages) {
    for (const CommandInfo& info : CommandTable()) {
        const int index = CommandImageIndex(info.id);
        parts.Action(info.id)->setIcon(index >= 0 ? ImageListIcon(menuImages, toolbarImages, index)
                                                  : QIcon());
    }
    // Runs after the loop above because it copies the finished icons. ReloadBtn ends up without a
    // picture, since FileReload has no row in the table.
    for (ToolbarTwin& twin : parts.twins)
        twin.action->setIcon(parts.Action(twin.command)->icon());
    parts.fieldHelpItem->setIcon(parts.Action(Command::HelpContext)->icon());
}
