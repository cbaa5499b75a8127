/*
 * Hosts the core's view inside the native window of a Qt widget. The constructor makes the
 * application, hooks the window procedure and queues DeferredInit, which opens the first document
 * unless the owner has already opened one. Opening takes one of two paths, through the history
 * when there is one and through the client's main document otherwise, and the wanted label type
 * and view type are kept in members so they can be applied on either path. Focus is passed both
 * ways between Qt and the core's view, and an event filter on the child objects handles Tab.
 */
#include "xmlpanel.h"

#include "corecall.h"
#include "platform/win32.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QMenu>
#include <QMetaObject>

namespace {

// The document a panel with a history starts on when it has no initial document.
constexpr const char16_t* kEmptyArticle = u"<?xml version=\"1.0\"?><article></article>";

// The hourglass while the core opens or makes a document; restored also when it raises.
class WaitCursor {
public:
    // Qt stacks override cursors, so nested instances work as long as each set is matched by one
    // restore.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The reverse of LabelTypeFlags. Bit 0x1 is tested first, so 0x11 gives ltNormal; flags with
// neither bit give ltNone.
TLabelType LabelTypeOfFlags(int flags) {
    if (flags & 0x1) return ltNormal;
    if (flags & 0x10) return ltSmall;
    return ltNone;
}

} // namespace

int LabelTypeFlags(TLabelType type) {
    switch (type) {
    case ltNormal:
        return 1;
    case ltSmall:
        return 16;
    default:
        return 0;
    }
}

TXMLPanel::TXMLPanel(QWidget* parent) : QWidget(parent), client_(std::make_unique<TXMLObject>()) {
    setMinimumSize(kMinViewWidth, kMinViewHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NativeWindow, false);
    client_->CreateApplication();
    CreateWnd();
}

TXMLPanel::~TXMLPanel() {
    // From here on the panel counts as having no window. The held view is let go before the client
    // that it came from.
    windowExists_ = false;
    heldView_ = nullptr;
    if (hwnd_ && IsWindow(hwnd_)) {
        // The hook is removed before the client goes, so that messages sent while the core closes
        // its windows no longer reach a half-destroyed panel.
        SetWindowLongPtrW(hwnd_, GWL_USERDATA, 0);
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(baseProc_));
    }
    client_.reset();
}

void TXMLPanel::CreateWnd() {
    hwnd_ = HwndFromWidget(this);
    windowExists_ = true;
    // The pointer is stored before the procedure is swapped, because WindowProc finds the panel
    // through it.
    SetWindowLongPtrW(hwnd_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    baseProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TXMLPanel::WindowProc)));
    // There is no document yet, so this gives no view, but it makes the client remember the parent
    // window.
    heldView_ = client_->CreateView(hwnd_);
    deferredInitPending_ = true;
    PostDeferredInit();
    // The sink calls the relay rather than the owner's handler, so SetOnFocused can replace that
    // handler at any time without touching the sink.
    client_->DocSink().Set(&TXMLDocEventSink::Handlers::OnFocused,
                           TDocIntEvent([this](TEventSender* sender, int value) {
                               return FocusedRelay(sender, value);
                           }));
}

// With `this` as the context object, Qt drops the queued call if the panel is destroyed before the
// loop gets to it.
void TXMLPanel::PostDeferredInit() {
    // Runs once the owner has finished building itself and the loop turns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A panel its owner hid (a window started without a form shows no form view)
            // makes no document until it is shown.
            if (isHidden()) {
                initWaitsForShow_ = true;
                return;
            }
            // Nothing above this call would report a failure of the core: report it here,
            // as any other failure that reaches the loop is reported, and stay usable.
            try {
                DeferredInit();
                // Resize events that came before the first document had no view to size, so the
                // size is applied now.
                if (windowExists_) client_->ResizeView(width(), height());
            } catch (const _com_error& error) {
                ReportCoreError(error);
            }
        },
        Qt::QueuedConnection);
}

void TXMLPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (initWaitsForShow_) {
        // Cleared before queuing, so one wait leads to one new call. If the panel is hidden again
        // before that call runs, the flag is simply set again.
        initWaitsForShow_ = false;
        PostDeferredInit();
    }
}

// Runs for messages to the panel's window. The dialog code and a context menu with a popup set are
// answered here; the rest goes on to the procedure that was there before, or to the system's
// default when no panel or no earlier procedure is known.
LRESULT CALLBACK TXMLPanel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* panel = reinterpret_cast<TXMLPanel*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (panel) {
        switch (message) {
        case WM_GETDLGCODE:
            return panel->DialogCode();
        case WM_CONTEXTMENU:
            if (panel->popupMenu_) {
                panel->ShowContextMenu();
                return 0;
            }
            break;
        case WM_SETFOCUS:
            // Hands the focus on to the core's view; the message still goes to the earlier
            // procedure, so Qt learns of it too.
            panel->SetFocus();
            break;
        default:
            break;
        }
        if (panel->baseProc_)
            return CallWindowProcW(panel->baseProc_, hwnd, message, wParam, lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT TXMLPanel::DialogCode() const {
    return wantTab_ ? DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS
                    : DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TXMLPanel::DeferredInit() {
    deferredInitPending_ = false;
    if (!windowExists_) return;
    // A document that the owner opened in the meantime is kept, and then just the creation handler
    // runs.
    if (!GetDocument()) {
        // Brings the history into line with the wanted setting first, because its presence decides
        // which path the opening below takes.
        if (bool(GetHistory()) != useHistory_) {
            if (useHistory_)
                EnableHistory();
            else
                DisableHistory();
        }
        if (client_->GetDocument()) heldView_ = client_->CreateView(hwnd_);
        if (initialDocument_.isEmpty())
            NewDocument();
        else
            OpenDocument(initialDocument_);
    }
    // Called last, so the handler finds the document in place. If opening raises, the handler is
    // not called.
    if (onCreate_) onCreate_(this);
}

// Puts the wanted options on the documents collection, not on a document, so it has to run before
// a document is made or opened there.
void TXMLPanel::SetCoreOptions() {
    auto application = GetApplication();
    if (!application) return;
    _XMLVrnDocuments* documents = nullptr;
    CheckCoreCall(application->get_Documents(&documents));
    _com_ptr_t<_XMLVrnDocuments> held(documents, false);
    CheckCoreCall(held->put_Option(1, IntVariant(LabelTypeFlags(labelType_)), 1));
    CheckCoreCall(held->put_Option(2, IntVariant(viewType_), 1));
}

void TXMLPanel::NewDocument() {
    WaitCursor wait;
    if (auto history = GetHistory()) {
        VARIANT source;
        VariantInit(&source);
        source.vt = VT_BSTR;
        // With a history, an empty document is shown by navigating to a small XML text instead of
        // asking the collection for a new one.
        source.bstrVal = SysAllocString(kEmptyArticle);
        client_->NavigateHistory(history, source);
        VariantClear(&source);
        heldView_ = nullptr;
        return;
    }
    SetCoreOptions();
    client_->NewDocument();
    heldView_ = client_->CreateView(hwnd_);
}

bool TXMLPanel::OpenDocument(const VARIANT& source) {
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, &source);
    WaitCursor wait;
    bool opened = false;
    try {
        if (auto history = GetHistory()) {
            // The old view is released before navigation replaces the document it belongs to.
            heldView_ = nullptr;
            client_->NavigateHistory(history, copy);
            // Navigation reports failure by raising, so getting this far counts as opened.
            opened = true;
        } else {
            SetCoreOptions();
            opened = client_->OpenDocument(copy);
            // The view belongs to the document, so a new one is made for the new document. When
            // opening is refused, the old document and its view both stay.
            if (opened && windowExists_) heldView_ = client_->CreateView(hwnd_);
        }
    } catch (...) {
        VariantClear(&copy);
        throw;
    }
    VariantClear(&copy);
    return opened;
}

bool TXMLPanel::OpenDocument(const QString& source) {
    VARIANT v = TextVariant(source);
    bool opened = false;
    try {
        opened = OpenDocument(v);
    } catch (...) {
        VariantClear(&v);
        throw;
    }
    VariantClear(&v);
    return opened;
}

// The main document is closed and its view released before the history takes over. The options are
// put on the history itself, since SetCoreOptions is used just on the path without one.
void TXMLPanel::EnableHistory() {
    heldView_ = nullptr;
    client_->CloseDocument();
    client_->CreateHistory(hwnd_);
    if (auto history = GetHistory()) {
        CheckCoreCall(history->put_Option(1, IntVariant(LabelTypeFlags(labelType_)), 0));
        CheckCoreCall(history->put_Option(2, IntVariant(viewType_), 0));
    }
}

void TXMLPanel::DisableHistory() {
    client_->ReleaseHistory();
}

_com_ptr_t<_XMLVrnView> TXMLPanel::GetView() const {
    return client_->GetView();
}

_com_ptr_t<_XMLVrnMode> TXMLPanel::GetCurrentNode() const {
    return client_->GetMode();
}

_com_ptr_t<XMLVrnTextMode> TXMLPanel::GetCurrentElement() const {
    auto mode = GetCurrentNode();
    if (!mode) return nullptr;
    XMLVrnTextMode* text = nullptr;
    // The result needs no check: a mode that lacks this interface leaves the pointer null, and the
    // caller gets an empty one.
    mode->QueryInterface(XMLVrnTextMode::iid, reinterpret_cast<void**>(&text));
    return _com_ptr_t<XMLVrnTextMode>(text, false);
}

bool TXMLPanel::HasFocus() const {
    auto view = client_->GetView();
    if (!view) return false;
    VARIANT_BOOL has = VARIANT_FALSE;
    CheckCoreCall(view->get_HasFocus(&has));
    return has != VARIANT_FALSE;
}

// Does nothing while the form is hidden or disabled. Qt's focus moves just when it is outside the
// panel, so a child that has it is not robbed; the core's view is then focused in either case.
void TXMLPanel::SetFocus() {
    auto view = client_->GetView();
    QWidget* form = window();
    if (!view || !form->isVisible() || !form->isEnabled()) return;
    if (QApplication::focusWidget() != this && !isAncestorOf(QApplication::focusWidget()))
        QWidget::setFocus(Qt::OtherFocusReason);
    CheckCoreCall(view->SetFocus());
}

// The core has already taken the focus, so only Qt's side is brought into step here. Without an
// owner's handler the answer is VARIANT_TRUE.
VARIANT_BOOL TXMLPanel::FocusedRelay(TEventSender* sender, int value) {
    QWidget* form = window();
    if (form->isVisible() && form->isEnabled() && QApplication::focusWidget() != this &&
        !isAncestorOf(QApplication::focusWidget()))
        QWidget::setFocus(Qt::OtherFocusReason);
    return onFocused_ ? onFocused_(sender, value) : VARIANT_TRUE;
}

void TXMLPanel::SetOnUpdateDialog(TDocIntEvent handler) {
    onUpdateDialog_ = std::move(handler);
    client_->DocSink().Set(&TXMLDocEventSink::Handlers::OnUpdateDialog,
                           TDocIntEvent([this](TEventSender* sender, int value) {
                               return onUpdateDialog_ ? onUpdateDialog_(sender, value)
                                                      : VARIANT_TRUE;
                           }));
}

// Opens nothing. The path is kept for DeferredInit and SetUseHistory, and a document that is
// already open takes it as its full name.
void TXMLPanel::SetInitialDocument(const QString& path) {
    initialDocument_ = path;
    client_->SetDocumentPath(path);
}

TPropViewType TXMLPanel::ViewType() const {
    return static_cast<TPropViewType>(client_->GetViewType());
}

// The member serves documents opened later, the client call the one open now. ViewType asks the
// core, so without a document it gives 1, vpPages, whatever was set here.
void TXMLPanel::SetViewType(TPropViewType type) {
    viewType_ = type;
    client_->SetViewType(type);
}

// Asks the history first, then the document, and falls back on the stored wish when neither
// exists.
TLabelType TXMLPanel::LabelType() const {
    VARIANT value;
    VariantInit(&value);
    if (auto history = GetHistory())
        CheckCoreCall(history->get_Option(1, &value));
    else if (auto document = GetDocument())
        CheckCoreCall(document->get_Option(1, &value));
    else
        return labelType_;
    const int flags = VariantToInt(value, 0);
    VariantClear(&value);
    return LabelTypeOfFlags(flags);
}

void TXMLPanel::SetLabelType(TLabelType type) {
    labelType_ = type;
    const VARIANT flags = IntVariant(LabelTypeFlags(type));
    if (auto history = GetHistory()) {
        CheckCoreCall(history->put_Option(1, flags, 0));
    } else if (auto document = GetDocument()) {
        // Follows the same order as LabelType. With neither a history nor a document, the flags go
        // to the documents collection.
        CheckCoreCall(document->put_Option(1, flags));
    } else if (auto application = GetApplication()) {
        _XMLVrnDocuments* documents = nullptr;
        CheckCoreCall(application->get_Documents(&documents));
        _com_ptr_t<_XMLVrnDocuments> held(documents, false);
        CheckCoreCall(held->put_Option(1, flags, 1));
    }
}

void TXMLPanel::SetUseHistory(bool use) {
    useHistory_ = use;
    // The wish is stored either way, but nothing is reopened when the history already matches it.
    // A real change gives up the current document, and the initial or an empty one is opened in
    // its place.
    if (!windowExists_ || bool(GetHistory()) == use) return;
    if (use)
        EnableHistory();
    else
        DisableHistory();
    if (!initialDocument_.isEmpty())
        OpenDocument(initialDocument_);
    else
        NewDocument();
}

void TXMLPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (resizeEnabled_) client_->ResizeView(width(), height());
}

void TXMLPanel::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Keyboard focus that Qt gives the panel, for example by Tab, is passed on to the core's view.
    if (auto view = client_->GetView()) CheckCoreCall(view->SetFocus());
}

void TXMLPanel::ShowContextMenu() {
    // At the panel's top-left corner, not where the mouse is.
    popupMenu_->popup(mapToGlobal(QPoint(0, 0)));
}

void TXMLPanel::contextMenuEvent(QContextMenuEvent* event) {
    if (!popupMenu_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    ShowContextMenu();
    event->accept();
}

// Covers the object and its whole subtree as it is now; childEvent and eventFilter add children
// that come later. Watching an object twice is harmless, as Qt keeps one entry per filter.
void TXMLPanel::WatchKeys(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        WatchKeys(child);
}

void TXMLPanel::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->added()) WatchKeys(event->child());
}

bool TXMLPanel::TabLeavesPanel(bool forward) {
    // False lets the key go on to the widget, which is what a panel that wants Tab for itself
    // needs.
    if (DialogCode() & DLGC_WANTTAB) return false;
    // The next (or previous) widget of the window's focus chain outside the panel.
    QWidget* at = this;
    // The chain is a ring, so the walk normally ends on coming back to the panel; the bound stops
    // it if it never does.
    for (int guard = 0; guard < 10000; ++guard) {
        at = forward ? at->nextInFocusChain() : at->previousInFocusChain();
        if (!at || at == this) break;
        if (isAncestorOf(at)) continue;
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(window()) && at->isEnabled()) {
            at->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Nothing else takes the focus: the key is used up all the same.
    return true;
}

bool TXMLPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        WatchKeys(static_cast<QChildEvent*>(event)->child());
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Tab and Alt+Tab are left alone. Shift+Tab may arrive as Key_Backtab or as Key_Tab
        // with Shift, and both move backwards.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
            return TabLeavesPanel(key->key() == Qt::Key_Tab &&
                                  !(key->modifiers() & Qt::ShiftModifier));
    }
    return QWidget::eventFilter(watched, event);
}
