// Word spaces where text and inline elements meet. White space alone between two inline
// elements of a paragraph is a word space and stays in the document; white space between
// blocks is layout of the file only. A text's spaces at the start and end of a line go,
// and a space that follows another space across an inline element's edge is one space.
#pragma once

#include "platform/msxml.h"

// An XSL-FO or form element that lies inside a line (fo:inline, fo:basic-link,
// fo:character, fo:page-number, fo:external-graphic, fm:barcode ...).
bool IsInlineElement(IXMLDOMNode* node);
// The same for an element's vocabulary code.
bool IsInlineCode(int code);

// Removes the text nodes that hold only white space, except inside an xml:space="preserve"
// element and except between two inline siblings (text or inline elements) inside an
// element that holds text (fo:block, fo:inline ...): the document as it was loaded
// before, less the word spaces between inline elements.
void DropBlankTextBetweenBlocks(IXMLDOMNode* root);

// What precedes a text node within its line, looking through the edges of inline
// elements: the start of the line (a block's start or end), a character of text, or an
// inline object.
struct InlineNeighbour {
    bool lineEdge = false; // a block starts or ends here
    WCHAR character = 0;   // the nearest character of text; 0 for an inline object
};
InlineNeighbour InlineBefore(IXMLDOMNode* textNode);
InlineNeighbour InlineAfter(IXMLDOMNode* textNode);
