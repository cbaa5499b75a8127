// The mode object's find and replace: a search with given options, the process-wide
// modeless Find and Replace dialogs (one at a time, over the shared find/replace record
// whose find text outlives the dialog), searching again with the dialog's settings, and
// replacing every match as one undo step.
#include "core/automation/modecommands.h"

#include "core/automation/base.h"
#include "core/document/doc.h"
#include "core/document/undoaction.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/docbuff.h"
#include "core/view/find.h"
#include "core/view/selection.h"

#include <algorithm>
#include <string>

namespace {

// FindText's flag that collapses a failed search's selection onto its other end.
constexpr LONG kFindKeepActiveEnd = 0x4;

// The window the dialogs belong to: the document's frame, which handles the dialogs'
// notifications (a view window would drop them); without a frame the mode object's view
// window, else the document's.
HWND OwnerWindow(DOC* doc, HWND viewWindow) {
    if (doc->window != nullptr && IsWindow(doc->window)) return doc->window;
    if (viewWindow != nullptr) return viewWindow;
    return doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr;
}

// As much of the text as the find buffer holds with its terminator, never cutting a
// character in two.
void CopyIntoFindBuffer(FINDREPLACEW& block, const std::u16string& text) {
    const size_t room = block.wFindWhatLen > 0 ? size_t(block.wFindWhatLen) - 1 : 0;
    size_t n = std::min(text.size(), room);
    // A lead surrogate whose trail would not fit goes too.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    std::copy_n(text.begin(), n, block.lpstrFindWhat);
    block.lpstrFindWhat[n] = 0;
}

// Replaces the open dialog (if any) with a new one made by `make`; fills the shared
// record's owner, instance and flags first.
HRESULT OpenDialog(DOC* doc, HWND viewWindow, DWORD flags, HWND (*make)(LPFINDREPLACEW)) {
    FINDREPLACEW& block = FindReplaceBlock();
    block.lStructSize = sizeof(FINDREPLACEW);
    block.hwndOwner = OwnerWindow(doc, viewWindow);
    block.hInstance = CoreModule();
    block.Flags = flags;
    block.lpfnHook = nullptr;
    block.lpTemplateName = nullptr;
    HWND& dialog = FindDialogWindow();
    if (dialog != nullptr && IsWindow(dialog)) DestroyWindow(dialog);
    dialog = make(&block);
    return dialog != nullptr ? S_OK : E_FAIL;
}

} // namespace

namespace modecommands {

HRESULT FindText(DOC* doc, HWND, BSTR text, LONG, LONG flags) {
    if (doc == nullptr) return E_UNEXPECTED;
    if (::FindText(doc, text, DWORD(flags))) return S_OK;
    // Not found: the selection collapses onto its anchor, or with the flag onto the end
    // the caret is not at.
    if (flags & kFindKeepActiveEnd) SetCaretAtStart(doc, !CaretAtStart(doc));
    EndSelection(doc);
    return S_FALSE;
}

HRESULT ShowFindDialog(DOC* doc, HWND viewWindow) {
    if (doc == nullptr) return E_UNEXPECTED;
    if (doc->HasTextSelection())
        CopyIntoFindBuffer(FindReplaceBlock(),
                           RangeText(doc, doc->ActivePos().cursor, doc->OtherPos().cursor));
    return OpenDialog(doc, viewWindow, FR_DOWN, FindTextW);
}

HRESULT ShowReplaceDialog(DOC* doc, HWND viewWindow) {
    if (doc == nullptr) return E_UNEXPECTED;
    const HRESULT hr = OpenDialog(doc, viewWindow, FR_REPLACE, ReplaceTextW);
    // A form being filled in is changed field by field only.
    if (SUCCEEDED(hr) && doc->IsFlag20Set())
        ShowWindow(GetDlgItem(FindDialogWindow(), PLATFORM_FIND_REPLACEALL), SW_HIDE);
    return hr;
}

HRESULT FindNext(DOC* doc, HWND) {
    if (doc == nullptr) return E_UNEXPECTED;
    FindAgainOrReport(doc, nullptr);
    return S_OK;
}

HRESULT get_HasSearchText(DOC*, HWND, VARIANT_BOOL* has) {
    if (has == nullptr) return E_POINTER;
    const WCHAR* text = FindReplaceBlock().lpstrFindWhat;
    *has = text != nullptr && text[0] != 0 ? 1 : 0;
    return S_OK;
}

HRESULT CloseFindDialog(DOC*, HWND) {
    HWND& dialog = FindDialogWindow();
    if (dialog != nullptr && IsWindow(dialog)) DestroyWindow(dialog);
    dialog = nullptr;
    return S_OK;
}

HRESULT ReplaceAll(DOC* doc, HWND, BSTR find, BSTR replace, LONG flags, LONG* count) {
    if (find == nullptr)
        return ReportError(_XMLVrnMode::iid, E_INVALIDARG, u"No text to find was given.");
    if (doc == nullptr) return E_UNEXPECTED;
    UndoGroupScope group(doc, "FindReplaceAllUs", true);
    SearchParams params;
    params.SetReplacement(replace != nullptr ? std::u16string_view(replace) : u"");
    params.SetText(find);
    // Match case and whole word become the defaults of later searches too.
    SearchParams::SetOption0((flags & kSearchMatchCase) != 0);
    SearchParams::SetOption1((flags & kSearchWholeWord) != 0);
    const int replaced = ::ReplaceAll(doc, params, count == nullptr);
    if (count != nullptr) *count = replaced;
    return S_OK;
}

} // namespace modecommands
