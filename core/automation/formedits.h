// The changes a host makes through the form objects (enumerations, form fields and their
// lists): each call is one undo step of the document, recorded like any edit, so that the
// change count moves as for any step and an older step still finds its own node by its
// path afterwards. Names and values go into attributes and texts only, never into a query.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// Sets an attribute of the element as one recorded step; an empty value removes it.
// False when nothing changed.
bool RecordSetAttribute(DOC* doc, IXMLDOMNode* element, const WCHAR* name,
                        const std::u16string& value);
bool RecordRemoveAttribute(DOC* doc, IXMLDOMNode* element, const WCHAR* name);
// Appends a copy of the node as the last child of parent; the copy in the tree, null when
// nothing changed.
IXMLDOMNodePtr RecordAppendChild(DOC* doc, IXMLDOMNode* parent, IXMLDOMNode* node);
// Removes the node from its parent. False when it has none.
bool RecordRemoveChild(DOC* doc, IXMLDOMNode* node);
// Replaces every child of the element by the children of `content` (copies; null or an
// element without children empties it). False when nothing changed.
bool RecordReplaceChildren(DOC* doc, IXMLDOMNode* element, IXMLDOMNode* content);
// The same with the new children given as XML text (the children of its root element).
bool RecordReplaceChildrenXml(DOC* doc, IXMLDOMNode* element, const std::u16string& xml);

// The node still stands in the document's tree (it was not removed, or replaced by a copy
// when an older step was undone).
bool IsInDocument(DOC* doc, IXMLDOMNode* node);

// The two nodes hold the same content: elements by namespace and local name, their
// attributes other than namespace declarations, and every text, in order. Where a prefix
// is declared does not matter.
bool SameContent(IXMLDOMNode* a, IXMLDOMNode* b);
