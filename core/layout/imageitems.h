// The picture and barcode items. Loading pictures and rendering barcodes come with their
// own parts of the layout; these items take their place in the chain, keep what format
// resolution and the stream builder give them and measure as no text.
#pragma once

#include "core/layout/barcodeitem.h"
#include "core/layout/llitem.h"

#include <string>

class CHIMAGE : public OWNEDITEM {
public:
    // Linked directly after its owner.
    explicit CHIMAGE(CHELEMENT* owner);
    ~CHIMAGE() override;
    DWORD Size() const override { return sizeof(CHIMAGE); }
    bool AcceptsText() override { return false; }
    int32_t DisplayLength(DOC*) override { return 0; }
    const WCHAR* DisplayText(DOC*) override { return nullptr; }
    bool WriteBack() override { return false; }
    // The picture handle; -1: not loaded.
    virtual LONG Load(DOC* doc);

    // Forgets a loaded picture when the source changes; keeps the text.
    void SetSource(const std::u16string& source);
    const std::u16string& Source() const { return source_; }
    LONG Picture() const { return picture_; }

protected:
    CHIMAGE(ItemClass cls, CHELEMENT* owner);
    LONG picture_ = -1;
    std::u16string source_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// A picture carried inside the document; its picture belongs to the image cache.
class CHIMAGEINLINE : public CHIMAGE {
public:
    explicit CHIMAGEINLINE(CHELEMENT* owner);
    ~CHIMAGEINLINE() override;
    DWORD Size() const override { return sizeof(CHIMAGEINLINE); }
    IXMLDOMNodePtr Node() override;
    LONG Load(DOC* doc) override;
    void ResetCache() { picture_ = -1; }
};
