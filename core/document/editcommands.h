// Helpers the editing commands share: the active end's place, new fragments and nodes.
#pragma once

#include "core/document/position.h"
#include "platform/msxml.h"

#include <string>

class DOC;

// The active end's nearest record (DocPosition::ToRecordNearest).
PositionRecord ActiveRecord(DOC* doc);
// A new, empty fragment of the form's DOM (null without a DOM).
IXMLDOMDocumentFragmentPtr NewFragment(DOC* doc);
// Appends a text node made by the form's DOM / a node to the parent.
bool AppendText(DOC* doc, IXMLDOMNode* parent, const WCHAR* text);
bool AppendNode(IXMLDOMNode* parent, IXMLDOMNode* child);
// A new element of the XSL-FO namespace named with the fo prefix, whatever the prefix
// map holds (null without a DOM).
IXMLDOMElementPtr NewFoElement(DOC* doc, const WCHAR* qualifiedName);
// The option that chooses the unit of written lengths.
constexpr int kOptionLengthUnit = 15;
// A length in that unit (centimetres when the option names no unit).
std::u16string LengthText(DOC* doc, int32_t twips);
// Records an insertion of the content at the place; *end gets the end of the inserted
// range when it went in (the record itself belongs to the history from then on).
bool RecordInsertion(DOC* doc, const PositionRecord& place, IXMLDOMNode* content, PositionRecord* end);
