// The frame, image and barcode selections: what a click, a right click and the keys mean
// on them, moving a frame, the hatched border round a selected picture, and the barcode
// properties dialog.
#include "core/document/doc.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/formfilling.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/modes.h"
#include "core/interaction/trackingmodes.h"
#include "core/layout/barcodedialog.h"
#include "core/layout/barcodeitem.h"
#include "core/layout/boxes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/paintctx.h"
#include "core/layout/positions.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/viewinput.h"

namespace {

using K = HotSpotKind;

// GetKeyState keeps the down state in the high bit; the low bit is the toggle state, so a plain
// nonzero test would also be true for a key that is merely toggled.
bool KeyHeld(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// The frame-moving mode for the first selected element, pushed over the current mode.
MOVEDFRAME* PushFrameMove(SELELEMENTS* selection) {
    // Item(0) is null for an empty selection and also for a node that has left the document, so no
    // mode is pushed over a frame that is gone.
    IXMLDOMNodePtr frame = selection->Item(0);
    DOC* doc = selection->Document();
    if (!frame || doc == nullptr) return nullptr;
    auto* moving = new MOVEDFRAME(doc, GetNodeXPath(frame).Text());
    PushMode(doc, moving);
    return moving;
}

} // namespace

// Looks in two places: the layout item of the selected node itself, then the item that directly
// follows the start mark of the node's element. Null means no mode, no current node, or a node
// with no barcode in either place.
CHBARCODE* SelectedBarcode(SELOBJ* mode) {
    if (mode == nullptr) return nullptr;
    IXMLDOMNode* raw = nullptr;
    mode->SelectionNode(&raw, nullptr);
    // SelectionNode hands over a reference the caller must release, so the smart pointer takes it
    // without adding another one; adding one would leak the node.
    IXMLDOMNodePtr node(raw, false);
    if (!node) return nullptr;
    DOC* doc = mode->Document();
    CHAROVERIDE* item = NodeLayoutItem(doc, node);
    if (item != nullptr && item->Class() == ItemClass::Barcode)
        return static_cast<CHBARCODE*>(item);
    CHELEMENT* element = NodeLayoutElement(doc, node);
    CHAROVERIDE* next = element != nullptr ? element->Next() : nullptr;
    return next != nullptr && next->Class() == ItemClass::Barcode ? static_cast<CHBARCODE*>(next)
                                                                  : nullptr;
}

// ----- the frame

int SELFRAME::Click(const ACTIVERECT& spot, POINT) {
    ViewWindow* view = ViewOf(Document());
    const bool shift = KeyHeld(VK_SHIFT);
    // The view is asked before the spot's kind is looked at, so a spot it turns down gives
    // CLICK_PUSHMODE with or without Shift.
    if (view != nullptr && !view->QueryHotSpot(spot)) return CLICK_PUSHMODE;
    if (spot.kind != K::Outside && HotSpot::KindId(spot) == 3)
        return shift ? CLICK_ENDNOTRACK : CLICK_REPLACEMODE;
    // Reached only by spots that count as a frame without being of the plain Frame kind; a click
    // with Shift on the plain kind goes on to the category switch.
    if (shift && spot.kind != K::Frame && HotSpot::IsA(spot, K::Frame)) return CLICK_ENDMODE;
    switch (HotSpot::Category(spot)) {
    case 1:
        return CLICK_HOTSPOTACTION;
    case 2:
        return CLICK_PUSHMODE;
    case 3:
        return CLICK_REPLACEMODE;
    default:
        return CLICK_HANDLED;
    }
}

void SELFRAME::DoubleClick() {
    SetButtonTrackingFlag(false);
}

// The mouse point comes in device units while the tracking starts from logical ones, so it is
// converted through the view's DC. The point is copied first and BeginTrack is called only when a
// frame could be pushed.
void SELFRAME::DragTo(ViewWindow* view, POINT client) {
    if (view == nullptr) return;
    MOVEDFRAME* moving = PushFrameMove(this);
    if (moving == nullptr) return;
    POINT logical = client;
    DPtoLP(view->GetDC(), &logical, 1);
    moving->BeginTrack(view, logical, view->GetPageIndex(), 0);
}

// Only spots of kind id 3 get an answer by category: category 1 gives 8, category 2 gives 4 and
// category 3 gives 2. The rest, Outside included, gives 1.
int SELFRAME::RightClick(const ACTIVERECT& spot, POINT, BYTE) {
    if (spot.kind == K::Outside || HotSpot::KindId(spot) != 3) return 1;
    switch (HotSpot::Category(spot)) {
    case 1:
        return 8;
    case 2:
        return 4;
    case 3:
        return 2;
    default:
        return 1;
    }
}

void SELFRAME::ViewChanged(ViewWindow* view, int phase) {
    AttachView(view, phase != 0);
}

bool SELFRAME::Command(int code, LPARAM argument) {
    switch (code) {
    case VCMD_LEFT:
    case VCMD_RIGHT:
    case VCMD_UP:
    case VCMD_DOWN: {
        // The frame-moving mode takes the next keys; this key only starts it.
        if (SELOBJ* current = Document()->CurrentMode())
            current->AttachView(current->View(), false);
        PushFrameMove(this);
        return false;
    }
    // The deletion is the element selection's own: it opens the undo step and refuses when
    // CanDelete does.
    case VCMD_DELETE:
    case VCMD_BACKSPACE:
        return SELELEMENTS::Command(code, argument);
    default:
        return false;
    }
}

// ----- the image and the barcode

bool SELIMAGE::ClickOnHotSpot(const ACTIVERECT& spot, POINT) {
    // Shift adds a picture to the selection here, where the element marks use Ctrl for the same
    // thing.
    return SelectMark(spot, K::Image, VK_SHIFT);
}

// The arrow keys stop here; passed on, the element selection would move to a sibling, parent or
// child of the picture's element.
bool SELIMAGE::Command(int code, LPARAM argument) {
    if (code == VCMD_DELETE || code == VCMD_BACKSPACE) return SELELEMENTS::Command(code, argument);
    return false;
}

// Finds the picture as the item right after the element's start, then its laid-out run, and gives
// that run's outer rectangle and page. False, with `out` untouched, when the element, the run or
// the view is lacking or the page is not visible.
bool SELIMAGE::VisibleRect(ViewWindow* view, RECT& out, BLOCK** page) {
    DOC* doc = Document();
    IXMLDOMNode* raw = nullptr;
    SelectionNode(&raw, nullptr);
    IXMLDOMNodePtr node(raw, false);
    CHELEMENT* element = node ? NodeLayoutElement(doc, node) : nullptr;
    CHAROVERIDE* picture = element != nullptr ? element->Next() : nullptr;
    if (picture == nullptr || view == nullptr) return false;
    // Works on a copy of the active position, so computing the picture's place leaves the
    // document's caret where it is.
    DocPosition place = doc->ActivePos();
    place.cursor = CharCursor(picture, 0, doc);
    LayoutPosition at;
    if (!PositionToRun(doc, place.cursor, at, false) || at.run == nullptr) return false;
    place.SetHit(at.run, at.offset);
    place.placed = 1;
    CaretPos::Compute(place, LayoutOf(doc).measure.dc);
    if (view->PageVisibility(place.pageIndex) != 0) return false;
    at.run->OuterRect(out);
    if (page != nullptr) *page = at.run->OwningPage();
    return true;
}

void SELIMAGE::DrawBorder(PAINTCTX* ctx, const RECT& rect) {
    // The inner rectangle lies wholly in the outer one, so the XOR leaves just the ring between
    // them. A picture from 1000 to 3000 gives an outer edge from 900 to 3100: a band 100 logical
    // units wide on each side.
    HRGN outer =
        CreateRectRgn(rect.left - 100, rect.top - 100, rect.right + 100, rect.bottom + 100);
    HRGN inner = CreateRectRgnIndirect(&rect);
    CombineRgn(outer, outer, inner, RGN_XOR);
    const int saved = SaveDC(ctx->dc);
    SetBkColor(ctx->dc, RGB(255, 255, 255));
    // Option 9 is used as a colour only up to 0xFFFFFF; a larger value is no RGB colour and gives
    // black.
    const uint32_t option = Document()->GetEffectiveOptions().Get(9);
    SetTextColor(ctx->dc, option <= 0xFFFFFF ? COLORREF(option) : RGB(0, 0, 0));
    // The mask mode ANDs the brush with the page, and AND with white changes nothing, so the white
    // background colour lets the page show through.
    SetROP2(ctx->dc, R2_MASKPEN);
    FillRgn(ctx->dc, outer, PatternBrush113());
    RestoreDC(ctx->dc, saved);
    DeleteObject(inner);
    DeleteObject(outer);
}

void SELIMAGE::Paint(ViewWindow* view, PAINTCTX* ctx) {
    SELOBJ::Paint(view, ctx);
    RECT rect{};
    BLOCK* page = nullptr;
    if (!VisibleRect(view, rect, &page)) {
        // Its picture scrolled off the visible pages (or went): the selection ends.
        EndMode();
        return;
    }
    // Each page is painted on its own: the border goes with the picture's page.
    if (ctx != nullptr && ctx->dc != nullptr && (ctx->box == nullptr || ctx->box == page))
        DrawBorder(ctx, rect);
}

// Gives 6 only when the barcode under the pointer is the selected one; a right click on another
// barcode or elsewhere gives 2.
int SELBARCODE::RightClick(const ACTIVERECT& spot, POINT, BYTE) {
    CHBARCODE* selected = SelectedBarcode(this);
    return spot.kind == K::Barcode && selected != nullptr && spot.Item(Document()) == selected ? 6
                                                                                               : 2;
}

int SELBARCODE::ContextMenu(const ACTIVERECT&, ViewWindow* view, POINT, int) {
    CHBARCODE* item = SelectedBarcode(this);
    if (item == nullptr) return 0;
    DOC* doc = Document();
    BARCODEPARAMS record;
    const int symbology = BARCODEPARAMS::Load(item, doc, record);
    // Kept as loaded, since ApplyAttributes takes both the dialog's values and the ones from
    // before it. A cancelled dialog applies neither.
    const BARCODEPARAMS before = record;
    DGBCODEMAIN dialog(record, symbology);
    if (dialog.RunModal(view != nullptr ? view->hwnd : nullptr) == IDOK)
        Barcode::ApplyAttributes(item, doc, dialog.symbology, dialog.record, before);
    return 0;
}

void SELBARCODE::Paint(ViewWindow* view, PAINTCTX* ctx) {
    SELOBJ::Paint(view, ctx);
    IXMLDOMNode* raw = nullptr;
    SelectionNode(&raw, nullptr);
    IXMLDOMNodePtr node(raw, false);
    // The mode ends only when its node left the document or lost its layout element; the image
    // selection also ends on a mere scroll.
    if (!node || NodeLayoutElement(Document(), node) == nullptr) {
        EndMode();
        return;
    }
    // A barcode off the visible pages only goes without its border.
    RECT rect{};
    BLOCK* page = nullptr;
    if (VisibleRect(view, rect, &page) && ctx != nullptr && ctx->dc != nullptr &&
        (ctx->box == nullptr || ctx->box == page))
        DrawBorder(ctx, rect);
}
