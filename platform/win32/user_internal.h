// Internal structures of the user family: window objects, classes, per-thread queues.
// Not part of the layer's public headers.
#pragma once

#include "platform/win32/user.h"
#include "platform/win32/gdi_internal.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

class QLabel;

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QKeyEvent;

namespace platform::user {

struct WndClass {
    WNDCLASSW wc{};
    std::u16string name;     // folded: classes are found without regard to case
    std::u16string spelling; // as registered, for GetClassNameW
    ATOM atom = 0;
};

struct ScrollState {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
    bool shown = true;
};

struct Wnd {
    HWND handle = nullptr;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;      // the parent of a child window
    HWND owner = nullptr;       // the owner of a top-level window
    std::vector<HWND> children; // top of the z-order first
    QRect rect;                 // relative to the parent's client area, or the screen
    std::u16string text;
    DWORD thread = 0;
    bool visible = false;
    bool destroying = false;
    bool hostWidget = false; // wraps a host's QWidget (HwndFromWidget)
    bool acceptFiles = false;
    QPointer<QWidget> widget;
    QImage image; // the backing image of the client area
    QRegion update;
    bool erasePending = false;
    HDC ownDC = nullptr;
    ScrollState scroll[2];
    std::map<std::u16string, HANDLE> props;
    // Dialog boxes
    LONG_PTR dlgProc = 0, dlgResult = 0, dlgUser = 0;
    HFONT font = nullptr;
    int sbCtlState = 0;
    bool isDialog = false;
    bool dlgEnded = false;
    INT_PTR dlgEndResult = 0;
    QPointer<QWidget> control; // the Qt widget of a button, static or edit control
    int check = BST_UNCHECKED;
};

// Window table (thread-safe lookups; the objects are touched by their own thread).
Wnd* Find(HWND hwnd);
DWORD WindowThread(HWND hwnd); // 0 when no such window
std::vector<HWND> AllWindows();
bool IsUiThread();

// Queues.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
    bool queued = false;
};

struct Queue {
    DWORD thread = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    // Cross-thread SendMessageW requests answered by this thread.
    struct SentCall {
        MSG msg;
        LRESULT result = 0;
        bool done = false;
    };
    std::deque<std::shared_ptr<SentCall>> sent;
    int loopDepth = 0; // running GetMessageW/PeekMessageW loops of the layer
    bool draining = false;
};

Queue* CurrentQueue(); // creates the calling thread's queue
std::shared_ptr<Queue> QueueOf(DWORD thread);
void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD typed = 0);
void ScheduleDrain();
void RemoveWindowMessages(HWND hwnd);
void KillWindowTimers(HWND hwnd);
std::chrono::steady_clock::time_point NextTimerDue(Queue* q, bool* any);
LRESULT SendGuarded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Windows.
void ResizeImage(Wnd* w);
QRect ClientRect(Wnd* w);
QPoint ClientOriginOnScreen(Wnd* w);
void PaintPendingChanged();
bool AnyUpdatePending(HWND filter, HWND* found);
void OnDestroyedInput(HWND hwnd);
void CaretPaint(HWND hwnd, QPainter& painter);
void BeforeDispatch(const MSG* msg);

// Resources that a module declares in its own source, found by module and name (an id
// given with MAKEINTRESOURCEW, or a text).
enum class ResourceKind { Dialog, Bitmap, IconGroup };
// Frees an icon of the layer (a shared one stays); false when the handle is not an icon.
bool DestroyLoadedIcon(HICON icon);
void RegisterResource(ResourceKind kind, const void* anchor, LPCWSTR name, const void* data);
const void* FindResourceData(ResourceKind kind, HINSTANCE instance, LPCWSTR name);

// Input record.
void SetKeyDown(int vk, bool down);
void SetCursorPosRecord(QPoint screen);
void ApplyCursor(HWND hwnd);
HCURSOR ClassCursor(HWND hwnd);

// The widget that shows a window of the layer and turns Qt events into messages.
QWidget* MakeWidget(Wnd* w, QWidget* parent);

// Scroll-bar controls ("SCROLLBAR" class).
void RegisterSystemClasses();
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);

// What the controls share: a notification to the parent as WM_COMMAND, the Qt widget
// filling the window, and the default handling of focus, enabling, fonts and painting.
void Command(HWND control, WORD code);
void Fill(Wnd* w, QWidget* control);
LRESULT ControlDefault(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);

// Common ground of the controls.
int VirtualKey(int qtKey, Qt::KeyboardModifiers mods, quint32 nativeVk);
DWORD TypedChars(QKeyEvent* e, int vk);
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
void RecordModifiers(Qt::KeyboardModifiers mods);
void RecordButtons(Qt::MouseButtons buttons);
// Keys typed into a control's Qt widget go through the window's procedure chain first
// (WM_GETDLGCODE in a dialog, then WM_KEYDOWN, WM_CHAR, WM_KEYUP), so that subclass
// procedures can take or swallow them; the Qt widget acts only on what reaches the class.
void RouteKeys(HWND hwnd, QWidget* widget);
// A class procedure's own handling of WM_KEYDOWN, WM_KEYUP and WM_CHAR: the Qt widget gets
// the key (the one typed, or one made from the message when a program sent it).
LRESULT KeyToWidget(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);
// Mouse input on a Qt view's viewport becomes the window's mouse messages, sent through
// its procedure chain at once; the view itself only shows.
void RouteViewMouse(HWND hwnd, QWidget* viewport);
// Sends WM_NOTIFY from a control to its parent, the header filled in here; 0 when the
// control has no parent.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* hdr);
// WM_SETFOCUS and WM_KILLFOCUS of a common control: the Qt widget takes the focus, the parent
// hears NM_SETFOCUS or NM_KILLFOCUS.
LRESULT FocusNotify(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);
// A text handed back in a record: the text the pointer names, null or the callback marker
// giving the empty text.
std::u16string TextFromRecord(LPCWSTR text);
// Copies a text into a caller's buffer of `size` characters, cut to fit and terminated;
// the number of characters copied.
int CopyToBuffer(const std::u16string& text, LPWSTR buffer, int size);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MonthCalProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DateTimePickProc(HWND, UINT, WPARAM, LPARAM);
// Owner-drawn buttons and statics: no Qt widget, the parent draws into the window's image.
bool IsOwnerDrawn(Wnd* w);
LRESULT OwnerDrawProc(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);
// Toolbars and progress bars; statics that show a picture, and the frame and centring of text
// statics (their Qt label).
LRESULT CALLBACK ToolbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
bool StaticShowsPicture(Wnd* w);
LRESULT StaticPictureProc(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);
void StyleStaticLabel(Wnd* w, ::QLabel* label);

} // namespace platform::user
