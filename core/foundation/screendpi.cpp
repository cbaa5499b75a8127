#include "core/foundation/screendpi.h"

#include <atomic>

namespace {

// The usual desktop resolution, used when the display reports none.
constexpr WORD kDefaultDpi = 96;

std::atomic<WORD> g_screenDpi{0};

// The desktop's horizontal pixels per inch.
// TODO: read LOGPIXELSX of the desktop's information context once the display layer offers
// GetDeviceCaps; until then the usual desktop resolution stands in.
WORD ReadDesktopDpi() {
    return kDefaultDpi;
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
