// A library found only beside the library that needs it (no search path leads here).
#include "platform/win32/types.h"

extern "C" DLLEXPORT int ModuleSampleDepValue() {
    return 41;
}
