// The program's main window: the form view with its menus, toolbars, side panels and
// status bar. It is made hidden by the program's start, configures the core, restores
// what the person left at the last close, opens the form the command line names, and
// shows itself when the start says so. Every command runs through one table of actions
// whose enabled states and checks UpdateCommands re-applies after each update of the
// core; the accelerator table handed to the core brings the same commands back as
// WM_COMMAND while the core pumps messages.
#pragma once

#include "baseform.h"
#include "commands.h"
#include "imagelists.h"
#include "mainwindowlayout.h"
#include "mainwindowsettings.h"
#include "platform/win32.h"
#include "workpanels.h"

#include <array>
#include <memory>

class TFieldHelp;
class THHComp;
class TOpenFileListener;
class TXMLPanel;

// Posted to the main window when it is to be shown (by the splash box as it closes, or
// at once with "-s").
inline constexpr UINT WM_PENNET_SHOW = 0x1900;

// The window's state flags.
inline constexpr int kStateOpening = 0x01;
inline constexpr int kStateReadOnly = 0x02;
inline constexpr int kStateSignedQuestion = 0x04;
inline constexpr int kStateIsForm = 0x08;
inline constexpr int kStateFormCheck = 0x10;
inline constexpr int kStateNoDataModel = 0x20;
inline constexpr int kStatePackage = 0x40;
// Test mode ("-s -tm"), kept apart from the flags above.
inline constexpr int kStateTestMode = 8;

class TXMLPennet : public TBaseForm {
public:
    // Builds the window and runs its creation (core options, settings, the command
    // line's form); the core's panels raise _com_error when the core cannot be made.
    TXMLPennet();
    ~TXMLPennet() override;

    TXMLPanel* Panel() const { return parts_.xmlPanel; }
    TXMLPanel* HelpPanel() const { return parts_.helpXml; }
    HWND Window() const { return hwnd_; }
    const MainWindowParts& Parts() const { return parts_; }
    QAction* Action(Command c) const { return parts_.Action(c); }

    // State flags (kState...), and test mode apart.
    int StateFlags() const { return stateFlags_; }
    void AddStateFlags(int flags) { stateFlags_ |= flags; }
    void ClearStateFlags(int flags) { stateFlags_ &= ~flags; }
    bool TestMode() const { return testMode_; }
    void SetTestMode(bool on) { testMode_ = on; }
    bool IsForm() const { return stateFlags_ & kStateIsForm; }

    // Shows the window in a queued call, as the start's show message does.
    void PostShow();
    int ShowMessagesReceived() const { return showMessages_; }
    // The window style as stored until the window is first shown, then 0.
    int WindowStyle() const { return windowStyle_; }

    // Re-applies every command's enabling rule and check.
    void UpdateCommands();
    // Status segment 1 "page / pages" and whether segment 3 (overwrite) is enabled.
    void UpdatePageStatus();
    // The progress bar over status segment 2; equal numbers take it away.
    void ShowProgress(int maximum, int position);
    // Shows or hides the form view and the "Pennet" toolbar.
    void ShowFormView(bool visible);
    bool HasViewFlag(unsigned bit) const { return (settings_.viewFlags & bit) != 0; }
    void SetViewFlag(unsigned bit, bool on);

    // Opens a file into the form view and lists it among the recent files.
    bool OpenFile(const QString& path) override;
    // A file dropped or handed over: a link is followed first.
    bool OpenDroppedFile(const QString& path) override;
    // Opens the files that other starts hand over on the per-user socket; false when
    // another running program listens there.
    bool ListenForOpenRequests();
    // What the start's command line named (empty for nothing).
    QString StartDocument() const { return startDocument_; }

    // Runs a command as its menu item would: only while it is enabled.
    void RunCommand(Command command);
    // How the window answers a WM_COMMAND id of its accelerators: true when answered
    // (the command, if any, has run), false when it goes on to the framework.
    bool AnswerCommandMessage(int id);
    HACCEL Accelerators() const { return accelerators_; }

    // Toggles the print preview (the view's kind and the window's layout).
    void TogglePreview();
    // The preview's layout alone (the core closed the preview by itself).
    void SetPreviewLayout(bool on);
    bool InPreview() const { return panels_.preview; }
    void SetHelpPanelVisible(bool visible);
    const WorkPanels& Panels() const { return panels_; }

    // The toolbars' picture size: 32 x 32 with large icons, else 16 x 16.
    void SetLargeIcons(bool large);
    // The theme as stored (shown as theme 0 when outside 0-3).
    int Theme() const { return settings_.theme; }
    void SetTheme(int theme);
    // Fills the toolbar popup's theme items (as it does before it opens).
    void PrepareToolbarPopup();

    // The form's own help beside it, and the program's manual.
    TFieldHelp& FieldHelp() const { return *fieldHelp_; }
    THHComp& Manual() const { return *manual_; }
    // The document's properties, on the security page when asked (-1: the page last shown).
    void ShowDocumentProperties(int page);

    const WindowSettings& Settings() const { return settings_; }
    const TXMLImageList& MenuImages() const { return pennetImageList_; }
    const TXMLImageList& ToolbarImages() const { return pennetImageList32_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void FormCreate();
    void ConnectActions();
    void ConnectPanelEvents();
    void LoadSettings();
    void SaveSettings();
    void OpenStartDocument();
    void ShowFromStart();
    void RunCommandEffect(Command command);
    void MakeFieldHelp();
    void DocumentOpened(bool showState);
    void ShowOpenedDocumentState();
    void ShowPreferences();
    void ApplyPanels();
    void ApplyToolbarIcons();
    void ApplyCommandLooks();
    bool QueryCloseDocument();
    int WindowStateValue() const;

    MainWindowParts parts_;
    TXMLImageList pennetImageList_{16, 16};
    TXMLImageList pennetImageList32_{32, 32};
    std::unique_ptr<TOpenFileListener> openRequests_;
    std::unique_ptr<TFieldHelp> fieldHelp_;
    std::unique_ptr<THHComp> manual_;
    QString pendingLink_;
    bool updatingCommands_ = false;
    WindowSettings settings_;
    WorkPanels panels_;
    CommandsShown shown_;
    QIcon signOnSaveIcons_[2]; // off (34), on (33)
    HWND hwnd_ = nullptr;
    WNDPROC baseProc_ = nullptr;
    HACCEL accelerators_ = nullptr;
    int windowStyle_ = 0;
    int stateFlags_ = 0;
    bool testMode_ = false;
    int documentState_ = -1;
    int showMessages_ = 0;
    bool iconLibraryReported_ = false;
    bool closing_ = false;
    QString startDocument_;
};
