// The view of a form made ready for editing as a person would find it: the view has the
// focus and the document's default mode, attached to the view.
#pragma once

#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/layout/caret.h"
#include "core/layout/doclayout.h"
#include "core/layout/llitem.h"
#include "core/layout/positions.h"
#include "core/layout/viewwindow.h"

#include <gtest/gtest.h>

#include <algorithm>

inline void AttachDefaultMode(DOC* doc) {
    SetFocus(doc->viewWindow->hwnd);
    doc->SetFocusState(true);
    doc->ResetModeStack();
    doc->CurrentMode()->AttachView(doc->viewWindow, true);
}

// The caret geometry of a place in the view's client pixels: its x, and y in the middle of
// its line.
inline POINT CaretClientPoint(DOC* doc, CHAROVERIDE* item, int32_t offset) {
    DocPosition p;
    p.cursor = CharCursor(item, offset, doc);
    LayoutPosition at;
    EXPECT_TRUE(PositionToRun(doc, p.cursor, at, false));
    p.SetHit(at.run, at.offset);
    p.placed = 1;
    CaretPos::Compute(p, LayoutOf(doc).measure.dc);
    ViewWindow* view = doc->viewWindow;
    view->ctx.Save();
    view->SetPageOrigin(p.pageIndex);
    POINT top{p.caretLeft, p.caretTop};
    POINT bottom{p.caretLeft, p.caretTop + std::max<int32_t>(1, p.caretHeight)};
    LPtoDP(view->GetDC(), &top, 1);
    LPtoDP(view->GetDC(), &bottom, 1);
    view->ctx.Restore();
    return POINT{top.x, (top.y + bottom.y) / 2};
}
