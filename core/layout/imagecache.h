// The process-wide cache of pictures carried inside forms: each picture decoded once and
// kept with its Base64 text under a key, the Base64 text of the SHA-1 digest of its bytes
// (the form's `imghsh`), until the core unloads. Saving and signing write the text back
// into the document (CollectInlineImages). Used on the UI thread.
#pragma once

#include "platform/msxml.h"
#include "platform/win32/kernel_globalmem.h"
#include "platform/win32/types.h"

#include <cstdint>
#include <string>

class ImageCache {
public:
    // Keeps the picture bytes (decoded once, when first added) and answers their key; the
    // picture (negative when the bytes are no picture the image library can decode) goes
    // to *picture. The cache owns the picture.
    static std::u16string Add(const uint8_t* bytes, size_t size, LONG* picture);
    // The same without the picture (a picture inserted from a file).
    static std::u16string AddBytes(const uint8_t* bytes, size_t size);
    // Makes the entry of `key` findable under `alias` too: a form written elsewhere may
    // carry a key that is not the digest of the bytes, and must still find its picture
    // again. False when `key` names no entry or `alias` names another picture already.
    static bool AddAlias(const std::u16string& alias, const std::u16string& key);
    // The picture of a key; -1 when the key is unknown (or empty) or names bytes that are
    // no picture.
    static LONG HandleOf(const std::u16string& key);
    // The Base64 text of the bytes of a key; empty when the key is unknown.
    static std::string Base64Of(const std::u16string& key);
    // Every entry gone and its picture released (at unload; tests start afresh with it).
    static void Destroy();
    static size_t Count();
};

// A new movable global block holding a copy of the bytes; null when there are none or the
// memory cannot be had.
HGLOBAL CopyToGlobal(const void* bytes, size_t size, UINT flags = GMEM_MOVEABLE);

// The bytes of a Base64 text in a new movable global block of exactly their length,
// *size set to it; null (and *size 0) for an empty or invalid text.
HGLOBAL DecodeBase64ToGlobal(const char* text, SIZE_T* size);

// Before a form is saved or signed: each element with an `imghsh` whose picture is in the
// cache gets the picture's Base64 text as its only content, and every later element with
// the same key refers to it instead (`imghshref` set to the key, `imghsh` removed), so
// that the data is stored once.
void CollectInlineImages(IXMLDOMDocument* dom);
