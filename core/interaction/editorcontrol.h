// What the list, date and button field editors share about the window control they put
// over a field: the one control that exists at a time, where it stands, and the field's
// click handler that runs after a value was taken from it.
#pragma once

#include "platform/msxml.h"
#include "platform/win32.h"

#include <cstdint>

class DOC;

// The last control made by any field editor; a new one replaces it.
HWND& CurrentEditorControl();
// Destroys the control CurrentEditorControl names (if any) and clears it.
void DestroyCurrentEditorControl();
// Clears CurrentEditorControl when it names the control.
void ForgetEditorControl(HWND control);
// Before an editor makes its control: the current control goes, and the editor's own
// handle is cleared when that took its window.
void ClearForNewControl(HWND& own);
// Closes an editor's control: the focus back to the view, the window destroyed, the handle
// cleared.
void CloseControlWindow(HWND& own);

// Where a field's control goes, in the view's client pixels: the field's line, as wide as
// the field's own width when it has one, else as wide as its text but at least
// kMinControlTwips. `automaticWidth` tells that the field has no width of its own.
struct FieldControlPlace {
    RECT rect{};
    int32_t lineHeight = 0; // pixels
    bool automaticWidth = true;
};
constexpr int32_t kMinControlTwips = 400;
bool PlaceFieldControl(DOC* doc, IXMLDOMNode* field, FieldControlPlace& out);

// A rectangle of the view's client area moved (never resized) so that it lies inside it:
// the right edge first, else the left; the bottom first, else the top. `moved` tells
// whether it had to move.
RECT KeepInsideClient(const RECT& client, const RECT& rect, bool* moved);

// The field's click handler after a value was taken: "transform" runs the document's
// transformation on the field, any other text is evaluated as an expression.
void RunClickHandler(DOC* doc, IXMLDOMNode* field);

// The field's character-format value (the field kind, its width), 0 when none.
int32_t FieldCharValue(DOC* doc, IXMLDOMNode* field, int slot);

// The view window of the document, null when none.
HWND DocumentViewHwnd(DOC* doc);
