// The character stream: the chain of inline items that layout, the caret and the
// commands walk instead of the DOM. It is made lazily: DOC::GetCharStream makes its first
// item, BuildCharStream the item after a given one, from the DOM, when it does not exist
// yet. The body, header and footer contents of a form are chains of their own, rooted at
// the fo:flow and the two fo:static-content elements.
#pragma once

#include "core/layout/llitem.h"
#include "platform/msxml.h"

#include <string>

class DOC;

// A new element pair (start and end) over the node as the root of a chain of its own;
// the start is answered.
POOLITEM* MakeRootElement(DOC* doc, IXMLDOMNode* node, ItemChain chain);

// The item after item, made from the DOM when needed; null at the end of a flow or of
// the document.
CHAROVERIDE* BuildCharStream(DOC* doc, CHAROVERIDE* item);

// The element node gets items where it stands in the stream: false for table columns,
// initial property sets, markers and footnote bodies (and for what is no element).
bool MakesItemsWhereItStands(IXMLDOMNode* node);

// The items of one element node, linked after `after` (the element start is answered;
// its content is made lazily as for any element); null for a node the stream makes no
// items for where it stands (not an element, a table column, an initial property set, a
// marker, a footnote body).
CHAROVERIDE* BuildNodeItems(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* after);

// Walk forward (backward) from item to the first item whose flags hold any of mask or
// the first-of-chain flag; answers it when it carries mask, else null.
CHAROVERIDE* NextCharOfKind(CHAROVERIDE* item, DWORD mask);
CHAROVERIDE* PrevCharOfKind(CHAROVERIDE* item, DWORD mask);
CHAROVERIDE* NextCharOfKindAt(CHAROVERIDE* item, DWORD mask);
CHAROVERIDE* PrevCharOfKindAt(CHAROVERIDE* item, DWORD mask);

// The layout element of the node that the XPath selects in the document's DOM.
CHAROVERIDE* FindLayoutElementByXPath(DOC* doc, const WCHAR* xpath);

// From item to the end of its chain, sets (on) or clears the bits on every item.
bool SetFlagsToEnd(CHAROVERIDE* item, DWORD bits, bool on);

// The document is an XSL-FO document: the first item of its stream is an element start
// whose node is in the XSL-FO or the form namespace.
bool IsFoElementItem(DOC* doc);

// Every element start of the document's chains resolves its formats again.
void ResolveAllElementFormats(DOC* doc);
