// The widgets of the main window and how they are put together: the menu bar with the
// commands' menus in their order, the "Standard", "Pennet" and "Print Preview" toolbars,
// the right dock with the "Form pennet", "Form property" and help panels, the status bar
// with its four segments, and the work space with the form view and the trace pane
// below it. Texts are the string set's, looked up as the widgets are made.
#pragma once

#include "commands.h"

#include <QString>

#include <array>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;
class TKTBImageList;
class TXMLPanel;

// A toolbar item that shows and hides apart from its command's menu item (the buttons
// that show only while usable, the form's channels, the hidden buttons); it runs its
// command and follows its enabled state.
struct ToolbarTwin {
    const char* name;
    Command command;
    QAction* action = nullptr;
};

struct MainWindowParts {
    // One action per command, named as the command; menus and toolbars share it.
    std::array<QAction*, kCommandCount> actions{};
    std::vector<ToolbarTwin> twins;
    std::vector<QMenu*> menus; // the menu bar's menus in their order
    QMenu* workPanelsMenu = nullptr;

    QToolBar* standardToolBar = nullptr;
    QToolBar* pennetToolbar = nullptr;
    QToolBar* printPreviewToolBar = nullptr;
    QToolButton* openButton = nullptr; // its caption under its picture

    // The toolbar popup: large icons and the themes.
    QMenu* popupMenuToolbar = nullptr;
    QAction* itemLargeIcon = nullptr;
    std::array<QAction*, 4> themeItems{};

    // Context menus of the form view, the panels' dock and the help panel.
    QMenu* contextMenu = nullptr;
    QAction* fieldHelpItem = nullptr; // "TBXItemFieldHelp"
    QMenu* contextPanelMenu = nullptr;
    QMenu* sectionMenu = nullptr;
    QMenu* helpFileMenu = nullptr;

    QDockWidget* panelFormPennet = nullptr;
    QDockWidget* panelFormProp = nullptr;
    QDockWidget* panelHelp = nullptr;
    QLabel* labelName = nullptr;
    QLabel* labelHelp = nullptr;
    QLabel* labelSizing = nullptr;
    QLabel* labelMandatory = nullptr;
    QLabel* labelError = nullptr;
    QLabel* labelTooltip = nullptr;
    QLabel* labelFormId = nullptr;
    QLabel* labelFormDate = nullptr;
    QLabel* labelSaved = nullptr;
    QLabel* labelSignInfo = nullptr;
    QToolButton* toolButtonSign = nullptr;

    // The status bar's segments: 0 the document's state picture, 1 "page / pages",
    // 2 the field's tooltip or a task (with the progress bar over it), 3 overwrite.
    std::array<QLabel*, 4> statusPanels{};
    QProgressBar* progressBar = nullptr; // made on the first progress report

    QWidget* workSpace = nullptr;
    QSplitter* splitterDebug = nullptr;
    TXMLPanel* xmlPanel = nullptr;
    QPlainTextEdit* xmlDebug = nullptr;
    TXMLPanel* helpXml = nullptr;

    QAction* Action(Command c) const { return actions[static_cast<std::size_t>(c)]; }
    QAction* Twin(const char* name) const;
};

// The status bar's segment widths (the third stretches).
inline constexpr int kStatusStateWidth = 26;
inline constexpr int kStatusPageWidth = 80;
inline constexpr int kStatusFieldWidth = 600;
// The docked width of the right dock's panels.
inline constexpr int kDockedPanelWidth = 202;

// Makes the window's widgets; the panels' creation can raise the core's _com_error.
void BuildMainWindow(QMainWindow* window, MainWindowParts& parts);

// The image index of a command's picture in the icon library (-1 for none).
int CommandImageIndex(Command command);
// Gives every action and twin its pictures from both lists (the menus show the small
// ones, the toolbars the size they are set to).
void ApplyCommandImages(MainWindowParts& parts, const TKTBImageList& menuImages,
                        const TKTBImageList& toolbarImages);
