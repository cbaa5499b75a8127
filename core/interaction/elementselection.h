// The element selection's relatives and the document calls that install them: a selected
// frame (arrows and dragging move it), a selected image (a hatched border, ended when the
// image leaves the visible pages) and a selected barcode (its context menu opens the
// barcode properties). The element selection itself is declared with the document
// (core/document/selections.h) and built in elementselection.cpp.
#pragma once

#include "core/document/selections.h"

#include <string>

class BLOCK;
class CHBARCODE;

// A selected frame (block container).
class SELFRAME : public SELELEMENTS {
public:
    using SELELEMENTS::SELELEMENTS;

    int Click(const ACTIVERECT& spot, POINT at) override;
    bool ClickOnHotSpot(const ACTIVERECT&, POINT) override { return false; }
    void DoubleClick() override;
    void DragTo(ViewWindow* view, POINT client) override;
    bool Hover(ViewWindow*, POINT, const ACTIVERECT&) override { return false; }
    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    int ContextMenu(const ACTIVERECT&, ViewWindow*, POINT, int) override { return 0; }
    void ViewChanged(ViewWindow* view, int phase) override;
    bool Command(int code, LPARAM argument) override;
    void Paint(ViewWindow*, PAINTCTX*) override {}
};

// A selected image.
class SELIMAGE : public SELELEMENTS {
public:
    using SELELEMENTS::SELELEMENTS;

    int Click(const ACTIVERECT& spot, POINT) override { return ElementClick(spot); }
    bool ClickOnHotSpot(const ACTIVERECT& spot, POINT at) override;
    int RightClick(const ACTIVERECT&, POINT, BYTE) override { return 6; }
    int ContextMenu(const ACTIVERECT&, ViewWindow*, POINT, int) override { return 0; }
    bool Command(int code, LPARAM argument) override;
    void Paint(ViewWindow* view, PAINTCTX* ctx) override;

protected:
    // The run that shows the selected picture on a visible page, its outer rectangle in
    // logical units of its page; false when there is none.
    bool VisibleRect(ViewWindow* view, RECT& out, BLOCK** page);
    // A hatched border round the rectangle.
    void DrawBorder(PAINTCTX* ctx, const RECT& rect);
};

// A selected barcode.
class SELBARCODE : public SELIMAGE {
public:
    using SELIMAGE::SELIMAGE;

    int RightClick(const ACTIVERECT& spot, POINT at, BYTE flag) override;
    // The barcode properties dialog for the selected barcode; no menu.
    int ContextMenu(const ACTIVERECT& spot, ViewWindow* view, POINT at, int flag) override;
    void Paint(ViewWindow* view, PAINTCTX* ctx) override;
};

// DOC::SelectElements: the current mode and those beneath it go, an element selection of
// the nodes the XPath selects becomes the only mode, shows its first element and is
// attached to the document's view. The new mode.
SELELEMENTS* SelectElements(DOC* doc, const WCHAR* xpath);
// DOC::SetFrameSelection: the stack goes and a frame selection over the XPath (empty: the
// barcode-creation mode) becomes the only mode, not attached.
SELOBJ* SetFrameSelection(DOC* doc, const WCHAR* xpath);

// The barcode item of the mode's selected node (the node's own item, or the item that
// follows its layout element); none when it is no barcode or has no layout.
CHBARCODE* SelectedBarcode(SELOBJ* mode);

// Asks for a new element name with the one-line input box (empty when cancelled).
std::u16string AskElementName(DOC* doc, const std::u16string& initial);
