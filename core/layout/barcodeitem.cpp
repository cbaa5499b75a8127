// The barcode item: its picture comes from the symbology library of its element's
// symbology, or is the error placeholder when the library refuses the element.
#include "core/layout/barcodeitem.h"

#include "core/document/doc.h"
#include "core/document/layoutlinks.h"
#include "core/layout/barcode.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/fonts.h"
#include "core/layout/printing.h"

#include <algorithm>

void RegisterBarcodeHotSpot(DOC* doc, const RECT& deviceRect, CHBARCODE* item);

namespace {

// The placeholder: "BarCode Error!" in red on the active-border colour, 2 x 1 inch.
HMETAFILE ErrorPicture() {
    HDC dc = CreateMetaFileW(nullptr);
    if (dc == nullptr) return nullptr;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // The window is in twips, 1440 to the inch, the same 2880 x 1440 that Render reports as the
    // size when it falls back to this picture.
    SetWindowExtEx(dc, 2880, 1440, nullptr);
    RECT all{0, 0, 2880, 1440};
    FillRect(dc, &all, GetSysColorBrush(COLOR_ACTIVEBORDER));
    HFONT font = CreateFontW(300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, 0x0000FF);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    // With the 300-unit font, a top of 570 centres the line: (1440 - 300) / 2. TA_CENTER makes x
    // the middle, 2880 / 2.
    TextOutW(dc, 1440, 570, u"BarCode Error!", 14);
    SelectObject(dc, old);
    DeleteObject(font);
    return CloseMetaFile(dc);
}

} // namespace

CHBARCODE::CHBARCODE(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor)
    : CHAROVERIDE(ItemClass::Barcode), node_(node), doc_(doc) {
    LinkAfter(predecessor);
    SetFlags(kItemBarcode);
    if (doc != nullptr && node != nullptr) {
        WriteLayoutId(doc, node, this);
        doc->AddNamespacesOfNode(node);
    }
}

// Relies on the chain order: the owner is the item directly before this one, if that is an element
// start. Otherwise the result is null, so EndItem gives null and both format queries false.
CHELEMENT* CHBARCODE::OwnerElement() {
    CHAROVERIDE* before = Prev();
    return before != nullptr && before->IsElementStart() ? static_cast<CHELEMENT*>(before)
                                                         : nullptr;
}

CHELEMENT* CHBARCODE::ContainingElement() {
    return OwnerElement();
}

CHAROVERIDE* CHBARCODE::EndItem() {
    CHELEMENT* owner = OwnerElement();
    return owner != nullptr ? owner->EndItem() : nullptr;
}

bool CHBARCODE::CharFormat(CharProps& format, DOC* doc) {
    CHELEMENT* owner = OwnerElement();
    return owner != nullptr && owner->GetCharFormat(format, doc);
}

bool CHBARCODE::BlockFormat(BlockProps& format, DOC* doc) {
    CHELEMENT* owner = OwnerElement();
    return owner != nullptr && owner->BlockFormat(format, doc);
}

CHBARCODE::~CHBARCODE() {
    FreePicture();
}

// Leaves either the library's picture or the placeholder in picture_, with matching size and error
// code, so a false result still gives something to draw.
bool CHBARCODE::Render(DOC* doc) {
    BARCODEPARAMS record;
    const int symbology = BARCODEPARAMS::Load(this, doc, record);
    FreePicture();
    METAFILEPICT picture{};
    LONG error = 0;
    CallSymbology(symbology, record, picture, error);
    error_ = error;
    if (error == 0) {
        picture_ = picture.hMF;
        // The extents are in 0.01 mm, 2540 to the inch: 5080 becomes 2880 twips. The 64-bit
        // product keeps large extents from overflowing before the division.
        width_ = int32_t(int64_t(picture.xExt) * 1440 / 2540);
        height_ = int32_t(int64_t(picture.yExt) * 1440 / 2540);
        return true;
    }
    if (picture.hMF) DeleteMetaFile(picture.hMF);
    picture_ = ErrorPicture();
    width_ = 2880;
    height_ = 1440;
    return false;
}

HMETAFILE CHBARCODE::Picture(DOC* doc) {
    // A null picture_ is the only sign that rendering is due. Width and Height come through here
    // first, since their fields are stale or zero until then.
    if (picture_ == nullptr) Render(doc);
    return picture_;
}

int32_t CHBARCODE::Width(DOC* doc) {
    Picture(doc);
    return width_;
}

int32_t CHBARCODE::Height(DOC* doc) {
    Picture(doc);
    return height_;
}

// Size and error code stay as they were until the next Render.
void CHBARCODE::FreePicture() {
    if (picture_ != nullptr) DeleteMetaFile(picture_);
    picture_ = nullptr;
}

STRHANDLE CHBARCODE::ErrorText() const {
    return error_ != 0 ? STRHANDLE(SymbologyErrorText(error_)) : STRHANDLE();
}

void CHBARCODE::Draw(DOC* doc, PAINTCTX* ctx, RUN* run) {
    if (run == nullptr) return;
    RECT rect;
    run->OuterRect(rect);
    Draw(doc, ctx, rect);
}

void CHBARCODE::Draw(DOC* doc, PAINTCTX* ctx, const RECT& rect) {
    if (ctx == nullptr || ctx->dc == nullptr) return;
    HMETAFILE picture = Picture(doc);
    HDC dc = ctx->dc;
    const int saved = SaveDC(dc);
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    // Must precede the mapping changes below: the rectangle is in the caller's logical units,
    // while the viewport needs device pixels.
    LPtoDP(dc, corners, 2);
    const RECT device{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // Hot spots belong to the screen: not when printing, not while filling in the form.
    if (!PaintIsPrinting(*ctx) && !doc->IsFlag20Set()) RegisterBarcodeHotSpot(doc, device, this);
    SetTextAlign(dc, TA_LEFT);
    SetMapMode(dc, MM_ANISOTROPIC);
    // Takes effect only because MM_ANISOTROPIC is already set. Device edges 100 and 400 give an
    // extent of 300; an empty or inverted rectangle gives 1, as a zero extent is invalid.
    SetViewportExtEx(dc, std::max<LONG>(1, device.right - device.left),
                     std::max<LONG>(1, device.bottom - device.top), nullptr);
    SetViewportOrgEx(dc, device.left, device.top, nullptr);
    // Vector output (PDF, metafiles) gets the barcode as well as raster devices.
    if (picture) PlayMetaFile(dc, picture);
    // Undoes the mapping, the alignment and whatever the played records changed, so the caller's
    // later drawing is unaffected.
    RestoreDC(dc, saved);
}
