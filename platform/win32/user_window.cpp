// Window classes and windows of the user family: the window table, creation and
// destruction with their messages, window longs, the tree of parents and owners,
// geometry, host embedding and DefWindowProcW.
#include "platform/win32/ctl_bars.h"
#include "platform/win32/ctl_views.h"
#include "platform/win32/user_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <unordered_map>

namespace platform::user {

namespace {

// Guards the window table only, not the contents of a Wnd. It is a plain non-recursive mutex, so
// it is held just long enough to look up, insert or erase and is released before a message is
// sent; a window procedure that called Find under it would deadlock.
std::mutex tableMutex;
// Owns each Wnd through a unique_ptr, so a raw Wnd pointer stays valid when the map rehashes and
// dies only when DestroyTree removes the entry.
std::unordered_map<HWND, std::unique_ptr<Wnd>> windows;
// Starts above the fixed desktop handle 0x10000, so the first window is 0x10010, the next 0x10012,
// and neither can be taken for the desktop.
std::atomic<uintptr_t> nextHandle{0x10010};

std::mutex classMutex;
// Kept in registration order and guarded by classMutex. Each window also holds a shared_ptr to its
// class, so the class data outlives its removal from this list while something still points to it.
std::vector<std::shared_ptr<WndClass>> classes;
ATOM nextAtom = 0xC100;

// Gives the key under which class names are compared, so "Button" and "BUTTON" meet. It reads up
// to the terminating zero, so an atom passed as a name must be sorted out before it gets here.
std::u16string Fold(LPCWSTR s) {
    return QString::fromUtf16(s).toCaseFolded().toStdU16String();
}

// Looks up a class by atom or by folded name. A name match with the same instance wins at once.
// With exact set nothing else counts; without it a class of another instance is accepted, which is
// how an application finds the system classes registered with a null instance.
std::shared_ptr<WndClass> FindClass(LPCWSTR name, HINSTANCE instance, bool exact) {
    std::lock_guard<std::mutex> lock(classMutex);
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& c : classes)
            if (c->atom == atom) return c;
        return nullptr;
    }
    std::u16string key = Fold(name);
    std::shared_ptr<WndClass> any;
    for (auto& c : classes) {
        if (c->name != key) continue;
        if (c->wc.hInstance == instance) return c;
        // Keeps looking after a match from another instance, because a later entry may still match
        // the instance itself. If none does, the last one registered under the name is returned.
        if (!exact) any = c;
    }
    return any;
}

// The counter is atomic, so windows made on different threads get different handles without the
// table lock. Handles grow with creation, and the sorted order of AllWindows therefore runs from
// oldest to newest.
HWND NewHandle() {
    return reinterpret_cast<HWND>(nextHandle.fetch_add(2));
}

void Unlink(Wnd* w) {
    if (Wnd* p = Find(w->parent)) std::erase(p->children, w->handle);
}

// Tears down a window with all it owns and contains: owned windows first, then WM_DESTROY to this
// window, then its children, then WM_NCDESTROY, and last the table entry. Handlers can still look
// the handle up during both messages. The pointer passed in is dead after the call.
void DestroyTree(Wnd* w) {
    HWND h = w->handle;
    // Set before the first message, so that a DestroyWindow from inside a handler returns at once
    // and the recursion below passes over windows already on their way out.
    w->destroying = true;
    // Owned top-level windows go first.
    for (HWND other : AllWindows()) {
        Wnd* o = Find(other);
        if (o && o->owner == h && !o->destroying) DestroyTree(o);
    }
    OnDestroyedInput(h);
    SendGuarded(h, WM_DESTROY, 0, 0);
    // The handler of WM_DESTROY may have caused the entry to disappear, and then w no longer
    // points to anything.
    if (!Find(h)) return;
    // A copy is needed because each destroyed child takes itself out of w->children through
    // Unlink, which would upset a loop over the vector itself.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (Wnd* cw = Find(c); cw && !cw->destroying) DestroyTree(cw);
    KillWindowTimers(h);
    RemoveWindowMessages(h);
    SendGuarded(h, WM_NCDESTROY, 0, 0);
    if (w->ownDC) {
        DeleteDC(w->ownDC);
        w->ownDC = nullptr;
    }
    Unlink(w);
    // Only a widget made for this window is disposed of; one adopted from the host belongs to the
    // host. The deletion is deferred because this can run inside an event handler of that very
    // widget.
    if (w->widget && !w->hostWidget) {
        w->widget->hide();
        w->widget->deleteLater();
    }
    // Painters open on the image must end before the Wnd, and the QImage within it, is freed.
    if (!w->hostWidget) platform::gdi::ReleasePainters(&w->image);
    // Declared outside the locked block so that the Wnd is moved out under the lock but destroyed
    // after it is released; its destructor then cannot run into the table mutex.
    std::unique_ptr<Wnd> dead;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        auto it = windows.find(h);
        if (it != windows.end()) {
            dead = std::move(it->second);
            windows.erase(it);
        }
    }
}

// Gives the rectangle in the coordinates Wnd::rect uses: screen coordinates of the client area for
// a top-level widget, parent coordinates for a nested one. Without a widget the stored rectangle
// stands.
QRect HostRect(Wnd* w) {
    if (!w->widget) return w->rect;
    QWidget* wid = w->widget;
    if (wid->isWindow()) return QRect(wid->mapToGlobal(QPoint(0, 0)), wid->size());
    return wid->geometry();
}

} // namespace

// Turns a handle into its Wnd, or null for a null or unknown handle. The lock is gone when the
// pointer is returned, so the pointer holds only until the window is destroyed. After any call
// that can run a window procedure, look the handle up again before using it.
Wnd* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

// Copies the thread id out while the lock is held, so a caller on another thread never holds a
// pointer to a Wnd that its own thread may be destroying. Zero means no such window.
DWORD WindowThread(HWND hwnd) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = windows.find(hwnd);
    return it == windows.end() ? 0 : it->second->thread;
}

// Returns a sorted copy, so callers may create or destroy windows while they walk it. A handle in
// it can go stale on the way, hence the Find in the loops that use it.
std::vector<HWND> AllWindows() {
    std::lock_guard<std::mutex> lock(tableMutex);
    std::vector<HWND> all;
    all.reserve(windows.size());
    for (auto& [h, w] : windows)
        all.push_back(h);
    std::sort(all.begin(), all.end());
    return all;
}

// The origin is (0, 0) in either case. An adopted widget is asked for its size directly, because
// the host can resize it without touching w->rect.
QRect ClientRect(Wnd* w) {
    if (w->hostWidget && w->widget) return QRect(QPoint(0, 0), w->widget->size());
    return QRect(QPoint(0, 0), w->rect.size());
}

// Climbs from a window without a widget to the nearest ancestor that has one, adding offsets on
// the way. A child at (10, 20) inside a widgetless parent at (5, 5) gives (15, 25), which the next
// ancestor's widget then maps to the screen. With no widget in the chain the sum itself is the
// screen position.
QPoint ClientOriginOnScreen(Wnd* w) {
    if (w->widget) return w->widget->mapToGlobal(QPoint(0, 0));
    QPoint origin = w->rect.topLeft();
    for (Wnd* p = Find(w->parent); p; p = Find(p->parent)) {
        if (p->widget) return p->widget->mapToGlobal(origin);
        origin += p->rect.topLeft();
    }
    return origin;
}

// Gives the backing image the size of the window and keeps what was drawn: old pixels stay at the
// top left, new area is white, and what no longer fits is cut off. Adopted widgets are left alone.
void ResizeImage(Wnd* w) {
    if (w->hostWidget) return;
    QSize size = w->rect.size().expandedTo(QSize(0, 0));
    if (w->image.size() == size) return;
    // Must come before the image is replaced, since a painter still open on the old image would be
    // left with a paint device that has gone.
    platform::gdi::ReleasePainters(&w->image);
    // Each side is at least one pixel, because a QImage with an empty side is null and cannot be
    // painted on. A 0 by 20 window gets a 1 by 20 image.
    QImage fresh(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    fresh.fill(Qt::white);
    if (!w->image.isNull()) {
        QPainter p(&fresh);
        p.drawImage(0, 0, w->image);
    }
    w->image = fresh;
}

// Returns a pointer into the Wnd itself, so it ends with the window, and a later resize replaces
// the image behind it.
QImage* WindowImage(HWND hwnd) {
    Wnd* w = Find(hwnd);
    if (!w) return nullptr;
    if (w->image.isNull()) {
        if (w->hostWidget && w->widget) w->rect = QRect(QPoint(0, 0), w->widget->size());
        ResizeImage(w);
    }
    return &w->image;
}

// Asks Qt for a repaint after drawing into the image. update() only queues the repaint, so several
// drawings in a row can end in a single one.
void WindowImageDrawn(HWND hwnd) {
    Wnd* w = Find(hwnd);
    if (w && w->widget && !w->hostWidget) w->widget->update();
}

QSize ScreenSize() {
    // There may be no screen at all, and callers such as GetDesktopWindow's rectangle still need a
    // usable size, so a fixed one stands in.
    if (auto* screen = QGuiApplication::primaryScreen()) return screen->geometry().size();
    return QSize(1024, 768);
}

void RegisterSystemClasses() {
    static bool done = false;
    if (done) return;
    // Marked done before the registrations so that a nested call would return instead of starting
    // over. Both CreateWindowExW and GetClassInfoW call this first, so the built-in names resolve
    // however early they are used.
    done = true;
    // One structure is reused for all the registrations below. The style and the null instance
    // carry over from class to class, and only procedure, name, brush and cursor change.
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ScrollBarProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_SCROLLBAR);
    wc.lpszClassName = u"SCROLLBAR";
    RegisterClassW(&wc);
    struct {
        const char16_t* name;
        WNDPROC proc;
        int background;
    } controls[] = {
        {u"BUTTON", ButtonProc, COLOR_BTNFACE},    {u"STATIC", StaticProc, COLOR_BTNFACE},
        {u"EDIT", EditProc, COLOR_WINDOW},         {u"LISTBOX", ListBoxProc, COLOR_WINDOW},
        {u"COMBOBOX", ComboBoxProc, COLOR_WINDOW}, {u"#32770", DialogProc, COLOR_BTNFACE}};
    for (auto& c : controls) {
        wc.lpfnWndProc = c.proc;
        wc.lpszClassName = c.name;
        wc.hbrBackground = GetSysColorBrush(c.background);
        wc.hCursor = LoadCursorW(nullptr, c.proc == EditProc ? IDC_IBEAM : IDC_ARROW);
        RegisterClassW(&wc);
    }
    // The common controls, under the spelling GetClassNameW gives.
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    struct {
        const char16_t* name;
        WNDPROC proc;
        int background;
    } common[] = {{TOOLBARCLASSNAMEW, ToolbarProc, COLOR_BTNFACE},
                  {PROGRESS_CLASSW, ProgressProc, COLOR_BTNFACE},
                  {WC_TREEVIEWW, TreeViewProc, COLOR_WINDOW},
                  {WC_LISTVIEWW, ListViewProc, COLOR_WINDOW},
                  {MONTHCAL_CLASSW, MonthCalProc, COLOR_WINDOW},
                  {DATETIMEPICK_CLASSW, DateTimePickProc, COLOR_WINDOW}};
    for (auto& c : common) {
        wc.lpfnWndProc = c.proc;
        wc.lpszClassName = c.name;
        wc.hbrBackground = GetSysColorBrush(c.background);
        RegisterClassW(&wc);
    }
}

} // namespace platform::user

using namespace platform::user;

// Checks the class and adds a private copy of it to the list. Names must be real, non-empty
// strings. A second registration of the same folded name fails only for the same instance, so two
// modules can each have their own class of one name.
ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // FindClass takes classMutex itself, so this check has to come before the lock further down.
    if (FindClass(wc->lpszClassName, wc->hInstance, true)) {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto c = std::make_shared<WndClass>();
    c->wc = *wc;
    c->name = Fold(wc->lpszClassName);
    c->spelling = wc->lpszClassName;
    // The caller's strings need not outlive the call, so the stored copy drops both pointers. The
    // name lives on in two forms: folded for lookup, and as spelled for GetClassNameW.
    c->wc.lpszClassName = nullptr;
    c->wc.lpszMenuName = nullptr;
    std::lock_guard<std::mutex> lock(classMutex);
    c->atom = nextAtom++;
    classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    auto c = className ? FindClass(className, instance, true) : nullptr;
    if (!c) {
        SetLastError(1411); // ERROR_CLASS_DOES_NOT_EXIST
        return FALSE;
    }
    // A class still used by a window, of whatever thread, stays registered. Classes are compared
    // by shared_ptr identity, so a namesake of another instance does not block the removal.
    for (HWND h : AllWindows()) {
        Wnd* w = Find(h);
        if (w && w->cls == c) {
            SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    }
    std::lock_guard<std::mutex> lock(classMutex);
    std::erase(classes, c);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc) {
    RegisterSystemClasses();
    auto c = className ? FindClass(className, instance, false) : nullptr;
    if (!c || !wc) {
        SetLastError(1411);
        return FALSE;
    }
    *wc = c->wc;
    // The stored class has no name pointer, so the caller's own argument is handed back, even when
    // that is an atom.
    wc->lpszClassName = className;
    return TRUE;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
    Wnd* w = Find(hwnd);
    if (!w || !w->cls) return 0;
    switch (index) {
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(w->cls->wc.hCursor);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(w->cls->wc.hbrBackground);
    case GCL_STYLE:
        return w->cls->wc.style;
    case GCW_ATOM:
        return w->cls->atom;
    }
    return 0;
}

DWORD GetClassLongW(HWND hwnd, int index) {
    return static_cast<DWORD>(GetClassLongPtrW(hwnd, index));
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
    Wnd* w = Find(hwnd);
    if (!w || !name || maxCount <= 0) return 0;
    std::u16string n = w->cls ? w->cls->spelling : u"";
    // Leaves room for the terminator: "BUTTON" with maxCount 4 becomes "BUT" and the result is 3.
    // An adopted host widget has no class and yields an empty string.
    int len = std::min<int>(static_cast<int>(n.size()), maxCount - 1);
    std::copy_n(n.data(), len, name);
    name[len] = 0;
    return len;
}

// Builds the Wnd, enters it in the table, links it to its parent, gives it an image and perhaps a
// widget, and only then sends the creation messages. Each handler may destroy the window again,
// which is why the handle is looked up anew between the later steps.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    RegisterSystemClasses();
    auto cls = className ? FindClass(className, instance, false) : nullptr;
    if (!cls) {
        SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    Wnd* parentWnd = parent ? Find(parent) : nullptr;
    if (parent && !parentWnd) {
        SetLastError(1400);
        return nullptr;
    }
    if ((style & WS_CHILD) && !parentWnd) {
        SetLastError(1406); // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    CurrentQueue();
    auto owned = std::make_unique<Wnd>();
    Wnd* w = owned.get();
    w->handle = NewHandle();
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->style = style;
    w->exStyle = exStyle;
    w->instance = instance;
    w->thread = GetCurrentThreadId();
    w->acceptFiles = (exStyle & WS_EX_ACCEPTFILES) != 0;
    // A picture static may name its resource by id in place of a text.
    if (windowName)
        w->text =
            IS_INTRESOURCE(windowName)
                ? u"#" + QString::number(reinterpret_cast<ULONG_PTR>(windowName)).toStdU16String()
                : std::u16string(windowName);
    // The menu argument has two meanings: for a child it is the control id, kept in w->id. A
    // top-level window given a parent is owned instead, and the owner is the root above that
    // parent, so owners are not children themselves.
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parentWnd) {
        w->owner = GetAncestor(parent, GA_ROOT);
    }
    // The default applies to pairs: a default x discards the given y, and a default width discards
    // the given height.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 400;
        height = 300;
    }
    w->rect = QRect(x, y, std::max(0, width), std::max(0, height));
    {
        // The entry must exist before the first message, or the window procedure could not use its
        // own handle. Moving the unique_ptr does not move the Wnd, so w stays good.
        std::lock_guard<std::mutex> lock(tableMutex);
        windows[w->handle] = std::move(owned);
    }
    // The children vector runs from top to bottom, so a new child goes to the front. GetWindow,
    // SetWindowPos and ChildWindowFromPoint rely on that order.
    if (parentWnd && (style & WS_CHILD))
        parentWnd->children.insert(parentWnd->children.begin(), w->handle);
    ResizeImage(w);
    QWidget* parentWidget = (style & WS_CHILD) && parentWnd ? parentWnd->widget.data() : nullptr;
    // Widgets live on the UI thread; a window made by another thread has its procedure,
    // queue and image but nothing on the screen.
    if (IsUiThread()) w->widget = MakeWidget(w, parentWidget);
    HWND h = w->handle;

    // The structure lists height before width and y before x, the reverse of the arguments of this
    // function.
    CREATESTRUCTW cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // Creation is refused by a zero from WM_NCCREATE or by -1 from WM_CREATE. A zero from
    // WM_CREATE means success, so the two tests cannot be made alike.
    if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (Wnd* again = Find(h)) DestroyTree(again);
        SetLastError(1400);
        return nullptr;
    }
    // A handler may destroy its window during WM_CREATE and still report success.
    if (!Find(h)) return nullptr;
    SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->rect.width(), w->rect.height()));
    SendMessageW(h, WM_MOVE, 0, MAKELPARAM(w->rect.x(), w->rect.y()));
    if (Find(h) && (style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && parentWnd)
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id),
                     reinterpret_cast<LPARAM>(h));
    if (Find(h) && (style & WS_VISIBLE)) {
        // The visible bit comes off first and ShowWindow sets it again together with w->visible,
        // after WM_SHOWWINDOW has been handled.
        w->style &= ~WS_VISIBLE;
        ShowWindow(h, SW_SHOW);
    }
    return Find(h) ? h : nullptr;
}

// Only the thread that created a window may destroy it. A visible window is hidden first, so
// WM_SHOWWINDOW and the handover of focus happen while it is still whole; then the parent is told,
// and DestroyTree does the rest.
BOOL DestroyWindow(HWND hwnd) {
    Wnd* w = Find(hwnd);
    if (!w) {
        SetLastError(1400);
        return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A handler of WM_DESTROY that calls this again gets success and no second teardown.
    if (w->destroying) return TRUE;
    if (w->visible && !w->hostWidget) ShowWindow(hwnd, SW_HIDE);
    if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && Find(w->parent))
        SendGuarded(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id),
                    reinterpret_cast<LPARAM>(hwnd));
    if (Wnd* again = Find(hwnd)) DestroyTree(again);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    Wnd* w = Find(hwnd);
    return w != nullptr;
}

// Follows parents only, so an owned window is not a child of its owner, and a window is not its
// own child.
BOOL IsChild(HWND parent, HWND hwnd) {
    Wnd* w = Find(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

// Each ancestor up to the top must be visible too. An adopted widget ends the climb, because Qt
// already answers for everything above it. A parent handle that no longer resolves counts as
// invisible.
BOOL IsWindowVisible(HWND hwnd) {
    for (Wnd* w = Find(hwnd); w; w = Find(w->parent)) {
        if (w->hostWidget) return w->widget && w->widget->isVisible();
        if (!w->visible) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Wnd* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (w->widget) w->widget->setEnabled(enable != 0);
    // True only when the state really changes. Disabling an enabled window compares 0 with 1 and
    // goes on; disabling it again compares 1 with 1 and sends nothing. The result is the earlier
    // disabled state, not success.
    if (wasDisabled != !enable) {
        if (!enable && (GetFocus() == hwnd || IsChild(hwnd, GetFocus()))) SetFocus(nullptr);
        SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    return wasDisabled;
}

HWND GetParent(HWND hwnd) {
    Wnd* w = Find(hwnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent;
    return w->owner;
}

HWND SetParent(HWND hwnd, HWND newParent) {
    Wnd* w = Find(hwnd);
    Wnd* p = newParent ? Find(newParent) : nullptr;
    // The IsChild test refuses a parent from below the window itself. Such a link would close a
    // ring, and the loops that climb parents would not end.
    if (!w || (newParent && !p) || hwnd == newParent || (p && IsChild(hwnd, newParent))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND old = w->parent;
    Unlink(w);
    w->parent = newParent;
    if (p) {
        p->children.insert(p->children.begin(), hwnd);
        w->style |= WS_CHILD;
        w->style &= ~WS_POPUP;
    } else {
        w->style &= ~WS_CHILD;
    }
    if (w->widget && !w->hostWidget) {
        // QWidget::setParent hides the widget and resets its position, so geometry and visibility
        // are put back afterwards from the stored state.
        bool shown = w->visible;
        w->widget->setParent(p ? p->widget.data() : nullptr);
        w->widget->setGeometry(w->rect);
        w->widget->setVisible(shown);
    }
    return old ? old : GetDesktopWindow();
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Wnd* w = Find(hwnd);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT:
        while (w->parent && Find(w->parent))
            w = Find(w->parent);
        return w->handle;
    // Goes to the root first and then from owner to owner, so for a control in a dialog owned by a
    // main window the answer is the main window.
    case GA_ROOTOWNER: {
        HWND h = GetAncestor(hwnd, GA_ROOT);
        for (Wnd* r = Find(h); r && r->owner; r = Find(r->owner))
            h = r->owner;
        return h;
    }
    }
    return nullptr;
}

HWND GetDesktopWindow() {
    // The desktop is no window of the layer; its handle is a fixed non-null value that
    // IsWindow does not know.
    return reinterpret_cast<HWND>(0x10000);
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Wnd* w = Find(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return w->owner;
    Wnd* p = Find(w->parent);
    std::vector<HWND> siblings;
    if (p) {
        siblings = p->children;
    } else {
        // Top-level windows have no list of their own. Their siblings are the parentless windows
        // of the same thread in handle order, so next and previous follow creation and not
        // stacking.
        for (HWND h : AllWindows())
            if (Wnd* o = Find(h); o && !o->parent && o->thread == w->thread) siblings.push_back(h);
    }
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
        return it != siblings.end() && it != siblings.begin() ? *(it - 1) : nullptr;
    }
    return nullptr;
}

HWND GetTopWindow(HWND hwnd) {
    return GetWindow(hwnd, GW_CHILD);
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
    std::vector<HWND> candidates;
    if (parent) {
        Wnd* p = Find(parent);
        if (!p) return nullptr;
        candidates = p->children;
    } else {
        for (HWND h : AllWindows())
            if (Wnd* w = Find(h); w && !w->parent && !w->hostWidget) candidates.push_back(h);
    }
    // With childAfter given, candidates are skipped up to and including that one, so passing the
    // last result continues the search. A childAfter that is not among the candidates yields null.
    bool started = childAfter == nullptr;
    auto cls = className ? FindClass(className, nullptr, false) : nullptr;
    if (className && !cls) return nullptr;
    for (HWND h : candidates) {
        if (!started) {
            started = h == childAfter;
            continue;
        }
        Wnd* w = Find(h);
        if (!w || w->destroying) continue;
        if (cls && w->cls != cls) continue;
        if (windowName && w->text != std::u16string(windowName)) continue;
        return h;
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    return FindWindowExW(nullptr, nullptr, className, windowName);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    DWORD t = WindowThread(hwnd);
    if (processId) *processId = t ? GetCurrentProcessId() : 0;
    return t;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    Wnd* w = Find(hwnd);
    if (!w) {
        SetLastError(1400);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        // One index serves both relations: the parent if there is one, otherwise the owner.
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // Going through LONG sign-extends the value: a style with the top bit set, such as
        // WS_POPUP, comes back negative. Casting to DWORD restores the same 32 bits.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWL_USERDATA:
        return w->userData;
    case DWLP_MSGRESULT:
        return w->dlgResult;
    case DWLP_DLGPROC:
        return w->dlgProc;
    case DWLP_USER:
        return w->dlgUser;
    }
    SetLastError(1413); // ERROR_INVALID_INDEX
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Wnd* w = Find(hwnd);
    if (!w) {
        SetLastError(1400);
        return 0;
    }
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    // Clears the error so that a caller who gets 0 can tell a former value of 0 from a failure. It
    // follows the read above, which may have set an error of its own.
    SetLastError(0);
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWL_STYLE: {
        DWORD style = static_cast<DWORD>(value);
        bool visible = style & WS_VISIBLE;
        // Takes over every style bit except WS_VISIBLE, which keeps its old value here. If the
        // caller changed that bit, ShowWindow below makes the change, with message, widget and
        // focus, instead of the bit being flipped silently.
        w->style = (style & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        if (visible != ((old & WS_VISIBLE) != 0)) ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
        if (w->widget) w->widget->setEnabled(!(w->style & WS_DISABLED));
        break;
    }
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        w->acceptFiles = (w->exStyle & WS_EX_ACCEPTFILES) != 0;
        break;
    case GWL_USERDATA:
        w->userData = value;
        break;
    case DWLP_MSGRESULT:
        w->dlgResult = value;
        break;
    case DWLP_DLGPROC:
        w->dlgProc = value;
        break;
    case DWLP_USER:
        w->dlgUser = value;
        break;
    default:
        SetLastError(1413);
        return 0;
    }
    return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

int GetDlgCtrlID(HWND hwnd) {
    Wnd* w = Find(hwnd);
    return w ? static_cast<int>(w->id) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!Find(hwnd)) return FALSE;
    // Text goes through the window procedure and not straight into w->text, so a control that
    // handles WM_SETTEXT itself sees the change. A null text is sent as an empty string.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE
                                                                                          : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
    if (!Find(hwnd) || !text || maxCount <= 0) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND hwnd) {
    if (!Find(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    Wnd* w = Find(hwnd);
    if (!w || !name) return FALSE;
    // Properties are keyed by string. A name given as an atom becomes a string of one character
    // with the atom's value, and GetPropW and RemovePropW must build the key the same way to find
    // it.
    w->props[IS_INTRESOURCE(name)
                 ? std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))
                 : std::u16string(name)] = data;
    return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
    Wnd* w = Find(hwnd);
    if (!w || !name) return nullptr;
    auto key = IS_INTRESOURCE(name)
                   ? std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))
                   : std::u16string(name);
    auto it = w->props.find(key);
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
    HANDLE h = GetPropW(hwnd, name);
    if (Wnd* w = Find(hwnd); w && h) {
        auto key = IS_INTRESOURCE(name)
                       ? std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))
                       : std::u16string(name);
        w->props.erase(key);
    }
    return h;
}

// Geometry.

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Wnd* w = Find(hwnd);
    if (!w) {
        SetLastError(1400);
        return FALSE;
    }
    if (w->hostWidget) return TRUE;
    QRect old = w->rect;
    QRect now = old;
    if (!(flags & SWP_NOMOVE)) now.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) now.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    if (!(flags & SWP_NOZORDER) && w->parent) {
        if (Wnd* p = Find(w->parent)) {
            auto& kids = p->children;
            // The window leaves the list before the place is looked up. With children A, B, C,
            // putting A after B first gives B, C and then B, A, C. An insertAfter that is not a
            // sibling puts the window last.
            std::erase(kids, hwnd);
            if (insertAfter == HWND_BOTTOM)
                kids.push_back(hwnd);
            else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST)
                kids.insert(kids.begin(), hwnd);
            else {
                auto it = std::find(kids.begin(), kids.end(), insertAfter);
                kids.insert(it == kids.end() ? kids.end() : it + 1, hwnd);
            }
            if (w->widget && !w->widget->isWindow()) {
                if (insertAfter == HWND_BOTTOM)
                    w->widget->lower();
                else
                    w->widget->raise();
            }
        }
    }
    bool sized = now.size() != old.size();
    bool moved = now.topLeft() != old.topLeft();
    // Rectangle, image and widget are all brought up to date before the message, so a handler that
    // asks for the size or draws meets the new state.
    w->rect = now;
    if (sized) ResizeImage(w);
    if (w->widget && (sized || moved)) w->widget->setGeometry(now);
    if (sized || moved) {
        WINDOWPOS wp{hwnd, insertAfter, now.x(), now.y(), now.width(), now.height(), flags};
        SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    }
    // The handler may have destroyed the window; the move itself was done, so this still counts as
    // success.
    if (!Find(hwnd)) return TRUE;
    if (sized && !(flags & SWP_NOREDRAW)) {
        UINT cs = w->cls ? w->cls->wc.style : 0;
        // Works out what must be repainted. Growing from 100 by 50 to 120 by 50 exposes only the
        // strip of 20 by 50 at the right, and shrinking exposes nothing. A class with either
        // redraw style repaints the whole client area.
        QRegion exposed = (cs & (CS_HREDRAW | CS_VREDRAW))
                              ? QRegion(ClientRect(w))
                              : QRegion(ClientRect(w)) - QRegion(QRect(QPoint(0, 0), old.size()));
        if (!exposed.isEmpty()) {
            w->update += exposed;
            w->erasePending = true;
            ScheduleDrain();
        }
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, SW_SHOWNA);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Returns the former visibility, not success. Minimizing is handled as hiding, and a call that
// changes nothing sends no message. For an adopted widget only the widget is switched.
BOOL ShowWindow(HWND hwnd, int cmd) {
    Wnd* w = Find(hwnd);
    if (!w) return FALSE;
    BOOL was = w->visible ? TRUE : FALSE;
    if (w->hostWidget) {
        if (w->widget) w->widget->setVisible(cmd != SW_HIDE);
        return was;
    }
    bool show = cmd != SW_HIDE && cmd != SW_MINIMIZE;
    if (show == w->visible) return was;
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // WM_SHOWWINDOW goes out before the state changes, and its handler may destroy the window.
    if (!Find(hwnd)) return was;
    w->visible = show;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    if (w->widget) {
        if (show && w->widget->isWindow() && (cmd == SW_SHOWMAXIMIZED || (w->style & WS_MAXIMIZE)))
            w->widget->showMaximized();
        else
            w->widget->setVisible(show);
    }
    if (show) {
        // The image may be out of date after a hidden spell, so the whole client area is marked
        // for erasing and painting.
        w->update += QRegion(ClientRect(w));
        w->erasePending = true;
        ScheduleDrain();
    } else if (GetFocus() == hwnd || IsChild(hwnd, GetFocus())) {
        // Focus must not stay in a hidden window or in one of its children, so it moves to the
        // parent, or to nothing for a top-level window.
        SetFocus(w->parent);
    }
    return was;
}

// The desktop is the screen: its client and window rectangles are the screen's.
static bool DesktopRect(HWND hwnd, LPRECT rect) {
    // False means that the ordinary window path should go on, which then also reports a null rect
    // as an error.
    if (hwnd != GetDesktopWindow() || !rect) return false;
    const QSize screen = ScreenSize();
    *rect = RECT{0, 0, screen.width(), screen.height()};
    return true;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (DesktopRect(hwnd, rect)) return TRUE;
    Wnd* w = Find(hwnd);
    if (!w || !rect) {
        SetLastError(1400);
        return FALSE;
    }
    QRect c = ClientRect(w);
    *rect = RECT{0, 0, c.width(), c.height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (DesktopRect(hwnd, rect)) return TRUE;
    Wnd* w = Find(hwnd);
    if (!w || !rect) {
        SetLastError(1400);
        return FALSE;
    }
    // The rectangle comes from the screen origin and not from w->rect, which for a child is
    // relative to its parent.
    QPoint o = ClientOriginOnScreen(w);
    QRect c = ClientRect(w);
    *rect = RECT{o.x(), o.y(), o.x() + c.width(), o.y() + c.height()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    Wnd* w = Find(hwnd);
    if (!w || !pt) return FALSE;
    QPoint o = ClientOriginOnScreen(w);
    pt->x += o.x();
    pt->y += o.y();
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    Wnd* w = Find(hwnd);
    if (!w || !pt) return FALSE;
    QPoint o = ClientOriginOnScreen(w);
    pt->x -= o.x();
    pt->y -= o.y();
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    // A null handle stands for the screen, whose origin stays at (0, 0).
    QPoint a, b;
    if (from) {
        Wnd* w = Find(from);
        if (!w) return 0;
        a = ClientOriginOnScreen(w);
    }
    if (to) {
        Wnd* w = Find(to);
        if (!w) return 0;
        b = ClientOriginOnScreen(w);
    }
    // With origins (100, 50) for from and (30, 20) for to, the shift is (70, 30), and the point
    // (5, 5) becomes (75, 35). The result packs the shift, x in the low word and y in the high
    // word.
    QPoint d = a - b;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += d.x();
        points[i].y += d.y();
    }
    // A shift of (0, 0) also returns 0, so the cleared error is what sets it apart.
    SetLastError(0);
    return MAKELONG(static_cast<short>(d.x()), static_cast<short>(d.y()));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) {
    // Windows of the layer have no frame of their own: the window is its client area.
    return rect ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL IsZoomed(HWND hwnd) {
    Wnd* w = Find(hwnd);
    return w && w->widget && w->widget->isMaximized();
}

BOOL IsIconic(HWND hwnd) {
    Wnd* w = Find(hwnd);
    return w && w->widget && w->widget->isMinimized();
}

namespace {
// Position changes collected between BeginDeferWindowPos and EndDeferWindowPos. The HDWP handed to
// the caller is a raw pointer to this object. It is freed by EndDeferWindowPos or by a failing
// DeferWindowPos, and must not be used after either.
struct DeferredPositions {
    struct Entry {
        HWND hwnd, after;
        int x, y, cx, cy;
        UINT flags;
    };
    std::vector<Entry> entries;
};
} // namespace

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* d = new DeferredPositions;
    // The count is only a hint for the allocation; more entries than announced are accepted.
    d->entries.reserve(count);
    return d;
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) {
    auto* d = static_cast<DeferredPositions*>(info);
    if (!d) return nullptr;
    if (!IsWindow(hwnd)) {
        // As on the system, a failed entry ends the whole deferral.
        delete d;
        SetLastError(1400);
        return nullptr;
    }
    d->entries.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
    return d;
}

BOOL EndDeferWindowPos(HDWP info) {
    auto* d = static_cast<DeferredPositions*>(info);
    if (!d) return FALSE;
    BOOL ok = TRUE;
    // Applies the entries one after another in the order they were added. A window that has gone
    // since then makes the result FALSE but does not stop the others.
    for (auto& e : d->entries)
        if (!SetWindowPos(e.hwnd, e.after, e.x, e.y, e.cx, e.cy, e.flags)) ok = FALSE;
    delete d;
    return ok;
}

// Gives a host widget a handle so that windows of the layer can be created inside it. A widget
// that already has one, adopted or made by the layer, gets the same handle back. The new Wnd has
// no class, and its widget stays the property of the host.
HWND HwndFromWidget(QWidget* widget) {
    if (!widget) return nullptr;
    for (HWND h : AllWindows())
        if (Wnd* w = Find(h); w && w->widget == widget) return h;
    CurrentQueue();
    auto owned = std::make_unique<Wnd>();
    Wnd* w = owned.get();
    w->handle = NewHandle();
    w->hostWidget = true;
    w->widget = widget;
    w->thread = GetCurrentThreadId();
    w->visible = widget->isVisible();
    w->style = widget->isWindow() ? WS_OVERLAPPED : WS_CHILD;
    w->rect = HostRect(w);
    HWND h = w->handle;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        windows[h] = std::move(owned);
    }
    // Captures the handle and not the Wnd, which may be gone by then. The widget is already being
    // destroyed when the signal arrives, so the pointer is cleared first and DestroyTree does not
    // touch it.
    QObject::connect(widget, &QObject::destroyed, [h] {
        if (Wnd* dead = Find(h)) {
            dead->widget = nullptr;
            DestroyTree(dead);
        }
    });
    return h;
}

QWidget* WidgetFromHwnd(HWND hwnd) {
    Wnd* w = Find(hwnd);
    return w ? w->widget.data() : nullptr;
}

HWND WindowFromPoint(POINT pt) {
    QWidget* at = QApplication::widgetAt(QPoint(pt.x, pt.y));
    // Climbs from the innermost widget, since the one under the point may be a part of a window's
    // widget with no handle of its own.
    for (QWidget* wid = at; wid; wid = wid->parentWidget()) {
        for (HWND h : AllWindows())
            if (Wnd* w = Find(h); w && w->widget == wid) return h;
    }
    // Offscreen windows overlap freely: the topmost visible window of the layer whose
    // rectangle holds the point answers.
    HWND best = nullptr;
    for (HWND h : AllWindows()) {
        Wnd* w = Find(h);
        if (!w || !IsWindowVisible(h) || w->hostWidget) continue;
        QRect r(ClientOriginOnScreen(w), ClientRect(w).size());
        if (r.contains(QPoint(pt.x, pt.y))) best = h; // later handles are children or newer windows
    }
    return best;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    Wnd* p = Find(parent);
    if (!p) return nullptr;
    if (!ClientRect(p).contains(QPoint(pt.x, pt.y))) return nullptr;
    // Goes from the top child down, and the first hit wins. Rectangles are relative to the parent,
    // like the point. Hidden and disabled children count as well. A point outside the parent gives
    // null; one that hits no child gives the parent.
    for (HWND c : p->children) {
        Wnd* w = Find(c);
        if (w && w->rect.contains(QPoint(pt.x, pt.y))) return c;
    }
    return parent;
}

// Fallback for messages a window procedure does not handle itself. It holds the standard text and
// font storage, passes some input messages on to the parent and turns position changes into
// WM_SIZE and WM_MOVE. Anything not listed returns 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE:
        // Must not be zero, since CreateWindowExW takes zero as a refusal.
        return TRUE;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        if (w->widget && w->widget->isWindow())
            w->widget->setWindowTitle(QString::fromStdU16String(w->text));
        return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        int max = static_cast<int>(wParam);
        if (!buf || max <= 0) return 0;
        // Truncates to leave room for the terminator and returns the length without it: ten
        // characters into a buffer of 4 copy 3 and return 3.
        int len = std::min<int>(static_cast<int>(w->text.size()), max - 1);
        std::copy_n(w->text.data(), len, buf);
        buf[len] = 0;
        return len;
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls ? w->cls->wc.hbrBackground : nullptr;
        // Zero tells the sender that nothing was erased. That is also the answer for adopted
        // widgets, which have no class.
        if (!brush) return 0;
        // A class background given as colour index + 1.
        if (reinterpret_cast<ULONG_PTR>(brush) <= COLOR_MENUBAR + 1)
            brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(brush)) - 1);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_SETCURSOR:
        // The parent is asked first, and through its own default handling so is each child
        // window's parent above it. An ancestor that returns nonzero has set the cursor, and the
        // class cursor is then left out.
        if (w->parent && (w->style & WS_CHILD) && Find(w->parent) &&
            SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) == HTCLIENT && w->cls && w->cls->wc.hCursor) {
            SetCursor(w->cls->wc.hCursor);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEWHEEL:
        // An unhandled wheel turn climbs to the parent, so a scrolling container still reacts when
        // the pointer is over a plain control inside it.
        if (w->parent && (w->style & WS_CHILD) && Find(w->parent))
            return SendMessageW(w->parent, msg, wParam, lParam);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    // WM_SIZE and WM_MOVE after a SetWindowPos come from here. A window procedure that handles
    // this message without passing it on gets neither of them. The handler of WM_SIZE may destroy
    // the window, hence the check before WM_MOVE.
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp && !(wp->flags & SWP_NOSIZE))
            SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(wp->cx, wp->cy));
        if (wp && !(wp->flags & SWP_NOMOVE) && Find(hwnd))
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
        // Sets the text and background colours on the control's device context and returns the
        // brush to match: window colour for edits and list boxes, button face for the rest. Text
        // background and filled area must agree, or the text would stand on patches of another
        // colour.
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(reinterpret_cast<HDC>(wParam),
                   GetSysColor(msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX
                                   ? COLOR_WINDOW
                                   : COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(
            msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE));
    case WM_SETFONT:
        // Only the handle is stored. The font stays with whoever created it and is not deleted
        // here.
        w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_GETDLGCODE:
        return 0;
    case WM_MOUSEACTIVATE:
        return 1; // MA_ACTIVATE
    case WM_CONTEXTMENU:
        if (w->parent && (w->style & WS_CHILD) && Find(w->parent))
            return SendMessageW(w->parent, msg, wParam, lParam);
        return 0;
    }
    return 0;
}
