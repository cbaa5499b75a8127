// The barcode item: stands for an `fm:barcode` element in the item chain, keeps the picture
// its symbology library made (or the error placeholder), measures with it and draws it.
#pragma once

#include "core/layout/llitem.h"

class PAINTCTX;
class RUN;

class CHBARCODE : public CHAROVERIDE {
public:
    // Writes its identity into the node's `di` and declares the node's namespace.
    CHBARCODE(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor);
    ~CHBARCODE() override;
    DWORD Size() const override { return sizeof(CHBARCODE); }
    bool AcceptsText() override { return false; }
    CHELEMENT* OwnerElement() override;
    CHELEMENT* ContainingElement() override;
    IXMLDOMNodePtr Node() override { return node_; }
    CHAROVERIDE* EndItem() override;
    int32_t DisplayLength(DOC*) override { return 0; }
    const WCHAR* DisplayText(DOC*) override { return u""; }
    bool CharFormat(CharProps& format, DOC* doc) override;
    bool BlockFormat(BlockProps& format, DOC* doc) override;
    bool WriteBack() override { return false; }

    // Makes the picture from the element; false when the library reported an error (the
    // 2 x 1 inch placeholder is kept instead, with the code).
    bool Render(DOC* doc);
    // The picture and its size in twips, made on first use.
    HMETAFILE Picture(DOC* doc);
    int32_t Width(DOC* doc);
    int32_t Height(DOC* doc);
    // Forgets the picture; the next use makes it again.
    void FreePicture();
    // The text of the last rendering's error; empty when there was none.
    STRHANDLE ErrorText() const;
    LONG Error() const { return error_; }
    // Plays the picture into the run's rectangle on any device; on screen a hot spot is
    // registered over it.
    void Draw(DOC* doc, PAINTCTX* ctx, RUN* run);
    // The same into a rectangle in the context's logical units.
    void Draw(DOC* doc, PAINTCTX* ctx, const RECT& rect);

private:
    IXMLDOMNodePtr node_;
    DOC* doc_ = nullptr;
    HMETAFILE picture_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t error_ = 0;
};
