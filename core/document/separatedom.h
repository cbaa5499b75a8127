// Separate XML documents made from nodes and texts, with the settings every such
// document of the core has: no validation on parse, no external resources resolved,
// white space preserved, loaded synchronously. Bad XML never fails these helpers: they
// answer an empty document (the parse error is dropped), or null where they answer a
// node.
#pragma once

#include "platform/msxml.h"

#include <string>

// A new empty document with the settings above; null when the class cannot be made.
IXMLDOMDocument2Ptr NewSeparateDom();
// Loads an XML text into a separate document (white space preserved again afterwards);
// false when it does not parse, reading and dropping the parse error.
bool LoadSeparateDom(IXMLDOMDocument2* dom, const WCHAR* text);

// A detached deep copy of the node in a document of its own (its first child); null when
// the node's XML text does not parse on its own.
IXMLDOMNodePtr NewDomFromNode(IXMLDOMNode* node);
IXMLDOMDocument2Ptr NewDomFromNodeChecked(IXMLDOMNode* node);
IXMLDOMDocument2Ptr NewDomFromTextChecked(const WCHAR* text);
// A text whose first character is '<' is parsed as XML, anything else is loaded as a
// path or URL; the result selects by XPath with the six standard prefixes.
IXMLDOMDocument2Ptr NewDomFromSource(const VARIANT& source);

// A separate document of the node's XML in which the elements carrying the node's own
// prefix lose it (and the document element its declaration). Comments, CDATA sections,
// processing instructions and attributes stay as they were.
IXMLDOMDocument2Ptr StripNodePrefix(IXMLDOMNode* node);
// Moves the document's unprefixed elements into namespace uri under prefix; the document
// element declares it. On failure the document stays as it was. Answers the document.
IXMLDOMDocument2Ptr AddPrefixToDocument(IXMLDOMDocument2* document, const WCHAR* prefix,
                                        const WCHAR* uri);

// The text without tab, line feed and carriage return characters; removed tells whether
// any was there.
std::u16string StripControlChars(std::u16string_view text, bool* removed);

// The nodes under the root of a stored XML text, moved into a fragment of a separate
// document; an empty fragment when the text does not parse.
IXMLDOMDocumentFragmentPtr FragmentFromStoredText(const WCHAR* text);
