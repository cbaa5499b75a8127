// Stands for the core: receives adapters as C_LANGINTF and tells their kind by run-time
// type identification, from a library other than the one that made them.
#include "lang/select/langintf.h"

extern "C" DLLEXPORT int AdapterKind(C_LANGINTF* adapter) {
    if (!adapter) return 0;
    if (dynamic_cast<C_SPELL*>(adapter)) return 1;
    if (dynamic_cast<C_HYPHEN*>(adapter)) return 2;
    if (dynamic_cast<C_THES*>(adapter)) return 3;
    return 4;
}
