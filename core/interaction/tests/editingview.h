// The view of a form made ready for editing as a person would find it: the view has the
// focus and the document's default mode, attached to the view.
#pragma once

#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/viewwindow.h"

inline void AttachDefaultMode(DOC* doc) {
    SetFocus(doc->viewWindow->hwnd);
    doc->SetFocusState(true);
    doc->ResetModeStack();
    doc->CurrentMode()->AttachView(doc->viewWindow, true);
}
