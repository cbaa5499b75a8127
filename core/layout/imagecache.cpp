/*
 * Maps keys to decoded pictures and their Base64 text, in one table behind one lock, and moves
 * picture bytes between memory, global blocks and the DOM. Bytes enter through Insert, which files
 * them under their digest; lookups then hand out the picture number or a copy of the text. An
 * alias is a second table entry made from an existing one, so the digest entry has to be there
 * first. Picture numbers handed out stop being valid once Destroy has run.
 */
#include "core/layout/imagecache.h"

#include "core/data/digest.h"
#include "core/document/domread.h"
#include "core/foundation/base64.h"
#include "platform/imaging.h"
#include "platform/win32.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {

struct Entry {
    LONG picture = -1;
    // The pointer doubles as the entry's identity: AddAlias compares it, not the characters, to
    // tell whether two keys name the same picture.
    std::shared_ptr<const std::string> base64; // shared by a key and its aliases
};

std::mutex cacheLock;
// Takes no lock itself: callers hold cacheLock for as long as they use the table or an iterator
// into it.
std::unordered_map<std::u16string, Entry>& Entries() {
    static std::unordered_map<std::u16string, Entry> entries;
    return entries;
}

// Widens char by char, which is right only for ASCII such as Base64 text.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Decodes through a movable block, as every picture reaches the image library.
LONG DecodePicture(const uint8_t* bytes, size_t size) {
    HGLOBAL block = CopyToGlobal(bytes, size);
    void* at = block != nullptr ? GlobalLock(block) : nullptr;
    const LONG picture = at != nullptr ? ImgDecodeMemory(at, size) : IMG_E_INVALIDARG;
    if (at != nullptr) GlobalUnlock(block);
    if (block != nullptr) GlobalFree(block);
    return picture;
}

// An empty key means nothing was filed; *picture is then already -1. Sizes above 32 bits are
// refused because the coder is given a uint32_t length, which the cast would cut short.
std::u16string Insert(const uint8_t* bytes, size_t size, LONG* picture, bool decode) {
    if (picture != nullptr) *picture = -1;
    if (bytes == nullptr || size == 0 || size > UINT32_MAX) return {};
    const std::u16string key = Widen(Sha1Base64OfBytes(bytes, size));
    if (key.empty()) return {};
    {
        // Held for the lookup only, so encoding and decoding below run without blocking other
        // callers.
        std::lock_guard<std::mutex> guard(cacheLock);
        auto found = Entries().find(key);
        if (found != Entries().end()) {
            if (picture != nullptr) *picture = found->second.picture;
            return key;
        }
    }
    Base64Coder coder;
    coder.Encode(bytes, uint32_t(size));
    Entry entry;
    entry.base64 = std::make_shared<const std::string>(coder.Text() ? coder.Text() : "");
    if (decode) entry.picture = DecodePicture(bytes, size);
    // Each decoder error is stored as plain -1. The entry is still filed with its text, so the
    // same bytes are not decoded again and can still be saved.
    if (entry.picture < 0) entry.picture = -1;
    if (picture != nullptr) *picture = entry.picture;
    std::lock_guard<std::mutex> guard(cacheLock);
    Entries().emplace(key, std::move(entry));
    return key;
}

// Drops the space and codes 7 to 13, which include tab, line feed and carriage return: "QUJD\r\n
// RA==" becomes "QUJDRA==".
std::u16string WithoutSpaces(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u' ' && (c < 7 || c > 13)) out.push_back(c);
    return out;
}

} // namespace

std::u16string ImageCache::Add(const uint8_t* bytes, size_t size, LONG* picture) {
    return Insert(bytes, size, picture, true);
}

std::u16string ImageCache::AddBytes(const uint8_t* bytes, size_t size) {
    return Insert(bytes, size, nullptr, true);
}

bool ImageCache::AddAlias(const std::u16string& alias, const std::u16string& key) {
    if (alias.empty()) return false;
    std::lock_guard<std::mutex> guard(cacheLock);
    auto found = Entries().find(key);
    if (found == Entries().end()) return false;
    auto existing = Entries().find(alias);
    // Repeating an alias for the same picture succeeds and changes nothing; an alias is never
    // redirected to another picture.
    if (existing != Entries().end()) return existing->second.base64 == found->second.base64;
    Entries().emplace(alias, found->second);
    return true;
}

LONG ImageCache::HandleOf(const std::u16string& key) {
    if (key.empty()) return -1;
    std::lock_guard<std::mutex> guard(cacheLock);
    auto found = Entries().find(key);
    return found != Entries().end() ? found->second.picture : -1;
}

std::string ImageCache::Base64Of(const std::u16string& key) {
    if (key.empty()) return {};
    std::lock_guard<std::mutex> guard(cacheLock);
    auto found = Entries().find(key);
    return found != Entries().end() && found->second.base64 ? *found->second.base64 : std::string();
}

void ImageCache::Destroy() {
    std::lock_guard<std::mutex> guard(cacheLock);
    // Aliases repeat the picture number of their entry; the set makes sure each picture is
    // released once.
    std::set<LONG> pictures;
    for (const auto& [key, entry] : Entries())
        if (entry.picture >= 0) pictures.insert(entry.picture);
    for (LONG picture : pictures)
        ImgRelease(picture);
    Entries().clear();
}

size_t ImageCache::Count() {
    std::lock_guard<std::mutex> guard(cacheLock);
    return Entries().size();
}

// The caller owns the block. A block that cannot be locked is freed here, so the answer is either
// a filled block or null.
HGLOBAL CopyToGlobal(const void* bytes, size_t size, UINT flags) {
    if (bytes == nullptr || size == 0) return nullptr;
    HGLOBAL block = GlobalAlloc(flags, size);
    void* at = block != nullptr ? GlobalLock(block) : nullptr;
    if (at == nullptr) {
        if (block != nullptr) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(at, bytes, size);
    GlobalUnlock(block);
    return block;
}

HGLOBAL DecodeBase64ToGlobal(const char* text, SIZE_T* size) {
    if (size != nullptr) *size = 0;
    Base64Coder coder;
    if (text == nullptr || !coder.DecodeText(text) || coder.DataLength() == 0) return nullptr;
    // Exactly the decoded bytes: padding and white space in the text add nothing.
    HGLOBAL block = CopyToGlobal(coder.Data(), coder.DataLength());
    // Set only once the block exists, so a failed allocation leaves *size at 0.
    if (block != nullptr && size != nullptr) *size = coder.DataLength();
    return block;
}

void CollectInlineImages(IXMLDOMDocument* dom) {
    if (dom == nullptr) return;
    IXMLDOMDocumentPtr document(dom);
    const std::vector<IXMLDOMNodePtr> carriers = SelectAll(document, u"//*[@imghsh]");
    // The keys are compared as values, never written into an XPath text.
    std::vector<std::u16string> keys;
    // Positions by key, in ascending order: keys A, B, A give A the positions 0 and 2, and B the
    // position 1.
    std::unordered_map<std::u16string, std::vector<size_t>> byKey;
    for (size_t i = 0; i < carriers.size(); ++i) {
        keys.push_back(AttributeText(carriers[i], u"imghsh"));
        if (!keys.back().empty()) byKey[keys.back()].push_back(i);
    }
    // Marks elements already turned into references. Their key is still in `keys`, so without the
    // mark the main loop would write the data into them again.
    std::vector<bool> referring(carriers.size(), false);
    for (size_t i = 0; i < carriers.size(); ++i) {
        IXMLDOMElementPtr element(carriers[i]);
        const std::u16string& key = keys[i];
        if (!element || key.empty() || referring[i]) continue;
        const std::string base64 = ImageCache::Base64Of(key);
        // An element whose key the cache does not know keeps its content and attributes.
        if (base64.empty()) continue;
        IXMLDOMNodePtr child;
        while (SUCCEEDED(element->get_firstChild(&child)) && child) {
            IXMLDOMNodePtr removed;
            // Stopping here matters: a child that cannot be removed would stay first and the loop
            // would never end.
            if (FAILED(element->removeChild(child, &removed))) break;
            child = nullptr;
        }
        IXMLDOMTextPtr text;
        const std::u16string wide(base64.begin(), base64.end());
        if (SUCCEEDED(dom->createTextNode(_bstr_t(wide.c_str()), &text)) && text) {
            IXMLDOMNodePtr appended;
            element->appendChild(text, &appended);
        }
        for (size_t j : byKey[key]) {
            IXMLDOMElementPtr later(carriers[j]);
            // Skips the element that just received the data, which is itself in the list: with
            // positions 0 and 2 and i at 0, only 2 becomes a reference.
            if (j <= i || !later) continue;
            referring[j] = true;
            later->setAttribute(_bstr_t(u"imghshref"), _variant_t(key.c_str()));
            later->removeAttribute(_bstr_t(u"imghsh"));
            // A duplicate's own copy of the same data goes; other text stays (nothing of a
            // form is dropped on a guess).
            if (WithoutSpaces(NodeText(later)) == wide) later->put_text(_bstr_t(u""));
        }
    }
}
