/*
 * Answers for a hot spot over a page object: its tip text, the mode a click starts, the action of
 * a right click and the event told to the host. Control branches on the spot's kind, and nothing
 * is kept between calls. Images, barcodes, frames, borders and handles are resolved to their
 * element and then to an XPath, which is what their modes receive. Page margins and table lines
 * leave CreateMode before that step, because they work from the spot's box or table item. Text,
 * CreateMode and Event check that the spot is still live before they resolve it.
 */
#include "core/interaction/objecthotspots.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/selobj.h"
#include "core/foundation/uitext.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/formhotspots.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/tablelines.h"
#include "core/interaction/trackingmodes.h"
#include "core/layout/barcode.h"
#include "core/layout/barcodedialog.h"
#include "core/layout/barcodeitem.h"
#include "core/layout/boxes.h"
#include "core/layout/imageitems.h"
#include "core/layout/viewwindow.h"

namespace {

using K = HotSpotKind;

// Empty both for a null node and for a path without text. CreateMode takes the empty string as a
// reason to start no mode, while Event still passes it to the host. The result is a copy, so it
// outlives the local handle.
std::u16string XPathOf(IXMLDOMNode* node) {
    if (node == nullptr) return {};
    const STRHANDLE path = GetNodeXPath(node);
    return path.Text() != nullptr ? std::u16string(path.Text()) : std::u16string();
}

// The cast is valid only because the item's class is tested first; a missing item or one of
// another class gives null.
CHBARCODE* BarcodeItem(const ACTIVERECT& spot, DOC* doc) {
    CHAROVERIDE* item = spot.Item(doc);
    return item != nullptr && item->Class() == ItemClass::Barcode ? static_cast<CHBARCODE*>(item)
                                                                  : nullptr;
}

// Unlike BarcodeItem this goes through the spot's box, and it accepts both image classes, since
// both are cast to CHIMAGE.
CHIMAGE* ImageItem(const ACTIVERECT& spot) {
    BLOCK* box = spot.Box();
    CHAROVERIDE* item = box != nullptr ? box->Item() : nullptr;
    if (item == nullptr) return nullptr;
    const ItemClass kind = item->Class();
    return kind == ItemClass::Image || kind == ItemClass::ImageInline ? static_cast<CHIMAGE*>(item)
                                                                      : nullptr;
}

// The element an object hot spot stands for: the barcode's own element, else the element
// owning the box's item (the image's, the frame's).
IXMLDOMNodePtr ObjectElement(const ACTIVERECT& spot, DOC* doc) {
    // A barcode spot whose item is not found gives null here and does not fall through to the
    // general lookup.
    if (spot.kind == K::Barcode) {
        CHBARCODE* barcode = BarcodeItem(spot, doc);
        return barcode != nullptr ? barcode->Node() : nullptr;
    }
    return HotSpotElementNode(spot);
}

std::u16string BarcodeText(const ACTIVERECT& spot, DOC* doc) {
    CHBARCODE* barcode = BarcodeItem(spot, doc);
    if (barcode == nullptr) return {};
    // Filling in a form, the form's own tip; editing, what the barcode says, or why it
    // could not be drawn.
    if (doc->IsFlag20Set()) return AttributeText(barcode->Node(), u"formVrntooltip");
    // A drawing error takes precedence: the parameters are loaded only when the error text is null
    // or empty.
    const STRHANDLE error = barcode->ErrorText();
    if (error.Text() != nullptr && error.Text()[0] != 0) return error.Text();
    BARCODEPARAMS params;
    BARCODEPARAMS::Load(barcode, doc, params);
    return params.Text();
}

// The area a page margin's mode drags in: the body of the page the hot spot was drawn for,
// in twips of that page.
RECT MarginArea(const ACTIVERECT& spot, DOC* doc) {
    // The cast relies on the spot being a page margin's, whose box is the page; CreateMode calls
    // MarginMode for that kind alone.
    auto* page = static_cast<PAGE*>(spot.Box());
    if (page == nullptr) return RECT{};
    RECT outer{}, insets{};
    page->OuterRect(outer);
    page->Insets(doc, insets);
    // The insets move every edge inwards: an outer left of 0 and right of 12000 with insets of
    // 1000 and 800 give an area from 1000 to 11200.
    return RECT{outer.left + insets.left, outer.top + insets.top, outer.right - insets.right,
                outer.bottom - insets.bottom};
}

SELOBJ* MarginMode(const ACTIVERECT& spot, DOC* doc, bool push) {
    if (spot.Box() == nullptr) return nullptr;
    ViewWindow* view = doc->viewWindow;
    const int page = view != nullptr ? view->GetPageIndex() : 0;
    SELOBJ* mode = new SELPAGEMARGINS(doc, MarginArea(spot, doc), spot.sub, page);
    // Asked to replace the mode, the new one is current at once, over the current one (which
    // the caller may already have ended: nothing is destroyed twice).
    if (!push) PushMode(doc, mode);
    // With push set, the mode is returned without having been put on the stack here, so that is
    // left to the caller. Without push it is already current, and pushing it again would make it
    // its own predecessor.
    return mode;
}

} // namespace

namespace ObjectHotSpot {

// CreateMode has a case for each kind accepted here. A kind added to this list alone would be
// claimed, but its click would start no mode.
bool Handles(HotSpotKind kind) {
    switch (kind) {
    case K::Image:
    case K::Barcode:
    case K::Frame:
    case K::Border:
    case K::ObjectHandle:
    case K::PageMargin:
    case K::TableHLine:
    case K::TableVLine:
        return true;
    default:
        return false;
    }
}

bool IgnoresDoubleClick(HotSpotKind kind) {
    return kind == K::Image || kind == K::Barcode;
}

std::u16string Text(const ACTIVERECT& spot, DOC* doc) {
    if (doc == nullptr || !spot.IsLive(doc)) return {};
    switch (spot.kind) {
    case K::Image: {
        CHIMAGE* image = ImageItem(spot);
        // The image's source goes along as the text argument, or the empty text when the spot's
        // item is not an image.
        return HotSpot::HostText(spot, doc, image != nullptr ? image->Source() : u"");
    }
    case K::Barcode:
        return BarcodeText(spot, doc);
    case K::TableHLine:
        return HotSpot::HostText(spot, doc, u"", GetUIString("TableRowHeightToolTip"));
    case K::TableVLine:
        return HotSpot::HostText(spot, doc, u"", GetUIString("TableColumnWidthToolTip"));
    default:
        return {};
    }
}

SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc, bool push) {
    if (doc == nullptr || !spot.IsLive(doc)) return nullptr;
    switch (spot.kind) {
    case K::PageMargin:
        return MarginMode(spot, doc, push);
    case K::TableHLine:
    case K::TableVLine:
        // The push argument has no effect for table lines: the mode is created and returned, and
        // PushMode is not called here as it is for margins.
        return CreateTableLineMode(spot, doc);
    default:
        break;
    }
    // The remaining kinds need an element. Without one, or without a path to it, the click starts
    // no mode.
    const std::u16string xpath = XPathOf(ObjectElement(spot, doc));
    if (xpath.empty()) return nullptr;
    switch (spot.kind) {
    case K::Image:
        return new SELIMAGE(doc, xpath.c_str());
    case K::Barcode:
        return new SELBARCODE(doc, xpath.c_str());
    case K::Frame:
        return new SELFRAME(doc, xpath.c_str());
    case K::Border:
        return new SELELEMENTS(doc, xpath.c_str());
    case K::ObjectHandle:
        return new RESIZEDFRAME(doc, xpath, spot.sub);
    default:
        return nullptr;
    }
}

void ContextAction(const ACTIVERECT& spot, DOC* doc, POINT) {
    if (doc == nullptr || spot.kind != K::Barcode) return;
    if (CHBARCODE* barcode = BarcodeItem(spot, doc))
        EditBarcodeProperties(doc, barcode, doc->window);
}

bool Event(const ACTIVERECT& spot, DOC* doc, int code) {
    // An image or barcode spot that is no longer live also takes the base event, so its item is
    // not looked up.
    if ((spot.kind != K::Image && spot.kind != K::Barcode) || doc == nullptr || !spot.IsLive(doc))
        return HotSpot::BaseEvent(spot, doc, code);
    const std::u16string xpath = XPathOf(ObjectElement(spot, doc));
    EVENTARGS args;
    return doc->FireEventArgs(code, args.FromTypedText(HotSpot::KindId(spot), xpath.c_str()));
}

} // namespace ObjectHotSpot
