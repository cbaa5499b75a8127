// The layout's share of a document: the measuring context with the current measuring
// font and its metrics, the header and footer boxes, the line being broken, and what
// layout needs of the view, the caret and the host (which come with their own parts of
// the core; each has a plain behaviour here and can be replaced by tests that record).
#pragma once

#include "core/foundation/formats.h"
#include "core/foundation/liveregistry.h"
#include "core/document/position.h"
#include "core/layout/fonts.h"
#include "core/layout/markednodes.h"
#include "platform/msxml.h"

#include <string>
#include <vector>

class DOC;
class BLOCK;
class HFPAGE;
class LINE;
struct LineContext;

// How text is measured. The plain measurer selects GDI fonts into the document's
// measuring context; tests give one with fixed widths.
class MEASURER {
public:
    virtual ~MEASURER() = default;
    // Makes the description the measuring font and reports its metrics.
    virtual void SelectFont(DOC* doc, const FontSpec& font, int32_t& height, int32_t& ascent,
                            int32_t& overhang) = 0;
    // The widths of count characters in the current font; the answer is the number of
    // leading characters whose widths add up to no more than maxExtent (all of them when
    // maxExtent is negative).
    virtual int Measure(DOC* doc, const WCHAR* text, int count, int maxExtent, int* widths) = 0;
};

// The view, caret and host operations that layout calls.
struct LAYOUTHOOKS {
    // DOC::DrawFreshLine with the remembered hit bytes of the selection ends.
    void (*drawFreshLine)(DOC*, LINE* line) = nullptr;
    void (*settleCaretAfterFormat)(DOC*, int caretRequest) = nullptr;
    // DOC::IsTextMode: the current interaction mode is a text mode.
    bool (*isTextMode)(DOC*) = nullptr;
};
// Replaces the hooks that are set (null members keep the plain behaviour: not in text
// mode); answers the previous set.
LAYOUTHOOKS SetLayoutHooks(const LAYOUTHOOKS& hooks);
const LAYOUTHOOKS& LayoutHooks();

struct DOCLAYOUT {
    DOC* document = nullptr;
    // The measuring context (the reference device) and the measuring font.
    PAINTCTX measure;
    FontSpec measureFont;
    bool measureFontSet = false;
    int32_t fontAscent = 0;
    int32_t fontHeight = 0;
    int32_t fontOverhang = 0;
    MEASURER* measurer = nullptr; // null: GDI on the measuring context
    // The measuring context is a printer job's (not deleted with the measuring context).
    bool measureBorrowed = false;
    HWND previewWindow = nullptr; // the multi-page preview, while it is open

    HFPAGE* header = nullptr;
    HFPAGE* footer = nullptr;
    LineContext* lineContext = nullptr;
    // The host's accelerator table and the window it translates for (the process-wide
    // ones when the layout is made).
    HACCEL accelerators = nullptr;
    HWND acceleratorWindow = nullptr;
    std::u16string pageText; // RUN::PageText's buffer

    // Relayout: the elements that carry a relayout mark (found here, never by searching
    // the DOM); where a layout that stopped early got to (its cursor, item unset when the
    // layout is complete); and how far an on-demand continuation goes (a page index, or a
    // place of the stream; -1 and unset: to the end).
    MarkedNodes markedNodes;
    CharCursor lazyEnd;
    int32_t continueUntilPage = -1;
    CharCursor continueUntil;
    // Stretches of the chain that rebuilding an element's children changed, per element,
    // until relayout restarts from them (core/layout/childitems.h); and, while such a
    // restart is set up, the item before which it cannot meet the old layout.
    struct ChangedStretch {
        IXMLDOMNodePtr element;
        CharCursor first;
        CharCursor last;
    };
    std::vector<ChangedStretch> changedStretches;
    CharCursor restartUntil;
    // The element start (its identity) last found to hold no edit for the DOM, and the
    // text-edit generation then (TextEditGeneration): while that is current, neither it nor
    // anything inside it has one.
    DWORD cleanElement = 0;
    uint64_t cleanAt = 0;
};

// The document's layout share, made on first use.
DOCLAYOUT& LayoutOf(DOC* doc);
// The host's window and accelerator table (process-wide, set by the application
// object): every layout made later pumps its messages through them.
void SetHostAccelerators(HWND window, HACCEL accelerators);
// The document measures on a context it borrows (a print job's; it is never deleted
// here) or, with null, on its own reference device; nothing is laid out again.
void UseMeasuringDC(DOC* doc, HDC borrowed);
// The measurer of the document (the GDI one unless a test gave another).
MEASURER& MeasurerOf(DOC* doc);

// Every box from its construction to its destruction: holders outside the box tree ask
// here, never by reading the box.
LiveRegistry& LiveBoxes();
