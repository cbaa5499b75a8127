// Message queues of the user family: posting, sending, retrieving and dispatching
// messages, timers, WM_PAINT generation and the drain that runs the UI thread's queue
// from the Qt event loop while no message loop of the layer runs.
#include "platform/win32/user_internal.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <exception>
#include <unordered_map>

namespace platform::user {

namespace {

using Clock = std::chrono::steady_clock;

// Guards the map only; what a queue holds is guarded by that queue's own mutex.
std::mutex queuesMutex;
std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
// True from a ScheduleDrain call until the Drain it queued begins, so a burst of posts puts one
// event into Qt's queue, not one per message.
std::atomic<bool> drainScheduled{false};
// Zero until the UI thread creates its queue. Atomic, because posting threads read it to decide
// whether Qt has to be woken.
std::atomic<DWORD> uiThread{0};

DWORD UiThreadId() {
    return uiThread.load();
}

// Removes the calling thread's queue when the thread ends.
struct QueueOwner {
    // Null on a thread that never asked for a queue. Other threads may still hold the queue
    // through QueueOf, so erasing it from the map does not free it under them.
    std::shared_ptr<Queue> queue;
    ~QueueOwner() {
        if (!queue) return;
        std::lock_guard<std::mutex> lock(queuesMutex);
        queues.erase(queue->thread);
    }
};
thread_local QueueOwner threadQueue;
// The message this thread last took out of its queue. GetMessageTime and GetMessagePos read it, so
// each place that removes a message for dispatch stores it here first.
thread_local MSG lastMessage{};

// The 32-bit count wraps after about 49.7 days, so two times should be compared by unsigned
// difference, not by size.
DWORD NowMs() {
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

// A null filter takes everything, -1 takes only messages without a window, and any other handle
// takes the window and its descendants.
bool MatchesWindow(HWND filter, HWND hwnd) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
    return hwnd == filter || IsChild(filter, hwnd);
}

// Both limits zero means no filter; otherwise both ends are included.
bool MatchesRange(UINT msg, UINT lo, UINT hi) {
    if (lo == 0 && hi == 0) return true;
    return msg >= lo && msg <= hi;
}

// Runs on the thread that owns the queue, so SendMessageW takes its direct path here. The mutex is
// released during the call because the procedure may itself post messages or set timers, which
// lock the same mutex.
void ProcessSentCalls(Queue* q) {
    for (;;) {
        std::shared_ptr<Queue::SentCall> call;
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            if (q->sent.empty()) return;
            call = q->sent.front();
            q->sent.pop_front();
        }
        LRESULT result = 0;
        try {
            result =
                SendMessageW(call->msg.hwnd, call->msg.message, call->msg.wParam, call->msg.lParam);
        } catch (...) {
            // The result stays 0 and the call is still marked done below; otherwise the sender
            // would wait for ever.
            std::fprintf(stderr, "platform: exception in a message sent from another thread\n");
        }
        std::lock_guard<std::mutex> lock(q->mutex);
        call->result = result;
        call->done = true;
        // Several senders and the queue's own thread can wait on this one condition variable, so
        // all are woken and each checks its own condition.
        q->wake.notify_all();
    }
}

QTimer* uiTimer() {
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, [] { ScheduleDrain(); });
        return t;
    }();
    return timer;
}

// Keeps the UI thread's Qt timer armed for the next due timer of its queue.
void ArmUiTimer(Queue* q) {
    // Threads other than the UI thread need no Qt timer: GetMessageW waits there with the due time
    // as its limit.
    if (!IsUiThread() || !QCoreApplication::instance()) return;
    bool any = false;
    auto due = NextTimerDue(q, &any);
    QTimer* t = uiTimer();
    if (!any) {
        t->stop();
        return;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    // An overdue timer gives a negative difference, raised to 0 so that it fires on the next pass
    // of the event loop. Fractions are cut: 12.7 ms starts 12 ms, and if Drain then finds nothing
    // due it arms the timer again.
    t->start(static_cast<int>(std::max<long long>(0, ms)));
}

// One step of message retrieval without waiting: sent calls, posted and input messages,
// WM_QUIT, WM_PAINT, WM_TIMER, in this order.
bool PeekOnce(Queue* q, MSG* out, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    // Must come before the lock below, since it takes the same mutex and the mutex is not
    // recursive.
    ProcessSentCalls(q);
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (MatchesWindow(hwnd, it->hwnd) && MatchesRange(it->message, lo, hi)) {
                *out = *it;
                if (remove & PM_REMOVE) {
                    if (it->message == WM_TIMER) {
                        for (Timer& t : q->timers)
                            if (t.hwnd == it->hwnd && t.id == it->wParam) t.queued = false;
                    }
                    q->posted.erase(it);
                }
                return true;
            }
        }
        // Quitting is a flag, not a queue entry: it is reported only when no posted message
        // matches, it ignores both filters, and several PostQuitMessage calls before it is taken
        // give one WM_QUIT.
        if (q->quit) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = static_cast<WPARAM>(q->quitCode);
            out->time = NowMs();
            if (remove & PM_REMOVE) q->quit = false;
            return true;
        }
    }
    // WM_PAINT is made on demand from the windows' pending updates. Taking it clears nothing, even
    // with PM_REMOVE, so it comes back until the window is painted or validated.
    if (MatchesRange(WM_PAINT, lo, hi)) {
        HWND found = nullptr;
        if (AnyUpdatePending(hwnd, &found)) {
            *out = MSG{found, WM_PAINT, 0, 0, NowMs(), {0, 0}, 0};
            return true;
        }
    }
    if (MatchesRange(WM_TIMER, lo, hi)) {
        std::lock_guard<std::mutex> lock(q->mutex);
        auto now = Clock::now();
        for (Timer& t : q->timers) {
            if (t.due <= now && !t.queued && MatchesWindow(hwnd, t.hwnd)) {
                *out = MSG{t.hwnd,  WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc),
                           NowMs(), {0, 0},   0};
                // The next due time counts from now, so missed ticks are not made up: a 100 ms
                // timer due at 1000 and fetched at 1350 gives one message and is next due at 1450.
                if (remove & PM_REMOVE) t.due = now + t.period;
                return true;
            }
        }
    }
    return false;
}

void Drain() {
    // Cleared before any work, so that a message posted while this drain runs can queue another
    // one.
    drainScheduled = false;
    Queue* q = CurrentQueue();
    if (q->loopDepth > 0 || q->draining) {
        // A loop of the layer is running: it takes the messages itself. Sent calls from
        // other threads are still answered.
        ProcessSentCalls(q);
        return;
    }
    // While this is set, PostInput only queues, a nested Drain returns early, and PeekMessageW
    // does not run Qt events.
    q->draining = true;
    MSG m;
    // Limits one drain, so that procedures which keep posting cannot starve the Qt event loop.
    // After 2000 messages the failed test leaves the budget at -1, and the rest is handed to a
    // newly scheduled drain.
    int budget = 2000;
    while (budget-- > 0 && PeekOnce(q, &m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) continue; // nobody runs a loop: the host's application goes on
        lastMessage = m;
        // Exceptions are caught per message, so the loop goes on and reaches the reset of
        // draining. If that flag stayed set, later drains would return without dispatching
        // anything.
        try {
            // A registered modeless dialog takes its keys as the host's loop would give them.
            if (PlatformIsModelessDialogMessage(&m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "platform: exception in a window procedure (message 0x%x): %s\n",
                         m.message, e.what());
        } catch (...) {
            std::fprintf(stderr, "platform: exception in a window procedure (message 0x%x)\n",
                         m.message);
        }
    }
    q->draining = false;
    if (budget <= 0) ScheduleDrain();
    // The procedures may have set or killed timers, and fetched ones have new due times.
    ArmUiTimer(q);
}

} // namespace

// False as long as no application object exists.
bool IsUiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The pointer stays valid until the calling thread ends. Code that needs another thread's queue
// goes through QueueOf, whose shared pointer keeps the queue alive.
Queue* CurrentQueue() {
    if (!threadQueue.queue) {
        auto q = std::make_shared<Queue>();
        q->thread = GetCurrentThreadId();
        // Done only on the thread's first call, so the application object has to exist by then for
        // the UI thread to be recorded.
        if (IsUiThread()) uiThread = q->thread;
        std::lock_guard<std::mutex> lock(queuesMutex);
        queues[q->thread] = q;
        threadQueue.queue = q;
    }
    return threadQueue.queue.get();
}

std::shared_ptr<Queue> QueueOf(DWORD thread) {
    std::lock_guard<std::mutex> lock(queuesMutex);
    auto it = queues.find(thread);
    return it == queues.end() ? nullptr : it->second;
}

void ScheduleDrain() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    // Tested after the application check: setting the flag with nothing to run Drain would block
    // later requests.
    if (drainScheduled.exchange(true)) return;
    // The queued connection runs Drain on the application's thread, whichever thread asked, and
    // not inside the caller.
    QMetaObject::invokeMethod(
        app, [] { Drain(); }, Qt::QueuedConnection);
}

// Uses the calling thread's queue, so it belongs on the window's own thread. The typed characters
// travel in lPrivate, where TranslateMessage finds them.
void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD typed) {
    Queue* q = CurrentQueue();
    POINT pt{};
    GetCursorPos(&pt);
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->posted.push_back(MSG{hwnd, msg, wParam, lParam, NowMs(), pt, typed});
    }
    // With no loop running, the input is dispatched before this returns. Inside a loop or a drain
    // it is only queued, because that code fetches it next and keeps the order. Both fields are
    // read without the mutex, as only the queue's own thread changes them here.
    if (q->loopDepth == 0 && !q->draining)
        Drain();
    else
        q->wake.notify_all();
}

// Acts on the calling thread's queue, so it has to run on the thread that owns the window; the
// same holds for KillWindowTimers.
void RemoveWindowMessages(HWND hwnd) {
    Queue* q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    std::erase_if(q->posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

void KillWindowTimers(HWND hwnd) {
    Queue* q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    std::erase_if(q->timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

// When no timer is waiting, *any is false and the returned time means nothing. Locks the queue's
// mutex, so the caller must not hold it.
Clock::time_point NextTimerDue(Queue* q, bool* any) {
    std::lock_guard<std::mutex> lock(q->mutex);
    *any = false;
    Clock::time_point best{};
    for (const Timer& t : q->timers) {
        if (t.queued) continue;
        if (!*any || t.due < best) best = t.due;
        *any = true;
    }
    return best;
}

LRESULT SendGuarded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        return SendMessageW(hwnd, msg, wParam, lParam);
    } catch (...) {
        std::fprintf(stderr, "platform: exception in a window procedure (message 0x%x)\n", msg);
        return 0;
    }
}

} // namespace platform::user

using namespace platform::user;

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) {
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
        return 0;
    }
    if (w->thread != GetCurrentThreadId()) {
        auto target = QueueOf(w->thread);
        if (!target) return 0;
        // Shared by the sender and the target's queue, so it lives until both have finished with
        // it.
        auto call = std::make_shared<Queue::SentCall>();
        call->msg = MSG{hwnd, msg, wParam, lParam, NowMs(), {0, 0}, 0};
        {
            std::lock_guard<std::mutex> lock(target->mutex);
            target->sent.push_back(call);
            target->wake.notify_all();
        }
        // A UI thread asleep in Qt's event loop does not wait on the condition variable; only a Qt
        // event gets it to answer.
        ScheduleDrain();
        std::unique_lock<std::mutex> lock(target->mutex);
        // The test on done covers an answer given before this lock was taken, as well as wake-ups
        // meant for someone else.
        target->wake.wait(lock, [&] { return call->done; });
        return call->result;
    }
    // The window is not touched after the call, since the procedure may destroy it.
    WNDPROC proc = w->proc;
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto q = QueueOf(threadId);
    // A thread has no queue until it first calls a function that needs one; posting to it fails
    // until then.
    if (!q) {
        SetLastError(1444); // ERROR_INVALID_THREAD_ID
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->posted.push_back(MSG{nullptr, msg, wParam, lParam, NowMs(), {0, 0}, 0});
        q->wake.notify_all();
    }
    auto* app = QCoreApplication::instance();
    if (app && threadId == UiThreadId()) ScheduleDrain();
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    DWORD thread = WindowThread(hwnd);
    if (!thread) {
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    auto q = QueueOf(thread);
    if (!q) {
        SetLastError(1400);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // The point and lPrivate are zero, so GetMessagePos gives 0 for a posted message and
        // TranslateMessage makes no characters from a posted WM_KEYDOWN.
        q->posted.push_back(MSG{hwnd, msg, wParam, lParam, NowMs(), {0, 0}, 0});
        q->wake.notify_all();
    }
    if (thread == UiThreadId()) ScheduleDrain();
    return TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) return FALSE;
    Queue* q = CurrentQueue();
    if (IsUiThread() && !q->draining) {
        // Let Qt deliver input and timers that the caller's loop waits for.
        q->loopDepth++;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        q->loopDepth--;
    }
    bool got = PeekOnce(q, msg, hwnd, filterMin, filterMax, removeMsg);
    // A message that is only looked at does not change the recorded time and position.
    if (got && (removeMsg & PM_REMOVE)) lastMessage = *msg;
    if (IsUiThread()) ArmUiTimer(q);
    return got ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // An error is -1, which counts as true in a plain test; callers have to compare with 0 and
        // -1 separately.
        return -1;
    }
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
        SetLastError(1400);
        return -1;
    }
    Queue* q = CurrentQueue();
    bool ui = IsUiThread();
    for (;;) {
        if (PeekOnce(q, msg, hwnd, filterMin, filterMax, PM_REMOVE)) {
            lastMessage = *msg;
            if (ui) ArmUiTimer(q);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (ui) {
            // Armed before sleeping, or a due timer would not end the wait. Its timeout schedules
            // a Drain, which returns early because of the raised depth, and the next PeekOnce
            // turns the due timer into WM_TIMER.
            ArmUiTimer(q);
            q->loopDepth++;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            q->loopDepth--;
        } else {
            bool any = false;
            // Read before the lock is taken, because NextTimerDue locks the same mutex.
            auto due = NextTimerDue(q, &any);
            std::unique_lock<std::mutex> lock(q->mutex);
            auto ready = [&] { return !q->posted.empty() || q->quit || !q->sent.empty(); };
            if (any)
                q->wake.wait_until(lock, due, ready);
            else
                q->wake.wait(lock, ready);
        }
    }
}

BOOL WaitMessage() {
    Queue* q = CurrentQueue();
    if (IsUiThread()) {
        q->loopDepth++;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        q->loopDepth--;
        return TRUE;
    }
    std::unique_lock<std::mutex> lock(q->mutex);
    // Timers are not part of the condition. The wait ends after at most 50 ms and reports TRUE
    // either way, so the caller has to peek to learn whether something arrived.
    q->wake.wait_for(lock, std::chrono::milliseconds(50),
                     [&] { return !q->posted.empty() || q->quit || !q->sent.empty(); });
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || !msg->lPrivate)
        return FALSE;
    Queue* q = CurrentQueue();
    UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    std::lock_guard<std::mutex> lock(q->mutex);
    // The characters go right after the key message, ahead of later input.
    auto pos = q->posted.begin();
    // Up to two UTF-16 units, the low half first. U+1F600 is held as 0xDE00D83D and gives 0xD83D,
    // then 0xDE00; a plain "a", 0x00000061, gives one message because the zero half is skipped.
    char16_t units[2] = {static_cast<char16_t>(msg->lPrivate & 0xFFFF),
                         static_cast<char16_t>(msg->lPrivate >> 16)};
    for (char16_t u : units) {
        if (!u) continue;
        // Inserting invalidates the old iterator, so the returned one is kept; stepping past it
        // puts the second unit behind the first.
        pos = q->posted.insert(pos, MSG{msg->hwnd, charMsg, u, static_cast<LPARAM>(msg->lParam),
                                        msg->time, msg->pt, 0});
        ++pos;
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only the procedure of a timer of this thread is called: a WM_TIMER posted by
        // anyone with any lParam is no way to call an arbitrary address.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool known = false;
        {
            Queue* q = CurrentQueue();
            std::lock_guard<std::mutex> lock(q->mutex);
            for (const Timer& t : q->timers)
                known |= t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        }
        // Called after the mutex is released, since the procedure may call SetTimer or KillTimer.
        // A timer killed since its message was fetched is no longer known and is not called.
        if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd) return 0;
    if (!IsWindow(msg->hwnd)) return 0;
    BeforeDispatch(msg);
    // The handle is checked again in case the window is gone once BeforeDispatch returns.
    if (!IsWindow(msg->hwnd)) return 0;
    if (msg->message == WM_PAINT) {
        LRESULT r = SendMessageW(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
        // A procedure that does not paint would be asked again for ever: what it left
        // invalid is validated here, as the system does.
        HWND dummy = nullptr;
        // The comparison limits this to the dispatched window: when the update found belongs to
        // another window, nothing is validated.
        if (IsWindow(msg->hwnd) && AnyUpdatePending(msg->hwnd, &dummy) && dummy == msg->hwnd)
            ValidateRect(msg->hwnd, nullptr);
        return r;
    }
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    Queue* q = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->quit = true;
        q->quitCode = exitCode;
        q->wake.notify_all();
    }
    // During a drain the flag stays set, and Drain takes the WM_QUIT and discards it unless a
    // nested loop gets it first.
    if (IsUiThread() && q->loopDepth == 0 && !q->draining) {
        // No loop of the layer will take it: drop it so that the host's loop goes on.
        std::lock_guard<std::mutex> lock(q->mutex);
        q->quit = false;
    }
}

DWORD GetQueueStatus(UINT flags) {
    Queue* q = CurrentQueue();
    DWORD status = 0;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // WM_MOUSEMOVE lies inside the mouse range, so it is tested before the range to be told
        // apart from buttons.
        for (const MSG& m : q->posted) {
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                status |= QS_KEY;
            else if (m.message == WM_MOUSEMOVE)
                status |= QS_MOUSEMOVE;
            else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
                status |= QS_MOUSEBUTTON;
            else
                status |= QS_POSTMESSAGE;
        }
        if (!q->sent.empty()) status |= QS_SENDMESSAGE;
        auto now = Clock::now();
        for (const Timer& t : q->timers)
            if (t.due <= now) status |= QS_TIMER;
    }
    HWND found = nullptr;
    if (AnyUpdatePending(nullptr, &found)) status |= QS_PAINT;
    status &= flags;
    // Both halves carry the same bits, as no record is kept of what is new since the last call: a
    // key and a pending paint give 0x00210021.
    return (status << 16) | status;
}

DWORD GetMessageTime() {
    return lastMessage.time;
}

DWORD GetMessagePos() {
    // Each coordinate is cut to 16 bits, x in the low half, so (-5, 10) gives 0x000AFFFB. Callers
    // must extract them as signed values to handle screens left of or above the origin.
    return static_cast<DWORD>(MAKELONG(lastMessage.pt.x, lastMessage.pt.y));
}

BOOL InSendMessage() {
    return FALSE;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
    static std::mutex mutex;
    static std::map<std::u16string, UINT> table;
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names that differ only in case share one id.
    std::u16string key = QString::fromUtf16(name).toCaseFolded().toStdU16String();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table.find(key);
    if (it != table.end()) return it->second;
    // Entries are not removed, so the table's size gives the next free id: 0xC000 for the first
    // name, 0xC001 for the second, up to 0xFFFF.
    UINT id = 0xC000 + static_cast<UINT>(table.size());
    if (id > 0xFFFF) return 0;
    table[key] = id;
    return id;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(1400);
        return 0;
    }
    // Timers live in the calling thread's queue, and only that thread turns them into messages, so
    // it must be the window's own.
    if (hwnd && WindowThread(hwnd) != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    Queue* q = CurrentQueue();
    // Shorter periods, zero included, become 10 ms.
    elapse = std::max<UINT>(elapse, 10);
    UINT_PTR result;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        if (!hwnd) {
            // A thread timer gets an id of its own unless it replaces one of this thread.
            bool replace = false;
            for (const Timer& t : q->timers)
                if (!t.hwnd && t.id == id && id) replace = true;
            if (!replace) {
                static std::atomic<UINT_PTR> next{0x7F00};
                // The caller's id is ignored here; the first one given out is 0x7F01. The counter
                // is shared by all threads.
                id = ++next;
            }
        }
        std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        // A tick of the replaced timer that is still queued would otherwise arrive as if it came
        // from the new one.
        std::erase_if(q->posted, [&](const MSG& m) {
            return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id;
        });
        auto period = std::chrono::milliseconds(elapse);
        q->timers.push_back(Timer{hwnd, id, proc, period, Clock::now() + period, false});
        q->wake.notify_all();
        // Zero means failure, so a window timer with id 0 reports 1. It is still stored, delivered
        // and killed under id 0.
        result = hwnd ? (id ? id : 1) : id;
    }
    // Outside the block above, because arming locks the queue's mutex again.
    ArmUiTimer(q);
    return result;
}

// Searches only the calling thread's queue. Ticks still queued go too, so none arrives after the
// timer is killed.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    Queue* q = CurrentQueue();
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        auto n = q->timers.size();
        std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        found = n != q->timers.size();
        std::erase_if(q->posted, [&](const MSG& m) {
            return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id;
        });
    }
    ArmUiTimer(q);
    if (!found) SetLastError(ERROR_INVALID_PARAMETER);
    return found ? TRUE : FALSE;
}
