/*
 * Runs the main window: it sets up the core's options, routes menu actions, shortcuts and window
 * messages to the core and the panels, and keeps the widgets in step with both. Triggered actions
 * go straight to RunCommandEffect, while accelerators and the extra shortcuts pass RunCommand,
 * which checks the command's state first. After a command, UpdateCommands reads the state afresh
 * into shown_ and ApplyCommandLooks carries it to the actions. Panel changes are made in panels_
 * and reach the docks only through ApplyPanels. What outlives the run is kept in settings_, read
 * by LoadSettings and written by SaveSettings.
 */
#include "mainwindow.h"

#include "accelerators.h"
#include "commandstate.h"
#include "corecall.h"
#include "corecheck.h"
#include "docproperties.h"
#include "helpfile.h"
#include "helppanel.h"
#include "mapimail.h"
#include "openfilesocket.h"
#include "pdfexport.h"
#include "prefdialog.h"
#include "proxysettings.h"
#include "recentlists.h"
#include "registrykeys.h"
#include "toolbaricons.h"
#include "uistrings.h"
#include "updatecheck.h"
#include "utilities.h"
#include "programstart.h"
#include "xmlpanel.h"
#include "zoomdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The core's options that the window sets.
constexpr LONG kOptionLabels = 1;
constexpr LONG kOptionTabInView = 3;
constexpr LONG kOptionBackgroundSpell = 4;
constexpr LONG kOptionUnits = 15;
constexpr LONG kOption18 = 18;
constexpr LONG kOptionUnprintableChars = 19;
constexpr LONG kOptionProxy = 24;
// The document's option that tells whether typing overwrites.
constexpr LONG kOptionOverwrite = 25;
// The view kinds of the print preview and of the pages view.
constexpr int kViewKindPreview = 2;
constexpr int kViewKindPages = 1;
// The update event's flag that says the core closed the preview.
constexpr int kUpdatePreviewClosed = 2;
// The first image of the window's icon lists and how many there are.
constexpr int kIconCount = 40;
// Both image indexes must stay below kIconCount, since the lists read icons 0 to 39.
constexpr int kImageSignedOn = 33;
constexpr int kImageSignedOff = 34;

VARIANT BoolVariant(bool on) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1 and not 1, so the bool is mapped rather than cast.
    v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// The value is used up here: VariantClear releases what it holds once the core has it, so callers
// pass a fresh VARIANT and keep no copy.
void PutOption(_XMLVrnApplication* application, LONG id, VARIANT value) {
    CheckCoreCall(application->put_Option(id, value));
    VariantClear(&value);
}

QString Text(const char* key) {
    return GetLangString(QString::fromLatin1(key));
}

} // namespace

// The order matters. parts_ has to be built before anything connects to it, and FormCreate comes
// last because the UpdateCommands calls in it ask fieldHelp_ for its state, which MakeFieldHelp
// has to have created.
TXMLPennet::TXMLPennet() {
    setObjectName(QStringLiteral("XMLPennet"));
    resize(687, 591);
    // The window's own popups replace the framework's menu of docks and bars.
    setContextMenuPolicy(Qt::NoContextMenu);
    BuildMainWindow(this, parts_);
    shown_ = InitialCommands();
    hwnd_ = HwndFromWidget(this);
    // The object pointer is stored before the procedure is replaced, because WindowProc finds its
    // window through GWL_USERDATA. A message that arrives while the pointer is null goes to
    // DefWindowProcW.
    SetWindowLongPtrW(hwnd_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    baseProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TXMLPennet::WindowProc)));
    MakeFieldHelp();
    ConnectActions();
    ConnectPanelEvents();
    FormCreate();
}

TXMLPennet::~TXMLPennet() {
    if (IsWindow(hwnd_)) {
        // The pointer is cleared before the old procedure is put back, so a message between the
        // two calls no longer reaches an object that is being destroyed.
        SetWindowLongPtrW(hwnd_, GWL_USERDATA, 0);
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(baseProc_));
    }
    // FormCreate handed the accelerator table to the core, so the core lets go of the window
    // before that table is destroyed.
    if (auto application = parts_.xmlPanel->GetApplication())
        application->SetHostWindow(nullptr, nullptr);
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

void TXMLPennet::MakeFieldHelp() {
    // Until a form brings its help, the help view holds an empty help document.
    parts_.helpXml->SetInitialDocument(HelpStyleInstruction() + QStringLiteral("<help/>"));
    TFieldHelpHost host;
    host.isForm = [this] { return IsForm(); };
    // Only a real change goes on, because SetHelpPanelVisible lays out all panels and updates the
    // commands again.
    host.showHelpPanel = [this](bool visible) {
        if (visible != panels_.helpVisible) SetHelpPanelVisible(visible);
    };
    // The host gets the address of the member and no copy, so window and field help work on the
    // same pending link.
    host.pendingLink = &pendingLink_;
    fieldHelp_ = std::make_unique<TFieldHelp>(*parts_.xmlPanel, *parts_.helpXml, *parts_.panelHelp,
                                              std::move(host));
    manual_ = std::make_unique<THHComp>(this);
    SetUpdateCheckProc([](HWND owner, bool manual) { return RunUpdateCheck(owner, manual); });
}

// ----- creation

void TXMLPennet::FormCreate() {
    // The numbered steps depend on each other: the icon lists are filled before the recent files
    // take a handle from them, the settings are loaded before the view flags are used, and the
    // command line's form is opened only when options, icons, accelerators and panels are in
    // place.
    auto application = parts_.xmlPanel->GetApplication();
    // 1-2: the texts' language for the core; the version numbers are the core's.
    {
        // SysAllocString copies the text while the temporary string still lives. The copy is freed
        // before the result is checked, so a failed call does not leak it.
        BSTR language = SysAllocString(
            reinterpret_cast<const OLECHAR*>(GetUILanguage().toStdU16String().c_str()));
        const HRESULT hr = application->put_Language(language);
        SysFreeString(language);
        CheckCoreCall(hr);
        LONG major = 1, minor = 0;
        CheckCoreCall(application->get_VersionMajor(&major));
        CheckCoreCall(application->get_VersionMinor(&minor));
        SetVersionNumbers(major, minor);
    }
    // 3-4.
    windowStyle_ = 0;
    settings_ = WindowSettings();
    settings_.viewFlags = 0;
    settings_.theme = 0;
    settings_.contextBits = 0;
    stateFlags_ = 0;
    documentState_ = 0;
    setWindowTitle(Text("sAppTitlePennet"));
    // 5: the pictures from the icon library.
    for (TXMLImageList* list : {&pennetImageList_, &pennetImageList32_}) {
        // While LoadIcons is on, a change of name or count reloads the list. It is therefore
        // switched on last, when the name, the count and the place of the library are settled.
        list->SetIconDllName(QStringLiteral("Iconbank.dll"));
        list->SetIconCount(kIconCount);
        list->LocateIconDll();
        list->SetLoadIcons(true);
    }
    parts_.itemLargeIcon->setChecked(true);
    // 6: the core's options of this program.
    const bool inches = Text("sAppUnits") == QStringLiteral("in");
    // Only the exact text "in" gives 2. As long as GetLangString answers the key itself, the text
    // is "sAppUnits" and the core gets 1.
    PutOption(application, kOptionUnits, IntVariant(inches ? 2 : 1));
    PutOption(application, kOption18, IntVariant(2));
    PutOption(application, kOptionUnprintableChars, IntVariant(0));
    parts_.xmlPanel->SetWantTab(true);
    PutOption(application, kOptionTabInView, IntVariant(0));
    // 7: the start-up value for the core.
    testMode_ = false;
    if (FindSwitch(QStringLiteral("x")) > 0) {
        // GetSwitchValue takes no switch name, so it has to follow the FindSwitch call it belongs
        // to.
        const std::u16string value = GetSwitchValue().toStdU16String();
        BSTR text = SysAllocString(reinterpret_cast<const OLECHAR*>(value.c_str()));
        const HRESULT hr = application->put_StartupParameter(text);
        SysFreeString(text);
        CheckCoreCall(hr);
    }
    // 8: the form view shows only with a form.
    ShowFormView(!parts_.xmlPanel->InitialDocument().isEmpty());
    // 9: the recent files, under the product's key.
    SetRecentFiles(std::make_unique<TFRecent>(this, pennetImageList_.Handle(),
                                              GetEditionRegKey() + QStringLiteral("RecentFiles")));
    // The result of OpenFile can be dropped here because OpenFile reports the core's errors
    // itself.
    RecentFiles()->onOpen = [this](const QString& path) { OpenFile(path); };
    // 10-11.
    LoadSettings();
    // The check mark and the option values set before LoadSettings were only first values; the
    // loaded view flags replace them now.
    parts_.itemLargeIcon->setChecked(HasViewFlag(kViewLargeIcons));
    PutOption(application, kOptionBackgroundSpell, BoolVariant(HasViewFlag(kViewBackgroundSpell)));
    PutOption(application, kOptionUnprintableChars,
              BoolVariant(HasViewFlag(kViewUnprintableChars)));
    if (Proxy().proxySet) PutOption(application, kOptionProxy, TextVariant(GetProxyURL()));
    // 12.
    ApplyTheme(this, settings_.theme);
    // This needs the lists of step 5 and the flags of step 10, and has to come before
    // UpdateCommands, which sets the signing button's picture from the icons made here.
    ApplyToolbarIcons();
    UpdateCommands();
    // 13: the accelerators, for the keys pressed while the core pumps messages.
    accelerators_ = CreateWindowAccelerators();
    CheckCoreCall(HandAcceleratorsToCore(application, hwnd_, accelerators_));
    // 14.
    ClearStateFlags(kStateIsForm);
    // 15: the context panels as they were left.
    panels_.contextBits = settings_.contextBits;
    // ShowByBits works from the bits just copied, and ApplyPanels then gives the result to the
    // docks, so the three lines keep this order.
    panels_.ShowByBits();
    ApplyPanels();
    // 16: the command line's form.
    OpenStartDocument();
    // 17.
    parts_.statusPanels[3]->setText(Text("sModeOverwrite"));
    parts_.statusPanels[3]->setEnabled(false);
    // Writing to shown_ changes no widget by itself; the action gets its look when UpdateCommands
    // below runs ApplyCommandLooks.
    shown_[Command::ToolsLoadData].visible = true;
    // 18: the trace pane, as the core's debug sink.
    if (FindSwitch(QStringLiteral("dbg")) > 0) {
        parts_.xmlDebug->show();
        CheckCoreCall(application->put_DebugSink(HwndFromWidget(parts_.xmlDebug)));
    }
    UpdateCommands();
}

// Runs inside FormCreate, before the window is shown. Errors of the core are reported here and go
// no further, so a form that cannot be opened still lets FormCreate finish and leaves a usable
// window.
void TXMLPennet::OpenStartDocument() {
    startDocument_ = CommandLineDocument();
    if (startDocument_.isEmpty()) return;
    try {
        PutOption(parts_.xmlPanel->GetApplication(), kOptionLabels, IntVariant(0));
        // The flag covers just the OpenDocument call and is cleared on the error path too.
        // UpdateCommands passes it on as state.opening, so a flag left behind would keep the
        // commands in their opening state.
        AddStateFlags(kStateOpening);
        const bool opened = parts_.xmlPanel->OpenDocument(startDocument_);
        ClearStateFlags(kStateOpening);
        // startDocument_ stays filled after a failed open, which is why ShowFromStart also asks
        // whether there is a document.
        if (!opened) return;
        ShowFormView(true);
        RecentFiles()->Add(startDocument_);
        // Its state box waits until the window shows (the window's activation hides it).
        DocumentOpened(false);
        // A data file named second is loaded once documents open through the open worker.
    } catch (const _com_error& error) {
        ClearStateFlags(kStateOpening);
        ReportCoreError(error);
    }
}

void TXMLPennet::ConnectActions() {
    for (const CommandInfo& info : CommandTable()) {
        const Command command = info.id;
        // The enabled check of RunCommand is not needed on this way, since Qt does not trigger a
        // disabled action.
        connect(parts_.Action(command), &QAction::triggered, this,
                [this, command] { RunCommandEffect(command); });
    }
    // The keys of commands whose menu items are hidden (a hidden action takes no keys).
    for (const CommandInfo& info : CommandTable()) {
        if (!info.hiddenItem || !*info.shortcut) continue;
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(info.shortcut)), this);
        const Command command = info.id;
        // A QShortcut knows nothing of the command's state, so it goes through RunCommand, which
        // ignores a disabled command.
        connect(key, &QShortcut::activated, this, [this, command] { RunCommand(command); });
    }
    // The new size is worked out from the stored flag and not from the item's check mark, which Qt
    // may have flipped already; SetLargeIcons then sets the mark to match.
    connect(parts_.itemLargeIcon, &QAction::triggered, this,
            [this] { SetLargeIcons(!HasViewFlag(kViewLargeIcons)); });
    for (QAction* item : parts_.themeItems)
        connect(item, &QAction::triggered, this, [this, item] { SetTheme(item->data().toInt()); });
    connect(parts_.popupMenuToolbar, &QMenu::aboutToShow, this, &TXMLPennet::PrepareToolbarPopup);
    // The toolbars and the menu bar open the toolbar popup.
    for (QWidget* bar : std::initializer_list<QWidget*>{
             parts_.standardToolBar, parts_.pennetToolbar, parts_.printPreviewToolBar, menuBar()}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& at) {
            parts_.popupMenuToolbar->popup(bar->mapToGlobal(at));
        });
    }
    // The right dock's panels: their own close buttons, and the dock's popup.
    for (QDockWidget* dock : {parts_.panelFormPennet, parts_.panelFormProp, parts_.panelHelp}) {
        // The filter lets eventFilter see the dock's Close event, which is how panels_ learns that
        // the person closed it.
        dock->installEventFilter(this);
        dock->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(dock, &QWidget::customContextMenuRequested, this, [this, dock](const QPoint& at) {
            parts_.contextPanelMenu->popup(dock->mapToGlobal(at));
        });
    }
}

void TXMLPennet::ConnectPanelEvents() {
    TXMLPanel* panel = parts_.xmlPanel;
    panel->SetOnUpdateDialog([this](TEventSender*, int flags) {
        // The flags are bits: 2 or 3 leaves the preview, 1 or 4 only refreshes. If the window has
        // already left the preview itself, SetPreviewLayout finds nothing to change and returns.
        if (flags & kUpdatePreviewClosed) SetPreviewLayout(false);
        UpdateCommands();
        UpdatePageStatus();
        return VARIANT_TRUE;
    });
    panel->SetOnFocused([this](TEventSender*, int) {
        UpdateCommands();
        return VARIANT_TRUE;
    });
    TXMLDocEventSink& sink = panel->Client().DocSink();
    sink.Set(&TXMLDocEventSink::Handlers::OnProgress,
             TFromPosEvent([this](TEventSender*, int maximum, int position) {
                 // The last step, such as 10 of 10, does not refresh the page status; it only
                 // makes ShowProgress take the bar away.
                 if (statusBar()->isVisible() && maximum != position) UpdatePageStatus();
                 ShowProgress(maximum, position);
                 return VARIANT_TRUE;
             }));
    sink.Set(&TXMLDocEventSink::Handlers::OnDocumentChangeNumPages,
             TDocIntEvent([this](TEventSender*, int) {
                 UpdatePageStatus();
                 return VARIANT_TRUE;
             }));
    panel->SetOnCreate([this](TXMLPanel*) {
        UpdateCommands();
        UpdatePageStatus();
    });
}

// ----- settings

void TXMLPennet::LoadSettings() {
    settings_ = LoadWindowSettings();
    windowStyle_ = settings_.windowStyle;
    // A stored place is used only for a window that was left in its normal state. A maximised one
    // is handled later, in ShowFromStart.
    if (windowStyle_ == kWindowNormal && settings_.windowPos) {
        const QRect place = PlaceWindowRect(*settings_.windowPos);
        SetPlacement(place.x(), place.y(), place.width(), place.height());
    }
    // A docked panel's width is governed by the main window's layout, so resize alone would not
    // hold; resizeDocks tells the layout the same width.
    parts_.panelFormPennet->resize(settings_.contextWidth, parts_.panelFormPennet->height());
    resizeDocks({parts_.panelFormPennet}, {settings_.contextWidth}, Qt::Horizontal);
}

// In Qt a window minimised from the maximised state carries both states. Maximised is asked first,
// so such a window is saved as maximised.
int TXMLPennet::WindowStateValue() const {
    if (isMaximized()) return kWindowMaximised;
    if (isMinimized()) return kWindowMinimised;
    return kWindowNormal;
}

void TXMLPennet::SaveSettings() {
    settings_.contextBits = panels_.contextBits;
    // A floating or hidden panel says nothing about the dock's width, so in those cases the width
    // already in settings_ is kept.
    if (!parts_.panelFormPennet->isFloating() && parts_.panelFormPennet->isVisible())
        settings_.contextWidth = parts_.panelFormPennet->width();
    settings_.saveSigned = SaveSignedPreference();
    settings_.sendDataType = SendDataTypePreference();
    // As SetPlacement takes it back: the frame's place and the window's size.
    SaveWindowSettings(settings_, WindowStateValue(),
                       WindowRect{pos().x(), pos().y(), width(), height()});
}

// Changes the stored bits only. Callers pass the new value to the core or the widgets themselves,
// and it reaches the disk with the next SaveSettings.
void TXMLPennet::SetViewFlag(unsigned bit, bool on) {
    if (on)
        settings_.viewFlags |= bit;
    else
        settings_.viewFlags &= ~bit;
}

// ----- showing, activation, closing

void TXMLPennet::PostShow() {
    // The call is queued, so it runs from the event loop after the caller has returned.
    QMetaObject::invokeMethod(
        this, [this] { ShowFromStart(); }, Qt::QueuedConnection);
}

// Reached through PostShow and through the WM_PENNET_SHOW message, so it can run more than once on
// the same window.
void TXMLPennet::ShowFromStart() {
    ++showMessages_;
    if (windowStyle_ == kWindowMaximised) {
        // The whole desktop also where no window manager maximises windows.
        if (const QScreen* where = screen()) setGeometry(where->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
        showMaximized();
    }
    // Cleared only after showMaximized, because showEvent still reads it. A later show message
    // then leaves the window at the size the person has given it since.
    windowStyle_ = 0;
    show();
    raise();
    activateWindow();
    // Typing goes into the form from the start.
    if (!parts_.xmlPanel->isHidden()) parts_.xmlPanel->setFocus(Qt::ActiveWindowFocusReason);
    // The command line's form states what it is once the window has come up.
    if (!startDocument_.isEmpty() && parts_.xmlPanel->GetDocument())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // This runs from the event loop, outside the try blocks of the open. Qt does not
                // support exceptions passing through its event loop, so the error has to be caught
                // here.
                try {
                    ShowOpenedDocumentState();
                } catch (const _com_error& error) {
                    ReportCoreError(error);
                }
            },
            Qt::QueuedConnection);
    // The checks after an open of the command line's form (a newer form, the version it
    // asks for) belong to the open worker and run from here once it is in place.
    UpdateCommands();
    UpdatePageStatus();
}

// Without a document the maximised state is set before the base class handles the event. Once
// ShowFromStart has cleared windowStyle_, later shows leave the state alone.
void TXMLPennet::showEvent(QShowEvent* event) {
    if (windowStyle_ == kWindowMaximised && !parts_.xmlPanel->GetDocument())
        setWindowState(windowState() | Qt::WindowMaximized);
    TBaseForm::showEvent(event);
}

void TXMLPennet::changeEvent(QEvent* event) {
    TBaseForm::changeEvent(event);
    // ActivationChange comes for gaining and for losing activation; only gaining it goes on.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    HideDocumentState();
    // A missing icon library is told once: the box's own closing activates the window
    // again, and telling it at every activation would never let the person go on.
    if (iconLibraryReported_) return;
    if (!pennetImageList_.IconDllExists()) {
        // Set before the box opens, because closing the box activates the window and leads back
        // into this method.
        iconLibraryReported_ = true;
        CheckIconDll(hwnd_, pennetImageList_);
    }
}

bool TXMLPennet::QueryCloseDocument() {
    // Asking to save a changed form comes with the save worker; until then a close goes.
    return true;
}

void TXMLPennet::closeEvent(QCloseEvent* event) {
    if (!QueryCloseDocument()) {
        event->ignore();
        return;
    }
    // From here on eventFilter ignores the docks' Close events, so docks going down with the
    // window are not taken for panels the person closed.
    closing_ = true;
    RecentFiles()->Save();
    // Saved before the base class handles the close, while the dock's visibility and width and the
    // window's place can still be read as the person left them.
    SaveSettings();
    WriteTestWindowHandle(nullptr);
    TBaseForm::closeEvent(event);
}

// Notes the close in panels_ and still passes the event on, so the dock closes in the usual way.
// Other events, and those of other objects, go through untouched.
bool TXMLPennet::eventFilter(QObject* watched, QEvent* event) {
    // A side panel closed by its own close button.
    if (event->type() == QEvent::Close && !closing_) {
        if (watched == parts_.panelFormProp) {
            panels_.PropClosed();
        } else if (watched == parts_.panelFormPennet) {
            panels_.PennetClosed();
        } else if (watched == parts_.panelHelp) {
            panels_.SetHelpVisible(false);
        } else {
            return TBaseForm::eventFilter(watched, event);
        }
        // The filter runs before the dock has handled its own close. The layout is therefore
        // queued and made when the dock is done with the event.
        QMetaObject::invokeMethod(
            this,
            [this] {
                ApplyPanels();
                UpdateCommands();
            },
            Qt::QueuedConnection);
    }
    return TBaseForm::eventFilter(watched, event);
}

// ----- the window procedure: accelerators from the core's pump, the start's message

LRESULT CALLBACK TXMLPennet::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<TXMLPennet*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (window) {
        if (message == WM_PENNET_SHOW) {
            window->ShowFromStart();
            return 0;
        }
        if (message == WM_PENNET_SIGNATURE_PROPERTIES) {
            window->ShowDocumentProperties(2);
            return 0;
        }
        if (DispatchPdfDriverMessage(message, wParam, lParam)) return 0;
        // A high word of 1 marks a WM_COMMAND that comes from an accelerator, and the low word is
        // its id: wParam 0x00010025 stands for id 37. An id that is not answered goes on to the
        // base procedure.
        if (message == WM_COMMAND && HIWORD(wParam) == 1 &&
            window->AnswerCommandMessage(LOWORD(wParam)))
            return 0;
        if (window->baseProc_)
            return CallWindowProcW(window->baseProc_, hwnd, message, wParam, lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// True means the key is used up. That holds also when the answer names no command, or when
// RunCommand finds the command disabled, so such keys do not reach the base procedure.
bool TXMLPennet::AnswerCommandMessage(int id) {
    const AcceleratorAnswer answer = AnswerAccelerator(id);
    if (!answer.answered) return false;
    if (answer.command) RunCommand(*answer.command);
    return true;
}

// ----- commands

void TXMLPennet::RunCommand(Command command) {
    // By the command's own state: a hidden menu item's action cannot be triggered.
    if (shown_[command].enabled) RunCommandEffect(command);
}

// Does not look at the command's state; that is left to the callers. Core errors of every case end
// in the one catch below, and the commands are updated after a failure as well, since the state
// may have changed before it.
void TXMLPennet::RunCommandEffect(Command command) {
    TXMLObject& client = parts_.xmlPanel->Client();
    try {
        switch (command) {
        case Command::FilePrintPreview:
        case Command::FileClosePrintPreview:
            TogglePreview();
            break;
        case Command::FileExitCmd:
            close();
            // Leaves without UpdateCommands, as the window may be closing.
            return;
        case Command::EditUndoCmd:
            client.Undo();
            break;
        case Command::EditRedoCmd:
            client.Redo();
            break;
        case Command::EditCutCmd:
            client.Cut();
            break;
        case Command::EditCopyCmd:
            client.Copy();
            break;
        case Command::EditPasteCmd:
            client.Paste();
            break;
        case Command::EditSelectAll:
            // Works on the Qt edit field that has the focus, single-line or multi-line. With the
            // focus anywhere else nothing happens, and the core is not asked.
            if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) edit->selectAll();
            if (auto* text = qobject_cast<QPlainTextEdit*>(focusWidget())) text->selectAll();
            break;
        case Command::ViewFullPage:
            client.SetZoomMode(2);
            break;
        case Command::ViewFitMargin:
            client.SetZoomMode(0);
            break;
        case Command::ViewFitPage:
            client.SetZoomMode(1);
            break;
        case Command::ViewZoom50:
            client.SetZoomPercent(50);
            break;
        case Command::ViewZoom75:
            client.SetZoomPercent(75);
            break;
        case Command::ViewZoom100:
            client.SetZoomPercent(100);
            break;
        case Command::ViewZoom150:
            client.SetZoomPercent(150);
            break;
        case Command::ViewZoom200:
            client.SetZoomPercent(200);
            break;
        case Command::ViewZoomDlg: {
            XMLObjectZoom zoom(client);
            TZoomDialog dialog(zoom, this);
            dialog.exec();
            break;
        }
        case Command::ToolsContextPanel:
            panels_.ToggleContextPanels();
            ApplyPanels();
            break;
        case Command::ViewFormPropPanel:
            panels_.ToggleProp();
            ApplyPanels();
            break;
        case Command::ViewFormPennetPanel:
            panels_.TogglePennet();
            ApplyPanels();
            break;
        case Command::ViewFormFormHelp:
            fieldHelp_->ViewFormFormHelp();
            break;
        case Command::HelpContext:
            fieldHelp_->HelpContext();
            break;
        case Command::HelpFilePrint:
            fieldHelp_->HelpFilePrint();
            break;
        case Command::HelpContents:
            ::HelpContents(this, *manual_);
            break;
        case Command::HelpSupport:
            ::HelpSupport(this);
            break;
        case Command::HelpUpdate:
            ::HelpUpdate(this);
            break;
        case Command::ToolsPreferences:
            ShowPreferences();
            break;
        case Command::FileProperties:
            ShowDocumentProperties(-1);
            break;
        case Command::FilePropertiesSign:
            ShowDocumentProperties(2);
            break;
        case Command::FileSaveAsPDF:
            ExportToPdf(this, hwnd_, parts_.xmlPanel->GetDocument());
            break;
        case Command::ToolsAddSignature:
            // SaveSignedPreference hands out a reference, so this flips the preference in place.
            // UpdateCommands below reads it again and gives the button its picture and hint.
            SaveSignedPreference() = !SaveSignedPreference();
            break;
        default:
            // The commands of the parts still to come stay disabled.
            break;
        }
    } catch (const _com_error& error) {
        ReportCoreError(error);
    }
    UpdateCommands();
}

// FileProperties passes -1, while FilePropertiesSign and the WM_PENNET_SIGNATURE_PROPERTIES
// message pass 2. Without a document no dialog opens.
void TXMLPennet::ShowDocumentProperties(int page) {
    auto document = parts_.xmlPanel->GetDocument();
    if (!document) return;
    TBaseFilePropDialog dialog(this);
    dialog.imageList = &pennetImageList_;
    dialog.document = document;
    dialog.documentKind = DocumentKindOf(document);
    // Both conditions are needed: the document has to be a form, and kStateNoDataModel must not be
    // set.
    dialog.hasDataModel = IsForm() && !(stateFlags_ & kStateNoDataModel);
    dialog.requestedPage = page;
    dialog.exec();
}

void TXMLPennet::ShowPreferences() {
    TFPrefDialog dialog(this);
    dialog.application = parts_.xmlPanel->GetApplication();
    dialog.imageList = &pennetImageList_;
    dialog.saveSigned = SaveSignedPreference();
    // The general page is the window's own: the view flags in, the send-data list unused.
    dialog.BackgroundSpellBox()->setChecked(HasViewFlag(kViewBackgroundSpell));
    dialog.SendDataGroup()->hide();
    // Up to here only the dialog's own values were filled, so leaving it any other way than by
    // accepting changes neither preferences nor flags here.
    if (dialog.exec() != QDialog::Accepted) return;
    SaveSignedPreference() = dialog.saveSigned;
    SetViewFlag(kViewBackgroundSpell, dialog.BackgroundSpellBox()->isChecked());
    auto application = parts_.xmlPanel->GetApplication();
    // The core gets its values from the flags in settings_, just as in FormCreate, so the stored
    // settings and the core agree.
    PutOption(application, kOptionUnprintableChars,
              BoolVariant(HasViewFlag(kViewUnprintableChars)));
    PutOption(application, kOptionBackgroundSpell, BoolVariant(HasViewFlag(kViewBackgroundSpell)));
    if (Proxy().proxySet) PutOption(application, kOptionProxy, TextVariant(GetProxyURL()));
    SaveSettings();
}

// Collects the state of the panel, the core, the preferences and the help into one CommandState.
// The free function of the same name turns that into looks in shown_, and ApplyCommandLooks puts
// them on the widgets.
void TXMLPennet::UpdateCommands() {
    // Showing the field's help shows the help panel, which updates the commands again.
    if (updatingCommands_) return;
    // Has to be set back before the method ends; otherwise each later call would return at its
    // first line and the commands would stay as they are.
    updatingCommands_ = true;
    CommandState state;
    TXMLPanel* panel = parts_.xmlPanel;
    // isHidden is asked instead of isVisible, because before the window is shown its children do
    // not count as visible, even when the form view has been switched on.
    state.panelVisible = !panel->isHidden();
    state.opening = stateFlags_ & kStateOpening;
    state.readOnly = stateFlags_ & kStateReadOnly;
    state.isForm = stateFlags_ & kStateIsForm;
    state.preview = panels_.preview;
    try {
        // If the core cannot tell where the focus is, the view counts as not focused and the
        // update goes on.
        state.viewFocused = panel->HasFocus();
    } catch (const _com_error&) {
        state.viewFocused = false;
    }
    ReadCoreCommandState(panel->Client(), state);
    state.mailClientInstalled = IsMapiAvailable();
    state.dataModelInactive = false;
    state.pdfPrinterFound = IsPdfExportAvailable();
    state.updateRestricted = !IsUpdateCommandEnabled();
    state.helpState = fieldHelp_->HelpState();
    state.helpPanelVisible = panels_.helpVisible;
    state.contextBits = panels_.contextBits;
    state.saveSigned = SaveSignedPreference();
    ::UpdateCommands(state, shown_);
    // Set after the free function has filled shown_, so panels_ has the last word on this mark.
    shown_[Command::FilePrintPreview].checked = panels_.preview;
    ApplyCommandLooks();
    try {
        if (shown_.showFieldHelp) fieldHelp_->ShowFieldHelp();
    } catch (const _com_error&) {
        // The help view could not follow the caret; the form goes on as it is.
    }
    updatingCommands_ = false;
}

void TXMLPennet::ApplyCommandLooks() {
    for (const CommandInfo& info : CommandTable()) {
        QAction* action = parts_.Action(info.id);
        const CommandLook& look = shown_[info.id];
        action->setEnabled(look.enabled);
        if (action->isCheckable()) action->setChecked(look.checked);
        action->setVisible(look.visible);
    }
    // The twins copy the enabled state from the actions, so this loop has to follow the one that
    // sets them.
    for (const ToolbarTwin& twin : parts_.twins)
        twin.action->setEnabled(parts_.Action(twin.command)->isEnabled());
    parts_.Twin("InsertRepetSectionBtn")->setVisible(shown_.insertSectionButton);
    parts_.Twin("DelRepetSectionBtn")->setVisible(shown_.removeSectionButton);
    parts_.Twin("SaveAsPDFBtn")->setVisible(shown_.pdfButton);
    QAction* sign = parts_.Action(Command::ToolsAddSignature);
    sign->setToolTip(GetLangString(QString::fromStdString(shown_.addSignatureHintKey)));
    // Picture 33 selects entry 1 and any other number entry 0, the order in which
    // ApplyToolbarIcons fills the pair.
    sign->setIcon(signOnSaveIcons_[shown_.addSignatureImage == kImageSignedOn ? 1 : 0]);
    parts_.Twin("SaveDataSignedBtn")->setIcon(sign->icon());
    parts_.fieldHelpItem->setVisible(shown_.fieldHelpItemVisible);
}

void TXMLPennet::UpdatePageStatus() {
    QLabel* page = parts_.statusPanels[1];
    QLabel* overwrite = parts_.statusPanels[3];
    try {
        auto document = parts_.xmlPanel->GetDocument();
        // The view is asked for only when there is a document.
        auto view = document ? parts_.xmlPanel->GetView() : nullptr;
        if (!parts_.xmlPanel->isHidden() && document && view) {
            LONG current = 0, count = 0;
            CheckCoreCall(view->get_CurrentPage(&current));
            CheckCoreCall(document->get_PageCount(&count));
            // Page 3 of 12 reads "3 / 12".
            page->setText(QStringLiteral("%1 / %2").arg(current).arg(count));
            VARIANT value;
            VariantInit(&value);
            CheckCoreCall(document->get_Option(kOptionOverwrite, &value));
            overwrite->setEnabled(VariantToInt(value, 0) != 0);
            VariantClear(&value);
            return;
        }
    } catch (const _com_error&) {
        // A view going away while asked: the page is not known.
    }
    // Reached when the form view is hidden, when document or view is lacking, and after a core
    // error; the successful way has returned above.
    page->clear();
    parts_.statusPanels[2]->clear();
}

void TXMLPennet::ShowProgress(int maximum, int position) {
    if (!statusBar()->isVisible()) return;
    // Equal values are the sign for the end, 0 of 0 included. Deleting a null pointer does
    // nothing, so an end without a bar is harmless, and the reset pointer lets the next progress
    // make a new bar.
    if (maximum == position) {
        delete parts_.progressBar;
        parts_.progressBar = nullptr;
        return;
    }
    if (!parts_.progressBar) {
        // Over status segment 2, inside the status bar.
        QLabel* segment = parts_.statusPanels[2];
        auto* bar = new QProgressBar(statusBar());
        bar->setObjectName(QStringLiteral("ProgressBar"));
        bar->setTextVisible(false);
        const QPoint at = segment->mapTo(statusBar(), QPoint(0, 0));
        // A segment 200 wide at x 400 in a status bar 24 high gives a bar at 403, 3 that is 195
        // wide and 20 high. Segments wider than 305 keep the bar at 300.
        bar->setGeometry(at.x() + 3, 3, qMin(segment->width() - 5, 300), statusBar()->height() - 4);
        bar->show();
        parts_.progressBar = bar;
        // repaint draws at once, without waiting for the event loop, which may not get its turn
        // while the core is working.
        statusBar()->repaint();
    }
    parts_.progressBar->setMaximum(maximum);
    parts_.progressBar->setValue(position);
}

void TXMLPennet::ShowFormView(bool visible) {
    parts_.xmlPanel->setVisible(visible);
    // The toolbar needs both a shown form view and no preview. SetPreviewLayout applies the same
    // rule from its side, so the two have to change together.
    parts_.pennetToolbar->setVisible(visible && !panels_.preview);
    UpdateCommands();
}

// Answers whether the document was opened. Errors of the core are reported here, and a file that
// did not open is not added to the recent files.
bool TXMLPennet::OpenFile(const QString& path) {
    bool opened = false;
    try {
        AddStateFlags(kStateOpening);
        opened = parts_.xmlPanel->OpenDocument(path);
        ClearStateFlags(kStateOpening);
    } catch (const _com_error& error) {
        ClearStateFlags(kStateOpening);
        ReportCoreError(error);
        return false;
    }
    if (opened) {
        ShowFormView(true);
        RecentFiles()->Add(path);
        // An error at this point comes after a successful open: it is reported, but the file stays
        // open and in the recent list, and the answer is still true.
        try {
            DocumentOpened(true);
        } catch (const _com_error& error) {
            ReportCoreError(error);
        }
        UpdatePageStatus();
    }
    return opened;
}

void TXMLPennet::DocumentOpened(bool showState) {
    // The help is refreshed first, since UpdateCommands asks fieldHelp_ for its state.
    fieldHelp_->RefreshHelpAfterOpen();
    if (showState) ShowOpenedDocumentState();
    UpdateCommands();
}

void TXMLPennet::ShowOpenedDocumentState() {
    // A form or a signed document says for a few seconds what state it is in.
    auto document = parts_.xmlPanel->GetDocument();
    if (!document) return;
    ShowDocumentState(this, hwnd_, document, &pennetImageList_, DocumentKindOf(document),
                      IsForm() && !(stateFlags_ & kStateNoDataModel));
}

bool TXMLPennet::OpenDroppedFile(const QString& path) {
    // The path that ResolveShortcut answers is the one opened and put in the recent files, not the
    // dropped one.
    return OpenFile(ResolveShortcut(path));
}

bool TXMLPennet::ListenForOpenRequests() {
    // The callback uses this window directly, and the window holds the listener. A second call
    // replaces the earlier listener.
    openRequests_ = std::make_unique<TOpenFileListener>([this](const QString& path) {
        // Brought to the front for the file it is asked to open.
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
        OpenDroppedFile(path);
    });
    return openRequests_->Listen();
}

// ----- print preview, panels, icons and themes

void TXMLPennet::TogglePreview() {
    const bool on = !panels_.preview;
    // The core's view is switched before the layout, so an error raised here leaves toolbars,
    // menus and panels as they were.
    parts_.xmlPanel->Client().SetViewType(on ? kViewKindPreview : kViewKindPages);
    SetPreviewLayout(on);
}

void TXMLPennet::SetPreviewLayout(bool on) {
    // Both TogglePreview and the core's update event come here. The check keeps EnterPreview and
    // LeavePreview in pairs, however often the same state is reported.
    if (on == panels_.preview) return;
    if (on)
        panels_.EnterPreview();
    else
        panels_.LeavePreview();
    parts_.standardToolBar->setVisible(!on);
    parts_.pennetToolbar->setVisible(!on && !parts_.xmlPanel->isHidden());
    // The Edit, View and Data menus have nothing for the preview.
    for (std::size_t menu = 1; menu <= 3; ++menu)
        parts_.menus[menu]->menuAction()->setVisible(!on);
    parts_.printPreviewToolBar->setVisible(on);
    ApplyPanels();
    UpdateCommands();
}

void TXMLPennet::SetHelpPanelVisible(bool visible) {
    panels_.SetHelpVisible(visible);
    ApplyPanels();
    UpdateCommands();
}

// The way is one-directional: docks follow panels_ and are not read back, so a change made only to
// a dock is undone by the next call.
void TXMLPennet::ApplyPanels() {
    parts_.panelFormProp->setVisible(panels_.propVisible);
    parts_.panelFormPennet->setVisible(panels_.pennetVisible);
    parts_.panelHelp->setVisible(panels_.helpVisible);
    if (panels_.helpVisible) parts_.helpXml->show();
}

void TXMLPennet::ApplyToolbarIcons() {
    ApplyCommandImages(parts_, pennetImageList_, pennetImageList32_);
    // Entry 0 is the picture for signing off and entry 1 for signing on; ApplyCommandLooks relies
    // on this order.
    signOnSaveIcons_[0] = ImageListIcon(pennetImageList_, pennetImageList32_, kImageSignedOff);
    signOnSaveIcons_[1] = ImageListIcon(pennetImageList_, pennetImageList32_, kImageSignedOn);
    SetLargeIcons(HasViewFlag(kViewLargeIcons));
}

// Sets the check mark, the stored flag and the toolbars' icon size together so that they cannot
// differ. The print preview's toolbar is not resized.
void TXMLPennet::SetLargeIcons(bool large) {
    parts_.itemLargeIcon->setChecked(large);
    SetViewFlag(kViewLargeIcons, large);
    const int side = large ? pennetImageList32_.Width() : pennetImageList_.Width();
    for (QToolBar* bar : {parts_.standardToolBar, parts_.pennetToolbar})
        bar->setIconSize(QSize(side, side));
}

// The theme shows at once but is only stored with the next SaveSettings.
void TXMLPennet::SetTheme(int theme) {
    settings_.theme = theme;
    ApplyTheme(this, theme);
}

void TXMLPennet::PrepareToolbarPopup() {
    for (std::size_t i = 0; i < parts_.themeItems.size(); ++i) {
        QAction* item = parts_.themeItems[i];
        // The caption goes by the item's position in the list, while the check mark compares the
        // theme number kept in the item's data.
        item->setText(Text(ThemeFor(static_cast<int>(i)).captionKey));
        item->setChecked(item->data().toInt() == settings_.theme);
    }
    parts_.itemLargeIcon->setChecked(HasViewFlag(kViewLargeIcons));
}
