// The picture and barcode items. Pictures load on first use (core/layout/imageitems.cpp,
// with the image cache and the download threads beside it); barcodes render with their
// own part of the layout. The items take their place in the chain, keep what format
// resolution and the stream builder give them and measure as no text.
#pragma once

#include "core/layout/barcodeitem.h"
#include "core/layout/llitem.h"

#include "platform/win32/types.h"

#include <string>

class CHIMAGE : public OWNEDITEM {
public:
    // Linked directly after its owner.
    explicit CHIMAGE(CHELEMENT* owner);
    // Releases a picture of its own (not the shared placeholder).
    ~CHIMAGE() override;
    DWORD Size() const override { return sizeof(CHIMAGE); }
    bool AcceptsText() override { return false; }
    int32_t DisplayLength(DOC*) override { return 0; }
    const WCHAR* DisplayText(DOC*) override { return nullptr; }
    bool WriteBack() override { return false; }
    // The picture, loaded on first use: a local file, a remote address (the placeholder
    // until the bytes arrive) or, when the file is missing or no picture, the
    // placeholder. -1 when the host refused the load or the source names nothing.
    virtual LONG Load(DOC* doc);

    // Forgets a loaded picture when the source changes; keeps the text.
    void SetSource(const std::u16string& source);
    const std::u16string& Source() const { return source_; }
    LONG Picture() const { return picture_; }
    // The picture's size in pixels (0 while none is loaded).
    int32_t PixelWidth() const { return width_; }
    int32_t PixelHeight() const { return height_; }
    bool ShowsPlaceholder() const;

    // Replaces the picture by the one in the block (which it frees); whether the size
    // changed. Bytes that are no picture leave the placeholder.
    bool TakeImageData(HGLOBAL block);
    // Fetches the resolved URL on a download thread (its bytes arrive as WM_IMAGEDATA).
    bool StartDownload(DOC* doc, const std::string& url);

    // The placeholder picture (bitmap 109, 48 x 48), made once and shared by every item.
    static LONG PlaceholderPicture();
    static constexpr int kPlaceholderSize = 48;

protected:
    CHIMAGE(ItemClass cls, CHELEMENT* owner);
    // Shows the placeholder, releasing a picture of its own first.
    LONG UsePlaceholder();
    // Takes a decoded picture (negative: none) with its size.
    void UsePicture(LONG picture);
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
    // The picture from the image cache, found by the form's key or decoded from the
    // element's Base64 text (which then moves into the cache); the placeholder when there
    // is no usable data.
    LONG Load(DOC* doc) override;
    void ResetCache() {
        picture_ = -1;
        width_ = height_ = 0;
    }

private:
    // The Base64 text of the picture: the carrier's own text, else the text of the element
    // that holds the data under the key, else the form expression of the carrier's
    // `formVrnextern`. *own tells that it was the carrier's own text.
    std::u16string FindBase64(DOC* doc, IXMLDOMNode* carrier, const std::u16string& key, bool* own);
};
