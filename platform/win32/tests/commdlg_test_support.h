// A common-dialog hook for tests: it records what the dialog was asked and answers as set.
#pragma once

#include "user_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace commdlgtest {

struct HookState {
    int calls = 0;
    PLATFORM_COMMDLG seen;
    std::function<BOOL(PLATFORM_COMMDLG*)> answer;
};

inline HookState& State() {
    static HookState state;
    return state;
}

inline BOOL Hook(PLATFORM_COMMDLG* d) {
    HookState& s = State();
    ++s.calls;
    s.seen = *d;
    return s.answer ? s.answer(d) : FALSE;
}

// Installs the hook for one test and takes it away again.
struct HookScope {
    PLATFORM_COMMDLG_HOOK previous;
    HookScope() : previous(PlatformSetCommonDialogHook(Hook)) { State() = HookState{}; }
    ~HookScope() { PlatformSetCommonDialogHook(previous); }
};

// Acts on the next modal Qt dialog once it shows (the default dialogs, driven as a user would).
inline void WhenDialogShows(std::function<void(QDialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

} // namespace commdlgtest
