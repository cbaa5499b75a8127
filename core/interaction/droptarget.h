// Drops into a view: the view's drop target, the mode that follows a drag of text over the
// view (the drop place under the pointer, the auto-scroll near the edges) and the drop
// itself, which pastes the dragged markup at that place.
#pragma once

#include "core/document/position.h"
#include "core/document/selobj.h"
#include "platform/com.h"

class ViewWindow;

// The base of the modes that follow a drag: the edge margins (18 device pixels in logical
// units) and the auto-scroll state.
class DRAGSELOBJ : public SELOBJ {
public:
    // Flag bits.
    static constexpr DWORD kFirstStep = 8;
    static constexpr DWORD kDropCaretDrawn = 16;
    static constexpr DWORD kAutoScrolling = 32;
    static constexpr DWORD kNoDropCaret = 512;
    // The pointer stays this long (ms) near an edge before the view scrolls.
    static constexpr DWORD kScrollDelayMs = 10;
    static constexpr int kEdgePixels = 18;

    DRAGSELOBJ(DOC* doc, POINT screen);
    // Pastes dropped data; the base takes none.
    virtual bool Drop(IDataObject*, POINT) { return false; }

    DWORD flags = 0;
    DWORD scrollStart = 0; // the tick the pointer came near an edge (0: not near one)
    int32_t marginX = 0, marginY = 0;
    int page = 0;
};

// One step of a drag at a screen point: the page under it, the scroll amounts near the
// edges (vertically twice as fast), the auto-scroll started once the pointer stayed near an
// edge for more than 10 ms; the mode's DragStep answer.
bool DragAutoScroll(SELOBJ* mode, POINT screen);

// The mode of a drag of text over a view: the place under the pointer is where the text
// goes, shown by a drop caret inverted on the view's image while a drop there would be
// taken.
class DRAGTEXT : public DRAGSELOBJ {
public:
    DRAGTEXT(DOC* doc, POINT screen, int kind);

    void DragTo(ViewWindow*, POINT) override {}
    void ButtonUp(ViewWindow*, int) override {}
    void EndMode() override;
    IXMLDOMNode* SelectionNode(IXMLDOMNode** out, BYTE* flag) override;
    bool DragStep(int page, int x, int y, int horizontal, int vertical) override;
    // Refused on the dragged selection itself (the dragged text, the marked elements).
    bool Drop(IDataObject* data, POINT screen) override;

    DocPosition hover, drop;
    int kind = 0;
    bool placed = false; // a drop place was found

private:
    // A drop at the place is refused: it lies on what this document drags.
    bool OnDraggedSource(DocPosition& place);
    // The drop caret drawn at the drop place (shown) or nowhere.
    void ShowDropCaret(bool shown);

    RECT caret_{}; // where the drop caret is drawn (client pixels)
};

// The view's drop target: text from any source is offered to a DRAGTEXT pushed while the
// drag is over the view.
class CDropTarget final : public IDropTarget {
public:
    CDropTarget(DOC* doc, ViewWindow* view);
    CDropTarget(const CDropTarget&) = delete;
    CDropTarget& operator=(const CDropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point,
                                   DWORD* effect) override;

private:
    ~CDropTarget();
    // The document and its view still live.
    bool Alive() const;

    ULONG references_ = 0;
    DOC* doc_;
    LIVEHANDLE handle_{};
    ViewWindow* view_;
    IDataObject* data_ = nullptr;
    int kind_ = 0;
};

// Makes the view a drop target (the registration holds the target until the view goes).
void RegisterDropTarget(DOC* doc, ViewWindow* view);
