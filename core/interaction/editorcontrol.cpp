// The field editors' window controls: the current control, its place and the click handler.
#include "core/interaction/editorcontrol.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/forms/expressioneval.h"
#include "core/interaction/formfilling.h"
#include "core/layout/chelement.h"
#include "core/layout/viewwindow.h"

#include <algorithm>

// Keeps one shared window handle for the control that lies over a field, and gives the editors the
// steps around it. An editor calls ClearForNewControl before making a window, asks
// PlaceFieldControl for the rectangle, may shift it with KeepInsideClient, and ends with
// CloseControlWindow. The handle is returned by reference, so a caller can assign through it.
// Handles are tested with IsWindow before a window is destroyed, since it may already be gone.
HWND& CurrentEditorControl() {
    static HWND control = nullptr;
    return control;
}

void DestroyCurrentEditorControl() {
    HWND control = CurrentEditorControl();
    // The shared handle is cleared before the window goes, because DestroyWindow sends messages at
    // once and code they reach must not find a dying control.
    CurrentEditorControl() = nullptr;
    if (control != nullptr && IsWindow(control)) DestroyWindow(control);
}

void ForgetEditorControl(HWND control) {
    if (CurrentEditorControl() == control) CurrentEditorControl() = nullptr;
}

void ClearForNewControl(HWND& own) {
    DestroyCurrentEditorControl();
    if (own != nullptr && !IsWindow(own)) own = nullptr;
}

void CloseControlWindow(HWND& own) {
    if (own == nullptr) return;
    HWND control = own;
    // Cleared first for the same reason: the focus change and the destruction both send messages,
    // and a nested call with this handle then returns at once.
    own = nullptr;
    if (IsWindow(control)) {
        SetFocus(GetParent(control));
        DestroyWindow(control);
    }
    ForgetEditorControl(control);
}

HWND DocumentViewHwnd(DOC* doc) {
    return doc != nullptr && doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr;
}

int32_t FieldCharValue(DOC* doc, IXMLDOMNode* field, int slot) {
    CHELEMENT* element = NodeLayoutElement(doc, field);
    CharProps format;
    if (element == nullptr || !element->GetCharFormat(format, doc)) return 0;
    const int32_t value = format.Get(slot);
    return value == kPropAbsent ? 0 : value;
}

bool PlaceFieldControl(DOC* doc, IXMLDOMNode* field, FieldControlPlace& out) {
    ViewWindow* view = doc->viewWindow;
    if (view == nullptr || view->hwnd == nullptr) return false;
    // The editor put the caret at the field's start: its page is the field's.
    const DocPosition& at = doc->ActivePos();
    if (!at.placed) return false;
    const int page = at.pageIndex;
    RECT logical{};
    if (!FieldRectOnPage(doc, field, page, logical))
        logical = RECT{at.caretLeft, at.caretTop, at.caretLeft + 1,
                       at.caretTop + std::max<int32_t>(1, at.caretHeight)};
    // A width of the field's own is taken as it is, even below the minimum: left 1000 and width
    // 100 give right 1100. Without one, text ending at 1150 is widened to 1000 + 400 = 1400.
    const int32_t width = FieldCharValue(doc, field, kCharContentWidth);
    out.automaticWidth = width <= 0;
    if (width > 0)
        logical.right = logical.left + width;
    else
        logical.right = std::max<LONG>(logical.right, logical.left + kMinControlTwips);
    view->ctx.Save();
    view->SetPageOrigin(page);
    POINT corners[2] = {{logical.left, logical.top}, {logical.right, logical.bottom}};
    LPtoDP(view->GetDC(), corners, 2);
    view->ctx.Restore();
    out.rect = RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                    std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    out.lineHeight = std::max<int32_t>(1, out.rect.bottom - out.rect.top);
    return true;
}

RECT KeepInsideClient(const RECT& client, const RECT& rect, bool* moved) {
    // One shift per axis: in a client 0 to 500 wide, a rectangle from 450 to 600 moves by -100 to
    // 350 to 500. One wider than the client ends at the right edge and sticks out on the left.
    LONG dx = 0, dy = 0;
    if (rect.right > client.right)
        dx = client.right - rect.right;
    else if (rect.left < client.left)
        dx = client.left - rect.left;
    if (rect.bottom > client.bottom)
        dy = client.bottom - rect.bottom;
    else if (rect.top < client.top)
        dy = client.top - rect.top;
    if (moved != nullptr) *moved = dx != 0 || dy != 0;
    RECT out = rect;
    OffsetRect(&out, dx, dy);
    return out;
}

void RunClickHandler(DOC* doc, IXMLDOMNode* field) {
    const std::u16string onClick = AttributeText(field, u"formVrnonclick");
    if (onClick == u"transform") {
        if (IXMLDOMElementPtr element = IXMLDOMElementPtr(field)) doc->Transform(element);
    } else if (!onClick.empty()) {
        EvaluateExpression(doc, field, onClick);
    }
}
