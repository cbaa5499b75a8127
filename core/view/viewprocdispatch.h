// What the view and frame procedures share: the self-reordering table of standard
// messages (each hit counts; an entry that was hit more often than the one before it moves
// one place ahead, so that frequent messages drift to the front), the small table of
// private messages, the nesting counter around handlers and the recovery from a failing
// handler.
#pragma once

#include "platform/win32.h"

#include <array>
#include <cstddef>
#include <vector>

class DOC;

template <class Object> using WindowHandler = LRESULT (*)(HWND, Object*, WPARAM, LPARAM);

template <class Object> struct HandlerEntry {
    UINT id;
    WindowHandler<Object> handler;
};

template <class Object, size_t N> class DispatchTable {
public:
    using Entry = HandlerEntry<Object>;
    explicit DispatchTable(const std::array<Entry, N>& entries) {
        for (size_t i = 0; i < N; ++i) {
            ids_[i] = entries[i].id;
            handlers_[i] = entries[i].handler;
        }
    }
    // The handler of the message (null when the table has none), counting the hit.
    WindowHandler<Object> Take(UINT id) {
        for (size_t i = 0; i < N; ++i) {
            if (ids_[i] != id) continue;
            WindowHandler<Object> handler = handlers_[i];
            ++counts_[i];
            if (i > 0 && counts_[i] > counts_[i - 1]) {
                std::swap(ids_[i], ids_[i - 1]);
                std::swap(handlers_[i], handlers_[i - 1]);
                std::swap(counts_[i], counts_[i - 1]);
            }
            return handler;
        }
        return nullptr;
    }
    std::vector<UINT> Order() const { return std::vector<UINT>(ids_.begin(), ids_.end()); }

private:
    std::array<UINT, N> ids_{};
    std::array<WindowHandler<Object>, N> handlers_{};
    std::array<DWORD, N> counts_{};
};

// The handler of a private message (no counts, no reordering); null when none.
template <class Object, size_t N>
WindowHandler<Object> FindPrivate(const std::array<HandlerEntry<Object>, N>& table, UINT id) {
    for (const auto& entry : table)
        if (entry.id == id && entry.handler != nullptr) return entry.handler;
    return nullptr;
}

// The handler of a message: from the standard table below WM_USER (counting the hit),
// from the private table above. Without one, `unhandled` is what the message gets: the
// default procedure's answer below WM_USER, 0 above (no default processing).
template <class Object, size_t N, size_t P>
WindowHandler<Object> LookUpHandler(DispatchTable<Object, N>& standard,
                                    const std::array<HandlerEntry<Object>, P>& privateTable,
                                    HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& unhandled) {
    WindowHandler<Object> handler =
        msg < WM_USER ? standard.Take(msg) : FindPrivate(privateTable, msg);
    if (handler == nullptr)
        unhandled = msg < WM_USER ? DefWindowProcW(hwnd, msg, wParam, lParam) : 0;
    return handler;
}

// The order of the two procedures' standard tables as it stands (for tests).
std::vector<UINT> ViewDispatchOrder();
std::vector<UINT> FrameDispatchOrder();

// The nesting counter of the document around a handler's work. A handler that fails
// leaves its raise in place; the recovery lowers it.
void RaiseNesting(DOC* doc);
void LowerNesting(DOC* doc);

// Called from inside the catch of a procedure: reports the failure to the debug channel
// and, for a live document, counts it, ends the current mode and takes the nesting back to
// the level it had when the procedure was entered. True when an outer procedure of the
// document is still running (that level is above 0) and must get the failure (the caller
// re-throws); otherwise the document was formatted again.
bool RecoverFromHandlerFailure(DOC* doc, const char* procedure, UINT msg, int16_t entryNesting);
// The nesting level of the document as a procedure is entered (0 without a document).
int16_t NestingOf(const DOC* doc);

// An abandoned layout pass reached a procedure: the nesting goes back to the level the
// procedure was entered with and the layout is attached again.
void ReattachAfterAbort(DOC* doc, int16_t entryNesting);

// The current formatting step holds the window handlers back.
bool HandlersSuppressed(DOC* doc);
