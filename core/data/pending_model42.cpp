// Stand-ins for the calls the model building makes into recalculation, checking and
// binding, until those parts arrive.
#include "core/document/doc.h"

bool DOC::RecalculateAll() {
    return true;
}
void DOC::Recalculate() {}
bool DOC::CheckModel(bool) {
    return true;
}
