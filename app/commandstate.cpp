/*
 * Turns the core's answers into the plain flags that the command rules read. The reading goes down
 * from the document to its view and then to the view's current mode, and stops at the first level
 * that is absent, so everything below it stays as the reset left it. The zoom is not part of that
 * reset: without an answer it keeps what the caller's state already held.
 */
#include "commandstate.h"

#include "xmlobject.h"

namespace {

// The mode's selection property that holds the current field's help anchor.
constexpr LONG kHelpAnchorProperty = 100;

// Takes ownership of the BSTR, so the copy must come before the free; null gives an empty text.
std::u16string TakeText(BSTR text) {
    std::u16string value = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return value;
}

void ReadMode(_XMLVrnMode* mode, CommandState& state) {
    LONG can = 0;
    state.modeCanCut = SUCCEEDED(mode->get_CanCut(&can)) && can;
    can = 0;
    state.modeCanCopy = SUCCEEDED(mode->get_CanCopy(&can)) && can;
    can = 0;
    state.modeCanPaste = SUCCEEDED(mode->get_CanPaste(&can)) && can;
    VARIANT_BOOL section = VARIANT_FALSE;
    state.modeCanInsertSection = SUCCEEDED(mode->get_CanCloneSection(&section)) && section;
    section = VARIANT_FALSE;
    state.modeCanRemoveSection = SUCCEEDED(mode->get_CanDeleteSection(&section)) && section;
    VARIANT_BOOL has = VARIANT_FALSE;
    state.hasSearchText = SUCCEEDED(mode->get_HasSearchText(&has)) && has;
    BSTR path = nullptr;
    state.elementPath = SUCCEEDED(mode->get_ElementPath(&path)) ? TakeText(path) : u"";
    VARIANT anchor;
    VariantInit(&anchor);
    state.fieldHelpAnchor.clear();
    // Only a non-null string counts; another type leaves the anchor empty. The text is copied
    // because VariantClear below frees the BSTR.
    if (SUCCEEDED(mode->get_SelectionProperty(kHelpAnchorProperty, &anchor)) &&
        anchor.vt == VT_BSTR && anchor.bstrVal)
        state.fieldHelpAnchor.assign(anchor.bstrVal, SysStringLen(anchor.bstrVal));
    VariantClear(&anchor);
}

} // namespace

void ReadCoreCommandState(const TXMLObject& client, CommandState& state) {
    state.documentOpen = state.canUndo = state.canRedo = state.nothingUnsaved = false;
    state.modeExists = state.modeCanCut = state.modeCanCopy = state.modeCanPaste = false;
    state.hasSearchText = state.modeCanInsertSection = state.modeCanRemoveSection = false;
    state.elementPath.clear();
    state.fieldHelpAnchor.clear();
    try {
        auto document = client.GetDocument();
        if (!document) return;
        state.documentOpen = true;
        LONG can = 0;
        state.canUndo = SUCCEEDED(document->get_CanUndo(&can)) && can;
        can = 0;
        state.canRedo = SUCCEEDED(document->get_CanRedo(&can)) && can;
        VARIANT_BOOL saved = VARIANT_FALSE;
        state.nothingUnsaved = SUCCEEDED(document->get_Saved(&saved)) && saved;
        _XMLVrnView* view = nullptr;
        // A document without a view still counts as open, with its undo, redo and saved answers
        // kept.
        if (FAILED(document->get_View(&view)) || !view) return;
        LONG kind = 3, percent = 100;
        // Kinds 0 to 2 pass through and everything else becomes 3, a percentage: 1 stays 1, while
        // 7 or -1 gives 3.
        if (SUCCEEDED(view->get_ZoomMode(&kind)))
            state.zoomKind = kind >= 0 && kind <= 2 ? kind : 3;
        if (SUCCEEDED(view->get_ZoomPercent(&percent))) state.zoomPercent = percent;
        _XMLVrnMode* mode = nullptr;
        if (SUCCEEDED(view->get_Mode(&mode)) && mode) {
            state.modeExists = true;
            ReadMode(mode, state);
            mode->Release();
        }
        view->Release();
    } catch (const _com_error&) {
        // The document's history failed to answer: no document as far as commands go.
        state.documentOpen = false;
    }
}
