// The document's measuring font and reference device, the layout share of a document and
// the plain view hooks.
#include "core/document/doc.h"
#include "core/layout/boxes.h"
#include "core/layout/doclayout.h"
#include "core/interaction/modes.h"
#include "core/layout/pagination.h"
#include "core/layout/viewwindow.h"

namespace {

// Measures with GDI on the document's measuring context.
class GdiMeasurer : public MEASURER {
public:
    void SelectFont(DOC* doc, const FontSpec& font, int32_t& height, int32_t& ascent,
                    int32_t& overhang) override {
        doc->SelectMeasureFont(font);
        DOCLAYOUT& l = LayoutOf(doc);
        height = l.fontHeight;
        ascent = l.fontAscent;
        overhang = l.fontOverhang;
    }
    // Returns how many leading characters fit in maxExtent, while widths receives the width of
    // each character, fitting or not. Widths of 100, 100 and 60 with an extent of 220 give 2,
    // since 200 fits and 260 does not; a negative extent means no limit. Without a device context
    // the widths are zero and the whole text counts as fitting.
    int Measure(DOC* doc, const WCHAR* text, int count, int maxExtent, int* widths) override {
        HDC dc = LayoutOf(doc).measure.dc;
        if (count <= 0) return 0;
        if (dc == nullptr) {
            for (int i = 0; i < count; ++i)
                widths[i] = 0;
            return count;
        }
        // All widths are wanted (trailing spaces hang past the extent with their own
        // widths): measured whole, the fit counted here.
        GCP_RESULTSW results{};
        results.lStructSize = sizeof(results);
        results.lpDx = widths;
        results.nGlyphs = UINT(count);
        GetCharacterPlacementW(dc, text, count, 0, &results, 0);
        if (maxExtent < 0) return count;
        int fit = 0;
        int64_t sum = 0;
        while (fit < count && sum + widths[fit] <= maxExtent)
            sum += widths[fit++];
        return fit;
    }
};

GdiMeasurer& PlainMeasurer() {
    static GdiMeasurer measurer;
    return measurer;
}

void PlainDrawFreshLine(DOC*, LINE*) {}
// The caret settles after every formatting step (caret.cpp).
void PlainSettle(DOC* doc, int caretRequest) {
    doc->SettleCaretAfterFormat(caretRequest);
}
bool PlainIsTextMode(DOC* doc) {
    return IsTextModeObject(doc->CurrentMode());
}

const LAYOUTHOOKS kPlainHooks{PlainDrawFreshLine, PlainSettle, PlainIsTextMode};

LAYOUTHOOKS& Hooks() {
    static LAYOUTHOOKS hooks = kPlainHooks;
    return hooks;
}

template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

// The old set is copied before anything changes, so passing the returned value back restores it. A
// null member selects the plain hook, not the one in force, so every hook can be called without a
// null test.
LAYOUTHOOKS SetLayoutHooks(const LAYOUTHOOKS& given) {
    LAYOUTHOOKS previous = Hooks();
    LAYOUTHOOKS& h = Hooks();
    Take(h.drawFreshLine, given.drawFreshLine, kPlainHooks.drawFreshLine);
    Take(h.settleCaretAfterFormat, given.settleCaretAfterFormat,
         kPlainHooks.settleCaretAfterFormat);
    Take(h.isTextMode, given.isTextMode, kPlainHooks.isTextMode);
    return previous;
}

const LAYOUTHOOKS& LayoutHooks() {
    return Hooks();
}

namespace {
HWND hostWindow = nullptr;
HACCEL hostAccelerators = nullptr;
} // namespace

// The pair is copied into a document's layout when LayoutOf creates it, so a document that already
// has a layout keeps the pair it had.
void SetHostAccelerators(HWND window, HACCEL accelerators) {
    hostWindow = window;
    hostAccelerators = accelerators;
}

DOCLAYOUT& LayoutOf(DOC* doc) {
    if (!doc->layout) {
        doc->layout.reset(new DOCLAYOUT());
        doc->layout->document = doc;
        doc->layout->acceleratorWindow = hostWindow;
        doc->layout->accelerators = hostAccelerators;
    }
    return *doc->layout;
}

// A measurer set on the layout wins and needs no device context here; otherwise the context is
// made at first use, before the plain measurer reads it.
MEASURER& MeasurerOf(DOC* doc) {
    DOCLAYOUT& l = LayoutOf(doc);
    if (l.measurer != nullptr) return *l.measurer;
    if (l.measure.dc == nullptr) doc->ResetPrinterIC();
    return PlainMeasurer();
}

void DOC::DiscardBoxes() {
    if (!layout) return;
    // The pages (with every box in them) and the regions go back to the pool.
    while (blockChain != nullptr) {
        // The head of the chain moves on before the page is freed, because the page's next link
        // goes with it.
        BLOCK* page = static_cast<BLOCK*>(blockChain);
        blockChain = page->next;
        page->prev = page->next = nullptr;
        FreeBoxTree(page);
    }
    if (layout->header) FreeBox(layout->header);
    if (layout->footer) FreeBox(layout->footer);
    layout->header = layout->footer = nullptr;
    pageCount = 0;
    // The view's top page went with them; it finds its page again after the next layout.
    if (ViewWindow* view = ViewOf(this)) view->pageBox = nullptr;
}

void DocLayoutDeleter::operator()(DOCLAYOUT* layout) const {
    if (layout == nullptr) return;
    if (layout->document != nullptr) layout->document->DiscardBoxes();
    delete layout;
}

// ----- measuring

void DOC::SelectMeasureFont(FontSpec description) {
    DOCLAYOUT& l = LayoutOf(this);
    // These style bits are dropped before the comparison, so two descriptions that differ in
    // nothing else share one selection and its metrics.
    description.style &= ~(0x60 | 0x1C00);
    if (l.measure.dc == nullptr) ResetPrinterIC();
    if (!l.measure.fonts) return;
    if (!l.measureFontSet || !(description == l.measureFont)) {
        FONTKEY key;
        key.family = description.family;
        key.style = description.style;
        // A size of 240 goes into the key as -240.
        key.height = int16_t(-description.size);
        l.measure.fonts->Select(key);
        if (const FONTENTRY* entry = l.measure.fonts->Current()) {
            l.fontAscent = entry->ascent;
            l.fontHeight = entry->height;
            l.fontOverhang = entry->overhang;
        }
        l.measureFont = description;
        l.measureFontSet = true;
    } else if (const FONTENTRY* entry = l.measure.fonts->Current()) {
        // Same font as last time: the metrics kept in the layout still hold, and just the
        // selection into the context is renewed, in case another font was selected meanwhile.
        SelectObject(l.measure.dc, entry->font);
    }
}

void DOC::MeasureFontMetrics(const FontSpec& description, int32_t& ascent, int32_t& height,
                             int32_t& overhang) {
    MEASURER& m = MeasurerOf(this);
    m.SelectFont(this, description, height, ascent, overhang);
}

void DOC::ResetPrinterIC() {
    DOCLAYOUT& l = LayoutOf(this);
    l.measure.SetDC(getPrinterIC());
    SetupTwipsDC(l.measure.dc);
    // Forgetting the font makes the next SelectMeasureFont look it up again for the new context
    // instead of taking it as already known.
    l.measureFontSet = false;
}

bool DOC::HasCanvasDC() {
    return layout && layout->measure.dc != nullptr;
}

void UseMeasuringDC(DOC* doc, HDC borrowed) {
    DOCLAYOUT& l = LayoutOf(doc);
    // The stock font goes back in before the context is given up, since a GDI font should not be
    // deleted while it is selected into a context.
    if (l.measure.dc) SelectObject(l.measure.dc, GetStockObject(SYSTEM_FONT));
    if (l.measureBorrowed) l.measure.dc = nullptr; // its owner deletes it
    l.measureBorrowed = borrowed != nullptr;
    l.measure.SetDC(borrowed != nullptr ? borrowed : getPrinterIC());
    SetupTwipsDC(l.measure.dc);
    l.measureFont.size = 0;
    l.measureFontSet = false;
}

void DOC::SetMeasuringDC(HDC dc) {
    UseMeasuringDC(this, dc);
    SetStateFlag(0x20, false);
    // Text widths may differ on the new context, so the whole document is laid out again.
    Format(nullptr, kFormatDocumentAgain, 0, 0);
}
