// The names the core binds Sealwright's entries by.
#include "gateway/sealwright/sealwright.h"
#include "platform/win32/exports.h"

PLATFORM_EXPORT_ALIASES({"_sign@20", 0, reinterpret_cast<void*>(&sign)},
                        {"_addData@12", 0, reinterpret_cast<void*>(&addData)},
                        {"_verify@8", 0, reinterpret_cast<void*>(&verify)},
                        {"_verifyAll@8", 0, reinterpret_cast<void*>(&verifyAll)});
