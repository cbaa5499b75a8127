// The decorated name callers bind Wirecall's entry by.
#include "platform/win32/exports.h"
#include "transfer/wirecall/wirecall.h"

PLATFORM_EXPORT_ALIASES({"_send2URL@56", 0, reinterpret_cast<void*>(&send2URL)});
