// Cascor's interface: the callback interface through which the parser reports the rule
// sets of a style sheet, and the library's two entries. The core binds `cssImport` by
// its decorated name "?cssImport@@YA?AW4FILEERROR@@PAVcssImporter@@@Z" (found through
// the library's alias table) and `cssImportWithCallback` by its plain name.
#pragma once

#include "platform/win32/types.h"

// Value kinds passed to AddValue.
enum CssValueKind : int {
    CSS_STRING = 303,     // text as written, quotes included
    CSS_NUMBER = 304,     // number without unit
    CSS_IDENT = 308,      // identifier or keyword
    CSS_EMS = 309,        // length in em or ex
    CSS_LENGTH = 310,     // pt, mm, cm, pc, in, px; a bare 0 where a length is expected
    CSS_PERCENTAGE = 311, // percentage
    CSS_RGB = 312,        // rgb( ... ), the whole text
    CSS_URL = 313,        // url( ... ); never reported
    CSS_HEXCOLOR = 314,   // # and three or six hexadecimal digits
    CSS_OPERATOR = 336,   // "," or "/" between values
};

// Implemented by the caller; the parser calls the operations in this slot order.
// Results are ignored.
class cssImporter {
public:
    // One simple selector's text (see cssImport).
    virtual bool AppendSelector(const char* text) = 0;
    // Not called by the parser.
    virtual bool Unused(const void* argument) = 0;
    // Not called by the parser.
    virtual const char* SourceName() = 0;
    // Starts a declaration.
    virtual bool BeginProperty(const char* name) = 0;
    // One value of the current declaration.
    virtual bool AddValue(int kind, const char* text) = 0;
    // Ends one selector of a rule set.
    virtual bool EndSelector() = 0;
    // The style sheet to parse (8-bit, zero-terminated); asked once before parsing.
    virtual const char* CssText() = 0;

protected:
    ~cssImporter() = default;
};

enum FILEERROR : int { FILEERROR_NONE = 0 };

using CssSelectorCallback = bool (*)(const char* selector);
using CssPropertyCallback = bool (*)(const char* name);
using CssValueCallback = bool (*)(int kind, const char* text);

extern "C" {

// Parses the importer's style sheet and reports it: for each rule set, for each of its
// selectors the simple selectors (AppendSelector each) then EndSelector; then for each
// declaration BeginProperty and one AddValue per value. Shorthand properties
// (background, font, list-style, border) are reported as their longhand parts.
// Rule sets with syntax errors and unknown at-rules are skipped. Always
// FILEERROR_NONE; a null importer or an empty text does nothing.
DLLEXPORT FILEERROR cssImport(cssImporter* importer);

// The same parse with three plain callbacks; the selector callback gets the selector's
// simple selectors joined by blanks. Returns 0.
DLLEXPORT int cssImportWithCallback(const char* text, CssSelectorCallback selector,
                                    CssPropertyCallback property, CssValueCallback value);
}
