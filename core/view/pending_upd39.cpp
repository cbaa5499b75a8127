// Temporary bodies of operations that the frame and view-object work provides; they keep
// this branch building and its tests running until that work is merged.
#include "core/document/doc.h"
#include "core/layout/viewwindow.h"
#include "core/view/tooltip.h"
#include "core/view/windowclasses.h"

void DOC::LayoutFrame(int, int) {}

bool ViewWindow::SetZoom(int, int, int) {
    return true;
}

bool RegisterCoreWindowClasses(HINSTANCE module) {
    WNDCLASSW wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = ttViewWndProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
    wc.lpszClassName = u"ttViewClass";
    WNDCLASSW existing{};
    return GetClassInfoW(module, wc.lpszClassName, &existing) || RegisterClassW(&wc) != 0;
}

void UnregisterCoreWindowClasses(HINSTANCE module) {
    UnregisterClassW(u"ttViewClass", module);
}
