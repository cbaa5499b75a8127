// Barcodes: the parameter record read from an `fm:barcode` element, the symbology table,
// the calls into the symbology libraries (loaded beside the core by name on first use),
// the error texts, and the write-back of what the barcode dialog changed.
#pragma once

#include "core/foundation/strtable.h"
#include "platform/barcode.h"
#include "platform/msxml.h"

#include <string>

class DOC;
class CHBARCODE;

constexpr int kSymbologyCount = 15;
// The symbologies that have a separate supplement (UPC and EAN) and the ones without.
constexpr int kSymbologyPdf417 = 13;
constexpr int kSymbologyPostnet = 14;
// What the record's text and comment fields hold, without the terminating zero.
constexpr int kBarcodeFieldChars = 99;

// The record as the libraries take it, with its defaults and the reading of an element.
struct BARCODEPARAMS : BARCODERECORD {
    // The defaults: no text, Code 39 sizes (0.30 mm narrow bar, 25 mm bars), black on white,
    // ratio 2.5, Arial 10, horizontal, no options, 96 dots per inch.
    BARCODEPARAMS();
    // The defaults, then the element's text and attributes; answers the symbology index
    // (-1 for an unknown keyword). A text that does not fit the field is kept out of it:
    // the text stays empty and its length tells the real size, so that the symbology call
    // refuses it rather than encoding a part of it.
    static int Load(CHBARCODE* item, DOC* doc, BARCODEPARAMS& out);
    // The text field as UTF-16 (the 8-bit fields are UTF-8 here).
    std::u16string Text() const;
    std::u16string Comment() const;
    // Sets the text (false, leaving the field empty and the length over the limit, when it
    // does not fit) and the comment (cut at a character boundary when it does not fit).
    bool SetText(const std::u16string& text);
    void SetComment(const std::u16string& comment);
};

// The symbology table.
const WCHAR* SymbologyKeyword(int index);
DWORD SymbologyMask(int index);
const WCHAR* SymbologyDisplayName(int index);
bool SymbologyUsesRatio(int index);
bool SymbologyHasSupplement(int index);

// Loads the row's library on first use and calls its entry; false with the library's code
// (or 20 when the index, library or entry is missing, 5 when the text overflowed its field)
// in *error. The picture is the caller's to delete.
bool CallSymbology(int index, BARCODEPARAMS& record, METAFILEPICT& picture, LONG& error);
// Where the libraries are looked for: the core's own folder (empty, the default) or
// another one; the slots forget what they had loaded.
void SetSymbologyLibraryFolder(const std::u16string& folder);
// The UI text that names an error code.
const WCHAR* SymbologyErrorText(LONG code);
// Plays a library's picture with its top left at (x, y) in the context's device units, at
// its own size in millimetres on that device.
void PlayBarcodeScaled(HDC dc, const METAFILEPICT& picture, int x, int y);

namespace Barcode {
// Writes into the element what differs between the two records, one undoable attribute
// change each; the text through a content replacement. Always true.
bool ApplyAttributes(CHBARCODE* item, DOC* doc, int symbology, const BARCODEPARAMS& now,
                     const BARCODEPARAMS& old);
} // namespace Barcode
