/*
 * Shows debug texts that arrive as window messages, next to the program's own lines, in a text
 * pane with a context menu. The pane puts its own window procedure in front of the one its window
 * had; that procedure picks out the registered message and hands its atom to ReceivePiece, which
 * filters, joins and appends. Filter, unfinished text and current pane sit in one process-wide
 * state, so a change of filter in one pane holds for any other. The destructor undoes the hooking,
 * so that no message reaches a dead pane.
 */
#include "tracewindow.h"

#include "uistrings.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

constexpr LPARAM kErrorText = 0x1;
constexpr LPARAM kMorePieces = 0x80000000;
// An atom's name holds at most 255 characters.
constexpr int kLongestPiece = 255;

struct TraceState {
    TraceFilter filter = kTraceAll;
    // The pieces of a text whose last piece has not come yet.
    QString pending;
    // Not owned: the constructor sets it and the destructor clears it.
    TXMLDebug* window = nullptr;
};

TraceState& State() {
    static TraceState state;
    return state;
}

// A caption from the string set; the key as written when the set has no text for it.
QString Caption(const char* key) {
    const QString name = QString::fromLatin1(key);
    const QString text = GetLangString(name);
    return text.isEmpty() ? name : text;
}

} // namespace

// Registering the same name gives the same number throughout the session, which lets the sender
// and the pane agree on it. It is 0 if registering fails.
UINT TraceMessageNumber() {
    static const UINT number = RegisterWindowMessageW(u"xmlVrndbgmsg");
    return number;
}

TraceFilter TraceFilterMode() {
    return State().filter;
}

TXMLDebug* TraceWindow() {
    return State().window;
}

void TraceLine(const QString& text) {
    TXMLDebug* window = State().window;
    // These lines count as information, so the errors filter drops them. They bypass the pending
    // pieces and may land between two texts but not inside one.
    if (text.isEmpty() || !window || !window->isVisible() || State().filter == kTraceErrors) return;
    window->appendPlainText(text);
}

TXMLDebug::TXMLDebug(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("XMLDebug"));
    setReadOnly(true);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::ClickFocus);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    BuildMenu();
    TraceMessageNumber();
    hwnd_ = HwndFromWidget(this);
    // The pointer is stored before the procedure is exchanged, so WindowProc finds its pane from
    // the first message on.
    SetWindowLongPtrW(hwnd_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    baseProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TXMLDebug::WindowProc)));
    State().window = this;
}

TXMLDebug::~TXMLDebug() {
    // A pane made later may have taken the place already, and it keeps it.
    if (State().window == this) State().window = nullptr;
    // The native window may be gone before the pane is. If it still exists, it gets its old
    // procedure back and loses the pointer.
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWL_USERDATA, 0);
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(baseProc_));
    }
}

LRESULT CALLBACK TXMLDebug::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* pane = reinterpret_cast<TXMLDebug*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    // A failed registration gives 0, which is also the number of WM_NULL; such messages must go on
    // to the base procedure.
    if (message == TraceMessageNumber() && message != 0) {
        if (pane) {
            pane->ReceivePiece(static_cast<ATOM>(wParam & 0xFFFF), lParam);
        } else {
            // The receiver has to delete the atom, or it would stay in the global table with
            // nobody to show its text.
            GlobalDeleteAtom(static_cast<ATOM>(wParam & 0xFFFF));
        }
        return 0;
    }
    if (pane && pane->baseProc_)
        return CallWindowProcW(pane->baseProc_, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void TXMLDebug::ReceivePiece(ATOM atom, LPARAM flags) {
    // The atom is read and deleted whatever the filter keeps.
    WCHAR buffer[kLongestPiece + 1] = {};
    const UINT length = GlobalGetAtomNameW(atom, buffer, kLongestPiece + 1);
    GlobalDeleteAtom(atom);
    const QString piece = QString::fromUtf16(buffer, static_cast<qsizetype>(length));
    const bool error = (flags & kErrorText) != 0;
    TraceState& state = State();
    if ((state.filter == kTraceErrors && !error) || (state.filter == kTraceInfo && error)) return;
    // "ab" with bit 31 set waits here; "cd" without it then adds the single line "abcd".
    if (flags & kMorePieces) {
        state.pending += piece;
        return;
    }
    appendPlainText(state.pending + piece);
    state.pending.clear();
}

QAction* TXMLDebug::Item(const char* name) const {
    return menu_->findChild<QAction*>(QString::fromLatin1(name));
}

void TXMLDebug::BuildMenu() {
    menu_ = new QMenu(this);
    const auto add = [this](const char* name, const char* key, auto handler) {
        QAction* action = menu_->addAction(Caption(key));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("Clear", "Clear", [this] { clear(); });
    add("SelectAll", "Select &All", [this] { selectAll(); });
    add("Copy", "&Copy", [this] { copy(); });
    menu_->addSeparator();
    auto* filters = new QActionGroup(menu_);
    const struct {
        const char* name;
        TraceFilter filter;
    } modes[] = {{"ShowAll", kTraceAll}, {"ShowError", kTraceErrors}, {"ShowInfo", kTraceInfo}};
    for (const auto& mode : modes) {
        // The filter is copied into the handler, because the loop variable is gone when the item
        // is clicked.
        QAction* action = add(mode.name, mode.name, [this, f = mode.filter] { SetFilter(f); });
        action->setCheckable(true);
        action->setChecked(mode.filter == State().filter);
        filters->addAction(action);
    }
    Item("ShowInfo")->setVisible(false);
    menu_->addSeparator();
    add("Hide", "Hide", [this] {
        hide();
        if (onVisibleChanged) onVisibleChanged(this);
    });
}

// Lines already shown were picked by the old filter, so the pane is emptied. Texts the old filter
// dropped do not come back.
void TXMLDebug::SetFilter(TraceFilter filter) {
    State().filter = filter;
    clear();
    Item("ShowAll")->setChecked(filter == kTraceAll);
    Item("ShowError")->setChecked(filter == kTraceErrors);
    Item("ShowInfo")->setChecked(filter == kTraceInfo);
}

void TXMLDebug::PrepareMenu() {
    const bool hasText = !document()->isEmpty();
    Item("Clear")->setEnabled(hasText);
    Item("SelectAll")->setEnabled(hasText);
    Item("Copy")->setEnabled(textCursor().hasSelection());
}

void TXMLDebug::contextMenuEvent(QContextMenuEvent* event) {
    PrepareMenu();
    // popup returns at once, so the enabling has to be set before it.
    menu_->popup(event->globalPos());
    event->accept();
}
