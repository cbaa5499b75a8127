// The links between DOM nodes and the character stream's items: the working attribute
// `di` that names a node's layout element, the text a run writes into an element without
// a text node, finding a layout element by XPath, and unlinking items from the stream.
#pragma once

#include "core/foundation/strtable.h"
#include "platform/msxml.h"

class DOC;
class CHELEMENT;
class CHAROVERIDE;
struct PositionRecord;

// The name of the working attribute that holds an element's layout identity.
inline constexpr WCHAR kLayoutIdAttribute[] = u"di";

// Writes the item's identity into the node's `di` (a 32-bit integer value).
void WriteLayoutId(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* item);
// The element start of a node through its `di`: null when the node is no element, has
// no `di`, or its `di` names no live element start of this document (stale or forged).
CHELEMENT* NodeLayoutElement(DOC* doc, IXMLDOMNode* node);
// The item a node's `di` names (element starts and barcodes), null as above.
CHAROVERIDE* NodeLayoutItem(DOC* doc, IXMLDOMNode* node);
// Sets the value of the node's first text descendant (following first children), or
// appends a new text node with the value when there is none.
void SetFirstTextValue(IXMLDOMNode* node, const WCHAR* value);
// The layout element of the node the XPath selects in the document's DOM; null when no
// node is selected or it has no layout element.
CHELEMENT* LayoutElementByXPath(DOC* doc, const WCHAR* xpath);
// The same with an interned XPath, which the call takes over and releases.
CHELEMENT* LayoutElementByXPath(DOC* doc, STRHANDLE xpath);
// The layout element of the record's element: its kept node while that still stands in
// the tree, else the node its XPath selects (kept then); null and errors as above.
CHELEMENT* LayoutElementOfRecord(DOC* doc, const PositionRecord& record);
// Unlinks and frees the items from first to last (both included) to the document's item
// pool and renumbers what followed them. Nothing for a null first item.
void RemoveLayoutItems(DOC* doc, CHAROVERIDE* first, CHAROVERIDE* last);
// The node's name is "fm:ddsource", ignoring case.
bool IsDataSourceElement(IXMLDOMNode* node);
