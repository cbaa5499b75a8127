#include "core/layout/imageitems.h"
#include "core/layout/viewwindow.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/undolayout.h"
#include "core/foundation/url.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/imagecache.h"
#include "core/layout/imagedownload.h"
#include "core/layout/neighbours.h"
#include "platform/imaging.h"
#include "platform/win32.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Application event asking the host whether a picture may be loaded.
constexpr LONG kEventLoadPicture = 20;
// The vocabulary code of `formVrnextern`: a form expression giving the Base64 text.
constexpr int kCodeFormExtern = 258;
constexpr int kPlaceholderId = 109;

// Bitmap 109, the picture shown while a picture is missing or on its way: white with a
// one-pixel red border and, three pixels in from the top left corner, an 11 x 11 box
// framed in black and filled teal, with a red diagonal cross of 7 x 7 pixels in its
// middle (colours of the standard 16-colour palette).
constexpr int kSide = CHIMAGE::kPlaceholderSize;
constexpr std::array<uint32_t, kSide * kSide> PlaceholderPixels() {
    constexpr uint32_t white = 0xFFFFFF, red = 0xFF0000, black = 0x000000, teal = 0x008080;
    std::array<uint32_t, kSide * kSide> pixels{};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint32_t c = white;
            if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1) c = red;
            if (x >= 3 && x <= 13 && y >= 3 && y <= 13)
                c = (x == 3 || x == 13 || y == 3 || y == 13) ? black : teal;
            if (x >= 5 && x <= 11 && y >= 5 && y <= 11 && (x - 5 == y - 5 || x - 5 == 11 - y))
                c = red;
            pixels[size_t(y * kSide + x)] = c;
        }
    return pixels;
}
constexpr std::array<uint32_t, kSide* kSide> kPlaceholderPixels = PlaceholderPixels();
PLATFORM_BITMAP_RESOURCE(kPlaceholderId, {kSide, kSide, 32, kPlaceholderPixels.data()});

// The whole content of a regular local file in a movable block; null when it cannot be
// read, is empty, is no regular file (a device or pipe would never end) or is larger
// than any picture is taken.
HGLOBAL ReadFileToGlobal(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    HGLOBAL block = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        size_t(info.st_size) <= kMaxPictureBytes) {
        const size_t size = size_t(info.st_size);
        block = GlobalAlloc(GMEM_MOVEABLE, size);
        auto* at = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
        size_t done = 0;
        while (at != nullptr && done < size) {
            const ssize_t n = ::read(fd, at + done, size - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        if (at != nullptr) GlobalUnlock(block);
        if (done != size && block != nullptr) {
            GlobalFree(block); // shrank while read, or unreadable
            block = nullptr;
        }
    }
    ::close(fd);
    return block;
}

// Decodes a block of picture bytes and frees it; negative when they are no picture.
LONG DecodeAndFree(HGLOBAL block) {
    if (block == nullptr) return IMG_E_INVALIDARG;
    LONG picture = IMG_E_INVALIDARG;
    if (void* at = GlobalLock(block)) {
        picture = ImgDecodeMemory(at, GlobalSize(block));
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return picture;
}

// What relative sources resolve against: the URL the form's DOM was loaded from, else
// the folder of the document's file.
std::string SourceBase(DOC* doc, IXMLDOMNode* node) {
    IXMLDOMDocumentPtr owner;
    if (node != nullptr && SUCCEEDED(node->get_ownerDocument(&owner)) && owner) {
        BSTR url = nullptr;
        if (SUCCEEDED(owner->get_url(&url)) && url != nullptr) {
            _bstr_t held(url, false);
            const std::u16string text = BstrText(held);
            if (!text.empty()) return Utf8Of(text);
        }
    }
    return doc->DocumentFolder(true);
}

// The address inside an XSL-FO URI value: `url(a.png)`, `url('a.png')` or
// `url("a.png")` name a.png; any other text is the address itself.
std::u16string SourceAddress(const std::u16string& source) {
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    size_t from = 0, to = source.size();
    while (from < to && isSpace(source[from]))
        ++from;
    while (to > from && isSpace(source[to - 1]))
        --to;
    auto lower = [&](size_t at) { return char16_t(source[at] | 0x20); };
    if (to - from < 5 || lower(from) != u'u' || lower(from + 1) != u'r' ||
        lower(from + 2) != u'l' || source[from + 3] != u'(' || source[to - 1] != u')')
        return source;
    from += 4;
    --to;
    while (from < to && isSpace(source[from]))
        ++from;
    while (to > from && isSpace(source[to - 1]))
        --to;
    if (to - from >= 2 && (source[from] == u'\'' || source[from] == u'"') &&
        source[to - 1] == source[from]) {
        ++from;
        --to;
    }
    return source.substr(from, to - from);
}

} // namespace

// ----- CHIMAGE

CHIMAGE::CHIMAGE(CHELEMENT* owner) : CHIMAGE(ItemClass::Image, owner) {}

CHIMAGE::CHIMAGE(ItemClass cls, CHELEMENT* owner) : OWNEDITEM(cls, owner) {
    LinkAfter(owner);
    SetFlags(kItemImage);
    picture_ = -1;
}

CHIMAGE::~CHIMAGE() {
    // An inline item has forgotten its picture by now (the cache owns it).
    if (picture_ >= 0 && picture_ != PlaceholderPicture()) ImgRelease(picture_);
    picture_ = -1;
}

LONG CHIMAGE::PlaceholderPicture() {
    static const LONG placeholder = [] {
        HBITMAP bitmap = LoadBitmapW(PlatformCurrentModule(), MAKEINTRESOURCEW(kPlaceholderId));
        const LONG picture = bitmap != nullptr ? ImgFromBitmap(bitmap, 0) : -1;
        if (bitmap != nullptr) DeleteObject(bitmap);
        return picture;
    }();
    return placeholder;
}

bool CHIMAGE::ShowsPlaceholder() const {
    return picture_ >= 0 && picture_ == PlaceholderPicture();
}

LONG CHIMAGE::UsePlaceholder() {
    UsePicture(PlaceholderPicture());
    // Its size is the bitmap's own, whatever the image library made of it.
    width_ = height_ = kPlaceholderSize;
    return picture_;
}

void CHIMAGE::UsePicture(LONG picture) {
    const bool own = Class() == ItemClass::Image;
    if (own && picture_ >= 0 && picture_ != picture && picture_ != PlaceholderPicture())
        ImgRelease(picture_);
    picture_ = picture >= 0 ? picture : -1;
    LONG w = 0, h = 0;
    if (picture_ >= 0) ImgGetSize(picture_, &w, &h, nullptr);
    width_ = w;
    height_ = h;
}

void CHIMAGE::SetSource(const std::u16string& source) {
    if (picture_ >= 0 && source != source_) {
        UsePicture(-1);
    }
    source_ = source;
}

LONG CHIMAGE::Load(DOC* doc) {
    if (picture_ >= 0 || doc == nullptr || source_.empty()) return picture_;
    // While set, a picture arriving through a pumped message neither lays out nor paints.
    const bool nested = doc->TestFlags(kDocLoadingPicture) != 0;
    doc->SetFlags(kDocLoadingPicture);
    IXMLDOMNodePtr node = Node();
    const std::string resolved =
        ResolveUrl(Utf8Of(SourceAddress(source_)).c_str(), SourceBase(doc, node).c_str());
    // The host may load the picture itself and hand it in later (DOC::SetImageData).
    if (doc->FireLoadRequest(kEventLoadPicture, source_.c_str(), node)) {
        if (IsLocalPath(resolved.c_str())) {
            const LONG picture = DecodeAndFree(ReadFileToGlobal(FileUrlToPath(resolved.c_str())));
            picture >= 0 ? UsePicture(picture) : void(UsePlaceholder());
        } else if (IsUrl(resolved.c_str())) {
            UsePlaceholder();
            StartDownload(doc, resolved);
        } else {
            UsePlaceholder(); // a relative source without a place to resolve it against
        }
    }
    if (!nested) doc->ClearFlags(kDocLoadingPicture);
    return picture_;
}

bool CHIMAGE::StartDownload(DOC* doc, const std::string& url) {
    IXMLDOMNodePtr node = Node();
    StartImageDownload(doc, url, node);
    return true;
}

bool CHIMAGE::TakeImageData(HGLOBAL block) {
    const int32_t oldWidth = width_, oldHeight = height_;
    LONG picture = IMG_E_INVALIDARG;
    if (Class() == ItemClass::ImageInline) {
        // An inline item's pictures belong to the cache.
        if (block != nullptr) {
            if (void* at = GlobalLock(block)) {
                ImageCache::Add(static_cast<const uint8_t*>(at), GlobalSize(block), &picture);
                GlobalUnlock(block);
            }
            GlobalFree(block);
        }
    } else {
        picture = DecodeAndFree(block);
    }
    // Bytes that are no picture leave the placeholder (and no second download).
    picture >= 0 ? UsePicture(picture) : void(UsePlaceholder());
    return width_ != oldWidth || height_ != oldHeight;
}

// ----- CHIMAGEINLINE

CHIMAGEINLINE::CHIMAGEINLINE(CHELEMENT* owner) : CHIMAGE(ItemClass::ImageInline, owner) {}

CHIMAGEINLINE::~CHIMAGEINLINE() {
    picture_ = -1; // the image cache owns the picture
}

IXMLDOMNodePtr CHIMAGEINLINE::Node() {
    IXMLDOMNodePtr node = OWNEDITEM::Node();
    IXMLDOMNodePtr child;
    if (node) node->get_firstChild(&child);
    return child;
}

std::u16string CHIMAGEINLINE::FindBase64(DOC* doc, IXMLDOMNode* carrier, const std::u16string& key,
                                         bool* own) {
    *own = false;
    if (std::u16string data = NodeText(carrier); !data.empty()) {
        *own = true;
        return data;
    }
    if (!key.empty()) {
        // The element that carries the data under the key, in the form or in its form
        // parameters; the key is compared as a value (it may hold any character).
        std::vector<IXMLDOMNode*> scopes{doc->dom.GetInterfacePtr()};
        if (doc->formParamsNode) scopes.push_back(doc->formParamsNode.GetInterfacePtr());
        for (IXMLDOMNode* scope : scopes)
            for (const IXMLDOMNodePtr& other : SelectAll(scope, u"//*[@imghsh]"))
                if (AttributeText(other, u"imghsh") == key) {
                    std::u16string data = NodeText(other);
                    if (!data.empty()) return data;
                }
    }
    return EvaluateAttributeExpression(doc, carrier, kCodeFormExtern);
}

LONG CHIMAGEINLINE::Load(DOC* doc) {
    if (picture_ >= 0) return picture_;
    // The element that carries the picture: the first child of the owner's node.
    IXMLDOMNodePtr carrier = Node();
    if (doc == nullptr || !carrier || NodeType(carrier) != NODE_ELEMENT) return UsePlaceholder();
    const std::u16string hash = AttributeText(carrier, u"imghsh");
    const std::u16string reference = AttributeText(carrier, u"imghshref");
    LONG picture = ImageCache::HandleOf(hash);
    if (picture < 0 && !reference.empty()) picture = ImageCache::HandleOf(reference);
    if (picture < 0) {
        // A duplicate carries only the reference to the element that holds the data.
        const std::u16string& key = hash.empty() ? reference : hash;
        bool own = false;
        const std::u16string text = FindBase64(doc, carrier, key, &own);
        SIZE_T size = 0;
        HGLOBAL block = text.empty() ? nullptr : DecodeBase64ToGlobal(Utf8Of(text).c_str(), &size);
        if (void* at = block != nullptr ? GlobalLock(block) : nullptr) {
            const std::u16string digest =
                ImageCache::Add(static_cast<const uint8_t*>(at), size, &picture);
            GlobalUnlock(block);
            // The form's own key finds the data again even when it is not the digest of
            // the bytes (a form written elsewhere, padded data).
            if (!digest.empty() && !key.empty() && key != digest) ImageCache::AddAlias(key, digest);
            // The data lives in the cache from now on and is written back on save, which
            // finds it by the element's `imghsh`: only then does the text leave the DOM.
            if (own && !hash.empty() && !digest.empty() &&
                ImageCache::Base64Of(hash) == ImageCache::Base64Of(digest))
                carrier->put_text(_bstr_t(u""));
        }
        if (block != nullptr) GlobalFree(block);
    }
    if (picture < 0) return UsePlaceholder();
    UsePicture(picture);
    return picture_;
}

// ----- the document's side

std::string DOC::DocumentFolder(bool appendSeparator) const {
    std::string path;
    if (filePath.vt == VT_BSTR && filePath.bstrVal != nullptr)
        path = Utf8Of(BstrText(filePath.bstrVal));
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos) path.resize(cut);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (appendSeparator && !path.empty()) path += '/';
    return path;
}

bool DOC::SetImageData(HGLOBAL block, IXMLDOMNode* node) {
    const bool busy = TestFlags(kDocLoadingPicture) != 0;
    CHELEMENT* element = NodeLayoutElement(this, node);
    auto* item = element != nullptr ? static_cast<CHAROVERIDE*>(element->Next()) : nullptr;
    if (item == nullptr || !item->IsImageItem()) {
        if (block != nullptr) GlobalFree(block); // the receiver owns the block
        return false;
    }
    if (static_cast<CHIMAGE*>(item)->TakeImageData(block)) {
        if (!busy) {
            const UNDOLAYOUT& layout = UndoLayout();
            layout.markRelayout(this, PlaceOf(node), 1, 2);
            if (!HasFormatState()) layout.relayoutFromMarks(this);
        }
        return true;
    }
    if (!busy && ViewOf(this) != nullptr) UpdateView(viewWindow, true, true);
    return false;
}
