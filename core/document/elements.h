// Small helpers shared by the document engine and its neighbours: the text of a VARIANT,
// a wide copy of an 8-bit text, the process-wide pool of three-word records, the parser
// of the content an insertion undo record keeps, and the test for the page structure.
#pragma once

#include "platform/msxml.h"

class DOC;

// A copy of the string a VARIANT holds; empty for any other kind of value.
_bstr_t VariantToText(const VARIANT& value);
// True for VT_EMPTY, VT_NULL and a text of length 0.
bool IsEmptyVariant(const VARIANT& value);

// A new[] UTF-16 copy of an 8-bit text in the ANSI code page (UTF-8 here), of
// strlen(text) + 1 characters; the caller delete[]s it. Null for null.
WCHAR* AnsiToWideNew(const char* text);

// Records of three pointer-sized words from one process-wide pool (made on first use,
// freed when the library unloads); any thread may use it.
struct Pool12 {
    static constexpr size_t kRecordSize = 3 * sizeof(void*);
    static void* Alloc();
    static void Free(void* record);
};

// The kept content of an insertion (nodes without a common root) as a new fragment of a
// separate document. The content is parsed inside a wrapper element that declares every
// prefix of the document's prefix map, so prefixes declared outside the content still
// resolve. A text that does not parse gives an empty fragment and sets failed.
IXMLDOMDocumentFragmentPtr ParseKeptContent(DOC* doc, const WCHAR* text, bool* failed);

// Whether the element belongs to the page structure: the document element, the page
// sequences, the masters and their regions, the flow and the static contents. Editing
// commands keep it as it is (no deletion, split or removal of its tags): content outside
// it is laid out by nothing.
bool IsPageStructure(IXMLDOMNode* node);
