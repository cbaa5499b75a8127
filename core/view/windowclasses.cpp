// Registration of the core's window classes for the core library's module.
#include "core/view/tooltip.h"
#include "core/view/windowclasses.h"

#include "core/layout/paintctx.h"

// A failed registration throws nothing: atom stays 0 and the caller has to test it. Without an
// owner the class belongs to the core library's module, and it must be looked up and unregistered
// under that same module.
WindowClass::WindowClass(const WCHAR* name, WNDPROC procedure, HCURSOR cursor, HBRUSH background,
                         const WCHAR* menuName, UINT style, HINSTANCE owner)
    : module(owner != nullptr ? owner : CoreModule()) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.hInstance = module;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszMenuName = menuName;
    wc.lpszClassName = name;
    atom = RegisterClassW(&wc);
}

namespace {

// Windows takes a system colour index plus one in place of a background brush; the added one keeps
// colour 0 apart from a null brush. No GDI object is made, so there is nothing to release.
HBRUSH SystemColourBrush(int index) {
    return reinterpret_cast<HBRUSH>(INT_PTR(index + 1));
}

bool Registered(HINSTANCE module, const WCHAR* name) {
    WNDCLASSW existing{};
    return GetClassInfoW(module, name, &existing) != 0;
}

// A class of the group, registered unless it already is.
bool Register(HINSTANCE module, const WCHAR* name, WNDPROC procedure, const WCHAR* cursor,
              HBRUSH background, UINT style) {
    // Only the name and module are compared: a class that already exists counts as a success,
    // whatever its procedure or style.
    if (Registered(module, name)) return true;
    HCURSOR shape = cursor != nullptr ? LoadCursorW(nullptr, cursor) : nullptr;
    return WindowClass(name, procedure, shape, background, nullptr, style, module).atom != 0;
}

} // namespace

bool RegisterCoreWindowClasses(HINSTANCE module) {
    if (!Register(module, kFrameClassName, viewFrameWndProc, nullptr,
                  SystemColourBrush(COLOR_APPWORKSPACE), 0))
        return false;
    // The splitter paints its own pattern (its colours follow the system's).
    const bool view = Register(module, kViewClassName, rapViewWndProc, IDC_IBEAM,
                               SystemColourBrush(COLOR_WINDOW), CS_OWNDC | CS_DBLCLKS);
    const bool tip = Register(module, kToolTipClassName, ttViewWndProc, IDC_ARROW,
                              SystemColourBrush(COLOR_INFOBK), CS_SAVEBITS);
    // This runs even if the view or tooltip class failed, as the three answers are combined only
    // at the end. Classes already registered stay so after a false.
    const bool splitter =
        Register(module, kSplitterClassName, spViewWndProc, IDC_SIZEWE, nullptr, CS_PARENTDC);
    return view && tip && splitter;
}

void UnregisterCoreWindowClasses(HINSTANCE module) {
    for (const WCHAR* name :
         {kSplitterClassName, kToolTipClassName, kViewClassName, kFrameClassName})
        UnregisterClassW(name, module);
    ReleaseSplitterBrush();
}
