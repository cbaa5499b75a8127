// The form-filling mode: in a document being filled in, the caret only ever stands in a
// field, and the field's editor (core/interaction/fieldeditor.h), which the document
// holds, gets the view's commands first. Tab, Enter and the arrows at a field's edge move
// the editor from field to field in document order; clicks into another field move it
// there once the old field agreed to let go.
#pragma once

#include "core/document/selections.h"
#include "core/interaction/modelife.h"

#include <string_view>

class SELFORMFILL : public SELCOMMONTEXT {
public:
    // Opens the field that was current (the "activated" mark), else the first field of
    // the pages; a document that already holds an editor keeps it.
    explicit SELFORMFILL(DOC* doc);
    ~SELFORMFILL() override;

    // Clicks: check boxes, form runs and the section button act themselves; a click into
    // another field moves the editor there once the open field agreed to let go.
    int Click(const ACTIVERECT& spot, POINT at) override;
    bool ClickOnHotSpot(const ACTIVERECT& spot, POINT at) override;
    void BeginTrack(ViewWindow* view, POINT at, int page, int flag) override;
    // Over plain text the arrow shows: the caret only ever stands in a field.
    bool Hover(ViewWindow* view, POINT client, const ACTIVERECT& spot) override;
    // A right click offers only the spelling suggestions of a misspelled word.
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    // Keeps the caret in the open field (reopening it when the caret went elsewhere), or
    // opens the current field of a form that has no editor.
    void Refresh(ViewWindow* view) override;
    bool Command(int code, LPARAM argument) override;
    void ViewAttached(ViewWindow* view) override;
    // The frame round the open field on the page being painted.
    void Paint(ViewWindow* view, PAINTCTX* ctx) override;
    bool BeforeScroll(int kind, int code, int value) override;
    bool ChildNotify(HWND control, ViewWindow* view, int code) override;
    bool Paste() override;
    bool CanCut() override;
    bool CanCopy() override;
    bool CanModify() override { return false; }
    IXMLDOMNode* SelectionNode(IXMLDOMNode** out, BYTE* flag) override;
    // One step (96, "aa") while the open field's value may be changed, else none.
    bool ElementPath(ElementPathSteps& steps) override;
    bool ApplyElementCommand(BSTR text, int code) override;
    bool WantsCaret() override;

    // The open editor's commit before the caret leaves its field; true without an editor.
    bool CommitEditor();
    // Asks the host (event 114, code 44) whether the text may be pasted into the field.
    static bool PasteIntoField(DOC* doc, int code, const WCHAR* text);

private:
    ModeLife life_;
};

// Moves the editor to the next / previous field in document order; false when there is
// none (the editor stays).
bool GotoNextField(DOC* doc);
bool GotoPreviousField(DOC* doc);
// Whether a node is a form field (bears one of the nine field attributes).
bool IsFormField(IXMLDOMNode* node);
// The field's rectangle on its line in the logical units of its page (a field that runs
// over several lines: from its start to the end of its first line's height); false when
// it is not shown on that page.
bool FieldRectOnPage(DOC* doc, IXMLDOMNode* field, int page, RECT& out);
// The rectangle of an element's text on a page (from its first line's top to its last
// line's bottom, across the widest of its ends); false when none of it is on that page.
bool ElementRectOnPage(DOC* doc, IXMLDOMNode* element, int page, RECT& out);
// The colours of the frame round the open field and of its repeating section's.
COLORREF FieldFrameColour(DOC* doc);
COLORREF SectionFrameBackground(DOC* doc);
// The monochrome 8 x 8 pattern brushes: a diagonal hatch and a 4 x 4 checkerboard, made on
// first use and kept for the life of the library.
HBRUSH PatternBrush113();
HBRUSH PatternBrush116();
constexpr int kBitmapSectionChecker = 116;

// A date "yyyy-mm-dd" (all fields zero when it does not read); a time "hh:mm:ss" on the
// current UTC date (all zero when it does not read).
SYSTEMTIME ParseIsoDate(std::u16string_view text);
SYSTEMTIME ParseTimeText(std::u16string_view text);
// A language id whose neutral sublanguage becomes the default one.
LANGID WithDefaultSublanguage(LANGID language);
// The window procedure of the core's placeholder windows: the default one.
LRESULT CALLBACK pomWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
