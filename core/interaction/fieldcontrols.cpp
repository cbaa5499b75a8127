// The subclassed edit windows of the field editors' controls.
#include "core/interaction/fieldcontrols.h"

#include "core/view/windowclasses.h"

#include <string_view>

namespace {

// The code is posted, not sent, so the edit's own procedure returns before the view acts on it. An
// edit without a view among its ancestors notifies nobody.
void NotifyView(HWND edit, WORD code) {
    if (HWND view = FindViewWindowAncestor(edit))
        PostMessageW(view, WM_COMMAND, MAKEWPARAM(kFieldEditorControlId, code),
                     reinterpret_cast<LPARAM>(edit));
}

} // namespace

// The search starts at the parent, so the window passed in is not itself a candidate.
HWND FindViewWindowAncestor(HWND window) {
    for (HWND at = window != nullptr ? GetParent(window) : nullptr; at != nullptr;
         at = GetParent(at)) {
        WCHAR name[64] = {};
        const int length = GetClassNameW(at, name, 64);
        if (std::u16string_view(name, size_t(std::max(0, length))) == kViewClassName) return at;
    }
    return nullptr;
}

LRESULT CALLBACK ESText_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_HELP:
        NotifyView(hwnd, kFieldControlHelp);
        return 0;
    // Without this answer, dialog keyboard handling would take Tab, Enter and Escape before they
    // arrive here as WM_CHAR.
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_CHAR:
        if (wParam == 9 || wParam == 13) {
            NotifyView(hwnd, kFieldControlNext);
            return 0;
        }
        if (wParam == 27) {
            // Emptying comes before the notification, so the view finds no text in the edit when
            // it handles the cancel.
            SetWindowTextW(hwnd, u"");
            NotifyView(hwnd, kFieldControlCancel);
            return 0;
        }
        break;
    default:
        break;
    }
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return previous != nullptr ? CallWindowProcW(previous, hwnd, msg, wParam, lParam)
                               : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Call this once per edit: a second call would store ESText_WndProc as its own predecessor, and
// unhandled messages would recurse without end.
void SubclassFieldEdit(HWND edit) {
    const LONG_PTR previous =
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ESText_WndProc));
    SetWindowLongPtrW(edit, GWLP_USERDATA, previous);
}
