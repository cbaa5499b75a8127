// Temporary: the deferred view update and the frame's layout, until they arrive.
#include "core/document/doc.h"

bool DOC::UpdateView(ViewWindow*, bool, bool) {
    return true;
}

void DOC::LayoutFrame(int, int) {}
