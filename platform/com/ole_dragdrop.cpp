// Drop-target registration, DoDragDrop through the drag hook, and Qt drag events handed
// to registered targets.
#include "platform/com/ole_internal.h"
#include "platform/com/runtime.h"
#include "platform/win32/user.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QWidget>

#include <map>
#include <mutex>

namespace {

// ---------------------------------------------------------------------------------------
// Registration and external locks
// ---------------------------------------------------------------------------------------

struct Registrations {
    // Guards both maps. It is not recursive and is held only for map work and AddRef, so Release,
    // which may run a target's own code, has to happen after it is let go.
    std::mutex lock;
    std::map<HWND, IDropTarget*> targets; // each holds one reference
    // Outstanding external locks per object. The entry goes away when its count reaches zero, so a
    // stored count is at least 1.
    std::map<IUnknown*, int> locks;
};

// The table is created on first use and never deleted, so it can still be used while other static
// objects are being destroyed at exit.
Registrations& Table() {
    static Registrations* table = new Registrations;
    return *table;
}

// The registered target of a window, with a reference for the caller; null when none.
IDropTarget* TargetOf(HWND window) {
    Registrations& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.targets.find(window);
    if (it == t.targets.end()) return nullptr;
    // The reference is added while the lock is held. Otherwise a concurrent RevokeDragDrop could
    // release the table's reference between the lookup and the return.
    it->second->AddRef();
    return it->second;
}

// The target of the window or its nearest registered ancestor (with a reference).
IDropTarget* TargetFor(HWND window, HWND* registered) {
    for (HWND w = window; w; w = GetParent(w)) {
        if (IDropTarget* target = TargetOf(w)) {
            // The caller gets the window that holds the registration, which may be an ancestor of
            // the one asked about. StillRegistered needs exactly that window later.
            if (registered) *registered = w;
            return target;
        }
    }
    return nullptr;
}

// Whether window still has this target registered.
bool StillRegistered(HWND window, IDropTarget* target) {
    Registrations& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.targets.find(window);
    // The pointer is compared as well: a window that was revoked and registered again with another
    // target does not count as still registered.
    return it != t.targets.end() && it->second == target;
}

// Probes the thread's COM state. S_FALSE means a single-threaded apartment already existed; S_OK
// means the probe itself just created one, so the answer is no. Both successes are balanced by
// CoUninitialize, and a thread in another mode fails the call and also gives false.
bool OleInitialized() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (hr == S_OK || hr == S_FALSE) CoUninitialize();
    return hr == S_FALSE;
}

POINTL PointOf(POINT p) {
    return POINTL{p.x, p.y};
}

// ---------------------------------------------------------------------------------------
// The drag loop
// ---------------------------------------------------------------------------------------

class Session final : public PlatformDragSession {
public:
    Session(IDataObject* data, IDropSource* source, DWORD allowed)
        : data_(data), source_(source), allowed_(allowed) {}
    ~Session() override { Forget(); }

    // One turn of the drag loop, called by a hook until it returns false. The source decides first
    // whether to go on, drop or cancel; only when it answers S_OK is the target under the pointer
    // updated and feedback given.
    bool Step(POINT screen, DWORD keys, bool escape) override {
        if (done_) return false;
        HRESULT answer = source_->QueryContinueDrag(escape ? TRUE : FALSE, keys);
        if (target_ && !StillRegistered(targetWindow_, target_)) Forget(); // revoked: silent
        if (answer == DRAGDROP_S_DROP) {
            // effect_ is the answer to the last Move. Releasing the button over a target that last
            // answered DROPEFFECT_NONE therefore sends DragLeave, not Drop, and the drag ends as
            // cancelled.
            if (target_ && effect_ != DROPEFFECT_NONE) {
                IDropTarget* target = target_;
                target->AddRef(); // the target may revoke itself and its window in Drop
                DWORD effect = allowed_;
                HRESULT hr = target->Drop(data_, keys, PointOf(screen), &effect);
                target->Release();
                Finish(DRAGDROP_S_DROP, SUCCEEDED(hr) ? effect & allowed_ : DROPEFFECT_NONE);
            } else {
                Leave();
                Finish(DRAGDROP_S_CANCEL, DROPEFFECT_NONE);
            }
            return false;
        }
        if (answer != S_OK) { // DRAGDROP_S_CANCEL or a failure
            Leave();
            Finish(answer == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : answer, DROPEFFECT_NONE);
            return false;
        }
        // Move comes before GiveFeedback, so the source is shown the effect at the current
        // position rather than the previous one.
        Move(screen, keys);
        source_->GiveFeedback(effect_);
        return true;
    }
    IDataObject* Data() const override { return data_; }
    DWORD AllowedEffects() const override { return allowed_; }
    void Finish(HRESULT result, DWORD effect) override {
        if (done_) return;
        // Forget resets effect_ to none, so it must run before the final effect is stored. The
        // first Finish wins; the check above ignores later calls.
        Forget();
        done_ = true;
        result_ = result;
        effect_ = effect;
    }

    // A hook that left the drag unfinished cancels it.
    void End() {
        if (!done_) {
            Leave();
            Finish(DRAGDROP_S_CANCEL, DROPEFFECT_NONE);
        }
    }
    HRESULT Result() const { return result_; }
    DWORD Effect() const { return effect_; }

private:
    void Move(POINT screen, DWORD keys) {
        HWND window = nullptr;
        // TargetFor hands over a reference. It either becomes the session's own in target_ or is
        // released below when the target has not changed.
        IDropTarget* target = TargetFor(WindowFromPoint(screen), &window);
        DWORD effect = allowed_;
        if (target != target_) {
            // The old target gets its DragLeave before the new one gets DragEnter. Leave also
            // clears target_, so the assignment below loses no reference.
            Leave();
            target_ = target;
            targetWindow_ = window;
            // A target that fails DragEnter is dropped without DragLeave. As target_ is null
            // again, the next move over it tries DragEnter once more.
            if (target_ && FAILED(target_->DragEnter(data_, keys, PointOf(screen), &effect)))
                Forget();
        } else {
            if (target) target->Release(); // the session holds one already
            if (target_ && FAILED(target_->DragOver(keys, PointOf(screen), &effect)))
                effect = DROPEFFECT_NONE;
        }
        // A target may answer with effects the source never offered; the mask removes them. With
        // only copy allowed, an answer of move becomes none.
        effect_ = target_ ? effect & allowed_ : DROPEFFECT_NONE;
    }
    void Leave() {
        if (target_) target_->DragLeave();
        Forget();
    }
    // Gives the target up without telling it. Leave is the variant that sends DragLeave first.
    void Forget() {
        if (target_) target_->Release();
        target_ = nullptr;
        targetWindow_ = nullptr;
        effect_ = DROPEFFECT_NONE;
    }

    // Both interfaces are borrowed. DoDragDrop holds a reference to each until after End has run.
    IDataObject* data_;
    IDropSource* source_;
    DWORD allowed_;
    IDropTarget* target_ = nullptr;
    HWND targetWindow_ = nullptr;
    DWORD effect_ = DROPEFFECT_NONE;
    bool done_ = false;
    HRESULT result_ = DRAGDROP_S_CANCEL;
};

Qt::DropActions ActionsOf(DWORD effects) {
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    return actions;
}

DWORD EffectsOf(Qt::DropActions actions) {
    DWORD effects = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction) effects |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction) effects |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction) effects |= DROPEFFECT_LINK;
    return effects;
}

// Reduces an effect mask to one action, with move before copy before link. Copy and move together
// give MoveAction; no known bit gives IgnoreAction.
Qt::DropAction ActionOf(DWORD effect) {
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// The data object of the drag this process runs through QDrag, for its own targets.
IDataObject* activeDragData = nullptr;

void QtDrag(PlatformDragSession& session) {
    auto* mime = new (std::nothrow) platform_ole::BlockMimeData;
    if (!mime || FAILED(platform_ole::FillMimeData(session.Data(), mime))) {
        delete mime;
        session.Finish(E_OUTOFMEMORY, DROPEFFECT_NONE);
        return;
    }
    QDrag drag(qGuiApp);
    // The drag owns the MIME data from here on, so only the failure path above deletes it.
    drag.setMimeData(mime);
    DWORD allowed = session.AllowedEffects();
    // The previous value is kept and put back, so a drag started while another is running does not
    // lose the outer one's data object.
    IDataObject* previous = activeDragData;
    activeDragData = session.Data();
    // exec runs until the drag ends. Drag events delivered to this process meanwhile reach
    // DragEventToTarget, which finds the original data object in activeDragData.
    Qt::DropAction action = drag.exec(
        ActionsOf(allowed), (allowed & DROPEFFECT_MOVE) ? Qt::MoveAction : Qt::CopyAction);
    activeDragData = previous;
    session.Finish(action == Qt::IgnoreAction ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP,
                   EffectsOf(action));
}

std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}
// Callers hold HookLock while they read or replace the hook.
PlatformDragHook& Hook() {
    static PlatformDragHook hook;
    return hook;
}

// ---------------------------------------------------------------------------------------
// Qt drag events over registered windows
// ---------------------------------------------------------------------------------------

// The drag that Qt events are bringing in: its target and its data object.
struct QtDragState {
    // target and data each own a reference that Clear releases. window is the registered window,
    // not necessarily the one the event arrived at.
    IDropTarget* target = nullptr;
    HWND window = nullptr;
    IDataObject* data = nullptr;
    void Clear() {
        if (target) target->Release();
        if (data) data->Release();
        *this = QtDragState{};
    }
};
QtDragState qtDrag;

DWORD KeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    DWORD keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    if (modifiers & Qt::AltModifier) keys |= MK_ALT;
    return keys;
}

} // namespace

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
    if (!OleInitialized()) return CO_E_NOTINITIALIZED;
    if (!window || !IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
    if (!target) return E_INVALIDARG;
    Registrations& t = Table();
    std::lock_guard guard(t.lock);
    // A second registration is refused and the first stays. The check precedes AddRef, so there is
    // nothing to undo.
    if (t.targets.count(window)) return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    t.targets.emplace(window, target);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
    IDropTarget* target = nullptr;
    {
        Registrations& t = Table();
        std::lock_guard guard(t.lock);
        auto it = t.targets.find(window);
        if (it == t.targets.end()) return DRAGDROP_E_NOTREGISTERED;
        target = it->second;
        // The table's reference moves to the local pointer and is released after the lock is gone,
        // because a last Release may run code that comes back to this table.
        t.targets.erase(it);
    }
    // A drag in progress over this window lets go of the target as well. The table's reference is
    // still held here, so the target stays valid during the comparison and Clear.
    if (qtDrag.target == target && qtDrag.window == window) qtDrag.Clear();
    target->Release();
    return S_OK;
}

HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL) {
    if (!object) return E_INVALIDARG;
    Registrations& t = Table();
    {
        std::lock_guard guard(t.lock);
        if (lock) {
            ++t.locks[object];
        } else {
            auto it = t.locks.find(object);
            // An unlock without a matching lock succeeds but releases nothing, so it cannot take
            // away a reference that was not added here.
            if (it == t.locks.end()) return S_OK;
            if (--it->second == 0) t.locks.erase(it);
        }
    }
    if (lock)
        object->AddRef();
    else
        object->Release();
    return S_OK;
}

PlatformDragHook SetPlatformDragHook(PlatformDragHook hook) {
    std::lock_guard guard(HookLock());
    PlatformDragHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect) {
    if (!data || !source || !effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    PlatformDragHook hook;
    {
        std::lock_guard guard(HookLock());
        // The hook is copied and then called without the lock, so it can replace the hook or start
        // another drag without blocking on HookLock.
        hook = Hook();
    }
    data->AddRef();
    source->AddRef();
    Session session(data, source, allowedEffects);
    if (hook)
        hook(session);
    else
        QtDrag(session);
    // Must come before the effect and result are read: it turns a drag the hook abandoned into a
    // cancelled one.
    session.End();
    *effect = session.Effect();
    HRESULT result = session.Result();
    source->Release();
    data->Release();
    return result;
}

namespace platform_ole {

bool DragEventToTarget(HWND window, QWidget* widget, QEvent* event) {
    QEvent::Type type = event->type();
    // Leave is handled first because its event is not a QDropEvent, so the cast below would be
    // invalid for it.
    if (type == QEvent::DragLeave) {
        if (!qtDrag.target) return false;
        if (StillRegistered(qtDrag.window, qtDrag.target)) qtDrag.target->DragLeave();
        qtDrag.Clear();
        return true;
    }
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    HWND registered = nullptr;
    IDropTarget* target = TargetFor(window, &registered);
    if (!target) return false;
    POINT screen{};
    QPoint global = widget->mapToGlobal(drop->position().toPoint());
    screen = POINT{global.x(), global.y()};
    DWORD keys = KeysOf(drop->buttons(), drop->modifiers());
    DWORD allowed = EffectsOf(drop->possibleActions());
    DWORD effect = allowed;
    // A move or drop that reaches a target not yet entered is turned into DragEnter first. A drop
    // then continues to Drop further down.
    if (type == QEvent::DragEnter || target != qtDrag.target) {
        qtDrag.Clear();
        // A drag started by this process passes on its original data object. Any other drag gets a
        // data object wrapped around Qt's MIME data.
        IDataObject* data = activeDragData;
        if (data) {
            data->AddRef();
        } else {
            // The QPointer becomes null when Qt deletes the MIME data, so a target that keeps the
            // data object beyond the drag finds it empty instead of reading freed memory.
            QPointer<const QMimeData> mime(drop->mimeData());
            data = NewMimeDataObject([mime]() -> const QMimeData* { return mime.data(); });
        }
        qtDrag = QtDragState{target, registered, data};
        // The state took over the reference from TargetFor. This second one keeps the target alive
        // for the rest of the function even if a callback revokes it.
        target->AddRef();
        if (FAILED(target->DragEnter(data, keys, POINTL{screen.x, screen.y}, &effect)))
            effect = DROPEFFECT_NONE;
    } else if (type == QEvent::DragMove) {
        if (FAILED(target->DragOver(keys, POINTL{screen.x, screen.y}, &effect)))
            effect = DROPEFFECT_NONE;
    }
    if (type == QEvent::Drop) {
        IDataObject* data = qtDrag.data;
        // Drop may revoke the target, which clears qtDrag and its data reference; this extra
        // reference keeps the object alive until the call returns.
        data->AddRef();
        HRESULT hr = target->Drop(data, keys, POINTL{screen.x, screen.y}, &effect);
        data->Release();
        if (FAILED(hr)) effect = DROPEFFECT_NONE;
        // Drop may already have cleared the state or let another drag fill it, so it is cleared
        // only if it still belongs to this target.
        if (qtDrag.target == target) qtDrag.Clear();
    }
    target->Release();
    effect &= allowed;
    drop->setDropAction(ActionOf(effect));
    // An entered drag is always taken, so that its moves keep coming even where the
    // target refuses it for now.
    if (effect != DROPEFFECT_NONE || type == QEvent::DragEnter)
        drop->accept();
    else
        drop->ignore();
    return true;
}

} // namespace platform_ole
