// A library whose dependency lies in its own folder and nowhere on the search path.
#include "platform/win32/types.h"

extern "C" int ModuleSampleDepValue();

extern "C" DLLEXPORT int ModuleSampleChildValue() {
    return ModuleSampleDepValue() + 1;
}
