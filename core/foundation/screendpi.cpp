#include "core/foundation/screendpi.h"

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

#include <atomic>

namespace {

// The usual desktop resolution, used when the display reports none.
constexpr WORD kDefaultDpi = 96;

std::atomic<WORD> g_screenDpi{0};

// The desktop's horizontal pixels per inch (LOGPIXELSX of a screen context).
WORD ReadDesktopDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 && dpi <= 0xFFFF ? static_cast<WORD>(dpi) : 0;
}

} // namespace

WORD ScreenDpi() {
    WORD dpi = g_screenDpi.load(std::memory_order_relaxed);
    if (dpi == 0) {
        dpi = ReadDesktopDpi();
        if (dpi == 0) dpi = kDefaultDpi;
        g_screenDpi.store(dpi, std::memory_order_relaxed);
    }
    return dpi;
}

void SetScreenDpi(WORD dpi) {
    g_screenDpi.store(dpi, std::memory_order_relaxed);
}
