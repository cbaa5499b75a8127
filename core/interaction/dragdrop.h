// OLE drag and drop of the modes' selections: the drag source (the selection's payload
// dragged through the platform's drag loop, the source marked and deleted after a move),
// the drop source's answers, and what a drop of text into a document does; the clipboard
// checks the paste commands share with it.
#pragma once

#include "platform/com.h"
#include "platform/win32.h"

class DOC;
class SELOBJ;
struct DRAGSOURCE;

// The document's drag-source state (an OLE drag from it runs): mouse moves in its views
// are ignored meanwhile and its modes refuse edits.
void BeginDragSource(DOC* doc);
void EndDragSource(DOC* doc);
bool IsDragSource(DOC* doc);

// MOVE when Control is not held and a move is allowed, else COPY.
DWORD DropEffectFor(DWORD keyState, DWORD allowed);
// Whether the data offers text: kind bit 0 for CF_TEXT, bit 1 for CF_UNICODETEXT; the
// format (when asked for) describes Unicode text when offered, else ANSI text.
bool ClipboardHasData(IDataObject* data, int* kind, FORMATETC* format);
// The clipboard offers text of an accepted kind and the document takes edits.
bool CanPasteFromClipboard(DOC* doc, int acceptedKinds);
// Pastes text data at the caret (the drop flag brings the view's window to the front).
bool PasteDataObject(IDataObject* data, DOC* doc, int kind, bool drop);
// The view's top-level window comes to the foreground.
void ActivateDropWindow(HWND view);

// Deletes what the drag-source record names: the fm:ddsource wrapper of dragged text, or
// the marked elements. One DeleteNode each, in document order.
void DeleteDragSource(const DRAGSOURCE& source, DOC* doc);

// The OLE drag of the mode's selection, run to its end: the payload and the source mark
// come from the mode; a move deletes the source afterwards, in the undo step of a drop into
// the same document. No source mark survives the drag: a text source that was copied, or
// whose drag was cancelled or failed, loses its wrapper and keeps its content.
void RunSelectionDrag(SELOBJ* mode);

// Answers of a drag's source: Escape cancels, the left button going up drops.
class CDropSource final : public IDropSource {
public:
    CDropSource() = default;
    CDropSource(const CDropSource&) = delete;
    CDropSource& operator=(const CDropSource&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~CDropSource() = default;
    ULONG references_ = 1;
};
